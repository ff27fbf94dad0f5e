#pragma once
#include <QString>
#include <stdexcept>

namespace korva::platform {

// A failed statement: what the driver said and the statement, for the developer's log.
// Screens show their own fixed message, never this text alone.
class DbError : public std::runtime_error {
public:
    DbError(const QString& message, const QString& sql = {}, const QString& code = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql), m_code(code) {}
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }
    // The driver's code of the failure (PostgreSQL: its SQLSTATE); empty when it gave none.
    QString code() const { return m_code; }

private:
    QString m_message;
    QString m_sql;
    QString m_code;
};

} // namespace korva::platform
