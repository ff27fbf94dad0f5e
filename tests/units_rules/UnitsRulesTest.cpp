/*
 * Tests the rules behind the settings screens directly, without a form: input checks, unit
 * conversion, segment codes and windows, the choice of default shifts, and the delete guards. Most
 * tests write rows with plain SQL, call one of the functions and read the result back through the
 * same connection. For a time unit the path is to read it, change the copy, let ChangeOf() compare
 * it with the stored one, and save. Segment and rule functions return their message as text, and
 * an empty text means success. Limits are tested on both sides, so moving a boundary by one step
 * fails a case.
 */
#include "categories/CategoryStore.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "support/KorvaFixture.h"
#include "units_rules/Rules.h"
#include "units_rules/Segments.h"
#include "units_rules/TimeUnits.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace korva::units_rules;
using korva::platform::bindDate;
using korva::platform::bindDateTime;
using korva::test::KorvaFixture;

class UnitsRulesTest : public KorvaFixture {
protected:
    // A value that cannot be converted reads as 0. The amounts expected through this helper are
    // all nonzero, so a missing value cannot pass for a correct one.
    double num(const QString& sql) { return db().scalar(sql).toDouble(); }
};

// The coefficient is checked before the minimum: overtime with 0.5 and a valid minimum of 30 still
// reports the coefficient. Both ends of its range, 1 and 24, are accepted.
TEST_F(UnitsRulesTest, TimeUnitValidationMatrix) {
    struct Case {
        // The kind decides which minimum rule applies: 1 leave, 2 vacation, 3 business trip, 4
        // overtime, 5 absence. Overtime takes whole minutes from 1 to 60.
        int code;
        // 1 stands for days and 2 for hours. For leave, vacation and absence it sets the upper
        // limit of the minimum, 1 for days and 24 for hours.
        int unit;
        // Coefficient and minimum are passed as typed text, so empty and malformed input is part
        // of the check. A lone point is no number, and a malformed minimum gets the range message.
        const char* coefficient;
        bool useMin;
        const char* min;
        const char* message; // empty: accepted
    } cases[] = {
        {1, 2, "8", false, "", ""},
        {1, 2, "", false, "", "单位换算系数不能为空！"},
        {1, 2, "0.5", false, "", "单位换算系数不能小于1！"},
        {1, 2, "25", false, "", "单位换算系数不能大于24！"},
        {1, 2, "1", false, "", ""},
        {1, 2, "24", false, "", ""},
        {1, 2, "x", false, "", "单位换算系数不是有效的数字，请重新输入！"},
        {1, 2, ".", false, "", "单位换算系数不是有效的数字，请重新输入！"},
        {1, 2, "8", true, " ", "没有输入最小值，请输入！"},
        {1, 1, "8", true, "1", ""},
        {1, 1, "8", true, "1.5", "如果请假时间的考勤单位是“天”，则最小值必须大于0，小于等于1！"},
        {1, 1, "8", true, "0", "如果请假时间的考勤单位是“天”，则最小值必须大于0，小于等于1！"},
        {1, 2, "8", true, "24", ""},
        {1, 2, "8", true, "24.5", "如果请假时间考勤单位是“小时”，则最小值必须大于0，小于等于24！"},
        {5, 1, "8", true, "4", "如果旷工时间的考勤单位是“天”，则最小值必须大于0，小于等于1！"},
        {2, 2, "8", true, "abc", "如果休假时间考勤单位是“小时”，则最小值必须大于0，小于等于24！"},
        {3, 1, "8", true, "1", ""},
        {3, 1, "8", true, "1.5", "出差时间的最小值必须大于0，小于等于1！"},
        {3, 2, "8", true, "0", "出差时间的最小值必须大于0，小于等于1！"},
        {4, 2, "8", true, "1", ""},
        {4, 2, "8", true, "60", ""},
        {4, 2, "8", true, "0", "加班时间的最小值以分钟为单位，必须是大于等于1且小于等于60的整数！"},
        {4, 2, "8", true, "61", "加班时间的最小值以分钟为单位，必须是大于等于1且小于等于60的整数！"},
        {4, 2, "8", true, "30.5", "加班时间的最小值以分钟为单位，必须是大于等于1且小于等于60的整数！"},
        {4, 2, "0.5", true, "30", "单位换算系数不能小于1！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " unit " << c.unit << " coef " << c.coefficient << " min " << c.min);
        EXPECT_EQ(CheckTimeUnit(c.code, c.unit, c.coefficient, c.useMin, c.min), QString::fromUtf8(c.message));
    }
}

// A conversion keeps each amount's meaning: rows of sealed periods and approved month rows are
// converted with the rest, so a quota and the vacations drawn on it stay in one unit.
TEST_F(UnitsRulesTest, UnitChangeConvertsEveryStoredAmountSealedAndApprovedRowsIncluded) {
    using korva::categories::CategoryEdit;
    // Vacation type 01 with its summary columns (month and day).
    CategoryEdit vac;
    vac.kind = korva::categories::KindVacation;
    vac.code = "01";
    vac.name = "年假";
    vac.sumTime = true;
    vac.captions[korva::categories::BoxShouldTime] = "年假时间";
    // The category is saved before any result rows because their inserts name the column
    // OptSumHolidayTime01, which belongs to type 01 and comes with sumTime.
    ASSERT_TRUE(korva::categories::SaveCategory(vac).ok);
    // January is sealed and February is open, so each table can hold a row on either side of that
    // border.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '01', ?, ?, 1), ('2026', '02', ?, ?, 0)",
              {bindDate(QDate(2026, 1, 1)), bindDate(QDate(2026, 1, 31)), bindDate(QDate(2026, 2, 1)),
               bindDate(QDate(2026, 2, 28))});
    auto vacRow = [&](const QDate& d, double days) {
        db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES ('P1', '01', ?, ?, ?)",
                  {bindDateTime(QDateTime(d, QTime(8, 0))), bindDateTime(QDateTime(d, QTime(17, 0))), days});
    };
    // This date is the last day of the sealed month, and the next row lies in the open one with
    // the same amount. Both must end at 12 hours.
    vacRow(QDate(2026, 1, 31), 1.5); // sealed
    vacRow(QDate(2026, 2, 2), 1.5);
    // Four decimals survive the trip: 0.3333 * 8 = 2.6664, and divided by 8 again that gives
    // 0.3333.
    vacRow(QDate(2026, 2, 3), 0.3333);
    // The quota and the part already taken must change together with the vacations drawn on it: 10
    // becomes 80 and 2.5 becomes 20.
    db().exec("INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, nTotal, nRested) VALUES ('P1', '2026', '01', 10, 2.5)");
    // The row of P2 is the approved one, marked by bcheck 1. Each row carries its amount both in
    // the fixed column and in the column of the type, and both are converted.
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck, nVacDays, OptSumHolidayTime01) VALUES "
              "('P1', '2026', '01', 0, 2, 2), ('P1', '2026', '02', 0, 3, 3), ('P2', '2026', '02', 1, 4, 4)");
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, nholidaytime, OptSumHolidayTime01) VALUES "
              "('P1', ?, 1, 1), ('P1', ?, 0.5, 0.5)",
              {bindDate(QDate(2026, 1, 5)), bindDate(QDate(2026, 2, 5))});

    // Each query picks a single amount and gives its value in both units, so one table serves
    // before, after, and after the return to days.
    struct Expect {
        const char* sql;
        double days;  // as stored in days
        double hours; // after the change to hours (coefficient 8)
    } expects[] = {
        {"SELECT nVacDays FROM hr_tm_Vac WHERE dBeginDate < '2026-02-01'", 1.5, 12},
        {"SELECT nVacDays FROM hr_tm_Vac WHERE dBeginDate > '2026-02-01' AND dBeginDate < '2026-02-03'", 1.5, 12},
        {"SELECT nVacDays FROM hr_tm_Vac WHERE dBeginDate > '2026-02-03'", 0.3333, 2.6664},
        {"SELECT nTotal FROM hr_tm_VacRate", 10, 80},
        {"SELECT nRested FROM hr_tm_VacRate", 2.5, 20},
        {"SELECT nVacDays FROM hr_tm_MonthResult WHERE cMonth = '01'", 2, 16},
        {"SELECT nVacDays FROM hr_tm_MonthResult WHERE cPsn_Num = 'P1' AND cMonth = '02'", 3, 24},
        {"SELECT OptSumHolidayTime01 FROM hr_tm_MonthResult WHERE cPsn_Num = 'P1' AND cMonth = '02'", 3, 24},
        {"SELECT nVacDays FROM hr_tm_MonthResult WHERE cPsn_Num = 'P2'", 4, 32},
        {"SELECT OptSumHolidayTime01 FROM hr_tm_MonthResult WHERE cPsn_Num = 'P2'", 4, 32},
        {"SELECT nholidaytime FROM hr_tm_DayResult WHERE dDutyDate < '2026-02-01'", 1, 8},
        {"SELECT OptSumHolidayTime01 FROM hr_tm_DayResult WHERE dDutyDate > '2026-02-01'", 0.5, 4},
    };
    // The small tolerance absorbs binary rounding from the multiplication, while a wrong fourth
    // decimal would still fail.
    auto check = [&](bool hours) {
        for (const Expect& e : expects) {
            SCOPED_TRACE(e.sql);
            EXPECT_NEAR(num(e.sql), hours ? e.hours : e.days, 1e-9);
        }
    };
    // The optional is dereferenced directly because the test relies on the unit row for code 2
    // being there. The next line makes sure it starts in days, otherwise no change would be made
    // below.
    TimeUnit u = *ReadTimeUnit(db(), 2);
    ASSERT_EQ(u.unit, 1);
    u.unit = 2;
    EXPECT_TRUE(ChangeOf(ReadTimeUnit(db(), 2), u).unit);
    // The question says what happens.
    EXPECT_EQ(ConfirmationText(ChangeOf(ReadTimeUnit(db(), 2), u)),
              "改变时间单位，会对相关数据进行处理，造成的影响比较大。如果相关数据量很大，处理时间可能较长。如果日结果、"
              "月结果中有涉及本考勤单位的项目，需要重新计算日结果、月结果。所有已保存的数据都将转换，包括封存期间内的数据和"
              "已审核的月结果。是否保存对该考勤单位的修改？");
    // A changed coefficient on top of the unit must not hide the conversion from the question.
    // This copy is used for the text alone and is never saved.
    TimeUnit both = u;
    both.coefficient = 7.5;
    EXPECT_TRUE(ConfirmationText(ChangeOf(ReadTimeUnit(db(), 2), both)).contains("所有已保存的数据都将转换，包括封存期间内的数据和已审核的月结果。"));
    // The database now holds hours, and this is the state that the failed save further down has to
    // leave behind.
    ASSERT_TRUE(SaveTimeUnit(db(), u));
    check(true);
    EXPECT_EQ(ReadTimeUnit(db(), 2)->unit, 2);

    // A failure in the middle (a trigger refusing the quota update) rolls everything back.
    if (db().isPostgres()) {
        db().exec("CREATE FUNCTION refuse_update() RETURNS trigger AS 'BEGIN RAISE EXCEPTION ''refused''; END;' "
                  "LANGUAGE plpgsql");
        db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON hr_tm_VacRate FOR EACH ROW EXECUTE FUNCTION refuse_update()");
    } else {
        // One statement with a ';' inside: past the statement splitter.
        QSqlQuery q(db().db());
        ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON hr_tm_VacRate BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // The save now asks for days again and is refused at the quota table, so anything it had
    // already converted elsewhere has to come back.
    u.unit = 1;
    QString error;
    EXPECT_FALSE(SaveTimeUnit(db(), u, &error));
    EXPECT_EQ(error, "保存按钮的响应过程中发生错误，请重试！");
    // The unit itself must still be hours too. Stored as days beside amounts in hours, it would
    // give every amount a wrong meaning.
    EXPECT_EQ(ReadTimeUnit(db(), 2)->unit, 2);
    check(true);
    // The trigger has to go before the next save, which updates the same table. PostgreSQL also
    // wants the table name in the statement.
    db().exec(db().isPostgres() ? "DROP TRIGGER refuse ON hr_tm_VacRate" : "DROP TRIGGER refuse");

    // And back to days restores every amount up to its column's rounding.
    ASSERT_TRUE(SaveTimeUnit(db(), u));
    check(false);
    // Neither the rolled back save nor the successful ones may leave a transaction open on the
    // connection.
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_F(UnitsRulesTest, ALeaveOrVacationWithAnyDayInASealedPeriodIsConvertedAsWell) {
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '01', ?, ?, 1)",
              {bindDate(QDate(2026, 1, 1)), bindDate(QDate(2026, 1, 31))});
    // The spans touch the sealed January in every way: before, into, inside, across, out of and
    // after it. All must be converted alike, so a filter on either the begin or the end date would
    // fail a row.
    struct Span {
        const char* what;
        QDate begin, end;
    } spans[] = {
        {"ends the day before", QDate(2025, 12, 30), QDate(2025, 12, 31)},
        {"runs into the sealed period", QDate(2025, 12, 31), QDate(2026, 1, 2)},
        {"inside it", QDate(2026, 1, 10), QDate(2026, 1, 10)},
        {"runs across it", QDate(2025, 12, 20), QDate(2026, 2, 3)},
        {"runs out of it", QDate(2026, 1, 31), QDate(2026, 2, 2)},
        {"begins the day after", QDate(2026, 2, 1), QDate(2026, 2, 2)},
    };
    // The index of the span doubles as the person number, so each row can be found again without
    // comparing dates.
    for (int n = 0; n < int(std::size(spans)); ++n) {
        const QVariantList v{n, bindDateTime(QDateTime(spans[n].begin, QTime(8, 0))),
                             bindDateTime(QDateTime(spans[n].end, QTime(17, 0)))};
        // The number is bound as an integer, and the cast turns it into the text that the column
        // holds.
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
                  "(CAST(? AS varchar(20)), '01', ?, ?, 16)", v);
        db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES "
                  "(CAST(? AS varchar(20)), '01', ?, ?, 2)", v);
    }
    // Leave and vacation start in opposite units, so one test covers both directions: 16 hours / 8
    // = 2 days, and 2 days * 8 = 16 hours.
    TimeUnit leave = *ReadTimeUnit(db(), 1);
    ASSERT_EQ(leave.unit, 2);
    leave.unit = 1; // hours to days
    ASSERT_TRUE(SaveTimeUnit(db(), leave));
    // Leave and vacation are separate unit records, and each save converts the amounts of its own
    // kind.
    TimeUnit vac = *ReadTimeUnit(db(), 2);
    ASSERT_EQ(vac.unit, 1);
    vac.unit = 2; // days to hours
    ASSERT_TRUE(SaveTimeUnit(db(), vac));
    for (int n = 0; n < int(std::size(spans)); ++n) {
        // The trace names the position against the sealed period, since the expected amounts are
        // the same for all spans.
        SCOPED_TRACE(spans[n].what);
        const QString p = QString::number(n);
        EXPECT_DOUBLE_EQ(db().scalar("SELECT nLeaveHours FROM hr_tm_Leave WHERE cPsn_Num = ?", {p}).toDouble(),
                         2);
        EXPECT_DOUBLE_EQ(db().scalar("SELECT nVacDays FROM hr_tm_Vac WHERE cPsn_Num = ?", {p}).toDouble(),
                         16);
    }
}

