#pragma once

// The Arrange items and the matrix editing of the schedule workbench.
namespace korva::scheduling {

class ScheduleWorkbench;
class tbmTeamManage;

// "自动排班": the range, the start day of each class team, then one transaction.
void AutoSchedule(ScheduleWorkbench& w);
// Enters editing (edit state 2) or refuses with a message.
void ModifySchedule(tbmTeamManage& w);
// True when the save ended (the state is then browse, or still edit after No to the
// partial-save question); false when it failed and editing goes on.
bool SaveSchedule(tbmTeamManage& w);
// Back to browsing with the page read again.
void CancelSchedule(tbmTeamManage& w);

} // namespace korva::scheduling
