// The documented way to make an account on a PostgreSQL server: the README's steps (scripts/create-pg-account.sh
// into an empty database, its system rows), then a day computed in it by korva-compute.
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/Dialect.h"
#include "support/ReadmeAccount.h"
#include "support/TestDatabase.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace korva::platform;
using korva::test::TestDatabase;

namespace {

// The exit code stays -1 for a program that did not start, crashed or ran out of time, so a check
// for 0 fails in those cases too.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end with the test's environment plus two variables, and returns its exit
// code with everything it printed.
ProgramRun runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql takes the password from the environment, as the README shows.
    QString passwordEnv = ConnectionString::parse(qEnvironmentVariable("KORVA_TEST_PG")).value("passwordenv");
    // The connection string names the variable that holds the password, not the password itself.
    // Without such a name the default variable is read.
    if (passwordEnv.isEmpty())
        passwordEnv = QStringLiteral("KORVA_PG_PASSWORD");
    // Set in the child's environment alone; the test process keeps its own. libpq reads the
    // password from this variable, so it does not appear among the arguments.
    env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable(passwordEnv.toUtf8().constData()));
    // A program's log goes there, not into the home folder.
    env.insert(QStringLiteral("KORVA_DATA_DIR"), QDir::tempPath() + QStringLiteral("/korva-program-tests"));
    p.setProcessEnvironment(env);
    // Error output joins normal output, so a failed assertion can print the whole story and a
    // refusal is found wherever the program wrote it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProgramRun r;
    // Waits up to five minutes. On a timeout or a failed start the result keeps -1 and an empty
    // output.
    if (!p.waitForFinished(300000))
        return r;
    // After a crash exitCode() means nothing, so -1 stands in for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// Starts the script directly on a database. The day test uses it for the second run, after
// makeReadmeAccount has made the account.
ProgramRun createAccount(const TestDatabase& db) {
    return runProgram(QStringLiteral("bash"), {qEnvironmentVariable("KORVA_SOURCE_DIR") +
                                                   QStringLiteral("/scripts/create-pg-account.sh"),
                                               db.libpqConnectionString()});
}

// An unreadable file and an empty one both give an empty string. runScriptOnTokens relies on that:
// when the script never reached the server there is no file, and its sql stays empty.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Compares bytes with bytes: the UTF-8 form of a text can be longer than its QString length.
bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// The schema files of a folder as the script's glob lists them (byte order, LC_ALL=C).
QStringList schemaFiles(const QString& folder) {
    QStringList names = QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files);
    // QDir's own order ignores case, so the names are sorted again by code unit, which for ASCII
    // names is the order of the C locale.
    std::sort(names.begin(), names.end());
    QStringList out;
    for (const QString& n : names)
        out << QDir(folder).filePath(n);
    return out;
}

struct ScriptRun {
    int exitCode = -1;
    QString output;
    QString sql; // what it handed to the server to run; empty when it ran nothing
};

// The script on a copy of the schema with the given tokens file, against a stand-in psql that
// answers "no tables yet" and keeps the script it is given.
ScriptRun runScriptOnTokens(const QString& tokensText) {
    ScriptRun r;
    // The folder is deleted when the function returns, so the recorded SQL must be read into the
    // result before that.
    QTemporaryDir dir;
    const QString source = qEnvironmentVariable("KORVA_SOURCE_DIR");
    const QString root = dir.path();
    // The script is given no folder, just a connection string, so the copy keeps the layout of the
    // source tree and differs from it in the tokens file.
    if (!QDir().mkpath(root + "/scripts") || !QDir().mkpath(root + "/schema/system") ||
        !QDir().mkpath(root + "/schema/account") || !QDir().mkpath(root + "/bin"))
        return r;
    QFile::copy(source + "/scripts/create-pg-account.sh", root + "/scripts/create-pg-account.sh");
    for (const char* sub : {"system", "account"})
        for (const QString& f : schemaFiles(source + "/schema/" + sub))
            QFile::copy(f, root + "/schema/" + sub + "/" + QFileInfo(f).fileName());
    writeText(root + "/schema/tokens.txt", tokensText);
    // A call with --single-transaction is the one that carries the schema: its input goes to the
    // file named by SQL_OUT. Other calls get the answer "f".
    writeText(root + "/bin/psql", QStringLiteral("#!/usr/bin/env bash\n"
                                                 "for a in \"$@\"; do\n"
                                                 "  [ \"$a\" = --single-transaction ] && { cat > \"$SQL_OUT\"; exit 0; }\n"
                                                 "done\n"
                                                 "echo f\n"));
    QFile(root + "/bin/psql").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", root + "/bin:" + env.value("PATH"));
    env.insert("SQL_OUT", root + "/run.sql");
    // Fixes the order in which the shell expands *.sql, so it agrees with schemaFiles.
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {root + "/scripts/create-pg-account.sh", QStringLiteral("dbname=none")});
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    r.sql = readText(root + "/run.sql");
    return r;
}

