/*
 * Follows an entry of daily business from the typed page to the stored rows, for leave (kind 2),
 * trips (3), vacation (4), rest for overtime (5) and vacation quotas (6). The first tests try the
 * schedule arithmetic and the page checks without saving. The later ones keep the order of a real
 * save: CheckDealConflict judges the filled UDProcessVars and may ask the clerk, then SaveNewSpans
 * or InsertNewDeals writes. Several tests change the data between those two steps, and the save
 * must then decide by what it finds itself.
 */
#include "DealEntryFixture.h"
#include "host/TbmCommon.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/MessageBox.h"
#include "support/OtherClerk.h"
#include <tuple>

namespace korva::test {
namespace {

using namespace korva::business;

class DealEntryTest : public DealEntryFixture {};

// Working days are measured against the periods of D1, rest days in halves split at noon. Saturday
// 13:00 to Sunday 12:00 covers one afternoon and one morning, 0.5 + 0.5 = 1 day or 8 hours. Monday
// 11:00 to 12:30 meets the first period only until 12:00 and gives 1 hour; one hour in days is 1 /
// 8 = 0.125.
TEST_F(DealEntryTest, DurationsFromTheSchedule) {
    // Time unit 1 (leave) counts hours, 2 (vacation) days.
    struct Case {
        const char* name;
        int unit;
        const char *bd, *bt, *ed, *et, *person;
        // Whether rest days inside the span count: Monday to Sunday then gives 5 working days + 2
        // rest days = 7. Unit 4 leaves them out even when this is true.
        bool rest;
        double amount;
    } cases[] = {
        {"working day in hours", 1, "2026-03-02", "08:00:00", "2026-03-02", "17:00:00", "P1", false, 8},
        {"working day in days", 2, "2026/03/02", "08:00:00", "2026/03/02", "17:00:00", "P1", false, 1},
        {"one hour", 1, "2026-03-02", "09:00:00", "2026-03-02", "10:00:00", "P1", false, 1},
        {"one hour in days", 2, "2026-03-02", "09:00:00", "2026-03-02", "10:00:00", "P1", false, 0.125},
        {"period begun before the span", 1, "2026-03-02", "11:00:00", "2026-03-02", "12:30:00", "P1", false,
         1},
        {"span inside a period", 1, "2026-03-02", "09:15:00", "2026-03-02", "09:45:00", "P1", false, 0.5},
        {"capped at the shift's hours", 1, "2026-03-02", "00:00:00", "2026-03-03", "00:00:00", "P1", false,
         8},
        {"weekend noon to noon, rest counts", 2, "2026-03-07", "13:00:00", "2026-03-08", "12:00:00", "P1",
         true, 1},
        {"the same in hours", 1, "2026-03-07", "13:00:00", "2026-03-08", "12:00:00", "P1", true, 8},
        {"rest not counted", 2, "2026-03-07", "13:00:00", "2026-03-08", "12:00:00", "P1", false, 0},
        {"days without a row count as rest", 2, "2026-03-07", "13:00:00", "2026-03-08", "12:00:00", "P2",
         true, 1},
        {"begin at noon exactly", 2, "2026-03-07", "12:00:00", "2026-03-07", "18:00:00", "P1", true, 0.5},
        {"ends at midnight", 2, "2026-03-07", "00:00:00", "2026-03-08", "00:00:00", "P1", true, 1},
        {"week with its weekend", 2, "2026-03-02", "08:00:00", "2026-03-08", "17:00:00", "P1", true, 7},
        {"rest taken never counts rest days", 4, "2026-03-07", "08:00:00", "2026-03-07", "17:00:00", "P1",
         true, 0},
        {"unreadable date", 2, "2026-02-30", "08:00:00", "2026-03-02", "17:00:00", "P1", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ComputeDealTime(db(), c.unit, c.bd, c.bt, c.ed, c.et, c.person, c.rest), c.amount);
    }
    // An amount whose schedule cannot be read is no 0.
    db().exec("ALTER TABLE hr_tm_DayResult RENAME TO gone_away");
    EXPECT_THROW(ComputeDealTime(db(), 1, "2026-03-02", "08:00:00", "2026-03-02", "17:00:00", "P1", false),
                 platform::DbError);
    EXPECT_THROW(ComputeTableDealTime(db(), 2, "2026-03-02", "08:00:00", "2026-03-02", "17:00:00", m_table, false),
                 platform::DbError);
    db().exec("ALTER TABLE gone_away RENAME TO hr_tm_DayResult");
}

// When the two amount texts are equal, each person gets what his own shifts give. Monday 09:00 to
// Tuesday 12:00 is 3 + 4 hours and then 4 more, 11 / 8 = 1.375 days. When they differ, the first
// is taken as typed, so P2 gets 2 whatever his shifts say.
TEST_F(DealEntryTest, PersonTimesTypedOrComputed) {
    UDProcessVars v = newVars(4);
    const QDateTime b(QDate(2026, 3, 2), QTime(9, 0)), e(QDate(2026, 3, 3), QTime(12, 0));
    EXPECT_EQ(ComputePersonTimes(db(), v, {"1.5000", "1.5000"}, b, e, false), QString());
    ASSERT_EQ(v.colpersontime.size(), 3);
    EXPECT_EQ(v.personTime("P1"), QStringLiteral("1.375"));
    EXPECT_EQ(v.personTime("P3'%"), QStringLiteral("1.375"));
    EXPECT_EQ(ComputePersonTimes(db(), v, {"2", "1.5000"}, b, e, false), QString());
    EXPECT_EQ(v.personTime("P2"), QStringLiteral("2"));
    // Each of these differs from the 0.0000 beside it and is therefore read as typed. An empty
    // text counts here as no number, while CheckDealInput has a message of its own for an empty
    // box.
    for (const char* bad : {"1.2.3", "abc", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ComputePersonTimes(db(), v, {bad, "0.0000"}, b, e, false),
                  QStringLiteral("休假时间必须是数字！"));
    }
    // Without the unit row for vacation an amount is neither hours nor days, so even equal texts
    // are refused.
    db().exec("DELETE FROM hr_tm_timeunit WHERE iCode = 2");
    EXPECT_EQ(ComputePersonTimes(db(), v, {"1", "1"}, b, e, false),
              QStringLiteral("没有找到时间单位设置，请先设置时间单位！"));
}

// One page input with the refusal it must give; an empty message means that the input passes.
struct InputCase {
    const char* name;
    int kind;
    DealPageInput in;
    const char* message;
    // Name of the page control a refusal points to; the refusal for missing persons names none.
    const char* focus;
};

// Builds a page with person and type filled in, so that a case can fail only on its dates, amount
// or approver. Quota cases pass null times, since their spans are whole days.
DealPageInput span(QDate bd, QTime bt, QDate ed, QTime et, const char* amount = "",
                   const char* approver = "") {
    DealPageInput in;
    in.personBox = QStringLiteral("张三");
    in.type = QStringLiteral("年假");
    in.beginDate = bd;
    in.beginTime = bt;
    in.endDate = ed;
    in.endTime = et;
    in.amount = QString::fromUtf8(amount);
    in.approver = QString::fromUtf8(approver);
    return in;
}

// Tries the limits at their edges. Times one second apart pass and equal ones do not; exactly 366
// days pass and one minute more is refused. Vacation from 09:00 to 17:00 lies within one day, so 1
// passes and 1.5 does not, while rest is held against the 8 hours between the two times. A quota
// with the same first and last day spans 1 day, as both ends count.
TEST_F(DealEntryTest, InputChecksInTheirOrder) {
    const QDate d(2026, 4, 1);
    const QTime t9(9, 0), t17(17, 0);
    DealPageInput noPerson = span(d, t9, d, t17);
    noPerson.personBox = QStringLiteral("  ");
    DealPageInput quotaFormula = span(d, {}, d, {}, "1");
    const InputCase cases[] = {
        {"leave without persons", 2, noPerson, "请选择请假人员！", ""},
        {"same second", 2, span(d, t9, d, t9), "请假开始时间和截止时间不能为同一时间！", "dtpLBDate"},
        {"one second apart", 2, span(d, t9, d, QTime(9, 0, 1)), "", ""},
        {"end before begin", 3, span(d, t17, d, t9), "出差开始时间不能大于截止时间！", "dtpEBdate"},
        {"366 days pass", 3, span(d, t9, d.addDays(366), t9), "", ""},
        {"366 days and a minute", 3, span(d, t9, d.addDays(366), QTime(9, 1)),
         "出差开始时间和截止时间之差不能超过366天！", "dtpEEdate"},
        {"approver with a semicolon", 2, span(d, t9, d, t17, "", "王;"), "含有非法字符！", "TxtLApp"},
        {"vacation 1 day in a day", 4, span(d, t9, d, t17, "1"), "", ""},
        {"vacation 1.5 days in a day", 4, span(d, t9, d, t17, "1.5"),
         "休假时间不能超过开始时间到截止时间的天数！", "edtHDays"},
        {"vacation amount empty", 4, span(d, t9, d, t17, " "), "休假时间不能为空！", "edtHDays"},
        {"vacation amount no number", 4, span(d, t9, d, t17, "1.2.3"), "休假时间必须是数字！", "edtHDays"},
        {"vacation amount letters", 4, span(d, t9, d, t17, "abc"), "休假时间必须是数字！", "edtHDays"},
        {"vacation amount 0", 4, span(d, t9, d, t17, "0.0000"), "休假时间不能为0！", "edtHDays"},
        {"rest over the span's hours", 5, span(d, t9, d, t17, "8.5"),
         "调休时间不能超过开始时间到截止时间的小时数！", "edtWOTtoRestHours"},
        {"rest within", 5, span(d, t9, d, t17, "8"), "", ""},
        {"quota of one day: 1", 6, span(d, {}, d, {}, "1"), "", ""},
        {"quota of one day: 1.5", 6, span(d, {}, d, {}, "1.5"),
         "总休假时间不能超过开始时间到截止时间的天数！", "edtHPTotal"},
        {"quota 0", 6, span(d, {}, d, {}, "0"), "", ""},
        {"quota ends before it begins", 6, span(d, {}, d.addDays(-1), {}, "1"),
         "休假额度开始时间不能大于截止时间！", "dtpHPBDate"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        UDProcessVars v = newVars(c.kind);
        const Refusal r = CheckDealInput(db(), v, c.in);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.focus, QString::fromLatin1(c.focus));
    }
    // An accepted page is written into the fields of its kind: the span as text with slashes and
    // seconds, the form the conflict check and the saves are given, and the reason without its
    // outer blanks.
    UDProcessVars v = newVars(3);
    DealPageInput in = span(d, t9, d, QTime(17, 30, 5));
    in.reason = QStringLiteral(" 培训 ");
    EXPECT_FALSE(CheckDealInput(db(), v, in).refused());
    EXPECT_EQ(v.strEBeginDT, QStringLiteral("2026/04/01 09:00:00"));
    EXPECT_EQ(v.strEEndDT, QStringLiteral("2026/04/01 17:30:05"));
    EXPECT_EQ(v.strEReason, QStringLiteral("培训"));
    (void)quotaFormula;
}

// With vacation counted in hours, the amount is held against the hours of the span and, turned
// into days, against the limit of 366. The 2936 hours fit into the 366 * 24 = 8784 hours of the
// last span, yet 2936 / 8 = 367 days is refused.
TEST_F(DealEntryTest, AmountsAgainstTheTimeUnit) {
    const QDate d(2026, 4, 1);
    // Vacation in hours, 8 to a day.
    db().exec("UPDATE hr_tm_timeunit SET iUnit = 2, bUseMinValue = 1, nMinValue = 0.5 WHERE iCode = 2");
    struct Case {
        const char* name;
        DealPageInput in;
        const char* message;
    } cases[] = {
        {"8 hours in 09-17", span(d, QTime(9, 0), d, QTime(17, 0), "8"), ""},
        {"8.5 hours in 09-17", span(d, QTime(9, 0), d, QTime(17, 0), "8.5"),
         "休假时间不能超过开始时间到截止时间的小时数！"},
        {"below the minimum", span(d, QTime(9, 0), d, QTime(17, 0), "0.25"), "休假时间不能小于0.5000小时！"},
        {"367 days in hours", span(d, QTime(0, 0), d.addDays(366), QTime(0, 0), "2936"),
         "折算后的休假时间不能超过366天！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UDProcessVars v = newVars(4);
        EXPECT_EQ(CheckDealInput(db(), v, c.in).message, QString::fromUtf8(c.message));
    }
    db().exec("DELETE FROM hr_tm_timeunit WHERE iCode = 2");
    UDProcessVars v = newVars(4);
    EXPECT_EQ(CheckDealInput(db(), v, span(d, QTime(9, 0), d, QTime(17, 0), "1")).message,
              QStringLiteral("没有找到时间单位设置，请先设置时间单位！"));
}

// An upper limit alone would let -1 through, as it is less than the length of the span, so the
// sign needs a test and a message of its own.
TEST_F(DealEntryTest, NegativeAmountsAreRefusedByTheDialogsOwnCheck) {
    // The amount boxes keep a typed or pasted minus sign: the check refuses it, before any limit.
    const QDate d(2026, 4, 1);
    const QTime t9(9, 0), t17(17, 0);
    const InputCase cases[] = {
        {"vacation -1 day", 4, span(d, t9, d, t17, "-1"), "休假时间不能小于0！", "edtHDays"},
        {"vacation -0.5 day", 4, span(d, t9, d, t17, "-0.5"), "休假时间不能小于0！", "edtHDays"},
        {"vacation of twelve digits below 0", 4, span(d, t9, d, t17, "-123456789012"), "休假时间不能小于0！",
         "edtHDays"},
        {"rest -8 hours", 5, span(d, t9, d, t17, "-8"), "调休时间不能小于0！", "edtWOTtoRestHours"},
        {"quota -5", 6, span(d, {}, d.addDays(30), {}, "-5"), "总休假时间不能小于0！", "edtHPTotal"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        UDProcessVars v = newVars(c.kind);
        const Refusal r = CheckDealInput(db(), v, c.in);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.focus, QString::fromLatin1(c.focus));
    }
    // Also below a minimum, the sign is what is refused.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5 WHERE iCode = 2");
    UDProcessVars v = newVars(4);
    EXPECT_EQ(CheckDealInput(db(), v, span(d, t9, d, t17, "-1")).message, QStringLiteral("休假时间不能小于0！"));
}

// ---- database checks and saves

class DealSaveTest : public DealEntryFixture {
protected:
    // Fills the entry by hand, so the save tests start at CheckDealConflict. The amount of 1
    // differs from the 7 or 0 hours expected in the table; a stored 1 would show that the save had
    // not computed anew.
    UDProcessVars leave(const QString& b, const QString& e) {
        UDProcessVars v = newVars(2);
        v.strLTypeName = QStringLiteral("事假");
        v.strLBeginDT = b;
        v.strLEndDT = e;
        v.strLReason = QStringLiteral("病");
        v.colpersontime = {{"P1", "1"}, {"P2", "1"}, {"P3'%", "1"}};
        return v;
    }
};

// Each person's leave carries what the person's shifts give its span when it is written (7 hours of
// the day shift), whatever the entry had computed.
TEST_F(DealSaveTest, NewLeaveForThreePersonsCarriesWhatTheirShiftsGive) {
    // The fixture's shifts end in March, so 1 April needs its own; 09:00 to 17:00 then covers 3
    // hours before noon and 4 after it.
    for (const char* p : {"P1", "P2", "P3'%"})
        db().exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES (?, '2026-04-01', 'D1')",
            {p});
    UDProcessVars v = leave("2026/04/01 09:00:00", "2026/04/01 17:00:00");
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    const SaveOutcome s = SaveNewSpans(db(), v);
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    EXPECT_EQ(s.written, 3);
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-04-01 09:00:00' AND nLeaveHours = 7 "
              "AND cLeaveType = '01' AND vLeaveReason = ?",
              {QStringLiteral("病")}),
        3);
    // Older records without an amount stay.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE nLeaveHours IS NULL"), 2);

