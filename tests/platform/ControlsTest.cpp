/*
 * Exercises the platform's Qt controls and services through their public calls and simulated
 * input, checking what a clerk or calling code would see. The widgets need a running QApplication,
 * which is expected to exist before the tests start. Many tests walk a local table of cases: the
 * control goes back to a known state, keys or clicks are sent, and the value and often the shown
 * text are compared, with the case name attached to a failure. Tests build their own widgets, but
 * the help opener, the clipboard, the keyboard focus and the calculator window belong to the whole
 * process, so a test that changes them can affect a later one.
 */
#include "platform/controls/Calculator.h"
#include "platform/controls/DatePicker.h"
#include "platform/services/HelpService.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyHook.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/PortalToolbar.h"
#include "platform/controls/TimePicker.h"
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace korva::platform;

// Drives a toolbar by key, then attaches a portal that mirrors it. The portal holds its own copy
// of the enabled states, so the order of setButtonEnabled, SetToolbar and RefreshEnable decides
// what it reports.
TEST(ControlsTest, ToolbarButtonsByKeyAndTheirPortalMirror) {
    KeyedToolbar tb;
    tb.AddButton("Print", KeyedToolbar::tbrDefault, "打印");
    tb.AddButton("BtnSep1", KeyedToolbar::tbrSeparator);
    tb.AddButton("Save", KeyedToolbar::tbrDefault, "保存");
    tb.AddButton("Add", KeyedToolbar::tbrDefault, "增加", 2); // inserted before the separator
    EXPECT_EQ(tb.ButtonKeys(), (QStringList{"Print", "Add", "BtnSep1", "Save"}));
    // Positions count from 1 and include separators, so Save is fourth after Print, Add and
    // BtnSep1. The odd spelling shows that key lookup ignores case.
    EXPECT_EQ(tb.Button("sAvE"), tb.ButtonAt(4));
    EXPECT_EQ(tb.Button("Seal"), nullptr);
    QStringList clicked;
    QObject::connect(&tb, &KeyedToolbar::ButtonClick, [&](QAction* b) { clicked << KeyedToolbar::keyOf(b); });
    tb.setButtonEnabled("Save", false);
    // A disabled button and an unknown key both return false and raise no ButtonClick, which is
    // why the clicked list below holds just Add. The signal carries the key as it was added, not
    // the lower-case "add" that was asked for.
    EXPECT_FALSE(tb.ClickButton("Save"));
    EXPECT_FALSE(tb.ClickButton("Seal"));
    EXPECT_TRUE(tb.ClickButton("add"));
    EXPECT_EQ(clicked, QStringList{"Add"});

    PortalToolbar portal;
    QStringList portalClicks;
    QObject::connect(&portal, &PortalToolbar::PortalButtonClick, [&](const QString& k) { portalClicks << k; });
    portal.SetToolbar(&tb);
    EXPECT_EQ(portal.mirroredKeys(), tb.ButtonKeys());
    // Save was disabled before SetToolbar, so attaching the toolbar copies the states as well as
    // the keys.
    EXPECT_FALSE(portal.isMirroredEnabled("Save"));
    tb.setButtonEnabled("Save", true);
    tb.setButtonEnabled("Print", false);
    EXPECT_FALSE(portal.isMirroredEnabled("Save")); // until the refresh
    portal.RefreshEnable();
    EXPECT_TRUE(portal.isMirroredEnabled("Save"));
    // The refresh works in both directions: Save became clickable and Print, disabled after the
    // attach, is now refused without a signal.
    EXPECT_FALSE(portal.ClickPortalButton("Print"));
    EXPECT_TRUE(portal.ClickPortalButton("Save"));
    EXPECT_EQ(portalClicks, QStringList{"Save"});
    EXPECT_EQ(portal.GetToolbarStyle(), 0);
    portal.SetDisplayStyle(2);
    EXPECT_EQ(portal.GetToolbarStyle(), 2);
}

