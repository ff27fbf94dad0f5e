/*
 * Checks the correction of daily attendance and overtime results at two levels: the cell
 * validators, which judge one typed text, and the save functions, which write edited rows. The
 * cell tests run tables of typed texts and compare the whole verdict: acceptance, message and the
 * text left in the cell. The save tests prepare rows through the fixture, call a save and read the
 * columns back with SQL, so both the returned result and the stored state are checked. A refused
 * save has to leave the earlier values in place, even for rows and fields that were valid on their
 * own. Order matters inside the tests, because units, item flags and added columns must be in the
 * database before the call that depends on them.
 */
#include "daily/DayCorrection.h"
#include "DailyFixture.h"
#include "daily/DayResultLists.h"
#include "platform/data/ItemDictService.h"
#include "support/VictimOnce.h"

using namespace korva;
using namespace korva::daily;
using korva::test::DailyFixture;

namespace {

class DayCorrectionTest : public DailyFixture {
protected:
    // The minimum for this unit is given in minutes while the cell holds hours: with 30 stored,
    // the refusal speaks of 0.50. Passing 0.5 here would not mean half an hour.
    void overtimeMinimum(int minutes) {
        db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = ? WHERE iCode = 4", {minutes});
    }
    // Reads a single value back past the code under test, so an assertion sees what the database
    // holds and not what the save reported.
    QVariant stored(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params); }
};

// One typed overtime cell and the verdict expected for it. The expected text counts for refused
// input too, since the validator also decides what stays in the cell.
struct OtCase {
    const char* name;
    int column;
    const char* typed;
    // With "1" accepted hours are also returned as man-hours; with "2" that part of the verdict
    // stays empty.
    const char* computeType;
    bool accepted;
    const char* message;
    const char* text;
    // Empty means the verdict carries no man-hours, which is expected for deductions, for type 2
    // and for any refused value.
    const char* manHours;
};

TEST_F(DayCorrectionTest, OverTimeCellsAreCheckedAsTheTableSays) {
    // The validator gets only column, text and type, so the minimum must be stored before the
    // loop. At 30 minutes, 0.25 hours (15 minutes) is refused and 1.5 hours passes.
    overtimeMinimum(30);
    // Refused input comes back as typed, except that empty hours turn into "0". Accepted numbers
    // are trimmed and written with four decimals, so " 2 " becomes "2.0000", while an accepted
    // empty deduction stays empty. Zero is refused as hours but allowed as a deduction, and the
    // deduction limit of 24 is inclusive.
    const OtCase cases[] = {
        {"dash in hours", OtHours, "-", "2", false, "只能是正数！", "-", ""},
        {"dash in deduction", OtSubHours, "-", "2", false, "只能是正数！", "-", ""},
        {"empty hours become 0", OtHours, "", "2", false, "实际加班时间不能为空！", "0", ""},
        {"zero hours", OtHours, "0", "2", false, "实际加班时间只能是正数！", "0", ""},
        {"text hours", OtHours, "abc", "2", false, "实际加班时间只能是正数！", "abc", ""},
        {"negative hours", OtHours, "-1", "2", false, "实际加班时间只能是正数！", "-1", ""},
        {"below the minimum", OtHours, "0.25", "2", false, "加班时间不能小于最小值 0.50！", "0.25", ""},
        {"type 1 carries the hours", OtHours, "1.5", "1", true, "", "1.5000", "1.5000"},
        {"type 1 carries no refused hours", OtHours, "0.25", "1", false, "加班时间不能小于最小值 0.50！", "0.25", ""},
        {"type 2 keeps its own", OtHours, " 2 ", "2", true, "", "2.0000", ""},
        {"empty deduction", OtSubHours, "", "2", true, "", "", ""},
        {"zero deduction", OtSubHours, "0", "2", true, "", "0.0000", ""},
        {"text deduction", OtSubHours, "x", "2", false, "只能是非负的数值！", "x", ""},
        {"negative deduction", OtSubHours, "-0.5", "2", false, "只能是非负的数值！", "-0.5", ""},
        {"deduction above 24", OtSubHours, "24.5", "2", false, "不能超过最大值24小时！", "24.5", ""},
        {"deduction of 24", OtSubHours, "24", "2", true, "", "24.0000", ""},
        // The typed digits rounded at the column's four places.
        {"hours at a tie", OtHours, "1.00005", "2", true, "", "1.0001", ""},
        {"deduction at a tie", OtSubHours, "0.12345", "2", true, "", "0.1235", ""},
    };
    for (const OtCase& c : cases) {
        // All rows fail on the same source lines, so the case name is attached to tell which one
        // it was.
        SCOPED_TRACE(c.name);
        const CellVerdict v = ValidateOverTimeResultCell(c.column, QString::fromUtf8(c.typed),
                                                         QString::fromUtf8(c.computeType));
        EXPECT_EQ(v.accepted, c.accepted);
        // Both sides are compared as UTF-8 bytes, so the Chinese messages must match to the last
        // punctuation mark.
        EXPECT_EQ(v.message.toStdString(), c.message);
        EXPECT_EQ(v.text.toStdString(), c.text);
        EXPECT_EQ(v.manHours.toStdString(), c.manHours);
    }
}

