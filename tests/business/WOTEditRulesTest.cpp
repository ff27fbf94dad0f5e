/*
 * Drives the overtime entry rules against a database, from the typed fields through the check to
 * the stored rows. A test fills the person work table, lets the check turn the fields into a
 * request, and hands that request to the save, which reads the persons from the same table and
 * empties it on success. Modifying goes another way: a stored record is loaded into a request,
 * changed and written back under its key. The later tests put other data in place between check
 * and save, or fill a day or month almost to its limit, since the save tests windows and totals
 * again.
 */
#include "WOTFixture.h"
#include "categories/CategoryStore.h"
#include "daily/DayComputationRun.h"
#include "daily/DayCorrection.h"
#include "monthly/MonthAggregation.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "scheduling/ScheduleStore.h"
#include "support/OtherClerk.h"
#include <functional>

using namespace korva;
using business::WOTEditFields;
using business::WOTEditRequest;
using business::WOTField;

class WOTEditRulesTest : public test::WOTFixture {
protected:
    // The request carries the name of the person table, not the persons, so whatever setPersons
    // put there last is what the check and the save work on.
    WOTEditRequest newEntry(int type) {
        WOTEditRequest r;
        r.strTable = m_table;
        r.iComputeType = short(type);
        return r;
    }
    // A type that sums its time, as the category screen makes it: a day item numeric(7,4) and a
    // month item numeric(8,4), OptSumErrandTime02 both.
    void addHolidayType() {
        // The code 02 is the suffix of the columns OptSumErrandTime02 and the vJbCode of the
        // records that the two tests of totals read back.
        categories::CategoryEdit type;
        type.kind = categories::KindOverTime;
        type.code = "02";
        type.name = "节日加班";
        type.sumTime = true;
        type.captions = categories::defaultCaptions(categories::KindOverTime, false, type.name);
        // A failed ASSERT leaves only this helper, so callers test HasFatalFailure() before they
        // go on.
        const categories::Outcome added = categories::SaveCategory(type);
        ASSERT_TRUE(added.ok) << added.message.toStdString();
    }
    // 加班登记 of type 1 for P1: 99.99 h of 节日加班 on a day of March.
    business::WOTSaveResult enterHoliday(int day) {
        // The persons are set anew on each call because a successful save empties the table;
        // without this a second entry would write nothing and still report ok.
        setPersons({"P1"});
        WOTEditRequest r = newEntry(1);
        WOTEditFields f;
        f.persons = "张三";
        f.hours = "99.99";
        f.date = QDate(2026, 3, day);
        f.typeName = "节日加班";
        // The check must accept even where the caller expects a refusal, which shows that the
        // limits on day and month totals are applied by the save and not by the check.
        EXPECT_TRUE(business::CheckWOTEntry(db(), r, f, nullptr).accepted());
        return business::SaveWOTEntry(db(), r);
    }
    // The Count of P1 over some days of March, then the month of March: both succeed.
    void countAndCollect(int from, int to) {
        // The Count and the month share this table of one person, so rows of other persons stay
        // out of both runs.
        const QString persons = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(persons), {"P1"});
        daily::DayRunRequest run;
        run.personTable = persons;
        run.from = QDate(2026, 3, from);
        run.to = QDate(2026, 3, to);
        const daily::DayRunResult computed = daily::RunDayComputation(db(), run);
        ASSERT_TRUE(computed.ok()) << computed.messages().join(" | ").toStdString();
        // The month always spans the whole of March, however few days were counted before; year
        // and period are the values under which the tests look up the hr_tm_MonthResult row.
        monthly::MonthAggregationRequest m;
        m.from = QDate(2026, 3, 1);
        m.to = QDate(2026, 3, 31);
        m.year = "2026";
        m.period = "3";
        m.personTable = persons;
        const monthly::MonthAggregationResult aggregated = monthly::CollectMonthResult(db(), m);
        ASSERT_TRUE(aggregated.ok()) << aggregated.message().toStdString();
    }
    // A type 2 evening entry 18:00-20:00 on 20 March for 张三.
    static WOTEditFields evening() {
        // A valid baseline that tests alter field by field. The window equals the on and off
        // times, and 20 March has no shift of 张三 in the fixture, so a refusal comes from what the
        // test changed. The blanks around the reason are there to be trimmed.
        WOTEditFields f;
        f.persons = "张三";
        f.hours = "2";
        f.date = QDate(2026, 3, 20);
        f.typeName = "平时加班";
        f.reason = " 赶工 ";
        f.scTime = f.onTime = QTime(18, 0);
        f.ecTime = f.offTime = QTime(20, 0);
        f.onOffset = f.offOffset = "当天";
        f.delay = "5";
        f.leaveEarly = "10";
        f.card0 = "1";
        f.card1 = "0.5";
        return f;
    }
};

