// The documented way to make an account on a PostgreSQL server: scripts/create-pg-account.sh into an
// empty database, the README's system rows, then a day computed in it by korva-compute.
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DemoAccount.h"
#include "support/TestDatabase.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace korva::platform;
using korva::test::TestDatabase;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString output;
};

ProgramRun runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql takes the password from the environment, as the README shows.
    QString passwordEnv = ConnectionString::parse(qEnvironmentVariable("KORVA_TEST_PG")).value("passwordenv");
    if (passwordEnv.isEmpty())
        passwordEnv = QStringLiteral("KORVA_PG_PASSWORD");
    env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable(passwordEnv.toUtf8().constData()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(300000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

ProgramRun createAccount(const TestDatabase& db) {
    return runProgram(QStringLiteral("bash"), {qEnvironmentVariable("KORVA_SOURCE_DIR") +
                                                   QStringLiteral("/scripts/create-pg-account.sh"),
                                               db.libpqConnectionString()});
}

} // namespace

TEST(PgAccountScript, MakesAnAccountThatComputesADay) {
    if (qEnvironmentVariableIsEmpty("KORVA_TEST_PG"))
        GTEST_SKIP() << "needs a PostgreSQL server (KORVA_TEST_PG)";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KORVA_COMPUTE_PROGRAM")) << "run through ctest";
    TestDatabase db;
    ASSERT_TRUE(db.createEmptyPostgres()) << db.error().toStdString();

    const ProgramRun made = createAccount(db);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    {
        Connection conn;
        ASSERT_TRUE(conn.open(db.connectionString()));
        // The day rows are kept with room for their computed versions.
        EXPECT_EQ(
            conn.scalar(
                    "SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'hr_tm_dayresult'")
                .toString(),
            QStringLiteral("fillfactor=30"));
        // The README's rows: the module enabled, an administrator, the account's unit.
        conn.exec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, dsuboridate) "
                  "VALUES ('999', 'HM', 9999, '2020-01-01')");
        conn.exec("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES ('demo', 'demo', 1)");
        conn.exec("INSERT INTO qvsystem.ua_account (cacc_id, cacc_name, cunitname) VALUES ('999', '账套999', "
                  "'某某有限公司')");
        DemoOptions opt;
        opt.persons = 6;
        opt.year = 2026;
        opt.scheduleMonth = 3;
        QString error;
        ASSERT_TRUE(fillDemoAccount(conn, opt, &error)) << error.toStdString();
        ASSERT_TRUE(addDemoSwipes(conn, opt, 3, &error)) << error.toStdString();
        EXPECT_GT(
            conn.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE dDutyDate = DATE '2026-03-02'").toInt(),
            0);
        EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE nWorkHours IS NOT NULL").toInt(),
                  0);
    }

    const ProgramRun computed =
        runProgram(qEnvironmentVariable("KORVA_COMPUTE_PROGRAM"),
                   {QStringLiteral("--database"), db.connectionString(), QStringLiteral("--from"),
                    QStringLiteral("2026-03-02"), QStringLiteral("--to"), QStringLiteral("2026-03-02")});
    ASSERT_EQ(computed.exitCode, 0) << computed.output.toStdString();
    Connection conn;
    ASSERT_TRUE(conn.open(db.connectionString()));
    // A Monday of the demo's schedule: the persons at work have their worked hours and card times.
    EXPECT_GT(conn.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE dDutyDate = DATE '2026-03-02' "
                          "AND nWorkHours > 0 AND p1startcard IS NOT NULL")
                  .toInt(),
              0);
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE dDutyDate <> DATE '2026-03-02' "
                          "AND nWorkHours IS NOT NULL")
                  .toInt(),
              0);

    // A second run refuses the database that already holds an account and changes nothing.
    const ProgramRun again = createAccount(db);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QStringLiteral("already holds an account")))
        << again.output.toStdString();
}
