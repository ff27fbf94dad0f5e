#include "platform/data/WriterLock.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>
#include <algorithm>

namespace korva::platform {

namespace {

// PostgreSQL's code for a lock not had within the wait allowed.
const QString kLockNotAvailable = QStringLiteral("55P03");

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

// Advisory locks are per database; the schema keeps accounts sharing one apart.
const QString kLockId = QStringLiteral("hashtextextended(current_schema() || ':' || CAST(? AS text), 0)");

QString lockStatement(const char* function) {
    return QStringLiteral("SELECT %1(%2)").arg(QLatin1String(function), kLockId);
}

// How long this connection waits for another session's lock (ms): the server's lock_timeout as
// the session has it now, or the connection's busy timeout where it waits without end.
int lockWait(Connection& conn) {
    const int set = conn.scalar(QStringLiteral("SELECT CAST(setting AS integer) FROM pg_settings WHERE name = "
                                               "'lock_timeout'"))
                        .toInt();
    return set > 0 ? set : conn.busyTimeoutMs();
}

// Held (to the end of its transaction) by a taker of the periods exclusive that did not get them
// at once: writers that ask for the periods after it stand back a moment, so it waits only for
// the writers that held them when it asked. The server ends it with the transaction or the session.
const QString kPeriodsWaited = QStringLiteral("the periods: an exclusive taker waits");

// How long a writer stands back for a waiting exclusive taker (ms), at most its own lock wait: a
// taker waiting for a long writer holds up a clerk's save no longer than this.
constexpr int kStandBackMs = 1000;

// An exclusive request waiting in PostgreSQL's queue holds up every shared request made after
// it: every writer would wait for the holders the exclusive taker waits for. So it asks without
// queueing, again and again, until its wait is over, having marked itself waiting.
void takeExclusiveUnqueued(Connection& conn, const QString& key) {
    const QString sql = lockStatement("pg_try_advisory_xact_lock");
    const WaitMark mark; // the loop is one wait
    QDeadlineTimer deadline(lockWait(conn));
    int pause = 10;
    bool marked = false;
    while (!conn.scalar(sql, {key}).toBool()) {
        waiting();
        // Another taker's mark: it goes first, this one marks once that one is done.
        if (!marked)
            marked = conn.scalar(sql, {kPeriodsWaited}).toBool();
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            // As a lock timeout: the transaction can only be rolled back, the clerk may try again.
            conn.noteFailure();
            noteStatementErrorCode(kLockNotAvailable);
            throw DbError(QStringLiteral("could not obtain the lock on \"%1\": other writers hold it").arg(key), sql,
                          kLockNotAvailable);
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pause, left)));
        pause = std::min(pause * 2, 100);
    }
}

// A writer about to take the periods shared: while an exclusive taker is marked waiting, it
// waits for it, a short bounded time, without taking anything the taker waits for.
void standBackForExclusive(Connection& conn) {
    // The mark taken shared and let go at once, in one statement: false while a taker holds it.
    const QString unmarked = QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock_shared(k) THEN "
                                            "pg_advisory_unlock_shared(k) ELSE false END FROM (SELECT %1 AS k) m")
                                 .arg(kLockId);
    if (conn.scalar(unmarked, {kPeriodsWaited}).toBool())
        return;
    const WaitMark mark;
    waiting();
    QDeadlineTimer bound(std::min(kStandBackMs, lockWait(conn)));
    int pause = 10;
    while (!conn.scalar(unmarked, {kPeriodsWaited}).toBool()) {
        const qint64 left = bound.remainingTime();
        if (left == 0)
            return;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pause, left)));
        pause = std::min(pause * 2, 50);
    }
}

void take(Connection& conn, const QString& key, bool exclusive) {
    if (!note(conn, key, exclusive) || !conn.isPostgres())
        return;
    if (exclusive && key == kPeriodsLock)
        return takeExclusiveUnqueued(conn, key);
    if (key == kPeriodsLock)
        standBackForExclusive(conn);
    conn.exec(lockStatement(exclusive ? "pg_advisory_xact_lock" : "pg_advisory_xact_lock_shared"), {key});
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
