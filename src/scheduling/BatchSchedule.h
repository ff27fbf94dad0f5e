#pragma once
#include "scheduling/ReferSchedule.h"

// "批量排班" without widgets: the period's days, the column widths of the pattern grid and
// the rows the one-row pattern gives every person of the scheduling person table.
namespace korva::scheduling {

// The begin and end of the period "cYear-cMonth"; false when there is no such period.
// Throws DbError.
bool ReadPeriodDates(Connection& c, const QString& periodText, QDate& begin, QDate& end);

// One width for every column from the first on: the grid's width less 360, shared out, at least 1000 (twips).
int FitColumnWidth(int gridWidth, int columns);

// The pattern for every person: cells[i] is the shift name of day begin + i ("" for none).
// Persons in leaveOut get nothing; with leaveOut, neither does a person without department code.
// Throws DbError.
std::vector<PlannedRow> PlanBatchRows(Connection& c, const std::vector<SchedulePerson>& persons,
                                      const QDate& begin, const QStringList& cells,
                                      const QStringList& leaveOut = {});

} // namespace korva::scheduling
