/*
 * Tests manual scheduling, where a clerk edits a grid of persons by days and saves it. The
 * ManualRules tests work on the data: grid() reads the period, a copy is edited, and save() passes
 * both, so that the writer can tell changed cells from untouched ones. The ManualScreen tests open
 * the real dialog from the workbench menu; a handler plays the clerk inside the menu click. Both
 * halves read the stored rows back with the helpers of the shared fixture. In the grid data cell 0
 * is the first of the month, while in the dialog's grid that day is column 3.
 */
#include "ClassicScheduleFixture.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DateBinding.h"
#include "platform/services/PrintControl.h"
#include "scheduling/BlockGestures.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/ManualScheduleDialog.h"
#include "scheduling/ScheduleStore.h"
#include "scheduling/ScheduleWriter.h"
#include "scheduling/ShiftDropDown.h"
#include "scheduling/tbmTeamManageClassic.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;
using korva::test::md;

namespace {

// P001 and P002 in the dialog, P003 outside it. P001 works 白班 on 2 March and has a row of a
// shift without class on 3 March; P002 works 白班 on 2 March.
class ManualRules : public test::ClassicScheduleFixture {
protected:
    void SetUp() override {
        ClassicScheduleFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_sel = std::make_unique<host::PersonSelection>(db(), host::tbmTeamManageClassicPersons());
        // The pattern lists P001 to P009; the loop then picks two of them by code, so it does not
        // depend on their position. P003 remains a person whom no save may touch.
        ASSERT_EQ(m_sel->listCodes("P00"), "");
        for (int i = 0; i < m_sel->count(); ++i)
            if (m_sel->persons()[size_t(i)].code == "P001" || m_sel->persons()[size_t(i)].code == "P002")
                m_sel->click(i);
        ASSERT_EQ(m_sel->writeSelectedPersons(), "");
        LoadDayResultDefaults(db());
    }
    // The selection drops its work tables through the login's connection, which the base's
    // TearDown closes.
    void TearDown() override {
        m_sel.reset();
        ClassicScheduleFixture::TearDown();
    }
    // Puts the day rows back to one known state, so that a loop can start each case afresh. The
    // rows are inserted anew, so a primary key read earlier is no longer good. Periods, shifts and
    // overtime are left as the test has set them.
    void base() {
        db().exec("DELETE FROM hr_tm_DayResult");
        schedule("P001", md(3, 2), "01");
        schedule("P001", md(3, 3), "Z9");
        schedule("P002", md(3, 2), "01");
    }
    // The arguments after the person table are the period as year and month, and the rest-day type
    // whose dates come back in restDates.
    ManualGrid grid() { return ReadManualGrid(db(), m_sel->personTable(), "2026-3", "R1"); }
    // Turns a grid into the lookup save() needs: for a person's code, the cells as they were
    // shown.
    static QHash<QString, QStringList> stored(const ManualGrid& g) {
        QHash<QString, QStringList> out;
        for (const EditedRow& r : g.rows)
            out.insert(r.code, r.cells);
        return out;
    }
    // The shown grid supplies the date range and the old cells, the edited one the new cells. A
    // test therefore edits a copy and keeps the first grid as it was read.
    ManualOutcome save(const ManualGrid& shown, const ManualGrid& edited) {
        return SaveManualSchedule(db(), m_sel->personTable(), shown.begin, shown.end, edited.rows,
                                  stored(shown));
    }
    std::unique_ptr<host::PersonSelection> m_sel;
};

TEST_F(ManualRules, TheGridOfThePeriod) {
    base();
    const ManualGrid g = grid();
    EXPECT_EQ(g.begin, md(3, 1));
    EXPECT_EQ(g.end, md(3, 31));
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(g.rows[0].code, "P001");
    EXPECT_EQ(g.rows[0].deptCode, "01");
    EXPECT_EQ(g.deptNames.value(0), "生产部");
    // One cell for each day of March, so cells[1] is 2 March and cells[6] would be 7 March.
    ASSERT_EQ(g.rows[0].cells.size(), 31);
    EXPECT_EQ(g.rows[0].cells[1], "白班");
    EXPECT_EQ(g.rows[0].cells[2], ""); // a shift without class shows empty
    EXPECT_TRUE(g.restDates.contains(md(3, 7)));
}

TEST_F(ManualRules, WritersRefuseSealedDaysAndWriteNothing) {
    base();
    const ManualGrid shown = grid();
    ManualGrid edited = shown;
    // Cell 4 is 5 March, a day without a row, so a save that went through would show up as 3/5:02.
    edited.rows[0].cells[4] = "夜班";
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'"); // sealed while the dialog was open
    // The grid was read while March was open, so the writer has to look at the seal again when it
    // saves.
    EXPECT_EQ(save(shown, edited), ManualOutcome::Sealed);
    EXPECT_EQ(rowsOf("P001"), "3/2:01 3/3:Z9");

    // The planned writer's range reaches back into sealed February.
    db().exec("UPDATE hr_tm_Period SET bSeal = 0 WHERE cMonth = '3'");
    // The one planned row falls on open 2 March. The write is refused all the same, because the
    // check covers the whole range from 28 February, not just the days with a row.
    const PlannedWrite w = WritePlannedSchedule(db(), m_sel->personTable(), md(2, 28), md(3, 2),
                                                {{"P001", "n", "01", md(3, 2), "02", {}}});
    EXPECT_EQ(w.outcome, PlannedWrite::Sealed);
    EXPECT_EQ(rowsOf("P001"), "3/2:01 3/3:Z9");
    EXPECT_EQ(rowsOf("P002"), "3/2:01");
}

TEST_F(ManualRules, OnlyChangedCellsAreWritten) {
    // day counts from 1 and is turned into a cell index below. The last two fields are the stored
    // rows expected for P001 and P002 afterwards.
    struct Case {
        const char* name;
        const char* person;
        int day;
        const char* text;
        ManualOutcome outcome;
        const char* p001;
        const char* p002;
    } cases[] = {
        {"case and blanks are no change", "P001", 2, " 白班 ", ManualOutcome::Saved, "3/2:01 3/3:Z9",
         "3/2:01"},
        {"insert only", "P001", 5, "夜班", ManualOutcome::Saved, "3/2:01 3/3:Z9 3/5:02", "3/2:01"},
        {"delete only", "P002", 2, "", ManualOutcome::Saved, "3/2:01 3/3:Z9", ""},
        {"change", "P002", 2, "夜班", ManualOutcome::Saved, "3/2:01 3/3:Z9", "3/2:02"},
        {"a row without class is replaced, not doubled", "P001", 3, "白班", ManualOutcome::Saved,
         "3/2:01 3/3:01", "3/2:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base();
        // Read after base() because that inserts the rows anew. No case really changes P001 on 2
        // March; the first only adds blanks to the same name. Finding the key again after the save
        // proves that the row was not deleted and written a second time.
        const qint64 key =
            db().scalar("SELECT pk_hr_tm_DayResult FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' "
                        "AND dDutyDate = ?",
                        {bindDate(md(3, 2))})
                .toLongLong();
        const ManualGrid shown = grid();
        ManualGrid edited = shown;
        // Row 0 is P001 and row 1 is P002, as the grid is read in order of the codes.
        edited.rows[c.person == QLatin1String("P001") ? 0 : 1].cells[c.day - 1] = QString::fromUtf8(c.text);
        EXPECT_EQ(save(shown, edited), c.outcome);
        EXPECT_EQ(rowsOf("P001"), c.p001);
        EXPECT_EQ(rowsOf("P002"), c.p002);
        // The untouched row stays the row it was.
        EXPECT_EQ(
            db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE pk_hr_tm_DayResult = ?", {key}).toInt(),
            1);
    }
    // An inserted row is manual with its shift's times.
    base();
    // The second grid is a copy of the first, which works because the declarations in one line are
    // initialized from left to right.
    ManualGrid shown = grid(), edited = shown;
    edited.rows[0].cells[4] = "白班";
    ASSERT_EQ(save(shown, edited), ManualOutcome::Saved);
    const auto rs =
        db().query("SELECT bManual, p1Start, p1End, cPsn_Name, cDepCode FROM hr_tm_DayResult WHERE "
                   "cPsn_Num = 'P001' AND dDutyDate = ?",
                   {bindDate(md(3, 5))});
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.at(0, 0).toInt(), 1);
    // The shift's time of day is stored joined with the date of the cell: 07:00 becomes 5 March
    // 07:00.
    EXPECT_EQ(platform::dateTimeFromDb(rs.at(0, 1)), korva::platform::wallClock(md(3, 5), QTime(7, 0)));
    EXPECT_EQ(platform::dateTimeFromDb(rs.at(0, 2)), korva::platform::wallClock(md(3, 5), QTime(19, 0)));
    // Name and department are filled in by the writer; the edited cell held no more than the
    // shift's name.
    EXPECT_EQ(rs.at(0, 3).toString(), "员工1");
    EXPECT_EQ(rs.at(0, 4).toString().trimmed(), "01");
}

TEST_F(ManualRules, AnOverlapFailsTheWholeSaveAndAllBlankDeletes) {
    base();
    ManualGrid shown = grid(), edited = shown;
    edited.rows[1].cells[1] = "夜班"; // P002: a change that would be fine alone
    edited.rows[0].cells[9] = "夜班"; // P001: 20:00-23:00 on 10 March
    // The night shift now runs from 20:00 on 10 March to 07:00 on 11 March. The grid was read
    // earlier, but it holds shift names and not times, so it still fits.
    nightUntilNextDay("07:00:00");
    edited.rows[0].cells[10] = "白班"; // 07:00 on 11 March touches the night's end
    // The night's end and the day's start are both 07:00. Merely touching already counts as a
    // conflict.
    EXPECT_EQ(save(shown, edited), ManualOutcome::Conflict);
    EXPECT_EQ(rowsOf("P001"), "3/2:01 3/3:Z9");
    // P002's change is held back too: one person's conflict stops the save for both.
    EXPECT_EQ(rowsOf("P002"), "3/2:01");

    // Every cell empty: the deletes go through.
    edited = shown;
    // Starts again from the grid as shown, so the conflicting entries above are gone and the only
    // changes are cells turned empty.
    for (EditedRow& r : edited.rows)
        for (QString& cell : r.cells)
            cell.clear();
    // AllBlank is an outcome of its own, but it does not mean that nothing happened: the rows
    // behind the emptied cells are deleted.
    EXPECT_EQ(save(shown, edited), ManualOutcome::AllBlank);
    EXPECT_EQ(rowsOf("P001"), "3/3:Z9"); // shown empty, so never changed
    EXPECT_EQ(rowsOf("P002"), "");
}

TEST_F(ManualRules, PeriodTimesAreFilledForTheDialogsRowsOnly) {
    base();
    // Of these four rows only the first may get its times. P003 is not in the person table, 1
    // April is outside the period, and the rest shift has no periods to take times from.
    schedule("P001", md(3, 20), "01");
    schedule("P003", md(3, 20), "01");
    schedule("P001", md(4, 1), "01");
    schedule("P002", md(3, 21), "_A");
    ManualGrid shown = grid(), edited = shown;
    // An ordinary change on another day, so the save has something to write. The times of 20 March
    // are filled in along with it, although that cell was not edited.
    edited.rows[0].cells[4] = "白班";
    ASSERT_EQ(save(shown, edited), ManualOutcome::Saved);
    // A column that is still NULL comes back as an invalid date-time, which the last three checks
    // look for.
    auto p1 = [this](const char* person, const QDate& date) {
        return platform::dateTimeFromDb(
            db().scalar("SELECT p1Start FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?",
                        {person, bindDate(date)}));
    };
    EXPECT_EQ(p1("P001", md(3, 20)), korva::platform::wallClock(md(3, 20), QTime(7, 0)));
    EXPECT_FALSE(p1("P003", md(3, 20)).isValid());
    EXPECT_FALSE(p1("P001", md(4, 1)).isValid());
    EXPECT_FALSE(p1("P002", md(3, 21)).isValid());
}

TEST_F(ManualRules, TheFirstPersonWhoseShiftsMeetOvertimeStops) {
    base();
    // Ends an hour after 白班, so the two share 18:00 to 19:00.
    overtime("P002", md(3, 6), "18:00:00", "20:00:00");
    // Begins at 19:00, exactly when 白班 ends, to test the touching case.
    overtime("P001", md(3, 8), "19:00:00", "21:00:00");
    // An arrangement's period counts whatever the result's compute type.
    db().exec("INSERT INTO hr_tm_OverTime (vOverTimeName, dJbDate) VALUES ('周末加班', ?)",
              {bindDate(md(3, 9))});
    // The code is read back because the insert did not supply it. No filter is needed with a
    // single arrangement on file.
    const QVariant arrangement = db().scalar("SELECT uOverTimeCode FROM hr_tm_OverTime");
    db().exec("INSERT INTO hr_tm_OverTimePeriod (uOverTimeCode, iOrder, dDutyTime, bOverDate, dOffTime, "
              "bOverDate2, "
              "dBeginTime, dEndTime) VALUES (?, 1, '10:00:00', 0, '12:00:00', 0, '10:00:00', '12:00:00')",
              {arrangement});
    // This result has no times of its own. Its period of 10:00 to 12:00 can be reached only
    // through the arrangement's code, and it lies within 白班.
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, uOverTimeCode) VALUES "
              "('P002', ?, 1, ?)",
              {bindDate(md(3, 9)), arrangement});
    // row 0 is P001 and row 1 is P002, and day is the day of March. An empty message means that no
    // conflict is expected.
    struct Case {
        const char* name;
        int row, day;
        const char* shift;
        const char* message;
    } cases[] = {
        {"no shift on the overtime's days", 0, 5, "白班", ""},
        {"the rest shift never meets overtime", 1, 6, "排休", ""},
        {"a window touching the overtime's begin", 0, 8, "白班",
         "员工1在2026-03-08有冲突的加班信息，请确认！"},
        {"an arrangement's period", 1, 9, "白班", "员工2在2026-03-09有冲突的加班信息，请确认！"},
    };
    // Read once and copied for each case. The check takes the edited cells directly and nothing is
    // saved, so the cases cannot affect one another.
    const std::vector<EditedRow> rows = grid().rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EditedRow> edited = rows;
        edited[size_t(c.row)].cells[c.day - 1] = QString::fromUtf8(c.shift);
        EXPECT_EQ(ManualOvertimeMessage(db(), m_sel->personTable(), edited, md(3, 1), md(3, 31)),
                  QString::fromUtf8(c.message));
    }
    // Both conflict: the first person's message.
    std::vector<EditedRow> both = rows;
    // P002's conflict on 6 March is earlier than P001's on 8 March, yet P001 is reported. The
    // order of persons decides, not the date.
    both[0].cells[7] = "白班";
    both[1].cells[5] = "白班";
    EXPECT_EQ(ManualOvertimeMessage(db(), m_sel->personTable(), both, md(3, 1), md(3, 31)),
              "员工1在2026-03-08有冲突的加班信息，请确认！");
}