// Nodes are numbered from 1 in the order they were added, which leaves 0 free to mean failure or
// no selection. The images depend on a node's place in the tree and on whether it is open.
TEST(ControlsTest, TreeNodesByKeyAndIndex) {
    KeyedTree tree;
    QHash<QString, QIcon> images;
    QPixmap px(8, 8);
    for (const char* k : {"RootC", "RootO", "Leaf", "BranchC", "BranchO"}) {
        // The fill colour comes from the key's hash, so the five icons normally differ in looks as
        // well as in identity.
        px.fill(QColor(qHash(QString::fromLatin1(k)) | 0xff000000));
        images.insert(QString::fromLatin1(k), QIcon(px));
    }
    tree.setImageList(images);
    EXPECT_EQ(tree.AddNode("", "r", "休息日类别"), 1);
    EXPECT_EQ(tree.AddNode("r", "r00", "(00)默认"), 2);
    EXPECT_EQ(tree.AddNode("r", "r01", "(01)工厂"), 3);
    // A key already in the tree and a parent key that does not exist are both refused with 0, and
    // the refusal uses up no number: r01 is still node 3 below.
    EXPECT_EQ(tree.AddNode("r", "r01", "again"), 0);
    EXPECT_EQ(tree.AddNode("missing", "r02", "x"), 0);
    EXPECT_EQ(tree.NodeIndex("r01"), 3);
    EXPECT_EQ(tree.NodeText(2), "(00)默认");
    tree.AssignStandardImages();
    tree.expandAll();
    // Copies of a QIcon share its cacheKey, so equal keys show that the very icon from the image
    // list was assigned, without comparing pixels.
    EXPECT_EQ(tree.Node(1)->icon(0).cacheKey(), images.value("RootO").cacheKey());
    EXPECT_EQ(tree.Node(3)->icon(0).cacheKey(), images.value("Leaf").cacheKey());
    // The image follows the collapse by itself: AssignStandardImages is not called again, yet the
    // root goes from RootO to RootC.
    tree.collapseItem(tree.Node(1));
    EXPECT_EQ(tree.Node(1)->icon(0).cacheKey(), images.value("RootC").cacheKey());

    QList<int> clicks;
    QObject::connect(&tree, &KeyedTree::NodeClick, [&](int i) { clicks << i; });
    EXPECT_TRUE(tree.SelectNode(2)); // setting the selection raises nothing
    EXPECT_EQ(tree.SelectedKey(), "r00");
    EXPECT_TRUE(tree.ClickNode(3));
    // The list holds 3 and no 2: ClickNode reports the node, while the SelectNode call before it
    // stayed silent.
    EXPECT_EQ(clicks, QList<int>{3});
    tree.ClearNodes();
    EXPECT_EQ(tree.NodeCount(), 0);
    EXPECT_EQ(tree.SelectedIndex(), 0);
}

// The hook watches the form it was given and the widgets inside it. The second window receives a
// key as well, to show that its strokes are left out.
TEST(ControlsTest, KeyHookReportsKeysOfItsFormOnly) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    layout->addWidget(edit);
    QWidget other;
    auto* otherEdit = new QLineEdit(&other);
    KeyHook hook(&form);
    QList<int> down, up;
    // The code arrives by reference so that a handler can change it. Setting it to 0 swallows the
    // stroke, as is done here for F5 (116).
    QObject::connect(&hook, &KeyHook::HookKeyDown, [&](int& code, int shift) {
        // Packs the key and its modifiers into one number, with Shift as 1, Ctrl as 2 and Alt as
        // 4. P is 80, so Ctrl+Shift+P gives 80 * 10 + 3 = 803, and F5 alone gives 1160.
        down << code * 10 + shift;
        if (code == 116)
            code = 0;
    });
    QObject::connect(&hook, &KeyHook::HookKeyUp, [&](int code, int) { up << code; });
    QTest::keyClick(edit, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_PageUp, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_F5); // swallowed
    QTest::keyClick(edit, Qt::Key_A);  // the edit box's own
    QTest::keyClick(otherEdit, Qt::Key_B);
    // The modifier keys are strokes of their own (16 Shift, 17 Ctrl, 18 Alt).
    EXPECT_EQ(down, (QList<int>{161, 173, 803, 184, 334, 1160}));
    // Releases are reported more widely than presses: 3 for Ctrl+Shift+P, 2 for Alt+PageUp and 1
    // each for F5 and A. The press of A went to the edit box and is missing from the list above,
    // and B belongs to the other window.
    EXPECT_EQ(up.size(), 7);
    EXPECT_EQ(edit->text(), "a");
}

