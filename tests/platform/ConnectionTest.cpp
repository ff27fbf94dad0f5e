#include "platform/Connection.h"
#include "platform/DateBinding.h"
#include "platform/DbError.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

class SqliteConnection : public ::testing::Test {
protected:
    void SetUp() override {
        file = tmp.filePath("a.db");
        ASSERT_TRUE(conn.open(QStringLiteral("Driver=SQLite;Database=%1").arg(file), nullptr, true));
        conn.exec("CREATE TABLE t (id integer primary key, d date, ts timestamp(0), v varchar(20))");
    }
    QTemporaryDir tmp;
    QString file;
    Connection conn;
};

TEST_F(SqliteConnection, GuardRollsBackUnlessCommitted) {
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

TEST_F(SqliteConnection, InnerRollbackUndoesTheWholeAndFailsOuterCommit) {
    ASSERT_TRUE(conn.beginTransaction());
    conn.exec("INSERT INTO t (id) VALUES (1)");
    ASSERT_TRUE(conn.beginTransaction());
    conn.exec("INSERT INTO t (id) VALUES (2)");
    EXPECT_TRUE(conn.rollback());
    EXPECT_FALSE(conn.commit());
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t").toInt(), 0);
}

TEST_F(SqliteConnection, MultiStatementTextSharesOutTheValues) {
    conn.exec("INSERT INTO t (id, v) VALUES (?, ?); INSERT INTO t (id, v) VALUES (?, 'x;y')", {1, "a", 2});
    Recordset rs = conn.query("SELECT id, v FROM t ORDER BY id");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.at(0, "V").toString(), "a");
    EXPECT_EQ(rs.at(1, "v").toString(), "x;y");
}

TEST_F(SqliteConnection, ValuesAreBoundNotSpliced) {
    const QString evil = "x'); DROP TABLE t; --";
    conn.exec("INSERT INTO t (id, v) VALUES (1, ?)", {evil.left(20)});
    EXPECT_EQ(conn.scalar("SELECT v FROM t").toString(), evil.left(20));
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t WHERE v = ?", {evil.left(20)}).toInt(), 1);
}

TEST_F(SqliteConnection, DatesRoundTripAsLocalWallClock) {
    const QDateTime swipe(QDate(2026, 3, 1), QTime(8, 0, 0));
    conn.exec("INSERT INTO t (id, d, ts) VALUES (1, ?, ?)", {bindDate(QDate(2026, 2, 28)), bindDateTime(swipe)});
    EXPECT_EQ(conn.scalar("SELECT ts FROM t").toString(), "2026-03-01 08:00:00");
    Recordset rs = conn.query("SELECT d, ts FROM t");
    EXPECT_EQ(rs.date("d"), QDate(2026, 2, 28));
    EXPECT_EQ(rs.dateTime("ts"), swipe);
    // Comparisons work on the stored text.
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t WHERE d BETWEEN ? AND ?",
                          {bindDate(QDate(2026, 2, 1)), bindDate(QDate(2026, 2, 28))})
                  .toInt(),
              1);
}

TEST_F(SqliteConnection, FailedStatementThrowsWithTheStatement) {
    try {
        conn.exec("INSERT INTO missing_table VALUES (1)");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.sql().contains("missing_table"));
    }
}

TEST_F(SqliteConnection, TempNamesNeverRepeat) {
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
