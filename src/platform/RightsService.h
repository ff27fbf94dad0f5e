#pragma once
#include "Connection.h"
#include <QString>

namespace korva::platform {

// Grants per operator and the rights held by live sessions, kept in the system database.
// A right held by one session is refused to every other until released; a session that
// died (its process is gone) leaves nothing behind that blocks the others.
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

private:
    bool ensureOpen();
    bool isStale(const Recordset& row);
    QString m_connectionString;
    Connection m_conn;
};

} // namespace korva::platform
