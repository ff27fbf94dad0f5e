/*
 * Drives the shift and team settings forms as a clerk would, through toolbar keys, tree clicks and
 * edit boxes. A test seeds its tables, shows a form, acts on it, then compares the recorded
 * prompts, the form's own state and the stored rows. The rights are probed from a second login, so
 * a test can tell whether an edit still holds its right. The busy cases add a competing
 * connection, or take a table away, just for the click under test. Steps inside a test build on
 * one another, so their order matters.
 */
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "shifts/tbmClassTeamManage.h"
#include "shifts/tbmSelectAddType.h"
#include "shifts/tbmTimeClassManage.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include "shifts/ShiftTestTimes.h"
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace korva;
using namespace korva::shifts;
using korva::platform::MsgNo;
using korva::platform::MsgYes;

namespace {

// The arguments run in time order: swipe window opens, work starts, work ends, swipe window
// closes. The six number boxes get a valid figure as well, so that a save is not refused for an
// empty one.
void setPeriod(PeriodFrame& f, const char* begin, const char* on, const char* off, const char* end) {
    f.DTPStartCard->setValue(t(begin));
    f.DTPStartTime->setValue(t(on));
    f.DTPOverTime->setValue(t(off));
    f.DTPOverCard->setValue(t(end));
    for (QLineEdit* e :
         {f.EdtZeroCard, f.EdtOneCard, f.EdtMaxLate, f.EdtLateTime, f.EdtMaxQuit, f.EdtQuitTime})
        e->setText("0");
    // Has to follow the loop, which sets this same box to 0; the boxes end up as 1, 0, 0, 0, 0, 0.
    f.EdtZeroCard->setText("1");
}

// Gives the first entry whose whole text matches, or null when there is none. Callers that use the
// result at once rely on the entry being listed.
QListWidgetItem* entry(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Lists the texts in row order whether or not they are selected, so it checks position, while
// SelectedShifts() checks the choice.
QStringList entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// Common ground for the shift and team tests: the seeded categories, a clean prompt record, and
// helpers that look at rights and rows from beside the form.
class ShiftScreensTest : public korva::test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this test the
        // inserts would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // These codes become part of the tree keys: category 01 is "r01", and shift D1 under it is
        // "r01D1".
        db().exec("INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('01', '常规'), ('02', '倒班')");
        db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('01', '延时加班')");
        // Several tests compare the whole prompt list, so it has to start empty.
        m_msg.clear();
    }
    // The result is compared as a list, so the order of the keys counts as well as which ones are
    // enabled.
    QStringList enabled(host::SettingsFormFrame& s) { return s.TbrMain()->enabledKeys(); }
    // True when another session can take the right now (it is given back at once).
    bool rightFree(const QString& right) {
        // A separate login asks, because the form's own session may be the holder.
        auto other = makeLogin();
        // -1 asks for the right and 0 returns it. Only a right that was obtained is returned, so
        // the probe does not disturb the form's hold.
        const bool free = other->TaskCheck(right, -1);
        if (free)
            other->TaskCheck(right, 0);
        return free;
    }
    // Reads through scalarOutside rather than the db() used for seeding. The value comes back as
    // text, so counts are compared with strings such as "2".
    QString stored(const QString& sql) { return scalarOutside(sql).toString(); }
    // A normal shift with its union window, as the shift save leaves it.
    void addShift(const char* code, const char* name, const char* begin, int beginDay, const char* end,
                  int endDay) {
        // The category is fixed at 02, so shift 01 has the key "r0201". The day numbers place each
        // time: 21:00 on day 0 to 07:00 on day 1 is a night window. No hr_tm_DutyPeriod rows are
        // written.
        db().exec(
            "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours, bTimeType, bDisplayFlag, "
            "dStartCTime, bStartOver, dEndCTime, bEndOver) VALUES (?, ?, '02', 8, 0, 1, ?, ?, ?, ?)",
            {code, name, begin, beginDay, end, endDay});
    }
};

// The shift and team saves met by another process holding the account: the busy text, nothing
// written, and the form still in its edit with what was typed.
class ShiftBusyWritersTest : public ShiftScreensTest {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp; assigned afterwards it would come too late for the
        // connections opened there.
        m_connectionOptions = korva::test::shortWaitOption();
        ShiftScreensTest::SetUp();
    }
};

