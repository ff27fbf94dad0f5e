/*
 * Drives the attendance register screen the way a clerk would, through its toolbar, department
 * tree, grid, keys and dialogs, and checks what it shows, asks and stores. Every test starts from
 * the same seeded staff. A typical one opens the screen, clicks a tree node to load the list,
 * presses buttons by key, then reads the grid, the recorded prompts and the person table. Modal
 * dialogs are answered by a handler that must be set before the press that opens them, and queued
 * message answers must likewise be in place first.
 */
#include "StaffSeed.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/IFindPos.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/PortalToolbar.h"
#include "platform/controls/RefList.h"
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "staff/PersonDialogs.h"
#include "staff/tbmPersonSet.h"
#include "support/KorvaFixture.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/tbmFigureBack.h"
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTest>
#include <QKeyEvent>
#include <QKeySequence>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace korva;
using korva::platform::DialogService;
using korva::staff::tbmPersonSet;
using korva::test::KorvaFixture;

// Holds the one screen under test and the helpers that read its grid, its prompts and the
// database. Tests that need other screens or dialogs build them as locals.
class tbmPersonSetTest : public KorvaFixture {
protected:
    // The base set-up comes first because db() is needed right after it. A fatal failure inside it
    // returns only from that function, so the check below is what keeps the seeding from running
    // on a half-built fixture.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        test::SeedStaff(db());
        // A department whose parent does not exist still shows.
        db().exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('0399', '孤立部门', 2)");
        // Several tests compare said() as a whole, so prompts recorded up to here must not be in
        // it.
        m_msg.clear();
    }
    // The handler goes first: the tests' handlers capture local variables by reference, and those
    // are gone by now, so a dialog opened while the screen is destroyed must not reach them. The
    // screen goes before the base class takes down what it was opened on.
    void TearDown() override {
        DialogService::clearHandler();
        m_screen.reset();
        KorvaFixture::TearDown();
    }
    // Calling it again builds the new screen before the old one is destroyed, and any reference
    // from an earlier call then dangles. The list is not loaded for a department until a tree node
    // is clicked.
    tbmPersonSet& open() {
        m_screen = std::make_unique<tbmPersonSet>();
        m_screen->show();
        return *m_screen;
    }
    // The column name is pasted into the statement because a name cannot be bound as a parameter,
    // so pass only literals from the tests; the person code is bound. A column that is NULL comes
    // back as a null QVariant.
    QVariant stored(const QString& psn, const QString& col) {
        return scalarOutside(QStringLiteral("SELECT %1 FROM hr_hi_person WHERE cPsn_Num = ?").arg(col), {psn});
    }
    // Searches only the page now in the grid, from row 1 because row 0 holds the headings. It
    // gives -1 for a person on another page, and a row number is good only until the grid is
    // loaded again.
    int rowOf(const QString& psn) {
        for (int r = 1; r < m_screen->SGrdPerson->Rows(); ++r)
            if (m_screen->SGrdPerson->TextMatrix(r, 0) == psn)
                return r;
        return -1;
    }
    // Lists the rights this login's session holds at the moment, read from the task table over a
    // connection of its own. EXPECT is used since ASSERT cannot return from a function that gives
    // a value.
    QStringList heldRights() {
        platform::Connection c;
        EXPECT_TRUE(c.open(m_db.connectionString()));
        const platform::Recordset rs = c.query(
            "SELECT cAuth_Id FROM qvsystem.ua_task WHERE cSession = ? ORDER BY cAuth_Id", {m_login->sessionId()});
        QStringList out;
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << rs.at(i, 0).toString().trimmed();
        return out;
    }
    bool press(const char* key) { return m_screen->TbrMain()->ClickButton(QString::fromLatin1(key)); }
    // Joins the prompts recorded since the last clear, in order, with " | " between them; an empty
    // text means nothing was asked or told.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
    std::unique_ptr<tbmPersonSet> m_screen;
};

TEST_F(tbmPersonSetTest, TreeAndPaging) {
    auto& s = open();
    EXPECT_GT(s.TvwDept->NodeIndex("D0101"), 0);
    EXPECT_EQ(s.TvwDept->Node(s.TvwDept->NodeIndex("D0101"))->parent(), s.TvwDept->Node(s.TvwDept->NodeIndex("D01")));
    // There is no department 03 for 0399 to hang under, so it is placed directly below the first
    // node of the tree.
    EXPECT_EQ(s.TvwDept->Node(s.TvwDept->NodeIndex("D0399"))->parent(), s.TvwDept->Node(1));

    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01"));
    // Department 01 takes in 0101 below it: P001 to P061 and S01 make 62. At 30 a page that is 30
    // + 30 + 2, hence three pages.
    EXPECT_EQ(s.lblTotalRecords->text(), "总记录62");
    EXPECT_EQ(s.LabPageTotal->text(), "共3页");
    // Rows() counts the heading row, so a full page of 30 gives 31 and the last page with its two
    // persons gives 3.
    EXPECT_EQ(s.SGrdPerson->Rows(), 31);
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Previous"));
    EXPECT_TRUE(press("Last"));
    EXPECT_EQ(s.SGrdPerson->Rows(), 3);
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Previous"));
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Next"));
    EXPECT_EQ(s.SGrdPerson->TextMatrix(1, 0), "P061");
    EXPECT_EQ(s.SGrdPerson->TextMatrix(1, 2), "车间");

    // The page size is capped at 10000. All 62 persons then fit on one page, so the asked page 99
    // ends as page 1 and the grid has 62 + 1 rows.
    s.EdtRecord->setText("20000");
    s.edtCurPage->setText("99");
    s.CmdPage->click();
    EXPECT_EQ(s.EdtRecord->text(), "10000");
    EXPECT_EQ(s.edtCurPage->text(), "1");
    EXPECT_EQ(s.SGrdPerson->Rows(), 63);
    // An empty page size falls back to the default of 30.
    s.EdtRecord->setText("");
    s.CmdPage->click();
    EXPECT_EQ(s.EdtRecord->text(), "30");
}

