/*
 * Checks the month window's rules by calling them directly, without opening a window or an
 * account: least size, key routing, input formats, cell texts and toolbar states. Where a rule
 * maps inputs to a result, a local table pairs them and one loop runs the rows, so a new case is
 * one more row. The toolbar states differ: one object is carried through a list of steps, so there
 * the order of the rows is part of the check. The button list itself is checked by position, for
 * the full and the classic toolbar.
 */
#include "monthly/MonthGridRules.h"
#include "monthly/MonthToolbar.h"
#include "platform/controls/HostKeys.h"
#include <gtest/gtest.h>

using namespace korva;
using namespace korva::monthly;
namespace K = korva::platform::HostKey;

// The least size is 7000 by 4300, and the width decides what happens to a good height. At 2000
// wide the height 5000 falls back to 4300, at 1900 wide it stays 5000, so the border of a sliver
// lies between these two widths.
TEST(MonthWindowRules, LeastWindowSize) {
    struct Case {
        int w, h, ew, eh;
    } cases[] = {
        {8000, 4000, 7000, 4300}, // too low: both sides reset
        {2000, 5000, 7000, 4300}, // too narrow: both sides reset
        {1900, 5000, 7000, 5000}, // a sliver keeps its height
        {7500, 4500, 7500, 4500}, // big enough
        {5000, 400, 7000, 4300},  // a sliver in height: each side to its least
        {7000, 4300, 7000, 4300},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a failure; the trace tells which row failed.
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(MonthWindowSize({c.w, c.h}), QSize(c.ew, c.eh));
    }
}

TEST(MonthWindowRules, KeyRoutes) {
    struct Case {
        int key, shift;
        // Decides F9 alone in this table: true presses Output, false hands the key to the key map.
        bool output;
        // Nothing and KeyMap are different results: F4 without Ctrl must end as Nothing, not be
        // passed on to the key map.
        MonthKeyRoute route;
    } cases[] = {
        {K::F9, 0, true, MonthKeyRoute::PressOutput},
        {K::F9, 0, false, MonthKeyRoute::KeyMap}, // the calculator
        {K::F4, K::CtrlMask, true, MonthKeyRoute::Close},
        {K::F4, 0, true, MonthKeyRoute::Nothing},
        {K::F1, 0, true, MonthKeyRoute::KeyMap},
        {K::F5, 0, true, MonthKeyRoute::KeyMap},
        {K::PageDown, K::AltMask, true, MonthKeyRoute::KeyMap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.shift));
        EXPECT_EQ(RouteMonthKey(c.key, c.shift, c.output), c.route);
    }
}

