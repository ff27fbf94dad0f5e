// The day rows a writer locks in person and date order, met by another clerk on a later row.
#include "ComputeFixture.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WholeWrite.h"
#include "procedures/ComputeInputs.h"
#include <chrono>
#include <future>
#include <thread>

namespace korva::test {
namespace {

class DayRowLocksTest : public ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const QString p : {"A", "B", "C"})
            addDay(p, kDay, "01");
    }
    // The rows of the day, named by a bound value (the Count's chunk keys) or by the statement
    // alone (a batch modify's key table): the driver runs the two differently.
    void lockAll(platform::Connection& c, bool bound) {
        if (bound)
            procedures::lockDayRows(c, QStringLiteral("FROM hr_tm_DayResult d WHERE d.dDutyDate = ?"),
                                    {platform::bindDate(kDay)});
        else
            procedures::lockDayRows(c, QStringLiteral("FROM hr_tm_DayResult d"));
    }
    const QString m_write =
        QStringLiteral("UPDATE hr_tm_DayResult SET nWorkHours1 = 1 WHERE cPsn_Num = ? AND dDutyDate = ?");
};

// C's row, the last the lock takes, is held: past the wait the writer hears a lock timeout, not
// a later statement's "transaction is aborted".
TEST_F(DayRowLocksTest, ALaterRowHeldPastTheWaitIsALockTimeout) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's write transaction has every row already";
    platform::Connection holder;
    ASSERT_TRUE(holder.open(m_db.connectionString()));
    platform::TransactionGuard held(holder);
    holder.exec(m_write, {QStringLiteral("C"), platform::bindDate(kDay)});
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound values" : "no values");
        platform::TransactionGuard tx(db());
        db().exec("SET LOCAL lock_timeout = 200");
        try {
            lockAll(db(), bound);
            ADD_FAILURE() << "the held row was not met";
        } catch (const platform::DbError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("55P03")) << qPrintable(e.message());
            EXPECT_TRUE(platform::isBusyCode(e.code()));
        }
        EXPECT_FALSE(tx.commit());
    }
}

// Another clerk holds C's row and, once the lock waits for it, asks for A's, which the lock took
// first: the server undoes the one that waited first, the lock, and its whole write runs again.
TEST_F(DayRowLocksTest, ADeadlockOnALaterRowIsToldAsSuchAndTheWholeWriteRunsAgain) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's writers queue behind one write lock and never cross";
    std::promise<bool> holds;
    std::future<bool> holdsNow = holds.get_future();
    bool otherCommitted = false;
    std::thread other([&, cs = m_db.connectionString()] {
        platform::Connection o;
        if (!o.open(cs) || !o.beginTransaction())
            return holds.set_value(false);
        bool held = false;
        try {
            o.exec(m_write, {QStringLiteral("C"), platform::bindDate(kDay)});
            holds.set_value(held = true);
            bool waited = false;
            for (int i = 0; i < 200 && !waited; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                waited = o.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                  "wait_event_type = 'Lock' AND pid <> pg_backend_pid()")
                             .toInt() > 0;
            }
            o.exec(m_write, {QStringLiteral("A"), platform::bindDate(kDay)});
            otherCommitted = o.commit();
        } catch (const platform::DbError&) {
            o.rollback();
            if (!held)
                holds.set_value(false);
        }
    });
    if (!holdsNow.get()) {
        other.join();
        FAIL() << "the other clerk could not hold the row";
    }
    QStringList codes;
    int runs = 0;
    bool done = false;
    try {
        done = platform::writeWhole(db(), [&] {
            ++runs;
            platform::TransactionGuard tx(db());
            try {
                lockAll(db(), false);
            } catch (const platform::DbError& e) {
                codes << e.code();
                throw;
            }
            db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 2 WHERE dDutyDate = ?", {platform::bindDate(kDay)});
            return tx.commit();
        });
    } catch (const platform::DbError& e) {
        ADD_FAILURE() << "the write failed: " << qPrintable(e.code() + QLatin1Char(' ') + e.message());
    }
    other.join();
    EXPECT_TRUE(otherCommitted);
    EXPECT_TRUE(done);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(codes, QStringList{QStringLiteral("40P01")});
    EXPECT_EQ(scalarOutside("SELECT sum(nWorkHours1) FROM hr_tm_DayResult").toDouble(), 6.0);
}

} // namespace
} // namespace korva::test
