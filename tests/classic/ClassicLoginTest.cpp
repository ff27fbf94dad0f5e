/*
 * Checks how a classic session starts, is refused, is repeated from the main window and ends.
 * Dialogs are answered by handlers set on DialogService, messages are read from m_msg, and
 * host::sessionReady() together with the main window tells whether a session stands. The tests of
 * the start-up rules rewrite the module rows in ua_account_sub before each log-in. The lock tests
 * fork real processes, since the lock is there to keep a second process out of the same account.
 */
#include "ClassicLoginFixture.h"
#include "host/MenuCommands.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/MessageBox.h"
#include "support/ReadmeAccount.h"
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korva;
using namespace korva::platform;

namespace {
// Expected prompts are compared whole, so any change of wording in the module has to be repeated
// here.
const QString kHmOff = QStringLiteral(
    "人事信息系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［人事信息管理系统］！");
const QString kTmOff =
    QStringLiteral("考勤管理系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［考勤休假管理］！");
// Shared by the start-up refusals, the table of carried years and the refused re-login.
const QString kNotCarried = QStringLiteral("上年度账套尚未结转，不能操作本年度账！");

// Answers the login's dialog: the operator typed, or cancelled when empty.
DialogService::Handler answerLogin(int* asked, const QString& operatorId) {
    // The counter is held by pointer and must outlive the handler; the operator is copied.
    return [asked, operatorId](QDialog& d) {
        // Counted before the name is looked at, so a count of 1 also proves that no other dialog
        // came up.
        ++*asked;
        if (d.objectName() != QLatin1String("frmModuleLogin"))
            return int(QDialog::Rejected);
        if (operatorId.isEmpty())
            return int(QDialog::Rejected);
        // Only the operator is filled in; account and year stay as the dialog proposes them.
        d.findChild<QLineEdit*>("edtOperator")->setText(operatorId);
        return int(QDialog::Accepted);
    };
}
} // namespace

class ClassicLogin : public ClassicFixture {};

namespace {
// Another process of the machine tries the lock file: 0 when it got the lock, 1 when refused.
int lockInAnotherProcess(const QByteArray& path) {
    // The child leaves through _exit, which skips the exit handlers and static destructors it
    // inherited from the test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A fresh open is needed: flock belongs to the open file, and a descriptor inherited
        // through fork would share the parent's lock instead of competing with it. The lock is
        // dropped again when the child exits, so the probe can be repeated.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a child that did not exit normally, which matches neither expected answer.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// Another process that holds the lock until it is killed; -1 when it could not take it.
pid_t holdInAnotherProcess(const QByteArray& path) {
    // The pipe carries one byte saying whether the child got the lock. The parent waits for it, so
    // the lock is certainly taken before the test goes on.
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        (void)!::write(ends[1], &held, 1);
        // Sleeps with the file open; the lock lasts exactly as long as this process.
        for (;;)
            ::pause();
    }
    ::close(ends[1]);
    // Starts as 0, so a read that brings nothing counts as a lock not taken.
    char held = 0;
    (void)!::read(ends[0], &held, 1);
    ::close(ends[0]);
    if (!held) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // The caller has to kill this process and wait for it.
    return pid;
}
} // namespace