// Keys that edit text go to the focused edit box, not to the form's key map; the others reach
// the map as before.
TEST(ControlsTest, KeyHookLeavesTextEditingKeysToTheEditBox) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit("50", &form);
    auto* spin = new QSpinBox(&form);
    auto* button = new QPushButton("x", &form);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, spin, button})
        layout->addWidget(w);
    form.show();
    // Keyboard focus needs a window that is really on screen, so the test stops here if the form
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    KeyHook hook(&form);
    QList<int> down;
    QObject::connect(&hook, &KeyHook::HookKeyDown, [&](int& code, int shift) {
        // QTest sends a modifier as a stroke of its own, so Ctrl+P would count twice. Leaving out
        // 16, 17 and 18 makes a reported case count exactly 1.
        if (code != 16 && code != 17 && code != 18)
            down << code * 10 + shift;
    });
    struct Case {
        const char* name;
        QWidget* target;
        int key;
        Qt::KeyboardModifiers mods;
        // Whether the form's key map should see the stroke. The same key can go either way: Ctrl+A
        // belongs to the edit box but is reported when the button has the focus.
        bool reported;
    } cases[] = {
        {"Ctrl+A in an edit box", edit, Qt::Key_A, Qt::ControlModifier, false},
        {"Ctrl+C in an edit box", edit, Qt::Key_C, Qt::ControlModifier, false},
        {"Delete in an edit box", edit, Qt::Key_Delete, Qt::NoModifier, false},
        {"a digit in a number box", spin, Qt::Key_5, Qt::NoModifier, false},
        {"Ctrl+A in a number box", spin, Qt::Key_A, Qt::ControlModifier, false},
        {"F6 in an edit box", edit, Qt::Key_F6, Qt::NoModifier, true},
        {"Ctrl+P in an edit box", edit, Qt::Key_P, Qt::ControlModifier, true},
        {"PageDown in an edit box", edit, Qt::Key_PageDown, Qt::NoModifier, true},
        {"Ctrl+A on a button", button, Qt::Key_A, Qt::ControlModifier, true},
        {"Delete on a button", button, Qt::Key_Delete, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count below belongs to this stroke alone.
        down.clear();
        c.target->setFocus();
        QTest::keyClick(c.target, Qt::Key(c.key), c.mods);
        EXPECT_EQ(down.size(), c.reported ? 1 : 0);
    }
    // The cases above select the text and press Delete in this box, so its content is restored
    // before checking that Ctrl+A still selects it.
    edit->setText("50");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), "50");
}

// Checks the key tables in both directions, so a code that maps one way but not back is caught. A
// Qt key without a host code gives 0, the same value a hook handler uses to swallow a stroke.
TEST(ControlsTest, HostKeyCodes) {
    struct Case {
        int qt, host;
    } cases[] = {{Qt::Key_Return, 13}, {Qt::Key_Delete, 46}, {Qt::Key_F1, 112}, {Qt::Key_F12, 123},
                 {Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_A, 65}, {Qt::Key_Z, 90},
                 {Qt::Key_5, 53},      {Qt::Key_Tab, 9}};
    for (const Case& c : cases) {
        EXPECT_EQ(hostKeyCode(c.qt), c.host) << c.host;
        EXPECT_EQ(qtKeyOf(c.host), c.qt) << c.host;
    }
    EXPECT_EQ(hostKeyCode(Qt::Key_Launch0), 0);
    // Shift adds 1 and Alt adds 4, giving 5. The keypad flag has no host bit and must not leak
    // into the result.
    EXPECT_EQ(hostShift(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier), 5);
}

