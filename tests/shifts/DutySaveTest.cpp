/*
 * Saves, changes and copies shift classes against a real test database and checks both what the
 * user is told and what is stored. Most tests start from dayShift(), alter one thing, call
 * SaveDuty or CopyShiftByReference, then compare the collected prompts and count rows. Forced
 * trigger failures show that a shift row, its periods and its union window are stored together or
 * not at all. The prompts pile up in m_msg, so a test clears them before the step whose messages
 * it compares.
 */
#include "shifts/DutySave.h"
#include "shifts/ShiftReference.h"
#include "shifts/ShiftStore.h"
#include "shifts/tbmSelectAddType.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/DateBinding.h"
#include <QLineEdit>
#include "support/KorvaFixture.h"
#include "shifts/ShiftTestTimes.h"
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

using namespace korva::shifts;

namespace {

// An index of 1 puts the time on the duty date and 2 on the day after. The swipe times have no
// index; their day follows from the on and off times. The lateness and early-leave values differ
// on purpose (30 and 0.5 against 20 and 0.75), so swapped columns would show.
PeriodInput frame(const char* on, int onIndex, const char* off, int offIndex, const char* begin, const char* end) {
    PeriodInput p;
    p.onTime = t(on);
    p.onIndex = onIndex;
    p.offTime = t(off);
    p.offIndex = offIndex;
    p.swipeBegin = t(begin);
    p.swipeEnd = t(end);
    p.noSwipe = "1";
    p.oneSwipe = "0.5";
    p.maxLate = "30";
    p.lateTime = "0.5";
    p.maxQuit = "20";
    p.quitTime = "0.75";
    return p;
}

// A valid shift that the cases bend one field at a time. Its swipe windows, 07:00 to 12:30 and
// 12:45 to 20:00, do not touch, and their union is 07:00 to 20:00 on the same day.
DutyInput dayShift() {
    DutyInput d;
    d.editMode = DutyAdd;
    d.code = "D1";
    d.name = "白班";
    // The category key is the code 01 with an r in front; the stored shift carries plain 01, as
    // the copy test reads back.
    d.categoryKey = "r01";
    d.manHours = "8";
    d.periods = {frame("08:00:00", 1, "12:00:00", 1, "07:00:00", "12:30:00"),
                 frame("13:00:00", 1, "17:00:00", 1, "12:45:00", "20:00:00")};
    return d;
}

} // namespace

class DutySaveTest : public korva::test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the inserts below would run on a database that may not be open.
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('01', '常规')");
        db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('02', '延时加班')");
        m_msg.clear();
    }
    QVariant count(const QString& sql, const QVariantList& params = {}) { return scalarOutside(sql, params); }
    int dutyRows(const QString& code) {
        return count("SELECT COUNT(*) FROM hr_tm_DutyBasic WHERE cDutyCode = ?", {code}).toInt();
    }
    int periodRows(const QString& code) {
        return count("SELECT COUNT(*) FROM hr_tm_DutyPeriod WHERE cDutyCode = ?", {code}).toInt();
    }
    // The union columns as committed: "HH:mm:ss offset HH:mm:ss offset".
    std::string storedWindow(const QString& code) {
        // Reads through a connection of its own, so that a write still waiting in the fixture's
        // transaction is not taken for a stored one.
        korva::platform::Connection c;
        EXPECT_TRUE(c.open(m_db.connectionString()));
        const auto rs = c.query("SELECT dStartCTime, bStartOver, dEndCTime, bEndOver FROM hr_tm_DutyBasic "
                                "WHERE cDutyCode = ?",
                                {code});
        if (rs.isEmpty())
            return "none";
        return QStringLiteral("%1 %2 %3 %4")
            .arg(rs.at(0, 0).toString(), rs.at(0, 1).toString(), rs.at(0, 2).toString(), rs.at(0, 3).toString())
            .toStdString();
    }
    // A statement of the table that fails from now on (a trigger on either database).
    void forceFailure(const QString& table, const QString& event, const QString& when) {
        // PostgreSQL needs a separate trigger function, while SQLite takes the RAISE inside the
        // trigger. The condition goes into the statement as text and must be valid on both. The
        // trigger name is fixed, so only one forced failure can stand at a time.
        QSqlQuery q(db().db());
        if (m_db.isPostgres()) {
            ASSERT_TRUE(q.exec("CREATE FUNCTION korva_forced() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                               "'forced'; END $$ LANGUAGE plpgsql"))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER korva_forced BEFORE %1 ON %2 FOR EACH ROW WHEN (%3) "
                                              "EXECUTE FUNCTION korva_forced()")
                                   .arg(event, table, when)))
                << q.lastError().text().toStdString();
        } else {
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER korva_forced BEFORE %1 ON %2 WHEN %3 BEGIN SELECT "
                                              "RAISE(ABORT, 'forced'); END")
                                   .arg(event, table, when)))
                << q.lastError().text().toStdString();
        }
    }
    void dropForcedFailure(const QString& table) {
        QSqlQuery q(db().db());
        // PostgreSQL names a trigger together with its table, SQLite by its name alone. The
        // PostgreSQL function stays behind, so forceFailure can be called just once in a test.
        ASSERT_TRUE(q.exec(m_db.isPostgres() ? QStringLiteral("DROP TRIGGER korva_forced ON %1").arg(table)
                                             : QStringLiteral("DROP TRIGGER korva_forced")));
    }
    // Joins the prompts in the order they were shown, so a comparison checks their number and
    // order as well as their text.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
};