// One typed day cell with the description of its column. Type, decimals and the required flag go
// into the DayColumnInfo, while userItem is written to the item dictionary and reaches the
// validator from there.
struct DayCase {
    const char* name;
    const char* field;
    // In these cases 3 is checked as a whole number and 4 as a decimal; the save tests also use 1
    // for a text field.
    int type;
    int decimals;
    bool required;
    // Decides how negatives are treated: "-1" is refused for a user item but accepted for a system
    // item. A lone dash is refused in both number types even for a system item.
    bool userItem;
    const char* typed;
    bool accepted;
    const char* message;
    const char* text;
};

TEST_F(DayCorrectionTest, DayCellsAreCheckedByItemTypeAndFlag) {
    // Unlike the overtime unit set above, this one takes its minimum in the cell's own unit: 0.5
    // is reported as 0.5000, so an absence of 0.25 is refused and 1 passes.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5 WHERE iCode = 5");
    // The decimal cases pass 2 as decimals, yet "7.5" is expected as "7.5000": the scale of the
    // text does not follow that member. A required empty cell is refused and set to "0", an
    // optional one is accepted and stays empty.
    const DayCase cases[] = {
        {"required and empty", "nWorkHours", 4, 2, true, false, "", false,
         "实际出勤时间的值不能为空，请输入！", "0"},
        {"optional and empty", "nWorkHours", 4, 2, false, false, "", true, "", ""},
        {"whole: dash", "iAbsentTimes", 3, 0, false, false, "-", false, "只能是非负整数！", "-"},
        {"whole: zero", "iAbsentTimes", 3, 0, false, false, "0", true, "", "0"},
        {"whole: two", "iAbsentTimes", 3, 0, false, false, "2", true, "", "2"},
        {"whole: negative system item", "iAbsentTimes", 3, 0, false, false, "-1", true, "", "-1"},
        {"whole: negative user item", "iAbsentTimes", 3, 0, false, true, "-1", false, "只能是非负整数！",
         "-1"},
        {"whole: no number", "iAbsentTimes", 3, 0, false, false, "x", false, "实际出勤时间只能是整数！", "x"},
        {"decimal: dash", "nWorkHours", 4, 2, false, false, "-", false, "只能是非负的数值！", "-"},
        {"decimal: zero", "nWorkHours", 4, 2, false, false, "0", true, "", "0.0000"},
        {"decimal: at its column's scale", "nWorkHours", 4, 2, false, false, "7.5", true, "", "7.5000"},
        {"work hours above 24", "nWorkHours", 4, 2, false, false, "24.5", false,
         "实际出勤时间不能超过24小时！", "24.5"},
        {"decimal: negative user item", "nWorkHours", 4, 2, false, true, "-2", false, "只能是非负的数值！",
         "-2"},
        {"decimal: negative system item", "nWorkHours", 4, 2, false, false, "-2", true, "", "-2.0000"},
        {"decimal: no number", "nWorkHours", 4, 2, false, false, "1a", false, "实际出勤时间只能是数值！",
         "1a"},
        {"absence below its minimum", "nAbsentHour", 4, 2, false, false, "0.25", false,
         "不能小于最小值 0.5000！", "0.25"},
        {"absence in four decimals", "nAbsentHour", 4, 2, false, false, "1", true, "", "1.0000"},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same title, even those for absence fields. The expected messages
        // carry it, which shows that the cell check takes the name from this column description
        // and not from the field.
        DayColumnInfo col{QString::fromUtf8(c.field), QStringLiteral("实际出勤时间"), c.type, c.decimals,
                          c.required};
        // Written on every pass, since an earlier case may have left the same item with the
        // opposite flag. bsysflag is the inverse of userItem, and the update has to precede the
        // read of the flags.
        db().exec("UPDATE hr_sys_itemdict SET bsysflag = ? WHERE citemcode = ?",
                  {c.userItem ? 0 : 1, col.field});
        const DayItemFlags item = DayItemFlags::read(db(), col.field);
        // Guards the case itself: if the dictionary held another type for the field, the verdict
        // would be judged by different rules than the row intends.
        EXPECT_EQ(item.itemType, c.type);
        const CellVerdict v = ValidateDayResultCell(col, QString::fromUtf8(c.typed), item);
        EXPECT_EQ(v.accepted, c.accepted);
        EXPECT_EQ(v.message.toStdString(), c.message);
        EXPECT_EQ(v.text.toStdString(), c.text);
    }
}

