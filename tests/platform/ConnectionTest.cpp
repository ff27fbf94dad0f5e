#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/RowReader.h"
#include "platform/data/StatementError.h"
#include "platform/data/WholeWrite.h"
#include "platform/data/WriterLock.h"
#include "support/HeldAccount.h"
#include "support/OtherClerk.h"
#include "support/TestDatabase.h"
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace korva::platform;

TEST(SplitStatements, CasesTable) {
    struct Case {
        const char* name;
        QString sql;
        QStringList expected;
    } cases[] = {
        {"single", "SELECT 1", {"SELECT 1"}},
        {"trailing semicolon", "SELECT 1;", {"SELECT 1"}},
        {"two", "DELETE FROM a; DELETE FROM b", {"DELETE FROM a", "DELETE FROM b"}},
        {"semicolon in text", "INSERT INTO a VALUES ('x;y'); SELECT 2", {"INSERT INTO a VALUES ('x;y')", "SELECT 2"}},
        {"comment only dropped", "-- note; more\nSELECT 3;\n-- end", {"-- note; more\nSELECT 3"}},
        {"empty", "  ;  ; ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Connection::splitStatements(c.sql), c.expected);
    }
}

TEST(Placeholders, CountsOutsideQuotes) {
    EXPECT_EQ(Connection::countPlaceholders("SELECT ? , '?' , \"?\" , ?"), 2);
}

TEST(DateFromDb, StoredTextsAndTheirFaults) {
    struct DateTextCase {
        const char* name;
        QVariant value;
        QDate expected; // invalid: no date
    } cases[] = {
        {"ISO date", QStringLiteral("2026-03-01"), QDate(2026, 3, 1)},
        {"with a time", QStringLiteral("2024-02-29 13:45:00"), QDate(2024, 2, 29)},
        {"slashes", QStringLiteral("2026/12/31"), QDate(2026, 12, 31)},
        {"mixed separators", QStringLiteral("2026/12-31"), QDate(2026, 12, 31)},
        {"padded", QStringLiteral("  2026-01-05  "), QDate(2026, 1, 5)},
        {"no such day", QStringLiteral("2026-02-29"), QDate()},
        {"month 13", QStringLiteral("2026-13-01"), QDate()},
        {"month 0", QStringLiteral("2026-00-10"), QDate()},
        {"letters", QStringLiteral("2026-0a-01"), QDate()},
        {"too short", QStringLiteral("2026-3-1"), QDate()},
        {"empty", QString(), QDate()},
        {"null", QVariant(), QDate()},
        {"a date", QDate(2026, 7, 4), QDate(2026, 7, 4)},
        {"a date and time", QDateTime(QDate(2026, 7, 4), QTime(23, 59)), QDate(2026, 7, 4)},
    };
    for (const DateTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateFromDb(c.value), c.expected);
    }
}

TEST(BindDate, TheStoredFormAtEveryYearWidth) {
    const struct {
        QDate date;
        QVariant expected;
    } cases[] = {
        {QDate(2026, 3, 1), QStringLiteral("2026-03-01")},  {QDate(1999, 12, 31), QStringLiteral("1999-12-31")},
        {QDate(1, 1, 9), QStringLiteral("0001-01-09")},     {QDate(987, 10, 5), QStringLiteral("0987-10-05")},
        {QDate(9999, 12, 31), QStringLiteral("9999-12-31")}, {QDate(10000, 1, 1), QStringLiteral("10000-01-01")},
        {QDate(), QVariant(QMetaType::fromType<QString>())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(bindDate(c.date), c.expected);
        EXPECT_EQ(bindDate(c.date).isNull(), !c.date.isValid());
    }
}

// A fresh account database (SQLite, or PostgreSQL when the suite runs there) with a scratch table.
class DbConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testDb.create()) << testDb.error().toStdString();
        ASSERT_TRUE(conn.open(testDb.connectionString()));
        conn.exec("CREATE TABLE t (id integer primary key, d date, ts timestamp(0), v varchar(20), n numeric(8,4))");
    }
    korva::test::TestDatabase testDb;
    Connection conn;
};

TEST_F(DbConnection, GuardRollsBackUnlessCommitted) {
    {
        TransactionGuard g(conn);
        conn.exec("INSERT INTO t (id, v) VALUES (?, ?)", {1, "a"});
    }
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 0);
    {
        TransactionGuard g(conn);
        conn.exec("INSERT INTO t (id, v) VALUES (?, ?)", {1, "a"});
        EXPECT_TRUE(g.commit());
    }
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 1);
}

