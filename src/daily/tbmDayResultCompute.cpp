/*
 * Builds and runs the window in which a clerk lists, computes, corrects and prints daily
 * attendance results for chosen persons over a date range. Show and Count write the persons picked
 * in the left panel to a work table and take the range from the date scale; the five tabs then
 * read their lists from strSelectedPersonTable, dFrom and dEnd. The visible tab is loaded at once
 * and the others when first opened, with blnListLoaded noting which lists still fit the current
 * persons and range. A correction sets intEditState to 2, pins its tab, collects edited row
 * numbers and ends in a save or a cancel that reads the page again. Swipes marked on the surplus
 * and late-departure tabs are handed to overtime dialogs after a test for sealed periods.
 */
#include "tbmDayResultCompute.h"
#include "DayComputationRun.h"
#include "DayCorrection.h"
#include "DelayCards.h"
#include "SurplusOvertime.h"
#include "host/ClerkWrite.h"
#include "platform/data/StatementError.h"
#include "batch_modify/frmBusReplace.h"
#include "business/WOTEditRequest.h"
#include "host/CharacterFilter.h"
#include "host/ColumnSetCommand.h"
#include "host/ColumnSets.h"
#include "host/CommonChecks.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PageBar.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/Rights.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "procedures/Procedures.h"
#include "reports/QueryWindows.h"
#include "reports/tbmDutyRef.h"
#include "tbmDelayToOT.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

using korva::host::ShowInfo;
using korva::platform::DravikGrid;
using korva::platform::KeyedToolbar;

namespace korva::daily {

namespace {

const QString kForm = QStringLiteral("tbmDayResultCompute");
const QString kCaption = QStringLiteral("日结果计算");
const QString kDayTable = QStringLiteral("hr_tm_dayresult");
// Also serves as the read-only mark of the day grid: CheckRequiredDayCells and SaveDayResults skip
// a column whose first data row has this background. Changing how or when cells are painted
// therefore changes which columns are checked and saved.
const QColor kLocked(232, 232, 232);
const QColor kWhite(255, 255, 255);
const QColor kSelected(70, 102, 169);
const QColor kHighlight(198, 227, 255);
constexpr int kPrintKind = 5;
constexpr int kHelpContext = 40000204;
constexpr int kLeftTwips = 2800;

// Has to stay below kForm and kCaption. Objects at namespace scope are initialised in the order
// they are defined within a source file, and the registrar takes both strings while the program
// starts.
const host::FormRegistrar registrar(kForm, kCaption, [] { return new tbmDayResultCompute; });

constexpr auto button = &host::ButtonDef::of;
host::ButtonDef separator(const char* key) {
    return host::ButtonDef::separatorKey(QString::fromLatin1(key));
}

std::vector<host::ButtonDef> toolbarButtons() {
    host::ButtonDef query = button("Query", "分析", "分析", "iLinkQuery", "Relate query");
    // The order of the entries matters: ButtonMenuClick turns the position into a number from 1,
    // and RelatedQuery opens the absence query for 1 and the overtime summary otherwise.
    query.menu = {{QStringLiteral("mnuAbsence"), QStringLiteral("连续旷工查询")},
                  {QStringLiteral("mnuWorkOvertime"), QStringLiteral("加班结果汇总")}};
    return {button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
            button("Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"),
            button("Output", "输出", "输出 F9", "ifile", "Output"),
            separator("BtnSep1"),
            button("Modify", "修改", "修改 F8", "IEDIT", "modify"),
            separator("BtnSep2"),
            button("Save", "保存", "保存 F6", "IEDIT", "save"),
            button("Cancel", "放弃", "放弃 Ctrl+G", "IEDIT", "Cancel"),
            separator("BtnSep3"),
            button("SelectAll", "全选", "全选", "iSelect", "Select all"),
            button("SelectNull", "全消", "全消", "iSelect", "Select none"),
            separator("BtnSep4"),
            button("BusReplace", "批改", "批改", "iBatchDeal", "batch dispose"),
            button("Column", "栏目", "栏目", "iSetUp", "column"),
            separator("BtnSep5"),
            button("First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"),
            button("Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"),
            button("Next", "下页", "下页 PageDown", "ISEARCH", "next page"),
            button("Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"),
            separator("BtnSep6"),
            query,
            button("Count", "计算", "计算 Ctrl+N", "IDEAL", "account"),
            button("Ref", "联查", "连查上班信息", "ISEARCH", "explain"),
            separator("BtnSep7"),
            button("Help", "帮助", "帮助 F1", "iAssistant", "help")};
}

// The keys that are off when the window opens and that DisableToolbarButtons switches off again
// before a list is loaded; applyToolbarState then turns back on what fits the situation. Print,
// Column and Help are not among them, so these are left as they are.
const QStringList& resetKeys() {
    static const QStringList k{"Previous", "Next",  "First", "Last",       "Modify",    "Cancel",
                               "Save",     "Count", "Query", "BusReplace", "SelectAll", "SelectNull"};
    return k;
}

// An invalid date gives an empty text, which dayRangeRefusal takes into account when it words a
// refusal.
QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

DravikGrid* makeGrid(const char* name, QWidget* parent) {
    auto* g = new DravikGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setEditable(false);
    return g;
}

// The button starts disabled and is turned on by TabsResult_Click when its tab is shown. The
// caption is read as UTF-8, the name as Latin-1.
QPushButton* makeButton(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setEnabled(false);
    return b;
}

// A list grid of fixed captions with one header row and one empty data row.
void layOutList(DravikGrid& g, const QStringList& captions, int fixedCols) {
    // Drawing stays off until the layout is complete, so the grid is not painted half built. The
    // two rows set here, a header and one blank row, are what an empty list shows; code that reads
    // a first data row must therefore test it for text, not just for existence.
    g.setRedraw(false);
    g.Clear();
    g.setCols(static_cast<int>(captions.size()));
    g.setRows(2);
    g.setFixedRows(1);
    g.setFixedCols(fixedCols);
    g.setLockBackColor(kLocked);
    g.setSelectionColors(kHighlight, kSelected);
    for (int c = 0; c < captions.size(); ++c) {
        g.setTextMatrix(0, c, captions[c]);
        g.setColAlignment(c, 1);
    }
    g.setEditable(false);
    g.setRedraw(true);
}

// Paints the rows that exist at the time of the call. Rows added later by setRows have no such
// background, so the callers paint again after filling a page. A negative column is ignored.
void paintColumn(DravikGrid& g, int col, int firstRow, const QColor& color) {
    if (col < 0)
        return;
    for (int r = firstRow; r < g.Rows(); ++r)
        g.setCellBackColor(r, col, color);
}

} // namespace

// Tab 0 gives TM020401 and tab 4 gives TM020405. The page size of a list is loaded and saved under
// this key, so renumbering the tabs would attach stored sizes to other lists.
QString DayResultPageKey(int tab) {
    return QStringLiteral("TM02040%1").arg(tab + 1);
}

// The titles stand in tab order. QStringList::value returns an empty string for an index outside
// the list, so a wrong tab prints without a title instead of failing.
QString DayResultPrintTitle(int tab) {
    static const QStringList titles{"正常班结果", "加班结果", "未刷卡信息", "多余刷卡信息", "延时下班信息"};
    return titles.value(tab);
}

// The order of the steps counts: connectCorrection connects grids that buildControls creates, and
// loadForm comes last because it fills the scale, the grids and the toolbar that the earlier steps
// and LoadFrame have set up.
tbmDayResultCompute::tbmDayResultCompute(QWidget* parent) : ListFormFrame(parent) {
    setObjectName(kForm);
    buildControls();
    declareCommands();
    connectCorrection();

    host::FrameSetup s;
    s.caption = kCaption;
    s.buttons = toolbarButtons();
    s.disabledButtons = resetKeys();
    s.unloadRights = {"TM020401", "TM020403", "TM020402"};
    s.askSaveOnUnload = true;
    s.helpContextId = kHelpContext;
    s.panes.leftWidth = kLeftTwips;
    s.panes.leftMin = kLeftTwips;
    s.panes.rightMin = 50;
    LoadFrame(s);
    setPrnControl(new platform::ScrivanePrint);
    new host::CharacterFilter(this, host::CharacterFilter::workbenchCharacters());
    loadForm();
}

tbmDayResultCompute::~tbmDayResultCompute() {
    detach();
}

// Clears the shared window pointer only while it points to this window, so closing an older window
// does not cut off a newer one. It is called both on an accepted close and from the destructor;
// the second call finds nothing to clear.
void tbmDayResultCompute::detach() {
    if (host::state().DayResultWindow == this)
        host::state().DayResultWindow = nullptr;
}

// ---------------------------------------------------------------- controls

void tbmDayResultCompute::buildControls() {
    platform::Connection& conn = host::sessionConnection();
    m_panel = new host::PersonPanel(conn, host::tbmDayResultComputePersons(), FraLeft());
    FraLeft()->layout()->addWidget(m_panel);
    connect(m_panel, &host::PersonPanel::selectionChanged, this,
            [this](host::PersonGesture g) { onPersonsChanged(static_cast<int>(g)); });

    // The cast is not checked at run time: the frame has to give FraContainer a QVBoxLayout, or
    // everything added to it below is undefined behaviour.
    auto* right = static_cast<QVBoxLayout*>(FraContainer()->layout());
    right->setContentsMargins(0, host::twips(50), 0, 0);
    FraScale = new QGroupBox(QStringLiteral("时间范围"), FraContainer());
    FraScale->setObjectName(QStringLiteral("FraScale"));
    host::PeriodSelectorOptions options;
    options.periodsUnread = QStringLiteral("初始化下拉列表时出现错误，请重试！");
    m_scale = new host::PeriodSelector(options, FraScale);
    m_scale->setObjectName(QStringLiteral("scaleSelector"));
    CmdShow = new QPushButton(QStringLiteral("显示"), FraScale);
    CmdShow->setObjectName(QStringLiteral("CmdShow"));
    auto* scaleRow = new QHBoxLayout(FraScale);
    scaleRow->addWidget(m_scale, 1);
    scaleRow->addWidget(CmdShow);
    right->addWidget(FraScale);
    connect(CmdShow, &QPushButton::clicked, this, [this] { CmdShow_Click(); });

    TabsResult = new QTabWidget(FraContainer());
    TabsResult->setObjectName(QStringLiteral("TabsResult"));
    right->addWidget(TabsResult, 1);
    // Builds one tab: a frame with the grid taking the spare height and, when buttons are given, a
    // row of them beneath it. The grid comes back through the reference. The buttons were created
    // with the window as their parent and move to the tab's frame here, so they show and hide with
    // it.
    auto addTab = [this](const char* frame, const char* caption, DravikGrid*& grid, const char* gridName,
                         std::vector<QPushButton*> buttons) {
        auto* f = new QFrame(TabsResult);
        f->setObjectName(QLatin1String(frame));
        auto* l = new QVBoxLayout(f);
        l->setContentsMargins(0, 0, 0, 0);
        grid = makeGrid(gridName, f);
        l->addWidget(grid, 1);
        if (!buttons.empty()) {
            auto* row = new QHBoxLayout();
            row->setContentsMargins(host::twips(120), host::twips(120), 0, host::twips(80));
            for (QPushButton* b : buttons) {
                b->setParent(f);
                b->setMinimumWidth(host::twips(1000));
                row->addWidget(b);
            }
            row->addStretch();
            l->addLayout(row);
        }
        TabsResult->addTab(f, QString::fromUtf8(caption));
    };
    CmdRepairCard = makeButton("CmdRepairCard", "补刷卡", this);
    CmdRepairLeave = makeButton("CmdRepairLeave", "补假条", this);
    CmdRepairOuterWork = makeButton("CmdRepairOuterWork", "补出差", this);
    CmdRepairHoliday = makeButton("CmdRepairHoliday", "补休假", this);
    CmdUnwangtedChangeToOverTime = makeButton("CmdUnwangtedChangeToOverTime", "补加班", this);
    CmdChangeToWorkTime = makeButton("CmdChangeToWorkTime", "补排班", this);
    CmdChangeCancel = makeButton("CmdChangeCancel", "作废", this);
    CmdRepair = makeButton("CmdRepair", "补卡", this);
    CmdChangeToOverTime = makeButton("CmdChangeToOverTime", "转加班", this);
    // The tabs are added in the order of the tab constants, because currentTab() returns the plain
    // widget index and the code compares it with TabDayResult, TabNoCard and the rest.
    addTab("FraTabStartResult", "上班结果", SGrdStartResult, "SGrdStartResult", {});
    addTab("FraTabOTResult", "加班结果", SGrdOTResult, "SGrdOTResult", {});
    addTab("FraTabNoCard", "未刷卡", SGrdNoCard, "SGrdNoCard",
           {CmdRepairCard, CmdRepairLeave, CmdRepairOuterWork, CmdRepairHoliday});
    addTab("FraTabUnwantedCard", "多余刷卡", SGrdUnwantedCard, "SGrdUnwantedCard",
           {CmdUnwangtedChangeToOverTime, CmdChangeToWorkTime, CmdChangeCancel, CmdRepair});
    addTab("FraTabDelay", "延时下班", SGrdDelay, "SGrdDelay", {CmdChangeToOverTime});
    // Connected after the tabs have been added. QTabWidget emits currentChanged when its first
    // page goes in, and TabsResult_Click would then run before the page queries below exist.
    connect(TabsResult, &QTabWidget::currentChanged, this, [this] { TabsResult_Click(); });
    connect(CmdRepairCard, &QPushButton::clicked, this, [this] { CmdRepairCard_Click(); });
    connect(CmdRepairLeave, &QPushButton::clicked, this, [this] { CmdRepairLeave_Click(); });
    connect(CmdRepairOuterWork, &QPushButton::clicked, this, [this] { CmdRepairOuterWork_Click(); });
    connect(CmdRepairHoliday, &QPushButton::clicked, this, [this] { CmdRepairHoliday_Click(); });
    connect(CmdUnwangtedChangeToOverTime, &QPushButton::clicked, this,
            [this] { CmdUnwangtedChangeToOverTime_Click(); });
    connect(CmdChangeToWorkTime, &QPushButton::clicked, this, [this] { CmdChangeToWorkTime_Click(); });
    connect(CmdChangeCancel, &QPushButton::clicked, this, [this] { CmdChangeCancel_Click(); });
    connect(CmdRepair, &QPushButton::clicked, this, [this] { CmdRepair_Click(); });
    connect(CmdChangeToOverTime, &QPushButton::clicked, this, [this] { CmdChangeToOverTime_Click(); });
    connectExceptionTabs();

    auto* page = new host::PageBar(FraContainer(), QStringLiteral("总记录0"));
    page->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);
    right->addWidget(page);
    connect(page, &host::PageBar::submitted, this, [this] { CmdPage_Click(); });

