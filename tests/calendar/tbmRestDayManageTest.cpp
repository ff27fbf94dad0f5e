/*
 * Drives the rest-day screen through its own widgets and checks three things: what the screen
 * shows, which prompts it raised, and which rows a separate connection finds in the database.
 * SetUp fixes the clock and seeds types and days. A test then calls open(), picks a type with
 * clickType() and works the panel, grid or toolbar. Prompts are answered from a queue that must be
 * filled before the click that asks. Tests that need a second session log in through makeLogin()
 * and hand back the right they took, so that later commands are not blocked.
 */
#include "calendar/tbmRestDayManage.h"
#include "calendar/tbmRestDayMaintain.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "platform/services/Clock.h"
#include "platform/data/DateBinding.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/Edition.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "support/KorvaFixture.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

using namespace korva;
using korva::calendar::tbmRestDayMaintain;
using korva::calendar::tbmRestDayManage;
using korva::platform::bindDate;
using korva::platform::DialogService;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::test::KorvaFixture;

// Today is 2026-03-15, so the screen lists March 2026. Types: '00' (seeded) with two holidays,
// 'A1' with five March days, 'B1' named by a rule, 'C1' by a class team.
class tbmRestDayManageTest : public KorvaFixture {
protected:
    // A fatal failure in the base SetUp returns from that function alone, so HasFatalFailure() is
    // tested before any row is inserted into a database that may not be there.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The expected dates depend on this day: the query range becomes 2026-03-01 to 2026-03-31,
        // and the weekday panel starts at 2026-03-15. It must be set before a screen is built.
        platform::Clock::setFixed(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        db().exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('A1', '周末'), ('B1', '规则用'), ('C1', "
                  "'班组用')");
        day("00", QDate(2026, 1, 1), "元旦");
        day("00", QDate(2026, 3, 8), "妇女节");
        // These five days are the Mondays of March 2026, so adding Saturdays and Sundays meets
        // none of them and the counts simply add up.
        for (int d : {2, 9, 16, 23, 30})
            day("A1", QDate(2026, 3, d), QStringLiteral("三月%1").arg(d));
        // The rule and the class team each refer to one type, which makes 'B1' and 'C1' types in
        // use. The delete test relies on that for both refusals.
        db().exec("INSERT INTO hr_tm_Rule (cCode, vName, cRestType) VALUES ('01', '规则一', 'B1')");
        db().exec("INSERT INTO hr_tm_DutyClass (cCode, vName, cRestType) VALUES ('01', '班组一', 'C1')");
        m_msg.clear();
    }
    // The screen goes first, while the database and host state set up by the base fixture still
    // exist.
    void TearDown() override {
        m_screen.reset();
        KorvaFixture::TearDown();
    }

