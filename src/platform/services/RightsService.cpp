/*
 * Checks what an operator is granted and keeps the table of rights that sessions hold. take checks
 * the grant, looks at the present holder, wins the right (by an advisory lock on PostgreSQL, by
 * testing the holder's process otherwise) and then writes the row in qvsystem.ua_task; release and
 * releaseAll go back row first, lock second. m_locks remembers which locks were won and on which
 * of the two connections, since only the server session that took such a lock can give it back.
 * ensureOpen opens m_conn on demand, and a DbError comes back as a result, not as an exception.
 */
#include "platform/services/RightsService.h"
#include "platform/controls/WaitCursor.h"
#include "platform/services/Clock.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include <QFile>
#include <unistd.h>

namespace korva::platform {

namespace {
// Start time of a process (clock ticks since boot), so a reused pid is not taken for the old one.
QString processStart(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // An empty result means that the process cannot be found, which isStale reads as a holder that
    // is gone.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray s = f.readAll();
    // The command name stands in parentheses and may itself hold blanks or a ')', so fields are
    // counted from the last one: in "812 (a) b) S 1" the split starts at "S".
    const int close = s.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // Field 22 of the whole line is index 19 after "pid (comm) ".
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}
// On PostgreSQL a held right is also a session-level advisory lock of the holder's backend:
// the server drops it when that session ends in any way, so a row without its lock is stale.
QString lockKey(const QString& accountId, const QString& authId) {
    // Taking and giving back must build the same text, because the server hashes it into the lock
    // number. Account 001 and right A1 give "korva-right:001:A1".
    return QStringLiteral("korva-right:%1:%2").arg(accountId, authId);
}
// The try form answers at once instead of waiting for the holder. The lock belongs to the server
// session and not to a transaction, so a rollback does not free it.
const QString kTryLock = QStringLiteral("SELECT pg_try_advisory_lock(hashtextextended(?, 0))");
const QString kUnlock = QStringLiteral("SELECT pg_advisory_unlock(hashtextextended(?, 0))");

QString hostName() {
    // Zeroed, and one byte longer than the length passed below, so the text stays terminated even
    // when the name is cut.
    char buf[256] = {0};
    ::gethostname(buf, sizeof buf - 1);
    return QString::fromLocal8Bit(buf);
}
} // namespace

RightsService::RightsService(const QString& connectionString) : m_connectionString(connectionString) {}
RightsService::~RightsService() = default;

// Opens the connection on first use and again after a loss. Entries of m_locks marked true survive
// the reopening, because those locks live on m_lockConn.
bool RightsService::ensureOpen() {
    if (m_conn.isOpen())
        return true;
    // A lost connection took its locks with it.
    for (auto it = m_locks.begin(); it != m_locks.end();)
        it = it.value() ? std::next(it) : m_locks.erase(it);
    if (!m_conn.open(m_connectionString))
        return false;
    if (m_conn.isPostgres()) {
        // Rows taken under a lock of this connection carry its backend pid. If the pid cannot be
        // read, the connection is closed again so that the next call starts afresh.
        try {
            m_backendPid = m_conn.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        } catch (const DbError&) {
            m_conn.close();
            return false;
        }
    }
    return true;
}

// Chooses where a new lock goes: the session's connection while it is open, otherwise the rights'
// own. take compares the address it gets with m_conn to learn which one it was.
Connection& RightsService::lockConn() {
    return m_lockConn && m_lockConn->isOpen() ? *m_lockConn : m_conn;
}

void RightsService::setLockConnection(ConnectionPtr c) {
    if (!c || !c->isPostgres() || c == m_lockConn)
        return;
    try {
        // The pid is read before anything is stored, so a failing query leaves the former lock
        // connection and its pid in place.
        const qint64 pid = c->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        // Locks taken on the rights' own connection stay there until given back.
        m_lockConn = std::move(c);
        m_lockPid = pid;
    } catch (const DbError&) {
    }
}

void RightsService::unlock(const QString& key) {
    // Without an advisory lock, as on SQLite, there is no entry and the call does nothing.
    if (!m_locks.contains(key))
        return;
    Connection& c = m_locks.value(key) ? *m_lockConn : m_conn;
    // The entry goes before the server is asked. A closed connection needs no unlock, since its
    // locks ended with the server session.
    m_locks.remove(key);
    try {
        if (c.isOpen())
            c.scalar(kUnlock, {key});
    } catch (const DbError&) {
    }
}

// ok tells a failed check from a refusal: false with ok false means that the database could not
// answer, false with ok true that there is no grant. take needs the difference to choose between
// CheckFailed and NotGranted.
bool RightsService::isGranted(const QString& accountId, const QString& userId, const QString& authId, bool* ok) {
    if (ok)
        *ok = false;
    if (!ensureOpen())
        return false;
    try {
        const QVariant admin = m_conn.scalar(
            QStringLiteral("SELECT bAdmin FROM qvsystem.UA_User WHERE cUser_Id = ?"), {userId});
        if (ok)
            *ok = true;
        // An administrator needs no row in ua_holdauth.
        if (admin.toInt() == 1)
            return true;
        // A row with '*' as its right grants the user every function of that account.
        const QVariant n = m_conn.scalar(
            QStringLiteral("SELECT count(*) FROM qvsystem.ua_holdauth WHERE cAcc_Id = ? AND cUser_Id = ? "
                           "AND (cAuth_Id = ? OR cAuth_Id = '*')"),
            {accountId, userId, authId});
        return n.toInt() > 0;
    } catch (const DbError&) {
        // The first query may already have set ok to true, so a failure of the second has to take
        // it back.
        if (ok)
            *ok = false;
        return false;
    }
}

// Serves the message texts, so a database error or a blank name falls back to the identifier.
QString RightsService::functionName(const QString& authId) {
    if (!ensureOpen())
        return authId;
    try {
        const QVariant v =
            m_conn.scalar(QStringLiteral("SELECT cAuth_Name FROM qvsystem.ua_auth WHERE cAuth_Id = ?"), {authId});
        return v.isNull() || v.toString().trimmed().isEmpty() ? authId : v.toString().trimmed();
    } catch (const DbError&) {
        return authId;
    }
}

// Judges by pid and start time together: pid 4711 started at tick 900 is not the process 4711
// started at tick 5200. Asked only where no advisory lock decides.
bool RightsService::isStale(const Recordset& rs) {
    if (rs.text("cHost") != hostName())
        return false; // cannot see processes of another machine
    const qint64 pid = rs.value("iPid").toLongLong();
    const QString start = processStart(pid);
    return start.isEmpty() || start != rs.text("cStart");
}

// A database failure also reads as not held, so false does not prove that the right is free.
bool RightsService::holds(const QString& accountId, const QString& authId, const QString& session) {
    if (!ensureOpen())
        return false;
    try {
        return m_conn
                   .scalar(QStringLiteral("SELECT count(*) FROM qvsystem.ua_task WHERE cAcc_Id = ? AND cAuth_Id = ? "
                                          "AND cSession = ?"),
                           {accountId, authId, session})
                   .toInt() > 0;
    } catch (const DbError&) {
        return false;
    }
}

bool RightsService::take(const QString& accountId, const QString& userId, const QString& authId,
                         const QString& session, long* errNo, QString* errText) {
    // Fills whichever outputs the caller passed and returns false, so a refusal is one return
    // statement.
    auto refuse = [&](long no, const QString& text) {
        if (errNo)
            *errNo = no;
        if (errText)
            *errText = text;
        return false;
    };
    // Taking a right is the first statement of the step it guards: its wait for another
    // user's write shows.
    const WaitCursor waiting;
    bool ok = false;
    const bool granted = isGranted(accountId, userId, authId, &ok);
    if (!ok)
        return refuse(CheckFailed, QStringLiteral("权限检查失败，请重试！"));
    if (!granted)
        return refuse(NotGranted,
                      QStringLiteral("操作员[%1]没有[%2]的权限！").arg(userId, functionName(authId)));
    try {
        Recordset held = m_conn.query(
            QStringLiteral("SELECT cUser_Id, cSession, iPid, cHost, cStart FROM qvsystem.ua_task "
                           "WHERE cAcc_Id = ? AND cAuth_Id = ?"),
            {accountId, authId});
        // A second take by the same session is refused, not counted. PostgreSQL would grant the
        // same backend its lock again and then want as many unlocks.
        if (!held.isEmpty() && held.text("cSession") == session)
            return refuse(HeldBySelf, QStringLiteral("[%1]功能已在使用中。").arg(functionName(authId)));
        // The row can be missing although the lock is held, for example when the other session has
        // locked but not yet inserted. The message then names no user.
        auto heldByOther = [&]() {
            return held.isEmpty() ? refuse(HeldByOther, QStringLiteral("[%1]功能正在被其他操作员使用，暂时不能执行！")
                                                            .arg(functionName(authId)))
                                  : refuse(HeldByOther, QStringLiteral("[%1]功能正在被操作员[%2]使用，暂时不能执行！")
                                                            .arg(functionName(authId), held.text("cUser_Id")));
        };
        const bool pg = m_conn.isPostgres();
        const QString key = lockKey(accountId, authId);
        Connection& lc = lockConn();
        const bool onSession = pg && &lc != &m_conn;
        if (pg) {
            // On PostgreSQL the lock decides and not the row: once it is won, a row still present
            // counts as left over and is deleted below.
            if (lc.scalar(kTryLock, {key}).toInt() != 1)
                return heldByOther();
            // Noted before the row is written, so that the error path can give the lock back.
            m_locks.insert(key, onSession);
        } else if (!held.isEmpty() && !isStale(held)) {
            return heldByOther();
        }
        if (!held.isEmpty()) {
            // Deletes just the row that was read, by its session. A row that a third session put
            // there meanwhile stays and makes the insert fail.
            m_conn.exec(QStringLiteral("DELETE FROM qvsystem.ua_task WHERE cAcc_Id = ? AND cAuth_Id = ? "
                                       "AND cSession = ?"),
                        {accountId, authId, held.text("cSession")});
        }
        // The primary key settles a race between two sessions taking at the same moment.
        m_conn.exec(QStringLiteral("INSERT INTO qvsystem.ua_task (cAcc_Id, cAuth_Id, cUser_Id, cSession, iPid, "
                                   "cHost, cStart, dTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {accountId, authId, userId, session,
                     pg ? (onSession ? m_lockPid : m_backendPid) : static_cast<qint64>(::getpid()),
                     hostName(), pg ? QStringLiteral("pg") : processStart(::getpid()), bindDateTime(Clock::now())});
    } catch (const DbError& e) {
        // An error can arrive although the row was stored, so the table is asked before the right
        // is refused.
        if (holds(accountId, authId, session))
            return true;
        // A lock left behind without a row would block the other sessions with no holder to show.
        unlock(lockKey(accountId, authId));
        // Another user's write held the task table past the wait: not a function in use.
        if (isBusyCode(e.code()))
            return refuse(CheckFailed, busyText());
        return refuse(HeldByOther, QStringLiteral("[%1]功能正在被其他操作员使用，暂时不能执行！")
                                       .arg(functionName(authId)));
    }
    if (errNo)
        *errNo = NoError;
    if (errText)
        errText->clear();
    return true;
}

// The session is part of the condition, so another session's row for the same right is left alone.
// If the DELETE fails, the lock is kept too and the result is false.
bool RightsService::release(const QString& accountId, const QString& authId, const QString& session) {
    if (!ensureOpen())
        return false;
    const WaitCursor waiting;
    try {
        m_conn.exec(QStringLiteral("DELETE FROM qvsystem.ua_task WHERE cAcc_Id = ? AND cAuth_Id = ? AND cSession = ?"),
                    {accountId, authId, session});
        // The row goes first: a row whose lock is free counts as stale.
        unlock(lockKey(accountId, authId));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void RightsService::releaseAll(const QString& session) {
    if (!m_conn.isOpen())
        return;
    try {
        // A failure here does not stop the unlocking below; on PostgreSQL a row left without its
        // lock counts as stale.
        m_conn.exec(QStringLiteral("DELETE FROM qvsystem.ua_task WHERE cSession = ?"), {session});
    } catch (const DbError&) {
    }
    // keys() returns a copy, so unlock may remove entries from m_locks during the loop.
    for (const QString& key : m_locks.keys())
        unlock(key);
    m_locks.clear();
}

} // namespace korva::platform