    m_day = std::make_unique<host::PagedGrid>(conn, *SGrdStartResult, DayResultPageKey(TabDayResult));
    // The shift time fields are looked at before the item type, since they need the minutes as
    // well as the date. A value ending in 08:30:00 is shown up to 08:30, and one that is no valid
    // time is shown blank.
    m_day->setFormatter([this](const host::clsItemContent& item, const QVariant& v) -> QString {
        for (const QString& f : ShiftTimeFields())
            if (item.strCode.compare(f, Qt::CaseInsensitive) == 0) {
                const QDateTime dt = platform::dateTimeFromDb(v);
                return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QString();
            }
        // A type 5 value that does not read as a date falls through to the default text, so the
        // clerk still sees what is stored.
        if (item.intType == 5) {
            const QDate d = platform::dateFromDb(v);
            if (d.isValid())
                return dateText(d);
        }
        return host::PagedGrid::defaultText(item, v);
    });
    // The loop starts after the day result tab, whose slot in m_pages stays empty: its paging
    // lives in m_day. Go through pagesOf, which knows the difference, and not through m_pages with
    // an unchecked tab.
    for (int t = TabOverTime; t < DayResultTabCount; ++t)
        m_pages[t] = std::make_unique<host::PagedQuery>(conn);
}

void tbmDayResultCompute::declareCommands() {
    host::CommandTable& c = commands();
    c.add("Print", [this] { PrintResult(); });
    c.add("Preview", [this] { PreviewResult(); });
    c.add("Output", [this] { OutputResult(); });
    c.hold("Modify", "TM020402", [this] {
        // A correction that did not start holds nothing.
        if (!BeginCorrection())
            host::CheckRight(QStringLiteral("TM020402"), 0, this);
    });
    // The right of a correction stays taken until the correction has really ended.
    c.add("Save", [this] {
        // SaveCorrection also answers true when no correction is running, so the right is given
        // back then too. After a refusal it answers false: the edits stay open and the right stays
        // taken for the next attempt.
        if (SaveCorrection())
            host::CheckRight(QStringLiteral("TM020402"), 0, this);
    });
    c.add("Cancel", [this] {
        if (CancelCorrection())
            host::CheckRight(QStringLiteral("TM020402"), 0, this);
    });
    c.once("Count", "TM020403", [this] { ComputeDayResult(); });
    c.guard("Count", [this] { return countGuard(); });
    c.once("BusReplace", "TM020404", [this] { BatchModify(); });
    c.add("SelectAll", [this] { SelectAllResultRows(); });
    c.add("SelectNull", [this] { ResetResultSelection(); });
    c.add("First", [this] { ShowFirstPage(); });
    c.add("Previous", [this] { ShowPreviousPage(); });
    c.add("Next", [this] { ShowNextPage(); });
    c.add("Last", [this] { ShowLastPage(); });
    c.add("Column", [this] { ColumnSet(); });
    c.add("Ref", [this] { ReferenceView(); });
    c.add("Help", [this] {
        setFocus();
        host::ShowHelpTopic(this, host::state().helpFile, HelpContextID());
    });
}

void tbmDayResultCompute::loadForm() {
    try {
        // The cache is dropped and the column set rebuilt before InitResultGrids, which lays out
        // the day grid from that set.
        host::ClearColumnCache(kForm);
        intEditState = 0;
        IntOpt = 0;
        dFrom = dEnd = platform::Clock::today();
        strSelectedPersonTable.clear();
        host::RebuildColumnSet(kDayTable);
        // The person panel has built its tree and team list; the scale starts on the period.
        m_scale->load();
        datUnwantedDay = platform::Clock::today();
        {
            // With signals blocked, choosing the first tab does not run TabsResult_Click, which
            // would load a list before any persons have been picked.
            const QSignalBlocker block(TabsResult);
            TabsResult->setCurrentIndex(TabDayResult);
        }
        m_shownTab = TabDayResult;
        // The exception and late-departure lists read the swipes on the side connection: opened
        // now, while the clerk chooses, not in the first Show.
        if (platform::Connection* c = host::openSessionConnection(); c && c->transactionDepth() == 0)
            c->onSideConnection({});
        InitResultGrids();
        host::CenterForm(this);
        host::SetFormHelpContext(this);
        blnListLoaded.fill(false);
        m_pages[TabOverTime]->setPageSize(host::LoadPageSize(DayResultPageKey(TabOverTime)));
        for (int t = TabNoCard; t < DayResultTabCount; ++t)
            m_pages[t]->setPageSize(host::LoadPageSize(DayResultPageKey(t)));
        edtCurPage->setText(QStringLiteral("1"));
        // Shown from the day list because that tab is the current one. The sizes of the other tabs
        // have been loaded above and appear when their page controls are refreshed.
        EdtRecord->setText(QString::number(pagesOf(TabDayResult).pageSize()));
        RefreshEnable();
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("有错误发生，请重试"));
    }
}

// A tab outside the valid range, such as the -1 of a tab widget without a page, gets the day
// list's paging, so the returned reference is usable for any number. Callers that must not act on
// a wrong tab test the range themselves.
host::PagedQuery& tbmDayResultCompute::pagesOf(int tab) {
    if (tab <= TabDayResult || tab >= DayResultTabCount)
        return m_day->pages();
    return *m_pages[tab];
}

int tbmDayResultCompute::currentTab() const {
    return TabsResult->currentIndex();
}

// Gives a null pointer for an unknown tab. Code that runs for whatever tab is current, such as
// printCurrent and ResetResultSelection, depends on testing it.
DravikGrid* tbmDayResultCompute::gridOf(int tab) const {
    switch (tab) {
    case TabDayResult:
        return SGrdStartResult;
    case TabOverTime:
        return SGrdOTResult;
    case TabNoCard:
        return SGrdNoCard;
    case TabUnwantedCard:
        return SGrdUnwantedCard;
    case TabDelay:
        return SGrdDelay;
    default:
        return nullptr;
    }
}

// Takes ownership of the control: the previous one is deleted and the new one becomes a child of
// the window. Passing the control already in use has to return early, since it would otherwise be
// deleted and then used. The old settings connection is cut before its control goes.
void tbmDayResultCompute::setPrnControl(platform::IPrintControl* prn) {
    if (!prn || prn == m_prn)
        return;
    disconnect(m_prnSettings);
    delete m_prn;
    m_prn = prn;
    m_prn->setParent(this);
    // The key is worked out when the settings are asked for, not now, so it follows the visible
    // tab: tbmdayRC0 on the first, tbmdayRC4 on the last.
    m_prnSettings = host::ConnectPrintSettings(
        *m_prn, [this] { return QStringLiteral("tbmdayRC") + QString::number(currentTab()); });
}

// ---------------------------------------------------------------- toolbar and keys

void tbmDayResultCompute::TbrMain_ButtonClick(QAction* button) {
    // The control that had the focus loses it before the command starts, so its own leave handling
    // runs first.
    setFocus();
    ListFormFrame::TbrMain_ButtonClick(button);
}

// Translates the menu key into its position in the button's menu, counted from 1 for RelatedQuery.
// An unknown key gives -1 from indexOf and is ignored, as are the menus of other buttons.
void tbmDayResultCompute::ButtonMenuClick(const QString& buttonKey, const QString& menuKey) {
    if (buttonKey.compare(QStringLiteral("Query"), Qt::CaseInsensitive) != 0)
        return;
    const QStringList items = TbrMain()->ButtonMenuKeys(buttonKey);
    const int index = static_cast<int>(items.indexOf(menuKey));
    if (index >= 0)
        RelatedQuery(index + 1);
}

