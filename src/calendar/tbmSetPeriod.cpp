/*
 * Runs a screen with attendance years in a tree and the periods of the selected year in a grid,
 * where their dates are edited and periods are sealed or deleted. IntOpt holds the mode and
 * decides what tree clicks, grid clicks and cell edits may do. m_gridContext tells whether Modify
 * and Delete aim at the grid's periods or at the year; a grid click sets it and focusTree clears
 * it. An edit starts in AddPeriodYear or ModifyPeriodYear and ends in SaveCommand or
 * CancelPeriodEdit, which go back to browse mode. Rules and storage sit in free functions such as
 * SavePeriods, which receive the grid as a list of PeriodRow.
 */
#include "tbmSetPeriod.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/InputLimits.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "tbmSetPeriodYC.h"
#include <QDate>
#include <QLayout>
#include <exception>

using korva::host::ShowInfo;
using korva::platform::DravikGrid;
using korva::platform::KeyedTree;

namespace korva::calendar {

namespace {

// A year's key is this letter followed by the year, so r2024 without its first character is 2024,
// and the root's key becomes an empty year. The mid(1) calls below depend on the prefix being one
// character long.
const QString kSetPeriodRootKey = QStringLiteral("r");
const QString kSetPeriodTitle = QStringLiteral("考勤期间");
constexpr int kPrintKind = 1;
constexpr int kHelpContext = 40000105;
// Locking a cell means painting it: InitYearPeriodGrid hands this colour to setLockBackColor, and
// LockPeriodRow does nothing but apply it.
const QColor kLocked(232, 232, 232);
const QColor kUnlocked(255, 255, 255);

// The buttons enableOnly switches off before it enables its own choice. Help is not listed and so
// is never touched; a new command button missing here would stay enabled through every change of
// state.
const QStringList& commandButtons() {
    static const QStringList keys{"Add",  "Modify", "Delete",  "Print", "Preview",
                                  "Save", "Cancel", "Refresh", "Seal",  "UnSeal"};
    return keys;
}

// The 0 gives a right back. It is the counterpart of the hold commands in setupCommands, whose
// rights stay taken while an edit runs.
void giveRight(const char* right) {
    host::CheckRight(QString::fromLatin1(right), 0);
}

const host::FormRegistrar registrarSetPeriod(QStringLiteral("tbmSetPeriod"), QStringLiteral("考勤期间设置"),
                                    [] { return new tbmSetPeriod; });

} // namespace

// The tree and the grid are created in the initialiser list inside the frame's panes, so the base
// class has to have made those panes already.
tbmSetPeriod::tbmSetPeriod(QWidget* parent)
    : ListFormFrame(parent), m_tree(new KeyedTree(FraLeft())), m_grid(new DravikGrid(FraContainer())) {
    setObjectName(QStringLiteral("tbmSetPeriod"));
    m_tree->setObjectName(QStringLiteral("TvwPeriod"));
    m_grid->setObjectName(QStringLiteral("SGrdPeriod"));
    FraLeft()->layout()->setContentsMargins(host::twips(100), host::twips(140), host::twips(50),
                                            host::twips(40));
    FraLeft()->layout()->addWidget(m_tree);
    FraContainer()->layout()->setContentsMargins(0, host::twips(95), 0, 0);
    FraContainer()->layout()->addWidget(m_grid);
    // Passed without a parent, because setPrnControl makes this screen the owner in any case.
    setPrnControl(new platform::ScrivanePrint);

    connect(m_tree, &KeyedTree::NodeClick, this, &tbmSetPeriod::TvwPeriod_NodeClick);
    connect(m_grid, &DravikGrid::Click, this, &tbmSetPeriod::SGrdPeriod_Click);
    connect(m_grid, &DravikGrid::ValidateEdit, this, &tbmSetPeriod::SGrdPeriod_ValidateEdit);
    connect(m_grid, &DravikGrid::AfterEdit, this, &tbmSetPeriod::SGrdPeriod_AfterEdit);
    connect(m_grid, &DravikGrid::KeyPress, this, &tbmSetPeriod::SGrdPeriod_KeyPress);
    connect(m_grid, &DravikGrid::GotFocus, this, &tbmSetPeriod::SGrdPeriod_GotFocus);
    connect(m_grid, &DravikGrid::LostFocus, this, &tbmSetPeriod::SGrdPeriod_LostFocus);
    // The grid's key strokes reach the key map through the frame's hook already; Enter stays
    // with the grid, which moves between the date cells.

    host::FrameSetup s;
    s.caption = kSetPeriodTitle;
    auto button = [](const char* key) { return host::ButtonDef::standard(QString::fromLatin1(key)); };
    auto separator = [](const char* key) { return host::ButtonDef::separatorKey(QString::fromLatin1(key)); };
    s.buttons = {button("Print"),      button("Preview").withToolTip(QStringLiteral("打印预览Ctrl+R")),
                 separator("BtnSep1"), button("Add"),
                 button("Modify"),     button("Delete"),
                 separator("BtnSep2"), button("Save"),
                 button("Cancel"),     separator("BtnSep3"),
                 button("Seal"),       button("UnSeal"),
                 separator("BtnSep4"), button("Refresh"),
                 separator("BtnSep5"), button("Help")};
    // Every command starts disabled; SelectYearNode further down enables the first ones.
    s.disabledButtons = commandButtons();
    s.unloadRights = {"TM010501", "TM010503", "TM010502", "TM010504", "TM010505", "TM010506"};
    s.askSaveOnUnload = true;
    s.enterToKeyMap = false;
    s.helpContextId = kHelpContext;
    if (platform::isClassic()) {
        s.panes.leftShare = 1.0 / 3.0;
        s.panes.leftMin = 50;
    }
    // The toolbar takes its buttons from this setup, so the call precedes the first setButton and
    // enableOnly.
    LoadFrame(s);
    setupCommands();

    // A standard exception while the data is loaded ends in a message; the screen still opens and
    // the tree still gets the focus.
    try {
        m_nodeIndex = 0;
        m_gridContext = false;
        m_datesValid = false;
        m_tree->setImageList(ImgManage());
        BuildYearTree();
        host::CenterForm(this);
        host::SetFormHelpContext(this);
        // Position 1 is the root, so the screen opens with a blank grid and with Add and Refresh
        // enabled.
        SelectYearNode(1);
        setButton(QStringLiteral("Add"), true);
        RefreshEnable();
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("装载过程中有错误发生，请重试"));
    }
    m_tree->setFocus();
}

