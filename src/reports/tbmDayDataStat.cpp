/*
 * Shows the day results, overtime, leave, errands, vacation and, outside the classic edition, time
 * off for overtime on one tab each. A Show fixes the dates, writes the chosen persons to the work
 * table and then loads the tabs in turn, since their statements find the persons through that
 * table. Day results are read a page at a time, or in one go in the classic edition; the other
 * tabs keep their rows in memory and page those. Switching tabs therefore only swaps toolbar and
 * page state. The column set must be rebuilt before the day grid is laid out from it.
 */
#include "tbmDayDataStat.h"
#include "ReportRules.h"
#include "host/ColumnSets.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PagedGrid.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/services/Edition.h"
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using korva::host::PersonMode;
using korva::host::ShowInfo;
using korva::platform::DravikGrid;

namespace korva::reports {

namespace {

const QString kDayTable = QStringLiteral("hr_tm_dayresult");
const QString kColumnKey = QStringLiteral("hr_tm_daystat");
constexpr int kDayDataStatPrintKind = 10;

const host::FormRegistrar registrar(QStringLiteral("tbmDayDataStat"), QStringLiteral("考勤日报"),
                                    [] { return new tbmDayDataStat; });

// A business grid's fixed layout: captions, fixed columns, the right-aligned amount column,
// the wide columns (2000 twips) and the hidden one.
struct BusinessLayout {
    std::vector<const char*> captions;
    int fixedCols;
    // Columns count from 0: in the leave layout 6 is 请假时间, which is the hidden column there as
    // well.
    int amountCol;
    std::vector<int> wide;
    int hidden; // -1 for none
};

// The layouts are built once and live until the program ends, so callers may hold the reference.
// Numbers without a case of their own get the time-off layout.
const BusinessLayout& layoutOf(int tab) {
    static const BusinessLayout leave{{"人员编码", "姓名", "部门", "开始时间", "截止时间", "请假类别",
                                       "请假时间", "请假原因", "审批人", "备注"},
                                      3,
                                      6,
                                      {3, 4, 5},
                                      6};
    static const BusinessLayout overtime{{"人员编码", "姓名", "部门", "日期", "开始时间", "截止时间",
                                          "加班类别", "加班时间", "实际加班时间", "备注"},
                                         4,
                                         7,
                                         {4, 5, 8},
                                         -1};
    static const BusinessLayout errand{{"人员编码", "姓名", "部门", "开始时间", "截止时间", "出差类别",
                                        "出差时间", "出差原因", "审批人", "备注"},
                                       3,
                                       6,
                                       {3, 4},
                                       6};
    static const BusinessLayout vacation{{"人员编码", "姓名", "部门", "考勤年度", "开始日期", "截止日期",
                                          "休假类别", "休假天数", "审批人", "备注"},
                                         3,
                                         7,
                                         {4, 5},
                                         -1};
    static const BusinessLayout rest{
        {"人员编码", "姓名", "部门", "开始日期", "截止日期", "调休时间", "审批人", "备注"}, 3, 5, {3, 4}, -1};
    switch (tab) {
    case TabLeave:
        return leave;
    case TabOverTime:
        return overtime;
    case TabOuterWork:
        return errand;
    case TabHoliday:
        return vacation;
    default:
        return rest;
    }
}

const QColor kLocked(232, 232, 232);
const QColor kHighlight(198, 227, 255);
const QColor kSelection(70, 102, 169);

} // namespace

tbmDayDataStat::tbmDayDataStat(QWidget* parent)
    : ReportFrame(host::sessionConnection(), parent), m_classic(platform::isClassic()) {
    setObjectName(QStringLiteral("tbmDayDataStat"));
    // Stands until the first Show that passes the date check; afterColumnSet can query with it
    // before then.
    dFrom = dEnd = QDate::currentDate();
    if (!m_classic)
        host::ClearColumnCache(QStringLiteral("tbmDayDataStat"));
    host::RebuildColumnSet(kDayTable, kColumnKey);

    ReportSetup s;
    s.caption = QStringLiteral("考勤日报");
    // The classic frame adds Exit itself.
    const QStringList keys = m_classic
                                 ? QStringList{"Print", "Preview", "BtnSep1", "Column", "BtnSep2", "Help"}
                                 : QStringList{"Print", "Preview",  "Output", "BtnSep1", "Column", "BtnSep2",
                                               "First", "Previous", "Next",   "Last",    "Sep4",   "Help"};
    for (const QString& key : keys)
        s.buttons.push_back(key == QLatin1String("Column")
                                ? ReportButton(key).withToolTip(QStringLiteral("栏目"))
                                : ReportButton(key));
    s.right = QStringLiteral("TM0302");
    s.persons = &host::tbmDayDataStatPersons();
    s.period.periods = true;
    s.period.dates = true;
    s.period.yearCombo = false;
    s.period.periodsUnread = QStringLiteral("初始化下拉列表时出现错误，请重试！");
    s.columnKey = kColumnKey;
    s.printKind = kDayDataStatPrintKind;
    // Starting value only: currentPageKey is overridden to give the key of the tab shown.
    s.pageKey = DayTabOf(TabNormalWork).pageKey;
    s.pageError = DayTabOf(TabNormalWork).fillError;
    LoadReport(s);
    FraScale->setTitle(QStringLiteral("时间范围"));

    // After LoadReport, which creates FraMonthStat, the report area and PicPage that the tabs
    // need.
    buildTabs();
    // The hook lives outside this window and captures it; the destructor has to empty the hook, or
    // a later call would reach a destroyed object.
    host::printTabHooks().dayReportTabIndex = [this] { return currentTab(); };

    FillPeriodList();
    InitDayWorkGrid();
    for (int t = TabLeave; t <= tabCount(); ++t)
        initBusinessGrid(t);
    // showKept gives the classic edition its lists whole, so there is nothing to page.
    if (m_classic)
        PicPage->hide();
    host::CenterForm(this);
    // setCurrentIndex sends no signal when the tab is already current, so onTabChanged is called
    // by hand to set up the toolbar.
    selectTab(TabNormalWork);
    onTabChanged();
}

tbmDayDataStat::~tbmDayDataStat() {
    auto& hook = host::printTabHooks().dayReportTabIndex;
    hook = nullptr;
}

// The classic edition lacks the last tab. buildTabs fills m_tabs only up to this count, so loops
// and loads have to stay within it.
int tbmDayDataStat::tabCount() const {
    return m_classic ? DayTabCount - 1 : DayTabCount;
}

int tbmDayDataStat::currentTab() const {
    return TabsRef->currentIndex() + 1;
}

void tbmDayDataStat::selectTab(int tab) {
    // Tabs count from 1 and widget indexes from 0: 0 is raised to tab 1, index 0, and a number
    // past the end gives the last tab.
    TabsRef->setCurrentIndex(std::clamp(tab, 1, tabCount()) - 1);
}

QString tbmDayDataStat::personTable() const {
    return personPanel()->selection().personTable();
}

void tbmDayDataStat::buildTabs() {
    TabsRef = new QTabWidget(FraMonthStat);
    TabsRef->setObjectName(QStringLiteral("TabsRef"));
    for (int t = 1; t <= tabCount(); ++t) {
        const DayTabInfo& info = DayTabOf(t);
        Tab& tab = m_tabs[slot(t)];
        tab.frame = new QWidget(TabsRef);
        tab.frame->setObjectName(info.frame);
        auto* l = new QVBoxLayout(tab.frame);
        l->setContentsMargins(0, 0, 0, 0);
        tab.grid = new DravikGrid(tab.frame);
        tab.grid->setObjectName(info.grid);
        tab.grid->setEditable(false);
        tab.grid->setSelectionColors(kHighlight, kSelection);
        tab.cut = new QLabel(tab.frame);
        tab.cut->setObjectName(info.grid + QStringLiteral("Cut"));
        tab.cut->hide();
        l->addWidget(tab.grid, 1);
        l->addWidget(tab.cut);
        TabsRef->addTab(tab.frame, info.caption);
        // The list works on the grid beside it. On closing, m_tabs goes as a member before the
        // base class deletes the child widgets, so the list does not outlive its grid.
        tab.list = std::make_unique<host::PagedGrid>(connection(), *tab.grid, info.pageKey);
        if (t == TabNormalWork && m_classic)
            // The classic edition keeps the day results whole, already as texts.
            tab.list->setFormatter(
                [](const host::clsItemContent&, const QVariant& v) { return v.toString(); });
        else if (t == TabNormalWork)
            tab.list->setFormatter(&DayCellText);
        else
            tab.list->setPageWriter(
                [this, t](const platform::Recordset& page) { writeBusinessPage(t, page); });
    }
    reportArea()->addWidget(TabsRef, 1);
    reportArea()->addWidget(PicPage);
    // Connected after the tabs are in, because QTabWidget already signals a change when the first
    // one is added and the other entries of m_tabs are not built yet.
    connect(TabsRef, &QTabWidget::currentChanged, this, [this] { onTabChanged(); });
}

// ---- date scale

void tbmDayDataStat::FillPeriodList() {
    periodSelector()->load();
}

void tbmDayDataStat::UsePeriodList() {
    periodSelector()->SetPeriodMode();
}

void tbmDayDataStat::UseDateRange() {
    periodSelector()->SetDateMode();
}

bool tbmDayDataStat::GetDateScale() {
    host::PeriodSelector* p = periodSelector();
    const DateScale scale = reports::GetDateScale(connection(), p->periodMode(), p->CmbPeriod->currentText(),
                                                  p->DTPFrom->Value(), p->DTPEnd->Value());
    if (!scale.ok) {
        ShowInfo(scale.message);
        return false;
    }
    // Written only after the check passes, so a refused input leaves the dates of the last good
    // Show for afterColumnSet.
    dFrom = scale.from;
    dEnd = scale.end;
    return true;
}

bool tbmDayDataStat::modeHasChoice() const {
    return personPanel()->selection().hasChoice();
}

bool tbmDayDataStat::CreateSelectedPersonTable() {
    const int mode = std::max(0, personPanel()->modeIndex());
    auto& persons = personPanel()->selection();
    const bool needsChoice = mode == int(PersonMode::Department) || mode == int(PersonMode::Team);
    if (needsChoice && !persons.hasChoice()) {
        // writeDirect answers with an error text, empty on success. With nothing chosen its own
        // text is shown; a failure after that gets the general message.
        ShowInfo(persons.writeDirect(static_cast<PersonMode>(mode)));
        return false;
    }
    if (!persons.writeDirect(static_cast<PersonMode>(mode)).isEmpty()) {
        ShowInfo(QStringLiteral("保存选中人员信息的过程中发生错误，请重试！"));
        return false;
    }
    return true;
}

// ---- refresh

void tbmDayDataStat::showReport() {
    const int mode = personPanel()->modeIndex();
    // A department or team refreshes only once one is chosen; codes and conditions always.
    if ((mode == int(PersonMode::Department) || mode == int(PersonMode::Team)) && !modeHasChoice())
        return;
    // The order matters: dates are checked before the work table is written, and a refusal by
    // either leaves the tabs as they were.
    if (!GetDateScale() || !CreateSelectedPersonTable())
        return;
    queryAllTabs();
    host::EnablePageButtons(this, false);
    TbrMain()->setButtonsEnabled({QStringLiteral("Print"), QStringLiteral("Preview")}, true);
    RefreshTabPageButtons();
}

// A tab whose read fails shows its own message and does not keep the following ones from loading.
void tbmDayDataStat::queryAllTabs() {
    ShowDayWorkResult(dFrom, dEnd);
    ShowDayOverTimeResult(dFrom, dEnd);
    GetVacationData(dFrom, dEnd);
    GetErrandData(dFrom, dEnd);
    GetLeaveData(dFrom, dEnd);
    if (!m_classic)
        GetOverTimeToRestData(dFrom, dEnd);
}

// Calls read at once, so the callers' lambdas may capture locals by reference. On a database error
// rows already read are cleared and the tab is shown empty before the message; other exceptions
// pass through.
void tbmDayDataStat::loadTab(int tab, const std::function<void(KeptList&)>& read) {
    Tab& t = m_tabs[slot(tab)];
    try {
        read(t.kept);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: daily report tab" << tab << e.message();
        t.kept.clear();
        showKept(tab, 1);
        ShowInfo(DayTabOf(tab).queryError);
        return;
    }
    showKept(tab, 1);
}

void tbmDayDataStat::showKept(int tab, int page) {
    Tab& t = m_tabs[slot(tab)];
    // The lambda gets a pointer and not a copy of the rows, so it is valid only while this
    // window's m_tabs holds them.
    const KeptList* kept = &t.kept;
    const bool all = m_classic;
    t.list->showKept(
        t.kept.count(),
        [kept, all](int offset, int count) {
            // The classic edition has no paging: its lists show whole.
            return all ? kept->page(0, kept->count()) : kept->page(offset, count);
        },
        page);
    t.cut->setVisible(t.kept.cut());
    if (t.kept.cut())
        t.cut->setText(QStringLiteral("记录超过%1条，只列出前%1条。").arg(MaxDayReportRows));
    // queryAllTabs also loads tabs that are not shown; those must not touch the page bar, which
    // belongs to the visible one.
    if (tab == currentTab())
        refreshPageControls();
}

void tbmDayDataStat::ShowDayWorkResult(const QDate& datfrom, const QDate& datend) {
    // Comes first because setupColumns settles the select, from and order lists and the items read
    // from list further down.
    InitDayWorkGrid();
    Tab& t = m_tabs[slot(TabNormalWork)];
    host::PagedGrid& list = *t.list;
    if (!m_classic) {
        // Read a page at a time: a month of a large company is never read whole for one page.
        t.kept.clear();
        t.cut->setVisible(false);
        const host::PageQuery q = DayWorkPageQuery(list.selectList(), list.fromClause(), list.orderList(),
                                                   personTable(), datfrom, datend);
        // An empty statement and a failed page end the same way: kept was cleared above, so
        // showKept puts up an empty list before the message.
        if (q.isEmpty() || !list.show(q, 1)) {
            showKept(TabNormalWork, 1);
            ShowInfo(DayTabOf(TabNormalWork).queryError);
            return;
        }
        if (currentTab() == TabNormalWork)
            refreshPageControls();
        return;
    }
    const TabStatement statement = DayWorkStatement(list.selectList(), list.fromClause(), list.orderList(),
                                                    personTable(), datfrom, datend);
    if (!statement.sql.isEmpty()) {
        TabStatement cut = statement;
        cut.limit = MaxDayReportRows;
        loadTab(TabNormalWork, [&](KeptList& out) { ReadDayWork(connection(), cut, list.items(), out); });
        return;
    }
    loadTab(TabNormalWork, [&](KeptList& out) { ReadDayWork(connection(), statement, list.items(), out); });
}

// Unlike the day results paged by query, this list and those of the methods below are read in one
// go into KeptList and paged from memory.
void tbmDayDataStat::ShowDayOverTimeResult(const QDate& datfrom, const QDate& datend) {
    loadTab(TabOverTime,
            [&](KeptList& out) { ReadOverTime(connection(), personTable(), datfrom, datend, out); });
}

void tbmDayDataStat::GetLeaveData(const QDate& datfrom, const QDate& datend) {
    loadTab(TabLeave, [&](KeptList& out) { ReadLeave(connection(), personTable(), datfrom, datend, out); });
}

void tbmDayDataStat::GetErrandData(const QDate& datfrom, const QDate& datend) {
    loadTab(TabOuterWork,
            [&](KeptList& out) { ReadErrand(connection(), personTable(), datfrom, datend, out); });
}

void tbmDayDataStat::GetVacationData(const QDate& datfrom, const QDate& datend) {
    loadTab(TabHoliday,
            [&](KeptList& out) { ReadVacation(connection(), personTable(), datfrom, datend, out); });
}

void tbmDayDataStat::GetOverTimeToRestData(const QDate& datfrom, const QDate& datend) {
    loadTab(TabOverTimeToRest,
            [&](KeptList& out) { ReadOverTimeToRest(connection(), personTable(), datfrom, datend, out); });
}

void tbmDayDataStat::fillTabPage(int tab, int page) {
    if (tab < 1 || tab > tabCount())
        return;
    Tab& t = m_tabs[slot(tab)];
    if (t.list->pages().hasQuery())
        t.list->showPage(page);
    if (tab == currentTab())
        refreshPageControls();
}

void tbmDayDataStat::RefreshTabPageButtons() {
    refreshPageControls();
}

// ---- layouts

void tbmDayDataStat::InitDayWorkGrid() {
    // Runs again before each day query and after the Column command, so that the grid follows
    // changes made to the set.
    Tab& t = m_tabs[slot(TabNormalWork)];
    t.list->setupColumns(kDayTable, kColumnKey);
    t.grid->setFixedRows(host::FirstDataRow);
    // One column more than the set asks for stays fixed: 2 fixed items give 3.
    t.grid->setFixedCols(t.list->fixedCount() + 1);
    t.grid->horizontalHeader()->setSectionResizeMode(
        host::ColumnSetLocked(kColumnKey) ? QHeaderView::Fixed : QHeaderView::Interactive);
}

void tbmDayDataStat::initBusinessGrid(int tab) {
    const BusinessLayout& layout = layoutOf(tab);
    DravikGrid* g = m_tabs[slot(tab)].grid;
    const int cols = static_cast<int>(layout.captions.size());
    // Shrinks to the heading row and clears it, then grows to two rows, which leaves a blank row
    // under the captions when no data follows.
    g->setRows(1);
    g->Clear();
    g->setCols(cols);
    g->setRows(2);
    g->setFixedRows(1);
    g->setFixedCols(layout.fixedCols);
    for (int c = 0; c < cols; ++c) {
        g->setTextMatrix(0, c, QString::fromUtf8(layout.captions[static_cast<size_t>(c)]));
        g->setColAlignment(c, c == layout.amountCol ? 7 : 1);
        g->setColWidth(c, 1000);
    }
    // Order counts: the columns got 1000 above, the wide ones are raised to 2000, and hiding comes
    // last so that 0 wins.
    for (int c : layout.wide)
        g->setColWidth(c, 2000);
    if (layout.hidden >= 0)
        g->setColWidth(layout.hidden, 0);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

void tbmDayDataStat::writeBusinessPage(int tab, const platform::Recordset& page) {
    DravikGrid* g = m_tabs[slot(tab)].grid;
    g->setRedraw(false);
    // Sets the grid up afresh for each page; column widths dragged by the operator go back to the
    // layout's.
    initBusinessGrid(tab);
    const int n = page.RecordCount();
    // The heading plus at least one row: 0 records give 2 rows, 30 give 31.
    g->setRows(1 + std::max(1, n));
    for (int r = 0; r < n; ++r) {
        const QVariantList& row = page.rows()[static_cast<size_t>(r)];
        for (int c = 0; c < row.size() && c < g->Cols(); ++c)
            g->setTextMatrix(r + 1, c, row[c].toString());
    }
    g->setRedraw(true);
}

// ---- frame hooks

host::PagedGrid* tbmDayDataStat::currentGrid() {
    return m_tabs[slot(currentTab())].list.get();
}

QString tbmDayDataStat::currentPageKey() const {
    return DayTabOf(currentTab()).pageKey;
}

QString tbmDayDataStat::printTitle() const {
    return DayTabOf(currentTab()).printTitle;
}

void tbmDayDataStat::onTabChanged() {
    // Switching never queries: the tab shows its own kept page and page state.
    host::EnablePageButtons(this, false);
    // Only the day results follow a column set; the other grids have the fixed layouts of
    // layoutOf.
    TbrMain()->setButtonEnabled(QStringLiteral("Column"), currentTab() == TabNormalWork);
    TbrMain()->setButtonsEnabled({QStringLiteral("Print"), QStringLiteral("Preview")}, true);
    refreshPageControls();
}

void tbmDayDataStat::afterColumnSet() {
    InitDayWorkGrid();
    const int mode = personPanel()->modeIndex();
    // Codes and Custom need no choice in the panel, as in showReport. The query reuses the person
    // table and dates of the last Show instead of writing them anew.
    if ((mode == int(PersonMode::Codes) || mode == int(PersonMode::Custom) || modeHasChoice()) &&
        !personTable().isEmpty()) {
        ShowDayWorkResult(dFrom, dEnd);
    } else {
        // Rows kept in the former columns would not fit the new layout.
        m_tabs[slot(TabNormalWork)].kept.clear();
        showKept(TabNormalWork, 1);
    }
    refreshPageControls();
}

void tbmDayDataStat::onActivated() {
    // Activation rebuilds only the stored set; the grid takes it up at the next InitDayWorkGrid.
    host::RebuildColumnSet(kDayTable, kColumnKey);
}

} // namespace korva::reports