// Ctrl+A in the page-size box picks its text; the same keys on the grid pick every row.
TEST_F(tbmPersonSetTest, KeysThatEditTextStayInTheEditBox) {
    auto& s = open();
    s.activateWindow();
    // Key presses follow the focus, which only an active window has, so without this wait the key
    // checks could fail for reasons outside the screen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01"));
    // With an empty grid the last check would hold as 0 == 0 and prove nothing.
    ASSERT_GT(s.SGrdPerson->Rows(), 2);
    s.EdtRecord->setFocus();
    s.EdtRecord->selectAll();
    QTest::keyClicks(s.EdtRecord, "50");
    QTest::keyClick(s.EdtRecord, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.EdtRecord->selectedText(), "50");
    // Shows that the key did not also run the screen's own select-all command.
    EXPECT_TRUE(s.SGrdPerson->SelectedRows().empty());
    QTest::keyClick(s.EdtRecord, Qt::Key_Delete);
    EXPECT_EQ(s.EdtRecord->text(), "");
    EXPECT_EQ(said(), "");
    s.SGrdPerson->setFocus();
    QTest::keyClick(s.SGrdPerson, Qt::Key_A, Qt::ControlModifier);
    // The heading row is not selectable, so the full selection is one less than Rows().
    EXPECT_EQ(int(s.SGrdPerson->SelectedRows().size()), s.SGrdPerson->Rows() - 1);
}

TEST_F(tbmPersonSetTest, EditSaveAndCloseKeepsFailedEdits) {
    auto& s = open();
    // The first node lists the staff from the start, which puts P010 to P013 on the first page,
    // where rowOf() can find them.
    s.TvwDept->ClickNode(1);
    ASSERT_TRUE(press("Modify"));
    EXPECT_TRUE(s.SGrdPerson->EditCell(rowOf("P010"), 4, "NEW10"));
    EXPECT_TRUE(s.SGrdPerson->EditCell(rowOf("P011"), 6, "甲班"));
    EXPECT_EQ(s.SGrdPerson->TextMatrix(rowOf("P011"), 6), "甲班");
    // NEW10 is so far only a pending edit on P010, yet new10 is refused for P012: the card check
    // covers unsaved edits and ignores case. The refused cells stay out of the later save.
    EXPECT_FALSE(s.SGrdPerson->EditCell(rowOf("P012"), 4, "new10"));
    EXPECT_FALSE(s.SGrdPerson->EditCell(rowOf("P013"), 5, "无此规则"));
    EXPECT_EQ(said(), "卡号已经存在！ | 考勤规则不存在！");
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Next")); // no paging while editing

    // The card goes to someone else meanwhile: Yes on close fails to save and keeps the screen.
    scalarOutside("UPDATE hr_hi_person SET vCardNo = 'new10' WHERE cPsn_Num = 'S04'");
    m_msg.clear();
    // The answer must be queued before close(), which asks the question while it runs.
    m_msg.queueAnswer(platform::MsgYes);
    // Yes starts a save, the save finds the card now held by S04, and the failure makes close()
    // return false. The prompt names the card as typed, NEW10.
    EXPECT_FALSE(s.close());
    EXPECT_EQ(said(), "是否保存对当前单据的编辑？ | 卡号NEW10已经存在！");
    EXPECT_TRUE(s.list().hasPending());
    // The edit of P011 was valid, but it is not written either: one clash holds back the whole
    // save.
    EXPECT_TRUE(stored("P011", "cDutyClass").isNull());
    EXPECT_TRUE(heldRights().contains("TM010703")); // the edit goes on under its right

    // Only the clashing card is typed again. The edit of P011 is still pending and goes to the
    // table in the same save.
    EXPECT_TRUE(s.SGrdPerson->EditCell(rowOf("P010"), 4, "NEW11"));
    ASSERT_TRUE(press("Save"));
    EXPECT_EQ(stored("P010", "vCardNo").toString(), "NEW11");
    EXPECT_EQ(stored("P011", "cDutyClass").toString(), "A1");
    EXPECT_FALSE(s.blnModified);
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Next"));
    // The edit right is given up once the save has gone through, so that it does not stay held in
    // the task table.
    EXPECT_FALSE(heldRights().contains("TM010703"));
}

