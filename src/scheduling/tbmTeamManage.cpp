/*
 * Shows the selected persons' shifts as a grid with one row per person and one column per date, a
 * page of persons at a time. ShowSchedule resolves the span, builds the columns, writes the chosen
 * persons to a work table and fills page one. Each fill then copies that page's persons to a
 * second table and reads the cells from there. Arranging, editing and saving are delegated to the
 * replaceable functions in actions. IntOpt tells browsing (0) from editing and decides when the
 * edit right is given back.
 */
#include "scheduling/tbmTeamManage.h"
#include "host/ClerkWrite.h"
#include "host/CurrentPeriod.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PageBar.h"
#include "host/PagedQuery.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/ScrivanePrint.h"
#include "scheduling/BatchScheduleDialog.h"
#include "scheduling/CycleScheduleDialog.h"
#include "scheduling/ReferScheduleDialog.h"
#include "scheduling/ScheduleCommands.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/SchedulePanes.h"
#include "scheduling/ScheduleStore.h"
#include "scheduling/ShiftDropDown.h"
#include "scheduling/tbmTeamManageClassic.h"
#include "platform/services/Edition.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

using korva::host::ButtonDef;
using korva::host::DateSpan;
using korva::host::FormHotKey;
using korva::platform::DbError;
using korva::platform::DravikGrid;
namespace HostKey = korva::platform::HostKey;