TEST_F(ClassicLogin, OneProcessOfTheEditionPerAccountAndNoLockAfterACrash) {
    // The path is worked out from a temporary login of the same account, before any session
    // exists.
    const QByteArray path = QFile::encodeName(classic::InstanceLockPath(*makeLogin()));
    ASSERT_TRUE(classicLogin());
    classic::frmMain* f = mainForm();
    // 1 means refused: the running session holds the lock.
    EXPECT_EQ(lockInAnotherProcess(path), 1);

    // A refused re-login keeps the account open, and the lock with it.
    int asked = 0;
    DialogService::setHandler(answerLogin(&asked, "nobody"));
    f->barLogin->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(lockInAnotherProcess(path), 1);
    DialogService::clearHandler();

    // Closed: another process may open the account.
    EXPECT_TRUE(f->close());
    // The probe gets the lock at once and lets it go on exit, so the account is free again for the
    // next step.
    EXPECT_EQ(lockInAnotherProcess(path), 0);

    // Another process has it open: this start is refused, and nothing of it stays.
    const pid_t other = holdInAnotherProcess(path);
    // Stops here on -1, since the kill further down would otherwise be sent to that number instead
    // of one child.
    ASSERT_GT(other, 0);
    m_msg.clear();
    EXPECT_FALSE(classicLogin());
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("〖考勤休假管理系统〗已经运行"));
    EXPECT_EQ(m_msg.shown()[0].buttons, 16);
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("提示信息"));
    // The window object outlives its closing: the same pointer is used before, during and after
    // the refused start, and isLoaded() shows that no session is attached to it.
    EXPECT_FALSE(f->isLoaded());
    EXPECT_FALSE(host::sessionReady());

    // It dies without a word: its lock goes with it.
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    // waitpid has returned, so the dead process has no open files left. The lock file may still
    // lie in its folder; what counts is the lock on it, not its presence.
    ASSERT_TRUE(classicLogin()) << m_msg.lastPrompt().toStdString();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(lockInAnotherProcess(path), 1);
}

