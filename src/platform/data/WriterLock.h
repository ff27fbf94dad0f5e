#pragma once
#include <QString>

namespace korva::platform {

class Connection;

// Inside the caller's write transaction: waits until no other session writes the rows the key
// names (for example "hr_tm_OriCardData" for the swipe import), and keeps them to this one until
// the transaction ends, so concurrent writers of the same rows run one after the other.
// PostgreSQL takes a transaction-level advisory lock; on SQLite the write transaction (BEGIN
// IMMEDIATE) already excludes every other writer. Throws DbError outside a transaction or when
// the lock cannot be taken.
void lockForWriter(Connection& conn, const QString& key);

// The one key every writer of shifts and every writer of overtime windows takes: each tests the
// other's rows, and two keys would let a shift and an overtime window be saved at once unseen.
inline constexpr const char* kShiftsAndOvertimeLock = "shifts and overtime windows";

} // namespace korva::platform
