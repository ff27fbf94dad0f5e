/*
 * Drives the main window of a logged-in session the way its user does: through menu actions, the
 * command tree, the flow window and the close box. SetUp logs in and fetches the window, and the
 * tests then follow a command from its entry point to the form it opens, the rights held for it
 * and the messages shown. Open forms and the toolbar style live in host::state(), so a test can
 * look at them or change them behind the window's back. Logging off is tested as all or nothing:
 * one window that refuses to close keeps the session alive.
 */
#include "ClassicLoginFixture.h"
#include "classic/TreeMenu.h"
#include "classic/frmFlow.h"
#include "classic/tbmLinkDesktop.h"
#include "host/HostComponents.h"
#include "host/KeyMap.h"
#include "host/Startup.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>

using namespace korva;
using namespace korva::platform;

namespace {
const QString kAppearance = QStringLiteral("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance");

// A task window that refuses to close while told so, as a form with unsaved edits does.
class StubbornWindow : public QWidget {
public:
    // Starts out refusing. A test clears it to let the same window close on the next attempt.
    bool refuse = true;

protected:
    // An ignored close event makes QWidget::close() return false and leaves the window visible,
    // which is how the log-off learns of the refusal.
    void closeEvent(QCloseEvent* e) override {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Reads the stored letter directly, so a test can tell what was written from what
// host::ReadToolbarStyle() makes of it.
QString storedStyle() {
    QString v;
    Settings::readMachineValue(kAppearance, "Toolbar Style", &v);
    return v;
}
} // namespace

class FrmMain : public ClassicFixture {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use m_main
    // without checking it for null.
    void SetUp() override {
        ClassicFixture::SetUp();
        ASSERT_TRUE(classicLogin()) << m_msg.lastPrompt().toStdString();
        m_main = mainForm();
        ASSERT_NE(m_main, nullptr);
    }
    classic::frmMain* m_main = nullptr;
};

TEST_F(FrmMain, StatusBarNamesTheLogInAndSurvivesBeingHidden) {
    EXPECT_EQ(m_main->panel[0]->text(), QStringLiteral("账套：[999]演示账套"));
    EXPECT_EQ(m_main->panel[1]->text(), QStringLiteral("操作员：演示操作员(账套主管)"));
    EXPECT_EQ(m_main->panel[2]->text(), QStringLiteral("业务日期：2026-03-15"));
    EXPECT_TRUE(m_main->panel[3]->text().isEmpty());
    EXPECT_TRUE(m_main->barStatus->isChecked());
    // The action is checkable and starts checked: the first trigger hides the bar and the second
    // shows it again.
    m_main->barStatus->trigger();
    EXPECT_FALSE(m_main->StBar->isVisible());
    m_main->barStatus->trigger();
    EXPECT_TRUE(m_main->StBar->isVisible());
    EXPECT_EQ(m_main->panel[1]->text(), QStringLiteral("操作员：演示操作员(账套主管)"));

    // An operator who is not the supervisor goes without the mark.
    systemExec("UPDATE qvsystem.UA_User SET bAdmin = 0 WHERE cUser_Id = 'demo'");
    // The operator logs in afresh so that the changed row takes effect. m_main is used again
    // afterwards, so the window object has to outlive the log-off.
    ASSERT_TRUE(m_facade->LogOff());
    ASSERT_TRUE(classicLogin());
    EXPECT_EQ(m_main->panel[1]->text(), QStringLiteral("操作员：演示操作员"));
}

TEST_F(FrmMain, MenusInTheirOrder) {
    QStringList menus;
    for (QAction* a : m_main->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"系统(&S)", "工具(&T)", "窗口(&W)", "帮助(&H)"}));
    // A separator is listed as "-", so its place in the menu is checked along with the captions.
    auto captions = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    EXPECT_EQ(captions(m_main->mnuFile), QStringList({"重新注册(&R)", "退出(&E)"}));
    EXPECT_EQ(captions(m_main->mnuTool), QStringList({"记事簿", "计算器", "会计日历"}));
    EXPECT_EQ(captions(m_main->mnuHelp),
              QStringList({"Orvan人力资源系统帮助", "网上Orvan", "-", "关于ZN管理软件"}));
    EXPECT_EQ(m_main->barJSB->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(m_main->barJSQ->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(m_main->barKJRL->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(m_main->barDispFloat->shortcut(), QKeySequence(Qt::Key_F12));
    EXPECT_TRUE(m_main->barDispFloat->isChecked());
    m_main->SetMenuState(false);
    EXPECT_FALSE(m_main->barDispFloat->isEnabled());
    m_main->SetMenuState(true);
    EXPECT_TRUE(m_main->barDispFloat->isEnabled());
}

TEST_F(FrmMain, ToolbarStyleSwitchIsStoredAndReadBackByTheNextCommand) {
    // Style 1 is stored as "T" and style 2 as "P". The caption offers the style a click would
    // switch to, not the current one, so style 1 shows the text for large buttons.
    EXPECT_EQ(host::state().ToolbarStyle, 1);
    EXPECT_EQ(m_main->mnuSwitchTb->text(), QStringLiteral("显示大按钮"));
    m_main->mnuSwitchTb->trigger();
    EXPECT_EQ(host::state().ToolbarStyle, 2);
    EXPECT_EQ(m_main->mnuSwitchTb->text(), QStringLiteral("显示文本按钮"));
    EXPECT_EQ(storedStyle(), "P");
    EXPECT_EQ(host::ReadToolbarStyle(), 2);

    // Whatever the session holds, a command takes the style stored last.
    host::state().ToolbarStyle = 1;
    // The session was just set to 1 while "P" is stored, so getting 2 back shows that the command
    // read the stored value again. The later case runs the other way round, with "T" stored and 2
    // in the session.
    m_facade->CallFunction("TM0109", "", "", "");
    EXPECT_EQ(host::state().ToolbarStyle, 2);

    m_main->mnuSwitchTb->trigger();
    EXPECT_EQ(storedStyle(), "T");
    EXPECT_EQ(m_main->mnuSwitchTb->text(), QStringLiteral("显示大按钮"));
    host::state().ToolbarStyle = 2;
    m_facade->CallFunction("TM0110", "", "", "");
    EXPECT_EQ(host::state().ToolbarStyle, 1);

    // A value too long to read counts as none.
    Settings::writeMachineValue(kAppearance, "Toolbar Style", QString(129, 'P'));
    // The value is made of the letter P, yet the answer is style 1, the fallback, and not 2.
    EXPECT_EQ(host::ReadToolbarStyle(), 1);
}

TEST_F(FrmMain, LogOffWithAWindowThatRefusesAnswersFalseThenTrue) {
    m_facade->CallFunction("TM0109", "", "", "");
    // A QPointer turns null when its widget is deleted, so the later check proves the form was
    // destroyed and not just hidden.
    QPointer<QWidget> form = host::state().forms["tbmTimeUnit"].data();
    ASSERT_TRUE(form);
    // Made without a parent, it is a top-level window that the log-off must find for itself, and
    // it belongs to the test, which deletes it.
    auto* stubborn = new StubbornWindow;
    stubborn->setWindowTitle("stubborn");
    stubborn->show();

    // One refusal stops the whole log-off: the main window stays loaded, the login is not shut
    // down and the session remains usable.
    EXPECT_FALSE(m_facade->LogOff());
    EXPECT_TRUE(m_main->isLoaded());
    EXPECT_TRUE(stubborn->isVisible());
    EXPECT_FALSE(m_login->isShutDown());
    EXPECT_TRUE(host::sessionReady());

    stubborn->refuse = false;
    EXPECT_TRUE(m_facade->LogOff());
    EXPECT_FALSE(m_main->isLoaded());
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(stubborn->isVisible());
    EXPECT_TRUE(m_login->isShutDown());
    EXPECT_FALSE(host::sessionReady());
    // The command run at the start took a right for its form, so an empty list means the log-off
    // gave it back.
    EXPECT_TRUE(heldRights().isEmpty());
    delete stubborn;

    // Closed already: nothing is left to refuse.
    EXPECT_TRUE(m_facade->LogOff());
}

TEST_F(FrmMain, CloseBoxAndExitRunTheSameSequence) {
    auto* stubborn = new StubbornWindow;
    stubborn->show();
    // The close box is refused first, then the exit action succeeds once the window gives way.
    // Both must end in the log-off sequence, which is why the login is shut down afterwards.
    EXPECT_FALSE(m_main->close());
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_TRUE(m_main->isLoaded());
    stubborn->refuse = false;
    m_main->barExit->trigger();
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_FALSE(m_main->isLoaded());
    EXPECT_TRUE(m_login->isShutDown());
    delete stubborn;
}

TEST_F(FrmMain, TreeListsTheCommandsAndOneOpensItsFormByItself) {
    const QStringList ids = m_main->m_oMenu->CommandIds();
    EXPECT_TRUE(ids.contains("TM0109")) << ids.join(',').toStdString();
    EXPECT_TRUE(ids.contains("TM0204"));
    EXPECT_FALSE(ids.contains("TM0112"));
    // Activated as the clerk does it: Enter on the item.
    QTreeWidgetItem* item = m_main->m_oMenu->FindCommand("TM0109");
    ASSERT_NE(item, nullptr);
    // The key press stands for the user's, so the window is made active and the tree given the
    // focus and the current item before Enter is sent.
    m_main->activateWindow();
    m_main->m_oMenu->setFocus();
    m_main->m_oMenu->setCurrentItem(item);
    QTest::keyClick(m_main->m_oMenu, Qt::Key_Return);
    QWidget* form = host::state().forms["tbmTimeUnit"].data();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // A window of its own that stays in front of the main window.
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->parentWidget(), m_main);
    // Exactly one right is held while the form is open, the one belonging to this command.
    EXPECT_EQ(heldRights(), QStringList{"TM010901"});
    EXPECT_EQ(host::FormHelpContext(form, 0), 40000109);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
}

TEST_F(FrmMain, AFailingCommandOfTheTreeIsToldInOurWordsAndTheTreeGoesOn) {
    // The report component fails as a driver would, with a text of its own.
    ProgIdRegistry::instance().add(host::kMovellaProgId, []() -> std::unique_ptr<IComponent> {
        throw std::runtime_error("QSQLITE: database is locked near hr_tm_dayresult");
    });
    const auto activate = [&](const char* id) {
        QTreeWidgetItem* item = m_main->m_oMenu->FindCommand(id);
        ASSERT_NE(item, nullptr) << id;
        m_main->activateWindow();
        m_main->m_oMenu->setFocus();
        m_main->m_oMenu->setCurrentItem(item);
        QTest::keyClick(m_main->m_oMenu, Qt::Key_Return);
    };
    activate("TM0305");
    // Removed at once, before any ASSERT that can leave the test early, because the registry is
    // shared and would otherwise keep the failing factory for later tests.
    ProgIdRegistry::instance().remove(host::kMovellaProgId);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    // The prompt names only the command. The text of the exception must not reach the user.
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("菜单命令[TM0305]执行失败"));
    EXPECT_EQ(m_msg.shown()[0].buttons, 16);
    // A command that fails must give back the right it took, or that right would stay held with no
    // form to release it.
    EXPECT_TRUE(heldRights().isEmpty());
    // The tree goes on: a normal entry still opens its form.
    m_msg.clear();
    activate("TM0109");
    QWidget* form = host::state().forms["tbmTimeUnit"].data();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
}

// A box of the flow window runs its command through the main window's command entry, reached
// late-bound.
TEST_F(FrmMain, FlowWindowCommandsReachTheMainWindow) {
    // The flow window below is given no reference to the main window, so its command can only
    // arrive if this lookup finds the right one.
    ASSERT_EQ(classic::tbmLinkDesktop::MainWindow(), m_main);
    classic::frmFlow flow;
    flow.ChartCommand("TM0109", QString(), QString(), QString());
    QWidget* form = host::state().forms["tbmTimeUnit"].data();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
}

// The workbenches as the clerk opens them from the tree: each a transient window of the main
// window (kept in front of it by the window manager), in the room beside the tree rather than
// over the whole screen, and every toolbar button with its picture.
TEST_F(FrmMain, FormsOpenBesideTheTreeInFrontOfTheMainWindowWithPicturedButtons) {
    m_main->resize(1280, 760);
    for (const char* id : {"TM0203", "TM0109"}) {
        SCOPED_TRACE(id);
        // Counted afresh for each command, since the form from the first round is still open
        // during the second.
        const int before = m_main->moduleWindows().size();
        m_main->CallExec(QString::fromLatin1(id));
        ASSERT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        QList<QWidget*> opened = m_main->moduleWindows();
        ASSERT_EQ(opened.size(), before + 1);
        // The last window in the list is only a fallback. The active one is preferred, as the
        // order of the list need not be the order of opening.
        QWidget* form = opened.last();
        for (QWidget* w : opened)
            if (w->isActiveWindow())
                form = w;
        EXPECT_TRUE(form->isWindow());
        EXPECT_EQ(form->parentWidget(), m_main);
        EXPECT_EQ(form->windowType(), Qt::Dialog); // a transient window of the main window
        EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
        const QRect area = m_main->formArea();
        // A form whose minimum width exceeds the room beside the tree cannot fit, so it is excused
        // from the check.
        EXPECT_TRUE(area.contains(form->geometry()) || form->minimumWidth() > area.width())
            << form->geometry().x() << "," << form->geometry().width() << " in " << area.x() << "," << area.width();
        for (auto* tb : form->findChildren<korva::platform::KeyedToolbar*>())
            for (QAction* a : tb->actions()) {
                if (!a->isSeparator()) {
                    EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
                }
            }
    }
}

// The notepad opens over the main window's room beside the tree, clear of the menu bar and the
// tree's top; Escape closes it and what was typed stays.
TEST_F(FrmMain, TheNotepadOpensOverTheRoomBesideTheTreeAndEscapeClosesIt) {
    m_main->resize(1280, 760);
    m_main->activateWindow();
    // Activation is asynchronous under a window manager, so the test waits for it before using the
    // action.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
    m_main->barJSB->trigger();
    QWidget* pad = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("Notepad") && w->isVisible())
            pad = w;
    ASSERT_NE(pad, nullptr);
    const QRect area = m_main->formArea();
    EXPECT_TRUE(area.contains(pad->frameGeometry()))
        << pad->frameGeometry().x() << "," << pad->frameGeometry().y() << " in " << area.x() << ","
        << area.y();
    auto* edit = pad->findChild<QPlainTextEdit*>(QStringLiteral("NotepadText"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("note"));
    // Escape may delete the window or only hide it. The QPointer lets the check below accept
    // either without touching a dead object.
    QPointer<QWidget> open(pad);
    QTest::keyClick(edit, Qt::Key_Escape);
    // A deleteLater() is carried out only when deferred deletes are dispatched, so they are forced
    // here rather than left pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!open || !open->isVisible());
    m_main->barJSB->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* again = w->findChild<QPlainTextEdit*>(QStringLiteral("NotepadText"));
            again && w->isVisible()) {
            // Only the end of the text is compared, so anything the notepad already held before
            // "note" does not matter.
            EXPECT_TRUE(again->toPlainText().endsWith(QStringLiteral("note")));
            w->close();
        }
    host::ResetNotepad();
}
