/*
 * Lists the formulas of both result tables and runs adding, changing and deleting them. m_rows
 * holds the loaded rows and the grid shows them below its header, so grid row r is m_rows[r - 1].
 * The constructor settles the mode: in the classic edition m_fields exists and classicCommand
 * edits in place, with IntOpt at 0 for browsing, 1 for adding and 2 for modifying. Otherwise
 * m_fields is null and a modal tbmFormulaEdit does the editing. After a change the list is loaded
 * again and a row is selected.
 */
#include "tbmFormula.h"
#include "basFormula.h"
#include "tbmCorrespondingFields.h"
#include "tbmFormulaEdit.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QFrame>
#include <QLayout>

using namespace korva::platform;
using korva::host::ShowInfo;

namespace korva::monthly {

namespace {
const QString kFormulaTitle = QStringLiteral("计算公式");
const QColor kHeader(198, 224, 255);

// Keys and portal names are plain ASCII, so Latin-1 is enough for them; captions and tips hold
// Chinese text and need UTF-8.
host::ButtonDef button(const char* key, const char* caption, const char* tip, const char* group,
                       const char* portalKey) {
    host::ButtonDef d;
    d.key = QString::fromLatin1(key);
    d.caption = QString::fromUtf8(caption);
    d.toolTip = QString::fromUtf8(tip);
    d.portalGroup = QString::fromLatin1(group);
    d.portalKey = QString::fromLatin1(portalKey);
    return d;
}

// Registers the form during static initialisation. kFormulaTitle must stay above it, because
// objects at namespace scope in one source file are built in order of declaration.
const host::FormRegistrar kRegistrar(QStringLiteral("tbmFormula"), kFormulaTitle, [] { return new tbmFormula; });
} // namespace

// The classic panel has to be created before setupCommands, which chooses its command set by
// m_fields, and before the first showSelectedRow, which fills it.
tbmFormula::tbmFormula(QWidget* parent) : host::ListFormFrame(parent), m_grid(new DravikGrid(FraContainer())) {
    setObjectName(QStringLiteral("tbmFormula"));
    m_grid->setObjectName(QStringLiteral("spgFields"));
    FraContainer()->layout()->addWidget(m_grid);
    FraLeft()->hide();

    host::FrameSetup s;
    s.caption = kFormulaTitle;
    auto separator = [](const char* key) { return host::ButtonDef::separatorKey(QString::fromLatin1(key)); };
    s.buttons = {button("Correspond", "对应", "对应", "IDEAL", "corresponding"),
                 separator("BtnSep1"),
                 button("Add", "增加", "增加 F5", "IEDIT", "add"),
                 button("Modify", "修改", "修改F8", "IEDIT", "modify"),
                 button("Delete", "删除", "删除 Del", "IEDIT", "Delete"),
                 separator("BtnSep2"),
                 button("Refresh", "刷新", "刷新 Ctrl+H", "iAssistant", "refresh"),
                 separator("BtnSep4"),
                 host::ButtonDef::standard(QStringLiteral("Help"))};
    s.unloadRights = {QStringLiteral("TM011101")};
    // Position 6 is Refresh, since Correspond, BtnSep1, Add, Modify, Delete and BtnSep2 take 0 to
    // 5; Save, Cancel and BtnSep3 therefore land just before it. A button added or removed ahead
    // of Refresh shifts this number.
    if (isClassic()) {
        // The editor's fields sit below the list; Save and Cancel end an edit in place.
        s.buttons.insert(s.buttons.begin() + 6, {host::ButtonDef::standard(QStringLiteral("Save")),
                                                 host::ButtonDef::standard(QStringLiteral("Cancel")),
                                                 separator("BtnSep3")});
        s.disabledButtons = {QStringLiteral("Save"), QStringLiteral("Cancel")};
        s.unloadRights = {QStringLiteral("TM011101"), QStringLiteral("TM011102"), QStringLiteral("TM011103")};
        s.askSaveOnUnload = true;
        // Mode 0 means no edit is open; classicCommand later starts one through beginAdd or
        // beginModify.
        m_fields = new tbmFormulaEdit(0, FormulaRow{}, FraContainer());
        m_fields->setEmbedded();
        FraContainer()->layout()->addWidget(m_fields);
        connect(m_grid, &DravikGrid::RowColChange, this, [this] { showSelectedRow(); });
        connect(m_grid, &DravikGrid::Click, this, [this] { showSelectedRow(); });
    }
    s.helpContextId = 40000111;
    s.panes.leftWidth = 0;
    s.panes.leftMin = 0;
    LoadFrame(s);
    setupCommands();
    m_grid->setSelectionColors(QColor(70, 102, 159), QColor(70, 102, 159));
    InitFormulaGrid();
    ShowFormulaList();
    m_grid->setRow(hasDataRow() ? 1 : 0);
    showSelectedRow();
    host::CenterForm(this);
    strTableName.clear();
}

// Mirrors the selected row in the classic panel. It does nothing during an edit, so a grid signal
// cannot overwrite what is being typed. Row 0 or a row past m_rows shows an empty FormulaRow.
void tbmFormula::showSelectedRow() {
    if (!m_fields || IntOpt != 0)
        return;
    const int r = m_grid->Row();
    m_fields->showRow(r >= 1 && r <= static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(r - 1)]
                                                                     : FormulaRow{});
}

