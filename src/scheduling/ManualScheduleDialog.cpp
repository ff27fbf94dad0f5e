/*
 * Shows the shifts of a few persons for one attendance period as a grid, one row per person and
 * one column per day, and saves what was typed into it. FillManualGrid fills the grid and keeps
 * the cells as read in m_stored; cmdOk_Click collects the grid again, checks the range and the
 * overtime, and hands both states to SaveManualSchedule. ManualSchedule is the way in from the
 * workbench: it has the chosen persons written to the table the dialog reads, and refreshes the
 * list when blnOkPress comes back true.
 */
#include "scheduling/ManualScheduleDialog.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/CurrentPeriod.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PersonPanel.h"
#include "host/TbmCommon.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/IComboList.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "scheduling/ArrangeDialog.h"
#include "scheduling/BatchSchedule.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ScheduleWorkbench.h"
#include "scheduling/ShiftDropDown.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using korva::platform::DbError;

namespace korva::scheduling {

namespace {

// Red is the lowest byte of the colour value: 500 = 1 * 256 + 244, so green is 1 and red 244.
const QColor kManualScheduleDialogRestMark(244, 1, 0); // colour value 500
constexpr int kManualScheduleDialogTwipsPerPixel = 15;
// Code, department name and person name; day i of the period, counted from 0, sits in column 3 +
// i.
constexpr int kFixedCols = 3;

} // namespace

tbmTeamManualSet::tbmTeamManualSet(const QString& personsTable, QWidget* parent)
    : SchedulePeriodDialog({QStringLiteral("手工排班"), QStringLiteral("tbmTeamManualSet"),
                            QStringLiteral("请选择月份！"), QStringLiteral("发生错误！"), kFixedCols},
                           parent) {
    // FillManualGrid reads its persons from this table, so the name must be in place before
    // load().
    strTempTable = personsTable;
    // The twips become pixels first: 6255 / 15 = 417 and 4380 / 15 = 292. The dialog opens at 834
    // x 438 and can shrink to 417 x 292.
    resize(6255 / kManualScheduleDialogTwipsPerPixel * 2, 4380 / kManualScheduleDialogTwipsPerPixel * 3 / 2);
    setMinimumSize(6255 / kManualScheduleDialogTwipsPerPixel, 4380 / kManualScheduleDialogTwipsPerPixel);
    load();
}

void tbmTeamManualSet::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // Without day columns there is nothing to share out, so the widths stay as they are.
    if (SGrdByManual->Cols() > kFixedCols)
        fitColumnWidths();
}

void tbmTeamManualSet::fitColumnWidths() {
    // The code and department columns are not seen; the name and the days share the width.
    platform::DravikGrid* g = SGrdByManual;
    // The width is passed in twips, hence the factor. A month of 31 days has 34 columns, of which
    // 32 share it.
    const int width = FitColumnWidth(g->width() * kManualScheduleDialogTwipsPerPixel, g->Cols() - 2);
    for (int c = 0; c < 2 && c < g->Cols(); ++c)
        g->setColWidth(c, 0);
    for (int c = 2; c < g->Cols(); ++c)
        g->setColWidth(c, width);
}

// Rebuilds the whole grid for one period. Both maps are emptied first, so they never keep persons
// of a period shown before.
void tbmTeamManualSet::FillManualGrid(const QString& periodText, const QString& restTypeCode) {
    platform::DravikGrid* g = SGrdByManual;
    m_stored.clear();
    m_deptCodes.clear();
    try {
        const ManualGrid grid =
            ReadManualGrid(host::sessionConnection(), strTempTable, periodText, restTypeCode);
        // Both ends count: the 1st to the 31st is 30 days apart and gives 31 columns.
        const int days = static_cast<int>(grid.begin.daysTo(grid.end)) + 1;
        // Painting is held back while the grid is rebuilt. The catch branch switches it on again
        // too, or a failed read would leave the grid frozen.
        g->setRedraw(false);
        g->Clear();
        g->setRows(1 + static_cast<int>(grid.rows.size()));
        g->setCols(kFixedCols + days);
        g->setFixedRows(1);
        g->setFixedCols(kFixedCols);
        for (int i = 0; i < days; ++i) {
            const QDate day = grid.begin.addDays(i);
            if (grid.restDates.contains(day))
                g->setCellBackColor(0, kFixedCols + i, kManualScheduleDialogRestMark);
            g->setTextMatrix(0, kFixedCols + i, host::FormatDateText(day));
        }
        for (int r = 0; r < static_cast<int>(grid.rows.size()); ++r) {
            const EditedRow& row = grid.rows[static_cast<size_t>(r)];
            g->setTextMatrix(r + 1, 0, row.code);
            // deptNames runs parallel to the rows and is looked up by row index, not by person
            // code.
            g->setTextMatrix(r + 1, 1, grid.deptNames.value(r));
            g->setTextMatrix(r + 1, 2, row.name);
            for (int i = 0; i < row.cells.size(); ++i)
                g->setTextMatrix(r + 1, kFixedCols + i, row.cells[i]);
            // The comparison copy is what the grid shows now.
            m_stored.insert(row.code, row.cells);
            // The grid shows only the department's name, so its code is kept aside for cmdOk_Click
            // to put back into the rows.
            m_deptCodes.insert(row.code, row.deptCode);
        }
        g->setRedraw(true);
        fitColumnWidths();
    } catch (const DbError& e) {
        g->setRedraw(true);
        qWarning().noquote() << "korva: manual grid:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("读初始化时发生错误！")));
    }
}