TEST_F(WOTEditRulesTest, ChecksInOrder) {
    setPersons({"P1"});
    // Each case starts from evening() and changes what its name tells. Blank text counts as empty,
    // and the limits come in pairs around the boundary: 99.99 hours pass while 99.991 do not, a
    // delay of 1440 passes while 1441 does not.
    struct Case {
        const char* name;
        int type;
        std::function<void(WOTEditFields&)> change;
        const char* message; // "" accepted
        WOTField focus;
        bool minimum = false; // time unit 4 with a minimum of 30 minutes
    } cases[] = {
        {"no persons", 2, [](auto& f) { f.persons = " "; }, "请选择人员！", WOTField::Persons},
        {"no hours", 2, [](auto& f) { f.hours = " "; }, "加班时间不能为空！", WOTField::Hours},
        {"hours no number", 2, [](auto& f) { f.hours = "abc"; }, "加班时间必须是数字！", WOTField::Hours},
        {"hours 0", 2, [](auto& f) { f.hours = "0"; }, "加班时间必须大于０！", WOTField::Hours},
        {"hours 100", 2, [](auto& f) { f.hours = "100"; }, "加班时间不能大于99.99！", WOTField::Hours},
        {"hours 99.991", 2, [](auto& f) { f.hours = "99.991"; }, "加班时间不能大于99.99！", WOTField::Hours},
        {"hours 99.99", 2, [](auto& f) { f.hours = "99.99"; }, "", WOTField::None},
        {"type 4 takes 0 hours", 4, [](auto& f) { f.hours = "0"; }, "", WOTField::None},
        {"minimum 0.5 h", 2, [](auto& f) { f.hours = "0.5"; }, "", WOTField::None, true},
        {"minimum 0.4 h", 2, [](auto& f) { f.hours = "0.4"; }, "加班时间不能小于30分钟！", WOTField::Hours, true},
        {"no type", 2, [](auto& f) { f.typeName = ""; }, "加班类别不能为空！", WOTField::Type},
        {"window empty", 2, [](auto& f) { f.ecTime = QTime(18, 0); },
         "加班开始刷卡时间必须早于加班截止刷卡时间！", WOTField::WindowBegin},
        {"window 1440 minutes", 2,
         [](auto& f) {
             // From 08:00 to 08:00 of the next day is 24 * 60 = 1440 minutes, the longest window
             // accepted.
             f.scTime = f.ecTime = QTime(8, 0);
             f.offOffset = "后一天";
         },
         "", WOTField::None},
        {"window 1441 minutes", 2,
         [](auto& f) {
             // One minute more, 08:00 to 08:01 of the next day, makes 1441 and is refused.
             f.scTime = QTime(8, 0);
             f.ecTime = QTime(8, 1);
             f.offOffset = "后一天";
         },
         "刷卡时段不能超过24个小时！", WOTField::WindowBegin},
        {"type 3 on after off", 3,
         [](auto& f) {
             // The window 18:00-21:00 is in order and holds both times, so the only thing left to
             // refuse is that on (20:00) comes after off (19:00).
             f.scTime = QTime(18, 0);
             f.ecTime = QTime(21, 0);
             f.onTime = QTime(20, 0);
             f.offTime = QTime(19, 0);
         },
         "加班上班时间必须早于加班下班时间！", WOTField::OnTime},
        {"type 3 passes", 3,
         [](auto& f) {
             // On and off times may coincide with the ends of the window.
             f.scTime = QTime(18, 0);
             f.ecTime = QTime(21, 0);
             f.onTime = QTime(18, 0);
             f.offTime = QTime(21, 0);
         },
         "", WOTField::None},
        {"delay empty", 3, [](auto& f) { f.delay = ""; }, "允许加班迟到时间不能为空！",
         WOTField::Delay},
        {"delay 1441", 3, [](auto& f) { f.delay = "1441"; },
         "允许加班迟到时间不能大于1440！", WOTField::Delay},
        {"delay 1440", 3, [](auto& f) { f.delay = "1440"; }, "", WOTField::None},
        {"early no number", 3, [](auto& f) { f.leaveEarly = "x"; },
         "允许加班早退时间必须是数字！", WOTField::LeaveEarly},
        {"no swipe 24.01", 3, [](auto& f) { f.card0 = "24.01"; },
         "零刷卡所扣加班时间不能大于24！", WOTField::Card0},
        {"one swipe 24", 3, [](auto& f) { f.card1 = "24"; }, "", WOTField::None},
        {"sealed date", 2, [](auto& f) { f.date = QDate(2026, 2, 10); },
         "加班业务时间已经封存，无法完成操作！", WOTField::Date},
        {"type 1 on a sealed date", 1, [](auto& f) { f.date = QDate(2026, 2, 10); }, "", WOTField::None},
        {"ends where the shift window begins", 2,
         [](auto& f) {
             // The entry's window ends at 07:30, the minute at which the swipe window of the shift
             // begins. Touching ends count as a conflict, so the comparison has to include
             // equality.
             f.date = QDate(2026, 3, 10);
             f.scTime = QTime(6, 0);
             f.ecTime = QTime(7, 30);
         },
         "与已存在的班次业务信息有冲突！", WOTField::None},
        {"after the shift window", 2,
         [](auto& f) {
             // One minute after the shift window ends at 17:30 the entry is free; with the
             // touching rule, 17:30 itself would not be.
             f.date = QDate(2026, 3, 10);
             f.scTime = QTime(17, 31);
         },
         "", WOTField::None},
        {"window begin on the day before reaches the shift", 3,
         [](auto& f) {
             // 17:00 before the on time 08:00: the window begins on 9 March 17:00 and runs
             // into the shift of the 10th.
             f.date = QDate(2026, 3, 10);
             // From 17:00 on the 9th to 09:00 on the 10th is 16 hours, within the 24 hour limit,
             // so the entry gets as far as the conflict test.
             f.scTime = QTime(17, 0);
             f.onTime = QTime(8, 0);
             f.offTime = QTime(9, 0);
             f.ecTime = QTime(9, 0);
         },
         "与已存在的班次业务信息有冲突！", WOTField::None},
        {"a rest day", 2, [](auto& f) { f.date = QDate(2026, 3, 11); }, "", WOTField::None},
        {"a day without shift", 2, [](auto& f) { f.date = QDate(2026, 3, 12), f.scTime = QTime(9, 0); }, "",
         WOTField::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, so that the minimum of one case does not carry over to the next. 30
        // minutes are 0.5 h, which passes; 0.4 h are 24 minutes and are refused.
        db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = ?, nMinValue = 30 WHERE iCode = 4", {c.minimum ? 1 : 0});
        WOTEditRequest r = newEntry(c.type);
        WOTEditFields f = evening();
        // The change comes after the baseline is complete and before the check, so it overrides
        // just the fields it names.
        c.change(f);
        const business::WOTVerdict v = business::CheckWOTEntry(db(), r, f, nullptr);
        EXPECT_EQ(v.message, QString::fromUtf8(c.message));
        EXPECT_EQ(v.focus, c.focus);
        // The check reports its outcome twice, in the verdict and in the request's blnOkPress, and
        // the two have to agree.
        EXPECT_EQ(r.blnOkPress, v.accepted());
    }
}

// Follows the typed fields into the request, where the type decides which of the four times are
// taken over from the dialog.
TEST_F(WOTEditRulesTest, AcceptedEntryCarriesTheFieldsByType) {
    setPersons({"P1"});
    WOTEditRequest r = newEntry(3);
    r.dblRest = 0;
    WOTEditFields f = evening();
    f.scTime = QTime(19, 30); // after the on time: the window begins the day before
    f.onTime = QTime(18, 0);
    f.offTime = f.ecTime = QTime(19, 0);
    ASSERT_TRUE(business::CheckWOTEntry(db(), r, f, nullptr).accepted());
    // The request holds the date as text with slashes and the times as text with seconds;
    // LoadWOTRecord gives the same date form.
    EXPECT_EQ(r.strDate, "2026/03/20");
    EXPECT_EQ(r.strReason, "赶工");
    EXPECT_EQ(r.strOnTime, "18:00:00");
    EXPECT_EQ(r.strSCTime, "19:30:00");
    EXPECT_DOUBLE_EQ(r.dbl1Card, 0.5);
    const business::WOTWindow w = business::EntryWindow(r);
    // The window runs from 19:30 on 19 March to 19:00 on 20 March, 23 hours and 30 minutes, that
    // is 82800 + 1800 = 84600 seconds.
    EXPECT_EQ(w.end - w.begin, 23 * 3600 + 1800);

    // Types 2, 4, 5 take the window's times as on and off.
    WOTEditRequest r2 = newEntry(5);
    f = evening();
    // An on time outside the window would show in the request if type 5 took it; the 18:00:00
    // below is the window's begin.
    f.onTime = QTime(1, 0);
    ASSERT_TRUE(business::CheckWOTEntry(db(), r2, f, nullptr).accepted());
    EXPECT_EQ(r2.strOnTime, "18:00:00");
    EXPECT_EQ(r2.strOffTime, "20:00:00");
    // Type 1 keeps the times it had.
    WOTEditRequest r1 = newEntry(1);
    // Differs from the 18:00 of evening(), so a copied time would be noticed.
    r1.strSCTime = "07:00:00";
    ASSERT_TRUE(business::CheckWOTEntry(db(), r1, evening(), nullptr).accepted());
    EXPECT_EQ(r1.strSCTime, "07:00:00");
}

TEST_F(WOTEditRulesTest, OtherOvertimeConflictsButNotItself) {
    // 李四's type 4 record of 1 April: window 31 March 08:00 to 1 April 09:00.
    const qlonglong own = keyOf("P2", "2026-04-01");
    setPersons({"P2"});
    WOTEditFields f = evening();
    // 18:00-20:00 on 31 March lies within 李四's window although the record is dated 1 April. The
    // conflict search therefore has to compare windows and not the dates of the records.
    f.date = QDate(2026, 3, 31);
    WOTEditRequest r = newEntry(2);
    EXPECT_EQ(business::CheckWOTEntry(db(), r, f, nullptr).message, "与已存在的加班业务信息有冲突！");
    setPersons({"P1"});
    // A fresh request, because the check writes into the one it is given. The fields stay the
    // same, so the person alone turns the refusal into acceptance.
    r = newEntry(2);
    EXPECT_TRUE(business::CheckWOTEntry(db(), r, f, nullptr).accepted());
    // The record being modified is left out; another person's is not in the way anyway.
    WOTEditRequest m;
    // For a modification the person comes from cPsn_Num and no table is named; the P1 still in the
    // work table plays no part.
    m.blnNew = false;
    m.iComputeType = 4;
    m.cPsn_Num = "P2";
    m.strRecordID = QString::number(own);
    // Type 4 accepts 0 hours. The window 08:00-09:00 on 1 April falls inside the stored one, so it
    // passes only because the record with this key is skipped.
    f.hours = "0";
    f.date = QDate(2026, 4, 1);
    f.scTime = QTime(8, 0);
    f.ecTime = QTime(9, 0);
    EXPECT_TRUE(business::CheckWOTEntry(db(), m, f, nullptr).accepted());
    // With a key that does not name the stored record the same fields conflict, which ties the
    // exclusion to strRecordID and not to person or date.
    m.strRecordID = "0";
    EXPECT_EQ(business::CheckWOTEntry(db(), m, f, nullptr).message, "与已存在的加班业务信息有冲突！");
}

TEST_F(WOTEditRulesTest, SurplusDayWithinOneDayOfTheSwipes) {
    setPersons({"P1"});
    test::ScriptedDayResultWindow window;
    // The day of the surplus swipes, from which the distance of the entered date is measured.
    window.datUnwantedDay = QDate(2026, 3, 20);
    struct Case {
        int days;
        // With the 20th as the day of the swipes, the 19th and 21st are accepted and the 18th and
        // 22nd refused.
        bool accepted;
    } cases[] = {{-1, true}, {1, true}, {2, false}, {-2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // Set again for each case because an accepted check clears it; otherwise the refused cases
        // could not show that they leave it alone.
        window.blnSucceedOV = true;
        WOTEditRequest r = newEntry(3);
        r.blnShowNeed = false;
        r.iFromFlag = 8;
        WOTEditFields f = evening();
        f.date = window.datUnwantedDay.addDays(c.days);
        const business::WOTVerdict v = business::CheckWOTEntry(db(), r, f, &window);
        EXPECT_EQ(v.accepted(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(v.message, "补加班的日期只能在对于刷卡的前后各一天的范围之内！");
        }
        EXPECT_EQ(r.blnOkPress, c.accepted);
        // The check writes back to the window only on acceptance: the flag becomes false then and
        // stays true after a refusal.
        EXPECT_EQ(window.blnSucceedOV, !c.accepted);
    }
}

TEST_F(WOTEditRulesTest, SaveWritesOneRecordPerPersonAndEmptiesTheTable) {
    // The third code holds a quote and a LIKE wildcard. Its record is looked up below by exactly
    // this code, so it has to pass through the save unaltered.
    setPersons({"P1", "P2", "P3'%"});
    const int before = overtimeRows();
    WOTEditRequest r = newEntry(3);
    WOTEditFields f = evening();
    f.date = QDate(2026, 3, 25);
    // Half an hour after the window begins, so that dDutyTime and dBeginTime hold different values
    // and a mix-up of the two columns would show.
    f.onTime = QTime(18, 30);
    ASSERT_TRUE(business::CheckWOTEntry(db(), r, f, nullptr).accepted());
    const business::WOTSaveResult s = business::SaveWOTEntry(db(), r);
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    EXPECT_EQ(s.persons, 3);
    EXPECT_EQ(overtimeRows(), before + 3);
    // Emptying the table is part of a successful save, so repeating the save with the same request
    // cannot write the persons twice.
    EXPECT_EQ(persons(), 0);
    const auto rs = db().query("SELECT vJbCode, nManHours, nOverTimeHours, dDutyTime, dOffTime, dBeginTime, dEndTime, "
                               "nMaxDelay, nAbsent1, nRestTime, vReason FROM hr_tm_OverTimeResult "
                               "WHERE cPsn_Num = ? AND dJbDate = '2026-03-25'",
                               {"P3'%"});
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.at(0, 0).toString(), "01");
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 2);
    // For a new type 3 entry the typed 2 hours go to nManHours, while nOverTimeHours starts at 0.
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 0);
    EXPECT_EQ(rs.at(0, 3).toString(), "18:30:00");
    EXPECT_EQ(rs.at(0, 4).toString(), "20:00:00");
    EXPECT_EQ(rs.at(0, 5).toString(), "18:00:00");
    EXPECT_EQ(rs.at(0, 6).toString(), "20:00:00");
    EXPECT_DOUBLE_EQ(rs.at(0, 7).toDouble(), 5);
    EXPECT_DOUBLE_EQ(rs.at(0, 8).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(rs.at(0, 9).toDouble(), 0);
    EXPECT_EQ(rs.at(0, 10).toString(), "赶工");

    // An empty table writes nothing; a type that went away refuses and keeps the persons.
    EXPECT_TRUE(business::SaveWOTEntry(db(), r).ok);
    EXPECT_EQ(overtimeRows(), before + 3);
    setPersons({"P1"});
    // The request is changed after its check, so the save has to look the type up itself.
    r.strTypeName = "不存在";
    const business::WOTSaveResult gone = business::SaveWOTEntry(db(), r);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.message, "加班类别“不存在”不存在！");
    EXPECT_EQ(persons(), 1);
}

