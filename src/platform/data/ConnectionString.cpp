/*
 * Turns a "key=value;..." text into a map of lower-case keys and back again. Parsing fills the map
 * first and derives the kind from the "driver" entry last, so an unknown or absent driver leaves
 * the kind Invalid. The writer puts braces around awkward values and the parser undoes them, so a
 * value holding ';' survives the round trip.
 */
#include "platform/data/ConnectionString.h"
#include <QStringList>

namespace korva::platform {

namespace {
// A value holding ';', braces or blanks at its ends is written in braces, '}' doubled
// (Database={/data/a;b/account_999.db}).
QString quoted(const QString& v) {
    if (!v.contains(';') && !v.contains('{') && !v.contains('}') && v == v.trimmed())
        return v;
    QString out = v;
    out.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + out + QLatin1Char('}');
}
} // namespace

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int eq = text.indexOf('=', i);
        const int semi = text.indexOf(';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without '=' is skipped.
            if (semi < 0)
                break;
            // For "x;a=1" the first ';' (1) lies before the first '=' (3), so reading goes on at
            // 2.
            i = semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        while (j < n && text[j] == ' ')
            ++j;
        QString value;
        if (j < n && text[j] == '{') {
            ++j;
            while (j < n) {
                if (text[j] == '}') {
                    // A doubled brace stands for one and a single brace ends the value: "{a}}b}"
                    // gives a}b.
                    if (j + 1 < n && text[j + 1] == '}') {
                        value += '}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            // Text between the closing brace and the next ';' is dropped. Without a closing brace
            // the value runs to the end of the text.
            const int next = text.indexOf(';', j);
            i = next < 0 ? n : next + 1;
        } else {
            const int next = text.indexOf(';', j);
            value = text.mid(j, (next < 0 ? n : next) - j).trimmed();
            i = next < 0 ? n : next + 1;
        }
        // A repeated key replaces the earlier value.
        if (!key.isEmpty())
            cs.m_values.insert(key, value);
    }
    const QString driver = cs.value("driver").toLower();
    if (driver == "sqlite" || driver == "qsqlite")
        cs.m_kind = Kind::SQLite;
    else if (driver == "postgresql" || driver == "postgres" || driver == "pg" || driver == "qpsql")
        cs.m_kind = Kind::PostgreSQL;
    return cs;
}

ConnectionString ConnectionString::sqlite(const QString& accountFile, const QString& systemFile) {
    ConnectionString cs;
    cs.m_kind = Kind::SQLite;
    cs.setValue(QStringLiteral("driver"), QStringLiteral("SQLite"));
    cs.setValue(QStringLiteral("database"), accountFile);
    cs.setValue(QStringLiteral("system"), systemFile);
    return cs;
}

QString ConnectionString::toString() const {
    QStringList parts;
    // QMap iterates in key order, so the parts come out sorted by key, not in the order they were
    // read.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        parts << it.key() + '=' + quoted(it.value());
    return parts.join(';');
}

QString ConnectionString::redacted() const {
    QStringList parts;
    // Keys are stored in lower case, so this one comparison covers "Password" and "PASSWORD" too.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        parts << it.key() + '=' + (it.key() == "password" ? QStringLiteral("***") : quoted(it.value()));
    return parts.join(';');
}

} // namespace korva::platform
