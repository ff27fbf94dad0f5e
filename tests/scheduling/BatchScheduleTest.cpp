/*
 * Checks batch scheduling, where one row of shifts is laid over a whole period for all selected
 * persons. The dialog is first tested on its own: its grid, its shift list and the ways to pick a
 * block of days. It is then run from the team screen, with the day rows read back from the
 * database. For those runs a handler fills the grid, presses OK and keeps the grid size and the
 * outcome in the fixture for the test to check. The handler and the message answers must be in
 * place before the run starts.
 */
#include "scheduling/BatchSchedule.h"
#include "host/PersonPanel.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "platform/services/PrintControl.h"
#include "scheduling/BatchScheduleDialog.h"
#include "scheduling/BlockGestures.h"
#include "scheduling/ScheduleTestDates.h"
#include "scheduling/ShiftDropDown.h"
#include "scheduling/tbmTeamManage.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QPushButton>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;

namespace {

TEST(BatchSchedule, ColumnWidth) {
    // The expected widths follow from taking 360 off the grid width and dividing by the columns:
    // (31360 - 360) / 10 = 3100 and (5000 - 360) / 2 = 2320. Zero columns must give 1000 instead
    // of a division by zero.
    struct Case {
        int gridWidth, columns, width;
    } cases[] = {{31360, 10, 3100}, {31360, 31, 1000}, {5000, 2, 2320}, {360, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gridWidth);
        EXPECT_EQ(FitColumnWidth(c.gridWidth, c.columns), c.width);
    }
}

// March 2026 (the login period) is the one period; rest-day type 01 rests on 4 and 5 March,
// type 02 on 6 March. A1 (department 01) and B1 (department 02) are in service and have an old
// row on 3 March, A1 one on 1 April outside the period. Shift 04 runs from 06:00 to 10:00 next day.
class BatchScheduleFixture : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1), ('02', "
               "'质检部', 1)");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '3', "
               "?, ?, 0)",
               {bindDate(d(3, 1)), bindDate(d(3, 31))});
        c.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('01', '双休'), ('02', '单休')");
        c.exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate) VALUES ('01', ?), ('01', ?), ('02', ?)",
               {bindDate(d(3, 4)), bindDate(d(3, 5)), bindDate(d(3, 6))});
        // Both shifts have bdisplayflag set, which the list test relies on: two shifts and the
        // clearing entry make up its minimum of three.
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, dStartCTime, bStartOver, dEndCTime, "
               "bEndOver, "
               "bdisplayflag) VALUES ('01', '白班', '07:00:00', 0, '19:00:00', 0, '1'), "
               "('04', '长班', '06:00:00', 0, '10:00:00', 1, '1')");
        std::vector<QVariantList> rows;
        // The department follows from the first letter of the code, so A1 and B1 differ in it and
        // the department stored with their new rows can be checked.
        for (const char* code : {"A1", "B1"})
            rows.push_back(
                {code, QStringLiteral("员工") + code, code[0] == 'A' ? "01" : "02", "101", 1, 1, "00"});
        platform::BatchWriter::write(
            c, "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm", "rtbmRule"},
            rows);
        // These rows have no department and no manual mark, unlike the rows a batch run writes, so
        // rowsOf() shows which rows are old.
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
               "('A1', '员工A1', ?, '01', 0), ('B1', '员工B1', ?, '01', 0), ('A1', '员工A1', ?, '01', 0)",
               {bindDate(d(3, 3)), bindDate(d(3, 3)), bindDate(d(4, 1))});
    }
    // The handler set by answer() captures the fixture, so it must be removed before the fixture
    // is gone.
    void TearDown() override {
        m_screen.reset();
        platform::DialogService::clearHandler();
        KorvaFixture::TearDown();
    }
    // "day:code:manual:dept:p1Start-hour" of the person's rows, in date order.
    QString rowsOf(const QString& person) {
        QStringList out;
        const auto rs =
            db().query("SELECT dDutyDate, cDutyCode, bManual, cDepCode, p1Start FROM hr_tm_DayResult "
                       "WHERE cPsn_Num = ? ORDER BY dDutyDate",
                       {person});
        // The month is not printed, so rows of 1 March and 1 April both start with 1 and only
        // their order tells them apart. The old row of 1 April reads 1:01:0::- with an empty
        // department and a dash for a p1Start that is not a valid time.
        for (const QVariantList& r : rs.rows()) {
            const QDateTime p1 = platform::dateTimeFromDb(r[4]);
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(platform::dateFromDb(r[0]).day())
                       .arg(r[1].toString().trimmed())
                       .arg(r[2].toInt())
                       .arg(r[3].toString().trimmed())
                       .arg(p1.isValid() ? QString::number(p1.time().hour()) : QStringLiteral("-"));
        }
        return out.join(' ');
    }
    tbmTeamManage& openAll() {
        m_screen = std::make_unique<tbmTeamManage>();
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        m_screen->show();
        m_screen->persons()->chooseMode(host::PersonMode::All);
        m_screen->persons()->cmdSelAll->click();
        m_msg.clear();
        return *m_screen;
    }
    // Answers the dialog: shift names by day of March, then OK (a refusal leaves it open).
    void answer(std::vector<std::pair<int, const char*>> days) {
        // The days are copied because the handler runs after answer() has returned. The period
        // starts on the 1st and column 0 holds the row label, so the day of the month is also the
        // column number. blnOkPress is read right after the click and tells an accepted OK from a
        // refused one.
        platform::DialogService::setHandler([days, this](QDialog& dlg) {
            auto& batch = dynamic_cast<tbmTeamBatchSet&>(dlg);
            m_grid = {batch.SGrdByManual->Rows(), batch.SGrdByManual->Cols()};
            for (const auto& [day, name] : days)
                batch.SGrdByManual->setTextMatrix(1, day, QString::fromUtf8(name));
            batch.cmdOk->click();
            m_okPress = batch.blnOkPress;
            return batch.result();
        });
    }
    void run() { ASSERT_TRUE(m_screen->TbrMain()->ClickButtonMenu("Arrange", "mnuBatch")); }

    std::unique_ptr<tbmTeamManage> m_screen;
    std::pair<int, int> m_grid;
    bool m_okPress = false;
};

