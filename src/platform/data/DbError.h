#pragma once
#include <QString>
#include <stdexcept>

namespace korva::platform {

// A failed statement: what the driver said and the statement, for the developer's log.
// Screens show their own fixed message, never this text alone.
class DbError : public std::runtime_error {
public:
    DbError(const QString& message, const QString& sql = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql) {}
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }

private:
    QString m_message;
    QString m_sql;
};

} // namespace korva::platform
