/*
 * Lists the stored swipes of the persons marked in the left pane for an attendance period or date
 * span, and lets a clerk modify, void, delete, import, supplement and print them. showList checks
 * the span, has the panel write the marked persons to a work table and runs the paged query; each
 * page comes back through FillSwipeGrid. That method keeps three parallel lists: the rows as read,
 * the rows as shown and a flag for each changed row. Changes are staged in the second list and
 * handed to WriteBackSwipes as pairs of old and new row. The edit right is taken before the modify
 * dialog and held until the change is saved or cancelled. afterPage has to follow a new page,
 * since it sets the buttons from those lists.
 */
#include "timeclock/tbmDataImport.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PageBar.h"
#include "host/PagedGrid.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/data/StatementError.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "platform/services/clsLogin.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/RawSwipe.h"
#include "timeclock/SwipeImportRun.h"
#include "timeclock/SwipeImporter.h"
#include "timeclock/SwipeMaintenance.h"
#include "timeclock/tbmDataComplement.h"
#include "timeclock/tbmDataMoidfy.h"
#include "timeclock/tbmFigureBack.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

using korva::host::ButtonDef;
using korva::host::FormHotKey;
using korva::host::ShowInfo;
using korva::platform::DravikGrid;
namespace HostKey = korva::platform::HostKey;

