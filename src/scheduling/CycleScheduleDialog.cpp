/*
 * Collects a rotation as a list of shift segments and writes it for the persons in strTempTable.
 * m_segments is the data and the grid only its picture, redrawn by ShowSegments after an add or a
 * delete, so grid row and list index agree. On OK the list and the sealed range are checked first,
 * then the clerk is asked about existing rows and overtime, and only then does WriteArrangedRows
 * run. A busy database keeps the dialog open for another try, while other failures in planning or
 * writing close it.
 */
#include "scheduling/CycleScheduleDialog.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PersonPanel.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/controls/DatePicker.h"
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
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleWorkbench.h"
#include "scheduling/tbmTeamManage.h"
#include "shifts/ShiftStore.h"
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

using korva::platform::DbError;

namespace korva::scheduling {

namespace {

const QString kCycleScheduleDialogFailed = QStringLiteral("轮换排班失败！");

// The day box as a whole number (a half to the even neighbour); 0 for no number.
int RoundedDays(const QString& text) {
    // With the default rounding mode, 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0, which cmdAdd_Click
    // then ignores.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Written as a negated comparison so that NaN is turned away as well. The upper limit keeps
    // large values within the range of int.
    if (!ok || !(v < 1e6))
        return 0;
    return int(std::nearbyint(v));
}

} // namespace

tbmTeamSetByPeriod::tbmTeamSetByPeriod(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmTeamSetByPeriod"));
    setWindowTitle(QStringLiteral("轮转排班管理界面"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dtpStart = new platform::DatePicker(this);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    dtpStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    comDuty = new QComboBox(this);
    comDuty->setObjectName(QStringLiteral("comDuty"));
    edtDays = new QLineEdit(this);
    edtDays->setObjectName(QStringLiteral("edtDays"));
    cmdAdd = new QPushButton(QStringLiteral("增加"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdDel = new QPushButton(QStringLiteral("删除"), this);
    cmdDel->setObjectName(QStringLiteral("cmdDel"));
    SGrdByPeriod = new QTableWidget(this);
    SGrdByPeriod->setObjectName(QStringLiteral("SGrdByPeriod"));
    SGrdByPeriod->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid's own selection is switched off because toggleRow keeps the chosen row in
    // m_selected and paints it itself.
    SGrdByPeriod->setSelectionMode(QAbstractItemView::NoSelection);
    SGrdByPeriod->verticalHeader()->hide();
    SGrdByPeriod->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("开始日期"), this), 0, 0);
    grid->addWidget(dtpStart, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("班次"), this), 1, 0);
    grid->addWidget(comDuty, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("天数"), this), 2, 0);
    grid->addWidget(edtDays, 2, 1);
    auto* edit = new QHBoxLayout();
    edit->addStretch();
    edit->addWidget(cmdAdd);
    edit->addWidget(cmdDel);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("轮转排班管理界面"), this));
    l->addLayout(grid);
    l->addLayout(edit);
    l->addWidget(SGrdByPeriod);
    l->addLayout(buttons);
    resize(420, 420);

    host::AttachCodeFilter(edtDays, true);
    host::SetDateToday(dtpStart);
    for (QWidget* w :
         {static_cast<QWidget*>(dtpStart), static_cast<QWidget*>(comDuty), static_cast<QWidget*>(edtDays)})
        w->installEventFilter(this);
    connect(edtDays, &QLineEdit::textChanged, this, [this] { edtDays_Change(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    connect(SGrdByPeriod, &QTableWidget::cellClicked, this, [this](int row, int) { toggleRow(row); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        QDialog::reject();
    });
    FillShiftList();
    InitSegmentGrid();
}

// Installed on the date, shift and day boxes. Returning true swallows the key, so Enter does not
// travel on to the dialog, where it could press a default button.
bool tbmTeamSetByPeriod::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild(); // Enter moves on as Tab does
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A failed read shows a message but does not stop the dialog from opening; the list then holds no
// stored shifts.
void tbmTeamSetByPeriod::FillShiftList() {
    try {
        comDuty->addItems(ReadShiftNames(host::sessionConnection()));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rotation shifts:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("读取班次信息时发生错误！")));
    }
    if (platform::isClassic())
        comDuty->addItem(QStringLiteral("休息日")); // a rest segment can always be chosen
    if (comDuty->count() > 0)
        comDuty->setCurrentIndex(0);
}

void tbmTeamSetByPeriod::InitSegmentGrid() {
    // Also forgets the chosen row, since m_selected is an index into rows that are being removed.
    // The code column stays in the grid but is hidden.
    SGrdByPeriod->clearContents();
    SGrdByPeriod->setRowCount(0);
    SGrdByPeriod->setColumnCount(3);
    SGrdByPeriod->setHorizontalHeaderLabels(
        {QStringLiteral("班次编码"), QStringLiteral("班次名称"), QStringLiteral("班次天数")});
    SGrdByPeriod->setColumnHidden(0, true);
    m_selected = -1;
}

void tbmTeamSetByPeriod::ShowSegments() {
    InitSegmentGrid();
    SGrdByPeriod->setRowCount(int(m_segments.size()));
    for (int r = 0; r < int(m_segments.size()); ++r) {
        const CycleSegment& s = m_segments[size_t(r)];
        SGrdByPeriod->setItem(r, 0, new QTableWidgetItem(s.code));
        SGrdByPeriod->setItem(r, 1, new QTableWidgetItem(s.name));
        SGrdByPeriod->setItem(r, 2, new QTableWidgetItem(QString::number(s.days)));
    }
}

