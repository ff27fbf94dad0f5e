// Imports a generated swipe file (1,000,000 lines for 10,000 cards by default; written as it is
// made, never held whole) end to end through the swipe importer, then writes the same rows through
// the batching writer alone, on SQLite and (when a server is given) on PostgreSQL, and prints
// lines per second, the ratio and the peak memory of each import size. On PostgreSQL the same
// rows are also made inside the server by one INSERT ... SELECT generate_series: the floor.
// For 10,000,000 lines give --cards 100000 (no card swipes twice in a minute).
//
//   korva-bench-import [--lines N] [--cards N] [--pg CONNECTION] [--sqlite-only] [--pg-only] [--import-only]
//   korva-bench-import --database CONNECTION --file PATH [--account ID]
//
// The second form imports a given file into a given account with the account's own interface
// settings (tbmConfig.ini in its data folder; the file named replaces the data file) and prints
// the result counts. Without --pg the server named by KORVA_TEST_PG is used when set.
#include "BenchSupport.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/SchemaApplier.h"
#include "platform/services/Settings.h"
#include "timeclock/InterfaceConfig.h"
#include "timeclock/SwipeImporter.h"
#include "timeclock/SwipeLine.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace korva::platform;
using namespace korva::bench;
using namespace korva::timeclock;

namespace {

const QString kLayout = QStringLiteral("卡号|8|年|4|月|2|日|2|小时|2|分钟|2|考勤机号|3|无关项|6|");

// Peak resident memory of the process in MiB.
double peakMiB() { return peakKb() / 1024.0; }

// CPU seconds of this process: on a shared machine the wall time alone says little.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Swipe i of the generated month: card i % cards swipes on day d at 07:30-08:29 and
// 17:00-17:59, cards take turns, so the file is not sorted by card. Line i of the file, row i of
// the writer's pass and of the server's floor are the same swipe.
struct Swipe {
    int card, day, hour, minute;
};

Swipe swipeOf(qint64 i, int cards) {
    const int card = static_cast<int>(i % cards);
    const qint64 round = i / cards;
    const int minute = static_cast<int>((card * 7 + round * 13) % 60);
    return {card, 1 + static_cast<int>((round / 2) % 28), round % 2 == 1 ? 17 : (minute < 30 ? 8 : 7), minute};
}

// The same swipes inside the server: one INSERT ... SELECT over generate_series, the rate no
// client can pass.
const QString kServerSwipes = QStringLiteral(
    "INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, bManual, iFlag, bEffect) "
    "SELECT lpad(CAST(s.c + 1 AS text), 6, '0'), CAST(10000000 + s.c AS text), "
    "CAST('2026-03-01' AS timestamp) + make_interval(days => CAST(s.r / 2 % 28 AS integer), "
    "hours => CASE WHEN s.r % 2 = 1 THEN 17 WHEN s.m < 30 THEN 8 ELSE 7 END, mins => CAST(s.m AS integer)), 0, 0, 1 "
    "FROM (SELECT g.i % a.k AS c, g.i / a.k AS r, (g.i % a.k * 7 + g.i / a.k * 13) % 60 AS m "
    "FROM (SELECT CAST(? AS bigint) AS n, CAST(? AS bigint) AS k) a, generate_series(0, a.n - 1) AS g(i)) s");

void writeFile(const QString& path, qint64 lines, int cards) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DbError(QStringLiteral("cannot write ") + path);
    QByteArray buf;
    buf.reserve(1 << 22);
    for (qint64 i = 0; i < lines; ++i) {
        const Swipe s = swipeOf(i, cards);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%08d2026%02d%02d%02d%02d%03d      \r\n", 10000000 + s.card,
                                    3, s.day, s.hour, s.minute, s.card % 7);
        buf.append(line, n);
        if (buf.size() > (1 << 22) - 64) {
            if (f.write(buf) != buf.size())
                throw DbError(QStringLiteral("cannot write ") + path);
            buf.clear();
        }
    }
    if (f.write(buf) != buf.size())
        throw DbError(QStringLiteral("cannot write ") + path);
}