tbmSetPeriod::~tbmSetPeriod() = default;

void tbmSetPeriod::setPrnControl(platform::IPrintControl* prn) {
    // Returning early for the current control matters: the code below would delete it and then go
    // on using it.
    if (!prn || prn == m_prn)
        return;
    // The old settings connection is dropped before its control is deleted and the new one is
    // made.
    disconnect(m_prnSettings);
    delete m_prn;
    m_prn = prn;
    // This screen becomes the owner whatever parent the control had, which is why the previous one
    // can be deleted without a check.
    m_prn->setParent(this);
    // The template name is worked out from the grid whenever the callback runs, not once when it
    // is connected.
    m_prnSettings =
        host::ConnectPrintSettings(*m_prn, [this] { return host::PrintTemplateName(kPrintKind, *m_grid); });
}

// ---------------------------------------------------------------- tree and grid

void tbmSetPeriod::BuildYearTree() {
    // After this the root is at position 1 and the first year at 2. Nothing is selected, so
    // callers choose a node themselves.
    m_tree->ClearNodes();
    m_tree->AddNode(QString(), kSetPeriodRootKey, QStringLiteral("考勤年度"));
    const std::optional<QStringList> years = LoadPeriodYears();
    if (years)
        for (const QString& y : *years)
            m_tree->AddNode(kSetPeriodRootKey, kSetPeriodRootKey + y, y + QStringLiteral("考勤年"));
    m_tree->AssignStandardImages();
    m_tree->expandAll();
    // Without any years, or when they could not be loaded, the root is the only valid position.
    // Otherwise m_nodeIndex is left alone, and callers test whether its node still exists.
    if (!years || years->isEmpty())
        m_nodeIndex = 1;
}