namespace korva::timeclock {

namespace {

// Used as the registration name, the object name and the key of the print settings, so a change
// here reaches all three.
const QString kForm = QStringLiteral("tbmDataImport");
const QString kCaption = QStringLiteral("考勤刷卡数据管理");
const QString kTitle = QStringLiteral("刷卡数据");
// Both the paged grid and SavePageSize use this key; they must agree for a saved page size to be
// found again.
const QString kPageKey = QStringLiteral("TM0202");
const QString kEditRight = QStringLiteral("TM020204");
const QString kSaveQuestion = QStringLiteral("是否保存对当前单据的编辑？");
const QString kNoneSelected = QStringLiteral("没有选择考勤信息！");
const QString kSealedRows = QStringLiteral("所选刷卡数据的日期已经封存，不能操作！");
const QColor kFixedCells(198, 227, 255);
const QColor kSelected(70, 102, 169);
constexpr int kPrintKind = 4;
constexpr int kClassicListRows = 30000;
// Pane widths are in twips, 15 to a pixel at 96 dpi, so 2800 is about 187 pixels and 3300 is 220.
constexpr int kLeftTwips = 2800;
constexpr int kClassicLeftTwips = 3300;

// Must stay below kForm and kCaption: objects of one source file are initialised from top to
// bottom, and the registrar takes both strings in its constructor.
const host::FormRegistrar registrar(kForm, kCaption, [] { return new tbmDataImport; });

constexpr auto button = &ButtonDef::of;
ButtonDef sep(const char* key) {
    return ButtonDef::separatorKey(QString::fromLatin1(key));
}

// The first argument of each button is its key. declareCommands, ownKeys and the calls that enable
// or hide buttons find it by that text, so a renamed key has to be changed in all of them.
std::vector<ButtonDef> toolbarButtons() {
    // The classic edition: no export, download, delete or pages; Save and Cancel in sight (the
    // frame adds Exit).
    if (platform::isClassic())
        return {button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
                button("Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"),
                sep("Sep1"),
                button("Import", "导入", "数据导入 Ctrl+I", "IDEAL", "import"),
                button("Supplement", "补刷", "补刷卡数据 Ctrl+B", "IDEAL", "Insert"),
                sep("Sep2"),
                button("Modify", "修改", "修改 F8", "iEdit", "modify"),
                button("Abolish", "作废", "作废 Ctrl+F", "IDEAL", "not effective"),
                sep("Sep3"),
                button("Save", "保存", "保存 F6", "iEdit", "save"),
                button("Cancel", "放弃", "放弃 Ctrl+G", "iEdit", "Cancel"),
                sep("Sep4"),
                button("Config", "设置", "设置 Ctrl+K", "iSetUp", "setting"),
                sep("Sep5"),
                button("Help", "帮助", "帮助 F1", "iAssistant", "help")};
    // Save, Cancel and Download are in this list although loadForm may hide them: the buttons must
    // exist so that F6 can press Save and a failed save can bring Save and Cancel into sight.
    return {button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
            button("Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"),
            button("Output", "输出", "输出 F9", "ifile", "Output"),
            sep("Sep1"),
            button("Download", "下载", "数据下载", "IDEAL", "Input"),
            button("Import", "导入", "数据导入 Ctrl+I", "IDEAL", "import"),
            button("Supplement", "补刷", "补刷卡数据 Ctrl+B", "IDEAL", "Insert"),
            sep("Sep2"),
            button("Modify", "修改", "修改 F8", "iEdit", "modify"),
            button("Delete", "删除", "删除 Del", "iEdit", "Delete"),
            button("Abolish", "作废", "作废 Ctrl+F", "IDEAL", "not effective"),
            sep("Sep3"),
            button("Save", "保存", "保存 F6", "iEdit", "save"),
            button("Cancel", "放弃", "放弃 Ctrl+G", "iEdit", "Cancel"),
            sep("Sep4"),
            button("First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"),
            button("Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"),
            button("Next", "下页", "下页 PageDown", "ISEARCH", "next page"),
            button("Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"),
            sep("Sep5"),
            button("Config", "设置", "设置 Ctrl+K", "iSetUp", "setting"),
            sep("Sep6"),
            button("Help", "帮助", "帮助 F1", "iAssistant", "help")};
}

// Ctrl alone presses the first group; every other state the second, where Alt picks the other
// page button. Save (F6) is pressed by HookKeyDown: it is hidden but may be on.
std::vector<FormHotKey> ownKeys() {
    const int ctrl = HostKey::CtrlMask, shift = HostKey::ShiftMask, alt = HostKey::AltMask;
    // Shift and Alt are excluded, so Ctrl+Shift+P does not print.
    auto ctrlKey = [=](int code, const char* b) {
        return FormHotKey{code, ctrl, shift | alt, false, QString::fromLatin1(b), true, false};
    };
    // required and excluded are masks of modifier keys. PageDown appears twice below: with Alt
    // required it means Last, with Alt excluded it means Next, so one press can never match both.
    auto key = [](int code, int required, int excluded, const char* b, bool always = false) {
        return FormHotKey{code, required, excluded, true, QString::fromLatin1(b), true, always};
    };
    std::vector<FormHotKey> keys = {ctrlKey('P', "Print"),      ctrlKey('R', "Preview"), ctrlKey('I', "Import"),
                                    ctrlKey('B', "Supplement"), ctrlKey('F', "Abolish"), ctrlKey('G', "Cancel"),
                                    ctrlKey('K', "Config"),     key(HostKey::F8, 0, 0, "Modify"),
                                    key(HostKey::F1, 0, 0, "Help", true)};
    if (platform::isClassic())
        return keys; // no pages, no Delete, no export
    keys.insert(keys.end(), {
            key(HostKey::PageDown, alt, 0, "Last"), key(HostKey::PageDown, 0, alt, "Next"),
            key(HostKey::PageUp, alt, 0, "First"), key(HostKey::PageUp, 0, alt, "Previous"),
            key(HostKey::Delete, 0, 0, "Delete"), key(HostKey::F9, 0, 0, "Output")});
    return keys;
}

const QStringList& pageKeys() {
    static const QStringList k{"First", "Previous", "Next", "Last"};
    return k;
}

// Empty when nobody is logged in.
QString operatorId() {
    return host::state().login ? host::state().login->UserId() : QString();
}

// Reads the name from the user table and falls back to the login's own name when the query fails,
// so a failed lookup does not stop a change.
QString operatorName(platform::Connection& conn) {
    try {
        return conn.scalar(QStringLiteral("SELECT cUser_Name FROM qvsystem.UA_User WHERE cUser_Id = ?"), {operatorId()})
            .toString();
    } catch (const platform::DbError&) {
        return host::state().login ? host::state().login->UserName() : QString();
    }
}

} // namespace

// Also serves as the general failure text handed to clerkFailureText when the sealed date or the
// server time cannot be read.
QString SwipeConflictText() {
    return QStringLiteral("部分或全部刷卡数据已经被修改或者被删除，请点击“显示”刷新后再操作！");
}

// The order matters: the controls and commands are made first, LoadFrame then builds the toolbar
// from the setup, and loadForm comes last because it hides buttons of that toolbar.
tbmDataImport::tbmDataImport(QWidget* parent) : ListFormFrame(parent) {
    setObjectName(kForm);
    buildControls();
    declareCommands();

    host::FrameSetup s;
    s.caption = kCaption;
    s.buttons = toolbarButtons();
    // Nothing is listed yet, so there is nothing to change or to page through. Supplement comes on
    // once the panel lists persons, the others after a page has been shown.
    s.disabledButtons = {"Supplement", "Modify", "Delete", "Abolish", "Cancel", "Save",
                         "Previous",   "Next",   "First",  "Last"};
    if (platform::isClassic())
        s.caption = kTitle;
    s.unloadRights = {QStringLiteral("TM020201"), kEditRight};
    s.ownKeys = ownKeys();
    // The same value serves as width and as minimum, so the person pane can be dragged wider but
    // not narrower.
    s.panes.leftWidth = leftTwips();
    s.panes.leftMin = leftTwips();
    s.panes.rightMin = 6600;
    LoadFrame(s);
    LblTitle()->setText(kTitle);
    setPrnControl(new platform::ScrivanePrint);
    loadForm();
}

// Defined here, where PagedGrid is a complete type, as the unique_ptr member needs that to delete
// it.
tbmDataImport::~tbmDataImport() = default;

// ---------------------------------------------------------------- controls

void tbmDataImport::buildControls() {
    platform::Connection& conn = host::sessionConnection();
    m_panel = new host::PersonPanel(conn, host::tbmDataImportPersons(), FraLeft());
    FraLeft()->layout()->addWidget(m_panel);
    // Runs when the panel has filled its list. A count of zero returns early and leaves the button
    // as it was.
    connect(m_panel, &host::PersonPanel::listFilled, this, [this](int persons) {
        if (persons <= 0)
            return;
        TbrMain()->setButtonEnabled(QStringLiteral("Supplement"), true);
        RefreshEnable();
    });
    // Classic: clearing "所有人员" goes back to the departments, with nobody to supplement yet.
    if (m_panel->chkAll)
        connect(m_panel->chkAll, &QCheckBox::clicked, this, [this](bool on) {
            if (!on) {
                TbrMain()->setButtonEnabled(QStringLiteral("Supplement"), false);
                RefreshEnable();
            }
        });

    // The cast is unchecked: the frame's container must have a QVBoxLayout, and another layout
    // type would make the calls below undefined.
    auto* right = static_cast<QVBoxLayout*>(FraContainer()->layout());
    right->setContentsMargins(0, host::twips(50), 0, 0);
    fraRight = new QGroupBox(QStringLiteral("时间范围"), FraContainer());
    fraRight->setObjectName(QStringLiteral("fraRight"));
    host::PeriodSelectorOptions options;
    m_scale = new host::PeriodSelector(options, fraRight);
    m_scale->setObjectName(QStringLiteral("scaleSelector"));
    m_scale->OptPeriod->setText(QStringLiteral("考勤期间"));
    m_scale->OptDate->setText(QStringLiteral("日期范围"));
    cmdShow = new QPushButton(QStringLiteral("显示"), fraRight);
    cmdShow->setObjectName(QStringLiteral("cmdShow"));
    auto* scaleRow = new QHBoxLayout(fraRight);
    scaleRow->addWidget(m_scale, 1);
    scaleRow->addWidget(cmdShow);
    right->addWidget(fraRight);
    connect(cmdShow, &QPushButton::clicked, this, [this] { cmdShow_Click(); });

    SGrdCheckShow = new DravikGrid(FraContainer());
    SGrdCheckShow->setObjectName(QStringLiteral("SGrdCheckShow"));
    SGrdCheckShow->setEditable(false);
    // Mouse presses arrive at the viewport, not at the grid itself, so the filter for the right
    // button has to sit there.
    SGrdCheckShow->viewport()->installEventFilter(this);
    right->addWidget(SGrdCheckShow, 1);
    connect(SGrdCheckShow, &DravikGrid::Click, this, [this] { onListClick(); });

    PicPage = new host::PageBar(FraContainer());
    // Bound before loadForm runs, because InitSwipeGrid writes to lblTotalRecords.
    PicPage->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);
    right->addWidget(PicPage);
    connect(PicPage, &host::PageBar::submitted, this, [this] { CmdPage_Click(); });