// The swipes of the file through the batching writer alone, made as they are written (each
// card's texts and each minute's text made once, so the clock measures the writing).
void writeSwipes(Connection& conn, qint64 lines, int cards) {
    QStringList persons, cardNos;
    for (int c = 0; c < cards; ++c) {
        persons << QStringLiteral("%1").arg(c + 1, 6, 10, QChar('0'));
        cardNos << QString::number(10000000 + c);
    }
    std::vector<QString> minutes(28 * 24 * 60);
    BatchWriter w(conn, QStringLiteral("hr_tm_OriCardData"),
                  {QStringLiteral("cPsn_Num"), QStringLiteral("vCardNo"), QStringLiteral("dDateTime"),
                   QStringLiteral("bManual"), QStringLiteral("iFlag"), QStringLiteral("bEffect")});
    QVariantList row{QString(), QString(), QString(), 0, 0, 1};
    for (qint64 i = 0; i < lines; ++i) {
        const Swipe s = swipeOf(i, cards);
        QString& at = minutes[static_cast<size_t>(((s.day - 1) * 24 + s.hour) * 60 + s.minute)];
        if (at.isEmpty())
            at = MinuteText(MinuteOf(QDateTime(QDate(2026, 3, s.day), QTime(s.hour, s.minute))));
        row[0] = persons.at(s.card);
        row[1] = cardNos.at(s.card);
        row[2] = at;
        w.add(row);
    }
    w.finish();
}

// Empties the swipe table between measurements; on the server without leaving dead rows behind.
void emptySwipes(Connection& conn) {
    conn.exec(conn.isPostgres() ? QStringLiteral("TRUNCATE hr_tm_OriCardData")
                                : QStringLiteral("DELETE FROM hr_tm_OriCardData"));
}

void printResult(const ImportResult& r) {
    std::printf("  outcome %d: lines %lld, inserted %lld, replaced %lld, already stored %lld, repeats %lld, "
                "merged away %lld, other flag %lld, rejected %lld (unknown card %lld, sealed %lld, bad time %lld, "
                "other %lld)\n",
                static_cast<int>(r.outcome), r.lines, r.inserted, r.replaced, r.alreadyStored, r.repeats,
                r.mergedAway, r.flagSkipped, r.rejected(), r.unknownCard, r.sealed, r.badTime, r.otherError);
    if (!r.logPath.isEmpty())
        std::printf("  log %s%s\n", qPrintable(r.logPath), r.logFailed ? " (could not be written)" : "");
    if (!r.error.isEmpty())
        std::printf("  error: %s\n", qPrintable(r.error));
}

void run(Connection& conn, const QString& label, qint64 lines, int cards, const QString& dir, bool importOnly) {
    std::printf("%s: %lld lines, %d cards\n", qPrintable(label), lines, cards);
    std::fflush(stdout);
    addCardHolders(conn, cards);
    const std::vector<qint64> sizes = importOnly ? std::vector<qint64>{lines} : std::vector<qint64>{lines / 4, lines};
    for (qint64 n : sizes) {
        const QString path = dir + QStringLiteral("/swipes_%1.txt").arg(n);
        writeFile(path, n, cards);
        emptySwipes(conn);
        ImportRequest req;
        req.connection = &conn;
        req.config.KqFileName = path;
        req.config.FileFormat = kLayout;
        resetPeak();
        QElapsedTimer t;
        double lastReport = 0, longestSilence = 0;
        req.progress = [&](int) {
            const double now = t.nsecsElapsed() / 1e6;
            longestSilence = std::max(longestSilence, now - lastReport);
            lastReport = now;
        };
        const double cpu0 = cpuSeconds();
        t.start();
        const ImportResult r = ImportSwipeFile(req);
        const double importSeconds = t.nsecsElapsed() / 1e9;
        longestSilence = std::max(longestSilence, importSeconds * 1e3 - lastReport);
        const double importCpu = cpuSeconds() - cpu0;
        const double mem = peakMiB();
        QFile::remove(path);
        if (!r.ok()) {
            printResult(r);
            throw DbError(QStringLiteral("import failed"));
        }
        if (importOnly) {
            std::printf("  %8lld lines: import %6.2f s = %9.0f lines/s (%lld rows; cpu %.2f s = %.0f lines/s); "
                        "peak memory %.0f MiB; longest time between progress reports %.0f ms\n",
                        n, importSeconds, n / importSeconds, r.inserted, importCpu, n / importCpu, mem,
                        longestSilence);
            std::fflush(stdout);
            continue;
        }

        emptySwipes(conn);
        resetPeak();
        const double cpu1 = cpuSeconds();
        t.restart();
        writeSwipes(conn, n, cards);
        const double writerSeconds = t.nsecsElapsed() / 1e9;
        const double writerCpu = cpuSeconds() - cpu1;
        const double writerMem = peakMiB();
        const double importRate = n / importSeconds;
        const double writerRate = n / writerSeconds;
        std::printf("  %8lld lines: import %6.2f s = %9.0f lines/s (%lld rows), peak memory %.0f MiB; batching "
                    "writer alone %6.2f s = %9.0f rows/s, peak memory %.0f MiB; import takes %.2fx the writer's "
                    "time per row\n"
                    "            cpu: import %6.2f s = %9.0f lines/s, writer %6.2f s = %9.0f rows/s, %.2fx; "
                    "longest time between the import's progress reports %.0f ms\n",
                    n, importSeconds, importRate, r.inserted, mem, writerSeconds, writerRate, writerMem,
                    writerRate / importRate, importCpu, n / importCpu, writerCpu, n / writerCpu,
                    (importCpu / n) / (writerCpu / n), longestSilence);
        if (conn.isPostgres()) {
            emptySwipes(conn);
            t.restart();
            conn.exec(kServerSwipes, {n, cards});
            const double floorSeconds = t.nsecsElapsed() / 1e9;
            std::printf("            server floor (INSERT ... SELECT generate_series): %6.2f s = %9.0f rows/s; "
                        "import %.2fx, writer %.2fx the floor's rate\n",
                        floorSeconds, n / floorSeconds, importRate * floorSeconds / n, writerRate * floorSeconds / n);
        }
        std::fflush(stdout);
    }
}

