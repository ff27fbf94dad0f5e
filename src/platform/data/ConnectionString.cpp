#include "platform/data/ConnectionString.h"
#include <QStringList>

namespace korva::platform {

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs;
    const QStringList parts = text.split(';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const int eq = part.indexOf('=');
        if (eq <= 0)
            continue;
        cs.m_values.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    const QString driver = cs.value("driver").toLower();
    if (driver == "sqlite" || driver == "qsqlite")
        cs.m_kind = Kind::SQLite;
    else if (driver == "postgresql" || driver == "postgres" || driver == "pg" || driver == "qpsql")
        cs.m_kind = Kind::PostgreSQL;
    return cs;
}

ConnectionString ConnectionString::sqlite(const QString& accountFile, const QString& systemFile) {
    return parse(QStringLiteral("Driver=SQLite;Database=%1;System=%2").arg(accountFile, systemFile));
}

QString ConnectionString::toString() const {
    QStringList parts;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        parts << it.key() + '=' + it.value();
    return parts.join(';');
}

QString ConnectionString::redacted() const {
    QStringList parts;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        parts << it.key() + '=' + (it.key() == "password" ? QStringLiteral("***") : it.value());
    return parts.join(';');
}

} // namespace korva::platform
