// The workbench's add command with the business entry dialog, as a clerk runs it.
#include "DealEntryFixture.h"
#include "business/tbmUDProcess.h"
#include "business/tbmUsualDeal.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PagedGrid.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace korva::test {
namespace {

using namespace korva::business;

// A test opens the workbench, picks a tab, installs a clerk with onDialog and then clicks Add or
// Modify. The handler runs inside that click, so the clerk and the queued answers have to be in
// place before it.
class UsualDealAddTest : public DealEntryFixture {
protected:
    // The screen goes first, while the handler and the fixture beneath it are still up. The
    // handler is held by DialogService, not by the test, and its clerk may refer to locals of the
    // finished test, so it is removed before a later test can call it.
    void TearDown() override {
        m_screen.reset();
        platform::DialogService::clearHandler();
        DealEntryFixture::TearDown();
    }
    // The reference points into m_screen and holds good until the next open or TearDown. The
    // period is looked up by its text, such as "2026-3"; a text the box does not list gives index
    // -1, which selects nothing instead of failing here.
    tbmUsualDeal& open(const char* period) {
        m_screen = std::make_unique<tbmUsualDeal>();
        m_screen->resize(1280, 800);
        m_screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
        auto& s = *m_screen;
        if (s.fraLeft->chkAll)
            s.fraLeft->chkAll->click();
        else
            s.fraLeft->chooseMode(host::PersonMode::All);
        s.fraLeft->cmdSelAll->click();
        s.scale->CmbPeriod->setCurrentIndex(s.scale->CmbPeriod->findText(QString::fromLatin1(period)));
        return s;
    }
    // Kinds count from 1 and tabs from 0: kind 4 clicks the tab at index 3.
    void clickTab(int kind) {
        QTabBar* bar = m_screen->TabDeal;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kind - 1).center());
    }
    // Answers the entry dialog with what a clerk does in it.
    void onDialog(std::function<void(tbmUDProcess&)> clerk) {
        // The clerk is copied into the handler, so a temporary lambda may be passed; what it
        // captures by reference must live until the click that opens the dialog returns. A dialog
        // of another class is answered as rejected.
        platform::DialogService::setHandler([clerk](QDialog& d) {
            auto* p = qobject_cast<tbmUDProcess*>(&d);
            if (!p)
                return int(QDialog::Rejected);
            // The handler takes the place of the modal run, so it shows the dialog itself, and it
            // waits for it to be active because typed keys and focus changes depend on that.
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            clerk(*p);
            // A clerk that presses nothing, or whose OK is refused, leaves the dialog open; it is
            // cancelled here, so the result is that of a closed dialog. The cancel half of the
            // vacation test relies on this.
            if (d.isVisible())
                p->cmdCancel->click();
            return d.result();
        });
    }
    static void setSpan(tbmUDProcess::SpanPage& p, QDate d, QTime b, QTime e) {
        p.bDate->setValue(d);
        p.bTime->setValue(b);
        p.eDate->setValue(d);
        p.eTime->setValue(e);
    }
    void shoot(QWidget& w, const char* name) {
        const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR");
        QCoreApplication::processEvents();
        if (!dir.isEmpty())
            w.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
    }
    std::unique_ptr<tbmUsualDeal> m_screen;
};

TEST_F(UsualDealAddTest, VacationIsWrittenAfterOkAndCancelWritesNothing) {
    auto& s = open("2026-3");
    clickTab(4);
    onDialog([](tbmUDProcess& d) { setSpan(d.H, QDate(2026, 4, 1), QTime(9, 0), QTime(17, 0)); });
    s.TbrMain()->ClickButton("Add");
    EXPECT_EQ(
        scalarOutside("SELECT count(*) FROM hr_tm_Vac WHERE dBeginDate = '2026-04-01 09:00:00'").toInt(), 0);

    // Nobody holds a quota: one question, answered Yes; 1 April is no working day in the
    // schedule, so the typed amount goes to every person.
    m_msg.queueAnswer(platform::MsgYes);
    onDialog([](tbmUDProcess& d) {
        setSpan(d.H, QDate(2026, 4, 1), QTime(9, 0), QTime(17, 0));
        d.H.amount->setText(QStringLiteral("1"));
        d.cmdOk->click();
    });
    s.TbrMain()->ClickButton("Add");
    EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("部分人员的休假时间大于剩余休假额度，是否保存？")});
    EXPECT_TRUE(s.udProcess.blnOkPress);
    EXPECT_EQ(scalarOutside(
                  "SELECT count(*) FROM hr_tm_Vac WHERE dBeginDate = '2026-04-01 09:00:00' AND nVacDays = 1")
                  .toInt(),
              3);

    // No person marked: refused before the dialog.
    s.fraLeft->cmdInvertSel->click();
    // Everyone was marked, so inverting leaves nobody. The flag would turn true if the entry
    // dialog still reached the handler.
    bool shown = false;
    onDialog([&](tbmUDProcess&) { shown = true; });
    m_msg.clear();
    s.TbrMain()->ClickButton("Add");
    EXPECT_FALSE(shown);
    EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("没有选择人员！")});
}

