/*
 * Checks the shift time arithmetic and the loading of shift classes. Times go in as typed texts
 * through t(), and results come back through dayTime and wallText as strings, so expected values
 * read as clock times with their day. Case tables drive the window, overlap and overtime rules;
 * expectWindowTable and expectOvertimeTable hold their loops so that the time zone test can run
 * the same tables again under other zones. The store test inserts a class with two periods, loads
 * it, writes its union window and loads it again.
 */
#include "shifts/ShiftStore.h"
#include "shifts/ShiftTimes.h"
#include "support/KorvaFixture.h"
#include "shifts/ShiftTestTimes.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

using namespace korva::shifts;

namespace {

// on, on offset, off, off offset, swipe begin, swipe end.
ShiftPeriod period(const char* on, int onOff, const char* off, int offOff, const char* begin, const char* end,
                   int order = 1) {
    // Only the on and off times take a day offset. The swipe bounds carry none, so the code under
    // test has to work out their day by comparing them with the on and off times.
    ShiftPeriod p;
    p.order = order;
    p.onTime = t(on);
    p.onOffset = onOff;
    p.offTime = t(off);
    p.offOffset = offOff;
    p.swipeBegin = t(begin);
    p.swipeEnd = t(end);
    return p;
}

// Gives "22:00:00 -1", the form of the expected strings, so one comparison covers both the clock
// time and the day.
std::string dayTime(const DayTime& d) {
    return (TimeText(d.time) + QStringLiteral(" %1").arg(d.dayOffset)).toStdString();
}

// length counts seconds from begin to end with the day offsets included, so it can exceed 24
// hours.
struct WindowCase {
    const char* name;
    std::vector<ShiftPeriod> periods;
    const char* begin; // union begin "HH:mm:ss offset"
    const char* end;
    qint64 length;
};

// A swipe begin later than the on time falls on the day before it, and a swipe end earlier than
// the off time on the day after; equal times stay on the same day. With the on time at 22:00 on
// day -1, a begin of 23:00 lands on day -2, and up to 08:00 on day 0 that makes 1 + 24 + 8 = 33
// hours. The union takes the latest end of all periods, not the last period's: 23:00 from the
// first beats 18:00 from the second.
std::vector<WindowCase> windowCases() {
    return {
        {"day shift", {period("08:00:00", 0, "17:00:00", 0, "06:00:00", "20:00:00")}, "06:00:00 0",
         "20:00:00 0", 14 * 3600},
        {"swipe begin the evening before",
         {period("08:00:00", 0, "17:00:00", 0, "22:00:00", "20:00:00")}, "22:00:00 -1", "20:00:00 0",
         22 * 3600},
        {"swipe end the morning after", {period("08:00:00", 0, "17:00:00", 0, "06:00:00", "02:00:00")},
         "06:00:00 0", "02:00:00 1", 20 * 3600},
        {"negative begin two days back", {period("22:00:00", -1, "06:00:00", 0, "23:00:00", "08:00:00")},
         "23:00:00 -2", "08:00:00 0", 33 * 3600},
        {"equal bounds are the period", {period("08:00:00", 0, "17:00:00", 0, "08:00:00", "17:00:00")},
         "08:00:00 0", "17:00:00 0", 9 * 3600},
        {"night shift across midnight", {period("22:00:00", 0, "06:00:00", 1, "21:00:00", "08:00:00")},
         "21:00:00 0", "08:00:00 1", 11 * 3600},
        {"swipe end past midnight", {period("20:00:00", 0, "23:30:00", 0, "19:00:00", "00:30:00")},
         "19:00:00 0", "00:30:00 1", 5 * 3600 + 1800},
        {"three periods",
         {period("08:00:00", 0, "12:00:00", 0, "07:00:00", "12:30:00", 1),
          period("13:00:00", 0, "17:00:00", 0, "12:45:00", "17:30:00", 2),
          period("19:00:00", 0, "01:00:00", 1, "18:00:00", "03:00:00", 3)},
         "07:00:00 0", "03:00:00 1", 20 * 3600},
        {"latest end from an earlier period",
         {period("08:00:00", 0, "12:00:00", 0, "07:00:00", "23:00:00", 1),
          period("13:00:00", 0, "17:00:00", 0, "12:59:00", "18:00:00", 2)},
         "07:00:00 0", "23:00:00 0", 16 * 3600},
    };
}

// A failed ASSERT leaves only this helper, so the calling test still runs what follows, such as
// restoring the time zone.
void expectWindowTable() {
    for (const WindowCase& c : windowCases()) {
        SCOPED_TRACE(c.name);
        const SwipeWindow w = UnionWindow(c.periods);
        ASSERT_TRUE(w.isValid());
        EXPECT_EQ(dayTime(w.begin), c.begin);
        EXPECT_EQ(dayTime(w.end), c.end);
        EXPECT_EQ(w.lengthSeconds(), c.length);
        // On a duty date the window keeps its wall-clock times, whatever the zone.
        const QDate d(2026, 3, 8); // a daylight-saving change in New York
        // The day offset moves the date: -2 on this duty date gives 2026-03-06.
        EXPECT_EQ(wallText(w.beginOn(d)).toStdString(),
                  (d.addDays(w.begin.dayOffset).toString("yyyy-MM-dd ") + TimeText(w.begin.time)).toStdString());
        // Instants differ by wall-clock seconds, so the table's length holds even where the window
        // spans the hour New York skips.
        EXPECT_EQ(w.endOn(d) - w.beginOn(d), c.length);
    }
}

// The table expects a conflict when an on or off instant of one period lies in the other's swipe
// window, both bounds included. Windows that merely overlap each other do not conflict.
struct OverlapCase {
    const char* name;
    ShiftPeriod a, b;
    bool conflict;
};

// One second decides: the first window ends at 12:30:00, so an on time of 12:30:00 conflicts and
// 12:30:01 does not. Day offsets count as well: the night window ends at 07:00 on day 1, second 31
// * 3600 = 111600, which is exactly the on time of the morning period.
std::vector<OverlapCase> overlapCases() {
    const ShiftPeriod first = period("08:00:00", 0, "12:00:00", 0, "07:00:00", "12:30:00");
    return {
        {"on time at the first swipe end", first, period("12:30:00", 0, "17:00:00", 0, "12:30:00", "18:00:00"),
         true},
        {"one second after the first swipe end", first,
         period("12:30:01", 0, "17:00:00", 0, "12:30:01", "18:00:00"), false},
        {"window reaching back to the first off time", first,
         period("12:30:01", 0, "17:00:00", 0, "12:00:00", "18:00:00"), true},
        {"window ending one second before the first off time", first,
         period("12:30:01", 0, "17:00:00", 0, "12:00:01", "18:00:00"), false},
        {"windows overlap, no instant inside", period("08:00:00", 0, "12:00:00", 0, "07:00:00", "12:59:00"),
         period("13:00:00", 0, "17:00:00", 0, "12:01:00", "18:00:00"), false},
        {"night period against the morning after",
         period("22:00:00", 0, "06:00:00", 1, "21:00:00", "07:00:00"),
         period("07:00:00", 1, "11:00:00", 1, "07:00:00", "12:00:00"), true},
        {"night period and a later one the next day",
         period("22:00:00", 0, "06:00:00", 1, "21:00:00", "07:00:00"),
         period("07:00:01", 1, "11:00:00", 1, "07:00:01", "12:00:00"), false},
        {"period inside another's window", period("08:00:00", 0, "17:00:00", 0, "06:00:00", "20:00:00"),
         period("18:00:00", 0, "19:00:00", 0, "18:00:00", "19:00:00"), true},
    };
}

// wraps is expected for refused times too, since it depends on the swipe end being earlier than
// the off time. Equal times do not wrap.
struct OvertimeCase {
    const char* name;
    const char *off, *swipeEnd, *start, *end;
    OvertimeVerdict verdict;
    bool wraps;
};

// The start may equal the off time but not the swipe end; the end may equal the swipe end but not
// the off time. Times compare by the minute, so off 17:00:40 and start 17:00:10 both count as
// 17:00. In a wrapping window 01:00 acts as 25:00, which puts an end of 23:00 before it. An end
// outside the window is reported ahead of a wrong order, as with 18:00 to 17:00.
const OvertimeCase kOvertimeCases[] = {
    {"whole window", "17:00", "23:00", "17:00", "23:00", OvertimeVerdict::Accepted, false},
    {"start at the swipe end", "17:00", "23:00", "23:00", "23:00", OvertimeVerdict::StartOutside, false},
    {"start before the off time", "17:00", "23:00", "16:59", "23:00", OvertimeVerdict::StartOutside, false},
    {"end at the off time", "17:00", "23:00", "18:00", "17:00", OvertimeVerdict::EndOutside, false},
    {"end after the swipe end", "17:00", "23:00", "18:00", "23:01", OvertimeVerdict::EndOutside, false},
    {"end before the start", "17:00", "23:00", "20:00", "19:00", OvertimeVerdict::EndNotAfterStart, false},
    {"seconds ignored", "17:00:40", "23:00", "17:00:10", "22:59:59", OvertimeVerdict::Accepted, false},
    {"wrap: over midnight", "22:00", "02:00", "23:00", "01:00", OvertimeVerdict::Accepted, true},
    {"wrap: both before midnight", "22:00", "02:00", "22:30", "23:30", OvertimeVerdict::Accepted, true},
    {"wrap: both after midnight", "22:00", "02:00", "00:30", "01:30", OvertimeVerdict::Accepted, true},
    {"wrap: start at noon", "22:00", "02:00", "12:00", "01:00", OvertimeVerdict::StartOutside, true},
    {"wrap: end at noon", "22:00", "02:00", "23:00", "12:00", OvertimeVerdict::EndOutside, true},
    {"wrap: end before the start", "22:00", "02:00", "01:00", "23:00", OvertimeVerdict::EndNotAfterStart, true},
    {"wrap: end before the start, both late", "22:00", "02:00", "23:30", "23:00",
     OvertimeVerdict::EndNotAfterStart, true},
    {"swipe end at the off time", "17:00", "17:00", "17:00", "18:00", OvertimeVerdict::StartOutside, false},
    {"swipe end at the off time, later start", "17:00", "17:00", "18:00", "18:00",
     OvertimeVerdict::StartOutside, false},
};

void expectOvertimeTable() {
    for (const OvertimeCase& c : kOvertimeCases) {
        SCOPED_TRACE(c.name);
        const OvertimeCheck r = CheckOvertimeWindow(t(c.off), t(c.swipeEnd), t(c.start), t(c.end));
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.wraps, c.wraps);
    }
}

} // namespace