// The row count includes the header: 1 leaves only the header for AddItem to build on, 2 shows one
// blank row, and a year of 12 periods needs 13.
void tbmSetPeriod::InitYearPeriodGrid(int rows) {
    m_grid->setRedraw(false);
    m_grid->Clear();
    m_grid->setCols(5);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(0);
    m_grid->setRows(rows);
    m_grid->setLockBackColor(kLocked);
    m_grid->setSelectionColors(QColor(198, 224, 255), QColor(70, 102, 169));
    m_grid->setTextMatrix(0, 0, QStringLiteral("考勤期间"));
    m_grid->setTextMatrix(0, 1, QStringLiteral("起始日期"));
    m_grid->setTextMatrix(0, 2, QStringLiteral("结束日期"));
    m_grid->setTextMatrix(0, 3, QStringLiteral("封存状态"));
    // Each visible column gets a quarter of the width: a grid 800 pixels wide gives 12000 / 4 - 20
    // = 2980.
    const int quarter = m_grid->width() * 15 / 4 - 20;
    for (int c = 0; c < 4; ++c)
        m_grid->setColWidth(c, quarter);
    // Column 4 has no width, so the user does not see it. SetPeriodYC stores the year there and
    // gridRows reads it back.
    m_grid->setColWidth(4, 0);
    m_grid->setColComboList(3, {SealedText(), UnsealedText()});
    platform::limitToColumn(m_grid, 0, QStringLiteral("hr_tm_Period"), QStringLiteral("cMonth"));
    // Every rebuild ends read-only, so an editing mode has to call SetPeriodGridEditable
    // afterwards, as SetPeriodYC does.
    m_grid->setEditable(false);
    m_grid->setRedraw(true);
}

void tbmSetPeriod::ShowYearPeriods(int nodeIndex) {
    const QString key = m_tree->NodeKey(nodeIndex);
    // The root and a position without a key have no periods and show one blank row.
    if (key.isEmpty() || key == kSetPeriodRootKey) {
        InitYearPeriodGrid(2);
        return;
    }
    // Starts from the header alone, since AddItem appends; a blank row here would stay above the
    // first period. If loading fails, just the header remains.
    InitYearPeriodGrid(1);
    const std::optional<QList<PeriodRow>> rows = LoadYearPeriods(key.mid(1).trimmed());
    if (!rows)
        return;
    for (const PeriodRow& p : *rows) {
        // The tabs split the text over columns 0 to 3; column 4 gets no value here.
        m_grid->AddItem(p.period + '\t' + p.begin + '\t' + p.end + '\t' + p.state);
        // The appended row is the last one, and with the header at 0 its index is the row count
        // less one.
        const int r = m_grid->Rows() - 1;
        m_grid->setCellBackColor(r, 0, kLocked);
        m_grid->setCellBackColor(r, 3, kLocked);
        // Period and state are locked on every row, the two dates only on a sealed one.
        for (int c : {1, 2})
            m_grid->setCellBackColor(r, c, p.sealed() ? kLocked : kUnlocked);
    }
}

// Also serves as a full reset: it returns to browse mode and replaces whatever stands in the grid
// with stored data, so unsaved edits are lost.
void tbmSetPeriod::SelectYearNode(int index) {
    IntOpt = PeriodBrowse;
    m_datesValid = true;
    m_gridContext = false;
    m_nodeIndex = index;
    InitYearPeriodGrid(2);
    // Runs after m_nodeIndex is set, because it puts the index back to 1 when there are no years.
    // The test that follows covers a position beyond the end of a shorter tree.
    BuildYearTree();
    if (!m_tree->Node(m_nodeIndex))
        m_nodeIndex = 1;
    m_tree->SelectNode(m_nodeIndex);
    ShowYearPeriods(m_nodeIndex);
    if (m_nodeIndex == 1)
        enableOnly({"Add", "Refresh"});
    else
        enableOnly({"Modify", "Delete", "Print", "Preview", "Refresh"});
    RefreshEnable();
}