void tbmTeamSetByPeriod::toggleRow(int row) {
    if (row < 0 || row >= SGrdByPeriod->rowCount())
        return;
    // A second click on the chosen row clears the choice. As -1 equals no row number, the loop
    // then paints all rows white.
    m_selected = m_selected == row ? -1 : row;
    const QColor selection = palette().color(QPalette::Highlight);
    for (int r = 0; r < SGrdByPeriod->rowCount(); ++r)
        for (int c = 0; c < SGrdByPeriod->columnCount(); ++c)
            if (QTableWidgetItem* item = SGrdByPeriod->item(r, c))
                item->setBackground(r == m_selected ? selection : QColor(Qt::white));
}

void tbmTeamSetByPeriod::edtDays_Change() {
    const QString t = edtDays->text().trimmed();
    // An empty box or a lone minus sign is a number still being typed, so it passes without a
    // message.
    if (t.isEmpty() || t == QStringLiteral("-"))
        return;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Zero has to pass: the setText below fires textChanged again, and that second call ends here
    // instead of showing the message twice. It also lets a clerk type "0." on the way to a longer
    // number. An entry of 0.5 is set back to 0 and reported.
    if (!ok || v == 0 || v >= 1)
        return;
    edtDays->setText(QStringLiteral("0"));
    host::ShowInfo(QStringLiteral("天数不能小于1!"));
}

void tbmTeamSetByPeriod::cmdAdd_Click() {
    // The count is not limited to 99 here. The limit applies to the sum of the segments and is
    // tested at OK.
    const int days = RoundedDays(edtDays->text());
    if (days <= 0)
        return;
    cmdDel->setEnabled(true);
    CycleSegment s;
    s.name = comDuty->currentText().trimmed();
    // The code is looked up from the shown name. A rest segment does not depend on the result,
    // because CycleSegment::isRest also recognises it by name.
    s.code = host::GetDutyCode(s.name);
    s.days = days;
    m_segments.push_back(s);
    ShowSegments();
}

void tbmTeamSetByPeriod::cmdDel_Click() {
    // ShowSegments clears the choice after a delete, so a second click on the button removes
    // nothing until another row is chosen.
    if (m_selected < 0 || m_selected >= int(m_segments.size()))
        return;
    m_segments.erase(m_segments.begin() + m_selected);
    ShowSegments();
    if (m_segments.empty())
        cmdDel->setEnabled(false);
}

void tbmTeamSetByPeriod::cmdOk_Click() {
    if (QString refusal = CycleListMessage(m_segments); !refusal.isEmpty()) {
        // CycleListMessage refuses for two reasons only, an empty list or too many days, so
        // testing for empty is enough to pick the matching text.
        if (platform::isClassic())
            refusal = m_segments.empty() ? QStringLiteral("您没有排班！")
                                         : QStringLiteral("排版的总天数不能超过99！");
        host::ShowInfo(refusal);
        return;
    }
    const QDate start = dtpStart->Value();
    // The start day counts as the first: 5 days from 1 June end on 5 June. Rest days are part of
    // the total, so the checks and questions below cover them although they get no rows.
    const QDate end = start.addDays(CycleTotalDays(m_segments) - 1);
    if (const QString refusal = host::SealedRangeRefusal(host::FormatDateText(start), host::FormatDateText(end),
                                                         QStringLiteral("排班时间已经封存，无法排班！"),
                                                         kCycleScheduleDialogFailed);
        !refusal.isEmpty()) {
        host::ShowInfo(refusal);
        return;
    }
    platform::Connection& conn = host::sessionConnection();
    OvertimeAnswer overtime;
    std::vector<PlannedRow> rows;
    try {
        // Declining this question, like the overtime one below, returns with the dialog still open
        // and the segments kept.
        if (!ConfirmOverwrite(conn, strTempTable, start, end))
            return;
        const std::vector<SchedulePerson> persons = ReadSchedulePersons(conn, strTempTable);
        if (persons.empty()) {
            host::ShowInfo(QStringLiteral("没有选择排班人员！"));
            return;
        }
        // The overtime to be removed is only noted here. It goes to WriteArrangedRows together
        // with the planned rows.
        overtime = AskOvertimeInSchedule(conn, strTempTable, start, end);
        if (!overtime.proceed)
            return;
        rows = PlanCycle(persons, LayCycle(m_segments, start), shifts::LoadShiftClasses(conn));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rotation schedule:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, kCycleScheduleDialogFailed));
        if (platform::isBusyCode(e.code()))
            return; // the dialog stays for another try
        QDialog::reject();
        return;
    }
    // The range goes along with the rows because the rows alone do not show it: rest days at
    // either end of the rotation have none.
    const ArrangedWrite written = WriteArrangedRows(this, conn, strTempTable, start, end, rows, overtime.toDelete, kCycleScheduleDialogFailed);
    if (written == ArrangedWrite::Busy)
        return; // nothing written: the clerk tries again with what is chosen
    if (written == ArrangedWrite::Failed) {
        QDialog::reject();
        return;
    }
    // Reached only when the write ended neither Busy nor Failed.
    blnOkPress = true;
    QDialog::accept();
}

void CycleSchedule(ScheduleWorkbench& w) {
    OpenArrangeDialog<tbmTeamSetByPeriod>(w, kCycleScheduleDialogFailed);
}

} // namespace korva::scheduling