// The person box cannot be read: the clerk hears that, the box keeps what was typed (never an
// empty box, "nobody"), and OK reads it again rather than going on without persons.
TEST_F(UsualDealAddTest, APersonBoxThatCannotBeReadKeepsWhatWasTyped) {
    open("2026-3");
    clickTab(2);
    onDialog([&](tbmUDProcess& d) {
        setSpan(d.L, QDate(2026, 3, 20), QTime(9, 0), QTime(17, 0));
        // Renaming the table makes the reading itself fail, which is a different case from a name
        // that matches nobody.
        db().exec("ALTER TABLE hr_hi_person RENAME TO gone_away");
        d.L.name->setText(QStringLiteral("张三"));
        d.PersonBoxLeft(d.L);
        EXPECT_EQ(d.L.name->text(), QStringLiteral("张三"));
        d.cmdOk->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.L.name->text(), QStringLiteral("张三"));
        // Renamed back inside the clerk, before the handler cancels the dialog, which is still
        // open.
        db().exec("ALTER TABLE gone_away RENAME TO hr_hi_person");
    });
    const int before = scalarOutside("SELECT count(*) FROM hr_tm_Leave").toInt();
    m_msg.clear();
    m_screen->TbrMain()->ClickButton("Add");
    // Two equal prompts: one from leaving the box, one from OK reading it again.
    EXPECT_EQ(m_msg.prompts(), QStringList(2, QStringLiteral("参照人员错误，请重试！")));
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Leave").toInt(), before);
}

// The workbench as the menu opens it: a leave typed into the real entry dialog, date and time by
// their keys, then one person's leave modified through the same dialog.
TEST_F(UsualDealAddTest, OpenedFromTheMenuAddsAndModifiesALeaveByTypedTimes) {
    db().exec("DELETE FROM hr_tm_Leave WHERE dBeginDate < '2026-03-01'"); // sealed rows keep Modify off
    host::CallExec("TM0203");
    // This screen is made by the menu call and found among the host's forms, so m_screen stays
    // empty and the test has to close the screen itself.
    auto* s = qobject_cast<tbmUsualDeal*>(host::state().forms["tbmUsualDeal"].data());
    ASSERT_NE(s, nullptr);
    s->resize(1280, 800);
    if (s->fraLeft->chkAll)
        s->fraLeft->chkAll->click();
    else
        s->fraLeft->chooseMode(host::PersonMode::All);
    s->fraLeft->cmdSelAll->click();
    s->scale->CmbPeriod->setCurrentIndex(s->scale->CmbPeriod->findText("2026-3"));
    QTest::mouseClick(s->TabDeal, Qt::LeftButton, {}, s->TabDeal->tabRect(1).center());
    // The digits go in without separators: "20260303" becomes 2026-03-03 and "1130" becomes 11:30,
    // as the query after Add confirms.
    const auto type = [](QWidget* box, const char* keys) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, QString::fromLatin1(keys));
    };
    onDialog([&](tbmUDProcess& d) {
        type(d.L.bDate, "20260303");
        type(d.L.bTime, "0900");
        type(d.L.eDate, "20260303");
        type(d.L.eTime, "1130");
        shoot(d, "leave-typed.png");
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    });
    s->TbrMain()->ClickButton("Add");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    // P3'% is on leave that day already.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-03-03 09:00:00' AND "
                    "dEndDate = '2026-03-03 11:30:00' AND cPsn_Num IN ('P1', 'P2')"),
              2);

    platform::DravikGrid* g = s->SGrdLeave;
    // The column is found by its heading, the row by person code (column 1) and start time. 0
    // stands for not found, as row 0 is the heading row; the asserts stop the test before a wrong
    // row is marked.
    int startCol = 0;
    for (int c = 0; c < g->Cols(); ++c)
        if (g->TextMatrix(0, c) == QStringLiteral("开始时间"))
            startCol = c;
    ASSERT_GT(startCol, 0);
    int row = 0;
    for (int r = 1; r < g->Rows(); ++r)
        if (g->TextMatrix(r, 1) == "P2" && g->TextMatrix(r, startCol) == "09:00:00")
            row = r;
    ASSERT_GT(row, 0);
    g->SelectRow(row, true);
    ASSERT_TRUE(s->TbrMain()->isButtonEnabled("Modify"));
    onDialog([&](tbmUDProcess& d) {
        type(d.L.eTime, "1600");
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    });
    s->TbrMain()->ClickButton("Modify");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE cPsn_Num = 'P2' AND "
                    "dEndDate = '2026-03-03 16:00:00'"),
              1);
    // Two leaves ended at 11:30 after Add; one left means that modifying P2's leave did not touch
    // P1's.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE dEndDate = '2026-03-03 11:30:00'"), 1);
    shoot(*s, "usual-deal-after-modify.png");
    s->close();
    // Runs a deletion posted by the close now, instead of leaving it to events processed after the
    // fixture is torn down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The demo company of the portal: a clerk registers a leave for two scheduled persons typed by