// Only the four modes named here change the grid; in any other, such as PeriodDeletingLast, it
// keeps its present state.
void tbmSetPeriod::SetPeriodGridEditable() {
    if (IntOpt == PeriodBrowse || IntOpt == PeriodDeletingYear)
        m_grid->setEditable(false);
    else if (IntOpt == PeriodAdding || IntOpt == PeriodModifying)
        m_grid->setEditable(true);
}

void tbmSetPeriod::SizePeriodColumns() {
    // Replaces the quarter widths with fixed ones and stops before column 4, which must keep its
    // zero width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColWidth(c, 1300);
    m_grid->setScrollBars(3);
}

void tbmSetPeriod::OnFormResize() {
    SizePeriodColumns();
    m_tree->setFocus();
}

void tbmSetPeriod::OnSplitterReleased() {
    SizePeriodColumns();
}

// Covers every column, the one without width included.
void tbmSetPeriod::LockPeriodRow(int row) {
    for (int c = 0; c < m_grid->Cols(); ++c)
        m_grid->setCellBackColor(row, c, kLocked);
}

// Not the mirror image of LockPeriodRow: the period and its state stay locked on an open row too,
// since the state changes through the seal commands and not by typing.
void tbmSetPeriod::UnlockPeriodRow(int row) {
    for (int c = 0; c < m_grid->Cols(); ++c)
        if (c != 0 && c != 3)
            m_grid->setCellBackColor(row, c, kUnlocked);
}

// Lays out count empty periods for the year. Periods, states and years come from MakeYearRows,
// while the date columns stay blank for the user to fill.
void tbmSetPeriod::SetPeriodYC(int year, int count) {
    const QString y = QString::number(year);
    InitYearPeriodGrid(count + 1);
    if (IntOpt == PeriodAdding) {
        // If the node cannot be added, the year is given up here, leaving blank rows and no new
        // selection.
        if (!m_tree->AddNode(kSetPeriodRootKey, kSetPeriodRootKey + y, y + QStringLiteral("考勤年"))) {
            ShowInfo(QStringLiteral("设置考勤年度的过程中出现错误，请重试！"));
            return;
        }
        m_tree->AssignStandardImages();
        m_tree->expandAll();
        // The new node is appended, so the node count is its position. SaveCommand and
        // TvwPeriod_NodeClick find the year being added the same way.
        m_tree->SelectNode(m_tree->NodeCount());
    }
    if (IntOpt == PeriodAdding || IntOpt == PeriodModifying) {
        const QList<PeriodRow> rows = MakeYearRows(year, count);
        for (int i = 0; i < rows.size(); ++i) {
            // Row 0 is the header, so entry 0 goes to row 1 and entry 11 of a 12-period year to
            // row 12.
            m_grid->setTextMatrix(i + 1, 0, rows[i].period);
            m_grid->setTextMatrix(i + 1, 3, rows[i].state);
            m_grid->setTextMatrix(i + 1, 4, rows[i].year);
            m_grid->setCellBackColor(i + 1, 0, kLocked);
            m_grid->setCellBackColor(i + 1, 3, kLocked);
        }
    }
    // Needed because InitYearPeriodGrid has just made the grid read-only.
    SetPeriodGridEditable();
}

// ---------------------------------------------------------------- events

void tbmSetPeriod::TvwPeriod_NodeClick(int index) {
    m_gridContext = false;
    if (IntOpt == PeriodAdding || IntOpt == PeriodModifying) {
        // The selection stays on the year being edited.
        m_tree->SelectNode(m_nodeIndex);
        // While adding, m_nodeIndex still names the node selected before, whereas the year being
        // edited is the last one in the tree.
        if (IntOpt == PeriodAdding)
            m_tree->SelectNode(m_tree->NodeCount());
    } else {
        // Moves only outside an edit, because saving or cancelling a modification reloads the year
        // at this position.
        m_nodeIndex = index;
        if (m_tree->NodeKey(index) == kSetPeriodRootKey) {
            InitYearPeriodGrid(2);
            enableOnly({"Add"});
        } else {
            ShowYearPeriods(index);
            enableOnly({"Modify", "Delete", "Print", "Preview"});
        }
        setButton(QStringLiteral("Refresh"), true);
        RefreshEnable();
    }
    SetPeriodGridEditable();
}

