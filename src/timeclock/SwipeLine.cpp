/*
 * Turns the bytes of a swipe file into text lines, cuts a line into card, minute and flag result,
 * and converts minute counts to and from date-times and instants. SwipeFileLines::next hands out
 * one decoded line at a time and refills its buffer through fill; CutSwipeLine cuts such a line at
 * the positions LineLayout::compile worked out beforehand. The card in a CutLine is a view into
 * the line passed in, so it must be used or copied before that string is refilled. The minute
 * counts share one zero, kEpochDay, so they compare directly.
 */
#include "timeclock/SwipeLine.h"
#include <algorithm>
#include <cstring>
#include <limits>

namespace korva::timeclock {

namespace {
const qint64 kEpochDay = QDate(1900, 1, 1).toJulianDay();

// Callers refuse times outside the product's years; one they miss lands at an end of the range
// rather than wrapping into another century.
qint32 clampedMinute(qint64 minute) {
    return static_cast<qint32>(std::clamp<qint64>(minute, std::numeric_limits<qint32>::min(),
                                                   std::numeric_limits<qint32>::max()));
}
} // namespace

using korva::procedures::Instant;

qint32 MinuteOf(const QDateTime& t) {
    // Seconds are dropped: 1900-01-02 01:05:59 gives 1 * 1440 + 60 + 5 = 1505.
    return clampedMinute((t.date().toJulianDay() - kEpochDay) * 1440 + t.time().hour() * 60 + t.time().minute());
}

qint32 MinuteOfInstant(Instant t) {
    const Instant epoch = korva::procedures::instantOf(QDate::fromJulianDay(kEpochDay));
    const Instant seconds = t - epoch;
    // Rounds down before the epoch too: -1 second gives -60 / 60 = minute -1, where a plain
    // division would give 0 and merge it with the first minute.
    return clampedMinute(seconds >= 0 ? seconds / 60 : (seconds - 59) / 60);
}

Instant InstantOfMinute(qint32 minute) {
    // The cast comes before the multiplication because a qint32 product would overflow past minute
    // 35791394, a time in 1968.
    return korva::procedures::instantOf(QDate::fromJulianDay(kEpochDay)) + static_cast<Instant>(minute) * 60;
}

QString MinuteText(qint32 minute) {
    return korva::procedures::instantText(InstantOfMinute(minute));
}

LineLayout LineLayout::compile(const QList<LayoutItem>& items, const QString& flagValue) {
    LineLayout l;
    l.flagValue = flagValue.trimmed();
    int at = 0;
    // Starts are the running sum of the widths: widths 10, 4 and 2 start at 0, 10 and 14. If a
    // name occurs twice, the later position wins.
    for (const LayoutItem& it : items) {
        const Field f{at, it.width};
        if (it.name == CardItem())
            l.card = f;
        else if (it.name == YearItem())
            l.year = f;
        else if (it.name == MonthItem())
            l.month = f;
        else if (it.name == DayItem())
            l.day = f;
        else if (it.name == HourItem())
            l.hour = f;
        else if (it.name == MinuteItem())
            l.minute = f;
        else if (it.name == FlagItem())
            l.flag = f;
        // Advances for items with other names as well, so they act as filler and the fields after
        // them keep their place.
        at += it.width;
    }
    return l;
}

QStringView TrimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

namespace {

QStringView cut(QStringView line, const LineLayout::Field& f) {
    // A line may end before or inside a field: the result is then empty or shortened, never a view
    // past the end.
    if (!f.present() || f.start >= line.size())
        return {};
    return line.mid(f.start, qMin<qsizetype>(f.width, line.size() - f.start));
}

// Digits only (after blanks are trimmed); -1 otherwise.
int number(QStringView s, int* digits = nullptr) {
    s = TrimBlanks(s);
    // Nine digits at most, so the value stays within an int.
    if (s.isEmpty() || s.size() > 9)
        return -1;
    int v = 0;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    if (digits)
        *digits = static_cast<int>(s.size());
    return v;
}

} // namespace

CutLine CutSwipeLine(QStringView line, const LineLayout& l) {
    CutLine r;
    if (l.flag.present())
        r.flagMatches = TrimBlanks(cut(line, l.flag)) == l.flagValue;
    r.card = TrimBlanks(cut(line, l.card));
    int yearDigits = 0;
    int y = number(cut(line, l.year), &yearDigits);
    const int mo = number(cut(line, l.month));
    const int d = number(cut(line, l.day));
    const int h = number(cut(line, l.hour));
    const int mi = number(cut(line, l.minute));
    // The card and the flag result are already set here, so a line with a bad time still reports
    // them.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0)
        return r;
    // The count of digits decides, not the value: "24" and "024" become 2024, while "0024" stays
    // 24 and fails the range check below.
    if (yearDigits < 4)
        y += 2000;
    if (y < 1900 || y > 2999 || h > 23 || mi > 59 || !QDate::isValid(y, mo, d))
        return r;
    r.timeValid = true;
    r.minute = static_cast<qint32>((QDate(y, mo, d).toJulianDay() - kEpochDay) * 1440 + h * 60 + mi);
    return r;
}

SwipeFileLines::SwipeFileLines(QFile& file) : m_file(file) { m_buf.resize(1 << 20); }

bool SwipeFileLines::fill() {
    if (m_eof)
        return false;
    // Moves the unread bytes to the front, so that the read has all the remaining room behind
    // them.
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.constData() + m_pos, static_cast<size_t>(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
    }
    const qint64 got = m_file.read(m_buf.data() + m_end, m_buf.size() - m_end);
    // An error also counts as the end, so later calls stop at once; m_error tells the two apart.
    if (got < 0) {
        m_error = true;
        m_eof = true;
        return false;
    }
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_end += got;
    return true;
}

bool SwipeFileLines::looksBinary() {
    // Fills the buffer only when it is empty and consumes nothing, so next still starts at the
    // same byte.
    if (m_end == 0)
        fill();
    return std::memchr(m_buf.constData() + m_pos, 0, static_cast<size_t>(qMin<qsizetype>(m_end - m_pos, 65536))) !=
           nullptr;
}

// Tries plain ASCII first, then UTF-8, then GB18030 if that decoder exists, and last the system's
// local encoding.
void SwipeFileLines::decode(const char* p, qsizetype n, QString& out) {
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = static_cast<unsigned char>(p[i]) < 0x80;
    if (ascii) {
        // The line's text reuses the last one's storage: no allocation per line.
        out.resize(n);
        char16_t* d = reinterpret_cast<char16_t*>(out.data());
        for (qsizetype i = 0; i < n; ++i)
            d[i] = static_cast<unsigned char>(p[i]);
        return;
    }
    out = m_utf8(QByteArrayView(p, n));
    if (!m_utf8.hasError())
        return;
    // Clears the error, which would otherwise make the following lines look like bad UTF-8 too.
    m_utf8.resetState();
    if (m_gb.isValid()) {
        out = m_gb(QByteArrayView(p, n));
        m_gb.resetState();
        return;
    }
    out = QString::fromLocal8Bit(p, n);
}

bool SwipeFileLines::next(QString& line, bool& overlong) {
    overlong = false;
    bool decoded = false;
    m_long.clear();
    bool any = false;
    for (;;) {
        if (m_pos >= m_end && !fill()) {
            if (!any && m_long.isEmpty())
                return false;
            break; // the last line has no line end
        }
        // The last line ended with a CR as the final byte of the buffer. An LF that opens the next
        // block belongs to that CR and must not yield an empty line.
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buf[m_pos] == '\n') {
                ++m_pos;
                ++m_consumed;
                continue;
            }
        }
        if (m_first) {
            m_first = false;
            if (m_end - m_pos >= 3 && std::memcmp(m_buf.constData() + m_pos, "\xEF\xBB\xBF", 3) == 0) {
                m_pos += 3;
                m_consumed += 3;
            }
        }
        any = true;
        const char* base = m_buf.constData() + m_pos;
        const qsizetype avail = m_end - m_pos;
        qsizetype i = 0;
        while (i < avail && base[i] != '\n' && base[i] != '\r')
            ++i;
        if (i < avail) {
            // Line end found: take what is before it.
            if (m_long.isEmpty()) {
                // 16384 bytes are enough for kMaxLine characters, as a UTF-8 character takes at
                // most four bytes; the rest of an overlong line is passed over without being
                // decoded.
                decode(base, qMin(i, kMaxLine * 4), line);
            } else {
                if (m_long.size() < kMaxLine * 4)
                    m_long.append(base, qMin(i, kMaxLine * 4 - m_long.size()));
                decode(m_long.constData(), m_long.size(), line);
            }
            decoded = true;
            overlong = overlong || i > kMaxLine * 4;
            const bool cr = base[i] == '\r';
            m_pos += i + 1;
            m_consumed += i + 1;
            if (cr) {
                if (m_pos < m_end) {
                    if (m_buf[m_pos] == '\n') {
                        ++m_pos;
                        ++m_consumed;
                    }
                } else {
                    m_skipLf = true;
                }
            }
            break;
        }
        // No line end in the buffer: keep the start of the line, move on.
        if (m_long.size() < kMaxLine * 4)
            m_long.append(base, qMin(avail, kMaxLine * 4 - m_long.size()));
        else
            overlong = true;
        m_pos = m_end;
        m_consumed += avail;
        if (m_eof)
            break;
    }
    // Reached without a line end: m_long holds the last line, or the part read before a read
    // error. The next call then returns false.
    if (!decoded)
        decode(m_long.constData(), m_long.size(), line);
    if (line.size() > kMaxLine) {
        line.truncate(kMaxLine);
        overlong = true;
    }
    return true;
}

} // namespace korva::timeclock
