/*
 * Exercises saving and deleting attendance categories against the fixture's database, where one
 * category spans three places: its row in a type table, its summary columns in the month and day
 * result tables, and dictionary rows describing those columns. A test builds a CategoryEdit with
 * edit(), passes it to SaveCategory or DeleteCategory, then reads the schema and tables directly
 * to see that the three places still agree. Refused or failed calls are checked both by their
 * exact message and by the absence of side effects. Values, periods and formulas that the store
 * must respect are planted with plain SQL before the call.
 */
#include "categories/CategoryStore.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/ItemDictService.h"
#include "support/KorvaFixture.h"
#include <gtest/gtest.h>

using namespace korva::categories;
using korva::platform::ItemDictService;
using korva::test::KorvaFixture;

namespace {

// Builds an edit that should pass validation, so a test changes just the field it is about. Mode 1
// adds a category and mode 2 modifies an existing one. The time captions are filled for a non-duty
// kind even when time is false, while sumTime still carries the flag as given.
CategoryEdit edit(int kind, const QString& code, const QString& name, bool time, bool count, int mode = 1) {
    CategoryEdit e;
    e.kind = kind;
    e.mode = mode;
    e.code = code;
    e.name = name;
    e.sumTime = time;
    e.sumCount = count;
    // Kinds other than duty types always sum time.
    if (time || kind != KindDuty)
        for (const SummaryItem& i : summaryItems(kind))
            if (!i.count)
                e.captions[i.box] = defaultCaptions(kind, false, name)[i.box];
    // Count captions have no exception by kind: without the tick their boxes stay unset.
    if (count)
        for (const SummaryItem& i : summaryItems(kind))
            if (i.count)
                e.captions[i.box] = defaultCaptions(kind, true, name)[i.box];
    return e;
}

} // namespace

// Reads the result tables and the dictionary by itself instead of asking the store, so a wrong
// report from the store cannot hide a leftover column or row.
class CategoryStoreTest : public KorvaFixture {
protected:
    // Column names of the category present in the month (and day) tables.
    QStringList presentColumns(int kind, const QString& code) {
        // A column name is the item's stem followed by the category code, so OptSumAFCount and 07
        // give OptSumAFCount07. The M: and D: prefixes keep the two tables apart, because an item
        // can have a column of the same name in both. An item without a day column simply adds no
        // D: entry.
        ItemDictService svc(db());
        QStringList out;
        for (const SummaryItem& i : summaryItems(kind)) {
            const QString col = i.stem + code;
            if (svc.columnExists("hr_tm_monthresult", col))
                out << "M:" + col;
            if (svc.columnExists("hr_tm_dayresult", col))
                out << "D:" + col;
        }
        return out;
    }
    int dictRows(int kind, const QString& code) {
        // Sums both dictionary tables, so one result column is expected to count twice. A leave
        // type with both groups has two month columns and one day column, which makes 6. Both
        // sides are compared in lower case, so the stored casing of the item code does not matter.
        int n = 0;
        for (const SummaryItem& i : summaryItems(kind))
            n += db().scalar("SELECT count(*) FROM hr_sys_itemdict WHERE lower(citemcode) = ?",
                             {(i.stem + code).toLower()})
                     .toInt() +
                 db().scalar("SELECT count(*) FROM hr_sys_itemdict_base WHERE lower(citemcode) = ?",
                             {(i.stem + code).toLower()})
                     .toInt();
        return n;
    }
    // The table name is pasted into the statement and cannot be bound, so pass only fixed names or
    // those from kindInfo.
    int rows(const QString& table) { return db().scalar("SELECT count(*) FROM " + table).toInt(); }
};

