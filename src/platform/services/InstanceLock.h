#pragma once
#include <QString>

namespace korva::platform {

// A lock one process holds on a name for as long as it wants, seen by every other process of
// the machine. The system frees it when the process ends, however it ends, so a crash leaves
// nothing behind. A second lock on the same name fails, in this process too.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The lock file of a name in a folder (made when missing).
    static QString pathFor(const QString& folder, const QString& name);
    enum class Outcome {
        Taken,      // this object holds it now (also when it held it already)
        Busy,       // another holder has it
        Unavailable // the file cannot be made or opened (no rights, read-only folder)
    };
    Outcome take(const QString& path);
    // True when take() gives Taken.
    bool tryLock(const QString& path) { return take(path) == Outcome::Taken; }
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace korva::platform
