#include "platform/controls/InputLimits.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/ColumnLimits.h"
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace korva::platform;

TEST(ColumnLimits, LengthsComeFromTheSchemaWhateverTheCase) {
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
    EXPECT_EQ(textLength(QStringLiteral("a\U00020000b")), 3); // one character beyond the basic plane
}

TEST(ColumnLimits, AnEditBoxTakesNoMoreThanItsColumn) {
    QLineEdit edit;
    EXPECT_EQ(limitToColumn(&edit, QStringLiteral("hr_tm_RestType"), QStringLiteral("vName")), 40);
    edit.insert(QString(39, QChar(u'名')));
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_EQ(edit.text(), QString(39, QChar(u'名')) + QLatin1Char('a'));

    QLineEdit free;
    EXPECT_EQ(limitToColumn(&free, QStringLiteral("hr_tm_Period"), QStringLiteral("dBeginDate")), 0);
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
    grid.EndEdit();
    EXPECT_EQ(grid.TextMatrix(1, 1), QString(39, QChar(u'名')) + QLatin1Char('a'));

    // Handed over whole (a paste, a program): cut as the editor cuts it.
    EXPECT_TRUE(grid.EditCell(1, 1, QString(45, QChar(u'假'))));
    EXPECT_EQ(grid.TextMatrix(1, 1), QString(40, QChar(u'假')));
    EXPECT_TRUE(grid.EditCell(1, 0, QString(50, QLatin1Char('9'))));
    EXPECT_EQ(grid.TextMatrix(1, 0).size(), 50); // a column without a length takes any
}
