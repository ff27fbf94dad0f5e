#pragma once
#include "procedures/WallClock.h"
#include "timeclock/FileLayout.h"
#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringView>
#include <QDateTime>

// Reading a swipe data file: lines ending at CR, LF or CRLF, each decoded on its own (UTF-8, or
// GB18030 from the clock software), trimmed of blanks and cut by the layout.
namespace korva::timeclock {

// Minutes since 1900-01-01 00:00, the import's compact form of a swipe time. Wall-clock values:
// never a local QDateTime, so a time the local clock skips (02:30 on the day it springs
// forward) is a time like any other.
qint32 MinuteOf(const QDateTime& t); // its date and time of day as they stand
qint32 MinuteOfInstant(korva::procedures::Instant t);
korva::procedures::Instant InstantOfMinute(qint32 minute);
// "yyyy-MM-dd HH:mm:00"
QString MinuteText(qint32 minute);

// Positions of the items of a layout in a line (characters after trimming).
struct LineLayout {
    struct Field {
        int start = -1;
        int width = 0;
        bool present() const { return start >= 0; }
    };
    Field card, year, month, day, hour, minute, flag;
    QString flagValue; // trimmed
    static LineLayout compile(const QList<LayoutItem>& items, const QString& flagValue);
};

// QString::trimmed for blanks only, as the clock files are read.
QStringView TrimBlanks(QStringView s);

struct CutLine {
    bool flagMatches = true; // no flag item, or its value equals the flag value
    QStringView card;        // trimmed
    bool timeValid = false;
    qint32 minute = 0;
};
// Cuts one trimmed, non-blank line. The time is read strictly: year of one to three digits
// plus 2000, or four; month, day, hour and minute digits forming a real date and time.
CutLine CutSwipeLine(QStringView line, const LineLayout& layout);

// Streams the lines of a file without reading it whole. A line is handed over without its end;
// a trailing line end makes no extra line. Lines longer than kMaxLine characters are cut there
// and marked.
class SwipeFileLines {
public:
    static constexpr qsizetype kMaxLine = 4096;
    explicit SwipeFileLines(QFile& file);
    // False at the end of the file or on a read error (see readError()).
    bool next(QString& line, bool& overlong);
    bool readError() const { return m_error; }
    qint64 bytesRead() const { return m_consumed; }
    // True when the first block holds a NUL byte: not a text file.
    bool looksBinary();

private:
    bool fill();
    void decode(const char* p, qsizetype n, QString& out);
    QFile& m_file;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_eof = false;
    bool m_error = false;
    bool m_skipLf = false;
    bool m_first = true;
    qint64 m_consumed = 0;
    QByteArray m_long;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QStringDecoder m_gb{"GB18030"};
};

} // namespace korva::timeclock
