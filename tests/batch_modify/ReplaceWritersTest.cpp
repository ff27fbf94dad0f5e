// Day results, overtime results and month rows: all or nothing, sealed periods, check rules.
#include "BatchFixture.h"
#include "daily/DayCorrection.h"
#include "monthly/MonthRowEdit.h"
#include "platform/services/FormulaEngine.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "support/OtherClerk.h"
#include "support/VictimOnce.h"
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace korva::batch_modify;

namespace korva::test {
namespace {

// Seeds day rows for P1 and P3 and month rows for P1, P2 and P3, so that each test can run one
// replace and read the rows back. The tests use February 2009 as the sealed period and March as
// the open one. P2 has month rows but no day rows. The starting values matter: an untouched row is
// recognised by still holding them.
class ReplaceWritersTest : public BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the inserts below would still run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // Six rows, each with nUserA 1, so a day row that no replace reached reads 1. One date
        // lies in sealed February and two in March, which lets a selection mix sealed and open
        // rows.
        for (const char* psn : {"P1", "P3"})
            for (const char* day : {"2009-02-27", "2009-03-02", "2009-03-03"})
                db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, nAbsentHour, nUserA) VALUES (?, ?, 1, 1)",
                          {QString::fromLatin1(psn), QString::fromLatin1(day)});
        // nUserA is left out here, so an untouched month row reads 0, unlike a day row. bcheck 0
        // marks the row as not approved, and the 8 hours of leave and 1 of vacation are the stored
        // values that the check rules add up.
        for (const char* psn : {"P1", "P2", "P3"})
            for (const char* month : {"2", "3"})
                db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck, nLeaveHours, nVacDays) "
                          "VALUES (?, '2009', ?, 0, 8, 1)",
                          {QString::fromLatin1(psn), QString::fromLatin1(month)});
    }
    double dayValue(const char* psn, const char* date, const char* column = "nUserA") {
        return scalarOutside(QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?")
                                 .arg(QLatin1String(column)),
                             {QString::fromLatin1(psn), QString::fromLatin1(date)})
            .toDouble();
    }
    // The year is fixed to 2009, and the month is text without a leading zero: "3" finds a row,
    // "03" does not.
    double monthValue(const char* psn, const char* month, const char* column) {
        return scalarOutside(QStringLiteral("SELECT %1 FROM hr_tm_MonthResult WHERE cPsn_Num = ? AND cYear = '2009' "
                                            "AND cMonth = ?")
                                 .arg(QLatin1String(column)),
                             {QString::fromLatin1(psn), QString::fromLatin1(month)})
            .toDouble();
    }
    // The condition says what must hold, not what is forbidden: "{nLeaveHours} <= 20" refuses 21.
    // Braces name columns of the month row. When several rules are broken, the lowest order
    // supplies the message.
    void addRule(int order, const QString& condition, const QString& message) {
        db().exec("INSERT INTO hr_sys_checkrule (ctablecode, iorder, vcondition, vmessage, bactive) VALUES "
                  "('hr_tm_monthresult', ?, ?, ?, 1)",
                  {order, condition, message});
    }
};

TEST_F(ReplaceWritersTest, DayResultsWriteTheSelectedRowsOnly) {
    // Keys carry the date with slashes, while the table is read back with dashes. The selection
    // crosses two persons with two dates on purpose: P1 on 3 March shares its person with one key
    // and its date with the other, so a write that matched persons and dates separately would
    // change it too.
    const auto r = ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02", "P3 2009/03/03"},
                                            item("nUserA", TypeDecimal, 6, 2, false), "2.5"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.rows, 2);
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 2.5);
    EXPECT_DOUBLE_EQ(dayValue("P3", "2009-03-03"), 2.5);
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-03"), 1);
}

TEST_F(ReplaceWritersTest, DayResultsWithOneSealedDateOrOneGoneRowWriteNothing) {
    const auto it = item("nUserA", TypeDecimal, 6, 2, false);
    // The open March row stands first in the selection. A run that wrote row by row and met the
    // sealed date later would leave 3 in it, so the value 1 read below shows that nothing was
    // kept.
    auto r = ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02", "P1 2009/02/27"}, it, "3"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！"));
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 1);

    // The second key now names no row. That gives the status Vanished and its own message, not
    // Refused, and again the row that does exist stays at 1.
    db().exec("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = 'P3' AND dDutyDate = '2009-03-03'");
    r = ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02", "P3 2009/03/03"}, it, "3"));
    EXPECT_EQ(r.status, ReplaceOutcome::Vanished);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("某些所选业务数据已经被其他用户删除，批改操作无法完成！"));
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 1);
}

