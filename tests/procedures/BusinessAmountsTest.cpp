#include "ComputeFixture.h"
#include "procedures/BusinessSpan.h"
#include "procedures/DayCompute.h"
#include "procedures/MonthCollect.h"
#include <array>

using namespace korva::procedures;
using korva::platform::bindDate;
using korva::test::at;
using korva::test::kDay;

namespace {

struct Span {
    const char* table; // hr_tm_Leave, hr_tm_Errand, hr_tm_Vac or hr_tm_OverTimeToRest
    const char* type;
    const char* begin;
    const char* end;
};

struct Case {
    const char* name;
    const char* duty;
    int unit;     // 1 days, 2 hours for the kind's time unit
    Span span;
    std::vector<const char*> swipes;
    const char* column; // the amount column checked
    double amount;
    const char* sumColumn;
    double sum;
    double workHours1;
    double absent;
    int copies = 1; // the same span registered this many times
};

const char* typeColumn(const QString& table) {
    if (table == "hr_tm_Leave")
        return "cLeaveType";
    if (table == "hr_tm_Errand")
        return "cErrandType";
    return "cVacType";
}
const char* amountColumn(const QString& table) {
    if (table == "hr_tm_Leave")
        return "nLeaveHours";
    if (table == "hr_tm_Errand")
        return "nErrandDates";
    if (table == "hr_tm_Vac")
        return "nVacDays";
    return "nOTtoRest";
}
int unitCode(const QString& table) {
    if (table == "hr_tm_Leave")
        return 1;
    if (table == "hr_tm_Vac")
        return 2;
    if (table == "hr_tm_Errand")
        return 3;
    return 4;
}

} // namespace

// Leave type 01 sums into OptSumAFTime01 and excludes rest days, 02 includes rest days; trip type 01
// counts as attendance and sums into OptSumOuterTime01.
class BusinessAmountsTest : public korva::test::ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        if (HasFatalFailure())
            return;
        addSummaryColumn("OptSumAFTime01");
        addSummaryColumn("OptSumOuterTime01");
        db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bSumTime, vSumField, bIncludeRest, bIncludeDuty) VALUES "
                  "('01', '事假', 1, 'OptSumAFTime01', 0, 0), ('02', '婚假', 0, '', 1, 0)");
        db().exec("INSERT INTO hr_tm_ErrandType (cCode, vName, bSumTime, vSumField, bIncludeRest, bIncludeDuty) "
                  "VALUES ('01', '公出', 1, 'OptSumOuterTime01', 0, 1)");
    }
    // Night shift 05, from 22:00 of the day before its duty date to 06:00.
    void addEveningNightShift() {
        db().exec(
            "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, ManHours, bTimeType, bDisplayFlag) VALUES "
            "('05', '前夜', 8, 0, 1)");
        db().exec(
            "INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
            "dBeginTime, dEndTime, nMaxDelay, nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3) VALUES "
            "('05', 1, '22:00:00', -1, '06:00:00', 0, '20:00:00', '09:00:00', 30, 30, 0.5, 0.5, 0.25, 0.25)");
    }
    // March's month rows of the persons, as the aggregation writes them.
    void collectMarch(const QStringList& codes) {
        const QString persons = db().uniqueTempName("korva_test_psn_");
        db().exec(db().dialect().createTempTable(persons, "cPsn_Num varchar(20) NOT NULL"));
        for (const QString& code : codes)
            db().exec("INSERT INTO " + persons + " (cPsn_Num) VALUES (?)", {code});
        korva::procedures::MonthCollectArgs args;
        args.from = QDate(2026, 3, 1);
        args.to = QDate(2026, 3, 31);
        args.year = "2026";
        args.period = "3";
        args.personTable = persons;
        args.target = "hr_tm_MonthResult";
        const auto month = korva::procedures::hr_sp_tm_MonthCollect2(db(), args);
        ASSERT_TRUE(month.ok()) << month.error.toStdString();
    }
    double month(const QString& code, const QString& column) {
        return db()
            .scalar(QStringLiteral("SELECT %1 FROM hr_tm_MonthResult WHERE cPsn_Num = ?").arg(column), {code})
            .toDouble();
    }
};