// code, on a working day none of them has business on.
class DemoAddTest : public UsualDealAddTest {
protected:
    // Calls KorvaFixture's SetUp directly and passes over those of the fixtures between, so the
    // account is filled by fillDemoAccount and not by them. A fatal failure in the called SetUp
    // returns from that function alone, hence the check before going on.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        platform::DemoOptions opt;
        opt.scheduleMonth = 12;
        QString error;
        ASSERT_TRUE(platform::fillDemoAccount(db(), opt, &error)) << error.toStdString();
        m_msg.clear();
    }
};

TEST_F(DemoAddTest, LeaveForScheduledPersons) {
    // Anything begun before the 16th rules a person out, even if it ended long ago. That is
    // stricter than needed, but it cannot miss a record still running on the 15th. The order by
    // code makes the first two persons the same on each run.
    const platform::Recordset free = db().query(
        "SELECT d.cPsn_Num, p.cPsn_Name FROM hr_tm_DayResult d JOIN hr_hi_person p ON p.cPsn_Num = "
        "d.cPsn_Num "
        "WHERE d.dDutyDate = '2026-12-15' AND d.cDutyCode <> '_A' AND p.rCheckInFlag = 1 AND p.bTakeTm = 1 "
        "AND NOT EXISTS (SELECT 1 FROM hr_tm_Leave x WHERE x.cPsn_Num = d.cPsn_Num AND x.dBeginDate < "
        "'2026-12-16') "
        "AND NOT EXISTS (SELECT 1 FROM hr_tm_Errand x WHERE x.cPsn_Num = d.cPsn_Num AND x.dBeginDate < "
        "'2026-12-16') "
        "AND NOT EXISTS (SELECT 1 FROM hr_tm_Vac x WHERE x.cPsn_Num = d.cPsn_Num AND x.dBeginDate < "
        "'2026-12-16') "
        "AND NOT EXISTS (SELECT 1 FROM hr_tm_OverTimeToRest x WHERE x.cPsn_Num = d.cPsn_Num "
        "AND x.dBeginDate < '2026-12-16') ORDER BY d.cPsn_Num");
    ASSERT_GE(free.RecordCount(), 2);
    // The codes are joined with comma and blank, the names with a comma alone: the box has to take
    // the first form and put back the second.
    const QString codes = free.at(0, 0).toString() + QStringLiteral(", ") + free.at(1, 0).toString();
    const QString names = free.at(0, 1).toString() + QStringLiteral(",") + free.at(1, 1).toString();
    auto& s = open("2026-12");
    shoot(s, "workbench.png");
    clickTab(2);
    double shown = -1;
    onDialog([&](tbmUDProcess& d) {
        shoot(d, "leave-dialog.png");
        // Typed codes, parsed as the box is left (focus itself is the dialog test's).
        d.L.name->setText(codes);
        d.PersonBoxLeft(d.L);
        EXPECT_EQ(d.L.name->text(), names);
        setSpan(d.L, QDate(2026, 12, 15), QTime(8, 0), QTime(17, 0));
        // Computed before OK, for the previewed person and the same span as in the boxes, to be
        // compared with the stored hours afterwards.
        shown = ComputeDealTime(host::sessionConnection(), 1, "2026-12-15", "08:00:00", "2026-12-15",
                                "17:00:00", d.previewPerson(), false);
        shoot(d, "leave-dialog-filled.png");
        d.cmdOk->click();
    });
    s.TbrMain()->ClickButton("Add");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    EXPECT_GT(shown, 0.0); // the schedule gives the first person's day
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-12-15 08:00:00' AND "
                            "nLeaveHours > 0")
                  .toInt(),
              2);
    // Each holds its own day as the schedule gives it; the first person's is the one shown.
    EXPECT_NEAR(scalarOutside("SELECT nLeaveHours FROM hr_tm_Leave WHERE dBeginDate = '2026-12-15 08:00:00' AND "
                              "cPsn_Num = ?",
                              {free.at(0, 0)})
                    .toDouble(),
                shown, 1e-4);
    shoot(s, "workbench-after-add.png");
}

} // namespace
} // namespace korva::test