TEST_F(CategoryStoreTest, EachKindAddsModifiesAndDeletesItsColumnsAndDictionaryRows) {
    struct Case {
        int kind;
        int monthColumns; // both groups
        int dayColumns;
    } cases[] = {{KindDuty, 8, 0}, {KindLeave, 2, 1}, {KindVacation, 2, 1}, {KindOverTime, 2, 1}, {KindErrand, 2, 1}};
    // The kinds share one database, so each round must leave the month table empty for the next
    // one.
    for (const Case& c : cases) {
        const KindInfo& k = kindInfo(c.kind);
        SCOPED_TRACE(k.table.toStdString());
        // A second category of the kind, so the one under test may be deleted.
        const QString w = k.word; // names and captions differ between kinds
        ASSERT_TRUE(SaveCategory(edit(c.kind, "01", w + "甲", false, false)).ok);

        Outcome o = SaveCategory(edit(c.kind, "02", w + "乙", true, true));
        ASSERT_TRUE(o.ok) << o.message.toStdString();
        EXPECT_EQ(presentColumns(c.kind, "02").size(), c.monthColumns + c.dayColumns);
        EXPECT_EQ(dictRows(c.kind, "02"), 2 * (c.monthColumns + c.dayColumns));
        // The result is dereferenced unchecked, so each kind in the table must have an item for
        // BoxShouldTime.
        const SummaryItem time = *itemOfBox(c.kind, BoxShouldTime);
        const QString timeColumn = time.stem + "02";
        // The type row stores the name of its own time column, in vManHourField for duty types and
        // in vSumField for the other kinds.
        EXPECT_EQ(db().scalar(QString("SELECT %1 FROM %2 WHERE cCode = '02'")
                                  .arg(c.kind == KindDuty ? "vManHourField" : "vSumField", k.table))
                      .toString(),
                  timeColumn);

        // A modify that keeps both groups keeps the stored values and renames the caption.
        db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth) VALUES ('P1', '2026', '01')");
        // The 3.5 is a marker: if a modify dropped the column and added it again, the value would
        // be gone.
        db().exec(QString("UPDATE hr_tm_MonthResult SET %1 = 3.5").arg(timeColumn));
        CategoryEdit m = edit(c.kind, "02", w + "乙二", true, true, 2);
        m.captions[BoxShouldTime] = w + "乙二时间总计";
        o = SaveCategory(m);
        ASSERT_TRUE(o.ok) << o.message.toStdString();
        EXPECT_DOUBLE_EQ(db().scalar(QString("SELECT %1 FROM hr_tm_MonthResult").arg(timeColumn)).toDouble(), 3.5);
        EXPECT_EQ(LoadSummaryCaptions(db(), c.kind, "02")[BoxShouldTime], w + "乙二时间总计");
        // The base dictionary has one row per column, so an item that also has a day column shows
        // the new caption twice.
        EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_sys_itemdict_base WHERE vitemname = ?", {w + "乙二时间总计"})
                      .toInt(),
                  time.dayColumn ? 2 : 1);

        // Unticking the count group drops its columns only.
        m = edit(c.kind, "02", w + "乙二", true, false, 2);
        // edit() fills in default captions again, so the custom one must be set anew or this save
        // would rename the item.
        m.captions[BoxShouldTime] = w + "乙二时间总计";
        o = SaveCategory(m);
        ASSERT_TRUE(o.ok) << o.message.toStdString();
        // Duty types have five time and three count columns, hence 8 / 2 + 0 + 1 = 5. The other
        // kinds keep one month and one day column for time: 2 / 2 + 1 = 2.
        EXPECT_EQ(presentColumns(c.kind, "02").size(), c.monthColumns / 2 + c.dayColumns + (c.kind == KindDuty ? 1 : 0));
        EXPECT_DOUBLE_EQ(db().scalar(QString("SELECT %1 FROM hr_tm_MonthResult").arg(timeColumn)).toDouble(), 3.5);

        // The stored 3.5 does not block the delete, since this test neither approves the month row
        // nor inserts a sealed period.
        o = DeleteCategory(c.kind, "02");
        ASSERT_TRUE(o.ok) << o.message.toStdString();
        EXPECT_TRUE(presentColumns(c.kind, "02").isEmpty());
        EXPECT_EQ(dictRows(c.kind, "02"), 0);
        EXPECT_EQ(rows(k.table), 1);
        // The UPDATE and SELECT statements above have no WHERE clause and rely on there being a
        // single month row.
        db().exec("DELETE FROM hr_tm_MonthResult");
    }
}

