/*
 * Runs the day result window itself against a seeded month and checks what an operator would see
 * in its tabs. A typical test seeds rows, opens the window, selects persons and presses Show, then
 * reads back the page bar, the grid and the enabled buttons. Show loads the list of the tab in
 * front; the others load when first visited and are kept until the next Show, so the order of
 * switches and clicks matters. Page size, print template and column set belong to a tab or an
 * operator and are checked through what gets stored.
 */
#include "DailyFixture.h"
#include "host/ColumnSets.h"
#include "host/FormControls.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/tbmPrint.h"
#include "platform/controls/DravikGrid.h"
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using namespace korva;
using namespace korva::daily;
using korva::platform::DravikGrid;
using korva::platform::MsgYes;
using korva::test::DailyFixture;

namespace {

// March 2026: P001 every day, P002 every day but the 31st (61 day rows), overtime as a test adds.
class DayResultTabsTest : public DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        if (HasFatalFailure())
            return;
        addDays("P001", QDate(2026, 3, 1), 31);
        addDays("P002", QDate(2026, 3, 1), 30);
        addDays("P003", QDate(2026, 2, 1), 28); // outside the period
    }
    // Reads the "text" property by name, which works for labels and edit boxes alike. A control
    // that is not found gives an empty string, so a comparison fails instead of the test crashing.
    QString text(const char* name) const {
        QWidget* w = host::findControl(m_window.get(), QLatin1String(name));
        return w ? w->property("text").toString() : QString();
    }
    // Builds one line such as "总记录61 共3页 1/30". The number after the slash is the page size from
    // EdtRecord, not the number of pages.
    std::string pageBar() const {
        return (text("lblTotalRecords") + ' ' + text("LabPageTotal") + ' ' + text("edtCurPage") + '/' +
                text("EdtRecord"))
            .toStdString();
    }
    // Goes through the tab widget so that the window's own switch handling runs. Setting the index
    // that is already current emits no change signal and so has no effect.
    void switchTo(int tab) { m_window->TabsResult->setCurrentIndex(tab); }
    DravikGrid& day() { return *m_window->SGrdStartResult; }
    int dayCol(const char* field) { return host::FindColumnByField(QLatin1String(field), day()); }
    // Fills in both the page size and the page number before the click, since one press of CmdPage
    // applies the two together.
    void typePage(const QString& size, const QString& page) {
        m_window->EdtRecord->setText(size);
        m_window->edtCurPage->setText(page);
        m_window->CmdPage->click();
    }
};

} // namespace