// Each case changes the day shift and expects the message, the focus, and nothing written.
TEST_F(DutySaveTest, RefusalsLeaveNothingBehind) {
    // Sets the minimum of 0.5 that the one-swipe case runs into with 0.1.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5, iUnit = 1 WHERE iCode = 5");
    // A swipe begin later than the on time belongs to the day before. On at 08:00 with swipes from
    // 09:00 to 18:00 therefore gives 15 hours up to midnight plus 18, which is 33. In the same way
    // 17:00:00 to 17:00:01 around an on time of 13:00 is one second over 24 hours.
    struct Case {
        const char* name;
        std::function<void(DutyInput&)> change;
        const char* message;
        DutyControl focus;
    } cases[] = {
        {"one-character code", [](DutyInput& d) { d.code = "D"; }, "班次编码必须为两位！", DutyControl::EdtCode},
        {"three-character code", [](DutyInput& d) { d.code = "D12"; }, "班次编码必须为两位！", DutyControl::EdtCode},
        {"blank code", [](DutyInput& d) { d.code = "  "; }, "班次编码没有输入！", DutyControl::EdtCode},
        {"no name", [](DutyInput& d) { d.name = " "; }, "班次名称没有输入！", DutyControl::EdtName},
        {"zero hours", [](DutyInput& d) { d.manHours = "0"; }, "有效工时必须大于0！", DutyControl::EdtTime},
        {"hours above 24", [](DutyInput& d) { d.manHours = "24.01"; }, "有效工时不能大于24！",
         DutyControl::EdtTime},
        {"hours not a number", [](DutyInput& d) { d.manHours = "8h"; }, "保存的响应过程中有错误出现,请重试",
         DutyControl::None},
        {"second period at the first's on time",
         [](DutyInput& d) { d.periods[1] = frame("08:00:00", 1, "17:00:00", 1, "08:00:00", "17:00:00"); },
         "第二时段的上班时间应该晚于第一时段的上班时间！", DutyControl::None},
        {"one-swipe amount below the minimum", [](DutyInput& d) { d.periods[0].oneSwipe = "0.1"; },
         "一次刷卡旷工工时不能小于0.5000天！", DutyControl::EdtOneCard},
        {"empty no-swipe amount", [](DutyInput& d) { d.periods[1].noSwipe = ""; }, "未刷卡旷工工时不能为空！",
         DutyControl::EdtZeroCard},
        {"lateness above 1440 minutes", [](DutyInput& d) { d.periods[0].maxLate = "1441"; },
         "最大迟到时间不能大于1440！", DutyControl::EdtMaxLate},
        {"early-leave amount above 24", [](DutyInput& d) { d.periods[0].quitTime = "25"; },
         "早退计旷工工时不能大于24！", DutyControl::EdtQuitTime},
        {"off time at the on time",
         [](DutyInput& d) { d.periods[0] = frame("08:00:00", 1, "08:00:00", 1, "07:00:00", "09:00:00"); },
         "上班时间不能大于等于下班时间！", DutyControl::CmbStart},
        {"second on time at the first swipe end",
         [](DutyInput& d) { d.periods[1] = frame("12:30:00", 1, "17:00:00", 1, "12:30:00", "20:00:00"); },
         "输入的班次时段时间与已存在的班次时段时间重叠，请重新输入！", DutyControl::None},
        {"first swipe later than the on time: a window of 33 hours",
         [](DutyInput& d) { d.periods[0] = frame("08:00:00", 1, "17:30:00", 1, "09:00:00", "18:00:00"); },
         "第一时段从起始刷卡时间09:00:00到截止刷卡时间18:00:00超过了24小时，请重新输入！", DutyControl::DTPStartCard},
        {"second period's window a second over a day",
         [](DutyInput& d) { d.periods[1] = frame("13:00:00", 1, "17:00:00", 1, "17:00:00", "17:00:01"); },
         "第二时段从起始刷卡时间17:00:00到截止刷卡时间17:00:01超过了24小时，请重新输入！", DutyControl::DTPStartCard},
        {"overtime without a type", [](DutyInput& d) { d.delay = true; }, "没有选择加班类别！",
         DutyControl::CmbType},
        {"overtime start after the swipe end",
         [](DutyInput& d) {
             // The second period's swipes end at 20:00, and an overtime start at that very time is
             // already too late. The start is tested before the end, so the equal end time is not
             // what gets reported.
             d.delay = true;
             d.overtimeType = "延时加班";
             d.overtimeStart = t("20:00");
             d.overtimeEnd = t("20:00");
         },
         "加班开始时间要求设置在下班时间与截止刷卡时间之间,且比截止刷卡时间早!", DutyControl::DTPStart},
        {"overtime end before the start, window past midnight",
         [](DutyInput& d) {
             // A swipe end of 02:00 lies before the off time of 17:00 and so falls on the next
             // day. The start at 01:00 is then also on the next day and inside the window, while
             // 23:00 is the evening before it.
             d.periods[1].swipeEnd = t("02:00");
             d.delay = true;
             d.overtimeType = "延时加班";
             d.overtimeStart = t("01:00");
             d.overtimeEnd = t("23:00");
         },
         "加班截止时间应该晚于加班开始时间!", DutyControl::DTPEnd},
        {"overtime start at noon, window past midnight",
         [](DutyInput& d) {
             // The allowed span runs from 17:00 to 02:00 on the next day. Noon lies in neither
             // part of it, so the start is refused even though the end at 01:00 would fit.
             d.periods[1].swipeEnd = t("02:00");
             d.delay = true;
             d.overtimeType = "延时加班";
             d.overtimeStart = t("12:00");
             d.overtimeEnd = t("01:00");
         },
         "加班开始时间要求设置在下班时间与截止刷卡时间之间，且比截止刷卡时间早!", DutyControl::DTPStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // Each case begins with a fresh shift, so a change made by one case cannot cause the
        // refusal of the next.
        DutyInput d = dayShift();
        c.change(d);
        DutyRefusal r;
        EXPECT_FALSE(SaveDuty(d, nullptr, &r));
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(count("SELECT COUNT(*) FROM hr_tm_DutyBasic WHERE cDutyCode <> '_A'").toInt(), 0);
    }
}

TEST_F(DutySaveTest, AcceptedBoundaries) {
    struct Case {
        const char* name;
        std::function<void(DutyInput&)> change;
    } cases[] = {
        {"24 hours", [](DutyInput& d) { d.manHours = "24"; }},
        {"lateness of 1440 minutes", [](DutyInput& d) { d.periods[0].maxLate = "1440"; }},
        {"zero amount under a minimum", [](DutyInput& d) { d.periods[0].oneSwipe = "0"; }},
        {"night period after an evening one",
         [](DutyInput& d) {
             // The second period lies wholly on the next day: on at 00:30 with index 2 and swipes
             // from 00:00. Compared by time of day alone it would seem to come before the 20:00
             // period and be refused.
             d.periods = {frame("20:00:00", 1, "23:00:00", 1, "19:00:00", "23:30:00"),
                          frame("00:30:00", 2, "06:00:00", 2, "00:00:00", "08:00:00")};
         }},
        {"a window of exactly a day",
         [](DutyInput& d) { d.periods = {frame("08:00:00", 1, "17:00:00", 1, "17:00:00", "17:00:00")}; }},
        {"overtime over the whole window",
         [](DutyInput& d) {
             // Both ends are inclusive: overtime may start at the off time, 17:00, and end at the
             // swipe end, 20:00.
             d.delay = true;
             d.overtimeType = "延时加班";
             d.overtimeStart = t("17:00");
             d.overtimeEnd = t("20:00");
         }},
    };
    // The minimum must be in force for the zero amount to mean anything: 0 is accepted although it
    // is below 0.5.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5 WHERE iCode = 5");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        DutyInput d = dayShift();
        // Accepted shifts stay stored, so each case needs its own code and name or it would be
        // refused as a duplicate. The code must have two characters, which this pattern gives for
        // at most nine cases.
        d.code = QStringLiteral("A%1").arg(++n);
        d.name = QStringLiteral("班次%1").arg(n);
        c.change(d);
        EXPECT_TRUE(SaveDuty(d));
        EXPECT_EQ(said(), "");
        EXPECT_EQ(dutyRows(d.code), 1);
    }
}