TEST_F(DbConnection, InnerRollbackUndoesTheWholeAndFailsOuterCommit) {
    ASSERT_TRUE(conn.beginTransaction());
    conn.exec("INSERT INTO t (id) VALUES (1)");
    ASSERT_TRUE(conn.beginTransaction());
    conn.exec("INSERT INTO t (id) VALUES (2)");
    EXPECT_TRUE(conn.rollback());
    EXPECT_FALSE(conn.commit());
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 0);
}

TEST_F(DbConnection, MultiStatementTextSharesOutTheValues) {
    conn.exec("INSERT INTO t (id, v) VALUES (?, ?); INSERT INTO t (id, v) VALUES (?, 'x;y')", {1, "a", 2});
    Recordset rs = conn.query("SELECT id, v FROM t ORDER BY id");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.at(0, "V").toString(), "a");
    EXPECT_EQ(rs.at(1, "v").toString(), "x;y");
}

TEST_F(DbConnection, ValuesAreBoundNotSpliced) {
    const QString evil = "x'); DROP TABLE t; --";
    conn.exec("INSERT INTO t (id, v) VALUES (1, ?)", {evil.left(20)});
    EXPECT_EQ(conn.scalar("SELECT v FROM t").toString(), evil.left(20));
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t WHERE v = ?", {evil.left(20)}).toInt(), 1);
}

TEST_F(DbConnection, ATextNoDatabaseStoresExactlyIsRefusedBeforeEither) {
    const QString nul = QString("a") + QChar(0) + "b";
    const QString lone = QString("a") + QChar(0xD800);
    const QString pair = QString("a") + QChar(0xD83D) + QChar(0xDE00); // a whole pair is a character
    for (const QString& bad : {nul, lone, QString(QChar(0xDC00))}) {
        EXPECT_THROW(conn.exec("INSERT INTO t (id, v) VALUES (1, ?)", {bad}), DbError);
        EXPECT_THROW(korva::platform::BatchWriter::write(conn, "t", {"id", "v"}, {{2, "ok"}, {3, bad}}), DbError);
    }
    {
        // A read is refused the same way, before the driver cuts the statement at the NUL: the
        // transaction it ran in goes on.
        korva::platform::TransactionGuard tx(conn);
        for (const QString& bad : {nul, lone})
            EXPECT_THROW(conn.query("SELECT id FROM t WHERE v LIKE ?", {bad}), DbError);
        conn.exec("INSERT INTO t (id, v) VALUES (9, 'read on')");
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 1);
    conn.exec("DELETE FROM t");
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 0);
    conn.exec("INSERT INTO t (id, v) VALUES (1, ?)", {pair});
    EXPECT_EQ(conn.scalar("SELECT v FROM t").toString(), pair);
}

TEST_F(DbConnection, DatesRoundTripAsLocalWallClock) {
    const QDateTime swipe = korva::platform::wallClock(QDate(2026, 3, 1), QTime(8, 0, 0));
    conn.exec("INSERT INTO t (id, d, ts) VALUES (1, ?, ?)", {bindDate(QDate(2026, 2, 28)), bindDateTime(swipe)});
    // Both databases give the stored text back, whatever the local time zone.
    EXPECT_EQ(conn.scalar("SELECT ts FROM t").toString(), "2026-03-01 08:00:00");
    EXPECT_EQ(conn.scalar("SELECT d FROM t").toString(), "2026-02-28");
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t WHERE ts >= ? AND ts < ?",
                          {bindDateTime(swipe), bindDateTime(swipe.addSecs(1))})
                  .toInt(),
              1);
    Recordset rs = conn.query("SELECT d, ts FROM t");
    EXPECT_EQ(rs.date("d"), QDate(2026, 2, 28));
    EXPECT_EQ(rs.dateTime("ts"), swipe);
    // Comparisons work on the stored text.
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t WHERE d BETWEEN ? AND ?",
                          {bindDate(QDate(2026, 2, 1)), bindDate(QDate(2026, 2, 28))})
                  .toInt(),
              1);
}

