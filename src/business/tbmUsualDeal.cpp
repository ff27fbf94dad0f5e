/*
 * Builds and drives a workbench that lists six kinds of daily attendance business, each in its own
 * grid and with its own pager. A tab click or 显示 reads the date range, writes the marked persons
 * to a work table and hands a query to the kind's PagedGrid, which calls back into FillDealPage to
 * write the rows; afterFill then sets the toolbar from the result. m_kind names the kind on show
 * and m_sealed tells whether its page touches a sealed period, so m_kind must be changed before a
 * page is filled. Adding, changing, deleting and computing are not done here: the toolbar calls
 * commands held in the shared UsualDealMembers slots. The work tables live as long as the window
 * and are dropped when it closes or is destroyed.
 */
#include "tbmUsualDeal.h"
#include "host/ColumnWidths.h"
#include "host/CommonChecks.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/ClerkWrite.h"
#include "host/Messages.h"
#include "host/PagedGrid.h"
#include "host/PageBar.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/services/Edition.h"
#include "platform/services/ScrivanePrint.h"
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using korva::host::ButtonDef;
using korva::host::ShowInfo;
using korva::platform::DbError;
using korva::platform::DravikGrid;
using korva::platform::HostKey::AltMask;
using korva::platform::HostKey::CtrlMask;

