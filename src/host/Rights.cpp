#include "Rights.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/services/Edition.h"

namespace korva::host {

namespace {
// The classic edition refuses in its plain box with the critical icon.
void showRefusal(const QString& text) {
    if (platform::isClassic())
        ShowMsg(text, 16, QStringLiteral("考勤休假管理"));
    else
        ShowInfo(text);
}
} // namespace

bool CheckRight(const QString& authId, int flag) {
    auto* login = state().login;
    if (!login)
        return false; // no session: refuse quietly
    if (login->TaskCheck(authId, flag, 0))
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

RightGuard::~RightGuard() {
    if (m_taken && !m_kept)
        CheckRight(m_authId, 0);
}

} // namespace korva::host