    // The date is bound through bindDate(), the same conversion days() uses for its range, so
    // stored and queried dates compare alike.
    void day(const QString& code, const QDate& d, const QString& name) {
        db().exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate, vRestName) VALUES (?, ?, ?)",
                  {code, bindDate(d), name});
    }
    // Builds a new screen and waits until its window is active. Qt reports hasFocus() as true only
    // inside the active window, so the focus checks would fail without the wait.
    tbmRestDayManage& open() {
        m_screen = std::make_unique<tbmRestDayManage>();
        m_prn = new platform::ScriptedPrintControl;
        m_screen->setPrnControl(m_prn);
        m_screen->show();
        m_screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        return *m_screen;
    }
    void clickType(const QString& code) {
        const int node = m_screen->TvwRest->NodeIndex("r" + code);
        // Node 1 is the root and an unknown key gives 0, so an index above 1 proves that a type
        // was found. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_GT(node, 1) << code.toStdString();
        m_screen->TvwRest->ClickNode(node);
    }
    // Presses CmdAdd as a clerk does, after leaving the tree (which switches it off).
    void pressAdd() {
        // Moving the focus out of the tree switches the button on again. A click() on a disabled
        // button does nothing, so the assertion below turns such a silent miss into a visible
        // failure.
        m_screen->DTPFrom->setFocus();
        ASSERT_TRUE(m_screen->CmdAdd->isEnabled());
        m_screen->CmdAdd->click();
    }
    // ClickCell() carries no modifier, so the Shift state reaches the screen through the key
    // events alone. The press has to come before the click and the release after it, otherwise
    // ShiftFlag() would stay set for the next click.
    void shiftClick(int row) {
        QTest::keyPress(m_screen->SGrdRest, Qt::Key_Shift, Qt::ShiftModifier);
        m_screen->SGrdRest->ClickCell(row, 0);
        QTest::keyRelease(m_screen->SGrdRest, Qt::Key_Shift);
    }
    QList<int> selectedRows() const {
        QList<int> rows;
        for (int r : m_screen->SGrdRest->SelectedRows())
            rows << r;
        return rows;
    }
    // The grid's data rows as "date name" lines.
    QStringList gridLines() const {
        QStringList out;
        const platform::DravikGrid* g = m_screen->SGrdRest;
        // Row 0 holds the headings. A row with an empty date stands for no day and is left out, so
        // a grid without days gives an empty list.
        for (int r = 1; r < g->Rows(); ++r)
            if (!g->TextMatrix(r, 0).isEmpty())
                out << g->TextMatrix(r, 0) + " " + g->TextMatrix(r, 1);
        return out;
    }
    // Committed rest days of a type as "yyyy-MM-dd name".
    QStringList days(const QString& code, const QDate& from = QDate(1900, 1, 1),
                     const QDate& to = QDate(2999, 1, 1)) {
        // Reading over a connection of its own keeps changes the screen has not committed from
        // passing as stored. BETWEEN includes both ends, and the default range is wide enough for
        // all seeded days.
        platform::Connection c;
        EXPECT_TRUE(c.open(m_db.connectionString()));
        const auto rs =
            c.query("SELECT dRestDate, vRestName FROM hr_tm_RestDay WHERE cCode = ? AND dRestDate "
                    "BETWEEN ? AND ? ORDER BY dRestDate",
                    {code, bindDate(from), bindDate(to)});
        QStringList out;
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << platform::dateFromDb(rs.at(i, 0)).toString("yyyy-MM-dd") + " " + rs.at(i, 1).toString();
        return out;
    }
    // The keys come in toolbar order and are compared as a list, so expected lists must name the
    // buttons in that order too.
    QStringList enabled() const { return m_screen->TbrMain()->enabledKeys(); }
    // Joining the prompts lets one comparison check their text, number and order. An empty string
    // means that nothing was asked or reported.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }

    std::unique_ptr<tbmRestDayManage> m_screen;
    // Replaced by each open() and null before the first one.
    platform::ScriptedPrintControl* m_prn = nullptr;
};

TEST_F(tbmRestDayManageTest, OpensOnTheRootWithTheCurrentMonthInBothEditions) {
    for (platform::Edition e : {platform::Edition::Korva, platform::Edition::Classic}) {
        const bool classic = e == platform::Edition::Classic;
        SCOPED_TRACE(classic ? "classic" : "korva");
        // The edition is set before open(), so the screen is built under it. The reset at the end
        // of the round removes that screen before the next edition is set.
        platform::setEdition(e);
        tbmRestDayManage& s = open();
        EXPECT_EQ(s.windowTitle(), "休息日");
        // Tree nodes count from 1 with the root first, so the listed types begin at node 2.
        EXPECT_EQ(s.intIndex, 1);
        EXPECT_EQ(s.TvwRest->SelectedIndex(), 1);
        EXPECT_EQ(s.TvwRest->NodeText(2), "(00)默认休息日");
        EXPECT_EQ(s.TvwRest->NodeText(3), "(A1)周末");
        // Without a type selected the grid has the heading and one further row.
        EXPECT_EQ(s.SGrdRest->Rows(), 2);
        EXPECT_EQ(s.SGrdRest->TextMatrix(0, 0), "日期");
        EXPECT_EQ(s.SGrdRest->TextMatrix(0, 1), "休息日名称");
        EXPECT_EQ(s.DTPFrom->Value(), QDate(2026, 3, 1));
        EXPECT_EQ(s.DTPEnd->Value(), QDate(2026, 3, 31));
        EXPECT_TRUE(s.OptWeek->isChecked());
        EXPECT_EQ(s.LstWeek->count(), 7);
        EXPECT_EQ(s.LstWeek->item(0)->text(), "星期六");
        EXPECT_EQ(s.DTPWFrom->Value(), QDate(2026, 3, 15));
        EXPECT_FALSE(s.CmdDelete->isEnabled());
        EXPECT_FALSE(s.CmdAdd->isEnabled());
        // The two editions differ in two places here: Classic also enables Exit, and
        // PicSeperator() is enabled in the other edition only.
        QStringList expected{"Print", "Preview", "Add", "Refresh", "Help"};
        if (classic)
            expected << "Exit";
        EXPECT_EQ(enabled(), expected);
        EXPECT_EQ(s.PicSeperator()->isEnabled(), !classic);
        m_screen.reset();
    }
}