TEST_F(BusinessAmountsTest, TableOfCases) {
    const std::vector<Case> cases = {
        {"full-day leave in days", "01", 1, {"hr_tm_Leave", "01", "08:00", "17:00"}, {}, "nLeavetime", 1,
         "OptSumAFTime01", 1, 0, 0},
        {"full-day leave in hours", "01", 2, {"hr_tm_Leave", "01", "08:00", "17:00"}, {}, "nLeavetime", 8,
         "OptSumAFTime01", 8, 0, 0},
        {"half-day leave in days", "01", 1, {"hr_tm_Leave", "01", "08:00", "12:00"}, {"12:55", "17:02"},
         "nLeavetime", 0.5, "OptSumAFTime01", 0.5, 4, 0},
        {"half-day leave in hours", "01", 2, {"hr_tm_Leave", "01", "13:00", "17:00"}, {"07:55", "12:01"},
         "nLeavetime", 4, "OptSumAFTime01", 4, 4, 0},
        {"leave over the lunch break counts the scheduled time", "01", 2,
         {"hr_tm_Leave", "01", "10:00", "15:00"}, {"07:55", "10:00", "15:00", "17:02"}, "nLeavetime", 4,
         "OptSumAFTime01", 4, 4, 0},
        {"leave spanning days counts one day of it", "01", 1, {"hr_tm_Leave", "01", "-08:00", "+17:00"}, {},
         "nLeavetime", 1, "OptSumAFTime01", 1, 0, 0},
        {"trip counting as attendance", "01", 1, {"hr_tm_Errand", "01", "08:00", "17:00"}, {}, "nerrandtime", 1,
         "OptSumOuterTime01", 1, 8, 0},
        {"vacation in days", "01", 1, {"hr_tm_Vac", "01", "08:00", "17:00"}, {}, "nholidaytime", 1, nullptr, 0, 0,
         0},
        {"overtime taken as rest in hours", "01", 2, {"hr_tm_OverTimeToRest", nullptr, "08:00", "12:00"},
         {"12:55", "17:02"}, "nOvertimeToRestTime", 4, nullptr, 0, 4, 0},
        {"rest day, type excluding rest days", "_A", 1, {"hr_tm_Leave", "01", "-08:00", "+17:00"}, {}, "nLeavetime",
         0, "OptSumAFTime01", 0, 0, 0},
        {"rest day, type including rest days", "_A", 1, {"hr_tm_Leave", "02", "-08:00", "+17:00"}, {},
         "nLeavetime", 1, nullptr, 0, 0, 0},
        {"rest day in hours counts 8", "_A", 2, {"hr_tm_Leave", "02", "-08:00", "+17:00"}, {}, "nLeavetime", 8,
         nullptr, 0, 0, 0},
        {"rest day from noon counts half", "_A", 1, {"hr_tm_Leave", "02", "12:00", "+17:00"}, {}, "nLeavetime", 0.5,
         nullptr, 0, 0, 0},
        {"rest day, span ending at its midnight", "_A", 1, {"hr_tm_Leave", "02", "-08:00", "00:00"}, {},
         "nLeavetime", 0, nullptr, 0, 0, 0},
        {"partial leave leaves the rest absent", "01", 1, {"hr_tm_Leave", "01", "08:00", "12:00"}, {}, "nLeavetime",
         0.5, "OptSumAFTime01", 0.5, 0, 0.5},
        {"trip on a day also swiped counts once", "01", 1, {"hr_tm_Errand", "01", "08:00", "17:00"},
         {"07:55", "12:01", "12:55", "17:02"}, "nerrandtime", 1, "OptSumOuterTime01", 1, 8, 0},
        {"overlapping trips: worked hours capped at 24", "01", 1, {"hr_tm_Errand", "01", "08:00", "17:00"}, {},
         "nerrandtime", 4, "OptSumOuterTime01", 4, 24, 0, 4},
        // Business over part of a period: the uncovered rest is judged as a period of its own
        // (periods 08:00-12:00 of 4 hours, 0.5 day for no or one swipe, 0.25 beyond the maximum).
        {"leave over part of a period, no swipe in the rest", "01", 2, {"hr_tm_Leave", "01", "08:00", "10:00"},
         {"12:55", "17:02"}, "nLeavetime", 2, "OptSumAFTime01", 2, 4, 0.25},
        {"leave over part of a period, one swipe at its end", "01", 2, {"hr_tm_Leave", "01", "08:00", "10:00"},
         {"12:00", "12:55", "17:02"}, "nLeavetime", 2, "OptSumAFTime01", 2, 4, 0.25},
        {"leave over part of a period, both cards of the rest", "01", 2, {"hr_tm_Leave", "01", "08:00", "10:00"},
         {"10:00", "12:00", "12:55", "17:02"}, "nLeavetime", 2, "OptSumAFTime01", 2, 6, 0},
        {"leave inside a period, no swipe", "01", 2, {"hr_tm_Leave", "01", "09:00", "10:00"}, {"12:55", "17:02"},
         "nLeavetime", 1, "OptSumAFTime01", 1, 4, 0.375},
        {"leave over the lunch break, no swipe", "01", 2, {"hr_tm_Leave", "01", "10:00", "15:00"}, {}, "nLeavetime",
         4, "OptSumAFTime01", 4, 0, 0.5},
        {"late beyond the maximum on a short rest costs at most the rest", "01", 2,
         {"hr_tm_Leave", "01", "08:00", "10:30"}, {"11:05", "12:00", "12:55", "17:02"}, "nLeavetime", 2.5,
         "OptSumAFTime01", 2.5, 4.9167, 0.1875},
        {"trip over part of a period, one swipe", "01", 1, {"hr_tm_Errand", "01", "08:00", "10:00"},
         {"12:00", "12:55", "17:02"}, "nerrandtime", 0.25, "OptSumOuterTime01", 0.25, 6, 0.25},
        {"vacation over the end of a period, one swipe", "01", 2, {"hr_tm_Vac", "01", "10:00", "12:00"},
         {"07:55", "12:55", "17:02"}, "nholidaytime", 2, nullptr, 0, 4, 0.25},
        {"night shift, leave over its first half, one swipe", "02", 2, {"hr_tm_Leave", "01", "22:00", "+02:00"},
         {"+06:05"}, "nLeavetime", 4, "OptSumAFTime01", 4, 0, 0.25},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("B%1").arg(i + 1, 2, 10, QChar('0'));
        const QString table = c.span.table;
        db().exec("UPDATE hr_tm_timeunit SET iUnit = ? WHERE iCode = ?", {c.unit, unitCode(table)});
        addPerson(code);
        addDay(code, kDay, c.duty);
        for (const char* s : c.swipes)
            addSwipe(code, at(s));
        // Each record holds the amount its span gives, as the entry dialog stores it.
        const double holds = c.amount / c.copies;
        for (int copy = 0; copy < c.copies; ++copy) {
            if (c.span.type)
                db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, %2, dBeginDate, dEndDate, %3) VALUES (?, ?, ?, ?, ?)")
                              .arg(table, typeColumn(table), amountColumn(table)),
                          {code, c.span.type, at(c.span.begin), at(c.span.end), holds});
            else
                db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, dBeginDate, dEndDate, %2) VALUES (?, ?, ?, ?)")
                              .arg(table, amountColumn(table)),
                          {code, at(c.span.begin), at(c.span.end), holds});
        }
        QString error;
        ASSERT_TRUE(compute(kDay, kDay, {code}, &error)) << error.toStdString();
        EXPECT_NEAR(number(code, kDay, c.column), c.amount, 1e-4);
        if (c.sumColumn) {
            EXPECT_NEAR(number(code, kDay, c.sumColumn), c.sum, 1e-4);
        }
        EXPECT_NEAR(number(code, kDay, "nWorkHours1"), c.workHours1, 1e-4);
        EXPECT_NEAR(number(code, kDay, "nAbsentHour"), c.absent, 1e-4);
        EXPECT_EQ(number(code, kDay, "nlabsentminute") + number(code, kDay, "neabsentminute"), 0);
        if (c.absent == 0) {
            EXPECT_EQ(number(code, kDay, "iAbsentTimes") + number(code, kDay, "iOneCheckTimes"), 0);
        }
    }
}

