#include "platform/data/DateBinding.h"

namespace korva::platform {

QVariant bindDate(const QDate& d) {
    if (!d.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return d.toString(QStringLiteral("yyyy-MM-dd"));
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
    QString d = s.left(10);
    d.replace('/', '-');
    return QDate::fromString(d, QStringLiteral("yyyy-MM-dd"));
}

QDateTime dateTimeFromDb(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime) {
        // The PostgreSQL driver hands back local wall-clock values; keep them as they are.
        QDateTime dt = v.toDateTime();
        return QDateTime(dt.date(), dt.time());
    }
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    QString s = v.toString().trimmed();
    s.replace('T', ' ');
    s.replace('/', '-');
    if (s.size() == 10)
        return QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (s.size() > 19)
        s = s.left(19);
    if (s.size() == 16)
        s += QStringLiteral(":00");
    return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant bindDateText(const QString& text) {
    return bindDate(dateFromDb(text));
}

} // namespace korva::platform
