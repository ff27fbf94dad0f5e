#pragma once
#include <QDate>
#include <QFile>
#include <QString>

namespace korva::timeclock {

// A day file of more than this many bytes is started afresh before the next line; a file of
// exactly this size is kept.
inline constexpr qint64 kCardErrLogLimit = 2097152;

// The card-swipe import's error log: one file per server day, <yyyyMMdd><name text>.log in
// the log folder, lines appended in UTF-8 with CRLF. The folder is made with its parents.
class CardErrLog {
public:
    CardErrLog(const QString& folder, const QDate& serverDate, const QString& nameText);
    ~CardErrLog();
    CardErrLog(const CardErrLog&) = delete;
    CardErrLog& operator=(const CardErrLog&) = delete;

    static QString filePath(const QString& folder, const QDate& serverDate, const QString& nameText);
    QString path() const { return m_path; }
    // False when the line could not be written; later lines are still tried.
    bool append(const QString& line);
    void close();
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    bool open();
    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace korva::timeclock