TEST_F(DutySaveTest, AddWritesRowPeriodsAndUnionWindow) {
    DutyInput d = dayShift();
    // This period starts at 22:00 and ends on the next day, so the union runs from the first
    // period's 07:00 with offset 0 to 08:00 with offset 1. The overtime from 06:00 to 08:00 fills
    // the span between the off time and the swipe end.
    d.periods[1] = frame("22:00:00", 1, "06:00:00", 2, "21:00:00", "08:00:00");
    d.delay = true;
    d.overtimeType = "延时加班";
    d.overtimeStart = t("06:00");
    d.overtimeEnd = t("08:00");
    std::vector<PeriodRow> grid;
    ASSERT_TRUE(SaveDuty(d, &grid)) << said();
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[1].join(',').toStdString(), "2,22:00:00,06:00:00,当天,后一天,21:00:00,08:00:00,1,0.5,30,0.5,20,0.75,");
    EXPECT_EQ(storedWindow("D1"), "07:00:00 0 08:00:00 1");
    EXPECT_EQ(count("SELECT bOverDate FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'").toInt(), 1);
    EXPECT_EQ(count("SELECT cOverTimeCode FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'").toString(), "02");
    EXPECT_EQ(count("SELECT bTimeType FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'").toInt(), 0);
    const auto s = LoadShiftClass(db(), "D1");
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->periods.size(), 2u);
    EXPECT_EQ(s->periods[1].absentLate, 0.5); // lateness box -> nAbsent3
    EXPECT_EQ(s->periods[1].absentEarly, 0.75);
    EXPECT_EQ(s->periods[1].maxDelay, 30);
    // The window kept in the shift row must equal the one worked out from the period rows, since
    // the two are stored separately.
    EXPECT_TRUE(s->storedWindow.begin == s->swipeWindow().begin && s->storedWindow.end == s->swipeWindow().end);

    // A second shift under the same code, or under the same name, is refused.
    m_msg.clear();
    // Code and name are tested one at a time: first the old code with a new name, then a new code
    // with the old name. Each gives its own message.
    d.name = "另一个";
    EXPECT_FALSE(SaveDuty(d));
    EXPECT_EQ(said(), "班次的代码重复，请重新输入！");
    m_msg.clear();
    d.code = "D2";
    d.name = "白班";
    EXPECT_FALSE(SaveDuty(d));
    EXPECT_EQ(said(), "班次的名称重复，请重新输入！");
    EXPECT_EQ(dutyRows("D2"), 0);
}

