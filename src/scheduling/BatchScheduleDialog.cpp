/*
 * Lets the clerk enter one row of shifts for a period and gives it to all chosen persons.
 * FillBatchGrid lays out a heading row of dates and one row to fill in; cmdOk_Click reads that
 * row, asks its questions, plans the rows through PlanBatchRows and has WritePlannedSchedule store
 * them. The grid's columns carry the dates, with column 1 as the begin date, so both methods must
 * keep to that layout. Outside the classic edition a conflict can lead to a second write without
 * the persons concerned.
 */
#include "scheduling/BatchScheduleDialog.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/CurrentPeriod.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PeriodModel.h"
#include "host/PersonPanel.h"
#include "host/TbmCommon.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/IComboList.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "scheduling/ArrangeDialog.h"
#include "scheduling/AutoRotation.h"
#include "scheduling/BatchSchedule.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ShiftDropDown.h"
#include "scheduling/ScheduleWorkbench.h"
#include "scheduling/tbmTeamManage.h"
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using korva::platform::DbError;

namespace korva::scheduling {

namespace {

const QString kFailed = QStringLiteral("批量排班失败！");
const QColor kRestMark(244, 1, 0); // colour value 500
constexpr int kTwipsPerPixel = 15;

} // namespace

tbmTeamBatchSet::tbmTeamBatchSet(QWidget* parent)
    : SchedulePeriodDialog({QStringLiteral("批量排班"), QStringLiteral("tbmTeamBatchSet"),
                            QStringLiteral("请选择考勤期间！"), QStringLiteral("读取班次信息时发生错误！"), 1},
                           parent) {
    resize(6255 / kTwipsPerPixel, 4380 / kTwipsPerPixel);
    setMinimumSize(size());
    load();
}

void tbmTeamBatchSet::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The grid may have no columns yet when a resize arrives, and then there is nothing to share
    // out.
    if (SGrdByManual->Cols() > 0)
        FitColumnWidths(SGrdByManual, 0);
}

void tbmTeamBatchSet::FillBatchGrid(const QString& periodText, const QString& restTypeCode) {
    platform::DravikGrid* g = SGrdByManual;
    try {
        platform::Connection& conn = host::sessionConnection();
        QDate begin, end;
        if (!ReadPeriodDates(conn, periodText, begin, end))
            throw DbError(QStringLiteral("no period ") + periodText);
        // Cleared only after the period was found, so a failed lookup leaves the former grid
        // standing.
        g->Clear();
        g->setRows(2);
        // One more for the last day and one for the heading column: a period of 30 days has daysTo
        // 29 and gets 31 columns.
        g->setCols(static_cast<int>(begin.daysTo(end)) + 2);
        g->setFixedRows(1);
        g->setFixedCols(1);
        g->setTextMatrix(0, 0, QStringLiteral("批量排班"));
        g->setTextMatrix(1, 0, QStringLiteral("所选人员"));
        const QSet<QDate> rest = restTypeCode.isEmpty()
                                     ? QSet<QDate>{}
                                     : ReadRestDates(conn, restTypeCode, host::DateSpan{begin, end});
        for (int i = 1; i < g->Cols(); ++i) {
            const QDate day = begin.addDays(i - 1);
            if (rest.contains(day))
                g->setCellBackColor(0, i, kRestMark);
            g->setTextMatrix(0, i, host::FormatDateText(day));
        }
        FitColumnWidths(g, 0);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: batch grid:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("读排班信息时发生错误！")));
    }
}

void tbmTeamBatchSet::FitColumnWidths(platform::DravikGrid* grid, int firstCol) {
    // The widget measures in pixels while FitColumnWidth reckons in twips. A grid 420 pixels wide
    // is 6300 twips; less 360 and shared by 32 columns that is about 186, so each column gets the
    // minimum of 1000.
    const int width = FitColumnWidth(grid->width() * kTwipsPerPixel, grid->Cols() - firstCol);
    for (int c = firstCol; c < grid->Cols(); ++c)
        grid->setColWidth(c, width);
}