    // Made after the grid it refers to. The page writer is how a page reaches this form, whichever
    // command asked for it, so the lists behind the grid follow the page on screen.
    m_list = std::make_unique<host::PagedGrid>(conn, *SGrdCheckShow, kPageKey);
    m_list->setPageWriter([this](const platform::Recordset& page) { FillSwipeGrid(page); });
}

void tbmDataImport::declareCommands() {
    // Commands declared with once name the right they run under; those declared with add name
    // none. Modify, Save and Cancel share one right over several commands, so they handle it
    // themselves.
    host::CommandTable& c = commands();
    c.add("Print", [this] { print(host::PrintPrint); });
    c.add("Preview", [this] { print(host::PrintPreview); });
    c.add("Output", [this] { print(host::PrintExport); });
    c.once("Download", "TM020202", [this] { DownloadFromDevices(); });
    c.once("Import", "TM020202", [this] { SubImport(); });
    c.once("Supplement", "TM020203", [this] { SupplementSwipes(); });
    c.add("Modify", [this] { ModifySwipe(); }); // takes its right itself, for the whole change
    c.once("Delete", "TM020207", [this] { DeleteSwipes(); });
    c.add("Previous", [this] { ShowPreviousPage(); });
    c.add("Next", [this] { ShowNextPage(); });
    c.add("First", [this] { ShowFirstPage(); });
    c.add("Last", [this] { ShowLastPage(); });
    c.add("Save", [this] {
        // A failed save keeps the change, and its right, for the next Save.
        if (SaveSwipes())
            host::CheckRight(kEditRight, 0);
    });
    c.once("Abolish", "TM020205", [this] { AbolishSwipes(); });
    c.add("Cancel", [this] {
        CancelSwipeEdits();
        host::CheckRight(kEditRight, 0);
    });
    c.once("Config", "TM020206", [this] { ShowSettings(); });
    c.add("Help", [this] {
        SGrdCheckShow->setFocus();
        host::ShowHelpTopic(this, host::state().helpFile, HelpContextID());
    });
}

void tbmDataImport::loadForm() {
    if (platform::isClassic()) {
        // One list of at most kClassicListRows swipes, no pages.
        PicPage->hide();
        m_list->pages().setPageSize(kClassicListRows, kClassicListRows);
    } else {
        TbrMain()->setButtonVisible(QStringLiteral("Save"), false);
        TbrMain()->setButtonVisible(QStringLiteral("Cancel"), false);
        // Download needs a device type with a kind in the catalogue.
        TbrMain()->setButtonVisible(QStringLiteral("Download"), !CurrentDeviceKind(MachineXmlPath()).isEmpty());
        PicPage->reset(m_list->pages().pageSize());
    }
    // Read once: periods that could not be read are told, not waited for again.
    if (m_scale->load())
        m_scale->SetPeriodMode();
    // Gives the empty list its headers and columns before anything has been shown.
    InitSwipeGrid();
    host::CenterForm(this);
    RefreshEnable();
}

// Takes ownership of the control. Null or the control already in use changes nothing, which also
// keeps the delete below from destroying the control just passed in. The old settings connection
// is dropped before its control goes.
void tbmDataImport::setPrnControl(platform::IPrintControl* prn) {
    if (!prn || prn == m_prn)
        return;
    disconnect(m_prnSettings);
    delete m_prn;
    m_prn = prn;
    m_prn->setParent(this);
    m_prnSettings = host::ConnectPrintSettings(*m_prn, [] { return kForm; });
}

// Only the table's name: its content is as fresh as the panel's last writeSelectedPersons, so
// callers that need the present marks write them first.
QString tbmDataImport::personTable() const {
    return m_panel->selection().personTable();
}

// ---------------------------------------------------------------- dispatcher and keys

void tbmDataImport::TbrMain_ButtonClick(QAction* button) {
    // Moving the focus to the list first takes it away from any input box before the command runs.
    SGrdCheckShow->setFocus();
    // Exit is caught ahead of the frame because a pending change has to be asked about before the
    // form closes.
    if (platform::KeyedToolbar::keyOf(button).compare(QStringLiteral("Exit"), Qt::CaseInsensitive) == 0) {
        ExitWithQuestion();
        return;
    }
    ListFormFrame::TbrMain_ButtonClick(button);
}