// Overtime taken as rest: a day credits the span's scheduled time, never more than the record
// holds; the record's days draw on its amount in date order, the days before those computed
// included, and the month adds up what the days credited.
TEST_F(BusinessAmountsTest, RestNeverCreditsMoreThanTheRecordHolds) {
    struct RestCase {
        const char* name;
        int unit;          // of time unit 4: 1 days, 2 hours
        const char* begin; // as at(): "-" the day before, "+" the day after
        const char* end;
        QVariant holds;    // nOTtoRest; null for a record without an amount
        int daysBefore;    // shift days before the computed day
        double credited;   // nOvertimeToRestTime of the computed day
        bool counts = false; // rest counts as attendance
        double workHours1 = 0;
    };
    auto on = [&](int day, const char* time) {
        return kDay.addDays(day).toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
    };
    const std::vector<RestCase> cases = {
        {"the balance allowed 3 of a 3.5-hour span", 2, "08:00", "11:30", 3, 0, 3},
        {"a record without an amount keeps the span's time", 2, "08:00", "11:30", QVariant(), 0, 3.5},
        {"more than the span holds credits the span", 2, "08:00", "11:30", 5, 0, 3.5},
        {"in days: 0.375 of a 0.4375-day span", 1, "08:00", "11:30", 0.375, 0, 0.375},
        {"what the day before drew is gone", 2, "-08:00", "17:00", 10, 1, 2},
        {"the whole amount drawn by the day before", 2, "-08:00", "17:00", 7, 1, 0},
        {"days before those read draw first", 2, nullptr, "17:00", 34, 4, 2},
        {"counted as attendance: only what is credited", 2, "08:00", "12:00", 3, 0, 3, true, 7},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const RestCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("R%1").arg(i + 1);
        db().exec("UPDATE hr_tm_timeunit SET iUnit = ? WHERE iCode = 4", {c.unit});
        db().exec("UPDATE hr_tm_paras SET vParas = ? WHERE ntypecode = 0", {c.counts ? "1" : "0"});
        addPerson(code);
        for (int d = -c.daysBefore; d <= 0; ++d)
            addDay(code, kDay.addDays(d), "01");
        if (c.counts) {
            addSwipe(code, at("12:55"));
            addSwipe(code, at("17:02"));
        }
        const QString begin = c.begin ? at(c.begin) : on(-4, "08:00:00");
        db().exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES (?, ?, ?, ?)",
                  {code, begin, at(c.end), c.holds.isNull() ? QVariant(QMetaType::fromType<double>()) : c.holds});
        QString error;
        ASSERT_TRUE(compute(kDay, kDay, {code}, &error)) << error.toStdString();
        EXPECT_NEAR(number(code, kDay, "nOvertimeToRestTime"), c.credited, 1e-4);
        if (c.counts) {
            EXPECT_NEAR(number(code, kDay, "nWorkHours1"), c.workHours1, 1e-4);
        }
    }

    // The month of the first case: what its day credited, not the span's 3.5 hours.
    collectMarch({"R1"});
    EXPECT_NEAR(month("R1", "nOverTimeToRestHours"), 3, 1e-4);
}