TEST_F(ClassicLogin, ALockFileThatCannotBeOpenedIsNoOtherProcess) {
    // Stand-ins for a folder this user may not write (they refuse root too): a folder where the
    // lock file belongs, and a file where the data folder belongs.
    const QString path = classic::InstanceLockPath(*makeLogin());
    // The prompt names this folder in both cases, even where the lock file's own path is the
    // obstacle.
    const QString folder = QFileInfo(path).absolutePath();
    struct Case {
        // arrange blocks the lock file and undo clears the way again, so each case also proves
        // that the refusal leaves no lasting trace.
        const char* name;
        std::function<void()> arrange, undo;
    };
    const Case cases[] = {
        {"the lock file is a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); },
         [&] { QDir(path).removeRecursively(); }},
        {"the data folder is a file",
         [&] {
             // The folder has to go first, because the file takes over its name. Undo removes only
             // that file, so the log-in after it has to cope with a missing folder.
             ASSERT_TRUE(QDir(folder).removeRecursively());
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [&] { QFile::remove(folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        m_msg.clear();
        EXPECT_FALSE(classicLogin());
        // One message, and a different one from the text about a running instance: a failed open
        // must not be taken for a held lock.
        ASSERT_EQ(m_msg.shown().size(), 1u);
        EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("无法在文件夹［") + QDir::toNativeSeparators(folder) +
                                               QStringLiteral("］中建立运行锁文件，请确认当前用户可以读写该文件夹！"));
        EXPECT_EQ(m_msg.shown()[0].buttons, 16);
        EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("提示信息"));
        EXPECT_FALSE(host::sessionReady());
        EXPECT_TRUE(mainForm() == nullptr || !mainForm()->isLoaded());
        // Put right, the same start goes through.
        c.undo();
        m_msg.clear();
        ASSERT_TRUE(classicLogin()) << m_msg.lastPrompt().toStdString();
        // Ends the session, so that the next case starts without one and with the lock released.
        EXPECT_TRUE(m_facade->LogOff());
    }
}

TEST_F(ClassicLogin, DemoAccountAsksTheOperatorAndOpensTheMainWindow) {
    QTemporaryDir dir;
    DemoOptions opt;
    opt.persons = 8;
    QString error;
    // An empty connection string means failure, with the reason left in error.
    const QString cs = createDemoAccount(dir.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();

    // The host hands a login without its operator: the login's own dialog asks for it.
    m_login = std::make_unique<clsLogin>();
    m_login->setAccountId("999");
    m_login->setYear("2026");
    m_login->setLoginDate(QDate(2026, 3, 15));
    m_login->setConnectionString(cs);
    m_login->setInstallPath(m_settingsDir.path());
    int asked = 0;
    QString shownAccount;
    DialogService::setHandler([&](QDialog& d) {
        // Read inside the handler, while the dialog exists; the answer itself is then left to
        // answerLogin.
        shownAccount = d.findChild<QLineEdit*>("edtAccount")->text();
        return answerLogin(&asked, "demo")(d);
    });
    ASSERT_TRUE(m_facade->Login(m_login.get())) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shownAccount, "999");
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_TRUE(host::sessionReady());
    EXPECT_EQ(host::state().applicationTitle, QStringLiteral("OrvanERP-ZN考勤休假管理"));
    // The demo account starts in the login year: nothing to carry forward before it.
    EXPECT_FALSE(host::ClassicShell::instance().yearCarriedForward);

    classic::frmMain* f = mainForm();
    // Fatal, because the lines below use the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("ZN-考勤休假管理"));
    EXPECT_EQ(f->panel[0]->text(), QStringLiteral("账套：[999]演示账套"));
    EXPECT_EQ(f->panel[1]->text(), QStringLiteral("操作员：演示操作员(账套主管)"));
    EXPECT_EQ(f->panel[2]->text(), QStringLiteral("业务日期：2026-03-15"));
    EXPECT_EQ(f->panel[4]->text(), QStringLiteral("【Orvan软件】"));
    // Logged off while dir still exists: the temporary folder is deleted at the end of this body,
    // before TearDown runs.
    EXPECT_TRUE(m_facade->LogOff());
}

// An account made on PostgreSQL by the README's steps opens in both editions for the login year
// the README shows.
TEST_F(ClassicLogin, TheReadmesPostgresAccountOpensInBothEditions) {
    if (!m_db.isPostgres())
        GTEST_SKIP() << "needs a PostgreSQL server (KORVA_TEST_PG)";
    // A database of its own beside the fixture's m_db, so nothing the fixture has inserted can
    // help the account to open.
    korva::test::TestDatabase readme;
    ASSERT_TRUE(readme.createEmptyPostgres()) << readme.error().toStdString();
    // Returns an empty string on success and otherwise the text of what went wrong.
    const QString made = korva::test::makeReadmeAccount(readme);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    for (const bool classic : {true, false}) {
        SCOPED_TRACE(classic ? "classic" : "korva");
        // Switched between sessions only: each round ends with LogOff, and TearDown sets the
        // edition back afterwards.
        setEdition(classic ? Edition::Classic : Edition::Korva);
        m_msg.clear();
        m_login = makeLogin();
        // makeLogin() points at the fixture's database; everything but the connection is kept.
        m_login->setConnectionString(readme.connectionString());
        ASSERT_TRUE(m_facade->Login(m_login.get())) << m_msg.lastPrompt().toStdString();
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        EXPECT_TRUE(host::sessionReady());
        if (classic) {
            ASSERT_NE(mainForm(), nullptr);
            EXPECT_TRUE(mainForm()->isVisible());
        }
        EXPECT_TRUE(m_facade->LogOff());
    }
}

TEST_F(ClassicLogin, RefusalsOfTheStartUpInTheirOrder) {
    const QVariant d2020 = bindDate(QDate(2020, 1, 1));
    // Each case spoils one thing in an otherwise good account and names the single box expected,
    // or none for a cancelled dialog.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString prompt; // empty: no message
        int buttons;
        QString title;
        // Whether the login object is shut down by the refusal. It is not when another instance
        // runs or when the previous year is not carried forward; in the other cases it is.
        bool shutDown;
    };
    int asked = 0;
    const Case cases[] = {
        {"another instance runs", [] { host::state().previousInstanceRunning = [] { return true; }; },
         QStringLiteral("〖考勤休假管理系统〗已经运行"), 16, QStringLiteral("提示信息"), false},
        {"log-in cancelled",
         [&] {
             // Without an operator the log-in has to ask, which brings the handler into play.
             m_login->setUserId("");
             DialogService::setHandler(answerLogin(&asked, ""));
         },
         {}, 0, {}, true},
        {"operator unknown",
         [&] {
             m_login->setUserId("");
             DialogService::setHandler(answerLogin(&asked, "nobody"));
         },
         QStringLiteral("操作员［nobody］不存在！"), 16, QStringLiteral("考勤休假管理"), true},
        {"HR base module not enabled",
         [&] {
             // Both dates are cleared, because one may stand in for the other: further down a
             // module with only dsuboridate still has a start date.
             systemExec("UPDATE qvsystem.ua_account_sub SET dSubSysUsed = NULL, dsuboridate = NULL "
                        "WHERE csub_id = 'HM'");
         },
         kHmOff, 64, QStringLiteral("提示信息"), true},
        {"attendance module not enabled",
         [&] { systemExec("DELETE FROM qvsystem.ua_account_sub WHERE csub_id = 'TM'"); }, kTmOff, 64,
         QStringLiteral("提示信息"), true},
        {"login date before the start",
         [&] {
             systemExec("UPDATE qvsystem.ua_account_sub SET dSubSysUsed = ? WHERE csub_id = 'TM'",
                        {bindDate(QDate(2026, 3, 16))});
         },
         QStringLiteral("登录日期不应小于本系统的启用日期［2026-03-16］，请重新登录！"), 64, QStringLiteral("提示信息"),
         true},
        {"login date before the set-up of a module not yet put into use",
         [&] {
             // With dSubSysUsed empty the date falls back to dsuboridate, so the prompt names
             // 2026-04-01.
             systemExec("UPDATE qvsystem.ua_account_sub SET dSubSysUsed = NULL, dsuboridate = ? WHERE csub_id = 'TM'",
                        {bindDate(QDate(2026, 4, 1))});
         },
         QStringLiteral("登录日期不应小于本系统的启用日期［2026-04-01］，请重新登录！"), 64, QStringLiteral("提示信息"),
         true},
        {"previous year not carried forward",
         [&] { systemExec("UPDATE qvsystem.ua_account_sub SET bJZ = 0 WHERE iYear = 2025"); }, kNotCarried, 64,
         QStringLiteral("提示信息"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The account as the fixture made it.
        systemExec("DELETE FROM qvsystem.ua_account_sub WHERE cacc_id = ?", {m_accountId});
        // Rows with iYear 9999 carry the start dates, those with a real year the carried-forward
        // flag. The delete above comes first, since earlier cases have changed or removed some of
        // these rows.
        systemExec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, dsuboridate, dSubSysUsed) "
                   "VALUES (?, 'HM', 9999, ?, ?), (?, 'TM', 9999, ?, ?)",
                   {m_accountId, d2020, d2020, m_accountId, d2020, d2020});
        systemExec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, bJZ) VALUES (?, 'HM', 2025, 1)",
                   {m_accountId});
        // The hook and the dialog handler are global and would otherwise carry over from the case
        // before.
        host::state().previousInstanceRunning = nullptr;
        DialogService::clearHandler();
        m_msg.clear();
        m_login = makeLogin();
        // Runs after makeLogin(), because some cases change the new login itself.
        c.arrange();
        // Calls the facade directly: classicLogin() would make another login and lose what arrange
        // has set on it.
        EXPECT_FALSE(m_facade->Login(m_login.get()));
        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        } else {
            ASSERT_EQ(m_msg.shown().size(), 1u) << m_msg.lastPrompt().toStdString();
            EXPECT_EQ(m_msg.shown()[0].prompt, c.prompt);
            EXPECT_EQ(m_msg.shown()[0].buttons, c.buttons);
            EXPECT_EQ(m_msg.shown()[0].title, c.title);
        }
        EXPECT_EQ(m_login->isShutDown(), c.shutDown);
        EXPECT_FALSE(host::sessionReady());
        EXPECT_TRUE(mainForm() == nullptr || !mainForm()->isLoaded());
        // A command after the refused log-in does nothing.
        m_msg.clear();
        // After a successful log-in this command opens tbmSetPeriod, so the missing form shows
        // that the command was stopped.
        m_facade->CallFunction("TM0105", "", "", "");
        EXPECT_TRUE(m_msg.shown().empty());
        EXPECT_TRUE(host::state().forms["tbmSetPeriod"].isNull());
    }
    // The first case's hook must not stay behind for later tests in the same process.
    host::state().previousInstanceRunning = nullptr;
}