TEST_F(BatchScheduleFixture, TheGridShowsThePeriodAndItsRestDays) {
    tbmTeamBatchSet dlg;
    auto* g = dlg.SGrdByManual;
    ASSERT_EQ(dlg.comPeriod->currentText(), "2026-3");
    EXPECT_EQ(dlg.comDayoffType->currentIndex(), 0);
    const int weekend = dlg.comDayoffType->findText("双休");
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it to make the dialog react.
    dlg.comDayoffType->setCurrentIndex(weekend);
    emit dlg.comDayoffType->activated(weekend);
    ASSERT_EQ(g->Rows(), 2);
    // One label column plus the 31 days of March.
    ASSERT_EQ(g->Cols(), 32);
    EXPECT_EQ(g->TextMatrix(0, 0), "批量排班");
    EXPECT_EQ(g->TextMatrix(1, 0), "所选人员");
    EXPECT_EQ(g->TextMatrix(0, 1), "2026/03/01");
    EXPECT_EQ(g->TextMatrix(0, 31), "2026/03/31");
    const QColor red(244, 1, 0);
    EXPECT_EQ(g->CellBackColor(0, 4), red);
    EXPECT_EQ(g->CellBackColor(0, 5), red);
    EXPECT_NE(g->CellBackColor(0, 6), red);
    // The list offers the displayed shifts and "清空"; a pick fills the block from column 1 on.
    ASSERT_GE(dlg.lstTeam->count(), 3);
    EXPECT_EQ(dlg.lstTeam->item(dlg.lstTeam->count() - 1)->text(), "清空");
    EXPECT_FALSE(dlg.lstTeam->findItems("长班", Qt::MatchExactly).isEmpty());
    // A pick goes into the current cell, so that is placed on 1 March first. The label in column 0
    // must survive the pick.
    g->setRow(1);
    g->setCol(1);
    dlg.lstTeam->pick("白班");
    EXPECT_EQ(g->TextMatrix(1, 0), "所选人员");
    EXPECT_EQ(g->TextMatrix(1, 1), "白班");
    dlg.lstTeam->pick("清空");
    EXPECT_EQ(g->TextMatrix(1, 1), "");
    // Fills the cell again after the clearing entry emptied it; otherwise the blank cell after the
    // rebuild would prove nothing.
    dlg.lstTeam->pick("白班");
    // Another rest-day type rebuilds the grid: the marks move and the entries are gone.
    const int single = dlg.comDayoffType->findText("单休");
    dlg.comDayoffType->setCurrentIndex(single);
    emit dlg.comDayoffType->activated(single);
    EXPECT_EQ(g->TextMatrix(1, 1), "");
    EXPECT_NE(g->CellBackColor(0, 4), red);
    EXPECT_EQ(g->CellBackColor(0, 6), red);
}