TEST_F(ReplaceWritersTest, OvertimeHoursCarryManHoursOnComputeTypesOneAndTwo) {
    // Three records of 2 hours that differ in compute type: 1, 2 and 4. The type decides whether
    // the man-hours follow the new overtime hours.
    const qlonglong a = addOvertime("P1", "2009-03-02", 1, 2);
    const qlonglong b = addOvertime("P1", "2009-03-03", 2, 2);
    const qlonglong c = addOvertime("P3", "2009-03-03", 4, 2);
    // Only the leading record id picks the row: two of the keys carry extra text after a blank and
    // still have to find their records.
    const auto r = ReplaceOverTimeResult(
        request(ReplaceTarget::OverTimeResult, {QString::number(a) + " x", QString::number(b) + " x", QString::number(c)},
                item("nOvertimeHours", TypeDecimal, 3, 2), "3.5"));
    ASSERT_TRUE(r.ok());
    for (qlonglong k : {a, b, c}) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(
            scalarOutside("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {k}).toDouble(), 3.5);
        // Types 1 and 2 take 3.5 in both columns. The type 4 record takes 3.5 as overtime hours
        // but keeps its 2 man-hours.
        EXPECT_DOUBLE_EQ(scalarOutside("SELECT nManHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {k}).toDouble(),
                         k == c ? 2 : 3.5);
    }
}

TEST_F(ReplaceWritersTest, OvertimeFailingLastStatementOrSealedRecordLeavesEveryRow) {
    const qlonglong open = addOvertime("P1", "2009-03-02", 1, 2);
    const qlonglong sealed = addOvertime("P3", "2009-02-20", 2, 2);
    const QStringList keys{QString::number(open), QString::number(sealed)};
    // One record dated 20 February is enough to refuse the whole selection, the March record
    // included.
    auto r = ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult, keys, item("nsubovtime", TypeDecimal), "1"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);

    // The failure is set on nManHours although the clerk replaces nsubovtime, so the run breaks in
    // a column that was not asked for. The 0 read at the end shows that the requested field was
    // rolled back with it.
    failUpdatesOf("hr_tm_OverTimeResult", "nManHours");
    r = ReplaceOverTimeResult(
        request(ReplaceTarget::OverTimeResult, {QString::number(open)}, item("nsubovtime", TypeDecimal), "1"));
    EXPECT_EQ(r.status, ReplaceOutcome::Failed);
    // The run's message, then why in the clerk's words: the driver's text is for the log.
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("批量替换没有成功！\n数据库没有完成这一步操作，详细原因已记入日志。"));
    EXPECT_DOUBLE_EQ(
        scalarOutside("SELECT nSubOVTime FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {open}).toDouble(), 0);
}

// 实际加班时间 set to the dialog's maximum on 104 records of a person's period (four a day), from
// the overtime list and from the business list alike: more than the type's month item holds, so
// refused with the field named and nothing written; on 99 of them it fits and is written.
TEST_F(ReplaceWritersTest, OvertimeHoursTheMonthCannotAddUpAreRefused) {
    // The month column holds at most 9999.9999 and the day column 999.9999. Four records of 99.99
    // make 399.96 a day, which fits, so only the month total can pass its limit.
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN OptSumErrandTime01 numeric(7,4)");
    db().exec("ALTER TABLE hr_tm_MonthResult ADD COLUMN OptSumErrandTime01 numeric(8,4)");
    // The dictionary entries repeat the lengths and scales of the new columns and give the item
    // its display name, which the refusal message quotes.
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
              "bdisplay, bdelflag, bsysflag, ishoworder) VALUES "
              "('hr_tm_dayresult', 'OptSumErrandTime01', '平时加班时间', 4, 7, 4, 1, 0, 1, 90), "
              "('hr_tm_monthresult', 'OptSumErrandTime01', '平时加班时间', 4, 8, 4, 1, 0, 1, 90)");
    // This ties overtime code 01 to the new item: hours of records with that code are summed into
    // it. The records below therefore all use 01.
    db().exec("UPDATE hr_tm_OverTimeType SET bSumTime = 1, vSumField = 'OptSumErrandTime01' WHERE cCode = '01'");
    std::vector<QVariantList> records;
    // 26 days with 4 records each give 104 records of 1 hour, so the total starts at 104 and any
    // partial write would move it.
    for (int day = 1; day <= 26; ++day)
        for (int i = 0; i < 4; ++i)
            records.push_back({"P1", platform::bindDate(QDate(2009, 3, day)), "01", 1, 1, 1});
    platform::BatchWriter::write(db(), "hr_tm_OverTimeResult",
                                 {"cPsn_Num", "dJbDate", "vJbCode", "iComputeType", "nManHours", "nOverTimeHours"},
                                 records);
    QStringList keys;
    const platform::Recordset stored = db().query("SELECT uRecordID FROM hr_tm_OverTimeResult ORDER BY uRecordID");
    for (const QVariantList& row : stored.rows())
        keys << row.at(0).toString();
    ASSERT_EQ(keys.size(), 104);
    const auto hours = item("nOvertimeHours", TypeDecimal, 3, 2);
    const auto total = [&] { return scalarOutside("SELECT SUM(nOverTimeHours) FROM hr_tm_OverTimeResult").toDouble(); };
    // Both entries take the same record ids and the same value and differ only in the target, so
    // one set of expectations serves both ways in.
    const std::function<ReplaceOutcome(const QStringList&)> runs[] = {
        [&](const QStringList& k) { return ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult, k, hours, "99.99")); },
        [&](const QStringList& k) { return ReplaceBusinessData(request(ReplaceTarget::BusOvertime, k, hours, "99.99")); },
    };
    for (const auto& run : runs) {
        m_msg.clear();
        EXPECT_EQ(run(keys).status, ReplaceOutcome::Refused);
        // 104 × 99.99 = 10398.96, above 9999.9999. The message names the person, the period, the
        // item and the total at the month item's four places.
        EXPECT_EQ(m_msg.lastPrompt().toStdString(),
                  "人员 P1：2009年第3期的平时加班时间合计将为10398.9600，超出了月结果中该字段的范围！");
        EXPECT_DOUBLE_EQ(total(), 104);
    }
    // 99 × 99.99 = 9899.01, and the five records left out add 1 hour each: 9904.01 for the month,
    // which still fits. The tolerance below is there because SUM adds floating-point values.
    const auto r = runs[0](keys.mid(0, 99));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_NEAR(total(), 99 * 99.99 + 5, 1e-6);
}

