#include "procedures/WallClock.h"
#include <QDateTime>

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
    if (t == kNoInstant)
        return {};
    const QDate d = dateOf(t);
    const qint64 s = t - instantOf(d);
    return QStringLiteral("%1 %2:%3:%4")
        .arg(d.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QVariant bindInstant(Instant t) {
    if (t == kNoInstant)
        return QVariant(QMetaType::fromType<QString>());
    return instantText(t);
}

} // namespace korva::procedures