    // A person whose days the schedule does not give yet is registered all the same.
    v = leave("2026/04/02 09:00:00", "2026/04/02 17:00:00");
    // P2 has no shift on 2 April. Leave is stored even so, with 0 hours, and nobody is listed in
    // zeroPeople; for vacation InsertNewDeals leaves such a person out and names him.
    v.colpersontime[1].second = QStringLiteral("0");
    const SaveOutcome z = SaveNewSpans(db(), v);
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(z.written, 3);
    EXPECT_TRUE(z.zeroPeople.isEmpty());
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-04-02 09:00:00' AND cPsn_Num = 'P2' "
                    "AND nLeaveHours = 0"),
              1);
}

// A code with a trailing blank is another person: the new record is that person's, not the other's.
TEST_F(DealSaveTest, NewLeaveKeepsTheCodeAsStored) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm) VALUES "
              "('P1 ', '另一个', '01', 1, 1)");
    // Only the person with the trailing blank is chosen, so a save that trimmed the code would
    // show up as a row for P1.
    setPersons({"P1 "});
    UDProcessVars v = leave("2026/04/01 09:00:00", "2026/04/01 17:00:00");
    v.colpersontime = {{"P1 ", "8"}};
    const SaveOutcome s = SaveNewSpans(db(), v);
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-04-01 09:00:00' AND cPsn_Num = 'P1 '"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-04-01 09:00:00' AND cPsn_Num = 'P1'"),
              0);
}