// The dialog is the same in both editions: however the block of days is picked, the entry fills
// every day of it and none beside it.
TEST_F(BatchScheduleFixture, EveryWayOfPickingABlockFillsItWholeInBothEditions) {
    for (const bool classic : {false, true}) {
        platform::setEdition(classic ? platform::Edition::Classic : platform::Edition::Korva);
        for (const test::BlockWayCase& w : test::kBlockWays) {
            SCOPED_TRACE(std::string(classic ? "classic, " : "KORVA, ") + w.name);
            // Each way of picking gets a new dialog, so no entry or selection carries over from
            // the one before.
            tbmTeamBatchSet dlg;
            dlg.resize(1280, 300);
            dlg.show();
            platform::DravikGrid& g = *dlg.SGrdByManual;
            // 8 to 12 March, picked from the right.
            test::pickBlock(g, w.way, 1, 12, 1, 8);
            // The right click lands on 10 March, inside the block, and must not shrink it to that
            // one cell: the expected text is 1/8 1/9 1/10 1/11 1/12. Searching from column 0 also
            // catches an entry that spills into the label column.
            test::dropDownPick(g, *dlg.lstTeam, 1, 10, "长班");
            EXPECT_EQ(test::cellsHolding(g, "长班", 1, 0), test::blockCells(1, 8, 1, 12));
        }
    }
    // This fixture's own TearDown does not reset the edition, so the test does it for those that
    // follow.
    platform::setEdition(platform::Edition::Korva);
}

TEST_F(BatchScheduleFixture, OkReplacesThePeriodAndSavesThoseWithoutConflict) {
    openAll();
    // B1's long shift of 28 February runs into a day shift on 1 March.
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES ('B1', "
              "'员工B1', ?, '04')",
              {bindDate(d(2, 28))});
    // B1's stored shift ends at 10:00 on 1 March and the new one starts at 07:00, so B1 has a
    // conflict on the first day and A1 has none.
    answer({{1, "白班"}, {4, "白班"}});
    m_msg.queueAnswer(platform::MsgYes); // overwrite
    m_msg.queueAnswer(platform::MsgYes); // save those without conflict
    run();
    EXPECT_EQ(m_grid, std::make_pair(2, 32));
    EXPECT_EQ(m_msg.prompts().value(0), "您排班的结果将会覆盖以前的排班数据，是否继续？");
    EXPECT_EQ(m_msg.prompts().value(1),
              "部分人员排班的班次时间有冲突，是否保存没有班次冲突的人员的排班？\r\n\r\n"
              "**班次冲突人员：员工B1");
    EXPECT_TRUE(m_okPress);
    // The rest day given a shift gets it; the old row of 3 April goes; May stays.
    EXPECT_EQ(rowsOf("A1"), "1:01:1:01:- 4:01:1:01:- 1:01:0::-");
    // B1 is skipped as a whole: 4 March is not written although it has no conflict, and the old
    // row of 3 March stays.
    EXPECT_EQ(rowsOf("B1"), "28:04:0::- 3:01:0::-");

    // Without a conflict every person gets the pattern; no shift at all clears the period.
    db().exec("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = 'B1'");
    // One Yes is queued, for the overwrite question, since nobody has a conflict once B1's
    // February row is gone. The new rows carry each person's own department, 01 for A1 and 02 for
    // B1.
    answer({{2, "长班"}});
    m_msg.clear();
    m_msg.queueAnswer(platform::MsgYes);
    run();
    EXPECT_EQ(rowsOf("A1"), "2:04:1:01:- 1:01:0::-");
    EXPECT_EQ(rowsOf("B1"), "2:04:1:02:-");
    // An empty pattern is still accepted by OK. The March rows go and nothing replaces them, so A1
    // keeps only the row of 1 April, outside the period.
    answer({});
    m_msg.queueAnswer(platform::MsgYes);
    run();
    EXPECT_TRUE(m_okPress);
    EXPECT_EQ(rowsOf("A1"), "1:01:0::-");
    EXPECT_EQ(rowsOf("B1"), "");
}

TEST_F(BatchScheduleFixture, RefusalsWriteNothing) {
    openAll();
    // The sealed case has Yes queued for the overwrite question, so its refusal comes from the
    // seal and not from the answer.
    struct Case {
        const char* name;
        bool seal;
        int answer;
        const char* message;
    } cases[] = {
        {"overwrite declined", false, platform::MsgNo, "您排班的结果将会覆盖以前的排班数据，是否继续？"},
        {"a sealed period", true, platform::MsgYes, "排班时间已经封存，无法排班！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seal is written both ways, so a case does not depend on the one before it.
        db().exec(c.seal ? "UPDATE hr_tm_Period SET bSeal = 1" : "UPDATE hr_tm_Period SET bSeal = 0");
        m_msg.clear();
        m_msg.queueAnswer(c.answer);
        answer({{1, "白班"}});
        run();
        EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
        EXPECT_FALSE(m_okPress);
        // Both old rows still lack the manual mark and the department, so they were left alone and
        // not deleted and written again.
        EXPECT_EQ(rowsOf("A1"), "3:01:0::- 1:01:0::-");
    }
}

} // namespace
