#pragma once
// What the benchmark drivers share: their arguments, the process's peak memory, and running one
// measurement on a scratch SQLite account and on a scratch PostgreSQL database.
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DbError.h"
#include "platform/data/SchemaApplier.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace korva::bench {

// The best of runs timings of f, in milliseconds; before runs untimed ahead of each.
inline double bestMs(const std::function<void()>& before, const std::function<void()>& f, int runs = 3) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
inline double bestMs(const std::function<void()>& f, int runs = 3) { return bestMs({}, f, runs); }

// The first of runs timings of f (a clerk's first after opening a window: colder caches) and the
// best, in milliseconds.
struct FirstAndBest {
    double first = 0, best = 0;
};
inline FirstAndBest firstAndBestMs(const std::function<void()>& f, int runs = 3) {
    FirstAndBest out;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        const double ms = t.nsecsElapsed() / 1e6;
        out.first = i == 0 ? ms : out.first;
        out.best = i == 0 ? ms : std::min(out.best, ms);
    }
    return out;
}

inline QString argValue(const QStringList& args, const QString& name) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// A count given as `name N`, fallback when the name is absent. Anything but a whole number above
// 0 ends the program with a message: a typo must not run the benchmark on 0.
inline qint64 countArg(const QStringList& args, const QString& name, qint64 fallback) {
    if (!args.contains(name))
        return fallback;
    const QString v = argValue(args, name);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n <= 0) {
        std::fprintf(stderr, "%s takes a whole number above 0, not \"%s\"\n", qPrintable(name), qPrintable(v));
        std::exit(2);
    }
    return n;
}

// A field of /proc/self/status in KiB ("VmHWM", "RssAnon", "RssFile"), 0 when unknown.
inline long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Peak resident memory of the process in KiB (since start or the last resetPeak). It counts the
// pages of mapped files too, such as SQLite's mapped database.
inline long peakKb() { return statusKb("VmHWM"); }

// The peak of the process's own memory (anonymous resident pages: heaps and caches, without
// mapped files) while this lives, sampled every 10 ms on a thread of its own.
class OwnMemoryPeak {
public:
    OwnMemoryPeak() : m_peak(statusKb("RssAnon")) {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                m_peak = std::max(m_peak.load(), statusKb("RssAnon"));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~OwnMemoryPeak() { kb(); }
    OwnMemoryPeak(const OwnMemoryPeak&) = delete;
    OwnMemoryPeak& operator=(const OwnMemoryPeak&) = delete;
    // Stops sampling; the peak seen.
    long kb() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            m_peak = std::max(m_peak.load(), statusKb("RssAnon"));
        }
        return m_peak;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak;
    std::thread m_thread;
};

// Attendance persons 000001... holding the cards 10000000... (the register emptied first).
inline void addCardHolders(platform::Connection& conn, int cards) {
    conn.exec(QStringLiteral("DELETE FROM hr_hi_person"));
    platform::BatchWriter w(conn, QStringLiteral("hr_hi_person"),
                            {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("rCheckInFlag"),
                             QStringLiteral("bTakeTm"), QStringLiteral("vCardNo")});
    for (int i = 0; i < cards; ++i)
        w.add({QStringLiteral("%1").arg(i + 1, 6, 10, QChar('0')), QStringLiteral("员工%1").arg(i), 1, 1,
               QString::number(10000000 + i)});
    w.finish();
}

// On PostgreSQL, the account's tables vacuumed and analysed, as autovacuum leaves a freshly
// loaded table: only the tables of this role (a whole-database VACUUM warns of every shared
// catalog a plain role may not touch).
inline void vacuumAnalyze(platform::Connection& conn) {
    if (!conn.isPostgres())
        return;
    const platform::Recordset rs = conn.query(QStringLiteral(
        "SELECT schemaname AS s, tablename AS t FROM pg_tables "
        "WHERE schemaname IN ('public', 'qvsystem') AND tableowner = current_user ORDER BY 1, 2"));
    QStringList tables;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        const QString schema = rs.at(r, "s").toString(), table = rs.at(r, "t").toString();
        if (platform::BatchWriter::isIdentifier(schema) && platform::BatchWriter::isIdentifier(table))
            tables << schema + QLatin1Char('.') + table;
    }
    if (tables.isEmpty())
        return;
    // The test cluster commits without waiting for the write-ahead log, and VACUUM marks a page
    // visible to all only once the commits of its rows are on disk: right after a load it left
    // some tables' pages unmarked (which ones hung on the log writer's timing), for every later
    // read to check each row. The statistics written with commits that wait put every commit
    // before them on disk; the VACUUM after them marks the pages.
    const QString list = tables.join(QStringLiteral(", "));
    conn.exec(QStringLiteral("SET synchronous_commit = on"));
    conn.exec(QStringLiteral("ANALYZE %1").arg(list));
    conn.exec(QStringLiteral("VACUUM %1").arg(list));
    conn.exec(QStringLiteral("RESET synchronous_commit"));
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg has them ("?" unknown).
inline QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() < 3 ? QStringLiteral("?")
                             : QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]);
}

