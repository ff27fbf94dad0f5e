#pragma once
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QTimer;

namespace korva::platform {
class KeyedToolbar;
}

namespace korva::classic {

class BrowserControl;

// "网上Orvan": a small web browser of the classic help menu, on the web engine. One shared
// window (OpenBrowser), shown maximised.
class frmBrowser : public QWidget {
    Q_OBJECT
public:
    explicit frmBrowser(QWidget* parent = nullptr);

    // Replaced by the fixed start address when the window opens.
    QString StartingAddress;

    korva::platform::KeyedToolbar* tbToolBar = nullptr;
    QWidget* picAddress = nullptr;
    QLabel* lblAddress = nullptr;
    QComboBox* cboAddress = nullptr;
    // Null when the engine cannot be had: the window is then not opened.
    BrowserControl* brwWebBrowser = nullptr;
    QTimer* timTimer = nullptr;

    // Goes to the start address, once. OpenBrowser runs it before the window is shown: the
    // engine's first page has the window's native window made anew.
    void Load();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    void tbToolBar_ButtonClick(QAction* button);
    void cboAddress_Go();
    void timTimer_Timer();
    void showLocation();
    bool m_loaded = false;
};

// The browser's fixed start address.
QString BrowserStartAddress();
// Tests: another start address (empty: the fixed one again), another folder to find the engine in.
void SetBrowserStartAddress(const QString& address);
void SetBrowserEngineFolder(const QString& folder);

// Opens the one browser window as the help menu does, owned by owner (the classic main window:
// not in the taskbar); shown again, without a new load, when it is open. Null, with its message,
// when it cannot be opened.
frmBrowser* OpenBrowser(QWidget* owner = nullptr);

} // namespace korva::classic