TEST_F(DbConnection, ComparisonsReadBackAsZeroOrOne) {
    conn.exec("INSERT INTO t (id) VALUES (1)");
    Recordset rs = conn.query("SELECT id = 1 AS yes, id = 2 AS no, EXISTS (SELECT 1 FROM t) AS found FROM t");
    EXPECT_EQ(rs.text("yes"), "1");
    EXPECT_EQ(rs.text("no"), "0");
    EXPECT_EQ(rs.text("found"), "1");
}

TEST_F(DbConnection, DialectDateArithmetic) {
    conn.exec("INSERT INTO t (id, d, ts) VALUES (1, ?, ?)",
              {bindDate(QDate(2026, 2, 27)), bindDateTime(QDateTime(QDate(2026, 2, 28), QTime(22, 30)))});
    const Dialect& d = conn.dialect();
    struct Case {
        const char* name;
        QString expr;
        QVariantList params;
        QString expected;
    } cases[] = {
        {"add days over the month end", d.dateText(d.addDays("d", "?")), {2}, "2026-03-01"},
        {"subtract days", d.dateText(d.addDays("d", "?")), {-27}, "2026-01-31"},
        {"add days to a bound date", d.dateText(d.addDays("?", "?")), {bindDate(QDate(2024, 2, 28)), 1}, "2024-02-29"},
        {"days between", d.daysBetween("d", "?"), {bindDate(QDate(2026, 3, 3))}, "4"},
        {"date part of a timestamp", d.dateText("ts"), {}, "2026-02-28"},
        {"minutes over midnight", d.minutesBetween("ts", "?"), {bindDateTime(QDateTime(QDate(2026, 3, 1), QTime(6, 15)))},
         "465"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conn.scalar("SELECT " + c.expr + " FROM t", c.params).toString(), c.expected);
    }
}

TEST_F(DbConnection, WorkTablesArePrivateToTheirConnection) {
    const QString name = conn.uniqueTempName();
    conn.exec(conn.dialect().createTempTable(name, "cPsn_Num varchar(20)"));
    conn.exec("INSERT INTO " + name + " (cPsn_Num) VALUES (?)", {"0001"});
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM " + name).toInt(), 1);
    Connection other;
    ASSERT_TRUE(other.open(testDb.connectionString()));
    EXPECT_THROW(other.scalar("SELECT count(*) FROM " + name), DbError);
    // The other session may use the same name for its own table.
    other.exec(other.dialect().createTempTable(name, "cPsn_Num varchar(20)"));
    EXPECT_EQ(other.scalar("SELECT count(*) FROM " + name).toInt(), 0);
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM " + name).toInt(), 1);
}

TEST_F(DbConnection, TheSideConnectionIsKeptUntilItsConnectionCloses) {
    // Its own work table tells the side connection apart: one job's table is seen by the next.
    const QString name = conn.uniqueTempName();
    auto make = [&](Connection& side) { side.exec(side.dialect().createTempTable(name, "v integer")); };
    int rows = -1;
    auto count = [&](Connection& side) { rows = side.scalar("SELECT count(*) FROM " + name).toInt(); };
    ASSERT_TRUE(conn.onSideConnection(make).get());
    EXPECT_TRUE(conn.onSideConnection(count).get());
    EXPECT_EQ(rows, 0);
    EXPECT_THROW(conn.scalar("SELECT count(*) FROM " + name), DbError);
    // It sees what this connection committed.
    conn.exec("INSERT INTO t (id, v) VALUES (?, ?)", {1, "kept"});
    QString seen;
    ASSERT_TRUE(conn.onSideConnection([&](Connection& side) { seen = side.scalar("SELECT v FROM t").toString(); }).get());
    EXPECT_EQ(seen, "kept");
    // A job that failed leaves the next one a fresh connection.
    EXPECT_THROW(conn.onSideConnection([](Connection& side) { side.exec("SELECT v FROM no_such_table"); }).get(),
                 DbError);
    EXPECT_THROW(conn.onSideConnection(count).get(), DbError);
    // Closed with its connection: reopened, the side connection is a new one.
    ASSERT_TRUE(conn.onSideConnection(make).get());
    conn.close();
    ASSERT_TRUE(conn.open(testDb.connectionString()));
    EXPECT_THROW(conn.onSideConnection(count).get(), DbError);
}