namespace korva::scheduling {

namespace {

const QString kTitle = QStringLiteral("排班管理");
const QString kEditRight = QStringLiteral("TM020102");
// The number counts red as the low byte and green as the next one: 244 + 1 * 256 = 500.
const QColor kTeamManageRestMark(244, 1, 0);      // colour value 500
const QColor kFixedBack(198, 227, 255); // the fixed cells
const QColor kSelection(70, 102, 169);

// One form name for both editions: the classic one lists the stored rows instead of the matrix.
const host::FormRegistrar registrar(QStringLiteral("tbmTeamManage"), kTitle, []() -> QWidget* {
    // Asked each time the form is created, not when it is registered at program start.
    if (platform::isClassic())
        return new tbmTeamManageClassic;
    return new tbmTeamManage;
});

// The visible texts contain Chinese and are read as UTF-8; the keys are plain Latin-1 and must
// match those used in buildCommands.
ButtonDef button(const char* key, const char* caption, const char* tip, const char* group,
                 const char* portalKey) {
    ButtonDef d;
    d.key = QString::fromLatin1(key);
    d.caption = QString::fromUtf8(caption);
    d.toolTip = QString::fromUtf8(tip);
    d.portalGroup = QString::fromLatin1(group);
    d.portalKey = QString::fromLatin1(portalKey);
    return d;
}

ButtonDef sep(const char* key) {
    return ButtonDef::separatorKey(QString::fromLatin1(key));
}

// The workbench's own keys; the shared key map is not used.
std::vector<FormHotKey> ownKeys() {
    const int ctrl = HostKey::CtrlMask, shift = HostKey::ShiftMask, alt = HostKey::AltMask;
    auto key = [](int code, int required, int excluded, bool notCtrlAlone, const char* b, bool consume,
                  bool always = false) {
        return FormHotKey{code, required, excluded, notCtrlAlone, QString::fromLatin1(b), consume, always};
    };
    // The page keys come in pairs split by Alt: one entry requires it and its partner excludes it.
    // Alt+PageUp therefore matches First and not Previous, and PageUp without Alt the reverse. The
    // button names must match the command keys.
    return {
        key('P', ctrl, shift | alt, false, "Print", false),
        key('R', ctrl, shift | alt, false, "Preview", false),
        key('G', ctrl, 0, false, "Cancel", true),
        key(HostKey::PageUp, alt, 0, true, "First", false),
        key(HostKey::PageUp, 0, alt, true, "Previous", false),
        key(HostKey::PageDown, alt, 0, true, "Last", false),
        key(HostKey::PageDown, 0, alt, true, "Next", false),
        key(HostKey::F6, 0, 0, true, "Save", true),
        key(HostKey::F8, 0, 0, true, "Modify", true),
        key(HostKey::F9, 0, 0, true, "Output", false),
        key(HostKey::F1, 0, 0, true, "Help", false, true),
    };
}

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The usual set of schedule functions. An empty entry is allowed: refreshActionStates then
// disables its menu item or Modify, and the commands test before calling. Anyone who replaces an
// entry later should call refreshActionStates so that the toolbar agrees.
ScheduleActions DefaultScheduleActions() {
    ScheduleActions a;
    a.autoSchedule = AutoSchedule;
    a.batchSchedule = BatchSchedule;
    a.referSchedule = ReferSchedule;
    a.cycleSchedule = CycleSchedule;
    a.modifySchedule = ModifySchedule;
    a.saveSchedule = SaveSchedule;
    a.cancelSchedule = CancelSchedule;
    return a;
}

// The order of the steps matters. The person panel exists before buildControls passes it on, the
// grid before the shift list that watches it, and the toolbar setup before the first display
// changes its buttons. Data is read last, once the controls can show it.
tbmTeamManage::tbmTeamManage(QWidget* parent)
    : host::ListFormFrame(parent),
      m_persons(new host::PersonPanel(host::sessionConnection(), host::tbmTeamManagePersons())) {
    setObjectName(QStringLiteral("tbmTeamManage"));
    actions = DefaultScheduleActions();
    buildControls();
    lstTeam = new ShiftDropDown(SGrdByManual, MatrixFixedCols, this);
    // The list may open only while IntOpt is 2 and the grid's current cell is a date cell below
    // the heading. The current cell decides, not the one under the cursor.
    lstTeam->setCondition(
        [this] { return IntOpt == 2 && SGrdByManual->Row() >= 1 && SGrdByManual->Col() >= MatrixFixedCols; });
    setPrnControl(new platform::ScrivanePrint(this));

    host::FrameSetup s;
    s.caption = kTitle;
    // The four menu keys are used again in buildCommands and refreshActionStates and have to be
    // the same in all three places.
    ButtonDef arrange = button("Arrange", "排班", "排班", "IDEAL", "Execute");
    arrange.menu = {{QStringLiteral("mnuAuto"), QStringLiteral("自动排班")},
                    {QStringLiteral("mnuBatch"), QStringLiteral("批量排班")},
                    {QStringLiteral("mnuRefer"), QStringLiteral("参照排班")},
                    {QStringLiteral("mnuCycle"), QStringLiteral("轮转排班")}};
    s.buttons = {button("Save", "保存", "保存 F6", "IEDIT", "save"),
                 button("Cancel", "放弃", "放弃 Ctrl+G", "IEDIT", "Cancel"),
                 button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
                 button("Preview", "预览", "预览 Ctrl+R", "ifile", "print preview"),
                 button("Output", "输出", "输出 F9", "ifile", "Output"),
                 sep("Sep1"),
                 arrange,
                 sep("Sep2"),
                 button("Modify", "修改", "修改F8", "IEDIT", "modify"),
                 sep("Sep3"),
                 button("First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"),
                 button("Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"),
                 button("Next", "下页", "下页 PageDown", "ISEARCH", "next page"),
                 button("Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"),
                 sep("Sep5"),
                 button("Help", "帮助", "帮助 F1", "iAssistant", "help")};
    // The page buttons start disabled because the page count is not known yet; setPagingCaptions
    // sets them after a fill.
    s.disabledButtons = {QStringLiteral("Previous"), QStringLiteral("Next"), QStringLiteral("First"),
                         QStringLiteral("Last")};
    s.unloadRights = {kEditRight, QStringLiteral("TM020101")};
    s.askSaveOnUnload = true;
    s.ownKeys = ownKeys();
    s.panes.leftWidth = 2800;
    s.panes.leftMin = 2800;
    LoadFrame(s);
    buildCommands();

    // The load: the span, the rest-day types, the display, the page size.
    const bool periodsRead = scale->load();
    scale->OptPeriod->setText(QStringLiteral("考勤期间"));
    scale->OptDate->setText(QStringLiteral("日期范围"));
    FillRestTypeCombo();
    // Selecting in code does not send activated, so MarkRestDays does not run here. The choice is
    // needed because ShowSchedule refuses to go on without a rest-day type.
    if (comDayoffType->count() > 0)
        comDayoffType->setCurrentIndex(0);
    m_pageSize = LoadMatrixPageSize();
    m_curPage = 1;
    edtCurPage->setText(QStringLiteral("1"));
    EdtRecord->setText(QString::number(m_pageSize));
    if (periodsRead) // else the clerk has read why; the span would be asked for in vain
        ShowSchedule();
    // ShowSchedule does the same at its end, but it may have been skipped or have returned early
    // with a message. Save and Cancel must be off in those cases too.
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, false);
    refreshActionStates();
    host::CenterForm(this);
}

tbmTeamManage::~tbmTeamManage() = default;

// Names the work table with all selected persons, which GetPageCount counts. It is empty as long
// as there is no such table.
QString tbmTeamManage::personTable() const {
    return m_persons->selection().personTable();
}
// Names the table with the persons of the current page, from which the matrix is read.
QString tbmTeamManage::shownTable() const {
    return m_persons->selection().shownTable();
}

// Takes the span controls from the shared pane, then adds the rest-day box, the grid and the page
// bar. The pane's pointers are copied into members because the rest of the form uses them
// directly.
void tbmTeamManage::buildControls() {
    const SpanPane pane = BuildSpanPane(*this, m_persons, MatrixMaxDays, QStringLiteral("显示"));
    fraRight = pane.frame;
    scale = pane.scale;
    optPeriod = pane.optPeriod;
    optTime = pane.optTime;
    comPeriod = pane.comPeriod;
    dtpStart = pane.dtpStart;
    dtpEnd = pane.dtpEnd;
    cmdShow = pane.cmdShow;
    comDayoffType = new QComboBox(fraRight);
    comDayoffType->setObjectName(QStringLiteral("comDayoffType"));
    comDayoffType->setMinimumContentsLength(8);

    SGrdByManual = new DravikGrid(fraRight);
    SGrdByManual->setObjectName(QStringLiteral("SGrdByManual"));
    SGrdByManual->setEditable(false);
    SGrdByManual->setSelectionColors(kSelection, kSelection);
    // Has to precede the creation of the shift list, which asks for the frozen view only once, in
    // its constructor.
    SGrdByManual->setFrozenFixedCols(true);

    auto* pageBar = new host::PageBar(fraRight, QStringLiteral("所选人数"), QStringLiteral("每页人数"));
    PicPage = pageBar;
    // Connects the page bar's controls with the form's members, which the paging methods use from
    // here on.
    pageBar->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);

