/*
 * Checks the calculations behind cycle scheduling without a database or a dialog. Segments are
 * counted and laid out from a start date, lists and day counts are accepted or refused, and laid
 * days become planned rows for a set of persons.
 */
#include "scheduling/CycleSchedule.h"
#include "scheduling/ReferSchedule.h"
#include <gtest/gtest.h>

using namespace korva::scheduling;

namespace {

// Rest days are not in the result of LayCycle, so they show up here as gaps between dates.
QString laid(const std::vector<LaidDay>& days) {
    QStringList out;
    for (const LaidDay& d : days)
        out << d.date.toString("MM-dd") + ":" + d.dutyCode;
    return out.join(' ');
}

TEST(CycleSchedule, LaysTheListOnce) {
    // Two days before the end of January, so a five-day list has to cross into February.
    const QDate start(2009, 1, 30);
    struct Case {
        const char* name;
        std::vector<CycleSegment> segments;
        int total;
        const char* days;
    } cases[] = {
        {"2 and 3 days end on 3 February",
         {{"01", "白班", 2}, {"02", "夜班", 3}},
         5,
         "01-30:01 01-31:01 02-01:02 02-02:02 02-03:02"},
        {"a rest segment in the middle and at the end",
         {{"01", "白班", 1}, {"", "休息日", 2}, {"02", "夜班", 1}, {"_A", "休息", 1}},
         5,
         "01-30:01 02-02:02"},
        {"a rest-only list lays nothing", {{"", "休息日", 3}}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rest days count towards the total though they lay nothing: 1+2+1+1 is 5, with rows on 30
        // January and 2 February alone. An empty code and _A both mean rest.
        EXPECT_EQ(CycleTotalDays(c.segments), c.total);
        EXPECT_EQ(laid(LayCycle(c.segments, start)), QString::fromUtf8(c.days));
    }
}

TEST(CycleSchedule, ListAndDayCountRefusals) {
    EXPECT_EQ(CycleListMessage({}), "没有排班！");
    // 50+49 is 99 and still allowed; one day more is refused.
    EXPECT_EQ(CycleListMessage({{"01", "白班", 50}, {"02", "夜班", 49}}), "");
    EXPECT_EQ(CycleListMessage({{"01", "白班", 50}, {"02", "夜班", 50}}), "排班的总天数不能超过99！");
    struct Case {
        const char* text;
        // 0 stands for refused input, whether it is out of range, a fraction or no number.
        int days;
    } cases[] = {{"1", 1}, {" 99 ", 99}, {"100", 0}, {"0", 0}, {"-1", 0}, {"0.5", 0}, {"abc", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseCycleDays(QString::fromLatin1(c.text)), c.days);
    }
}

TEST(CycleSchedule, AShiftWithoutPeriodsWritesNullTimes) {
    ShiftMap shifts;
    shifts.insert("09", {}); // on file, no periods
    const std::vector<SchedulePerson> persons{{"A1", "甲", "01"}, {"B1", "乙", ""}};
    // Two days for two persons give four rows, day by day and then person by person. 09 without
    // periods and ZZ, which is not in the map, end the same way: six null times.
    const auto rows = PlanCycle(persons, {{QDate(2009, 1, 30), "09"}, {QDate(2009, 1, 31), "ZZ"}}, shifts);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].code, "A1");
    EXPECT_EQ(rows[1].code, "B1");
    EXPECT_EQ(rows[1].deptCode, "");
    for (const PlannedRow& r : rows) {
        ASSERT_EQ(r.times.size(), 6);
        for (const QVariant& t : r.times)
            EXPECT_TRUE(t.isNull());
    }
}

} // namespace
