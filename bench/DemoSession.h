#pragma once
// The demo company and a logged-in session over it, as the screens the benchmarks drive expect.
#include "host/LibraryState.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include "monthly/basFormula.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/clsLogin.h"
#include <QDate>

namespace korva::bench {

// Fills the demo company; throws with the reason when it cannot.
inline void fillDemo(platform::Connection& conn, const platform::DemoOptions& demo) {
    QString error;
    if (!platform::fillDemoAccount(conn, demo, &error))
        throw platform::DbError(QStringLiteral("demo company: ") + error);
}

// Three day formulas over user-visible items, as a company keeps them (the second reads what the
// first writes), in use in this order; throws when one cannot be saved. Needs a logged-in session.
inline void addDemoDayFormulas(platform::Connection& conn) {
    namespace formula = platform::formula;
    const struct {
        const char *field, *text;
    } formulas[] = {{"nWorkHours1", "{nWorkHours} * 1"},
                    {"nOvertimeToRestTime", "{nWorkHours1} / 8"},
                    {"nerrandtime", "{nLeavetime} + 0"}};
    int order = 1;
    for (const auto& f : formulas) {
        QString sid, code;
        if (!formula::saveText(conn, sid, formula::kDayContext, QStringLiteral("hr_tm_dayresult.") + f.field, f.text) ||
            !monthly::AddFormula({monthly::kDayTableCode, f.field, QStringLiteral("bench %1").arg(order), order, true,
                                  sid},
                                 code))
            throw platform::DbError(QStringLiteral("day formula %1 not saved").arg(QLatin1String(f.field)));
        ++order;
    }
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
