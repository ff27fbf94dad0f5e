#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "host/Startup.h"
#include "platform/services/Settings.h"
#include "support/KorvaFixture.h"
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
    bool loginAtSetUp() const override { return false; }
};

TEST_F(Startup, LoginOpensTheSessionAndSetsTitleAndHelpFile) {
    ASSERT_TRUE(doLogin());
    EXPECT_TRUE(host::sessionReady());
    EXPECT_EQ(host::state().applicationTitle, QStringLiteral("OrvanERP-ZN考勤休假管理"));
    EXPECT_EQ(host::state().helpFile, m_settingsDir.path() + "/help/HR_TM_zh-CN.chm");
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_FALSE(m_login->isShutDown());
}

TEST_F(Startup, AccountWithoutHrBaseModuleIsRefused) {
    {
        Connection c;
        ASSERT_TRUE(c.open(m_db.connectionString()));
        c.exec("DELETE FROM qvsystem.ua_account_sub WHERE cAcc_Id = ?", {m_accountId});
    }
    EXPECT_FALSE(doLogin());
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.lastPrompt(), kNotEnabled);
    EXPECT_EQ(m_msg.shown()[0].buttons, 64);
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));
    EXPECT_TRUE(m_login->isShutDown());
    EXPECT_EQ(host::state().login, nullptr);
    EXPECT_FALSE(host::sessionReady());
    EXPECT_TRUE(host::state().helpFile.isEmpty());
    EXPECT_FALSE(host::state().connection); // nothing half-built is kept
}

TEST_F(Startup, UnreachableOrCorruptDatabaseSaysSoAndRefuses) {
    QFile junk(m_settingsDir.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, '\x5a'));
    junk.close();
    const QString bad[] = {
        QStringLiteral("Driver=SQLite;Database=/nonexistent/dir/a.db;System=/nonexistent/s.db"),
        QStringLiteral("Driver=SQLite;Database=%1;System=%1").arg(junk.fileName()),
        QStringLiteral("garbage"),
    };
    for (const QString& cs : bad) {
        SCOPED_TRACE(cs.toStdString());
        m_msg.clear();
        m_login = makeLogin();
        m_login->setConnectionString(cs);
        EXPECT_FALSE(m_facade->Login(m_login.get()));
        EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("无法连接数据库"));
        EXPECT_TRUE(m_login->isShutDown());
        EXPECT_FALSE(host::sessionReady());
        // A command after the failed login is refused quietly.
        m_msg.clear();
        m_facade->CallExec("TM0105");
        EXPECT_TRUE(m_msg.shown().empty());
    }
}

TEST_F(Startup, SecondLoginWithAnotherDatabaseReopensTheConnection) {
    ASSERT_TRUE(doLogin());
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
    host::state().reset();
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
    EXPECT_FALSE(m_facade->CheckPeriod("2026/01/01", "2026/01/31"));
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_EQ(host::state().CurrentMenuId, "TM0112");
    EXPECT_FALSE(host::CheckRight("TM010501", -1));
}

TEST_F(Startup, SideMembersAnswerAsTheyShould) {
    EXPECT_TRUE(m_facade->SetCommandLine("x"));
    EXPECT_FALSE(m_facade->SetFrmProxy(nullptr));
    EXPECT_TRUE(m_facade->LogOff());
    EXPECT_FALSE(m_facade->test().isValid());
}

TEST_F(Startup, ToolbarStyleFromTheRegistry) {
    const QString key = "SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance";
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
    Settings::writeMachineValue(key, "Toolbar Style", "P");
    ASSERT_TRUE(doLogin());
    EXPECT_EQ(host::state().ToolbarStyle, 2);
}

class Session : public KorvaFixture {};

TEST_F(Session, TransactionOnDatabaseCoversDataHelperStatements) {
    auto& st = host::state();
    ASSERT_TRUE(st.database->BeginTrans());
    st.database->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES (?, ?)",
                         {"77", QStringLiteral("测试")});
    EXPECT_TRUE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES (?, ?)",
                                       {"78", QStringLiteral("测试2")}));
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
    EXPECT_FALSE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('78', 'y')"));
    EXPECT_FALSE(st.database->CommitTrans());
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode IN ('77', '78')").toInt(), 0);
    // The session carries on normally.
    EXPECT_TRUE(st.dataHelper->Execute("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('78', 'y')"));
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode = '78'").toInt(), 1);
}

TEST_F(Session, DataHelperReportsErrorsWithoutThrowing) {
    long no = 0;
    QString text;
    auto rs = host::state().dataHelper->OpenRecordset("SELECT * FROM no_such_table", {}, &no, &text);
    EXPECT_NE(no, 0);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(rs.isEmpty());
    EXPECT_FALSE(host::state().dataHelper->Execute("DELETE FROM no_such_table"));
}

TEST_F(Session, FormatResStringFillsExactlyCountArguments) {
    struct Case {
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
