#pragma once
#include "platform/services/LangTexts.h"
#include "platform/services/RightsService.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <QMap>
#include <QString>
#include <memory>

namespace korva::platform {

// The host login object: who works in which account and year, on which database, and the
// right check. One login object is one session for the held rights.
class clsLogin {
public:
    clsLogin();
    virtual ~clsLogin();
    clsLogin(const clsLogin&) = delete;
    clsLogin& operator=(const clsLogin&) = delete;

    QString AccountId() const { return m_accountId; }
    QString AccountName() const { return m_accountName; }
    QString Year() const { return m_year; }
    QDate LoginDate() const { return m_loginDate; }
    QString UserId() const { return m_userId; }
    QString UserName() const { return m_userName; }
    QString ConnectionString() const { return m_connectionString; }
    QString InstallPath() const { return m_installPath; }
    QString LanguageId() const { return m_languageId; }
    QString Database() const { return m_database; }
    QString InitText() const { return m_initText; }
    QString AccountInfo(int n) const { return m_accountInfo.value(n); }

    void setAccountId(const QString& v) { m_accountId = v; }
    void setAccountName(const QString& v) { m_accountName = v; }
    void setYear(const QString& v) { m_year = v; }
    void setLoginDate(const QDate& v) { m_loginDate = v; }
    void setUserId(const QString& v) { m_userId = v; }
    void setUserName(const QString& v) { m_userName = v; }
    void setConnectionString(const QString& v);
    void setInstallPath(const QString& v) { m_installPath = v; }
    void setLanguageId(const QString& v) { m_languageId = v; }
    void setDatabase(const QString& v) { m_database = v; }
    void setInitText(const QString& v) { m_initText = v; }
    void setAccountInfo(int n, const QString& v) { m_accountInfo[n] = v; }

    // Right check: flag -1 takes, 0 gives back. False leaves ErrNumber/ErrText set.
    virtual bool TaskCheck(const QString& authId, int flag, int reserved = 0);
    // The same for a holder (a window, a running command) of this session: the right is taken
    // once and given back when the last holder that took it gives it back, so one window's end
    // does not give back what another window of the session still uses. A null holder stands
    // for the session: its giving back ends every hold. Another session is refused meanwhile.
    bool TaskCheckFor(const QString& authId, int flag, const void* holder);
    // Hands a taken right from one holder on to another.
    void TaskPass(const QString& authId, const void* from, const void* to);
    // A holder that is gone: what only it held is given back.
    void TaskDropHolder(const void* holder);
    virtual long ErrNumber() const { return m_errNumber; }
    virtual QString ErrText() const { return m_errText; }
    virtual void ClearError();
    virtual void ShutDown();
    bool isShutDown() const { return m_shutDown; }
    QString sessionId() const { return m_session; }
    // The connection the session writes through; on PostgreSQL the held rights live on it.
    void setSessionConnection(std::shared_ptr<Connection> c) { rights().setLockConnection(std::move(c)); }
    // Function name of a right id, from the system database.
    QString functionName(const QString& authId);

    clsStringTable* StringTable();
    clsResFormatter* ResFormatter();

protected:
    long m_errNumber = 0;
    QString m_errText;

private:
    RightsService& rights();
    QString m_accountId, m_accountName, m_year, m_userId, m_userName, m_connectionString;
    QString m_installPath, m_languageId = QStringLiteral("zh-CN"), m_database, m_initText;
    QDate m_loginDate;
    QMap<int, QString> m_accountInfo;
    QString m_session;
    QHash<QString, QSet<const void*>> m_holders; // per right, the holders that took it
    bool m_shutDown = false;
    std::unique_ptr<RightsService> m_rights;
    std::unique_ptr<clsStringTable> m_strings;
    std::unique_ptr<clsResFormatter> m_formatter;
};

} // namespace korva::platform
