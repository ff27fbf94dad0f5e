/*
 * Runs the host's login through the facade in its good and refused forms, and checks what a
 * session then offers. The outcome is read from two places: the process-wide host::state(), which
 * holds the login, the connection and the data objects, and m_msg, which records the message boxes
 * instead of showing them. Startup tests begin without a session and log in themselves, while
 * Session tests rely on the fixture having logged in. Because the recorder and the state outlive a
 * single login, loops clear m_msg before each round, and tests that hand local objects to the
 * state must release them before they end.
 */
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "host/Startup.h"
#include "platform/services/Settings.h"
#include "support/KorvaFixture.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DateBinding.h"
#include <QDir>
#include <QFile>

using namespace korva;
using namespace korva::platform;
using korva::test::KorvaFixture;

namespace {
const QString kNotEnabled = QStringLiteral(
    "人事信息系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［人事信息管理系统］！");
}

class Startup : public KorvaFixture {
protected:
    // Without a login at set-up, whatever session state a test finds comes from its own login
    // call.
    bool loginAtSetUp() const override { return false; }
};

TEST_F(Startup, LoginOpensTheSessionAndSetsTitleAndHelpFile) {
    ASSERT_TRUE(doLogin());
    EXPECT_TRUE(host::sessionReady());
    EXPECT_EQ(host::state().applicationTitle, QStringLiteral("OrvanERP-ZN考勤休假管理"));
    EXPECT_EQ(host::state().helpFile, m_settingsDir.path() + "/help/HR_TM_zh-CN.chm");
    EXPECT_TRUE(m_msg.shown().empty());
    // An accepted login object stays running; the refusal tests below expect the opposite.
    EXPECT_FALSE(m_login->isShutDown());
}

TEST_F(Startup, AccountWithoutHrBaseModuleIsRefused) {
    {
        // The inner scope ends this connection before the login opens its own.
        Connection c;
        ASSERT_TRUE(c.open(m_db.connectionString()));
        // No cSub_Id is given, so the account loses the rows of all its modules, the HR base
        // module among them.
        c.exec("DELETE FROM qvsystem.ua_account_sub WHERE cAcc_Id = ?", {m_accountId});
    }
    EXPECT_FALSE(doLogin());
    // ASSERT, because shown()[0] below would read past the end if no box had come.
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.lastPrompt(), kNotEnabled);
    // The same button value that ShowInfo is expected to use at the end of these tests.
    EXPECT_EQ(m_msg.shown()[0].buttons, 64);
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));
    EXPECT_TRUE(m_login->isShutDown());
    EXPECT_EQ(host::state().login, nullptr);
    EXPECT_FALSE(host::sessionReady());
    EXPECT_TRUE(host::state().helpFile.isEmpty());
    EXPECT_FALSE(host::state().connection); // nothing half-built is kept
}

// The HR base module's start is read as the classic edition reads it: the date it was put into use,
// else the date it was set up.
TEST_F(Startup, HrBaseModuleStartsByEitherOfItsDates) {
    // A null QDate, once bound, stands for a date that was never entered.
    const QVariant none = bindDate(QDate()), d2020 = bindDate(QDate(2020, 1, 1));
    const struct {
        const char* name;
        QVariant setUp, used;
        bool opens;
    } cases[] = {
        {"set up only", d2020, none, true},
        {"put into use only", none, d2020, true},
        {"neither", none, none, false},
    };
    // The refused case comes last on purpose of order: two sessions have opened by then, so
    // sessionReady() being false also shows that a failed login drops the earlier session.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Connection conn;
            ASSERT_TRUE(conn.open(m_db.connectionString()));
            // Both dates are written in each round, so nothing is left over from the round before.
            conn.exec("UPDATE qvsystem.ua_account_sub SET dsuboridate = ?, dSubSysUsed = ? "
                      "WHERE cAcc_Id = ? AND cSub_Id = 'HM' AND iYear = 9999",
                      {c.setUp, c.used, m_accountId});
        }
        m_msg.clear();
        EXPECT_EQ(doLogin(), c.opens);
        // The whole list is compared, so a second, unexpected box fails the test as well.
        EXPECT_EQ(m_msg.prompts(), c.opens ? QStringList() : QStringList{kNotEnabled});
        EXPECT_EQ(host::sessionReady(), c.opens);
    }
}

