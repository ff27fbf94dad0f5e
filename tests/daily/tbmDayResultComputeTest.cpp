/*
 * Drives the day result window as a clerk would, through menu, toolbar, keys and closing, and
 * checks what it does to rights, dates, messages and layout. Some tests use the fixture's open(),
 * others a scripted subclass whose corrections, queries and computation are replaced by recorded
 * or preset outcomes. A command takes its right, runs and gives it back, while a correction holds
 * its right from Modify until the edit ends. intEditState carries that state between the toolbar,
 * saving and closing. Whether a right is held is judged from the side of another login.
 */
#include "DailyFixture.h"
#include "host/FormControls.h"
#include "host/IDayResultWindow.h"
#include "host/PeriodSelector.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/PortalToolbar.h"
#include "platform/services/Clock.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

using namespace korva;
using namespace korva::daily;
using korva::platform::MsgCancel;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::test::DailyFixture;

namespace {

// The window with the members other work fills scripted: a correction that starts and saves as
// told, and the related queries recorded.
class ScriptedWindow : public tbmDayResultCompute {
public:
    // Set before a click, these decide how the next Modify or Save turns out, so a test can reach
    // the failing branches.
    bool startEdit = true, saveWorks = true;
    // Menu items in the order they arrived: 1 for mnuAbsence and 2 for mnuWorkOvertime.
    QList<int> queries;
    int runs = 0;
    // A refused start returns before touching the edit state, so the window must be able to tell
    // from the result alone that no edit began. On success the state is set before the toolbar is
    // switched to its correcting layout.
    bool BeginCorrection() override {
        if (!startEdit)
            return false;
        intEditState = IntOpt = 2;
        applyToolbarState(DaySituation::Correcting);
        return true;
    }
    // A failed save leaves both edit fields at 2: the correction goes on, and its right stays
    // taken.
    bool SaveCorrection() override {
        if (!saveWorks)
            return false;
        intEditState = IntOpt = 0;
        return true;
    }
    bool CancelCorrection() override {
        intEditState = IntOpt = 0;
        return true;
    }
    void RelatedQuery(int item) override { queries << item; }
    void BatchModify() override {}
    void ComputeDayResult() override { ++runs; }
};

class tbmDayResultComputeTest : public DailyFixture {
protected:
    // Resetting m_window destroys the window of an earlier round before this one is shown. The
    // messages are cleared last, so that those raised while opening do not count in the test.
    ScriptedWindow& openScripted() {
        auto* w = new ScriptedWindow;
        m_window.reset(w);
        w->resize(1280, 800);
        w->show();
        m_print = new platform::ScriptedPrintControl;
        w->setPrnControl(m_print);
        m_msg.clear();
        return *w;
    }
    QString text(const char* name) const {
        QWidget* w = host::findControl(m_window.get(), QLatin1String(name));
        return w ? w->property("text").toString() : QString();
    }
    // Date mode has to be chosen before the dates: in period mode the pickers are off, and
    // switching sets them back to today, which would wipe values set earlier.
    void chooseDates(const QDate& from, const QDate& end) {
        scale().OptDate->click();
        scale().DTPFrom->setValue(from);
        scale().DTPEnd->setValue(end);
    }
    void show() { m_window->CmdShow->click(); }
};

} // namespace

