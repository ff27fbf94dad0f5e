/*
 * Builds database tables by running the .sql files found under the :/schema/ resources.
 * createSystem and createAccount each probe for one marker table, then hand their sorted file list
 * to applyFiles, which translates, splits and executes every file inside a single transaction.
 * Errors of the statements come back as false plus a message. createSqliteAccount runs both steps
 * on a new connection.
 */
#include "platform/data/SchemaApplier.h"
#include "platform/data/DbError.h"
#include "platform/data/Dialect.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korva::platform {

QStringList SchemaApplier::schemaFiles(const QString& part) {
    QDir dir(QStringLiteral(":/schema/") + part);
    // Sorting by name fixes the order in which the files run, so a file must sort after those
    // whose tables it needs. entryList gives bare names, hence the filePath step below.
    QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString& f : files)
        f = dir.filePath(f);
    return files;
}

bool SchemaApplier::hasTable(Connection& conn, const QString& table, bool system) {
    try {
        // The name is bound in lower case, so "hr_tm_Period" is looked up as "hr_tm_period". A
        // query that throws DbError counts as no table.
        return conn.scalar(conn.dialect().tableExistsSql(system), {table.toLower()}).toInt() > 0;
    } catch (const DbError&) {
        return false;
    }
}

bool SchemaApplier::hasAccountTables(Connection& conn) {
    return hasTable(conn, QStringLiteral("hr_tm_Period"), false);
}

bool SchemaApplier::hasSystemTables(Connection& conn) {
    return hasTable(conn, QStringLiteral("ua_account_sub"), true);
}

bool SchemaApplier::applyFiles(Connection& conn, const QStringList& files, QString* error, const QString& prologue) {
    if (const QString tokens = schemaTokensError(); !tokens.isEmpty()) {
        if (error)
            *error = tokens;
        return false;
    }
    // From here on, each early return leaves tx uncommitted, so the files already run do not stay
    // behind.
    TransactionGuard tx(conn);
    if (!tx.active()) {
        if (error)
            *error = QStringLiteral("cannot start a transaction");
        return false;
    }
    if (!prologue.isEmpty()) {
        try {
            conn.exec(prologue);
        } catch (const DbError& e) {
            if (error)
                *error = e.message();
            return false;
        }
    }
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            if (error)
                *error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        const QString ddl = conn.dialect().translateDdl(QString::fromUtf8(f.readAll()));
        // Looked for after translation and before the split: a leftover "{{" stops the file before
        // its first statement runs.
        if (ddl.contains(QStringLiteral("{{"))) {
            if (error)
                *error = QStringLiteral("%1: a token schema/tokens.txt does not know").arg(QFileInfo(path).fileName());
            return false;
        }
        for (const QString& stmt : Connection::splitStatements(ddl)) {
            try {
                conn.exec(stmt);
            } catch (const DbError& e) {
                if (error)
                    *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.message());
                return false;
            }
        }
    }
    if (!tx.commit()) {
        if (error)
            *error = QStringLiteral("commit failed");
        return false;
    }
    return true;
}

bool SchemaApplier::createSystem(Connection& conn, QString* error) {
    // Only the one marker table is checked, so an existing system database is left as it is and
    // new schema files are not applied to it.
    if (hasSystemTables(conn))
        return true;
    // On PostgreSQL the system database is a schema of the account's database.
    return applyFiles(conn, schemaFiles(QStringLiteral("system")), error,
                      conn.isPostgres() ? QStringLiteral("CREATE SCHEMA IF NOT EXISTS qvsystem") : QString());
}

bool SchemaApplier::createAccount(Connection& conn, QString* error) {
    if (hasAccountTables(conn)) {
        if (error)
            *error = QStringLiteral("the database already holds an account");
        return false;
    }
    return applyFiles(conn, schemaFiles(QStringLiteral("account")), error);
}

QString SchemaApplier::createSqliteAccount(const QString& dir, const QString& accountId, QString* error) {
    QDir().mkpath(dir);
    // An accountId of 7 gives account_7.db, while the system file has no id in its name: accounts
    // made in the same dir share it.
    const QString acc = QDir(dir).filePath(QStringLiteral("account_%1.db").arg(accountId));
    const QString sys = QDir(dir).filePath(QStringLiteral("qvsystem.db"));
    const QString cs = ConnectionString::sqlite(acc, sys).toString();
    Connection conn;
    if (!conn.open(cs, error, true))
        return {};
    // Each call commits its own transaction. If createAccount fails, the system tables stay, and a
    // retry finds them and goes straight on to the account.
    if (!createSystem(conn, error) || !createAccount(conn, error))
        return {};
    return cs;
}

} // namespace korva::platform