namespace korva::business {

namespace {

const QString kTitle = QStringLiteral("日常业务");
const QString kShowError = QStringLiteral("显示日常业务数据过程发生错误！");
const QColor kFrozen(198, 227, 255);
constexpr int kHelpContext = 20301;

// Runs during static initialisation. It reads kTitle, so it has to stay below it: namespace-scope
// objects of one source file are initialised in the order they are defined.
const host::FormRegistrar registrarUsualDeal(QStringLiteral("tbmUsualDeal"), kTitle, [] { return new tbmUsualDeal; });

constexpr auto button = &ButtonDef::of;

// The unit only completes a column caption, so a failed read is logged and gives an empty text,
// and the grid can still be laid out.
QString unitName(int unit) {
    try {
        return host::GetTimeUnitName(unit);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: time unit" << unit << e.message();
        return {};
    }
}

// Every cell of a data row in the selection colour, or white with the frozen columns in theirs.
void paintRow(DravikGrid& grid, int row, bool selected) {
    // SelectRow colours the whole row, so unmarking has to put the frozen columns' own colour back
    // afterwards.
    grid.SelectRow(row, selected);
    if (!selected)
        for (int c = 0; c < DealFrozenColumns && c < grid.Cols(); ++c)
            grid.setCellBackColor(row, c, kFrozen);
}

} // namespace

// The function-local static is built on the first call, so slots can be filled from other static
// initialisers whatever order those run in. Every workbench window shares this one table.
UsualDealMembers& UsualDealMembers::instance() {
    static UsualDealMembers members;
    return members;
}

tbmUsualDeal::tbmUsualDeal(QWidget* parent) : host::ListFormFrame(parent), m_classic(platform::isClassic()) {
    setObjectName(QStringLiteral("tbmUsualDeal"));
    // The controls must exist before LoadFrame, because the pane limits below are measured from
    // frmUsualTime.
    buildControls();
    setPrnControl(new platform::ScrivanePrint(this));

    host::FrameSetup s;
    s.caption = kTitle;
    const auto sep = [](const char* k) { return ButtonDef::separatorKey(QString::fromLatin1(k)); };
    // The keys are the names buildCommands registers and HookKeyDown presses, and the tips name
    // the shortcuts HookKeyDown handles. A change to one has to be made in all three places.
    s.buttons = {button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
                 button("Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"),
                 button("Output", "输出", "输出 F9", "ifile", "Output"),
                 sep("Sep1"),
                 button("Add", "增加", "增加 F5", "IEDIT", "add"),
                 button("Modify", "修改", "修改 F8", "IEDIT", "modify"),
                 button("Delete", "删除", "删除 Ctrl+D", "IEDIT", "Delete"),
                 sep("Sep2"),
                 button("BusReplace", "批改", "批改", "iBatchDeal", "batch dispose"),
                 button("Count", "计算", "计算生成休假额度 Ctrl+N", "IDEAL", "account"),
                 sep("Sep3"),
                 button("First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"),
                 button("Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"),
                 button("Next", "下页", "下页 PageDown", "ISEARCH", "next page"),
                 button("Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"),
                 sep("Sep4"),
                 button("Help", "帮助", "帮助 F1", "iAssistant", "help")};
    // These start off because nothing is listed yet: followPersons turns on Add, afterFill turns
    // on Modify, Delete and Count, and showPageControls sets the page buttons.
    s.disabledButtons = {QStringLiteral("Add"),  QStringLiteral("Modify"),   QStringLiteral("Delete"),
                         QStringLiteral("Count"), QStringLiteral("First"),   QStringLiteral("Previous"),
                         QStringLiteral("Next"), QStringLiteral("Last")};
    // BusReplace depends neither on the rows nor on the persons, so its state is settled here
    // once. A slot filled after the window is built does not turn the button on.
    if (!slotFilled(&UsualDealMembers::BatchModifyDeal))
        s.disabledButtons << QStringLiteral("BusReplace");
    s.unloadRights = {QStringLiteral("TM020301")};
    s.enterToKeyMap = false;
    s.helpContextId = kHelpContext;
    s.panes.leftWidth = 2900;
    s.panes.leftMin = m_classic ? 0 : 2900; // classic: the person panel's own width ("所有人员")
    s.panes.rightMin = frmUsualTime->sizeHint().width() * 15 + 150;
    s.panes.minWidth = m_classic ? 8000 : 7000;
    s.panes.minHeight = m_classic ? 4500 : 4300;
    LoadFrame(s);
    buildCommands();
    if (m_classic)
        TbrMain()->setButtonVisible(QStringLiteral("Count"), false); // classic quotas are typed, never computed

    // The quota table's name is this workbench's from now on; the person work table exists from
    // the start, empty, so every reader finds it.
    strVacRateTable = host::GetTempTableName().trimmed();
    // Also sets strTempPsn, which the list queries need: without a work table name DealListQuery
    // has no usable query.
    SaveSelectedPersons();

    const bool periodsRead = scale->load(true);
    strPeriod = scale->CmbPeriod ? scale->CmbPeriod->currentText().trimmed() : QString();
    // All six grids get their header row now, since a tab can be shown before any page was read
    // for it.
    for (int k = 1; k <= 6; ++k)
        InitDealGrid(k);
    // The quota years are read from the periods too: not waited for again once they could not be.
    FillQuotaYears(periodsRead);
    // Only the frame is switched; no list is loaded until the clerk presses 显示 or clicks a tab.
    showKindFrame(1);
    setPageControlsOff();
    EdtRecord->setText(QString::number(dealList(1).pages().pageSize()));
    edtCurPage->setText(QStringLiteral("1"));
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Covers a window destroyed without a close event. The person panel is still alive here, because
// Qt deletes child widgets later, in the base class destructor.
tbmUsualDeal::~tbmUsualDeal() {
    if (!m_dropped)
        dropWorkTables();
}

void tbmUsualDeal::setPrnControl(platform::IPrintControl* prn) {
    m_prn = prn;
    // The template name is worked out when it is asked for, so it follows the grid shown at that
    // moment and not the one shown when the control was set.
    if (prn)
        host::ConnectPrintSettings(*prn, [this] { return host::PrintTemplateName(11, *dealGrid(m_kind)); });
}

// Creates the person panel, the range blocks, the tabs with their grids and the page bar, then the
// pagers and the signals. The order matters: the pagers take references to the grids, so the grid
// loop has to come first. In the classic edition only kinds 1 to 4 get tabs, and the quotas go
// into a panel below them.
void tbmUsualDeal::buildControls() {
    auto& conn = host::sessionConnection();
    fraLeft = new host::PersonPanel(conn, host::tbmUsualDealPersons(), FraLeft());
    fraLeft->setObjectName(QStringLiteral("fraLeft"));
    FraLeft()->layout()->addWidget(fraLeft);
    connect(fraLeft, &host::PersonPanel::listFilled, this, [this](int persons) { followPersons(persons); });

    FraRight1 = new QGroupBox(QStringLiteral("时间范围"), FraContainer());
    FraRight1->setObjectName(QStringLiteral("FraRight1"));
    auto* right = new QVBoxLayout(FraRight1);

    // The range of kinds 1 to 5, or the year of the quotas.
    auto* blocks = new QStackedWidget(FraRight1);
    blocks->setObjectName(QStringLiteral("TimeBlocks"));
    frmUsualTime = new QWidget(blocks);
    frmUsualTime->setObjectName(QStringLiteral("frmUsualTime"));
    auto* usual = new QHBoxLayout(frmUsualTime);
    usual->setContentsMargins(0, 0, 0, 0);
    host::PeriodSelectorOptions options;
    scale = new host::PeriodSelector(options, frmUsualTime);
    scale->OptPeriod->setText(QStringLiteral("考勤期间"));
    scale->OptDate->setText(QStringLiteral("日期范围"));
    cmdOk = new QPushButton(QStringLiteral("显示"), frmUsualTime);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    usual->addWidget(scale);
    usual->addWidget(cmdOk);
    usual->addStretch();
    frmHPTime = new QWidget(blocks);
    frmHPTime->setObjectName(QStringLiteral("frmHPTime"));
    auto* hp = new QHBoxLayout(frmHPTime);
    hp->setContentsMargins(0, 0, 0, 0);
    comYear = new QComboBox(frmHPTime);
    comYear->setObjectName(QStringLiteral("comYear"));
    comYear->setMinimumContentsLength(6);
    cmdHPShow = new QPushButton(QStringLiteral("显示"), frmHPTime);
    cmdHPShow->setObjectName(QStringLiteral("cmdHPShow"));
    hp->addWidget(new QLabel(QStringLiteral("考勤年度"), frmHPTime));
    hp->addWidget(comYear);
    hp->addWidget(cmdHPShow);
    hp->addStretch();
    blocks->addWidget(frmUsualTime);
    blocks->addWidget(frmHPTime);
    blocks->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both blocks share the height of the range block, so switching to the quota year and back
    // does not move the lists underneath.
    blocks->setFixedHeight(frmUsualTime->sizeHint().height());
    right->addWidget(blocks);
    auto* line = new QFrame(FraRight1);
    line->setObjectName(QStringLiteral("Fra1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    right->addWidget(line);

    TabDeal = new QTabBar(FraRight1);
    TabDeal->setObjectName(QStringLiteral("TabDeal"));
    TabDeal->setExpanding(false);
    m_frames = new QStackedWidget(FraRight1);
    m_frames->setObjectName(QStringLiteral("Fra"));
    // Addresses of the grid members, placed at kind - 1. The order has to agree with dealGrid,
    // which maps the same kinds back to these members.
    std::array<DravikGrid**, 6> grids{&SGrdWorkOverTime, &SGrdLeave,     &SGrdErrands,
                                      &SGrdHoliday,      &SGrdWOTtoRest, &SGrdHolPeriod};
    for (const DealKind& k : DealKinds()) {
        auto* grid = new DravikGrid();
        *grids[static_cast<size_t>(k.kind - 1)] = grid;
        grid->setObjectName(k.grid);
        grid->setFixedRows(1);
        grid->setFixedCols(DealFrozenColumns);
        grid->setEditable(false);
        grid->setSelectionColors(QColor(platform::IGrid::SelectionColor), QColor(platform::IGrid::SelectionColor));
        // Mouse presses in a scroll area arrive at its viewport, so the filter is installed there
        // and eventFilter compares with the viewport too.
        grid->viewport()->installEventFilter(this);
        connect(grid, &DravikGrid::Click, this, [this, grid, kind = k.kind] {
            // Row and RowSel differ after a drag. Dragging from row 3 to row 6 marks 3 to 6 and
            // disarms the guard; the toggle that follows then only arms it again, so the row where
            // the drag began stays marked.
            if (grid->Row() != grid->RowSel()) {
                // The release of a drag: the block, then the click that ends it.
                SelectRowRange(*grid, clickGuard(kind), grid->Row(), grid->RowSel());
            }
            ToggleRowSelection(*grid, clickGuard(kind));
        });
        // The classic grids of kinds 5 and 6 are still created, so the loops over all six kinds
        // find a grid for each. They need a parent here because no frame's layout takes them over.
        if (m_classic && k.kind >= 5) {
            grid->setParent(FraRight1);
            grid->hide(); // classic: four tabs; the quotas get their own panel below
            continue;
        }
        auto* frame = new QWidget(m_frames);
        frame->setObjectName(QStringLiteral("Fra%1").arg(k.kind - 1));
        auto* l = new QVBoxLayout(frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
        m_frames->addWidget(frame);
        // Tabs are added in the order of DealKinds, and the click handlers turn a tab index into a
        // kind by adding 1. That holds only while the kinds come in ascending order without gaps;
        // leaving out 5 and 6 at the end does not disturb it.
        TabDeal->addTab(k.caption);
        TabDeal->setTabData(TabDeal->count() - 1, k.tabKey);
    }
    right->addWidget(TabDeal);
    right->addWidget(m_frames, 1);
    if (m_classic) {
        // The quotas in a panel of their own under the four lists.
        auto* quotas = new QGroupBox(QStringLiteral("休假额度"), FraRight1);
        quotas->setObjectName(QStringLiteral("FraHolPeriod"));
        auto* q = new QVBoxLayout(quotas);
        // Removing a page from a stacked widget does not delete it; the quota panel's layout takes
        // it over as its new parent.
        blocks->removeWidget(frmHPTime);
        q->addWidget(frmHPTime);
        q->addWidget(SGrdHolPeriod);
        // Undoes the hide from the loop above. The grid of kind 5 stays hidden in this edition.
        SGrdHolPeriod->show();
        right->addWidget(quotas, 1);
    }

    auto* pageBar = new host::PageBar(FraContainer());
    PicPage = pageBar;
    pageBar->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);

    static_cast<QVBoxLayout*>(FraContainer()->layout())->addWidget(FraRight1, 1);
    FraContainer()->layout()->addWidget(PicPage);

    // Each pager keeps a reference to its grid and writes its pages through FillDealPage. The kind
    // is captured by value because the loop variable is gone by the time a page arrives.
    for (const DealKind& k : DealKinds()) {
        auto list = std::make_unique<host::PagedGrid>(conn, *dealGrid(k.kind), k.pageKey);
        list->setPageWriter([this, kind = k.kind](const platform::Recordset& page) { FillDealPage(kind, page); });
        m_lists[static_cast<size_t>(k.kind - 1)] = std::move(list);
    }

    // A click on another tab changes the current one; a click on the tab shown loads it again.
    connect(TabDeal, &QTabBar::currentChanged, this, [this](int index) {
        // m_kind still holds the old kind here, so a change that only follows the kind already
        // shown does not load anything.
        if (index >= 0 && index + 1 != m_kind)
            TabDeal_Click(index + 1);
    });
    connect(TabDeal, &QTabBar::tabBarClicked, this, [this](int index) {
        // tabBarClicked also comes for a click on another tab. Comparing with the current index
        // leaves that case to currentChanged, so the list is not loaded twice.
        if (index >= 0 && index == TabDeal->currentIndex())
            TabDeal_Click(index + 1);
    });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdHPShow, &QPushButton::clicked, this, [this] { cmdHPShow_Click(); });
    connect(pageBar, &host::PageBar::submitted, this, [this] { CmdPage_Click(); });
    connect(scale, &host::PeriodSelector::scaleChanged, this, [this] {
        if (scale->periodMode())
            strPeriod = scale->CmbPeriod->currentText().trimmed();
    });
}

void tbmUsualDeal::buildCommands() {
    auto& t = commands();
    // Binds a slot by member pointer and not by its present content, so the command is looked up
    // at each press and a slot filled later still works.
    const auto slot = [this](UsualDealMembers::Command UsualDealMembers::*member, const char* what) {
        return [this, member, what] { runSlot(member, QString::fromUtf8(what)); };
    };
    t.add(QStringLiteral("Print"), [this] { print(host::PrintPrint); });
    t.add(QStringLiteral("Preview"), [this] { print(host::PrintPreview); });
    t.add(QStringLiteral("Output"), [this] { print(host::PrintExport); });
    // The entry dialogs read the marked persons from the work table.
    t.once(QStringLiteral("Add"), QStringLiteral("TM020302"), [this] {
        // If the marked persons could not be stored, the entry dialog is not opened: it would work
        // on the persons of an earlier selection.
        if (SaveSelectedPersons())
            runSlot(&UsualDealMembers::AddDeal, QStringLiteral("增加"));
    });
    t.once(QStringLiteral("Modify"), QStringLiteral("TM020303"), slot(&UsualDealMembers::ModifyDeal, "修改"));
    t.once(QStringLiteral("Delete"), QStringLiteral("TM020304"), slot(&UsualDealMembers::DeleteDeal, "删除"));
    t.once(QStringLiteral("BusReplace"), QStringLiteral("TM020305"),
           slot(&UsualDealMembers::BatchModifyDeal, "批改"));
    t.once(QStringLiteral("Count"), QStringLiteral("TM020306"), slot(&UsualDealMembers::ComputeVacRate, "计算"));
    // Capturing the bare pointer is sound because the keys are string literals, which live as long
    // as the program. m_kind is read at the press, so the buttons always page the list on show.
    for (const char* key : {"First", "Previous", "Next", "Last"})
        t.add(QString::fromLatin1(key), [this, key] { dealList(m_kind).pageCommand(QString::fromLatin1(key)); });
    t.add(QStringLiteral("Help"), [this] {
        if (fraLeft->SGrdWorker)
            fraLeft->SGrdWorker->setFocus();
        host::ShowHelpTopic(this, host::state().helpFile, HelpContextID());
    });
}

// ---- members -----------------------------------------------------------------------------------

bool tbmUsualDeal::slotFilled(const UsualDealMembers::Command UsualDealMembers::*slot) const {
    return static_cast<bool>(UsualDealMembers::instance().*slot);
}

void tbmUsualDeal::runSlot(const UsualDealMembers::Command UsualDealMembers::*slot, const QString& what) {
    // Works on a copy, so the callable stays alive even if the slot is filled anew while the
    // command runs.
    const UsualDealMembers::Command command = UsualDealMembers::instance().*slot;
    if (!command)
        return;
    // A command that fails without saying so is reported here; the workbench stays open.
    try {
        // Only DbError and std::exception are caught. DbError comes first so that its SQL text
        // reaches the log; the clerk sees the same message in both cases.
        command(*this);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: daily business command" << what << e.message() << e.sql();
        ShowInfo(QStringLiteral("%1操作过程发生错误，请重试！").arg(what));
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: daily business command" << what << e.what();
        ShowInfo(QStringLiteral("%1操作过程发生错误，请重试！").arg(what));
    }
}

// Called whenever the person panel has filled its list. Add needs persons and not records, so it
// is switched here and left alone by afterFill.
void tbmUsualDeal::followPersons(int persons) {
    TbrMain()->setButtonEnabled(QStringLiteral("Add"), persons > 0 && slotFilled(&UsualDealMembers::AddDeal));
    RefreshEnable();
}

// ---- lists ---------------------------------------------------------------------------------------

DravikGrid* tbmUsualDeal::dealGrid(int kind) const {
    switch (kind) {
    case 1:
        return SGrdWorkOverTime;
    case 2:
        return SGrdLeave;
    case 3:
        return SGrdErrands;
    case 4:
        return SGrdHoliday;
    case 5:
        return SGrdWOTtoRest;
    case 6:
        return SGrdHolPeriod;
    default:
        return nullptr;
    }
}

// Clamps the kind, so 0 gives the list of kind 1 and 9 that of kind 6. The reference is valid only
// after buildControls has filled m_lists.
host::PagedGrid& tbmUsualDeal::dealList(int kind) const {
    return *m_lists[static_cast<size_t>(std::clamp(kind, 1, 6) - 1)];
}

// Drops all data rows and lays out the header again. Unit names are read only for the kinds passed
// one here: 2 takes unit 1, while 4 and 6 take unit 2.
void tbmUsualDeal::InitDealGrid(int kind) {
    DravikGrid& g = *dealGrid(kind);
    const std::vector<DealColumn> columns =
        DealColumns(kind, kind == 2 ? unitName(1) : QString(), kind == 4 || kind == 6 ? unitName(2) : QString());
    g.setRedraw(false);
    g.setRows(1);
    g.Clear();
    g.setCols(static_cast<int>(columns.size()));
    for (int c = 0; c < g.Cols(); ++c) {
        const DealColumn& col = columns[static_cast<size_t>(c)];
        g.setTextMatrix(0, c, col.caption);
        g.setColAlignment(c, col.align);
    }
    g.setRedraw(true);
    AdjustDealWidths(kind);
}

void tbmUsualDeal::AdjustDealWidths() {
    for (int kind = 1; kind <= 6; ++kind)
        AdjustDealWidths(kind);
}

void tbmUsualDeal::AdjustDealWidths(int kind) {
    DravikGrid* g = dealGrid(kind);
    // Only the number of columns and their widths are used here, so the unit names for the
    // captions are left empty and need no read.
    const std::vector<DealColumn> columns = DealColumns(kind, QString(), QString());
    if (!g || g->Cols() != static_cast<int>(columns.size()))
        return; // not laid out yet
    host::AdjustColWidth(*g, g->width() * 15, 1, 1);
    // The fixed widths after the shared one: hidden key and tail, the overtime hours.
    for (int c = 0; c < g->Cols(); ++c)
        if (columns[static_cast<size_t>(c)].width != EqualWidth)
            g->setColWidth(c, columns[static_cast<size_t>(c)].width);
}

// The page writer of all six pagers. Resetting the grid first removes the rows and colours of the
// previous page, so an empty page leaves just the header.
void tbmUsualDeal::FillDealPage(int kind, const platform::Recordset& page) {
    InitDealGrid(kind);
    DravikGrid& g = *dealGrid(kind);
    const int n = page.RecordCount();
    bool sealed = false;
    if (n > 0) {
        // The sealed spans are read once per page and then compared with each row in memory.
        const host::PeriodModel::SealedSpans spans = host::PeriodModel(host::sessionConnection()).sealedSpans();
        const DealRowReader reader(kind, page);
        g.setRedraw(false);
        g.setRows(1 + n);
        for (int r = 0; r < n; ++r) {
            const QStringList texts = reader.texts(r);
            for (int c = 0; c < texts.size() && c < g.Cols(); ++c)
                g.setTextMatrix(r + 1, c, texts[c]);
            paintRow(g, r + 1, false);
            const host::DateSpan span = reader.span(r);
            // One row touching a sealed span is enough to mark the whole page. With 20 rows of
            // which only the fifth is sealed, Modify and Delete go off for all 20.
            sealed = sealed || spans.touches(span.begin, span.end);
        }
        g.setRedraw(true);
    }
    // m_sealed belongs to the list on show, so filling another kind's grid must not change it. It
    // has to be set before afterFill, which reads it.
    if (kind == m_kind)
        m_sealed = sealed;
    afterFill(kind);
}

void tbmUsualDeal::afterFill(int kind) {
    if (kind != m_kind)
        return;
    // Modify and Delete (and Count on the quotas) follow the page shown: records, none sealed.
    const bool rows = dealList(kind).pages().recordCount() > 0 && dealGrid(kind)->Rows() > 1;
    // Both conditions concern the page and not the marked rows: turning to a page without sealed
    // records can enable the buttons again.
    const bool open = rows && !m_sealed;
    TbrMain()->setButtonEnabled(QStringLiteral("Modify"), open && slotFilled(&UsualDealMembers::ModifyDeal));
    TbrMain()->setButtonEnabled(QStringLiteral("Delete"), open && slotFilled(&UsualDealMembers::DeleteDeal));
    TbrMain()->setButtonEnabled(QStringLiteral("Count"),
                                kind == 6 && open && slotFilled(&UsualDealMembers::ComputeVacRate));
    showPageControls(kind);
}

void tbmUsualDeal::showPageControls(int kind) {
    const host::PagedQuery& q = dealList(kind).pages();
    host::SetPageButtons(this, TbrMain(), q.recordCount(), q.currentPage(), q.pageSize());
    RefreshEnable();
}

void tbmUsualDeal::setPageControlsOff() {
    TbrMain()->setButtonsEnabled({QStringLiteral("First"), QStringLiteral("Previous"), QStringLiteral("Next"),
                                  QStringLiteral("Last")},
                                 false);
    // The buttons were changed directly, so the form's dependent states are refreshed after it, as
    // in the other places that switch them.
    RefreshEnable();
}

bool tbmUsualDeal::SaveSelectedPersons() {
    const bool ok = fraLeft->writeSelectedPersons();
    // The table name is taken over only after a successful write; on failure strTempPsn keeps its
    // earlier value and the caller gets false.
    if (ok)
        strTempPsn = fraLeft->selection().personTable();
    return ok;
}

// Lists kinds 1 to 5 for the persons in strTempPsn and a range given as text. Kind 6 is turned
// away because quotas go by year and reach the grid through ShowDealQuery. With blnShowMsg false a
// failure stays silent.
void tbmUsualDeal::ShowDealData(int intDealtype, const QString& strBDate, const QString& strEDate, int lngCurPage,
                                bool blnShowMsg) {
    if (intDealtype < 1 || intDealtype > 5)
        return;
    const QDate first = host::DateFromText(strBDate), last = host::DateFromText(strEDate);
    const host::PageQuery query = DealListQuery(intDealtype, strTempPsn, first, last);
    if (query.isEmpty()) {
        // No usable range or work table: nothing reaches the database.
        dealList(intDealtype).show({}, 1);
        if (blnShowMsg)
            ShowInfo(kShowError);
        return;
    }
    if (!ShowDealQuery(intDealtype, query, std::max(1, lngCurPage)) && blnShowMsg)
        ShowInfo(kShowError);
}

// The common way to the pager, and unlike ShowDealData it also takes kind 6. It returns false for
// an unknown kind or a page that could not be shown; a page number below 1 becomes 1.
bool tbmUsualDeal::ShowDealQuery(int kind, const host::PageQuery& query, int page) {
    if (kind < 1 || kind > 6)
        return false;
    // The flag of the page shown before must not carry over to the new query. FillDealPage sets it
    // again from the rows it writes.
    if (kind == m_kind)
        m_sealed = false;
    return dealList(kind).show(query, std::max(1, page));
}

void tbmUsualDeal::cmdHPShow_Click() {
    if (!slotFilled(&UsualDealMembers::cmdHPShow_Click))
        return;
    runSlot(&UsualDealMembers::cmdHPShow_Click, QStringLiteral("显示休假额度"));
}

// With read false no query is sent and the box stays empty. This spares the clerk a second wait
// and a second message when the periods could not be read just before.
void tbmUsualDeal::FillQuotaYears(bool read) {
    comYear->clear();
    try {
        const platform::Recordset rs =
            read ? host::sessionConnection().query(
                       QStringLiteral("select distinct cYear from hr_tm_period order by cYear"))
                 : platform::Recordset();
        for (int r = 0; r < rs.RecordCount(); ++r)
            comYear->addItem(rs.at(r, 0).toString().trimmed());
        if (comYear->count() > 0)
            comYear->setCurrentIndex(0);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: quota years" << e.message();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化考勤年度时发生错误！")));
    }
    // Set after success and failure alike, as it depends only on whether a command is there to
    // answer the button.
    cmdHPShow->setEnabled(slotFilled(&UsualDealMembers::cmdHPShow_Click));
}

