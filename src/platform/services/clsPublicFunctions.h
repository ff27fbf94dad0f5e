#pragma once
#include "platform/data/Connection.h"
#include <QDate>
#include <QString>

namespace korva::platform {

class clsLogin;

// The host's public functions: names of right ids, coding rules, the current user.
class clsPublicFunctions {
public:
    explicit clsPublicFunctions(ConnectionPtr conn) : m_conn(std::move(conn)) {}
    void SetLogin(clsLogin* login) { m_login = login; }
    void Init(const QString& module, const QString& loginDatabase, const QString& accountId, int year,
              const QString& userId, const QDate& loginDate, const QString& initText);
    QString FunctionName(const QString& authId);
    // Coding rule of an archive ("AA", "cDepLevel": one digit per department level, each the
    // length that level adds to the code); empty when none is kept or it cannot be read.
    QString CodingRule(const QString& sysId, const QString& item);
    QString CurrentUser() const { return m_userId; }
    QString module() const { return m_module; }

private:
    ConnectionPtr m_conn;
    clsLogin* m_login = nullptr;
    QString m_module, m_accountId, m_userId;
    int m_year = 0;
    QDate m_loginDate;
};

} // namespace korva::platform