    auto* top = new QHBoxLayout();
    top->addWidget(scale, 1);
    top->addWidget(cmdShow);
    top->addSpacing(host::twips(200));
    top->addWidget(new QLabel(QStringLiteral("休息日类别"), fraRight));
    top->addWidget(comDayoffType);
    auto* l = new QVBoxLayout(fraRight);
    l->addLayout(top);
    l->addWidget(SGrdByManual, 1);
    l->addWidget(PicPage);

    connect(cmdShow, &QPushButton::clicked, this, [this] { ShowSchedule(); });
    connect(pageBar, &host::PageBar::submitted, this, [this] { CmdPage_Click(); });
    // Another rest-day type changes only the colours of the heading, so the rows are not read
    // again.
    connect(comDayoffType, &QComboBox::activated, this, [this] { MarkRestDays(); });
    // Comes last because it writes to lblTotalRecords, which belongs to the page bar. Without
    // dates it leaves a grid of the fixed columns alone, the state that printing and filling test
    // for.
    InitScheduleGrid(false, {}, QString());
}

// Ties each toolbar key to its handler. The handlers look up actions when they run, so a function
// replaced after this point is still the one called.
void tbmTeamManage::buildCommands() {
    host::CommandTable& t = commands();
    t.add(QStringLiteral("Print"), [this] { printCommand(host::PrintPrint); });
    t.add(QStringLiteral("Preview"), [this] { printCommand(host::PrintPreview); });
    t.add(QStringLiteral("Output"), [this] { printCommand(host::PrintExport); });
    for (const char* k : {"First", "Previous", "Next", "Last"}) {
        // The handler keeps its own copy of this string, because the loop variable is gone by the
        // time a button is pressed.
        const QString key = QString::fromLatin1(k);
        t.add(key, [this, key] { pageCommand(key); });
    }
    // The edit keeps its right until a save goes through or the clerk cancels.
    t.hold(QStringLiteral("Modify"), kEditRight, [this] { modifyCommand(); });
    t.add(QStringLiteral("Save"), [this] { saveCommand(); });
    t.add(QStringLiteral("Cancel"), [this] { cancelCommand(); });
    t.add(QStringLiteral("Help"), [this] {
        SGrdByManual->setFocus();
        host::ShowHelpTopic(this, host::state().helpFile, 0);
    });
    t.add(QStringLiteral("Arrange"), [] {}); // the face runs nothing; its items do
    t.once(QStringLiteral("mnuAuto"), kEditRight, [this] { arrange(actions.autoSchedule, false); });
    // Batch scheduling alone passes true for needsPeriod; the other three items prepare without
    // that demand.
    t.once(QStringLiteral("mnuBatch"), kEditRight, [this] { arrange(actions.batchSchedule, true); });
    t.once(QStringLiteral("mnuRefer"), kEditRight, [this] { arrange(actions.referSchedule, false); });
    t.once(QStringLiteral("mnuCycle"), kEditRight, [this] { arrange(actions.cycleSchedule, false); });
}