// ---- range, tabs and pages -------------------------------------------------------------------------

bool tbmUsualDeal::readRange() {
    // Turns the chosen period or the two dates into strStart and strEnd. Both are replaced only
    // when the range is good, so after a false they still hold the last good range.
    DealRange range;
    if (scale->periodMode()) {
        strPeriod = scale->CmbPeriod->currentText().trimmed();
        range = RangeOfPeriod(host::sessionConnection(), strPeriod);
    } else {
        range = RangeOfDates(scale->DTPFrom->Value(), scale->DTPEnd->Value());
    }
    if (!range.ok()) {
        ShowInfo(range.message);
        // The focus moves to the period box only when no period is chosen; with any other message
        // it stays where it was.
        if (scale->periodMode() && strPeriod.isEmpty())
            scale->CmbPeriod->setFocus();
        return false;
    }
    strStart = host::FormatDateText(range.first);
    strEnd = host::FormatDateText(range.last);
    return true;
}

// Makes a kind the current one without loading it. Everything that acts only for the list on show
// compares with m_kind, so this runs before the list is filled.
void tbmUsualDeal::showKindFrame(int kind) {
    m_kind = kind;
    {
        // Setting the index would raise currentChanged and so call TabDeal_Click again. The
        // blocker also matters when a failed range puts the old tab back.
        const QSignalBlocker b(TabDeal);
        if (kind - 1 < TabDeal->count())
            TabDeal->setCurrentIndex(kind - 1);
    }
    if (kind - 1 < m_frames->count())
        m_frames->setCurrentIndex(kind - 1);
    // In the classic edition the quota year block is no longer a page of this stack, so there is
    // nothing to switch.
    auto* blocks = qobject_cast<QStackedWidget*>(frmUsualTime->parentWidget());
    if (blocks && !m_classic)
        blocks->setCurrentWidget(kind == 6 ? frmHPTime : frmUsualTime);
}