// ---- the dialog from the workbench --------------------------------------------------------------

class ManualScreen : public test::ClassicScheduleFixture {
protected:
    // The screen is destroyed first, while the database its person selection uses is still open.
    void TearDown() override {
        m_screen.reset();
        ClassicScheduleFixture::TearDown();
    }
    // Ticks all persons and selects from the top until the wanted number is reached. P040, who is
    // not in service, is passed over unless more than 39 are asked for. Messages from these steps
    // are cleared, so a test sees just those of its own actions.
    tbmTeamManageClassic& open(int selected) {
        m_screen = std::make_unique<tbmTeamManageClassic>();
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        m_screen->show();
        m_screen->persons()->chkAll->click();
        auto& sel = m_screen->persons()->selection();
        for (int i = 0; i < sel.count() && sel.selectedCount() < selected; ++i)
            if (sel.persons()[size_t(i)].code != "P040" || selected > 39)
                sel.click(i);
        m_msg.clear();
        return *m_screen;
    }
    // Returns after the dialog handler has finished, so a test can check stored rows straight
    // away.
    void run() { ASSERT_TRUE(m_screen->TbrMain()->ClickButtonMenu("Arrange", "mnuManual")); }
    std::unique_ptr<tbmTeamManageClassic> m_screen;
};