TEST_F(DutySaveTest, ModifyRewritesPeriodsAndWindow) {
    ASSERT_TRUE(SaveDuty(dayShift())) << said();
    DutyInput d = dayShift();
    d.editMode = DutyModify;
    // Dropping the afternoon period must also shrink the union, from 20:00 back to 12:30; a window
    // left as it was would no longer match the periods.
    d.periods.pop_back();
    d.manHours = "4";
    ASSERT_TRUE(SaveDuty(d)) << said(); // the own name passes the name test
    EXPECT_EQ(periodRows("D1"), 1);
    EXPECT_EQ(storedWindow("D1"), "07:00:00 0 12:30:00 0");
    EXPECT_EQ(count("SELECT ManHours FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'").toDouble(), 4.0);

    // Another shift's name is refused; a shift that is gone is a failure, not a save.
    DutyInput other = dayShift();
    other.code = "D2";
    other.name = "晚班";
    ASSERT_TRUE(SaveDuty(other));
    m_msg.clear();
    other.editMode = DutyModify;
    other.name = "白班";
    EXPECT_FALSE(SaveDuty(other));
    EXPECT_EQ(said(), "班次的名称重复，请重新输入！");
    m_msg.clear();
    // G1 was never stored, so the update finds no row. The save has to fail then, or period rows
    // would be left without a shift; the test asks for some prompt but does not fix its text.
    DutyInput gone = dayShift();
    gone.editMode = DutyModify;
    gone.code = "G1";
    gone.name = "消失";
    EXPECT_FALSE(SaveDuty(gone));
    EXPECT_EQ(periodRows("G1"), 0);
    EXPECT_FALSE(m_msg.prompts().isEmpty());
}