TEST_F(tbmRestDayManageTest, ToolbarStatesFollowTheNodeAndTheFocus) {
    // A code that sorts before '00': the default type is known by its code, not its place.
    db().exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('.1', '点一')");
    tbmRestDayManage& s = open();
    ASSERT_EQ(s.TvwRest->NodeText(2), "(.1)点一");
    const QStringList root{"Print", "Preview", "Add", "Refresh", "Help"};
    const QStringList deletable{"Print", "Preview", "Modify", "Delete", "Refresh", "Help"};
    const QStringList defaultType{"Print", "Preview", "Modify", "Refresh", "Help"};
    const QStringList none{"Print", "Preview", "Help"};
    // The steps run in order on one screen and each starts from the state the last one left.
    // CmdDelete shows this: it is off until the grid first gets the focus and stays on in the
    // steps after that, even when the tree takes the focus back.
    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList buttons;
        bool cmdAdd;
        bool cmdDelete;
    } steps[] = {
        {"first type listed", [&] { s.TvwRest->ClickNode(2); }, deletable, true, false},
        {"the default type", [&] { clickType("00"); }, defaultType, true, false},
        {"another type", [&] { clickType("A1"); }, deletable, true, false},
        {"the root", [&] { s.TvwRest->ClickNode(1); }, root, false, false},
        {"tree gets the focus on a type",
         [&] {
             // The focus is moved elsewhere first so that the tree really receives it afterwards.
             // The buttons must then follow the selected node, and CmdAdd must go off, although a
             // click on the same node had switched it on.
             s.DTPFrom->setFocus();
             s.TvwRest->SelectNode(s.TvwRest->NodeIndex("rA1"));
             s.TvwRest->setFocus();
         },
         deletable, false, false},
        {"grid gets the focus", [&] { s.SGrdRest->setFocus(); }, none, false, true},
        {"grid loses it", [&] { s.DTPFrom->setFocus(); }, none, true, true},
        {"tree on the default type",
         [&] {
             // The focus is on DTPFrom from the step before, so this is again a true change of
             // focus. Delete must be missing now because the selected node is '00'.
             s.TvwRest->SelectNode(s.TvwRest->NodeIndex("r00"));
             s.TvwRest->setFocus();
         },
         defaultType, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(enabled(), step.buttons);
        EXPECT_EQ(s.CmdAdd->isEnabled(), step.cmdAdd);
        EXPECT_EQ(s.CmdDelete->isEnabled(), step.cmdDelete);
    }
    EXPECT_EQ(said(), "");
}

