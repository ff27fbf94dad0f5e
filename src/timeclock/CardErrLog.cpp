/*
 * Appends text lines to a dated log file that is opened on demand, so an object that never logs
 * leaves no file or folder behind. append() calls open(), which does nothing when the file is
 * already open. Once set, the failure flag stays set, although later lines are still tried.
 */
#include "timeclock/CardErrLog.h"
#include <QDir>
#include <QFileInfo>

namespace korva::timeclock {

CardErrLog::CardErrLog(const QString& folder, const QDate& serverDate, const QString& nameText)
    : m_path(filePath(folder, serverDate, nameText)) {}

CardErrLog::~CardErrLog() { close(); }

QString CardErrLog::filePath(const QString& folder, const QDate& serverDate, const QString& nameText) {
    return QDir(folder).filePath(serverDate.toString(QStringLiteral("yyyyMMdd")) + nameText +
                                 QStringLiteral(".log"));
}

bool CardErrLog::open() {
    if (m_file.isOpen())
        return true;
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        m_error = QStringLiteral("cannot make the folder of %1").arg(m_path);
        return false;
    }
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_error = m_file.errorString();
        return false;
    }
    // Append mode keeps what the day's file already holds, so counting starts at its present size.
    m_size = m_file.size();
    return true;
}

bool CardErrLog::append(const QString& line) {
    if (!open()) {
        m_failed = true;
        return false;
    }
    // Tested before the write: at 2097152 bytes the line is still added, at 2097153 the file is
    // removed first.
    if (m_size > kCardErrLogLimit) {
        m_file.close();
        QFile::remove(m_path);
        if (!open()) {
            m_failed = true;
            return false;
        }
    }
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    if (m_file.write(bytes) != bytes.size()) {
        m_error = m_file.errorString();
        m_failed = true;
        return false;
    }
    m_size += bytes.size();
    return true;
}

void CardErrLog::close() {
    if (m_file.isOpen()) {
        if (!m_file.flush()) {
            m_failed = true;
            m_error = m_file.errorString();
        }
        m_file.close();
    }
}

} // namespace korva::timeclock
