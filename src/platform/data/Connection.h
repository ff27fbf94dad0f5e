#pragma once
#include "platform/data/ConnectionString.h"
#include "platform/data/DbError.h"
#include "platform/data/Dialect.h"
#include "platform/data/Recordset.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace korva::platform {

class SideConnection;

// The one database connection of a session. Every data-access object of the session runs on
// it, so one transaction covers all writes of a step and temp tables are seen by everyone.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (or reopens) with a connection string. With allowCreate false an SQLite file
    // that does not exist is refused rather than created empty.
    bool open(const QString& connectionString, QString* error = nullptr, bool allowCreate = false);
    // Why the last open failed, for the login's message.
    enum class OpenFailure { None, FileMissing, NotADatabase, ServerUnreachable, PasswordRefused, Other };
    OpenFailure lastOpenFailure() const { return m_openFailure; }
    void close();
    bool isOpen() const;
    QSqlDatabase db() const;
    const Dialect& dialect() const { return *m_dialect; }
    bool isPostgres() const { return m_dialect->isPostgres(); }
    QString connectionString() const { return m_connectionString; }
    QString connectionName() const { return m_name; }
    // How long a statement waits for another session's lock, in milliseconds: the connection
    // string's BusyTimeout, or 15 s.
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    // Transactions nest by depth: only the outermost level talks to the database; a rollback
    // at any level undoes the whole and makes the outer commit fail.
    // On SQLite the outermost level takes the database's write lock at once (BEGIN IMMEDIATE).
    bool beginTransaction();
    QString lastBeginError() const { return m_beginError; }
    QString lastBeginErrorCode() const { return m_beginErrorCode; }
    bool commit();
    // The database's own words on the last outermost commit that it refused (empty when none).
    QString lastCommitError() const { return m_commitError; }
    bool rollback();
    int transactionDepth() const { return m_depth; }
    // Tells the outermost transactions apart, across every connection of the process (0: none
    // opened yet).
    quint64 transactionSerial() const { return m_transactionSerial; }
    // The writer locks the open transaction holds, in the order taken (key, exclusive).
    std::vector<std::pair<QString, bool>>& writerLocksHeld() { return m_writerLocks; }
    // A statement failed inside the open transaction: it can only be rolled back now, and
    // further statements in it are refused (as PostgreSQL does). For writers that run their
    // own QSqlQuery on db().
    void noteFailure();

    // Runs one statement or several separated by ';' (each gets its share of the '?' values).
    // Returns rows affected by the last statement. Throws DbError, with the server's code, also
    // for a failure on a row nobody reads: a statement's rows are read to their end.
    int exec(const QString& sql, const QVariantList& params = {});
    Recordset query(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    // Runs fn on a second connection of the same account on a thread of its own (see
    // SideConnection), kept open until this one closes or opens again; an empty fn opens it ahead
    // of its first use. It sees committed rows only, none of this connection's work tables.
    std::future<bool> onSideConnection(std::function<void(Connection&)> fn);

    // A work-table name no other session or earlier call of this one can have.
    QString uniqueTempName(const QString& prefix = QStringLiteral("HR_TM_"));

    static QStringList splitStatements(const QString& sql);
    static int countPlaceholders(const QString& sql);
    // The same text with libpq's numbered marks ($1, $2, ...) in place of the '?' marks.
    static QString numberedPlaceholders(const QString& sql, int* count);

private:
    int execOne(const QString& sql, const QVariantList& params);
    bool run(QSqlQuery& q, const QString& sql, const QVariantList& params);
    void refuseIfAborted(const QString& sql) const;
    QString m_name;
    QString m_connectionString;
    std::shared_ptr<Dialect> m_dialect;
    int m_depth = 0;
    quint64 m_transactionSerial = 0;
    int m_busyTimeoutMs = 0;
    bool m_rollbackOnly = false;
    bool m_aborted = false;
    qint64 m_tempCounter = 0;
    QString m_beginError;
    QString m_beginErrorCode;
    QString m_commitError;
    std::vector<std::pair<QString, bool>> m_writerLocks;
    OpenFailure m_openFailure = OpenFailure::None;
    std::unique_ptr<SideConnection> m_side;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// For code that runs a QSqlQuery of its own on Connection::db(). What failed, told as the data
// layer tells every failed statement: logged, the open transaction doomed (PostgreSQL has
// aborted it), the driver's code in the error and in lastStatementErrorCode().
DbError statementFailure(Connection& conn, const QSqlError& error, const QString& sql,
                         const QVariantList& params = {});
// Reads what is left of q's rows and throws statementFailure when the server failed on one of
// them. PostgreSQL hands a forward-only result over row by row: an error on a later row (a lock
// timeout or deadlock on a row a FOR UPDATE takes) comes only with that row, and a result left
// unread drops it while the transaction stays aborted. Every reader ends with this.
void finishRows(Connection& conn, QSqlQuery& q, const QString& sql);

// Rolls back by itself unless committed: an early return or exception leaves no half write.
// Throws DbError when the transaction cannot begin.
class TransactionGuard {
public:
    explicit TransactionGuard(Connection& c);
    ~TransactionGuard();
    bool commit();
    bool active() const { return m_active; }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

private:
    Connection& m_conn;
    bool m_active = false;
};

} // namespace korva::platform
