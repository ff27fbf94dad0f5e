/*
 * Checks how the right to use a function is taken, refused and given back, through
 * host::CheckRight, host::RightGuard and TaskCheck on separate logins. In TaskCheck, -1 takes a
 * right and 0 returns it. A held right is a row in qvsystem.ua_task that belongs to a session, so
 * a second login of the same user competes like a stranger. Further tests cover holders that
 * vanish: an ended session, a killed process, a stale row and a lost server connection.
 */
#include "host/LibraryState.h"
#include "host/Rights.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "support/KorvaFixture.h"
#include <QThread>
#include <sys/wait.h>
#include <unistd.h>

using namespace korva;
using namespace korva::platform;
using korva::test::KorvaFixture;

namespace {
// A login whose right check answers as a test says.
class ScriptedLogin : public clsLogin {
public:
    bool answer = false;
    long errNo = 0;
    QString errText;
    int cleared = 0;
    // Sets the error again on each call, so a ClearError made beforehand cannot wipe out the
    // scripted answer.
    bool TaskCheck(const QString&, int, int) override {
        m_errNumber = errNo;
        m_errText = errText;
        return answer;
    }
    // Counts the call and still runs the base version, so the error state is really reset.
    void ClearError() override {
        ++cleared;
        clsLogin::ClearError();
    }
};
} // namespace

class CheckRightTest : public KorvaFixture {};

TEST_F(CheckRightTest, RefusalsAndTheirMessages) {
    Connection c;
    ASSERT_TRUE(c.open(m_db.connectionString()));
    // The refusal message names the function in brackets, and this row supplies the name for
    // TMX01.
    c.exec("INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TMX01', ?)", {QStringLiteral("测试功能")});
    // Error 22 means the session already holds the right, so CheckRight allows it silently. An
    // empty or blank error text is replaced by a general message with the function's name, while
    // any other text is shown as it is, including its outer spaces. The error is cleared once
    // after a refusal and not at all after a grant.
    struct Case {
        const char* name;
        bool answer;
        long errNo;
        QString errText;
        bool result;
        QString shown; // empty: nothing shown
        int cleared;
    } cases[] = {
        {"granted", true, 0, "", true, "", 0},
        {"held by self", false, 22, "x", true, "", 1},
        {"empty text", false, 5, "", false, QStringLiteral("[测试功能]功能暂时不能执行！"), 1},
        {"blank text", false, 5, "   ", false, QStringLiteral("[测试功能]功能暂时不能执行！"), 1},
        {"own text", false, 5, QStringLiteral(" 正在使用 "), false, QStringLiteral(" 正在使用 "), 1},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        ScriptedLogin login;
        login.answer = cs.answer;
        login.errNo = cs.errNo;
        login.errText = cs.errText;
        // The global state now points to a local object. It must point back to the fixture's login
        // before this round ends, and the checks in between do not return early.
        host::state().login = &login;
        m_msg.clear();
        EXPECT_EQ(host::CheckRight("TMX01", -1), cs.result);
        if (cs.shown.isEmpty())
            EXPECT_TRUE(m_msg.shown().empty());
        else
            EXPECT_EQ(m_msg.lastPrompt(), cs.shown);
        EXPECT_EQ(login.cleared, cs.cleared);
        host::state().login = m_login.get();
    }
}

