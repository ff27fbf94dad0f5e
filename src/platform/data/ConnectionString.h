#pragma once
#include <QString>
#include <QMap>

namespace korva::platform {

// "Driver=SQLite;Database=/path/acc.db;System=/path/sys.db" or
// "Driver=PostgreSQL;Host=...;Port=...;Database=...;User=...;PasswordEnv=VAR".
// Keys are case-insensitive; a password is never kept in the text itself.
class ConnectionString {
public:
    enum class Kind { SQLite, PostgreSQL, Invalid };

    static ConnectionString parse(const QString& text);
    static ConnectionString sqlite(const QString& accountFile, const QString& systemFile);

    Kind kind() const { return m_kind; }
    QString value(const QString& key) const { return m_values.value(key.toLower()); }
    void setValue(const QString& key, const QString& v) { m_values.insert(key.toLower(), v); }
    QString toString() const;
    // The text with secrets left out, safe for logs and messages.
    QString redacted() const;

private:
    Kind m_kind = Kind::Invalid;
    QMap<QString, QString> m_values;
};

} // namespace korva::platform