// The sealed period comes back as a message in the verdict. The overlap is a box the check has
// already shown, which told reports, so a caller need not show it again. The first span is refused
// for its begin on 27 February, although it ends in March.
TEST_F(DealSaveTest, SealedAndOverlappingSpansAreRefused) {
    UDProcessVars v = leave("2026/02/27 09:00:00", "2026/03/02 17:00:00");
    Verdict r = CheckDealConflict(db(), v);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("请假业务时间已经封存，无法完成操作！"));

    // P1's leave ends at 2026-03-06 17:30: a span beginning then touches it.
    setPersons({"P1"});
    v = leave("2026/03/06 17:30:00", "2026/03/07 09:00:00");
    r = CheckDealConflict(db(), v);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.told);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("部分人员在该时间存在请假业务！"));
    // One minute after the stored end the two spans share no moment any more.
    v = leave("2026/03/06 17:31:00", "2026/03/07 09:00:00");
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);

    // An edit never conflicts with itself, and is tested by the record's own person code.
    db().exec("DELETE FROM hr_tm_Errand");
    db().exec("DELETE FROM hr_tm_Vac");
    const QString key =
        db().scalar("SELECT pk_hr_tm_Leave FROM hr_tm_Leave WHERE cPsn_Num = 'P1'").toString();
    // This span overlaps the stored leave, so it passes only because the record named by
    // strRecordID is left out of the search. Trips and vacations were deleted to keep them from
    // refusing it instead.
    v = leave("2026/03/05 08:30:00", "2026/03/06 17:30:00");
    v.blnNew = false;
    v.strRecordID = key;
    v.strPsnNum = QStringLiteral("P1");
    v.strPsnName = QStringLiteral("张三");
    m_msg.clear();
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    EXPECT_TRUE(m_msg.shown().empty());
}