TEST_F(ReplaceWritersTest, AValueItsColumnCannotHoldIsRefusedWhereItIsWritten) {
    // The run checks again: its callers' checks a moment before are for the message.
    const auto it = item("nUserA", TypeDecimal, 6, 2, false);
    // The item's two numbers are the digits allowed before and after the point, not a total
    // length: 6 and 2 permit values up to 999999.99.
    const char* refusal = "你输入的数值超出了nUserA的范围：整数部分最多6位，小数部分最多2位！";
    auto r = ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02"}, it, "12345678901234567890"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), refusal);
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 1);
    // Seven whole digits are one more than the item allows, so this tests the limit itself, where
    // the day case above is far beyond it. The untouched month row reads 0 because its nUserA was
    // never set.
    r = ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P2 2009 3 12"}, it, "1234567"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), refusal);
    EXPECT_DOUBLE_EQ(monthValue("P2", "3", "nUserA"), 0);
}

// One rounding from the key to the row: a typed number goes through the day cell, the day save,
// the month cell, batch modify of day and month rows and a day formula, and each stores the same
// value, on both databases: rounded on its digits, half away from zero, at its column's scale
// (nUserA two places, nWorkHours four), more places rounded, a value that rounds past the column
// refused everywhere.
TEST_F(ReplaceWritersTest, ATypedNumberIsRoundedOneWayOnEveryPath) {
    namespace formula = platform::formula;
    const QDate day(2009, 3, 2);
    // The inputs are chosen to expose other ways of rounding. As a binary double, 1.005 lies just
    // under the half and would become 1.00, and 2.675 would become 2.67. 0.125 is exact in binary,
    // so half-to-even would give 0.12. 999999.995 rounds up to 1000000.00, which has seven whole
    // digits, so it is refused. The negative values show that halves move away from zero and not
    // upwards.
    const struct {
        const char* field;
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"nUserA", "1.005", "1.01"},        {"nUserA", "2.675", "2.68"},      {"nUserA", "0.125", "0.13"},
        {"nUserA", "1.00499", "1.00"},      {"nUserA", "9999.994", "9999.99"},
        {"nUserA", "999999.995", nullptr},  {"nWorkHours", "1.00005", "1.0001"},
        {"nWorkHours", "-10.00005", "-10.0001"}, {"nWorkHours", "-0.00005", "-0.0001"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.field), typed = QString::fromLatin1(c.typed);
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        const bool user = field == QLatin1String("nUserA");
        const int places = user ? 2 : 4;
        // 7 is a marker that no case stores. It must be set again before each group of writes, or
        // a value left by an earlier path could pass for the result of the next one.
        const auto reset = [&] {
            db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = 7").arg(field));
            db().exec(QStringLiteral("UPDATE hr_tm_MonthResult SET %1 = 7").arg(field));
        };
        // The comparison is exact, without a tolerance: the stored number has to be the very
        // double that the expected text converts to. For a refused input the marker 7 must still
        // be there.
        const auto expectStored = [&](const char* path, double value) {
            SCOPED_TRACE(path);
            if (c.stored)
                EXPECT_EQ(value, QString::fromLatin1(c.stored).toDouble());
            else
                EXPECT_EQ(value, 7.0);
        };
        // The day cell shows what the day save stores.
        reset();
        const daily::CellVerdict cell = daily::ValidateDayResultCell(
            {field, field, 4, places, false}, typed, daily::DayItemFlags::read(db(), field));
        EXPECT_EQ(cell.accepted, c.stored != nullptr) << cell.message.toStdString();
        if (c.stored)
            EXPECT_EQ(cell.text.toStdString(), c.stored);
        // The save receives the raw typed text and not the text the cell check returned, and it is
        // called for refused numbers too. It therefore has to round and refuse by itself.
        daily::SaveDayResults(db(), {{field, 4}}, {{"P1", day, {typed}}});
        expectStored("day save", dayValue("P1", "2009-03-02", c.field));
        // The month cell.
        monthly::MonthRowEdit edit;
        // The edit is opened on March 2009 for each case and ended again before the rows are
        // reset. Only the cell's verdict and text are tested here; the stored month value is
        // tested by the batch modify step below.
        edit.begin(db(), monthly::MonthEditState::Modify, "2009", "3");
        const monthly::CellAnswer month = monthly::ValidateMonthResultCell(
            edit, {field, field, 4, places, false, true, {}}, typed, [](const QString&) { return QString(); }, false);
        EXPECT_EQ(month.kind == monthly::CellAnswer::Accept, c.stored != nullptr) << month.message.toStdString();
        if (c.stored)
            EXPECT_EQ(month.text.toStdString(), c.stored);
        edit.end();
        // Batch modify of day and month rows.
        reset();
        const auto it = item(field, TypeDecimal, user ? 6 : 8, places, !user);
        // The returned outcomes are not looked at here. The row itself tells them apart: the
        // rounded value if the number was accepted, 7 if it was refused.
        ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02"}, it, typed));
        expectStored("batch modify of day rows", dayValue("P1", "2009-03-02", c.field));
        ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P2 2009 3 12"}, it, typed));
        expectStored("batch modify of month rows", monthValue("P2", "3", c.field));
        // A day formula giving the number.
        reset();
        formula::ApplyRequest req;
        req.context = QString::fromLatin1(formula::kDayContext);
        req.writeTable = QStringLiteral("hr_tm_dayresult");
        // The scope limits the formula to P1's row of that one day, with the date bound as a
        // parameter, so the same row is read back as for the other paths.
        req.scope = QStringLiteral("hr_tm_dayresult.cpsn_num = 'P1' AND hr_tm_dayresult.ddutydate = ?");
        req.scopeParams = {platform::bindDate(day)};
        // A negative number is written as a subtraction: "-10.00005" becomes "0 -10.00005", so no
        // expression starts with a sign. The result is the same number and has to round to
        // -10.0001.
        req.formulas = {{"typed", field, {}, typed.startsWith(u'-') ? "0 " + typed : typed}};
        const formula::ApplyResult applied = formula::apply(db(), req);
        EXPECT_EQ(applied.ok, c.stored != nullptr) << applied.error.toStdString();
        expectStored("formula", dayValue("P1", "2009-03-02", c.field));
    }
    // 实际加班时间 of an overtime record keeps four places.
    const qlonglong record = addOvertime("P1", "2009-03-02", 4, 2);
    ASSERT_TRUE(ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult, {QString::number(record)},
                                              item("nOvertimeHours", TypeDecimal, 10, 4), "1.00005"))
                    .ok());
    EXPECT_EQ(scalarOutside("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {record}).toDouble(),
              1.0001);
}

