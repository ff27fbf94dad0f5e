#include "platform/services/clsLogin.h"
#include "platform/data/StatementError.h"
#include <QUuid>

namespace korva::platform {

clsLogin::clsLogin() : m_session(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

clsLogin::~clsLogin() {
    if (m_rights)
        m_rights->releaseAll(m_session);
}

void clsLogin::setConnectionString(const QString& v) {
    m_connectionString = v;
    if (m_rights) {
        m_rights->releaseAll(m_session);
        m_rights.reset();
    }
}

RightsService& clsLogin::rights() {
    if (!m_rights)
        m_rights = std::make_unique<RightsService>(m_connectionString);
    return *m_rights;
}

bool clsLogin::TaskCheck(const QString& authId, int flag, int) {
    if (flag == 0) {
        noteStatementErrorCode({});
        if (rights().release(m_accountId, authId, m_session))
            return true;
        m_errNumber = RightsService::CheckFailed;
        // Another user's write held the task table past the wait: the clerk hears that, once more.
        m_errText = isBusyCode(lastStatementErrorCode()) ? busyText() : QStringLiteral("权限释放失败，请重试！");
        return false;
    }
    long no = 0;
    QString text;
    if (rights().take(m_accountId, m_userId, authId, m_session, &no, &text))
        return true;
    m_errNumber = no;
    m_errText = text;
    return false;
}

void clsLogin::ClearError() {
    m_errNumber = 0;
    m_errText.clear();
}

void clsLogin::ShutDown() {
    m_shutDown = true;
    if (m_rights)
        m_rights->releaseAll(m_session);
}

QString clsLogin::functionName(const QString& authId) { return rights().functionName(authId); }

clsStringTable* clsLogin::StringTable() {
    if (!m_strings)
        m_strings = std::make_unique<clsStringTable>(m_languageId);
    return m_strings.get();
}

clsResFormatter* clsLogin::ResFormatter() {
    if (!m_formatter)
        m_formatter = std::make_unique<clsResFormatter>(StringTable());
    return m_formatter.get();
}

} // namespace korva::platform