// With no edit open, classicSave answers true straight away, so there is nothing to hold up the
// unload.
bool tbmFormula::SaveOnUnload() { return classicSave(); }

// Ends an edit after either a save or a cancel: gives back the right that Add or Modify took and
// returns the controls to browsing.
void tbmFormula::classicBrowse() {
    if (!m_editRight.isEmpty())
        host::CheckRight(m_editRight, 0);
    m_editRight.clear();
    // Must come before showSelectedRow below, which returns early while IntOpt is not 0.
    IntOpt = 0;
    m_fields->endEdit();
    m_grid->setEnabled(true);
    for (const char* key : {"Correspond", "Add", "Modify", "Delete", "Refresh"})
        TbrMain()->setButtonEnabled(QString::fromLatin1(key), true);
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, false);
    showSelectedRow();
}

// Returns false only when SaveFormula fails; the edit, its right and the Save and Cancel buttons
// then stay as they are.
bool tbmFormula::classicSave() {
    if (IntOpt == 0)
        return true;
    if (!m_fields->SaveFormula())
        return false;
    // Read before classicBrowse, which puts the previously selected row back into the panel. The
    // code is needed afterwards to find the saved formula in the reloaded list.
    strCode = m_fields->strCode;
    classicBrowse();
    ShowFormulaList();
    selectCode(strCode);
    showSelectedRow();
    focusGrid();
    return true;
}

// Handles the commands that edit in place. Add and Modify only open the edit and leave it to a
// later Save or Cancel, while Delete takes and returns its right within one call.
void tbmFormula::classicCommand(const QString& k) {
    if (k == QLatin1String("add") || k == QLatin1String("modify")) {
        const bool add = k == QLatin1String("add");
        if (!add && (!hasDataRow() || m_grid->Row() < 1)) {
            ShowInfo(QStringLiteral("请选择需要修改的数据！"));
            return;
        }
        const QString right = add ? QStringLiteral("TM011102") : QStringLiteral("TM011103");
        if (!host::CheckRight(right, -1))
            return;
        // The right stays taken until the save or the cancel.
        m_editRight = right;
        // Set before the panel is opened, so that from here on showSelectedRow leaves the panel
        // alone.
        IntOpt = add ? 1 : 2;
        m_grid->setEnabled(false);
        for (const char* key : {"Correspond", "Add", "Modify", "Delete", "Refresh"})
            TbrMain()->setButtonEnabled(QString::fromLatin1(key), false);
        TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, true);
        if (add)
            m_fields->beginAdd();
        else
            m_fields->beginModify(m_rows.at(static_cast<size_t>(m_grid->Row() - 1)));
    } else if (k == QLatin1String("save")) {
        classicSave();
    } else if (k == QLatin1String("cancel")) {
        classicBrowse(); // nothing designed during the edit was written
        focusGrid();
    } else if (k == QLatin1String("delete")) {
        if (!hasDataRow() || m_grid->Row() < 1) {
            ShowInfo(QStringLiteral("请选择需要删除的数据！"));
            return;
        }
        if (!host::CheckRight(QStringLiteral("TM011104"), -1))
            return;
        const int row = m_grid->Row();
        if (host::ShowMsg(QStringLiteral("确定要删除选定的公式吗？"), 36, QStringLiteral("删除确认消息框")) == MsgYes) {
            if (!m_grid->TextMatrix(row, 6).trimmed().isEmpty())
                ShowInfo(QStringLiteral("已经启用的公式不能被删除！"));
            else if (DeleteFormulaWithText(m_grid->TextMatrix(row, 0).trimmed(), m_fields->txtFormulaID().trimmed()))
                RefreshFormulaList();
        }
        // Reached whether the deletion was confirmed, declined, refused or failed, so the right
        // taken above is returned on each of these paths.
        host::CheckRight(QStringLiteral("TM011104"), 0);
        showSelectedRow();
        focusGrid();
    }
}