// P1 and P3'% have 10 days left, P2 only 0.5 of the 1 day asked for. A shortage is a question, not
// a refusal: one box for all persons, where no stops the entry and yes lets it go on.
TEST_F(DealSaveTest, ShortVacationAsksOnceForTheFirstShortPerson) {
    for (const char* p : {"P1", "P2", "P3'%"})
        db().exec("INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, "
                  "nRested) VALUES "
                  "(?, '2026', '01', '2026-01-01', '2026-12-31', ?, 0)",
                  {p, QString::fromLatin1(p) == "P2" ? 0.5 : 10.0});
    UDProcessVars v = newVars(4);
    v.strHTypeName = QStringLiteral("年假");
    v.strHBeginDT = QStringLiteral("2026/04/01 09:00:00");
    v.strHEndDT = QStringLiteral("2026/04/01 17:00:00");
    v.colpersontime = {{"P1", "1"}, {"P2", "1"}, {"P3'%", "1"}};
    m_msg.queueAnswer(platform::MsgNo);
    Verdict r = CheckDealConflict(db(), v);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("部分人员的休假时间大于剩余休假额度，是否保存？")});
    EXPECT_EQ(m_msg.shown().front().buttons, 36);
    m_msg.clear();
    m_msg.queueAnswer(platform::MsgYes);
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    EXPECT_EQ(m_msg.shown().size(), 1u);
    // Exactly the remainder passes without a question.
    v.colpersontime[1].second = QStringLiteral("0.5");
    m_msg.clear();
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    EXPECT_TRUE(m_msg.shown().empty());

    // A vacation amount of 0 does not fail the save: P2 is left out and named in zeroPeople, and
    // the other two are written. Their 1 day comes from the entry, since this test has no shifts
    // on 1 April.
    v.colpersontime[1].second = QStringLiteral("0");
    const SaveOutcome s = InsertNewDeals(db(), v);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.written, 2);
    EXPECT_EQ(s.zeroPeople, QStringList{QStringLiteral("李四")});
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Vac WHERE dBeginDate = '2026-04-01 09:00:00' AND nVacDays = 1"), 2);
}

