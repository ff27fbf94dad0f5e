/*
 * Holds the two dialogs of the automatic run: one takes the range of dates, the other the rotation
 * day a team starts on. Both hand their result back in public fields that count only when
 * blnOkPress is true. The range dialog closes with OK only after its checks have passed. The
 * start-day dialog has an empty list until Form_Load runs, so the opener sets the prompt and the
 * number of days, calls Form_Load and then shows it; leaving it without OK must be confirmed.
 */
#include "scheduling/AutoScheduleDialogs.h"
#include "host/CommonChecks.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/controls/DatePicker.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "scheduling/AutoRotation.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::scheduling {

namespace {

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel) {
    // Created without a parent; the addLayout call of the dialog takes it over.
    auto* b = new QHBoxLayout();
    b->addStretch();
    b->addWidget(ok);
    b->addWidget(cancel);
    ok->setDefault(true); // Enter presses OK
    ok->setAutoDefault(true);
    return b;
}

} // namespace

tbmTeamAutoSet::tbmTeamAutoSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmTeamAutoSet"));
    setWindowTitle(QStringLiteral("自动排班"));
    dtpStart = new platform::DatePicker(this);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    dtpEnd = new platform::DatePicker(this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("开始日期"), this), 0, 0);
    grid->addWidget(dtpStart, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("截止日期"), this), 1, 0);
    grid->addWidget(dtpEnd, 1, 1);
    auto* l = new QVBoxLayout(this);
    l->addLayout(grid);
    l->addLayout(buttonRow(cmdOk, cmdCancel));
    host::SetDateToday(dtpStart);
    host::SetDateToday(dtpEnd);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        QDialog::reject();
    });
}

void tbmTeamAutoSet::cmdOk_Click() {
    // Moving the focus through the pickers takes a date typed but not yet left.
    if (!platform::isClassic()) {
        dtpStart->setFocus();
        dtpEnd->setFocus();
    }
    const QDate start = dtpStart->Value(), end = dtpEnd->Value();
    // Set before the checks, so a refused range leaves its text here as well.
    strStart = host::FormatDateText(start);
    strEnd = host::FormatDateText(end);
    auto refuse = [this](const QString& message) {
        host::ShowInfo(message);
        dtpEnd->setFocus();
    };
    // Validity comes first, because the order and length tests below mean nothing for an invalid
    // date.
    if (!start.isValid() || !end.isValid()) {
        refuse(QStringLiteral("请正确输入日期！"));
        return;
    }
    // This compares text, so it relies on date text that sorts in the order of the dates.
    if (strStart > strEnd) {
        refuse(QStringLiteral("开始时间不能大于截止时间！"));
        return;
    }
    // Both ends count. In a common year 1 January to 9 April is 98 + 1 = 99 days and passes; 10
    // April makes 100 and is refused.
    if (start.daysTo(end) + 1 > AutoMaxDays) {
        refuse(QStringLiteral("开始时间与截止时间之差不能超过99天！"));
        return;
    }
    // An empty text means the range may be scheduled; other text is the message to show. Asked
    // last, when the range is known to be valid and in order.
    if (const QString refusal = host::SealedRangeRefusal(strStart, strEnd, QStringLiteral("自动排班时间已经封存,无法排班！"),
                                                         QStringLiteral("自动排班失败！"));
        !refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    blnOkPress = true;
    accept();
}

tbmTeamAutoStartSet::tbmTeamAutoStartSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmTeamAutoStartSet"));
    setWindowTitle(QStringLiteral("自动排班"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    comStart = new QComboBox(this);
    comStart->setObjectName(QStringLiteral("comStart"));
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancell = new QPushButton(QStringLiteral("取消"), this);
    cmdCancell->setObjectName(QStringLiteral("cmdCancell"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(Label1);
    l->addWidget(comStart);
    l->addLayout(buttonRow(cmdOk, cmdCancell));
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancell, &QPushButton::clicked, this, [this] { cmdCancell_Click(); });
}

void tbmTeamAutoStartSet::Form_Load() {
    blnOkPress = false;
    // Without at least one day the list would be empty and cmdOk_Click would refuse every press of
    // OK.
    if (intDays < 1)
        intDays = 1;
    if (strLable.isEmpty())
        strLable = QStringLiteral("请输入周期中开始天：");
    Label1->setText(strLable);
    intStart = 1;
    comStart->clear();
    for (int i = 1; i <= intDays; ++i)
        comStart->addItem(QString::number(i));
    // Day 1 is preselected, in line with intStart, so OK without a choice starts the rotation at
    // its beginning.
    comStart->setCurrentIndex(0);
}

void tbmTeamAutoStartSet::cmdOk_Click() {
    if (comStart->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("必须选择排班周期的开始天！"));
        comStart->setFocus();
        return;
    }
    // The item text is the rotation day itself, counted from 1, whereas the index counts from 0.
    intStart = comStart->currentText().toInt();
    blnOkPress = true;
    accept();
}

void tbmTeamAutoStartSet::cmdCancell_Click() {
    // Yes and No, No the default; the classic box with its information icon.
    const int buttons = platform::isClassic() ? 4 + 64 + 256 : 292;
    if (host::ShowMsg(QStringLiteral("确定取消自动排班吗？"), buttons, host::AppTitle()) != platform::MsgYes)
        return;
    blnOkPress = false;
    // The base class is named on purpose: a plain reject() would run the override below, which
    // calls this method again and would repeat the question.
    QDialog::reject();
}

void tbmTeamAutoStartSet::reject() {
    cmdCancell_Click(); // Escape and the close box ask as Cancel does
}

} // namespace korva::scheduling