TEST_F(WOTEditRulesTest, ModifyWritesTheColumnsOfItsType) {
    const qlonglong late = keyOf("P2", "2026-03-31"); // type 6, 0.5 h
    const qlonglong swipes = keyOf("P2", "2026-04-01"); // type 4
    const qlonglong plain = keyOf("P1", "2026-03-07");  // type 1, 2 h
    // Gives the record values that the modification does not touch, so that a save which rewrote
    // the whole row would be seen to lose them.
    db().exec("UPDATE hr_tm_OverTimeResult SET nSubOVTime = 0.25, vCardTime = '2026-03-31 21:10:00', "
              "nOverTimeHours = 1.5 WHERE uRecordID = ?",
              {late});
    // Computed hours on a type 4 record, which neither the load may offer for editing nor the save
    // overwrite.
    db().exec("UPDATE hr_tm_OverTimeResult SET nOverTimeHours = 1.75 WHERE uRecordID = ?", {swipes});

    WOTEditRequest r;
    ASSERT_TRUE(business::LoadWOTRecord(db(), QString::number(late), r));
    EXPECT_EQ(r.iComputeType, 6);
    // The hours of a type 6 record are loaded from nOverTimeHours, set to 1.5 just above, and go
    // back to the same column.
    EXPECT_DOUBLE_EQ(r.dblTime, 1.5);
    EXPECT_EQ(r.strDate, "2026/03/31");
    EXPECT_EQ(r.strTypeName, "平时加班");
    EXPECT_EQ(r.cPsn_Num, "P2");
    r.dblTime = 2;
    r.strMem = "改";
    ASSERT_TRUE(business::SaveWOTModify(db(), QString::number(late), r).ok);
    auto rs = db().query("SELECT nManHours, nOverTimeHours, nSubOVTime, vCardTime, vRemark, iComputeType "
                         "FROM hr_tm_OverTimeResult WHERE uRecordID = ?",
                         {late});
    EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 2);
    // The values put there before the load survive, since a type 6 modification leaves nSubOVTime
    // and vCardTime out of its update.
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 0.25);
    EXPECT_TRUE(rs.at(0, 3).toString().startsWith("2026-03-31"));
    EXPECT_EQ(rs.at(0, 4).toString(), "改");
    EXPECT_EQ(rs.at(0, 5).toInt(), 6);

    WOTEditRequest s;
    ASSERT_TRUE(business::LoadWOTRecord(db(), QString::number(swipes), s));
    // Stays 0 in spite of the 1.75 in nOverTimeHours.
    EXPECT_DOUBLE_EQ(s.dblTime, 0);
    EXPECT_EQ(s.intKua1, -1);
    // Changes the window's end only; for type 4 the save writes it to dOffTime as well as to
    // dEndTime.
    s.strECTime = "10:00:00";
    ASSERT_TRUE(business::SaveWOTModify(db(), QString::number(swipes), s).ok);
    rs = db().query("SELECT nManHours, nOverTimeHours, dEndTime, dOffTime FROM hr_tm_OverTimeResult WHERE uRecordID = ?",
                    {swipes});
    EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 1.75); // the computed hours stay
    EXPECT_EQ(rs.at(0, 2).toString(), "10:00:00");
    EXPECT_EQ(rs.at(0, 3).toString(), "10:00:00");

    WOTEditRequest p;
    ASSERT_TRUE(business::LoadWOTRecord(db(), QString::number(plain), p));
    // For type 1 the entered hours are also the resulting hours, so both columns must become 3.
    p.dblTime = 3;
    ASSERT_TRUE(business::SaveWOTModify(db(), QString::number(plain), p).ok);
    rs = db().query("SELECT nManHours, nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {plain});
    EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), 3);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 3);

    // A type that went away refuses; a record deleted meanwhile is not found.
    p.strTypeName = "不存在";
    EXPECT_EQ(business::SaveWOTModify(db(), QString::number(plain), p).failure,
              business::WriteResult::Failure::BadInput);
    // The known type is put back so that the next failure comes from the deleted record and not
    // from the type.
    p.strTypeName = "平时加班";
    db().exec("DELETE FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {plain});
    EXPECT_EQ(business::SaveWOTModify(db(), QString::number(plain), p).failure,
              business::WriteResult::Failure::NotFound);
    EXPECT_FALSE(business::LoadWOTRecord(db(), QString::number(plain), p));
}