// Looks up help pages in a folder beside the .chm path, named like it but without the extension.
// The folder is built step by step, so the order of the checks matters: the first one needs it to
// be absent.
TEST(ControlsTest, HelpTopicsByContextId) {
    QTemporaryDir dir;
    const QString help = dir.path() + "/help/HR_TM_zh-CN.chm";
    EXPECT_EQ(HelpService::topicPath(help, 40000105), ""); // not installed
    QDir().mkpath(dir.path() + "/help/HR_TM_zh-CN");
    for (const char* page : {"40000105.html", "index.html"}) {
        QFile f(dir.path() + "/help/HR_TM_zh-CN/" + page);
        // Opening for writing is enough to create an empty page, since only its existence matters
        // here. The QFile closes itself at the end of each round.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(HelpService::topicPath(help, 40000105), dir.path() + "/help/HR_TM_zh-CN/40000105.html");
    // A topic without a page of its own falls back to index.html, whereas a missing folder gave an
    // empty path.
    EXPECT_EQ(HelpService::topicPath(help, 7), dir.path() + "/help/HR_TM_zh-CN/index.html");
    QString windowsStyle = help;
    // A path written with backslashes must find the same page, and the result comes back with
    // forward slashes.
    windowsStyle.replace('/', '\\');
    EXPECT_EQ(HelpService::topicPath(windowsStyle, 40000105), dir.path() + "/help/HR_TM_zh-CN/40000105.html");

    QStringList opened;
    // Takes the place of whatever would show the page, so nothing opens during the test. Its
    // return value is what HtmlHelp hands back, hence the 1 below.
    HelpService::setOpener([&](const QString&, int id, const QString& page) {
        opened << QString::number(id) + ' ' + QFileInfo(page).fileName();
        return 1;
    });
    EXPECT_EQ(HelpService::HtmlHelp(nullptr, help, HelpService::HH_HELP_CONTEXT, 40000105), 1);
    EXPECT_EQ(HelpService::HtmlHelp(nullptr, help, 0, 40000105), 0); // only the context command
    // The opener is shared by the process and its lambda refers to the local list, so it has to be
    // removed before this test returns; a later call would otherwise write to a list that is gone.
    HelpService::setOpener({});
    EXPECT_EQ(opened, QStringList{"40000105 40000105.html"});
}

// Covers precedence, brackets, a leading minus and blanks, then input that must fail. A failed
// evaluation gives the value 0 as well as a false flag, so callers need the flag to tell it from a
// true 0.
TEST(ControlsTest, CalculatorArithmetic) {
    struct Case {
        const char* text;
        double value;
        bool ok;
    } cases[] = {{"1+2*3", 7, true}, {"(1+2)*3", 9, true}, {"-4/2", -2, true}, {" 2.5 * 4 ", 10, true},
                 {"1/0", 0, false},  {"2+", 0, false},     {"abc", 0, false}, {"(1", 0, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // the flag untouched.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(evaluateExpression(QString::fromLatin1(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

// Digits typed into a time box go to the section the clerk is in, however the box was entered,
// and a full section moves on to the next; an impossible hour or minute is refused.
TEST(ControlsTest, TimeBoxTakesDigitsInEverySection) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new korva::platform::TimePicker;
    auto* other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The line edit inside the picker is what mouse clicks and cursor positions act on, while the
    // typed keys are sent to the picker itself.
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    struct Case {
        const char* name;
        const char* format;
        int cursor; // -1: entered by Tab
        const char* typed;
        // Sections not typed keep the starting 08:30:15. For "2530" the 5 is refused after the 2,
        // the 3 completes hour 23 and moves on, and the 0 becomes the minute: 23:00:15. For "2405"
        // the 4 is refused, the 0 makes hour 20 and the 5 goes to the minute: 20:05:15.
        QTime expected;
        // Has a default so that just the case needing earlier typing has to name it. There "12"
        // fills the hour and moves on to the minute; the click must bring typing back to the hour,
        // so "09" gives 09:30:15.
        const char* before = ""; // typed after the Tab, before the click
    } cases[] = {
        {"tab, every section", "HH:mm:ss", -1, "174502", QTime(17, 45, 2)},
        {"cursor before the hour", "HH:mm:ss", 0, "0945", QTime(9, 45, 15)},
        {"cursor inside the hour", "HH:mm:ss", 1, "11", QTime(11, 30, 15)},
        {"cursor in the minute", "HH:mm:ss", 4, "05", QTime(8, 5, 15)},
        {"cursor in the second", "HH:mm:ss", 7, "42", QTime(8, 30, 42)},
        {"an hour no digit can follow moves on", "HH:mm:ss", -1, "745", QTime(7, 45, 15)},
        {"colon after a short section", "HH:mm:ss", -1, "9:5:7", QTime(9, 5, 7)},
        {"colon after a full section only moves once", "HH:mm:ss", -1, "09:45", QTime(9, 45, 15)},
        {"no hour 25", "HH:mm:ss", -1, "2530", QTime(23, 0, 15)},
        {"no hour 24", "HH:mm:ss", -1, "2405", QTime(20, 5, 15)},
        {"a minute no digit can follow moves on", "HH:mm:ss", 3, "642", QTime(8, 6, 42)},
        {"seconds fixed", "HH:mm:00", -1, "0945", QTime(9, 45, 0)},
        {"a click in the hour after typing one", "HH:mm:ss", 0, "09", QTime(9, 30, 15), "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setDisplayFormat(QString::fromLatin1(c.format));
        // Character 6 is the first after the second colon: 's' in HH:mm:ss and '0' in HH:mm:00.
        // With fixed seconds the box starts at 0, since its text could not show 15.
        box->setTime(QTime(8, 30, c.format[6] == '0' ? 0 : 15));
        other->setFocus();
        // Tab from the last widget wraps round to the first, so this enters the box as a clerk
        // would. The assertion that follows depends on these two being the only stops in the
        // window.
        QTest::keyClick(other, Qt::Key_Tab);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClicks(box, QString::fromLatin1(c.before));
        if (c.cursor >= 0) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2));
            // The click enters the box by mouse, then the cursor is put at the exact character the
            // case names, which does not depend on font widths.
            edit->setCursorPosition(c.cursor);
        }
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->Value(), c.expected) << box->Value().toString().toStdString();
        // The text is compared as well, because a short section must be shown padded: "9:5:7" has
        // to read 09:05:07.
        EXPECT_EQ(edit->text(), c.expected.toString(QString::fromLatin1(c.format)));
    }
}