TEST_F(UnitsRulesTest, CoefficientOnlyChangeConvertsNothingAndFixedKindsKeepTheirCoefficient) {
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES ('P1', '01', ?, ?, 4)",
              {bindDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0))), bindDateTime(QDateTime(QDate(2026, 3, 2), QTime(12, 0)))});
    TimeUnit leave = *ReadTimeUnit(db(), 1);
    // Only the factor changes and the unit stays hours. The stored 4 hours mean the same as
    // before, so they must not be recalculated.
    leave.coefficient = 7.5;
    const UnitChange ch = ChangeOf(ReadTimeUnit(db(), 1), leave);
    EXPECT_FALSE(ch.unit);
    EXPECT_TRUE(ch.coefficient);
    // The question differs from the one for a unit change: it asks for the results to be
    // calculated again and speaks of no converted data.
    EXPECT_EQ(ConfirmationText(ch), "改变换算系数，需要重新计算考勤日结果、月结果。是否保存对该考勤单位的修改？");
    ASSERT_TRUE(SaveTimeUnit(db(), leave));
    EXPECT_DOUBLE_EQ(num("SELECT nLeaveHours FROM hr_tm_Leave"), 4);
    EXPECT_DOUBLE_EQ(ReadTimeUnit(db(), 1)->coefficient, 7.5);

    // The stored factor has three decimals, which the edited copy below has lost.
    db().exec("UPDATE hr_tm_timeunit SET nCoefficient = 8.125 WHERE iCode = 4");
    TimeUnit ot = *ReadTimeUnit(db(), 4);
    ot.coefficient = 8.13; // as the screen shows it
    ot.useMin = true;
    ot.minValue = 30;
    ot.method = 1;
    // For overtime the factor is fixed, so 8.13 against 8.125 is not taken as a change, and no
    // question is due for the minimum and method either.
    EXPECT_TRUE(ConfirmationText(ChangeOf(ReadTimeUnit(db(), 4), ot)).isEmpty());
    ASSERT_TRUE(SaveTimeUnit(db(), ot));
    const TimeUnit stored = *ReadTimeUnit(db(), 4);
    // The save writes the method and the minimum but keeps 8.125. Writing the rounded 8.13 back
    // would change the factor a little without anyone having edited it.
    EXPECT_DOUBLE_EQ(stored.coefficient, 8.125);
    EXPECT_EQ(stored.method, 1);
    EXPECT_DOUBLE_EQ(stored.minValue, 30);
}

