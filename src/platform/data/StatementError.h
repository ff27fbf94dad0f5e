#pragma once
#include <QString>

namespace korva::platform {

// The driver's own code of the last statement that failed on this thread (PostgreSQL: its
// SQLSTATE); empty when the driver gave none. Read it right after catching the DbError.
QString lastStatementErrorCode();
// That statement ran past the server's statement time-out (PostgreSQL 57014).
bool lastStatementTimedOut();
// The code says a unique key refused the row (PostgreSQL 23505, SQLite's unique and primary key codes).
bool isUniqueViolation(const QString& code);
// Records the code of a statement that failed outside the driver (the data layer's own reads).
void noteStatementErrorCode(const QString& code);

} // namespace korva::platform