TEST_F(Startup, UnreachableOrCorruptDatabaseSaysWhyAndRefuses) {
    QFile junk(m_settingsDir.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite recognises its files by a fixed header; 8192 equal bytes have none, so this file
    // exists but cannot be read as a database.
    junk.write(QByteArray(8192, '\x5a'));
    junk.close();
    // To SQLite a file of zero length is a valid database without tables, so this case can only be
    // refused by looking for the tables.
    QFile empty(m_settingsDir.filePath("empty.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    {
        // A sound SQLite file with the system tables but no account tables.
        Connection c;
        // bare.db does not exist yet; the calls here that expect a new file pass true as the third
        // argument.
        ASSERT_TRUE(c.open(QStringLiteral("Driver=SQLite;Database=%1").arg(m_settingsDir.filePath("bare.db")),
                           nullptr, true));
        // SQLite leaves a new file empty until something is written. Without this table bare.db
        // would merely repeat the empty.db case.
        c.exec("CREATE TABLE t (x integer)");
    }
    const QString sys = m_settingsDir.filePath("sys.db");
    {
        Connection c;
        ASSERT_TRUE(c.open(QStringLiteral("Driver=SQLite;Database=%1").arg(sys), nullptr, true));
        // This system database does hold a module row for 999, so the two cases paired with it are
        // refused on account of their account file.
        c.exec("CREATE TABLE ua_account_sub (cacc_id text, csub_id text, iYear integer, dsuboridate text)");
        c.exec("INSERT INTO ua_account_sub VALUES ('999', 'HM', 9999, '2020-01-01')");
    }
    const QString notAccount = QStringLiteral("无法连接数据库：不是帐套数据库");
    // Each message is a fixed beginning, followed by the reason where one is known. The text
    // "garbage" yields no reason and gets the beginning alone.
    const struct {
        QString cs;
        QString message;
    } cases[] = {
        {"Driver=SQLite;Database=/nonexistent/dir/a.db;System=/nonexistent/s.db", "无法连接数据库：数据库不存在"},
        {QStringLiteral("Driver=SQLite;Database=%1;System=%1").arg(junk.fileName()), notAccount},
        {QStringLiteral("Driver=SQLite;Database=%1;System=%2").arg(empty.fileName(), sys), notAccount},
        {QStringLiteral("Driver=SQLite;Database=%1;System=%2").arg(m_settingsDir.filePath("bare.db"), sys),
         notAccount},
        {"Driver=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User=x", "无法连接数据库：数据库服务器无法连接"},
        {"garbage", "无法连接数据库"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cs.toStdString());
        m_msg.clear();
        // A refused login is left shut down, so each round needs a fresh object.
        m_login = makeLogin();
        m_login->setConnectionString(c.cs);
        EXPECT_FALSE(m_facade->Login(m_login.get()));
        EXPECT_EQ(m_msg.prompts(), QStringList{c.message});
        EXPECT_TRUE(m_login->isShutDown());
        EXPECT_FALSE(host::sessionReady());
        // A command after the failed login is refused quietly.
        m_msg.clear();
        // The failed login has already told the user why, so a command that follows must not raise
        // a second box.
        m_facade->CallExec("TM0105");
        EXPECT_TRUE(m_msg.shown().empty());
    }
}

TEST_F(Startup, YearThatIsNoYearIsRefused) {
    // The values fail in different ways: "abcd" is no number, 0 and 1799 lie below 1800, 20260 has
    // five digits and the blank is missing altogether. One message covers them all.
    for (const char* year : {"abcd", "0", "", "20260", "1799"}) {
        SCOPED_TRACE(year);
        m_msg.clear();
        m_login = makeLogin();
        m_login->setYear(year);
        EXPECT_FALSE(m_facade->Login(m_login.get()));
        EXPECT_EQ(m_msg.prompts(), QStringList{"登录年度不正确：年度应是1800至3000之间的4位整数"});
        EXPECT_FALSE(host::sessionReady());
    }
}

TEST_F(Startup, FolderWithASemicolonOpens) {
    // SQLite creates a missing file but not a missing folder, so the folder has to be there before
    // open().
    QDir(m_settingsDir.path()).mkpath("a;b {c}");
    const QString acc = m_settingsDir.filePath("a;b {c}/account_999.db");
    const QString sys = m_settingsDir.filePath("a;b {c}/qvsystem.db");
    // A semicolon separates the parts of a connection string. Written bare, this path would be cut
    // off after "a", so toString() and parse() have to agree on how to protect it.
    const QString cs = ConnectionString::sqlite(acc, sys).toString();
    EXPECT_EQ(ConnectionString::parse(cs).value("database"), acc);
    EXPECT_EQ(ConnectionString::parse(cs).value("system"), sys);
    Connection c;
    ASSERT_TRUE(c.open(cs, nullptr, true));
    c.exec("CREATE TABLE t (x integer)");
    // A successful open() is not enough: with a shortened path SQLite would simply have created
    // another file elsewhere.
    EXPECT_TRUE(QFile::exists(acc));
}

TEST_F(Startup, SecondLoginWithAnotherDatabaseReopensTheConnection) {
    ASSERT_TRUE(doLogin());
    // Kept for comparison, since a login to another database must replace the connection and not
    // go on using the first.
    auto first = host::state().connection;
    korva::test::TestDatabase other;
    ASSERT_TRUE(other.create("998"));
    ASSERT_TRUE(other.enableAccount("998"));
    auto login2 = makeLogin();
    login2->setAccountId("998");
    login2->setConnectionString(other.connectionString());
    ASSERT_TRUE(m_facade->Login(login2.get()));
    EXPECT_NE(host::state().connection, first);
    EXPECT_EQ(host::state().connection->connectionString(), other.connectionString());
    EXPECT_EQ(host::state().login, login2.get());
    // The state still refers to login2 and to the database of other, both locals of this test. The
    // session has to be dropped before they are destroyed at the closing brace.
    host::state().reset();
}

TEST_F(Startup, AnAccountIdOfOtherThanDigitsIsRefused) {
    // The account id becomes part of a folder name, as dataFolder() below shows, so slashes, dots,
    // blanks and letters are turned away before a path is built from them.
    for (const char* id : {"../../x", "99/9", "9 9", "ï¼ï¼ï¼", "abc"}) {
        SCOPED_TRACE(id);
        m_msg.clear();
        auto login = makeLogin();
        login->setAccountId(QString::fromUtf8(id));
        EXPECT_FALSE(m_facade->Login(login.get()));
        EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("帐套号不正确，帐套号只能由数字组成！"));
        EXPECT_FALSE(host::sessionReady());
    }
    // Nor does any other caller's id lead out of the data root.
    const QString folder = Settings::dataFolder("../../x");
    EXPECT_FALSE(folder.contains("..")) << folder.toStdString();
    // "../../x" has seven characters, and each becomes an underscore, the letter x included.
    // Replacing them one for one keeps the result a single folder name.
    EXPECT_TRUE(folder.endsWith("/account_" + QString(7, u'_'))) << folder.toStdString();
}

TEST_F(Startup, LoginWithoutLoginObjectUsesANewOne) {
    // A blank login has no database to reach: start-up ends with the connection message.
    EXPECT_FALSE(m_facade->Login(nullptr));
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("无法连接数据库"));
}