// Scrolling may move the cells, so a position holds only until the next scroll. The callers
// therefore ask for it anew for each click.
QPoint cellPos(platform::DravikGrid& g, int r, int c) {
    g.scrollTo(g.model()->index(r, c));
    return g.visualRect(g.model()->index(r, c)).center();
}

TEST_F(ManualScreen, TwentyPersonsAtMost) {
    int opened = 0;
    platform::DialogService::setHandler([&opened](QDialog& dlg) {
        ++opened;
        auto& manual = dynamic_cast<tbmTeamManualSet&>(dlg);
        // Twenty persons and the heading row.
        EXPECT_EQ(manual.SGrdByManual->Rows(), 21);
        manual.cmdCancel->click();
        return dlg.result();
    });
    open(21);
    run();
    EXPECT_EQ(m_msg.lastPrompt(), "选择排班人员超过了20个，请控制在20范围内！");
    // The limit is checked before the dialog is made, so the handler has not run.
    EXPECT_EQ(opened, 0);
    // With nobody selected the refusal has a text of its own.
    m_screen->persons()->selection().clearSelection();
    run();
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择排班人员！");
    // Assigning a new screen would create it while the old one still lived, so the old one is
    // dropped first.
    m_screen.reset();
    open(20);
    run();
    EXPECT_EQ(opened, 1);
}

