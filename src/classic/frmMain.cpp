#include "classic/frmMain.h"
#include "classic/ClassicSession.h"
#include "classic/TreeMenu.h"
#include "classic/frmBrowser.h"
#include "classic/tbmLinkDesktop.h"
#include "host/ClassicForms.h"
#include "host/ClassicShell.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/IProductFacade.h"
#include "host/MenuCommands.h"
#include "host/Startup.h"
#include "host/ToolbarStyle.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ModuleLogin.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <stdexcept>

using korva::host::state;

namespace korva::classic {

namespace {
constexpr int kHelpTopic = 10000001;
// More loaded windows than this (the main window counts) refuse a re-login.
constexpr int kMaxWindowsForRelogin = 3;

// The main window that places the forms: the one made last.
frmMain*& formPlacer() {
    static frmMain* m = nullptr;
    return m;
}

// A title bar shows its whole title: a dialog narrower than its title (with the icon and the
// window buttons beside it) is widened when it is shown. Message boxes size themselves.
class TitleRoom : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !korva::platform::isClassic())
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || qobject_cast<QMessageBox*>(dialog) || dialog->windowTitle().isEmpty())
            return false;
        const int need = platform::widthForTitle(dialog->windowTitle());
        if (dialog->width() >= need)
            return false;
        if (dialog->maximumWidth() < need) {
            if (dialog->minimumWidth() == dialog->maximumWidth())
                dialog->setFixedWidth(need);
            else
                dialog->setMaximumWidth(need);
        }
        dialog->resize(need, dialog->height());
        return false;
    }
};

// A window of its own (a form without parent is one too), not a menu, tip or splash.
bool isTaskWindowType(const QWidget* w) {
    const Qt::WindowType t = w->windowType();
    return w->isWindow() && t != Qt::Popup && t != Qt::ToolTip && t != Qt::SplashScreen && t != Qt::Desktop;
}
} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("考勤管理"));
    host::SetFormIcon(this);
    // Nothing else lives in the main window: the forms it opens are windows of their own.
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("picDesk"));
    setCentralWidget(centre);

    dockMenu = new QDockWidget(QStringLiteral("功能菜单"), this);
    dockMenu->setObjectName(QStringLiteral("dockMenu"));
    dockMenu->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dockMenu->setAllowedAreas(Qt::LeftDockWidgetArea);
    Picture2 = new QWidget(dockMenu);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    auto* panelLayout = new QVBoxLayout(Picture2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_oMenu = new TreeMenu(Picture2);
    m_oMenu->setObjectName(QStringLiteral("m_oMenu"));
    panelLayout->addWidget(m_oMenu);
    dockMenu->setWidget(Picture2);
    addDockWidget(Qt::LeftDockWidgetArea, dockMenu);
    connect(m_oMenu, &TreeMenu::OnCommand, this, &frmMain::runFromTree);

    StBar = new QStatusBar(this);
    StBar->setObjectName(QStringLiteral("StBar"));
    setStatusBar(StBar);
    for (int i = 0; i < 5; ++i) {
        panel[i] = new QLabel(StBar);
        panel[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel[i]->setFrameShape(QFrame::StyledPanel);
        panel[i]->setFrameShadow(QFrame::Sunken);
        panel[i]->setContentsMargins(4, 0, 4, 0);
    }
    StBar->addWidget(panel[0]);
    StBar->addWidget(panel[1]);
    StBar->addWidget(panel[2]);
    StBar->addWidget(panel[3], 1);
    StBar->addPermanentWidget(panel[4]);

    buildMenus();
    // Shown maximised; without a window manager that honours it, the screen's free area stands in.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    else
        resize(1024, 700);
    // The module's forms are shown beside the tree and stay in front of this window.
    formPlacer() = this;
    static QPointer<TitleRoom> titleRoom;
    if (!titleRoom) {
        titleRoom = new TitleRoom(qApp);
        qApp->installEventFilter(titleRoom);
    }
    host::ClassicShell::instance().placeForm = [](QWidget* form) {
        if (frmMain* main = formPlacer())
            main->PlaceForm(form);
    };

    // The task window the clerk worked in last: the toolbar style switch lays it out anew.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now)
            return;
        QWidget* w = now->window();
        const bool taskType = w->windowType() == Qt::Window || w->windowType() == Qt::Widget ||
                              (w->windowType() == Qt::Dialog && !qobject_cast<QDialog*>(w));
        if (w != this && taskType && !qobject_cast<QDockWidget*>(w))
            m_activeTask = w;
        // The order the forms were worked in, last one last.
        if (w != this && w->parentWidget() == this) {
            m_formOrder.removeAll(w);
            m_formOrder.append(w);
        }
    });
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A click on the main window (its tree, its menus) leaves its forms in front of it, in the
    // order they were worked in, also where no window manager keeps them there.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    m_formOrder.removeAll(nullptr);
    QList<QWidget*> forms;
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && w->isVisible() && !w->isMinimized() &&
                                                      !qobject_cast<QDockWidget*>(w) && !m_formOrder.contains(w))
            forms << w;
    for (const QPointer<QWidget>& w : m_formOrder)
        if (w && w->isVisible() && !w->isMinimized())
            forms << w.data();
    for (QWidget* w : forms)
        w->raise();
}