TEST_F(ClassicLogin, CarriedForwardYearsByTheRowsOfTheSystemDatabase) {
    // An account started in 2026 has no earlier year to carry. One started in 2020 needs a row for
    // 2025 with bJZ 1; a row with 0 and no row at all are refused alike. A row for 2026 with bJZ 1
    // does not stop the log-in but marks the login year itself as carried forward.
    struct Case {
        const char* name;
        int start;            // year the HR base module started
        int carried2025;      // bJZ of 2025, -1 without a row
        int carried2026;      // bJZ of the login year, -1 without a row
        bool loginOk;
        bool readOnly;        // the login year counts as carried forward
    } cases[] = {
        {"started in the login year", 2026, -1, -1, true, false},
        {"started before, previous year carried", 2020, 1, -1, true, false},
        {"login year carried as well", 2020, 1, 1, true, true},
        {"previous year row says no", 2020, 0, -1, false, false},
        {"previous year without a row", 2020, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant start = bindDate(QDate(c.start, 1, 1));
        systemExec("DELETE FROM qvsystem.ua_account_sub WHERE cacc_id = ?", {m_accountId});
        systemExec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, dsuboridate, dSubSysUsed) "
                   "VALUES (?, 'HM', 9999, ?, ?), (?, 'TM', 9999, ?, ?)",
                   {m_accountId, start, start, m_accountId, start, start});
        // A flag of -1 writes no row, which keeps a missing row apart from a row that says 0.
        for (const auto& [year, flag] : {std::pair{2025, c.carried2025}, std::pair{2026, c.carried2026}})
            if (flag >= 0)
                systemExec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, bJZ) VALUES (?, 'HM', ?, ?)",
                           {m_accountId, year, flag});
        m_msg.clear();
        EXPECT_EQ(classicLogin(), c.loginOk);
        // Success must be silent, and a refusal says this one sentence and nothing else.
        EXPECT_EQ(m_msg.prompts(), c.loginOk ? QStringList() : QStringList{kNotCarried});
        if (c.loginOk) {
            EXPECT_EQ(host::ClassicShell::instance().yearCarriedForward, c.readOnly);
            // A refused case leaves no session to end; an accepted one has to be logged off before
            // the next round.
            EXPECT_TRUE(m_facade->LogOff());
        }
    }
}

