#pragma once
#include <QTimer>
#include <QWidget>

namespace korva::classic {

// The floating command window: a borderless strip at the left screen edge that the desktop
// moves the menu panel into while the main window is maximised. It hides to the left, one
// pixel staying on screen, and slides out while the cursor is over it (polled every 10 ms).
// An opener sets m_nMaxWidth and hands it to tbmLinkDesktop::SetFloatWindow.
class frmFloat : public QWidget {
    Q_OBJECT
public:
    explicit frmFloat(QWidget* parent = nullptr);

    double m_nMaxWidth = 0; // twips the strip moves left when it hides
    QTimer m_oTimer;

    // One poll: the cursor as the desktop's last mouse position, then the strip's place.
    void Tick();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

// The strip's left (twips) for the mouse at (px, py), twips in the main window's client area.
double FloatStripLeft(double px, double py, double left, double width, double height, double maxWidth);

} // namespace korva::classic
