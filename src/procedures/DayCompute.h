#pragma once
#include "procedures/ComputeScope.h"
#include <QString>
#include <functional>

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

// Whether the day rows' write can set further columns in the same statement
// (ComputeScope::fusedTargets).
bool dayWriteTakesFormulas(platform::Connection& conn);

// Opens the second connection that reads chunks ahead on PostgreSQL: called on the reading thread
// with a fresh connection and the caller's connection string; false when none can be had (the
// caller's connection then reads every chunk itself). A test's seam; empty restores the plain open.
using ReadAheadOpener = std::function<bool(platform::Connection& reader, const QString& connectionString)>;
void setReadAheadOpener(ReadAheadOpener opener);
// Opens such a connection (on the thread that will use it) as the seam says.
bool openReadAhead(platform::Connection& reader, const QString& connectionString);

// PostgreSQL: whether another connection would read what this one reads now: the open transaction
// has written nothing yet and each of its statements sees the rows committed when it starts.
bool readsOnlyCommitted(platform::Connection& conn);

} // namespace korva::procedures