void tbmDayResultCompute::DisableToolbarButtons() {
    TbrMain()->setButtonsEnabled(resetKeys(), false);
}

// Is also true when the sealed periods could not be read, and gives no reason. That suits the
// toolbar, which then treats the range as sealed; a step that must explain its refusal uses
// dayRangeRefusal.
bool tbmDayResultCompute::rangeSealed() const {
    return host::IsInSealedPeriod(dateText(dFrom), dateText(dEnd));
}

namespace {
// What refuses a step on the range: sealed, or the sealed periods could not be read (another
// user's write in the way is the busy text, any other failure the step's own). Empty: free.
QString dayRangeRefusal(const QDate& from, const QDate& to, const QString& sealed, const QString& failed) {
    // IsInSealedPeriod answers true for a failed read as well and then fills error, so the answer
    // alone cannot tell a sealed range from a database failure.
    QString error;
    if (!host::IsInSealedPeriod(dateText(from), dateText(to), &error))
        return {};
    // An invalid date has an empty text and cannot be judged, so it is refused with the sealed
    // message even when an error was reported.
    if (error.isEmpty() || !from.isValid() || !to.isValid())
        return sealed;
    // The code belongs to the last statement run, so it has to be fetched here, before another
    // statement replaces it.
    return host::clerkFailureText(platform::lastStatementErrorCode(), failed);
}
} // namespace

// Gathers the state into a DayToolbarInput, lets DayToolbarEnabled decide and then sets every key
// of DayToolbarKeys on or off. The sealed periods are asked for just on the two tabs that can be
// corrected, which spares the exception lists that read. The Column button's state is taken before
// the loop overwrites it.
void tbmDayResultCompute::applyToolbarState(DaySituation situation) {
    DayToolbarInput in;
    in.situation = situation;
    in.tab = currentTab();
    in.columnBefore = TbrMain()->isButtonEnabled(QStringLiteral("Column"));
    if (situation == DaySituation::ListShown && (in.tab == TabDayResult || in.tab == TabOverTime))
        in.sealed = rangeSealed();
    if (in.tab >= 0 && in.tab < DayResultTabCount)
        in.pages = pagesOf(in.tab).buttons();
    const QStringList on = DayToolbarEnabled(in);
    for (const QString& k : DayToolbarKeys())
        TbrMain()->setButtonEnabled(k, on.contains(k));
    RefreshEnable();
}

// Decides whether Count may go on. In period mode there are no typed dates to compare, so it
// passes at once; otherwise the result of the date order check is the answer.
bool tbmDayResultCompute::countGuard() {
    if (m_scale->periodMode())
        return true;
    // The pickers' own leave handling runs before the order is judged.
    m_scale->DTPEnd->setFocus();
    // Two moves are needed: if the clerk was typing in the start picker, it loses the focus in the
    // first move; if in the end picker, it loses it in this one. Either way the typed date has
    // been handled before checkOrder reads it.
    m_scale->DTPFrom->setFocus();
    return m_scale->checkOrder();
}

// F9 is handled here, and a key code of 0 tells the callers that the key has been used. It counts
// only while the Output button is visible and enabled; otherwise it goes on to the frame like any
// other key.
void tbmDayResultCompute::HookKeyDown(int& keyCode, int shift) {
    namespace HostKey = platform::HostKey;
    if (keyCode == HostKey::F9 && TbrMain()->isButtonVisible(QStringLiteral("Output")) &&
        TbrMain()->isButtonEnabled(QStringLiteral("Output"))) {
        TbrMain_ButtonClick(TbrMain()->Button(QStringLiteral("Output")));
        if (m_panel->SGrdWorker)
            m_panel->SGrdWorker->setFocus();
        keyCode = 0;
        return;
    }
    ListFormFrame::HookKeyDown(keyCode, shift);
    // The base class gets the key code by reference and may have changed it. The focus goes back
    // to the person list only if the code is still F1 after that call.
    if (keyCode == HostKey::F1 && m_panel->SGrdWorker)
        m_panel->SGrdWorker->setFocus();
}

// Clicking a person or selecting everyone turns on Count and Query, inverting turns on Count
// alone, and other gestures change nothing. The buttons do not prove that somebody is selected:
// ComputeDayResult and RelatedQuery check the chosen codes again.
void tbmDayResultCompute::onPersonsChanged(int gesture) {
    switch (static_cast<host::PersonGesture>(gesture)) {
    case host::PersonGesture::Click:
    case host::PersonGesture::SelectAll:
        TbrMain()->setButtonsEnabled({QStringLiteral("Count"), QStringLiteral("Query")}, true);
        break;
    case host::PersonGesture::Invert:
        TbrMain()->setButtonEnabled(QStringLiteral("Count"), true);
        break;
    default:
        return;
    }
    RefreshEnable();
}

// The frame decides first, since it may ask about unsaved edits and refuse. A window that stays
// open has to remain the registered one, so it is detached only after an accepted close.
void tbmDayResultCompute::closeEvent(QCloseEvent* e) {
    ListFormFrame::closeEvent(e);
    if (e->isAccepted())
        detach();
}

// ---------------------------------------------------------------- layout

void tbmDayResultCompute::OnFormResize() {
    // Every resize puts the left pane back to its width; a drag only lasts until the next.
    const int total = splitter()->width();
    // Without this test a splitter no wider than the left pane would be given a zero or negative
    // width for the right one.
    if (total > host::twips(kLeftTwips))
        splitter()->setSizes({host::twips(kLeftTwips), total - host::twips(kLeftTwips)});
    SetListColumnWidths();
}

// Widths are in twips, 15 to the pixel at 96 dpi. A grid 800 pixels wide counts as 12000: the last
// two columns of the missing and surplus lists get 3000 each, and columns 3 to 5 of the
// late-departure list 2666 each. That list's column 6 is not touched and so stays hidden.
void tbmDayResultCompute::SetListColumnWidths() {
    auto tw = [](QWidget* w) { return w->width() * 15; };
    if (DravikGrid* g = m_panel->SGrdWorker) {
        g->setColWidth(0, tw(g) / 2);
        g->setColWidth(1, std::max(0, tw(g) / 2 - 5));
    }
    for (DravikGrid* g : {SGrdNoCard, SGrdUnwantedCard}) {
        // A grid that has not been laid out yet has too few columns, and a resize can come that
        // early.
        if (g->Cols() < 5)
            continue;
        for (int c = 0; c < 3; ++c)
            g->setColWidth(c, 1200);
        g->setColWidth(3, tw(g) / 4);
        g->setColWidth(4, tw(g) / 4);
    }
    if (SGrdDelay->Cols() >= 6) {
        for (int c = 0; c < 3; ++c)
            SGrdDelay->setColWidth(c, 1200);
        for (int c = 3; c < 6; ++c)
            SGrdDelay->setColWidth(c, tw(SGrdDelay) * 2 / 9);
    }
}

// ---------------------------------------------------------------- date scale

bool tbmDayResultCompute::GetDateScale() {
    // A successful call moves the range that loading, saving and the related queries use.
    // CmdShow_Click passes copies instead, so that a failure to write the persons does not leave a
    // new range beside the old person table.
    return m_scale->GetDateScale(dFrom, dEnd);
}

bool tbmDayResultCompute::GetPeriodDates() {
    return m_scale->GetDateScale(dFrom, dEnd);
}

// ---------------------------------------------------------------- grids

void tbmDayResultCompute::InitResultGrids() {
    InitDayResultGrid();
    InitOverTimeResultGrid();
    InitNoCardGrid();
    InitUnwantedCardGrid();
    InitDelayCardGrid();
}

// Rebuilds the day grid from the operator's column set. The rows above FirstDataRow are fixed and
// describe the columns (caption, field, type, decimals, required); ValidateDayResultCell and
// SaveDayResults read them back from the grid, so they have to be in place before a correction
// starts.
void tbmDayResultCompute::InitDayResultGrid() {
    DravikGrid& g = *SGrdStartResult;
    g.setRedraw(false);
    g.setEditable(false);
    g.Clear();
    m_day->setupColumns(kDayTable);
    const host::ColumnItems& items = m_day->items();
    g.setLockBackColor(kLocked);
    g.setFixedRows(host::FirstDataRow);
    // One more than the set's own fixed count because column 0 is a hidden extra column; capped so
    // that a small set does not fix more columns than the grid has.
    g.setFixedCols(std::min(g.Cols(), m_day->fixedCount() + 1));
    g.setColWidth(0, 0);
    for (int i = 1; i <= items.Count(); ++i) {
        // Items count from 1 and item i stands in column i. By the width rule below, a
        // four-character caption with a stored width of 1200 is left alone, while a stored 1500 is
        // set as the operator's own.
        const host::clsItemContent& it = items.Item(i);
        // The width a new column set starts with (300 a caption character) is no operator's
        // choice: it may widen to the dates and times it shows.
        if (it.intColWidth > 0 && it.intColWidth == 300 * it.strName.trimmed().size())
            g.setColWidth(i, it.intColWidth);
        // A number cell keeps every key: its check reads the number as typed and refuses what
        // the column cannot hold, where a cut text would be taken as another number.
        const bool number = it.intType == 3 || it.intType == 4;
        g.setColMaxLength(i, number ? 0 : std::max<int>(0, it.intLen));
        g.setColNumber(i, number);
    }
    g.setSelectionColors(kHighlight, kSelected);
    // A column set the operator locked keeps its widths.
    bool locked = false;
    // The lock is a matter of comfort only: if it cannot be read, nothing is said, locked stays
    // false and the columns remain resizable.
    try {
        const QVariant block = host::sessionConnection().scalar(
            QStringLiteral("select distinct block from aa_columnset where cuserid = ? and ckey = ?"),
            {host::state().login ? host::state().login->UserId() : QString(), kDayTable});
        locked = block.toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    } catch (const platform::DbError&) {
    }
    g.horizontalHeader()->setSectionResizeMode(locked ? QHeaderView::Fixed : QHeaderView::Interactive);
    // The positions depend on the column set and are looked up again after each rebuild. A field
    // that is not found is still added, which is why the users of this list test for a column
    // above 0.
    m_fixedColumns.clear();
    for (const QString& f : FixedResultFields())
        m_fixedColumns.push_back(host::FindColumnByField(f, g));
    paintDayReadOnly();
    g.setRedraw(true);
}

// Needed after the layout and after every page, because a page brings new rows. Column 0 is the
// hidden one and is left out together with the fields that were not found.
void tbmDayResultCompute::paintDayReadOnly() {
    for (int col : m_fixedColumns)
        if (col > 0)
            paintColumn(*SGrdStartResult, col, host::FirstDataRow, kLocked);
}