// The same detour for Exit when a command comes by its key and not from a toolbar button.
void tbmDataImport::DispatchImportCommand(const QString& key) {
    if (key.compare(QStringLiteral("Exit"), Qt::CaseInsensitive) == 0) {
        ExitWithQuestion();
        return;
    }
    DoToolbarCommand(key);
}

void tbmDataImport::HookKeyDown(int& keyCode, int shift) {
    // Save stays hidden; F6 presses it whenever it is on.
    if (keyCode == HostKey::F6 && shift != HostKey::CtrlMask) {
        // The key counts as used even when Save is off, so F6 never reaches the frame. Only Ctrl
        // alone is let through: Ctrl+Shift+F6 still lands here.
        keyCode = 0;
        if (TbrMain()->isButtonEnabled(QStringLiteral("Save")))
            DoToolbarCommand(QStringLiteral("Save"));
        return;
    }
    ListFormFrame::HookKeyDown(keyCode, shift);
}

// Yes saves and stays open if the save fails, No drops the change, Cancel returns to the form.
// ExitForm is reached only when nothing is pending any more.
void tbmDataImport::ExitWithQuestion() {
    if (blnChanged) {
        // The classic box: information icon with yes, no and cancel.
        const bool classic = platform::isClassic();
        const int answer = host::ShowMsg(classic ? QStringLiteral("是否保存对当前档案的编辑？") : kSaveQuestion,
                                         classic ? 67 : 35, host::AppTitle());
        if (answer == platform::MsgCancel)
            return;
        if (answer == platform::MsgYes) {
            if (!SaveSwipes())
                return;
        } else {
            CancelSwipeEdits();
        }
    }
    int cancel = 0, mode = 1;
    ExitForm(cancel, mode);
}

// ---------------------------------------------------------------- layout

void tbmDataImport::OnFormResize() {
    // Every resize puts the person pane back to its width; a drag lasts until the next.
    const int total = splitter()->width();
    const int left = host::twips(leftTwips());
    // With a splitter no wider than the left pane there would be no room for the right one, so the
    // sizes are left alone.
    if (total > left)
        splitter()->setSizes({left, total - left});
    SetSwipeGridWidths();
}

void tbmDataImport::SetSwipeGridWidths() {
    DravikGrid& g = *SGrdCheckShow;
    // A resize can come before InitSwipeGrid has set the columns; returning here also keeps the
    // division below from meeting zero columns.
    if (g.Cols() < listColumns())
        return;
    // Pixels become twips at 15 each, less a margin of 60, shared equally. With ten columns, 1200
    // pixels give (18000 - 60) / 10 = 1794 for each; 800 pixels give 1194, which the loop raises
    // to 1500, so the list then scrolls sideways.
    const int w = (g.viewport()->width() * 15 - 60) / g.Cols();
    for (int c = 0; c < g.Cols(); ++c)
        g.setColWidth(c, std::max(w, 1500));
    // After the loop, so that the last column has its fixed width whatever the share was.
    g.setColWidth(g.Cols() - 1, 2300);
}

// ---------------------------------------------------------------- the list

int tbmDataImport::leftTwips() {
    // The classic person pane is wider: its check box sits beside the two buttons.
    return platform::isClassic() ? kClassicLeftTwips : kLeftTwips;
}

// Column numbers start at 0, so the number of the first column left out equals the count of those
// kept. Columns the classic list must not show therefore have to stay at ColRemark or behind it.
int tbmDataImport::listColumns() {
    // The classic list shows neither remark nor reason.
    return platform::isClassic() ? int(ColRemark) : int(SwipeColumnCount);
}

// Empties the grid down to its header row and sets the total to 0. It leaves m_read, m_rows and
// m_dirty alone; FillSwipeGrid replaces them right after calling it.
void tbmDataImport::InitSwipeGrid() {
    DravikGrid& g = *SGrdCheckShow;
    g.setRedraw(false);
    g.Clear();
    g.setCols(listColumns());
    g.setRows(1);
    g.setFixedRows(1);
    g.setFixedCols(3);
    g.setSelectionColors(kFixedCells, kSelected);
    const QStringList& headers = SwipeColumnHeaders();
    for (int c = 0; c < listColumns(); ++c) {
        g.setTextMatrix(0, c, headers[c]);
        g.setColAlignment(c, 1);
    }
    g.setEditable(false);
    SetSwipeGridWidths();
    g.setRedraw(true);
    lblTotalRecords->setText(QStringLiteral("总记录0"));
}

// Takes a grid row, header included. An unselected row gets the colour of its three fixed cells
// back, so the 3 here must match setFixedCols in InitSwipeGrid.
void tbmDataImport::paintRow(int row, bool selected) {
    DravikGrid& g = *SGrdCheckShow;
    g.SelectRow(row, selected);
    if (!selected)
        for (int c = 0; c < 3; ++c)
            g.setCellBackColor(row, c, kFixedCells);
}

// index counts from 0 in m_rows, while grid row 0 is the header: entry 0 is written to grid row 1.
void tbmDataImport::writeRow(int index) {
    const QStringList texts = SwipeRowTexts(m_rows[static_cast<size_t>(index)]);
    for (int c = 0; c < listColumns(); ++c)
        SGrdCheckShow->setTextMatrix(index + 1, c, texts[c]);
}