TEST_F(ShiftBusyWritersTest, EverySaveTellsTheClerkAndKeepsTheEdit) {
    // Gives the team form an entry 早班 to choose in the second row.
    addShift("01", "早班", "05:00:00", 0, "15:00:00", 0);
    // Both forms live outside the rows because three lambdas share them by reference: one builds
    // and fills the form, one clicks Save, one checks and destroys it.
    std::unique_ptr<tbmTimeClassManage> shift;
    std::unique_ptr<tbmClassTeamManage> team;
    const std::vector<korva::test::BusyWriter> rows = {
        {"班次设置 → 增加 → 保存", "the shift class", platform::busyText(),
         [&]() -> std::function<void()> {
             shift = std::make_unique<tbmTimeClassManage>();
             shift->show();
             // ASSERT_TRUE cannot be used in a lambda that returns a value, so a refused Add is
             // reported by handing back an empty function.
             if (!shift->TbrMain()->ClickButton("Add"))
                 return {};
             shift->EdtCode->setText("D1");
             shift->EdtName->setText("白班");
             shift->EdtTime->setText("8");
             setPeriod(shift->Period[1], "07:00:00", "08:00:00", "17:00:00", "18:00:00");
             m_msg.clear();
             // The click is returned, not made here, so that the runner decides when the save
             // meets the held account.
             return [&] { shift->TbrMain()->ClickButton("Save"); };
         },
         "SELECT COUNT(*) FROM hr_tm_DutyBasic",
         [&] {
             EXPECT_EQ(shift->EditMode, 1) << "the edit goes on";
             EXPECT_EQ(shift->EdtCode->text(), "D1");
             EXPECT_EQ(shift->EdtName->text(), "白班");
             EXPECT_EQ(shift->Period[1].DTPOverCard->Value(), t("18:00:00"));
             // Destroys the form while it is still in its edit, so the next row does not start
             // with this one open.
             shift.reset();
         }},
        {"班组设置 → 增加 → 保存", "the team", platform::busyText(),
         [&]() -> std::function<void()> {
             team = std::make_unique<tbmClassTeamManage>();
             team->show();
             if (!team->TbrMain()->ClickButton("Add"))
                 return {};
             team->EdtCode->setText("T1");
             team->EdtName->setText("早班组");
             entry(team->LstClass, "早班")->setSelected(true);
             m_msg.clear();
             return [&] { team->TbrMain()->ClickButton("Save"); };
         },
         "SELECT COUNT(*) FROM hr_tm_DutyClass",
         [&] {
             EXPECT_EQ(team->IntOpt, 1) << "the edit goes on";
             EXPECT_EQ(team->EdtCode->text(), "T1");
             EXPECT_EQ(team->EdtName->text(), "早班组");
             team.reset();
         }},
    };
    // The lambda lends the fixture's outside read to the runner, which needs it for the row
    // counts.
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
}

// Modify whose in-use test cannot be read: its own failure text (the busy text when another
// session holds the table); the editor stays closed while the edit and its right stay, and the
// toolbar shows the edit, so that 放弃 ends it and gives the right back. A further Modify, once
// the table can be read again, opens the edit.
TEST_F(ShiftBusyWritersTest, AModifyThatCannotTestTheShiftsUseShowsTheEditItKeeps) {
    addShift("01", "早班", "05:00:00", 0, "15:00:00", 0);
    auto s = std::make_unique<tbmTimeClassManage>();
    s->show();
    s->Tree()->ClickNode(s->Tree()->NodeIndex("r0201"));
    ASSERT_EQ(s->EdtName->text(), "早班");
    // The keys for a selected shift outside an edit. Each pass has to come back to exactly this
    // set.
    const QStringList browse{"Modify", "Delete", "Refresh", "Help"};
    ASSERT_EQ(enabled(*s), browse);
    // The starting point for the later probes: a right that was already taken would make their
    // "not free" result meaningless.
    ASSERT_TRUE(rightFree("TM010303"));
    struct Case {
        const char* name;
        bool busy;
        QString said;
    } const cases[] = {
        {"the last use table gone", false, QStringLiteral("修改的响应过程中有错误出现,请重试")},
        {"the day results held", true, platform::busyText()},
    };
    // One form goes through both cases, so a pass must end outside the edit or the next Modify
    // could not be clicked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        if (c.busy && db().isPostgres()) {
            // The hold lasts as long as this object, so it covers the Modify click and ends with
            // the branch, before the checks.
            korva::test::HeldAccount held(m_db.connectionString(), {"hr_tm_DayResult"}, true);
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
        } else if (c.busy) {
            // The account's file held for reading too, the system database (the rights) left free.
            platform::Connection other;
            ASSERT_TRUE(other.open(m_db.connectionString()));
            // BEGIN EXCLUSIVE locks the attached databases too, so the detach has to come first;
            // otherwise the form could not take its right.
            other.exec("DETACH DATABASE qvsystem");
            other.exec("BEGIN EXCLUSIVE");
            ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
            // Only the Modify click runs under the lock. The checks and the Cancel below need the
            // database free again.
            other.exec("ROLLBACK");
        } else {
            // With the table renamed the read fails without any lock, which must give the general
            // failure text and not the busy one.
            db().exec("ALTER TABLE hr_tm_DutyClass RENAME TO korva_gone");
            ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
            // Renamed back at once, because the next pass and the final Modify read this table
            // again.
            db().exec("ALTER TABLE korva_gone RENAME TO hr_tm_DutyClass");
        }
        // Compares the whole list, so a second prompt would fail the test as well as a wrong one.
        EXPECT_EQ(m_msg.prompts(), QStringList{c.said});
        EXPECT_EQ(s->EditMode, 2);
        // A use test that could not be read does not count as "in use".
        EXPECT_FALSE(s->PeriodsLocked);
        EXPECT_EQ(enabled(*s), (QStringList{"Save", "Cancel", "Help"})) << "the toolbar shows the edit";
        EXPECT_FALSE(s->EdtName->isEnabled());
        EXPECT_FALSE(s->CmbTimeType->isEnabled());
        EXPECT_FALSE(rightFree("TM010303"));
        // The selection is held on the shift of the edit.
        s->Tree()->ClickNode(s->Tree()->NodeIndex("r02"));
        EXPECT_EQ(s->Tree()->SelectedKey(), "r0201");
        m_msg.clear();
        // Cancelling a shift edit asks for confirmation, so the answer has to be queued before the
        // click.
        m_msg.queueAnswer(MsgYes);
        ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel"));
        EXPECT_EQ(s->EditMode, 0);
        EXPECT_EQ(enabled(*s), browse);
        EXPECT_TRUE(s->CmbTimeType->isEnabled());
        EXPECT_TRUE(rightFree("TM010303"));
        EXPECT_EQ(s->EdtName->text(), "早班");
    }
    m_msg.clear();
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(m_msg.prompts(), QStringList{});
    // The same mode and toolbar as after the failed reads; what differs is that the fields are now
    // open and no prompt appeared.
    EXPECT_EQ(s->EditMode, 2);
    EXPECT_EQ(enabled(*s), (QStringList{"Save", "Cancel", "Help"}));
    EXPECT_TRUE(s->EdtName->isEnabled());
    EXPECT_FALSE(rightFree("TM010303"));
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel"));
    EXPECT_EQ(s->EditMode, 0);
    EXPECT_EQ(enabled(*s), browse);
    EXPECT_TRUE(rightFree("TM010303"));
}