// Codes as stored lead the keys: one ending in a blank or holding one names its own rows, never
// those of the code without the blank.
TEST_F(ReplaceWritersTest, CodesWithBlanksNameTheirOwnRows) {
    // One code ends in a blank and the other has one inside. Both get a day row on 2 March and a
    // March month row, next to the rows P1 already has for the same day and month.
    for (const char* psn : {"P1 ", "P 3"}) {
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, nAbsentHour, nUserA) VALUES (?, "
                  "'2009-03-02', 1, 1)",
                  {QString::fromLatin1(psn)});
        db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck, nLeaveHours, nVacDays) "
                  "VALUES (?, '2009', '3', 0, 8, 1)",
                  {QString::fromLatin1(psn)});
    }
    const auto it = item("nUserA", TypeDecimal, 6, 2, false);
    // The two blanks in "P1  2009/03/02" have different roles: the first belongs to the code and
    // the second separates it from the date. Trimming the code, or splitting at the first blank,
    // would name P1's row or none.
    auto r =
        ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1  2009/03/02", "P 3 2009/03/02"}, it, "2.5"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(r.rows, 2);
    EXPECT_DOUBLE_EQ(dayValue("P1 ", "2009-03-02"), 2.5);
    EXPECT_DOUBLE_EQ(dayValue("P 3", "2009-03-02"), 2.5);
    // P1 has a row on the same date, so a lost blank would show here as 2.5 in place of 1.
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 1);

    // The same rule for month keys, where three parts follow the code. The code is whatever stands
    // before them, with its blanks kept.
    r = ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1  2009 3 11", "P 3 2009 3 12"}, it, "4"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(r.rows, 2);
    EXPECT_DOUBLE_EQ(monthValue("P1 ", "3", "nUserA"), 4);
    EXPECT_DOUBLE_EQ(monthValue("P 3", "3", "nUserA"), 4);
    EXPECT_DOUBLE_EQ(monthValue("P1", "3", "nUserA"), 0);
}

