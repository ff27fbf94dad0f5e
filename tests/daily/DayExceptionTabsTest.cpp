#include "DayExceptionsFixture.h"
#include "business/tbmWOTEdit.h"
#include "daily/tbmMendBusiness.h"
#include "daily/tbmMendCard.h"
#include "daily/tbmUnwantedToClass.h"
#include "host/ColumnSets.h"
#include "host/FormControls.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PersonPanel.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/TimePicker.h"
#include "platform/services/Edition.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace korva;
using namespace korva::daily;
using korva::platform::DialogService;
using korva::platform::DravikGrid;
using korva::test::DayExceptionsFixture;

namespace {

// March 2026 (the login period): P001 on D2 from the 2nd to the 13th without swipes; P002 on
// a rest day the 7th with two swipes, and a swipe of P001 at 03:00 on the 3rd.
class DayExceptionTabsTest : public DayExceptionsFixture {
protected:
    void SetUp() override {
        DayExceptionsFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (int d = 2; d <= 13; ++d)
            day("P001", march(d), "D2");
        day("P002", march(7), "_A");
        swipe("P002", at(7, "10:00:00"));
        swipe("P002", at(7, "15:00:00"));
        swipe("P001", at(3, "03:00:00"));
    }
    void TearDown() override {
        DialogService::clearHandler();
        DayExceptionsFixture::TearDown();
    }
    void showTab(int tab) {
        auto& w = *m_window;
        w.TabsResult->setCurrentIndex(tab);
        w.CmdShow->click();
    }
    std::string total() const { return m_window->lblTotalRecords->text().toStdString(); }
    void mark(DravikGrid& g, std::initializer_list<int> rows) {
        for (int r : rows)
            g.ClickCell(r, 1);
    }
};

} // namespace

TEST_F(DayExceptionTabsTest, NoSwipeDaysRepairedBySwipesAndLeave) {
    auto& w = open();
    selectEveryone();
    showTab(TabNoCard);
    DravikGrid& g = *w.SGrdNoCard;
    EXPECT_EQ(total(), "总记录12");
    ASSERT_EQ(g.Rows(), 13);
    EXPECT_EQ(g.TextMatrix(0, 4), "班次");
    EXPECT_EQ(g.TextMatrix(1, 0), "P001");
    EXPECT_EQ(g.TextMatrix(1, 1), "张三");
    EXPECT_EQ(g.TextMatrix(1, 2), "总部");
    EXPECT_EQ(g.TextMatrix(1, 3), "2026-03-02");
    EXPECT_EQ(g.TextMatrix(1, 4), "白班");

    // Nothing marked.
    w.CmdRepairCard->click();
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), "没有选中任何人员未刷卡信息！");

    // A click marks, a second click unmarks.
    mark(g, {1, 2, 3});
    mark(g, {3});
    EXPECT_EQ(host::CountSelectedRows(g), 2);
    w.CmdRepairCard->click();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE bManual = 1"), 8);
    EXPECT_EQ(total(), "总记录10");
    EXPECT_EQ(g.TextMatrix(1, 3), "2026-03-04");

    // 补假条 over two days: the dialog's values go into both records.
    mark(g, {1, 2});
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = dynamic_cast<tbmMendBusiness*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        EXPECT_EQ(dlg->windowTitle(), "补假条输入界面");
        EXPECT_EQ(dlg->CmbType->currentText(), "事假(01)");
        dlg->EdtReason->setText("看病");
        dlg->EdtApprover->setText("王总");
        dlg->OKButton->click();
        return dlg->result();
    });
    w.CmdRepairLeave->click();
    EXPECT_EQ(w.intReturn, 100);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE vLeaveReason = '看病' AND vApprover = '王总'"),
              2);
    EXPECT_EQ(total(), "总记录8");

    // A touched day refuses before the dialog opens.
    int opened = 0;
    DialogService::setHandler([&](QDialog&) {
        ++opened;
        return 0;
    });
    db().exec("INSERT INTO hr_tm_Errand (cPsn_Num, dBeginDate, dEndDate) VALUES ('P001', ?, ?)",
              {platform::bindDateTime(at(6, "16:00:00")), platform::bindDateTime(at(6, "20:00:00"))});
    mark(g, {1, 2});
    ASSERT_EQ(g.TextMatrix(2, 3), "2026-03-07");
    w.CmdRepairHoliday->click();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), "已经存在对应的出差数据，请计算并确认后重试！");
    // A cancelled dialog changes nothing.
    mark(g, {1});
    w.CmdRepairOuterWork->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.intReturn, 0);
    EXPECT_EQ(total(), "总记录8");

    // A sealed day among the marked ones refuses them all.
    mark(g, {3, 4});
    db().exec("UPDATE hr_tm_Period SET bSeal = 1");
    const int swipes = count("SELECT count(*) FROM hr_tm_OriCardData");
    w.CmdRepairCard->click();
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), "该数据部分已经被封存不能进行业务操作！");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData"), swipes);
    EXPECT_EQ(total(), "总记录8");
}