// Loads the list of a tab. Kind 6 needs no date range and reuses its last query; the other kinds
// read the range first and change the frame only once it is good.
void tbmUsualDeal::TabDeal_Click(int kind) {
    if (kind < 1 || kind > 6)
        return;
    if (kind == 6) {
        // Must precede the fill: FillDealPage and afterFill leave the sealed flag and the buttons
        // alone for a kind that is not current.
        showKindFrame(6);
        host::PagedGrid& list = dealList(6);
        list.pages().setPageSize(host::LoadPageSize(FindDealKind(6)->pageKey));
        edtCurPage->setText(QStringLiteral("1"));
        EdtRecord->setText(QString::number(list.pages().pageSize()));
        // The quotas the last quota view loaded, from their first page; nothing else is read.
        if (list.loaded() && list.pages().hasQuery())
            list.showPage(1);
        else
            FillDealPage(6, {});
        return;
    }
    if (!readRange()) {
        showKindFrame(m_kind); // the tab stays with the list shown
        return;
    }
    if (kind != m_kind) {
        showKindFrame(kind);
        // Off until the new page is in: the states still belong to the list just left. afterFill
        // turns them on again when the records allow it.
        TbrMain()->setButtonsEnabled({QStringLiteral("Modify"), QStringLiteral("Delete"), QStringLiteral("Count")},
                                     false);
        RefreshEnable();
    }
    m_sealed = false;
    // Written anew on each load, so the query goes by the persons marked now and not by those of
    // the previous load.
    SaveSelectedPersons();
    const host::PagedGrid& list = dealList(kind);
    // A list loaded before comes back on the page it was left on: away from page 3 and back shows
    // page 3. After cmdOk_Click has invalidated it, it starts at page 1.
    ShowDealData(kind, strStart, strEnd, list.loaded() ? list.pages().currentPage() : 1, true);
}