TEST_F(DbConnection, IdentityColumnsNumberNewRows) {
    conn.exec(conn.dialect().translateDdl("CREATE TABLE k (id {{IDENTITY}}, v varchar(5))"));
    const qlonglong a = conn.scalar("INSERT INTO k (v) VALUES (?) RETURNING id", {"a"}).toLongLong();
    const qlonglong b = conn.scalar("INSERT INTO k (v) VALUES (?) RETURNING id", {"b"}).toLongLong();
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(conn.scalar("SELECT v FROM k WHERE id = ?", {b}).toString(), "b");
}

TEST_F(DbConnection, AFailedStatementDoomsItsTransaction) {
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'kept')");
    {
        TransactionGuard g(conn);
        conn.exec("INSERT INTO t (id, v) VALUES (2, 'b')");
        EXPECT_THROW(conn.exec("INSERT INTO t (id, v) VALUES (1, 'dup')"), DbError);
        // Carrying on is refused on both databases, and so is the commit.
        EXPECT_THROW(conn.exec("INSERT INTO t (id, v) VALUES (3, 'c')"), DbError);
        EXPECT_THROW(conn.query("SELECT count(*) FROM t"), DbError);
        EXPECT_FALSE(g.commit());
    }
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 1);
    // Outside a transaction a failure costs only its own statement.
    EXPECT_THROW(conn.exec("INSERT INTO t (id, v) VALUES (1, 'dup')"), DbError);
    conn.exec("INSERT INTO t (id, v) VALUES (4, 'd')");
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 2);
}

TEST_F(DbConnection, FailedStatementThrowsWithTheStatement) {
    try {
        conn.exec("INSERT INTO missing_table VALUES (1)");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.sql().contains("missing_table"));
    }
}

TEST_F(DbConnection, TempNamesNeverRepeat) {
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(conn.uniqueTempName());
    EXPECT_EQ(seen.size(), 1000);
}

TEST(ConnectionOpen, MissingOrCorruptFileIsRefused) {
    QTemporaryDir tmp;
    Connection c;
    EXPECT_FALSE(c.open(QStringLiteral("Driver=SQLite;Database=%1").arg(tmp.filePath("nope.db"))));
    EXPECT_FALSE(QFile::exists(tmp.filePath("nope.db")));
    QFile junk(tmp.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QString error;
    EXPECT_FALSE(c.open(QStringLiteral("Driver=SQLite;Database=%1").arg(junk.fileName()), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(c.open(QStringLiteral("Driver=Oracle;Database=x")));
}

TEST_F(DbConnection, ARowFetchFailingPartwayIsAnError) {
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    // The second row cannot be computed: an integer overflow on SQLite, a division by zero on
    // PostgreSQL. The rows before it are no answer.
    const QString sql = conn.isPostgres()
                            ? QStringLiteral("SELECT id, 1 / (id - 2) AS x FROM t ORDER BY id")
                            : QStringLiteral("SELECT id, abs((-9223372036854775807 - 1) * (id - 1)) AS x "
                                             "FROM t ORDER BY id");
    EXPECT_THROW(conn.query(sql), DbError);
    EXPECT_THROW(conn.scalar(sql), DbError);
    // Inside a transaction the failed read dooms it, as a failed statement does.
    TransactionGuard g(conn);
    EXPECT_THROW(conn.query(sql), DbError);
    EXPECT_FALSE(g.commit());
}

// Another session holds the last row a statement locks: the server fails on that row, after it
// sent the first ones. Whichever call ran the statement, its caller hears of it with the code,
// and the transaction can only be rolled back (nothing later fails for a reason of its own).
TEST_F(DbConnection, ALockErrorOnALaterRowReachesItsCallerWithItsCode) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "SQLite locks the whole database at the write transaction's start: no row waits";
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    Connection holder;
    ASSERT_TRUE(holder.open(testDb.connectionString()));
    TransactionGuard held(holder);
    holder.exec("UPDATE t SET v = 'held' WHERE id = 3");
    const QString sql = QStringLiteral("SELECT id FROM t ORDER BY id FOR UPDATE");
    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"exec", [&] { conn.exec(sql); }},
        {"exec of several", [&] { conn.exec(sql + QStringLiteral("; UPDATE t SET v = 'x' WHERE id = 1")); }},
        {"query", [&] { conn.query(sql); }},
        {"scalar", [&] { conn.scalar(sql); }},
        {"a reader that wants the first row only",
         [&] { forEachRow(conn, sql, {}, {}, [](const QVariantList&) { return false; }); }},
        {"the driver's own query",
         [&] {
             QSqlQuery q(conn.db());
             q.setForwardOnly(true);
             ASSERT_TRUE(q.exec(sql));
             ASSERT_TRUE(q.next());
             finishRows(conn, q, sql);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionGuard g(conn);
        conn.exec("SET LOCAL lock_timeout = 200");
        noteStatementErrorCode(QString());
        try {
            c.run();
            ADD_FAILURE() << "the lock error was not told";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("55P03")) << qPrintable(e.message());
            EXPECT_EQ(lastStatementErrorCode(), QStringLiteral("55P03"));
            EXPECT_EQ(failureText(e, QStringLiteral("保存失败")), busyText());
        }
        EXPECT_THROW(conn.exec("UPDATE t SET v = 'x' WHERE id = 1"), DbError) << "carried on after the failure";
        EXPECT_FALSE(g.commit());
    }
    EXPECT_TRUE(held.commit());
    EXPECT_EQ(conn.scalar("SELECT string_agg(v, ',' ORDER BY id) FROM t").toString(), "a,b,held");
}

TEST_F(DbConnection, SeveralStatementsAreAllOrNothing) {
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'kept')");
    EXPECT_THROW(conn.exec("INSERT INTO t (id, v) VALUES (2, 'b'); INSERT INTO t (id, v) VALUES (1, 'dup')"),
                 DbError);
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 1);
    EXPECT_EQ(conn.transactionDepth(), 0);
    conn.exec("INSERT INTO t (id, v) VALUES (2, 'b'); INSERT INTO t (id, v) VALUES (3, ?)", {"c"});
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 3);
}