TEST_F(ManualScreen, ShiftsPickedFromTheDropDownAreSavedAndListed) {
    schedule("P001", md(3, 2), "01");
    overtime("P001", md(3, 12), "08:00:00", "09:00:00");
    auto& s = open(1);
    s.optPeriod->click();
    // Both run() calls below use the same handler; this counter tells the refused first visit from
    // the second.
    int round = 0;
    platform::DialogService::setHandler([this, &round](QDialog& dlg) {
        auto& manual = dynamic_cast<tbmTeamManualSet&>(dlg);
        platform::DravikGrid& g = *manual.SGrdByManual;
        dlg.resize(1280, 600);
        dlg.show();
        // Another rest-day type marks its days; the grid is built again.
        manual.comDayoffType->setCurrentIndex(manual.comDayoffType->findText("周末"));
        // Setting the index from code does not send activated(), which Qt reserves for a choice by
        // the user, so the test sends it itself.
        emit manual.comDayoffType->activated(manual.comDayoffType->currentIndex());
        // The first three columns describe the person. Day n of March is column 3 + n - 1, which
        // is why 3 + 6 is 7 March and 3 + 11 is 12 March.
        EXPECT_EQ(g.TextMatrix(0, 3), "2026/03/01");
        EXPECT_EQ(g.TextMatrix(1, 2), "员工1");
        EXPECT_EQ(g.TextMatrix(1, 4), "白班");
        EXPECT_EQ(g.CellBackColor(0, 3 + 6), QColor(244, 1, 0)); // 7 March rests
        // A right click drops the shifts down; the entry fills the current cell.
        auto pick = [&](int c, const QString& entry) {
            // The left click makes the cell current, and the right click opens the list for it.
            // Without the first click the entry could land in the cell picked before.
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellPos(g, 1, c));
            QTest::mouseClick(g.viewport(), Qt::RightButton, {}, cellPos(g, 1, c));
            ShiftDropDown* list = manual.lstTeam;
            EXPECT_TRUE(list->isVisible());
            const auto items = list->findItems(entry, Qt::MatchExactly);
            EXPECT_EQ(items.size(), 1);
            // EXPECT lets the test run on after a failure, so front() needs its own guard against
            // an empty list.
            if (!items.isEmpty())
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(items.front()).center());
        };
        pick(3 + 11, "白班"); // 12 March meets the overtime
        if (round++ == 0) {
            // The overtime from 08:00 to 09:00 lies within 白班. OK is refused and the dialog stays
            // open with the edits, so it has to be cancelled for run() to return.
            manual.cmdOk->click();
            EXPECT_EQ(m_msg.lastPrompt(), "员工1在2026-03-12有冲突的加班信息，请确认！");
            EXPECT_TRUE(dlg.isVisible());
            manual.cmdCancel->click();
            return dlg.result();
        }
        // 清空 empties a cell. On 12 March it removes the conflict just entered; on 2 March it
        // removes the stored shift. Only 夜班 on 5 March is left to be saved.
        pick(3 + 11, "清空");
        pick(3 + 4, "夜班");
        pick(3 + 1, "清空");
        manual.cmdOk->click();
        EXPECT_TRUE(manual.blnOkPress);
        return dlg.result();
    });
    run();
    // The cancelled visit stored nothing, not even the entry for 12 March.
    EXPECT_EQ(rowsOf("P001"), "3/2:01");
    run();
    EXPECT_EQ(rowsOf("P001"), "3/5:02");
    // The list shows the persons' rows again.
    ASSERT_EQ(s.SGrdTeamShow->Rows(), 2);
    // The workbench has listed the new row without a click on cmdShow.
    EXPECT_EQ(s.SGrdTeamShow->TextMatrix(1, 5), "夜班");
    EXPECT_EQ(s.SGrdTeamShow->TextMatrix(1, 9), "是");
}