TEST_F(UnitsRulesTest, SegmentCodesOvernightFlagAndDeleteGuard) {
    // The code starts empty because SaveSegment() assigns it when adding. This is also why the
    // segments below are variables that can be changed and not temporaries.
    auto seg = [](const char* name, QTime b, QTime e, const char* hours) {
        return Segment{QString(), name, b, e, hours};
    };
    // An empty table starts at 1, padded with zeros to ten digits.
    EXPECT_EQ(NextSegmentCode(db()), "0000000001");
    // The name has spaces on both sides. The query below finds it without them, so the save trims
    // it.
    Segment night = seg(" 夜间 ", QTime(22, 0), QTime(6, 0), "1");
    ASSERT_EQ(SaveSegment(db(), night, true), "");
    EXPECT_EQ(night.code, "0000000001");
    // The end at 06:00 lies before the start at 22:00, so the window is taken to run into the next
    // day and the flag is set.
    EXPECT_EQ(db().scalar("SELECT ioverdate FROM hr_tm_timeuseless WHERE cName = '夜间'").toInt(), 1);
    // From 08:05 to 12:00 is 3 hours 55 minutes, about 3.917 hours, so 3.9 just fits. The early
    // start also shows that the stored time keeps its leading zeros.
    Segment lunch = seg("午休", QTime(8, 5), QTime(12, 0), "3.9");
    ASSERT_EQ(SaveSegment(db(), lunch, true), "");
    EXPECT_EQ(db().scalar("SELECT dTimeBegin || '/' || ioverdate FROM hr_tm_timeuseless WHERE cCode = ?", {lunch.code})
                  .toString(),
              "08:05:00/0");
    Segment third = seg("晚饭", QTime(17, 0), QTime(18, 0), "0.5");
    ASSERT_EQ(SaveSegment(db(), third, true), "");
    // A gap below the highest code stays; the highest deleted is given out again.
    ASSERT_EQ(DeleteSegment(db(), "0000000002"), "");
    // The next code is the highest one plus one, not the first gap: 1 and 3 are left, which gives
    // 4. Once 3 is deleted as well, 1 is the highest and 2 comes next.
    EXPECT_EQ(NextSegmentCode(db()), "0000000004");
    ASSERT_EQ(DeleteSegment(db(), "0000000003"), "");
    EXPECT_EQ(NextSegmentCode(db()), "0000000002");

    // Each case breaks one rule and is otherwise acceptable. The last window runs from 13:00 round
    // to 12:00, which is 23 hours, so a deduction of 24 passes the general limit but not its
    // window.
    struct Case {
        Segment s;
        const char* message;
    } cases[] = {
        {seg(" ", QTime(8, 0), QTime(9, 0), "1"), "名称不能为空！"},
        {seg("夜间", QTime(8, 0), QTime(9, 0), "1"), "该名称已经存在，请重新输入！"},
        {seg("早", QTime(8, 0), QTime(8, 0), "1"), "截止扣除时间不能够等于开始扣除时间，请重新输入！"},
        {seg("早", QTime(8, 0), QTime(9, 0), ""), "扣除时间不能为空！"},
        {seg("早", QTime(8, 0), QTime(9, 0), "0"), "扣除时间必须大于0！"},
        {seg("早", QTime(8, 0), QTime(9, 0), "-1"), "扣除时间必须大于0！"},
        {seg("早", QTime(8, 0), QTime(9, 0), "24.01"), "扣除时间不能大于24！"},
        {seg("早", QTime(8, 0), QTime(9, 0), "1'); DROP TABLE hr_tm_Rule; --"), "扣除时间不是有效的数字，请重新输入！"},
        {seg("早", QTime(8, 0), QTime(9, 0), "."), "扣除时间不是有效的数字，请重新输入！"},
        // The deduction fits its window, overnight ones included.
        {seg("午", QTime(12, 0), QTime(13, 0), "2"), "扣除时间不能大于12:00到13:00的时长，请重新输入！"},
        {seg("午", QTime(12, 0), QTime(13, 0), "1.01"), "扣除时间不能大于12:00到13:00的时长，请重新输入！"},
        {seg("宵", QTime(23, 30), QTime(0, 30), "1.5"), "扣除时间不能大于23:30到00:30的时长，请重新输入！"},
        {seg("宵", QTime(13, 0), QTime(12, 0), "24"), "扣除时间不能大于13:00到12:00的时长，请重新输入！"},
    };
    // The loop variable is a plain reference because SaveSegment() may write the new code into the
    // segment it is given.
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(SaveSegment(db(), c.s, true), QString::fromUtf8(c.message));
    }
    // Only the night segment remains, so none of the refused cases left a row.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_timeuseless").toInt(), 1);
    // A window exactly filled passes, overnight too.
    for (Segment s : {seg("午", QTime(12, 0), QTime(13, 0), "1"), seg("宵", QTime(23, 30), QTime(0, 30), "1"),
                      seg("全", QTime(13, 0), QTime(12, 0), "23"), seg("刻", QTime(12, 0), QTime(12, 20), "0.33")}) {
        // The last segment shows the limit for a length with no exact decimal: 20 minutes are
        // 0.3333 hours, and 0.33 stays below that.
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_EQ(SaveSegment(db(), s, true), "");
        // Each segment is removed at once, so the night segment is again the only one when the
        // next is added.
        ASSERT_EQ(DeleteSegment(db(), s.code), "");
    }
    // The segment being modified may keep its own name.
    night.hoursText = "2";
    // False stands for modifying, and the row with the same code has to be left out of the
    // duplicate test. With true the same name is refused above.
    EXPECT_EQ(SaveSegment(db(), night, false), "");
    // A segment deleted by someone else meanwhile is not written back.
    Segment gone = seg("早", QTime(8, 0), QTime(9, 0), "1");
    // No row has this code, so the update finds nothing to write. It must report that and not
    // insert the segment anew.
    gone.code = "0000000009";
    EXPECT_EQ(SaveSegment(db(), gone, false), "要保存的内容已被其他用户修改或删除，请刷新后重试！");

    db().exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vTimeUseless) VALUES ('01', '班组', '0000000001 ')");
    // The class stores the code with a trailing space, which the comparison has to tolerate.
    // Otherwise a segment in use could be deleted.
    EXPECT_TRUE(SegmentInUse(db(), "0000000001"));
    EXPECT_EQ(DeleteSegment(db(), "0000000001"), "该扣除时间已经被班组引用不能删除");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_timeuseless").toInt(), 1);
}

