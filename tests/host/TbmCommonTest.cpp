/*
 * Checks the shared helpers for dates, numbers, signs, texts and key filters, mostly by running
 * tables of input and expected result. The pure conversions use plain TEST, while helpers that may
 * show a message box use KorvaFixture so that m_msg can record the box and supply the answer.
 * Invalid input is generally expected to come back as an empty text, a zero or a special code, and
 * the tables fix which one. The widget tests then show that typing and pasting into a real
 * QLineEdit obey the same rules as the bare filter functions.
 */
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/services/Edition.h"
#include "platform/controls/IComboList.h"
#include "platform/controls/IFindPos.h"
#include "support/KorvaFixture.h"
#include <QLineEdit>
#include <QTest>
#include <stdexcept>

using namespace korva;
using namespace korva::host;
using korva::test::KorvaFixture;

class FormatDateTextTest : public KorvaFixture {};

TEST_F(FormatDateTextTest, NormalisesChecksRangeAndWarnsOnlyWhenAsked) {
    const QString empty = QStringLiteral("日期不能为空!！");
    const QString bad = QStringLiteral("输入的日期非法！");
    // The range runs from 1900/01/01 to 3000/01/01, both included. A real date outside it gives an
    // empty result without a message even when warnings are on, unlike text that is no date.
    struct Case {
        const char* name;
        // A time part is checked before it is dropped: 08:30 is accepted, but 25:00 spoils the
        // whole text. A two-digit year is refused and no century is assumed.
        QString input;
        // Blank text and unreadable text have different messages, and false silences both.
        bool warn;
        QString expected;
        QString message; // empty: none shown
    } cases[] = {
        {"dots", "2009.1.5", true, "2009/01/05", ""},
        {"slashes two-digit parts", "2009/1/5", true, "2009/01/05", ""},
        {"dashes", "2009-12-31", true, "2009/12/31", ""},
        {"blanks around", "  2009/01/05 ", true, "2009/01/05", ""},
        {"with time", "2009/01/05 08:30", true, "2009/01/05", ""},
        {"with seconds", "2009-01-05 23:59:59", true, "2009/01/05", ""},
        {"iso T", "2009-01-05T08:30:00", true, "2009/01/05", ""},
        {"upper bound", "3000/01/01", true, "3000/01/01", ""},
        {"lower bound", "1900/01/01", true, "1900/01/01", ""},
        {"after range silent", "3000/01/02", true, "", ""},
        {"before range silent", "1899/12/31", true, "", ""},
        {"blanks warn", "   ", true, "", empty},
        {"blanks quiet", "   ", false, "", ""},
        {"letters warn", "abc", true, "", bad},
        {"letters quiet", "abc", false, "", ""},
        {"no such day", "2009/02/29", true, "", bad},
        {"month 13", "2009/13/01", true, "", bad},
        {"bad time", "2009/01/05 25:00", true, "", bad},
        {"two-digit year", "09/01/05", true, "", bad},
        {"trailing text", "2009/01/05x", true, "", bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_EQ(FormatDateText(c.input, c.warn), c.expected);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_msg.shown().empty());
        } else {
            ASSERT_EQ(m_msg.shown().size(), 1u);
            EXPECT_EQ(m_msg.lastPrompt(), c.message);
            EXPECT_EQ(m_msg.shown().back().title, QStringLiteral("考勤休假管理"));
        }
    }
    EXPECT_EQ(FormatDateText(QDate(2009, 3, 7)), QStringLiteral("2009/03/07"));
    // The QDate form keeps to the same upper limit, one day past it giving an empty text.
    EXPECT_EQ(FormatDateText(QDate(3000, 1, 2)), QString());
}

