/*
 * Lets the clerk add one swipe time for a set of marked rows. The constructor just builds the
 * fields, because the opener fills rows and blnShowNum afterwards; the first show then runs load,
 * which reads the person's name and the reason list. OK checks the date and the sealed periods
 * before anything is written, then hands all rows with one instant to AddMendSwipes. A refusal at
 * any step leaves the dialog open with its values.
 */
#include "tbmMendCard.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/FormControls.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommonWidgets.h"
#include "platform/data/StatementError.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "platform/services/clsLogin.h"
#include "timeclock/SwipeRepository.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::daily {

tbmMendCard::tbmMendCard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmMendCard"));
    setWindowTitle(QStringLiteral("补卡输入界面"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EdtNum = new QLineEdit(this);
    EdtNum->setObjectName(QStringLiteral("EdtNum"));
    // The person fields are for display; the write takes its persons from rows, not from these
    // texts.
    EdtNum->setReadOnly(true);
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setReadOnly(true);
    DTPDate = new platform::DatePicker(this);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPTime = new platform::TimePicker(this);
    DTPTime->setObjectName(QStringLiteral("DTPTime"));
    DTPTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cmbReason = new QComboBox(this);
    cmbReason->setObjectName(QStringLiteral("cmbReason"));
    cmbReason->setMinimumWidth(host::twips(2800));
    txtRemark = new QLineEdit(this);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    form->addRow(QStringLiteral("人员编码"), EdtNum);
    form->addRow(QStringLiteral("人员姓名"), EdtName);
    form->addRow(QStringLiteral("刷卡日期"), DTPDate);
    form->addRow(QStringLiteral("刷卡时间"), DTPTime);
    form->addRow(QStringLiteral("补刷原因"), cmbReason);
    form->addRow(QStringLiteral("备注"), txtRemark);
    v->addLayout(form);
    host::AddOkCancelRow(this, v, CmdOK, CmdCancel, QStringLiteral("CmdOK"), QStringLiteral("CmdCancel"));
    connect(CmdOK, &QPushButton::clicked, this, &tbmMendCard::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Loading waits for the first show, when the opener's fields are set. The flag keeps a later show
// of the same dialog from wiping what was typed.
void tbmMendCard::showEvent(QShowEvent* e) {
    if (!m_loaded)
        load();
    QDialog::showEvent(e);
}

void tbmMendCard::load() {
    // Set before the reads, so a failed read is reported once and not tried again at the next
    // show.
    m_loaded = true;
    platform::Connection& c = host::sessionConnection();
    EdtNum->clear();
    EdtName->clear();
    // The emptiness test guards rows.front(), which must not be called on an empty vector.
    if (blnShowNum && !rows.empty()) {
        // The number is set ahead of the query, so it still shows when the name cannot be read.
        // That query has its own try block, so its failure does not stop the reasons from loading.
        EdtNum->setText(rows.front().person);
        try {
            EdtName->setText(c.scalar(QStringLiteral("SELECT cPsn_Name FROM hr_hi_person WHERE cPsn_Num = ?"),
                                      {rows.front().person})
                                 .toString()
                                 .trimmed());
        } catch (const platform::DbError&) {
            ShowInfo(QStringLiteral("初始化信息过程中出现错误"));
        }
    }
    DTPDate->setValue(platform::Clock::today());
    DTPTime->setValue(QTime(0, 0));
    cmbReason->clear();
    // The blank first item carries an empty code. It is the one chosen at the start, so a clerk
    // who picks nothing sends an empty reason code.
    cmbReason->addItem(QString(), QString());
    try {
        // The description is what the clerk sees; the code travels as item data, so equal
        // descriptions still give their own codes.
        for (const timeclock::SwipeReason& r : timeclock::LoadSwipeReasons(c))
            cmbReason->addItem(r.description.trimmed(), r.code.trimmed());
    } catch (const platform::DbError&) {
        ShowInfo(QStringLiteral("初始化信息过程中出现错误"));
    }
    cmbReason->setCurrentIndex(0);
}

void tbmMendCard::CmdOK_Click() {
    const QDate date = DTPDate->Value();
    // This comes first because an invalid date would turn into an empty text in the sealed-period
    // check below.
    if (!date.isValid()) {
        ShowInfo(QStringLiteral("刷卡日期不正确，请重新输入！"));
        DTPDate->setFocus();
        return;
    }
    // A read of the sealed periods that failed is no seal: the clerk hears why.
    if (const QString refusal =
            host::SealedRangeRefusal(date.toString(Qt::ISODate), date.toString(Qt::ISODate),
                                     QStringLiteral("该数据已经被封存不能进行业务操作！"),
                                     QStringLiteral("在补卡的过程中出现错误，请重试1"));
        !refusal.isEmpty()) {
        // The check was given the chosen day as both ends of its range. An empty answer lets the
        // write go on; any other text is shown and the focus returns to the date.
        ShowInfo(refusal);
        DTPDate->setFocus();
        return;
    }
    // The reason is kept in members for the opener to read after the dialog closes. They are set
    // before the write, so they also change when the write is refused.
    vReasonText = cmbReason->currentText().trimmed();
    vReasonCode = cmbReason->currentData().toString().trimmed();
    // Without a login the operator is passed as an empty string.
    const QString operatorId = host::state().login ? host::state().login->UserId() : QString();
    {
        const host::ClerkWait waiting(this);
        // Date and time are joined into one instant that goes to every row, while the current time
        // is passed separately.
        m_outcome = AddMendSwipes(host::sessionConnection(), rows, MendCardInstant(date, DTPTime->Value()),
                                  vReasonCode, txtRemark->text(), operatorId, platform::Clock::now());
    }
    if (!m_outcome.ok) {
        ShowInfo(m_outcome.message);
        return; // open, with its values; the rows stay marked
    }
    accept();
}

} // namespace korva::daily