// Sets the toolbar from the available functions and the current state. Call it after a display or
// the end of an edit, since both can change whether Modify makes sense.
void tbmTeamManage::refreshActionStates() {
    platform::KeyedToolbar* tb = TbrMain();
    const bool browsing = IntOpt == 0;
    const std::pair<const char*, bool> items[] = {{"mnuAuto", bool(actions.autoSchedule)},
                                                  {"mnuBatch", bool(actions.batchSchedule)},
                                                  {"mnuRefer", bool(actions.referSchedule)},
                                                  {"mnuCycle", bool(actions.cycleSchedule)}};
    for (const auto& [key, landed] : items)
        tb->setButtonMenuEnabled(QStringLiteral("Arrange"), QLatin1String(key), landed);
    // Modify needs at least one person row, and row 0 is the heading, hence more than one row.
    // While editing, its state is left as SetBrowseState set it.
    if (!actions.modifySchedule)
        tb->setButtonEnabled(QStringLiteral("Modify"), false);
    else if (browsing)
        tb->setButtonEnabled(QStringLiteral("Modify"), SGrdByManual->Rows() > 1);
    RefreshEnable();
}

// ---- commands ---------------------------------------------------------------------------------

void tbmTeamManage::printCommand(short action) {
    // Without a print control the command does nothing.
    if (!m_prn)
        return;
    if (SGrdByManual->Cols() <= MatrixFixedCols) { // no span shown: the heading alone
        host::PrintGrid(action, *SGrdByManual, *m_prn, 3, kTitle);
        return;
    }
    // The matrix pages by persons: print and preview take the page shown, 输出 fills every page
    // into the grid in turn and then shows the page shown again.
    int persons = 0;
    GetPageCount(persons);
    host::PagedQuery pages(host::sessionConnection());
    // PagedQuery is wanted here for its page handling alone. Its fetch returns an empty recordset,
    // because showPage fills the grid from the work tables.
    pages.keep(persons, [](int, int) { return platform::Recordset(); });
    pages.setPageSize(m_pageSize, MatrixMaxPageSize);
    pages.readPage(m_curPage);
    // Calls fillMatrixPage directly and not FillScheduleGrid, so an error reaches the print
    // routine instead of ending in a message box here. The size is taken back from pages so that
    // both divide the persons in the same way.
    const auto showPage = [this, &pages](int page) {
        m_pageSize = pages.pageSize();
        if (!fillMatrixPage(page))
            throw std::runtime_error("显示排班信息过程中发生错误！");
    };
    host::PrintPagedList(action, *SGrdByManual, pages, showPage, *m_prn, 3, kTitle);
}

// Next and Last count the pages again before moving, as their target depends on the total. First
// and Previous need no total, and the fill that follows refreshes it anyway.
void tbmTeamManage::pageCommand(const QString& key) {
    int persons = 0;
    if (key == QLatin1String("First")) {
        m_curPage = 1;
    } else if (key == QLatin1String("Previous")) {
        m_curPage = std::max(1, m_curPage - 1);
    } else if (key == QLatin1String("Next")) {
        m_pageCount = GetPageCount(persons);
        // On page 3 of 3 this gives min(4, 3) = 3 and the page stays. With no pages at all the
        // outer max still yields 1.
        m_curPage = std::max(1, std::min(m_curPage + 1, m_pageCount));
    } else {
        m_pageCount = GetPageCount(persons);
        m_curPage = std::max(1, m_pageCount);
    }
    FillScheduleGrid(m_curPage);
}

void tbmTeamManage::modifyCommand() {
    if (actions.modifySchedule)
        actions.modifySchedule(*this);
    // If the function did not start an edit, IntOpt is still 0 and the right taken for Modify is
    // given back at once. Otherwise other clerks might be kept out although nothing is being
    // edited.
    if (IntOpt == 0)
        host::CheckRight(kEditRight, 0);
}