// During an edit a click brings Save back after a refused date disabled it; outside an edit it
// looks up what the clicked row allows.
void tbmSetPeriod::SGrdPeriod_Click() {
    if (IntOpt == PeriodAdding || IntOpt == PeriodModifying) {
        setButton(QStringLiteral("Save"), true);
        RefreshEnable();
        return;
    }
    EnableRowCommands();
}

void tbmSetPeriod::EnableRowCommands() {
    m_gridContext = true;
    const QString year = selectedYear();
    const int row = m_grid->Row();
    // The root and the header row have no period to act on.
    if (year.size() != 4 || row < 1 || row >= m_grid->Rows())
        return;
    // Keeps a failed count, which is reported, apart from a year with no stored periods, which
    // changes no buttons.
    const std::optional<int> count = CountYearPeriods(year);
    if (!count) {
        ShowInfo(QStringLiteral("点击考勤期间有错误发生，请重试！"));
        return;
    }
    if (*count == 0)
        return;
    enableOnly({});
    // A sealed period offers UnSeal but neither Modify nor Delete until it is unsealed.
    if (IsPeriodSealed(year, m_grid->TextMatrix(row, 0).trimmed())) {
        enableOnly({"Refresh", "Print", "Preview", "UnSeal"});
    } else {
        enableOnly({"Print", "Preview", "Seal", "Refresh", "Modify"});
        // Only the last period can be deleted, so no gap opens in the year: with 12 stored, Delete
        // is on for row 12 and off for row 11.
        setButton(QStringLiteral("Delete"), row == *count);
    }
    RefreshEnable();
}

void tbmSetPeriod::SGrdPeriod_ValidateEdit(int row, int col, QString& text, bool& cancel) {
    // Only the begin and end dates are tested; the other columns pass.
    if (col != 1 && col != 2)
        return;
    // The list has no header, so grid row 3 is entry 2, hence row - 1.
    const DateEditResult r =
        ValidatePeriodDateEdit(gridRows(), row - 1, col, text, IntOpt, yearBeingEdited());
    // Kept for SaveCommand, which passes it to SavePeriods.
    m_datesValid = r.datesValid;
    if (r.disableSave) {
        setButton(QStringLiteral("Save"), false);
        RefreshEnable();
    }
    if (r.outcome != DateEditResult::Accept) {
        // An edit the test could not decide keeps the cell as it was, like a refused one.
        cancel = true;
        return;
    }
    text = r.text;
    // The test may also supply a begin date for another row. fillRow counts from 0 without the
    // header, so 3 writes to grid row 4; a negative value means there is nothing to fill.
    if (r.fillRow >= 0)
        m_grid->setTextMatrix(r.fillRow + 1, 1, r.fillText);
}

// Brings an accepted date to the form yyyy-MM-dd once the edit is over. Text that does not read as
// a date stays as it is.
void tbmSetPeriod::SGrdPeriod_AfterEdit(int row, int col) {
    if (col != 1 && col != 2)
        return;
    const QDate d = host::DateFromText(m_grid->TextMatrix(row, col));
    if (d.isValid())
        m_grid->setTextMatrix(row, col, d.toString(QStringLiteral("yyyy-MM-dd")));
}

void tbmSetPeriod::SGrdPeriod_KeyPress(int& keyAscii) {
    // Enter walks through the date cells: from begin to end in the same row, then to the begin of
    // the next, so row 2, column 2 leads to row 3, column 1. Setting keyAscii to 0 uses the key
    // up; in other columns it passes on unchanged.
    if (keyAscii != platform::HostKey::Enter)
        return;
    if (m_grid->Col() == 1) {
        m_grid->setCol(2);
        keyAscii = 0;
    } else if (m_grid->Col() == 2) {
        // The last row has no next row: the cell stays where it is.
        if (m_grid->Row() + 1 < m_grid->Rows()) {
            m_grid->setRow(m_grid->Row() + 1);
            m_grid->setCol(1);
        }
        keyAscii = 0;
    }
}

void tbmSetPeriod::SGrdPeriod_GotFocus() {
    // Add creates a whole year, so in browse mode it is withdrawn while the focus is on the
    // periods.
    if (IntOpt != PeriodBrowse)
        return;
    setButton(QStringLiteral("Add"), false);
    RefreshEnable();
}