bool tbmFormula::hasDataRow() const { return m_grid->Rows() > 1; }

void tbmFormula::focusGrid() {
    if (hasDataRow())
        m_grid->setFocus();
}

// Cuts the grid back to its header row. Columns 0, 7, 8 and 9 have width 0 and carry the formula
// code, table code, field code and formula id, which are read by column number elsewhere.
void tbmFormula::InitFormulaGrid() {
    m_grid->setCols(10);
    m_grid->setFixedRows(1);
    m_grid->setRows(1);
    const char* headers[] = {"", "表名", "字段名", "公式名", "公式内容", "计算顺序", "启用", "", "", ""};
    const int widths[] = {0, 1000, 1000, 1000, 4000, 800, 450, 0, 0, 0};
    for (int c = 0; c < 10; ++c) {
        m_grid->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        m_grid->setColWidth(c, widths[c]);
        m_grid->setCellBackColor(0, c, kHeader);
    }
}

// Reloads m_rows and the grid together, without choosing a row; callers do that afterwards. When
// the query fails, both keep their present content.
void tbmFormula::ShowFormulaList() {
    try {
        m_rows = LoadFormulaRows(host::sessionConnection());
    } catch (const DbError&) {
        ShowInfo(QStringLiteral("创建列表的过程中出现错误"));
        return;
    }
    m_grid->setRows(static_cast<int>(m_rows.size()) + 1);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const FormulaRow& r = m_rows[i];
        const int row = static_cast<int>(i) + 1;
        // The order must match the headers in InitFormulaGrid. Name and content get a leading
        // space for display, so compare them trimmed. Column 6 is Y or empty, and the delete
        // commands take any text there as in use.
        const QString cells[] = {r.code,       r.tableName, r.fieldName,  QStringLiteral(" ") + r.name,
                                 QStringLiteral(" ") + r.content, r.order, r.used ? QStringLiteral("Y") : QString(),
                                 r.tableCode, r.fieldCode, r.formulaId};
        for (int c = 0; c < 10; ++c)
            m_grid->setTextMatrix(row, c, cells[c]);
        // A formula whose target field is missing stays in the list, with its field name in red.
        if (r.fieldMissing)
            m_grid->setCellForeColor(row, 2, QColor(Qt::red));
    }
}

// Does not fill the classic panel; callers that need it run showSelectedRow afterwards.
void tbmFormula::RefreshFormulaList() {
    InitFormulaGrid();
    ShowFormulaList();
    m_grid->setRow(hasDataRow() ? 1 : 0);
    focusGrid();
}

// Selects the row with this code. An empty or unknown code falls back to the first data row, or to
// the header row 0 when the list is empty.
void tbmFormula::selectCode(const QString& code) {
    int target = hasDataRow() ? 1 : 0;
    for (int r = 1; r < m_grid->Rows(); ++r)
        if (m_grid->TextMatrix(r, 0).trimmed() == code) {
            target = r;
            break;
        }
    m_grid->setRow(target);
}

