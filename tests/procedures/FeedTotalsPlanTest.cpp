// The totals an entry tests are read through the touched persons' own rows: SQLite's plan of every
// statement of the reads searches the day and overtime tables by their person-and-date index.
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "procedures/FeedTotals.h"
#include "support/TestDatabase.h"
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace korva::test {
namespace {

using procedures::FeedTotals;

TEST(FeedTotalsPlan, EveryReadSearchesTheDayAndOvertimeRowsByTheirIndex) {
    TestDatabase tdb;
    ASSERT_TRUE(tdb.create()) << tdb.error().toStdString();
    if (tdb.isPostgres())
        GTEST_SKIP() << "reads SQLite's query plan";
    platform::Connection c;
    ASSERT_TRUE(c.open(tdb.connectionString()));
    // A company of the demo's shape: a month of day rows and overtime, duty types that sum, overtime
    // types that sum into day columns, a correspondence. The product runs no ANALYZE on them.
    platform::DemoOptions opt;
    opt.persons = 300;
    opt.scheduleMonth = 3;
    QString error;
    ASSERT_TRUE(platform::fillDemoAccount(c, opt, &error)) << error.toStdString();
    const platform::Recordset persons =
        c.query("SELECT DISTINCT cPsn_Num FROM hr_tm_OverTimeResult ORDER BY cPsn_Num LIMIT 3");
    ASSERT_EQ(persons.RecordCount(), 3);

    std::vector<std::pair<QString, QVariantList>> statements;
    const FeedTotals::StatementTap before = FeedTotals::setStatementTap(
        [&](const QString& sql, const QVariantList& params) { statements.emplace_back(sql, params); });
    const QString first = persons.at(0, 0).toString();
    // A write between the reads moves a period total: that period is read whole.
    auto touchAndRead = [&](FeedTotals t, const QString& write, const QVariantList& values) {
        for (int i = 0; i < persons.RecordCount(); ++i)
            for (int day : {2, 16, 31})
                t.touch(persons.at(i, 0).toString(), QDate(2026, 3, day));
        // A day of no attendance period: its day totals only.
        t.touch(first, QDate(2030, 1, 5));
        t.readBefore();
        c.exec(write, values);
        EXPECT_FALSE(t.readAfter().found());
    };
    const QVariant day = platform::bindDate(QDate(2026, 3, 16));
    // The overtime entry below gives that day its first overtime: its day row is read by its key.
    c.exec("DELETE FROM hr_tm_OverTimeResult WHERE cPsn_Num = ? AND dJbDate = ?", {first, day});
    touchAndRead(
        FeedTotals::dayFields(c, {"nAbsentHour", "OptSumErrandTime01", "nWorkHours1", "iNoCheckTimes"}),
        "UPDATE hr_tm_DayResult SET nAbsentHour = 1, OptSumErrandTime01 = 2 WHERE cPsn_Num = ? AND "
        "dDutyDate = ?",
        {first, day});
    touchAndRead(FeedTotals::overtime(c),
                 "INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                 "nOverTimeHours) VALUES (?, ?, '01', 1, 3, 3)",
                 {first, day});
    FeedTotals::setStatementTap(before);
    const platform::Recordset period = c.query(
        "SELECT dBeginDate, dEndDate FROM hr_tm_Period WHERE dBeginDate <= ? AND dEndDate >= ?", {day, day});
    ASSERT_EQ(period.RecordCount(), 1);
    const int whole =
        static_cast<int>(std::count_if(statements.begin(), statements.end(), [&](const auto& s) {
            const QVariantList& p = s.second;
            return p.size() >= 3 && p.contains(first) &&
                   platform::dateFromDb(p.at(p.size() - 2)) == platform::dateFromDb(period.at(0, 0)) &&
                   platform::dateFromDb(p.at(p.size() - 1)) == platform::dateFromDb(period.at(0, 1));
        }));
    EXPECT_GE(whole, 4);

    // Each kind of read was planned: the day sums, the overtime with the days it feeds, the overtime
    // alone (after an overtime write, and of a day outside every period) and the rows of days that
    // got their first overtime.
    int daySums = 0, fedDays = 0, overtimeAlone = 0, newDays = 0;
    const QRegularExpression scan(QStringLiteral("^SCAN (d|o|hr_tm_DayResult|hr_tm_OverTimeResult)\\b"));
    const QRegularExpression search(QStringLiteral("^SEARCH (d|o) USING (COVERING )?INDEX"));
    for (const auto& [sql, params] : statements) {
        SCOPED_TRACE(sql.toStdString());
        const bool overtime = sql.contains("hr_tm_OverTimeResult");
        daySums += !overtime && sql.contains("hr_tm_DayResult") && sql.contains("SUM(");
        newDays += sql.contains("dDutyDate IN (");
        fedDays += overtime && sql.contains("hr_tm_DayResult");
        overtimeAlone += overtime && !sql.contains("hr_tm_DayResult");
        const platform::Recordset plan = c.query("EXPLAIN QUERY PLAN " + sql, params);
        int searched = 0;
        for (int r = 0; r < plan.RecordCount(); ++r) {
            const QString detail = plan.at(r, 3).toString();
            EXPECT_FALSE(scan.match(detail).hasMatch()) << detail.toStdString();
            searched += search.match(detail).hasMatch();
        }
        if (sql.contains("hr_tm_DayResult") || overtime)
            EXPECT_EQ(searched, overtime && sql.contains("hr_tm_DayResult") ? 2 : 1);
    }
    EXPECT_GE(daySums, 2);
    EXPECT_GE(fedDays, 2);
    EXPECT_GE(overtimeAlone, 2);
    EXPECT_GE(newDays, 1);
}

} // namespace
} // namespace korva::test