// 修改 turns the browsing commands off, 定位 among them, until the edit ends.
TEST_F(tbmPersonSetTest, EditingTurnsOffTheBrowsingCommandsLocateAmongThem) {
    // Takes the place of the locate helper and only counts calls. Both entry points count, so the
    // test does not depend on which one the screen uses, and Cancelled tells the screen that
    // nothing was found.
    struct CountedFindPos : platform::IFindPos {
        explicit CountedFindPos(int* n) : calls(n) {}
        void FindPos(QWidget*, platform::IGrid&) override { ++*calls; }
        platform::FindOutcome FindPosInPages(QWidget*, platform::IGrid&, const platform::GridPages&) override {
            ++*calls;
            return platform::FindOutcome::Cancelled;
        }
        int* calls;
    };
    int finds = 0;
    const QString progId = QString::fromLatin1(platform::kFindPosProgId);
    platform::ProgIdRegistry::instance().add(progId, [&finds] { return std::make_unique<CountedFindPos>(&finds); });
    // Removes the registration however the test ends, a failed ASSERT included. The pointer is
    // there only to be non-null, as unique_ptr skips the deleter for null. Being declared after
    // finds, the guard is destroyed first, so no factory is left holding a dead reference.
    const std::unique_ptr<void, std::function<void(void*)>> unregister(
        &finds, [progId](void*) { platform::ProgIdRegistry::instance().remove(progId); });
    auto& s = open();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01"));
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Locate"));
    ASSERT_TRUE(press("Modify"));
    for (const char* key : {"Save", "Cancel"})
        EXPECT_TRUE(s.TbrMain()->isButtonEnabled(key)) << key;
    for (const char* key : {"SelAll", "ModifyAll", "Modify", "Query", "Locate", "Refresh", "CardSet", "First",
                            "Previous", "Next", "Last"})
        EXPECT_FALSE(s.TbrMain()->isButtonEnabled(key)) << key;
    s.SGrdPerson->setFocus();
    // Ctrl+F3 is the key for Locate. It has to respect the button state too, or the helper could
    // move the list in the middle of an edit.
    QTest::keyClick(s.SGrdPerson, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(finds, 0);

    // Nothing was typed, so Cancel ends the edit without a question; the empty said() at the end
    // relies on that.
    ASSERT_TRUE(press("Cancel"));
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Locate"));
    // The focus is put back on the grid so that the key is sent along the same path as before, now
    // with the button on.
    s.SGrdPerson->setFocus();
    QTest::keyClick(s.SGrdPerson, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(said(), "");
}

// 定位 looks through every page from the row after the current one, wrapping to the first page:
// the person found is shown on his page as the one selected, current row; a text no row holds
// is told and changes nothing.
TEST_F(tbmPersonSetTest, LocateFindsAPersonOnAnyPageAndSelectsTheRow) {
    const QString progId = QString::fromLatin1(platform::kFindPosProgId);
    platform::ProgIdRegistry::instance().add(progId, [] { return std::make_unique<platform::FindPosStandIn>(); });
    const std::unique_ptr<const QString, std::function<void(const QString*)>> unregister(
        &progId, [](const QString* id) { platform::ProgIdRegistry::instance().remove(*id); });
    QString typed;
    // Answers the input box with whatever typed holds at that moment. It is captured by reference
    // so that the loop can change the text for each case without setting a new handler.
    DialogService::setHandler([&typed](QDialog& d) {
        if (auto* input = qobject_cast<QInputDialog*>(&d)) {
            input->setTextValue(typed);
            input->accept();
        }
        return d.result();
    });
    auto& s = open();
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01")); // P001..P061 and S01, 30 a page
    ASSERT_EQ(s.LabPageTotal->text(), "共3页");
    s.SGrdPerson->ClickCell(rowOf("P003"), 0); // the clerk's pick before
    ASSERT_EQ(s.SGrdPerson->SelectedRows(), std::vector<int>{3});
    // The cases run in order on one screen, and each search starts from the row the last one left.
    // From P045 on page 2 no later row holds P01, so the search wraps to P010 on page 1. From S01,
    // the last row of all, 人员3 wraps to P003, and the same text again goes on to P030.
    struct Case {
        const char* typed;
        const char* said;
        const char* page;
        const char* person; // selected and current
    } const cases[] = {
        {"p045", "", "2", "P045"},                       // on the next page, any case
        {"P01", "", "1", "P010"},                        // past the last page to the first
        {"在编", "", "3", "S01"},                        // by name
        {"P999", "没有找到要定位的内容！", "3", "S01"}, // nothing holds it: nothing moves
        {"人员3", "", "1", "P003"},
        {"人员3", "", "1", "P030"},                      // the next on the same page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typed = QString::fromUtf8(c.typed);
        m_msg.clear();
        ASSERT_TRUE(press("Locate"));
        EXPECT_EQ(said(), c.said);
        EXPECT_EQ(s.edtCurPage->text(), c.page);
        const int row = rowOf(QString::fromLatin1(c.person));
        ASSERT_GT(row, 0);
        // Exactly one row is selected: the earlier pick is replaced, not added to.
        EXPECT_EQ(s.SGrdPerson->SelectedRows(), std::vector<int>{row});
        EXPECT_EQ(s.SGrdPerson->Row(), row);
    }
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Modify"));
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Next"));
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Previous"));
}

// A row picked and unpicked again (a second click, 全选 then 全消, and so each locate) keeps its
// read-only columns: in an edit its code and name cannot be typed over.
TEST_F(tbmPersonSetTest, AnUnselectedRowKeepsItsReadOnlyColumns) {
    auto& s = open();
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01"));
    const int clicked = rowOf("P010");
    // A click on a row toggles it, so the second click undoes the first. SelAll and CancellAll
    // then do the same to every row of the page, which covers both ways of unselecting.
    s.SGrdPerson->ClickCell(clicked, 0);
    s.SGrdPerson->ClickCell(clicked, 0);
    ASSERT_TRUE(press("SelAll"));
    ASSERT_TRUE(press("CancellAll"));
    ASSERT_TRUE(s.SelectedPersons().empty());
    ASSERT_TRUE(press("Modify"));
    for (int r = 1; r < s.SGrdPerson->Rows(); ++r) {
        SCOPED_TRACE(r);
        // Columns 0 and 1 are the person's code and name and stay locked in an edit. Column 4, the
        // card number, must open, or the test would also pass on a grid that is locked altogether.
        EXPECT_FALSE(s.SGrdPerson->isCellEditable(r, 0));
        EXPECT_FALSE(s.SGrdPerson->isCellEditable(r, 1));
        EXPECT_TRUE(s.SGrdPerson->isCellEditable(r, 4));
    }
    // The direct write is refused as well, so the lock does not rest on the editor alone.
    EXPECT_FALSE(s.SGrdPerson->EditCell(clicked, 1, "改名"));
    EXPECT_EQ(s.SGrdPerson->TextMatrix(clicked, 1), "人员10");
}

namespace {

// Counts the presses of one key that reach a control (the screen's key hook let them through).
class KeyArrivals : public QObject {
public:
    // The control is watched, not owned. Qt drops the filter when this object is destroyed, so it
    // may go before the control, as it does in the loop below.
    KeyArrivals(QWidget* control, Qt::Key key) : m_key(key) { control->installEventFilter(this); }
    int count = 0;

protected:
    // Returns false so that the grid still handles the key; the counter must not change what it
    // measures.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == m_key)
            ++count;
        return false;
    }

private:
    Qt::Key m_key;
};

// The register with its commands noted in place of run: which key presses which button.
class NotedPersonSet : public tbmPersonSet {
public:
    QStringList ran;

protected:
    // The base class is not called, so a command opens no dialog and changes no button state, and
    // the states set for a case hold.
    void DoToolbarCommand(const QString& key) override { ran << key; }
};

enum class Btn { AllOn, Off, Hidden }; // every button shown and on, but the row's button as said

// One press and what it should do. For example F6 with Save off runs nothing, while F6 with Save
// hidden but on still runs Save.
struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Btn state;
    const char* button; // the row's button whose state is changed
    const char* runs;   // the command run, "" nothing, "closes" the screen closes
};

constexpr auto kCtrl = Qt::ControlModifier, kShift = Qt::ShiftModifier, kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kNone{};

// In AllOn rows button is null; Off and Hidden rows must name one, because the test passes it
// straight to the toolbar.
const KeyCase kKeyCases[] = {
    // Ctrl alone
    {Qt::Key_B, kCtrl, Btn::AllOn, nullptr, "ModifyAll"},
    {Qt::Key_R, kCtrl, Btn::AllOn, nullptr, "Preview"},
    {Qt::Key_A, kCtrl, Btn::AllOn, nullptr, "SelAll"},
    {Qt::Key_Q, kCtrl, Btn::AllOn, nullptr, "CancellAll"},
    {Qt::Key_G, kCtrl, Btn::AllOn, nullptr, "Cancel"},
    {Qt::Key_F5, kCtrl, Btn::AllOn, nullptr, "Refresh"},
    {Qt::Key_P, kCtrl, Btn::AllOn, nullptr, "Print"},
    {Qt::Key_F3, kCtrl, Btn::AllOn, nullptr, "Locate"},
    {Qt::Key_F4, kCtrl, Btn::AllOn, nullptr, "closes"},
    {Qt::Key_H, kCtrl, Btn::AllOn, nullptr, ""},
    // Ctrl with Shift or Alt is no Ctrl alone
    {Qt::Key_F3, kCtrl | kShift, Btn::AllOn, nullptr, "Query"},
    {Qt::Key_F3, kCtrl | kAlt, Btn::AllOn, nullptr, "Query"},
    {Qt::Key_F4, kCtrl | kShift, Btn::AllOn, nullptr, ""},
    {Qt::Key_F5, kCtrl | kShift, Btn::AllOn, nullptr, ""},
    {Qt::Key_A, kCtrl | kShift, Btn::AllOn, nullptr, ""},
    {Qt::Key_B, kCtrl | kAlt, Btn::AllOn, nullptr, ""},
    {Qt::Key_PageUp, kCtrl | kAlt, Btn::AllOn, nullptr, "First"},
    // every other state
    {Qt::Key_F3, kNone, Btn::AllOn, nullptr, "Query"},
    {Qt::Key_F3, kShift, Btn::AllOn, nullptr, "Query"},
    {Qt::Key_F3, kAlt, Btn::AllOn, nullptr, "Query"},
    {Qt::Key_F8, kShift, Btn::AllOn, nullptr, "Modify"},
    {Qt::Key_F9, kNone, Btn::AllOn, nullptr, "Output"},
    {Qt::Key_F6, kNone, Btn::AllOn, nullptr, "Save"},
    {Qt::Key_F1, kNone, Btn::AllOn, nullptr, "Help"},
    {Qt::Key_PageUp, kNone, Btn::AllOn, nullptr, "Previous"},
    {Qt::Key_PageUp, kAlt, Btn::AllOn, nullptr, "First"},
    {Qt::Key_PageDown, kShift, Btn::AllOn, nullptr, "Next"},
    {Qt::Key_PageDown, kAlt, Btn::AllOn, nullptr, "Last"},
    {Qt::Key_F4, kNone, Btn::AllOn, nullptr, ""},
    {Qt::Key_F11, kNone, Btn::AllOn, nullptr, ""},
    // ... which Ctrl alone does not reach
    {Qt::Key_F8, kCtrl, Btn::AllOn, nullptr, ""},
    {Qt::Key_F9, kCtrl, Btn::AllOn, nullptr, ""},
    {Qt::Key_F6, kCtrl, Btn::AllOn, nullptr, ""},
    {Qt::Key_F1, kCtrl, Btn::AllOn, nullptr, ""},
    {Qt::Key_PageUp, kCtrl, Btn::AllOn, nullptr, ""},
    // a button off presses nothing; Help is always pressed
    {Qt::Key_A, kCtrl, Btn::Off, "SelAll", ""},
    {Qt::Key_F6, kNone, Btn::Off, "Save", ""},
    {Qt::Key_PageUp, kAlt, Btn::Off, "First", ""},
    {Qt::Key_F1, kNone, Btn::Off, "Help", "Help"},
    {Qt::Key_F1, kNone, Btn::Hidden, "Help", "Help"},
    // hidden but on: some keys want their button shown too, the others only on
    {Qt::Key_R, kCtrl, Btn::Hidden, "Preview", ""},
    {Qt::Key_G, kCtrl, Btn::Hidden, "Cancel", ""},
    {Qt::Key_F8, kNone, Btn::Hidden, "Modify", ""},
    {Qt::Key_F9, kNone, Btn::Hidden, "Output", ""},
    {Qt::Key_P, kCtrl, Btn::Hidden, "Print", "Print"},
    {Qt::Key_F3, kCtrl, Btn::Hidden, "Locate", "Locate"},
    {Qt::Key_F6, kNone, Btn::Hidden, "Save", "Save"},
    {Qt::Key_PageDown, kNone, Btn::Hidden, "Next", "Next"},
};

} // namespace