void tbmDayResultCompute::InitOverTimeResultGrid() {
    DravikGrid& g = *SGrdOTResult;
    layOutList(g, OverTimeCaptions(), 4);
    // The loop below indexes this array up to OverTimeColumnCount without a check, so a new column
    // needs a width here. A column of width 0 is out of the clerk's sight but keeps its text,
    // which the code can still read.
    static const int widths[] = {1200, 1200, 1200, 1200, 2000, 2000, 2000, 2000,
                                 2000, 1500, 1500, 1500, 1000, 0,    0};
    for (int c = 0; c < OverTimeColumnCount; ++c)
        g.setColWidth(c, widths[c]);
    for (int c : {OtManHours, OtHours, OtSubHours})
        g.setColAlignment(c, 7);
    // The hours take every key: the cell rounds them and refuses what the column cannot hold.
    g.setColMaxLength(OtHours, 0);
    g.setColMaxLength(OtSubHours, 0);
    g.setColNumber(OtHours, true);
    g.setColNumber(OtSubHours, true);
    g.setColMaxLength(OtRemark, 255);
    g.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Everything up to the man-hours and the remark are shown as read-only. ResetResultSelection
    // must give back the same picture after a selection has been painted over it.
    for (int c = 0; c <= OtManHours; ++c)
        paintColumn(g, c, 1, kLocked);
    paintColumn(g, OtRemark, 1, kLocked);
}

void tbmDayResultCompute::InitNoCardGrid() {
    layOutList(*SGrdNoCard, {"人员编码", "姓名", "部门", "日期", "班次"}, 2);
}

void tbmDayResultCompute::InitUnwantedCardGrid() {
    layOutList(*SGrdUnwantedCard, {"人员编码", "姓名", "部门", "卡号", "刷卡时间"}, 4);
    SGrdUnwantedCard->setColWidth(4, 2000);
}

void tbmDayResultCompute::InitDelayCardGrid() {
    layOutList(*SGrdDelay, {"人员编码", "姓名", "部门", "卡号", "刷卡时间", "所属班次", "排班日期"}, 4);
    // The hidden column carries the date of the shift. CmdChangeToOverTime_Click reads it from the
    // row, so it has to be filled although nobody sees it.
    SGrdDelay->setColWidth(6, 0);
    paintColumn(*SGrdDelay, 4, 1, kLocked);
}

// ---------------------------------------------------------------- day results

void tbmDayResultCompute::ShowDayWorkResult(const QDate& first, const QDate& last, int page) {
    // Starts a new query for the persons of the work table: columns, statement and page are all
    // set up again. Page numbers below 1 become 1, which ColumnSet relies on when it passes 0.
    try {
        // The column set is read here, once per query; its pages reuse it.
        InitDayResultGrid();
        const host::PageQuery q = DayResultQuery(m_day->selectList(), m_day->fromClause(), m_day->orderList(),
                                                 strSelectedPersonTable, first, last);
        // A statement the database refuses shows as an empty list, and says so.
        const bool shown = m_day->show(q, std::max(1, page));
        // The page controls are brought up to date before any message, so they already agree with
        // the list behind the box.
        afterDayPage();
        if (!shown)
            ShowInfo(host::clerkFailureText(platform::lastStatementErrorCode(), QStringLiteral("显示上班班结果出现错误")));
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("显示上班班结果出现错误"));
    }
    // Set after a failure too. Coming back to the tab then does not repeat the failing read; the
    // next Show or computation clears the mark.
    blnListLoaded[TabDayResult] = true;
}

// Turns to another page of the query ShowDayWorkResult has set up, without reading the column set
// again. Cancelling a correction uses it as well, since a fresh page replaces what was typed.
void tbmDayResultCompute::ShowDayWorkPage(int page) {
    try {
        const bool shown = m_day->showPage(std::max(1, page));
        afterDayPage();
        if (!shown)
            ShowInfo(QStringLiteral("显示上班结果没有成功！"));
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("显示上班结果没有成功！"));
    }
}

void tbmDayResultCompute::afterDayPage() {
    SGrdStartResult->setRedraw(false);
    paintDayReadOnly();
    SGrdStartResult->setRedraw(true);
    m_day->updatePageControls(this, TbrMain());
    RefreshEnable();
}

// ---------------------------------------------------------------- overtime results

void tbmDayResultCompute::ShowDayOverTimeResult(const QDate& first, const QDate& last, int page) {
    // A database error is caught in the inner block, which swaps the query for an empty one and
    // remembers the code. ShowOverTimePage can then run in both cases and leaves a blank grid with
    // matching page buttons; the message follows last.
    host::PagedQuery& pages = *m_pages[TabOverTime];
    try {
        pages.setQuery(OverTimeResultQuery(strSelectedPersonTable, first, last));
        bool read = true;
        QString code;
        try {
            pages.refresh();
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: overtime results:" << e.message();
            pages.setQuery({}); // an empty list, and a message: not mistaken for a range without overtime
            read = false;
            code = e.code();
        }
        ShowOverTimePage(page);
        if (!read)
            ShowInfo(host::clerkFailureText(code, QStringLiteral("显示加班信息的没有成功，请重试！")));
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("显示加班信息的没有成功，请重试！"));
    }
    blnListLoaded[TabOverTime] = true;
}

void tbmDayResultCompute::ShowOverTimePage(int page) {
    host::PagedQuery& pages = *m_pages[TabOverTime];
    DravikGrid& g = *SGrdOTResult;
    try {
        // The layout is rebuilt for each page, which also removes the rows, colours and edits of
        // the page before.
        InitOverTimeResultGrid();
        platform::Recordset rs;
        try {
            rs = pages.readPage(std::max(1, page));
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: overtime page:" << e.message();
            pages.setQuery({});
            host::SetPageButtons(this, TbrMain(), pages.recordCount(), pages.currentPage(), pages.pageSize());
            RefreshEnable();
            ShowInfo(host::clerkFailureText(e, QStringLiteral("显示加班信息的过程中出现错误，请重试！")));
            return;
        }
        // Done before the test for an empty result, so the buttons and the total are right for a
        // list without rows as well.
        host::SetPageButtons(this, TbrMain(), pages.recordCount(), pages.currentPage(), pages.pageSize());
        RefreshEnable();
        const int n = rs.RecordCount();
        if (n <= 0)
            return;
        g.setRedraw(false);
        // Row 0 is the header, so record r goes to row r + 1 and three records need four rows. The
        // new rows have no background yet, hence the painting after the loop.
        g.setRows(n + 1);
        for (int r = 0; r < n; ++r) {
            const QStringList cells = OverTimeCells(rs.rows()[static_cast<size_t>(r)]);
            for (int c = 0; c < OverTimeColumnCount; ++c)
                g.setTextMatrix(r + 1, c, cells[c]);
        }
        for (int c = 0; c <= OtManHours; ++c)
            paintColumn(g, c, 1, kLocked);
        paintColumn(g, OtRemark, 1, kLocked);
        g.setRedraw(true);
    } catch (const std::exception&) {
        // The error may have come while drawing was off; without this the grid would stay frozen.
        g.setRedraw(true);
        ShowInfo(QStringLiteral("显示加班信息的过程中出现错误，请重试！"));
    }
}

// ---------------------------------------------------------------- exception lists

void tbmDayResultCompute::emptyExceptionPage(int tab, int page) {
    // Despite its name it clears nothing: it sets the page buttons from the tab's query and
    // ignores the page number. ShowDelayCardPage ends with it for full and blank pages alike.
    host::PagedQuery& pages = pagesOf(tab);
    Q_UNUSED(page);
    host::SetPageButtons(this, TbrMain(), pages.recordCount(), pages.currentPage(), pages.pageSize());
    RefreshEnable();
}

// GetNoCardData, ShowNoCardPage, GetUnWangtedCardData and ShowUnwantedCardPage: DayExceptionTabs.cpp

void tbmDayResultCompute::GetDelayCardData(const QDate& first, const QDate& last) {
    host::PagedQuery& pages = pagesOf(TabDelay);
    bool read = true;
    QString code;
    try {
        // The list is read once per load and kept; its pages come from what was read.
        const int rows = m_delayList->load(host::sessionConnection(), strSelectedPersonTable, first, last);
        // The paging keeps this function and calls it for each page, so m_delayList has to live as
        // long as the paging uses it. Turning pages does not read the swipes again, which also
        // means that changes in the database show only after a new load.
        pages.keep(rows, [this](int offset, int count) { return m_delayList->page(offset, count); });
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: late departures:" << e.message();
        pages.setQuery({});
        read = false;
        code = e.code();
    }
    ShowDelayCardPage(1);
    blnListLoaded[TabDelay] = true;
    if (!read)
        ShowInfo(host::clerkFailureText(code, QStringLiteral("显示延时下班人员的数据没有成功，请重试！")));
}

void tbmDayResultCompute::ShowDelayCardPage(int page) {
    host::PagedQuery& pages = pagesOf(TabDelay);
    DravikGrid& g = *SGrdDelay;
    InitDelayCardGrid();
    platform::Recordset rs;
    bool read = true;
    // There is no query after a failed load or before the first one. The grid then keeps the blank
    // row that InitDelayCardGrid has just laid out.
    if (pages.hasQuery()) {
        try {
            rs = pages.readPage(std::max(1, page));
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: late-departure page:" << e.message();
            pages.setQuery({});
            read = false;
        }
    }
    const int n = rs.RecordCount();
    if (n > 0) {
        g.setRedraw(false);
        g.setRows(n + 1);
        for (int r = 0; r < n; ++r) {
            const QStringList cells = DelayCells(rs.rows()[static_cast<size_t>(r)]);
            for (int c = 0; c < DelayColumnCount; ++c)
                g.setTextMatrix(r + 1, c, cells[c]);
        }
        paintColumn(g, DlSwipe, 1, kLocked);
        g.setRedraw(true);
    }
    // Has to follow the fill, because InitDelayCardGrid resets the layout and the proportional
    // widths with it.
    SetListColumnWidths();
    emptyExceptionPage(TabDelay, page);
    if (!read)
        ShowInfo(QStringLiteral("显示延时下班人员的数据过程没有成功，请重试！"));
}

// ---------------------------------------------------------------- show, tabs, pages

void tbmDayResultCompute::loadList(int tab) {
    // Loads the first page of one tab for the current persons and range. An unknown tab leaves
    // through the default branch before blnListLoaded is indexed with it.
    switch (tab) {
    case TabDayResult:
        ShowDayWorkResult(dFrom, dEnd, 1);
        break;
    case TabOverTime:
        ShowDayOverTimeResult(dFrom, dEnd, 1);
        break;
    case TabNoCard:
    case TabUnwantedCard:
    case TabDelay: {
        DravikGrid* g = gridOf(tab);
        // Holds back the drawing around the whole load. The functions called here also switch it
        // for their own steps, so it is turned on once more at the end, whichever way they went.
        g->setRedraw(false);
        if (tab == TabNoCard)
            GetNoCardData(dFrom, dEnd);
        else if (tab == TabUnwantedCard)
            GetUnWangtedCardData(dFrom, dEnd);
        else
            GetDelayCardData(dFrom, dEnd);
        g->setRedraw(true);
        break;
    }
    default:
        return;
    }
    blnListLoaded[tab] = true;
}