// A vacation's days draw on the amount the clerk typed, in date order, in the vacation's unit:
// never more than the record holds, what its days in a sealed period or before those computed
// drew included; the month holds what the days credited. Vacation type 01 excludes rest days and
// sums into OptSumHolidayTime01, 02 includes rest days. kDay is Wednesday March 4; February is sealed.
TEST_F(BusinessAmountsTest, VacationDaysDrawOnTheTypedAmount) {
    addSummaryColumn("OptSumHolidayTime01");
    db().exec(
        "INSERT INTO hr_tm_VacType (cCode, vName, bSumTime, vSumField, bIncludeRest, bIncludeDuty) VALUES "
        "('01', '年假', 1, 'OptSumHolidayTime01', 0, 0), ('02', '探亲假', 0, '', 1, 0)");
    addEveningNightShift();
    struct VacCase {
        const char* name;
        int unit; // of time unit 2: 1 days, 2 hours
        const char* type;
        int first;          // the first day row, days from kDay
        const char* duties; // a day each from first: 1 day shift, 5 night from the evening before, A rest
        int beginDay;       // days from kDay
        const char* beginTime;
        int endDay;
        const char* endTime;
        double holds;                 // nVacDays as typed
        std::vector<double> credited; // nholidaytime of each day from first
    };
    const std::vector<VacCase> cases = {
        {"typed as the two days give", 1, "01", 0, "11", 0, "08:00", 1, "17:00", 2, {1, 1}},
        {"typed 1.5: the second day gets the half left",
         1,
         "01",
         0,
         "11",
         0,
         "08:00",
         1,
         "17:00",
         1.5,
         {1, 0.5}},
        {"typed 0.5: nothing left for the second day",
         1,
         "01",
         0,
         "11",
         0,
         "08:00",
         1,
         "17:00",
         0.5,
         {0.5, 0}},
        {"a half day typed as it gives", 1, "01", 0, "1", 0, "08:00", 0, "12:00", 0.5, {0.5}},
        {"a half day typed as a whole one credits the half",
         1,
         "01",
         0,
         "1",
         0,
         "08:00",
         0,
         "12:00",
         1,
         {0.5}},
        {"a half day typed less", 1, "01", 0, "1", 0, "13:00", 0, "17:00", 0.25, {0.25}},
        {"over a rest day of a type counting rest days",
         1,
         "02",
         0,
         "1A1",
         0,
         "08:00",
         2,
         "17:00",
         2.5,
         {1, 1, 0.5}},
        {"over a rest day of a type not counting them",
         1,
         "01",
         0,
         "1A1",
         0,
         "08:00",
         2,
         "17:00",
         1.5,
         {1, 0, 0.5}},
        {"in hours: 12 of the two days' 16", 2, "01", 0, "11", 0, "08:00", 1, "17:00", 12, {8, 4}},
        {"in hours: a quarter of an hour left", 2, "01", 0, "11", 0, "08:00", 1, "17:00", 8.25, {8, 0.25}},
        {"begun in the sealed February: its days there drew first",
         1,
         "01",
         -6,
         "11AA111",
         -6,
         "08:00",
         0,
         "17:00",
         4.5,
         {1, 1, 0, 0, 1, 1, 0.5}},
        {"begun on a rest evening where a night shift starts: the rest day drew nothing",
         1,
         "02",
         -5,
         "A5A111",
         -5,
         "22:00",
         0,
         "17:00",
         4.5,
         {0, 1, 1, 1, 1, 0.5}},
    };
    // Days from kDay - 2 on are computed; those before are sealed or lie before the days read.
    constexpr int kFirstComputed = -2;
    QStringList codes;
    std::array<QStringList, 2> byUnit; // the persons counted in days, in hours
    for (size_t i = 0; i < cases.size(); ++i) {
        const VacCase& c = cases[i];
        const QString code = QStringLiteral("V%1").arg(i + 1, 2, 10, QChar('0'));
        codes << code;
        byUnit[static_cast<size_t>(c.unit - 1)] << code;
        addPerson(code);
        for (int d = 0; c.duties[d]; ++d) {
            const char duty = c.duties[d];
            addDay(code, kDay.addDays(c.first + d),
                   duty == 'A' ? QStringLiteral("_A") : QStringLiteral("0%1").arg(duty));
        }
        db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES (?, ?, "
                  "?, ?, ?)",
                  {code, c.type, kDay.addDays(c.beginDay).toString("yyyy-MM-dd ") + c.beginTime + ":00",
                   kDay.addDays(c.endDay).toString("yyyy-MM-dd ") + c.endTime + ":00", c.holds});
    }
    for (int unit = 1; unit <= 2; ++unit) {
        db().exec("UPDATE hr_tm_timeunit SET iUnit = ? WHERE iCode = 2", {unit});
        QString error;
        ASSERT_TRUE(compute(kDay.addDays(kFirstComputed), kDay.addDays(2),
                            byUnit[static_cast<size_t>(unit - 1)], &error))
            << error.toStdString();
    }
    QHash<QString, double> march; // what the computed days credited
    for (size_t i = 0; i < cases.size(); ++i) {
        const VacCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString& code = codes[static_cast<qsizetype>(i)];
        for (size_t d = 0; d < c.credited.size(); ++d) {
            const int day = c.first + static_cast<int>(d);
            if (day < kFirstComputed)
                continue;
            SCOPED_TRACE(day);
            EXPECT_NEAR(number(code, kDay.addDays(day), "nholidaytime"), c.credited[d], 1e-4);
            EXPECT_NEAR(number(code, kDay.addDays(day), "OptSumHolidayTime01"),
                        QLatin1String(c.type) == "01" ? c.credited[d] : 0, 1e-4);
            march[code] += c.credited[d];
        }
    }
    collectMarch(codes);
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_NEAR(month(code, "nVacDays"), march.value(code), 1e-4);
    }

    // The clerk edits the amount of the first case's record down to 1.5 and back to 2: each
    // Count stores what a first Count of that amount stores (the second and first cases).
    const char* columns[] = {"nholidaytime", "OptSumHolidayTime01", "nWorkHours1", "nAbsentHour",
                             "iAbsentTimes"};
    for (const auto& [amount, like] : {std::pair{1.5, "V02"}, std::pair{2.0, "V01"}}) {
        SCOPED_TRACE(amount);
        db().exec("UPDATE hr_tm_timeunit SET iUnit = 1 WHERE iCode = 2");
        db().exec("UPDATE hr_tm_Vac SET nVacDays = ? WHERE cPsn_Num = 'V01'", {amount});
        QString error;
        ASSERT_TRUE(compute(kDay, kDay.addDays(1), {"V01"}, &error)) << error.toStdString();
        for (int day = 0; day <= 1; ++day)
            for (const char* column : columns)
                EXPECT_EQ(text("V01", kDay.addDays(day), column), text(like, kDay.addDays(day), column))
                    << column << " of day " << day;
    }
}