// A list the database cannot read shows empty and says so: an empty list alone reads as a range
// without exceptions.
TEST_F(DayExceptionTabsTest, AListThatCannotBeReadSaysSo) {
    struct Case {
        int tab;
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        {TabDayResult, "hr_tm_DayResult", "显示上班班结果出现错误"},
        {TabOverTime, "hr_tm_OverTimeResult", "显示加班信息的没有成功，请重试！"},
        {TabNoCard, "hr_tm_OriCardData", "显示未刷卡人员的数据没有成功，请重试！"},
        {TabUnwantedCard, "hr_tm_OriCardData", "显示多余刷卡人员的数据没有成功，请重试！"},
        {TabDelay, "hr_tm_DayResult", "显示延时下班人员的数据没有成功，请重试！"},
    };
    overtime("P002", march(7), 4, "09:00:00", "16:00:00", "08:00:00", "17:00:00");
    // Staying late on the day shift counts: the late-departure list has days to read.
    db().exec("UPDATE hr_tm_DutyBasic SET bOverTime = 1, dBeginOverTime = '18:00:00', dEndOverTime = '22:00:00' "
              "WHERE cDutyCode = 'D2'");
    auto& w = open();
    selectEveryone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        showTab(c.tab);
        const std::string before = total();
        m_msg.clear();
        db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO korva_gone").arg(c.table));
        w.CmdShow->click();
        db().exec(QStringLiteral("ALTER TABLE korva_gone RENAME TO %1").arg(c.table));
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(total(), "总记录0");
        // Read again once the table is back.
        m_msg.clear();
        w.CmdShow->click();
        EXPECT_EQ(said(), "");
        EXPECT_EQ(total(), before);
    }
}

TEST_F(DayExceptionTabsTest, SurplusSwipesVoidedMadeUpAndScheduled) {
    auto& w = open();
    selectEveryone();
    showTab(TabUnwantedCard);
    DravikGrid& g = *w.SGrdUnwantedCard;
    EXPECT_EQ(total(), "总记录3");
    ASSERT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.TextMatrix(1, 0), "P001");
    EXPECT_EQ(g.TextMatrix(1, 3), "CP001");
    EXPECT_EQ(g.TextMatrix(1, 4), "2026-03-03 03:00:00");

    // 补排班 over swipes of two days is refused.
    mark(g, {1, 2});
    w.CmdChangeToWorkTime->click();
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), "进行补排班的刷卡数据应是同一天，请确认！");
    EXPECT_EQ(w.datUnwantedDay, march(3));

    // 作废 answered No keeps them; Yes voids and lists again.
    m_msg.queueAnswer(platform::MsgNo);
    w.CmdChangeCancel->click();
    EXPECT_EQ(total(), "总记录3");
    mark(g, {2});
    m_msg.queueAnswer(platform::MsgYes);
    w.CmdChangeCancel->click();
    EXPECT_EQ(m_msg.shown().back().buttons, 292);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE iFlag = 9"), 1);
    EXPECT_EQ(total(), "总记录2");

    // 补卡 for one row shows its person; the new swipe is a hand swipe at seconds 00.
    ASSERT_EQ(g.TextMatrix(1, 0), "P002");
    mark(g, {1});
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = dynamic_cast<tbmMendCard*>(&d);
        if (!dlg)
            return 0;
        dlg->load();
        EXPECT_EQ(dlg->EdtNum->text(), "P002");
        EXPECT_EQ(dlg->EdtName->text(), "O'Brien");
        dlg->DTPDate->setValue(march(7));
        dlg->DTPTime->setTime(QTime(18, 30, 45));
        dlg->cmbReason->setCurrentIndex(1);
        dlg->CmdOK->click();
        return dlg->result();
    });
    w.CmdRepair->click();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P002' AND bManual = 1 AND "
                    "vReason = '01' AND dDateTime = ?",
                    {platform::bindDateTime(at(7, "18:30:00"))}),
              1);
    EXPECT_EQ(total(), "总记录3");

    // 补排班 on the rest day: the day row is replaced and computed; the swipe after the new
    // shift's window stays surplus.
    mark(g, {1, 2, 3});
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = dynamic_cast<tbmUnwantedToClass*>(&d);
        if (!dlg)
            return 0;
        dlg->load();
        EXPECT_EQ(dlg->colNum, QStringList{"P002"});
        EXPECT_EQ(dlg->DTPDate->Value(), march(7));
        EXPECT_EQ(dlg->CmbClass->currentIndex(), -1);
        dlg->CmdOK->click();
        EXPECT_EQ(m_msg.lastPrompt().toStdString(), "没有选择班次！");
        dlg->CmbClass->setCurrentIndex(dlg->CmbClass->findText("白班(D2)"));
        dlg->CmdOK->click();
        return dlg->result();
    });
    w.CmdChangeToWorkTime->click();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = 'P002' AND cDutyCode = 'D2' AND "
                    "p1startcard IS NOT NULL"),
              1);
    EXPECT_EQ(total(), "总记录1");
    EXPECT_EQ(g.TextMatrix(1, 4), "2026-03-07 18:30:00");
}