TEST_F(tbmPersonSetTest, OwnKeysPressTheirButtonsByShiftStateAndButtonState) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(QKeySequence(int(c.key) | int(c.mods)).toString().toStdString() +
                     (c.button ? std::string(c.state == Btn::Off ? ", off: " : ", hidden: ") + c.button : ""));
        // Each row gets a new screen, since a case may close it and the recorded commands must
        // start empty.
        auto screen = std::make_unique<NotedPersonSet>();
        NotedPersonSet& s = *screen;
        s.show();
        s.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
        // With no department clicked, some buttons may be off for lack of data, so all are forced
        // visible and on. After that only the row's own button differs.
        for (const QString& key : s.TbrMain()->ButtonKeys()) {
            s.TbrMain()->setButtonVisible(key, true);
            s.TbrMain()->setButtonEnabled(key, true);
        }
        if (c.state == Btn::Off)
            s.TbrMain()->setButtonEnabled(QString::fromLatin1(c.button), false);
        if (c.state == Btn::Hidden)
            s.TbrMain()->setButtonVisible(QString::fromLatin1(c.button), false);
        s.SGrdPerson->setFocus();
        const KeyArrivals arrivals(s.SGrdPerson, c.key);
        QTest::keyClick(s.SGrdPerson, c.key, c.mods);
        // Ctrl+F4 closes the screen without going through DoToolbarCommand, so ran stays empty in
        // that case. The key still counts as used up further down.
        const bool closes = std::string(c.runs) == "closes";
        EXPECT_EQ(s.isVisible(), !closes);
        EXPECT_EQ(s.ran.join(QLatin1Char(',')).toStdString(), closes ? "" : c.runs);
        EXPECT_EQ(said(), "");
        // A key that pressed a button is used up; any other goes on to the grid (Help, always
        // pressed, leaves its key as it is).
        const bool usedUp = std::string(c.runs) != "" && std::string(c.runs) != "Help";
        EXPECT_EQ(arrivals.count, usedUp ? 0 : 1);
    }
}