void tbmDayResultCompute::CmdShow_Click() {
    if (!m_scale->periodMode()) {
        // The same two focus moves as in countGuard: a date still being typed is taken over before
        // the order of the two is checked.
        m_scale->DTPEnd->setFocus();
        m_scale->DTPFrom->setFocus();
        if (!m_scale->checkOrder())
            return;
    }
    // The range first: a range that cannot be taken leaves the person table of the last Show.
    QDate first = dFrom, last = dEnd;
    if (!m_scale->GetDateScale(first, last))
        return;
    if (!m_panel->writeSelectedPersons())
        return;
    // The person table and both dates change together, after everything that can refuse has
    // passed. The lists not loaded yet will use these values whenever their tab is opened.
    strSelectedPersonTable = m_panel->selection().personTable();
    dFrom = first;
    dEnd = last;

    CmdShow->setEnabled(false);
    // New persons or dates make all five lists stale, though only the visible one is read now.
    blnListLoaded.fill(false);
    {
        const host::ClerkWait waiting(this);
        platform::WaitDialog wait(this, QStringLiteral("   正在处理，请等待..."));
        wait.setTextColor(QColor(0, 0, 255));
        loadList(currentTab());
    }
    CmdShow->setEnabled(true);
    // The visible list is marked as loaded by now, so this call reads nothing again; it sets the
    // action buttons, the page buttons and the toolbar.
    TabsResult_Click();
}

void tbmDayResultCompute::TabsResult_Click() {
    // Lets the new tab be painted before a load that may take long. User input is held back, so a
    // second click cannot start another load in the middle.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int tab = currentTab();
    if (intEditState == 2) {
        ShowInfo(QStringLiteral("当前内容正处于修改状态，请不要切换列表内容！"));
        // The edited list stays in view with its edits.
        const QSignalBlocker block(TabsResult);
        TabsResult->setCurrentIndex(m_shownTab);
        return;
    }
    // Override cursors are stacked by Qt, so this has to be matched by the restore at the end; a
    // return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shownTab = tab;
    DisableToolbarButtons();
    // A button is turned on when its tab is shown. The test of isEnabled() below keeps one that is
    // already on, so leaving the tab does not switch it off.
    const bool actions[DayResultTabCount] = {false, false, tab == TabNoCard, tab == TabUnwantedCard,
                                             tab == TabDelay};
    for (QPushButton* b : {CmdRepairCard, CmdRepairLeave, CmdRepairOuterWork, CmdRepairHoliday})
        b->setEnabled(b->isEnabled() || actions[TabNoCard]);
    for (QPushButton* b : {CmdUnwangtedChangeToOverTime, CmdChangeToWorkTime, CmdChangeCancel, CmdRepair})
        b->setEnabled(b->isEnabled() || actions[TabUnwantedCard]);
    CmdChangeToOverTime->setEnabled(CmdChangeToOverTime->isEnabled() || actions[TabDelay]);
    if (tab >= 0 && tab < DayResultTabCount) {
        // A loaded list keeps its page and its rows when the clerk comes back to it; only the
        // shared page controls have to be set to its numbers. Otherwise the list is read now, with
        // the persons and range of the last Show or computation.
        if (blnListLoaded[tab]) {
            const host::PagedQuery& p = pagesOf(tab);
            host::SetPageButtons(this, TbrMain(), p.recordCount(), p.currentPage(), p.pageSize());
        } else {
            loadList(tab);
        }
    }
    applyToolbarState(DaySituation::ListShown);
    QApplication::restoreOverrideCursor();
}

void tbmDayResultCompute::RefreshTabPageButtons() {
    const int tab = currentTab();
    if (tab >= 0 && tab < DayResultTabCount) {
        const host::PagedQuery& p = pagesOf(tab);
        host::SetPageButtons(this, TbrMain(), p.recordCount(), p.currentPage(), p.pageSize());
    }
    RefreshEnable();
}

// The one way to turn to a page of any tab, used by the page box, the four paging buttons and the
// print job. The functions it calls raise a page below 1 to 1; the upper limit is up to the
// caller.
void tbmDayResultCompute::showPageOf(int tab, int page) {
    switch (tab) {
    case TabDayResult:
        ShowDayWorkPage(page);
        break;
    case TabOverTime:
        ShowOverTimePage(page);
        break;
    case TabNoCard:
        ShowNoCardPage(page);
        break;
    case TabUnwantedCard:
        ShowUnwantedCardPage(page);
        break;
    case TabDelay:
        ShowDelayCardPage(page);
        break;
    default:
        break;
    }
}

void tbmDayResultCompute::CmdPage_Click() {
    const int tab = currentTab();
    if (tab < 0 || tab >= DayResultTabCount)
        return;
    const QString error = QStringLiteral("设置页大小操作发生错误！    ");
    bool ok = true;
    const int size = host::ParsePageSize(EdtRecord->text(), &ok);
    if (!ok) {
        ShowInfo(error);
        return;
    }
    host::PagedQuery& pages = pagesOf(tab);
    // The size goes in before the page count is asked for, since the count depends on it. With 95
    // records and a size of 20 there are 5 pages, so a typed 9 ends up as page 5.
    pages.setPageSize(size);
    const int count = pages.pageCount();
    int page = 1;
    const QString typed = edtCurPage->text().trimmed();
    if (!typed.isEmpty()) {
        page = typed.toInt(&ok);
        if (!ok) {
            ShowInfo(error); // the size is taken, neither shown nor kept
            return;
        }
    }
    // std::clamp needs an upper limit no lower than the lower one, so pageCount() has to be at
    // least 1 for an empty list too.
    page = std::clamp(page, 1, count);
    showPageOf(tab, page);
    // Stored under the tab's own key once the page has been shown. The value comes from the paging
    // object and not from the box, so it is the size really in use.
    host::SavePageSize(DayResultPageKey(tab), pages.pageSize());
}

void tbmDayResultCompute::ShowFirstPage() {
    showPageOf(currentTab(), 1);
}

void tbmDayResultCompute::ShowPreviousPage() {
    const int tab = currentTab();
    if (tab < 0 || tab >= DayResultTabCount)
        return;
    showPageOf(tab, std::max(1, pagesOf(tab).currentPage() - 1));
}

// On the last page the smaller of the two numbers is that same page, which is then read again.
// ShowPreviousPage does the same at page 1.
void tbmDayResultCompute::ShowNextPage() {
    const int tab = currentTab();
    if (tab < 0 || tab >= DayResultTabCount)
        return;
    const host::PagedQuery& p = pagesOf(tab);
    showPageOf(tab, std::min(p.currentPage() + 1, p.pageCount()));
}

void tbmDayResultCompute::ShowLastPage() {
    const int tab = currentTab();
    if (tab < 0 || tab >= DayResultTabCount)
        return;
    showPageOf(tab, pagesOf(tab).pageCount());
}

// ---------------------------------------------------------------- printing

void tbmDayResultCompute::printCurrent(host::PrintAction action) {
    const int tab = currentTab();
    DravikGrid* g = gridOf(tab);
    if (!g || !m_prn)
        return;
    // The job reads the tab of the window that prints, whatever other daily result windows show.
    struct TabOfThisWindow {
        // Takes the hook out and remembers it; the destructor puts it back however the function is
        // left, by an exception too. Because of that, the object must be created before the hook
        // is set below.
        std::function<int()> before = std::exchange(host::printTabHooks().dayResultTab, nullptr);
        ~TabOfThisWindow() { host::printTabHooks().dayResultTab = std::move(before); }
    } scoped;
    host::printTabHooks().dayResultTab = [tab] { return tab; };
    // The grid holds one page at a time, so the print job is given a function to bring up others.
    // The tab is captured by value and stays the one the job was started on.
    host::PrintPagedList(action, *g, pagesOf(tab), [this, tab](int page) { showPageOf(tab, page); }, *m_prn,
                         kPrintKind, DayResultPrintTitle(tab));
}

// ---------------------------------------------------------------- selection

void tbmDayResultCompute::SelectAllResultRows() {
    // A selection is nothing but the row's colours: the click handlers ask isRowPainted whether a
    // row is marked. The day grid has its own branch because its data start at FirstDataRow and
    // its person code can stand in any column.
    const int tab = currentTab();
    if (tab == TabDayResult) {
        DravikGrid& g = *SGrdStartResult;
        const int codeCol = host::FindColumnByField(QStringLiteral("cPsn_Num"), g);
        g.setRedraw(false);
        for (int r = host::FirstDataRow; r < g.Rows(); ++r) {
            if (g.TextMatrix(r, codeCol).trimmed().isEmpty())
                continue;
            for (int c = 0; c < g.Cols(); ++c) {
                g.setCellBackColor(r, c, kSelected);
                g.setCellForeColor(r, c, Qt::white);
            }
        }
        g.setRedraw(true);
    } else if (DravikGrid* g = gridOf(tab)) {
        SelectAllGridRows(*g);
    }
}

void tbmDayResultCompute::SelectAllGridRows(DravikGrid& g) {
    g.setRedraw(false);
    for (int r = 1; r < g.Rows(); ++r) {
        // Passes over the blank row that an empty list shows, so that it does not count as a
        // selection.
        if (g.TextMatrix(r, 1).trimmed().isEmpty())
            continue;
        for (int c = 0; c < g.Cols(); ++c) {
            g.setCellBackColor(r, c, kSelected);
            g.setCellForeColor(r, c, Qt::white);
        }
    }
    g.setRedraw(true);
}

// Gives the rows of the visible tab their normal colours back, which depend on the column. In the
// day list, grey must return to exactly the fixed columns, because the saving code reads that grey
// as read-only.
void tbmDayResultCompute::ResetResultSelection() {
    const int tab = currentTab();
    DravikGrid* g = gridOf(tab);
    if (!g)
        return;
    const int first = tab == TabDayResult ? host::FirstDataRow : 1;
    // Which columns take the read-only grey back; the exception lists go back to white.
    auto background = [&](int c) -> QColor {
        switch (tab) {
        case TabDayResult:
            return std::find(m_fixedColumns.begin(), m_fixedColumns.end(), c) != m_fixedColumns.end() && c > 0
                       ? kLocked
                       : kWhite;
        case TabOverTime:
            return c == OtHours || c == OtSubHours ? kWhite : kLocked;
        default:
            return kWhite;
        }
    };
    g->setRedraw(false);
    for (int r = first; r < g->Rows(); ++r)
        for (int c = 0; c < g->Cols(); ++c) {
            g->setCellBackColor(r, c, background(c));
            g->setCellForeColor(r, c, Qt::black);
        }
    g->setRedraw(true);
}

// ---------------------------------------------------------------- members filled elsewhere

