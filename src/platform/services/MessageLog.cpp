#include "platform/services/MessageLog.h"
#include "platform/services/Settings.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>

namespace korva::platform {

namespace {

struct LogState {
    QMutex mutex;
    QString path;
    qint64 maxBytes = MessageLog::kMaxBytes;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

LogState& logState() {
    static LogState s;
    return s;
}

const char* levelWord(QtMsgType type) {
    switch (type) {
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    default:
        return nullptr; // debug and info stay on stderr
    }
}

// Appends one line, starting the file afresh (the old one kept as .1) when it would pass the bound.
// Opened per line, so two programs sharing the folder both keep writing after a rotation.
void appendLine(const QString& path, qint64 maxBytes, const QByteArray& line) {
    const QFileInfo info(path);
    if (info.exists() && info.size() + line.size() > maxBytes) {
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
    }
    QFile f(path);
    // The folder is made with the first message, so a run that logs nothing leaves none behind.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) &&
        !(QDir().mkpath(info.absolutePath()) && f.open(QIODevice::WriteOnly | QIODevice::Append)))
        return;
    f.write(line.size() > maxBytes ? line.left(maxBytes - 1) + '\n' : line);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogState& s = logState();
    static thread_local bool inside = false; // a message raised while writing one is not logged
    if (const char* level = levelWord(type); level && !inside) {
        inside = true;
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        const QByteArray line =
            QStringLiteral("%1 %2 %3[%4]: %5\n")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                     QLatin1String(level), app)
                .arg(QCoreApplication::applicationPid())
                .arg(message)
                .toUtf8();
        {
            QMutexLocker lock(&s.mutex);
            if (s.installed)
                appendLine(s.path, s.maxBytes, line);
        }
        inside = false;
    }
    if (s.previous)
        s.previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

QString MessageLog::defaultPath() {
    return Settings::dataRoot() + QStringLiteral("/korva.log");
}

bool MessageLog::install(const QString& path, qint64 maxBytes) {
    LogState& s = logState();
    {
        QMutexLocker lock(&s.mutex);
        if (s.installed)
            return false;
        s.path = path;
        s.maxBytes = std::max<qint64>(maxBytes, 256);
        s.installed = true;
    }
    s.previous = qInstallMessageHandler(&handle);
    return true;
}

void MessageLog::uninstall() {
    LogState& s = logState();
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    QMutexLocker lock(&s.mutex);
    s.installed = false;
    s.previous = nullptr;
    s.path.clear();
}

QString MessageLog::path() {
    QMutexLocker lock(&logState().mutex);
    return logState().path;
}

} // namespace korva::platform