// A breach of a day maximum is announced through the channel that said() reads, and the verdict's
// own message stays empty. Callers therefore have to test accepted; an empty message does not mean
// that the value was taken.
TEST_F(DayCorrectionTest, DayLimitsRefuseWithTheirOwnMessage) {
    const CellVerdict v = ValidateDayResultCell({"iAbsentTimes", "旷工次数", 3, 0, false}, "4",
                                                DayItemFlags::read(db(), "iAbsentTimes"));
    EXPECT_FALSE(v.accepted);
    EXPECT_TRUE(v.message.isEmpty());
    EXPECT_EQ(said(), "不能超过最大值3次！");
}

TEST_F(DayCorrectionTest, DaySaveWritesTheEditedRowsBoundInOneTransaction) {
    addDays("P001", QDate(2026, 3, 2), 2);
    addDays("P002", QDate(2026, 3, 2), 1);
    // The texts of a row are matched to these fields by position, so the order here fixes the
    // meaning of every DayEditRow below. In the first row "1,007" belongs to neabsentminute and
    // must be stored as 1007.
    const std::vector<DayEditField> fields{{"nWorkHours", 4}, {"iAbsentTimes", 3}, {"vChangeResonse", 1},
                                           {"neabsentminute", 4}};
    // A quote in a text is a value like any other; a grouping comma is none.
    std::vector<DayEditRow> rows{{"P001", QDate(2026, 3, 2), {"7.5", "", "it's late", "1,007"}},
                                 {"P002", QDate(2026, 3, 2), {"6", "1", "", ""}}};
    const CorrectionSave ok = SaveDayResults(db(), fields, rows);
    ASSERT_TRUE(ok.ok) << ok.reason.toStdString();
    // Rows are counted, not fields: two rows with four fields each give 2.
    EXPECT_EQ(ok.rows, 2);
    EXPECT_DOUBLE_EQ(
        stored("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
               {platform::bindDate(QDate(2026, 3, 2))})
            .toDouble(),
        7.5);
    EXPECT_DOUBLE_EQ(
        stored("SELECT neabsentminute FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
               {platform::bindDate(QDate(2026, 3, 2))})
            .toDouble(),
        1007);
    EXPECT_EQ(stored("SELECT vChangeResonse FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
                     {platform::bindDate(QDate(2026, 3, 2))})
                  .toString(),
              "it's late");
    // An empty text for a number is stored as NULL, not as 0.
    EXPECT_TRUE(stored("SELECT iAbsentTimes FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
                       {platform::bindDate(QDate(2026, 3, 2))})
                    .isNull());
    // The row not edited keeps its hours.
    EXPECT_DOUBLE_EQ(
        stored("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
               {platform::bindDate(QDate(2026, 3, 3))})
            .toDouble(),
        9.5);

    // A later row that cannot be written leaves the earlier ones as they were.
    const char* failed = "保存的正常班日结果数据类型不对，请重试！";
    // Each case begins with a valid nWorkHours of 3 for P001 and goes wrong later, in a second row
    // or a second field. Bad values are reported with the item's name and its limits; a missing
    // row or an unknown field gives only the general message.
    struct Bad {
        const char* name;
        std::vector<DayEditField> fields;
        std::vector<DayEditRow> rows;
        const char* message;
    } bad[] = {
        {"no number",
         fields,
         {{"P001", QDate(2026, 3, 2), {"3", "", ""}}, {"P002", QDate(2026, 3, 2), {"x", "", ""}}},
         "实际出勤时间只能是数值！"},
        {"row gone",
         fields,
         {{"P001", QDate(2026, 3, 2), {"3", "", ""}}, {"P003", QDate(2026, 3, 2), {"1", "", ""}}},
         failed},
        {"no item", {{"nWorkHours", 4}, {"cPsn_Num = 'x'; --", 1}}, {{"P001", QDate(2026, 3, 2), {"3", "y"}}}, failed},
        // SQLite would keep what the column cannot hold.
        {"beyond its column",
         fields,
         {{"P001", QDate(2026, 3, 2), {"3", "", ""}}, {"P002", QDate(2026, 3, 2), {"-10000", "", ""}}},
         "实际出勤时间超出了范围：整数部分最多4位，小数部分最多4位！"},
        {"beyond a column added at run time",
         {{"nWorkHours", 4}, {"OptSumAFTime01", 4}},
         {{"P001", QDate(2026, 3, 2), {"3", "1000"}}},
         "事假时间超出了范围：整数部分最多3位，小数部分最多4位！"},
    };
    // Needed before the loop because the last case writes this column. Length 7 with 4 decimals
    // leaves 3 integer places, so 1000 does not fit.
    ASSERT_TRUE(platform::ItemDictService(db()).AddColumns(
        {{"hr_tm_dayresult", "OptSumAFTime01", "事假时间", 4, 7, 4}}));
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const CorrectionSave r = SaveDayResults(db(), b.fields, b.rows);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message.toStdString(), b.message);
        // 7.5 comes from the successful save above. If any refused save had kept its first write,
        // 3 would be read here, and the following cases would start from a changed row.
        EXPECT_DOUBLE_EQ(
            stored("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
                   {platform::bindDate(QDate(2026, 3, 2))})
                .toDouble(),
            7.5);
    }
}