void tbmSetPeriod::SGrdPeriod_LostFocus() {
    m_gridContext = false;
    // Leaving the grid during an edit makes Save available again, even if a refused date had
    // switched it off.
    if (IntOpt == PeriodAdding || IntOpt == PeriodModifying)
        setButton(QStringLiteral("Save"), true);
}

// ---------------------------------------------------------------- commands

void tbmSetPeriod::setupCommands() {
    const auto print = [this](host::PrintAction mode) { host::PrintGrid(mode, *m_grid, *m_prn, kPrintKind, kSetPeriodTitle); };
    // Add and Modify hold their rights for the length of the edit, so every way out of it has to
    // give them back: Save, Cancel, or Modify itself when no edit began.
    commands()
        .add(QStringLiteral("Print"), [print] { print(host::PrintPrint); })
        .add(QStringLiteral("Preview"), [print] { print(host::PrintPreview); })
        .hold(QStringLiteral("Add"), QStringLiteral("TM010502"), [this] { AddPeriodYear(); })
        .hold(QStringLiteral("Modify"), QStringLiteral("TM010503"),
              [this] {
                  // With no edit started, neither Save nor Cancel will follow to release the
                  // right.
                  if (!ModifyPeriodYear())
                      giveRight("TM010503");
              })
        .once(QStringLiteral("Delete"), QStringLiteral("TM010504"), [this] { DeleteCommand(); })
        .add(QStringLiteral("Save"),
             [this] {
                 // The edit ends, and gives its rights back, only when the save went through.
                 if (SaveCommand() != SaveOutcome::NotSaved) {
                     // Both rights are released without asking which of the two commands started
                     // the edit.
                     giveRight("TM010503");
                     giveRight("TM010502");
                 }
             })
        .add(QStringLiteral("Cancel"),
             [this] {
                 // Only the classic edition asks before discarding; any answer but yes keeps the
                 // edit and its rights.
                 if (platform::isClassic() && host::ShowMsg(QStringLiteral("确定放弃吗？"), 4 + 64,
                                                            QStringLiteral("放弃确认消息框")) != platform::MsgYes)
                     return;
                 CancelPeriodEdit(true);
                 giveRight("TM010503");
                 giveRight("TM010502");
                 giveRight("TM010504");
             })
        .once(QStringLiteral("Seal"), QStringLiteral("TM010505"), [this] { SealCommand(SealAction::Seal); })
        .once(QStringLiteral("UnSeal"), QStringLiteral("TM010506"), [this] { SealCommand(SealAction::Unseal); })
        .add(QStringLiteral("Refresh"),
             [this] {
                 SelectYearNode(m_nodeIndex);
                 focusTree();
             })
        .add(QStringLiteral("Help"), [this] { host::ShowHelpTopic(this, host::state().helpFile, HelpContextID()); });
}

void tbmSetPeriod::AddPeriodYear() {
    // The mode goes first, because SetPeriodYC adds the tree node and fills the rows only in an
    // editing mode.
    IntOpt = PeriodAdding;
    SetPeriodGridEditable();
    enableOnly({"Save", "Cancel"});
    RefreshEnable();
    ShowYearDialog();
    focusTree();
}

// With the grid context set, the dates shown are edited directly. Without it the year as a whole
// is modified, which CanModifyYear must allow and which opens the year dialog. Returns false when
// no edit began, so that the caller can release the right.
bool tbmSetPeriod::ModifyPeriodYear() {
    bool started = false;
    if (m_gridContext) {
        IntOpt = PeriodModifying;
        started = true;
        SetPeriodGridEditable();
        enableOnly({"Save", "Cancel"});
        RefreshEnable();
    } else {
        const QString year = selectedYear();
        // An empty year means that the root is selected.
        if (year.isEmpty())
            return false;
        // Brings the stored position in line with the tree, since saving and cancelling reload the
        // year through it.
        m_nodeIndex = m_tree->SelectedIndex();
        if (!CanModifyYear(year)) {
            focusTree();
            return false;
        }
        IntOpt = PeriodModifying;
        started = true;
        SetPeriodGridEditable();
        // Set before the dialog opens, which is given this screen by reference.
        IntYearCode = year.toInt();
        enableOnly({"Save", "Cancel"});
        RefreshEnable();
        ShowYearDialog();
    }
    focusTree();
    return started;
}