// However the clerk picks the block, the entry fills every cell of it and none beside it.
TEST_F(ManualScreen, EveryWayOfPickingABlockFillsItWhole) {
    auto& s = open(2);
    s.optPeriod->click();
    for (const test::BlockWayCase& w : test::kBlockWays) {
        SCOPED_TRACE(w.name);
        // Counts the openings. The checks inside the handler would be skipped without notice if
        // the dialog did not open.
        int shown = 0;
        platform::DialogService::setHandler([&w, &shown](QDialog& dlg) {
            auto& manual = dynamic_cast<tbmTeamManualSet&>(dlg);
            platform::DravikGrid& g = *manual.SGrdByManual;
            ++shown;
            dlg.resize(1280, 600);
            dlg.show();
            // Both persons from 10 to 14 March, picked from the bottom right corner: ten cells.
            test::pickBlock(g, w.way, 2, 3 + 14, 1, 3 + 10);
            // The entry is picked from a cell inside the block, row 1 and column 3 + 12, so the
            // right click must keep the block and not shrink it to that cell.
            test::dropDownPick(g, *manual.lstTeam, 1, 3 + 12, "夜班");
            // The two sets of cells must be equal, so a cell filled outside the block fails the
            // check as surely as one missed.
            EXPECT_EQ(test::cellsHolding(g, "夜班", 1, 3), test::blockCells(1, 3 + 10, 2, 3 + 14));
            // Cancelled so that the next way of picking starts from an empty grid again.
            manual.cmdCancel->click();
            return dlg.result();
        });
        run();
        EXPECT_EQ(shown, 1);
    }
    EXPECT_EQ(dayRows(), 0);
}

