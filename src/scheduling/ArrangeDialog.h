#pragma once
#include "platform/controls/WaitDialog.h"
#include "platform/services/MessageBox.h"
#include "scheduling/ScheduleWriter.h"
#include "scheduling/ScheduleWorkbench.h"
#include <QString>
#include <memory>

class QWidget;

namespace korva::scheduling {

// The persons an Arrange dialog works on: some chosen, their table written with their rules,
// and (outside the classic edition) the persons no longer serving dropped. Says why not.
bool PrepareArrangePersons(ScheduleWorkbench& w, const QString& failedText);
// The chosen persons' table written with their rules; failedText when it was not (the busy text,
// which the panel says, only once).
bool SavePersonsWithRule(ScheduleWorkbench& w, const QString& failedText);

// Opens an Arrange dialog over the workbench's person table; a dialog that wrote shows the
// schedule again. Dialog has strTempTable and blnOkPress.
template <class Dialog> void OpenArrangeDialog(ScheduleWorkbench& w, const QString& failedText) {
    if (!PrepareArrangePersons(w, failedText))
        return;
    Dialog dialog(w.workbenchWidget());
    dialog.strTempTable = w.personTable();
    platform::DialogService::exec(dialog);
    if (dialog.blnOkPress)
        w.ShowSchedule();
}

// The wait box shown while a planned schedule is written.
std::unique_ptr<platform::WaitDialog> ShowScheduleWait(QWidget* owner);

// False when the persons have rows in the range and the clerk does not want them overwritten.
bool ConfirmOverwrite(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);

// Writes the planned rows under the wait box and says how it ended: failedText for a failure
// (Failed: the dialog gives up), the busy text when another user's write was in the way (Busy:
// the dialog stays open with what was chosen), the conflict text for a conflict (Done: the
// dialog closes, nothing was written).
enum class ArrangedWrite { Done, Failed, Busy };
ArrangedWrite WriteArrangedRows(QWidget* owner, Connection& c, const QString& personsTable, const QDate& from,
                                const QDate& to, const std::vector<PlannedRow>& rows,
                                const std::vector<qint64>& overtimeToDelete, const QString& failedText);

} // namespace korva::scheduling
