// Two clerks writing at once: a wait for the other has a bound and ends in the system's words,
// and the seal never deadlocks with the leave saves beside it.
#include "BusinessFixture.h"
#include "business/BusinessStore.h"
#include "calendar/tbmTransCommonFunction.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "support/OtherClerk.h"
#include <chrono>
#include <thread>

using namespace korva::business;
using korva::platform::Connection;

namespace korva::test {
namespace {

LeaveRecord leaveOf(const QString& psn, const QDateTime& begin) {
    LeaveRecord r;
    r.psnNum = psn;
    r.depCode = "D1";
    r.type = "01";
    r.begin = begin.toString("yyyy-MM-dd hh:mm:ss");
    r.end = begin.addSecs(30 * 60).toString("yyyy-MM-dd hh:mm:ss");
    r.amount = "1";
    return r;
}

class TwoClerksTest : public BusinessFixture {
protected:
    // Waits for another session's lock a moment only, so a wait that runs out is quick to see.
    void waitBriefly() {
        db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 200") : QStringLiteral("PRAGMA busy_timeout = 200"));
    }
    int marchSealed() {
        return db().scalar("SELECT bSeal FROM hr_tm_Period WHERE cYear = '2009' AND cMonth = '3'").toInt();
    }
};

TEST_F(TwoClerksTest, AWriteThatWaitsTooLongForAnotherClerkSaysSoAndWritesNothing) {
    waitBriefly();
    const int leaves = count("hr_tm_Leave");
    OtherClerk other(
        m_db.connectionString(),
        [](Connection& c) {
            platform::lockForWriter(c, QStringLiteral("business spans"));
            c.exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
                   "('P2', '01', '2009-04-01 08:00:00', '2009-04-01 09:00:00', 1)");
        },
        1200);
    ASSERT_TRUE(other.ran());
    const WriteResult saved =
        BusinessStore(db()).insert(std::vector<LeaveRecord>{leaveOf("P1", QDateTime(QDate(2009, 4, 2), QTime(8, 0)))});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.failure, WriteResult::Failure::Busy);
    EXPECT_EQ(saved.message, platform::busyText());
    QString failure;
    EXPECT_EQ(calendar::SealArchivePeriod("2009", "3", true, &failure), std::nullopt);
    EXPECT_EQ(failure, QStringLiteral("数据正被其他用户修改，请稍后重试。"));
    EXPECT_TRUE(other.finish());
    EXPECT_EQ(count("hr_tm_Leave"), leaves + 1) << "the other clerk's leave only";
    EXPECT_EQ(marchSealed(), 0);
}

// The seal takes the periods alone; each leave save takes them shared first, as every writer does.
// Here the seal of April waits for a row of March that another session holds, and a leave save
// comes meanwhile: April's row lies before March's in the table (March's row was sealed last),
// where a save reading the rows in the table's order would hold April's and wait for March's,
// which the seal, holding March's, then crosses to write April's.
TEST_F(TwoClerksTest, ALeaveSaveBesideASealNeverDeadlocks) {
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2009', '4', '2009-04-01', '2009-04-30', 0)");
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cYear = '2009' AND cMonth = '3'");
    const QString account = m_db.connectionString();
    OtherClerk holder(
        account,
        [](Connection& c) {
            // On SQLite the open write transaction holds everything already.
            if (c.isPostgres())
                c.query("SELECT cMonth FROM hr_tm_Period WHERE cMonth = '3' FOR UPDATE");
        },
        600);
    ASSERT_TRUE(holder.ran());
    WriteResult saved;
    std::thread saver([&] {
        // Once the seal waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Connection c;
        if (c.open(account))
            saved = BusinessStore(c).insert(
                std::vector<LeaveRecord>{leaveOf("P2", QDateTime(QDate(2009, 6, 1), QTime(8, 0)))});
    });
    const std::optional<bool> sealed = calendar::SealArchivePeriod("2009", "4", true);
    saver.join();
    EXPECT_TRUE(holder.finish());
    EXPECT_EQ(sealed, std::optional<bool>(true));
    EXPECT_EQ(db().scalar("SELECT bSeal FROM hr_tm_Period WHERE cMonth = '4'").toInt(), 1);
    EXPECT_TRUE(saved.ok) << qPrintable(saved.message + QLatin1Char(' ') + saved.reason);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate >= '2009-06-01'").toInt(), 1);
}

} // namespace
} // namespace korva::test
