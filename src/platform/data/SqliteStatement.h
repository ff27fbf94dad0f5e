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
