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

} // namespace korva::platform