void tbmTeamManage::saveCommand() {
    // All three must hold for the edit to end: a save function exists, it reports success, and it
    // has set IntOpt back to 0.
    if (!actions.saveSchedule || !actions.saveSchedule(*this) || IntOpt != 0)
        return; // editing goes on with the right held
    // A finished save leaves the edit by the same path as a cancel, which gives back the right and
    // refreshes the buttons.
    cancelCommand();
}

// Ends an edit through the cancel function. When none is set, the form goes back to browsing by
// itself and reads the page again, which overwrites the unsaved cells in the grid.
void tbmTeamManage::cancelCommand() {
    if (actions.cancelSchedule) {
        actions.cancelSchedule(*this);
    } else {
        IntOpt = 0;
        SetBrowseState(true);
        FillScheduleGrid(m_curPage);
    }
    // The cancel function can leave IntOpt above 0 to go on editing; the right is then kept.
    if (IntOpt == 0) {
        host::CheckRight(kEditRight, 0);
        refreshActionStates();
    }
}

// Preparation runs only when there is a function to follow it, and a failed preparation stops the
// item.
void tbmTeamManage::arrange(const std::function<void(tbmTeamManage&)>& action, bool needsPeriod) {
    if (action && PrepareArrangeItem(needsPeriod))
        action(*this);
}

int tbmTeamManage::AskSaveOnUnload() {
    return host::AskSaveChanges(IntOpt);
}

void tbmTeamManage::closeEvent(QCloseEvent* e) {
    // The base class goes first because it can refuse the close. The work tables are still needed
    // if the window stays open.
    host::ListFormFrame::closeEvent(e);
    // The work tables go with the window; a later display would make new ones.
    if (e->isAccepted())
        m_persons->selection().dropWorkTables();
}

// Reports success only if the edit is really over. A missing save function counts as not saved.
bool tbmTeamManage::SaveOnUnload() {
    return actions.saveSchedule && actions.saveSchedule(*this) && IntOpt == 0;
}

// Accepts null, which turns the print commands off. The fixed name passed on identifies this
// form's print settings.
void tbmTeamManage::setPrnControl(platform::IPrintControl* prn) {
    m_prn = prn;
    if (prn)
        host::ConnectPrintSettings(*prn, [] { return QStringLiteral("tbmTeamManage"); });
}

// Switches between browsing and editing. While editing, the controls that would load other
// persons, dates or pages are off, as a reload would replace the edited cells. The rest-day box is
// not in the list, since it only recolours the heading.
void tbmTeamManage::SetBrowseState(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_persons, optPeriod, optTime, comPeriod, dtpStart,
                                                      dtpEnd, cmdShow, EdtRecord, edtCurPage, CmdPage})
        w->setEnabled(enabled);
    platform::KeyedToolbar* tb = TbrMain();
    tb->setButtonsEnabled({QStringLiteral("Print"), QStringLiteral("Preview"), QStringLiteral("Output"),
                           QStringLiteral("Arrange"), QStringLiteral("Modify")},
                          enabled);
    tb->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, !enabled);
    // The page buttons are switched off here but not on again. That happens in setPagingCaptions
    // with the next fill, where the page count is known.
    if (!enabled)
        host::EnablePageButtons(this, false);
    RefreshEnable();
}

// ---- display ----------------------------------------------------------------------------------

bool tbmTeamManage::WriteSelectedPersons() {
    return m_persons->writeSelectedPersons();
}

// Builds the display anew from the clerk's choices. Span and rest-day type are checked first, so a
// refusal leaves the old grid as it was. The columns must exist before the fill, because
// FillScheduleGrid refuses a grid without dates.
void tbmTeamManage::ShowSchedule() {
    platform::Connection& conn = host::sessionConnection();
    SpanRequest req;
    req.byPeriod = scale->periodMode();
    req.periodText = comPeriod->currentIndex() >= 0 ? comPeriod->currentText() : QString();
    req.start = dtpStart->Value();
    req.end = dtpEnd->Value();
    const SpanResult span = ResolveSpan(host::PeriodModel(conn), req);
    if (!span.ok()) {
        host::ShowInfo(span.message);
        return;
    }
    // When the span was shortened, the end date is corrected to what is really shown. In period
    // mode the span comes from the chosen period, so the date field is left alone.
    if (span.cut && !req.byPeriod)
        dtpEnd->setValue(span.span.end);
    if (comDayoffType->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("请选择休息日类别！"));
        comDayoffType->setFocus();
        return;
    }
    // If no code is found for the type, the grid is built without date columns. A fill that
    // follows then stops with the request to set the period or dates.
    const QString code = GetRestTypeCode(conn, comDayoffType->currentText());
    InitScheduleGrid(!code.isEmpty(), span.span, code);
    // With no person selected only the heading remains, and the paging goes back to an empty state
    // on page 1.
    if (m_persons->selectedCount() == 0) {
        host::EnablePageButtons(this, false);
        m_pageCount = 0;
        m_curPage = 1;
        RefreshEnable();
    } else {
        m_curPage = 1;
        // The person table has to be written before the fill, which counts it to get the number of
        // pages.
        if (WriteSelectedPersons())
            FillScheduleGrid(1);
    }
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, false);
    refreshActionStates();
}

