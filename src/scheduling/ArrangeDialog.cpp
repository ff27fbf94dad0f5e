/*
 * Holds the steps a scheduling action goes through around its own planning: saving the chosen
 * persons, asking before existing rows are overwritten, and writing the planned rows behind a wait
 * window. The persons are saved first because the later steps find them by the name of a work
 * table. The functions tell the clerk about a failure themselves, and the caller goes by the
 * returned value.
 */
#include "scheduling/ArrangeDialog.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PersonPanel.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "scheduling/AutoRotation.h"
#include <QColor>
#include <QCoreApplication>

namespace korva::scheduling {

bool PrepareArrangePersons(ScheduleWorkbench& w, const QString& failedText) {
    if (w.persons()->selectedCount() == 0) {
        host::ShowInfo(QStringLiteral("没有选择排班人员！"));
        return false;
    }
    // A failed write would leave the persons of the previous action in the table.
    if (!SavePersonsWithRule(w, failedText))
        return false;
    // The classic edition skips the removal; elsewhere its answer decides whether the action may
    // go on.
    return platform::isClassic() || w.persons()->removeNonServingPersons();
}

bool SavePersonsWithRule(ScheduleWorkbench& w, const QString& failedText) {
    bool saved = false;
    {
        // The inner block ends the wait before a message can appear.
        const host::ClerkWait waiting(w.workbenchWidget());
        saved = w.persons()->savePersonsWithRule();
    }
    // The panel has said the busy text already: the clerk reads it once.
    if (!saved && !platform::isBusyCode(platform::lastStatementErrorCode()))
        host::ShowInfo(failedText);
    return saved;
}

std::unique_ptr<platform::WaitDialog> ShowScheduleWait(QWidget* owner) {
    // Lets pending repaints through first, since the work that follows keeps the event loop from
    // running.
    QCoreApplication::processEvents();
    auto wait = std::make_unique<platform::WaitDialog>(
        owner, platform::isClassic() ? QStringLiteral("   正在处理数据，请稍侯...")
                                     : QStringLiteral("   正在处理，请等待..."));
    wait->setTextColor(QColor(0, 0, 255));
    // The window lasts as long as the returned pointer, so the caller has to hold it while it
    // works.
    return wait;
}

bool ConfirmOverwrite(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    // The clerk is asked only when the range already has rows; any answer but Yes gives false.
    return !HasRowsInRange(c, personsTable, from, to) ||
           host::ShowMsg(QStringLiteral("您排班的结果将会覆盖以前的排班数据，是否继续？"), 36,
                         host::AppTitle()) == platform::MsgYes;
}

ArrangedWrite WriteArrangedRows(QWidget* owner, Connection& c, const QString& personsTable, const QDate& from,
                                const QDate& to, const std::vector<PlannedRow>& rows,
                                const std::vector<qint64>& overtimeToDelete, const QString& failedText) {
    PlannedWrite result;
    {
        // Both wait objects end with this block, so the messages below are not shown behind the
        // wait window.
        auto wait = ShowScheduleWait(owner);
        const host::ClerkWait waiting(owner);
        result = WritePlannedSchedule(c, personsTable, from, to, rows, overtimeToDelete);
    }
    if (result.outcome == PlannedWrite::Failed) {
        // Read once, before the message, so that the text and the returned value rest on the same
        // code. A busy database is reported as Busy, which lets the caller tell it from other
        // failures.
        const QString code = platform::lastStatementErrorCode();
        host::ShowInfo(host::clerkFailureText(code, failedText));
        return platform::isBusyCode(code) ? ArrangedWrite::Busy : ArrangedWrite::Failed;
    }
    if (result.outcome == PlannedWrite::Sealed) {
        host::ShowInfo(QStringLiteral("排班时间已经封存，无法排班！"));
        return ArrangedWrite::Failed;
    }
    if (result.outcome == PlannedWrite::Conflict)
        host::ShowInfo(QStringLiteral("排班的班次时间有冲突，排班失败！"));
    return ArrangedWrite::Done;
}

} // namespace korva::scheduling