// 班组 → 放弃 of a modification: the cancel reads whether the team still stands. Unread, it says
// its own text (the busy text when another session holds the table), never "deleted": the edit
// ends, the team stays selected and the right goes back. A team another user deleted meanwhile is
// said so and the root selected.
TEST_F(ShiftBusyWritersTest, TheTeamsCancelTellsAReadFailureFromADeletedTeam) {
    addShift("01", "早班", "05:00:00", 0, "15:00:00", 0);
    // Two teams, so that T1 is left as a witness once T2 has been deleted in the last case.
    db().exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, iShiftCycle) VALUES ('T1', '甲班', '01', "
              "0), ('T2', '乙班', '01', 0)");
    auto s = std::make_unique<tbmClassTeamManage>();
    s->show();
    s->Tree()->ClickNode(s->Tree()->NodeIndex("rT2"));
    ASSERT_EQ(s->EdtName->text(), "乙班");
    struct Case {
        const char* name;
        // Wraps the Cancel click: brings the disturbance about, calls the click, then undoes what
        // has to be undone.
        std::function<void(const std::function<void()>&)> during;
        QString said;
        const char* selected;
    } const cases[] = {
        {"the team table gone",
         [this](const std::function<void()>& act) {
             db().exec("ALTER TABLE hr_tm_DutyClass RENAME TO korva_gone");
             act();
             db().exec("ALTER TABLE korva_gone RENAME TO hr_tm_DutyClass");
         },
         QStringLiteral("放弃按钮的响应过程中发生错误，请重试！"), "rT2"},
        {"the team table held",
         [this](const std::function<void()>& act) {
             if (db().isPostgres()) {
                 korva::test::HeldAccount held(m_db.connectionString(), {"hr_tm_DutyClass"}, true);
                 ASSERT_TRUE(held.held()) << held.error().toStdString();
                 act();
                 // Leaving here releases the hold, and keeps the SQLite path below from running on
                 // PostgreSQL.
                 return;
             }
             // The account's file held for reading too, the system database (the rights) left free.
             platform::Connection other;
             ASSERT_TRUE(other.open(m_db.connectionString()));
             other.exec("DETACH DATABASE qvsystem");
             other.exec("BEGIN EXCLUSIVE");
             act();
             other.exec("ROLLBACK");
         },
         platform::busyText(), "rT2"},
        {"the team deleted meanwhile",
         [this](const std::function<void()>& act) {
             // Runs the delete from outside the form's session, between its Modify and its Cancel.
             // This case has to stay last, since T2 is gone afterwards and nothing could be
             // modified.
             scalarOutside("DELETE FROM hr_tm_DutyClass WHERE cCode = 'T2'");
             act();
         },
         QStringLiteral("该班组已经被删除！"), "r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works because the earlier cases end with rT2 still selected; the disturbance must not
        // start before this click has succeeded.
        ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
        ASSERT_EQ(s->IntOpt, 2);
        s->EdtName->setText("乙班二");
        m_msg.clear();
        // A failed ASSERT leaves only the inner lambda, so the rename back or the ROLLBACK after
        // it still runs. No answer is queued: unlike the shift form, the team's Cancel shows no
        // question here, as the single expected prompt proves.
        c.during([&] { ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel")); });
        EXPECT_EQ(m_msg.prompts(), QStringList{c.said});
        EXPECT_EQ(s->IntOpt, 0);
        EXPECT_EQ(s->Tree()->SelectedKey(), c.selected);
        EXPECT_TRUE(rightFree("TM010403"));
    }
    // Needs no WHERE, because T1 is the only row left.
    EXPECT_EQ(stored("SELECT vName FROM hr_tm_DutyClass"), "甲班");
}

// 班组 → 删除 whose own transaction cannot begin (the account turned read-only while the question
// was open) says the delete's text and deletes nothing. SQLite only: there the start of a write
// can be refused.
TEST_F(ShiftScreensTest, ATeamDeleteThatCannotBeginSaysItsOwnText) {
    if (db().isPostgres())
        GTEST_SKIP() << "a PostgreSQL transaction's start is not refused this way";
    addShift("01", "早班", "05:00:00", 0, "15:00:00", 0);
    db().exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, iShiftCycle) VALUES ('T1', '甲班', '01', 0)");
    auto s = std::make_unique<tbmClassTeamManage>();
    s->show();
    s->Tree()->ClickNode(s->Tree()->NodeIndex("rT1"));
    const QString question = QStringLiteral("确定要删除选定的班组内容吗？");
    // The hook runs while a prompt is on screen. The question turns writing off, so the delete
    // that follows meets a read-only account; the error prompt turns it on again, before the right
    // is checked.
    m_msg.setWhileShown([&](const platform::ScriptedMessageBox::Shown& shown) {
        db().exec(QStringLiteral("PRAGMA query_only = %1").arg(shown.prompt == question ? 1 : 0));
    });
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    // The hook refers to a local string, so it must not stay installed after the test ends.
    m_msg.setWhileShown(nullptr);
    // Covers a run in which no second prompt came to turn writing back on.
    db().exec("PRAGMA query_only = 0");
    EXPECT_EQ(m_msg.prompts(), (QStringList{question, QStringLiteral("删除过程中出现错误，请重试！")}));
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyClass"), "1");
    EXPECT_EQ(s->Tree()->SelectedKey(), "rT1");
    EXPECT_TRUE(rightFree("TM010404"));
}

TEST_F(ShiftScreensTest, ShiftClassAddModifyAndTheInUseGuards) {
    auto s = std::make_unique<tbmTimeClassManage>();
    s->show();
    EXPECT_EQ(s->LblTitle()->text(), "普通班次");
    // Tree indices start at 1; NodeIndex gives 0 for a key that is not in the tree.
    EXPECT_EQ(s->Tree()->SelectedIndex(), 1);
    EXPECT_EQ(enabled(*s), (QStringList{"Add", "Refresh", "Help"}));
    // No check state at all means no tick box: the normal shifts have none, while the temporary
    // ones are ticked for Hide.
    EXPECT_FALSE(s->Tree()->Node(1)->data(0, Qt::CheckStateRole).isValid());

    // Add a two-period shift; a refused save keeps the edit and its right.
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    // The new shift takes its category from the tree, which is why it is later found under
    // "r01D1".
    EXPECT_EQ(s->EdtClass->text(), "常规");
    EXPECT_EQ(enabled(*s), (QStringList{"Save", "Cancel", "Help"}));
    EXPECT_FALSE(s->CmbTimeType->isEnabled());
    setPeriod(s->Period[1], "07:00:00", "08:00:00", "12:00:00", "12:30:00");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "班次编码没有输入！");
    // EditMode is 0 outside an edit, 1 while adding and 2 while modifying; the team form's IntOpt
    // runs the same way.
    EXPECT_EQ(s->EditMode, 1);
    EXPECT_FALSE(rightFree("TM010302"));
    s->EdtCode->setText("D1");
    s->EdtName->setText("白班");
    s->EdtTime->setText("8");
    s->chkUsePeriod2->click();
    EXPECT_EQ(s->shownPeriodFrames(), 2);
    EXPECT_TRUE(s->chkUsePeriod3->isEnabled());
    // Opens at 12:45, after the first period's window has closed at 12:30, so the two windows do
    // not overlap.
    setPeriod(s->Period[2], "12:45:00", "13:00:00", "17:00:00", "20:00:00");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->EditMode, 0);
    EXPECT_TRUE(rightFree("TM010302"));
    EXPECT_EQ(s->Tree()->SelectedKey(), "r01D1");
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyPeriod WHERE cDutyCode = 'D1'"), "2");
    // The basic row holds the union of the two windows: the first opens at 07:00 and the last
    // closes at 20:00. The single periods are the two rows counted above.
    EXPECT_EQ(stored("SELECT dStartCTime || '-' || dEndCTime FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'"),
              "07:00:00-20:00:00");
    EXPECT_TRUE(s->chkUsePeriod2->isChecked());
    EXPECT_FALSE(s->chkUsePeriod2->isEnabled());
    EXPECT_EQ(s->Period[2].DTPOverTime->Value(), t("17:00:00"));
    // Typed as 1 and shown with four decimals once the saved shift is displayed.
    EXPECT_EQ(s->Period[1].EdtZeroCard->text(), "1.0000");
    EXPECT_EQ(enabled(*s), (QStringList{"Modify", "Delete", "Refresh", "Help"}));

    // Modify: a click elsewhere keeps the edited shift.
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    EXPECT_FALSE(s->EdtCode->isEnabled());
    s->Tree()->ClickNode(s->Tree()->NodeIndex("r02"));
    EXPECT_EQ(s->Tree()->SelectedKey(), "r01D1");
    s->EdtName->setText("白班二");
    s->EdtTime->setText("7.5");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->EditMode, 0);
    // The hours may come back with trailing zeros, depending on the database. The expected text is
    // seven characters long, so cutting there ignores them.
    EXPECT_EQ(
        stored("SELECT vDutyName || '/' || ManHours FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'").left(7),
        "白班二/7.5");
    EXPECT_EQ(s->Tree()->NodeText(s->Tree()->SelectedIndex()), "白班二(D1)");

    // A class team rotates it: its period times are locked and it cannot be deleted.
    db().exec(
        "INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, iShiftCycle) VALUES ('T1', '甲班', 'D1', 0)");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    // Being in use is a notice and not a refusal: the edit opens, but with the times and the
    // period ticks locked, while the name and the allowances can still be changed.
    EXPECT_TRUE(m_msg.lastPrompt().startsWith("该班次已经被班组作为轮换班次使用"));
    EXPECT_TRUE(s->PeriodsLocked);
    EXPECT_FALSE(s->Period[1].DTPStartTime->isEnabled());
    EXPECT_FALSE(s->chkUsePeriod2->isEnabled());
    EXPECT_TRUE(s->Period[2].EdtMaxLate->isEnabled());
    EXPECT_TRUE(s->EdtName->isEnabled());
    // Cancel answered No: the edit and its right go on.
    m_msg.queueAnswer(MsgNo);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel"));
    EXPECT_EQ(s->EditMode, 2);
    EXPECT_FALSE(rightFree("TM010303"));
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel"));
    EXPECT_EQ(s->EditMode, 0);
    EXPECT_TRUE(rightFree("TM010303"));

    // The confirming question gets its Yes first; the refusal is the prompt that comes after it.
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(m_msg.lastPrompt(), "将要删除的班次已被使用，不能进行删除操作！");
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyPeriod WHERE cDutyCode = 'D1'"), "2");
    EXPECT_TRUE(rightFree("TM010304"));

    // With the team gone nothing uses D1 any more, so the same Delete now removes the basic row
    // and its period rows, and the selection falls back to the category.
    db().exec("DELETE FROM hr_tm_DutyClass");
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1'"), "0");
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyPeriod WHERE cDutyCode = 'D1'"), "0");
    EXPECT_EQ(s->Tree()->SelectedKey(), "r01");
}