TEST_F(DutySaveTest, AShiftPutToUseDuringTheEditKeepsItsPeriodTimes) {
    ASSERT_TRUE(SaveDuty(dayShift())) << said();
    const std::string window = storedWindow("D1");
    // The edit began while nothing used the shift; meanwhile it was scheduled, made a rule's
    // default or put into a class team's rotation.
    struct Case {
        const char* name;
        const char* use;
        const char* message;
    } cases[] = {
        {"scheduled", "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('P1', ?, 'D1')",
         "该班次已经被排班使用，"},
        {"a rule's default", "INSERT INTO hr_tm_Rule (cCode, vName, cDefaultDuty) VALUES ('R1', '规则', 'D1')",
         "该班次已经被考勤规则使用，"},
        {"in a rotation", "INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc) VALUES ('T1', '甲班', 'D1 _A ')",
         "该班次已经被班组作为轮换班次使用，"},
    };
    // The prompt is made of a beginning that names the use and this common ending, which is the
    // same for all three uses.
    const QString tail = "不能增加、删除班次时段，不能修改班次时段的起止刷卡时间、上下班时间";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears all three uses, so that only the one under test holds the shift and its message
        // cannot come from an earlier case.
        db().exec("DELETE FROM hr_tm_DayResult");
        db().exec("DELETE FROM hr_tm_Rule");
        db().exec("DELETE FROM hr_tm_DutyClass");
        // Only the schedule row has a date; it is passed as a parameter through bindDate instead
        // of being written into the SQL.
        if (QString::fromUtf8(c.use).contains('?'))
            db().exec(c.use, {korva::platform::bindDate(QDate(2026, 3, 2))});
        else
            db().exec(c.use);
        DutyInput d = dayShift();
        d.editMode = DutyModify;
        d.periods[0].onTime = t("08:30:00");
        m_msg.clear();
        EXPECT_FALSE(SaveDuty(d));
        EXPECT_EQ(said(), (QString::fromUtf8(c.message) + tail).toStdString());
        EXPECT_EQ(count("SELECT dDutyTime FROM hr_tm_DutyPeriod WHERE cDutyCode = 'D1' AND iOrder = 1").toString(),
                  "08:00:00");
        // Now a period is missing as well. The refusal has to come before the old periods are
        // removed, or at least undo it, so both rows and the old window must still be there.
        d.periods.pop_back();
        EXPECT_FALSE(SaveDuty(d));
        EXPECT_EQ(periodRows("D1"), 2);
        EXPECT_EQ(storedWindow("D1"), window);
        // The rest of the shift may still change.
        d = dayShift();
        // With the periods unchanged, the use of the shift does not stand in the way, and the
        // hours may go from 8 to 7.5.
        d.editMode = DutyModify;
        d.manHours = "7.5";
        EXPECT_TRUE(SaveDuty(d)) << said();
        EXPECT_EQ(count("SELECT ManHours FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'").toDouble(), 7.5);
    }
}

TEST_F(DutySaveTest, FailedPeriodInsertLeavesNothingAndRetrySucceeds) {
    // Only the second period is stopped, so finding neither a shift row nor a first period shows
    // that the whole save was rolled back. The retry then uses the same code and must not meet it
    // as a duplicate.
    forceFailure("hr_tm_DutyPeriod", "INSERT", "NEW.iOrder = 2");
    EXPECT_FALSE(SaveDuty(dayShift()));
    EXPECT_EQ(said(), "保存增加内容的过程中发生错误，请重试！ | 保存没有成功，请重试！ | 保存班次时段没有成功，请重试！");
    EXPECT_EQ(dutyRows("D1"), 0);
    EXPECT_EQ(periodRows("D1"), 0);
    dropForcedFailure("hr_tm_DutyPeriod");
    m_msg.clear();
    EXPECT_TRUE(SaveDuty(dayShift())) << said();
    EXPECT_EQ(periodRows("D1"), 2);
}

