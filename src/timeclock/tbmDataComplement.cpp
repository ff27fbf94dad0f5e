/*
 * Lets a clerk add swipes by hand for a set of persons and reports how the run ended. The persons
 * come from the work table named in strTable, or, when that is empty, from the codes picked with
 * the reference button. The caller sets strTable after construction and before the dialog is
 * shown, because showEvent and the OK handler both read it. OK turns the boxes into one
 * SupplementRequest, leaves the checks and the writing to SupplementSwipes, and maps its outcome
 * to a message and to closing or staying open. A static object at the end also hooks the dialog
 * into the host's modal dialog callback.
 */
#include "timeclock/tbmDataComplement.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommonWidgets.h"
#include "host/clsProductFacade.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/RefList.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/data/Recordset.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"
#include "timeclock/EnterMovesOn.h"
#include "timeclock/SwipeRepository.h"
#include "timeclock/SwipeSupplement.h"
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::timeclock {

// Builds all widgets in both editions, so that the handlers can read each of them without a null
// check. The work table is not known yet at this point, which is why the persons' names wait for
// showEvent.
tbmDataComplement::tbmDataComplement(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmDataComplement"));
    setWindowTitle(QStringLiteral("签卡"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    rsPsn = new QLineEdit(this);
    rsPsn->setObjectName(QStringLiteral("rsPsn"));
    rsPsn->setReadOnly(true);
    cmdRef = new QPushButton(QStringLiteral("..."), this);
    cmdRef->setObjectName(QStringLiteral("cmdRef"));
    cmdRef->setMaximumWidth(32);
    optAuto = new QRadioButton(QStringLiteral("由排班自动生成"), this);
    optAuto->setObjectName(QStringLiteral("optAuto"));
    optManual = new QRadioButton(QStringLiteral("手工增加"), this);
    optManual->setObjectName(QStringLiteral("optManual"));
    lblStart = new QLabel(QStringLiteral("起始日期"), this);
    lblEnd = new QLabel(QStringLiteral("截止日期"), this);
    dtpStart = new platform::DatePicker(this);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    dtpEnd = new platform::DatePicker(this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpEndTime = new platform::TimePicker(this);
    dtpEndTime->setObjectName(QStringLiteral("dtpEndTime"));
    cmbReason = new QComboBox(this);
    cmbReason->setObjectName(QStringLiteral("cmbReason"));
    txtRemark = new QLineEdit(this);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    txtRemark->setMaxLength(200);
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* g = new QGridLayout;
    auto* lblPsn = new QLabel(QStringLiteral("人员姓名"), this);
    g->addWidget(lblPsn, 0, 0);
    auto* who = new QHBoxLayout;
    who->addWidget(rsPsn, 1);
    who->addWidget(cmdRef);
    g->addLayout(who, 0, 1);
    auto* modes = new QHBoxLayout;
    modes->addWidget(optAuto);
    modes->addWidget(optManual);
    modes->addStretch();
    g->addLayout(modes, 1, 1);
    g->addWidget(lblStart, 2, 0);
    g->addWidget(dtpStart, 2, 1);
    g->addWidget(lblEnd, 3, 0);
    auto* end = new QHBoxLayout;
    end->addWidget(dtpEnd, 1);
    end->addWidget(dtpEndTime, 1);
    g->addLayout(end, 3, 1);
    auto* lblReason = new QLabel(QStringLiteral("补刷原因"), this);
    auto* lblRemark = new QLabel(QStringLiteral("备    注"), this);
    g->addWidget(lblReason, 4, 0);
    g->addWidget(cmbReason, 4, 1);
    g->addWidget(lblRemark, 5, 0);
    g->addWidget(txtRemark, 5, 1);
    // The classic edition's dialog: no person box, no reason and no remark.
    if (platform::isClassic()) {
        setWindowTitle(QStringLiteral("补刷卡数据"));
        // Hidden, not left out: cmdOk_Click still reads cmbReason here, finds no text chosen and
        // so sends no reason.
        for (QWidget* w : std::initializer_list<QWidget*>{lblPsn, rsPsn, cmdRef, lblReason, cmbReason, lblRemark,
                                                          txtRemark})
            w->hide();
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addLayout(buttons);
    setMinimumWidth(380);
    // The boxes are listed from top to bottom as laid out. dtpEnd and dtpEndTime are both in the
    // list although the mode shows only one of them at a time.
    EnterMovesOn::install(this, {rsPsn, dtpStart, dtpEnd, dtpEndTime, cmbReason, txtRemark});

    // Loading: from the schedule, both days today, the reasons with the empty one chosen.
    optAuto->setChecked(true);
    host::SetDateToday(dtpStart);
    host::SetDateToday(dtpEnd);
    dtpEndTime->hide();
    // The empty entry comes first and does not depend on the database, so index 0 means "no
    // reason" and exists even when the reasons cannot be read.
    cmbReason->addItem(QString());
    try {
        for (const SwipeReason& r : LoadSwipeReasons(host::sessionConnection()))
            cmbReason->addItem(r.description);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: swipe reasons" << e.message();
    }
    cmbReason->setCurrentIndex(0);

    // clicked is sent for the user's clicks and not for setChecked, so the setChecked calls inside
    // the two mode handlers do not call them again. For the same reason the constructor sets up
    // the schedule mode's look itself.
    connect(optAuto, &QRadioButton::clicked, this, [this] { optAuto_Click(); });
    connect(optManual, &QRadioButton::clicked, this, [this] { optManual_Click(); });
    connect(cmdRef, &QPushButton::clicked, this, [this] { cmdRef_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the person box before the dialog appears. A failed read is only logged and leaves the box
// empty; OK reads the work table again by itself and reports a failure there.
void tbmDataComplement::showEvent(QShowEvent* e) {
    // The workbench's marked persons receive the swipes: the box names them, and a pick would
    // change nothing, so the reference button is off.
    if (!strTable.isEmpty()) {
        cmdRef->setEnabled(false);
        QStringList names;
        try {
            for (const SupplementPerson& p : SupplementPersonsOfTable(host::sessionConnection(), strTable))
                names << p.name;
        } catch (const platform::DbError& err) {
            qWarning().noquote() << "korva: persons of the supplement" << err.message();
        }
        rsPsn->setText(names.join(QLatin1Char(',')));
        // A long list of names would otherwise show its end; the tool tip carries the whole text.
        rsPsn->setCursorPosition(0);
        rsPsn->setToolTip(rsPsn->text());
    }
    QDialog::showEvent(e);
}

// Public, so it checks its own button for callers that do not come from a click. Only labels and
// pickers are swapped; dtpStart keeps its date and serves both modes.
void tbmDataComplement::optAuto_Click() {
    optAuto->setChecked(true);
    lblStart->setText(QStringLiteral("起始日期"));
    lblEnd->setText(QStringLiteral("截止日期"));
    dtpEndTime->hide();
    dtpEnd->show();
}

// Turns the start date into the swipe's date and puts the time picker in the end date's place.
// Each click sets the time to now, also a click on the button already chosen, so a time typed
// before it is lost.
void tbmDataComplement::optManual_Click() {
    optManual->setChecked(true);
    lblStart->setText(QStringLiteral("刷卡日期"));
    lblEnd->setText(QStringLiteral("刷卡时间"));
    // The end date stays in its picker for a switch back.
    dtpEnd->hide();
    dtpEndTime->show();
    host::SetTimeNow(dtpEndTime);
}

// Lets the clerk choose persons when there is no work table. The old choice is cleared first, so
// after a failed read or an empty pick nobody is chosen, and the box and m_pickedCodes still
// agree.
void tbmDataComplement::cmdRef_Click() {
    rsPsn->clear();
    m_pickedCodes.clear();
    std::vector<QStringList> rows;
    try {
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral("select cpsn_num,cpsn_name from hr_hi_person where btaketm = 1 and rcheckinflag = 1 "
                           "order by cpsn_num"));
        for (const QVariantList& r : rs.rows())
            rows.push_back({r[0].toString(), r[1].toString().trimmed()}); // the code a key, as stored
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: persons for the supplement" << e.message();
        ShowInfo(QStringLiteral("读取参考信息时发生错误"));
        return;
    }
    const std::vector<QStringList> picked = platform::RefList::pickMany(
        this, QStringLiteral("人员"), {QStringLiteral("人员编码"), QStringLiteral("人员名称")}, rows, {}, {3000, 4000});
    // Codes and names are collected in the same order. Only the codes count for the run; the names
    // are for the eye.
    QStringList names;
    for (const QStringList& r : picked) {
        m_pickedCodes << r.value(0);
        names << r.value(1);
    }
    rsPsn->setText(names.join(QLatin1Char(',')));
}

// Collects the request, writes it and reports. Missing persons, a sealed time, a wrong date order
// or a bad remark leave the dialog open for correction; a failed read of the persons or a failed
// write closes it as rejected.
void tbmDataComplement::cmdOk_Click() {
    platform::Connection& conn = host::sessionConnection();
    vReasonText = cmbReason->currentText().trimmed();
    vReasonCode.clear();
    try {
        // The combo box holds descriptions only, so the code is looked up again by text. The first
        // match wins, and an empty choice matches nothing. If the read fails, the code stays empty
        // and the run goes on.
        for (const SwipeReason& r : LoadSwipeReasons(conn))
            if (!vReasonText.isEmpty() && r.description == vReasonText) {
                vReasonCode = r.code;
                break;
            }
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: swipe reasons" << e.message();
    }

    // Fields of both modes are filled and mode decides which count: dtpStart gives both the first
    // duty date and the typed date. serverTime stays invalid, which makes the run take the time
    // from the database server.
    SupplementRequest req;
    req.mode = optManual->isChecked() ? SupplementRequest::Mode::Typed : SupplementRequest::Mode::FromSchedule;
    req.start = dtpStart->Value();
    req.end = dtpEnd->Value();
    req.date = dtpStart->Value();
    req.time = dtpEndTime->Value();
    // With 08:15:42 in the picker the classic edition keeps the 42 seconds; otherwise the swipe is
    // stored for 08:15.
    req.keepSeconds = platform::isClassic();
    if (!platform::isClassic()) {
        req.remark = txtRemark->text();
        req.reasonCode = vReasonCode;
    }
    // Without a login the operator is empty, not a null access.
    req.operatorId = host::state().login ? host::state().login->UserId() : QString();
    try {
        // A work table wins over picked codes. The persons are read at this moment, not taken from
        // the names shown in the box.
        req.persons = strTable.isEmpty() ? SupplementPersonsByCode(conn, m_pickedCodes)
                                         : SupplementPersonsOfTable(conn, strTable);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: persons of the supplement" << e.message();
        ShowInfo(QStringLiteral("补刷卡数据失败！"));
        reject();
        return;
    }
    SupplementResult r;
    {
        // The inner block ends the waiting state before a message box can open below.
        const host::ClerkWait waiting(this);
        r = SupplementSwipes(conn, req);
    }
    switch (r.outcome) {
    case SupplementResult::Outcome::NoPersons:
        ShowInfo(QStringLiteral("没有选择人员信息！"));
        return;
    case SupplementResult::Outcome::Sealed:
        ShowInfo(platform::isClassic() ? QStringLiteral("补刷卡时间已经封存，无法完成操作！")
                                       : QStringLiteral("补刷卡时间已经封存！"));
        return;
    case SupplementResult::Outcome::BadOrder:
        ShowInfo(QStringLiteral("起始日期不能大于截止日期，请重新设定！"));
        return;
    case SupplementResult::Outcome::BadRemark:
        ShowInfo(QStringLiteral("备注含有无法保存的字符！"));
        return;
    case SupplementResult::Outcome::Failed:
        ShowInfo(platform::isClassic() ? QStringLiteral("考勤业务补刷卡数据失败！") : QStringLiteral("补刷卡数据失败！"));
        reject();
        return;
    case SupplementResult::Outcome::Written:
        break;
    }
    // Set on this path alone, so a caller can tell stored swipes from a dialog that was closed or
    // failed.
    written = true;
    accept();
}

namespace {

// The host tool's ShowModalDlg(2): the dialog on its own, without a work table.
struct RegisterSupplement {
    // Puts itself in front of the handler already installed: flag 2 opens this dialog, any other
    // value goes on to the previous handler if there is one. The capture copies that handler
    // before the assignment replaces it; without the copy other flags would have nowhere to go.
    RegisterSupplement() {
        auto& m = host::TimeClockMembers::instance();
        m.showModalDlg = [previous = m.showModalDlg](short& flag) {
            if (flag == 2) {
                // strTable stays empty here, so the reference button is enabled and the picked
                // codes decide who receives the swipes.
                tbmDataComplement d;
                platform::DialogService::exec(d);
            } else if (previous) {
                previous(flag);
            }
        };
    }
};
// Exists only for its constructor, which installs the handler during static initialisation.
const RegisterSupplement s_registerDataComplement;

} // namespace

} // namespace korva::timeclock