// The workbench as the menu opens it: a surplus swipe made up through the real 补卡 dialog, date
// and time typed by their keys, then a day result corrected in the list and saved.
TEST_F(DayExceptionTabsTest, OpenedFromTheMenuMakesUpASwipeAndCorrectsADay) {
    host::CallExec("TM0204");
    auto* w = qobject_cast<tbmDayResultCompute*>(host::state().DayResultWindow.data());
    ASSERT_NE(w, nullptr);
    w->resize(1280, 800);
    w->personPanel()->chooseMode(host::PersonMode::All);
    w->personPanel()->cmdSelAll->click();
    w->TabsResult->setCurrentIndex(TabUnwantedCard);
    w->CmdShow->click();
    DravikGrid& surplus = *w->SGrdUnwantedCard;
    ASSERT_EQ(surplus.TextMatrix(1, 0), "P001");
    surplus.ClickCell(1, 1);
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = dynamic_cast<tbmMendCard*>(&d);
        if (!dlg)
            return 0;
        dlg->load();
        dlg->show();
        dlg->DTPDate->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dlg->DTPDate, "20260303");
        dlg->DTPTime->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dlg->DTPTime, "0745");
        dlg->cmbReason->setCurrentIndex(1);
        QTest::mouseClick(dlg->CmdOK, Qt::LeftButton);
        return dlg->result();
    });
    w->CmdRepair->click();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P001' AND bManual = 1 AND "
                    "dDateTime = ?",
                    {platform::bindDateTime(at(3, "07:45:00"))}),
              1);

    w->TabsResult->setCurrentIndex(TabDayResult);
    w->CmdShow->click();
    DravikGrid& days = *w->SGrdStartResult;
    const int times = host::FindColumnByField("iAbsentTimes", days);
    ASSERT_GT(times, 0);
    ASSERT_EQ(days.TextMatrix(host::FirstDataRow, host::FindColumnByField("cPsn_Num", days)), "P001");
    m_msg.clear();
    ASSERT_TRUE(w->TbrMain()->ClickButton("Modify"));
    days.setFocus();
    days.setCurrentIndex(days.model()->index(host::FirstDataRow, times));
    QTest::keyClick(&days, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(days.indexWidget(days.currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "1");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    ASSERT_TRUE(w->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.prompts().join(" | ").toStdString(), "");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND dDutyDate = ? AND "
                    "iAbsentTimes = 1",
                    {platform::bindDate(march(2))}),
              1);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The classic tree opens one more window each time: a dialog opened from the older window works