TEST_F(CategoryStoreTest, AColumnHoldingSealedOrApprovedValuesIsNotDropped) {
    using korva::platform::bindDate;
    // January is sealed and February open, so a case can test sealing and approval separately.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '01', ?, ?, 1), ('2026', '02', ?, ?, 0)",
              {bindDate(QDate(2026, 1, 1)), bindDate(QDate(2026, 1, 31)), bindDate(QDate(2026, 2, 1)),
               bindDate(QDate(2026, 2, 28))});
    // The 01 categories keep 02 from being the last of its kind, which would be refused for
    // deletion on other grounds.
    ASSERT_TRUE(SaveCategory(edit(KindLeave, "01", "事假", true, false)).ok);
    ASSERT_TRUE(SaveCategory(edit(KindDuty, "01", "正常班", true, false)).ok);
    const QString countKept = "已封存或已审核的月结果中有该类别的汇总次数，不能取消汇总次数！";
    struct Case {
        const char* what;
        const char* rows; // month rows: person, year, period, approved, value
        QString refusal;  // empty: the column goes
    } cases[] = {
        {"a value in a sealed period", "('P1', '2026', '01', 0, 2)", "考勤期间2026年第1期" + countKept},
        {"a value in an approved month", "('P1', '2026', '02', 1, 1)", "考勤期间2026年第2期" + countKept},
        {"both, several rows", "('P1', '2026', '01', 0, 2), ('P2', '2026', '01', 1, 1), ('P1', '2026', '02', 1, 3)",
         "考勤期间2026年第1期、2026年第2期" + countKept},
        {"a zero in a sealed period", "('P1', '2026', '01', 0, 0)", ""},
        {"no value in an approved month", "('P1', '2026', '02', 1, NULL)", ""},
        {"a value in an open month", "('P1', '2026', '02', 0, 3)", ""},
    };
    // Each round creates 02 with both groups, plants month rows and then unticks the count group.
    // Only a non-zero value in a sealed period or an approved row keeps the column. In the case
    // with three rows, January is hit once and February once by protected values, and P2's January
    // row does not make January appear twice in the message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveCategory(edit(KindLeave, "02", "病假", true, true)).ok);
        db().exec(QString("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck, OptSumAFCount02) VALUES %1")
                      .arg(c.rows));
        const Outcome o = SaveCategory(edit(KindLeave, "02", "病假", true, false, 2));
        EXPECT_EQ(o.ok, c.refusal.isEmpty());
        EXPECT_EQ(o.message, c.refusal);
        EXPECT_EQ(presentColumns(KindLeave, "02").contains("M:OptSumAFCount02"), !c.refusal.isEmpty());
        // The flag in the type row must follow the column: a refused modify leaves it at 1, so row
        // and schema do not drift apart.
        EXPECT_EQ(db().scalar("SELECT bCountTime FROM hr_tm_LeaveType WHERE cCode = '02'").toInt(),
                  c.refusal.isEmpty() ? 0 : 1);
        // The month rows must go first, because a protected value would also make the delete below
        // refuse.
        db().exec("DELETE FROM hr_tm_MonthResult");
        ASSERT_TRUE(DeleteCategory(KindLeave, "02").ok);
    }

    // The time group of a duty type, and the delete of a type, keep such columns the same way.
    ASSERT_TRUE(SaveCategory(edit(KindDuty, "02", "夜班", true, false)).ok);
    // February is open, so it is the approval mark alone that protects the 7.5.
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck, OptSumFact02) VALUES "
              "('P1', '2026', '02', 1, 7.5)");
    Outcome o = SaveCategory(edit(KindDuty, "02", "夜班", false, false, 2));
    EXPECT_EQ(o.message, "考勤期间2026年第2期已封存或已审核的月结果中有该类别的汇总时间，不能取消汇总时间！");
    o = DeleteCategory(KindDuty, "02");
    EXPECT_EQ(o.message, "考勤期间2026年第2期已封存或已审核的月结果中有该类别的汇总数据，不能删除！");
    // All five time columns stay, although only one of them holds a value: the refusal covers the
    // whole group.
    EXPECT_EQ(presentColumns(KindDuty, "02").size(), 5);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT OptSumFact02 FROM hr_tm_MonthResult").toDouble(), 7.5);
    // A refusal must also close its transaction, or later work would run inside it.
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_F(CategoryStoreTest, AFailureInTheMiddleLeavesNothingBehind) {
    // A column of that name that is no summary item: the count step fails after the time
    // columns were added.
    db().exec("ALTER TABLE hr_tm_MonthResult ADD COLUMN OptSumAFCount07 integer");
    const Outcome o = SaveCategory(edit(KindLeave, "07", "病假", true, true));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, "类别编码与考勤结果表中已有的字段重复，请重新输入！");
    EXPECT_EQ(rows("hr_tm_LeaveType"), 0);
    // Only the column planted above remains. The time columns added before the failure are gone,
    // so the schema changes are undone together with the type row and the dictionary rows.
    EXPECT_EQ(presentColumns(KindLeave, "07"), QStringList{"M:OptSumAFCount07"});
    EXPECT_EQ(dictRows(KindLeave, "07"), 0);
    EXPECT_EQ(db().transactionDepth(), 0);

    // A modify of a category deleted meanwhile writes neither the row nor its columns.
    const Outcome gone = SaveCategory(edit(KindLeave, "08", "婚丧假", true, true, 2));
    EXPECT_EQ(gone.message, "要保存的内容已被其他用户修改或删除，请刷新后重试！");
    EXPECT_TRUE(presentColumns(KindLeave, "08").isEmpty());
    EXPECT_EQ(dictRows(KindLeave, "08"), 0);
}

