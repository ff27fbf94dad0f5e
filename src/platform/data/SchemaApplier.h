#pragma once
#include "platform/data/Connection.h"
#include <QString>
#include <QStringList>

namespace korva::platform {

// Creates the tables of an account (and of the system database) from the schema files,
// all in one transaction: a failure leaves nothing half-built.
class SchemaApplier {
public:
    // Refuses (false, with a message) when the account tables already exist.
    static bool createAccount(Connection& conn, QString* error = nullptr);
    // Creates the system tables when they are not there yet; harmless when they are.
    static bool createSystem(Connection& conn, QString* error = nullptr);
    static bool hasAccountTables(Connection& conn);
    static bool hasSystemTables(Connection& conn);
    static bool hasTable(Connection& conn, const QString& table, bool system = false);
    // Makes a fresh SQLite account: both files in dir, schema applied. Returns the connection string.
    static QString createSqliteAccount(const QString& dir, const QString& accountId, QString* error = nullptr);
    static QStringList schemaFiles(const QString& part); // "account" or "system"
    // Runs the files in the given order in one transaction; the first failure undoes them all.
    // A prologue statement, when given, runs first in the same transaction.
    static bool applyFiles(Connection& conn, const QStringList& files, QString* error = nullptr,
                           const QString& prologue = {});
};

} // namespace korva::platform