TEST_F(ClassicLogin, ReLoginWithThreeWindowsAndRefusedWithFour) {
    // A second operator who is no administrator, and who therefore gets the rights one by one
    // below.
    systemExec("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES ('kq01', '考勤员', 0)");
    // Copies every right in ua_auth to the operator for this account. The cast gives the
    // placeholder a type, as a bare one in a select list has none.
    systemExec("INSERT INTO qvsystem.ua_holdauth (cAcc_Id, cUser_Id, cAuth_Id) "
               "SELECT CAST(? AS varchar(3)), 'kq01', cAuth_Id FROM qvsystem.ua_auth",
               {m_accountId});
    ASSERT_TRUE(classicLogin()) << m_msg.lastPrompt().toStdString();
    classic::frmMain* f = mainForm();
    m_facade->CallFunction("TM0109", "", "", "");
    m_facade->CallFunction("TM0110", "", "", "");
    // moduleWindows() leaves the main window out: two here make three in all.
    ASSERT_EQ(f->moduleWindows().size(), 2);
    m_msg.clear();

    // Three windows with the main window: the login's dialog asks again, always.
    int asked = 0;
    DialogService::setHandler(answerLogin(&asked, "kq01"));
    f->barLogin->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    EXPECT_FALSE(host::ClassicShell::instance().reloginFlag);
    EXPECT_TRUE(host::sessionReady());
    // The host keeps the same login object; the re-login changes the operator inside it instead of
    // replacing it.
    EXPECT_EQ(host::state().login, m_login.get());
    EXPECT_EQ(m_login->UserId(), "kq01");
    EXPECT_EQ(f->panel[1]->text(), QStringLiteral("操作员：考勤员"));
    EXPECT_EQ(f->moduleWindows().size(), 2); // the task windows stay open
    EXPECT_TRUE(f->isLoaded());

    // A cancelled re-login changes nothing.
    DialogService::setHandler(answerLogin(&asked, ""));
    f->barLogin->trigger();
    // The counter runs on through the test, so 2 means one more dialog since the first re-login.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_FALSE(host::ClassicShell::instance().reloginFlag);
    EXPECT_TRUE(host::sessionReady());
    EXPECT_EQ(m_login->UserId(), "kq01");

    // Four are too many.
    m_facade->CallFunction("TM0105", "", "", "");
    // Three task windows and the main window make four, one more than a re-login allows.
    ASSERT_EQ(f->moduleWindows().size(), 3);
    m_msg.clear();
    f->barLogin->trigger();
    // Still 2: the windows are counted before the dialog is shown, so the operator is not asked in
    // vain.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("请先退出所有任务后，再重新注册！"));
    EXPECT_EQ(m_msg.shown()[0].buttons, 64);
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));
    EXPECT_FALSE(host::ClassicShell::instance().reloginFlag);
}

