/*
 * Drives the cycle scheduling dialog, mostly along its whole path from the workbench's Arrange
 * menu to the stored rows. openAll() opens the workbench with the listed persons selected; run()
 * installs a handler that fills the segment list, sets the start date and presses OK, then fires
 * the menu entry. The handler runs inside that menu click, so answers to message boxes must be
 * queued before run(). Results are read back with rowsOf(), and m_okPress keeps what the dialog
 * reported. The last test uses the dialog without the workbench.
 */
#include "scheduling/CycleScheduleDialog.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "platform/services/PrintControl.h"
#include "scheduling/tbmTeamManage.h"
#include "support/KorvaFixture.h"
#include "scheduling/ScheduleTestDates.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <functional>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;

namespace {

// One segment as the clerk enters it: the shift by its name, not its code, and the days as text,
// so that entries such as "2.5", "0" or an empty box can be tried.
struct Seg {
    const char* shift;
    const char* days;
};

// A1 (department 01) and X1 (department 09, without a department row) are in service; A1 has
// an old row on 3 April. Shift 04 runs from 06:00 to 10:00 next day.
class CycleScheduleFixture : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // If the base failed fatally there may be no database to insert into.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1)");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '4', "
               "?, ?, 0)",
               {bindDate(d(4, 1)), bindDate(d(4, 30))});
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, dStartCTime, bStartOver, dEndCTime, "
               "bEndOver, "
               "bDisplayFlag) VALUES ('01', '白班', '07:00:00', 0, '19:00:00', 0, 1), "
               "('02', '中班', '12:00:00', 0, '20:00:00', 0, 1), ('04', '长班', '06:00:00', 0, '10:00:00', "
               "1, 1)");
        std::vector<QVariantList> rows = {{"A1", QStringLiteral("员工A1"), "01", "101", 1, 1, "00"},
                                          {"X1", QStringLiteral("员工X1"), "09", "101", 1, 1, "00"}};
        platform::BatchWriter::write(
            c, "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm", "rtbmRule"},
            rows);
        // The old row has no department, so rowsOf shows it as "3:01:0:" with nothing after the
        // last colon. Rows laid by the dialog end in "01", which tells the two apart.
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
               "('A1', '员工A1', ?, '01', 0)",
               {bindDate(d(4, 3))});
    }
    void TearDown() override {
        // The workbench goes before the base fixture does its cleanup, and the handler goes
        // because it holds this fixture's pointer.
        m_screen.reset();
        platform::DialogService::clearHandler();
        KorvaFixture::TearDown();
    }
    // "day:code:manual:dept" of the person's rows, in date order.
    std::string rowsOf(const QString& person) {
        // The month is not shown although the order follows the full date, so 3 April followed by
        // 1 May reads "3:... 1:...". A NULL bManual reads as 0.
        QStringList out;
        const auto rs = db().query("SELECT dDutyDate, cDutyCode, bManual, cDepCode FROM hr_tm_DayResult "
                                   "WHERE cPsn_Num = ? ORDER BY dDutyDate",
                                   {person});
        for (const QVariantList& r : rs.rows())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(platform::dateFromDb(r[0]).day())
                       .arg(r[1].toString().trimmed())
                       .arg(r[2].toInt())
                       .arg(r[3].toString().trimmed());
        return out.join(' ').toStdString();
    }
    void openAll() {
        m_screen = std::make_unique<tbmTeamManage>();
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        m_screen->show();
        m_screen->persons()->chooseMode(host::PersonMode::All);
        m_screen->persons()->cmdSelAll->click();
        // Drops messages from opening and selecting, so that prompt 0 is the first one of the run.
        m_msg.clear();
    }
    // Works through the widgets, so the day box applies its own check. A refused entry adds no
    // segment and the list simply stays shorter.
    static void add(tbmTeamSetByPeriod& dlg, const Seg& s) {
        dlg.comDuty->setCurrentText(QString::fromUtf8(s.shift));
        dlg.edtDays->setText(QString::fromUtf8(s.days));
        dlg.cmdAdd->click();
    }
    // Runs "轮转排班" with the list composed from `start`, then OK.
    void run(std::vector<Seg> list, QDate start) {
        // The list and the date are captured by copy because the handler stays installed after
        // run() returns. Casting to a reference throws if some other dialog turns up.
        platform::DialogService::setHandler([=, this](QDialog& dlg) {
            auto& cycle = dynamic_cast<tbmTeamSetByPeriod&>(dlg);
            for (const Seg& s : list)
                add(cycle, s);
            cycle.dtpStart->setValue(start);
            cycle.cmdOk->click(); // a refusal leaves it open: the run then ends as on Cancel
            // Read while the dialog still exists; the test can look at the copy after the menu
            // click is over.
            m_okPress = cycle.blnOkPress;
            return cycle.result();
        });
        ASSERT_TRUE(m_screen->TbrMain()->ClickButtonMenu("Arrange", "mnuCycle"));
    }
    std::unique_ptr<tbmTeamManage> m_screen;
    bool m_okPress = false;
};

TEST_F(CycleScheduleFixture, LaysTheListFromTheWorkbench) {
    openAll();
    m_msg.queueAnswer(platform::MsgYes); // overwrite A1's row of 3 April
    // The segments take 2+1+1+1+2+1 = 8 days, 1 to 8 April. Work falls on 1, 2, 4, 6 and 7. The
    // old row of 3 April meets a rest day, so it disappears and nothing takes its place.
    run({{"白班", "2"}, {"排休", "1"}, {"中班", "1"}, {"排休", "1"}, {"白班", "2.5"}, {"排休", "1"}},
        d(4, 1));
    EXPECT_EQ(m_msg.prompts().value(0), "您排班的结果将会覆盖以前的排班数据，是否继续？");
    EXPECT_FALSE(m_msg.prompts().contains("排班的班次时间有冲突，排班失败！"));
    EXPECT_TRUE(m_okPress);
    // 2.5 days round to 2; the rest days are cleared, the range ends with the last rest day.
    EXPECT_EQ(rowsOf("A1"), "1:01:1:01 2:01:1:01 4:02:1:01 6:01:1:01 7:01:1:01");
    EXPECT_EQ(rowsOf("X1"), ""); // the panel offers no person of an unknown department
}

