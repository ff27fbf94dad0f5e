#pragma once
#include <QMainWindow>
#include <QPointer>

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QStatusBar;

namespace korva::classic {

class TreeMenu;

// The main window of the classic edition: the module's menu tree in a dock on the left, a
// status bar with the log-in, and the menus 系统, 工具, 窗口 and 帮助. The start-up loads it at
// each log-in; unloading it closes every other window of the module and ends the log-in.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Runs InitMainWindow unless the window is loaded already.
    void Load();
    bool isLoaded() const { return m_loaded; }
    // The close sequence: every other window of the module, then the log-in. False when a
    // window refused to close; the main window then stays loaded.
    bool Unload();

    // Called late-bound by the desktop each time the menu panel changes place.
    Q_INVOKABLE void SetMenuState(bool enabled);
    // The tree's command handler, also the host's road in (the flow window calls it late-bound):
    // reads the toolbar style stored last.
    Q_INVOKABLE void m_oMenu_OnCommand(const QString& menuId, const QString& menuName, const QString& authId,
                           const QString& cmdLine);
    // After a re-login: switch caption, tree and status bar for the new log-in.
    void Relogin();
    void CallExec(const QString& menuId);

    void InitMainWindow();
    void ShowStatusBar();
    // The windows of the module besides this one: task windows, tools, dialogs shown modeless.
    QList<QWidget*> moduleWindows() const;
    // A form about to be shown for the first time: it becomes a window of this one, so it stays
    // in front of it, and it takes the room beside the menu tree.
    void PlaceForm(QWidget* form);
    // The room beside the menu tree, in screen coordinates.
    QRect formArea() const;
    // The task window last active, or none.
    Q_INVOKABLE QWidget* ActiveTaskWindow() const { return m_activeTask; }

    TreeMenu* m_oMenu = nullptr;
    // The panel carrying the tree, docked on the left; the desktop may move it elsewhere.
    QDockWidget* dockMenu = nullptr;
    QWidget* Picture2 = nullptr;
    QStatusBar* StBar = nullptr;
    QLabel* panel[5] = {};
    QMenu* mnuFile = nullptr;
    QMenu* mnuTool = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* barLogin = nullptr;
    QAction* barExit = nullptr;
    QAction* barJSB = nullptr;
    QAction* barJSQ = nullptr;
    QAction* barKJRL = nullptr;
    QAction* mnuSwitchTb = nullptr;
    QAction* barStatus = nullptr;
    QAction* barDispFloat = nullptr;
    QAction* barHelp = nullptr;
    QAction* barOnWeb = nullptr;
    QAction* barAbout = nullptr;

    // Menu actions, public for the tests that click them.
    void barLogin_Click();
    void mnuSwitchTb_Click();
    void barStatus_Click();
    void barDispFloat_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void switchCaption();
    void rebuildTree();
    void runFromTree(const QString& menuId, const QString& caption);
    void openTool(const QString& formName, const QString& caption, bool modal);
    void fillWindowList();

    bool m_loaded = false;
    bool m_unloading = false;
    bool m_closing = false;
    QPointer<QWidget> m_activeTask;
    QList<QPointer<QWidget>> m_formOrder;
    QList<QAction*> m_windowList;
};

} // namespace korva::classic