// Another clerk saves an overtime window of the same person after this clerk's check: the save,
// new entry or modify, tests the window again and writes nothing.
TEST_F(WOTEditRulesTest, AWindowSavedMeanwhileIsTestedAtTheSave) {
    // Uses a connection of its own, so the row comes from outside the session under test. The
    // ASSERT inside leaves only the lambda, which is why the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    const auto committedMeanwhile = [&](const char* psn, const char* date, const char* begin, const char* end) {
        platform::Connection other;
        ASSERT_TRUE(other.open(db().connectionString()));
        other.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                   "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES "
                   "(?, ?, '01', 2, 1, 1, ?, 0, ?, 0, ?, ?)",
                   {psn, date, begin, end, begin, end});
    };
    setPersons({"P1"});
    WOTEditRequest r = newEntry(2);
    ASSERT_TRUE(business::CheckWOTEntry(db(), r, evening(), nullptr).accepted());
    // 19:00-20:30 overlaps the accepted 18:00-20:00, and it arrives when the check has already
    // passed.
    ASSERT_NO_FATAL_FAILURE(committedMeanwhile("P1", "2026-03-20", "19:00:00", "20:30:00"));
    // Counted after the other clerk's row is in, so any difference later is due to the save alone.
    const int before = overtimeRows();
    const business::WOTSaveResult s = business::SaveWOTEntry(db(), r);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, "与已存在的加班业务信息有冲突！");
    EXPECT_EQ(overtimeRows(), before);
    EXPECT_EQ(persons(), 1) << "the persons stay for another try";

    // 李四's type 4 record of 1 April (window 31 March 08:00 to 1 April 09:00) to end at 10:00.
    const qlonglong swipes = keyOf("P2", "2026-04-01");
    WOTEditRequest m;
    ASSERT_TRUE(business::LoadWOTRecord(db(), QString::number(swipes), m));
    m.blnNew = false;
    // The new end at 10:00 reaches into the other clerk's 09:30-10:30; the stored end at 09:00
    // would not.
    m.strECTime = "10:00:00";
    ASSERT_NO_FATAL_FAILURE(committedMeanwhile("P2", "2026-04-01", "09:30:00", "10:30:00"));
    const business::WriteResult w = business::SaveWOTModify(db(), QString::number(swipes), m);
    EXPECT_EQ(w.failure, business::WriteResult::Failure::Overlap);
    EXPECT_EQ(w.message, "与已存在的加班业务信息有冲突！");
    // The old end is still stored, so the refused modification left the row as it was.
    EXPECT_EQ(db().scalar("SELECT dEndTime FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {swipes}).toString(),
              "09:00:00");
}