// A rest day next to a night shift: the night's time that reaches into the rest day is the
// shift's, so a leave over the night alone credits the night and nothing of the rest day, in the
// day rows and in the amount the entry computes for the span. Leave type 02 includes rest days.
TEST_F(BusinessAmountsTest, NightShiftTimeIsNoRestDayTime) {
    db().exec("UPDATE hr_tm_timeunit SET iUnit = 1 WHERE iCode = 1");
    addEveningNightShift();
    struct NightCase {
        const char* name;
        const char* first; // duty of the first day (kDay), then of the day after
        const char* second;
        const char* begin;
        const char* end;
        double firstDay, secondDay; // nLeavetime, days
    };
    const std::vector<NightCase> cases = {
        {"leave over the night before a rest day", "02", "_A", "22:00", "+06:00", 1, 0},
        {"leave over the night and the rest day's morning", "02", "_A", "22:00", "+10:00", 1, 0.5},
        {"leave over the night and into the rest day's afternoon", "02", "_A", "22:00", "+18:00", 1, 1},
        {"leave over a night that begins on the rest day's evening", "_A", "05", "22:00", "+06:00", 0, 1},
        {"leave over the rest day's evening", "_A", "05", "18:00", "+06:00", 0.5, 1},
    };
    QStringList codes;
    QHash<QString, double> march; // what the computed days credited
    for (size_t i = 0; i < cases.size(); ++i) {
        const NightCase& c = cases[i];
        const QString code = QStringLiteral("N%1").arg(i + 1);
        codes << code;
        addPerson(code);
        addDay(code, kDay, c.first);
        addDay(code, kDay.addDays(1), c.second);
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
                  "(?, '02', ?, ?, 1)",
                  {code, at(c.begin), at(c.end)});
    }
    QString error;
    ASSERT_TRUE(compute(kDay, kDay.addDays(1), codes, &error)) << error.toStdString();
    for (size_t i = 0; i < cases.size(); ++i) {
        const NightCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString code = codes.at(static_cast<int>(i));
        EXPECT_NEAR(number(code, kDay, "nLeavetime"), c.firstDay, 1e-4);
        EXPECT_NEAR(number(code, kDay.addDays(1), "nLeavetime"), c.secondDay, 1e-4);
        SpanRequest span;
        span.kind = Leave;
        span.includesRestDays = true;
        span.inDays = true;
        span.begin = instantFromText(at(c.begin));
        span.end = instantFromText(at(c.end));
        EXPECT_NEAR(businessSpanAmounts(db(), {}, code, span).value(code), c.firstDay + c.secondDay, 1e-4)
            << "the entry's amount";
    }
}
