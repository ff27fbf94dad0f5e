#include "platform/data/WriterLock.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QDebug>

namespace korva::platform {

namespace {

struct Ranked {
    const char* key;
    int rank;
};
// Outermost first. Data rows come after all of them, in key order (person code, then date).
constexpr Ranked kOrder[] = {
    {"the periods", 1},          {kCodesLock, 2},          {"business spans", 3},   {kShiftsAndOvertimeLock, 4},
    {"hr_tm_OriCardData", 5},    {"hr_tm_MonthResult", 6},
};

// A programming error, but the clerk's write only fails: it rolls back and says so, the program goes on.
[[noreturn]] void outOfOrder(const QString& what) {
    qCritical().noquote() << "korva: writer lock out of order:" << what;
    throw DbError(QStringLiteral("writer lock out of order: ") + what);
}

// Records the key as held by the open transaction, refusing an order other writers could cross.
// False when this transaction holds it already (as asked, or exclusive when shared is asked).
bool note(Connection& conn, const QString& key, bool exclusive) {
    if (conn.transactionDepth() <= 0)
        throw DbError(QStringLiteral("a writer lock is taken inside a transaction"));
    const int rank = writerLockRank(key);
    if (rank == 0)
        outOfOrder(QStringLiteral("\"%1\" has no place in the order").arg(key));
    auto& held = conn.writerLocksHeld();
    for (auto& [k, x] : held) {
        if (k != key)
            continue;
        if (exclusive && !x) // an upgrade waits on every other sharer, who may wait on this one
            outOfOrder(QStringLiteral("\"%1\" taken shared, then exclusive").arg(key));
        return false;
    }
    for (const auto& [k, x] : held)
        if (writerLockRank(k) >= rank)
            outOfOrder(QStringLiteral("\"%1\" after \"%2\"").arg(key, k));
    held.emplace_back(key, exclusive);
    return true;
}

void take(Connection& conn, const QString& key, bool exclusive) {
    if (!note(conn, key, exclusive) || !conn.isPostgres())
        return;
    // Advisory locks are per database; the schema keeps accounts sharing one apart.
    conn.exec(QStringLiteral("SELECT %1(hashtextextended(current_schema() || ':' || CAST(? AS text), 0))")
                  .arg(exclusive ? QStringLiteral("pg_advisory_xact_lock")
                                 : QStringLiteral("pg_advisory_xact_lock_shared")),
              {key});
}

} // namespace

int writerLockRank(const QString& key) {
    for (const Ranked& r : kOrder)
        if (key == QLatin1String(r.key))
            return r.rank;
    return 0;
}

void lockPeriods(Connection& conn, bool exclusive) {
    take(conn, kPeriodsLock, exclusive);
}

void lockForWriter(Connection& conn, const QString& key) {
    // Every writer of these rows tests the sealed periods: the periods come first.
    if (key != kPeriodsLock)
        lockPeriods(conn, false);
    take(conn, key, true);
}

} // namespace korva::platform
