/*
 * Drives the key map with raw key codes and modifier masks and checks what each key does. The code
 * is passed by reference and carries the result: 0 afterwards means the key was used up, an
 * unchanged code lets it travel on to the control. Presses land in FakeForm, keys sent on land in
 * the fixture's list, and the fake calculator and notepad write their calls to one log. The key
 * sender, registry entries, clock and library state outlive a test, so TearDown undoes them.
 */
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "platform/controls/Calculator.h"
#include "platform/services/Clock.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/Notepad.h"
#include "platform/services/ProgIdRegistry.h"
#include <QAction>
#include <gtest/gtest.h>

using namespace korva;
using namespace korva::platform;

namespace {

// Holds each button named in the key table below; a case whose button is absent here stops at its
// null check.
const char* kAllKeys[] = {"Delete", "Query", "Add",     "Save",    "Modify", "Next",  "Last",    "Previous", "First",
                          "Print",  "Cancel", "Preview", "Refresh", "Count",  "Column", "Collect", "Seal",     "UnSeal"};

// A form reduced to what the key map needs: a toolbar with the buttons above and a list of the
// ones pressed. The toolbar can be taken away to play a form that has none.
class FakeForm : public host::IKeyMapForm {
public:
    FakeForm() {
        for (const char* k : kAllKeys)
            m_toolbar.AddButton(QString::fromLatin1(k), KeyedToolbar::tbrDefault, QString::fromLatin1(k));
    }
    // The cast is needed because a const method has to hand out a toolbar that can be changed.
    // Null tells the key map that there is no toolbar.
    KeyedToolbar* TbrMain() const override { return m_hasToolbar ? const_cast<KeyedToolbar*>(&m_toolbar) : nullptr; }
    void TbrMain_ButtonClick(QAction* button) override { pressed << KeyedToolbar::keyOf(button); }
    QWidget* formWindow() const override { return nullptr; }

    KeyedToolbar m_toolbar;
    bool m_hasToolbar = true;
    QStringList pressed;
};

// Shared by the fakes and kept outside them, so the calls can still be read once the tool itself
// has been destroyed.
struct CalcCalls {
    QStringList calls;
};
// Writes each call down with its arguments, so one list comparison checks the values and the order
// together.
class FakeCalculator : public ICalculator {
public:
    explicit FakeCalculator(CalcCalls* log) : m_log(log) {}
    void setLeft(int t) override { m_log->calls << QStringLiteral("left %1").arg(t); }
    void setTop(int t) override { m_log->calls << QStringLiteral("top %1").arg(t); }
    void Init(int a, int b) override { m_log->calls << QStringLiteral("init %1 %2").arg(a).arg(b); }
    void setCaption(const QString& c) override { m_log->calls << QStringLiteral("caption ") + c; }
    void Show(QWidget*) override { m_log->calls << QStringLiteral("show"); }

private:
    CalcCalls* m_log;
};
class FakeNotepad : public INotepad {
public:
    explicit FakeNotepad(CalcCalls* log) : m_log(log) {}
    void SetDatabase(const QString& d) override { m_log->calls << QStringLiteral("db ") + d; }
    void SetUserTable(const QString& t) override { m_log->calls << QStringLiteral("table ") + t; }
    void Open(const QString& u, const QString& d) override { m_log->calls << QStringLiteral("open ") + u + ' ' + d; }

private:
    CalcCalls* m_log;
};

class KeyMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Catches the keys the map sends on, so no key event reaches a real window.
        host::setKeySender([this](host::IKeyMapForm&, int key) { sent << key; });
        // Counts how many objects are created, which the call log alone cannot tell: two shows may
        // come from one calculator or from two.
        ProgIdRegistry::instance().add(QStringLiteral("clsCalculator"),
                                       [this]() { ++calculators; return std::make_unique<FakeCalculator>(&log); });
        ProgIdRegistry::instance().add(QStringLiteral("clsNotepad"),
                                       [this]() { ++notepads; return std::make_unique<FakeNotepad>(&log); });
        // A notepad kept from an earlier test would be reused, and neither the counter nor the log
        // would see it.
        host::ResetNotepad();
    }
    void TearDown() override {
        // The test's sender captures this, so it has to be taken out before the fixture is
        // destroyed.
        host::setKeySender({});
        host::ResetNotepad();
        ProgIdRegistry::instance().remove(QStringLiteral("clsCalculator"));
        ProgIdRegistry::instance().remove(QStringLiteral("clsNotepad"));
        Clock::setFixed({});
        // The F11 test stores the address of a local login in the state; resetting drops it so
        // that no later test follows it.
        host::state().reset();
    }
    QList<int> sent;
    CalcCalls log;
    int calculators = 0, notepads = 0;
};