TEST_F(tbmRestDayManageTest, AddsTheWeekendsOfAYear) {
    tbmRestDayManage& s = open();
    clickType("A1");
    ASSERT_EQ(gridLines().size(), 5);

    // Missing name first, then the weekends of 2026.
    pressAdd();
    // With no name typed the command stops before it writes and puts the focus into the empty box,
    // so the clerk can type at once.
    EXPECT_EQ(said(), "请输入休息日名称！");
    EXPECT_TRUE(s.EdtWName->hasFocus());
    m_msg.clear();
    s.EdtWName->setText(" 周末 ");
    // Item 0 is Saturday, and the two ticked items together make up the weekend.
    s.LstWeek->item(0)->setCheckState(Qt::Checked);
    s.LstWeek->item(1)->setCheckState(Qt::Checked);
    s.DTPWFrom->setValue(QDate(2026, 1, 1));
    s.DTPWEnd->setValue(QDate(2026, 12, 31));
    pressAdd();
    EXPECT_EQ(said(), "");
    // 2026 begins and ends on a Thursday, so Thursday occurs 53 times and the other weekdays 52
    // times. Saturdays and Sundays together give 2 x 52 = 104.
    EXPECT_EQ(days("A1", QDate(2026, 1, 1), QDate(2026, 12, 31)).filter(" 周末").size(), 104);
    // The grid lists the query range again: March's nine weekend days and the five Mondays.
    EXPECT_EQ(gridLines().size(), 14);
    // The nine are the Saturdays 7, 14, 21 and 28 and the Sundays 1, 8, 15, 22 and 29.
    EXPECT_EQ(gridLines().filter(" 周末").size(), 9);
    // The panel is reset and the focus is back on the tree.
    EXPECT_TRUE(s.OptWeek->isChecked());
    EXPECT_TRUE(s.EdtWName->text().isEmpty());
    EXPECT_EQ(s.LstWeek->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(s.DTPWFrom->Value(), QDate(2026, 3, 15));
    // After a successful add the tree has the focus, which switches CmdAdd off. This is why
    // pressAdd() leaves the tree before every press.
    EXPECT_TRUE(s.TvwRest->hasFocus());
}

// Both bounds of a range belong to it. The second case builds on the first: 10 March already
// carries the name from that run, and adding 8 to 10 March must rename 9 March and leave 10 March
// once, giving seven days instead of a duplicate.
TEST_F(tbmRestDayManageTest, AddsByRange) {
    struct Case {
        const char* name;
        QDate from, to;
        QStringList march; // the type's March afterwards
    } cases[] = {
        {"one day",
         QDate(2026, 3, 10),
         QDate(2026, 3, 10),
         {"2026-03-02 三月2", "2026-03-09 三月9", "2026-03-10 假", "2026-03-16 三月16", "2026-03-23 三月23",
          "2026-03-30 三月30"}},
        {"replaces the days in the range by name",
         QDate(2026, 3, 8),
         QDate(2026, 3, 10),
         {"2026-03-02 三月2", "2026-03-08 假", "2026-03-09 假", "2026-03-10 假", "2026-03-16 三月16",
          "2026-03-23 三月23", "2026-03-30 三月30"}},
    };
    tbmRestDayManage& s = open();
    clickType("A1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // The option stays chosen after an add but the name box is emptied, so the name has to be
        // typed again in each round.
        s.OptTime->click();
        s.EdtTName->setText("假");
        s.DTPTFrom->setValue(c.from);
        s.DTPTEnd->setValue(c.to);
        pressAdd();
        EXPECT_EQ(said(), "");
        EXPECT_EQ(days("A1", QDate(2026, 3, 1), QDate(2026, 3, 31)), c.march);
        EXPECT_EQ(gridLines(), c.march);
        EXPECT_TRUE(s.OptTime->isChecked());
        EXPECT_TRUE(s.EdtTName->text().isEmpty());
    }
    // 8 March is also a day of '00'. The replacement must stay within the selected type, so the
    // default type still has its two days.
    EXPECT_EQ(days("00").size(), 2);

    // An end before the begin is refused with the focus on the query's end date.
    m_msg.clear();
    s.EdtTName->setText("假");
    s.DTPTFrom->setValue(QDate(2026, 4, 2));
    s.DTPTEnd->setValue(QDate(2026, 4, 1));
    pressAdd();
    EXPECT_EQ(m_msg.prompts().size(), 1);
    EXPECT_TRUE(s.DTPEnd->hasFocus());
    // 'A1' had no April days before, so an empty list proves that the refused range wrote nothing.
    EXPECT_TRUE(days("A1", QDate(2026, 4, 1), QDate(2026, 4, 30)).isEmpty());
}

// A date typed that does not exist is refused by name and stays in its box; nothing is written.
TEST_F(tbmRestDayManageTest, AnImpossibleTypedDateIsRefusedAndKeptForCorrection) {
    tbmRestDayManage& s = open();
    clickType("A1");
    // The first case types digits alone and expects the box to show them with dashes; the second
    // types the dashes itself. Both dates have a plausible form but do not exist, since February
    // 2026 has 28 days.
    struct Case {
        const char* name;
        platform::DatePicker* box;
        const char* typed;
        const char* shown;
        const char* message;
    } cases[] = {
        {"end", s.DTPTEnd, "20260230", "2026-02-30", "截止日期不符合日期的输入要求！"},
        {"begin", s.DTPTFrom, "2026-02-29", "2026-02-29", "开始日期不符合日期的输入要求！"},
    };
    // The loop variable must be a reference into the array, because its address is compared
    // further down to choose the correction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        s.OptTime->click();
        s.EdtTName->setText("假");
        // Both boxes get valid dates first, so exactly one of them is wrong when the impossible
        // date is typed.
        s.DTPTFrom->setValue(QDate(2026, 2, 1));
        s.DTPTEnd->setValue(QDate(2026, 2, 28));
        c.box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(c.box, c.typed);
        // pressAdd() takes the focus out of the box while it still holds the impossible date. The
        // text must survive that, and the refusal must bring the focus back to the box.
        pressAdd();
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(c.box->Text(), c.shown);
        EXPECT_TRUE(c.box->hasFocus());
        EXPECT_TRUE(days("A1", QDate(2026, 1, 1), QDate(2026, 2, 28)).isEmpty());
        // Corrected, the range is added as typed.
        m_msg.clear();
        c.box->setFocus(Qt::TabFocusReason);
        // The first case corrects the end and the second the begin. Either way the range is 1 to
        // 28 February, which gives 28 days.
        QTest::keyClicks(c.box, &c == &cases[0] ? "2026-02-28" : "2026-02-01");
        pressAdd();
        EXPECT_EQ(said(), "");
        EXPECT_EQ(days("A1", QDate(2026, 1, 1), QDate(2026, 3, 1)).size(), 28);
        // The next round expects no day before March, so the February rows go. The March days
        // stay.
        db().exec("DELETE FROM hr_tm_RestDay WHERE cCode = 'A1' AND dRestDate < ?", {bindDate(QDate(2026, 3, 1))});
    }
}

