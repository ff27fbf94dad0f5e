/*
 * Lets the clerk choose a reference person and a date range, then copies that person's stored days
 * to the persons of strTempTable. The name box and the hidden code box together identify the
 * person; FindReferPerson brings them into line when a date box gets the focus and again on OK,
 * and the reference list fills both. cmdOk_Click runs the checks, asks its questions, plans the
 * rows with PlanReferCopy and passes them to WriteArrangedRows. blnOkPress becomes true only when
 * that write was neither busy nor failed.
 */
#include "scheduling/ReferScheduleDialog.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PersonPanel.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/RefList.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "scheduling/ArrangeDialog.h"
#include "scheduling/AutoRotation.h"
#include "scheduling/ReferSchedule.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleWorkbench.h"
#include "scheduling/tbmTeamManage.h"
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using korva::platform::DbError;

namespace korva::scheduling {

namespace {

const QString kRefError = QStringLiteral("参照发生错误!");
const QString kNotFound = QStringLiteral("参与考勤人员中查无此人！");
const QString kReferScheduleDialogFailed = QStringLiteral("参照员工排班失败！");

} // namespace

tbmTeamSetByOne::tbmTeamSetByOne(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmTeamSetByOne"));
    setWindowTitle(QStringLiteral("参照排班"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtCode = new QLineEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    // Hidden, but it carries the person's code as stored, which tells persons of the same name
    // apart.
    txtCode->hide();
    cmdRef = new QToolButton(this);
    cmdRef->setObjectName(QStringLiteral("cmdRef"));
    cmdRef->setText(QStringLiteral("..."));
    dtpStart = new platform::DatePicker(this);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    dtpStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpEnd = new platform::DatePicker(this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* title = new QLabel(QStringLiteral("参照“参照员工”进行排班"), this);
    auto* name = new QHBoxLayout();
    name->setSpacing(0);
    name->addWidget(txtName);
    name->addWidget(cmdRef);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("参照员工"), this), 0, 0);
    grid->addLayout(name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("起始日期"), this), 1, 0);
    grid->addWidget(dtpStart, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("截止日期"), this), 2, 0);
    grid->addWidget(dtpEnd, 2, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(title);
    l->addLayout(grid);
    l->addLayout(buttons);

    host::AttachNameFilter(txtName);
    host::AttachNameFilter(txtCode);
    host::SetDateToday(dtpStart);
    host::SetDateToday(dtpEnd);
    // The date boxes need the filter for their focus event as well as for Enter; the name box
    // needs it for Enter only.
    for (QWidget* w :
         {static_cast<QWidget*>(txtName), static_cast<QWidget*>(dtpStart), static_cast<QWidget*>(dtpEnd)})
        w->installEventFilter(this);
    connect(cmdRef, &QToolButton::clicked, this, [this] { cmdRef_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        QDialog::reject();
    });
}

// Moving into a date box resolves the typed person. The result is not used here, since
// FindReferPerson shows its own messages and puts the focus back on the name box when it has to.
bool tbmTeamSetByOne::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == dtpStart || watched == dtpEnd))
        FindReferPerson();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild(); // Enter moves on as Tab does
            // The key is used up here; passed on, it could reach the dialog and press its default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Offers the attendance persons within the clerk's department rights. The condition is SQL text
// appended after the rights filter, and params must hold one value for each of its placeholders,
// in order.
void tbmTeamSetByOne::showReferenceList(const QString& condition, const QVariantList& params) {
    try {
        const host::SqlCondition rights = host::GetDeptRightFilter(QStringLiteral("cDept_num"));
        QVariantList binds = rights.params;
        // The rights filter stands before the condition in the statement, so its values must be
        // bound first.
        binds << params;
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral(
                "select cPsn_num, cPsn_Name, cDept_num from hr_hi_person where rCheckInFlag = 1 and "
                "bTakeTm = 1 and (%1)%2 order by cPsn_num")
                .arg(rights.text, condition),
            binds);
        std::vector<QStringList> rows;
        for (const QVariantList& r : rs.rows())
            rows.push_back(
                {r.value(0).toString(), r.value(1).toString(), r.value(2).toString()}); // code as stored
        const QStringList picked = platform::RefList::pick(
            this, QStringLiteral("参照员工"),
            {QStringLiteral("人员编码"), QStringLiteral("人员名称"), QStringLiteral("部门编码")}, rows,
            {3000, 4000, 0});
        // Closing the list without a choice leaves both boxes as they were; the size test also
        // covers the two reads below.
        if (picked.size() < 2)
            return;
        // Code and name are set together, so the next FindReferPerson can match them as a pair and
        // keep this person.
        txtCode->setText(picked[0]);
        txtName->setText(picked[1]);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: reference list:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, kRefError));
    }
}

// Both boxes are emptied before the list opens, so leaving it without a choice means no person is
// selected.
void tbmTeamSetByOne::cmdRef_Click() {
    txtName->clear();
    txtCode->clear();
    showReferenceList({}, {});
}