// The cores this process may run on, as a list ("4,5"; "?" unknown).
inline QString allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return QStringLiteral("?");
    QStringList cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            cores << QString::number(c);
    return cores.join(QLatin1Char(','));
}

// The cores and the load beside what a benchmark prints: the figures mean little without them.
inline void printLoad(const char* when) {
    std::printf("cores %s, load average %s (%s)\n", qPrintable(allowedCores()), qPrintable(loadAverage()), when);
    std::fflush(stdout);
}

inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Runs measure on a new SQLite account (unless --pg-only) and on a scratch database of the server
// named by --pg or KORVA_TEST_PG (unless --sqlite-only; the role needs CREATEDB), dropped again
// afterwards. 0, or 1 with the reason on stderr.
inline bool printedUsage(const QStringList& args, const char* program, const char* options) {
    if (!args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("-h")))
        return false;
    std::printf("usage: %s %s\n", program, options);
    return true;
}

// --help (or -h) prints the usage line with options and the database options, and runs nothing.
inline int onBothDatabases(const QStringList& args, const char* program,
                           const std::function<void(platform::Connection&, const QString& label)>& measure,
                           const char* options = "[--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]") {
    using platform::Connection;
    using platform::ConnectionString;
    using platform::DbError;
    using platform::SchemaApplier;
    if (printedUsage(args, program, options))
        return 0;
    QString pg = argValue(args, QStringLiteral("--pg"));
    if (pg.isEmpty())
        pg = qEnvironmentVariable("KORVA_TEST_PG");
    try {
        if (!args.contains(QStringLiteral("--pg-only"))) {
            QTemporaryDir dir;
            QString error;
            const QString cs = SchemaApplier::createSqliteAccount(dir.path(), QStringLiteral("999"), &error);
            Connection conn;
            if (cs.isEmpty() || !conn.open(cs, &error))
                throw DbError(QStringLiteral("SQLite account: ") + error);
            printLoad("before SQLite");
            measure(conn, QStringLiteral("SQLite"));
            printLoad("after SQLite");
        }
        if (!args.contains(QStringLiteral("--sqlite-only"))) {
            if (pg.isEmpty()) {
                std::printf("PostgreSQL: skipped (give --pg or set KORVA_TEST_PG)\n");
                return 0;
            }
            ConnectionString admin = ConnectionString::parse(pg);
            if (admin.value("database").isEmpty())
                admin.setValue("database", QStringLiteral("postgres"));
            ConnectionString scratch = admin;
            const QString name = QStringLiteral("korva_bench_%1").arg(::getpid());
            scratch.setValue("database", name);
            Connection adminConn;
            QString error;
            if (!adminConn.open(admin.toString(), &error))
                throw DbError(QStringLiteral("PostgreSQL: ") + error);
            adminConn.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
            // A plain drop first: the server ends autovacuum's work in the database by itself
            // (FORCE is refused there, autovacuum being a superuser's session); FORCE only for a
            // session of ours left behind. Tried quietly: only a drop that fails both ways is told.
            auto drop = [&] {
                QString why;
                for (const char* sql : {"DROP DATABASE IF EXISTS %1", "DROP DATABASE IF EXISTS %1 WITH (FORCE)"}) {
                    QSqlQuery q(adminConn.db());
                    if (q.exec(QString::fromLatin1(sql).arg(name)))
                        return;
                    why = q.lastError().text();
                }
                std::fprintf(stderr, "%s: scratch database %s left: %s\n", program, qPrintable(name), qPrintable(why));
            };
            try {
                Connection conn;
                if (!conn.open(scratch.toString(), &error) || !SchemaApplier::createSystem(conn, &error) ||
                    !SchemaApplier::createAccount(conn, &error))
                    throw DbError(QStringLiteral("PostgreSQL account: ") + error);
                printLoad("before PostgreSQL");
                measure(conn, QStringLiteral("PostgreSQL"));
                printLoad("after PostgreSQL");
            } catch (...) {
                drop();
                throw;
            }
            drop();
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// main() of a benchmark of the screens over a demo company of --persons N (10,000 by default), on
// both databases, offscreen unless a platform is set.
inline int screenBenchMain(int argc, char** argv, const char* program,
                           const std::function<void(platform::Connection&, const QString& label, int persons)>& run) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int persons = 10000;
    if (const QString n = argValue(args, QStringLiteral("--persons")); !n.isEmpty())
        persons = n.toInt();
    return onBothDatabases(args, program,
                           [&](platform::Connection& conn, const QString& label) { run(conn, label, persons); });
}

} // namespace korva::bench