void tbmUsualDeal::cmdOk_Click() {
    for (int k = 1; k <= 5; ++k)
        dealList(k).invalidate(); // every list starts again at page 1
    m_sealed = false;
    // The quotas have no date range, so 显示 leads from kind 6 to the list of kind 1.
    TabDeal_Click(m_kind == 6 ? 1 : m_kind);
}

void tbmUsualDeal::CmdPage_Click() {
    host::PagedGrid& list = dealList(m_kind);
    const PageBox box = ReadPageBox(EdtRecord->text(), edtCurPage->text(), list.pages().recordCount());
    if (!box.ok) {
        ShowInfo(QStringLiteral("改变页大小操作发生错误"));
        return;
    }
    // The size must be set before the page is shown, as it decides which records make up that
    // page.
    list.pages().setPageSize(box.size);
    if (list.loaded() && list.pages().hasQuery())
        list.showPage(box.page);
    else
        showPageControls(m_kind);
    // Reached only with valid input, so a mistyped size is never stored. The size is kept per kind
    // under its own key.
    host::SavePageSize(FindDealKind(m_kind)->pageKey, list.pages().pageSize());
}

void tbmUsualDeal::print(short action) {
    // Without a print control the command does nothing. Title and grid are those of the current
    // kind.
    if (m_prn)
        dealList(m_kind).print(action, *m_prn, 11, FindDealKind(m_kind)->printTitle);
}

