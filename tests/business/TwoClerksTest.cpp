// Two clerks writing at once: a wait for the other has a bound and ends in the system's words,
// and the seal never deadlocks with the leave saves beside it.
#include "BusinessFixture.h"
#include "business/BusinessStore.h"
#include "calendar/tbmTransCommonFunction.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "support/OtherClerk.h"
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
TEST_F(TwoClerksTest, LeaveSavesBesideSealingAndUnsealingNeverDeadlock) {
    constexpr int kRounds = 60;
    QStringList saveFailures;
    std::thread saver([&, cs = m_db.connectionString()] {
        Connection c;
        if (!c.open(cs)) {
            saveFailures << QStringLiteral("cannot open");
            return;
        }
        BusinessStore store(c);
        for (int i = 0; i < kRounds; ++i) {
            // Half an hour each hour in April, outside every period: only a lock can refuse it.
            const QDateTime at(QDate(2009, 4, 1).addDays(i / 8), QTime(8 + i % 8, 0));
            const WriteResult r = store.insert(std::vector<LeaveRecord>{leaveOf("P2", at)});
            if (!r.ok)
                saveFailures << r.message + QLatin1Char(' ') + r.reason;
        }
    });
    int sealFailures = 0;
    for (int i = 0; i < kRounds; ++i)
        if (calendar::SealArchivePeriod("2009", "3", i % 2 == 0) != std::optional<bool>(true))
            ++sealFailures;
    saver.join();
    EXPECT_TRUE(saveFailures.isEmpty()) << saveFailures.size() << " failed: " << saveFailures.value(0).toStdString();
    EXPECT_EQ(sealFailures, 0);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Leave WHERE cPsn_Num = 'P2'").toInt(), kRounds);
    EXPECT_EQ(marchSealed(), 0);
}

} // namespace
} // namespace korva::test