// Rest may use up the balance exactly; 0.01 more is refused, for P1 with 8 hours as for P2 with
// 1.5. The refusal lists both persons instead of stopping at the first.
TEST_F(DealSaveTest, RestUpToTheBalanceNamesEveryShortPerson) {
    // Balances: P1 10.5 carried in + 2 overtime - 4.5 rest = 8; P2 1.5; P3'% 0.
    db().exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P1', 10.5)");
    UDProcessVars v = newVars(5);
    v.strWOTtoRestBeginDT = QStringLiteral("2026/04/01 09:00:00");
    v.strWOTtoRestEndDT = QStringLiteral("2026/04/01 17:00:00");
    setPersons({"P1", "P2"});
    v.colpersontime = {{"P1", "8"}, {"P2", "1.5"}};
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    v.colpersontime = {{"P1", "8.01"}, {"P2", "1.51"}};
    const Verdict r = CheckDealConflict(db(), v);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("下列人员的需要调休的时间大于可调休时间！\r\n张三，李四"));

    // An edit: the record's own hours are given back.
    v = newVars(5);
    v.blnNew = false;
    v.strRecordID = db().scalar("SELECT PK_hr_tm_OverTimeToRest FROM hr_tm_OverTimeToRest").toString();
    // An edit takes its person from strPsnNum and its amount from dblWOTtoRestDays; the list of
    // persons and times stays empty here.
    v.strPsnNum = QStringLiteral("P1");
    v.strWOTtoRestBeginDT = QStringLiteral("2026/03/12 13:00:00");
    v.strWOTtoRestEndDT = QStringLiteral("2026/03/12 17:30:00");
    // The balance of 8 plus the record's own 4.5 hours lets it grow to 12.5; 12.51 is too much.
    v.dblWOTtoRestDays = 12.5;
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    v.dblWOTtoRestDays = 12.51;
    EXPECT_EQ(CheckDealConflict(db(), v).message, QStringLiteral("该人员的需要调休的时间大于可调休时间！"));
}