// The save checks what it stores itself, whoever calls it: a whole number within its integer
// column, a decimal rounded to its column's scale as PostgreSQL rounds it (half away from zero, on
// the digits), the day maxima the cell refuses; a refused value writes nothing of its row and
// names the field. The same value is stored on both databases.
TEST_F(DayCorrectionTest, TheDaySaveStoresWhatTheColumnKeepsOnBothDatabases) {
    addDays("P001", QDate(2026, 3, 2), 1);
    // Adds a whole-number column and a decimal one of length 6 with 2 decimals, which holds at
    // most 9999.99. The titles given here are the names the refusals must begin with.
    ASSERT_TRUE(platform::ItemDictService(db()).AddColumns(
        {{"hr_tm_dayresult", "iUserCount", "自定义次数", 3, 4, 0}, {"hr_tm_dayresult", "nUserTime", "自定义时间", 4, 6, 2}}));
    // One text for one field and what the column must hold afterwards. The range is tested after
    // rounding: 9999.995 becomes 10000.00 and is refused. 1.005 needs rounding on its digits,
    // because the nearest double lies slightly below it and would round to 1.00 instead of 1.01.
    struct Case {
        const char* name;
        const char* field;
        int type;
        const char* text;
        QVariant stored;     // null: refused
        const char* message; // the refusal
    } cases[] = {
        {"a whole number of 10 digits", "iUserCount", 3, "2147483647", 2147483647LL, ""},
        {"the smallest whole number", "iUserCount", 3, "-2147483648", -2147483648LL, ""},
        {"past 32 bits", "iUserCount", 3, "3000000000", {}, "自定义次数超出了范围：只能在-2147483648到2147483647之间！"},
        {"past 64 bits", "iUserCount", 3, "99999999999999999999", {},
         "自定义次数超出了范围：只能在-2147483648到2147483647之间！"},
        {"a fraction in a whole number", "iUserCount", 3, "1.6", 2LL, ""},
        {"a half away from zero", "iUserCount", 3, "2.5", 3LL, ""},
        {"four places", "nAbsentHour", 4, "1.23456", 1.2346, ""},
        {"two places, rounded on the digits", "nUserTime", 4, "1.005", 1.01, ""},
        {"at the column", "nUserTime", 4, "9999.99", 9999.99, ""},
        {"rounded past the column", "nUserTime", 4, "9999.995", {},
         "自定义时间超出了范围：整数部分最多4位，小数部分最多2位！"},
        {"past the column", "nUserTime", 4, "-10000", {}, "自定义时间超出了范围：整数部分最多4位，小数部分最多2位！"},
        {"at the day maximum", "iAbsentTimes", 3, "3", 3LL, ""},
        {"4 absence counts", "iAbsentTimes", 3, "4", {}, "旷工次数不能超过最大值3次！"},
        {"25 hours of absence", "nAbsentHour", 4, "25", {}, "旷工时间不能超过最大值24小时！"},
        {"an exponent", "nAbsentHour", 4, "1e1", {}, "旷工时间只能是数值！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the row to values that no accepted case expects in its field, so a write that did
        // not happen shows up and no case passes on what an earlier one left behind.
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 1, iUserCount = 7, nUserTime = 7, iAbsentTimes = 0, "
                  "nAbsentHour = 0");
        // The refused field comes second: the valid first one is not written either.
        const CorrectionSave r = SaveDayResults(db(), {{"nWorkHours", 4}, {c.field, c.type}},
                                                {{"P001", QDate(2026, 3, 2), {"2", c.text}}});
        // A column name cannot be bound as a parameter, so it is put into the text; the names come
        // only from this test.
        const QString sql = QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = 'P001'");
        if (c.stored.isNull()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message.toStdString(), c.message);
            // The first field was valid and asked for 2. Reading 1 proves that the refusal of the
            // second field held back the whole row.
            EXPECT_EQ(stored(sql.arg("nWorkHours")).toDouble(), 1.0);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.message.toStdString() << r.reason.toStdString();
        const QVariant got = stored(sql.arg(QString::fromLatin1(c.field)));
        // Whole numbers are compared as 64-bit integers. Decimals go through their text first, so
        // a driver that returns a string and one that returns a double end in the same comparison.
        if (c.type == 3)
            EXPECT_EQ(got.toLongLong(), c.stored.toLongLong());
        else
            EXPECT_EQ(got.toString().toDouble(), c.stored.toDouble()) << got.toString().toStdString();
        EXPECT_EQ(stored(sql.arg("nWorkHours")).toDouble(), 2.0);
    }
}