TEST_F(ShiftScreensTest, ASwipeWindowOverADayIsRefusedAndTheFormStaysForCorrection) {
    auto s = std::make_unique<tbmTimeClassManage>();
    s->show();
    s->activateWindow();
    // Key events and hasFocus() depend on an active window, so the test waits for it before
    // typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    QTest::keyClicks(s->EdtCode, "N1");
    QTest::keyClicks(s->EdtName, "late");
    // Typed keys are added to what the box holds, so it is emptied first.
    s->EdtTime->clear();
    // Typed and not set, because setText would bypass the input filter. The letters are dropped
    // and "8.5" remains.
    QTest::keyClicks(s->EdtTime, "8h.5x");
    EXPECT_EQ(s->EdtTime->text(), "8.5");
    // A first swipe later than the on time opens the window the day before: 33 hours.
    setPeriod(s->Period[1], "09:00:00", "08:00:00", "17:30:00", "18:00:00");
    // F6 pressed inside an edit box must reach the save, which answers with the prompt checked
    // next.
    QTest::keyClick(s->EdtTime, Qt::Key_F6);
    EXPECT_EQ(m_msg.lastPrompt(), "第一时段从起始刷卡时间09:00:00到截止刷卡时间18:00:00超过了24小时，请重新输入！");
    EXPECT_EQ(s->EditMode, 1);
    // The focus moves to the box to be corrected, with the typed values left as they were.
    EXPECT_TRUE(s->Period[1].DTPStartCard->hasFocus());
    EXPECT_EQ(s->Period[1].DTPStartCard->Value(), t("09:00:00"));
    EXPECT_EQ(s->EdtTime->text(), "8.5");
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyBasic WHERE cDutyCode = 'N1'"), "0");
}