// Another clerk saved rest for the same person between this clerk's check and his save: the
// save tests the balance again and writes nothing.
TEST_F(DealSaveTest, RestSavedMeanwhileByAnotherClerkCountsAtTheSave) {
    // P1: 10.5 carried in + 2 overtime - 4.5 rest = 8.
    db().exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P1', 10.5)");
    setPersons({"P1"});
    UDProcessVars v = newVars(5);
    v.strWOTtoRestBeginDT = QStringLiteral("2026/04/01 09:00:00");
    v.strWOTtoRestEndDT = QStringLiteral("2026/04/01 15:00:00");
    v.colpersontime = {{"P1", "6"}};
    // At this moment 6 of 8 hours pass; the 4 hours stored next leave only 4.
    ASSERT_TRUE(CheckDealConflict(db(), v).ok);
    {
        // The second connection plays the other clerk. His rest lies on 2 April, clear of this
        // entry's 1 April, so the refusal below comes from the balance and not from an overlap.
        platform::Connection other;
        ASSERT_TRUE(other.open(db().connectionString()));
        other.exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
                   "('P1', '2026-04-02 09:00:00', '2026-04-02 13:00:00', 4)");
    }
    const SaveOutcome s = InsertNewDeals(db(), v);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, QStringLiteral("下列人员的需要调休的时间大于可调休时间！\r\n张三"));
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeToRest WHERE cPsn_Num = 'P1'"), 2);
    // Within what is left it is saved.
    v.colpersontime = {{"P1", "4"}};
    // No new CheckDealConflict is needed before this call, because InsertNewDeals tests the
    // balance itself: 4 of the remaining 4 hours fit.
    const SaveOutcome fits = InsertNewDeals(db(), v);
    ASSERT_TRUE(fits.ok) << fits.message.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeToRest WHERE cPsn_Num = 'P1'"), 3);
}