void tbmDayResultCompute::ComputeDayResult() {
    // Checks persons, range and sealed periods before asking the clerk, and writes the person
    // table only after a yes. The run works for the whole range; its messages come next, and then
    // the visible list is read again.
    setFocus();
    const QStringList chosen = m_panel->selection().selectedCodes();
    // Codes made of blanks alone count as nobody being selected.
    const bool anyone =
        std::any_of(chosen.begin(), chosen.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
    if (!anyone) {
        ShowInfo(QStringLiteral("没有选中任何人员！"));
        return;
    }
    if (!GetDateScale())
        return;
    if (const QString refused =
            dayRangeRefusal(dFrom, dEnd, QStringLiteral("要计算的数据全部或部分已经被封存，请确定后重试！"),
                            QStringLiteral("计算上班结果没有成功，请重试！"));
        !refused.isEmpty()) {
        ShowInfo(refused);
        return;
    }
    if (host::ShowMsg(QStringLiteral("确定要重新进行日结果计算吗？"), 36, host::AppTitle()) ==
        platform::MsgNo)
        return;

    // The answered question is painted over before the wait.
    const host::ClerkWait waiting(this);
    // A table that cannot be written leaves the previous one current; the panel has said why.
    if (m_panel->writeSelectedPersons()) {
        strSelectedPersonTable = m_panel->selection().personTable();
        // The run changes what the lists show and the persons may be new, so they all have to be
        // read again when next opened.
        blnListLoaded.fill(false);
        DisableToolbarButtons();
        CmdShow->setEnabled(false);
        RefreshEnable();
        DayRunResult run;
        {
            platform::WaitDialog wait(this, QStringLiteral("   正在处理，请等待..."));
            wait.setTextColor(QColor(0, 0, 255));
            DayRunRequest request;
            request.personTable = strSelectedPersonTable;
            request.from = dFrom;
            request.to = dEnd;
            // The callback refers to the wait dialog on the stack. That is valid because the run
            // ends inside this block, before the dialog is destroyed.
            request.progress = [&wait](const QString& step, double done) { wait.setProgress(step, done); };
            run = RunDayComputation(host::sessionConnection(), request);
        }
        // Shown after the wait dialog has gone, so that a message box does not open behind it. The
        // list is reloaded whatever the messages say, as part of the run may have been written.
        for (const QString& message : run.messages())
            ShowInfo(message);
        loadList(currentTab());
        CmdShow->setEnabled(true);
        applyToolbarState(DaySituation::AfterRun);
    }
    RefreshTabPageButtons();
}
// Applies the formulas to the day table alone; any other table name gives false without a message.
// It works on the persons and range in use and does not read the date scale again.
bool tbmDayResultCompute::ComputeByFormula(const QString& resultTable) {
    DayRunStep step;
    if (resultTable.trimmed().compare(kDayTable, Qt::CaseInsensitive) != 0)
        return false;
    if (ApplyDayFormulas(host::sessionConnection(), strSelectedPersonTable, dFrom, dEnd, step))
        return true;
    ShowInfo(step.message);
    return false;
}
// ---------------------------------------------------------------- manual correction

void tbmDayResultCompute::connectCorrection() {
    // The list behind the late-departure tab is created here, so this has to run before
    // GetDelayCardData is first called.
    m_delayList = std::make_unique<DelayCardList>();
    connect(SGrdStartResult, &DravikGrid::ValidateEdit, this, &tbmDayResultCompute::ValidateDayResultCell);
    connect(SGrdOTResult, &DravikGrid::ValidateEdit, this, &tbmDayResultCompute::ValidateOverTimeResultCell);
    connect(SGrdStartResult, &DravikGrid::Click, this, [this] { SGrdStartResult_Click(); });
    connect(SGrdOTResult, &DravikGrid::Click, this, [this] { SGrdOTResult_Click(); });
    connect(SGrdDelay, &DravikGrid::Click, this, [this] { SGrdDelay_Click(); });
}

// Puts the visible day or overtime list into edit mode, or says why not and returns false with
// intEditState unchanged. The row lists are cleared first, since they hold row numbers that mean
// nothing for another page.
bool tbmDayResultCompute::BeginCorrection() {
    colEditedRows.clear();
    m_editedOtRows.clear();
    m_otShown.clear();
    const int tab = currentTab();
    if (tab > TabOverTime) {
        ShowInfo(QStringLiteral("当前的页面内容不允许修改！"));
        return false;
    }
    if (!GetDateScale())
        return false;
    if (const QString refused =
            dayRangeRefusal(dFrom, dEnd, QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！"),
                            QStringLiteral("有错误发生，请重试"));
        !refused.isEmpty()) {
        ShowInfo(refused);
        return false;
    }
    // Must come before editing starts. A selected first row would have the selection colour in its
    // read-only columns, and SaveDayResults, which looks at that row's background, would take them
    // for editable ones.
    ResetResultSelection();
    DravikGrid& g = *gridOf(tab);
    const int firstRow = tab == TabDayResult ? host::FirstDataRow : 1;
    const int nameCol = tab == TabDayResult ? host::FindColumnByField(QStringLiteral("cPsn_Num"), g) : OtName;
    // An empty list still has one blank row, so the text of the first data row is tested as well:
    // the person code in the day list, the name in the overtime list.
    if (g.Rows() <= firstRow || (nameCol <= 0 && tab == TabDayResult) ||
        g.TextMatrix(firstRow, nameCol).trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有信息可以修改！"));
        return false;
    }
    intEditState = IntOpt = 2;
    // The other tabs are disabled so that currentTab() stays the edited one. Saving and cancelling
    // both ask it which grid to deal with.
    for (int t = 0; t < DayResultTabCount; ++t)
        TabsResult->setTabEnabled(t, t == tab);
    g.setEditable(true);
    applyToolbarState(DaySituation::Correcting);
    SetSelectionControlsEnabled(false);
    return true;
}

// The common end of a save and a cancel: the grid becomes read-only, the tabs and the person
// choice are free again and the noted rows are forgotten. Call it after the page has been read
// again, as both callers do.
void tbmDayResultCompute::endCorrection() {
    const int tab = currentTab();
    if (DravikGrid* g = gridOf(tab))
        g->setEditable(false);
    intEditState = IntOpt = 0;
    for (int t = 0; t < DayResultTabCount; ++t)
        TabsResult->setTabEnabled(t, true);
    applyToolbarState(DaySituation::AfterCorrection);
    SetSelectionControlsEnabled(true);
    colEditedRows.clear();
    m_editedOtRows.clear();
    m_otShown.clear();
}

// Returns false when the range, a cell or the database refuses; the grid then stays in edit mode
// with the typed values. After a success the same page is read again, so the clerk sees what was
// stored.
bool tbmDayResultCompute::SaveCorrection() {
    if (intEditState != 2)
        return true;
    // Set to true before EndEdit, which closes an open cell and so runs its validation. A refusal
    // there sets it to false, and the test after EndEdit stops the save.
    blnEditValid = true;
    if (!GetDateScale())
        return false;
    if (const QString refused =
            dayRangeRefusal(dFrom, dEnd, QStringLiteral("要保存的数据全部或部分已经被封存，请确定后重试！"),
                            QStringLiteral("有错误发生，请重试"));
        !refused.isEmpty()) {
        ShowInfo(refused);
        return false;
    }
    const int tab = currentTab();
    if (tab == TabDayResult) {
        SGrdStartResult->EndEdit();
        if (!blnEditValid || !CheckRequiredDayCells() || !SaveDayResults())
            return false;
        ShowDayWorkResult(dFrom, dEnd, pagesOf(TabDayResult).currentPage());
    } else if (tab == TabOverTime) {
        SGrdOTResult->EndEdit();
        if (!blnEditValid || !SaveOverTimeResults())
            return false;
        ShowDayOverTimeResult(dFrom, dEnd, pagesOf(TabOverTime).currentPage());
    }
    endCorrection();
    return true;
}

bool tbmDayResultCompute::CancelCorrection() {
    if (intEditState != 2)
        return true;
    // Giving up edits writes nothing, so it is never refused.
    const int tab = currentTab();
    if (DravikGrid* g = gridOf(tab))
        g->setEditable(false); // an open editor is dropped, not validated
    if (tab == TabDayResult)
        ShowDayWorkPage(pagesOf(TabDayResult).currentPage());
    else if (tab == TabOverTime)
        ShowOverTimePage(pagesOf(TabOverTime).currentPage());
    endCorrection();
    return true;
}

void tbmDayResultCompute::SetSelectionControlsEnabled(bool enabled) {
    m_panel->setSelectionEnabled(enabled);
    // The date scale stays usable: Save and Cancel read it again.
    CmdShow->setEnabled(enabled);
}

// Notes each row once, in the order of the first edit. A row without a person code is the blank
// one of an empty list and has nothing to save.
void tbmDayResultCompute::RecordEditedRow(int row) {
    const int codeCol = host::FindColumnByField(QStringLiteral("cPsn_Num"), *SGrdStartResult);
    if (SGrdStartResult->TextMatrix(row, codeCol).trimmed().isEmpty())
        return;
    if (std::find(colEditedRows.begin(), colEditedRows.end(), row) == colEditedRows.end())
        colEditedRows.push_back(row);
}

// Collects the column's rules from the descriptor rows and passes them on with the typed text. The
// text may come back altered and goes into the cell in that form. The row is noted even when the
// text is refused, which does no harm because the cells are read from the grid at the save.
void tbmDayResultCompute::ValidateDayResultCell(int row, int col, QString& text, bool& cancel) {
    RecordEditedRow(row);
    const DravikGrid& g = *SGrdStartResult;
    DayColumnInfo info;
    info.caption = g.TextMatrix(host::DescCaption, col);
    info.type = g.TextMatrix(host::DescType, col).trimmed().toInt();
    info.decimals = g.TextMatrix(host::DescPoint, col).trimmed().toInt();
    info.required =
        g.TextMatrix(host::DescNeed, col).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    info.field = g.TextMatrix(host::DescField, col).trimmed();
    // The item's type and system flag are read once for this edit.
    const DayItemFlags item =
        text.trimmed().isEmpty() ? DayItemFlags{} : DayItemFlags::read(host::sessionConnection(), info.field);
    // The qualification is needed: inside the class the plain name would find this member and not
    // the function in the namespace.
    const CellVerdict v = daily::ValidateDayResultCell(info, text, item);
    text = v.text;
    if (!v.accepted) {
        if (!v.message.isEmpty())
            ShowInfo(v.message);
        // SaveCorrection reads this mark after EndEdit. The cancel flag alone tells the grid and
        // would not stop the save.
        blnEditValid = false;
        cancel = true;
    }
}

void tbmDayResultCompute::ValidateOverTimeResultCell(int row, int col, QString& text, bool& cancel) {
    // Keeps the three hour values as they were before the row's first edit; later edits of the row
    // do not replace them. It has to come before the man-hours are overwritten below, or
    // SaveOverTimeResults could not see that they changed.
    if (std::none_of(m_otShown.begin(), m_otShown.end(), [row](const auto& s) { return s.first == row; }))
        m_otShown.push_back({row,
                             {SGrdOTResult->TextMatrix(row, OtManHours), SGrdOTResult->TextMatrix(row, OtHours),
                              SGrdOTResult->TextMatrix(row, OtSubHours)}});
    const CellVerdict v =
        daily::ValidateOverTimeResultCell(col, text, SGrdOTResult->TextMatrix(row, OtComputeType));
    text = v.text;
    // The man-hours cell is read-only for the clerk. It is set from here when the check works out
    // a new value from the hours typed, and is left alone otherwise.
    if (!v.manHours.isEmpty())
        SGrdOTResult->setTextMatrix(row, OtManHours, v.manHours);
    if (std::find(m_editedOtRows.begin(), m_editedOtRows.end(), row) == m_editedOtRows.end())
        m_editedOtRows.push_back(row);
    if (!v.accepted) {
        ShowInfo(v.message);
        blnEditValid = false;
        cancel = true;
    }
}

// Stops at the first blank cell in a required column and names its caption. It looks at the page
// shown, so it has to run after EndEdit has put the last typed value into the grid.
bool tbmDayResultCompute::CheckRequiredDayCells() {
    const DravikGrid& g = *SGrdStartResult;
    for (int c = 1; c < g.Cols(); ++c) {
        if (g.TextMatrix(host::DescNeed, c).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) !=
            0)
            continue;
        // Only what the clerk can type into: a read-only column holds what the computation wrote.
        if (g.Rows() <= host::FirstDataRow || g.CellBackColor(host::FirstDataRow, c).rgb() == kLocked.rgb())
            continue;
        // The rows are checked whether or not they were edited: a blank in an untouched row
        // refuses the save too.
        for (int r = host::FirstDataRow; r < g.Rows(); ++r)
            if (g.TextMatrix(r, c).trimmed().isEmpty()) {
                ShowInfo(g.TextMatrix(host::DescCaption, c) + QStringLiteral("的值不能为空，请输入！"));
                return false;
            }
    }
    return true;
}