// Receives one page and resets everything tied to it. Staged changes are lost here, so whoever
// loads a page must have saved or dropped them before.
void tbmDataImport::FillSwipeGrid(const platform::Recordset& page) {
    InitSwipeGrid();
    // m_read stays as the database gave it and m_rows takes the changes. Both and m_dirty must
    // keep the same length, as one index serves all three.
    m_read = SwipeRowsOf(page);
    m_rows = m_read;
    m_dirty.assign(m_rows.size(), false);
    DravikGrid& g = *SGrdCheckShow;
    g.setRedraw(false);
    g.setRows(1 + static_cast<int>(m_rows.size()));
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        writeRow(i);
        paintRow(i + 1, false);
    }
    g.setRedraw(true);
    // The sealed check covers this page only and is not made for an empty one.
    m_pageSealed = !m_rows.empty() && ListedSwipesSealed(host::sessionConnection(), m_rows);
    m_armed = true;
}

// After every page shown: the page strip, the page buttons and the change commands.
void tbmDataImport::afterPage() {
    m_list->updatePageControls(this, TbrMain());
    setChangeCommands();
    RefreshEnable();
}

// Judges the span of the last list, not what the selector shows now: by year and month for a
// period, by the two dates otherwise.
bool tbmDataImport::spanSealed() const {
    if (m_periodSpan)
        return host::IsMonthSealed(m_year, m_month);
    return host::IsInSealedPeriod(host::FormatDateText(m_from), host::FormatDateText(m_to));
}

void tbmDataImport::setChangeCommands() {
    const bool empty = m_rows.empty();
    // The && asks about the span only when the list is empty and a span has been shown; with rows
    // on the page m_pageSealed gives the answer, and the extra check is spared.
    const ChangeCommands c = ChangeCommandsFor(empty, empty && m_from.isValid() && spanSealed(), m_pageSealed);
    auto* tb = TbrMain();
    tb->setButtonEnabled(QStringLiteral("Modify"), c.Modify);
    tb->setButtonEnabled(QStringLiteral("Delete"), c.Delete);
    tb->setButtonEnabled(QStringLiteral("Abolish"), c.Abolish);
    tb->setButtonEnabled(QStringLiteral("Import"), c.Import);
    tb->setButtonEnabled(QStringLiteral("Supplement"), c.Supplement);
}

// Settles a pending change first, because loading a page replaces the staged rows. A failed save
// stops here and keeps them. The list starts again at page 1.
void tbmDataImport::cmdShow_Click() {
    if (blnChanged) {
        if (host::ShowMsg(kSaveQuestion, 36, host::AppTitle()) == platform::MsgYes) {
            if (!SaveSwipes())
                return;
        } else {
            CancelSwipeEdits();
        }
    }
    showList(1);
}

// Reloads after a change and stays on the current page. The selector is read anew, so a span
// altered since the last list takes effect.
void tbmDataImport::ShowCheck() {
    showList(m_list->pages().currentPage());
}

// Refuses a missing period, invalid dates and an end before the start, each with its own message
// and with the old page left on screen. A span of a single day passes.
void tbmDataImport::showList(int page) {
    QDate from, to;
    if (m_scale->periodMode()) {
        if (m_scale->CmbPeriod->currentText().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("请选择考勤区间！"));
            m_scale->CmbPeriod->setFocus();
            return;
        }
        const std::optional<host::AttendancePeriod> p = m_scale->chosenPeriod();
        if (!p || !p->begin.isValid() || !p->end.isValid()) {
            ShowInfo(QStringLiteral("考勤区间数据有错！"));
            return;
        }
        from = p->begin;
        to = p->end;
        m_year = p->year;
        m_month = p->month;
    } else {
        from = m_scale->DTPFrom->Value();
        to = m_scale->DTPEnd->Value();
        if (!from.isValid() || !to.isValid()) {
            ShowInfo(QStringLiteral("显示刷卡数据过程发生错误！"));
            return;
        }
    }
    if (to < from) {
        ShowInfo(platform::isClassic() ? QStringLiteral("起始时间不能晚于截止时间，请重新设置")
                                       : QStringLiteral("起始时间不能晚于截止时间！"));
        return;
    }
    // Remembered for spanSealed, which has to judge the span that was listed even if the selector
    // is moved afterwards.
    m_periodSpan = m_scale->periodMode();
    m_from = from;
    m_to = to;
    bool shown = true;
    {
        // The persons' write and the list's read may wait for another user's write.
        const host::ClerkWait waiting(this);
        // Without this moment's persons the list shows nobody's swipes rather than the last ones'.
        const host::PageQuery query =
            m_panel->writeSelectedPersons() ? SwipeListQuery(personTable(), from, to) : host::PageQuery{};
        // An empty query is shown as an empty list. For a real query the page is raised to at
        // least 1.
        if (query.isEmpty())
            m_list->show({}, 1);
        else
            shown = m_list->show(query, std::max(1, page));
    }
    if (!shown)
        ShowInfo(host::clerkFailureText(platform::lastStatementErrorCode(),
                                        QStringLiteral("显示刷卡数据过程发生错误！")));
    // Runs after a failed read too, so that the buttons match the rows actually held.
    afterPage();
    blnChanged = false;
    RefreshEnable();
}

// pageCommand loads the page through the page writer; afterPage comes second because it reads the
// row list and the sealed flag that the writer has just set.
void tbmDataImport::ShowFirstPage() {
    if (!m_list->pageCommand(QStringLiteral("First")))
        ShowInfo(QStringLiteral("转到首页发生错误！"));
    afterPage();
}

void tbmDataImport::ShowPreviousPage() {
    m_list->pageCommand(QStringLiteral("Previous"));
    afterPage();
}

