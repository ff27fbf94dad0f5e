#include "DemoSetup.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "platform/ConnectionString.h"
#include "platform/DbError.h"
#include "platform/SchemaApplier.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace korva::platform;

namespace korva::portal {

namespace {
const QString kAccount = QStringLiteral("999");
const QString kOperator = QStringLiteral("demo");
} // namespace

QString defaultDemoDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("demo"));
}

bool setUpDemoAccount(const QString& dir, LoginValues* login, QString* error) {
    const QString accountFile = QDir(dir).filePath(QStringLiteral("ufdata_%1.db").arg(kAccount));
    QString cs =
        ConnectionString::sqlite(accountFile, QDir(dir).filePath(QStringLiteral("qvsystem.db"))).toString();
    bool exists = false;
    if (QFileInfo::exists(accountFile)) {
        Connection probe;
        exists = probe.open(cs, error) && SchemaApplier::hasAccountTables(probe);
    }
    if (!exists) {
        cs = SchemaApplier::createSqliteAccount(dir, kAccount, error);
        if (cs.isEmpty())
            return false;
    }
    // The host's side of a usable account: the HR base module enabled, and an operator.
    Connection conn;
    if (!conn.open(cs, error))
        return false;
    try {
        TransactionGuard tx(conn);
        if (conn.scalar(QStringLiteral("SELECT count(*) FROM qvsystem.ua_account_sub WHERE cacc_id = ? AND "
                                       "csub_id = 'HM' AND iYear = 9999"),
                        {kAccount})
                .toInt() == 0)
            conn.exec(
                QStringLiteral("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, dsuboridate) "
                               "VALUES (?, 'HM', 9999, ?)"),
                {kAccount, QStringLiteral("2020-01-01")});
        if (conn.scalar(QStringLiteral("SELECT count(*) FROM qvsystem.UA_User WHERE cUser_Id = ?"),
                        {kOperator})
                .toInt() == 0)
            conn.exec(QStringLiteral(
                          "INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES (?, ?, 1)"),
                      {kOperator, QStringLiteral("演示操作员")});
        if (!tx.commit()) {
            if (error)
                *error = QStringLiteral("cannot write the demo account");
            return false;
        }
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    const QDate today = Clock::today();
    login->accountId = kAccount;
    login->operatorId = kOperator;
    login->loginDate = today;
    login->year = QString::number(today.year());
    login->database = cs;
    return true;
}

} // namespace korva::portal
