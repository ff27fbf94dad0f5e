#pragma once
#include "platform/data/Connection.h"
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

namespace korva::platform {

// Writes many rows into one table fast. On PostgreSQL the rows of a chunk travel in one COPY ...
// FROM STDIN on the driver's libpq connection, in COPY's own text format; where the driver hands
// out no such connection, as one array per column in a single INSERT ... SELECT FROM unnest(...)
// (one statement per row costs a round trip each, and long VALUES lists cost the server a parse
// of every value); on
// SQLite a chunk is one multi-row INSERT ... VALUES (?,..),(?,..) prepared once and reused,
// run straight on the driver's SQLite handle when the driver shares the system library (the
// per-value work of QSqlQuery costs more than SQLite's own). All rows go in one transaction,
// or in the caller's when one is open: a failure writes nothing.
//
//     BatchWriter w(conn, "hr_tm_DayResult", {"cPsn_Num", "dDutyDate", "cDutyCode"});
//     for (...) w.add({code, bindDate(day), duty});
//     w.finish();
//
// Values are bound as always (dates through DateBinding; texts, numbers and NULLs). Errors
// throw DbError; a writer destroyed without finish() rolls back what it wrote.
class PgCopy;

class BatchWriter {
public:
    // Rows per statement on PostgreSQL and on SQLite (there also bounded by its limit of
    // parameters per statement). SQLite writes one row per statement by default: a statement
    // of several rows keeps a statement journal, which spills to a scratch file past 64 KiB and
    // costs more than the statement executions it saves.
    static constexpr int kDefaultRowsPerStatement = 5000;
    static constexpr int kDefaultSqliteRowsPerStatement = 1;

    // table (optionally "qvsystem.<table>") and columns must be plain identifiers, and on
    // PostgreSQL columns of that table; otherwise DbError is thrown before anything is written.
    // rowsPerStatement 0 takes the default.
    BatchWriter(Connection& conn, const QString& table, const QStringList& columns, int rowsPerStatement = 0);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // One row: exactly one value per column.
    void add(const QVariantList& row) { add(row.constData(), row.size()); }
    void add(const QVariant* values, qsizetype count);
    // Sends what is left and commits (or leaves it to the caller's transaction). Rows written.
    int finish();
    int rowsPerStatement() const { return m_rowsPerStatement; }

    // All rows in one call; returns the number written.
    static int write(Connection& conn, const QString& table, const QStringList& columns,
                     const std::vector<QVariantList>& rows);
    static bool isIdentifier(const QString& name);

    // PostgreSQL array literal of one column's values, NULL where the drivers would bind NULL.
    static QString arrayLiteral(const QVariantList& values);

private:
    void readColumnTypes();
    QString valuesSql(int rows) const;
    void send();
    void sendSqlite();
    void sendCopy();
    void prepareInsert();
    [[noreturn]] void fail(const QSqlQuery& q);
    [[noreturn]] void fail(const QString& message, const QString& code = {});
    struct Direct;

    Connection& m_conn;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement = 1;
    bool m_arrays = false;
    std::unique_ptr<TransactionGuard> m_tx;
    QStringList m_types;                 // PostgreSQL: base type of each column
    std::unique_ptr<QSqlQuery> m_insert; // prepared once, executed per full chunk
    std::unique_ptr<Direct> m_direct;   // SQLite: statements on the driver's own handle
    std::unique_ptr<PgCopy> m_copy;     // PostgreSQL: COPY on the driver's libpq connection
    QByteArray m_copyData;              // PostgreSQL: the chunk in COPY's text format
    QString m_sql;
    std::vector<QVariantList> m_buffer; // PostgreSQL: the chunk's values, one list per column
    QVariantList m_rows;                // SQLite: the chunk's values, row after row
    int m_oldCacheSize = 0;             // SQLite: page cache size before this writer raised it, 0 when not
    bool m_cacheChecked = false;        // SQLite: the page cache looked at (once, when the write grew large)
    int m_buffered = 0;
    int m_written = 0;
    bool m_finished = false;
};

} // namespace korva::platform