TEST_F(tbmRestDayManageTest, CopiesFromTheDefaultTypeButNeverOntoIt) {
    tbmRestDayManage& s = open();
    // '00' selected: refused before any date test (the end lies before the begin here).
    clickType("00");
    s.OptDefault->click();
    s.DTPDFrom->setValue(QDate(2026, 3, 31));
    s.DTPDEnd->setValue(QDate(2026, 3, 1));
    pressAdd();
    EXPECT_EQ(said(), "默认休息日类别不能按默认方式增加休息！");
    EXPECT_EQ(days("00").size(), 2);

    // A failure midway (one date per type at most) leaves the type as it was.
    clickType("A1");
    // '00' already holds 8 March, so copying that day to 'A1' breaks the index. The index itself
    // can be created because the seeded days have no date in common.
    db().exec("CREATE UNIQUE INDEX test_one_type_per_date ON hr_tm_RestDay (dRestDate)");
    const QStringList before = days("A1");
    m_msg.clear();
    s.OptDefault->click();
    s.DTPDFrom->setValue(QDate(2026, 3, 1));
    s.DTPDEnd->setValue(QDate(2026, 3, 31));
    pressAdd();
    EXPECT_EQ(said(), "增加休息日没有成功，请重试！");
    // The five Mondays must all be back, so no part of the command may remain when one insert
    // fails.
    EXPECT_EQ(days("A1"), before);
    EXPECT_TRUE(s.OptDefault->isChecked()); // the panel stays as it was

    db().exec("DROP INDEX test_one_type_per_date");
    m_msg.clear();
    // The failed try left the option and both dates in place, so pressing again is enough.
    pressAdd();
    EXPECT_EQ(said(), "");
    // In the range exactly the default's days, with their names.
    EXPECT_EQ(days("A1"), QStringList{"2026-03-08 妇女节"});
    EXPECT_EQ(gridLines(), QStringList{"2026-03-08 妇女节"});
    // A copy from the default type sets the panel to the range option afterwards, unlike the other
    // two ways of adding, which keep their own option.
    EXPECT_TRUE(s.OptTime->isChecked());
}