// Binds the toolbar keys to their handlers. Correspond, Refresh and Help are the same in both
// modes; the editing commands differ in who handles the right.
void tbmFormula::setupCommands() {
    host::CommandTable& table = commands();
    table.add(QStringLiteral("Correspond"), [this] { CorrespondClick(); })
        .add(QStringLiteral("Refresh"),
             [this] {
                 RefreshFormulaList();
                 showSelectedRow();
             })
        .add(QStringLiteral("Help"), [this] { host::ShowHelpTopic(this, host::state().helpFile, HelpContextID()); });
    // Capturing the const char* by value is enough in this branch, since the keys are string
    // literals and live as long as the program.
    if (m_fields) {
        // The classic screen edits in place: its commands take and give their rights themselves.
        for (const char* key : {"add", "modify", "delete", "save", "cancel"})
            table.add(QString::fromLatin1(key), [this, key] { classicCommand(QString::fromLatin1(key)); });
        return;
    }
    // The editor dialog is modal: its right is given back when it closes.
    table.once(QStringLiteral("Add"), QStringLiteral("TM011102"), [this] { AddFormulaClick(); })
        .once(QStringLiteral("Modify"), QStringLiteral("TM011103"), [this] { ModifyFormulaClick(); })
        .once(QStringLiteral("Delete"), QStringLiteral("TM011104"), [this] { DeleteFormulaClick(); });
}

// The dialog result is not looked at: a code in the editor means a formula was added, and that one
// is selected. With no code, strCode keeps its earlier value and the earlier formula is selected
// again.
void tbmFormula::AddFormulaClick() {
    strTableName.clear();
    tbmFormulaEdit editor(1, FormulaRow{}, this);
    DialogService::exec(editor);
    if (!editor.strCode.isEmpty())
        strCode = editor.strCode;
    ShowFormulaList();
    selectCode(strCode);
    focusGrid();
}

void tbmFormula::ModifyFormulaClick() {
    if (!hasDataRow() || m_grid->Row() < 1) {
        ShowInfo(QStringLiteral("请选择需要修改的数据！"));
        return;
    }
    // A copy, so the row handed to the editor does not depend on m_rows, which ShowFormulaList
    // replaces.
    const FormulaRow row = m_rows.at(static_cast<size_t>(m_grid->Row() - 1));
    strTableName = row.tableName;
    tbmFormulaEdit editor(2, row, this);
    if (DialogService::exec(editor) == QDialog::Accepted)
        strCode = editor.strCode;
    ShowFormulaList();
    selectCode(strCode);
    focusGrid();
}

// Deletes the selected formula after a confirmation, unless it is marked as in use. The right is
// handled by the once entry in setupCommands, so the early returns need not give it back.
void tbmFormula::DeleteFormulaClick() {
    if (!hasDataRow() || m_grid->Row() < 1) {
        ShowInfo(QStringLiteral("请选择需要删除的数据！"));
        return;
    }
    const int row = m_grid->Row();
    if (host::ShowMsg(QStringLiteral("确定要删除选定的公式吗？"), 292, host::AppTitle()) != MsgYes) {
        focusGrid();
        return;
    }
    if (!m_grid->TextMatrix(row, 6).trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("已经启用的公式不能被删除！"));
        focusGrid();
        return;
    }
    // Column 0 is the formula code and column 9 the formula id, so row and text go together. On
    // failure the list and the selection stay as they are.
    if (DeleteFormulaWithText(m_grid->TextMatrix(row, 0).trimmed(), m_grid->TextMatrix(row, 9).trimmed())) {
        InitFormulaGrid();
        ShowFormulaList();
        m_grid->setRow(hasDataRow() ? 1 : 0);
    }
    focusGrid();
}

// Holds its own right for as long as the dialog runs; the right to modify a correspondence is a
// separate one, taken inside the dialog.
void tbmFormula::CorrespondClick() {
    if (!host::CheckRight(QStringLiteral("TM01110501"), -1))
        return;
    setEnabled(false);
    {
        // The inner block destroys the dialog before this window is enabled again, so a modify
        // right it still held is returned before TM01110501.
        tbmCorrespondingFields editor(this);
        DialogService::exec(editor);
    }
    setEnabled(true);
    host::CheckRight(QStringLiteral("TM01110501"), 0);
    focusGrid();
}

} // namespace korva::monthly
