#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "procedures/ComputeScope.h"
#include "support/TestDatabase.h"
#include <gtest/gtest.h>

using namespace korva::platform;
using namespace korva::procedures;

class RowValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testDb.create()) << testDb.error().toStdString();
        ASSERT_TRUE(conn.open(testDb.connectionString()));
    }
    korva::test::TestDatabase testDb;
    Connection conn;
};

// The reads of millions go straight to the driver (on PostgreSQL inside a transaction, by a
// cursor a batch at a time): every row, in order, NULLs told apart from empty texts, and a '?'
// inside a quoted text left alone.
TEST_F(RowValuesTest, EveryRowAndValueWithOrWithoutATransaction) {
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(? AS integer)) "
        "SELECT i, CASE WHEN i % 3 = 0 THEN NULL WHEN i % 3 = 1 THEN '' ELSE 'a?b 打卡' END AS t, "
        "CAST(? AS varchar(10)) AS d FROM n ORDER BY i");
    for (const bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "without one");
        std::unique_ptr<TransactionGuard> tx;
        if (inTransaction)
            tx = std::make_unique<TransactionGuard>(conn);
        for (const int rows : {25001, 20000}) { // batches of the cursor and a part; two whole ones
        SCOPED_TRACE(rows);
        int seen = 0, nulls = 0, empties = 0, texts = 0;
        forEachRowValues(conn, sql, {rows, QStringLiteral("2026-03-01")}, [&](const RowValues& r) {
            ++seen;
            EXPECT_EQ(r.integer(0), seen);
            if (r.isNull(1))
                ++nulls;
            else if (r.text(1).empty())
                ++empties;
            else if (QString::fromUtf8(r.text(1).data(), static_cast<qsizetype>(r.text(1).size())) ==
                     QStringLiteral("a?b 打卡"))
                ++texts;
            EXPECT_EQ(r.text(2), "2026-03-01");
        });
        EXPECT_EQ(seen, rows);
        EXPECT_EQ(nulls, rows / 3);
        EXPECT_EQ(empties, rows / 3 + 1);
        EXPECT_EQ(texts, rows / 3 + 1);
        }
    }
}

// A caller that gives up in the middle of a read (the next batch already asked for) leaves the
// connection ready for the next statement.
TEST_F(RowValuesTest, ACallerThrowingMidwayLeavesTheConnectionUsable) {
    TransactionGuard tx(conn);
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(? AS integer)) "
        "SELECT i FROM n");
    int seen = 0;
    EXPECT_THROW(forEachRowValues(conn, sql, {25001},
                                  [&](const RowValues&) {
                                      if (++seen == 15000)
                                          throw DbError(QStringLiteral("enough"));
                                  }),
                 DbError);
    EXPECT_EQ(seen, 15000);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult")).toInt(), 0);
    EXPECT_TRUE(tx.commit());
}

TEST_F(RowValuesTest, AFailingReadThrowsTheDatabasesMessage) {
    TransactionGuard tx(conn);
    try {
        forEachRowValues(conn, QStringLiteral("SELECT no_such_column FROM hr_tm_DayResult WHERE cPsn_Num = ?"),
                         {QStringLiteral("1")}, [](const RowValues&) {});
        ADD_FAILURE() << "no failure";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("no_such_column")) << e.message().toStdString();
    }
}

// A screen names a read that ran past the server's time-out by the statement's code, which a
// read by the cursor reports as the driver does.
TEST_F(RowValuesTest, AReadPastTheTimeOutIsToldAsOne) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "a server's statement time-out";
    TransactionGuard tx(conn);
    conn.exec(QStringLiteral("SET LOCAL statement_timeout = 50"));
    EXPECT_THROW(forEachRowValues(conn, QStringLiteral("SELECT pg_sleep(CAST(? AS integer))"), {2},
                                  [](const RowValues&) {}),
                 DbError);
    EXPECT_TRUE(lastStatementTimedOut()) << lastStatementErrorCode().toStdString();
}