// Resets the grid to its heading and sets m_span, which later fills rely on to match cells to
// columns. With five fixed columns, a span of 1 to 7 March gives 12 columns, and 3 March stands in
// column 7.
void tbmTeamManage::InitScheduleGrid(bool withDates, const DateSpan& span, const QString& restTypeCode) {
    DravikGrid* g = SGrdByManual;
    g->setRedraw(false);
    g->Clear();
    g->setRows(1);
    m_span = withDates ? span : DateSpan{};
    const QList<QDate> dates = SpanDates(m_span);
    g->setCols(MatrixFixedCols + static_cast<int>(dates.size()));
    g->setFixedRows(1);
    g->setFixedCols(MatrixFixedCols);
    // The order is shared with fillMatrixPage, which writes by column number. There must be at
    // least MatrixFixedCols texts here.
    const char* headers[] = {"是否可以排班", "部门编码", "人员编号", "人员姓名", "部门名称"};
    for (int c = 0; c < MatrixFixedCols; ++c) {
        g->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        g->setColAlignment(c, 1);
        // The first two columns get width 0: they carry the service flag and the department code
        // as data without being shown.
        g->setColWidth(c, c < 2 ? 0 : 1000);
    }
    for (int i = 0; i < dates.size(); ++i) {
        const int c = MatrixFixedCols + i;
        g->setTextMatrix(0, c, dateText(dates[i]));
        g->setColAlignment(c, 4);
        g->setColWidth(c, 1000);
    }
    paintRestMarks(restTypeCode);
    g->setRedraw(true);
    lblTotalRecords->setText(QStringLiteral("所选人数0"));
}

// Colours all date headings, the ordinary ones included, so marks of the previous type disappear.
// If the read fails it returns before painting and the colours stay as they are.
void tbmTeamManage::paintRestMarks(const QString& restTypeCode) {
    if (!m_span.isValid())
        return;
    QSet<QDate> rest;
    try {
        if (!restTypeCode.isEmpty())
            rest = ReadRestDates(host::sessionConnection(), restTypeCode, m_span);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rest days:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化排班信息发生错误，请重试！")));
        return;
    }
    const QList<QDate> dates = SpanDates(m_span);
    for (int i = 0; i < dates.size(); ++i)
        SGrdByManual->setCellBackColor(0, MatrixFixedCols + i,
                                       rest.contains(dates[i]) ? kTeamManageRestMark : kFixedBack);
}

void tbmTeamManage::MarkRestDays() {
    // Without date columns there is nothing to mark.
    if (SGrdByManual->Cols() <= MatrixFixedCols)
        return;
    paintRestMarks(GetRestTypeCode(host::sessionConnection(), comDayoffType->currentText()));
}

// The box is cleared first, so it stays empty after a failed read, and ShowSchedule then asks the
// clerk for a type.
void tbmTeamManage::FillRestTypeCombo() {
    comDayoffType->clear();
    try {
        for (const RestType& t : ReadRestTypes(host::sessionConnection()))
            comDayoffType->addItem(t.name);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rest-day types:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("读取休息日类别时发生错误！")));
    }
}

// Returns the number of pages and, through persons, the number of selected persons. Without a
// person table both are 0.
int tbmTeamManage::GetPageCount(int& persons) {
    persons = 0;
    const QString table = personTable();
    if (table.isEmpty())
        return 0;
    try {
        RequireTableName(table);
        persons =
            host::sessionConnection().scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: page count:" << e.message();
        // A failed count still gives one page, so that page 1 can be tried. persons stays 0 in
        // that case.
        return 1;
    }
    return MatrixPageCount(persons, m_pageSize);
}

