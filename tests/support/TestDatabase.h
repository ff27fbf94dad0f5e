#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace korva::test {

// A fresh account database for one test: SQLite files in a temp folder, or a fresh
// PostgreSQL database when KORVA_TEST_PG names a server.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    bool create(const QString& accountId = QStringLiteral("999"));
    // PostgreSQL only: a fresh database without any table (for making an account by other means).
    bool createEmptyPostgres();
    // The same database as a libpq connection string (PostgreSQL only; the password stays in the
    // environment variable KORVA_TEST_PG names).
    QString libpqConnectionString() const;
    QString connectionString() const { return m_connectionString; }
    QString dir() const { return m_tmp.path(); }
    QString error() const { return m_error; }
    bool isPostgres() const { return m_postgres; }
    // Adds what a working account needs in the system database: the HM row and an admin operator.
    bool enableAccount(const QString& accountId, const QString& userId = QStringLiteral("demo"));

private:
    QTemporaryDir m_tmp;
    QString m_connectionString;
    QString m_error;
    QString m_pgDatabase;
    QString m_pgAdmin;
    bool m_postgres = false;
};

} // namespace korva::test