TEST_F(DbConnection, AGuardWhoseBeginFailsThrows) {
    if (!conn.isPostgres()) {
        // A transaction opened behind the connection's back: BEGIN fails.
        QSqlQuery raw(conn.db());
        ASSERT_TRUE(raw.exec("BEGIN"));
        EXPECT_THROW(TransactionGuard g(conn), DbError);
        EXPECT_EQ(conn.transactionDepth(), 0);
        raw.exec("ROLLBACK");
    }
    conn.close();
    EXPECT_THROW(TransactionGuard g(conn), DbError);
}

// A check read in a transaction still holds when its write runs: no other session can write
// the rows in between.
TEST_F(DbConnection, ATransactionKeepsOthersFromWritingWhatItRead) {
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'a')");
    Connection other;
    ASSERT_TRUE(other.open(testDb.connectionString() + QStringLiteral(";BusyTimeout=200")));
    TransactionGuard g(conn);
    const QString read = conn.isPostgres() ? QStringLiteral("SELECT v FROM t WHERE id = 1 FOR UPDATE")
                                           : QStringLiteral("SELECT v FROM t WHERE id = 1");
    EXPECT_EQ(conn.scalar(read).toString(), "a");
    EXPECT_THROW(other.exec("UPDATE t SET v = 'b' WHERE id = 1"), DbError);
    conn.exec("UPDATE t SET v = 'c' WHERE id = 1");
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(other.scalar("SELECT v FROM t WHERE id = 1").toString(), "c");
}