TEST(ShiftTimes, DayOffsetTexts) {
    EXPECT_EQ(GetDayOffset("前一天"), -1);
    EXPECT_EQ(GetDayOffset("当天"), 0);
    EXPECT_EQ(GetDayOffset("后一天"), 1);
    EXPECT_EQ(GetDayOffset(""), 0);
    // A text that is none of the three counts as the duty day itself, not as an error.
    EXPECT_EQ(GetDayOffset("明天"), 0);
    for (int o : {-1, 0, 1})
        EXPECT_EQ(GetDayOffset(DayOffsetText(o)), o);
    // The hour may have one digit, blanks around the text are dropped, and missing seconds become
    // 00.
    EXPECT_EQ(TimeText(ParseTimeText("0:00:00")), "00:00:00");
    EXPECT_EQ(TimeText(ParseTimeText(" 8:05 ")), "08:05:00");
    EXPECT_FALSE(ParseTimeText("25:00:00").isValid());
    EXPECT_FALSE(ParseTimeText("abc").isValid());
}

TEST(ShiftTimes, PeriodWindowAndUnionWindow) {
    expectWindowTable();
}

TEST(ShiftTimes, PeriodInstantsOnADutyDate) {
    // A night period: the on time on the duty date, the off time and the window end the day after.
    const PeriodInstants p = PeriodOnDate(period("22:00:00", 0, "06:00:00", 1, "21:00:00", "08:00:00"),
                                          QDate(2026, 12, 31));
    // The duty date is the last of the year, so offset 1 must carry into the next month and year.
    EXPECT_EQ(wallText(p.windowBegin), "2026-12-31 21:00:00");
    EXPECT_EQ(wallText(p.on), "2026-12-31 22:00:00");
    EXPECT_EQ(wallText(p.off), "2027-01-01 06:00:00");
    EXPECT_EQ(wallText(p.windowEnd), "2027-01-01 08:00:00");
    // The editor's texts give the same instants; a text that is no time gives none.
    const auto fromText = GetPeriodTimes("22:00:00", 0, "06:00:00", 1, "21:00:00", "08:00:00");
    ASSERT_TRUE(fromText.has_value());
    // Seconds run from midnight of the duty date: 06:00 with offset 1 is 24 + 6 = 30 hours.
    EXPECT_EQ(fromText->off, 30 * 3600);
    EXPECT_FALSE(GetPeriodTimes("22:00:00", 0, "6 Uhr", 1, "21:00:00", "08:00:00").has_value());
    // Wall texts round-trip, the 'T' and '/' forms included.
    EXPECT_EQ(wallText(*parseWallText("2026/03/08T02:30:00")), "2026-03-08 02:30:00");
    // Month 13 gives no value instead of rolling over into the next January.
    EXPECT_FALSE(parseWallText("2026-13-01 00:00:00").has_value());
    EXPECT_EQ(wallText(toWall(QDateTime(QDate(2026, 3, 8), QTime(2, 30)))), "2026-03-08 02:30:00");
}