TEST_F(ShiftScreensTest, TemporaryShiftsTicksHideShowAndTheAddDialog) {
    // T1, T2 and T3 are temporary (bTimeType 1), spread over two categories. N1 is a normal shift,
    // there to show that the two lists stay apart.
    db().exec(
        "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours, bTimeType, bDisplayFlag) VALUES "
        "('T1', '临一', '01', 8, 1, 1), ('T2', '临二', '01', 8, 1, 1), ('T3', '临三', '02', 8, 1, 1), "
        "('N1', '常一', '01', 8, 0, 1)");
    auto s = std::make_unique<tbmTimeClassManage>();
    s->show();
    EXPECT_EQ(s->Tree()->NodeIndex("r01T1"), 0);
    s->CmbTimeType->setCurrentIndex(1);
    // setCurrentIndex does not emit the combo box's activated signal, which is kept for choices
    // made by the user, so the handler is called directly.
    s->CmbTimeType_Click();
    EXPECT_EQ(s->LblTitle()->text(), "临时班次");
    EXPECT_EQ(s->Tree()->NodeIndex("r01N1"), 0);
    EXPECT_TRUE(s->TbrMain()->isButtonEnabled("Hide"));
    // Ticking a category ticks its shifts; Hide hides exactly those.
    s->Tree()->Node(s->Tree()->NodeIndex("r01"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(s->Tree()->Node(s->Tree()->NodeIndex("r01T2"))->checkState(0), Qt::Checked);
    EXPECT_EQ(s->Tree()->Node(s->Tree()->NodeIndex("r02T3"))->checkState(0), Qt::Unchecked);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Hide"));
    // Three flags of 1 to begin with; T1 and T2 drop to 0 and T3 keeps its 1, which makes the sum
    // 1.
    EXPECT_EQ(stored("SELECT sum(bDisplayFlag) FROM hr_tm_DutyBasic WHERE bTimeType = 1"), "1");
    EXPECT_EQ(s->Tree()->NodeIndex("r01T1"), 0);
    EXPECT_EQ(s->Tree()->SelectedIndex(), 1);
    // Nothing is ticked again before Show, and all three temporary shifts are back.
    ASSERT_TRUE(s->TbrMain()->ClickButton("Show"));
    EXPECT_EQ(stored("SELECT sum(bDisplayFlag) FROM hr_tm_DutyBasic WHERE bTimeType = 1"), "3");
    EXPECT_NE(s->Tree()->NodeIndex("r01T1"), 0);

    // Add opens the add-type dialog; closing it gives the add right back.
    QString dialogName;
    // The handler stands in for running the dialog: it receives the dialog object, and its return
    // value is the dialog's result.
    platform::DialogService::setHandler([&](QDialog& d) {
        dialogName = d.metaObject()->className();
        return static_cast<int>(QDialog::Rejected);
    });
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    platform::DialogService::clearHandler();
    EXPECT_EQ(dialogName, "korva::shifts::tbmSelectAddType");
    EXPECT_EQ(s->EditMode, 0);
    EXPECT_TRUE(rightFree("TM010302"));

    // A copy of a normal shift opens in modify mode; a confirmed Cancel deletes it again.
    platform::DialogService::setHandler([](QDialog& d) {
        // The cast relies on the class name checked just above. The event methods are then called
        // in the order a user would cause them: load, choice, cell, texts, OK.
        auto& dlg = static_cast<tbmSelectAddType&>(d);
        dlg.Form_Load();
        dlg.OptType_Click(1);
        // N1 is the only normal shift to copy, and it belongs to category 01, hence the key
        // "r01C1" below.
        dlg.spgTime()->ClickCell(1, 1);
        dlg.EdtCode()->setText("C1");
        dlg.EdtName()->setText("临副本");
        dlg.CmdOK_Click();
        return static_cast<int>(QDialog::Accepted);
    });
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    platform::DialogService::clearHandler();
    // Add was clicked, yet the form is in modify mode, because the copy is already a stored row.
    // bCancelToDel records that Cancel has to delete it, and the right held is still the one for
    // adding.
    EXPECT_EQ(s->EditMode, 2);
    EXPECT_TRUE(s->bCancelToDel);
    EXPECT_EQ(s->Tree()->SelectedKey(), "r01C1");
    EXPECT_EQ(s->EdtName->text(), "临副本");
    EXPECT_EQ(stored("SELECT bTimeType FROM hr_tm_DutyBasic WHERE cDutyCode = 'C1'"), "1");
    EXPECT_FALSE(rightFree("TM010302"));
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel"));
    EXPECT_EQ(s->EditMode, 0);
    EXPECT_FALSE(s->bCancelToDel);
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyBasic WHERE cDutyCode = 'C1'"), "0");
    EXPECT_TRUE(rightFree("TM010302"));

    s->CmbTimeType->setCurrentIndex(0);
    s->CmbTimeType_Click();
    EXPECT_FALSE(s->TbrMain()->isButtonEnabled("Hide"));
}

TEST_F(ShiftScreensTest, ClassTeamRotationReorderSaveAndDelete) {
    addShift("01", "早班", "05:00:00", 0, "15:00:00", 0);
    addShift("02", "中班", "13:00:00", 0, "23:30:00", 0);
    addShift("03", "夜班", "21:00:00", 0, "07:00:00", 1);
    // The first segment ends at 13:00, exactly where the second begins.
    db().exec("INSERT INTO hr_tm_timeuseless (cCode, cName, dTimeBegin, dTimeEnd, dTimeDel) VALUES "
              "('0000000001', '午休', '12:00:00', '13:00:00', 1), ('0000000002', '晚饭', '13:00:00', "
              "'13:30:00', 0.5)");
    auto s = std::make_unique<tbmClassTeamManage>();
    s->show();
    EXPECT_EQ(s->Tree()->NodeCount(), 1);
    EXPECT_EQ(enabled(*s), (QStringList{"Add", "Refresh", "Help"}));
    // The rest entry is offered although no shift row was seeded for it; it is stored as _A.
    EXPECT_TRUE(entry(s->LstClass, "排休") != nullptr);

    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    s->EdtCode->setText("T1");
    s->EdtName->setText("三班倒");
    for (const char* name : {"早班", "中班", "夜班", "排休"})
        entry(s->LstClass, name)->setSelected(true);
    EXPECT_TRUE(s->EdtPeriod->isEnabled());
    s->EdtPeriod->setText("2");
    // NoUpdate makes the entry current without changing which ones are selected. The buttons then
    // move it one row per click; the ASSERT ends the loop if a button is disabled, which would
    // otherwise never finish.
    auto moveTo = [&](const char* name, int row) {
        s->LstClass->setCurrentItem(entry(s->LstClass, name), QItemSelectionModel::NoUpdate);
        while (s->LstClass->currentRow() > row) {
            ASSERT_TRUE(s->CmdUP->isEnabled());
            s->CmdUP->click();
        }
        while (s->LstClass->currentRow() < row) {
            ASSERT_TRUE(s->CmdDown->isEnabled());
            s->CmdDown->click();
        }
    };
    // Night then morning on the next day: the night window ends after the morning one opens.
    moveTo("排休", 3);
    // Placing from the lowest row upwards keeps the entries already placed where they are.
    moveTo("中班", 2);
    moveTo("早班", 1);
    moveTo("夜班", 0);
    // The night window runs until 07:00 of the next day, but the morning window opens at 05:00
    // that day, so they share two hours.
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "选择的默认班次时间有冲突，将不能连续排班！");
    EXPECT_EQ(s->IntOpt, 1);
    EXPECT_FALSE(rightFree("TM010402"));

    // Reorder into 早班 中班 夜班 排休: every chosen shift stays chosen.
    moveTo("夜班", 2);
    moveTo("中班", 1);
    moveTo("早班", 0);
    EXPECT_EQ(entries(s->LstClass).mid(0, 4), (QStringList{"早班", "中班", "夜班", "排休"}));
    EXPECT_EQ(s->SelectedShifts(), (QStringList{"早班", "中班", "夜班", "排休"}));
    EXPECT_FALSE(s->CmdUP->isEnabled());
    EXPECT_EQ(s->EdtPeriod->text(), "2");

    // Touching deduction segments conflict; one alone passes.
    entry(s->LstTimeUseless, "午休")->setSelected(true);
    entry(s->LstTimeUseless, "晚饭")->setSelected(true);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "扣除时间有冲突，请重新选择！");
    entry(s->LstTimeUseless, "晚饭")->setSelected(false);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->IntOpt, 0);
    EXPECT_TRUE(rightFree("TM010402"));
    // The shift codes are stored in list order, separated by blanks, with _A for the rest day;
    // then come the cycle, the code of the one chosen segment and the rest type.
    EXPECT_EQ(stored("SELECT vDefaultBc || '/' || iShiftCycle || '/' || vTimeUseless || '/' || cRestType "
                     "FROM hr_tm_DutyClass WHERE cCode = 'T1'"),
              "01 02 03 _A/2/0000000001/00");

    // Shown again in rotation order, at the top and selected.
    s->Tree()->ClickNode(s->Tree()->NodeIndex("rT1"));
    EXPECT_EQ(entries(s->LstClass).mid(0, 4), (QStringList{"早班", "中班", "夜班", "排休"}));
    EXPECT_EQ(s->SelectedShifts(), (QStringList{"早班", "中班", "夜班", "排休"}));
    EXPECT_EQ(s->EdtPeriod->text(), "2");
    EXPECT_EQ(enabled(*s), (QStringList{"Modify", "Delete", "Refresh", "Help"}));

    // Modify: an empty cycle is refused and the modify right stays taken.
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    EXPECT_TRUE(s->EdtPeriod->isEnabled());
    // Four shifts are still chosen, so a cycle is required.
    s->EdtPeriod->clear();
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "轮换周期必须输入！");
    EXPECT_EQ(s->IntOpt, 2);
    EXPECT_FALSE(rightFree("TM010403"));
    // One shift alone: the cycle box empties and 0 is stored.
    for (const char* name : {"中班", "夜班", "排休"})
        entry(s->LstClass, name)->setSelected(false);
    EXPECT_FALSE(s->EdtPeriod->isEnabled());
    s->EdtName->setText("早班组");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->IntOpt, 0);
    EXPECT_TRUE(rightFree("TM010403"));
    EXPECT_EQ(stored("SELECT vName || '/' || vDefaultBc || '/' || iShiftCycle FROM hr_tm_DutyClass"),
              "早班组/01/0");
    EXPECT_EQ(s->Tree()->SelectedKey(), "rT1");

    // A team a person names stays; deleting the first team selects the root.
    db().exec(
        "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, bTakeTm, cDutyClass) VALUES ('P1', '张三', 0, 'T1')");
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(m_msg.lastPrompt(), "将要删除的班组已被使用，不能进行删除操作！");
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyClass"), "1");
    db().exec("DELETE FROM hr_hi_person");
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(stored("SELECT count(*) FROM hr_tm_DutyClass"), "0");
    EXPECT_EQ(s->Tree()->SelectedIndex(), 1);
    EXPECT_TRUE(rightFree("TM010404"));
}