// A day value is held to what the month adds up from it: a save whose field would make the
// person's total over the attendance period more than the month item holds is refused with the
// field named and writes nothing; a correction that makes a total already beyond it (an import's)
// smaller is taken.
TEST_F(DayCorrectionTest, DaySaveRefusesATotalTheMonthCannotHold) {
    // The day column holds far more than the month column can take as a sum: numeric(6,2) ends at
    // 9999.99. Every single value used below fits its day column, so only the total can cause a
    // refusal.
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nDayExtra numeric(8,4)");
    db().exec("ALTER TABLE hr_tm_MonthResult ADD COLUMN nMonthExtra numeric(6,2)");
    // Both columns also need dictionary entries to be known as items. The title given here is the
    // one that appears in the refusal.
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
              "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'nDayExtra', '额外时间', 4, 8, "
              "4, 1, 0, 0, 90), ('hr_tm_monthresult', 'nMonthExtra', '额外时间', 4, 6, 2, 1, 0, 0, 90)");
    // This row links the day item to the month item that adds it up, and so ties the limit of
    // nMonthExtra to a save of nDayExtra.
    db().exec("INSERT INTO hr_tm_CorrespondingFields (cCode, cMonthField, cDayField) VALUES "
              "('0000000001', 'nMonthExtra', 'nDayExtra')");
    addDays("P001", QDate(2026, 3, 1), 14);
    // Ten days of 999 make 9990, which leaves room for exactly 9.99. The remaining four days are
    // used one by one below.
    db().exec("UPDATE hr_tm_DayResult SET nDayExtra = 999 WHERE dDutyDate <= '2026-03-10'");
    const std::vector<DayEditField> fields{{"nDayExtra", 4}};
    auto save = [&](int day, const char* text) {
        return SaveDayResults(db(), fields, {{"P001", QDate(2026, 3, day), {QString::fromLatin1(text)}}});
    };
    auto value = [&](int day) {
        return stored("SELECT nDayExtra FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
                      {platform::bindDate(QDate(2026, 3, day))});
    };
    const CorrectionSave fits = save(11, "9.99"); // 9999.99 in all: numeric(6,2) holds it
    ASSERT_TRUE(fits.ok) << fits.message.toStdString();
    // One hundredth more than the limit: 9999.99 + 0.01 gives the 10000.00 named in the message.
    const CorrectionSave over = save(12, "0.01");
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message.toStdString(), "人员 P001：2026年第3期的额外时间合计将为10000.00，超出了月结果中该字段的范围！");
    EXPECT_TRUE(value(12).isNull());

    // Beyond it already: smaller is a correction, larger is not.
    db().exec("UPDATE hr_tm_DayResult SET nDayExtra = 999 WHERE dDutyDate = '2026-03-13'");
    // The direct update lifted the total to 10998.99. Saving 500 brings it to 10499.99, still too
    // much but less than before, so it is accepted.
    EXPECT_TRUE(save(13, "500").ok);
    EXPECT_DOUBLE_EQ(value(13).toDouble(), 500);
    // Measured against the total as it now stands: 600 would raise 10499.99 to 10599.99. That
    // 10599.99 is below the 10998.99 of two steps earlier does not help.
    EXPECT_FALSE(save(13, "600").ok);
    EXPECT_DOUBLE_EQ(value(13).toDouble(), 500);
}