frmMain::~frmMain() {
    if (formPlacer() == this)
        formPlacer() = nullptr;
}

QRect frmMain::formArea() const {
    // The central area lies beside the docked tree, under the menu bar, above the status bar.
    QWidget* centre = centralWidget();
    QRect area(centre->mapToGlobal(QPoint(0, 0)), centre->size());
    if (!dockMenu->isVisible() || dockMenu->isFloating() || area.width() < 200 || area.height() < 200)
        area = QRect(mapToGlobal(QPoint(0, 0)), size());
    return area;
}

void frmMain::PlaceForm(QWidget* form) {
    if (!form || form == this)
        return;
    // A window the window manager keeps in front of this one (a transient of it), whatever is
    // clicked here: a dialog keeps its type, a task window becomes one with the buttons of a window.
    Qt::WindowFlags flags = form->windowFlags();
    if (!qobject_cast<QDialog*>(form) && form->windowType() != Qt::Dialog)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (form->parentWidget() != this || form->windowFlags() != flags) {
        // setParent hides the window and takes its type from the flags.
        form->setParent(this, flags);
    }
    // It opens in the room beside the tree, never over the whole screen.
    form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    if (!isVisible() || isMinimized())
        return;
    const QRect area = formArea();
    // A task window takes the room beside the tree; a dialog keeps its size.
    QSize size = area.size();
    if (qobject_cast<QDialog*>(form))
        size = form->testAttribute(Qt::WA_Resized) ? form->size() : form->sizeHint();
    // The form's frame is not known before it is shown: the main window's stands in for it.
    const QSize frame = (frameGeometry().size() - geometry().size()).expandedTo(QSize(0, 0));
    size = size.boundedTo(area.size() - frame).expandedTo(form->minimumSize());
    // Centred in the room; a form wider than the room starts at its left edge. Placed by its
    // inside (a move would place the frame of a window never shown, the inside of one shown
    // before): its title bar goes above that point, still inside the room.
    const QPoint frameTopLeft = (geometry().topLeft() - frameGeometry().topLeft());
    QPoint at(area.x() + std::max(0, frameTopLeft.x()) + std::max(0, (area.width() - size.width() - frame.width()) / 2),
              area.y() + std::max(0, frameTopLeft.y()) + std::max(0, (area.height() - size.height() - frame.height()) / 2));
    form->setGeometry(QRect(at, size));
}

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };
    mnuFile = bar->addMenu(QStringLiteral("系统(&S)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    barLogin = add(mnuFile, "barLogin", QStringLiteral("重新注册(&R)"));
    barExit = add(mnuFile, "barExit", QStringLiteral("退出(&E)"));

    mnuTool = bar->addMenu(QStringLiteral("工具(&T)"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    barJSB = add(mnuTool, "barJSB", QStringLiteral("记事簿"), QKeySequence(Qt::Key_F11));
    barJSQ = add(mnuTool, "barJSQ", QStringLiteral("计算器"), QKeySequence(Qt::Key_F9));
    barKJRL = add(mnuTool, "barKJRL", QStringLiteral("会计日历"), QKeySequence(Qt::Key_F7));

    mnuWindow = bar->addMenu(QStringLiteral("窗口(&W)"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    // The arrangement entries belong to a frame of child windows; the module's windows are
    // windows of their own, so they stay off.
    for (const auto& [name, caption] : {std::pair{"barTileHor", "水平平铺(&H)"}, std::pair{"barTileVer", "垂直平铺(&V)"},
                                        std::pair{"barCascade", "层叠(&C)"}, std::pair{"barArrange", "排列图标(&A)"}})
        add(mnuWindow, name, QString::fromUtf8(caption))->setEnabled(false);
    mnuWindow->addSeparator()->setObjectName(QStringLiteral("barSep1"));
    mnuSwitchTb = add(mnuWindow, "mnuSwitchTb", QStringLiteral("显示大按钮"));
    barStatus = add(mnuWindow, "barStatus", QStringLiteral("状态栏(&S)"));
    barStatus->setCheckable(true);
    barDispFloat = add(mnuWindow, "barDispFloat", QStringLiteral("显示命令窗口"), QKeySequence(Qt::Key_F12));
    barDispFloat->setCheckable(true);
    barDispFloat->setChecked(true);
    // The menu is the window list: the module's open windows follow the entries.
    connect(mnuWindow, &QMenu::aboutToShow, this, &frmMain::fillWindowList);

    mnuHelp = bar->addMenu(QStringLiteral("帮助(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    barHelp = add(mnuHelp, "barHelp", QStringLiteral("Orvan人力资源系统帮助"));
    barOnWeb = add(mnuHelp, "barOnWeb", QStringLiteral("网上Orvan"));
    mnuHelp->addSeparator()->setObjectName(QStringLiteral("barSep2"));
    barAbout = add(mnuHelp, "barAbout", QStringLiteral("关于ZN管理软件"));

    connect(barLogin, &QAction::triggered, this, &frmMain::barLogin_Click);
    connect(barExit, &QAction::triggered, this, [this] { close(); });
    connect(barJSB, &QAction::triggered, this, [] { host::OpenNotepad(); });
    connect(barJSQ, &QAction::triggered, this, [this] { host::ShowCalculator(this); });
    connect(barKJRL, &QAction::triggered, this, [this] { openTool(QStringLiteral("frmKJYL"), QStringLiteral("会计日历"), true); });
    connect(mnuSwitchTb, &QAction::triggered, this, &frmMain::mnuSwitchTb_Click);
    connect(barStatus, &QAction::triggered, this, &frmMain::barStatus_Click);
    connect(barDispFloat, &QAction::triggered, this, &frmMain::barDispFloat_Click);
    connect(barHelp, &QAction::triggered, this, [this] { host::ShowHelpTopic(this, state().helpFile, kHelpTopic); });
    connect(barOnWeb, &QAction::triggered, this, [this] { OpenBrowser(this); });
    connect(barAbout, &QAction::triggered, this,
            [this] { openTool(QStringLiteral("frmAbout"), QStringLiteral("关于ZN管理软件"), true); });
}

void frmMain::Load() {
    if (m_loaded)
        return;
    InitMainWindow();
    m_loaded = true;
}

void frmMain::InitMainWindow() {
    setWindowTitle(QStringLiteral("ZN-") + QStringLiteral("考勤休假管理"));
    switchCaption();
    rebuildTree();
    ShowStatusBar();
    barStatus->setChecked(true);
    StBar->setVisible(true);
}

void frmMain::switchCaption() {
    mnuSwitchTb->setText(state().ToolbarStyle == 1 ? QStringLiteral("显示大按钮") : QStringLiteral("显示文本按钮"));
}

void frmMain::rebuildTree() {
    tbmLinkDesktop::ClearMenuDocument();
    tbmLinkDesktop::BuildMainMenu(m_oMenu);
}

void frmMain::ShowStatusBar() {
    const platform::clsLogin* login = state().login;
    if (!login)
        return;
    panel[0]->setText(QStringLiteral("账套：[") + login->AccountId() + QStringLiteral("]") + login->AccountName());
    panel[1]->setText(QStringLiteral("操作员：") + login->UserName() +
                      (platform::IsAccountSupervisor(*login) ? QStringLiteral("(账套主管)") : QString()));
    panel[2]->setText(QStringLiteral("业务日期：") + login->LoginDate().toString(QStringLiteral("yyyy-MM-dd")));
    panel[4]->setText(QStringLiteral("【Orvan软件】"));
}

void frmMain::SetMenuState(bool enabled) {
    barDispFloat->setEnabled(enabled);
    barDispFloat->setChecked(!tbmLinkDesktop::IsCommandWindowHidden());
}

void frmMain::m_oMenu_OnCommand(const QString& menuId, const QString&, const QString&, const QString&) {
    // A form opened now lays its toolbar out in the style stored last.
    state().ToolbarStyle = host::ReadToolbarStyle();
    CallExec(menuId);
}

void frmMain::CallExec(const QString& menuId) {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    host::CallExec(menuId);
}

void frmMain::runFromTree(const QString& menuId, const QString& caption) {
    // A failed command is told in our words (its own text, a driver's say, goes to the log); the
    // window goes on.
    try {
        m_oMenu_OnCommand(menuId, caption, QString(), QString());
        return;
    } catch (const host::CommandFailure& e) {
        ShowClassicMsg(QString::fromStdString(e.what()), 16);
        return;
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: menu command" << menuId << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "korva: menu command" << menuId << "failed";
    }
    ShowClassicMsg(QStringLiteral("菜单命令[%1]执行失败").arg(menuId), 16);
}

void frmMain::Relogin() {
    switchCaption();
    rebuildTree();
    ShowStatusBar();
}

void frmMain::barLogin_Click() {
    if (moduleWindows().size() + 1 > kMaxWindowsForRelogin) {
        ShowClassicMsg(QStringLiteral("请先退出所有任务后，再重新注册！"), 64);
        return;
    }
    host::ClassicShell::instance().reloginFlag = true;
    InitSession();
}

void frmMain::mnuSwitchTb_Click() {
    host::LibraryState& s = state();
    s.ToolbarStyle = s.ToolbarStyle == 1 ? 2 : 1;
    switchCaption();
    host::SaveToolbarStyle(s.ToolbarStyle);
    if (QWidget* task = ActiveTaskWindow(); task && moduleWindows().contains(task))
        host::ApplyToolbarStyle(task);
}

void frmMain::barStatus_Click() { StBar->setVisible(barStatus->isChecked()); }

void frmMain::barDispFloat_Click() {
    tbmLinkDesktop::SetCommandWindowHidden(!tbmLinkDesktop::IsCommandWindowHidden());
}

QList<QWidget*> frmMain::moduleWindows() const {
    QList<QWidget*> tracked;
    for (const auto& [name, form] : state().forms)
        if (form)
            tracked << form.data();
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !isTaskWindowType(w) || qobject_cast<QDockWidget*>(w))
            continue;
        if (w->isVisible() || tracked.contains(w))
            out << w;
    }
    return out;
}

void frmMain::fillWindowList() {
    qDeleteAll(m_windowList);
    m_windowList.clear();
    const QList<QWidget*> windows = moduleWindows();
    if (windows.isEmpty())
        return;
    m_windowList << mnuWindow->addSeparator();
    for (QWidget* w : windows) {
        QAction* a = mnuWindow->addAction(w->windowTitle());
        QPointer<QWidget> target(w);
        connect(a, &QAction::triggered, this, [target] {
            if (!target)
                return;
            target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
            target->show();
            target->raise();
            target->activateWindow();
        });
        m_windowList << a;
    }
}

void frmMain::openTool(const QString& formName, const QString& caption, bool modal) {
    QWidget* w = host::FormRegistry::instance().create(formName, caption, QString(), modal);
    if (!w)
        return;
    host::SetFormIcon(w);
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && modal) {
        // Owned by the main window for as long as it is shown.
        dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
        QPointer<QDialog> guard(dialog);
        platform::DialogService::exec(*dialog);
        delete guard.data();
        return;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    PlaceForm(w);
    w->show();
    w->raise();
    w->activateWindow();
}

bool frmMain::Unload() {
    if (!m_loaded)
        return true;
    if (m_unloading)
        return false;
    m_unloading = true;
    QList<QPointer<QWidget>> others;
    for (QWidget* w : moduleWindows())
        others << w;
    for (const QPointer<QWidget>& w : others) {
        if (!w)
            continue;
        // Closing clears the flag and leaves the deletion to the event loop; it happens now.
        const bool deleteOnClose = w->testAttribute(Qt::WA_DeleteOnClose);
        if (!w->close()) {
            // A window refused: the main window and the log-in stay.
            m_unloading = false;
            return false;
        }
        if (w && deleteOnClose)
            delete w.data();
    }
    // Closed through its close box or 退出 the window hides as it closes (and a program of
    // which it is the last window ends); otherwise it goes out of sight here.
    if (!m_closing) {
        showMinimized();
        hide();
    }
    host::LibraryState& s = state();
    if (s.login)
        s.login->ShutDown();
    host::DropSession();
    ReleaseRetiredSessions();
    ReleaseInstance();
    host::ResetNotepad();
    m_loaded = false;
    m_unloading = false;
    host::ClassicShell::instance().logOffResult = true;
    return true;
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!m_loaded)
        event->accept();
    else if (m_unloading)
        event->ignore(); // the close sequence runs already
    else {
        m_closing = true;
        const bool unloaded = Unload();
        m_closing = false;
        if (unloaded)
            event->accept();
        else
            event->ignore(); // a window refused
    }
}

} // namespace korva::classic