// Types as a keyboard does: ':' and '/' (on many layouts) take Shift, which the keyboard presses
// on its own first.
static void typeAsKeyboard(QWidget* box, const char* text) {
    // Sends one character per call, so that Shift goes with a separator and not with the digits
    // around it.
    for (const char* ch = text; *ch; ++ch)
        QTest::keyClicks(box, QString(QLatin1Char(*ch)),
                         *ch == ':' || *ch == '/' ? Qt::ShiftModifier : Qt::NoModifier);
}

// A box that moves on to the next section by itself keeps its place when a separator comes next,
// however the keyboard sends it: "08:30:00" gives 08:30:00, not 08:00:30.
TEST(ControlsTest, TimeAndDateBoxesTakeSeparatorsAsAKeyboardTypesThem) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* time = new korva::platform::TimePicker;
    auto* date = new korva::platform::DatePicker;
    auto* other = new QLineEdit;
    layout->addWidget(time);
    layout->addWidget(date);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Moving the focus away first makes the next setFocus a real entry; the box still has the
    // focus from the case before, and setting it again would change nothing.
    const auto enter = [other](QWidget* box, bool selectAll) {
        other->setFocus();
        box->setFocus(Qt::TabFocusReason);
        if (selectAll)
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    };
    struct TimeCase {
        const char* name;
        const char* format;
        bool selectAll; // Ctrl+A, else entered by Tab
        const char* typed;
        // The start is 10:15:45, so a section hit by mistake shows up. In "7:45" the 7 already
        // moves on to the minute; if the colon moved on again, 45 would land in the seconds and
        // the minute would stay 15.
        QTime expected;
    } times[] = {
        {"Ctrl+A, with colons", "HH:mm:ss", true, "08:30:00", QTime(8, 30, 0)},
        {"Ctrl+A, digits only", "HH:mm:ss", true, "0830", QTime(8, 30, 45)},
        {"tab, with colons", "HH:mm:ss", false, "17:05:09", QTime(17, 5, 9)},
        {"tab, short sections", "HH:mm:ss", false, "8:5:7", QTime(8, 5, 7)},
        {"an hour no digit can follow, then a colon", "HH:mm:ss", false, "7:45", QTime(7, 45, 45)},
        {"seconds fixed, with a colon", "HH:mm:00", true, "08:30", QTime(8, 30, 0)},
    };
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.name);
        time->setDisplayFormat(QString::fromLatin1(c.format));
        time->setTime(QTime(10, 15, c.format[6] == '0' ? 0 : 45));
        enter(time, c.selectAll);
        typeAsKeyboard(time, c.typed);
        EXPECT_EQ(time->Value(), c.expected) << time->Value().toString().toStdString();
    }
    struct DateCase {
        const char* name;
        bool selectAll;
        const char* typed;
        QDate expected;
    } dates[] = {
        {"with dashes", false, "2027-02-28", QDate(2027, 2, 28)},
        {"with slashes", false, "2027/02/28", QDate(2027, 2, 28)},
        {"Ctrl+A, with slashes", true, "2027/02/28", QDate(2027, 2, 28)},
        {"short sections with slashes", false, "2027/2/8", QDate(2027, 2, 8)},
        {"digits only", true, "20270228", QDate(2027, 2, 28)},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.name);
        // The start differs from the expected dates in year, month and day, so a section that was
        // skipped cannot pass by chance.
        date->setValue(QDate(2026, 12, 31));
        enter(date, c.selectAll);
        typeAsKeyboard(date, c.typed);
        EXPECT_EQ(date->Value(), c.expected) << date->Text().toStdString();
    }
    // A Shift alone changes nothing: a date the box did not take stays as typed.
    date->setValue(QDate(2026, 12, 31));
    enter(date, false);
    typeAsKeyboard(date, "2026-02-30");
    QTest::keyPress(date, Qt::Key_Shift);
    QTest::keyRelease(date, Qt::Key_Shift);
    EXPECT_EQ(date->Text(), "2026-02-30");
    EXPECT_FALSE(date->Value().isValid());
}

