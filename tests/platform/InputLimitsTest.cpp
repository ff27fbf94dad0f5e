/*
 * Checks that input is held to what its database column can store. Text lengths are looked up by
 * table and column and applied to edit boxes and grid columns, where surplus characters are
 * dropped. Numeric items get their limits from type, length and decimals; a text is first rounded
 * to the column's decimals and then accepted or refused, so the rounded value decides.
 */
#include "platform/controls/InputLimits.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/ColumnLimits.h"
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace korva::platform;

TEST(ColumnLimits, LengthsComeFromTheSchemaWhateverTheCase) {
    // The lookup ignores case and copes with a prefixed table name. A length of 0 means that there
    // is none to apply, be it for a date or for an unknown table.
    struct Case {
        const char* table;
        const char* column;
        int length;
    } cases[] = {
        {"hr_tm_RestType", "vName", 40},   {"HR_TM_RESTTYPE", "ccode", 2},
        {"hr_tm_RestDay", "vRestName", 40}, {"hr_tm_Period", "cMonth", 3},
        {"hr_hi_person", "cPsn_Num", 20},  {"qvsystem.UA_User", "cUser_Id", 20},
        {"hr_tm_Period", "dBeginDate", 0}, // a date has no length
        {"hr_tm_Period", "bSeal", 0},      {"no_such_table", "vName", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        EXPECT_EQ(columnLength(QString::fromLatin1(c.table), QString::fromLatin1(c.column)), c.length);
    }
    EXPECT_EQ(textLength(QStringLiteral("休息日")), 3);
    // QString holds this character as two code units, so its size() is 4 where textLength gives 3.
    EXPECT_EQ(textLength(QStringLiteral("a\U00020000b")), 3); // one character beyond the basic plane
}

TEST(ColumnLimits, AnEditBoxTakesNoMoreThanItsColumn) {
    QLineEdit edit;
    EXPECT_EQ(limitToColumn(&edit, QStringLiteral("hr_tm_RestType"), QStringLiteral("vName")), 40);
    // 39 characters leave one place free, so of the two keys the a is taken and the b is dropped.
    edit.insert(QString(39, QChar(u'名')));
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_EQ(edit.text(), QString(39, QChar(u'名')) + QLatin1Char('a'));

    QLineEdit free;
    EXPECT_EQ(limitToColumn(&free, QStringLiteral("hr_tm_Period"), QStringLiteral("dBeginDate")), 0);
    // Compared with a fresh box because a length of 0 must leave Qt's default alone; set as a
    // maximum, it would block all typing.
    EXPECT_EQ(free.maxLength(), QLineEdit().maxLength());
}

TEST(ColumnLimits, AGridCellTakesNoMoreThanItsColumn) {
    DravikGrid grid;
    grid.setCols(2);
    grid.setRows(2);
    EXPECT_EQ(limitToColumn(&grid, 1, QStringLiteral("hr_tm_RestDay"), QStringLiteral("vRestName")), 40);
    EXPECT_EQ(limitToColumn(&grid, 0, QStringLiteral("hr_tm_RestDay"), QStringLiteral("dRestDate")), 0);
    grid.resize(600, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    // Typed into the cell's editor.
    grid.setRow(1);
    grid.setCol(1);
    grid.edit(grid.currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->insert(QString(39, QChar(u'名')));
    QTest::keyClicks(editor, QStringLiteral("ab"));
    // The cell gets the typed text when editing ends, so this has to come before the read.
    grid.EndEdit();
    EXPECT_EQ(grid.TextMatrix(1, 1), QString(39, QChar(u'名')) + QLatin1Char('a'));

    // Handed over whole (a paste, a program): cut as the editor cuts it.
    EXPECT_TRUE(grid.EditCell(1, 1, QString(45, QChar(u'假'))));
    // The surplus is cut without a failure: EditCell returns true although 5 of the 45 characters
    // are gone.
    EXPECT_EQ(grid.TextMatrix(1, 1), QString(40, QChar(u'假')));
    EXPECT_TRUE(grid.EditCell(1, 0, QString(50, QLatin1Char('9'))));
    EXPECT_EQ(grid.TextMatrix(1, 0).size(), 50); // a column without a length takes any
}

// A whole-number item holds what its integer column holds, whatever length the dictionary gives
// it (4 is the integer's size); a decimal what its precision and scale hold. A save stores a text
// rounded as PostgreSQL rounds a numeric: half away from zero, on the decimal digits.
TEST(ColumnLimits, AnItemHoldsWhatItsColumnHolds) {
    // The arguments are type, length and decimals. Length 8 with 4 decimals leaves four digits
    // before the point, so values stay below 10000; 6 with 2 gives the same bound.
    const ItemLimits whole = *itemLimits(3, 4, 0);
    const ItemLimits hours = *itemLimits(4, 8, 4);
    const ItemLimits cents = *itemLimits(4, 6, 2);
    EXPECT_FALSE(itemLimits(4, 0, 2).has_value());
    EXPECT_FALSE(itemLimits(1, 20, 0).has_value());
    struct Case {
        const char* name;
        const ItemLimits& limits;
        const char* text;
        QVariant stored; // null: refused
    } cases[] = {
        {"10000 in a whole number of length 4", whole, "10000", 10000LL},
        {"the largest whole number", whole, "2147483647", 2147483647LL},
        {"the smallest whole number", whole, "-2147483648", -2147483648LL},
        {"past 32 bits", whole, "2147483648", {}},
        {"3000000000", whole, "3000000000", {}},
        {"past 64 bits", whole, "99999999999999999999", {}},
        {"a fraction rounded", whole, "1.6", 2LL},
        {"a half away from zero", whole, "-2.5", -3LL},
        {"rounded to the largest", whole, "2147483647.4", 2147483647LL},
        {"rounded past the largest", whole, "2147483647.5", {}},
        {"four places", hours, "1.23456", 1.2346},
        {"half on the digits, not the double", cents, "1.005", 1.01},
        {"the largest decimal", hours, "9999.9999", 9999.9999},
        {"rounded past the column", hours, "9999.99995", {}},
        {"past the column", hours, "-10000", {}},
        {"no number", hours, "1e3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QVariant> got = c.limits.stored(QString::fromLatin1(c.text));
        // An empty QVariant in the table stands for a refusal. 2147483647.5 is refused because it
        // rounds to 2147483648, and 9999.99995 because it rounds to 10000.
        ASSERT_EQ(got.has_value(), !c.stored.isNull());
        if (!got)
            continue;
        // QVariant compares numbers across types, so the type is checked by itself: whole items
        // must give a 64-bit integer and decimals a double.
        EXPECT_EQ(got->metaType(), c.stored.metaType());
        EXPECT_EQ(*got, c.stored);
        EXPECT_TRUE(c.limits.fits(got->toDouble()));
    }
    EXPECT_TRUE(whole.fits(10000));
    EXPECT_FALSE(whole.fits(2147483648.0));
    EXPECT_FALSE(hours.fits(10000));
    // The 32-bit range reaches one further below zero than above, so it needs two comparisons; a
    // decimal's range is symmetric and ABS is enough.
    EXPECT_EQ(whole.outOfRangeSql("v"), "(v > 2147483647 OR v < -2147483648)");
    EXPECT_EQ(hours.outOfRangeSql("v"), "ABS(v) >= 10000");
    // A decimal column declared by the schema holds over the dictionary; a whole number is 32 bits.
    EXPECT_EQ(itemLimits("hr_tm_DayResult", "nWorkHours", 4, 20, 2)->numeric.precision, 8);
    EXPECT_EQ(itemLimits("hr_tm_DayResult", "iAbsentTimes", 3, 4, 0)->max, 2147483647.0);
    EXPECT_EQ(itemLimits("hr_tm_DayResult", "OptSumAFTime01", 4, 7, 3)->numeric.scale, 3);

    // A value that rounds to zero loses its minus sign. The next lines show a carry that adds a
    // digit, blanks that are trimmed and leading zeros that are dropped.
    EXPECT_EQ(roundedDecimalText("-0.004", 2), "0.00");
    EXPECT_EQ(roundedDecimalText("+99.995", 2), "100.00");
    EXPECT_EQ(roundedDecimalText(" .5 ", 0), "1");
    EXPECT_EQ(roundedDecimalText("007", 1), "7.0");
    // A lone point has no digit and is no number, so there is no text to return.
    EXPECT_FALSE(roundedDecimalText(".", 2).has_value());
}
