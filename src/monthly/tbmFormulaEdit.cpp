/*
 * Edits one formula row, either as a dialog of its own or embedded in a list. IntOpt holds the
 * mode (0 browsing, 1 add, 2 modify) and decides which boxes open, whether SaveFormula inserts or
 * updates, and whether closing asks first. A text made in the designer waits in m_pendingText with
 * m_designed set until SaveFormula writes it together with the row. The members that identify the
 * stored formula, strCode and m_formulaId, change after a save only once the commit has gone
 * through, so a failed save can be tried again from the same state.
 */
#include "tbmFormulaEdit.h"
#include "basFormula.h"
#include "host/ClerkWrite.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/FormulaEngine.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace korva::platform;

namespace korva::monthly {

tbmFormulaEdit::tbmFormulaEdit(int intOpt, const FormulaRow& row, QWidget* parent)
    : QDialog(parent), IntOpt(intOpt), m_table(new QComboBox(this)), m_field(new QComboBox(this)),
      m_name(new QLineEdit(this)), m_content(new QLineEdit(this)), m_order(new QLineEdit(this)),
      m_used(new QCheckBox(QStringLiteral("启用公式"), this)), m_designButton(new QPushButton(QStringLiteral("…"), this)) {
    setObjectName(QStringLiteral("tbmFormulaEdit"));
    setWindowTitle(QStringLiteral("计算公式"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_table->setObjectName(QStringLiteral("CmbTable"));
    m_field->setObjectName(QStringLiteral("CmbField"));
    m_name->setObjectName(QStringLiteral("EdtName"));
    m_name->setMaxLength(40);
    m_content->setObjectName(QStringLiteral("EdtContent"));
    m_content->setReadOnly(true); // the text comes from the designer; typed text would never be stored
    m_order->setObjectName(QStringLiteral("EdtComputeOrder"));
    m_used->setObjectName(QStringLiteral("ChkUsed"));
    m_designButton->setObjectName(QStringLiteral("CmdFormula"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("表名"), m_table);
    form->addRow(QStringLiteral("字段名"), m_field);
    form->addRow(QStringLiteral("公式名"), m_name);
    auto* content = new QHBoxLayout;
    content->addWidget(m_content, 1);
    content->addWidget(m_designButton);
    form->addRow(QStringLiteral("公式内容"), content);
    form->addRow(QStringLiteral("计算顺序"), m_order);
    form->addRow(QString(), m_used);
    auto* ok = m_ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    auto* cancel = m_cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &tbmFormulaEdit::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &tbmFormulaEdit::cmdCancel_Click);
    connect(m_designButton, &QPushButton::clicked, this, &tbmFormulaEdit::CmdFormula_Click);

    // Filled before the change handler is connected: the first addItem moves the current index
    // from -1 to 0, which would otherwise already read that table's fields.
    FillTableCombo();
    connect(m_table, &QComboBox::currentIndexChanged, this, [this] { CmbTable_Change(); });
    if (IntOpt == 1) {
        m_table->setCurrentIndex(-1);
        m_used->setChecked(true);
    } else if (IntOpt == 2) {
        LoadFormulaToEdit(row);
    }
    // Only an add may choose the target. In a modify the table and field stay locked to what
    // LoadFormulaToEdit has set.
    m_table->setEnabled(IntOpt == 1);
    m_field->setEnabled(IntOpt == 1);
    host::CenterForm(this);
}

void tbmFormulaEdit::FillTableCombo() {
    m_table->clear();
    try {
        Connection& conn = host::sessionConnection();
        // The order is a contract: index 0 is the day table and index 1 the month table, and
        // tableCode, context and LoadFormulaToEdit all go by the index.
        for (const char* code : {"hr_tm_dayresult", "hr_tm_monthresult"}) {
            const QVariant name =
                conn.scalar(QStringLiteral("SELECT vtablename FROM hr_sys_setdict WHERE lower(ctablecode) = ?"),
                            {QString::fromLatin1(code)});
            // A null name falls back to the table code, so the entry still has a caption. The code
            // always travels as item data, whatever the caption says.
            m_table->addItem(name.isNull() ? QString::fromLatin1(code) : name.toString().trimmed(),
                             QString::fromLatin1(code));
        }
    } catch (const DbError&) {
    }
}

QString tbmFormulaEdit::tableCode() const {
    // Every index but 0 gives the month code, also -1 for no choice, so the answer means something
    // only once a table is chosen. The same holds for context().
    return m_table->currentIndex() == 0 ? QString::fromLatin1(kDayTableCode) : QString::fromLatin1(kMonthTableCode);
}

QString tbmFormulaEdit::context() const {
    return QString::fromLatin1(m_table->currentIndex() == 0 ? formula::kDayContext : formula::kMonthContext);
}

// Refills the field list for the chosen table. It runs from the combo's signal and also directly
// from LoadFormulaToEdit, so a second call for the same table returns early and keeps the field
// already selected.
void tbmFormulaEdit::CmbTable_Change() {
    if (m_table->currentIndex() < 0) {
        m_field->clear();
        m_loadedTable.clear();
        return;
    }
    const QString table = m_table->currentData().toString();
    if (table == m_loadedTable && m_field->count() > 0)
        return;
    // Remembered before the read. If the read throws, the field list is still empty, and the count
    // test above lets the next call try again.
    m_loadedTable = table;
    m_field->clear();
    try {
        for (const ItemChoice& it : NumericItems(host::sessionConnection(), table))
            m_field->addItem(it.caption, it.code);
        // The first addItem has selected a field by itself; -1 takes that back so the clerk has to
        // choose one.
        m_field->setCurrentIndex(-1);
    } catch (const DbError&) {
        host::ShowInfo(QStringLiteral("初始化下拉框过程出现错误！"));
    }
}

void tbmFormulaEdit::LoadFormulaToEdit(const FormulaRow& row) {
    // Any table code other than the day table's, compared without regard to case, is shown as the
    // month table.
    const bool day = row.tableCode.compare(QLatin1String(kDayTableCode), Qt::CaseInsensitive) == 0;
    m_table->setCurrentIndex(day ? 0 : 1);
    // Called directly because setCurrentIndex sends no signal when the index stays the same. A day
    // formula opened for modify is such a case: FillTableCombo has already left the combo at 0, so
    // the field list would stay empty.
    CmbTable_Change();
    // The field by its code: captions may occur twice. A field gone from the list shows by code.
    int at = m_field->findData(row.fieldCode, Qt::UserRole, Qt::MatchFixedString);
    if (at < 0) {
        m_field->addItem(row.fieldName, row.fieldCode);
        at = m_field->count() - 1;
    }
    m_field->setCurrentIndex(at);
    m_name->setText(row.name.trimmed());
    m_content->setText(row.content);
    m_order->setText(row.order);
    m_used->setChecked(row.used);
    m_formulaId = row.formulaId;
    strCode = row.code;
}

// setWindowFlags hides a widget whose flags it changes, so the owner has to show the editor
// afterwards. With OK and Cancel hidden, the owner also has to call SaveFormula and endEdit.
void tbmFormulaEdit::setEmbedded() {
    setWindowFlags(Qt::Widget);
    m_ok->hide();
    m_cancel->hide();
    setFieldsEnabled(false);
}

void tbmFormulaEdit::setFieldsEnabled(bool enabled) {
    // The casts give the braced list one element type, without which the range loop does not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_name),
                       static_cast<QWidget*>(m_content), static_cast<QWidget*>(m_order), static_cast<QWidget*>(m_used),
                       static_cast<QWidget*>(m_designButton)})
        w->setEnabled(enabled);
}

// Ends whatever edit was running and drops a designed text that was not saved. A row with an empty
// code stands for no row and blanks every box; setting the table to -1 clears the field list
// through CmbTable_Change.
void tbmFormulaEdit::showRow(const FormulaRow& row) {
    IntOpt = 0;
    m_designed = false;
    if (row.code.isEmpty()) {
        m_table->setCurrentIndex(-1);
        m_name->clear();
        m_content->clear();
        m_order->clear();
        m_used->setChecked(false);
        m_formulaId.clear();
        strCode.clear();
    } else {
        LoadFormulaToEdit(row);
    }
    setFieldsEnabled(false);
}

void tbmFormulaEdit::beginAdd() {
    showRow(FormulaRow{});
    // Set after showRow, which puts IntOpt back to 0. The same order is needed in beginModify.
    IntOpt = 1;
    m_used->setChecked(true);
    setFieldsEnabled(true);
    m_table->setFocus();
}

void tbmFormulaEdit::beginModify(const FormulaRow& row) {
    showRow(row);
    IntOpt = 2;
    setFieldsEnabled(true);
    // Locked again after setFieldsEnabled has opened every box, since a modify may not move the
    // formula to another field.
    m_table->setEnabled(false);
    m_field->setEnabled(false);
    m_name->setFocus();
}

void tbmFormulaEdit::endEdit() {
    IntOpt = 0;
    m_designed = false;
    setFieldsEnabled(false);
}

// Finds the control by the object name set in the constructor. A name that matches no child does
// nothing, so renaming a control there quietly loses the jump to it.
void tbmFormulaEdit::focus(const QString& control) {
    if (QWidget* w = findChild<QWidget*>(control))
        w->setFocus();
}

void tbmFormulaEdit::CmdFormula_Click() {
    if (m_table->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("请选择需要设定公式的字段所在的表！"));
        m_table->setFocus();
        return;
    }
    if (m_field->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("请选择需要设定公式的字段！"));
        m_field->setFocus();
        return;
    }
    try {
        Connection& conn = host::sessionConnection();
        const QString table = m_table->currentData().toString();
        const QString field = m_field->currentData().toString();
        // The designer is told its target as table and field code joined by a dot: hr_tm_dayresult
        // and a field f1 give hr_tm_dayresult.f1.
        const QString target = field.isEmpty() ? table : table + QLatin1Char('.') + field;
        clsFormulaDesigner designer;
        if (!designer.Init(conn, context()))
            throw DbError(designer.lastError());
        // Start from what this dialog designed last, else from the stored text.
        const QString start = m_designed ? m_pendingText : designer.FormulaText(m_formulaId);
        // Leaving the designer without a result keeps the earlier pending text and the shown
        // content as they were.
        if (!designer.EditText(target, start, this))
            return;
        m_pendingText = designer.storedText();
        m_designed = true;
        // The box has a single line, so each line feed (10) and carriage return (13) becomes a
        // space; a pair of both gives two spaces. Only the display changes, the pending text keeps
        // its breaks.
        m_content->setText(designer.displayText().replace(QChar(10), QChar(u' ')).replace(QChar(13), QChar(u' ')));
    } catch (const DbError& e) {
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("公式编辑过程中发生错误，请重试！")));
    }
}