TEST_F(tbmDayResultComputeTest, OpensOnceThroughTheMenuAndGivesItsRightsBack) {
    m_facade->CallExec("TM0204");
    // A QPointer turns null when the widget is destroyed, which is how the test later sees that
    // the window is really gone.
    QPointer<QWidget> form = host::state().DayResultWindow;
    ASSERT_TRUE(form);
    auto* window = dynamic_cast<host::IDayResultWindow*>(form.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(form->windowTitle(), "日结果计算");
    EXPECT_FALSE(freeForOthers("TM020401"));
    // The second call finds the window already open and keeps it, without a message.
    m_facade->CallExec("TM0204");
    EXPECT_EQ(host::state().DayResultWindow, form);
    EXPECT_TRUE(m_msg.shown().empty()) << said();

    // The 9s are neither of the expected results, so the checks prove that ExitForm writes both
    // values.
    int cancel = 9, mode = 9;
    window->ExitForm(cancel, mode);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(host::state().DayResultWindow, nullptr);
    // The window is deleted by a posted event, not inside ExitForm. Delivering that event by hand
    // makes the deletion happen here, before the pointer and the right are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(freeForOthers("TM020401"));
}

TEST_F(tbmDayResultComputeTest, LoadsWithItsToolbarScaleAndPageSizes) {
    // The sizes must be saved before the window opens, since it reads them on loading. A stored 0
    // falls back to 30 rows, 45 is kept, and the delay tab, with nothing saved here, has 30 too.
    host::SavePageSize("TM020401", 0);
    host::SavePageSize("TM020402", 45);
    auto& w = open();
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    const QStringList keys = w.TbrMain()->ButtonKeys();
    ASSERT_EQ(keys.size(), 25);
    EXPECT_EQ(keys.mid(19, 3), (QStringList{"BtnSep6", "Query", "Count"}));
    EXPECT_EQ(w.TbrMain()->Button("Output")->toolTip(), "输出 F9");
    EXPECT_EQ(w.TbrMain()->Button("Ref")->toolTip(), "连查上班信息");
    EXPECT_EQ(w.TbrMain()->ButtonMenuKeys("Query"), (QStringList{"mnuAbsence", "mnuWorkOvertime"}));
    EXPECT_EQ(w.TbrMain()->ButtonMenuText("Query", "mnuWorkOvertime"), "加班结果汇总");
    // No person has been chosen yet, so the buttons that act on persons, such as Count, Query and
    // Modify, are still off.
    EXPECT_EQ(enabled(), sorted("Print Preview Output Column Ref Help"));

    // Period mode on the login date's period, pickers at today and off.
    EXPECT_TRUE(scale().OptPeriod->isChecked());
    EXPECT_EQ(scale().CmbPeriod->currentText(), "2026-3");
    EXPECT_EQ(scale().CmbPeriod->count(), 3);
    EXPECT_FALSE(scale().DTPFrom->isEnabled());
    EXPECT_EQ(w.datUnwantedDay, platform::Clock::today());
    EXPECT_EQ(w.currentTab(), TabDayResult);
    EXPECT_EQ(w.pagesOf(TabDayResult).pageSize(), 30);
    EXPECT_EQ(w.pagesOf(TabOverTime).pageSize(), 45);
    EXPECT_EQ(w.pagesOf(TabDelay).pageSize(), 30);
    // The box shows the page size of the current tab, which is the day result's 30 and not the 45
    // of the overtime tab.
    EXPECT_EQ(w.EdtRecord->text(), "30");
    EXPECT_EQ(w.edtCurPage->text(), "1");
}

TEST_F(tbmDayResultComputeTest, NoPeriodAtAll) {
    // The periods go before the window opens, because the list is filled on loading.
    db().exec("DELETE FROM hr_tm_Period");
    auto& w = open();
    Q_UNUSED(w);
    EXPECT_EQ(scale().CmbPeriod->count(), 0);
    m_msg.clear();
    EXPECT_FALSE(m_window->GetDateScale());
    EXPECT_EQ(said(), "没有考勤期间的数据，请确认！");
}

TEST_F(tbmDayResultComputeTest, DateScaleCases) {
    auto& w = open();
    struct Case {
        const char* name;
        std::function<void()> choose;
        bool ok;
        QDate from, end;
        const char* message;
    } cases[] = {
        {"the login date's period", [] {}, true, QDate(2026, 3, 1), QDate(2026, 3, 31), ""},
        {"another period", [this] { scale().CmbPeriod->setCurrentIndex(1); }, true, QDate(2026, 2, 1),
         QDate(2026, 2, 28), ""},
        {"no period chosen",
         [this] { scale().CmbPeriod->setCurrentIndex(-1); },
         false,
         {},
         {},
         "没有考勤期间的数据，请确认！"},
        {"one day", [this] { chooseDates(QDate(2026, 3, 5), QDate(2026, 3, 5)); }, true, QDate(2026, 3, 5),
         QDate(2026, 3, 5), ""},
        {"reversed dates are the commands' to refuse",
         [this] { chooseDates(QDate(2026, 3, 6), QDate(2026, 3, 5)); }, true, QDate(2026, 3, 6),
         QDate(2026, 3, 5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that chooses dates leaves the window in date mode, so each round goes back to
        // period mode before it makes its own choice.
        scale().SetPeriodMode();
        c.choose();
        // A date that no case expects. After a refusal it must still stand in both fields, which
        // shows that a failed call leaves the old range alone.
        w.dFrom = w.dEnd = QDate(2000, 1, 1);
        m_msg.clear();
        EXPECT_EQ(w.GetDateScale(), c.ok);
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(w.dFrom, c.ok ? c.from : QDate(2000, 1, 1));
        EXPECT_EQ(w.dEnd, c.ok ? c.end : QDate(2000, 1, 1));
    }
    // Each switch forgets the other choice: pickers at today, the period list refilled.
    chooseDates(QDate(2026, 3, 6), QDate(2026, 3, 9));
    // Date mode empties and disables the period list, so no stale period can be read while the
    // pickers rule.
    EXPECT_EQ(scale().CmbPeriod->count(), 0);
    EXPECT_FALSE(scale().CmbPeriod->isEnabled());
    scale().OptPeriod->click();
    EXPECT_EQ(scale().CmbPeriod->currentText(), "2026-3");
    EXPECT_EQ(scale().DTPFrom->Value(), platform::Clock::today());
    EXPECT_FALSE(scale().DTPEnd->isEnabled());
    scale().OptDate->click();
    EXPECT_EQ(scale().DTPEnd->Value(), platform::Clock::today());
}

TEST_F(tbmDayResultComputeTest, DispatcherTakesAndGivesRights) {
    auto& w = openScripted();
    selectEveryone();
    w.TbrMain()->setButtonsEnabled({"Modify", "BusReplace", "Count", "Save", "Cancel"}, true);
    auto other = makeLogin();
    // Modify is listed as refused and not as granted: once granted it would start an edit and keep
    // its right, which is followed step by step below.
    struct Case {
        const char* key;
        const char* right;
        bool refused;
        int runs;       // computation runs after the command
        bool heldAfter; // the right still held by the window
    } cases[] = {
        {"Count", "TM020403", false, 1, false},      {"Count", "TM020403", true, 0, false},
        {"BusReplace", "TM020404", false, 0, false}, {"BusReplace", "TM020404", true, 0, false},
        {"Modify", "TM020402", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.refused ? " refused" : " granted"));
        w.runs = 0;
        m_msg.clear();
        if (c.refused) {
            // The other login takes the right first, so the window's own request has to fail; it
            // gives the right back after the click. The right being free afterwards shows that the
            // refused window did not end up holding it.
            ASSERT_TRUE(other->TaskCheck(c.right, -1));
        }
        // Switched on again in each round, since an earlier command may have left the button off
        // and the click would then not get through.
        w.TbrMain()->setButtonEnabled(c.key, true);
        EXPECT_TRUE(click(c.key));
        EXPECT_EQ(m_msg.shown().size(), c.refused ? 1u : 0u) << said();
        EXPECT_EQ(w.runs, c.runs);
        if (c.refused)
            other->TaskCheck(c.right, 0);
        EXPECT_EQ(freeForOthers(c.right), !c.heldAfter);
    }

    // Modify holds its right through a failed save, and gives it back once the edit ends.
    w.saveWorks = false;
    w.TbrMain()->setButtonEnabled("Modify", true);
    ASSERT_TRUE(click("Modify"));
    EXPECT_EQ(w.intEditState, 2);
    // During a correction Save and Cancel come on, while Print, Preview and Column, which are on
    // after opening, go off.
    EXPECT_EQ(enabled(), sorted("Output Save Cancel Ref Help"));
    EXPECT_FALSE(freeForOthers("TM020402"));
    ASSERT_TRUE(click("Save"));
    // The save failed, so the edit is still open and the right must stay with the window until
    // Cancel.
    EXPECT_FALSE(freeForOthers("TM020402"));
    ASSERT_TRUE(click("Cancel"));
    EXPECT_TRUE(freeForOthers("TM020402"));
    // A correction that does not start keeps nothing.
    w.startEdit = false;
    w.TbrMain()->setButtonEnabled("Modify", true);
    ASSERT_TRUE(click("Modify"));
    EXPECT_TRUE(freeForOthers("TM020402"));

    // Count in date mode refuses a reversed range before any right is taken.
    chooseDates(QDate(2026, 3, 6), QDate(2026, 3, 5));
    ASSERT_TRUE(other->TaskCheck("TM020403", -1)); // a right would be refused: no second message
    m_msg.clear();
    w.runs = 0;
    w.TbrMain()->setButtonEnabled("Count", true);
    ASSERT_TRUE(click("Count"));
    EXPECT_EQ(said(), "开始时间不能比截止时间晚！");
    EXPECT_EQ(w.runs, 0);
    other->TaskCheck("TM020403", 0);
}

TEST_F(tbmDayResultComputeTest, QueryMenuFromToolbarAndPortal) {
    auto& w = openScripted();
    // Query itself does nothing, even when it is on.
    w.TbrMain()->setButtonEnabled("Query", true);
    EXPECT_TRUE(click("Query"));
    EXPECT_TRUE(w.queries.isEmpty());
    EXPECT_TRUE(w.TbrMain()->ClickButtonMenu("Query", "mnuWorkOvertime"));
    EXPECT_TRUE(w.TbrMain()->ClickButtonMenu("Query", "mnuAbsence"));
    // The portal mirror carries the menu too.
    w.CTBCtrl1()->SetToolbar(w.TbrMain());
    w.RefreshEnable();
    EXPECT_TRUE(w.CTBCtrl1()->ClickPortalButtonMenu("Query", "mnuWorkOvertime"));
    // Two picks from the toolbar and one from the portal, in click order: overtime, absence,
    // overtime.
    EXPECT_EQ(w.queries, (QList<int>{2, 1, 2}));
    // Not while the button is off.
    w.TbrMain()->setButtonEnabled("Query", false);
    w.RefreshEnable();
    EXPECT_FALSE(w.TbrMain()->ClickButtonMenu("Query", "mnuAbsence"));
    EXPECT_FALSE(w.CTBCtrl1()->ClickPortalButtonMenu("Query", "mnuAbsence"));
    EXPECT_EQ(w.queries.size(), 3);
    // Person gestures: a click or 全选 turns Count and Query on, 反选 only Count.
    selectEveryone();
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Query"));
    // Both are switched off first, because 全选 has just turned them on and would hide what 反选 does
    // by itself.
    w.TbrMain()->setButtonsEnabled({"Count", "Query"}, false);
    w.personPanel()->cmdInvertSel->click();
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Count"));
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Query"));
}

TEST_F(tbmDayResultComputeTest, KeysAsTheClerkPressesThem) {
    auto& w = open();
    w.activateWindow();
    // Keys are sent to the person grid and not to the window, so this also shows that the window
    // gets shortcuts while a child has the focus.
    QWidget* grid = w.personPanel()->SGrdWorker;
    // F9 exports the current list; it does not open the calculator.
    QTest::keyClick(grid, Qt::Key_F9);
    EXPECT_TRUE(m_print->ops().contains("ExportJob")) << m_print->ops().join(',').toStdString();
    EXPECT_EQ(said(), "输出成功！");
    // A quote or per cent typed into a box does nothing; pasting is not typing.
    w.EdtRecord->setText("30");
    w.EdtRecord->setFocus();
    // With the caret behind 30, the typed 5 gives 305; the quote and the per cent sign before it
    // leave no trace.
    w.EdtRecord->end(false);
    QTest::keyClicks(w.EdtRecord, "'%5");
    EXPECT_EQ(w.EdtRecord->text(), "305");
    // F4 alone does nothing; Ctrl+F4 closes.
    QTest::keyClick(grid, Qt::Key_F4);
    EXPECT_TRUE(w.isVisible());
    QPointer<QWidget> alive(&w);
    QTest::keyClick(grid, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(tbmDayResultComputeTest, ClosingDuringACorrection) {
    struct Case {
        const char* name;
        int answer;
        bool saveWorks;
        bool stays;
    } cases[] = {
        {"No closes", MsgNo, true, false},
        {"Cancel keeps", MsgCancel, true, true},
        {"Yes with a failing save keeps", MsgYes, false, true},
        {"Yes with a save closes", MsgYes, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& w = openScripted();
        // This window was not opened through the menu, so the host's pointer is set by hand.
        // Closing must clear it, and a window that stays must keep it.
        host::state().DayResultWindow = &w;
        w.saveWorks = c.saveWorks;
        selectEveryone();
        w.TbrMain()->setButtonEnabled("Modify", true);
        ASSERT_TRUE(click("Modify"));
        // The answer has to be queued before ExitForm, which puts the question while it runs.
        m_msg.queueAnswer(c.answer);
        int cancel = 0, mode = 0;
        w.ExitForm(cancel, mode);
        EXPECT_EQ(m_msg.prompts().value(0), "是否保存对当前单据的编辑？");
        // A cancel value of 1 tells the caller that the window stays: after the answer Cancel, or
        // after Yes when the save fails. The mode is 1 in both outcomes.
        EXPECT_EQ(cancel, c.stays ? 1 : 0);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(w.isVisible(), c.stays);
        EXPECT_EQ(host::state().DayResultWindow == &w, c.stays);
        EXPECT_EQ(freeForOthers("TM020402"), !c.stays);
        if (c.stays) {
            EXPECT_EQ(w.intEditState, 2);
            // Ends the edit that the kept window still has open, so that the reset below does not
            // destroy it in the middle of a correction.
            w.CancelCorrection();
        }
        m_window.reset();
    }
}

TEST_F(tbmDayResultComputeTest, MinimumSizeAndSplitterLimits) {
    auto& w = open();
    EXPECT_GE(w.minimumWidth(), host::twips(7000));
    EXPECT_GE(w.minimumHeight(), host::twips(4300));
    QSplitter* s = w.splitter();
    // Asks for a left pane of 10 pixels; the splitter must stop at the pane's minimum instead.
    s->setSizes({10, s->width()});
    EXPECT_GE(s->sizes().at(0), host::twips(2800));
    s->setSizes({s->width(), 10});
    EXPECT_GE(s->sizes().at(1), host::twips(50));
    // A resize puts the left pane back.
    s->setSizes({host::twips(5000), s->width() - host::twips(5000)});
    w.resize(1300, 820);
    // The layout that follows a resize may still be waiting in the event queue, so it is run
    // before the sizes are read. The pane was widened to 5000 twips and must be back at 2800.
    QCoreApplication::processEvents();
    EXPECT_EQ(s->sizes().at(0), host::twips(2800));
}
