#pragma once
// Rows sent to PostgreSQL with COPY ... FROM STDIN on the driver's own libpq connection
// (internal to the data layer).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <string_view>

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
    // One COPY of data (rows of tab-separated values, each ending in a newline, or what
    // PgBinaryRows made when binary) into the columns of table. False with the server's message;
    // the caller's transaction is then failed.
    bool copy(const QString& table, const QStringList& columns, const QByteArray& data, QString* error,
              bool binary = false);

    // One row of select(): texts as the server sends them, valid until the next row.
    class Row {
    public:
        bool isNull(int column) const;
        std::string_view text(int column) const; // UTF-8 (bytes of a binary select); empty for NULL
    private:
        friend class PgCopy;
        const PgCopy* m_copy = nullptr;
        const void* m_result = nullptr;
        int m_row = 0;
    };
    // A SELECT's rows through a cursor of the open transaction, a batch at a time: its values
    // bound as texts ('?' marks, none inside a quoted text), no conversion of each value by the
    // driver. False with the server's message (the caller's transaction is then failed); an
    // exception of fn passes through. binary: the values in the server's binary forms (text()
    // then gives their bytes).
    bool select(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& fn,
                QString* error, bool binary = false);
    // True when select() can run now: a transaction is open and the connection is free.
    bool inTransaction() const;

    ~PgCopy();

private:
    struct Api;
    PgCopy(const Api* api, void* conn) : m_api(api), m_conn(conn) {}
    const Api* m_api;
    void* m_conn;
};

// Rows in COPY's binary format, for numbers and times by the million: the server stores them
// without reading a text of each.
class PgBinaryRows {
public:
    PgBinaryRows() { clear(); }
    void clear();                   // only the header left
    void row(int fields);           // starts a row of that many values
    void null();
    void int4(qint32 v);
    void int8(qint64 v);
    void amount(qint64 tenThousandths); // numeric of four decimals
    void timestamp(qint64 secondsSince1970); // wall clock, no zone
    // The rows with the trailer, valid until the next call; clear() before the next rows.
    QByteArray finish();

private:
    void room(qsizetype bytes);
    void put16(quint16 v) {
        m_at[0] = static_cast<char>(v >> 8);
        m_at[1] = static_cast<char>(v);
        m_at += 2;
    }
    void put32(quint32 v) {
        put16(static_cast<quint16>(v >> 16));
        put16(static_cast<quint16>(v));
    }
    void put64(quint64 v) {
        put32(static_cast<quint32>(v >> 32));
        put32(static_cast<quint32>(v));
    }
    QByteArray m_data; // written through m_at, grown by room()
    char* m_at = nullptr;
};

} // namespace korva::platform
