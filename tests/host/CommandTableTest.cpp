/*
 * Tests a table that ties command keys to actions, to the rights they need and to the states in
 * which their buttons are on. A login that writes down each right call replaces the shared one
 * during a test, so the list of calls shows when a right was asked for and given back. One test
 * sends keys through dispatch and compares outcome, action and calls; the other switches a
 * toolbar's buttons by state.
 */
#include "host/CommandTable.h"
#include "host/LibraryState.h"
#include "platform/controls/KeyedToolbar.h"
#include "support/KorvaFixture.h"

using namespace korva;
using namespace korva::host;
using korva::test::KorvaFixture;

namespace {
// A login that records the right calls and refuses the rights a test names.
class RecordingLogin : public platform::clsLogin {
public:
    QStringList refused, calls;
    // Calls are kept as id and flag: in these tests "R03:-1" asks for a right and "R03:0" gives it
    // back. A refusal also sets an error number and text, which a granted call clears.
    bool TaskCheck(const QString& authId, int flag, int) override {
        calls << QStringLiteral("%1:%2").arg(authId).arg(flag);
        m_errNumber = refused.contains(authId) ? 5 : 0;
        m_errText = refused.contains(authId) ? QStringLiteral("正在使用") : QString();
        return !refused.contains(authId);
    }
};

class CommandTableTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // Read after the base SetUp, so this is the login the fixture itself works with.
        m_saved = state().login;
        state().login = &m_rec;
    }
    void TearDown() override {
        // Must happen before m_rec is destroyed with the fixture, or the shared pointer would be
        // left on a dead object.
        state().login = m_saved;
        KorvaFixture::TearDown();
    }
    RecordingLogin m_rec;
    platform::clsLogin* m_saved = nullptr;
};
} // namespace

TEST_F(CommandTableTest, DispatchTakesHoldsAndGivesBackRights) {
    QStringList ran;
    // The guard captures this by reference, so each case can switch it without building a new
    // table.
    bool allowDelete = true;
    CommandTable t;
    t.hold("Modify", "R02", [&] { ran << "modify"; }, {"browse"})
        .once("Delete", "R03", [&] { ran << "delete"; }, {"browse"})
        .add("Save", [&] { ran << "save"; }, {"edit"})
        .add("Help", [&] { ran << "help"; })
        .guard("Delete", [&] { return allowDelete; });

    struct Case {
        const char* key;
        QStringList refused;
        bool allowDelete;
        CommandTable::Outcome outcome;
        const char* ran;
        QStringList calls;
    } cases[] = {
        {"modify", {}, true, CommandTable::Outcome::Ran, "modify", {"R02:-1"}},
        {"Modify", {"R02"}, true, CommandTable::Outcome::Stopped, "", {"R02:-1"}},
        {"Delete", {}, true, CommandTable::Outcome::Ran, "delete", {"R03:-1", "R03:0"}},
        {"Delete", {"R03"}, true, CommandTable::Outcome::Stopped, "", {"R03:-1"}},
        {"Delete", {}, false, CommandTable::Outcome::Stopped, "", {}}, // the guard before the right
        {"Save", {}, true, CommandTable::Outcome::Ran, "save", {}},
        {"Print", {}, true, CommandTable::Outcome::Unknown, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " refused " + c.refused.join(',').toStdString());
        ran.clear();
        m_rec.calls.clear();
        m_rec.refused = c.refused;
        allowDelete = c.allowDelete;
        // hold() keeps its right after the action, so only "R02:-1" is listed; once() returns it,
        // which adds "R03:0". A refused right is not given back. Keys match in any letter case.
        EXPECT_EQ(t.dispatch(c.key), c.outcome);
        EXPECT_EQ(ran.join(','), c.ran);
        EXPECT_EQ(m_rec.calls, c.calls);
    }
}

TEST_F(CommandTableTest, StatesSwitchTheTablesButtons) {
    CommandTable t;
    t.add("Add", [] {}, {"browse"})
        .add("Modify", [] {}, {"browse", "selected"})
        .add("Save", [] {}, {"edit"})
        .add("Cancel", [] {}, {"edit"})
        .add("Help", [] {});
    platform::KeyedToolbar tb;
    for (const char* k : {"Add", "Modify", "Save", "Cancel", "Help"})
        tb.AddButton(k);
    struct Case {
        const char* state;
        QStringList on;
    } cases[] = {
        {"browse", {"Add", "Modify", "Help"}},
        {"edit", {"Save", "Cancel", "Help"}},
        {"selected", {"Modify", "Help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        t.applyState(tb, c.state);
        EXPECT_EQ(tb.enabledKeys(), c.on);
    }
    // Help names no state, so it is missing here although applyState() leaves its button on in
    // each state.
    EXPECT_EQ(t.enabledIn("edit"), (QStringList{"Save", "Cancel"}));
}