// A schedule save, not yet committed, lays a day shift 07:30-17:30 (swipe window) for 张三 on
// 20 March; the overtime entry 09:00-12:00 accepted before it waits for it and refuses.
TEST_F(WOTEditRulesTest, AShiftLaidMeanwhileIsTestedAtTheSave) {
    setPersons({"P1"});
    WOTEditRequest r = newEntry(2);
    WOTEditFields f = evening();
    // 09:00-12:00 is free at the time of the check and lies wholly inside the 07:30-17:30 that is
    // laid afterwards.
    f.scTime = f.onTime = QTime(9, 0);
    f.ecTime = f.offTime = QTime(12, 0);
    f.hours = "3";
    ASSERT_TRUE(business::CheckWOTEntry(db(), r, f, nullptr).accepted());
    const int before = overtimeRows();
    // Declared outside the block so that the result is still there once the other clerk has gone.
    business::WOTSaveResult s;
    {
        test::OtherClerk other(db().connectionString(), [](platform::Connection& o) {
            // Taken before the insert, as a schedule save does; the overtime save has to respect
            // the same lock, or it would test against a schedule without the uncommitted shift.
            scheduling::LockScheduleWriters(o);
            o.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('P1', '2026-03-20', "
                   "'D1')");
        });
        // The other clerk must have its lock and row in place before the save starts, otherwise
        // the save could pass ahead of the shift.
        ASSERT_TRUE(other.ran());
        s = business::SaveWOTEntry(db(), r);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, "与已存在的班次业务信息有冲突！");
    EXPECT_EQ(overtimeRows(), before);
}

