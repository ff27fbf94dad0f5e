#pragma once
#include "procedures/ComputeScope.h"
#include <QString>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

// The day computation: matches every person's swipes to the periods of the day's shift and
// updates the result columns of the person-day rows in scope, in one transaction. Rows are
// never created or deleted, dates of sealed periods and user items are left as they are.
// False with the reason in error when anything failed; then nothing was written.
bool hr_sp_tm_DayCompute(platform::Connection& conn, const ComputeScope& scope, QString* error = nullptr,
                         ComputeStats* stats = nullptr);

} // namespace korva::procedures