TEST_F(CategoryStoreTest, RefusalsChangeNothing) {
    ASSERT_TRUE(SaveCategory(edit(KindLeave, "01", "事假", true, true)).ok);
    ASSERT_TRUE(SaveCategory(edit(KindDuty, "01", "正常班", true, false)).ok);
    // Takes the edit by value, so the shared leave and duty edits below stay unchanged from case
    // to case.
    auto withCaption = [](CategoryEdit e, CaptionBox b, const QString& t) {
        e.captions[b] = t;
        return e;
    };
    const CategoryEdit leave = edit(KindLeave, "02", "病假", true, true);
    const CategoryEdit duty = edit(KindDuty, "02", "夜班", true, true);
    // Each case breaks one rule in an otherwise valid edit. The name-taken case also replaces the
    // time caption, because the default made from 事假 would collide with the caption of 01 as well.
    // Blanks around the input do not count: two spaces are an empty code, and " Between " is still
    // a keyword, whatever its case.
    struct Case {
        const char* what;
        CategoryEdit e;
        QString message;
    } cases[] = {
        {"empty code", edit(KindLeave, "  ", "病假", true, false), "没有输入类别的编码，请输入！"},
        {"short code", edit(KindLeave, "2", "病假", true, false), "输入的类别编码的长度必须为2，请重新输入！"},
        {"empty name", edit(KindLeave, "02", " ", true, false), "没有输入类别的名称，请输入！"},
        {"pasted punctuation", edit(KindLeave, "0_", "病假", true, false), "输入的类别编码只能由字母和数字组成，请重新输入！"},
        {"code taken", edit(KindLeave, "01", "病假", true, false), "请假类别的代码重复，请重新输入！"},
        {"name taken", withCaption(edit(KindLeave, "02", "事假", true, false), BoxShouldTime, "别的时间"),
         "请假类别的名称重复，请重新输入！"},
        {"empty time caption", withCaption(leave, BoxShouldTime, " "), "没有输入时间字段名称，请输入！"},
        {"empty quit time", withCaption(duty, BoxQuitTime, ""), "没有输入早退时间字段名称，请输入！"},
        {"keyword", withCaption(leave, BoxShouldTime, " Between "), "不能够以 AND OR NOT Like IN BETWEEN 作为字段名称，请重新输入！"},
        {"keyword in a count box", withCaption(duty, BoxOutCount, "LIKE"), "不能够以 AND OR NOT Like IN BETWEEN 作为字段名称，请重新输入！"},
        {"leading digit", withCaption(leave, BoxLateCount, "1次数"), "不能用数字作为汇总字段的开头！"},
        {"digits only", withCaption(duty, BoxFactTime, "123"), "不能用数字作为汇总字段的开头！"},
        {"caption of another item", withCaption(leave, BoxShouldTime, "事假时间"), "时间字段名称与已有字段名称重复，请确认！"},
        {"caption of a fixed item", withCaption(leave, BoxLateCount, "旷工时间"), "次数字段名称与已有字段名称重复，请确认！"},
        {"two boxes alike", withCaption(leave, BoxLateCount, "病假时间"), "次数字段名称与时间字段名称重复，请确认！"},
        {"duty boxes alike", withCaption(duty, BoxOutCount, "夜班应上班时间"), "旷工次数字段名称与应上班时间字段名称重复，请确认！"},
    };
    // Taken after the two valid saves, so any difference at the end comes from a refused one.
    const int dict = db().scalar("SELECT count(*) FROM hr_sys_itemdict").toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = SaveCategory(c.e);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, c.message);
    }
    EXPECT_EQ(rows("hr_tm_LeaveType"), 1);
    EXPECT_EQ(rows("hr_tm_DutyType"), 1);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_sys_itemdict").toInt(), dict);
    EXPECT_TRUE(presentColumns(KindLeave, "02").isEmpty());
    // Words that merely contain a keyword pass.
    EXPECT_TRUE(CheckCaptionKeyword("android"));
    EXPECT_TRUE(CheckCaptionKeyword("in1"));
    // A code differing by case only would name the same columns.
    EXPECT_EQ(SaveCategory(edit(KindLeave, "0a", "甲", true, false)).ok, true);
    EXPECT_EQ(SaveCategory(edit(KindLeave, "0A", "乙", true, false)).message, "请假类别的代码重复，请重新输入！");
}