TEST_F(CheckRightTest, SecondTakeInTheSameSessionIsError22AndAllowed) {
    EXPECT_TRUE(m_login->TaskCheck("TM010501", -1));
    EXPECT_FALSE(m_login->TaskCheck("TM010501", -1));
    EXPECT_EQ(m_login->ErrNumber(), 22);
    // Clears the error of the direct call, so that what follows depends on CheckRight's own
    // attempt.
    m_login->ClearError();
    EXPECT_TRUE(host::CheckRight("TM010501", -1));
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(CheckRightTest, RightHeldByAnotherSessionIsRefusedUntilReleased) {
    auto other = makeLogin("demo");
    ASSERT_TRUE(other->TaskCheck("TM010501", -1));
    EXPECT_FALSE(host::CheckRight("TM010501", -1));
    ASSERT_EQ(m_msg.shown().size(), 1u);
    // The message names the user who holds the right.
    EXPECT_TRUE(m_msg.lastPrompt().contains("demo"));
    EXPECT_TRUE(other->TaskCheck("TM010501", 0));
    EXPECT_TRUE(host::CheckRight("TM010501", -1));
}

// Both logins belong to the same user, yet the second is refused: the session counts, not the
// user. Once released, the right can move to the other session, and the former holder is then
// refused in turn.
TEST_F(CheckRightTest, TwoSessionsContendForOneRight) {
    auto first = makeLogin("demo");
    auto second = makeLogin("demo");
    ASSERT_TRUE(first->TaskCheck("TM020403", -1));
    EXPECT_FALSE(second->TaskCheck("TM020403", -1));
    EXPECT_EQ(second->ErrNumber(), RightsService::HeldByOther);
    EXPECT_TRUE(second->ErrText().contains(QStringLiteral("日结果计算-计算")));
    ASSERT_TRUE(first->TaskCheck("TM020403", 0));
    second->ClearError();
    EXPECT_TRUE(second->TaskCheck("TM020403", -1));
    EXPECT_FALSE(first->TaskCheck("TM020403", -1));
    EXPECT_EQ(first->ErrNumber(), RightsService::HeldByOther);
    // Other rights stay free meanwhile.
    EXPECT_TRUE(first->TaskCheck("TM020402", -1));
}

TEST_F(CheckRightTest, RightOfAKilledSessionIsFreed) {
    // A child process takes the right and dies without giving it back.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so its login never returns the
    // right. The exit code tells the parent whether the right was taken at all.
    if (child == 0) {
        auto holder = makeLogin("demo");
        ::_exit(holder->TaskCheck("TM010501", -1) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The row outlives the child, so the later success shows that a dead holder is recognized, not
    // that the row had already gone.
    ASSERT_EQ(scalarOutside("SELECT count(*) FROM qvsystem.ua_task WHERE cAuth_Id = 'TM010501'").toInt(), 1);
    if (m_db.isPostgres()) {
        // The server notices the closed connection on its own; wait until its session is gone.
        const QVariant backend = scalarOutside("SELECT iPid FROM qvsystem.ua_task WHERE cAuth_Id = 'TM010501'");
        // Waits at most 300 times 20 ms, about 6 seconds, and stops as soon as the session has
        // disappeared.
        for (int i = 0; i < 300; ++i) {
            if (scalarOutside("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {backend}).toInt() == 0)
                break;
            QThread::msleep(20);
        }
    }
    EXPECT_TRUE(host::CheckRight("TM010501", -1));
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(CheckRightTest, SessionEndReleasesItsRights) {
    {
        // The login is destroyed at the end of this block, and that alone must release the right.
        auto other = makeLogin("demo");
        ASSERT_TRUE(other->TaskCheck("TM010501", -1));
    }
    EXPECT_TRUE(host::CheckRight("TM010501", -1));
}

TEST_F(CheckRightTest, RightOfADeadProcessIsStaleOneOfALiveProcessIsNot) {
    // A row left by a process that no longer exists must not block anyone.
    Connection c;
    ASSERT_TRUE(c.open(m_db.connectionString()));
    // Zeroed, and filled to one byte less than its size, so the name ends with a zero even if it
    // was cut off.
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    // The process number lies above what Linux hands out, so no running process can match it. The
    // host is this machine's own, where the number can be checked.
    c.exec("INSERT INTO qvsystem.ua_task (cAcc_Id, cAuth_Id, cUser_Id, cSession, iPid, cHost, cStart) "
           "VALUES (?, 'TM010501', 'ghost', 'dead-session', 999999999, ?, '1')",
           {m_accountId, QString::fromLocal8Bit(host)});
    EXPECT_TRUE(host::CheckRight("TM010501", -1));
    EXPECT_TRUE(m_msg.shown().empty());
    // The right held by a live session on this machine does block.
    auto other = makeLogin();
    ASSERT_TRUE(other->TaskCheck("TM010502", -1));
    EXPECT_FALSE(host::CheckRight("TM010502", -1));
    EXPECT_EQ(m_msg.shown().size(), 1u);
}

TEST_F(CheckRightTest, OperatorWithoutGrantIsRefused) {
    Connection c;
    ASSERT_TRUE(c.open(m_db.connectionString()));
    c.exec("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES ('clerk', 'c', 0)");
    // The clerk is no administrator and is granted this one right. Another right fails with error
    // 1, which differs from the code for a right held elsewhere.
    c.exec("INSERT INTO qvsystem.ua_holdauth (cAcc_Id, cUser_Id, cAuth_Id) VALUES (?, 'clerk', 'TM010201')",
           {m_accountId});
    auto clerk = makeLogin("clerk");
    EXPECT_TRUE(clerk->TaskCheck("TM010201", -1));
    EXPECT_FALSE(clerk->TaskCheck("TM010501", -1));
    EXPECT_EQ(clerk->ErrNumber(), 1);
    EXPECT_FALSE(clerk->ErrText().isEmpty());
}

TEST_F(CheckRightTest, GuardGivesBackUnlessKept) {
    {
        host::RightGuard g("TM010503");
        EXPECT_TRUE(g.taken());
    }
    auto other = makeLogin();
    EXPECT_TRUE(other->TaskCheck("TM010503", -1));
    // Given back so that the next guard can take it.
    EXPECT_TRUE(other->TaskCheck("TM010503", 0));
    {
        host::RightGuard g("TM010503");
        // After keep() the guard's end no longer returns the right, so the other session is
        // refused.
        g.keep();
    }
    EXPECT_FALSE(other->TaskCheck("TM010503", -1));
}

// The right lives on the connection the session writes through: once that is lost, another
// session may take the right, and the first cannot write on as if it still held it.
TEST_F(CheckRightTest, RightLostWithTheSessionConnectionCannotBeUsedForWriting) {
    if (!m_db.isPostgres())
        GTEST_SKIP() << "server sessions only";
    ASSERT_TRUE(host::CheckRight("TM010501", -1));
    const QVariant backend = host::state().connection->scalar("SELECT pg_backend_pid()");
    // Ends the session's server process from another connection. The call only sends the signal,
    // hence the wait below until the process is gone.
    ASSERT_TRUE(scalarOutside("SELECT pg_terminate_backend(CAST(? AS integer))", {backend}).toBool());
    for (int i = 0; i < 300; ++i) {
        if (scalarOutside("SELECT count(*) FROM pg_stat_activity WHERE pid = CAST(? AS integer)", {backend}).toInt() == 0)
            break;
        QThread::msleep(20);
    }
    auto other = makeLogin("demo");
    EXPECT_TRUE(other->TaskCheck("TM010501", -1));
    // The lost connection must raise an error here. A silent reconnect would let this session
    // write although the other one now holds the right.
    EXPECT_THROW(host::state().connection->exec("UPDATE hr_tm_RestType SET vName = vName"), DbError);
}