void tbmTeamBatchSet::cmdOk_Click() {
    if (comPeriod->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("没有选择月份！"));
        comPeriod->setFocus();
        return;
    }
    platform::Connection& conn = host::sessionConnection();
    QDate begin, end;
    std::vector<SchedulePerson> persons;
    OvertimeAnswer overtime;
    try {
        if (!ReadPeriodDates(conn, comPeriod->currentText(), begin, end))
            throw DbError(QStringLiteral("no period ") + comPeriod->currentText());
        // Asked before the questions below, so the clerk does not answer them for a range that
        // cannot be written.
        if (const QString refusal = host::SealedRangeRefusal(host::FormatDateText(begin), host::FormatDateText(end),
                                                             QStringLiteral("排班时间已经封存，无法排班！"), kFailed);
            !refusal.isEmpty()) {
            host::ShowInfo(refusal);
            return;
        }
        // A refusal here or at the overtime question returns without closing, so the pattern
        // entered stays in the grid.
        if (!ConfirmOverwrite(conn, strTempTable, begin, end))
            return;
        // Only the answer is kept for now; the overtime to delete is handed to
        // WritePlannedSchedule together with the rows.
        overtime = AskOvertimeInSchedule(conn, strTempTable, begin, end);
        if (!overtime.proceed)
            return;
        // Read once, so a second write without the conflicting persons plans from the same list as
        // the first.
        persons = ReadSchedulePersons(conn, strTempTable);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: batch schedule:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, kFailed));
        return;
    }
    // The grid shows the period it was built for.
    QStringList cells;
    for (int i = 1; i < SGrdByManual->Cols(); ++i)
        cells << SGrdByManual->TextMatrix(1, i);
    const QDate first = begin;
    // The end follows from the cells and not from the period: 31 columns give 30 cells, so last is
    // begin + 29.
    const QDate last = begin.addDays(cells.size() - 1);
    // Another user's write in the way wrote nothing: the dialog stays for another try.
    auto fail = [this] {
        // One code decides both the text shown and whether the dialog closes. Closing by reject
        // does not set blnOkPress, so the opener does not show the schedule again for it.
        const QString code = platform::lastStatementErrorCode();
        host::ShowInfo(host::clerkFailureText(code, kFailed));
        if (!platform::isBusyCode(code))
            QDialog::reject();
    };
    PlannedWrite result;
    {
        // The enclosing block takes the wait box away before any message or question appears.
        auto wait = ShowScheduleWait(this);
        const host::ClerkWait waiting(this);
        try {
            result = WritePlannedSchedule(conn, strTempTable, first, last,
                                          PlanBatchRows(conn, persons, first, cells), overtime.toDelete);
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: batch schedule:" << e.message();
            // An exception is thereby handled in the same branch as a failure the write reports
            // itself.
            result.outcome = PlannedWrite::Failed;
        }
    }
    // The period can have been sealed since the check above; the dialog stays open.
    if (result.outcome == PlannedWrite::Sealed) {
        host::ShowInfo(QStringLiteral("排班时间已经封存，无法排班！"));
        return;
    }
    if (result.outcome == PlannedWrite::Conflict && platform::isClassic()) {
        host::ShowInfo(QStringLiteral("排班的班次时间有冲突，排班失败！"));
    } else if (result.outcome == PlannedWrite::Conflict) {
        // A check that failed names nobody; that is a failure, not a conflict.
        if (result.conflicts.isEmpty() && result.overtimeConflicts.isEmpty())
            return fail();
        // A person may be in both lists; the repeat does not matter to PlanBatchRows, which only
        // asks whether a code is contained.
        const QStringList leftOut = result.conflicts + result.overtimeConflicts;
        QString question;
        try {
            question = PartialSaveQuestion(conn, result.conflicts, result.overtimeConflicts);
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: conflict names:" << e.message();
            return fail();
        }
        // On No the second write is skipped and the method runs on to its end, where the dialog
        // closes.
        if (host::ShowMsg(question, 36, host::AppTitle()) == platform::MsgYes) {
            auto wait = ShowScheduleWait(this);
            auto waiting = std::make_unique<host::ClerkWait>(this);
            PlannedWrite partial;
            try {
                // The codes go to both calls: the plan makes no rows for these persons, and the
                // write is told whom to leave out.
                partial = WritePlannedSchedule(conn, strTempTable, first, last,
                                               PlanBatchRows(conn, persons, first, cells, leftOut),
                                               overtime.toDelete, leftOut);
            } catch (const DbError& e) {
                qWarning().noquote() << "korva: batch schedule:" << e.message();
            }
            // Both are ended by hand, in reverse order of their creation, because fail may show a
            // message while this block is still open.
            waiting.reset();
            wait.reset();
            // Any outcome but Written counts as a failure this time; a further partial save is not
            // offered.
            if (partial.outcome != PlannedWrite::Written)
                return fail();
        }
    } else if (result.outcome == PlannedWrite::Failed) {
        return fail();
    }
    // OpenArrangeDialog reads this after the dialog closes and then shows the schedule again.
    blnOkPress = true;
    QDialog::accept();
}

void BatchSchedule(ScheduleWorkbench& w) {
    // The template sets strTempTable after the constructor has run, so work done while
    // constructing the dialog must not depend on it.
    OpenArrangeDialog<tbmTeamBatchSet>(w, kFailed);
}

} // namespace korva::scheduling