TEST(TbmCommon, MonthFirstAndLastDay) {
    struct Case {
        // The February rows cover the leap year rule: 2008 and 2000 have 29 days, while 2009 and
        // 1900 have 28, since a century year needs to be divisible by 400. Loosely written dates
        // are accepted and the answer is always in the padded form.
        QString date, first, last;
    } cases[] = {
        {"2009/02/10", "2009/02/01", "2009/02/28"},       {"2008/02/10", "2008/02/01", "2008/02/29"},
        {"2000/02/01", "2000/02/01", "2000/02/29"},       {"1900/02/01", "1900/02/01", "1900/02/28"},
        {"2009/12/05", "2009/12/01", "2009/12/31"},       {"2009/4/30", "2009/04/01", "2009/04/30"},
        {"2009-01-15 08:00", "2009/01/01", "2009/01/31"}, {"abc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        EXPECT_EQ(GetMonthFirstDay(c.date), c.first);
        EXPECT_EQ(GetMonthLastDay(c.date), c.last);
    }
}

TEST(TbmCommon, CeilNumberRoundsHalvesToEvenAndNeverOverflows16Bits) {
    // The expected values are those of a plain ceiling: 0.1 gives 1, 2.5 gives 3, and both -2.5
    // and -2.6 give -2. The large rows go beyond 16 bits with 32768 and beyond 32 bits with
    // 3000000001, hence the qint64.
    struct Case {
        double value;
        qint64 expected;
    } cases[] = {
        {2.5, 3},
        {3.5, 4},
        {4, 4},
        {-2.5, -2},
        {-2.6, -2},
        {0.1, 1},
        {-0.1, 0},
        {32767.5, 32768},
        {40000.2, 40001},
        {-40000.7, -40000},
        {3e9 + 0.5, 3000000001LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CeilNumber(c.value), c.expected);
    }
    // Neither NaN nor 1e30 has a qint64 value, and converting them in C++ is undefined, so an
    // exception is required.
    EXPECT_THROW(CeilNumber(std::nan("")), std::out_of_range);
    EXPECT_THROW(CeilNumber(1e30), std::out_of_range);

    // 70000 does not fit in 16 bits, so a narrower parameter or result would show here.
    EXPECT_EQ(MaxLong(70000, 5), 70000);
    EXPECT_EQ(MinLong(-70000, 5), -70000);
    EXPECT_EQ(MaxLong(-3, -7), -3);
}

TEST(TbmCommon, SignChecks) {
    // The codes are 0 for text that is no number, 1 for zero or more and 2 for below zero. The
    // integer check judges the whole number: -0.4 and -0.5 become 0 and give 1, while -1.5 stays
    // negative. 3000000000 is too large for 32 bits and gives 0 there, though it is a valid number
    // for the other check.
    struct Case {
        QString text;
        int intSign, numSign;
    } cases[] = {
        {"-3", 2, 2},   {"0", 1, 1},     {"-0.4", 1, 2},       {"-0.5", 1, 2},
        {"-1.5", 2, 2}, {"12", 1, 1},    {" 7 ", 1, 1},        {"", 0, 0},
        {"abc", 0, 0},  {"1,000", 0, 0}, {"3000000000", 0, 1}, {"-2147483648", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CheckIntSign(c.text), c.intSign);
        EXPECT_EQ(CheckNumSign(c.text), c.numSign);
    }
}

TEST(TbmCommon, TextConversions) {
    // The result is what follows the first opening bracket, less the last character, whatever that
    // character is. So "a(bc" gives "b", and "a(b)(c)" gives "b)(c".
    struct Parens {
        QString text, code;
    } parens[] = {
        {"事假(01)", "01"}, {"plain", ""},       {"a(bc", "b"}, {"ab(", ""},
        {"", ""},           {"a(b)(c)", "b)(c"}, {"(x)", "x"},
    };
    for (const Parens& p : parens) {
        SCOPED_TRACE(p.text.toStdString());
        EXPECT_EQ(GetTextInParens(p.text), p.code);
    }
    EXPECT_EQ(CountBars(QStringLiteral("  a|b|  ")), 2);
    EXPECT_EQ(YesNoToBool(QStringLiteral("是")), 1);
    EXPECT_EQ(YesNoToBool(QStringLiteral("否")), 0);
    // The text is not trimmed: one trailing blank makes it neither yes nor no, which is -1.
    EXPECT_EQ(YesNoToBool(QStringLiteral("是 ")), -1);
    // An offset outside -1 to 1 reads as the same day, and an unknown text below gives 0, so
    // converting there and back does not restore such values.
    EXPECT_EQ(DayOffsetToText(5), QStringLiteral("当天"));
    EXPECT_EQ(DayOffsetToText(-1), QStringLiteral("前一天"));
    EXPECT_EQ(DayOffsetFromText(QStringLiteral("后一天")), 1);
    EXPECT_EQ(DayOffsetFromText(QStringLiteral("明天")), 0);
    EXPECT_EQ(NullToText(QVariant()), QString());
    EXPECT_EQ(GetComputeTypeText(6), QStringLiteral("6-延时下班转加班"));
    EXPECT_EQ(GetComputeTypeText(7), QString());

    platform::MemoryComboList list;
    // The old entry must vanish, because filling replaces the list and does not append to it.
    list.addItem(QStringLiteral("old"));
    FillDayOffsetList(list);
    EXPECT_EQ(list.items(), (QStringList{"前一天", "当天", "后一天"}));
}

TEST(TbmCommon, KeyFilters) {
    struct Case {
        const char* name;
        int key;
        // Passing means that the key is left as it was; a refused key is set to 0. Negative codes
        // and Chinese characters pass in names but not in codes.
        bool lowerPasses, anyCasePasses, namePasses;
    } cases[] = {
        {"backspace", 8, true, true, true},       {"dot", 46, true, true, true},
        {"digit", '5', true, true, true},         {"lower", 'q', true, true, true},
        {"upper", 'Q', false, true, true},        {"minus", '-', false, false, true},
        {"blank", ' ', false, false, true},       {"negative dbcs", -20319, false, false, true},
        {"chinese", 0x4E2D, false, false, true},  {"apostrophe", '\'', false, false, false},
        {"underscore", '_', false, false, false}, {"bar", '|', false, false, false},
        {"percent", '%', false, false, false},    {"question", '?', false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filters change the key in place, so k is loaded afresh before each call.
        int k = c.key;
        FilterCodeKey(k, true);
        EXPECT_EQ(k, c.lowerPasses ? c.key : 0);
        k = c.key;
        FilterCodeKey(k, false);
        EXPECT_EQ(k, c.anyCasePasses ? c.key : 0);
        k = c.key;
        FilterNameKey(k);
        EXPECT_EQ(k, c.namePasses ? c.key : 0);
    }
    // Pasted text obeys the same rules character by character.
    EXPECT_EQ(FilterCodeText(QStringLiteral("Ab-1.中_z"), true), QStringLiteral("b1.z"));
    // The flag decides about capitals alone: with false the leading A stays, with true it is
    // dropped.
    EXPECT_EQ(FilterCodeText(QStringLiteral("Ab-1.中_z"), false), QStringLiteral("Ab1.z"));
    EXPECT_EQ(FilterNameText(QStringLiteral("张'三\"%&*;<>?_|丰")), QStringLiteral("张三丰"));
}

TEST(TbmCommonWidgets, FieldFiltersHoldForTypingAndPasting) {
    QLineEdit code;
    AttachCodeFilter(&code, true);
    // The keys arrive one by one; B and the minus sign are swallowed, which leaves "a9".
    QTest::keyClicks(&code, QStringLiteral("aB-9"));
    EXPECT_EQ(code.text(), QStringLiteral("a9"));
    // The text goes in at the cursor, behind "a9". X, the apostrophe and the Chinese character are
    // dropped, so "y.1" is added.
    code.insert(QStringLiteral("X'y.中1")); // what a paste does
    EXPECT_EQ(code.text(), QStringLiteral("a9y.1"));

    QLineEdit name;
    AttachNameFilter(&name);
    name.insert(QStringLiteral("O'Brien_部门"));
    EXPECT_EQ(name.text(), QStringLiteral("OBrien部门"));
}

class AskSaveChangesTest : public KorvaFixture {};

TEST_F(AskSaveChangesTest, AsksOnlyWhileEditing) {
    for (int state : {0, 3, 100}) {
        // 100 is the answer when nothing had to be asked; the states 1 and 2 below do bring up the
        // box.
        EXPECT_EQ(AskSaveChanges(state), 100);
    }
    EXPECT_TRUE(m_msg.shown().empty());
    m_msg.queueAnswer(platform::MsgCancel);
    EXPECT_EQ(AskSaveChanges(1), platform::MsgCancel);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("是否保存对当前单据的编辑？"));
    EXPECT_EQ(m_msg.shown().back().buttons, 35);
    EXPECT_EQ(m_msg.shown().back().title, QStringLiteral("考勤休假管理"));

    // The edition changes the wording of the question. It is a global setting, so it is put back
    // at the end of the test, or later tests would run under the classic edition.
    platform::setEdition(platform::Edition::Classic);
    m_msg.queueAnswer(platform::MsgNo);
    EXPECT_EQ(AskSaveChanges(2), platform::MsgNo);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("是否保存对当前档案的编辑？"));
    platform::setEdition(platform::Edition::Korva);
}

class FindInGridTest : public KorvaFixture {};

TEST_F(FindInGridTest, MissingComponentIsToldAndTheStandInFindsTheNextRow) {
    platform::MemoryGrid g(QStringLiteral("g"), 5, 3);
    g.setTextMatrix(1, 1, QStringLiteral("张三"));
    g.setTextMatrix(3, 2, QStringLiteral("张三丰"));
    g.setRow(2);
    // Without the component the user is told so, and the current row stays where it was.
    FindInGrid(nullptr, g);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("没有找到公共动态库！"));
    EXPECT_EQ(g.Row(), 2);

    // The search starts behind the given row and accepts a part of a cell: from row 2 it finds the
    // longer name in row 3. From row 3 it goes round to row 1, and 0 means that nothing matched.
    EXPECT_EQ(platform::FindPosStandIn::findRow(g, QStringLiteral("张三"), 2), 3);
    EXPECT_EQ(platform::FindPosStandIn::findRow(g, QStringLiteral("张三"), 3), 1); // wraps past the end
    EXPECT_EQ(platform::FindPosStandIn::findRow(g, QStringLiteral("李四"), 0), 0);
    EXPECT_EQ(platform::FindPosStandIn::findRow(g, QStringLiteral("  "), 0), 0);
}