TEST_F(Startup, CommandsBeforeLoginAreRefusedQuietly) {
    m_facade->CallExec("TM0105");
    m_facade->ShowModeless("tm0204", "", "", "");
    EXPECT_EQ(m_facade->CallFunction("TM0112", "", "", ""), nullptr);
    EXPECT_TRUE(m_facade->CheckPeriod("2026/01/01", "2026/01/31")); // no session: counts as sealed
    EXPECT_TRUE(m_msg.shown().empty());
    // The menu id is recorded even though the command is refused, so the state holds the id of the
    // last of the three calls.
    EXPECT_EQ(host::state().CurrentMenuId, "TM0112");
    EXPECT_FALSE(host::CheckRight("TM010501", -1));
}

TEST_F(Startup, SideMembersAnswerAsTheyShould) {
    EXPECT_TRUE(m_facade->SetCommandLine("x"));
    EXPECT_FALSE(m_facade->SetFrmProxy(nullptr));
    // There is no session here, and logging off still counts as a success.
    EXPECT_TRUE(m_facade->LogOff());
    EXPECT_FALSE(m_facade->test().isValid());
}

TEST_F(Startup, ToolbarStyleFromTheRegistry) {
    const QString key = "SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance";
    // A value beginning with a capital T gives style 1, so "T" and "Text" agree while "t" gives 2.
    // An empty value and a missing one differ: the first gives 2, the second falls back to 1.
    struct Case {
        const char* value; // nullptr: missing
        int style;
    } cases[] = {{"T", 1}, {"Text", 1}, {"t", 2}, {"P", 2}, {"", 2}, {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        if (c.value)
            Settings::writeMachineValue(key, "Toolbar Style", c.value);
        else
            Settings::removeMachineValue(key, "Toolbar Style");
        EXPECT_EQ(host::ReadToolbarStyle(), c.style);
    }
    // The last round removed the value, which would give style 1. Writing "P" makes the expected 2
    // differ from that default, and it must be written before the login that reads it into the
    // state.
    Settings::writeMachineValue(key, "Toolbar Style", "P");
    ASSERT_TRUE(doLogin());
    EXPECT_EQ(host::state().ToolbarStyle, 2);
}

// Keeps the fixture's default of logging in at set-up, so the data objects in host::state() are
// ready when a test body starts.
class Session : public KorvaFixture {};

TEST_F(Session, TimeClockMembersAnswerFromTheSealedPeriodsAndTakeCardsJoinedByBars) {
    // January is sealed and February is open.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '1', '2026-01-01', '2026-01-31', 1), ('2026', '2', '2026-02-01', '2026-02-28', 0)");
    // One shared day is enough to count as sealed: 2026/01/31 to 2026/02/03 touches January at its
    // end, 2025/12/01 to 2026/01/01 at its start. A date that cannot be read counts as sealed too.
    struct Case {
        const char *from, *to;
        bool sealed;
    } cases[] = {{"2026/01/31", "2026/02/03", true},
                 {"2026-02-01", "2026-02-10", false},
                 {"2025/12/01", "2026/01/01", true},
                 {"not a date", "2026/02/03", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(m_facade->CheckPeriod(c.from, c.to), c.sealed);
    }
    // A check that cannot read the periods refuses.
    db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_x");
    // The same February range answered false a moment ago, so true can only come from the failed
    // read.
    EXPECT_TRUE(m_facade->CheckPeriod("2026-02-01", "2026-02-10"));
    db().exec("ALTER TABLE hr_tm_Period_x RENAME TO hr_tm_Period");

    QStringList got;
    short state = 0, count = 0;
    // The lambda holds references to got, state and count, so it must not outlive this test.
    host::TimeClockMembers::instance().showFigureBackDlg = [&](short s, QStringList& cards, short n) {
        state = s;
        got = cards;
        count = n;
    };
    m_facade->showFigureBackDlgNew("3", "0001|0002", "2");
    EXPECT_EQ(got, (QStringList{"0001", "0002"}));
    EXPECT_EQ(state, 3);
    EXPECT_EQ(count, 2);
    // An empty text has to give an empty list. A plain QString split would give one empty card
    // number instead.
    m_facade->showFigureBackDlgNew("3", "", "0");
    EXPECT_TRUE(got.isEmpty());
    // instance() is shared across tests; a hook left in place would later write to locals that are
    // gone.
    host::TimeClockMembers::instance().showFigureBackDlg = nullptr;
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(Session, TransactionOnDatabaseCoversDataHelperStatements) {
    auto& st = host::state();
    ASSERT_TRUE(st.database->BeginTrans());
    st.database->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES (?, ?)",
                         {"77", QStringLiteral("测试")});
    EXPECT_TRUE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES (?, ?)",
                                       {"78", QStringLiteral("测试2")}));
    // The count of 2 is read before the transaction ends, which shows that database, dataHelper
    // and query work in the same transaction.
    EXPECT_EQ(st.query->Run(3, 0, 10, "SELECT count(*) FROM hr_tm_RestType WHERE cCode IN ('77','78')").toInt(),
              2);
    ASSERT_TRUE(st.database->RollbackTrans());
    EXPECT_EQ(st.query->Run(3, 0, 10, "SELECT count(*) FROM hr_tm_RestType WHERE cCode IN ('77','78')").toInt(),
              0);
}

