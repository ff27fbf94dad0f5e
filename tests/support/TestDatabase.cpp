#include "TestDatabase.h"
#include "platform/Connection.h"
#include "platform/DbError.h"
#include "platform/SchemaApplier.h"

using namespace korva::platform;

namespace korva::test {

TestDatabase::TestDatabase() = default;
TestDatabase::~TestDatabase() = default;

bool TestDatabase::create(const QString& accountId) {
    m_connectionString = SchemaApplier::createSqliteAccount(m_tmp.path(), accountId, &m_error);
    return !m_connectionString.isEmpty();
}

bool TestDatabase::enableAccount(const QString& accountId, const QString& userId) {
    Connection c;
    if (!c.open(m_connectionString, &m_error))
        return false;
    try {
        c.exec(QStringLiteral("INSERT INTO qvsystem.ua_account_sub (cAcc_Id, cSub_Id, iYear, dSubOriDate) "
                              "VALUES (?, 'HM', 9999, ?)"),
               {accountId, QStringLiteral("2020-01-01")});
        c.exec(QStringLiteral("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES (?, ?, 1)"),
               {userId, QStringLiteral("演示操作员")});
    } catch (const DbError& e) {
        m_error = e.message();
        return false;
    }
    return true;
}

} // namespace korva::test