// The scratch database goes once the bench's own connection is closed. A plain DROP also
// stops an autovacuum worker busy with the fresh rows (FORCE would need the right to signal
// it); a database that still cannot go is named, not an error of the measurement.
int importGiven(const QString& database, const QString& file, QString account) {
    Connection conn;
    QString error;
    if (!conn.open(database, &error)) {
        std::fprintf(stderr, "korva-bench-import: %s\n", qPrintable(error));
        return 1;
    }
    if (account.isEmpty()) {
        const auto m = QRegularExpression(QStringLiteral("account_(\\w+)\\.db")).match(database);
        account = m.hasMatch() ? m.captured(1) : QStringLiteral("999");
    }
    const QString configPath = ConfigFilePath(Settings::dataFolder(account));
    const ConfigFileRead cfg = ReadConfigFile(configPath);
    if (cfg.status != ConfigFileRead::Ok || cfg.records == 0) {
        std::fprintf(stderr, "korva-bench-import: no interface settings in %s\n", qPrintable(configPath));
        return 1;
    }
    ImportRequest req;
    req.connection = &conn;
    req.config = cfg.record;
    req.config.KqFileName = file;
    req.logFolder = Settings::dataFolder(account) + QStringLiteral("/TM/CardErrLog");
    QElapsedTimer t;
    t.start();
    const ImportResult r = ImportSwipeFile(req);
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%s into account %s: %.2f s, %.0f lines/s, peak memory %.0f MiB\n", qPrintable(file),
                qPrintable(account), s, s > 0 ? r.lines / s : 0, peakMiB());
    printResult(r);
    return r.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("usage: korva-bench-import [--lines N] [--cards N] [--pg CONNECTION] [--sqlite-only] [--pg-only]\n"
                    "                          [--import-only]\n"
                    "       korva-bench-import --database CONNECTION --file PATH [--account ID]\n");
        return 0;
    }
    if (!argValue(args, "--database").isEmpty())
        return importGiven(argValue(args, "--database"), argValue(args, "--file"), argValue(args, "--account"));
    const qint64 lines = countArg(args, "--lines", 1000000);
    const int cards = int(countArg(args, "--cards", 10000));
    // Only the whole file's import, without the writer's pass: the peak memory of the process
    // (as /usr/bin/time reports it) is then the import's.
    const bool importOnly = args.contains("--import-only");
    QTemporaryDir dir;
    return onBothDatabases(args, "korva-bench-import", [&](Connection& conn, const QString& label) {
        run(conn, label, lines, cards, dir.path(), importOnly);
    });
}
