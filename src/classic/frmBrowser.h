#pragma once
#include <QWidget>

class QComboBox;
class QLabel;

namespace korva::classic {

// "网上Orvan": the address box of the classic help menu. Pages open in the desktop's browser:
// the start address when the window opens, a typed or chosen address on Enter.
class frmBrowser : public QWidget {
    Q_OBJECT
public:
    explicit frmBrowser(QWidget* parent = nullptr);

    // Replaced by the fixed start address when the window opens.
    QString StartingAddress;

    QLabel* lblAddress = nullptr;
    QComboBox* cboAddress = nullptr;

    // False (with the message) when the desktop would not open the page.
    bool Navigate(const QString& address);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    bool m_loaded = false;
};

// The browser's fixed start address.
QString BrowserStartAddress();
// Opens the browser window as the help menu does; its own message when that fails.
void OpenBrowser();

} // namespace korva::classic
