/*
 * Builds one dialog out of three variants: a MendKind picks a row of window texts, object names
 * and type table, and the rest of the code is shared. The constructor lays out the fields and
 * loads the type list. OK gathers the fields and the opener's days into a MendRequest, passes it
 * to MendBusinessDays and keeps the outcome. The result goes back to the opening workbench through
 * its intReturn, which has to be set before the dialog closes.
 */
#include "tbmMendBusiness.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/IDayResultWindow.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::daily {

namespace {
// Object names, combo names and table names are plain ASCII and read as Latin-1; the captions,
// labels and messages are Chinese and must be read with fromUtf8.
struct Preset {
    const char* form;
    const char* caption;
    const char* combo;
    const char* typeTable;
    const char* labels[3]; // type, reason (empty: none), approver
    const char* loadFailure;
};
// The order of the rows is tied to the index chosen at the end: Leave is 0, Errand is 1, and
// whatever else comes in takes row 2, the vacation texts. A new kind needs both a row and a branch
// there.
const Preset& presetOf(MendKind k) {
    static const Preset presets[] = {
        {"tbmMendLeave",
         "补假条输入界面",
         "CmbMendLeave",
         "hr_tm_LeaveType",
         {"请假类别", "请假原因", "审批人"},
         "请假类别的加载过程中出现错误，请重试！"},
        {"tbmMendOuterWork",
         "补出差输入界面",
         "CmbMendOutWorker",
         "hr_tm_ErrandType",
         {"出差类别", "出差原因", "审批人"},
         "出差类别的加载过程中出现错误，请重试！"},
        {"tbmMendHoliday",
         "补休假输入界面",
         "CmbMendHoliday",
         "hr_tm_VacType",
         {"休假类别", "", "审批人"},
         "休假类别的加载过程中出现错误，请重试！"},
    };
    return presets[k == MendKind::Leave ? 0 : k == MendKind::Errand ? 1 : 2];
}
} // namespace

tbmMendBusiness::tbmMendBusiness(MendKind kind, QWidget* parent) : QDialog(parent), m_kind(kind) {
    const Preset& p = presetOf(kind);
    setObjectName(QLatin1String(p.form));
    setWindowTitle(QString::fromUtf8(p.caption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CmbType = new QComboBox(this);
    CmbType->setObjectName(QLatin1String(p.combo));
    CmbType->setMinimumWidth(host::twips(3000));
    form->addRow(QString::fromUtf8(p.labels[0]), CmbType);
    // An empty label means the dialog has no reason field. EdtReason then stays null, which
    // OKButton_Click tests before reading it.
    if (*p.labels[1]) {
        EdtReason = new QLineEdit(this);
        EdtReason->setObjectName(QStringLiteral("EdtReason"));
        form->addRow(QString::fromUtf8(p.labels[1]), EdtReason);
    }
    EdtApprover = new QLineEdit(this);
    EdtApprover->setObjectName(QStringLiteral("EdtApprover"));
    form->addRow(QString::fromUtf8(p.labels[2]), EdtApprover);
    EdtMark = new QLineEdit(this);
    EdtMark->setObjectName(QStringLiteral("EdtMark"));
    form->addRow(QStringLiteral("备注"), EdtMark);
    v->addLayout(form);
    host::AddOkCancelRow(this, v, OKButton, CancelButton, QStringLiteral("OKButton"),
                         QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, &tbmMendBusiness::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &tbmMendBusiness::CancelButton_Click);
    LoadTypes();
}

void tbmMendBusiness::LoadTypes() {
    const Preset& p = presetOf(m_kind);
    try {
        // A table name cannot be a bound parameter, so it is put into the text; it comes from the
        // fixed presets and not from input.
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral("SELECT vName, cCode FROM %1 ORDER BY cCode").arg(QLatin1String(p.typeTable)));
        // With no types stored the list is left as it was, and OK then sends an empty type.
        if (rs.isEmpty())
            return;
        CmbType->clear();
        // A row with name 事假 and code 01 becomes "事假(01)"; OKButton_Click reads the part in
        // parentheses back, so both must keep this form.
        for (int i = 0; i < rs.RecordCount(); ++i)
            CmbType->addItem(rs.at(i, 0).toString().trimmed() + QLatin1Char('(') +
                             rs.at(i, 1).toString().trimmed() + QLatin1Char(')'));
        CmbType->setCurrentIndex(0);
    } catch (const platform::DbError&) {
        ShowInfo(QString::fromUtf8(p.loadFailure));
    }
}

void tbmMendBusiness::OKButton_Click() {
    MendRequest r;
    r.kind = m_kind;
    r.days = days;
    r.type = host::GetTextInParens(CmbType->currentText()).trimmed();
    r.reason = EdtReason ? EdtReason->text() : QString();
    r.approver = EdtApprover->text();
    r.remark = EdtMark->text();
    {
        // The inner block ends the wait before a message box can open.
        const host::ClerkWait waiting(this);
        m_outcome = MendBusinessDays(host::sessionConnection(), r);
    }
    if (!m_outcome.ok) {
        ShowInfo(m_outcome.message);
        return; // open, with what was typed
    }
    // A write that succeeded can still have a text for the clerk; it is shown and the dialog
    // closes all the same.
    if (const QString missing = MendMissingText(m_outcome); !missing.isEmpty())
        ShowInfo(missing);
    // 100 is reported when at least one record was written, so a run that wrote none gives 0, like
    // a cancel.
    if (window)
        window->intReturn = m_outcome.written.empty() ? 0 : 100;
    accept();
}

void tbmMendBusiness::CancelButton_Click() {
    if (window)
        window->intReturn = 0;
    reject();
}

void tbmMendBusiness::keyPressEvent(QKeyEvent* e) {
    // Enter in a field confirms only through the default button; Escape cancels.
    if (e->key() == Qt::Key_Escape) {
        // QDialog's own handling of Escape would call reject() directly and skip the reset of
        // intReturn.
        CancelButton_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace korva::daily