TEST_F(DutySaveTest, FailedUnionWindowFailsTheWholeSave) {
    // The union window is written by an update of the shift row, so the trigger lets the insert
    // through and strikes at this later step. Everything written before it has to go too.
    forceFailure("hr_tm_DutyBasic", "UPDATE", "NEW.dStartCTime IS NOT NULL");
    EXPECT_FALSE(SaveDuty(dayShift()));
    EXPECT_EQ(said(), "保存没有成功，请重试！");
    EXPECT_EQ(dutyRows("D1"), 0);
    EXPECT_EQ(periodRows("D1"), 0);
}

TEST_F(DutySaveTest, FailedModifyKeepsTheStoredShift) {
    ASSERT_TRUE(SaveDuty(dayShift())) << said();
    // The trigger is set after the first save and fires only for 4 hours. The change also drops a
    // period, so a half-done save would show as one period or a window ending at 12:30.
    forceFailure("hr_tm_DutyBasic", "UPDATE", "NEW.ManHours = 4");
    m_msg.clear();
    DutyInput d = dayShift();
    d.editMode = DutyModify;
    d.periods.pop_back();
    d.manHours = "4";
    EXPECT_FALSE(SaveDuty(d));
    EXPECT_EQ(said(), "保存修改内容的过程中发生错误，请重试！ | 保存班次没有成功，请重试！");
    EXPECT_EQ(periodRows("D1"), 2);
    EXPECT_EQ(storedWindow("D1"), "07:00:00 0 20:00:00 0");
}

TEST_F(DutySaveTest, ReferenceCopyChecks) {
    ASSERT_TRUE(SaveDuty(dayShift())) << said();
    // X1 is a temporary shift (bTimeType 1) without periods. It must be missing from the
    // references, yet its code and name still count as taken when a copy is made.
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, bTimeType) VALUES ('X1', '无时段', '01', 1)");
    const auto refs = LoadReferenceShifts("01");
    ASSERT_EQ(refs.size(), 1u); // the temporary shift is no reference
    EXPECT_EQ(refs[0].categoryName, "常规");
    EXPECT_EQ(refs[0].code, "D1");
    EXPECT_TRUE(LoadReferenceShifts("02").empty());
    struct Case {
        const char *reference, *code, *name, *message;
        CopyControl focus;
    } cases[] = {
        {"", "T1", "临时一", "请选择需要参考的正常班次！", CopyControl::Grid},
        {"D1", " ", "临时一", "临时班次编码不能为空，请输入！", CopyControl::EdtCode},
        {"D1", "T", "临时一", "临时班次编码必须为两位！", CopyControl::EdtCode},
        {"D1", "D1", "临时一", "临时班次编码重复！", CopyControl::EdtCode},
        {"D1", "X1", "临时一", "临时班次编码重复！", CopyControl::EdtCode},
        {"D1", "T1", "", "临时班次名称不能为空，请输入！", CopyControl::EdtName},
        {"D1", "T1", "白班", "临时班次名称重复！", CopyControl::EdtName},
        {"D1", "T1", "无时段", "临时班次名称重复！", CopyControl::EdtName},
        {"ZZ", "T1", "临时一", "响应确定按钮的过程中发生错误，请重试！", CopyControl::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        m_msg.clear();
        CopyControl focus = CopyControl::None;
        EXPECT_FALSE(CopyShiftByReference(c.reference, c.code, c.name, &focus));
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(focus, c.focus);
        EXPECT_EQ(dutyRows("T1"), 0);
        // X1 already exists without periods, so any period found under it would have been put
        // there by a refused copy.
        EXPECT_EQ(periodRows("X1"), 0);
    }
}