// on that window (its swipes' day, its persons, its printed tab), and the older window keeps
// working once the newer one is closed.
TEST_F(DayExceptionTabsTest, EachOfTwoWindowsKeepsItsOwnDialogs) {
    platform::setEdition(platform::Edition::Classic);
    struct KorvaAgain {
        ~KorvaAgain() { platform::setEdition(platform::Edition::Korva); }
    } korvaAgain;
    std::vector<QPointer<tbmDayResultCompute>> opened;
    struct CloseAll {
        std::vector<QPointer<tbmDayResultCompute>>& windows;
        ~CloseAll() {
            for (const auto& w : windows)
                delete w.data();
        }
    } closeAll{opened};
    auto openWindow = [&]() -> tbmDayResultCompute* {
        host::CallExec("TM0204");
        auto* w = qobject_cast<tbmDayResultCompute*>(host::state().DayResultWindow.data());
        if (!w)
            return nullptr;
        opened.emplace_back(w);
        w->resize(1280, 800);
        w->setPrnControl(new platform::ScriptedPrintControl);
        // The classic panel has no all-persons mode: the whole tree, every person marked.
        w->personPanel()->chooseMode(host::PersonMode::Department);
        w->personPanel()->TvwDept->ClickNode(w->personPanel()->TvwDept->NodeIndex("R"));
        w->personPanel()->cmdSelAll->click();
        w->TabsResult->setCurrentIndex(TabUnwantedCard);
        w->CmdShow->click();
        return w;
    };
    auto markSwipesOf = [](tbmDayResultCompute& w, const QString& person) {
        DravikGrid& g = *w.SGrdUnwantedCard;
        for (int r = 1; r < g.Rows(); ++r)
            if (g.TextMatrix(r, 0) == person)
                g.ClickCell(r, 1);
    };
    struct Seen {
        QString title, persons;
        QDate preset;
        host::IDayResultWindow* window = nullptr;
        QString refusal;
    } seen;
    QDate typed; // the date the clerk types and confirms; invalid: the clerk cancels at once
    const std::function<int(QDialog&)> overtimeEntry = [&](QDialog& d) {
        auto* dlg = qobject_cast<business::tbmWOTEdit*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        dlg->show();
        seen = {dlg->windowTitle(), dlg->txtPersonName->text(), dlg->dtpWOT->Value(), dlg->request()->window, {}};
        if (!typed.isValid())
            return 0;
        dlg->txtTime->setText("2");
        dlg->dtpSCTime->setValue(QTime(19, 0));
        dlg->dtpOnTime->setValue(QTime(19, 0));
        dlg->dtpOffTime->setValue(QTime(21, 0));
        dlg->dtpECTime->setValue(QTime(21, 30));
        for (QLineEdit* box : {dlg->txtDelay, dlg->txtLeaveEarly, dlg->txt0SC, dlg->txt1SC})
            box->setText("0");
        dlg->dtpWOT->setValue(typed);
        m_msg.clear();
        QTest::mouseClick(dlg->cmdOk, Qt::LeftButton);
        seen.refusal = m_msg.lastPrompt();
        return dlg->isVisible() ? 0 : dlg->result();
    };
    DialogService::setHandler(overtimeEntry);

    tbmDayResultCompute* first = openWindow();
    tbmDayResultCompute* second = openWindow();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    EXPECT_EQ(host::state().DayResultWindow.data(), second);

    // The newer window starts on P001's swipe of the 3rd; the clerk cancels.
    markSwipesOf(*second, "P001");
    second->CmdUnwangtedChangeToOverTime->click();
    EXPECT_EQ(seen.window, second);
    EXPECT_EQ(seen.preset, march(3));
    EXPECT_EQ(seen.persons, "张三");

    // The older window: P002's swipes of the 7th, overtime entered on the 8th.
    markSwipesOf(*first, "P002");
    typed = march(8);
    first->CmdUnwangtedChangeToOverTime->click();
    EXPECT_EQ(seen.title, "多余刷卡补加班输入界面");
    EXPECT_EQ(seen.window, first);
    EXPECT_EQ(seen.preset, march(7));
    EXPECT_EQ(seen.persons, "O'Brien");
    EXPECT_EQ(seen.refusal, "");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeResult"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeResult WHERE cPsn_Num = 'P002' AND dJbDate = ?",
                    {platform::bindDate(march(8))}),
              1);

    // The older window prints its own tab with its own template.
    first->TabsResult->setCurrentIndex(TabNoCard);
    first->CmdShow->click();
    auto* firstPrint = static_cast<platform::ScriptedPrintControl*>(first->prnControl());
    m_msg.queueAnswer(platform::MsgYes);
    firstPrint->raiseSettingsChanged("<打印设置/>", "<表体 列宽=\"7\"/>");
    ASSERT_TRUE(QFile::exists(host::UserTemplatePath("tbmdayRC2")));
    auto printedTemplate = [&]() -> QString {
        const size_t before = firstPrint->calls().size();
        m_msg.clear();
        first->TbrMain()->ClickButton("Print");
        EXPECT_TRUE(m_msg.prompts().filter("发生未捕获的错误").isEmpty()) << said();
        for (size_t i = before; i < firstPrint->calls().size(); ++i)
            if (firstPrint->calls()[i].op == "LoadPrintJob")
                return firstPrint->calls()[i].args.value(2).toString();
        return {};
    };
    EXPECT_EQ(printedTemplate(), host::UserTemplatePath("tbmdayRC2"));

    // A make-up leave from the older window answers that window, not the newer one.
    second->intReturn = 7;
    first->TabsResult->setCurrentIndex(TabNoCard);
    first->CmdShow->click();
    first->SGrdNoCard->ClickCell(1, 1);
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = dynamic_cast<tbmMendBusiness*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        EXPECT_EQ(dlg->window, first);
        dlg->OKButton->click();
        return dlg->result();
    });
    first->CmdRepairLeave->click();
    EXPECT_EQ(first->intReturn, 100);
    EXPECT_EQ(second->intReturn, 7);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave"), 1);
    DialogService::setHandler(overtimeEntry);

    // The newer window closes; the older one still presets its swipes' day and holds the clerk
    // to a day either side of it.
    ASSERT_TRUE(second->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(opened[0]);
    EXPECT_FALSE(opened[1]);
    first->TabsResult->setCurrentIndex(TabUnwantedCard);
    first->CmdShow->click();
    markSwipesOf(*first, "P001");
    typed = march(6);
    first->CmdUnwangtedChangeToOverTime->click();
    EXPECT_EQ(seen.window, first);
    EXPECT_EQ(seen.preset, march(3));
    EXPECT_EQ(seen.persons, "张三");
    EXPECT_EQ(seen.refusal, "补加班的日期只能在对于刷卡的前后各一天的范围之内！");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeResult"), 1);
    first->TabsResult->setCurrentIndex(TabNoCard);
    first->CmdShow->click();
    EXPECT_EQ(printedTemplate(), host::UserTemplatePath("tbmdayRC2"));
}