namespace {
// A grid's corrections saved through the clerk's one path: the save's own refusal is logged and said,
// a database failure in the clerk's words with failed first.
bool saveCorrection(QWidget* window, const char* what, const std::function<CorrectionSave()>& save,
                    const QString& failed) {
    // Kept outside the lambda so that the result is still there after clerkWrite returns; its ok
    // decides whether the correction can end.
    CorrectionSave saved;
    host::clerkWrite(
        window,
        [&] {
            saved = save();
            if (!saved.ok) {
                if (!saved.reason.isEmpty())
                    qWarning().noquote() << QLatin1String(what) + QLatin1Char(':') << saved.reason;
                ShowInfo(saved.message);
            }
            return saved.ok;
        },
        failed);
    return saved.ok;
}
} // namespace

// Sends the edited rows with the values of the writable columns. A column counts as writable when
// its cell in the first data row is not grey, so nothing may be painted over that row during a
// correction.
bool tbmDayResultCompute::SaveDayResults() {
    DravikGrid& g = *SGrdStartResult;
    g.EndEdit();
    std::vector<DayEditField> fields;
    std::vector<int> columns;
    for (int c = 1; c < g.Cols(); ++c) {
        if (g.Rows() <= host::FirstDataRow || g.CellBackColor(host::FirstDataRow, c).rgb() == kLocked.rgb())
            continue;
        fields.push_back(
            {g.TextMatrix(host::DescField, c).trimmed(), g.TextMatrix(host::DescType, c).trimmed().toInt()});
        columns.push_back(c);
    }
    // With no writable column there is nothing to store, which counts as a success and lets the
    // correction end.
    if (fields.empty())
        return true;
    const int codeCol = host::FindColumnByField(QStringLiteral("cPsn_Num"), g);
    const int dateCol = host::FindColumnByField(QStringLiteral("dDutyDate"), g);
    std::vector<DayEditRow> rows;
    // For an edited row the values of all writable columns are sent, not just the changed ones, in
    // the same order as fields. The code goes untrimmed because it is a key; the date is cut to
    // its first 10 characters, so a time behind it does no harm.
    for (int r : colEditedRows) {
        DayEditRow row;
        row.person = g.TextMatrix(r, codeCol);
        row.dutyDate =
            QDate::fromString(g.TextMatrix(r, dateCol).trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
        for (int c : columns)
            row.values << g.TextMatrix(r, c);
        rows.push_back(std::move(row));
    }
    return saveCorrection(
        this, "day result correction", [&] { return daily::SaveDayResults(host::sessionConnection(), fields, rows); },
        QStringLiteral("保存的正常班日结果数据类型不对，请重试！"));
}

bool tbmDayResultCompute::SaveOverTimeResults() {
    DravikGrid& g = *SGrdOTResult;
    std::vector<OverTimeEditRow> rows;
    for (int r : m_editedOtRows) {
        // A row number outside the grid or a row without a record id cannot be matched to a stored
        // record and is passed over.
        if (r < 1 || r >= g.Rows() || g.TextMatrix(r, OtRecordId).trimmed().isEmpty())
            continue;
        OverTimeEditRow row{g.TextMatrix(r, OtRecordId), g.TextMatrix(r, OtManHours), g.TextMatrix(r, OtHours),
                            g.TextMatrix(r, OtSubHours)};
        const auto shown =
            std::find_if(m_otShown.begin(), m_otShown.end(), [r](const auto& s) { return s.first == r; });
        if (shown != m_otShown.end()) {
            const std::array<QString, 3>& was = shown->second;
            // The values are compared as trimmed text, not as numbers: 8 and 8.0 count as
            // different. The three marks tell the save which of the hours the clerk's edits have
            // touched.
            row.manChanged = row.manHours.trimmed() != was[0].trimmed();
            row.hoursChanged = row.hours.trimmed() != was[1].trimmed();
            row.subChanged = row.subHours.trimmed() != was[2].trimmed();
        }
        rows.push_back(std::move(row));
    }
    return saveCorrection(
        this, "overtime correction", [&] { return daily::SaveOverTimeResults(host::sessionConnection(), rows); },
        QStringLiteral("保存的加班结果数据类型不对，请重试！"));
}

// Marks a row or takes the mark off. It does nothing during a correction, where a click is meant
// to open a cell and painting would hide the read-only grey. Clicks on the descriptor rows or the
// blank row are ignored.
void tbmDayResultCompute::SGrdStartResult_Click() {
    DravikGrid& g = *SGrdStartResult;
    const int r = g.Row();
    if (intEditState == 2 || r < host::FirstDataRow || g.TextMatrix(r, 1).trimmed().isEmpty())
        return;
    g.setRedraw(false);
    if (g.isRowPainted(r)) {
        for (int c = 0; c < g.Cols(); ++c) {
            g.setCellBackColor(r, c, kWhite);
            g.setCellForeColor(r, c, Qt::black);
        }
        // White was painted over the whole row above, so the grey of the fixed columns is put back
        // last.
        for (int c : m_fixedColumns)
            if (c > 0)
                g.setCellBackColor(r, c, kLocked);
    } else {
        for (int c = 0; c < g.Cols(); ++c) {
            g.setCellBackColor(r, c, kSelected);
            g.setCellForeColor(r, c, Qt::white);
        }
    }
    g.setRedraw(true);
}

void tbmDayResultCompute::SGrdOTResult_Click() {
    DravikGrid& g = *SGrdOTResult;
    const int r = g.Row();
    if (intEditState == 2 || r < 1 || g.TextMatrix(r, 1).trimmed().isEmpty())
        return;
    g.setRedraw(false);
    // Read once before the loop: the loop changes the very colours the answer comes from.
    const bool selected = g.isRowPainted(r);
    for (int c = 0; c < g.Cols(); ++c) {
        const bool editable = c == OtHours || c == OtSubHours;
        g.setCellBackColor(r, c, selected ? (editable ? kWhite : kLocked) : kSelected);
        g.setCellForeColor(r, c, selected ? QColor(Qt::black) : QColor(Qt::white));
    }
    g.setRedraw(true);
}

void tbmDayResultCompute::SGrdDelay_Click() {
    DravikGrid& g = *SGrdDelay;
    const int r = g.Row();
    if (intEditState == 2 || r < 1 || g.TextMatrix(r, DlName).trimmed().isEmpty())
        return;
    CmdChangeToOverTime->setEnabled(true);
    g.setRedraw(false);
    const bool selected = g.isRowPainted(r);
    // Stops before the hidden date column, whose colour does not matter. The swipe column goes
    // back to grey when the mark is taken off, the others to white.
    for (int c = 0; c < DlDutyDate; ++c) {
        g.setCellBackColor(r, c, selected ? (c == DlSwipe ? kLocked : kWhite) : kSelected);
        g.setCellForeColor(r, c, selected ? QColor(Qt::black) : QColor(Qt::white));
    }
    g.setCol(DlDuty);
    g.setRedraw(true);
}

// ---------------------------------------------------------------- late departures to overtime

void tbmDayResultCompute::CmdChangeToOverTime_Click() {
    // Turns the marked rows into picks for the dialog. One sealed day among them stops the whole
    // action before the dialog opens, so the clerk does not get a part of the selection converted.
    DravikGrid& g = *SGrdDelay;
    const std::vector<int> marked = g.SelectedRows();
    if (marked.empty() || g.TextMatrix(marked.front(), DlName).trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有选中任何延时刷卡信息！"));
        return;
    }
    std::vector<DelayPick> picks;
    for (int r : marked) {
        const QString swipe = g.TextMatrix(r, DlSwipe).trimmed();
        // Every marked row is tested, not only the first.
        const QDate day = QDate::fromString(swipe.left(10), Qt::ISODate);
        if (const QString refused = dayRangeRefusal(day, day, QStringLiteral("该数据已经被封存不能进行业务操作！"),
                                                    QStringLiteral("转加班的过程中出现错误，请重试！"));
            !refused.isEmpty()) {
            ShowInfo(refused);
            return;
        }
        // The shift's date comes from its own column and is not derived from the swipe: a swipe at
        // 00:40 can belong to the shift that began the day before. The code is passed as it stands
        // in the grid.
        picks.push_back(
            {g.TextMatrix(r, DlCode),
             platform::dateTimeFromDb(swipe),
             QDate::fromString(g.TextMatrix(r, DlDutyDate).trimmed(), QStringLiteral("yyyy-MM-dd"))});
    }
    tbmDelayToOT dialog(*this, std::move(picks), this);
    platform::DialogService::exec(dialog);
}

// ---------------------------------------------------------------- surplus swipes to overtime

void tbmDayResultCompute::dropSurplusPersonTable() {
    // Forgets the table's name even if the drop fails, so the next pick starts with a new one. The
    // name is put into the statement as text because an identifier cannot be bound as a parameter.
    if (m_surplusPersonTable.isEmpty())
        return;
    try {
        host::sessionConnection().exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_surplusPersonTable));
    } catch (const platform::DbError&) {
    }
    m_surplusPersonTable.clear();
}

void tbmDayResultCompute::SavePickedPersonsToTempdb() {
    // A person with several marked swipes appears here several times; SavePickedPersons writes
    // each code once. Success or failure shows in strTempPsn, which is empty after a failure.
    QStringList codes;
    for (int r : SGrdUnwantedCard->SelectedRows())
        codes << SGrdUnwantedCard->TextMatrix(r, 0);
    dropSurplusPersonTable();
    // The text is kept until the wait object of the try block has gone, and the box opens after
    // that.
    QString failure;
    try {
        const host::ClerkWait waiting(this);
        m_surplusPersonTable = SavePickedPersons(host::sessionConnection(), codes);
        strTempPsn = m_surplusPersonTable;
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "surplus persons:" << e.message();
        strTempPsn.clear();
        failure = host::clerkFailureText(e, QStringLiteral("保存选中人员信息的过程中发生错误，请重试！"));
    }
    if (!failure.isEmpty())
        ShowInfo(failure);
}