TEST_F(CategoryStoreTest, DeleteRefusesTheLastAndTheUsedCategoryAndTakesTheFormulaText) {
    ASSERT_TRUE(SaveCategory(edit(KindLeave, "01", "事假", true, false)).ok);
    EXPECT_EQ(DeleteCategory(KindLeave, "01").message, "该类别只有一条内容，不能删除！");
    ASSERT_TRUE(SaveCategory(edit(KindLeave, "02", "病假", true, false)).ok);
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate) VALUES ('P1', '02', ?, ?)",
              {korva::platform::bindDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0))),
               korva::platform::bindDateTime(QDateTime(QDate(2026, 3, 2), QTime(17, 0)))});
    // There are two leave types now, so the refusal comes from the leave record that uses 02 and
    // not from the rule about the last one.
    EXPECT_EQ(DeleteCategory(KindLeave, "02").message, "将要删除的请假类别已被使用，不能进行删除操作！");
    EXPECT_EQ(presentColumns(KindLeave, "02").size(), 2);

    ASSERT_TRUE(SaveCategory(edit(KindVacation, "01", "年假", true, false)).ok);
    ASSERT_TRUE(SaveCategory(edit(KindVacation, "02", "婚假", true, false)).ok);
    // The formula text is a row of its own, tied to the type by sid and cFormulaID, so deleting
    // the type has to remove it too.
    db().exec("INSERT INTO hr_bd_formular (sid, iOrder, vFormula) VALUES ('F1', 0, '{x}')");
    db().exec("UPDATE hr_tm_VacType SET cFormulaID = 'F1', bFormulaUsed = 1 WHERE cCode = '02'");
    ASSERT_TRUE(DeleteCategory(KindVacation, "02").ok);
    EXPECT_EQ(rows("hr_bd_formular"), 0);

    // A cleared formula box drops the formula text and the type's id.
    db().exec("INSERT INTO hr_bd_formular (sid, iOrder, vFormula) VALUES ('F2', 0, '{x}')");
    db().exec("UPDATE hr_tm_VacType SET cFormulaID = 'F2', bFormulaUsed = 1 WHERE cCode = '01'");
    CategoryEdit e = edit(KindVacation, "01", "年假", true, false, 2);
    // The edit names the stored formula but carries no formula text, which the save takes as a
    // cleared box.
    e.formulaId = "F2";
    ASSERT_TRUE(SaveCategory(e).ok);
    EXPECT_EQ(rows("hr_bd_formular"), 0);
    EXPECT_TRUE(db().scalar("SELECT cFormulaID FROM hr_tm_VacType WHERE cCode = '01'").isNull());

    // An edited formula is stored with the save and the type takes its new id.
    e.formulaId.clear();
    e.formulaText = " [休假额度] * 2";
    e.formulaChanged = true;
    // formulaText holds the wording with item captions, while formulaStored is the form that must
    // arrive in vFormula.
    e.formulaStored = "{nTotal} * 2";
    e.useFormula = true;
    ASSERT_TRUE(SaveCategory(e).ok);
    // The save assigns the id itself, so the test reads it back from the type row and uses it to
    // find the formula.
    const QString sid = db().scalar("SELECT cFormulaID FROM hr_tm_VacType WHERE cCode = '01'").toString();
    ASSERT_FALSE(sid.isEmpty());
    EXPECT_EQ(db().scalar("SELECT vFormula FROM hr_bd_formular WHERE sid = ?", {sid}).toString(), "{nTotal} * 2");
}
