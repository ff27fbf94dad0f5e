/*
 * Builds and runs the modal dialog that edits one swipe, exchanging values with its opener through
 * public members. Each exec() first copies the in-members into the controls, and a confirmed click
 * copies the controls back into the members. The opener therefore sets the members before exec()
 * and takes the results only when blnOkPress is true. Nothing is stored here: the session
 * connection serves to list the reasons and to ask whether a date is refused.
 */
#include "timeclock/tbmDataMoidfy.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/ColumnLimits.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "procedures/WallClock.h"
#include "timeclock/EnterMovesOn.h"
#include "timeclock/SwipeMaintenance.h"
#include "timeclock/SwipeRepository.h"
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::timeclock {

tbmDataMoidfy::tbmDataMoidfy(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmDataMoidfy"));
    setWindowTitle(QStringLiteral("刷卡数据"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setReadOnly(true);
    txtCard = new QLineEdit(this);
    txtCard->setObjectName(QStringLiteral("txtCard"));
    txtCard->setReadOnly(true);
    dtpDate = new platform::DatePicker(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpTime = new platform::TimePicker(this);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    cmbReason = new QComboBox(this);
    cmbReason->setObjectName(QStringLiteral("cmbReason"));
    txtRemark = new QLineEdit(this);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    // The limit also cuts text set from code, so a longer vRemark is shown, and handed back on OK,
    // shortened to 200 UTF-16 units.
    txtRemark->setMaxLength(200);
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("人员姓名"), txtName);
    form->addRow(QStringLiteral("卡号"), txtCard);
    auto* when = new QHBoxLayout;
    when->addWidget(dtpDate, 1);
    when->addWidget(dtpTime, 1);
    form->addRow(QStringLiteral("刷卡时间"), when);
    form->addRow(QStringLiteral("补刷原因"), cmbReason);
    form->addRow(QStringLiteral("备注"), txtRemark);
    // The classic edition records neither reason nor remark.
    if (platform::isClassic()) {
        // Hiding a row takes its label along. The controls still exist, so loading and confirming
        // use them without asking for the edition.
        form->setRowVisible(cmbReason, false);
        form->setRowVisible(txtRemark, false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    setMinimumWidth(360);
    EnterMovesOn::install(this, {txtName, txtCard, dtpDate, dtpTime, cmbReason, txtRemark});

    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        reject();
    });
}

void tbmDataMoidfy::loadValues() {
    // Clearing the flag here covers the title bar's close button, which does not run the cancel
    // handler: a dialog confirmed once and then reopened and closed that way must not report the
    // old OK.
    blnOkPress = false;
    txtName->setText(strPsnName);
    txtCard->setText(strCardNo);
    if (!strDate.trimmed().isEmpty())
        dtpDate->setValue(host::DateFromText(strDate));
    if (!strTime.trimmed().isEmpty()) {
        // "HH:MM:SS" or "HH:MM"; the seconds shown are the swipe's own.
        const int seconds = procedures::secondsOfDay(strTime.trimmed());
        // A negative result counts as unreadable and leaves the picker as it was. "08:30:15" gives
        // 30615 seconds, which added to midnight is 08:30:15 again.
        if (seconds >= 0)
            dtpTime->setValue(QTime(0, 0).addSecs(seconds));
    }
    cmbReason->clear();
    // The blank entry at index 0 stands for no reason, and it is all the list offers when loading
    // the reasons fails.
    cmbReason->addItem(QString());
    try {
        for (const SwipeReason& r : LoadSwipeReasons(host::sessionConnection()))
            cmbReason->addItem(r.description);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: swipe reasons" << e.message();
    }
    const int at = cmbReason->findText(vReasonText.trimmed());
    // findText() answers -1 for a description that is no longer listed, which selects the blank
    // entry; confirming then returns an empty reason.
    cmbReason->setCurrentIndex(at > 0 ? at : 0);
    txtRemark->setText(vRemark);
}

int tbmDataMoidfy::exec() {
    // Only exec() fills the controls; show() or open() would present whatever they held before.
    loadValues();
    return QDialog::exec();
}

// All checks come before the first out-member is assigned, so a refusal leaves the members
// untouched and the dialog open for correction.
void tbmDataMoidfy::cmdOk_Click() {
    // The classic edition keeps the seconds of the chosen time.
    const QTime time(dtpTime->Hour(), dtpTime->Minute(), platform::isClassic() ? dtpTime->Second() : 0);
    // Outside the classic edition 08:30:45 becomes 08:30:00, and the picker shows that even when a
    // check below refuses.
    dtpTime->setValue(time);
    const QDate date = dtpDate->Value();
    platform::Connection& conn = host::sessionConnection();
    // Neither the swipe as stored nor its new date may lie in a sealed period.
    if (!date.isValid() || SwipeDateRefused(conn, date) ||
        (storedDate.isValid() && SwipeDateRefused(conn, storedDate))) {
        host::ShowInfo(QStringLiteral("日期已经封存，请重新输入"));
        return;
    }
    // A pasted NUL or half a surrogate pair has no stored form on either database.
    if (!platform::isStorableText(txtRemark->text())) {
        host::ShowInfo(QStringLiteral("备注含有无法保存的字符！"));
        return;
    }
    strDate = host::FormatDateText(date);
    strTime = time.toString(QStringLiteral("HH:mm:ss"));
    vRemark = txtRemark->text();
    vReasonText = cmbReason->currentText().trimmed();
    // Emptied first, so that a blank reason never goes out with the code of an earlier one.
    vReasonCode.clear();
    if (!vReasonText.isEmpty()) {
        try {
            // The last reason of that description wins.
            for (const SwipeReason& r : LoadSwipeReasons(conn))
                if (r.description == vReasonText)
                    vReasonCode = r.code;
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: swipe reasons" << e.message();
        }
    }
    blnOkPress = true;
    accept();
}

} // namespace korva::timeclock
