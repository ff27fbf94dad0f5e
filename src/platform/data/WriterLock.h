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
//
// The keys have one order (writerLockRank), outermost first; every writer takes the periods
// shared before any of them. Taking a key after one that comes later is a programming error
// (logged, and a DbError that fails the write): two writers taking the same keys in other orders
// can deadlock.
void lockForWriter(Connection& conn, const QString& key);

// The periods: taken shared by every writer that tests sealed periods, exclusive by the seal and
// the period settings, so no period changes under a writer and no two orders of row locks meet.
// Exclusive on PostgreSQL, it is asked for without waiting in the server's queue (where it would
// hold up every writer that came after it), again and again for as long as the connection waits
// for a lock; then DbError with the lock timeout's code (55P03), which isBusyCode names. Meanwhile
// writers asking for it shared stand back a short bounded time, so the exclusive taker waits for
// the writers that had it when it asked, not for those after. SQLite: the write transaction has it
// already.
inline const QString kPeriodsLock = QStringLiteral("the periods");
void lockPeriods(Connection& conn, bool exclusive);

// The key's place in the order (1 outermost); 0 for a key outside it.
int writerLockRank(const QString& key);

// The one key every writer of shifts and every writer of overtime windows takes: each tests the
// other's rows, and two keys would let a shift and an overtime window be saved at once unseen.
// The one key every writer takes that tests a code, a name or a number is free, or a settings
// row absent, before it stores it (settings codes and names, card and device numbers, formula
// codes, parameter rows): two clerks never both find one free.
inline constexpr const char* kCodesLock = "codes and names";

inline constexpr const char* kShiftsAndOvertimeLock = "shifts and overtime windows";

} // namespace korva::platform