TEST_F(ShiftScreensTest, ClassTeamUniquenessAndOnlyRest) {
    addShift("01", "早班", "05:00:00", 0, "15:00:00", 0);
    db().exec(
        "INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, iShiftCycle) VALUES ('T1', '甲班', '01', 0)");
    auto s = std::make_unique<tbmClassTeamManage>();
    s->show();
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    // Code and name both clash with the seeded team, and only a rest day is chosen. The save
    // reports one fault at a time, so each correction brings out the next: rest only, then the
    // code, then the name.
    s->EdtCode->setText("T1");
    s->EdtName->setText("甲班");
    entry(s->LstClass, "排休")->setSelected(true);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "班组的默认班次不能只有排休！");
    entry(s->LstClass, "早班")->setSelected(true);
    // With 早班 added two entries are chosen, so a cycle has to be given.
    s->EdtPeriod->setText("1");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "班组的编码重复，请重新输入！");
    s->EdtCode->setText("T2");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "班组的名称重复，请重新输入！");
    s->EdtName->setText("乙班");
    // The test does not fix the order of the two entries, so it notes the order before saving and
    // derives the expected text from whichever comes first.
    const QStringList rotation = s->SelectedShifts();
    ASSERT_EQ(rotation.size(), 2);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->IntOpt, 0);
    EXPECT_EQ(stored("SELECT iShiftCycle FROM hr_tm_DutyClass WHERE cCode = 'T2'"), "1");
    EXPECT_EQ(stored("SELECT vDefaultBc FROM hr_tm_DutyClass WHERE cCode = 'T2'"),
              rotation.front() == "早班" ? "01 _A" : "_A 01");
    EXPECT_EQ(s->Tree()->SelectedIndex(), 1);
}

TEST_F(ShiftScreensTest, MenuCommandsOpenTheScreens) {
    // Opens both screens by their menu codes; the open forms are then looked up by class name in
    // the host's state.
    for (const char* menu : {"TM0103", "TM0104"})
        host::CallExec(menu);
    for (const char* form : {"tbmTimeClassManage", "tbmClassTeamManage"}) {
        SCOPED_TRACE(form);
        auto it = host::state().forms.find(form);
        // The entry has to exist and point to a form before it is used below, so these two checks
        // stop the test when they fail.
        ASSERT_NE(it, host::state().forms.end());
        ASSERT_TRUE(it->second);
        EXPECT_NE(qobject_cast<host::SettingsFormFrame*>(it->second.data()), nullptr);
        // Closed again so that the forms opened through the menu do not stay open after the test.
        it->second->close();
    }
}
