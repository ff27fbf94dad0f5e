#include "procedures/WallClock.h"
#include <cstring>
#include <limits>
#include <QDateTime>
#include <iterator>

namespace korva::procedures {

namespace {

int digits(QStringView s, qsizetype at, int count) {
    if (at + count > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[at + i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

} // namespace

int secondsOfDay(QStringView text) {
    text = text.trimmed();
    const int h = digits(text, 0, 2);
    const int m = digits(text, 3, 2);
    if (h < 0 || m < 0 || h > 23 || m > 59 || text.size() < 5 || text[2] != ':')
        return -1;
    int s = 0;
    if (text.size() >= 8) {
        if (text[5] != ':')
            return -1;
        s = digits(text, 6, 2);
        if (s < 0 || s > 59)
            return -1;
    }
    return h * 3600 + m * 60 + s;
}

Instant instantFromText(QStringView text) {
    text = text.trimmed();
    const int y = digits(text, 0, 4);
    const int mo = digits(text, 5, 2);
    const int d = digits(text, 8, 2);
    if (y < 0 || mo < 0 || d < 0)
        return kNoInstant;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return kNoInstant;
    if (text.size() <= 10)
        return instantOf(date);
    const int secs = secondsOfDay(text.mid(11));
    return secs < 0 ? kNoInstant : instantOf(date, secs);
}

int secondsOfDayUtf8(std::string_view text) {
    // Times are ASCII: anything longer or wider is no time.
    char16_t wide[16];
    if (text.size() > std::size(wide))
        return -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return -1;
        wide[i] = static_cast<char16_t>(text[i]);
    }
    return secondsOfDay(QStringView(wide, static_cast<qsizetype>(text.size())));
}

Instant instantFromUtf8(std::string_view text) {
    // Dates and times are ASCII: anything longer or wider is no instant.
    char16_t wide[32];
    if (text.size() > std::size(wide))
        return kNoInstant;
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return kNoInstant;
        wide[i] = static_cast<char16_t>(text[i]);
    }
    return instantFromText(QStringView(wide, static_cast<qsizetype>(text.size())));
}

Instant instantFromDb(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return kNoInstant;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return instantOf(dt.date(), dt.time().msecsSinceStartOfDay() / 1000);
    }
    case QMetaType::QDate:
        return instantOf(v.toDate());
    default:
        return instantFromText(v.toString());
    }
}

QString instantText(Instant t) {
    char buf[kInstantChars];
    return t == kNoInstant ? QString() : QString::fromLatin1(buf, instantChars(t, buf));
}

int instantChars(Instant t, char* buf) {
    if (t == kNoInstant)
        return 0;
    // Written by hand: millions of these are made for one month of a large company, most on
    // the same few days, so the date's text is kept from one call to the next.
    auto two = [&](int at, int v) {
        buf[at] = static_cast<char>('0' + v / 10);
        buf[at + 1] = static_cast<char>('0' + v % 10);
    };
    thread_local qint64 lastDay = std::numeric_limits<qint64>::min();
    thread_local char lastDate[10];
    const QDate d = dateOf(t);
    const qint64 s = t - instantOf(d);
    if (d.toJulianDay() != lastDay) {
        int y = 0, m = 0, day = 0;
        d.getDate(&y, &m, &day);
        lastDate[0] = static_cast<char>('0' + (y / 1000) % 10);
        lastDate[1] = static_cast<char>('0' + (y / 100) % 10);
        lastDate[2] = static_cast<char>('0' + (y / 10) % 10);
        lastDate[3] = static_cast<char>('0' + y % 10);
        lastDate[4] = '-';
        lastDate[5] = static_cast<char>('0' + m / 10);
        lastDate[6] = static_cast<char>('0' + m % 10);
        lastDate[7] = '-';
        lastDate[8] = static_cast<char>('0' + day / 10);
        lastDate[9] = static_cast<char>('0' + day % 10);
        lastDay = d.toJulianDay();
    }
    std::memcpy(buf, lastDate, sizeof lastDate);
    buf[10] = ' ';
    two(11, static_cast<int>(s / 3600));
    buf[13] = ':';
    two(14, static_cast<int>((s / 60) % 60));
    buf[16] = ':';
    two(17, static_cast<int>(s % 60));
    return kInstantChars;
}

QVariant bindInstant(Instant t) {
    if (t == kNoInstant)
        return QVariant(QMetaType::fromType<QString>());
    return instantText(t);
}

} // namespace korva::procedures