// While the page buttons are off (an edit) the page keys are the grid's and the open cell
// editor's: they move the current row and change a list cell's choice, and no page changes.
TEST_F(tbmPersonSetTest, KeysWhoseButtonIsOffReachTheGridAndTheCellEditor) {
    auto& s = open();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01"));
    ASSERT_EQ(s.LabPageTotal->text(), "共3页");
    ASSERT_TRUE(press("Modify"));
    ASSERT_FALSE(s.TbrMain()->isButtonEnabled("Next"));
    ASSERT_FALSE(s.TbrMain()->isButtonEnabled("Previous"));
    s.SGrdPerson->setFocus();
    // Makes row 1 current, so that a page key which reaches the grid has room to move down.
    s.SGrdPerson->ClickCell(1, 0);
    QTest::keyClick(s.SGrdPerson, Qt::Key_PageDown);
    // How far a page key jumps depends on the height of the grid, so only the direction is
    // checked, not a row number.
    const int down = s.SGrdPerson->Row();
    EXPECT_GT(down, 1);
    QTest::keyClick(s.SGrdPerson, Qt::Key_PageUp);
    EXPECT_LT(s.SGrdPerson->Row(), down);
    // The row moved but the page did not: the key was not taken for the paging command as well.
    EXPECT_EQ(s.edtCurPage->text(), "1");
    EXPECT_EQ(s.SGrdPerson->TextMatrix(1, 0), "P001");

    // 是否考勤 of the first row, a list cell: PgDn picks the next choice in its editor.
    const int takes = 3;
    ASSERT_EQ(s.SGrdPerson->TextMatrix(1, takes), "是");
    s.SGrdPerson->ClickCell(1, takes);
    s.SGrdPerson->edit(s.SGrdPerson->model()->index(1, takes));
    // The open editor is found through the focus. If the cell did not open, or opened something
    // other than a list, the cast gives null and the test stops at the next line.
    auto* editor = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->currentText(), "是");
    QTest::keyClick(editor, Qt::Key_PageDown);
    EXPECT_EQ(editor->currentText(), "否");
    QTest::keyClick(editor, Qt::Key_PageUp);
    EXPECT_EQ(editor->currentText(), "是");
    EXPECT_EQ(s.edtCurPage->text(), "1");
    EXPECT_EQ(said(), "");
    // Escape closes the editor without taking over its value, so no cell is left open when the
    // screen is destroyed.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(s.SGrdPerson->isEditing());
}