// Reads m_pageCount and m_curPage, so the caller has to set both beforehand. Writing the two input
// boxes also replaces text the clerk typed but did not submit.
void tbmTeamManage::setPagingCaptions(int persons) {
    const host::PageButtonStates b = host::PageButtons(m_pageCount, m_curPage);
    platform::KeyedToolbar* tb = TbrMain();
    tb->setButtonEnabled(QStringLiteral("First"), b.First);
    tb->setButtonEnabled(QStringLiteral("Previous"), b.Previous);
    tb->setButtonEnabled(QStringLiteral("Next"), b.Next);
    tb->setButtonEnabled(QStringLiteral("Last"), b.Last);
    LabPageTotal->setText(QStringLiteral("共") + QString::number(m_pageCount) + QStringLiteral("页"));
    edtCurPage->setText(QString::number(m_curPage));
    EdtRecord->setText(QString::number(m_pageSize));
    lblTotalRecords->setText(QStringLiteral("所选人数") + QString::number(persons));
    RefreshEnable();
}

// The fill for use from the screen: it tests for date columns and turns a database error into a
// message. A timeout gets its own text, because showing fewer persons can help there.
void tbmTeamManage::FillScheduleGrid(int page) {
    if (SGrdByManual->Cols() <= MatrixFixedCols) {
        host::ShowInfo(QStringLiteral("请正确设置考勤期间或日期！"));
        return;
    }
    try {
        fillMatrixPage(page);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: schedule page:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, platform::lastStatementTimedOut()
                           ? QStringLiteral("显示数据量太大，查询时间较长，请减少查询人员进行显示！")
                           : QStringLiteral("显示排班信息过程中发生错误！")));
    }
}

// Loads one page and returns false if its persons could not be written, in which case the old rows
// stay. Database errors go to the caller. The page number is taken as given, so callers must bring
// it into range first.
bool tbmTeamManage::fillMatrixPage(int page) {
    DravikGrid* g = SGrdByManual;
    int persons = 0;
    m_pageCount = GetPageCount(persons);
    m_curPage = page;
    setPagingCaptions(persons);
    // Must come before ReadMatrixPage, which finds the persons of the page in the table written
    // here.
    if (!m_persons->writeShownPersons(page, m_pageSize))
        return false;
    const std::vector<MatrixRow> rows = ReadMatrixPage(host::sessionConnection(), shownTable(), m_span);
    g->setRedraw(false);
    // Row 0 is the heading, so the person at index r goes into row r + 1.
    g->setRows(1 + static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const MatrixRow& m = rows[static_cast<size_t>(r)];
        g->setTextMatrix(r + 1, 0, m.inService ? QStringLiteral("1") : QStringLiteral("0"));
        g->setTextMatrix(r + 1, 1, m.deptCode);
        g->setTextMatrix(r + 1, 2, m.code);
        g->setTextMatrix(r + 1, 3, m.name);
        g->setTextMatrix(r + 1, 4, m.deptName);
        // The cells come from the same m_span that built the headings, so cell d belongs under
        // date column MatrixFixedCols + d.
        for (int d = 0; d < m.cells.size(); ++d)
            g->setTextMatrix(r + 1, MatrixFixedCols + d, m.cells[d]);
    }
    g->setRedraw(true);
    return true;
}

void tbmTeamManage::CmdPage_Click() {
    int size = m_pageSize, page = 1;
    // Both values are parsed into locals, so rejected input leaves the current page and size in
    // force. The size is not looked at when the page number is already wrong.
    if (!ParsePageNumber(edtCurPage->text(), page) || !ApplyMatrixPageSize(EdtRecord->text(), size)) {
        host::ShowInfo(QStringLiteral("设置页大小过程发生错误"));
        return;
    }
    m_pageSize = size;
    int persons = 0;
    m_pageCount = GetPageCount(persons);
    // The count must use the new size before the page is limited. 95 persons fill 5 pages at 20 a
    // page but only 2 at 50, so a request for page 5 would no longer fit.
    m_curPage = ClampMatrixPage(page, m_pageCount);
    FillScheduleGrid(m_curPage);
    // FillScheduleGrid returns before the captions are written when the grid has no dates. This
    // line shows the accepted size in that case too.
    EdtRecord->setText(QString::number(m_pageSize));
}

} // namespace korva::scheduling
