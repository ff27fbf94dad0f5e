#pragma once
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace korva::test {

// How long the clerk's connection waits for another session in these tests (milliseconds): the
// option a fixture appends to its login's connection string (KorvaFixture::m_connectionOptions).
inline QString shortWaitOption(int ms = 300) {
    return QStringLiteral(";BusyTimeout=%1").arg(ms);
}

// Another process holding the account while it lives, as a long write at another desk does:
// SQLite: a connection of its own in BEGIN IMMEDIATE (every writer waits, readers go on);
// PostgreSQL: a session holding the tables named (all of the account's when none are named) in
// ACCESS EXCLUSIVE mode (writers and readers of them wait). Rolled back when destroyed.
// readersWait: on SQLite the connection takes the file exclusively (BEGIN EXCLUSIVE), so readers
// wait too, as they do on PostgreSQL. systemFree: on SQLite the account's file alone is held, the
// system database (the held rights) left free.
class HeldAccount {
public:
    explicit HeldAccount(const QString& connectionString, const QStringList& pgTables = {},
                         bool readersWait = false, bool systemFree = false) {
        if (!m_conn.open(connectionString)) {
            m_error = QStringLiteral("no connection");
            return;
        }
        try {
            if (!m_conn.isPostgres()) {
                if (systemFree)
                    m_conn.exec(QStringLiteral("DETACH DATABASE qvsystem"));
                m_conn.exec(readersWait ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE"));
                m_held = true;
                return;
            }
            QStringList tables = pgTables;
            if (tables.isEmpty()) {
                const platform::Recordset rs = m_conn.query(
                    QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() "
                                   "ORDER BY tablename"));
                for (const QVariantList& row : rs.rows())
                    tables << QStringLiteral("\"%1\"").arg(row.value(0).toString());
            }
            // Another process's transaction: not one of this process's own, which no box may
            // meet open.
            m_conn.exec(QStringLiteral("BEGIN"));
            m_conn.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables.join(QLatin1Char(','))));
            m_held = true;
        } catch (const platform::DbError& e) {
            m_error = e.message();
        }
    }
    ~HeldAccount() {
        if (!m_held)
            return;
        try {
            m_conn.exec(QStringLiteral("ROLLBACK"));
        } catch (const platform::DbError&) {
        }
    }
    HeldAccount(const HeldAccount&) = delete;
    HeldAccount& operator=(const HeldAccount&) = delete;

    bool held() const { return m_held; }
    QString error() const { return m_error; }

private:
    platform::Connection m_conn;
    bool m_held = false;
    QString m_error;
};

// What the clerk saw while this thread waited for another session, watched from its making to
// stop(): a thread samples, on a timer, the cursor of the statement (or lock loop) running; the
// waits are those that ended because another session held what they needed.
class ClerkWaitWatch {
public:
    ClerkWaitWatch();
    ~ClerkWaitWatch() { stop(); }
    ClerkWaitWatch(const ClerkWaitWatch&) = delete;
    ClerkWaitWatch& operator=(const ClerkWaitWatch&) = delete;
    void stop();

    int waits() const { return int(m_waits.size()); }
    // Samples taken during the waits, and those of them not under the wait cursor.
    int samples() const;
    int bareSamples() const;
    // The waits' lengths added up (ms).
    qint64 waitedMs() const;
    // The clerk waited, under the wait cursor all the time, no longer than bounds times the bound
    // of the session's connection (its busy timeout), with room for the statements' own time.
    void expectWaitUnderTheCursor(int bounds = 1) const;

private:
    std::thread m_sampler;
    std::atomic<bool> m_stop{false};
    bool m_stopped = false;
    mutable std::mutex m_mutex;
    struct Samples {
        int taken = 0;
        int bare = 0;
        bool waiting = false; // counted since the database said the statement waits
    };
    std::map<quint64, Samples> m_samples; // mark -> its samples
    std::map<quint64, qint64> m_waits;                // mark -> its length (ms)
    int m_unwatched = 0;
};

// One row of a table of writers met by a held account: a clerk's command, the writer it reaches,
// and what the clerk must read. prepare opens and fills the screen as the clerk would (the
// account free) and returns the act (the click that writes), run while the account is held.
// written is a query of what the writer would change: it must give the same before and after.
// after, when given, checks the screen once the clerk read the message (the dialog still open
// with what was typed).
struct BusyWriter {
    const char* command;
    const char* writer;
    QString expected;
    std::function<std::function<void()>()> prepare;
    QString written;
    std::function<void()> after = {};
    // The row takes the hold itself (a HeldAccount where the clerk's wait begins, e.g. inside its
    // dialog, after the writes that open it): the runner does not hold around the act.
    bool holdsItself = false;
    // PostgreSQL: the tables the other session holds (none named: every table of the account).
    QStringList pgTables = {};
    // false when on PostgreSQL the writer writes only connection-private tables: nothing to meet.
    bool pgMeetsIt = true;
    // Each edition the command is in; the screen is made anew in each.
    std::vector<platform::Edition> editions = {platform::Edition::Korva, platform::Edition::Classic};
    // A grid's save: once the account is free again (after the row's own check), saveAgain (the
    // act when none is given) writes what the clerk kept, silently, and written gives this.
    QVariant savedAgain = {};
    std::function<void()> saveAgain = {};
    // How many bounds the clerk waits: one, unless a row says why more.
    int bounds = 1;
};

// The busy text after a screen's own failure line.
QString busyAfter(const QString& lead);

// Runs each row against a held account (connection string of the account, for the holder) and
// checks that the clerk read the expected text (every box shown says it, none is silent), that
// nothing was written and the row's own check. msg is the
// fixture's scripted box, scalar a read on a connection of its own.
void runBusyWriters(const std::vector<BusyWriter>& rows, const QString& account,
                    platform::ScriptedMessageBox& msg,
                    const std::function<QVariant(const QString&)>& scalar);

} // namespace korva::test