// Another clerk lays shifts on the days of a new leave and a new trip while their saves wait for
// him: each is stored with what the shifts give when it is written, not with the nothing the entry
// computed before.
TEST_F(DealSaveTest, ShiftsLaidMeanwhileGiveTheAmountStored) {
    setPersons({"P2"});
    UDProcessVars leave = newVars(2);
    leave.strLTypeName = QStringLiteral("事假");
    leave.strLBeginDT = QStringLiteral("2026/03/09 08:00:00");
    leave.strLEndDT = QStringLiteral("2026/03/09 17:00:00");
    UDProcessVars trip = newVars(3);
    trip.strETypeName = QStringLiteral("市内");
    trip.strEBeginDT = QStringLiteral("2026/03/11 08:00:00");
    trip.strEEndDT = QStringLiteral("2026/03/11 17:00:00");
    // P2 has no day there yet.
    for (auto [v, b, e] : {std::tuple{&leave, leave.strLBeginDT, leave.strLEndDT},
                           std::tuple{&trip, trip.strEBeginDT, trip.strEEndDT}}) {
        // No amount is typed, so it comes from the schedule, which has nothing for P2 on 9 and 11
        // March.
        ASSERT_EQ(
            ComputePersonTimes(db(), *v, {}, host::DateTimeFromText(b), host::DateTimeFromText(e), false),
            QString());
        ASSERT_EQ(v->personTime("P2"), QStringLiteral("0"));
        ASSERT_TRUE(CheckDealConflict(db(), *v).ok);
    }
    OtherClerk schedule(m_db.connectionString(), [](platform::Connection& c) {
        // As every writer of shifts: the periods, the spans, then the shifts.
        platform::lockForWriter(c, QStringLiteral("business spans"));
        // Taking the two locks in one fixed order keeps two writers from each holding the one the
        // other waits for.
        platform::lockForWriter(c, QLatin1String(platform::kShiftsAndOvertimeLock));
        c.exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('P2', '2026-03-09', 'D1'), "
            "('P2', '2026-03-11', 'D1')");
    });
    ASSERT_TRUE(schedule.ran());
    const SaveOutcome savedLeave = SaveNewSpans(db(), leave);
    const SaveOutcome savedTrip = SaveNewSpans(db(), trip);
    EXPECT_TRUE(schedule.finish());
    ASSERT_TRUE(savedLeave.ok) << savedLeave.message.toStdString();
    ASSERT_TRUE(savedTrip.ok) << savedTrip.message.toStdString();
    // 08:00 to 17:00 covers the whole of D1: 8 hours for the leave, which is stored in hours, and
    // 8 / 8 = 1 for the trip, stored in days.
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Leave WHERE cPsn_Num = 'P2' AND dBeginDate = '2026-03-09 08:00:00' "
              "AND nLeaveHours = 8"),
        1);
    EXPECT_EQ(
        count(
            "SELECT count(*) FROM hr_tm_Errand WHERE cPsn_Num = 'P2' AND dBeginDate = '2026-03-11 08:00:00' "
            "AND nErrandDates = 1"),
        1);
}

// The old quota is found by year and type, though its dates differ from the new ones. The check
// only asks; the yes is carried in v to the insert, which removes the old quota and writes the new
// ones together. A clerk who stops between the two steps loses nothing.
TEST_F(DealSaveTest, QuotaOverwriteIsAskedAndWrittenWithTheInsert) {
    db().exec(
        "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) VALUES "
        "('P1', '2026', '01', '2026-03-01', '2026-12-31', 5, 0)");
    UDProcessVars v = newVars(6);
    v.strHPYear = QStringLiteral("2026");
    v.strHPTypeName = QStringLiteral("年假");
    v.strHPBeginDT = QStringLiteral("2026/04/01");
    v.strHPEndDT = QStringLiteral("2027/03/31");
    v.dblHPTotal = 7;
    m_msg.queueAnswer(platform::MsgNo);
    EXPECT_FALSE(CheckDealConflict(db(), v).ok);
    EXPECT_EQ(m_msg.prompts(),
              QStringList{QStringLiteral("部分人员的该类别休假额度信息将被覆盖，是否继续？")});
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE nTotal = 5"), 1);

    m_msg.queueAnswer(platform::MsgYes);
    ASSERT_TRUE(CheckDealConflict(db(), v).ok);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE nTotal = 5"), 1); // nothing deleted yet
    const SaveOutcome s = InsertNewDeals(db(), v);
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    // The old quota is gone and each of the three persons has one new one; without the removal
    // there would be 4.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE cYear = '2026'"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE nTotal = 7 AND nRested = 0"), 3);

    // A quota in a sealed period is not replaced: nothing is written.
    db().exec("UPDATE hr_tm_VacRate SET dBeginDate = '2026-02-01' WHERE cPsn_Num = 'P1'");
    m_msg.queueAnswer(platform::MsgYes);
    ASSERT_TRUE(CheckDealConflict(db(), v).ok);
    // A total of 8 tells a newly written quota from the stored 7s. After the refusal all three 7s
    // remain, also those of P2 and P3'%, whose quotas begin in April: one sealed quota stops the
    // whole entry.
    v.dblHPTotal = 8;
    const SaveOutcome sealedSave = InsertNewDeals(db(), v);
    EXPECT_FALSE(sealedSave.ok);
    EXPECT_TRUE(sealedSave.message.contains(QStringLiteral("假额度业务时间已经封存，无法完成操作！")));
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE nTotal = 7"), 3);

    setPersons({"P9"}); // nobody holds a quota: no question
    m_msg.clear();
    EXPECT_TRUE(CheckDealConflict(db(), v).ok);
    EXPECT_TRUE(m_msg.shown().empty());
}

