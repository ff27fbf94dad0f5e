/*
 * Converts Qt dates and times to ISO text for binding and turns driver values back into Qt types.
 * Invalid input is bound as a null string, and null or unreadable values come back as invalid
 * objects, so neither direction throws or reports an error. Date-times read back pass through
 * wallClock, which keeps their fields unchanged.
 */
#include "platform/data/DateBinding.h"

#include <QTimeZone>

namespace korva::platform {

QVariant bindDate(const QDate& d) {
    if (!d.isValid())
        return QVariant(QMetaType::fromType<QString>());
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // The digits below have room for four-digit years only; other years go to Qt's formatter.
    if (y < 1 || y > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    // Written by hand: the format parser costs microseconds a date, and a batch binds thousands.
    char16_t out[10] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                        char16_t(u'0' + y % 10),   u'-',
                        char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),
                        u'-',                      char16_t(u'0' + day / 10),
                        char16_t(u'0' + day % 10)};
    // QString copies the ten characters, so the local array may go out of scope.
    return QString(reinterpret_cast<const QChar*>(out), 10);
}

QVariant bindDateTime(const QDateTime& dt) {
    if (!dt.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant bindTime(const QTime& t) {
    if (!t.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QDate dateFromDb(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    if (s.size() < 10)
        return {};
    // The stored form, read by hand: the format parser costs microseconds a value, and lists
    // read tens of thousands of dates.
    const auto digit = [&](int i) { return s.at(i) >= u'0' && s.at(i) <= u'9' ? s.at(i).unicode() - u'0' : -1; };
    const auto number = [&](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            const int d = digit(i);
            if (d < 0)
                return -1;
            n = n * 10 + d;
        }
        return n;
    };
    const QChar sep = s.at(4);
    // Both separators must agree, as in 2024/03/05 or 2024-03-05. An impossible date such as month
    // 13 yields an invalid QDate; text with non-digits falls through to the format parser.
    if ((sep == u'-' || sep == u'/') && s.at(7) == sep) {
        const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
        if (y > 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    QString d = s.left(10);
    d.replace('/', '-');
    return QDate::fromString(d, QStringLiteral("yyyy-MM-dd"));
}

QDateTime wallClock(const QDate& d, const QTime& t) {
    return QDateTime(d, t, QTimeZone::utc());
}

QDateTime dateTimeFromDb(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime) {
        // The PostgreSQL driver hands back local wall-clock values; keep their fields as they are.
        const QDateTime dt = v.toDateTime();
        return wallClock(dt.date(), dt.time());
    }
    if (v.metaType().id() == QMetaType::QDate)
        return wallClock(v.toDate());
    QString s = v.toString().trimmed();
    // Brings 2024/03/05T08:30 to the form 2024-03-05 08:30 before the length checks.
    s.replace('T', ' ');
    s.replace('/', '-');
    if (s.size() == 10)
        return wallClock(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")));
    // Cuts fractions and zone suffixes: 2024-03-05 08:30:15.250 keeps its first 19 characters.
    if (s.size() > 19)
        s = s.left(19);
    // Sixteen characters are a time without seconds.
    if (s.size() == 16)
        s += QStringLiteral(":00");
    if (s.size() != 19 || s.at(10) != u' ')
        return {};
    const QTime t = QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss"));
    // An unreadable date part also gives an invalid result, since a QDateTime needs a valid date.
    return t.isValid() ? wallClock(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), t) : QDateTime();
}

QVariant bindDateText(const QString& text) {
    // Going through dateFromDb lets both separators end up as the same bound ISO text.
    return bindDate(dateFromDb(text));
}

} // namespace korva::platform