void tbmSetPeriod::ShowYearDialog() {
    tbmSetPeriodYC dialog(*this);
    platform::DialogService::exec(dialog);
    // However the dialog went (its buttons, its close box, Esc), its closing runs once.
    dialog.Form_Unload();
}

void tbmSetPeriod::DeleteCommand() {
    const QString year = selectedYear();
    if (year.isEmpty())
        return;
    const QList<PeriodRow> rows = gridRows();
    // Worked out before the deletion changes the grid. With a single row left, a refused deletion
    // is recorded as one of the year, not of the last period.
    const bool lastPeriod = m_gridContext && rows.size() > 1;
    switch (DeletePeriodOrYear(m_gridContext, year, rows)) {
    case DeleteOutcome::Cancelled:
        break;
    case DeleteOutcome::Refused:
        IntOpt = lastPeriod ? PeriodDeletingLast : PeriodDeletingYear;
        break;
    case DeleteOutcome::PeriodDeleted: {
        IntOpt = PeriodBrowse;
        // Takes off the bottom row instead of reloading. With 12 periods row 12 goes and row 11 is
        // the new last one; if that one is sealed, Delete, Modify and Seal are switched off.
        m_grid->RemoveItem(m_grid->Rows() - 1);
        const int last = m_grid->Rows() - 1;
        if (last >= 1 && m_grid->TextMatrix(last, 3).trimmed() == SealedText()) {
            setButton(QStringLiteral("Delete"), false);
            setButton(QStringLiteral("Modify"), false);
            setButton(QStringLiteral("Seal"), false);
        }
        break;
    }
    case DeleteOutcome::YearDeleted:
        IntOpt = PeriodBrowse;
        // Moves to the node before the deleted year: from position 4 to 3, and from the first year
        // at 2 to the root.
        SelectYearNode(std::max(1, m_nodeIndex - 1));
        break;
    }
    // The focus goes back to where the command came from. After a deleted year that is the tree,
    // because SelectYearNode has cleared the context.
    if (m_gridContext)
        m_grid->setFocus();
    else
        focusTree();
}

SaveOutcome tbmSetPeriod::SaveCommand() {
    // Closes an open cell first, so that its text is part of the rows read below.
    m_grid->EndEdit();
    // Remembered because IntOpt is back to browse before the branches that depend on how the edit
    // began.
    const int mode = IntOpt;
    QString year;
    if (mode == PeriodAdding) {
        // The year being added is the last node: the key r2025 gives 2025.
        year = m_tree->NodeKey(m_tree->NodeCount()).mid(1).trimmed();
        IntYearCode = year.toInt();
    } else {
        year = selectedYear();
    }
    const SaveOutcome outcome = SavePeriods(mode, year, gridRows(), m_datesValid);
    // The year is already there, so the attempt is dropped and the first year in the tree is
    // loaded. NotSaved matches neither branch and leaves mode and grid as they are, so the user
    // can correct the entries.
    if (outcome == SaveOutcome::YearExists) {
        SelectYearNode(2);
    } else if (outcome == SaveOutcome::Saved) {
        IntOpt = PeriodBrowse;
        if (mode == PeriodAdding) {
            BuildYearTree();
            InitYearPeriodGrid(2);
            if (!m_tree->Node(m_nodeIndex))
                m_nodeIndex = 1;
            // IntOpt must be back to browse by now, or the click handler would treat this as a
            // click during an edit and load nothing.
            m_tree->ClickNode(m_nodeIndex);
            enableOnly({"Add", "Refresh"});
        } else {
            ShowYearPeriods(m_nodeIndex);
            enableOnly({"Modify", "Delete", "Refresh"});
        }
        RefreshEnable();
        SetPeriodGridEditable();
        setFocus();
        focusTree();
    }
    return outcome;
}

