/*
 * Keeps one login session and the rights taken in it. TaskCheck goes straight to RightsService,
 * while TaskCheckFor keeps a set of holders per right and releases only once that set is empty.
 * The service is built on first use from the connection string then set.
 */
#include "platform/services/clsLogin.h"
#include "platform/data/StatementError.h"
#include <QUuid>

namespace korva::platform {

clsLogin::clsLogin() : m_session(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

clsLogin::~clsLogin() {
    if (m_rights)
        m_rights->releaseAll(m_session);
}

// Rights are released through the old service before it is dropped; the next rights() call builds
// one on the new string. A lock connection given earlier goes with the old service, so
// setSessionConnection has to follow this call.
void clsLogin::setConnectionString(const QString& v) {
    m_connectionString = v;
    m_holders.clear();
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
        // Clears any code noted earlier, so the busy test below sees only this release.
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

bool clsLogin::TaskCheckFor(const QString& authId, int flag, const void* holder) {
    if (flag == 0) {
        if (const auto it = m_holders.find(authId); it != m_holders.end()) {
            if (!holder)
                it->clear();
            else if (!it->remove(holder))
                it->remove(nullptr); // a take for the session is given back by any of its holders
            if (!it->isEmpty())
                return true; // still used by another holder of this session
            m_holders.erase(it);
        }
        return TaskCheck(authId, 0);
    }
    // HeldBySelf returns false yet still records the holder. If A takes the right and B then gets
    // HeldBySelf, A's give-back leaves it in place and B's releases it.
    const bool taken = TaskCheck(authId, -1);
    if (taken || m_errNumber == RightsService::HeldBySelf)
        m_holders[authId].insert(holder);
    return taken;
}

void clsLogin::TaskDropHolder(const void* holder) {
    if (!holder)
        return;
    // Collects the ids first because TaskCheckFor erases from m_holders, which would invalidate
    // the iterator.
    QStringList held;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it)
        if (it->contains(holder))
            held << it.key();
    for (const QString& authId : held)
        TaskCheckFor(authId, 0, holder);
}

void clsLogin::TaskPass(const QString& authId, const void* from, const void* to) {
    const auto it = m_holders.find(authId);
    if (it == m_holders.end() || !it->remove(from))
        return;
    // If the receiver already holds the right, the set keeps one entry and a single give-back ends
    // both holds.
    it->insert(to);
}

void clsLogin::ClearError() {
    m_errNumber = 0;
    m_errText.clear();
}

void clsLogin::ShutDown() {
    m_shutDown = true;
    m_holders.clear();
    if (m_rights)
        m_rights->releaseAll(m_session);
}

QString clsLogin::functionName(const QString& authId) { return rights().functionName(authId); }

// Built once with the language id of the first call, so setLanguageId belongs before it;
// ResFormatter shares this table.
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