TEST_F(ReplaceWritersTest, MonthRowsSkipApprovedOnesAndUpdateEmptyFlags) {
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1 WHERE cPsn_Num = 'P1'");
    // A NULL flag has to count as not approved. In SQL a plain comparison such as bcheck = 0 is
    // not true for NULL and would silently leave P2 out.
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = NULL WHERE cPsn_Num = 'P2'");
    // An approved row is not evaluated: this rule would refuse P1's stored leave.
    addRule(1, "{nLeaveHours} + {nUserA} < 100", "规则一");
    // With the new value P1 would come to 500 + 4 = 504 and break the rule, while P2 and P3 come
    // to 8 + 4 = 12. The run can only succeed if approved rows are left out before the rules are
    // evaluated.
    db().exec("UPDATE hr_tm_MonthResult SET nLeaveHours = 500 WHERE cPsn_Num = 'P1'");
    // The last part of a month key does not pick the row: P3's March row is named with 13 here and
    // with 12 in the next test. Person, year and month do.
    const auto r = ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1 2009 3 11", "P2 2009 3 12", "P3 2009 3 13"},
                                              item("nUserA", TypeDecimal, 6, 2, false), "4"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    // Skipping is not a refusal: the outcome is ok, the count covers only the two rows written,
    // and the notice tells the clerk about the rest.
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("已被审核的数据将不会被替换！"));
    EXPECT_DOUBLE_EQ(monthValue("P1", "3", "nUserA"), 0);
    EXPECT_DOUBLE_EQ(monthValue("P2", "3", "nUserA"), 4);
    EXPECT_DOUBLE_EQ(monthValue("P3", "3", "nUserA"), 4);
}

TEST_F(ReplaceWritersTest, MonthRulesSeeTheNewValueAndTheStoredOthers) {
    // Leave plus vacation may not pass 20; the rule on overtime never concerns leave.
    addRule(1, "{nOverTimeHours} < 0", "加班规则");
    // For a sum of 21 this rule and the next are both broken, so the message shown reveals which
    // of the two was evaluated first.
    addRule(2, "{nLeaveHours} + {nVacDays} <= 20", "请假和休假合计不能超过20！");
    addRule(3, "{nLeaveHours} + {nVacDays} < 21", "规则三");
    // Only P3 gets 5 hours of vacation and P1 keeps 1. With 16 hours of leave P1 comes to 17,
    // which is allowed, and P3 to 21, which is not: a selection with one good row and one bad one.
    db().exec("UPDATE hr_tm_MonthResult SET nVacDays = 5 WHERE cPsn_Num = 'P3'");
    const auto leave = item("nLeaveHours", TypeDecimal, 10, 4);

    // 14 + 5 passes both.
    auto r = ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1 2009 3 11", "P3 2009 3 12"}, leave, "14"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_DOUBLE_EQ(monthValue("P3", "3", "nLeaveHours"), 14);

    // 16 + 5 breaks both at P3: the first one's message, and nothing written, P1 neither.
    r = ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1 2009 3 11", "P3 2009 3 12"}, leave, "16"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("请假和休假合计不能超过20！"));
    EXPECT_DOUBLE_EQ(monthValue("P1", "3", "nLeaveHours"), 14);

    // A sealed period refuses the whole selection.
    r = ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1 2009 3 11", "P1 2009 2 10"}, leave, "1"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_DOUBLE_EQ(monthValue("P1", "3", "nLeaveHours"), 14);
}

// A refusal is shown with the run rolled back: another clerk writes the refused rows, the periods
// and the business spans while the box is open.
TEST_F(ReplaceWritersTest, ARefusalBoxHoldsNothingWhileItIsOpen) {
    const qlonglong sealedOvertime = addOvertime("P1", "2009-02-27", 1, 2);
    const qlonglong leave = addLeave("P1", "2009-03-03 09:00:00", "2009-03-03 10:00:00", 1);
    // This second leave exists only to be run into: the last case moves the end of the first leave
    // to 4 March 09:30, half an hour into it.
    addLeave("P1", "2009-03-04 09:00:00", "2009-03-04 10:00:00", 1);
    addRule(1, "{nLeaveHours} <= 20", "请假不能超过20！");
    const QString sealed = QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！");
    // Each case pairs a run that must be refused with a statement that writes the very row it
    // refused. If the run still held a lock on that row, the other clerk's write could not go
    // through.
    struct Case {
        const char* name;
        std::function<ReplaceOutcome()> run;
        QString prompt;
        QString otherSql; // the other clerk's write of a refused row
        QVariantList params;
    } cases[] = {
        {"sealed day result",
         [&] {
             return ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/02/27"},
                                             item("nUserA", TypeDecimal, 6, 2, false), "3"));
         },
         sealed,
         "UPDATE hr_tm_DayResult SET nAbsentHour = 2 WHERE cPsn_Num = 'P1' AND dDutyDate = ?",
         {platform::bindDate(QDate(2009, 2, 27))}},
        {"sealed overtime result",
         [&] {
             return ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult,
                                                  {QString::number(sealedOvertime)},
                                                  item("nOvertimeHours", TypeDecimal, 3, 2), "3"));
         },
         sealed,
         "UPDATE hr_tm_OverTimeResult SET nSubOVTime = 1 WHERE uRecordID = ?",
         {sealedOvertime}},
        {"month rule",
         [&] {
             return ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P3 2009 3 12"},
                                               item("nLeaveHours", TypeDecimal, 10, 4), "21"));
         },
         QStringLiteral("请假不能超过20！"),
         "UPDATE hr_tm_MonthResult SET nVacDays = 2 WHERE cPsn_Num = 'P3' AND cMonth = '3'",
         {}},
        {"leave overlap",
         [&] {
             return ReplaceBusinessData(request(ReplaceTarget::BusLeave, {QString::number(leave)},
                                                item("Denddate", TypeDateTime, 19, 0),
                                                "2009/03/04 09:30:00"));
         },
         QStringLiteral("部分人员在该时间存在请假业务！"),
         "UPDATE hr_tm_Leave SET vRemark = 'x' WHERE pk_hr_tm_Leave = ?",
         {leave}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        m_msg.clear();
        std::vector<bool> wrote;
        // The callback runs inside the replace, at the moment the box is shown. A write attempted
        // after run() returned would prove nothing, because the transaction is over by then in any
        // case.
        m_msg.setWhileShown([&](const platform::ScriptedMessageBox::Shown&) {
            wrote.push_back(otherClerkWrites(t.otherSql, t.params));
        });
        const ReplaceOutcome r = t.run();
        // The callback refers to wrote and t of this pass of the loop, so it has to be removed
        // before they go out of scope.
        m_msg.setWhileShown(nullptr);
        EXPECT_EQ(r.status, ReplaceOutcome::Refused);
        EXPECT_EQ(m_msg.prompts(), QStringList{t.prompt});
        // Exactly one entry that is true: the box was shown once, and the other clerk's write
        // succeeded while it was open.
        EXPECT_EQ(wrote, std::vector<bool>{true});
    }
}

