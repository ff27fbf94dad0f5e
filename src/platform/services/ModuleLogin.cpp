/*
 * Completes a login for one module and answers questions about operators and subsystems from the
 * qvsystem tables. ModuleLogin either accepts the login as it stands or runs the dialog, checks
 * the input and then the operator, and only after that writes to the login. The ids serve as names
 * until readNames finds the real ones. IsAccountSupervisor opens its own connection from the
 * login, while SubsystemStart and YearCarriedForward work on the caller's.
 */
#include "platform/services/ModuleLogin.h"
#include "platform/controls/ModuleLoginDialog.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"

namespace korva::platform {

namespace {

bool isComplete(const clsLogin& l) {
    return !l.AccountId().trimmed().isEmpty() && !l.UserId().trimmed().isEmpty() && !l.Year().trimmed().isEmpty() &&
           l.LoginDate().isValid() && !l.ConnectionString().trimmed().isEmpty();
}

// The names of the account and the operator from the system database; what cannot be read
// stays as it is.
void readNames(clsLogin& login) {
    Connection conn;
    if (!conn.open(login.ConnectionString()))
        return;
    // A failed lookup never fails the log-in. If the second query throws, the user name set by the
    // first one stays.
    try {
        const QString user =
            conn.scalar(QStringLiteral("SELECT cUser_Name FROM qvsystem.UA_User WHERE cUser_Id = ?"), {login.UserId()})
                .toString()
                .trimmed();
        if (!user.isEmpty())
            login.setUserName(user);
        const QString account =
            conn.scalar(QStringLiteral("SELECT cacc_name FROM qvsystem.ua_account WHERE cacc_id = ?"),
                        {login.AccountId()})
                .toString()
                .trimmed();
        if (!account.isEmpty())
            login.setAccountName(account);
    } catch (const DbError&) {
    }
}

// Always returns false, so a caller can set both error outputs and leave in one statement.
bool fail(long number, const QString& text, long* errNumber, QString* errText) {
    *errNumber = number;
    *errText = text;
    return false;
}

} // namespace

bool ModuleLogin(clsLogin& login, const QString& subId, bool askAlways, long* errNumber, QString* errText) {
    *errNumber = 0;
    errText->clear();
    if (!askAlways && isComplete(login)) {
        readNames(login);
        return true;
    }
    const QString module = subId == QLatin1String("TM") ? QStringLiteral("考勤休假管理") : subId;
    // The date also supplies a missing year: with neither given, on 5 March 2024 the dialog opens
    // with that day and "2024".
    const QDate date = login.LoginDate().isValid() ? login.LoginDate() : Clock::today();
    ModuleLoginDialog dialog(
        QStringLiteral("注册 — ") + module,
        {login.AccountId(), login.Year().isEmpty() ? QString::number(date.year()) : login.Year(), login.UserId(), date});
    if (DialogService::exec(dialog) != QDialog::Accepted)
        return fail(LoginCancelled, QStringLiteral("用户取消了注册"), errNumber, errText);
    const ModuleLoginDialog::Values v = dialog.values();
    bool yearOk = false;
    const int year = v.year.toInt(&yearOk);
    if (v.accountId.isEmpty() || v.operatorId.isEmpty() || !v.loginDate.isValid())
        return fail(1, QStringLiteral("请输入账套、操作员和业务日期！"), errNumber, errText);
    // The length is tested as well as the range, since "02024" converts to 2024 but has five
    // characters.
    if (!yearOk || v.year.size() != 4 || year < 1900 || year > 3000)
        return fail(1, QStringLiteral("年度不正确：年度应是1900至3000之间的4位整数！"), errNumber, errText);
    {
        Connection conn;
        if (!conn.open(login.ConnectionString()))
            return fail(2, QStringLiteral("无法连接数据库"), errNumber, errText);
        // A count of 0 means an unknown operator (3); a query that throws is reported like a
        // failed open (2).
        try {
            if (conn.scalar(QStringLiteral("SELECT count(*) FROM qvsystem.UA_User WHERE cUser_Id = ?"), {v.operatorId})
                    .toInt() == 0)
                return fail(3, QStringLiteral("操作员［%1］不存在！").arg(v.operatorId), errNumber, errText);
        } catch (const DbError&) {
            return fail(2, QStringLiteral("无法连接数据库"), errNumber, errText);
        }
    }
    // Compared before setAccountId overwrites the old id. An unchanged account keeps its name even
    // if readNames can't read it.
    if (v.accountId != login.AccountId())
        login.setAccountName(v.accountId);
    login.setAccountId(v.accountId);
    login.setYear(v.year);
    login.setUserId(v.operatorId);
    login.setUserName(v.operatorId);
    login.setLoginDate(v.loginDate);
    // Has to follow the setters, because it looks the names up by the ids now in the login.
    readNames(login);
    return true;
}

bool IsAccountSupervisor(const clsLogin& login) {
    Connection conn;
    if (!conn.open(login.ConnectionString()))
        return false;
    try {
        return conn.scalar(QStringLiteral("SELECT bAdmin FROM qvsystem.UA_User WHERE cUser_Id = ?"), {login.UserId()})
                   .toInt() == 1;
    } catch (const DbError&) {
        return false;
    }
}

QDate SubsystemStart(Connection& conn, const QString& accountId, const QString& subId) {
    const QVariant v =
        conn.scalar(QStringLiteral("SELECT COALESCE(dSubSysUsed, dsuboridate) FROM qvsystem.ua_account_sub "
                                   "WHERE cacc_id = ? AND csub_id = ? AND iYear = 9999"),
                    {accountId, subId});
    // Ten characters keep just the date: "2024-03-01 00:00:00" becomes "2024-03-01". A null value
    // gives an empty string and so an invalid date.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

bool YearCarriedForward(Connection& conn, const QString& accountId, const QString& subId, int year) {
    try {
        const QDate startDate = SubsystemStart(conn, accountId, subId);
        // With a start of 2024-03-01, 2023 is answered here, while 2024 goes on to its own row. An
        // invalid start skips this shortcut.
        if (startDate.isValid() && year < startDate.year())
            return true;
        return conn.scalar(QStringLiteral("SELECT bJZ FROM qvsystem.ua_account_sub WHERE cacc_id = ? AND csub_id = ? "
                                          "AND iYear = ?"),
                           {accountId, subId, year})
                   .toInt() == 1;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace korva::platform