// 加班登记 at the dialog's maximum, many a day: a record is refused at the save, with the field
// named, once the hours of its day would be more than the type's day item holds, or those of the
// attendance period more than its month item holds; nothing of it is written. What was taken
// the Count computes and the month aggregates.
TEST_F(WOTEditRulesTest, HoursTheDayOrTheMonthCannotAddUpAreRefusedAtTheSave) {
    addHolidayType();
    if (HasFatalFailure())
        return;
    // Stored before: nine records of 99.99 on the 20th, four a day on 22 other days and two on
    // the 2nd; each of those days has a row.
    std::vector<QVariantList> records;
    // Builds rows at the maximum of 99.99 h each, to be written in bulk without going through
    // check or save.
    auto stored = [&](int day, int count) {
        for (int i = 0; i < count; ++i)
            records.push_back({"P1", platform::bindDate(QDate(2026, 3, day)), "02", 1, 99.99, 99.99});
    };
    stored(20, 9);
    stored(2, 2);
    // The 20th has its nine already, and the 21st stays empty so that an entry there can meet only
    // the month's limit. 22 days of four make 88 records, with the 9 and 2 before them 99, or
    // 9899.01 h.
    for (int day = 3; day <= 26; ++day)
        if (day != 20 && day != 21)
            stored(day, 4);
    platform::BatchWriter::write(db(), "hr_tm_OverTimeResult",
                                 {"cPsn_Num", "dJbDate", "vJbCode", "iComputeType", "nManHours", "nOverTimeHours"},
                                 records);
    // Adds a day row only where none exists, so the fixture's rows of 10 to 12 March keep their
    // shift codes.
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) SELECT ?, d.dDutyDate, ? FROM "
              "(SELECT DISTINCT dJbDate AS dDutyDate FROM hr_tm_OverTimeResult WHERE cPsn_Num = ? AND vJbCode = ?) d "
              "WHERE NOT EXISTS (SELECT 1 FROM hr_tm_DayResult x WHERE x.cPsn_Num = ? AND x.dDutyDate = d.dDutyDate)",
              {"P1", "_A", "P1", "02", "P1"});
    auto enter = [&](int day) { return enterHoliday(day); };
    auto count = [&] { return db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult WHERE vJbCode = '02'").toInt(); };

    // The tenth of the 20th makes 999.9 h, which the day item holds (9999.0 h in the period).
    const business::WOTSaveResult tenth = enter(20);
    ASSERT_TRUE(tenth.ok) << tenth.message.toStdString();
    const int taken = count();
    // Eleven records are 11 * 99.99 = 1099.89 h, more than the 999.9999 that numeric(7,4) holds.
    // The month would be exceeded too, but the message names the day.
    const business::WOTSaveResult eleventh = enter(20);
    EXPECT_FALSE(eleventh.ok);
    EXPECT_EQ(eleventh.message.toStdString(),
              "人员 P1：2026-03-20的节日加班时间合计将为1099.8900，超出了该字段的范围！");
    // The 21st would hold just 99.99 h, so its day is no obstacle. The period would reach 101 *
    // 99.99 = 10098.99 h, above the 9999.9999 of numeric(8,4).
    const business::WOTSaveResult month = enter(21);
    EXPECT_FALSE(month.ok);
    EXPECT_EQ(month.message.toStdString(),
              "人员 P1：2026年第3期的节日加班时间合计将为10098.9900，超出了月结果中该字段的范围！");
    EXPECT_EQ(count(), taken);

    countAndCollect(1, 31);
    if (HasFatalFailure())
        return;
    EXPECT_DOUBLE_EQ(db().scalar("SELECT OptSumErrandTime02 FROM hr_tm_DayResult WHERE cPsn_Num = 'P1' AND "
                                 "dDutyDate = '2026-03-20'")
                         .toDouble(),
                     999.9);
    // 100 * 99.99 = 9999.0, compared with a small tolerance because the value passes through a
    // double.
    EXPECT_NEAR(db().scalar("SELECT OptSumErrandTime02 FROM hr_tm_MonthResult WHERE cPsn_Num = 'P1' AND cYear = "
                            "'2026' AND cMonth = '3'")
                    .toDouble(),
                9999.0, 1e-6);
}