TEST_F(UnitsRulesTest, DefaultShiftFilterAtTheSpanLimits) {
    // The length is the end minus the start, each moved by its day offset: -1 is the day before, 0
    // the same day, 1 the next. Shift 05 runs from 06:00 the day before to 06:00 and lasts 24
    // hours, so it is left out. Shift 06 lasts 23 hours and is offered.
    struct Shift {
        const char* code;
        // Type 1 is left out whatever its length: shift 04 lasts only nine hours and is still not
        // offered.
        int timeType;
        const char* start;
        int startOver;
        const char* end;
        int endOver;
        bool offered;
    } shifts[] = {
        {"01", 0, "08:00:00", 0, "08:00:00", 1, false}, // exactly a day
        {"02", 0, "08:00:01", 0, "08:00:00", 1, true},  // a second shorter
        {"03", 0, "21:30:00", 0, "06:30:00", 1, true},  // night shift
        {"04", 1, "08:00:00", 0, "17:00:00", 0, false}, // temporary
        {"05", 0, "06:00:00", -1, "06:00:00", 0, false},
        {"06", 0, "23:00:00", -1, "22:00:00", 0, true},
    };
    for (const Shift& s : shifts)
        db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, bTimeType, dStartCTime, bStartOver, "
                  "dEndCTime, bEndOver) VALUES (?, ?, '01', ?, ?, ?, ?, ?)",
                  {s.code, QString("班") + s.code, s.timeType, s.start, s.startOver, s.end, s.endOver});
    // Shift 07 has no times at all. Its length cannot be worked out, so it is not offered, and
    // reading the list must not fail on it.
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, bTimeType) VALUES ('07', '无时间', '01', 0)");
    // The seeded rest shift "_A" is never offered, whatever its times.
    db().exec("UPDATE hr_tm_DutyBasic SET dStartCTime = '08:00:00', bStartOver = 0, dEndCTime = '17:00:00', "
              "bEndOver = 0, bTimeType = 0 WHERE cDutyCode = '_A'");
    QStringList offered;
    for (const ShiftChoice& c : DefaultShiftChoices(db()))
        offered << c.code;
    // The comparison covers the order as well, so the choices have to come in the order of their
    // codes.
    EXPECT_EQ(offered, (QStringList{"02", "03", "06"}));
    // From 21:30 to midnight is 2.5 hours and on to 06:30 another 6.5, which makes 9 hours or
    // 32400 seconds.
    EXPECT_EQ(SwipeSpanSeconds("21:30:00", 0, "06:30:00", 1), 9 * 3600);
    // A missing time gives no value rather than 0, so an unknown length cannot be mistaken for a
    // short shift.
    EXPECT_FALSE(SwipeSpanSeconds("", 0, "06:30:00", 1).has_value());
}

