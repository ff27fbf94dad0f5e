/*
 * Drives the automatic rotation run and the way the schedule matrix enters and leaves editing. The
 * run gathers each answer it needs from the operator first, plans from them, and hands the plan to
 * a single write whose outcome picks the message and the refresh. Editing is tracked in IntOpt:
 * entry sets 2, a finished save or a cancel sets 0, and a failed save leaves it as it was. A save
 * takes one snapshot of the grid and the stored cells, then alternates between a write pass and a
 * question until a pass ends without conflicts or the operator says No.
 */
#include "scheduling/ScheduleCommands.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Paging.h"
#include "host/PersonPanel.h"
#include "host/TbmCommon.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "scheduling/AutoRotation.h"
#include "scheduling/AutoScheduleDialogs.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ShiftDropDown.h"
#include "scheduling/ScheduleWorkbench.h"
#include "scheduling/tbmTeamManage.h"
#include "shifts/ShiftStore.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QRadioButton>
#include <memory>

using korva::platform::DbError;

namespace korva::scheduling {

namespace {

const QColor kWaitColour(0, 0, 255);

// Pending events are handled before the dialog is built, since the blocking work that follows
// leaves the event loop no turn. The caller owns the dialog and takes it down by resetting the
// pointer, which the code here does before it shows a message box.
std::unique_ptr<platform::WaitDialog> showWait(QWidget* owner, const QString& text) {
    QCoreApplication::processEvents();
    auto wait = std::make_unique<platform::WaitDialog>(owner, text);
    wait->setTextColor(kWaitColour);
    return wait;
}

// Yes and No; the classic box with its information icon.
bool askYes(const QString& prompt) {
    return host::ShowMsg(prompt, platform::isClassic() ? 4 + 64 : 36, host::AppTitle()) == platform::MsgYes;
}

// Row 0 is skipped, and each further row becomes one entry in grid order, with the person in
// columns 0 to 3 and the day cells after the fixed columns. cells[0] is therefore column
// MatrixFixedCols.
std::vector<EditedRow> matrixRows(const platform::DravikGrid& g) {
    std::vector<EditedRow> rows;
    // A grid without rows gives -1 here, which would turn into a huge size_t without the lower
    // bound of 0.
    rows.reserve(static_cast<size_t>(std::max(0, g.Rows() - 1)));
    for (int r = 1; r < g.Rows(); ++r) {
        EditedRow e;
        e.inService = g.TextMatrix(r, 0).trimmed().toInt() == 1;
        e.deptCode = g.TextMatrix(r, 1);
        e.code = g.TextMatrix(r, 2);
        e.name = g.TextMatrix(r, 3);
        for (int c = MatrixFixedCols; c < g.Cols(); ++c)
            e.cells << g.TextMatrix(r, c);
        rows.push_back(std::move(e));
    }
    return rows;
}

} // namespace

// ---- the automatic run ----------------------------------------------------------------------------

void AutoSchedule(ScheduleWorkbench& w) {
    platform::Connection& conn = host::sessionConnection();
    if (w.persons()->selectedCount() == 0) {
        host::ShowInfo(QStringLiteral("没有选择排班人员！"));
        return;
    }
    if (!SavePersonsWithRule(w, QStringLiteral("自动排班失败！")))
        return;
    if (!platform::isClassic() && !w.persons()->removeNonServingPersons())
        return;

    tbmTeamAutoSet range(w.workbenchWidget());
    platform::DialogService::exec(range);
    if (!range.blnOkPress)
        return;
    const QDate from = platform::DatePicker::readDate(range.strStart).value_or(QDate());
    const QDate to = platform::DatePicker::readDate(range.strEnd).value_or(QDate());

    // Both variables live outside the try block, because the shared ending after it still has to
    // close the dialog and word the failure, whether that came as an exception or as a Failed
    // outcome.
    std::unique_ptr<platform::WaitDialog> wait;
    QString code; // of the statement that failed
    try {
        const RotationInput input = ReadRotationInput(conn, w.personTable(), from, to);
        // A first plan, made without start days, settles who can be scheduled at all. The
        // questions below need that answer before any team is asked for its start.
        const RotationPlan persons = PlanPersons(input);
        if (persons.written.empty()) {
            host::ShowInfo(persons.leftOut.empty() ? QStringLiteral("没有选择排班人员！")
                                                   : LeftOutMessage(persons.leftOut));
            return;
        }
        // The table lives until the try block ends, so the two questions and the write all work on
        // the same set of persons.
        DropTable table{conn, MakeWrittenPersonsTable(conn, input, persons)};
        // Everything is asked before the transaction opens: no dialog waits inside it.
        if (HasRowsInRange(conn, table.name, from, to) &&
            !askYes(QStringLiteral("自动排班将会覆盖部分人员原来排班信息，是否继续？")))
            return;
        const OvertimeAnswer overtime = AskOvertimeInSchedule(conn, table.name, from, to);
        if (!overtime.proceed)
            return;
        // Each team is asked once, and its answer is kept under the team code. Cancelling any of
        // these dialogs ends the run before WriteRotation, so earlier answers have no effect on
        // the schedule.
        const std::vector<RotationTeam> teams = TeamsToStart(input);
        QHash<QString, int> starts;
        for (const RotationTeam& team : teams) {
            tbmTeamAutoStartSet start(w.workbenchWidget());
            start.strLable = QStringLiteral("请设置班组") + team.code + QStringLiteral("的开始天：");
            start.intDays = team.rotation.days();
            // Form_Load is called by hand after the label and the day count are set and before the
            // dialog runs, so it can work from these values.
            start.Form_Load();
            platform::DialogService::exec(start);
            if (!start.blnOkPress)
                return;
            starts.insert(team.code, start.intStart);
        }
        // The plan that gets written. It uses the same input as the first one, now with the start
        // day of each team.
        const RotationPlan plan = PlanRotation(input, starts);
        if (!teams.empty())
            wait = showWait(w.workbenchWidget(), platform::isClassic() ? QStringLiteral("   正在处理数据，请稍侯...")
                                                      : QStringLiteral("   正在处理，请等待..."));
        RotationResult result;
        {
            // The inner block ends this wait as soon as the write returns, ahead of the dialog and
            // the messages.
            const host::ClerkWait waiting(w.workbenchWidget());
            result = WriteRotation(conn, input, plan, table.name, overtime.toDelete);
        }
        wait.reset();
        switch (result.outcome) {
        case RotationResult::Written:
            w.ShowSchedule();
            if (!plan.leftOut.empty())
                host::ShowInfo(LeftOutMessage(plan.leftOut));
            return;
        // The schedule is shown again here only when teams took part, whereas after Written it is
        // shown in every case.
        case RotationResult::Conflict:
            host::ShowInfo(QStringLiteral("排班的班次时间有冲突，排班失败！"));
            if (!teams.empty())
                w.ShowSchedule();
            return;
        case RotationResult::RestDaysFailed:
            return;
        case RotationResult::Sealed:
            host::ShowInfo(QStringLiteral("自动排班时间已经封存,无法排班！"));
            return;
        // This failure arrives as an outcome and not as an exception, so the code is fetched from
        // the last statement error. The break leads to the same message that the catch block ends
        // in.
        case RotationResult::Failed:
            code = platform::lastStatementErrorCode();
            break;
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: automatic schedule:" << e.message();
        code = e.code();
    }
    // After an exception the dialog can still be up. Resetting an already empty pointer does
    // nothing.
    wait.reset();
    host::ShowInfo(host::clerkFailureText(code, QStringLiteral("自动排班发生错误！")));
}

// ---- editing the matrix ---------------------------------------------------------------------------

void ModifySchedule(tbmTeamManage& w) {
    platform::Connection& conn = host::sessionConnection();
    const platform::DravikGrid& g = *w.SGrdByManual;
    const bool periodMissing = w.optPeriod->isChecked() && w.comPeriod->currentText().trimmed().isEmpty();
    // Without day columns there is no first day, and the null date is left for CheckEditEntry to
    // judge.
    const QDate first = g.Cols() > MatrixFixedCols ? w.shownSpan().begin : QDate();
    QDate sealed;
    try {
        sealed = SealedEnd(conn);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: sealed periods:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化排班信息发生错误，请重试！")));
        w.IntOpt = 0;
        return;
    }
    // All conditions for editing are judged together, before any control changes. The row count
    // excludes row 0, so a grid of 21 rows passes 20.
    const EditEntry entry = CheckEditEntry(g.Rows() - 1, periodMissing, first, sealed);
    if (!entry.ok()) {
        host::ShowInfo(entry.message);
        if (entry.focusPeriod)
            w.comPeriod->setFocus();
        w.IntOpt = 0;
        return;
    }
    w.SetBrowseState(false);
    // Saving pairs the grid with the table and span shown at that moment, so the page must not
    // change while cells are being edited.
    host::EnablePageButtons(&w, false);
    w.IntOpt = 2;
    w.lstTeam->FillShiftList(conn, QStringLiteral("初始化班次信息发生错误！"));
}

bool SaveSchedule(tbmTeamManage& w) {
    platform::Connection& conn = host::sessionConnection();
    // Rows and span are captured once. Later passes write this same snapshot, whatever happens to
    // the grid while a question is open.
    const std::vector<EditedRow> rows = matrixRows(*w.SGrdByManual);
    const host::DateSpan span = w.shownSpan();
    const QString waitText = QStringLiteral("   正在处理，请等待...");
    auto fail = [] {
        host::ShowInfo(QStringLiteral("保存排班失败，请重试！"));
        return false;
    };
    if (!span.isValid())
        return fail();
    w.lstTeam->hide();
    auto wait = showWait(&w, waitText);
    auto waiting = std::make_unique<host::ClerkWait>(&w);
    QHash<QString, QStringList> stored;
    try {
        // Stored cells are keyed by person code and read once, before the first pass. Every pass
        // gets this same picture beside the edited rows, so it must not be refreshed between
        // passes.
        for (const MatrixRow& r : ReadMatrixPage(conn, w.shownTable(), span))
            stored.insert(r.code, r.cells);
        // Called within the same try block so that a failure here stops the save before any cell
        // is written.
        LoadDayResultDefaults(conn);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: schedule save:" << e.message();
        // Both waits must be gone before the message box opens. They are released in the reverse
        // order of their creation, here and after each pass.
        waiting.reset();
        wait.reset();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("保存排班失败，请重试！")));
        return false;
    }
    // The conflicts are tested inside each pass; the clerk is asked with nothing held, and a pass
    // after Yes that meets a conflict not yet named asks again.
    QSet<QString> leaveOut;
    QStringList shiftNamed, overtimeNamed;
    EditSave save = SaveEditedCells(conn, w.shownTable(), span.begin, rows, stored, leaveOut, true);
    waiting.reset();
    wait.reset();
    for (;;) {
        // Only Conflicts goes on to the question below; the other outcomes return. Those that
        // return false leave IntOpt alone, so editing continues.
        switch (save.outcome) {
        case EditSave::Failed:
            if (save.busy) {
                host::ShowInfo(platform::busyText());
                return false;
            }
            return fail();
        case EditSave::Sealed:
            host::ShowInfo(QStringLiteral("排班时间已经封存，无法排班！"));
            return false;
        case EditSave::SavedMeanwhile:
            host::ShowInfo(SavedMeanwhileText());
            return false;
        // A matrix with nothing but blanks still counts as a finished save: the operator is told,
        // and editing ends as after Saved.
        case EditSave::AllBlank:
            host::ShowInfo(QStringLiteral("排班的所有班次设置为空!"));
            w.IntOpt = 0;
            return true;
        case EditSave::Saved:
            w.IntOpt = 0;
            return true;
        case EditSave::Conflicts:
            break;
        }
        // A question after Yes still names the persons left out before.
        for (const QString& code : std::as_const(save.shiftConflicts))
            if (!shiftNamed.contains(code))
                shiftNamed << code;
        for (const QString& code : std::as_const(save.overtimeConflicts))
            if (!overtimeNamed.contains(code))
                overtimeNamed << code;
        QString question;
        try {
            question = PartialSaveQuestion(conn, shiftNamed, overtimeNamed);
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: conflict names:" << e.message();
            return fail();
        }
        // No keeps editing with the clerk's cells, so the conflicts can be put right.
        if (host::ShowMsg(question, 36, host::AppTitle()) != platform::MsgYes)
            return true;
        // Exclusions only grow. If the first pass names A and B and the operator says Yes, the
        // next pass leaves out both; if that pass then reports C, the question names A, B and C,
        // and another Yes leaves out all three.
        for (const QString& code : shiftNamed + overtimeNamed)
            leaveOut.insert(code);
        wait = showWait(&w, waitText);
        waiting = std::make_unique<host::ClerkWait>(&w);
        save = SaveEditedCells(conn, w.shownTable(), span.begin, rows, stored, leaveOut, false);
        waiting.reset();
        wait.reset();
    }
}

void CancelSchedule(tbmTeamManage& w) {
    // The edit state is dropped before the current page is filled again, and that refill replaces
    // the cells typed but not saved.
    w.lstTeam->hide();
    w.IntOpt = 0;
    w.SetBrowseState(true);
    w.FillScheduleGrid(w.currentPage());
}

} // namespace korva::scheduling
