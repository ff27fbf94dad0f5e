#include "platform/controls/InputLimits.h"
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