TEST_F(tbmPersonSetTest, BatchModifyAndCardRunOnSelectedRows) {
    auto& s = open();
    s.TvwDept->ClickNode(1);
    s.SGrdPerson->ClickCell(rowOf("P020"), 0);
    s.SGrdPerson->ClickCell(rowOf("P021"), 0);
    ASSERT_EQ(s.SelectedPersons().size(), 2u);

    // Serves two dialogs, one inside the other: ShowFieldReference() opens the reference list
    // while the batch dialog is still being handled, so this handler is entered a second time for
    // the list.
    DialogService::setHandler([](QDialog& d) {
        if (auto* b = qobject_cast<staff::tbmPersonBatchModify*>(&d)) {
            b->comField->setCurrentIndex(2);
            // The text is a real class name, yet OK refuses it, because a replacement has to come
            // from the reference list to be accepted.
            b->txtFieldValue->setText("乙班"); // typed, not picked: refused
            b->cmdOk_Click();
            EXPECT_FALSE(b->blnPressOk);
            b->ShowFieldReference();
            b->cmdOk_Click();
        } else if (auto* r = qobject_cast<platform::RefList*>(&d)) {
            // Rows count from 0 here: row 1 is 乙班 with code B1, the second of the two seeded
            // classes.
            r->pickRow(1);
        }
        return d.result();
    });
    ASSERT_TRUE(press("ModifyAll"));
    EXPECT_EQ(said(), "请从参照中选择替换内容，或按清空按钮清除！");
    // The batch change is shown at once but is still a pending edit; it reaches the table with the
    // Save below.
    EXPECT_EQ(s.SGrdPerson->TextMatrix(rowOf("P020"), 6), "乙班");
    ASSERT_TRUE(press("Save"));
    // No seeded person has a class, so a count of 2 also proves that no row outside the selection
    // was changed.
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_hi_person WHERE cDutyClass = 'B1'").toInt(), 2);

    // A click toggles, so this one selects P020 only if the save left nothing selected. The K09
    // stored for P020 below shows that it did.
    s.SGrdPerson->ClickCell(rowOf("P020"), 0);
    s.SGrdPerson->ClickCell(rowOf("P022"), 0);
    DialogService::setHandler([](QDialog& d) {
        if (auto* c = qobject_cast<staff::tbmPersonCardSet*>(&d)) {
            EXPECT_EQ(c->EdtPerson->text(), "2");
            // Numbering starts at 9 and goes by the selected rows in order. The run reaches 10, so
            // the first number is padded to two digits: K09, then K10.
            c->edtForm->setText("K");
            c->EdtMiddle->setText("9");
            c->TbrMain->ClickButton("Confirm");
        }
        return d.result();
    });
    ASSERT_TRUE(press("CardSet"));
    // The cards are already in the table without a Save: this dialog writes them itself, unlike
    // the batch change.
    EXPECT_EQ(stored("P020", "vCardNo").toString(), "K09");
    EXPECT_EQ(stored("P022", "vCardNo").toString(), "K10");
    EXPECT_EQ(s.SGrdPerson->TextMatrix(rowOf("P022"), 4), "K10");
    EXPECT_TRUE(s.SelectedPersons().empty());
}

TEST_F(tbmPersonSetTest, QueryNarrowsByConditionAndDepartment) {
    auto& s = open();
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D0101"));
    // P041 to P061 are 21 persons, and S01 makes 22.
    EXPECT_EQ(s.lblTotalRecords->text(), "总记录22");
    DialogService::setHandler([](QDialog& d) {
        // Any other dialog is answered with 0, that is, rejected.
        auto* q = qobject_cast<staff::PersonQueryDialog*>(&d);
        if (!q)
            return 0;
        // Terms left in the dialog would narrow the result further, so they are cleared to leave
        // one condition.
        q->clearTerms();
        // The field is looked up by its column name rather than its position or caption.
        q->lines()[0].field->setCurrentIndex(q->lines()[0].field->findData("cPsn_Name"));
        q->lines()[0].op->setCurrentText("包含");
        q->lines()[0].value->setText("人员5");
        q->accept();
        return d.result();
    });
    ASSERT_TRUE(press("Query"));
    EXPECT_EQ(s.lblTotalRecords->text(), "总记录10"); // 人员50..59; 人员5 is in 01
    // The query takes its department from the node selected in the tree. Nobody belongs to 0399,
    // so the same condition now finds no one, and an empty list leaves nothing to modify.
    s.TvwDept->SelectNode(s.TvwDept->NodeIndex("D0399"));
    ASSERT_TRUE(press("Query"));
    EXPECT_EQ(s.lblTotalRecords->text(), "总记录0");
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Modify"));
}