// ---- marking -------------------------------------------------------------------------------------

void tbmUsualDeal::ToggleRowSelection(DravikGrid& grid, bool& armed) {
    // A disarmed guard swallows exactly one click: the one that ends a drag or follows a right
    // press. The click after it toggles its row again.
    if (!armed) {
        armed = true;
        return;
    }
    const int r = grid.Row();
    if (r >= 1 && r < grid.Rows())
        paintRow(grid, r, !grid.isRowPainted(r));
    grid.setRedraw(true);
    grid.setCol(0);
}

// Runs at the press, before the click arrives. Button 2 unmarks every data row and disarms the
// guard, so the click that may follow does not mark a row at once; any other button leaves the
// marks as they are.
void tbmUsualDeal::ClearRowSelection(DravikGrid& grid, bool& armed, int button) {
    grid.setRedraw(false);
    if (button == 2) {
        for (int r = 1; r < grid.Rows(); ++r)
            paintRow(grid, r, false);
        armed = false;
    }
    grid.setRedraw(true);
    grid.setCol(0);
}

void tbmUsualDeal::SelectRowRange(DravikGrid& grid, bool& armed, int from, int to) {
    if (grid.Rows() <= 1 || from < 1 || to < 1)
        return;
    // Accepts the ends in either order and stops at the last row. From 7 to 3 marks rows 3 to 7;
    // with 10 rows in the grid, from 8 to 12 marks 8 and 9.
    const int lo = std::min(from, to), hi = std::min(std::max(from, to), grid.Rows() - 1);
    // A single row is not a drag: the guard is left as it was, so the click itself toggles the
    // row.
    if (lo >= hi) {
        grid.setCol(0);
        return;
    }
    grid.setRedraw(false);
    for (int r = lo; r <= hi; ++r)
        paintRow(grid, r, true);
    armed = false;
    grid.setRedraw(true);
    grid.setCol(0);
}