// Digits typed into a date box go to the section clicked, even right after another burst of
// typing, and a full section moves on to the next, as in the time box; an impossible month or
// day digit is refused, and a date the box does not take is shown as not taken.
TEST(ControlsTest, DateBoxTypingGoesFromTheSectionClickedOn) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new korva::platform::DatePicker;
    auto* other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Taken before anything is typed, as the colour of an accepted date. A refused date is
    // recognised below by the text no longer having it.
    const QColor normal = edit->palette().color(QPalette::Text);
    const auto x = [edit](const char* before) {
        // Measures the text in the box's own font and adds 2 pixels, so the click lands just past
        // the given characters whatever font is in use.
        return edit->fontMetrics().horizontalAdvance(QString::fromLatin1(before)) + 2;
    };
    // The points lie inside the year, month and day of a text like 2026-12-15. They are measured
    // once, so they rely on the display keeping that layout.
    const int sectionX[] = {x("20"), x("2026-1"), x("2026-12-1")};
    enum { Year, Month, Day };
    struct Case {
        const char* name;
        const char* before; // typed first, from the year, leaving a burst under way
        int section;        // then a click in it
        const char* typed;
        const char* shown;
        // Worked from 2026-12-15: "1305" in the month refuses the 3, takes 10 and leaves the 5 for
        // the day, giving 2026-10-05. In the day, "72027" fills 07 and wraps round to the year.
        // "1131" gives 2026-11-31, which stays visible but has no value.
        QDate value; // invalid: not taken
    } cases[] = {
        {"the year", "", Year, "20261230", "2026-12-30", QDate(2026, 12, 30)},
        {"the year after typing a year", "2027", Year, "20261230", "2026-12-30", QDate(2026, 12, 30)},
        {"the month after typing a month", "202703", Month, "0105", "2027-01-05", QDate(2027, 1, 5)},
        {"the day after typing a year", "2027", Day, "09", "2027-12-09", QDate(2027, 12, 9)},
        {"the month", "", Month, "0305", "2026-03-05", QDate(2026, 3, 5)},
        {"a month no digit can follow moves on", "", Month, "35", "2026-03-05", QDate(2026, 3, 5)},
        {"no month 13", "", Month, "1305", "2026-10-05", QDate(2026, 10, 5)},
        {"no month 00", "", Month, "0011", "2026-01-01", QDate(2026, 1, 1)},
        {"the day, then the year", "", Day, "72027", "2027-12-07", QDate(2027, 12, 7)},
        {"no day 32", "", Day, "32", "2026-12-03", QDate(2026, 12, 3)},
        {"the last day of the range", "", Year, "29991231", "2999-12-31", QDate(2999, 12, 31)},
        {"a year before the range", "", Year, "1230", "1230-12-15", QDate()},
        {"a year after the range", "", Year, "3000", "3000-12-15", QDate()},
        {"a day the month does not have", "", Month, "1131", "2026-11-31", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setValue(QDate(2026, 12, 15));
        other->setFocus();
        QApplication::processEvents();
        // The first click puts the typing in the year. The second follows at once, while that
        // typing may still be under way, and must start the clicked section afresh.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(sectionX[Year], edit->height() / 2));
        QTest::keyClicks(box, QString::fromLatin1(c.before));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(sectionX[c.section], edit->height() / 2));
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->Text().toStdString(), c.shown);
        EXPECT_EQ(box->Value(), c.value);
        // Ties the look to the value in both directions: the normal colour for a date that was
        // taken, another colour for one that was not.
        EXPECT_EQ(edit->palette().color(QPalette::Text) == normal, c.value.isValid()) << "shown as taken or not";
    }
    // Picking a date ends the refusal's look.
    box->setValue(QDate(2026, 12, 15));
    EXPECT_EQ(edit->palette().color(QPalette::Text), normal);
}

