#include "PortalApp.h"
#include "DemoSetup.h"
#include "LoginDialog.h"
#include "PortalWindow.h"
#include "StandInComponents.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include "platform/services/QtTranslations.h"
#include "platform/services/clsLogin.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>

using namespace korva::platform;

namespace korva::portal {

PortalApp::PortalApp() = default;

PortalApp::~PortalApp() {
    // Forms give their rights back through the login, so they go before it. The classic
    // library closes its own windows and ends the log-in when it logs off.
    if (m_classic && m_facade && m_login)
        m_facade->LogOff();
    closeLibraryWindows();
    m_window.reset();
    m_facade.reset();
    m_login.reset();
    m_refused.clear();
}

void PortalApp::closeLibraryWindows() {
    if (m_window)
        m_window->closeAllForms();
    // Forms shown on their own (no business object) are top-level windows of the library.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_window.get() && !w->parentWidget())
            windows << w;
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

bool PortalApp::start(const PortalOptions& options, QString* error) {
    installQtTranslations();
    registerStandInComponents();
    if (!m_library.load(KorvaLibrary::defaultPath(options.classic), error))
        return false;
    m_facade = m_library.createFacade(error);
    if (!m_facade)
        return false;
    m_classic = options.classic;
    m_window = std::make_unique<PortalWindow>();
    m_window->setFacade(m_facade.get());
    // The classic library shows every form by itself.
    m_facade->setBusiness(options.standalone || options.classic ? nullptr : m_window->business());

    LoginValues values = options.login;
    if (options.demo) {
        const QString dir = options.demoDir.isEmpty() ? defaultDemoDir() : options.demoDir;
        if (!setUpDemoAccount(dir, &values, error))
            return false;
    }
    if (values.isComplete()) {
        if (logIn(values))
            return true;
        if (error)
            *error = QStringLiteral("login failed");
        return false;
    }
    // Ask until the login succeeds or the clerk gives up; the library has said what went wrong.
    for (;;) {
        LoginDialog dialog(values);
        if (DialogService::exec(dialog) != QDialog::Accepted) {
            if (error)
                error->clear();
            return false;
        }
        values = dialog.values();
        if (logIn(values))
            return true;
    }
}

namespace {

// What the host knows of the account and the operator, from the system database: the account's
// name, its unit's name (account information 105) and the operator's name. What is not there
// leaves the codes standing in for the names.
void readNames(clsLogin& login) {
    platform::Connection conn;
    QString error;
    if (!conn.open(login.ConnectionString(), &error))
        return;
    try {
        const platform::Recordset account = conn.query(
            QStringLiteral("SELECT cacc_name, cunitname FROM qvsystem.ua_account WHERE cacc_id = ?"),
            {login.AccountId()});
        if (!account.isEmpty()) {
            login.setAccountName(account.at(0, 0).toString().trimmed());
            login.setAccountInfo(105, account.at(0, 1).toString().trimmed());
        }
        const QString user =
            conn.scalar(QStringLiteral("SELECT cUser_Name FROM qvsystem.UA_User WHERE cUser_Id = ?"), {login.UserId()})
                .toString()
                .trimmed();
        if (!user.isEmpty())
            login.setUserName(user);
    } catch (const platform::DbError&) {
        // An account database of an older system database: the codes stay.
    }
}

} // namespace

bool PortalApp::logIn(const LoginValues& values) {
    auto login = std::make_unique<clsLogin>();
    const QDate date = values.loginDate.isValid() ? values.loginDate : Clock::today();
    login->setAccountId(values.accountId);
    login->setYear(values.year.isEmpty() ? QString::number(date.year()) : values.year);
    login->setLoginDate(date);
    login->setUserId(values.operatorId);
    login->setUserName(values.operatorId);
    login->setConnectionString(connectionStringFor(values.database));
    login->setInstallPath(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/..")));
    readNames(*login);
    if (!m_facade->Login(login.get())) {
        // The library may still point at a login it refused; it stays alive with the portal.
        m_refused.push_back(std::move(login));
        return false;
    }
    m_login = std::move(login);
    m_window->setSessionText(QStringLiteral("账套：%1    年度：%2    操作员：%3    登录日期：%4")
                                 .arg(m_login->AccountId(), m_login->Year(), m_login->UserId(),
                                      m_login->LoginDate().toString(QStringLiteral("yyyy-MM-dd"))));
    return true;
}

} // namespace korva::portal
