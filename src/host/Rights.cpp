#include "Rights.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/services/Edition.h"
#include <QObject>
#include <QSet>

namespace korva::host {

namespace {
// The classic edition refuses in its plain box with the critical icon.
void showRefusal(const QString& text) {
    if (platform::isClassic())
        ShowMsg(text, 16, QStringLiteral("考勤休假管理"));
    else
        ShowInfo(text);
}

bool checkRightFor(const QString& authId, int flag, const void* holder) {
    auto* login = state().login;
    if (!login)
        return false; // no session: refuse quietly
    if (login->TaskCheckFor(authId, flag, holder))
        return true;
    bool result = false;
    if (login->ErrNumber() == 22) {
        result = true;
    } else {
        const QString text = login->ErrText();
        if (text.trimmed().isEmpty()) {
            const QString name = state().publicFunctions ? state().publicFunctions->FunctionName(authId)
                                                          : login->functionName(authId);
            showRefusal(QStringLiteral("[") + name + QStringLiteral("]功能暂时不能执行！"));
        } else {
            showRefusal(text);
        }
    }
    login->ClearError();
    return result;
}

// A window destroyed without giving its rights back (it never unloaded) holds them no longer.
void watchHolder(const QObject* holder) {
    static QSet<const QObject*> watched;
    if (!holder || watched.contains(holder))
        return;
    watched.insert(holder);
    QObject::connect(holder, &QObject::destroyed, [holder] {
        watched.remove(holder);
        if (state().login)
            state().login->TaskDropHolder(holder);
    });
}

} // namespace

bool CheckRight(const QString& authId, int flag) { return checkRightFor(authId, flag, nullptr); }

bool CheckRight(const QString& authId, int flag, const QObject* holder) {
    const bool ok = checkRightFor(authId, flag, holder);
    if (ok && flag != 0)
        watchHolder(holder);
    return ok;
}

// The guard itself holds the right until kept: a guard that goes without keeping gives back only
// its own take, not the right another window of the session holds.
RightGuard::RightGuard(const QString& authId) : m_authId(authId), m_taken(checkRightFor(authId, -1, this)) {}

RightGuard::~RightGuard() {
    if (m_taken && !m_kept)
        checkRightFor(m_authId, 0, this);
}

void RightGuard::keep() { keepFor(nullptr); }

void RightGuard::keepFor(const QObject* holder) {
    if (m_taken && !m_kept && state().login) {
        state().login->TaskPass(m_authId, this, holder);
        watchHolder(holder);
    }
    m_kept = true;
}

} // namespace korva::host