TEST_F(tbmRestDayManageTest, ClickAndShiftClickToggleRowsAndABlockSelectsThem) {
    tbmRestDayManage& s = open();
    clickType("A1");
    // One heading row and the five March days of 'A1'.
    ASSERT_EQ(s.SGrdRest->Rows(), 6);
    platform::DravikGrid* g = s.SGrdRest;
    // The cases expect exact selections, so each one has to start with no row selected.
    auto clear = [&] {
        for (int r = 1; r < g->Rows(); ++r)
            g->SelectRow(r, false);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        QList<int> selected;
    } cases[] = {
        {"click 3, shift-click 1",
         [&] {
             // The click selects row 3, then the Shift-click toggles rows 1 to 3. Rows 1 and 2 go
             // on and row 3 goes off, which leaves 1 and 2.
             g->ClickCell(3, 0);
             shiftClick(1);
         },
         {1, 2}},
        {"click 2, shift-click 5",
         [&] {
             g->ClickCell(2, 1);
             shiftClick(5);
         },
         {3, 4, 5}},
        {"a second click clears the row",
         [&] {
             g->ClickCell(4, 0);
             g->ClickCell(4, 0);
         },
         {}},
        {"the header does nothing", [&] { g->ClickCell(0, 0); }, {}},
        {"block 2 to 4 over a selected row",
         [&] {
             // Row 3 is already selected and must remain so. A block selects its rows, whereas
             // toggling would leave 2 and 4.
             g->ClickCell(3, 0);
             emit g->BlockSelected(2, 4);
         },
         {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.act();
        EXPECT_EQ(selectedRows(), c.selected);
        EXPECT_FALSE(s.ShiftFlag());
    }
    // A drag with the mouse is a block too.
    clear();
    g->ClickCell(3, 0);
    // Model row 2 is grid row 2, since the heading counts as row 0. visualRect() gives viewport
    // coordinates, so the mouse events have to go to the viewport and not to the grid.
    const QPoint from = g->visualRect(g->model()->index(2, 0)).center();
    const QPoint to = g->visualRect(g->model()->index(4, 1)).center();
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(g->viewport(), to);
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(selectedRows(), QList<int>({2, 3, 4}));
}

TEST_F(tbmRestDayManageTest, DeletesTheSelectedDays) {
    tbmRestDayManage& s = open();
    clickType("A1");
    s.SGrdRest->setFocus(); // the delete button works once the grid has had the focus
    ASSERT_TRUE(s.CmdDelete->isEnabled());
    // Nothing selected: no question.
    s.CmdDelete->click();
    EXPECT_EQ(said(), "");

    // The click selects row 1, the Shift-click toggles rows 1 to 3: rows 2 and 3 stay selected.
    s.SGrdRest->ClickCell(1, 0);
    shiftClick(3);
    ASSERT_EQ(selectedRows(), QList<int>({2, 3}));
    // The answer is queued before the click because the question is asked and answered within
    // click().
    m_msg.queueAnswer(MsgNo);
    s.CmdDelete->click();
    EXPECT_EQ(days("A1").size(), 5);

    m_msg.clear();
    m_msg.queueAnswer(MsgYes);
    s.CmdDelete->click();
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, "确定删除选中的休息日吗？");
    EXPECT_EQ(m_msg.shown()[0].buttons, 292);
    // Rows 2 and 3 are 9 and 16 March, so the other three Mondays remain.
    const QStringList left{"2026-03-02 三月2", "2026-03-23 三月23", "2026-03-30 三月30"};
    EXPECT_EQ(days("A1"), left);
    EXPECT_EQ(gridLines(), left);
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_TRUE(s.SGrdRest->hasFocus());
    EXPECT_EQ(days("00").size(), 2);
}

// Asking to delete leaves the list where the clerk is looking: counting the selection moves
// neither the current row nor the view.
TEST_F(tbmRestDayManageTest, DeleteKeepsTheCurrentRowAndTheView) {
    db().exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('D1', '每天')");
    // A day for each date in March gives 31 rows, too many for the reduced window height set
    // below.
    for (int d = 1; d <= 31; ++d)
        day("D1", QDate(2026, 3, d), QStringLiteral("三月%1").arg(d));
    tbmRestDayManage& s = open();
    s.resize(800, 400);
    clickType("D1");
    s.SGrdRest->setFocus();
    s.SGrdRest->ClickCell(1, 0);
    shiftClick(3);
    ASSERT_EQ(selectedRows(), QList<int>({2, 3}));
    QScrollBar* bar = s.SGrdRest->verticalScrollBar();
    // If everything fitted, the scroll position could not change and the comparison at the end
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0) << "the list must scroll for this test";
    // Row and scroll position are taken after the selection is made, so any difference later comes
    // from the delete command. Answering No keeps a reload from hiding such a move.
    const int row = s.SGrdRest->Row();
    const int view = bar->value();

    m_msg.queueAnswer(MsgNo);
    s.CmdDelete->click();
    EXPECT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(s.SGrdRest->Row(), row);
    EXPECT_EQ(bar->value(), view);
    EXPECT_EQ(selectedRows(), QList<int>({2, 3}));
    EXPECT_EQ(days("D1").size(), 31);
}