TEST_F(tbmPersonSetTest, FacadeOpensTheCardDialogAndPersonCodesAreChecked) {
    QStringList none;
    // An empty list is answered with a message. The handler is not set until after this call, so
    // shown does not count it.
    m_facade->ShowPersonDlg(none);
    EXPECT_EQ(said(), "您没有选择人员，请选择！");
    int shown = 0;
    DialogService::setHandler([&shown](QDialog& d) {
        if (auto* c = qobject_cast<staff::tbmPersonCardSet*>(&d)) {
            ++shown;
            c->EdtMiddle->setText("1");
            c->TbrMain->ClickButton("Confirm");
        }
        return d.result();
    });
    QStringList two{"P030", "P031"};
    m_facade->ShowPersonDlg(two);
    // Numbering starts at 1 with no prefix: P030 gets 1 and P031 gets 2, unpadded because the run
    // stays within one digit.
    EXPECT_EQ(stored("P031", "vCardNo").toString(), "2");
    // A named variable is passed rather than the number itself.
    short flag = 4;
    m_facade->ShowModalDlg(flag); // no persons: nothing written, the dialog closes
    EXPECT_EQ(shown, 2);

    // The dialog is never run modally; its OK handler is called directly and blnOkPress tells
    // whether the input was accepted.
    staff::tbmPersonNumSet codes;
    m_msg.clear();
    // setText() does not go through the keyboard, so the quote gets into the box and it is OK that
    // has to refuse it. The comma is allowed, as it separates the codes.
    codes.Text1->setText("001,0'2");
    codes.cmdOk_Click();
    EXPECT_FALSE(codes.blnOkPress);
    EXPECT_EQ(said(), "员工编码含有非法字符！");
    // Typed, a forbidden character goes nowhere; pasted, it stays for OK to refuse, so the
    // clerk never searches for a code other than the one pasted.
    codes.Text1->clear();
    // The underscore and the semicolon are dropped as they are typed, which leaves 01.
    QTest::keyClicks(codes.Text1, "0_1;");
    EXPECT_EQ(codes.Text1->text(), "01");
    QApplication::clipboard()->setText("001_A");
    codes.Text1->clear();
    codes.Text1->paste();
    EXPECT_EQ(codes.Text1->text(), "001_A");
    m_msg.clear();
    codes.cmdOk_Click();
    EXPECT_FALSE(codes.blnOkPress);
    EXPECT_EQ(said(), "员工编码含有非法字符！");
    // A refusal leaves the text untouched for the clerk to correct.
    EXPECT_EQ(codes.Text1->text(), "001_A");
    // Spaces around the list are trimmed, not refused.
    codes.Text1->setText(" 001,002 ");
    codes.cmdOk_Click();
    EXPECT_TRUE(codes.blnOkPress);
    EXPECT_EQ(codes.mStrPsnNum, "001,002");
}