TEST_F(DayCorrectionTest, OverTimeSaveWritesManHoursForTypesOneAndTwoOnly) {
    addOverTime("P001", QDate(2026, 3, 2), 1, "01", "", 0, "", 0);
    addOverTime("P001", QDate(2026, 3, 3), 3, "01", "18:00:00", 0, "20:00:00", 0);
    // The database assigns the record ids, so they are read back by date: ids[0] is the type 1 row
    // of 2 March, ids[1] the type 3 row of 3 March.
    const QStringList ids = [&] {
        QStringList out;
        const platform::Recordset rs =
            db().query("SELECT uRecordID FROM hr_tm_OverTimeResult ORDER BY dJbDate");
        for (const QVariantList& r : rs.rows())
            out << r[0].toString();
        return out;
    }();
    // Each row gives id, man-hours, overtime hours and deduction. The 9.00 for the type 3 row is a
    // marker that must not be stored, while its hours and deduction are still written.
    const CorrectionSave r =
        SaveOverTimeResults(db(), {{ids[0], "3.00", "3.00", ""}, {ids[1], "9.00", "2.50", "0.50"}});
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    const platform::Recordset rs =
        db().query("SELECT nManHours, nOverTimeHours, nSubOVTime FROM hr_tm_OverTimeResult ORDER BY dJbDate");
    EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 3.0);
    // An empty deduction is stored as NULL, like an empty number in a day row.
    EXPECT_TRUE(rs.at(0, 2).isNull());
    EXPECT_DOUBLE_EQ(rs.at(1, 0).toDouble(), 2.0); // type 3 keeps its hours to count
    EXPECT_DOUBLE_EQ(rs.at(1, 1).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(rs.at(1, 2).toDouble(), 0.5);

    // The first row is valid and the second id does not exist. The stored 3.0 must survive, so the
    // update of the first row has to be undone with the rest.
    const CorrectionSave gone = SaveOverTimeResults(db(), {{ids[0], "1", "1", ""}, {"999999", "1", "1", ""}});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.message.toStdString(), "保存的加班结果数据类型不对，请重试！");
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {ids[0]})
            .toDouble(),
        3.0);

    // Stored as the column rounds it on both databases; past the column nothing of the row.
    ASSERT_TRUE(SaveOverTimeResults(db(), {{ids[0], "1.23456", "1.23456", "0.00005"}}).ok);
    const platform::Recordset four =
        db().query("SELECT nManHours, nOverTimeHours, nSubOVTime FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {ids[0]});
    EXPECT_EQ(four.at(0, 0).toString().toDouble(), 1.2346);
    EXPECT_EQ(four.at(0, 1).toString().toDouble(), 1.2346);
    EXPECT_EQ(four.at(0, 2).toString().toDouble(), 0.0001);
    // 1000000 has seven integer digits where six are allowed. The man-hours of 2 would fit, but
    // 1.2346 has to remain because the row is written as a whole or not at all.
    const CorrectionSave past = SaveOverTimeResults(db(), {{ids[0], "2", "1000000", ""}});
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.message.toStdString(), "实际加班时间超出了范围：整数部分最多6位，小数部分最多4位！");
    EXPECT_EQ(db().scalar("SELECT nManHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {ids[0]}).toString().toDouble(),
              1.2346);
}