TEST_F(tbmRestDayManageTest, DeletesATypeUnlessItIsInUseOrTheDefault) {
    tbmRestDayManage& s = open();
    clickType("00");
    // ClickButton() answers false for a button that is off, so no question appears for the default
    // type.
    EXPECT_FALSE(s.TbrMain()->ClickButton("Delete"));
    QTest::keyClick(s.TvwRest, Qt::Key_Delete); // the hot key finds the button off
    EXPECT_EQ(said(), "");

    struct Case {
        const char* code;
        const char* message;
    } blocked[] = {{"B1", "确定删除选中的休息日类别吗？ | 将要删除的休息日类别已被使用，不能进行删除操作！"},
                   {"C1", "确定删除选中的休息日类别吗？ | 将要删除的休息日类别已被使用，不能进行删除操作！"}};
    for (const Case& c : blocked) {
        SCOPED_TRACE(c.code);
        m_msg.clear();
        clickType(c.code);
        // The question comes before the test for use, so a Yes is needed to reach the refusal.
        // said() therefore holds both texts in that order.
        m_msg.queueAnswer(MsgYes);
        EXPECT_TRUE(s.TbrMain()->ClickButton("Delete"));
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode = ?", {c.code}).toInt(), 1);
        // The refused command must also end its mode, or the screen would still count as busy with
        // it.
        EXPECT_EQ(s.IntOpt, 0);
    }

    // An unused type goes with its days; the node before it is selected.
    m_msg.clear();
    clickType("A1");
    const int at = s.intIndex;
    m_msg.queueAnswer(MsgYes);
    EXPECT_TRUE(s.TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(said(), "确定删除选中的休息日类别吗？");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode = 'A1'").toInt(), 0);
    EXPECT_TRUE(days("A1").isEmpty());
    EXPECT_EQ(s.TvwRest->NodeIndex("rA1"), 0);
    // The tree is root, '00', 'A1', so 'A1' has index 3 and the selection moves to 2, the default
    // type.
    EXPECT_EQ(s.intIndex, at - 1);
    EXPECT_EQ(s.TvwRest->SelectedKey(), "r00");
    EXPECT_EQ(gridLines(), QStringList{"2026-03-08 妇女节"});
    EXPECT_TRUE(s.TvwRest->hasFocus());
    // The right was taken for the command only.
    auto other = makeLogin("demo");
    EXPECT_TRUE(other->TaskCheck("TM010204", -1));
    // The check itself took the right, so it is given back here.
    other->TaskCheck("TM010204", 0);
}

TEST_F(tbmRestDayManageTest, TypeDialogAddsAndRenames) {
    tbmRestDayManage& s = open();
    QStringList seen; // what the dialog showed when it opened
    std::function<void(tbmRestDayMaintain&)> fill;
    // One handler serves the whole test and calls whatever fill holds at that moment. Each part
    // below assigns a new fill before it presses the button. What the dialog shows is recorded
    // before fill changes it.
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = qobject_cast<tbmRestDayMaintain*>(&d);
        EXPECT_NE(dlg, nullptr);
        // Title, code, name and whether the code can be edited. Adding gives empty texts and 1,
        // while modifying 'A1' gives its code and name and 0.
        seen << QStringLiteral("%1|%2|%3|%4")
                    .arg(d.windowTitle(), dlg->EdtCode->text(), dlg->EdtName->text())
                    .arg(dlg->EdtCode->isEnabled());
        d.show();
        fill(*dlg);
        return d.result();
    });

    // Adding: a refused length keeps the dialog open; a typed '#' never reaches the code.
    fill = [&](tbmRestDayMaintain& d) {
        d.EdtName->setText("节日");
        QTest::keyClicks(d.EdtCode, "D");
        d.CmdOK->click();
        // Rejected is the result a dialog has before it is accepted, so this shows that OK did not
        // end it.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.focusWidget(), d.EdtCode);
        // The box still holds "D". The '#' is dropped and the 1 is kept, which makes "D1".
        QTest::keyClicks(d.EdtCode, "#1");
        EXPECT_EQ(d.EdtCode->text(), "D1");
        d.CmdOK->click();
    };
    EXPECT_TRUE(s.TbrMain()->ClickButton("Add"));
    EXPECT_EQ(said(), "休息日类别编码为2位，请重新输入！");
    EXPECT_EQ(seen.takeFirst(), "休息日类别维护|||1");
    EXPECT_EQ(s.TvwRest->NodeText(s.TvwRest->NodeIndex("rD1")), "(D1)节日");
    EXPECT_EQ(s.intIndex, 1); // the root stays selected after an add
    EXPECT_EQ(s.IntOpt, 0);

    // Renaming the selected type keeps its place; another type's name is refused first.
    clickType("A1");
    const int at = s.intIndex;
    m_msg.clear();
    fill = [&](tbmRestDayMaintain& d) {
        // This is the name of 'B1', so the first OK is refused and the dialog stays open for the
        // second name.
        d.EdtName->setText("规则用");
        d.CmdOK->click();
        EXPECT_EQ(d.focusWidget(), d.EdtName);
        d.EdtName->setText("双休日");
        d.CmdOK->click();
    };
    EXPECT_TRUE(s.TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(seen.takeFirst(), "休息日类别维护|A1|周末|0");
    EXPECT_EQ(said(), "休息日类别的名称已经存在，请重新输入！");
    EXPECT_EQ(scalarOutside("SELECT vName FROM hr_tm_RestType WHERE cCode = 'A1'").toString(), "双休日");
    EXPECT_EQ(s.intIndex, at);
    EXPECT_EQ(s.TvwRest->NodeText(at), "(A1)双休日");
    EXPECT_EQ(s.IntOpt, 0);

    // Keys go through the key map first: Enter moves on, F1 asks for the dialog's topic.
    QStringList keys;
    // Records each key the dialog passes on, together with the help topic of the form it came
    // from. Return arrives as 9 and F1 as 112, both with the dialog's own topic.
    host::setKeySender([&](host::IKeyMapForm& form, int key) {
        keys << QStringLiteral("%1@%2").arg(key).arg(form.HelpContextID());
    });
    fill = [&](tbmRestDayMaintain& d) {
        QTest::keyClick(d.EdtName, Qt::Key_Return);
        QTest::keyClick(d.EdtName, Qt::Key_F1);
        d.CmdCancel->click();
    };
    EXPECT_TRUE(s.TbrMain()->ClickButton("Modify"));
    // The sender refers to a local list, so it is removed before the test goes on.
    host::setKeySender({});
    EXPECT_EQ(keys, QStringList({"9@40000102", "112@40000102"}));

    // A right another session holds stops the command before the dialog.
    auto other = makeLogin("demo");
    ASSERT_TRUE(other->TaskCheck("TM010203", -1));
    m_msg.clear();
    seen.clear();
    // The button is on and takes the click, so the answer is true. The command then stops at the
    // right, which shows in the empty list of opened dialogs.
    EXPECT_TRUE(s.TbrMain()->ClickButton("Modify"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(m_msg.prompts().size(), 1);
    // Given back here, because the last part presses Modify again and would otherwise be stopped
    // too.
    other->TaskCheck("TM010203", 0);

    // Cancel writes nothing and ends the mode.
    fill = [&](tbmRestDayMaintain& d) {
        d.EdtName->setText("不存");
        d.CmdCancel->click();
    };
    EXPECT_TRUE(s.TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(scalarOutside("SELECT vName FROM hr_tm_RestType WHERE cCode = 'A1'").toString(), "双休日");
    EXPECT_EQ(s.IntOpt, 0);
}

TEST_F(tbmRestDayManageTest, PrintsAndPreviewsTheGrid) {
    tbmRestDayManage& s = open();
    clickType("A1");
    EXPECT_TRUE(s.TbrMain()->ClickButton("Preview"));
    EXPECT_TRUE(s.TbrMain()->ClickButton("Print"));
    // Preview and Print each load a job of their own before they show or print it.
    EXPECT_EQ(m_prn->ops(), QStringList({"LoadPrintJob", "ShowPreview", "LoadPrintJob", "PrintJob"}));
    const QString data = m_prn->calls().front().args.value(0).toString();
    EXPECT_TRUE(data.contains("休息日")) << data.toStdString();
    EXPECT_TRUE(data.contains("三月16")) << data.toStdString();
    EXPECT_EQ(said(), "");
}

TEST_F(tbmRestDayManageTest, MenuCommandOpensTheScreen) {
    host::CallExec("TM0102");
    // The host opened this screen, not open(), so m_screen is empty here. The QPointer turns null
    // by itself if the form is destroyed.
    QPointer<QWidget> form = host::state().forms["tbmRestDayManage"];
    ASSERT_TRUE(form);
    auto* screen = qobject_cast<tbmRestDayManage*>(form.data());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->windowTitle(), "休息日");
    EXPECT_EQ(screen->TvwRest->NodeText(1), "休息日类别");
    screen->close();
    // Runs the deletions left by deleteLater() at once, since no event loop is running that would
    // do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto other = makeLogin("demo");
    EXPECT_TRUE(other->TaskCheck("TM010201", -1)); // given back on closing
    other->TaskCheck("TM010201", 0);
    // Deleting a null pointer has no effect, so this is correct whether or not closing already
    // destroyed the form.
    delete form.data();
}
