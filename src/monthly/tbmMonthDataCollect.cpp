/*
 * Runs the month results window: the clerk chooses persons and a period, and the grid shows their
 * month rows page by page for approval, editing, settlement or printing. The edit, batch replace
 * and aggregation work comes from MonthWindowHooks, and commands without their hook are reported
 * by commandsNotThere. Three states work together: m_edit knows whether an edit runs and holds its
 * right, m_states the button states, and m_list the columns and the paged query. A change to
 * m_states shows only after applyToolbar.
 */
#include "tbmMonthDataCollect.h"
#include "MonthApproval.h"
#include "MonthWindowHooks.h"
#include "host/ClassicShell.h"
#include "host/ColumnSetCommand.h"
#include "host/ColumnSets.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/ClerkWrite.h"
#include "host/Messages.h"
#include "host/PageBar.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/WaitCursor.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "platform/services/Edition.h"
#include "platform/services/ScrivanePrint.h"
#include "platform/services/clsLogin.h"
#include "platform/data/DateBinding.h"
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using korva::host::ShowInfo;
using korva::platform::HostKey::F1;

namespace korva::monthly {

namespace {

const QString kMonthDataCollectTitle = QStringLiteral("月结果汇总");
// Ties the grid to its stored page size: load gives it to PagedGrid and CmdPage_Click to
// ApplyTypedPageSize, so both have to use the same key.
const QString kPageKey = QStringLiteral("TM0401");
const QString kPrintRefusal = QStringLiteral("当前的数据列表正在编辑，不能进行打印预览操作！");
const QString kOutputRefusal = QStringLiteral("当前的数据列表正在编辑，不能进行输出操作！");
constexpr int kPrintKind = 6; // template "tbmMonthCollect.xml"

// Registers the window by name during static initialisation, together with a factory that makes a
// new instance on demand.
const host::FormRegistrar registrar(QStringLiteral("tbmMonthDataCollect"), kMonthDataCollectTitle,
                                    [] { return new tbmMonthDataCollect; });

// Looked up at each use and not kept, so a hook set after the window was opened counts from the
// next toolbar refresh or command.
MonthWindowHooks& hooks() {
    return MonthWindowHooks::instance();
}

} // namespace

// Builds the window in a fixed order: frame, controls, commands, then data. An exception on the
// way is logged and marks the window as failed instead of leaving the constructor.
tbmMonthDataCollect::tbmMonthDataCollect(QWidget* parent) : host::ListFormFrame(parent) {
    setObjectName(QStringLiteral("tbmMonthDataCollect"));
    dFrom = platform::wallClock(platform::Clock::today(), QTime(0, 0));
    dEnd = dFrom;
    try {
        loadFrame(); // first: whatever fails later, closing gives the rights back
        buildControls();
        auto* prn = new platform::ScrivanePrint(this);
        setPrnControl(prn);
        host::ConnectPrintSettings(*prn, [] { return QStringLiteral("tbmMonthCollect"); });
        declareCommands();
        load();
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: loading the month results window:" << e.what();
        m_loadFailed = true;
    }
    if (m_loadFailed) {
        // No half-built window stays open: it closes (giving its right back) once shown.
        ShowInfo(QStringLiteral("有错误发生，请重试"));
        // Queued because the object is still being constructed: a direct close() would run before
        // the opener even has the window.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    }
}

// Destroying the unique_ptr m_list needs the complete PagedGrid type at the point where the
// destructor is defined.
tbmMonthDataCollect::~tbmMonthDataCollect() = default;

void tbmMonthDataCollect::buildControls() {
    FraSelect =
        new host::PersonPanel(host::sessionConnection(), host::tbmMonthDataCollectPersons(), FraLeft());
    FraSelect->setObjectName(QStringLiteral("FraSelect"));
    FraLeft()->layout()->addWidget(FraSelect);

    FraScale = new QGroupBox(QStringLiteral("期间范围"), FraContainer());
    FraScale->setObjectName(QStringLiteral("FraScale"));
    host::PeriodSelectorOptions options;
    options.dates = false;
    options.yearCombo = true;
    options.yearsUnread = QStringLiteral("初始化考勤年度没有成功，请重试！");
    options.periodsUnread = QStringLiteral("初始化考勤期间的过程没有成功，请重试！");
    Period = new host::PeriodSelector(options, FraScale);
    Period->setObjectName(QStringLiteral("PeriodScale"));
    CmdShow = new QPushButton(QStringLiteral("显示"), FraScale);
    CmdShow->setObjectName(QStringLiteral("CmdShow"));
    auto* scale = new QHBoxLayout(FraScale);
    scale->addWidget(Period);
    scale->addWidget(CmdShow);
    // Only outside the classic edition. In the classic one both pointers stay unset, which is why
    // EnableSelectionPanel tests them.
    if (!platform::isClassic()) {
        cmdSalary = new QPushButton(QStringLiteral("结算加班工资"), FraScale);
        cmdSalary->setObjectName(QStringLiteral("cmdSalary"));
        cmdUseless = new QPushButton(QStringLiteral("作废加班工时"), FraScale);
        cmdUseless->setObjectName(QStringLiteral("cmdUseless"));
        scale->addWidget(cmdSalary);
        scale->addWidget(cmdUseless);
        connect(cmdSalary, &QPushButton::clicked, this, [this] { cmdSalary_Click(); });
        connect(cmdUseless, &QPushButton::clicked, this, [this] { cmdUseless_Click(); });
    }
    scale->addStretch();

    SGrdMonthData = new platform::DravikGrid(FraContainer());
    SGrdMonthData->setObjectName(QStringLiteral("SGrdMonthData"));

    auto* pageBar = new host::PageBar(FraContainer());
    PicPage = pageBar;
    // Gives the window its pointers to the page bar's controls. load writes to EdtRecord and
    // edtCurPage, so this has to come before it.
    pageBar->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);

    // The cast is not checked: the frame must have given FraContainer a QVBoxLayout, otherwise the
    // calls below are undefined.
    auto* right = static_cast<QVBoxLayout*>(FraContainer()->layout());
    right->addWidget(FraScale);
    right->addWidget(SGrdMonthData, 1);
    right->addWidget(PicPage);

    connect(CmdShow, &QPushButton::clicked, this, [this] { cmdShow_Click(); });
    connect(SGrdMonthData, &platform::DravikGrid::ValidateEdit, this, &tbmMonthDataCollect::onValidateCell);
    connect(SGrdMonthData, &platform::DravikGrid::BeforeEdit, this, &tbmMonthDataCollect::onEditStart);
    connect(SGrdMonthData, &platform::DravikGrid::Click, this, &tbmMonthDataCollect::onGridClick);
    connect(pageBar, &host::PageBar::submitted, this, [this] { CmdPage_Click(); });
    // A Clear changes no button. Click and Range are told apart from the other gestures by the
    // flag, so m_states can treat the two groups differently.
    connect(FraSelect, &host::PersonPanel::selectionChanged, this, [this](host::PersonGesture g) {
        if (g == host::PersonGesture::Clear)
            return;
        m_states.personsChanged(g == host::PersonGesture::Click || g == host::PersonGesture::Range);
        applyToolbar();
    });
    // Typed codes come selected, as if 全选 had been pressed.
    connect(FraSelect, &host::PersonPanel::listFilled, this, [this](int) {
        if (FraSelect->modeIndex() == static_cast<int>(host::PersonMode::Codes)) {
            m_states.personsChanged(false);
            applyToolbar();
        }
    });
    // Only a node key beginning with a capital R or D changes the buttons; an empty key matches
    // neither.
    connect(FraSelect, &host::PersonPanel::nodeClicked, this, [this](const QString& key) {
        if (key.startsWith(QLatin1Char('R')) || key.startsWith(QLatin1Char('D'))) {
            m_states.departmentClicked();
            applyToolbar();
        }
    });
}

void tbmMonthDataCollect::declareCommands() {
    using host::RightUse;
    // Makes a guard for one command: it passes while browsing, and during an edit shows the given
    // text and refuses. The message is copied into the guard, which lives on in the command table.
    auto refusedWhileEditing = [this](const QString& message) {
        return [this, message] {
            if (m_edit.browsing())
                return true;
            ShowInfo(message);
            return false;
        };
    };
    host::CommandTable& t = commands();
    // The number passed to printList chooses the way out: 1 for Print, 0 for Preview and 2 for
    // Output.
    t.add({QStringLiteral("Print"), {}, RightUse::None, refusedWhileEditing(kPrintRefusal), [this] {
               printList(1);
           }});
    t.add({QStringLiteral("Preview"), {}, RightUse::None, refusedWhileEditing(kPrintRefusal), [this] {
               printList(0);
           }});
    t.add({QStringLiteral("Output"), {}, RightUse::None, refusedWhileEditing(kOutputRefusal), [this] {
               printList(2);
           }});
    // Add and Modify take their right into the edit state, which keeps it while the edit lasts.
    t.add({QStringLiteral("Add"),
           {},
           RightUse::None,
           [this] { return hooks().addRows && m_edit.take(MonthEditState::Add); },
           [this] { runAdd(); }});
    // The hook is tested before take(). With no hook the && stops there, and no right is taken for
    // an edit that cannot start.
    t.add({QStringLiteral("Modify"),
           {},
           RightUse::None,
           [this] { return hooks().modifyRows && m_edit.take(MonthEditState::Modify); },
           [this] { runModify(); }});
    // Save and Cancel name no right of their own; the one taken for Add or Modify still lasts.
    // Both handlers return at once while browsing.
    t.add(QStringLiteral("Save"), [this] { runSave(); });
    t.add(QStringLiteral("Cancel"), [this] { runCancel(); });
    t.once(QStringLiteral("Replace"), QStringLiteral("TM030105"), [this] {
        if (hooks().batchReplace)
            hooks().batchReplace(*this);
    });
    t.add(QStringLiteral("Previous"), [this] { ShowPreviousPage(); });
    t.add(QStringLiteral("Next"), [this] { ShowNextPage(); });
    t.add(QStringLiteral("First"), [this] { ShowFirstPage(); });
    t.add(QStringLiteral("Last"), [this] { ShowLastPage(); });
    // Approving and taking an approval back share one right.
    t.once(QStringLiteral("Check"), QStringLiteral("TM030106"), [this] { ApproveMonthRows(); });
    t.once(QStringLiteral("UnCheck"), QStringLiteral("TM030106"), [this] { UnapproveMonthRows(); });
    t.add(QStringLiteral("SelectAll"), [this] { SelectAllMonthRows(); });
    t.add(QStringLiteral("SelectNull"), [this] { SelectNoMonthRows(); });
    t.add(QStringLiteral("Column"), [this] { SetupMonthColumns(); });
    t.add(QStringLiteral("Help"), [this] {
        setFocus();
        host::ShowHelpTopic(this, host::state().helpFile, HelpContextID());
    });
}

void tbmMonthDataCollect::loadFrame() {
    host::FrameSetup s;
    s.caption = kMonthDataCollectTitle;
    s.buttons = MonthToolbarButtons(platform::isClassic());
    // The frame gives these back when the window closes, so SaveOnUnload only has to make m_edit
    // forget its own.
    s.unloadRights = {QStringLiteral("TM030101"), QStringLiteral("TM030102"), QStringLiteral("TM030103")};
    s.askSaveOnUnload = true;
    s.refuseSpecialCharacters = true;
    s.panes.leftWidth = 2800;
    s.panes.leftMin = 2800;
    s.panes.rightMin = 50;
    // The window keeps its least size by its own rule (OnFormResize).
    s.panes.minWidth = 0;
    s.panes.minHeight = 0;
    LoadFrame(s);
}

// Fills the built controls. The column set is rebuilt before m_list reads it, and m_list has to
// exist before InitMonthGrid and the page size lines use it.
void tbmMonthDataCollect::load() {
    host::ClearColumnCache(QStringLiteral("tbmMonthDataCollect"));
    const bool classic = platform::isClassic();
    // Runs before m_list exists, so applyToolbar and commandsNotThere must not use m_list.
    SetToolbarState();
    Period->load();
    host::RebuildColumnSet(kMonthTable);
    m_list = std::make_unique<host::PagedGrid>(host::sessionConnection(), *SGrdMonthData, kPageKey);
    m_list->setFormatter(
        [](const host::clsItemContent& item, const QVariant& v) { return MonthCellText(item, v); });
    InitMonthGrid();
    host::CenterForm(this);
    m_currentPage = 1;
    edtCurPage->setText(QStringLiteral("1"));
    // The page size stored for the operator, 30 when none.
    EdtRecord->setText(QString::number(m_list->pages().pageSize()));
    // The classic edition shows no page bar, since its list holds every row. Its page size is
    // changed after EdtRecord was filled, so the hidden box keeps the stored number.
    PicPage->setVisible(!classic);
    if (classic)
        m_list->pages().setPageSize(host::WholeListPageSize, host::WholeListPageSize); // every row at once
}

// Null when there is no year combo or nothing is chosen in it; chosenPeriod follows the same rule.
QString tbmMonthDataCollect::chosenYear() const {
    return Period->CmbYear && Period->CmbYear->currentIndex() >= 0 ? Period->CmbYear->currentText().trimmed()
                                                                   : QString();
}

QString tbmMonthDataCollect::chosenPeriod() const {
    return Period->CmbPeriod && Period->CmbPeriod->currentIndex() >= 0
               ? Period->CmbPeriod->currentText().trimmed()
               : QString();
}

// Turns the chosen period into whole days, from 00:00:00 on the first to 23:59:59 on the last.
// When the selector gives no range, dFrom and dEnd keep their earlier values.
bool tbmMonthDataCollect::GetDateScale() {
    QDate from, end;
    if (!Period->GetDateScale(from, end))
        return false;
    dFrom = platform::wallClock(from, QTime(0, 0));
    dEnd = platform::wallClock(end, QTime(23, 59, 59));
    return true;
}

// Writes the selected persons to their table and hands back its name, which the month query then
// works with. On failure both table and strPsnTable stay unchanged.
bool tbmMonthDataCollect::SaveSelectedPersons(QString& table) {
    if (!FraSelect->writeSelectedPersons())
        return false;
    strPsnTable = FraSelect->selection().personTable();
    table = strPsnTable;
    return true;
}

int tbmMonthDataCollect::CountSelectedPersons() const {
    return FraSelect->selectedCount();
}

// Rebuilds the columns and their input formats. On either way out the grid ends up editable only
// while an edit runs.
void tbmMonthDataCollect::InitMonthGrid() {
    SGrdMonthData->setEditable(true);
    SGrdMonthData->Clear();
    if (!m_list->setupColumns(kMonthTable)) {
        // Without columns the old formats would describe cells that are gone; inputFormat then
        // answers with its default.
        m_formats.clear();
        SGrdMonthData->setEditable(m_edit.editing());
        return;
    }
    try {
        formatGrid();
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: month grid" << e.message();
        ShowInfo(QStringLiteral("初始化月结果列表的过程中没有成功，请重试！"));
    }
    SGrdMonthData->setEditable(m_edit.editing());
}

void tbmMonthDataCollect::formatGrid() {
    platform::DravikGrid& g = *SGrdMonthData;
    g.setLockBackColor(QColor(platform::IGrid::LockedColor));
    g.setFixedRows(host::FirstDataRow);
    // One more than the fixed items, because grid column 0 stands before them: 2 fixed items make
    // columns 0 to 2 fixed.
    g.setFixedCols(m_list->fixedCount() + 1);
    g.setSelectionColors(QColor(198, 227, 255), QColor(platform::IGrid::SelectionColor));
    const host::ColumnItems& items = m_list->items();
    // Items count from 1 and item c is grid column c, so slot 0 stays unused: 12 items need 13
    // slots.
    m_formats.assign(static_cast<size_t>(items.Count()) + 1, MonthInputFormat{});
    for (int c = 1; c <= items.Count(); ++c) {
        m_formats[static_cast<size_t>(c)] = InputFormatFor(items.Item(c));
        g.setColMaxLength(c, m_formats[static_cast<size_t>(c)].maxLength);
        // Kind 1 is the one kind not handled as a number column.
        g.setColNumber(c, m_formats[static_cast<size_t>(c)].kind != 1);
    }
    setColumnResizing();
    paintSystemColumns();
}

void tbmMonthDataCollect::setColumnResizing() {
    const QString user = host::state().login ? host::state().login->UserId() : QString();
    const QVariant block = host::sessionConnection().scalar(
        QStringLiteral("SELECT DISTINCT block FROM aa_columnset WHERE cuserid = ? AND lower(cKey) = ?"),
        {user, kMonthTable});
    // Only the text true, in any case and with blanks around it, fixes the column widths. Null or
    // anything else leaves them free to drag.
    const bool locked = block.toString().trimmed().toLower() == QLatin1String("true");
    SGrdMonthData->horizontalHeader()->setSectionResizeMode(locked ? QHeaderView::Fixed
                                                                   : QHeaderView::Interactive);
}

// A column outside the formats, also column 0, gets a default format instead of a read past the
// vector.
MonthInputFormat tbmMonthDataCollect::inputFormat(int col) const {
    if (col < 1 || col >= static_cast<int>(m_formats.size()))
        return {};
    return m_formats[static_cast<size_t>(col)];
}

// Gives the system columns their locked colour cell by cell. It has to run again whenever rows are
// refilled or their marks are removed. A field that is not among the shown columns is passed over.
void tbmMonthDataCollect::paintSystemColumns() {
    platform::DravikGrid& g = *SGrdMonthData;
    for (const QString& field : MonthSystemColumns()) {
        const int col = host::FindColumnByField(field, g);
        if (col <= 0)
            continue;
        for (int r = host::FirstDataRow; r < g.Rows(); ++r)
            g.setCellBackColor(r, col, QColor(platform::IGrid::LockedColor));
    }
}

// Starts a new list: stores the persons, rebuilds the columns, then queries the chosen year and
// period. The two dates play no part in the query. If the persons cannot be stored, the old list
// stays.
void tbmMonthDataCollect::ShowSelectedMonthData(const QDateTime& from, const QDateTime& end, int page) {
    Q_UNUSED(from);
    Q_UNUSED(end);
    QString table;
    if (!SaveSelectedPersons(table)) {
        ShowInfo(QStringLiteral("显示月结果没有成功，请重试！"));
        return;
    }
    InitMonthGrid();
    // SetupMonthColumns passes 0 and so lands on the first page.
    if (page <= 0)
        page = 1;
    // A table name cannot be bound as a parameter, so anything but a plain identifier is not
    // queried. afterPage still runs to bring the page controls in line.
    if (m_list->items().isEmpty() || !host::IsPlainIdentifier(table)) {
        afterPage();
        return;
    }
    // Remembers what the list shows. The combos can be moved afterwards, and SettleOvertimeBalance
    // must act on the listed period, not on a new choice.
    m_shownYear = chosenYear();
    m_shownPeriod = chosenPeriod();
    const host::PageQuery q = MonthPageQuery(m_list->selectList(), m_list->fromClause(), m_list->orderList(),
                                             table, m_shownYear, m_shownPeriod);
    if (!m_list->show(q, page))
        ShowInfo(QStringLiteral("显示月报数据没有成功，请重试！"));
    afterPage();
}

// Before the first query there is nothing to turn to, and only the page controls are refreshed.
void tbmMonthDataCollect::FillMonthPage(int page) {
    if (m_list->pages().hasQuery() && !m_list->showPage(page))
        ShowInfo(QStringLiteral("显示月结果没有成功"));
    afterPage();
}

void tbmMonthDataCollect::afterPage() {
    paintSystemColumns();
    m_list->updatePageControls(this, TbrMain());
    const host::PageButtonStates pages =
        m_list->pages().hasQuery() ? m_list->pages().buttons() : host::PageButtonStates{};
    // During an edit the page buttons' new state is not taken over; leaveEdit reads it afresh from
    // the pager.
    if (m_edit.browsing())
        m_states.pageFilled(pages);
    applyToolbar();
}

// Ignored during an edit, since a new query would replace the rows being edited.
void tbmMonthDataCollect::cmdShow_Click() {
    if (m_edit.editing())
        return;
    if (!GetDateScale())
        return;
    m_currentPage = 1;
    ShowSelectedMonthData(dFrom, dEnd, 1);
}

void tbmMonthDataCollect::ShowFirstPage() {
    m_currentPage = 1;
    FillMonthPage(m_currentPage);
}

void tbmMonthDataCollect::ShowPreviousPage() {
    m_currentPage = std::max(1, m_currentPage - 1);
    FillMonthPage(m_currentPage);
}

void tbmMonthDataCollect::ShowNextPage() {
    // An empty list may count 0 pages and is treated as one. On the last page, say 3 of 3, the
    // number stays 3 and that page is read again.
    const int count = std::max(1, m_list->pages().pageCount());
    m_currentPage = std::min(m_currentPage + 1, count);
    FillMonthPage(m_currentPage);
}

void tbmMonthDataCollect::ShowLastPage() {
    m_currentPage = std::max(1, m_list->pages().pageCount());
    FillMonthPage(m_currentPage);
}

// Applies the typed page size and page number together. Either one unreadable refuses both, and
// the list stays as it is.
void tbmMonthDataCollect::CmdPage_Click() {
    const QString pageText = edtCurPage->text().trimmed();
    bool pageOk = true;
    // Read as a double so that a number too large for an int can still be clamped. An empty box
    // means page 1.
    const double typedPage = pageText.isEmpty() ? 1 : pageText.toDouble(&pageOk);
    bool sizeOk = true;
    // Only tests whether the size can be read; its value is dropped here and taken from the box
    // again below.
    host::ParsePageSize(EdtRecord->text().trimmed(), &sizeOk);
    if (!pageOk || !sizeOk || !std::isfinite(typedPage)) {
        ShowInfo(QStringLiteral("设置页大小发生错误！"));
        return;
    }
    host::ApplyTypedPageSize(kPageKey, EdtRecord->text().trimmed(), m_list->pages());
    // Counted after the new size is applied, because the count depends on it: 95 rows make 4 pages
    // of 30 but 2 of 50. At least 1, so that clamp's upper bound is not below its lower one.
    const int count = std::max(1, m_list->pages().pageCount());
    // Clamped before the cast: with 12 pages, 99999999999 gives 12, 0 gives 1 and 2.7 gives 2.
    m_currentPage = static_cast<int>(std::clamp(typedPage, 1.0, static_cast<double>(count)));
    FillMonthPage(m_currentPage);
}

void tbmMonthDataCollect::SetupMonthColumns() {
    if (host::ShowColumnSetDialog(kMonthTable, this) < 0)
        return;
    ShowSelectedMonthData(dFrom, dEnd, 0);
    setColumnResizing();
}

void tbmMonthDataCollect::SelectAllMonthRows() {
    platform::DravikGrid& g = *SGrdMonthData;
    g.setRedraw(false);
    // Rows with nothing in column 1 hold no record and are not marked; onGridClick goes by the
    // same test.
    for (int r = host::FirstDataRow; r < g.Rows(); ++r)
        if (!g.TextMatrix(r, 1).trimmed().isEmpty())
            g.SelectRow(r, true);
    g.setRedraw(true);
    m_states.monthRowsSelected(true);
    applyToolbar();
}

void tbmMonthDataCollect::SelectNoMonthRows() {
    platform::DravikGrid& g = *SGrdMonthData;
    g.setRedraw(false);
    for (int r = host::FirstDataRow; r < g.Rows(); ++r)
        g.SelectRow(r, false);
    // Removing a mark also affects the colour of the locked cells, so it is put back before the
    // grid is drawn again.
    paintSystemColumns();
    g.setRedraw(true);
    m_states.monthRowsSelected(false);
    applyToolbar();
}

void tbmMonthDataCollect::ApproveMonthRows() {
    setApproval(true);
}

void tbmMonthDataCollect::UnapproveMonthRows() {
    setApproval(false);
}

// Writes the approval for the marked rows, then changes their text in the grid without reading the
// page again.
void tbmMonthDataCollect::setApproval(bool approve) {
    const std::vector<host::MarkedRow> marked =
        m_list->selectedRows({QStringLiteral("cpsn_num"), QStringLiteral("cyear"), QStringLiteral("cmonth")});
    if (marked.empty()) {
        ShowInfo(QStringLiteral("没有选中任何数据，请选择！"));
        return;
    }
    std::vector<MonthRowKey> keys;
    keys.reserve(marked.size());
    // The values come in the order of the fields asked for above. Only year and month are trimmed;
    // a code with blanks would otherwise no longer match its stored row.
    for (const host::MarkedRow& m : marked) // the code: a key, as stored
        keys.push_back({m.values.value(0), m.values.value(1).trimmed(), m.values.value(2).trimmed()});
    // The lambda ends the wait before the message below is shown.
    const QString failure = [&] {
        const host::ClerkWait waiting(this);
        return SetMonthApproval(host::sessionConnection(), keys, approve);
    }();
    if (!failure.isEmpty()) {
        ShowInfo(failure); // the grid keeps its texts: nothing was written
        return;
    }
    // The approval is already written at this point. Without the column on screen there is simply
    // no text to change.
    const int col = host::FindColumnByField(QStringLiteral("bcheck"), *SGrdMonthData);
    if (col <= 0)
        return;
    SGrdMonthData->setRedraw(false);
    // rowApproved compares with exactly this text, so the wording has to stay the same in both
    // places.
    for (const host::MarkedRow& m : marked)
        SGrdMonthData->setTextMatrix(m.row, col,
                                     approve ? QStringLiteral("已审核") : QStringLiteral("未审核"));
    SGrdMonthData->setRedraw(true);
}

// Closes the choice of persons and period during an edit, so the rows being edited keep matching
// what was chosen.
void tbmMonthDataCollect::EnableSelectionPanel(bool enabled) {
    FraSelect->setSelectionEnabled(enabled);
    Period->setEnabled(enabled);
    CmdShow->setEnabled(enabled);
    for (QPushButton* b : {cmdSalary, cmdUseless})
        if (b)
            b->setEnabled(enabled);
}

// Names the commands that must stay off whatever m_states says. The two aggregation items follow
// the same hooks ButtonMenuClick runs, so a change in one place needs the other.
QStringList tbmMonthDataCollect::commandsNotThere() const {
    const MonthWindowHooks& h = hooks();
    QStringList off;
    if (!h.addRows)
        off << QStringLiteral("Add");
    if (!h.modifyRows)
        off << QStringLiteral("Modify");
    if (!h.saveRows)
        off << QStringLiteral("Save");
    if (!h.cancelEdit)
        off << QStringLiteral("Cancel");
    if (!h.batchReplace)
        off << QStringLiteral("Replace");
    if (!h.collectPeriod)
        off << kCountItem;
    if (!h.customSpan)
        off << kQueryItem;
    // The classic start-up's verdict unless a hook answers instead.
    const bool carried =
        h.yearCarriedForward ? h.yearCarriedForward() : host::ClassicShell::instance().yearCarriedForward;
    // In the classic edition a year already carried forward takes approval in both directions
    // away.
    if (platform::isClassic() && carried)
        off << QStringLiteral("Check") << QStringLiteral("UnCheck");
    return off;
}

void tbmMonthDataCollect::applyToolbar() {
    m_states.applyTo(*TbrMain(), commandsNotThere());
    RefreshEnable();
}

void tbmMonthDataCollect::SetToolbarState() {
    m_states.reset();
    applyToolbar();
}

// Called once the hook has agreed. accept() confirms the right the command's guard took, and
// IntOpt carries the same mode for code that reads it.
void tbmMonthDataCollect::enterEdit(MonthEditState::Mode mode) {
    m_edit.accept(mode);
    IntOpt = mode;
    m_states.enterEdit();
    applyToolbar();
    EnableSelectionPanel(false);
    SGrdMonthData->setEditable(true);
}

// Undoes enterEdit after a save or an agreed cancel. Ending m_rowEdit also stops onValidateCell
// from checking cells.
void tbmMonthDataCollect::leaveEdit() {
    m_edit.leave();
    m_rowEdit.end();
    IntOpt = 0;
    // Asks the pager again, because afterPage passes no button states on while an edit runs.
    m_states.leaveEdit(m_list->pages().hasQuery() ? m_list->pages().buttons() : host::PageButtonStates{});
    applyToolbar();
    EnableSelectionPanel(true);
    SGrdMonthData->setEditable(false);
}

// The guard has already taken the right, so every outcome has to settle it: refuse() when the hook
// declines, enterEdit otherwise.
void tbmMonthDataCollect::runAdd() {
    switch (hooks().addRows(*this)) {
    case MonthWindowHooks::AddOutcome::Refused:
        m_edit.refuse(MonthEditState::Add);
        break;
    case MonthWindowHooks::AddOutcome::Entered:
        enterEdit(MonthEditState::Add);
        break;
    case MonthWindowHooks::AddOutcome::NoNewRow:
        // The edit is entered although there is nothing to add, because runCancel returns at once
        // while browsing. Its way out then lets the cancelEdit hook clean up and ends the edit.
        enterEdit(MonthEditState::Add);
        ShowInfo(QStringLiteral("所有选中人员都存在当前考勤期间的月结果数据！"));
        runCancel();
        break;
    }
}

void tbmMonthDataCollect::runModify() {
    if (hooks().modifyRows(*this))
        enterEdit(MonthEditState::Modify);
    else
        m_edit.refuse(MonthEditState::Modify);
}

void tbmMonthDataCollect::runSave() {
    if (m_edit.browsing() || !hooks().saveRows)
        return;
    // A failed save keeps the edit, and its right, as they are.
    if (hooks().saveRows(*this))
        leaveEdit();
}

// A missing cancelEdit hook counts as agreement; a hook answering false keeps the edit running.
void tbmMonthDataCollect::runCancel() {
    if (m_edit.browsing())
        return;
    if (!hooks().cancelEdit || hooks().cancelEdit(*this))
        leaveEdit();
}

MonthColumns tbmMonthDataCollect::monthColumns() const {
    return MonthColumnsOf(m_list->items());
}

// Copies every data row as text, blank rows included. Column 0 is copied too, so a cell's index is
// its grid column, and gridRow leads back to the row.
std::vector<MonthSheetRow> tbmMonthDataCollect::monthSheetRows() const {
    const platform::DravikGrid& g = *SGrdMonthData;
    std::vector<MonthSheetRow> rows;
    for (int r = host::FirstDataRow; r < g.Rows(); ++r) {
        MonthSheetRow row;
        row.gridRow = r;
        for (int c = 0; c < g.Cols(); ++c)
            row.cells << g.TextMatrix(r, c);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Reads the approval from the text in the grid, not from the database. A row outside the data, or
// a grid without the column, answers false.
bool tbmMonthDataCollect::rowApproved(int row) const {
    const int col = host::FindColumnByField(QStringLiteral("bcheck"), *SGrdMonthData);
    return col > 0 && row >= host::FirstDataRow && row < SGrdMonthData->Rows() &&
           SGrdMonthData->TextMatrix(row, col).trimmed() == QStringLiteral("已审核");
}

// Checks a cell typed during a row edit and either refuses it or replaces its text with the
// checked form. Outside a row edit the text passes as typed.
void tbmMonthDataCollect::onValidateCell(int row, int col, QString& text, bool& cancel) {
    if (!m_rowEdit.active() || col <= 0 || row < host::FirstDataRow)
        return;
    const platform::DravikGrid& g = *SGrdMonthData;
    const int codeCol = host::FindColumnByField(QStringLiteral("cPsn_Num"), g);
    // Recorded before the check, so a row counts as changed even if the text is then refused. Rows
    // without a person code are not recorded.
    if (codeCol > 0 && !g.TextMatrix(row, codeCol).trimmed().isEmpty())
        m_rowEdit.recordChanged(row);
    const MonthColumns columns = monthColumns();
    if (col >= static_cast<int>(columns.size()))
        return;
    // The wait cursor lives only inside the lambda and is gone before any message shows.
    const CellAnswer a = [&] {
        const platform::WaitCursor waiting; // the check's reads may wait for another user's write
        return ValidateMonthResultCell(
            m_rowEdit, columns[static_cast<size_t>(col)], text,
            [&](const QString& field) { return g.TextMatrix(row, FindMonthColumn(columns, field)); },
            platform::isClassic());
    }();
    // A message can come with any kind of answer, so an accepted value may still show one.
    if (!a.message.isEmpty())
        ShowInfo(a.message);
    if (a.kind == CellAnswer::Refuse) {
        cancel = true;
        blnCellCheckOK = false;
        // A required value emptied stays empty for the clerk to fill.
        if (a.text.isEmpty())
            text.clear();
        return;
    }
    // Takes the text the check returned, which may differ from the typed one. Any other kind
    // leaves the typed text alone.
    if (a.kind == CellAnswer::Accept)
        text = a.text;
}

// Stops the editor from opening in an approved row; the approval has to be taken back first.
void tbmMonthDataCollect::onEditStart(int row, int col, bool& cancel) {
    Q_UNUSED(col);
    if (!rowApproved(row))
        return;
    ShowInfo(QStringLiteral("该行数据已经被审核，不能修改！"));
    cancel = true;
}

// While browsing, a click switches the row's mark on or off. During an edit it marks nothing and
// only explains why an approved row does not open.
void tbmMonthDataCollect::onGridClick() {
    platform::DravikGrid& g = *SGrdMonthData;
    const int row = g.Row();
    if (m_edit.editing()) {
        if (rowApproved(row))
            ShowInfo(QStringLiteral("该行数据已经被审核，不能修改！"));
        return;
    }
    if (row < host::FirstDataRow || row >= g.Rows() || g.TextMatrix(row, 1).trimmed().isEmpty())
        return;
    g.setRedraw(false);
    if (g.isRowPainted(row)) {
        g.SelectRow(row, false);
        // Unmarking touches the whole row's colour, so the system columns of this one row get
        // their locked colour back.
        for (const QString& field : MonthSystemColumns())
            if (const int col = host::FindColumnByField(field, g); col > 0)
                g.setCellBackColor(row, col, QColor(platform::IGrid::LockedColor));
    } else {
        g.SelectRow(row, true);
        // Outside the classic edition marking a single row already switches the buttons as for
        // marked rows; in the classic one a click leaves them unchanged.
        if (!platform::isClassic()) {
            m_states.monthRowsSelected(true);
            applyToolbar();
        }
    }
    g.setRedraw(true);
}

void tbmMonthDataCollect::cmdSalary_Click() {
    // The guard holds the right until the method returns, so it covers the whole settlement. If it
    // is not taken, nothing runs.
    host::RightGuard right(QStringLiteral("TM030107"));
    if (right.taken())
        SettleOvertimeBalance(SettlementAction::Settle);
}

void tbmMonthDataCollect::cmdUseless_Click() {
    host::RightGuard right(QStringLiteral("TM030108"));
    if (right.taken())
        SettleOvertimeBalance(SettlementAction::Void);
}

// Gathers what the list shows into a request, lets the free function of the same name write it,
// and then reads the list again.
void tbmMonthDataCollect::SettleOvertimeBalance(SettlementAction action) {
    const QString act = SettlementActionText(action);
    if (m_edit.editing()) {
        ShowInfo(QStringLiteral("当前的数据列表正在编辑，不能进行") + act + QStringLiteral("操作！"));
        return;
    }
    const platform::DravikGrid& g = *SGrdMonthData;
    const int codeCol = host::FindColumnByField(QStringLiteral("cPsn_Num"), g);
    SettlementRequest req;
    req.action = action;
    req.year = m_shownYear;
    req.period = m_shownPeriod;
    // True as soon as one row has a person code, so that an empty list can be told apart from a
    // list with no row marked.
    for (int r = host::FirstDataRow; r < g.Rows(); ++r)
        req.listHasRows = req.listHasRows || (codeCol > 0 && !g.TextMatrix(r, codeCol).trimmed().isEmpty());
    // Marked rows without a code are left out, and each of the others takes its approval along for
    // the rules to judge.
    for (const int r : g.SelectedRows())
        if (codeCol > 0 && !g.TextMatrix(r, codeCol).trimmed().isEmpty())
            req.selected.push_back({g.TextMatrix(r, codeCol), rowApproved(r)});
    const SettlementOutcome out = [&] {
        const host::ClerkWait waiting(this);
        return monthly::SettleOvertimeBalance(host::sessionConnection(), req);
    }();
    if (!out.written) {
        ShowInfo(out.message);
        return;
    }
    // The write has gone through here; these persons were left out of it and are named to the
    // clerk.
    if (!out.withoutRow.isEmpty())
        ShowInfo(QStringLiteral("以下人员没有当前考勤期间的月结果数据，没有") + act + QStringLiteral("：") +
                 out.withoutRow.join(QStringLiteral("、")));
    // Reads the list again from page 1, with the persons and period chosen at this moment.
    cmdShow_Click();
}

void tbmMonthDataCollect::printList(short action) {
    if (m_prn)
        m_list->print(action, *m_prn, kPrintKind, kMonthDataCollectTitle);
}

// Runs one of the two aggregations in the collect button's menu. Other buttons and items are
// ignored, and names compare without regard to case.
void tbmMonthDataCollect::ButtonMenuClick(const QString& buttonKey, const QString& itemKey) {
    if (buttonKey.compare(kCollectButton, Qt::CaseInsensitive) != 0)
        return;
    const bool period = itemKey.compare(kCountItem, Qt::CaseInsensitive) == 0;
    if (!period && itemKey.compare(kQueryItem, Qt::CaseInsensitive) != 0)
        return;
    if (m_edit.editing()) {
        ShowInfo(QStringLiteral("当前是编辑状态不能进行汇总，请确认！"));
        return;
    }
    const auto& run = period ? hooks().collectPeriod : hooks().customSpan;
    if (!run)
        return;
    // Taken last, after the edit and hook tests, so no right is held for a run that cannot start.
    // It lasts until the hook returns.
    host::RightGuard right(QStringLiteral("TM030104"));
    if (!right.taken())
        return;
    run(*this);
}

void tbmMonthDataCollect::HookKeyDown(int& keyCode, int shift) {
    const bool outputUsable = TbrMain()->isButtonVisible(QStringLiteral("Output")) &&
                              TbrMain()->isButtonEnabled(QStringLiteral("Output"));
    // The base handler takes keyCode by reference and may change it, so the F1 test below needs
    // the original value.
    const int key = keyCode;
    switch (RouteMonthKey(keyCode, shift, outputUsable)) {
    case MonthKeyRoute::PressOutput:
        // Zero marks the key as used, so it is not handled a second time.
        keyCode = 0;
        TbrMain_ButtonClick(TbrMain()->Button(QStringLiteral("Output")));
        return;
    case MonthKeyRoute::Close:
    case MonthKeyRoute::Nothing:
        host::ListFormFrame::HookKeyDown(keyCode, shift);
        return;
    case MonthKeyRoute::KeyMap:
        host::ListFormFrame::HookKeyDown(keyCode, shift);
        // The frame answers F1 first, and then the focus goes to the person list if there is one.
        if (key == F1 && FraSelect->SGrdWorker)
            FraSelect->SGrdWorker->setFocus();
        return;
    }
}

// Stores whether Check was usable at closing, whatever the clerk answers to the question.
int tbmMonthDataCollect::AskSaveOnUnload() {
    const int answer = host::ListFormFrame::AskSaveOnUnload();
    SaveCheckState(TbrMain()->isButtonEnabled(QStringLiteral("Check")));
    return answer;
}

// False when there is no save hook or the save fails. leaveEdit is not needed, since the window is
// closing.
bool tbmMonthDataCollect::SaveOnUnload() {
    if (!hooks().saveRows || !hooks().saveRows(*this))
        return false;
    m_edit.forget(); // the frame gives the rights back as the window closes
    return true;
}

// Keeps the window to the size rule of MonthWindowSize. An embedded, minimised, maximised or
// full-screen window has its size set elsewhere and is left alone.
void tbmMonthDataCollect::OnFormResize() {
    if (!isWindow() || isMinimized() || isMaximized() || isFullScreen())
        return;
    // The rule works in twips, 15 to a pixel: 640 pixels are 9600 twips.
    const QSize twipsNow(width() * 15, height() * 15);
    const QSize wanted = MonthWindowSize(twipsNow);
    // resize() leads back into this method, and the comparison ends the round once the size fits.
    if (wanted != twipsNow)
        resize(host::twips(wanted.width()), host::twips(wanted.height()));
}

} // namespace korva::monthly