// Nothing is written until the sealed range and the overtime have been checked. A refusal or
// database error up to that point returns with the dialog still open and the typed cells
// untouched.
void tbmTeamManualSet::cmdOk_Click() {
    if (comPeriod->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("没有选择考勤期间！"));
        comPeriod->setFocus();
        return;
    }
    platform::Connection& conn = host::sessionConnection();
    QDate begin, end;
    std::vector<EditedRow> rows;
    const platform::DravikGrid* g = SGrdByManual;
    // Row 0 holds the dates, so persons start at row 1.
    for (int r = 1; r < g->Rows(); ++r) {
        EditedRow e;
        e.inService = true;
        // The code stays untrimmed because it is the key of m_deptCodes and m_stored; a trimmed
        // one could miss its entry.
        e.code = g->TextMatrix(r, 0);
        e.name = g->TextMatrix(r, 2).trimmed();
        e.deptCode = m_deptCodes.value(e.code);
        for (int c = kFixedCols; c < g->Cols(); ++c)
            e.cells << g->TextMatrix(r, c);
        rows.push_back(std::move(e));
    }
    try {
        // A period that is no longer found is thrown as a DbError, so it takes the same path as a
        // failed read.
        if (!ReadPeriodDates(conn, comPeriod->currentText(), begin, end))
            throw DbError(QStringLiteral("no period ") + comPeriod->currentText());
        if (const QString refusal = host::SealedRangeRefusal(host::FormatDateText(begin), host::FormatDateText(end),
                                                             QStringLiteral("排班时间已经封存，无法排班！"), QStringLiteral("手工排班失败！"));
            !refusal.isEmpty()) {
            host::ShowInfo(refusal);
            return;
        }
        // The first person whose shifts meet overtime stops the save before anything is written.
        const QString overtime = ManualOvertimeMessage(conn, strTempTable, rows, begin, end);
        if (!overtime.isEmpty()) {
            host::ShowInfo(overtime);
            return;
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: manual schedule:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("手工排班失败！")));
        return;
    }
    ManualOutcome outcome;
    {
        // Both wait objects live only in this block, so they are gone before the switch below
        // shows a message.
        auto wait = ShowScheduleWait(this);
        const host::ClerkWait waiting(this);
        outcome = SaveManualSchedule(conn, strTempTable, begin, end, rows, m_stored);
    }
    // Three ways out: busy and Sealed keep the dialog open, other failures and SavedMeanwhile
    // close it as rejected, and AllBlank, Conflict and Saved break to the accept at the end, which
    // makes the workbench read its list again.
    switch (outcome) {
    case ManualOutcome::Failed:
        if (platform::isBusyCode(platform::lastStatementErrorCode())) {
            // Nothing written: the grid stays as typed for another try.
            host::ShowInfo(platform::busyText());
            return;
        }
        host::ShowInfo(QStringLiteral("手工排班失败！"));
        blnOkPress = false;
        QDialog::reject();
        return;
    case ManualOutcome::SavedMeanwhile:
        // The grid shows what was stored when it opened: closed, so it is read again.
        host::ShowInfo(SavedMeanwhileText());
        blnOkPress = false;
        QDialog::reject();
        return;
    case ManualOutcome::AllBlank:
        host::ShowInfo(QStringLiteral("排班的所有班次设置为空!"));
        break;
    case ManualOutcome::Conflict:
        host::ShowInfo(QStringLiteral("排班的班次时间有冲突，排班失败！"));
        break;
    // The range was checked before the save, but the save can still report it sealed; the typed
    // cells then stay on screen.
    case ManualOutcome::Sealed:
        host::ShowInfo(QStringLiteral("排班时间已经封存，无法排班！"));
        return;
    case ManualOutcome::Saved:
        break;
    }
    blnOkPress = true;
    QDialog::accept();
}

void ManualSchedule(ScheduleWorkbench& w) {
    const int selected = w.persons()->selectedCount();
    // A selection of exactly the limit is still allowed.
    if (selected > ClassicManualMaxPersons) {
        host::ShowInfo(QStringLiteral("选择排班人员超过了20个，请控制在20范围内！"));
        return;
    }
    if (selected == 0) {
        host::ShowInfo(QStringLiteral("没有选择排班人员！"));
        return;
    }
    // This must succeed before the dialog is built, because the dialog takes its persons from the
    // table named by personTable().
    if (!w.persons()->writeSelectedPersons())
        return;
    tbmTeamManualSet dialog(w.personTable(), w.workbenchWidget());
    platform::DialogService::exec(dialog);
    if (dialog.blnOkPress)
        w.ShowSchedule();
}

} // namespace korva::scheduling
