#include "platform/services/InstanceLock.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korva::platform {

InstanceLock::~InstanceLock() { unlock(); }

QString InstanceLock::pathFor(const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("instance-%1.lock").arg(QString::fromLatin1(digest)));
}

InstanceLock::Outcome InstanceLock::take(const QString& path) {
    if (m_fd >= 0 && path == m_path)
        return Outcome::Taken;
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Outcome::Unavailable;
    // An open file's lock: another open of the file (another process, or this one) is refused.
    int rc = -1;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Only a lock someone holds is "busy"; any other refusal says nothing about another process.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Outcome::Busy : Outcome::Unavailable;
    }
    unlock();
    m_fd = fd;
    m_path = path;
    return Outcome::Taken;
}

void InstanceLock::unlock() {
    if (m_fd < 0)
        return;
    // The file stays: removing it could let a waiting opener lock a file nobody else sees.
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace korva::platform