// Both saves must look at every row's date before anything is kept: one sealed row refuses the
// whole request, including the row in the open period.
TEST_F(DayCorrectionTest, SavesRefuseARowOfTheSealedPeriodAndWriteNothing) {
    // January is sealed; the open row comes first, so a test of the first row alone would pass.
    addDays("P001", QDate(2026, 1, 31), 2);
    const CorrectionSave day = SaveDayResults(
        db(), {{"nWorkHours", 4}}, {{"P001", QDate(2026, 2, 1), {"1"}}, {"P001", QDate(2026, 1, 31), {"2"}}});
    EXPECT_FALSE(day.ok);
    EXPECT_EQ(day.message.toStdString(), "要修改的数据全部或部分已经被封存，请确定后重试！");
    // 1 and 2 are the hours the refused save asked for, so a count of zero covers both the sealed
    // and the open row.
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DayResult WHERE nWorkHours IN (1, 2)").toInt(), 0);

    addOverTime("P001", QDate(2026, 2, 2), 1, "01", "", 0, "", 0);
    addOverTime("P001", QDate(2026, 1, 30), 1, "01", "", 0, "", 0);
    QVariantList ids;
    // Descending order puts the open row of 2 February first and the sealed one of 30 January
    // second, the same arrangement as in the day save above.
    const platform::Recordset rs = db().query("SELECT uRecordID FROM hr_tm_OverTimeResult ORDER BY dJbDate DESC");
    for (const QVariantList& r : rs.rows())
        ids << r[0];
    const CorrectionSave ot = SaveOverTimeResults(
        db(), {{ids[0].toString(), "3", "3", ""}, {ids[1].toString(), "4", "4", ""}});
    EXPECT_FALSE(ot.ok);
    EXPECT_EQ(ot.message.toStdString(), "要修改的数据全部或部分已经被封存，请确定后重试！");
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_OverTimeResult WHERE nOverTimeHours IN (3, 4)").toInt(), 0);
}

// The server undoes a save as a deadlock's victim: the save goes again whole and writes once.
TEST_F(DayCorrectionTest, ADeadlockVictimIsSavedAgainWhole) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's writers queue behind one write lock and never cross";
    addDays("P001", QDate(2026, 3, 2), 1);
    addOverTime("P001", QDate(2026, 3, 2), 1, "01", "", 0, "", 0);
    const QString id = stored("SELECT uRecordID FROM hr_tm_OverTimeResult").toString();
    // Prepared after the rows are inserted and right before the save, so that the save's own write
    // is the one undone. The assert stops the test if the preparation fails; otherwise the save
    // could succeed at the first try and prove nothing about the repeat.
    ASSERT_EQ(test::undoNextWriteOf(db(), "hr_tm_DayResult"), QString());
    const CorrectionSave day =
        SaveDayResults(db(), {{"nWorkHours", 4}}, {{"P001", QDate(2026, 3, 2), {"6"}}});
    EXPECT_TRUE(day.ok) << day.reason.toStdString();
    // The undone attempt must not be counted: a total carried over from it would give 2 here.
    EXPECT_EQ(day.rows, 1);
    EXPECT_DOUBLE_EQ(stored("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = 'P001'").toDouble(),
                     6.0);
    // The undo is set up per table, so the overtime save needs its own. It goes through a separate
    // function and has to repeat itself just as the day save does.
    ASSERT_EQ(test::undoNextWriteOf(db(), "hr_tm_OverTimeResult"), QString());
    const CorrectionSave ot = SaveOverTimeResults(db(), {{id, "3", "3", ""}});
    EXPECT_TRUE(ot.ok) << ot.reason.toStdString();
    EXPECT_EQ(ot.rows, 1);
    EXPECT_DOUBLE_EQ(stored("SELECT nOverTimeHours FROM hr_tm_OverTimeResult").toDouble(), 3.0);
}

} // namespace