// Two classic windows of one session: the opening right and the right of a correction stay taken,
// refused to another session, until the last window that took them has given them back.
TEST_F(DayExceptionTabsTest, TwoWindowsKeepTheirRightsUntilTheLastGivesThemBack) {
    platform::setEdition(platform::Edition::Classic);
    struct KorvaAgain {
        ~KorvaAgain() { platform::setEdition(platform::Edition::Korva); }
    } korvaAgain;
    std::vector<QPointer<tbmDayResultCompute>> opened;
    struct CloseAll {
        std::vector<QPointer<tbmDayResultCompute>>& windows;
        ~CloseAll() {
            for (const auto& w : windows)
                delete w.data();
        }
    } closeAll{opened};
    auto openWindow = [&]() -> tbmDayResultCompute* {
        host::CallExec("TM0204");
        auto* w = qobject_cast<tbmDayResultCompute*>(host::state().DayResultWindow.data());
        if (!w)
            return nullptr;
        opened.emplace_back(w);
        w->resize(1280, 800);
        w->personPanel()->chooseMode(host::PersonMode::Department);
        w->personPanel()->TvwDept->ClickNode(w->personPanel()->TvwDept->NodeIndex("R"));
        w->personPanel()->cmdSelAll->click();
        w->TabsResult->setCurrentIndex(TabDayResult);
        w->CmdShow->click();
        return w;
    };
    auto closeWindow = [](tbmDayResultCompute* w) {
        EXPECT_TRUE(w->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto press = [](tbmDayResultCompute* w, const char* key) {
        w->TbrMain()->setButtonEnabled(key, true);
        return w->TbrMain()->ClickButton(key);
    };

    tbmDayResultCompute* first = openWindow();
    tbmDayResultCompute* second = openWindow();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    EXPECT_FALSE(freeForOthers("TM020401"));

    // Both windows correct; the first saves, the second is still at it.
    ASSERT_TRUE(press(first, "Modify"));
    ASSERT_TRUE(press(second, "Modify"));
    ASSERT_EQ(first->intEditState, 2) << said();
    ASSERT_EQ(second->intEditState, 2) << said();
    ASSERT_TRUE(press(first, "Save"));
    EXPECT_NE(first->intEditState, 2) << said();
    EXPECT_FALSE(freeForOthers("TM020402"));

    // The first window closes: the second still has the window's right and its correction's.
    closeWindow(first);
    ASSERT_FALSE(opened[0]);
    EXPECT_FALSE(freeForOthers("TM020401"));
    EXPECT_FALSE(freeForOthers("TM020402"));

    // The second gives up its correction, then closes: both rights are given back.
    ASSERT_TRUE(press(second, "Cancel"));
    EXPECT_TRUE(freeForOthers("TM020402"));
    EXPECT_FALSE(freeForOthers("TM020401"));
    closeWindow(second);
    ASSERT_FALSE(opened[1]);
    EXPECT_TRUE(freeForOthers("TM020401"));
    EXPECT_EQ(said(), "");
}

// Two persons whose codes differ by a trailing blank (the person register keeps codes as typed)
// are listed apart with their own names and cards, and an action on one writes that one's rows.
TEST_F(DayExceptionTabsTest, CodesDifferingByATrailingBlankStayApart) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
              "vCardNo) VALUES ('A1', '甲', '01', '101', 1, 1, 'CA'), ('A1 ', '乙', '01', '101', 1, 1, 'CB')");
    day("A1", march(16), "D2");
    day("A1 ", march(16), "D2");
    swipe("A1", at(20, "03:00:00"));
    swipe("A1 ", at(20, "04:00:00"));
    swipe("A1 ", at(21, "04:00:00"));
    auto& w = open();
    selectEveryone();

    showTab(TabNoCard);
    DravikGrid& n = *w.SGrdNoCard;
    ASSERT_GE(n.Rows(), 3);
    EXPECT_EQ(n.TextMatrix(1, 0), "A1");
    EXPECT_EQ(n.TextMatrix(1, 1), "甲");
    EXPECT_EQ(n.TextMatrix(2, 0), "A1 ");
    EXPECT_EQ(n.TextMatrix(2, 1), "乙");
    EXPECT_EQ(n.TextMatrix(2, 3), "2026-03-16");
    mark(n, {2});
    w.CmdRepairCard->click();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'A1 ' AND vCardNo = 'CB' AND "
                    "bManual = 1"),
              4);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'A1' AND bManual = 1"), 0);
    EXPECT_EQ(n.TextMatrix(1, 0), "A1");
    EXPECT_EQ(n.TextMatrix(2, 0), "P001");

    showTab(TabUnwantedCard);
    DravikGrid& s = *w.SGrdUnwantedCard;
    ASSERT_GE(s.Rows(), 4);
    const std::vector<std::string> expected{"A1|甲|CA|2026-03-20 03:00:00", "A1 |乙|CB|2026-03-20 04:00:00",
                                            "A1 |乙|CB|2026-03-21 04:00:00"};
    std::vector<std::string> shown;
    for (int r = 1; r <= 3; ++r)
        shown.push_back(QStringList{s.TextMatrix(r, 0), s.TextMatrix(r, 1), s.TextMatrix(r, 3), s.TextMatrix(r, 4)}
                            .join('|')
                            .toStdString());
    EXPECT_EQ(shown, expected);
    mark(s, {2});
    m_msg.queueAnswer(platform::MsgYes);
    w.CmdChangeCancel->click();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE iFlag = 9 AND cPsn_Num = 'A1 ' AND dDateTime = ?",
                    {platform::bindDateTime(at(20, "04:00:00"))}),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE iFlag = 9"), 1);
}
