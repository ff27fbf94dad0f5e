#pragma once
#include <QString>

namespace korva::host {

// Takes (-1) or gives back (0) a right through the login; shows the refusal. True = may be used.
bool CheckRight(const QString& authId, int flag);

// Gives a taken right back when it goes out of scope, unless kept.
class RightGuard {
public:
    explicit RightGuard(const QString& authId) : m_authId(authId), m_taken(CheckRight(authId, -1)) {}
    ~RightGuard();
    bool taken() const { return m_taken; }
    void keep() { m_kept = true; }
    RightGuard(const RightGuard&) = delete;
    RightGuard& operator=(const RightGuard&) = delete;

private:
    QString m_authId;
    bool m_taken;
    bool m_kept = false;
};

} // namespace korva::host
