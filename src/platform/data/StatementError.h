#pragma once
#include <QString>
#include <functional>

namespace korva::platform {

// The driver's own code of the last statement that failed on this thread (PostgreSQL: its
// SQLSTATE); empty when the driver gave none. Read it right after catching the DbError.
QString lastStatementErrorCode();
// That statement ran past the server's statement time-out (PostgreSQL 57014).
bool lastStatementTimedOut();
// The code says a unique key refused the row (PostgreSQL 23505, SQLite's unique and primary key codes).
bool isUniqueViolation(const QString& code);
// The server refused a value its column or type cannot hold (PostgreSQL 22003: "numeric field
// overflow", "integer out of range"); SQLite keeps such a value, and the callers' own checks find it.
bool isOverflowCode(const QString& code);
// Another session held what the statement needed past the wait allowed, or the server chose it
// as a deadlock's victim: the clerk may simply try again (PostgreSQL 55P03, 40P01, 40001;
// SQLite's busy and locked codes).
bool isBusyCode(const QString& code);
// The server undid the whole transaction to break a deadlock or keep it serializable: run whole
// again, it may well pass (PostgreSQL 40P01, 40001).
bool isRepeatableCode(const QString& code);
// What a clerk hears when another user's write kept this one from finishing.
QString busyText();
// The busy text for a failure isBusyCode names, otherwise the screen's own text.
class DbError;
QString failureText(const DbError& e, const QString& otherwise);
// Records the code of a statement that failed outside the driver (the data layer's own reads).
void noteStatementErrorCode(const QString& code);
// Called on this thread each time a statement ends because another session held what it needed
// (a code isBusyCode names), while the caller is still in its wait: tests look at what the clerk
// saw then. Empty to stop.
void setBusyObserver(std::function<void()> observer);

} // namespace korva::platform