TEST(ShiftTimes, PeriodOverlapRule) {
    for (const OverlapCase& c : overlapCases()) {
        SCOPED_TRACE(c.name);
        // The rule has to be symmetric, so each pair is tried both ways round.
        EXPECT_EQ(PeriodsConflict(GetPeriodTimes(c.a), GetPeriodTimes(c.b)), c.conflict);
        EXPECT_EQ(PeriodsConflict(GetPeriodTimes(c.b), GetPeriodTimes(c.a)), c.conflict);
    }
}

TEST(ShiftTimes, OvertimeWindowCheck) {
    expectOvertimeTable();
}

// In these cases the overtime end takes the day of the union end, and the begin takes that same
// day unless its clock time is later than the end's. Under a union end on day 1, 07:00 to 08:00
// lands wholly on day 1, while 09:00 to 08:00 begins on day 0.
TEST(ShiftTimes, OvertimeWindowPlacedOnTheSwipeEnd) {
    struct Case {
        const char *begin, *end, *unionEnd;
        int endOver;
        const char *placedBegin, *placedEnd;
    } cases[] = {
        {"18:00:00", "23:59:00", "23:59:00", 0, "18:00:00 0", "23:59:00 0"},
        {"07:00:00", "08:00:00", "08:00:00", 1, "07:00:00 1", "08:00:00 1"},
        {"09:00:00", "08:00:00", "08:00:00", 1, "09:00:00 0", "08:00:00 1"},
        {"23:00:00", "01:00:00", "02:00:00", 1, "23:00:00 0", "01:00:00 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        const OvertimeWindow w = PlaceOvertimeWindow(t(c.begin), t(c.end), {t(c.unionEnd), c.endOver});
        EXPECT_EQ(dayTime(w.begin), c.placedBegin);
        EXPECT_EQ(dayTime(w.end), c.placedEnd);
    }
}

// The same tables under other process time zones: times are wall-clock values.
TEST(ShiftTimes, SameResultsInEveryTimeZone) {
    // A null array means TZ was not set, which differs from set but empty; the restore at the end
    // relies on that difference.
    const QByteArray saved = qgetenv("TZ");
    for (const char* zone : {"America/New_York", "Asia/Shanghai", "UTC"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so it must be told to read the changed
        // variable.
        tzset();
        expectWindowTable();
        expectOvertimeTable();
        const PeriodInstants p =
            PeriodOnDate(period("01:30:00", 0, "03:30:00", 0, "01:00:00", "04:00:00"), QDate(2026, 3, 8));
        EXPECT_EQ(wallText(p.on), "2026-03-08 01:30:00");
        EXPECT_EQ(p.off - p.on, 2 * 3600); // not one hour on the day New York springs forward
        // 03:30 is a real clock time on this date in all three zones, whereas 02:30 would not be
        // in New York.
        EXPECT_EQ(fromWall(p.off).toString("yyyy-MM-dd HH:mm:ss"), "2026-03-08 03:30:00");
    }
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    // Without this, later tests in the same process would go on in the loop's last zone.
    tzset();
}

// Loading from the tables.
class ShiftStoreTest : public korva::test::KorvaFixture {};

TEST_F(ShiftStoreTest, LoadsAShiftClassWithItsPeriods) {
    auto& c = db();
    c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours, bOverDate, bOverTime, "
           "cOverTimeCode, dBeginOverTime, dEndOverTime, bReCount, bTimeType, bDisplayFlag) VALUES "
           "('N1', '夜班', '01', 8, 1, 1, '02', '07:00:00', '08:00:00', 0, 0, 1)");
    // Period 2 is inserted before period 1, so the order checked below must come from iOrder and
    // not from insertion. The four absence values differ within each row, so a mix-up of columns
    // would show.
    c.exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
           "dBeginTime, dEndTime, nMaxDelay, nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3, nRestTime) VALUES "
           "('N1', 2, '02:00:00', 1, '06:00:00', 1, '01:30:00', '08:00:00', 5, 6, 1, 0.5, 0.25, 0.125, 0), "
           "('N1', 1, '20:00:00', 0, '01:00:00', 1, '19:00:00', '01:15:00', 10, 15, 1, 0.5, 0.2, 0.3, 0)");
    auto s = LoadShiftClass(c, "N1");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->name, "夜班");
    EXPECT_TRUE(s->overtime);
    ASSERT_EQ(s->periods.size(), 2u);
    EXPECT_EQ(s->periods[0].order, 1);
    EXPECT_EQ(s->periods[1].absentEarly, 0.25);
    EXPECT_EQ(s->periods[1].absentLate, 0.125);
    // The INSERT gave no stored window, so this one is invalid until WriteSwipeWindow has run.
    // swipeWindow works from the periods instead: 19:00 comes from period 1, 08:00 on day 1 from
    // period 2.
    EXPECT_FALSE(s->storedWindow.isValid());
    const SwipeWindow w = s->swipeWindow();
    EXPECT_EQ(dayTime(w.begin), "19:00:00 0");
    EXPECT_EQ(dayTime(w.end), "08:00:00 1");
    // The overtime times are stored without a day. The union ends at 08:00 on day 1, so the begin
    // of 07:00 is placed on day 1 too.
    EXPECT_EQ(dayTime(s->overtimeWindow().begin), "07:00:00 1");

    ASSERT_TRUE(WriteSwipeWindow(c, "N1", w));
    EXPECT_FALSE(WriteSwipeWindow(c, "ZZ", w)); // no such row: nothing written
    // Loading after the write shows that the day offsets survive the trip through the table.
    const auto all = LoadShiftClasses(c);
    ASSERT_TRUE(all.contains("N1"));
    // The rest shift is in the map although this test inserts no row for it.
    EXPECT_TRUE(all.contains(kRestShift));
    EXPECT_EQ(all["N1"].periods.size(), 2u);
    EXPECT_EQ(dayTime(all["N1"].storedWindow.begin), "19:00:00 0");
    EXPECT_EQ(dayTime(all["N1"].storedWindow.end), "08:00:00 1");
    EXPECT_FALSE(LoadShiftClass(c, "ZZ").has_value());
}