TEST_F(ClassicLogin, RefusedReLoginKeepsTheSessionAndItsWindows) {
    ASSERT_TRUE(classicLogin());
    classic::frmMain* f = mainForm();
    m_facade->CallFunction("TM0109", "", "", "");
    QPointer<QWidget> form = host::state().forms["tbmTimeUnit"].data();
    ASSERT_TRUE(form);
    EXPECT_EQ(heldRights(), QStringList{"TM010901"});
    // Year and status text are noted before the attempts, to be compared after each refusal.
    const QString year = m_login->Year();
    const QString status = f->panel[1]->text();

    // The two cases fail at different stages. An unknown operator fails in the log-in itself; demo
    // with 2031 gets past it and is stopped by the start-up check, since the account began in 2020
    // and has no carried-forward row for 2030.
    struct Case {
        const char* name;
        QString operatorId, year, said;
    } cases[] = {{"no such operator", "nobody", year, QStringLiteral("操作员［nobody］不存在！")},
                 {"refused after the log-in", "demo", "2031", kNotCarried}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // Not answerLogin, because the year has to be typed as well. The case is captured by
        // reference, which holds as the handler is replaced on the next pass and cleared after the
        // loop.
        DialogService::setHandler([&c](QDialog& d) {
            d.findChild<QLineEdit*>("edtOperator")->setText(c.operatorId);
            d.findChild<QLineEdit*>("edtYear")->setText(c.year);
            return int(QDialog::Accepted);
        });
        f->barLogin->trigger();
        EXPECT_EQ(m_msg.prompts(), QStringList{c.said});
        // The clerk goes on where they were: the main window, its log-in and the open form.
        EXPECT_TRUE(f->isLoaded());
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(form && form->isVisible());
        EXPECT_FALSE(m_login->isShutDown());
        EXPECT_TRUE(host::sessionReady());
        EXPECT_EQ(m_login->UserId(), "demo");
        // The second case typed 2031, so the old year has to be put back and not merely left
        // alone.
        EXPECT_EQ(m_login->Year(), year);
        EXPECT_EQ(f->panel[1]->text(), status);
        // The same right under the same session: the open form never lost it during the attempt.
        EXPECT_EQ(heldRights(), QStringList{"TM010901"});
        EXPECT_FALSE(host::ClassicShell::instance().reloginFlag);
    }

    // Closing the main window still ends it all.
    DialogService::clearHandler();
    EXPECT_TRUE(f->close());
    // Closing may destroy the form or only hide it; the QPointer turns null in the first case, so
    // both can be tested.
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    EXPECT_TRUE(m_login->isShutDown());
    // The session id is still read from the login after its shutdown, to look for rights left
    // behind.
    EXPECT_TRUE(heldRights().isEmpty());
}