TEST_F(ManualScreen, ASealedPeriodOnlyTellsSo) {
    // Has no filter, so it seals March along with February.
    db().exec("UPDATE hr_tm_Period SET bSeal = 1");
    open(1);
    platform::DialogService::setHandler([this](QDialog& dlg) {
        auto& manual = dynamic_cast<tbmTeamManualSet&>(dlg);
        // Written straight into the grid, as picking is tested elsewhere. Column 5 is 3 March.
        manual.SGrdByManual->setTextMatrix(1, 5, "白班");
        manual.cmdOk->click();
        // The dialog opens for a sealed period and can be edited. The refusal comes on OK, leaves
        // blnOkPress false and keeps the dialog open until it is cancelled.
        EXPECT_EQ(m_msg.lastPrompt(), "排班时间已经封存，无法排班！");
        EXPECT_FALSE(manual.blnOkPress);
        manual.cmdCancel->click();
        return dlg.result();
    });
    run();
    EXPECT_EQ(dayRows(), 0);
}

// The classic workbench as the menu opens it: one person's shift of a day changed through the real
// manual dialog; the list closed by its key leaves the cell alone, and Ok writes the change.
TEST_F(ManualScreen, OpenedFromTheMenuChangesAShiftThroughTheDialog) {
    schedule("P001", md(3, 2), "01");
    // Opens the workbench by its menu code. The form is then looked up by name in the host's
    // state, because the call does not hand it back.
    host::CallExec("TM0201");
    auto* opened = qobject_cast<tbmTeamManageClassic*>(host::state().forms["tbmTeamManage"].data());
    ASSERT_NE(opened, nullptr);
    // Takes ownership at once, so that TearDown destroys the screen if a later ASSERT ends the
    // test early.
    m_screen.reset(opened);
    opened->resize(1280, 800);
    opened->show();
    opened->persons()->chkAll->click();
    auto& sel = opened->persons()->selection();
    for (int i = 0; i < sel.count(); ++i)
        if (sel.persons()[size_t(i)].code == "P001")
            sel.click(i);
    ASSERT_EQ(sel.selectedCount(), 1);
    opened->optPeriod->click();
    int shown = 0;
    platform::DialogService::setHandler([&shown](QDialog& dlg) {
        // A pointer cast, so any other dialog is answered with 0 and not counted in shown.
        auto* manual = dynamic_cast<tbmTeamManualSet*>(&dlg);
        if (!manual)
            return 0;
        ++shown;
        platform::DravikGrid& g = *manual->SGrdByManual;
        dlg.resize(1280, 600);
        dlg.show();
        EXPECT_EQ(g.TextMatrix(1, 3 + 1), "白班");
        ShiftDropDown* list = manual->lstTeam;
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellPos(g, 1, 3 + 1));
        QTest::mouseClick(g.viewport(), Qt::RightButton, {}, cellPos(g, 1, 3 + 1));
        EXPECT_TRUE(list->isVisible());
        // Escape closes the list without choosing, and the cell must keep its shift.
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(g.TextMatrix(1, 3 + 1), "白班");
        // No left click is needed this time, since the cell is still the current one.
        QTest::mouseClick(g.viewport(), Qt::RightButton, {}, cellPos(g, 1, 3 + 1));
        const auto items = list->findItems("夜班", Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1);
        if (!items.isEmpty())
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
        EXPECT_EQ(g.TextMatrix(1, 3 + 1), "夜班");
        QTest::mouseClick(manual->cmdOk, Qt::LeftButton);
        EXPECT_TRUE(manual->blnOkPress);
        return dlg.result();
    });
    m_msg.clear();
    ASSERT_TRUE(opened->TbrMain()->ClickButtonMenu("Arrange", "mnuManual"));
    EXPECT_EQ(shown, 1);
    // Changing a stored shift in the manual dialog asks no overwrite question.
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(rowsOf("P001"), "3/2:02");
    // One row in all: the new shift has replaced the old one and does not stand beside it.
    EXPECT_EQ(dayRows(), 1);
    // Ownership is given up before close(), because the form's deletion is then left to Qt's event
    // queue and m_screen would delete it a second time.
    m_screen.release();
    opened->close();
    // Carries out the pending deletion now, while the fixture's database is still open, and not at
    // some later moment.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
