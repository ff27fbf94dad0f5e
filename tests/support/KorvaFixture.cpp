/*
 * Gives each test its own surroundings: settings and data folders under a temporary directory, a
 * newly created account, a scripted message box and, unless declined, a login. SetUp puts the
 * process-wide settings, edition and host state in place before it makes the facade. TearDown
 * clears handlers, fixed clock, host state and folders, which the next test in the same process
 * would otherwise meet.
 */
#include "KorvaFixture.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/services/Clock.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"

using namespace korva::platform;

namespace korva::test {

void KorvaFixture::SetUp() {
    Settings::setBaseDir(m_settingsDir.path() + QStringLiteral("/settings"));
    Settings::setDataRoot(m_settingsDir.path() + QStringLiteral("/data"));
    setEdition(Edition::Korva);
    host::state().reset();
    host::ResetMultiLang();
    // The factory captures this, so TearDown must remove it before the fixture dies.
    ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"), [this]() {
        return std::make_unique<ForwardingMessageBox>(&m_msg);
    });
    ASSERT_TRUE(m_db.create(m_accountId)) << m_db.error().toStdString();
    ASSERT_TRUE(m_db.enableAccount(m_accountId)) << m_db.error().toStdString();
    m_facade = std::make_unique<host::clsProductFacade>();
    if (loginAtSetUp()) {
        ASSERT_TRUE(doLogin()) << m_msg.lastPrompt().toStdString();
    }
}

void KorvaFixture::TearDown() {
    DialogService::clearHandler();
    FileDialogService::clear();
    Clock::setFixed({});
    host::state().reset();
    // The facade was given a bare pointer to the login, so it goes first.
    m_facade.reset();
    m_login.reset();
    ProgIdRegistry::instance().remove(QStringLiteral("ZNMsgBox.ZNMsgBox"));
    Settings::setBaseDir({});
    Settings::setDataRoot({});
}

std::unique_ptr<clsLogin> KorvaFixture::makeLogin(const QString& userId) {
    auto l = std::make_unique<clsLogin>();
    l->setAccountId(m_accountId);
    l->setAccountName(QStringLiteral("演示账套"));
    l->setYear(QStringLiteral("2026"));
    l->setLoginDate(QDate(2026, 3, 15));
    l->setUserId(userId);
    l->setUserName(QStringLiteral("演示操作员"));
    // Joined as plain text, so the options must bring their own leading semicolon, as in
    // ;BusyTimeout=300.
    l->setConnectionString(m_db.connectionString() + m_connectionOptions);
    l->setInstallPath(m_settingsDir.path());
    return l;
}

bool KorvaFixture::doLogin() {
    m_login = makeLogin();
    return m_facade->Login(m_login.get());
}

Connection& KorvaFixture::db() { return *host::state().connection; }

// An invalid QVariant means that the open or the statement failed. The login's m_connectionOptions
// are not applied here.
QVariant KorvaFixture::scalarOutside(const QString& sql, const QVariantList& params) {
    Connection c;
    if (!c.open(m_db.connectionString()))
        return {};
    try {
        return c.scalar(sql, params);
    } catch (const DbError&) {
        return {};
    }
}

} // namespace korva::test
