#pragma once
#include <QString>

class QObject;

namespace korva::host {

// Takes (-1) or gives back (0) a right through the login; shows the refusal. True = may be used.
bool CheckRight(const QString& authId, int flag);
// The same for a holder, a window of this session: a right two windows took stays taken until
// both have given it back (see clsLogin::TaskCheckFor).
bool CheckRight(const QString& authId, int flag, const QObject* holder);

// Gives a taken right back when it goes out of scope, unless kept.
class RightGuard {
public:
    explicit RightGuard(const QString& authId);
    ~RightGuard();
    bool taken() const { return m_taken; }
    // Kept for the session: given back by whoever gives the right back.
    void keep();
    // Kept for the holder: given back when it gives it back, not when another window does.
    void keepFor(const QObject* holder);
    RightGuard(const RightGuard&) = delete;
    RightGuard& operator=(const RightGuard&) = delete;

private:
    QString m_authId;
    bool m_taken;
    bool m_kept = false;
};

} // namespace korva::host