// Marked rows whose columns 1 and 2 are both blank are left out, so a row without data is never
// passed on as a record.
QList<int> tbmUsualDeal::GetSelectedRows(const DravikGrid& grid) const {
    QList<int> rows;
    for (int r : grid.SelectedRows())
        if (!grid.TextMatrix(r, 1).trimmed().isEmpty() || !grid.TextMatrix(r, 2).trimmed().isEmpty())
            rows << r;
    return rows;
}

// The record keys sit in column 0. They come in the order of GetSelectedRows, one for each row it
// returns.
QStringList tbmUsualDeal::GetSelectedIDs(const DravikGrid& grid) const {
    QStringList keys;
    for (int r : GetSelectedRows(grid))
        keys << grid.TextMatrix(r, 0).trimmed();
    return keys;
}

bool tbmUsualDeal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int kind = 1; kind <= 6; ++kind) {
            DravikGrid* g = dealGrid(kind);
            if (g && watched == g->viewport()) {
                const auto* me = static_cast<QMouseEvent*>(event);
                ClearRowSelection(*g, clickGuard(kind), me->button() == Qt::RightButton ? 2 : 1);
                break;
            }
        }
    }
    // The press is only observed and still goes on to the grid, which needs it to set its current
    // row.
    return host::ListFormFrame::eventFilter(watched, event);
}