// Checks the boxes and writes the formula in one transaction. False means nothing was committed
// and the edit goes on; IntOpt is left to the caller to reset after true.
bool tbmFormulaEdit::SaveFormula() {
    try {
        Connection& conn = host::sessionConnection();
        FormulaEditInput in;
        in.tableIndex = m_table->currentIndex();
        in.fieldCode = m_field->currentIndex() < 0 ? QString() : m_field->currentData().toString();
        in.name = m_name->text();
        in.content = m_content->text();
        in.computeOrder = m_order->text();
        in.ownCode = IntOpt == 1 ? QString() : strCode;
        // The name and the order are tested free, and the formula written, under the lock every
        // writer of them takes; its messages show after it.
        const host::BoxesAfterWrite boxes;
        const host::ClerkWait waiting(this);
        // Declared last of the three guards and therefore destroyed first: on an early return the
        // uncommitted transaction ends before the wait does and before the held messages show.
        TransactionGuard tx(conn);
        platform::lockForWriter(conn, QLatin1String(platform::kCodesLock));
        int order = 0;
        // Step 0 means passed. The check also hands back the compute order as a number, which is
        // what gets stored instead of the box's text.
        const FormulaEditCheck check = CheckFormulaEdit(conn, in, &order);
        if (check.step != 0) {
            host::ShowInfo(check.message);
            if (check.clearBox)
                if (auto* box = findChild<QLineEdit*>(check.focus))
                    box->clear();
            focus(check.focus);
            return false;
        }
        FormulaValues v{tableCode(), in.fieldCode, in.name.trimmed(), order, m_used->isChecked(), m_formulaId};
        // The designed text and the formula row are one write.
        if (m_designed) {
            // A copy, because saveText may change the id it is given. m_formulaId takes the new
            // one only after the commit.
            QString sid = m_formulaId;
            QString error;
            if (!formula::saveText(conn, sid, context(), tableCode().toLower() + QLatin1Char('.') + in.fieldCode,
                                   m_pendingText, &error))
                throw DbError(error, {}, platform::lastStatementErrorCode());
            v.formulaId = sid;
        }
        QString code = strCode;
        const bool stored = IntOpt == 1 ? AddFormula(v, code) : UpdateFormula(strCode, v);
        // A formula row not stored has said why.
        if (!stored)
            return false;
        if (!tx.commit()) {
            host::ShowInfo(QStringLiteral("保存没有成功，请重试！"));
            return false;
        }
        // From here the write is certain. Any failure above leaves m_designed set, so the next try
        // writes the designed text again.
        m_formulaId = v.formulaId;
        strCode = code;
        m_designed = false;
        return true;
    } catch (const DbError& e) {
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("保存按钮的响应过程中发生错误，请重试！")));
        return false;
    }
}