// A day save and 加班登记 test one total of the month item: the day rows of the period, a day with
// overtime holding at least the hours the Count will feed into it. In either order the entry that
// would make the period's total too large is refused with the person, period and field named and
// writes nothing; the Count of the overtime day and the month then go through.
TEST_F(WOTEditRulesTest, DaySavesAndOvertimeEntriesTestTheOneMonthTotalInEitherOrder) {
    addHolidayType();
    if (HasFatalFailure())
        return;
    // Every day used below needs its row, both for the day saves and for the Count; existing rows
    // are kept.
    for (int day = 1; day <= 20; ++day)
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) SELECT ?, ?, ? WHERE NOT EXISTS "
                  "(SELECT 1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?)",
                  {"P1", platform::bindDate(QDate(2026, 3, day)), "_A", "P1", platform::bindDate(QDate(2026, 3, day))});
    auto saveDay = [&](int day, const char* value) {
        return daily::SaveDayResults(db(), {{"OptSumErrandTime02", 4}},
                                     {{"P1", QDate(2026, 3, day), {QString::fromLatin1(value)}}});
    };
    // 999.9 on the 1st to the 9th, and one more day.
    auto daySaves = [&](int lastDay, const char* lastValue) -> QString {
        // Nine days of 999.9 make 8999.1 h before the tenth save. The number in the text counts
        // the saves and not the calendar day, so a refusal on the 20th would still read "day 10".
        // The first refusal ends the loop.
        for (int day = 1; day <= 10; ++day)
            if (const daily::CorrectionSave s = saveDay(day < 10 ? day : lastDay, day < 10 ? "999.9" : lastValue); !s.ok)
                return QStringLiteral("day %1: ").arg(day) + s.message;
        return {};
    };
    auto overtime = [&]() -> QString {
        // Up to ten entries of 99.99 h on the 20th, 999.9 h together, which the day item can just
        // hold. Hence a refusal here can only come from the month.
        for (int k = 1; k <= 10; ++k)
            if (const business::WOTSaveResult s = enterHoliday(20); !s.ok)
                return QStringLiteral("entry %1: ").arg(k) + s.message;
        return {};
    };
    // Day saves first: 8999.1 + 500 + 5 * 99.99 = 9999.05 fits, and a sixth entry would make
    // 10099.04. Overtime first: 999.9 + 8999.1 = 9999.0 fits, and 500 more would make 10499.0. In
    // the last case the 20th counts with the larger of its saved value and its overtime, not with
    // their sum, so all ten entries pass at 9999.0.
    const struct Case {
        const char* name;
        bool overtimeFirst;
        int lastDay;
        const char* lastValue;
        const char* refused; // the entry of the second half that is refused
        double month;        // what the month adds up afterwards
    } cases[] = {
        {"day corrections, then overtime", false, 10, "500",
         "entry 6: 人员 P1：2026年第3期的节日加班时间合计将为10099.0400，超出了月结果中该字段的范围！", 9999.05},
        {"overtime, then day corrections", true, 10, "500",
         "day 10: 人员 P1：2026年第3期的节日加班时间合计将为10499.0000，超出了月结果中该字段的范围！", 9999.0},
        // The overtime day holds 999.9 already, which its hours never pass.
        {"a corrected overtime day, then overtime", false, 20, "999.9", "", 9999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        db().exec("DELETE FROM hr_tm_MonthResult");
        // Clears the item but keeps the day rows, which the next case needs again.
        db().exec("UPDATE hr_tm_DayResult SET OptSumErrandTime02 = NULL");
        const QString first = c.overtimeFirst ? overtime() : daySaves(c.lastDay, c.lastValue);
        // The first half has to go through completely, or the refusal of the second half would not
        // be measured against the intended total.
        ASSERT_EQ(first.toStdString(), "");
        EXPECT_EQ((c.overtimeFirst ? daySaves(c.lastDay, c.lastValue) : overtime()).toStdString(), c.refused);
        // Only the overtime day is counted, so the values saved on the other days reach the month
        // as they were entered.
        countAndCollect(20, 20);
        if (HasFatalFailure())
            return;
        EXPECT_NEAR(db().scalar("SELECT OptSumErrandTime02 FROM hr_tm_MonthResult WHERE cPsn_Num = 'P1' AND "
                                "cYear = '2026' AND cMonth = '3'")
                        .toDouble(),
                    c.month, 1e-6);
    }
}