TEST_F(Session, AFailedStepWritesNothing) {
    auto& st = host::state();
    ASSERT_TRUE(st.database->BeginTrans());
    st.database->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('77', ?)", {QStringLiteral("测试")});
    // The second write of the step breaks the key; what follows in the step is refused too.
    EXPECT_FALSE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('77', 'x')"));
    // Code 78 is free and this insert is valid in itself; it is refused only because an earlier
    // write of the same transaction failed.
    EXPECT_FALSE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('78', 'y')"));
    // Commit fails and takes back the first insert of 77 as well, although that one had succeeded.
    EXPECT_FALSE(st.database->CommitTrans());
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode IN ('77', '78')").toInt(), 0);
    // The session carries on normally.
    EXPECT_TRUE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('78', 'y')"));
    // This is the very insert that was refused above, so the failed mark ends with its
    // transaction.
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode = '78'").toInt(), 1);
}

TEST_F(Session, DataHelperReportsErrorsWithoutThrowing) {
    long no = 0;
    QString text;
    auto rs = host::state().dataHelper->OpenRecordset("SELECT * FROM no_such_table", {}, &no, &text);
    EXPECT_NE(no, 0);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(rs.isEmpty());
    // No error pointers are passed here, so the return value is the only sign of the failure.
    EXPECT_FALSE(host::state().dataHelper->Execute("DELETE FROM no_such_table"));
}

TEST_F(Session, FormatResStringFillsExactlyCountArguments) {
    struct Case {
        // With 2, only %1 and %2 are replaced and the other markers stay as text. A count of 0
        // still fills %1, and 9, more than the arguments passed, fills all four markers.
        int count;
        QString expected;
    } cases[] = {
        {2, "a|b|%3|%4"}, {4, "a|b|c|d"}, {0, "a|%2|%3|%4"}, {9, "a|b|c|d"},
    };
    // The formatter works on any key text; use a key whose text we control through a raw key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(host::FormatResString("%1|%2|%3|%4", c.count, "a", "b", "c", "d", "e"), c.expected);
    }
}

TEST_F(Session, ShowInfoIsAnInformationBoxWithTheSystemTitle) {
    host::ShowInfo("hello");
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].buttons, 64);
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));
    // Each box is its own component; answers still come from the script.
    m_msg.queueAnswer(7);
    EXPECT_EQ(host::ShowMsg("q", 36, host::AppTitle()), 7);
}