// Another clerk seals March and commits while a replace runs: the replace waits for him and
// refuses (on PostgreSQL through the period rows it holds, on SQLite through the write lock).
TEST_F(ReplaceWritersTest, APeriodSealedMeanwhileIsRefused) {
    const qlonglong overtime = addOvertime("P1", "2009-03-02", 1, 2);
    const qlonglong leave = addLeave("P1", "2009-03-03 09:00:00", "2009-03-03 10:00:00", 1);
    const QString sealed = QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！");
    const auto user = item("nUserA", TypeDecimal, 6, 2, false);
    struct Case {
        const char* name;
        std::function<ReplaceOutcome()> run;
        QString prompt;
        std::function<QVariant()> value; // as it must stay
    } cases[] = {
        {"day results", [&] { return ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02"}, user, "3")); },
         sealed, [&] { return dayValue("P1", "2009-03-02"); }},
        {"overtime results",
         [&] {
             return ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult, {QString::number(overtime)},
                                                  item("nOvertimeHours", TypeDecimal, 3, 2), "3"));
         },
         sealed,
         [&] { return scalarOutside("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {overtime}); }},
        {"month rows", [&] { return ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1 2009 3 11"}, user, "3")); },
         sealed, [&] { return monthValue("P1", "3", "nUserA"); }},
        {"leave",
         [&] {
             return ReplaceBusinessData(request(ReplaceTarget::BusLeave, {QString::number(leave)},
                                                item("vRemark", TypeText, 255, 0), "x"));
         },
         QStringLiteral("请假业务时间已经封存，无法完成操作！"),
         [&] { return scalarOutside("SELECT COALESCE(vRemark, '') FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {leave}); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The previous case ended with March sealed and committed. Without this reset the next run
        // would be refused at once and never meet a seal still in progress.
        db().exec("UPDATE hr_tm_Period SET bSeal = 0 WHERE cMonth = '3'");
        const QVariant before = t.value();
        m_msg.clear();
        std::promise<void> sealing;
        // The clerk opens a connection of his own, since a second transaction is needed, and takes
        // a copy of the connection string so that the thread does not touch db().
        std::thread clerk([&sealing, cs = db().connectionString()] {
            platform::Connection c;
            bool ok = c.open(cs) && c.beginTransaction();
            try {
                ok = ok && c.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'") == 1;
            } catch (const platform::DbError&) {
                ok = false;
            }
            // Signalled on failure as well, or the test would wait for ever. Whether the seal
            // really worked is checked afterwards through ok.
            sealing.set_value();
            // The seal stays uncommitted for 300 ms while the replace starts. A replace that read
            // the flag without waiting would still see March open and write its value.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(ok && c.commit());
        });
        sealing.get_future().wait();
        const ReplaceOutcome r = t.run();
        // Joined before the checks, so that the seal is committed and the clerk's connection
        // closed when the value is read again.
        clerk.join();
        EXPECT_EQ(r.status, ReplaceOutcome::Refused);
        EXPECT_EQ(m_msg.lastPrompt(), t.prompt);
        EXPECT_EQ(t.value(), before);
    }
}

// Another clerk's overtime entry holds the shifts and overtime windows while it tests and writes the
// day: a replace of the day's results or of its overtime waits for it, and past the wait says so
// and writes nothing.
TEST_F(ReplaceWritersTest, AReplaceWaitsForAnOvertimeEntryOfTheSameDay) {
    const qlonglong overtime = addOvertime("P1", "2009-03-02", 2, 2);
    // The wait is cut to 200 ms, less than the 400 given to OtherClerk below, so the replace gives
    // up while the entry is still open.
    db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 200")
                                : QStringLiteral("PRAGMA busy_timeout = 200"));
    struct Case {
        const char* name;
        std::function<ReplaceOutcome()> run;
        std::function<double()> value;
    } cases[] = {
        {"day results",
         [&] {
             return ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02"},
                                             item("nUserA", TypeDecimal, 6, 2, false), "3"));
         },
         [&] { return dayValue("P1", "2009-03-02"); }},
        {"overtime results",
         [&] {
             return ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult, {QString::number(overtime)},
                                                  item("nOvertimeHours", TypeDecimal, 3, 2), "3"));
         },
         [&] {
             return scalarOutside("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?",
                                  {overtime})
                 .toDouble();
         }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const double before = t.value();
        m_msg.clear();
        OtherClerk entry(
            m_db.connectionString(),
            [](platform::Connection& c) {
                // The insert adds a new record and touches none of the rows the replace updates.
                // On PostgreSQL row locks alone would let both proceed, so both sides have to take
                // this named lock.
                platform::lockForWriter(c, QLatin1String(platform::kShiftsAndOvertimeLock));
                c.exec(
                    "INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                    "nOverTimeHours, dBeginTime, dEndTime) VALUES ('P1', '2009-03-02', '01', 2, 1, 1, "
                    "'18:00:00', '19:00:00')");
            },
            400);
        ASSERT_TRUE(entry.ran());
        const ReplaceOutcome r = t.run();
        EXPECT_TRUE(entry.finish());
        // Running out of waiting time is Failed, not Refused: no rule was broken, and the second
        // part of the message is the text for a busy database.
        EXPECT_EQ(r.status, ReplaceOutcome::Failed);
        EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("批量替换没有成功！\n") + platform::busyText());
        EXPECT_DOUBLE_EQ(t.value(), before);
    }
}

// The server undoes a run as a deadlock's victim: the run goes again whole, writes once and
// tells the clerk only what a run that went through tells.
TEST_F(ReplaceWritersTest, ADeadlockVictimRunsAgainWhole) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's writers queue behind one write lock and never cross";
    const qlonglong overtime = addOvertime("P1", "2009-03-02", 1, 2);
    const qlonglong leave = addLeave("P1", "2009-03-03 09:00:00", "2009-03-03 10:00:00", 1);
    const auto user = item("nUserA", TypeDecimal, 6, 2, false);
    // table names where the server's undo is to strike, written is the value that must stand
    // afterwards, and prompts is the complete list of boxes the clerk may see.
    struct Case {
        const char* name;
        const char* table;
        std::function<ReplaceOutcome()> run;
        std::function<QVariant()> value;
        QVariant written;
        QStringList prompts;
    } cases[] = {
        {"day results",
         "hr_tm_DayResult",
         [&] { return ReplaceDayResult(request(ReplaceTarget::DayResult, {"P1 2009/03/02"}, user, "3")); },
         [&] { return dayValue("P1", "2009-03-02"); },
         3.0,
         {}},
        {"overtime results",
         "hr_tm_OverTimeResult",
         [&] {
             return ReplaceOverTimeResult(request(ReplaceTarget::OverTimeResult, {QString::number(overtime)},
                                                  item("nOvertimeHours", TypeDecimal, 3, 2), "3"));
         },
         [&] {
             // Reads the man-hours although the overtime hours were replaced. For compute type 1
             // they follow, so 3 here shows that the repeated run also wrote the dependent column.
             return scalarOutside("SELECT nManHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?",
                                  {overtime})
                 .toDouble();
         },
         3.0,
         {}},
        {"month rows",
         "hr_tm_MonthResult",
         [&] { return ReplaceMonthResult(request(ReplaceTarget::MonthResult, {"P1 2009 3 11"}, user, "3")); },
         [&] { return monthValue("P1", "3", "nUserA"); },
         3.0,
         {QStringLiteral("已被审核的数据将不会被替换！")}},
        {"leave",
         "hr_tm_Leave",
         [&] {
             return ReplaceBusinessData(request(ReplaceTarget::BusLeave, {QString::number(leave)},
                                                item("vRemark", TypeText, 255, 0), "x"));
         },
         [&] { return scalarOutside("SELECT vRemark FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {leave}); },
         QStringLiteral("x"),
         {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(undoNextWriteOf(db(), QLatin1String(t.table)), QString());
        m_msg.clear();
        const ReplaceOutcome r = t.run();
        EXPECT_EQ(r.status, ReplaceOutcome::Written) << qPrintable(r.error);
        // One row, not two: the count of the undone attempt must not be added to that of the
        // repeated run.
        EXPECT_EQ(r.rows, 1);
        EXPECT_EQ(t.value(), t.written);
        EXPECT_EQ(m_msg.prompts(), t.prompts);
    }
}

// The replace locks its day rows in the Count's order, person then date, in one statement; a row
// another clerk holds, the last of them here, is met after the first ones were locked. Past the
// wait the clerk hears that another user is writing and nothing is written; as a deadlock's victim
// the replace runs again whole and goes through.
TEST_F(ReplaceWritersTest, ADayRowAnotherClerkHoldsIsMetOnItsOwnRow) {
    const auto user = item("nUserA", TypeDecimal, 6, 2, false);
    const QStringList keys{"P1 2009/03/02", "P3 2009/03/03"};
    auto replace = [&] { return ReplaceDayResult(request(ReplaceTarget::DayResult, keys, user, "3")); };
    const QString write = QStringLiteral("UPDATE hr_tm_DayResult SET nUserA = 9 WHERE cPsn_Num = ? AND dDutyDate = ?");
    const QVariantList p1{QStringLiteral("P1"), platform::bindDate(QDate(2009, 3, 2))};
    const QVariantList p3{QStringLiteral("P3"), platform::bindDate(QDate(2009, 3, 3))};

    // 300 ms of waiting against the 1500 given to OtherClerk, so the wait ends well before the row
    // is released.
    db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 300")
                                : QStringLiteral("PRAGMA busy_timeout = 300"));
    {
        // The other clerk holds P3's row only. P1's row is free, so the replace can lock it first
        // and then stops at the second one.
        OtherClerk other(m_db.connectionString(), [&](platform::Connection& o) { o.exec(write, p3); }, 1500);
        ASSERT_TRUE(other.ran());
        m_msg.clear();
        const ReplaceOutcome r = replace();
        EXPECT_EQ(r.status, ReplaceOutcome::Failed);
        EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("批量替换没有成功！\n") + platform::busyText());
        EXPECT_TRUE(other.finish());
    }
    // P1 keeps its 1 although its row was already locked, and P3 shows the other clerk's committed
    // 9.
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 1);
    EXPECT_DOUBLE_EQ(dayValue("P3", "2009-03-03"), 9);
    if (!db().isPostgres())
        return; // SQLite's writers queue behind one write lock and never cross

    // The other clerk asks for the replace's first row once the replace waits for its last one.
    db().exec("SET lock_timeout = 15000");
    std::promise<bool> holds;
    std::future<bool> holdsNow = holds.get_future();
    bool otherCommitted = false;
    std::thread other([&, cs = m_db.connectionString()] {
        platform::Connection o;
        if (!o.open(cs))
            return holds.set_value(false);
        // The replace waits first, so the server's deadlock check picks it; under load the two checks
        // could come close: this clerk checks late, where the role may set it.
        try {
            // Setting this needs a privilege the role may lack, hence the ignored error. It is
            // done before the transaction begins, because on PostgreSQL a failed statement would
            // make the whole transaction unusable.
            o.exec("SET deadlock_timeout = '10s'");
        } catch (const platform::DbError&) {
        }
        if (!o.beginTransaction())
            return holds.set_value(false);
        // Remembers that the promise has been fulfilled. Setting it a second time would throw, so
        // the handler below reports false only if the first write never succeeded.
        bool held = false;
        try {
            o.exec(write, p3);
            holds.set_value(held = true);
            bool waited = false;
            // Looks every 25 ms, for 5 seconds at most, for another session of this database that
            // waits for a lock. If none shows up the loop ends anyway, so the thread cannot hang
            // here.
            for (int i = 0; i < 200 && !waited; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                waited = o.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                  "wait_event_type = 'Lock' AND pid <> pg_backend_pid()")
                             .toInt() > 0;
            }
            // This closes the circle: the replace holds P1's row and waits for P3's, while this
            // clerk holds P3's and asks for P1's. He gets it once the server has rolled the
            // replace back.
            o.exec(write, p1);
            otherCommitted = o.commit();
        } catch (const platform::DbError&) {
            o.rollback();
            if (!held)
                holds.set_value(false);
        }
    });
    if (!holdsNow.get()) {
        // FAIL returns from the test, and destroying a thread that was not joined would end the
        // whole process.
        other.join();
        FAIL() << "the other clerk could not hold the row";
    }
    m_msg.clear();
    const ReplaceOutcome r = replace();
    // otherCommitted is a plain bool written by the thread, so it may be read only after the join.
    other.join();
    EXPECT_TRUE(otherCommitted);
    EXPECT_EQ(r.status, ReplaceOutcome::Written) << qPrintable(r.error);
    EXPECT_EQ(r.rows, 2);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << qPrintable(m_msg.lastPrompt());
    // Both rows end at 3, not at the other clerk's 9: the repeated run came after his commit and
    // wrote the whole selection again.
    EXPECT_DOUBLE_EQ(dayValue("P1", "2009-03-02"), 3);
    EXPECT_DOUBLE_EQ(dayValue("P3", "2009-03-03"), 3);
}

} // namespace
} // namespace korva::test