void tbmDataImport::ShowNextPage() {
    m_list->pageCommand(QStringLiteral("Next"));
    afterPage();
}

void tbmDataImport::ShowLastPage() {
    if (!m_list->pageCommand(QStringLiteral("Last")))
        ShowInfo(QStringLiteral("转到末页发生错误！"));
    afterPage();
}

void tbmDataImport::CmdPage_Click() {
    bool sizeOk = true, pageOk = true;
    // Both boxes are parsed before anything changes. An empty page box means page 1, while text
    // that is no number is refused and leaves size and page as they were.
    const int size = host::ParsePageSize(EdtRecord->text(), &sizeOk);
    const QString typedPage = edtCurPage->text().trimmed();
    const int page = typedPage.isEmpty() ? 1 : typedPage.toInt(&pageOk);
    if (!sizeOk || !pageOk) {
        ShowInfo(QStringLiteral("设置页大小操作发生错误！"));
        return;
    }
    host::PagedQuery& pages = m_list->pages();
    // The size goes first because the page count depends on it. With 95 rows and size 20 there are
    // 5 pages, so a typed 9 becomes 5.
    pages.setPageSize(size);
    host::SavePageSize(kPageKey, pages.pageSize());
    // Without a list only the size is stored. max(1, ...) matters for a count of 0: clamp is
    // undefined when its upper bound is below the lower one.
    if (m_list->loaded() && pages.hasQuery())
        m_list->showPage(std::clamp(page, 1, std::max(1, pages.pageCount())));
    afterPage();
}

// ---------------------------------------------------------------- selection

std::vector<int> tbmDataImport::selectedListRows() const {
    // Returns grid rows counted from 1, so callers subtract 1 to reach m_rows or m_read. The loop
    // is bounded by both the list and the grid, which may differ after the lists have been
    // cleared.
    std::vector<int> rows;
    for (int r = 1; r <= static_cast<int>(m_rows.size()) && r < SGrdCheckShow->Rows(); ++r)
        if (SGrdCheckShow->isRowSelected(r))
            rows.push_back(r);
    return rows;
}

// A plain click toggles its row. During an edit the selection is frozen.
void tbmDataImport::onListClick() {
    DravikGrid& g = *SGrdCheckShow;
    if (blnEdit || m_rows.empty())
        return;
    const int last = static_cast<int>(m_rows.size());
    if (g.Row() != g.RowSel() && g.Row() >= 1 && g.RowSel() >= 1) {
        // The release of a drag: its rows are selected and the click that ends it changes nothing.
        g.setRedraw(false);
        // Row and RowSel may stand in either order, as a drag can go upwards. Dragging from row 6
        // to row 3 selects 3 to 6, and rows past the last swipe are left out.
        for (int r = std::min(g.Row(), g.RowSel()); r <= std::min(last, std::max(g.Row(), g.RowSel())); ++r)
            paintRow(r, true);
        g.setRedraw(true);
        m_armed = false;
        return;
    }
    // Uses up the one click that follows a drag or a right press, then lets the next one toggle
    // again.
    if (!m_armed) {
        m_armed = true;
        return;
    }
    const int r = g.Row();
    if (r >= 1 && r <= last)
        paintRow(r, !g.isRowSelected(r));
}

bool tbmDataImport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SGrdCheckShow->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // A right press clears the whole selection. It is swallowed in any case, even during an
        // edit when nothing is cleared, so the grid never sees it.
        if (!blnEdit && !m_rows.empty()) {
            SGrdCheckShow->setRedraw(false);
            for (int r = 1; r <= static_cast<int>(m_rows.size()); ++r)
                paintRow(r, false);
            SGrdCheckShow->setRedraw(true);
            m_armed = false;
        }
        return true;
    }
    return ListFormFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- maintenance

void tbmDataImport::enterEditState() {
    // blnEdit freezes the selection, and the buttons that could load another page over the staged
    // row go off. Calling it again while already editing does no harm, which SaveSwipes relies on.
    blnEdit = true;
    cmdShow->setEnabled(false);
    auto* tb = TbrMain();
    tb->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, true);
    tb->setButtonsEnabled({QStringLiteral("Import"), QStringLiteral("Supplement"), QStringLiteral("Config"),
                           QStringLiteral("Abolish"), QStringLiteral("Modify"), QStringLiteral("Delete")},
                          false);
    tb->setButtonsEnabled(pageKeys(), false);
    RefreshEnable();
}

// Undoes the button states but turns neither cmdShow nor the page buttons on: the callers enable
// cmdShow, and the page shown next settles the rest through afterPage, including change buttons
// that a sealed page must not have.
void tbmDataImport::leaveEditState() {
    blnEdit = false;
    // The change held the right from Modify until now, however it ends.
    host::CheckRight(kEditRight, 0);
    auto* tb = TbrMain();
    if (!platform::isClassic())
        for (const char* key : {"Save", "Cancel"})
            tb->setButtonVisible(QLatin1String(key), false);
    tb->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, false);
    tb->setButtonsEnabled({QStringLiteral("Import"), QStringLiteral("Supplement"), QStringLiteral("Abolish"),
                           QStringLiteral("Config"), QStringLiteral("Modify"), QStringLiteral("Delete")},
                          true);
    RefreshEnable();
}

// Changes memory and grid only; m_read keeps the stored state for the later write and for Cancel.
// An index outside the list is ignored.
void tbmDataImport::StageSwipeChange(int index, const SwipeListRow& now) {
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    m_rows[static_cast<size_t>(index)] = now;
    m_dirty[static_cast<size_t>(index)] = true;
    blnChanged = true;
    writeRow(index);
}