// Removes all newlines at the end, so "a\n\n" and "a" compare equal; differences elsewhere in the
// two schemas still count.
QString withoutTrailingNewlines(QString s) {
    while (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

} // namespace

// Two readers take the same token file, parseSchemaTokens and the shell script. Each case goes to
// both, and they must agree on accepting it, on the SQL they build and on the wording and line
// number of a refusal.
TEST(PgAccountScript, ReadsTheTokenFileAsTheProgramDoes) {
    const QString source = qEnvironmentVariable("KORVA_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "run through ctest";
    const QString shipped = readText(source + "/schema/tokens.txt");
    // The edited cases are made by replacing text around the tokens, so the shipped file has to
    // contain what they look for.
    ASSERT_TRUE(shipped.contains("{{UPDATED_IN_PLACE}}"));
    // A plain shell read loop loses a last line that has no newline, which makes this a case where
    // the two readers could part.
    QString unterminated = shipped;
    while (unterminated.endsWith('\n'))
        unterminated.chop(1);
    // Edits a fresh copy of the shipped text each time, so the changes of one case do not reach
    // another.
    auto replaced = [&](const char* from, const char* to) {
        QString t = shipped;
        t.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        return t;
    };
    // The schema both build from a file they accept, for a PostgreSQL server without tables.
    QString plain = QStringLiteral("CREATE SCHEMA IF NOT EXISTS qvsystem;\n");
    // System files come before account files, and each folder is in sorted order. The comparison
    // with the script's SQL covers this order as well.
    for (const char* sub : {"system", "account"})
        for (const QString& f : schemaFiles(source + "/schema/" + sub))
            plain += readText(f);

    struct Case {
        const char* name;
        QString tokens;
        const char* badText; // the refused line holds it; none: accepted
    };
    const Case cases[] = {
        {"the shipped file", shipped, nullptr},
        {"the last line without its newline", unterminated, nullptr},
        {"a line without its SQLite field",
         replaced("{{UPDATED_IN_PLACE}} | | WITH", "{{UPDATED_IN_PLACE}} | WITH"), "{{UPDATED_IN_PLACE}}"},
        {"a fourth field", replaced("IDENTITY PRIMARY KEY\n", "IDENTITY PRIMARY KEY | NOT NULL\n"), "| NOT NULL"},
        {"a token without its braces", replaced("{{IDENTITY}} |", "IDENTITY |"), "IDENTITY |"},
        {"no token", replaced("{{IDENTITY}} |", " |"), " | INTEGER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<SchemaToken> tokens;
        QString error;
        const bool read = parseSchemaTokens(c.tokens, &tokens, &error);
        const ScriptRun run = runScriptOnTokens(c.tokens);
        if (!c.badText) {
            ASSERT_TRUE(read) << error.toStdString();
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            // The last argument selects the PostgreSQL field of each token. No "{{" may remain,
            // and the fillfactor clause shows that the PostgreSQL side was taken.
            const QString built = substituteSchemaTokens(plain, tokens, true);
            EXPECT_FALSE(built.contains("{{"));
            EXPECT_TRUE(built.contains("WITH (fillfactor = 30)"));
            EXPECT_EQ(withoutTrailingNewlines(run.sql), withoutTrailingNewlines(built));
        } else {
            const qsizetype at = c.tokens.indexOf(QString::fromUtf8(c.badText));
            ASSERT_GE(at, 0);
            const QString said = QStringLiteral("schema/tokens.txt line %1: not \"{{TOKEN}} | SQLite | PostgreSQL\"")
                                     .arg(c.tokens.left(at).count(QLatin1Char('\n')) + 1);
            EXPECT_FALSE(read);
            EXPECT_EQ(error, said);
            EXPECT_NE(run.exitCode, 0);
            // The script's output may hold more than the message, so it is searched, while the
            // program's error must match in full.
            EXPECT_TRUE(run.output.contains(said)) << run.output.toStdString();
            // The refusal has to come before anything is sent to the server.
            EXPECT_TRUE(run.sql.isEmpty());
        }
    }
}

TEST(PgAccountScript, MakesAnAccountThatComputesADay) {
    if (qEnvironmentVariableIsEmpty("KORVA_TEST_PG"))
        GTEST_SKIP() << "needs a PostgreSQL server (KORVA_TEST_PG)";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KORVA_COMPUTE_PROGRAM")) << "run through ctest";
    TestDatabase db;
    ASSERT_TRUE(db.createEmptyPostgres()) << db.error().toStdString();

    // Returns an empty string on success and the reason otherwise.
    const QString made = korva::test::makeReadmeAccount(db);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();

    {
        // The block closes this connection before the compute program opens its own.
        Connection conn;
        ASSERT_TRUE(conn.open(db.connectionString()));
        // The day rows are kept with room for their computed versions.
        EXPECT_EQ(
            conn.scalar(
                    "SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'hr_tm_dayresult'")
                .toString(),
            QStringLiteral("fillfactor=30"));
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
        // No hours exist before the run, so those found afterwards were computed by the program.
        EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE nWorkHours IS NOT NULL").toInt(),
                  0);
    }

    // From and to are the same date, which asks for a single day through the program's command
    // line.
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
    // Rows of other dates must still have no hours, so the date limits were kept.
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