// The condition of the case's button when the key arrives. Missing empties the whole toolbar,
// while NoToolbar leaves the form without one.
enum class State { Normal, Hidden, Disabled, Missing, NoToolbar };

} // namespace

// In most rows a button that is there but hidden or disabled leaves the key alone, so Del stays
// 46, while a missing button still uses the key up and gives 0. Next is the exception: it is
// pressed even when hidden, as long as it is enabled.
TEST_F(KeyMapTest, KeyTable) {
    struct Case {
        const char* name;
        // The mask adds 1 for Shift, 2 for Ctrl and 4 for Alt. Ctrl+Shift+P is 3 and still prints,
        // because only the Ctrl bit matters there; PgUp with 2 stays Previous, because only Alt
        // turns it into First.
        int key, shift;
        const char* button; // the button the case acts on
        State state;
        const char* pressed; // "" nothing pressed
        int code;            // key code afterwards
    } cases[] = {
        {"Del", 46, 0, "Delete", State::Normal, "Delete", 0},
        {"Del hidden", 46, 0, "Delete", State::Hidden, "", 46},
        {"Del disabled", 46, 0, "Delete", State::Disabled, "", 46},
        {"F3", 114, 0, "Query", State::Normal, "Query", 0},
        {"F5", 116, 0, "Add", State::Normal, "Add", 0},
        {"F5 without Add swallowed", 116, 0, "Add", State::Missing, "", 0},
        {"F6", 117, 0, "Save", State::Normal, "Save", 0},
        {"F6 without toolbar swallowed", 117, 0, "Save", State::NoToolbar, "", 0},
        {"F8 with any modifier", 119, 7, "Modify", State::Normal, "Modify", 0},
        {"PgDn", 34, 0, "Next", State::Normal, "Next", 0},
        {"PgDn Next hidden but enabled", 34, 0, "Next", State::Hidden, "Next", 0},
        {"PgDn Next disabled", 34, 0, "Next", State::Disabled, "", 34},
        {"Alt+PgDn", 34, 4, "Last", State::Normal, "Last", 0},
        {"PgUp", 33, 0, "Previous", State::Normal, "Previous", 0},
        {"Alt+PgUp", 33, 4, "First", State::Normal, "First", 0},
        {"Ctrl+PgUp counts as PgUp", 33, 2, "Previous", State::Normal, "Previous", 0},
        {"Ctrl+P", 80, 2, "Print", State::Normal, "Print", 0},
        {"Ctrl+Shift+P counts as Ctrl+P", 80, 3, "Print", State::Normal, "Print", 0},
        {"P alone reaches the control", 80, 0, "Print", State::Normal, "", 80},
        {"Alt+P", 80, 4, "Print", State::Normal, "", 80},
        {"Ctrl+G", 71, 2, "Cancel", State::Normal, "Cancel", 0},
        {"Ctrl+R", 82, 2, "Preview", State::Normal, "Preview", 0},
        {"Ctrl+H", 72, 2, "Refresh", State::Normal, "Refresh", 0},
        {"Ctrl+N", 78, 2, "Count", State::Normal, "Count", 0},
        {"Ctrl+L", 76, 2, "Column", State::Normal, "Column", 0},
        {"Ctrl+K", 75, 2, "Collect", State::Normal, "Collect", 0},
        {"Ctrl+S", 83, 2, "Seal", State::Normal, "Seal", 0},
        {"Ctrl+S Seal hidden", 83, 2, "Seal", State::Hidden, "", 83},
        {"Ctrl+S without Seal swallowed", 83, 2, "Seal", State::Missing, "", 0},
        {"S alone", 83, 0, "Seal", State::Normal, "", 83},
        {"Ctrl+U", 85, 2, "UnSeal", State::Normal, "UnSeal", 0},
        {"Ctrl+U disabled", 85, 2, "UnSeal", State::Disabled, "", 85},
        {"F4", 115, 0, "Delete", State::Normal, "", 115},
        {"Ctrl+F4 left to the form", 115, 2, "Delete", State::Normal, "", 115},
        {"F10", 121, 0, "Delete", State::Normal, "", 121},
        {"F12", 123, 0, "Delete", State::Normal, "", 123},
        {"Ctrl+A unmapped", 65, 2, "Delete", State::Normal, "", 65},
        {"Tab", 9, 0, "Delete", State::Normal, "", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, since both the pressed list and the button's state would
        // otherwise carry over.
        FakeForm form;
        // Looked up before the state is applied, because Missing removes the buttons.
        QAction* b = form.m_toolbar.Button(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        switch (c.state) {
        case State::Hidden:
            b->setVisible(false);
            break;
        case State::Disabled:
            b->setEnabled(false);
            break;
        case State::Missing:
            form.m_toolbar.ClearButtons();
            break;
        case State::NoToolbar:
            form.m_hasToolbar = false;
            break;
        case State::Normal:
            break;
        }
        // A copy, because the handler writes its result into the variable it is given.
        int code = c.key;
        host::HandleFormKeyDown(form, code, c.shift);
        // Joining shows extra presses too: a button pressed twice would read "Delete,Delete" and
        // fail.
        EXPECT_EQ(form.pressed.join(','), QString::fromLatin1(c.pressed));
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(sent.isEmpty());
    }
}

// Enter, code 13, is sent on as 9, which is Tab, and F1 is sent as itself even with Ctrl held.
// Unlike the keys tied to buttons, neither has its code set to 0.
TEST_F(KeyMapTest, EnterAndF1AreSentOnAndKeepTheirCode) {
    FakeForm form;
    int enter = 13, f1 = 112;
    host::HandleFormKeyDown(form, enter, 0);
    host::HandleFormKeyDown(form, f1, 2);
    EXPECT_EQ(enter, 13);
    EXPECT_EQ(f1, 112);
    EXPECT_EQ(sent, (QList<int>{9, 112}));
    EXPECT_TRUE(form.pressed.isEmpty());
}

TEST_F(KeyMapTest, ADialogWithoutCommandEntryLosesMappedKeys) {
    QWidget dialog;
    KeyedToolbar* tb = new KeyedToolbar(&dialog);
    // Written in lower case on purpose: the lookup has to find the toolbar whatever the case of
    // its name.
    tb->setObjectName("tbrmain");
    tb->AddButton("Add");
    host::PlainKeyMapForm form(&dialog);
    EXPECT_EQ(form.TbrMain(), tb);
    // Three different fates: Del is mapped but has no button, F5 has its button but no command to
    // run, and S without Ctrl is not mapped at all. The first two are used up, and the last keeps
    // 83.
    int del = 46, f5 = 116, s = 83;
    host::HandleFormKeyDown(form, del, 0); // no such button
    host::HandleFormKeyDown(form, f5, 0);  // a button, but nothing to run it
    host::HandleFormKeyDown(form, s, 0);
    EXPECT_EQ(del, 0);
    EXPECT_EQ(f5, 0);
    EXPECT_EQ(s, 83);
}

TEST_F(KeyMapTest, F9ShowsANewCalculatorEachTime) {
    FakeForm form;
    for (int i = 0; i < 2; ++i) {
        // Set again in each round, because the handler turns it into 0.
        int code = 120;
        host::HandleFormKeyDown(form, code, 0);
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(calculators, 2);
    // F9 gives no position, so neither left nor top is logged. The caption follows Init, and Show
    // comes last.
    EXPECT_EQ(log.calls, (QStringList{"init 0 0", "caption 计算器", "show", "init 0 0", "caption 计算器", "show"}));

    log.calls.clear();
    // A coordinate of 0 means that it is not set: 1500 and 0 give a left call and no top call, and
    // the position is set before Init.
    host::ShowCalculator(nullptr, 1500, 0);
    EXPECT_EQ(log.calls, (QStringList{"left 1500", "init 0 0", "caption 计算器", "show"}));
}

TEST_F(KeyMapTest, F11OpensTheOneNotepadForTheOperatorAndToday) {
    // The state keeps only a pointer to this login, so it has to live until the last key press.
    clsLogin login;
    login.setDatabase(QStringLiteral("account_999"));
    host::state().login = &login;
    host::state().publicFunctions = std::make_unique<clsPublicFunctions>(nullptr);
    host::state().publicFunctions->Init("TM", "account_999", "999", 2026, "demo", QDate(2026, 3, 15), "");
    // Differs from the date given to Init, 2026-03-15, so the expected 2026-04-02 shows that the
    // notepad is opened for the clock's day.
    Clock::setFixed(QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
    FakeForm form;
    for (int i = 0; i < 2; ++i) {
        int code = 122;
        // Shift is held here, and F11 still opens the notepad.
        host::HandleFormKeyDown(form, code, 1);
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(notepads, 1);
    const QStringList once{"db account_999", "table UA_User", "open demo 2026-04-02"};
    // The single notepad gets its database and table again on each press, so the same three calls
    // appear twice.
    EXPECT_EQ(log.calls, once + once);
}
