#pragma once
#include "platform/data/Connection.h"

namespace korva::platform {

// The host's database object: transactions and statements of every writer.
// Statement failures throw DbError, as the host object raises them.
class clsDatabase {
public:
    explicit clsDatabase(ConnectionPtr conn) : m_conn(std::move(conn)) {}
    void Init(const QString& connectionString) { m_connectionString = connectionString; }
    bool BeginTrans() { return m_conn->beginTransaction(); }
    bool CommitTrans() { return m_conn->commit(); }
    bool RollbackTrans() { return m_conn->rollback(); }
    int Execute(const QString& sql, const QVariantList& params = {}) { return m_conn->exec(sql, params); }
    Recordset OpenRecordset(const QString& sql, const QVariantList& params = {}) {
        return m_conn->query(sql, params);
    }
    Connection& connection() { return *m_conn; }
    ConnectionPtr connectionPtr() const { return m_conn; }

private:
    ConnectionPtr m_conn;
    QString m_connectionString;
};

// The host's query object: kind 1 gives the recordset, kind 3 the first value of the first row.
class clsQuery {
public:
    explicit clsQuery(ConnectionPtr conn) : m_conn(std::move(conn)) {}
    void Init(const QString& year) { m_year = year; }
    Recordset RunRecordset(const QString& sql, const QVariantList& params = {}) {
        return m_conn->query(sql, params);
    }
    // kind 3: first value of the first row, an empty variant when there is no row.
    QVariant Run(int kind, int, int, const QString& sql, const QVariantList& params = {});

private:
    ConnectionPtr m_conn;
    QString m_year;
};

// The host's data helper: recordsets with error number and text; statements returning success.
class clsDataHelper {
public:
    explicit clsDataHelper(ConnectionPtr conn) : m_conn(std::move(conn)) {}
    void Init(const QString& connectionString) { m_connectionString = connectionString; }
    Recordset OpenRecordset(const QString& sql, const QVariantList& params = {}, long* errNo = nullptr,
                            QString* errText = nullptr);
    bool Execute(const QString& sql, const QVariantList& params = {}, QString* errText = nullptr);
    QString lastError() const { return m_lastError; }

private:
    ConnectionPtr m_conn;
    QString m_connectionString;
    QString m_lastError;
};

} // namespace korva::platform