// Writers take their locks outermost first, in one order; a writer taking one out of it is a
// programming error, caught here before two writers can deadlock on it.
TEST_F(DbConnection, WriterLocksAreTakenInOneOrderOnly) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> takes; // key ("" the periods exclusive), exclusive
        bool refused;
    } cases[] = {
        {"the order", {{kCodesLock, true}, {"business spans", true}, {kShiftsAndOvertimeLock, true},
                       {"hr_tm_OriCardData", true}, {"hr_tm_MonthResult", true}}, false},
        {"the codes after the spans", {{"business spans", true}, {kCodesLock, true}}, true},
        {"a gap", {{"business spans", true}, {"hr_tm_MonthResult", true}}, false},
        {"one key again", {{"hr_tm_OriCardData", true}, {"hr_tm_OriCardData", true}}, false},
        {"the periods shared again after another", {{"business spans", true}, {"the periods", false}}, false},
        {"the periods exclusive, then a writer's", {{"the periods", true}, {"business spans", true}}, false},
        {"backwards", {{"hr_tm_OriCardData", true}, {"business spans", true}}, true},
        {"the month before the swipes", {{"hr_tm_MonthResult", true}, {"hr_tm_OriCardData", true}}, true},
        {"shared, then exclusive", {{"the periods", false}, {"the periods", true}}, true},
        {"a writer's, then the periods exclusive", {{"business spans", true}, {"the periods", true}}, true},
        {"a key outside the order", {{"some rows", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionGuard g(conn);
        bool refused = false;
        try {
            for (const auto& [key, exclusive] : c.takes)
                if (QLatin1String(key) == kPeriodsLock)
                    lockPeriods(conn, exclusive);
                else
                    lockForWriter(conn, QString::fromLatin1(key));
        } catch (const DbError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
    }
    // What a transaction took ends with it: the next one starts anew.
    {
        TransactionGuard g(conn);
        lockForWriter(conn, QStringLiteral("hr_tm_MonthResult"));
        EXPECT_TRUE(g.commit());
    }
    {
        TransactionGuard g(conn);
        EXPECT_NO_THROW(lockForWriter(conn, QStringLiteral("business spans")));
    }
    EXPECT_THROW(lockForWriter(conn, QStringLiteral("business spans")), DbError) << "outside a transaction";
}

// A session waits for another's lock as long as SQLite's busy timeout, 15 s unless the connection
// string says otherwise, on both databases; the failure then says another user is writing.
TEST_F(DbConnection, AWaitForAnotherWriterIsBoundedAndSaysSo) {
    // On SQLite the connection's own wait stands in for the driver's busy timeout.
    const auto wait = [](Connection& c) {
        return c.isPostgres() ? c.scalar(QStringLiteral("SELECT current_setting('lock_timeout')")).toString()
                              : QString::number(c.busyTimeoutMs());
    };
    EXPECT_EQ(wait(conn), conn.isPostgres() ? QStringLiteral("15s") : QStringLiteral("15000"));
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'a')");
    Connection other;
    ASSERT_TRUE(other.open(testDb.connectionString() + QStringLiteral(";BusyTimeout=100")));
    EXPECT_EQ(wait(other), conn.isPostgres() ? QStringLiteral("100ms") : QStringLiteral("100"));
    TransactionGuard g(conn);
    conn.exec("UPDATE t SET v = 'b' WHERE id = 1");
    try {
        TransactionGuard o(other);
        other.exec("UPDATE t SET v = 'c' WHERE id = 1");
        ADD_FAILURE() << "the write did not wait for the other";
    } catch (const DbError& e) {
        EXPECT_TRUE(isBusyCode(e.code())) << qPrintable(e.code() + QLatin1Char(' ') + e.message());
        EXPECT_EQ(failureText(e, QStringLiteral("保存失败")), QStringLiteral("数据正被其他用户修改，请稍后重试。"));
    }
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(other.scalar("SELECT v FROM t WHERE id = 1").toString(), "b");
    EXPECT_EQ(failureText(DbError(QStringLiteral("syntax error"), {}, QStringLiteral("42601")), QStringLiteral("保存失败")),
              QStringLiteral("保存失败"));
}

// A statement that waits for another session's write shows the wait cursor from the start of its
// wait to its end, whichever screen or dialog runs it, and leaves no cursor behind: a write, a
// transaction's begin, a batch, a read while the file is held whole, and a wait that ends well.
TEST_F(DbConnection, AStatementThatWaitsShowsTheWaitCursorUntilItEnds) {
    if (conn.isPostgres())
        GTEST_SKIP() << "the server waits there, inside the statement: the screens show the cursor";
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'a')");
    Connection clerk;
    ASSERT_TRUE(clerk.open(testDb.connectionString() + QStringLiteral(";BusyTimeout=300")));
    struct Case {
        const char* name;
        const char* hold;
        std::function<void()> act;
    } const cases[] = {
        {"a write", "BEGIN IMMEDIATE", [&] { clerk.exec("UPDATE t SET v = 'c' WHERE id = 1"); }},
        {"a transaction's begin", "BEGIN IMMEDIATE", [&] { TransactionGuard g(clerk); }},
        {"a batch", "BEGIN IMMEDIATE", [&] { BatchWriter::write(clerk, "t", {"id", "v"}, {{2, "b"}}); }},
        {"a read", "BEGIN EXCLUSIVE", [&] { clerk.query("SELECT v FROM t"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        korva::test::ClerkWaitWatch watch;
        {
            Connection other;
            ASSERT_TRUE(other.open(testDb.connectionString()));
            other.exec(c.hold);
            EXPECT_THROW(c.act(), DbError);
            other.exec("ROLLBACK");
        }
        watch.stop();
        EXPECT_EQ(watch.waits(), 1);
        EXPECT_GT(watch.samples(), 0);
        EXPECT_EQ(watch.bareSamples(), 0) << watch.bareSamples() << " of " << watch.samples()
                                          << " samples under the plain arrow";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    }
    // The other session lets go during the wait: the write goes through, the cursor is gone.
    std::promise<bool> held;
    std::thread letGo([&] {
        Connection other;
        const bool ok = other.open(testDb.connectionString()) && other.exec("BEGIN IMMEDIATE") >= 0;
        held.set_value(ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.exec("ROLLBACK");
    });
    ASSERT_TRUE(held.get_future().get());
    EXPECT_NO_THROW(clerk.exec("UPDATE t SET v = 'd' WHERE id = 1"));
    letGo.join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    EXPECT_EQ(conn.scalar("SELECT v FROM t WHERE id = 1").toString(), "d");
}

// The periods asked for alone (the seal) while a long writer has them shared: the writers that
// come meanwhile are not held up behind the request, and the request gives up as a lock timeout
// once the connection's wait is over.
TEST_F(DbConnection, AWaitingExclusiveRequestForThePeriodsHoldsUpNoWriter) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "SQLite: the seal's write transaction queues behind the database's one write lock";
    Connection longWriter;
    ASSERT_TRUE(longWriter.open(testDb.connectionString()));
    std::optional<TransactionGuard> writing(longWriter);
    lockPeriods(longWriter, false);
    std::atomic<bool> sealWaiting{true};
    bool laterTook = false, tookWhileSealWaited = false;
    std::thread later([&, cs = testDb.connectionString()] {
        Connection c;
        if (!c.open(cs + QStringLiteral(";BusyTimeout=500")))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        try {
            TransactionGuard g(c);
            lockPeriods(c, false);
            tookWhileSealWaited = sealWaiting.load();
            laterTook = g.commit();
        } catch (const DbError&) {
        }
    });
    conn.exec("SET lock_timeout = 2000");
    {
        TransactionGuard g(conn);
        try {
            lockPeriods(conn, true);
            ADD_FAILURE() << "the periods were had beside a writer";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("55P03")) << qPrintable(e.message());
            EXPECT_EQ(failureText(e, QStringLiteral("封存失败")), busyText());
        }
        sealWaiting = false;
        EXPECT_FALSE(g.commit());
    }
    later.join();
    EXPECT_TRUE(laterTook) << "a writer waited behind the request";
    EXPECT_TRUE(tookWhileSealWaited);
    // The long writer done, the periods are had at once.
    EXPECT_TRUE(writing->commit());
    writing.reset();
    TransactionGuard g(conn);
    EXPECT_NO_THROW(lockPeriods(conn, true));
    EXPECT_TRUE(g.commit());
}

// Clerks saving one after another, each holding the periods shared for a moment, beside a long
// writer or none, while the periods are asked for alone (the seal, 2 s allowed): the request waits
// for the writers that had them when it asked, not for those that came after, and a save started
// meanwhile waits a short bounded time only, also while the request waits for a long writer.
TEST_F(DbConnection, AnExclusiveRequestForThePeriodsWaitsOnlyForTheirHolders) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "SQLite: the seal's write transaction takes its turn at the database's one write lock";
    struct Case {
        const char* name;
        int longHoldMs; // 0: no long writer
        bool sealThrough;
    } cases[] = {
        {"three clerks saving back to back", 0, true},
        {"and a long writer ending within the wait", 600, true},
        {"and a long writer outlasting the wait", 2300, false},
    };
    const QString cs = testDb.connectionString();
    conn.exec("SET lock_timeout = 2000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<korva::test::OtherClerk> longWriter;
        if (c.longHoldMs > 0) {
            longWriter.emplace(cs, [](Connection& w) { lockPeriods(w, false); }, c.longHoldMs);
            ASSERT_TRUE(longWriter->ran());
        }
        std::atomic<bool> stop{false};
        std::atomic<int> saved{0}, failed{0};
        std::atomic<long long> longestMs{0};
        std::vector<std::thread> clerks;
        for (int k = 0; k < 3; ++k)
            clerks.emplace_back([&, k] {
                Connection w;
                if (!w.open(cs + QStringLiteral(";BusyTimeout=500")))
                    return void(++failed);
                for (int n = 0; !stop; ++n) {
                    const auto start = std::chrono::steady_clock::now();
                    try {
                        TransactionGuard g(w);
                        lockPeriods(w, false);
                        w.exec("INSERT INTO t (id, v) VALUES (?, 'saved')", {k * 1000000 + n});
                        w.exec("SELECT pg_sleep(0.01)"); // the rest of a save's work
                        g.commit() ? ++saved : ++failed;
                    } catch (const DbError&) {
                        ++failed;
                    }
                    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count();
                    for (long long was = longestMs; ms > was && !longestMs.compare_exchange_weak(was, ms);)
                        ;
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bool sealed = false;
        try {
            TransactionGuard g(conn);
            lockPeriods(conn, true);
            sealed = g.commit();
        } catch (const DbError& e) {
            EXPECT_EQ(failureText(e, QStringLiteral("封存失败")), busyText());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
        for (std::thread& t : clerks)
            t.join();
        if (longWriter)
            EXPECT_TRUE(longWriter->finish());
        EXPECT_EQ(sealed, c.sealThrough);
        EXPECT_GT(saved.load(), 0);
        EXPECT_EQ(failed.load(), 0);
        EXPECT_LT(longestMs.load(), 1500) << "a save waited for the seal";
        conn.exec("DELETE FROM t");
    }
}

// A whole write the server undid runs again, a few times at most; a part of a caller's
// transaction, or a failure of another kind, is not repeated.
TEST_F(DbConnection, AWholeWriteIsRepeatedOnlyWhenTheServerUndidIt) {
    struct Case {
        const char* name;
        const char* code;
        int failures;
        bool inCallersTransaction;
        int runs;
        bool done;
    } cases[] = {
        {"deadlock victim once", "40P01", 1, false, 2, true},
        {"serialization failure twice", "40001", 2, false, 3, true},
        {"always a victim: given up", "40P01", 99, false, 4, false},
        {"lock wait ran out: the clerk decides", "55P03", 1, false, 1, false},
        {"another failure", "23505", 1, false, 1, false},
        {"inside a caller's transaction", "40P01", 1, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TransactionGuard> caller;
        if (c.inCallersTransaction)
            caller.emplace(conn);
        int runs = 0;
        bool done = false;
        try {
            done = writeWhole(conn, [&] {
                TransactionGuard tx(conn);
                conn.exec("INSERT INTO t (id, v) VALUES (?, 'x')", {runs + 1});
                if (++runs <= c.failures)
                    throw DbError(QStringLiteral("undone"), {}, QString::fromLatin1(c.code));
                return tx.commit();
            });
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code));
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(done, c.done);
        caller.reset();
        EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), c.done ? 1 : 0) << "nothing half-written";
        conn.exec("DELETE FROM t");
    }
}

// Two writers crossing on two rows: the server undoes the one that waited first, and that one,
// a whole write, runs again and goes through.
TEST_F(DbConnection, ADeadlockVictimRunsAgainAndGoesThrough) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "SQLite's writers queue behind one write lock and never cross";
    conn.exec("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'a')");
    std::promise<void> otherHolds, mineHeld;
    std::future<void> otherHoldsNow = otherHolds.get_future();
    std::shared_future<void> mineHeldNow = mineHeld.get_future().share();
    bool otherCommitted = false;
    std::thread other([&, cs = testDb.connectionString()] {
        Connection o;
        if (!o.open(cs))
            return otherHolds.set_value();
        TransactionGuard g(o);
        o.exec("UPDATE t SET v = 'other' WHERE id = 2");
        otherHolds.set_value();
        mineHeldNow.wait();
        // The write below waits on this one's row 2 by now (the server's deadlock check runs a
        // second after a wait begins: the first to wait is the victim).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        o.exec("UPDATE t SET v = 'other' WHERE id = 1");
        otherCommitted = g.commit();
    });
    otherHoldsNow.wait();
    int runs = 0;
    const bool done = writeWhole(conn, [&] {
        TransactionGuard tx(conn);
        conn.exec("UPDATE t SET v = 'mine' WHERE id = 1");
        if (++runs == 1)
            mineHeld.set_value();
        conn.exec("UPDATE t SET v = 'mine' WHERE id = 2");
        return tx.commit();
    });
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(otherCommitted);
    EXPECT_EQ(conn.scalar("SELECT string_agg(v, ',' ORDER BY id) FROM t").toString(), "mine,mine");
}