// Takes grid rows and returns true when the command must stop, with the message already shown, so
// callers just return. It judges the dates as read, not staged ones.
bool tbmDataImport::refuseSealed(const std::vector<int>& rows) {
    std::vector<SwipeListRow> picked;
    for (int r : rows)
        picked.push_back(m_read[static_cast<size_t>(r - 1)]);
    // A read of the sealed periods that failed is no seal: the clerk hears why.
    QString refusal;
    // The message waits until the try block has ended, so the wait cursor is gone before the box
    // opens.
    try {
        const platform::WaitCursor waiting;
        if (!RowsTouchSealed(picked, SealedEndDate(host::sessionConnection())))
            return false;
        refusal = kSealedRows;
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: sealed end" << e.message();
        refusal = host::clerkFailureText(e, SwipeConflictText());
    }
    ShowInfo(refusal);
    return true;
}

// Changes exactly one swipe: more than one, none, a voided or a sealed one is refused before the
// right is taken, so a refusal has nothing to give back.
void tbmDataImport::ModifySwipe() {
    const std::vector<int> rows = selectedListRows();
    if (rows.size() > 1) {
        ShowInfo(QStringLiteral("请选择一条刷卡数据进行修改！"));
        return;
    }
    if (rows.empty()) {
        ShowInfo(kNoneSelected);
        return;
    }
    const int r = rows.front();
    DravikGrid& g = *SGrdCheckShow;
    if (m_rows[static_cast<size_t>(r - 1)].iFlag == SwipeVoided) {
        ShowInfo(QStringLiteral("作废的刷卡数据不能修改！"));
        return;
    }
    if (refuseSealed(rows))
        return;
    tbmDataMoidfy dialog(this);
    dialog.strPsnName = g.TextMatrix(r, ColPsnName);
    dialog.strCardNo = g.TextMatrix(r, ColCardNo);
    dialog.strDate = g.TextMatrix(r, ColDate);
    // The list shows hour and minute only; the dialog starts from the swipe's own time.
    dialog.strTime = procedures::instantText(m_rows[static_cast<size_t>(r - 1)].dDateTime).mid(11);
    dialog.vRemark = g.TextMatrix(r, ColRemark);
    dialog.vReasonText = g.TextMatrix(r, ColReason).trimmed();
    // The date as stored, taken from m_read and not from the text in the grid.
    dialog.storedDate = procedures::dateOf(m_read[static_cast<size_t>(r - 1)].dDateTime);
    // The right is held from before the dialog until the change has ended.
    host::RightGuard right(kEditRight);
    if (!right.taken())
        return;
    platform::DialogService::exec(dialog);
    // Nothing is staged yet; the call is made to end the edit state, give the right back and
    // refresh the buttons.
    if (!dialog.blnOkPress) {
        CancelSwipeEdits();
        return;
    }
    platform::Connection& conn = host::sessionConnection();
    SwipeEdit edit;
    edit.date = host::DateFromText(dialog.strDate);
    // The dialog's time must be in the form HH:mm:ss, such as 08:15:42; other text gives an
    // invalid QTime.
    edit.time = QTime::fromString(dialog.strTime, QStringLiteral("HH:mm:ss"));
    edit.remark = dialog.vRemark;
    edit.reasonCode = dialog.vReasonCode;
    edit.reasonText = dialog.vReasonText;
    edit.keepSecondsAndNotes = platform::isClassic();
    QDateTime now;
    try {
        // The change is stamped with the server's clock, not the workstation's. If it cannot be
        // read, nothing has been staged.
        now = ServerTime(conn);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: server time" << e.message();
        ShowInfo(host::clerkFailureText(e, SwipeConflictText()));
        return;
    }
    enterEditState();
    // Built from the row as read, so the pair handed to the write holds the stored state and this
    // one change.
    StageSwipeChange(r - 1, ModifiedSwipe(m_read[static_cast<size_t>(r - 1)], edit, operatorId(),
                                          operatorName(conn), now));
    // The change waits for Save or Cancel, which give the right back; the portal saves at once.
    right.keep();
    // The classic edition stops here with the change pending until Save or Cancel.
    if (!platform::isClassic())
        SaveSwipes();
}

// Returns true only when the write went through. Callers use false to stay where they are.
bool tbmDataImport::SaveSwipes() {
    std::vector<SwipeChange> changes;
    // Each changed row is sent with its state as read, which is how a row altered by somebody else
    // in the meantime can be noticed.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_dirty[i])
            changes.push_back({m_read[i], m_rows[i]});
    WriteBackResult r;
    {
        const host::ClerkWait waiting(this);
        r = WriteBackSwipes(host::sessionConnection(), changes);
    }
    const QString failed = platform::isClassic() ? QStringLiteral("修改考勤数据出错") : SwipeConflictText();
    if (r.outcome == WriteBackResult::Failed) {
        // The write itself failed, another user's lock most often: the changes stay pending in
        // the edit state, Save and Cancel in sight, so that Save writes them once the database is free.
        if (!platform::isClassic())
            for (const char* key : {"Save", "Cancel"})
                TbrMain()->setButtonVisible(QLatin1String(key), true);
        enterEditState();
        ShowInfo(platform::isBusyCode(platform::lastStatementErrorCode()) ? platform::busyText() : failed);
        return false;
    }
    // Reached after success and after a refusal that no retry can cure; either way the edit ends
    // and the right goes back before a message is shown.
    leaveEditState();
    if (!r.ok()) {
        // The rows read have changed or been sealed meanwhile: no save of them can go through.
        ShowInfo(r.outcome == WriteBackResult::Sealed ? kSealedRows : failed);
        // Emptied before the reload, so rows that can no longer be saved cannot be selected even
        // if the reload stops early.
        m_read.clear();
        m_rows.clear();
        m_dirty.clear();
    }
    // Must be false before the reload, as the new page holds no staged change.
    blnChanged = false;
    cmdShow->setEnabled(true);
    ShowCheck();
    return r.ok();
}

