#pragma once
// The demo company and a logged-in session over it, as the screens the benchmarks drive expect.
#include "host/LibraryState.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/clsLogin.h"
#include <QDate>

namespace korva::bench {

// Fills the demo company; throws with the reason when it cannot.
inline void fillDemo(platform::Connection& conn, const platform::DemoOptions& demo) {
    QString error;
    if (!platform::fillDemoAccount(conn, demo, &error))
        throw platform::DbError(QStringLiteral("demo company: ") + error);
}

// The operator "demo" logged in to the account on a date over this connection, for as long as the
// object lives; the library state is reset before and after.
class DemoLogin {
public:
    DemoLogin(platform::Connection& conn, const QString& accountId, const QDate& loginDate) {
        host::state().reset();
        host::state().connection = platform::ConnectionPtr(&conn, [](platform::Connection*) {});
        m_login.setAccountId(accountId);
        m_login.setUserId(QStringLiteral("demo"));
        m_login.setLoginDate(loginDate);
        m_login.setConnectionString(conn.connectionString());
        host::state().login = &m_login;
    }
    ~DemoLogin() { host::state().reset(); }
    DemoLogin(const DemoLogin&) = delete;
    DemoLogin& operator=(const DemoLogin&) = delete;

private:
    platform::clsLogin m_login;
};

} // namespace korva::bench
