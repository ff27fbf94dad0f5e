#pragma once
#include "platform/data/Connection.h"
#include <QHash>
#include <QString>

namespace korva::platform {

// Grants per operator and the rights held by live sessions, kept in the system database.
// A right held by one session is refused to every other until released; a session that
// died leaves nothing behind that blocks the others (SQLite: the holder's process is gone;
// PostgreSQL: the holder's advisory lock went with its server session).
class RightsService {
public:
    enum Error { NoError = 0, NotGranted = 1, HeldByOther = 2, CheckFailed = 3, HeldBySelf = 22 };

    explicit RightsService(const QString& connectionString);
    ~RightsService();

    // Takes the right for the session. False with an error number and text when refused.
    bool take(const QString& accountId, const QString& userId, const QString& authId, const QString& session,
              long* errNo, QString* errText);
    bool release(const QString& accountId, const QString& authId, const QString& session);
    void releaseAll(const QString& session);
    bool isGranted(const QString& accountId, const QString& userId, const QString& authId, bool* ok = nullptr);
    QString functionName(const QString& authId);
    bool holds(const QString& accountId, const QString& authId, const QString& session);
    // PostgreSQL: hold the rights' locks on the connection the session writes through, so a
    // session whose server connection is lost cannot write on as if it still held them.
    void setLockConnection(ConnectionPtr c);

private:
    Connection& lockConn();
    bool ensureOpen();
    bool isStale(const Recordset& row);
    void unlock(const QString& key);
    QString m_connectionString;
    Connection m_conn;
    QHash<QString, bool> m_locks; // advisory locks this session holds (PostgreSQL); true: on m_lockConn
    ConnectionPtr m_lockConn;
    qint64 m_backendPid = 0;
    qint64 m_lockPid = 0;
};

} // namespace korva::platform