TEST_F(CycleScheduleFixture, RefusalsWriteNothing) {
    openAll();
    // April is sealed and May is added open, so the start date decides which refusal a case meets:
    // 30 April is sealed, 1 May is not.
    db().exec("UPDATE hr_tm_Period SET bSeal = 1");
    db().exec(
        "INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '5', ?, ?, 0)",
        {bindDate(d(5, 1)), bindDate(d(5, 31))});
    // An empty message marks the case in which the overwrite question itself must be the last
    // prompt.
    struct Case {
        const char* name;
        std::vector<Seg> list;
        QDate start;
        int answer; // to the overwrite question, 0 when none is asked
        const char* message;
    } cases[] = {
        {"an empty list", {}, d(5, 1), 0, "没有排班！"},
        {"an empty or zero day box adds nothing",
         {{"白班", ""}, {"白班", "0"}, {"白班", "0.4"}},
         d(5, 1),
         0,
         "没有排班！"},
        {"100 days", {{"白班", "99"}, {"排休", "1"}}, d(5, 1), 0, "排班的总天数不能超过99！"},
        {"a sealed range", {{"白班", "1"}}, d(4, 30), 0, "排班时间已经封存，无法排班！"},
        {"no to the overwrite question", {{"白班", "1"}}, d(5, 1), platform::MsgNo, ""},
    };
    // This row on 1 May gives the last case something to overwrite. Without it no question would
    // be asked.
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
              "('A1', '员工A1', ?, '04', 0)",
              {bindDate(d(5, 1))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        if (c.answer)
            m_msg.queueAnswer(c.answer);
        run(c.list, c.start);
        EXPECT_FALSE(m_okPress);
        if (*c.message)
            EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
        else
            EXPECT_EQ(m_msg.lastPrompt(), "您排班的结果将会覆盖以前的排班数据，是否继续？");
        // The same two rows, 3 April and 1 May, must stand after each case, since the cases share
        // one database.
        EXPECT_EQ(rowsOf("A1"), "3:01:0: 1:04:0:");
    }
}

TEST_F(CycleScheduleFixture, AConflictRollsEverythingBack) {
    openAll();
    // A long shift the day before the range runs into the day shift of 1 April.
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES ('A1', "
              "'员工A1', ?, '04')",
              {bindDate(d(3, 31))});
    // The question concerns the old row of 3 April; the conflict is only reported after it is
    // answered with yes.
    m_msg.queueAnswer(platform::MsgYes);
    // Shift 04 of 31 March ends at 10:00 on 1 April and 白班 starts at 07:00, a clash of three
    // hours. The check must therefore look at the day before the range of 1 to 3 April.
    run({{"白班", "3"}}, d(4, 1));
    EXPECT_TRUE(m_msg.prompts().contains("排班的班次时间有冲突，排班失败！"));
    // The flag tells that the dialog accepted the list, not that rows were stored.
    EXPECT_TRUE(m_okPress);
    // The row of 3 April is back with its manual mark 0, although overwriting it was agreed to.
    EXPECT_EQ(rowsOf("A1"), "31:04:0: 3:01:0:");
}

TEST_F(CycleScheduleFixture, TheSegmentList) {
    tbmTeamSetByPeriod dlg;
    // The three shifts on file and the rest entry.
    EXPECT_EQ(dlg.comDuty->count(), 4);
    dlg.edtDays->setText("0.5");
    // The box corrects its own text as soon as it is set, before cmdAdd is pressed.
    EXPECT_EQ(dlg.edtDays->text(), "0");
    EXPECT_EQ(m_msg.lastPrompt(), "天数不能小于1!");
    // The same shift twice in a row stays two segments; the list does not merge them.
    for (const Seg& s : {Seg{"白班", "2"}, Seg{"白班", "2"}, Seg{"长班", "3"}})
        add(dlg, s);
    ASSERT_EQ(dlg.SGrdByPeriod->rowCount(), 3);
    EXPECT_EQ(dlg.SGrdByPeriod->item(2, 0)->text(), "04");
    EXPECT_EQ(dlg.SGrdByPeriod->item(2, 2)->text(), "3");
    dlg.cmdDel->click(); // nothing selected
    EXPECT_EQ(dlg.segments().size(), 3u);
    // Sends the grid's signal directly, so no window has to be shown. The column plays no part in
    // these checks.
    auto click = [&](int row) { emit dlg.SGrdByPeriod->cellClicked(row, 1); };
    click(1);
    click(1); // a second click clears the selection
    dlg.cmdDel->click();
    EXPECT_EQ(dlg.segments().size(), 3u);
    // Removes the first 白班. The second moves up to index 0 and 长班 to index 1.
    click(0);
    dlg.cmdDel->click();
    ASSERT_EQ(dlg.segments().size(), 2u);
    EXPECT_EQ(dlg.segments()[1].code, "04");
    // Clicking row 0 twice empties the list, because the remaining segment moves up after the
    // first deletion.
    for (int i = 0; i < 2; ++i) {
        click(0);
        dlg.cmdDel->click();
    }
    EXPECT_EQ(dlg.SGrdByPeriod->rowCount(), 0);
    EXPECT_FALSE(dlg.cmdDel->isEnabled());
}

} // namespace