TEST_F(DutySaveTest, ReferenceCopyIsWholeOrNothing) {
    DutyInput d = dayShift();
    d.delay = true;
    d.overtimeType = "延时加班";
    d.overtimeStart = t("17:00");
    d.overtimeEnd = t("19:00");
    ASSERT_TRUE(SaveDuty(d)) << said();
    // Set only after D1 is saved, because the trigger would stop D1's own second period as well.
    forceFailure("hr_tm_DutyPeriod", "INSERT", "NEW.iOrder = 2");
    m_msg.clear();
    EXPECT_FALSE(CopyShiftByReference("D1", "T1", "临时一"));
    EXPECT_EQ(said(), "响应确定按钮的过程中发生错误，请重试！");
    EXPECT_EQ(dutyRows("T1"), 0);
    EXPECT_EQ(periodRows("T1"), 0);
    dropForcedFailure("hr_tm_DutyPeriod");

    m_msg.clear();
    ASSERT_TRUE(CopyShiftByReference("D1", "T1", "临时一")) << said();
    const auto copy = LoadShiftClass(db(), "T1");
    const auto ref = LoadShiftClass(db(), "D1");
    ASSERT_TRUE(copy && ref);
    EXPECT_EQ(copy->name, "临时一");
    // The copy becomes a temporary shift although its reference is a normal one; the category,
    // overtime, window and periods are taken over.
    EXPECT_EQ(copy->timeType, 1);
    EXPECT_EQ(copy->category, "01");
    EXPECT_EQ(copy->overtimeCode, "02");
    EXPECT_EQ(copy->overtimeEnd, t("19:00"));
    EXPECT_TRUE(copy->storedWindow.begin == ref->storedWindow.begin && copy->storedWindow.end == ref->storedWindow.end);
    ASSERT_EQ(copy->periods.size(), 2u);
    EXPECT_EQ(copy->periods[1].swipeEnd, t("20:00"));
    EXPECT_EQ(copy->periods[0].absentLate, 0.5);
    EXPECT_EQ(periodRows("D1"), 2);
}

TEST_F(DutySaveTest, AddTypeDialog) {
    ASSERT_TRUE(SaveDuty(dayShift())) << said();
    m_msg.clear();
    {
        tbmSelectAddType dlg;
        // The category has to be set before Form_Load, which fills the grid from it. The two rows
        // are the heading and D1; column 2 holds the name and column 3 the mark.
        dlg.strTypeCode = "01";
        dlg.Form_Load();
        auto* grid = dlg.spgTime();
        ASSERT_EQ(grid->Rows(), 2);
        EXPECT_EQ(grid->TextMatrix(1, 2), "白班");
        // "增加" after a mark clears it and both boxes; OK then adds without checks.
        dlg.OptType_Click(1);
        grid->ClickCell(1, 0);
        EXPECT_EQ(grid->TextMatrix(1, 3), "Y");
        dlg.EdtCode()->setText("T1");
        dlg.OptType_Click(0);
        EXPECT_EQ(grid->TextMatrix(1, 3), "");
        EXPECT_EQ(dlg.EdtCode()->text(), "");
        // The boxes are empty here, which the reference path would refuse; a plain add only
        // reports SimpleAdd and leaves the input to be checked later by the save.
        dlg.CmdOK_Click();
        EXPECT_EQ(dlg.EdtAddOKCancel, "SimpleAdd");
        EXPECT_EQ(said(), "");
    }
    {
        tbmSelectAddType dlg;
        dlg.strTypeCode = "01";
        dlg.Form_Load();
        // A refused OK leaves EdtAddOKCancel empty, so the caller can tell it from a finished
        // choice, and the same dialog can be filled in and confirmed again.
        dlg.CmdOK_Click(); // no option: the reference path
        EXPECT_EQ(said(), "请选择需要参考的正常班次！");
        EXPECT_EQ(dlg.EdtAddOKCancel, "");
        dlg.OptType_Click(1);
        dlg.spgTime()->ClickCell(1, 1);
        dlg.EdtCode()->setText("T1");
        dlg.EdtName()->setText("临时一");
        dlg.CmdOK_Click();
        EXPECT_EQ(dlg.EdtAddOKCancel, "ModifyAdd");
        EXPECT_EQ(dlg.EdtAddCode, "T1");
        EXPECT_TRUE(dlg.bCancelToDel);
        // On the reference path OK itself stores the copy, so both periods are in the database
        // while the dialog still exists.
        EXPECT_EQ(periodRows("T1"), 2);
    }
}