TEST(MonthWindowRules, InputFormats) {
    auto item = [](const char* code, int type, int len, int dec) {
        host::clsItemContent i;
        i.strCode = QString::fromLatin1(code);
        i.intType = static_cast<qint16>(type);
        i.intLen = static_cast<qint16>(len);
        i.intPoint = static_cast<qint16>(dec);
        return i;
    };
    struct Case {
        host::clsItemContent item;
        // Type, length and decimals, in that order. Length 0 sets no limit on typing, so the
        // dictionary's 4 for a whole number and 8 for a decimal one come out as 0, while the text
        // item keeps its 30. The flag, type 6, comes out as text of one character.
        MonthInputFormat format;
    } cases[] = {
        // A whole number's length 4 is its integer's size: no whole-number cell is cut.
        {item("iLeaveTimes", 3, 4, 0), {3, 0, 0}},
        {item("iAbsentTimes", 3, 4, 0), {3, 0, 0}},
        {item("iOther", 3, 4, 0), {3, 0, 0}},
        {item("nWorkHours", 4, 8, 2), {4, 0, 2}}, // nor a decimal one
        {item("vNote", 1, 30, 0), {1, 30, 0}},
        {item("bcheck", 6, 1, 0), {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.strCode.toStdString());
        EXPECT_EQ(InputFormatFor(c.item), c.format);
    }
}

TEST(MonthWindowRules, CellTexts) {
    auto item = [](const char* code, int type, int dec, const char* def = "") {
        host::clsItemContent i;
        i.strCode = QString::fromLatin1(code);
        i.intType = static_cast<qint16>(type);
        i.intPoint = static_cast<qint16>(dec);
        i.varDefault = QString::fromUtf8(def);
        return i;
    };
    struct Case {
        host::clsItemContent item;
        // An empty QVariant is a cell without a value. A number then shows zero at its item's
        // decimals ("0.00" for two), a flag reads as not set, and a text takes the item's default,
        // which a given value such as 有 overrides.
        QVariant value;
        const char* text;
    } cases[] = {
        {item("nWorkHours", 4, 2), 1234.5, "1234.50"},
        {item("nWorkHours", 4, 2), 0.5, "0.50"},
        {item("nWorkHours", 4, 2), -0.25, "-0.25"},
        {item("nWorkHours", 4, 2), QVariant(), "0.00"},
        {item("iLeaveTimes", 3, 0), QVariant(), "0"},
        {item("iLeaveTimes", 3, 0), 7, "7"},
        {item("bcheck", 6, 0), 1, "已审核"},
        {item("BCHECK", 6, 0), 0, "未审核"},
        {item("bcheck", 6, 0), QVariant(), "未审核"}, // an empty flag reads false
        {item("bFlag", 6, 0), 1, "是"},
        {item("bFlag", 6, 0), QVariant(), "否"},
        {item("vNote", 1, 0), QStringLiteral(" x "), "x"},
        {item("vNote", 1, 0, "无"), QVariant(), "无"},
        {item("vNote", 1, 0, "无"), QStringLiteral("有"), "有"},
    };
    for (const Case& c : cases) {
        // Codes repeat in the table, so the value is needed to tell the rows apart.
        SCOPED_TRACE(c.item.strCode.toStdString() + " " + c.value.toString().toStdString());
        // The code picks the flag's words whatever its case: BCHECK reads 未审核 like bcheck, while
        // another flag such as bFlag reads 是 or 否.
        EXPECT_EQ(MonthCellText(c.item, c.value), QString::fromUtf8(c.text));
    }
}

TEST(MonthWindowRules, EnabledStates) {
    const host::PageButtonStates middle{true, true, true, true};
    // The order is first, previous, next, last: these values leave only Next and Last on.
    const host::PageButtonStates first{false, false, true, true};
    struct Step {
        const char* name;
        // Works on the state the former steps left. Persons changed while editing must not alter
        // the buttons, and Replace is on once the edit is saved; after a department click the page
        // buttons stay off even when a person row is clicked next.
        std::function<void(MonthToolbarStates&)> change;
        // QStringList compares in order, so the keys stand in toolbar order, with Collect's menu
        // items Count and Query at the end.
        QStringList on;
    } steps[] = {
        {"after load",
         [](MonthToolbarStates&) {},
         {"Print", "Preview", "Output", "SelectAll", "SelectNull", "Check", "UnCheck", "Column", "Collect",
          "Help"}},
        {"persons chosen",
         [](MonthToolbarStates& s) { s.personsChanged(false); },
         {"Print", "Preview", "Output", "Add", "Modify", "SelectAll", "SelectNull", "Check", "UnCheck",
          "Column", "Collect", "Help", "Count", "Query"}},
        {"a page shown",
         [first](MonthToolbarStates& s) { s.pageFilled(first); },
         {"Print", "Preview", "Output", "Add", "Modify", "SelectAll", "SelectNull", "Check", "UnCheck",
          "Column", "Next", "Last", "Collect", "Help", "Count", "Query"}},
        {"editing",
         [](MonthToolbarStates& s) { s.enterEdit(); },
         {"Output", "Save", "Cancel", "Collect", "Help"}},
        {"persons changed while editing",
         [](MonthToolbarStates& s) { s.personsChanged(true); },
         {"Output", "Save", "Cancel", "Collect", "Help"}},
        {"saved",
         [middle](MonthToolbarStates& s) { s.leaveEdit(middle); },
         {"Print", "Preview", "Output", "Add", "Modify", "SelectAll", "SelectNull", "Check", "UnCheck",
          "Replace", "Column", "First", "Previous", "Next", "Last", "Collect", "Help", "Count", "Query"}},
        {"rows unselected",
         [](MonthToolbarStates& s) { s.monthRowsSelected(false); },
         {"Print", "Preview", "Output", "Add", "Modify", "SelectAll", "SelectNull", "Check", "UnCheck",
          "Column", "First", "Previous", "Next", "Last", "Collect", "Help", "Count", "Query"}},
        {"department clicked",
         [](MonthToolbarStates& s) { s.departmentClicked(); },
         {"Print", "Preview", "Output", "SelectAll", "SelectNull", "Check", "UnCheck", "Column", "Collect",
          "Help", "Count", "Query"}},
        {"person row clicked",
         [](MonthToolbarStates& s) { s.personsChanged(true); },
         {"Print", "Preview", "Output", "Add", "Modify", "SelectAll", "SelectNull", "Check", "UnCheck",
          "Replace", "Column", "Collect", "Help", "Count", "Query"}},
    };
    // One object for all steps, made outside the loop; the first step changes nothing and so
    // checks the state as constructed.
    MonthToolbarStates s;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(s);
        EXPECT_EQ(s.enabledKeys(), step.on);
    }
}

TEST(MonthWindowRules, TwentySevenButtons) {
    const auto buttons = MonthToolbarButtons(false);
    // Must be an ASSERT: the fixed indexes below would read past the end of a shorter list. A
    // button inserted or moved shifts 13, 17 and 24.
    ASSERT_EQ(buttons.size(), 27u);
    EXPECT_EQ(buttons[24].key, "Collect");
    ASSERT_EQ(buttons[24].menu.size(), 2u);
    EXPECT_EQ(buttons[24].menu[1].second, "临时汇总");
    EXPECT_EQ(buttons[17].toolTip, "栏目设置 Ctrl+L");
    EXPECT_EQ(buttons[13].portalKey, "Approve all");
    // Classic: no Output, no page buttons.
    QStringList classic;
    for (const auto& b : MonthToolbarButtons(true))
        classic << b.key;
    EXPECT_FALSE(classic.contains("Output"));
    EXPECT_FALSE(classic.contains("Next"));
    // Shows that the classic list is filled; the two checks for missing keys would also pass on an
    // empty one.
    EXPECT_TRUE(classic.contains("Check"));
}