// A date that does not exist is never made into another one: the box keeps the typed text,
// has no value, and leaving it changes nothing; the next date typed or picked ends that.
TEST(ControlsTest, DateBoxNeverCorrectsAnImpossibleDate) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new korva::platform::DatePicker;
    auto* other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int changes = 0;
    QObject::connect(box, &korva::platform::DatePicker::ValueChanged, [&changes] { ++changes; });
    struct Case {
        const char* name;
        const char* typed;
        const char* shown; // the text afterwards
        // In "2027-02" the day is not typed, so the old 31 remains and the box shows 2027-02-31.
        // It is refused rather than shortened to the 28th.
        QDate value;       // invalid: refused
    } cases[] = {
        {"no 30 February", "2026-02-30", "2026-02-30", QDate()},
        {"digits only", "20260230", "2026-02-30", QDate()},
        {"no 29 February outside leap years", "2027-02-29", "2027-02-29", QDate()},
        {"a month whose day the old date holds", "2027-02", "2027-02-31", QDate()},
        {"no 31 April", "2027/4/31", "2027-04-31", QDate()},
        {"before the first year", "1900-01-01", "1900-01-01", QDate()},
        {"a leap day", "2028-02-29", "2028-02-29", QDate(2028, 2, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setValue(QDate(2026, 12, 31));
        // Reset after setValue, so that just the changes from typing and leaving the box are
        // counted.
        changes = 0;
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->Value(), c.value);
        EXPECT_EQ(box->Text(), QString::fromLatin1(c.shown));
        // Losing the focus is the moment an edit box usually tidies its text, so the text and the
        // value are both checked again after it.
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(box->Text(), QString::fromLatin1(c.shown)) << "leaving the box corrected it";
        EXPECT_EQ(box->Value(), c.value);
        // A refused date must be announced too, since the value goes from valid to none. The exact
        // count is left open because typing passes through several states.
        EXPECT_GE(changes, 1);
    }
    // Typing the right date over the refused one, or setting one, ends the refusal.
    box->setValue(QDate(2026, 12, 31));
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, "2026-02-30");
    ASSERT_FALSE(box->Value().isValid());
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, "2026-02-28");
    EXPECT_EQ(box->Value(), QDate(2026, 2, 28));
    EXPECT_EQ(box->Text(), "2026-02-28");
    QTest::keyClicks(box, "2026-02-30");
    // Gives the box back the date it already reports through date(), while Value() is invalid. The
    // refusal has to end even though the underlying date does not change, so a shortcut for equal
    // dates would break this.
    box->setValue(box->date());
    EXPECT_EQ(box->Text(), box->date().toString("yyyy-MM-dd"));
}