void tbmFormulaEdit::cmdOk_Click() {
    if (!SaveFormula())
        return;
    IntOpt = 0;
    m_closing = true;
    accept();
}

void tbmFormulaEdit::cmdCancel_Click() {
    // Nothing designed here was written: the store keeps the text it had.
    IntOpt = 0;
    // Set before the dialog ends, so that a close event reaching closeEvent is accepted without a
    // question.
    m_closing = true;
    reject();
}

void tbmFormulaEdit::closeEvent(QCloseEvent* e) {
    if (m_closing || IntOpt == 0) {
        e->accept();
        return;
    }
    // Answer 6 saves and then closes, 7 and 100 close without saving, and anything else keeps the
    // editor open.
    const int answer = host::AskSaveChanges(IntOpt);
    if (answer == 6) {
        if (!SaveFormula()) {
            // The save has failed and said why, so the window stays with what was typed.
            e->ignore();
            return;
        }
        IntOpt = 0;
        // This way out does not pass through accept(), so the result has to be set by hand for the
        // opener to see a saved formula.
        setResult(QDialog::Accepted);
        e->accept();
        return;
    }
    if (answer == 7 || answer == 100) {
        IntOpt = 0;
        setResult(QDialog::Rejected);
        e->accept();
        return;
    }
    e->ignore();
}

} // namespace korva::monthly