TEST_F(UnitsRulesTest, RuleInputChecksAndDeleteGuards) {
    // The late and quit limits are in minutes, and 1440 is a full day of 24 * 60. That value is
    // accepted, and 1441 and -1 are refused with different messages.
    struct Case {
        const char* code;
        const char* name;
        const char* late;
        const char* quit;
        const char* message;
    } cases[] = {
        {"", "甲", "0", "0", "考勤规则编码没有输入！"},
        {"1", "甲", "0", "0", "考勤规则编码必须为2位！"},
        {"01", " ", "0", "0", "考勤规则名称没有输入！"},
        {"01", "甲", "", "0", "允许迟到时间没有输入！"},
        {"01", "甲", "0", " ", "允许早退时间没有输入！"},
        {"01", "甲", "1441", "0", "允许迟到时间超过了最大值1440！"},
        {"01", "甲", "0", "1441", "允许早退时间超过了最大值1440！"},
        {"01", "甲", "-1", "0", "允许迟到时间必须是0到1440之间的整数！"},
        {"01", "甲", "1440", "0", ""},
        {"01", "甲", "0", "1440", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(CheckRuleInput(c.code, c.name, c.late, c.quit), QString::fromUtf8(c.message));
    }
    // Rule 00 is refused although no person has been given a rule yet, so its protection does not
    // depend on use.
    EXPECT_EQ(DeleteRule(db(), "00"), "默认规则不能删除！");
    db().exec("INSERT INTO hr_tm_Rule (cCode, vName) VALUES ('01', '规则一'), ('02', '规则二')");
    // The person refers to rule 01 by its code in rtbmRule. Rule 02 has no such reference and is
    // there to show that the guard looks at the rule in question.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rtbmRule) VALUES ('P1', '张三', '01')");
    EXPECT_EQ(DeleteRule(db(), "01"), "将要删除的考勤规则已被使用，不能进行删除操作！");
    EXPECT_EQ(DeleteRule(db(), "02"), "");
    // The default rule 00 and the used rule 01 are left, so only the permitted delete removed a
    // row.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Rule").toInt(), 2);
}
