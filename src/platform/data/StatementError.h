#pragma once
#include <QString>

namespace korva::platform {

// The driver's own code of the last statement that failed on this thread (PostgreSQL: its
// SQLSTATE); empty when the driver gave none. Read it right after catching the DbError.
QString lastStatementErrorCode();
// That statement ran past the server's statement time-out (PostgreSQL 57014).
bool lastStatementTimedOut();

} // namespace korva::platform