TEST_F(tbmPersonSetTest, MouseButtonsClearOrKeepTheSelection) {
    auto& s = open();
    s.TvwDept->ClickNode(1);
    QWidget* area = s.SGrdPerson->viewport();
    ASSERT_TRUE(press("SelAll"));
    // Select-all covers the page shown, 30 persons, not the whole list.
    EXPECT_EQ(s.SelectedPersons().size(), 30u);
    // Either mouse button asks before it drops a full selection, and the question comes up during
    // the click, so the answer is queued first.
    m_msg.queueAnswer(platform::MsgNo); // keep the whole page
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(said(), "请确认是否取消全选？");
    EXPECT_EQ(s.SelectedPersons().size(), 30u);
    m_msg.queueAnswer(platform::MsgYes);
    QTest::mouseClick(area, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(s.SelectedPersons().empty());
    EXPECT_FALSE(s.blnAllSelected);

    // A row picked by hand is not the all-selected state: the right button clears it, and no
    // answer is queued for a question.
    s.SGrdPerson->ClickCell(2, 0);
    EXPECT_EQ(s.SelectedPersons().size(), 1u);
    QTest::mouseClick(area, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(s.SelectedPersons().empty());
}

TEST_F(tbmPersonSetTest, DeviceButtonsFollowTheDeviceKindAndOpenTheirStateWithTheSelectedPersons) {
    // Writes the device catalogue the screen reads when it opens, so it must run before open().
    // The kind under test sits in the entry marked c='true'; the other entry is always a card
    // device marked false. A null kind leaves an empty file.
    auto catalogue = [](const char* kind) {
        const QString path = timeclock::MachineXmlPath();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (kind)
            f.write(QByteArray("<m><t a='1' b='x' c='false'><p>P</p><k>card</k></t><t a='2' b='y' c='true'><p>P</p><k>") +
                    kind + "</k></t></m>");
    };
    // In the Figure row the card entry marked false is in the file too, yet WriteCard stays
    // hidden: only the entry marked true decides.
    struct Case {
        const char* kind;
        bool backup, writeCard;
    } cases[] = {{"Figure", true, false}, {"card", false, true}, {"other", false, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "no file");
        catalogue(c.kind);
        auto& s = open();
        EXPECT_EQ(s.TbrMain()->isButtonVisible("Backup"), c.backup);
        EXPECT_EQ(s.TbrMain()->isButtonVisible("ReWrite"), c.backup);
        EXPECT_EQ(s.TbrMain()->isButtonVisible("WriteCard"), c.writeCard);
        // The separator is shown only when at least one of the device buttons beside it is.
        EXPECT_EQ(s.TbrMain()->isButtonVisible("btnSep5"), c.backup || c.writeCard);
        // The toolbar the clerk sees follows.
        for (QAction* a : s.CTBCtrl1()->actions()) {
            if (a->objectName() == "WriteCard") {
                EXPECT_EQ(a->isVisible(), c.writeCard);
            }
        }
    }

    // Lower case here and a capital in the table above: the kind is matched without regard to
    // case.
    catalogue("figure");
    auto& s = open();
    s.TvwDept->ClickNode(1);
    s.SGrdPerson->ClickCell(rowOf("P002"), 0);
    s.SGrdPerson->ClickCell(rowOf("P010"), 0); // no card
    QStringList opened;
    DialogService::setHandler([&](QDialog& d) {
        // The cast is to a reference, so any other dialog throws here instead of passing
        // unnoticed.
        auto& f = dynamic_cast<timeclock::tbmFigureBack&>(d);
        QStringList persons;
        for (const auto& p : f.persons)
            persons << p.code + "/" + p.card;
        opened << QStringLiteral("%1: %2").arg(f.iGetState).arg(persons.join(","));
        // Stands for a finished backup of the first person handed over, P002, and is what the grid
        // check at the end looks for.
        if (f.iGetState == 2)
            f.backupShown(0, "密码");
        return 0;
    });
    s.TbrMain()->Button("Backup")->trigger();
    s.TbrMain()->Button("ReWrite")->trigger();
    s.TbrMain()->Button("WriteCard")->trigger();
    // States 2 and 1 leave out P010, who has no card, while state 4, writing a card, keeps him
    // with an empty card number.
    EXPECT_EQ(opened.join(" | ").toStdString(), "2: P002/C2 | 1: P002/C2 | 4: P002/C2,P010/");
    EXPECT_EQ(s.SGrdPerson->TextMatrix(rowOf("P002"), 7), "密码"); // at once, without a refresh
}

// 输出 writes every person of every page once, in the list's order and with the columns shown
// (the backup column is hidden without a fingerprint device), pending edits as on screen; the
// screen stays on its page with its selection and edit. Print keeps to the page shown.
TEST_F(tbmPersonSetTest, ExportWritesEveryPagePrintThePageShown) {
    auto& s = open();
    s.TvwDept->ClickNode(s.TvwDept->NodeIndex("D01"));
    // Starting from the middle page makes it show if the export begins at the current page or
    // leaves the screen on another one.
    ASSERT_TRUE(press("Next"));
    ASSERT_EQ(s.SGrdPerson->TextMatrix(1, 0), "P031");
    // P035 is only selected and P036 only edited, so the checks after the export can tell a lost
    // selection from a lost edit.
    s.SGrdPerson->ClickCell(rowOf("P035"), 0);
    ASSERT_TRUE(press("Modify"));
    ASSERT_TRUE(s.SGrdPerson->EditCell(rowOf("P036"), 6, "甲班"));

    const QString csv = m_settingsDir.filePath("staff.csv");
    // Answers the file dialog in advance, so it has to be set before Output is pressed.
    platform::FileDialogService::setNextFileName(csv);
    ASSERT_TRUE(press("Output"));
    EXPECT_EQ(said(), "输出成功！");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first three bytes are the UTF-8 byte order mark and would otherwise stick to the first
    // heading. Lines end in CR LF, and the empty part after the last one is skipped.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    // One heading line and 62 persons.
    ASSERT_EQ(lines.size(), 63);
    EXPECT_EQ(lines[0], "人员编号,人员姓名,所属部门,是否考勤,考勤卡号,考勤规则,所属班组,人员类别,离职日期,到职日期");
    for (int i = 1; i <= 61; ++i)
        EXPECT_TRUE(lines[i].startsWith(test::code(i) + ",")) << i << ": " << lines[i].toStdString();
    EXPECT_TRUE(lines[62].startsWith("S01,在编不考勤,车间,否,")) << lines[62].toStdString();
    EXPECT_EQ(lines[36].toStdString(), "P036,人员36,总部,是,,默认规则,甲班,临时工,,");

    EXPECT_EQ(s.list().currentPage(), 2);
    EXPECT_EQ(s.SGrdPerson->Rows(), 31);
    EXPECT_EQ(s.SGrdPerson->TextMatrix(1, 0), "P031");
    EXPECT_EQ(s.SGrdPerson->TextMatrix(rowOf("P036"), 6), "甲班");
    EXPECT_TRUE(s.SGrdPerson->isRowPainted(rowOf("P035")));
    EXPECT_FALSE(s.SGrdPerson->isRowPainted(rowOf("P036")));
    EXPECT_TRUE(s.list().hasPending());
    // The pending edit is still a working one after the export: it can be saved and reaches the
    // table.
    ASSERT_TRUE(press("Save"));
    EXPECT_EQ(stored("P036", "cDutyClass").toString(), "A1");

    // The screen is passed as the parent, so the print control is destroyed with it and is not
    // deleted here.
    auto* scripted = new platform::ScriptedPrintControl(&s);
    s.setPrnControl(scripted);
    ASSERT_TRUE(press("Print"));
    ASSERT_FALSE(scripted->calls().empty());
    const QString data = scripted->calls()[0].args.value(0).toString();
    // Thirty body rows are page 2 alone. P060 as the last person in and P030 as the last one out
    // check both ends of the range 31 to 60.
    EXPECT_EQ(data.count("<表体行>"), 30);
    EXPECT_TRUE(data.contains("第31-60行，共62行") && data.contains("P060") && !data.contains("P030"));
}