// ---- keys and unload -----------------------------------------------------------------------------

void tbmUsualDeal::HookKeyDown(int& keyCode, int shift) {
    using namespace platform::HostKey;
    // Translates shortcuts into presses of the toolbar buttons. A key does nothing while its
    // button is off, with the exception of F1.
    auto* tb = TbrMain();
    const auto enabled = [tb](const char* key) {
        return platform::KeyedToolbar::buttonEnabled(tb->Button(QString::fromLatin1(key)));
    };
    const auto shown = [tb, &enabled](const char* key) {
        return enabled(key) && tb->isButtonVisible(QString::fromLatin1(key));
    };
    // Goes through the toolbar's click handler, so a shortcut takes the same path as the mouse.
    const auto press = [this, tb](const char* key) { TbrMain_ButtonClick(tb->Button(QString::fromLatin1(key))); };
    // Compares the whole mask, so Ctrl together with Shift or Alt does not count as Ctrl. Alt is
    // tested as a single bit further down.
    const bool ctrl = shift == CtrlMask;
    if (ctrl && keyCode == F4) {
        keyCode = 0;
        if (m_classic) {
            if (enabled("Exit"))
                press("Exit");
            return;
        }
        int cancel = 0, mode = 1;
        ExitForm(cancel, mode);
        return;
    }
    if (ctrl) {
        if (keyCode == 'P' && enabled("Print"))
            press("Print");
        else if (keyCode == 'R' && shown("Preview"))
            press("Preview");
        else if (keyCode == 'D' && shown("Delete"))
            press("Delete");
        else if (!m_classic && keyCode == 'N' && shown("Count"))
            press("Count");
        // Leaves here even when no shortcut matched, so Ctrl with a page or function key does not
        // fall through to the plain keys.
        return;
    }
    // The key is chosen first and pressed once at the end. PageDown gives Next and Alt+PageDown
    // gives Last; F9 additionally requires its button to be visible.
    const char* key = nullptr;
    bool visibleToo = false;
    if (!m_classic && keyCode == PageDown)
        key = (shift & AltMask) ? "Last" : "Next";
    else if (!m_classic && keyCode == PageUp)
        key = (shift & AltMask) ? "First" : "Previous";
    else if (keyCode == F8)
        key = "Modify";
    else if (keyCode == F5)
        key = "Add";
    else if (!m_classic && keyCode == F9)
        key = "Output", visibleToo = true;
    else if (keyCode == F1)
        DoToolbarCommand(QStringLiteral("Help")); // also while the button is off
    if (key && (visibleToo ? shown(key) : enabled(key)))
        press(key);
}

void tbmUsualDeal::dropWorkTables() {
    // Set before the work starts, so closing the window and destroying it later do not drop the
    // tables twice.
    m_dropped = true;
    fraLeft->selection().dropWorkTables();
    strTempPsn.clear();
    for (QString* table : {&strVacRateTable, &strVacUseTable}) {
        // A table name cannot be bound as a parameter and goes into the statement as text, so a
        // name that is empty or not a plain identifier is skipped.
        if (table->isEmpty() || !host::IsPlainIdentifier(*table))
            continue;
        try {
            host::sessionConnection().exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(*table));
            // Cleared only after the drop succeeded. A failure is told to the clerk, and the loop
            // still goes on to the other table.
            table->clear();
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: work table" << *table << e.message();
            ShowInfo(QStringLiteral("退出日常业务管理结点过程发生错误！"));
        }
    }
}

void tbmUsualDeal::closeEvent(QCloseEvent* e) {
    if (!m_dropped)
        dropWorkTables();
    host::ListFormFrame::closeEvent(e);
}

} // namespace korva::business