// Another clerk stores a quota of the same year and type for one of the persons while this
// clerk's entry, asked nothing (there was none), is written: the insert waits for him, finds the
// quota, writes nothing and has the clerk asked; on 是 it replaces the quotas.
TEST_F(DealSaveTest, AQuotaStoredMeanwhileIsAskedAboutAtTheInsert) {
    UDProcessVars v = newVars(6);
    v.strHPYear = QStringLiteral("2026");
    v.strHPTypeName = QStringLiteral("年假");
    v.strHPBeginDT = QStringLiteral("2026/04/01");
    v.strHPEndDT = QStringLiteral("2027/03/31");
    v.dblHPTotal = 7;
    m_msg.clear();
    ASSERT_TRUE(CheckDealConflict(db(), v).ok);
    EXPECT_TRUE(m_msg.shown().empty());
    SaveOutcome s;
    {
        OtherClerk other(m_db.connectionString(), [](platform::Connection& c) {
            // The insert has to wait for this lock, so it cannot look for quotas before this one
            // is stored.
            platform::lockForWriter(c, QStringLiteral("business spans"));
            c.exec("INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) "
                   "VALUES ('P2', '2026', '01', '2026-04-01', '2026-12-31', 5, 0)");
        });
        ASSERT_TRUE(other.ran());
        s = InsertNewDeals(db(), v);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_FALSE(s.ok);
    // askOverwrite sets this result apart from a plain failure: the entry can still be saved once
    // the clerk agrees.
    EXPECT_TRUE(s.askOverwrite) << s.message.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE cYear = '2026'"), 1);
    // Stands for the clerk's yes. The same entry is inserted again, now replacing P2's quota and
    // adding those of the other two, which makes three with a total of 7.
    v.blnOverwriteQuotas = true;
    const SaveOutcome replaced = InsertNewDeals(db(), v);
    ASSERT_TRUE(replaced.ok) << replaced.message.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE cYear = '2026'"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_VacRate WHERE nTotal = 7"), 3);
}

// The renamed column makes the database reject the insert. The caller gets no exception but ok =
// false with one general message, and no row of the entry may remain.
TEST_F(DealSaveTest, AFailedInsertWritesNothing) {
    UDProcessVars v = newVars(4);
    v.strHTypeName = QStringLiteral("年假");
    v.strHBeginDT = QStringLiteral("2026/04/01 09:00:00");
    v.strHEndDT = QStringLiteral("2026/04/01 17:00:00");
    v.colpersontime = {{"P1", "1"}, {"P2", "1"}, {"P3'%", "1"}};
    db().exec("ALTER TABLE hr_tm_Vac RENAME COLUMN vApprover TO vApprover2");
    const SaveOutcome s = InsertNewDeals(db(), v);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, QStringLiteral("新增日常业务数据失败！"));
    db().exec("ALTER TABLE hr_tm_Vac RENAME COLUMN vApprover2 TO vApprover");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Vac WHERE dBeginDate = '2026-04-01 09:00:00'"), 0);
    // An empty work table has a refusal of its own, so a save for nobody is not reported as done.
    setPersons({});
    EXPECT_EQ(InsertNewDeals(db(), v).message, QStringLiteral("没有选择人员！"));
}

} // namespace
} // namespace korva::test
