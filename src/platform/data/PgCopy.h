#pragma once
// Rows sent to PostgreSQL with COPY ... FROM STDIN on the driver's own libpq connection
// (internal to the data layer).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace korva::platform {

class Connection;

class PgCopy {
public:
    // The connection's libpq link, or null when the connection is not PostgreSQL or its driver
    // does not hand one out (the caller then writes through the driver).
    static std::unique_ptr<PgCopy> forConnection(Connection& conn);

    // The text PostgreSQL reads a value from, or null where the drivers bind NULL (no value, a
    // null text, an invalid date or time). False with the reason for binary data.
    static bool valueText(const QVariant& value, QString& text, bool& null, QString* why);
    // Appends one value in COPY's text format (\N for NULL; backslash, tab, newline and carriage
    // return escaped). False with the reason for a value no text column can hold (a NUL
    // character, binary data).
    static bool appendValue(QByteArray& line, const QVariant& value, QString* why);

    // True when the connection can take a command now: no other statement's results are still
    // being read.
    bool ready() const;
    // One COPY of data (rows of tab-separated values, each ending in a newline) into the columns
    // of table. False with the server's message; the caller's transaction is then failed.
    bool copy(const QString& table, const QStringList& columns, const QByteArray& data, QString* error);

    ~PgCopy();

private:
    struct Api;
    PgCopy(const Api* api, void* conn) : m_api(api), m_conn(conn) {}
    const Api* m_api;
    void* m_conn;
};

} // namespace korva::platform