void tbmTeamSetByOne::ShowPersonReference(const QString& text) {
    const QString t = text.trimmed();
    // The text may be a code or a name, so it is bound twice, once for each placeholder.
    showReferenceList(QStringLiteral(" and (cPsn_num = ? or cPsn_Name = ?)"), {t, t});
}

// Returns false only when nobody matches. True does not mean that a person is set: it also comes
// back for an empty name, an ambiguous one and a failed read, so cmdOk_Click tests the code box
// afterwards.
bool tbmTeamSetByOne::FindReferPerson() {
    ReferMatch m;
    try {
        // The qualifier is needed because this method hides the free function of the same name.
        m = scheduling::FindReferPerson(host::sessionConnection(), txtName->text(), txtCode->text());
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: reference person:" << e.message();
        return true;
    }
    switch (m.kind) {
    case ReferMatch::Empty:
        txtName->clear();
        txtCode->clear();
        return true;
    case ReferMatch::Kept:
        return true;
    case ReferMatch::Found:
        txtCode->setText(m.code);
        txtName->setText(m.name);
        return true;
    case ReferMatch::Ambiguous:
        host::ShowInfo(QStringLiteral("根据输入信息不能唯一确定一个考勤人员，请重新选择！"));
        txtName->clear();
        txtCode->clear();
        // The name box is already empty here, so the list is narrowed by the name kept in the
        // match.
        ShowPersonReference(m.name);
        txtName->setFocus();
        return true;
    case ReferMatch::NotFound:
        break;
    }
    host::ShowInfo(kNotFound);
    txtName->clear();
    txtCode->clear();
    txtName->setFocus();
    return false;
}

// The checks go from the person and the sealed range to the questions about overwriting and
// overtime. A refusal, a declined question or a database error returns with the dialog open and
// the schedule not yet written.
void tbmTeamSetByOne::cmdOk_Click() {
    if (!FindReferPerson())
        return;
    const QDate start = dtpStart->Value(), end = dtpEnd->Value();
    const QString strStart = host::FormatDateText(start), strEnd = host::FormatDateText(end);
    if (const QString refusal = host::SealedRangeRefusal(strStart, strEnd, QStringLiteral("排班时间已经封存，无法排班！"),
                                                         kReferScheduleDialogFailed);
        !refusal.isEmpty()) {
        host::ShowInfo(refusal);
        return;
    }
    // Read only after FindReferPerson, which may have filled, replaced or cleared the box.
    const QString code = txtCode->text(); // the person's code as stored
    // Reached with nothing typed, or when the list for an ambiguous name was closed without a
    // choice.
    if (code.trimmed().isEmpty()) {
        host::ShowInfo(QStringLiteral("请选择被参照员工！"));
        txtName->clear();
        txtCode->clear();
        txtName->setFocus();
        return;
    }
    if (!host::IsAttendancePerson(code)) {
        host::ShowInfo(kNotFound);
        txtName->setFocus();
        return;
    }
    if (const QString refusal = ReferRangeMessage(start, end); !refusal.isEmpty()) {
        host::ShowInfo(refusal);
        dtpEnd->setFocus();
        return;
    }
    platform::Connection& conn = host::sessionConnection();
    // Declared outside the try block because the write after it needs both the answer and the
    // rows.
    OvertimeAnswer overtime;
    std::vector<PlannedRow> rows;
    try {
        // The reference person must not be a target as well, or the plan would include that
        // person's own rows again.
        if (IsScheduleTarget(conn, strTempTable, code)) {
            host::ShowInfo(QStringLiteral("参照人员包含在要排班的人员之中！"));
            txtName->setFocus();
            return;
        }
        const std::vector<SchedulePerson> targets = ReadSchedulePersons(conn, strTempTable);
        // Declining either question ends here, before any rows are planned.
        if (!ConfirmOverwrite(conn, strTempTable, start, end))
            return;
        overtime = AskOvertimeInSchedule(conn, strTempTable, start, end);
        if (!overtime.proceed)
            return;
        // Days without a stored row add nothing to the plan, so gaps in the reference person's
        // schedule give the targets no row.
        rows = PlanReferCopy(targets, ReadStoredDays(conn, code, start, end));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: reference schedule:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, kReferScheduleDialogFailed));
        if (platform::isBusyCode(e.code()))
            return; // the dialog stays for another try
        return;
    }
    // The clerk's overtime answer travels along as toDelete, together with the planned rows.
    const ArrangedWrite written = WriteArrangedRows(this, conn, strTempTable, start, end, rows, overtime.toDelete, kReferScheduleDialogFailed);
    if (written == ArrangedWrite::Busy)
        return; // nothing written: the clerk tries again with what is chosen
    // Unlike a busy database, a failed write closes the dialog as rejected.
    if (written == ArrangedWrite::Failed) {
        QDialog::reject();
        return;
    }
    blnOkPress = true;
    QDialog::accept();
}

// The workbench's way into this dialog; OpenArrangeDialog gets the dialog type and the text for a
// failure.
void ReferSchedule(ScheduleWorkbench& w) {
    OpenArrangeDialog<tbmTeamSetByOne>(w, kReferScheduleDialogFailed);
}

} // namespace korva::scheduling
