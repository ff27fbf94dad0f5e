/*
 * Modal-style form that turns picked late departures into overtime records. The constructor builds
 * the fields and fills the type list, preselecting a type from the first pick. On OK, the type
 * code is cut back out of the list text and sent with the picks and typed texts to
 * ConvertDelaysToOvertime. Success reloads the owner window's overtime and delay lists before the
 * dialog accepts; failure leaves it open with its input intact.
 */
#include "tbmDelayToOT.h"
#include "host/ClerkWrite.h"
#include "host/IDayResultWindow.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QComboBox>
#include <QDebug>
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
const QString kDelayToOTCaption = QStringLiteral("延时下班转加班输入界面");
constexpr int kDelayToOTHelpContext = 40000204;
} // namespace

// The picks are moved in and belong to the dialog, while the window is only referred to and must
// outlive it, because CmdOK_Click calls back into it.
tbmDelayToOT::tbmDelayToOT(host::IDayResultWindow& window, std::vector<DelayPick> picks, QWidget* parent)
    : QDialog(parent), m_window(window), m_picks(std::move(picks)) {
    setObjectName(QStringLiteral("tbmDelayToOT"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kDelayToOTCaption);
    setProperty("HelpContextID", kDelayToOTHelpContext);
    auto* v = new QVBoxLayout(this);
    auto* caption = new QLabel(kDelayToOTCaption, this);
    caption->setObjectName(QStringLiteral("QVFrmCaption1"));
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(caption);
    auto* form = new QFormLayout;
    CmbClass = new QComboBox(this);
    CmbClass->setObjectName(QStringLiteral("CmbClass"));
    CmbClass->setMinimumWidth(220);
    EdtCause = new QLineEdit(this);
    EdtCause->setObjectName(QStringLiteral("EdtCause"));
    // CmdOK_Click copies the texts as they stand, so these maximum lengths are the only length
    // limits the dialog applies.
    EdtCause->setMaxLength(200);
    EdtApprover = new QLineEdit(this);
    EdtApprover->setObjectName(QStringLiteral("EdtApprover"));
    EdtApprover->setMaxLength(40);
    EdtRemark = new QLineEdit(this);
    EdtRemark->setObjectName(QStringLiteral("EdtRemark"));
    EdtRemark->setMaxLength(200);
    form->addRow(QStringLiteral("加班类别"), CmbClass);
    form->addRow(QStringLiteral("加班原因"), EdtCause);
    form->addRow(QStringLiteral("审批人"), EdtApprover);
    form->addRow(QStringLiteral("备注"), EdtRemark);
    v->addLayout(form);
    host::AddOkCancelRow(this, v, CmdOK, CmdCancel, QStringLiteral("CmdOK"), QStringLiteral("CmdCancel"),
                         false);
    connect(CmdOK, &QPushButton::clicked, this, &tbmDelayToOT::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Needs CmbClass to exist already, since it fills and selects in that box.
    LoadOverTimeTypes();
    host::CenterForm(this);
}

// Each item reads "name(code)", and that form is a contract: both the preselection here and
// CmdOK_Click get the code back from the parentheses. With no rows or a failed query the box stays
// empty, its index stays -1, and OK refuses to go on.
void tbmDelayToOT::LoadOverTimeTypes() {
    platform::Connection& conn = host::sessionConnection();
    try {
        const platform::Recordset rs =
            conn.query(QStringLiteral("SELECT vName, cCode FROM hr_tm_OverTimeType ORDER BY cCode"));
        if (rs.isEmpty())
            return;
        CmbClass->clear();
        for (const QVariantList& r : rs.rows())
            CmbClass->addItem(r[0].toString().trimmed() + QLatin1Char('(') + r[1].toString().trimmed() +
                              QLatin1Char(')'));
    } catch (const platform::DbError&) {
        ShowInfo(QStringLiteral("加班类别的加载过程中出现错误，请重试！"));
        return;
    }
    // The type of the first day's shift class, else the first type.
    CmbClass->setCurrentIndex(0);
    if (m_picks.empty())
        return;
    const QString code = DelayOvertimeType(conn, m_picks.front().person, m_picks.front().dutyDate);
    // An empty code skips the loop and an unknown one matches nothing, so index 0 stays. With code
    // "02", an item "A(02)" is selected.
    for (int i = 0; i < CmbClass->count() && !code.isEmpty(); ++i)
        if (host::GetTextInParens(CmbClass->itemText(i)) == code) {
            CmbClass->setCurrentIndex(i);
            break;
        }
}

void tbmDelayToOT::CmdOK_Click() {
    if (CmbClass->currentIndex() < 0) {
        ShowInfo(QStringLiteral("没有选择加班的类别！"));
        return;
    }
    DelayToOvertimeRequest request;
    // Copied rather than moved, so that a second OK after a failure still has the same picks.
    request.picks = m_picks;
    request.type = host::GetTextInParens(CmbClass->currentText());
    request.reason = EdtCause->text();
    request.approver = EdtApprover->text();
    request.remark = EdtRemark->text();
    // The lambda limits the life of the wait object to the conversion, so it is gone before any
    // message box opens.
    const DelayToOvertimeResult r = [&] {
        const host::ClerkWait waiting(this);
        return ConvertDelaysToOvertime(host::sessionConnection(), request);
    }();
    if (!r.ok) {
        // The technical reason goes to the log only; the user sees r.message.
        if (!r.reason.isEmpty())
            qWarning().noquote() << "late departure to overtime:" << r.reason;
        ShowInfo(r.message);
        return;
    }
    // Must come first, as dFrom and dEnd are read from the window for both reloads after this
    // call.
    m_window.GetDateScale();
    m_window.ShowDayOverTimeResult(m_window.dFrom, m_window.dEnd, 0);
    m_window.GetDelayCardData(m_window.dFrom, m_window.dEnd);
    accept();
}

void tbmDelayToOT::keyPressEvent(QKeyEvent* e) {
    // Enter in a text box moves on rather than pressing OK.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !CmdOK->hasFocus() &&
        !CmdCancel->hasFocus()) {
        // Returning here keeps the key from QDialog, which would otherwise click the default
        // button. With OK or Cancel focused, Enter passes through.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace korva::daily
