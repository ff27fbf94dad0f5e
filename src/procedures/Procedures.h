#pragma once
#include "procedures/ComputeScope.h"
#include <QString>
#include <QStringList>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

// The suite's computations called by name, the way screens call a stored procedure:
// "hr_sp_tm_ComputeOverTime" and "hr_sp_tm_DayCompute" (any case) with a date range and the
// persons. False with the reason for a failure or a name that is no computation.
bool callProcedure(platform::Connection& conn, const QString& name, const ComputeScope& scope,
                   QString* error = nullptr);
// The procedures called with their arguments as texts: "hr_sp_tm_VacRestCollect" (any case)
// with the work table and "" or a vacation record's iRecordID (missing: ""); "hr_sp_tm_MonthCollect2"
// with from, to, year, period, person table and target, "hr_sp_tm_MonthCollect" and
// "hr_sp_tm_AddMonthCol" with the cross-period table before the target (see MonthCollect.h).
bool callProcedure(platform::Connection& conn, const QString& name, const QStringList& arguments,
                   QString* error = nullptr);

} // namespace korva::procedures