// Puts the rows as read back without touching the database. It also works when no edit is open,
// which a cancelled dialog and a failed void make use of.
void tbmDataImport::CancelSwipeEdits() {
    leaveEditState();
    blnChanged = false;
    cmdShow->setEnabled(true);
    if (m_rows.empty())
        return;
    m_rows = m_read;
    m_dirty.assign(m_rows.size(), false);
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
        writeRow(i);
    afterPage();
}

// Returns true when the command may go on: nothing was pending, the save succeeded, or the clerk
// chose to drop the change.
bool tbmDataImport::askSaveFirst() {
    if (!blnChanged)
        return true;
    if (host::ShowMsg(kSaveQuestion, 36, host::AppTitle()) == platform::MsgYes)
        return SaveSwipes();
    CancelSwipeEdits();
    return true;
}

void tbmDataImport::AbolishSwipes() {
    if (!askSaveFirst())
        return;
    // Read after the question, because a save reloads the list and changes what is selected.
    const std::vector<int> rows = selectedListRows();
    if (rows.empty()) {
        ShowInfo(kNoneSelected);
        return;
    }
    if (refuseSealed(rows))
        return;
    if (host::ShowMsg(QStringLiteral("确定要废除刷卡数据吗？"), 292, host::AppTitle()) != platform::MsgYes)
        return;
    platform::Connection& conn = host::sessionConnection();
    QDateTime now;
    try {
        // One time is read for the whole run, so all rows voided together carry the same stamp.
        now = ServerTime(conn);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: server time" << e.message();
        ShowInfo(host::clerkFailureText(e, SwipeConflictText()));
        return;
    }
    const QString name = operatorName(conn);
    // Uses the staging of Modify but writes at once. askSaveFirst left no other row marked, so
    // three selected rows give exactly three changes.
    for (int r : rows)
        StageSwipeChange(r - 1, VoidedSwipe(m_read[static_cast<size_t>(r - 1)], operatorId(), name, now));
    std::vector<SwipeChange> changes;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_dirty[i])
            changes.push_back({m_read[i], m_rows[i]});
    WriteBackResult result;
    {
        const host::ClerkWait waiting(this);
        result = WriteBackSwipes(conn, changes);
    }
    // Puts the rows back as read, so the list does not show them as voided when the write was
    // refused.
    if (!result.ok()) {
        ShowInfo(result.outcome == WriteBackResult::Sealed ? kSealedRows
                 : platform::isBusyCode(platform::lastStatementErrorCode()) ? platform::busyText()
                 : platform::isClassic()                      ? QStringLiteral("数据已经不存在或并发发生异常！")
                                                              : SwipeConflictText());
        CancelSwipeEdits();
        return;
    }
    blnChanged = false;
    ShowCheck();
}

void tbmDataImport::DeleteSwipes() {
    const std::vector<int> rows = selectedListRows();
    if (rows.empty()) {
        ShowInfo(kNoneSelected);
        return;
    }
    if (refuseSealed(rows))
        return;
    if (host::ShowMsg(QStringLiteral("确定要删除选定的刷卡数据吗？"), 292, host::AppTitle()) != platform::MsgYes)
        return;
    QList<qint64> ids;
    // Rows are deleted by their record id as read, so the grid's order and texts play no part.
    for (int r : rows)
        ids << m_read[static_cast<size_t>(r - 1)].uRecordId;
    try {
        // The seal is checked a second time with the delete, since a period can be sealed while
        // the question is open.
        if (DeleteListedSwipes(host::sessionConnection(), ids).sealed) {
            ShowInfo(kSealedRows);
            return;
        }
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: delete of swipes" << e.message();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("删除刷卡数据失败！")));
        return;
    }
    ShowCheck();
}

// ---------------------------------------------------------------- other commands

void tbmDataImport::SupplementSwipes() {
    if (m_panel->selectedCount() == 0) {
        ShowInfo(QStringLiteral("没有选择人员信息！"));
        return;
    }
    // Swipes for the persons marked now, never for a table left from before.
    if (!m_panel->writeSelectedPersons())
        return;
    tbmDataComplement dialog(this);
    // Has to be set before exec, because the dialog reads the names from this table when it is
    // shown.
    dialog.strTable = personTable();
    platform::DialogService::exec(dialog);
    // The list is shown anew from page 1, whether or not swipes were written.
    cmdShow_Click();
}

void tbmDataImport::SubImport() {
    m_panel->writeSelectedPersons();
    // The qualifier picks the free function; the bare name would find this member instead.
    timeclock::SubImport(this);
    // The classic edition shows the list anew after every run.
    if (platform::isClassic())
        cmdShow_Click();
}

void tbmDataImport::DownloadFromDevices() {
    tbmFigureBack dialog(this);
    dialog.iGetState = 3;
    platform::DialogService::exec(dialog);
    cmdShow_Click();
}

void tbmDataImport::ShowSettings() {
    // A save that fails keeps the settings closed and the change pending.
    if (!askSaveFirst())
        return;
    ShowMachineSet(this);
}

// Shared by Print, Preview and Output, which differ only in the action passed on.
void tbmDataImport::print(short action) {
    if (m_prn)
        m_list->print(action, *m_prn, kPrintKind, kTitle);
}

} // namespace korva::timeclock