// A clerk types a date however the box was entered, pastes one, or picks one from the calendar:
// the box holds the date given, not a mix with the old one.
TEST(ControlsTest, DateBoxTakesTheDateTypedPastedOrPicked) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new korva::platform::DatePicker;
    auto* other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const int yearX = edit->fontMetrics().horizontalAdvance(QStringLiteral("20")) + 2;
    // Lands between the two digits of the day in 2026-12-31, while the point above lies in the
    // middle of the year.
    const int dayX = edit->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-3")) + 2;

    enum Entry { Tab, SelectAll, ClickYear, ClickDay };
    struct Case {
        const char* name;
        Entry entry;
        const char* typed;
        // In the last case the first date fills the day completely, so typing wraps round to the
        // year and 2028-04-06 replaces all three sections.
        QDate expected;
    } cases[] = {
        {"tab, whole date", Tab, "2027-03-05", QDate(2027, 3, 5)},
        {"tab, digits only", Tab, "20270305", QDate(2027, 3, 5)},
        {"all picked, whole date", SelectAll, "2027-03-05", QDate(2027, 3, 5)},
        {"all picked, short sections", SelectAll, "2027/3/5", QDate(2027, 3, 5)},
        {"click in the year", ClickYear, "2027-03-05", QDate(2027, 3, 5)},
        {"click in the day", ClickDay, "15", QDate(2026, 12, 15)},
        {"a second date replaces the first", Tab, "2027-03-052028-04-06", QDate(2028, 4, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setDate(QDate(2026, 12, 31));
        other->setFocus();
        QApplication::processEvents();
        switch (c.entry) {
        case Tab:
            box->setFocus(Qt::TabFocusReason);
            break;
        case SelectAll:
            box->setFocus();
            // Selects the text by a call rather than by Ctrl+A, so typing starts from a full
            // selection without a key stroke before it.
            box->selectAll();
            break;
        case ClickYear:
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(yearX, edit->height() / 2));
            break;
        case ClickDay:
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(dayX, edit->height() / 2));
            break;
        }
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->date(), c.expected);
    }

    struct Paste {
        const char* name;
        const char* clipboard;
        bool selectAll;
        // A pasted date replaces the whole value even at the cursor, in the middle of the year.
        // Blanks and a time after the date are dropped. Unlike typing, where 2027-02-30 would stay
        // visible as refused, pasting it leaves the old date in place.
        QDate expected;
    } pastes[] = {
        {"over the whole text", "2027-03-05", true, QDate(2027, 3, 5)},
        {"at the cursor", "2027-03-05", false, QDate(2027, 3, 5)},
        {"slashes, a time and blanks", " 2027/3/5 08:00\n", true, QDate(2027, 3, 5)},
        {"not a date keeps the old", "abc", true, QDate(2026, 12, 31)},
        {"no such day keeps the old", "2027-02-30", true, QDate(2026, 12, 31)},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.name);
        box->setDate(QDate(2026, 12, 31));
        box->setFocus();
        QApplication::clipboard()->setText(QString::fromLatin1(p.clipboard));
        if (p.selectAll)
            box->selectAll();
        else
            edit->setCursorPosition(2);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->date(), p.expected);
    }
    // The edit's own paste (its context menu) over the whole text.
    box->setDate(QDate(2026, 12, 31));
    // Dots and sections without a leading zero count as a date here, just as dashes and slashes do
    // above.
    QApplication::clipboard()->setText(QStringLiteral("2027.3.5"));
    edit->selectAll();
    edit->paste();
    EXPECT_EQ(box->date(), QDate(2027, 3, 5));

    // The calendar pop-up: open it by its arrow, pick a day and press Enter.
    box->setDate(QDate(2026, 12, 31));
    box->setFocus();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 5, box->height() / 2));
    QCalendarWidget* calendar = box->calendarWidget();
    ASSERT_TRUE(calendar->isVisible());
    calendar->setSelectedDate(QDate(2027, 3, 5));
    // The key goes to the table of days inside the calendar, which is the part that reacts to
    // Enter. This takes over the selected day and closes the pop-up.
    QTest::keyClick(calendar->findChild<QTableView*>(), Qt::Key_Return);
    EXPECT_EQ(box->date(), QDate(2027, 3, 5));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(calendar->locale().language(), QLocale::Chinese);
}

// F9 again and again: the one calculator comes forward, its expression box ready for typing.
TEST(ControlsTest, OneCalculatorFocusedAtEveryCall) {
    QWidget form;
    form.resize(400, 300);
    form.show();
    for (int i = 0; i < 3; ++i) {
        // The object lives for one round while the window it shows stays open, so a later round
        // has to find the existing window instead of making a second one.
        BuiltinCalculator calc;
        calc.setCaption(QStringLiteral("计算器"));
        calc.Show(&form);
        QApplication::processEvents();
    }
    QList<QWidget*> shown;
    // The window is found by its object name among all top-level widgets, because no calculator
    // object from the loop is left to ask. Hidden ones are skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Calculator") && w->isVisible())
            shown << w;
    ASSERT_EQ(shown.size(), 1);
    auto* input = shown[0]->findChild<QLineEdit*>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), input);
    // Typed as the clerk types: to whatever has the focus.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, QStringLiteral("6*7"));
    QTest::keyClick(focused, Qt::Key_Return);
    // Return evaluates the expression without clearing it, so the clerk still sees 6*7 next to the
    // result.
    EXPECT_EQ(input->text(), QStringLiteral("6*7"));
    // Takes the first label found in the window, so a caption label placed ahead of the result
    // would break the check below.
    auto* result = shown[0]->findChild<QLabel*>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), QStringLiteral("42"));
    // The window outlived the objects that showed it, so it is removed here and cannot be counted
    // or keep the focus in a later test.
    delete shown[0];
}