// Only a completed save counts as success; a year that already exists gives false, just like a
// refused save.
bool tbmSetPeriod::SaveOnUnload() {
    return SaveCommand() == SaveOutcome::Saved;
}

void tbmSetPeriod::CancelPeriodEdit(bool focusScreen) {
    InitYearPeriodGrid(2);
    if (IntOpt == PeriodAdding) {
        // Rebuilding from stored data removes the node added for the unsaved year.
        BuildYearTree();
        enableOnly({"Print", "Preview", "Add", "Refresh"});
        RefreshEnable();
        ShowYearPeriods(1);
        m_nodeIndex = 1;
        m_tree->SelectNode(1);
    } else if (IntOpt == PeriodModifying) {
        // Loads the stored periods again, which discards the typed dates.
        ShowYearPeriods(m_nodeIndex);
        enableOnly({"Print", "Preview", "Modify", "Delete", "Refresh"});
        RefreshEnable();
    }
    // Comes after the branches, which still need to know what kind of edit is being cancelled.
    IntOpt = PeriodBrowse;
    SetPeriodGridEditable();
    if (focusScreen)
        setFocus();
    focusTree();
}

// Cancels in the same way but does not give the screen itself the focus first.
void tbmSetPeriod::SubPCancel() {
    CancelPeriodEdit(false);
}

void tbmSetPeriod::SealCommand(SealAction action) {
    const QString year = selectedYear();
    // Row and year are read up front, and a header row or a missing year ends the command without
    // any change.
    const int row = m_grid->Row();
    if (year.isEmpty() || row < 1 || row >= m_grid->Rows()) {
        focusTree();
        return;
    }
    const QString period = m_grid->TextMatrix(row, 0).trimmed();
    if (action == SealAction::Seal) {
        // The grid is changed only after the period was sealed, and only in this row. Afterwards
        // Seal and UnSeal are both off until a click on a row runs EnableRowCommands again.
        if (SealPeriod(year, period)) {
            m_grid->setTextMatrix(row, 3, SealedText());
            LockPeriodRow(row);
            enableOnly({"Modify", "Delete"});
            RefreshEnable();
        }
    } else if (UnsealPeriod(year, period)) {
        m_grid->setTextMatrix(row, 3, UnsealedText());
        // Reopens the date cells by colour only; the grid takes input once Modify makes it
        // editable.
        UnlockPeriodRow(row);
        enableOnly({"Modify", "Delete", "Refresh"});
        RefreshEnable();
    }
    focusTree();
}

// ---------------------------------------------------------------- helpers

void tbmSetPeriod::enableOnly(const QStringList& keys) {
    TbrMain()->setButtonsEnabled(commandButtons(), false);
    TbrMain()->setButtonsEnabled(keys, true);
}

void tbmSetPeriod::setButton(const QString& key, bool enabled) {
    TbrMain()->setButtonEnabled(key, enabled);
}

// Reads the tree's selection, not m_nodeIndex, and is empty for the root, which callers use as
// their test for no year.
QString tbmSetPeriod::selectedYear() const {
    return m_tree->SelectedKey().mid(1).trimmed();
}

QString tbmSetPeriod::yearBeingEdited() const {
    // While adding, the year comes from IntYearCode; in other modes the tree's selection names it.
    return IntOpt == PeriodAdding ? QString::number(IntYearCode) : selectedYear();
}

// Leaves out the header, so entry 0 is grid row 1. A blank row counts as an entry, while a grid
// with only its header gives an empty list.
QList<PeriodRow> tbmSetPeriod::gridRows() const {
    QList<PeriodRow> rows;
    for (int r = 1; r < m_grid->Rows(); ++r)
        rows.append({m_grid->TextMatrix(r, 0), m_grid->TextMatrix(r, 1), m_grid->TextMatrix(r, 2),
                     m_grid->TextMatrix(r, 3), m_grid->TextMatrix(r, 4)});
    return rows;
}

// Clears m_gridContext as well, so a command that needs the context has to read it before calling
// this.
void tbmSetPeriod::focusTree() {
    m_tree->setFocus();
    // The grid gives up its context when the focus leaves it, also where no focus moves (a
    // window not shown).
    m_gridContext = false;
}

} // namespace korva::calendar