TEST_F(DayResultTabsTest, SixtyOneDayRowsAtThirtyAPage) {
    auto& w = open();
    selectEveryone();
    w.CmdShow->click();
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    EXPECT_EQ(pageBar(), "总记录61 共3页 1/30");
    // The rows above FirstDataRow hold headings and field descriptors, so the grid has that many
    // more rows than the page.
    ASSERT_EQ(day().Rows(), host::FirstDataRow + 30);
    const int code = dayCol("cPsn_Num"), date = dayCol("dDutyDate"), card = dayCol("p1startcard");
    ASSERT_GT(code, 0);
    EXPECT_EQ(day().TextMatrix(host::FirstDataRow, code), "P001");
    EXPECT_EQ(day().TextMatrix(host::FirstDataRow, date), "2026-03-01");
    // The card column is checked only if the column set contains it.
    if (card > 0) {
        EXPECT_EQ(day().TextMatrix(host::FirstDataRow, card), "2026-03-01 08:01");
    }
    // Fixed result columns grey, the rest white; the descriptor rows hold the field names.
    EXPECT_EQ(day().CellBackColor(host::FirstDataRow, code), QColor(232, 232, 232));
    EXPECT_EQ(day().TextMatrix(host::DescField, code).trimmed().toLower(), "cpsn_num");
    EXPECT_EQ(day().ColWidth(0), 0);
    // Both sides are sorted, so this checks which buttons are on and not their order. First and
    // Previous are missing because page 1 of 3 is shown.
    EXPECT_EQ(
        sorted("Print Preview Output Modify SelectAll SelectNull BusReplace Column Next Last Query Count "
               "Ref Help"),
        enabled());

    // The steps form one sequence, each starting from the page the last one left. A page number
    // out of range is pulled to the nearest page: 9 becomes 3 and 0 becomes 1. The 61 rows split
    // 30, 30 and 1, so page 2 opens with P001's 31st day and page 3 holds just P002's 30th.
    struct Step {
        std::function<void()> act;
        const char* bar;
        int rows;
        const char* firstRow; // code and date
    } steps[] = {
        {[&] { typePage("30", "9"); }, "总记录61 共3页 3/30", 1, "P002 2026-03-30"},
        {[&] { click("Next"); }, "总记录61 共3页 3/30", 1, "P002 2026-03-30"},
        {[&] { w.ShowNextPage(); }, "总记录61 共3页 3/30", 1, "P002 2026-03-30"},
        {[&] { click("Previous"); }, "总记录61 共3页 2/30", 30, "P001 2026-03-31"},
        {[&] { click("First"); }, "总记录61 共3页 1/30", 30, "P001 2026-03-01"},
        {[&] { w.ShowPreviousPage(); }, "总记录61 共3页 1/30", 30, "P001 2026-03-01"},
        {[&] { typePage("30", "0"); }, "总记录61 共3页 1/30", 30, "P001 2026-03-01"},
        {[&] { click("Last"); }, "总记录61 共3页 3/30", 1, "P002 2026-03-30"},
        {[&] { w.ShowDayWorkResult(QDate(2026, 3, 1), QDate(2026, 3, 31), 0); }, "总记录61 共3页 1/30", 30,
         "P001 2026-03-01"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        EXPECT_EQ(pageBar(), steps[i].bar);
        EXPECT_EQ(day().Rows() - host::FirstDataRow, steps[i].rows);
        EXPECT_EQ(
            (day().TextMatrix(host::FirstDataRow, code) + ' ' + day().TextMatrix(host::FirstDataRow, date))
                .toStdString(),
            steps[i].firstRow);
    }
}

TEST_F(DayResultTabsTest, PageSizesPerTab) {
    auto& w = open();
    selectEveryone();
    w.CmdShow->click();
    // The cases build on each other within one window. Empty, zero and negative sizes fall back to
    // 30 and sizes above 10000 are cut to it, whereas text that is not a plain whole number is
    // refused and leaves the earlier size: "abc" after 20000 keeps 10000.
    struct Case {
        int tab;
        const char* typed;
        int used;
        int stored; // -1: nothing stored by this case
        const char* message;
    } cases[] = {
        {0, "0", 30, 30, ""},
        {0, "", 30, 30, ""},
        {0, "-5", 30, 30, ""},
        {0, "20000", 10000, 10000, ""},
        {0, "abc", 10000, 10000, "设置页大小操作发生错误！    "},
        {0, "1e3", 10000, 10000, "设置页大小操作发生错误！    "},
        {1, "7", 7, 7, ""},
        {1, "abc", 7, 7, "设置页大小操作发生错误！    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " '" + c.typed + "'");
        switchTo(c.tab);
        // Cleared after the tab switch, so only messages from applying the page size are compared.
        m_msg.clear();
        typePage(QString::fromUtf8(c.typed), "1");
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(w.pagesOf(c.tab).pageSize(), c.used);
        EXPECT_EQ(host::GetPageSize(DayResultPageKey(c.tab)), c.stored);
        if (!*c.message) {
            EXPECT_EQ(w.EdtRecord->text(), QString::number(c.used));
        }
    }
    // Each tab keeps its own size, and a new window starts with them.
    EXPECT_EQ(w.pagesOf(TabDayResult).pageSize(), 10000);
    // The first window is destroyed before the next one opens, so the sizes found there must come
    // from what was stored.
    m_window.reset();
    auto& again = open();
    EXPECT_EQ(again.pagesOf(TabDayResult).pageSize(), 10000);
    EXPECT_EQ(again.pagesOf(TabOverTime).pageSize(), 7);
}

TEST_F(DayResultTabsTest, OnlyTheShownListIsQueriedAndKept) {
    auto& w = open();
    selectEveryone();
    switchTo(TabUnwantedCard);
    w.CmdShow->click();
    // The array is indexed by tab: only the list in front was read by Show.
    EXPECT_EQ(w.blnListLoaded, (std::array<bool, 5>{false, false, false, true, false}));
    EXPECT_FALSE(w.pagesOf(TabDayResult).hasQuery());
    EXPECT_EQ(sorted("Print Preview Output SelectAll SelectNull Count Ref Help"), enabled());
    EXPECT_TRUE(w.CmdRepair->isEnabled());

    // The day list is read on its first visit, for the range of that Show.
    scale().SetDateMode();
    switchTo(TabDayResult);
    EXPECT_TRUE(w.blnListLoaded[TabDayResult]);
    EXPECT_EQ(w.pagesOf(TabDayResult).recordCount(), 61);
    click("Next");
    // Rows written meanwhile show only after the next Show: a return reads nothing.
    addDays("P003", QDate(2026, 3, 1), 5);
    switchTo(TabOverTime);
    switchTo(TabDayResult);
    EXPECT_EQ(w.pagesOf(TabDayResult).recordCount(), 61);
    EXPECT_EQ(pageBar(), "总记录61 共3页 2/30");
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Previous"));
    // A switch disables Column away from the day tab and enables it back.
    switchTo(TabOverTime);
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Column"));
    switchTo(TabDayResult);
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Column"));
}

TEST_F(DayResultTabsTest, SealedRangeKeepsTheWritingCommandsOff) {
    // Gives the sealed month three rows, so the missing buttons are due to the seal and not to an
    // empty list.
    addDays("P001", QDate(2026, 1, 1), 3);
    auto& w = open();
    selectEveryone();
    scale().CmbPeriod->setCurrentIndex(0); // 2026-1, sealed
    w.CmdShow->click();
    EXPECT_EQ(pageBar(), "总记录3 共1页 1/30");
    // Column keeps the state it had (on since the window opened).
    EXPECT_EQ(sorted("Print Preview Output Column Count Ref Help"), enabled());
    switchTo(TabOverTime);
    EXPECT_EQ(sorted("Print Preview Output Count Ref Help"), enabled());
    switchTo(TabNoCard);
    // The exception tabs ignore the seal: selecting stays possible here and the repair button
    // stays enabled.
    EXPECT_EQ(sorted("Print Preview Output SelectAll SelectNull Count Ref Help"), enabled());
    EXPECT_TRUE(w.CmdRepairCard->isEnabled());
}

TEST_F(DayResultTabsTest, ShowWithNobodyAndWhileCorrecting) {
    auto& w = open();
    w.CmdShow->click();
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    // An empty result still counts as one page and leaves one blank row in the grid, so code that
    // walks the rows must not take that row for data.
    EXPECT_EQ(pageBar(), "总记录0 共1页 1/30");
    EXPECT_EQ(day().Rows(), host::FirstDataRow + 1);
    for (const char* k : {"First", "Previous", "Next", "Last"})
        EXPECT_FALSE(w.TbrMain()->isButtonEnabled(k)) << k;

    // A reversed range changes nothing.
    selectEveryone();
    scale().SetDateMode();
    scale().DTPFrom->setValue(QDate(2026, 3, 2));
    scale().DTPEnd->setValue(QDate(2026, 3, 1));
    // The name of the selected persons' table is kept to show that a refused Show did not replace
    // it.
    const QString table = w.strSelectedPersonTable;
    w.CmdShow->click();
    EXPECT_EQ(said(), "开始时间不能比截止时间晚！");
    EXPECT_EQ(w.strSelectedPersonTable, table);
    EXPECT_EQ(pageBar(), "总记录0 共1页 1/30");

    // While results are corrected the tab stays.
    w.intEditState = 2;
    m_msg.clear();
    switchTo(TabOverTime);
    EXPECT_EQ(said(), "当前内容正处于修改状态，请不要切换列表内容！");
    EXPECT_EQ(w.currentTab(), TabDayResult);
    EXPECT_FALSE(w.blnListLoaded[TabOverTime]);
    w.intEditState = 0;
}

TEST_F(DayResultTabsTest, OverTimePagesAndPageZero) {
    // Spreads 45 records over 31 days: the first 31 start at 10:00, and the other 14 start at
    // 11:00 on 1 to 14 March, so no two share day and start time.
    for (int i = 0; i < 45; ++i)
        addOverTime("P001", QDate(2026, 3, 1).addDays(i % 31), 2, "01", QString("%1:00").arg(10 + i / 31), 0,
                    "23:00", 0);
    auto& w = open();
    selectEveryone();
    switchTo(TabOverTime);
    w.CmdShow->click();
    DravikGrid& g = *w.SGrdOTResult;
    EXPECT_EQ(pageBar(), "总记录45 共2页 1/30");
    // One heading row plus 30 records; page 2 has the remaining 15 and so 16 rows.
    EXPECT_EQ(g.Rows(), 31);
    EXPECT_EQ(g.Cols(), 15);
    EXPECT_EQ(g.ColWidth(13), 0);
    EXPECT_EQ(g.TextMatrix(1, 5), "2026-03-01 10:00:00");
    EXPECT_EQ(g.TextMatrix(1, 10), "1.50");
    // Columns 9 and 10 sit on either side of the border between grey and white cells.
    EXPECT_EQ(g.CellBackColor(1, 9), QColor(232, 232, 232));
    EXPECT_EQ(g.CellBackColor(1, 10), QColor(255, 255, 255));
    click("Next");
    EXPECT_EQ(g.Rows(), 16);
    // Called while page 2 is shown: page 0 has to bring back the first page.
    w.ShowDayOverTimeResult(w.dFrom, w.dEnd, 0);
    EXPECT_EQ(text("edtCurPage"), "1");
    EXPECT_EQ(g.Rows(), 31);

    // Select all marks the data rows, select none gives the grey back.
    click("SelectAll");
    EXPECT_TRUE(g.isRowSelected(1));
    EXPECT_TRUE(g.isRowSelected(30));
    click("SelectNull");
    EXPECT_FALSE(g.isRowSelected(1));
    EXPECT_EQ(g.CellBackColor(1, 0), QColor(232, 232, 232));
    EXPECT_EQ(g.CellBackColor(1, 11), QColor(255, 255, 255));
}

TEST_F(DayResultTabsTest, SelectAllSkipsDescriptorAndBlankRows) {
    auto& w = open();
    selectEveryone();
    w.CmdShow->click();
    click("SelectAll");
    const int code = dayCol("cPsn_Num");
    EXPECT_TRUE(day().isRowSelected(host::FirstDataRow));
    EXPECT_FALSE(day().isRowSelected(host::DescField));
    // A second press must leave the rows selected and not toggle them off; the last of the 30 data
    // rows is checked this time.
    click("SelectAll");
    EXPECT_TRUE(day().isRowSelected(host::FirstDataRow + 29));
    click("SelectNull");
    EXPECT_FALSE(day().isRowSelected(host::FirstDataRow));
    EXPECT_EQ(day().CellBackColor(host::FirstDataRow, code), QColor(232, 232, 232));
    const int hours = dayCol("nWorkHours1");
    if (hours > 0) {
        EXPECT_EQ(day().CellBackColor(host::FirstDataRow, hours), QColor(255, 255, 255));
    }
    // An empty list: its blank row is never marked.
    switchTo(TabOverTime);
    // No overtime was added in this test, so row 1 is the blank row of an empty list.
    click("SelectAll");
    EXPECT_FALSE(w.SGrdOTResult->isRowSelected(1));
}

TEST_F(DayResultTabsTest, PrintExportAndTemplates) {
    auto& w = open();
    selectEveryone();
    w.CmdShow->click();
    m_msg.clear();
    click("Output");
    EXPECT_EQ(said(), "输出成功！");
    ASSERT_FALSE(m_print->calls().empty());
    EXPECT_TRUE(m_print->calls().front().args.value(0).toString().contains("正常班结果"));

    switchTo(TabUnwantedCard);
    // The number of calls so far is also the index of the first call that Print adds.
    const size_t before = m_print->calls().size();
    click("Print");
    ASSERT_GT(m_print->calls().size(), before);
    EXPECT_TRUE(m_print->calls()[before].args.value(0).toString().contains("多余刷卡信息"));

    switchTo(TabNoCard);
    m_msg.clear();
    // The answer is queued first because the question is asked while the settings change is being
    // handled.
    m_msg.queueAnswer(MsgYes);
    m_print->raiseSettingsChanged("<打印设置/>", "<表体 列宽=\"7\"/>");
    EXPECT_EQ(said(), "是否保存打印设置？");
    // The changed settings are saved under the template name of the tab in front, and the day
    // tab's template must not be created along the way.
    EXPECT_TRUE(QFile::exists(host::UserTemplatePath("tbmdayRC2")));
    EXPECT_FALSE(QFile::exists(host::UserTemplatePath("tbmdayRC0")));
}

TEST_F(DayResultTabsTest, ColumnSetOfTheOperator) {
    auto& w = open();
    // A hidden column keeps its place and descriptors; a locked set keeps the widths.
    db().exec("UPDATE AA_Columnset_base SET bDisp = 0 WHERE cKey = 'hr_tm_dayresult' AND lower(cFld) = "
              "'nworkhours'");
    // Both updates come after the window is open and before Show, so the column set has to be read
    // when the list is shown.
    db().exec("UPDATE AA_Columnset_base SET bLock = 1 WHERE cKey = 'hr_tm_dayresult'");
    selectEveryone();
    w.CmdShow->click();
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    const int hours = dayCol("nWorkHours");
    ASSERT_GT(hours, 0);
    // Hiding sets the width to 0 but still fills the cells, so looking a column up by field and
    // reading its text keep working.
    EXPECT_EQ(day().ColWidth(hours), 0);
    EXPECT_FALSE(day().TextMatrix(host::FirstDataRow, hours).isEmpty());
    EXPECT_EQ(day().horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(pageBar(), "总记录61 共3页 1/30");
}
