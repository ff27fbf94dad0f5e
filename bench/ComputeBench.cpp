// Makes the demo company at a given size with the demo generator's month (schedule, leave, trips,
// overtime and the swipes that go with them), then times the overtime and day computations against
// the bare cost, measured in the same run, of reading the month's swipes and writing as many
// result rows, as wide, through the batching writer. Also times recomputing one person for one
// day, and reports the peak memory of the run.
//
//   korva-bench-compute [--persons N] [--month YYYY-MM] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "DemoSession.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/SchemaApplier.h"
#include "procedures/DayCompute.h"
#include "procedures/OverTimeCompute.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

using namespace korva::platform;
using namespace korva::bench;
using namespace korva::procedures;

namespace {

struct Options {
    int persons = 10000;
    QDate first{2026, 3, 1};
};

QDate lastOf(const QDate& first) {
    return first.addMonths(1).addDays(-1);
}

// What any computation must pay at least: the month's swipes read and the result rows written,
// as many values a row as the day computation writes (key, amounts, counts, card and period
// times, business amounts and summary columns).
double bareCost(Connection& conn, const Options& opt, int rows, int valuesPerRow) {
    QElapsedTimer t;
    t.start();
    TransactionGuard tx(conn);
    long count = 0;
    forEachRow(conn,
               QStringLiteral("SELECT cPsn_Num, CAST(dDateTime AS varchar(19)) AS dt FROM hr_tm_OriCardData "
                              "WHERE dDateTime >= ? AND dDateTime < ? AND iFlag <> 9"),
               {bindDate(opt.first.addDays(-4)), bindDate(lastOf(opt.first).addDays(5))},
               [&](const QSqlQuery& q) { count += instantFromDb(q.value(1)) != kNoInstant; });
    // The day row's value kinds in its order: 3 amounts, 7 counts, 12 times (the third period's
    // empty), then amounts.
    QStringList columns{QStringLiteral("pk")}, defs{QStringLiteral("pk bigint PRIMARY KEY")};
    QVariantList row{0};
    const QString card = QStringLiteral("2026-03-02 08:00:00");
    for (int i = 1; i < std::max(valuesPerRow, 23); ++i) {
        columns << QStringLiteral("v%1").arg(i);
        if (i <= 3 || i >= 23) {
            defs << columns.last() + QStringLiteral(" numeric(8,4)");
            row << 7.5;
        } else if (i <= 10) {
            defs << columns.last() + QStringLiteral(" integer");
            row << 0;
        } else {
            defs << columns.last() + QStringLiteral(" timestamp(0)");
            row << (i == 15 || i == 16 || i == 21 || i == 22 ? QVariant(QMetaType::fromType<QString>()) : card);
        }
    }
    // A table of the account, not a work table: result rows are logged and kept like the day rows.
    const QString table = conn.uniqueTempName(QStringLiteral("korva_bare_"));
    conn.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
    {
        BatchWriter w(conn, table, columns);
        for (int i = 0; i < rows; ++i) {
            row[0] = i + 1;
            w.add(row);
        }
        w.finish();
    }
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
    tx.commit();
    std::printf("  bare cost: read %ld swipes, wrote %d rows of %lld values  %8.3f s\n", count, rows,
                static_cast<long long>(columns.size()), t.nsecsElapsed() / 1e9);
    return t.nsecsElapsed() / 1e9;
}

void run(Connection& conn, const QString& label, const Options& opt) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), opt.persons,
                qPrintable(opt.first.toString(QStringLiteral("yyyy-MM"))));
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    QString error;
    DemoOptions demo;
    demo.persons = opt.persons;
    demo.year = opt.first.year();
    demo.scheduleMonth = opt.first.month();
    fillDemo(conn, demo);
    if (!addDemoSwipes(conn, demo, demo.scheduleMonth, &error))
        throw DbError(QStringLiteral("demo swipes: ") + error);
    // What making the company freed goes back to the system, so the peaks below are the
    // computations' own (the allocator keeps freed memory otherwise: 1 GB at 100,000 persons).
    malloc_trim(0);
    vacuumAnalyze(conn);
    const int dayRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult")).toInt();
    const int swipeRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_OriCardData")).toInt();
    std::printf("  made in %.1f s: %d person-day rows, %d swipes\n", t.nsecsElapsed() / 1e9, dayRows, swipeRows);
    std::fflush(stdout);

    double bare = 0;
    const ComputeScope scope = ComputeScope::everyone(opt.first, lastOf(opt.first));
    double best = 0, firstRun = 0;
    for (int round = 0; round < 2; ++round) {
        resetPeak();
        const long before = peakKb();
        const long ownBefore = statusKb("RssAnon");
        OwnMemoryPeak own;
        ComputeStats ot, day;
        t.restart();
        if (!hr_sp_tm_ComputeOverTime(conn, scope, &error, &ot))
            throw DbError(QStringLiteral("overtime computation: ") + error);
        const double otSeconds = t.nsecsElapsed() / 1e9;
        t.restart();
        if (!hr_sp_tm_DayCompute(conn, scope, &error, &day))
            throw DbError(QStringLiteral("day computation: ") + error);
        const double daySeconds = t.nsecsElapsed() / 1e9;
        const double total = otSeconds + daySeconds;
        if (round == 0)
            firstRun = total;
        best = round == 0 ? total : std::min(best, total);
        std::printf("  run %d: overtime %6d records %7.3f s; day %7d rows %7.3f s (read %.2f, compute %.2f, "
                    "write %.2f); total %.3f s\n"
                    "         peak memory %ld MB (before %ld MB); the program's own memory at most %ld MB (before "
                    "%ld MB), the rest is the mapped database\n",
                    round + 1, ot.rowsWritten, otSeconds, day.rowsWritten, daySeconds, day.readSeconds,
                    day.computeSeconds, day.writeSeconds, total, peakKb() / 1024, before / 1024, own.kb() / 1024,
                    ownBefore / 1024);
        std::fflush(stdout);
        // Between the runs, once the width of a day row is known.
        if (round == 0)
            bare = bareCost(conn, opt, dayRows, day.valuesPerRow);
    }
    std::printf("  first run / bare cost: %.2fx; best total / bare cost: %.2fx\n", firstRun / bare, best / bare);

    const QString someone = conn.scalar(QStringLiteral("SELECT min(cPsn_Num) FROM hr_tm_DayResult")).toString();
    const QDate day = opt.first.addDays(9);
    ComputeStats one;
    t.restart();
    const ComputeScope single = ComputeScope::of(day, day, {someone});
    if (!hr_sp_tm_ComputeOverTime(conn, single, &error) || !hr_sp_tm_DayCompute(conn, single, &error, &one))
        throw DbError(QStringLiteral("single recomputation: ") + error);
    std::printf("  one person, one day: %d row in %.3f s\n\n", one.rowsWritten, t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("usage: korva-bench-compute [--persons N] [--month YYYY-MM] [--pg CONNECTION] [--sqlite-only] "
                    "[--pg-only]\n");
        return 0;
    }
    Options opt;
    if (!argValue(args, "--persons").isEmpty())
        opt.persons = argValue(args, "--persons").toInt();
    if (!argValue(args, "--month").isEmpty())
        opt.first = QDate::fromString(argValue(args, "--month") + "-01", Qt::ISODate);
    if (!opt.first.isValid() || opt.persons <= 0) {
        std::fprintf(stderr, "korva-bench-compute: bad --persons or --month\n");
        return 2;
    }
    return onBothDatabases(args, "korva-bench-compute",
                           [&](Connection& conn, const QString& label) { run(conn, label, opt); });
}