void tbmDayResultCompute::CmdUnwangtedChangeToOverTime_Click() {
    DravikGrid& g = *SGrdUnwantedCard;
    const std::vector<int> marked = g.SelectedRows();
    if (marked.empty() || g.TextMatrix(marked.front(), 0).trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("没有选中任何人员多余刷卡信息！"));
        return;
    }
    // The part before the first blank is the swipe's day. The marked rows are tested before any
    // table is written, so a refusal leaves nothing behind.
    for (int r : marked) {
        const QDate day = QDate::fromString(g.TextMatrix(r, 4).trimmed().section(QLatin1Char(' '), 0, 0), Qt::ISODate);
        if (const QString refused = dayRangeRefusal(day, day, QStringLiteral("该数据已经被封存不能进行业务操作！"),
                                                    QStringLiteral("补加班没有成功，请重试！"));
            !refused.isEmpty()) {
            ShowInfo(refused);
            return;
        }
    }
    // The dialog presets and checks its date against the day of the first marked swipe.
    const QDate first = QDate::fromString(g.TextMatrix(marked.front(), 4).trimmed().left(10), Qt::ISODate);
    // If the day cannot be read, the date of the earlier use stays, so the dialog still has a
    // valid one to start from.
    if (first.isValid())
        datUnwantedDay = first;
    SavePickedPersonsToTempdb();

    // The overtime entry dialog in its surplus mode: it shows the persons and hands the entry
    // back; the records are written here.
    business::WOTEditRequest request;
    request.blnNew = true;
    request.blnShowNeed = false;
    request.iFromFlag = 8;
    request.helpContext = kHelpContext;
    request.strTable = strTempPsn;
    request.window = this;
    blnSucceedOV = true;
    // An empty table name means that the persons could not be saved. The dialog is then skipped
    // and the function ends early, after the entry has been reset.
    const bool failed = strTempPsn.isEmpty();
    host::SurplusOvertimeEntry& entry = surplusOvertime;
    entry = {};
    QDate written;
    // The records are written at the dialog's OK: a refusal or failure keeps it open with its values.
    request.writeAtOk = [&](business::WOTEditRequest& r) {
        // OK can be pressed again after a refusal, so the entry starts empty each time and keeps
        // nothing of the attempt before.
        entry = {};
        entry.strTable = r.strTable;
        entry.blnOkPress = r.blnOkPress;
        entry.iComputeType = r.iComputeType;
        entry.dblTime = r.dblTime;
        entry.strDate = r.strDate;
        entry.strTypeName = r.strTypeName;
        entry.strReason = r.strReason;
        entry.strApp = r.strApp;
        entry.strMem = r.strMem;
        entry.strOnTime = r.strOnTime;
        entry.strOffTime = r.strOffTime;
        entry.strSCTime = r.strSCTime;
        entry.strECTime = r.strECTime;
        entry.intKua1 = r.intKua1;
        entry.intKua2 = r.intKua2;
        entry.dblDelay = r.dblDelay;
        entry.dblLeaveEarly = r.dblLeaveEarly;
        entry.dbl0Card = r.dbl0Card;
        entry.dbl1Card = r.dbl1Card;
        entry.dblRest = r.dblRest;
        const SurplusOvertimeWrite w = WriteSurplusOvertime(host::sessionConnection(), strTempPsn, entry);
        if (!w.ok) {
            if (!w.reason.isEmpty())
                qWarning().noquote() << "surplus to overtime:" << w.reason;
            return w.message;
        }
        // The date is kept only if records were written; otherwise it stays invalid and does not
        // widen the computation below.
        if (w.written > 0)
            written = w.date;
        return QString();
    };
    if (!failed)
        business::ShowWOTEdit(request, this);
    entry.blnOkPress = request.blnOkPress;
    // A failed save of the persons has said why: one box.
    if (failed)
        return;
    // The persons written are computed again over the range, widened to the date written (the
    // dialog allows a day either side of the swipes).
    procedures::ComputeScope scope = procedures::ComputeScope::of(dFrom, dEnd, {});
    scope.personTable = strTempPsn;
    if (written.isValid()) {
        scope.from = std::min(scope.from, written);
        scope.to = std::max(scope.to, written);
    }
    QString error;
    // A failure here does not take back the records, which have been stored already at the
    // dialog's OK. It is logged and told to the clerk, and the list is read again all the same.
    if (!procedures::callProcedure(host::sessionConnection(), QStringLiteral("hr_sp_tm_ComputeOverTime"),
                                   scope, &error)) {
        qWarning().noquote() << "overtime after surplus:" << error;
        ShowInfo(QStringLiteral("计算加班结果没有成功，请重试！"));
    }
    GetUnWangtedCardData(dFrom, dEnd);
    // Keeps a data row below the header, as the layout of an empty list does.
    if (g.Rows() < 2)
        g.setRows(2);
}

// ---------------------------------------------------------------- related queries, column set, batch modify

void tbmDayResultCompute::RelatedQuery(int item) {
    const QStringList chosen = m_panel->selection().selectedCodes();
    const bool anyone =
        std::any_of(chosen.begin(), chosen.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
    if (!anyone) {
        ShowInfo(QStringLiteral("没有选中任何人员！"));
        return;
    }
    if (item == 1) {
        // The persons of the query become the workbench's current persons.
        if (!m_panel->writeSelectedPersons())
            return;
        // From here on the window's own lists would read these persons too. The overtime summary
        // below uses a table of its own and leaves the current persons alone.
        strSelectedPersonTable = m_panel->selection().personTable();
        reports::OpenQueryAbsence(this, strSelectedPersonTable);
        return;
    }
    platform::Connection& conn = host::sessionConnection();
    QString table;
    try {
        table = SavePickedPersons(conn, chosen);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "overtime summary persons:" << e.message();
        ShowInfo(QStringLiteral("查询加班汇总信息的过程中出现错误，请重试！"));
        return;
    }
    reports::OpenQueryWOT(this, table);
    try {
        // The table goes as soon as OpenQueryWOT returns, so that query must have read what it
        // needs by then. If it is ever made to work on after returning, the drop has to move. A
        // failed drop is not reported.
        conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    } catch (const platform::DbError&) {
    }
}

void tbmDayResultCompute::ReferenceView() {
    GetDateScale(); // a refused scale keeps the range in use
    // If the persons cannot be written, the table of the last successful write stays in use, as
    // the range does after a refused scale.
    if (m_panel->writeSelectedPersons())
        strSelectedPersonTable = m_panel->selection().personTable();
    reports::OpenDutyRef(this, strSelectedPersonTable, dFrom, dEnd);
}

void tbmDayResultCompute::ColumnSet() {
    if (host::ShowColumnSetDialog(kDayTable, this) < 0)
        return;
    // Rebuilt from the set (its lock included) and shown from the first page, whichever tab is up.
    ShowDayWorkResult(dFrom, dEnd, 0);
}

namespace {
// Reloads the list batch modify changed, at the page shown or the first.
class ReplaceOpener : public batch_modify::IBatchReplaceOpener {
public:
    // Holds a reference to the window and is created on the stack in BatchModify, so it must not
    // be kept after frmBusReplace::open has returned.
    explicit ReplaceOpener(tbmDayResultCompute& w) : m_w(w) {}
    // Takes the range from the scale again and reloads the list that was changed, which is told by
    // the target and not by the visible tab. The page is read before the reload, because the new
    // query sets the paging up afresh.
    void reloadAfterReplace(batch_modify::ReplaceTarget target, Reload how) override {
        m_w.GetDateScale();
        const bool overtime = target == batch_modify::ReplaceTarget::OverTimeResult;
        const int page =
            how == Reload::FirstPage ? 1 : m_w.pagesOf(overtime ? TabOverTime : TabDayResult).currentPage();
        if (overtime)
            m_w.ShowDayOverTimeResult(m_w.dFrom, m_w.dEnd, page);
        else
            m_w.ShowDayWorkResult(m_w.dFrom, m_w.dEnd, page);
    }

private:
    tbmDayResultCompute& m_w;
};
} // namespace

void tbmDayResultCompute::BatchModify() {
    // Builds one key per marked row and opens the replace dialog for them. Only the day and
    // overtime lists can be changed this way; the other tabs are refused first.
    const int tab = currentTab();
    if (tab != TabDayResult && tab != TabOverTime) {
        ShowInfo(QStringLiteral("当前内容不支持批量替换！"));
        return;
    }
    batch_modify::BatchReplaceRequest request;
    DravikGrid& g = *gridOf(tab);
    if (tab == TabOverTime) {
        request.target = QStringLiteral("hr_tm_overtimeresult");
        for (int r : g.SelectedRows()) {
            // One such row refuses the whole selection, so the clerk has to take the mark off it
            // before the rest can be replaced.
            if (g.TextMatrix(r, OtComputeType).trimmed() == QLatin1String("6")) {
                ShowInfo(QStringLiteral("延时下班转加班不支持批量替换！"));
                return;
            }
            // An overtime key is the record id, a blank and the person code: id 1234 and code 0007
            // give "1234 0007". Rows without an id are left out, and a key already in the list is
            // not added twice.
            const QString key =
                g.TextMatrix(r, OtRecordId).trimmed() + QLatin1Char(' ') + g.TextMatrix(r, OtCode).trimmed();
            if (!g.TextMatrix(r, OtRecordId).trimmed().isEmpty() && !request.keys.contains(key))
                request.keys << key;
        }
    } else {
        request.target = kDayTable;
        const int codeCol = host::FindColumnByField(QStringLiteral("cpsn_num"), g);
        const int dateCol = host::FindColumnByField(QStringLiteral("ddutydate"), g);
        for (int r : g.SelectedRows()) {
            // Leaves out the descriptor rows and the blank row of an empty list, neither of which
            // stands for a stored result.
            if (r < host::FirstDataRow || g.TextMatrix(r, codeCol).trimmed().isEmpty())
                continue;
            // The code as stored: it may end in a blank, and then names another person.
            const QString key =
                g.TextMatrix(r, codeCol) + QLatin1Char(' ') + g.TextMatrix(r, dateCol).trimmed();
            // The key ends in the trimmed date. For a code that itself ends in a blank there are
            // two blanks before it, and whoever splits the key must keep the first as part of the
            // code.
            if (!request.keys.contains(key))
                request.keys << key;
        }
    }
    if (request.keys.isEmpty()) {
        ShowInfo(QStringLiteral("没有选中要替换的信息！"));
        return;
    }
    request.helpContext = HelpContextID();
    // Has to live until open() returns, since the request holds just a pointer to it.
    ReplaceOpener opener(*this);
    request.opener = &opener;
    const batch_modify::BatchReplaceResult result = batch_modify::frmBusReplace::open(request, this);
    // Done whether or not anything was replaced, so the person panel starts without a selection
    // after the dialog.
    m_panel->clearSelection();
    if (!result.shown)
        ShowInfo(QStringLiteral("没有可批改的项目！"));
}

} // namespace korva::daily
