#pragma once
#include <QString>
#include <QVariant>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace korva::platform {

class Connection;
struct SqliteApi;

// A row's values as one digest, so that rows are compared by a few bytes a row instead of each
// value kept: each value's state and 64 bits, in order, mixed into two 64-bit words.
enum PackedState : unsigned char { PackedValue = 0, PackedNull = 1, PackedOdd = 2 };
class RowDigest {
public:
    void add(PackedState state, qint64 bits) {
        const quint64 w = static_cast<quint64>(bits);
        m_a = mix((m_a ^ w) + state * 0x9e3779b97f4a7c15ULL);
        m_b = mix(m_b + (w ^ 0xc2b2ae3d27d4eb4fULL) * 0x165667b19e3779f9ULL + state);
    }
    quint64 a() const { return m_a; }
    quint64 b() const { return m_b; }

private:
    static quint64 mix(quint64 x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x;
    }
    quint64 m_a = 0x243f6a8885a308d3ULL, m_b = 0x13198a2e03707344ULL;
};

// korva_digest(kinds, value...), known to every SQLite connection: a row's values read with one
// call a row instead of one a value. kinds has a letter a value: 'r' a number (as
// sqlite3_value_double reads it, -0 as 0; PackedOdd for a text or blob), 't' a wall-clock time written exactly "YYYY-MM-DD
// HH:MM:SS" (Julian day * 86400 + seconds of the day; PackedOdd for any other text), both into the
// RowDigest; 'n' a bit of the mask set where the value is NULL, 'f' one set where it is a number
// other than 0. The blob: the digest's two words, then the mask (bits in the order of their
// values), 8 bytes each in the machine's order.
inline constexpr char kDigestFunction[] = "korva_digest";
inline constexpr int kDigestBytes = 24;

// A statement prepared on the SQLite driver's own handle, for writes and reads of many rows:
// values are bound and read as they are, without a QVariant and the driver's conversions of each.
class SqliteStatement {
public:
    // Null when the connection cannot be reached directly (not SQLite, another library); the
    // caller then goes through QSqlQuery. Throws DbError when SQLite refuses the text.
    static std::unique_ptr<SqliteStatement> prepare(Connection& conn, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    void bindNull(int at);
    void bindInt(int at, qint64 v);
    void bindDouble(int at, double v);
    void bindText(int at, std::string_view utf8); // copied
    // Not copied: the text must stay as it is until the statement has run (or is bound anew).
    void bindKeptText(int at, std::string_view utf8);
    void bindValue(int at, const QVariant& v);     // a text, whole number, double or NULL
    // Runs the statement to its end and resets it for the next values; throws DbError (the
    // connection's failure noted) when it fails.
    void run();
    // Rows the last statement run on the connection inserted, updated or deleted.
    int changes() const;
    // Reads: the next row, false after the last (the statement is then reset for new values);
    // throws DbError when it fails. Columns count from 0; a text is valid until the next row.
    bool next();
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    std::string_view text(int column) const; // UTF-8
    std::string_view blob(int column) const; // the bytes as stored; a text's without conversion

private:
    SqliteStatement(Connection& conn, const SqliteApi* api, sqlite3* db, sqlite3_stmt* st);
    void check(int rc);
    Connection& m_conn;
    const SqliteApi* m_api;
    sqlite3* m_db;
    sqlite3_stmt* m_st;
    int m_rc = 0;
};

} // namespace korva::platform
