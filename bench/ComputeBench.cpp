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
#include "platform/data/Recordset.h"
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
#include <vector>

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

// A table as wide as a day row: the day row's value kinds in its order (3 amounts, 7 counts, 12
// times with the third period's empty, then amounts), and one row of such values.
struct BareRows {
    QStringList columns{QStringLiteral("pk")}, defs{QStringLiteral("pk bigint PRIMARY KEY")}, selects{QStringLiteral("g.i")};
    QVariantList row{0};
    explicit BareRows(int valuesPerRow) {
        const QString card = QStringLiteral("2026-03-02 08:00:00");
        for (int i = 1; i < std::max(valuesPerRow, 23); ++i) {
            columns << QStringLiteral("v%1").arg(i);
            if (i <= 3 || i >= 23) {
                defs << columns.last() + QStringLiteral(" numeric(8,4)");
                row << 7.5;
                selects << QStringLiteral("7.5");
            } else if (i <= 10) {
                defs << columns.last() + QStringLiteral(" integer");
                row << 0;
                selects << QStringLiteral("0");
            } else if (i == 15 || i == 16 || i == 21 || i == 22) {
                defs << columns.last() + QStringLiteral(" timestamp(0)");
                row << QVariant(QMetaType::fromType<QString>());
                selects << QStringLiteral("CAST(NULL AS timestamp)");
            } else {
                defs << columns.last() + QStringLiteral(" timestamp(0)");
                row << card;
                selects << QStringLiteral("TIMESTAMP '%1'").arg(card);
            }
        }
    }
};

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
    BareRows bare(valuesPerRow);
    // A table of the account, not a work table: result rows are logged and kept like the day rows.
    const QString table = conn.uniqueTempName(QStringLiteral("korva_bare_"));
    conn.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, bare.defs.join(QStringLiteral(", "))));
    {
        BatchWriter w(conn, table, bare.columns);
        for (int i = 0; i < rows; ++i) {
            bare.row[0] = i + 1;
            w.add(bare.row);
        }
        w.finish();
    }
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
    tx.commit();
    std::printf("  bare cost: read %ld swipes, wrote %d rows of %lld values  %8.3f s\n", count, rows,
                static_cast<long long>(bare.columns.size()), t.nsecsElapsed() / 1e9);
    return t.nsecsElapsed() / 1e9;
}

// PostgreSQL: as many rows, as wide, made inside the server by one INSERT ... SELECT over
// generate_series into a table of the account, committed: the write rate no client can pass.
// Rows per second.
double serverFloor(Connection& conn, int rows, int valuesPerRow) {
    BareRows bare(valuesPerRow);
    const QString table = conn.uniqueTempName(QStringLiteral("korva_floor_"));
    conn.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, bare.defs.join(QStringLiteral(", "))));
    QElapsedTimer t;
    t.start();
    {
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM generate_series(1, CAST(? AS integer)) AS g(i)")
                      .arg(table, bare.columns.join(QStringLiteral(", ")), bare.selects.join(QStringLiteral(", "))),
                  {rows});
        if (!tx.commit())
            throw DbError(QStringLiteral("server floor: commit failed"));
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
    std::printf("  server floor: INSERT ... SELECT generate_series of %d rows of %lld values  %8.3f s, %.0f rows/s\n",
                rows, static_cast<long long>(bare.columns.size()), seconds, rows / seconds);
    return rows / seconds;
}

// Sums over every computed column of the day rows and the overtime records: two runs, or two
// builds, that print the same digest computed the same numbers.
QString resultDigest(Connection& conn) {
    QStringList sums;
    for (const char* c : {"nWorkHours", "nWorkHours1", "nAbsentHour", "iAbsentTimes", "iEAbsentTimes", "iLAbsentTimes",
                          "iNoCheckTimes", "iOneCheckTimes", "neabsentminute", "nlabsentminute", "nLeavetime",
                          "nholidaytime", "nerrandtime", "nOvertimeToRestTime"})
        sums << QStringLiteral("SUM(%1)").arg(QLatin1String(c));
    for (const char* c : {"p1startcard", "p1endcard", "p2startcard", "p2endcard", "p3startcard", "p3endcard", "p1Start",
                          "p1End", "p2Start", "p2End", "p3Start", "p3End"})
        sums << QStringLiteral("COUNT(%1)").arg(QLatin1String(c));
    const Recordset day = conn.query(QStringLiteral("SELECT %1 FROM hr_tm_DayResult").arg(sums.join(QStringLiteral(", "))));
    const Recordset ot = conn.query(QStringLiteral(
        "SELECT SUM(nOverTimeHours), COUNT(dOvStartCard), COUNT(dOvEndCard) FROM hr_tm_OverTimeResult"));
    QStringList out;
    for (const Recordset* rs : {&day, &ot})
        if (!rs->rows().empty())
            for (const QVariant& v : rs->rows().front())
                out << QString::number(v.toDouble(), 'f', 4);
    return out.join(QLatin1Char(' '));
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
    double best = 0, firstRun = 0, floorRate = 0;
    std::vector<ComputeStats> days;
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
        days.push_back(day);
        std::printf("         results digest: %s\n", qPrintable(resultDigest(conn)));
        // Between the runs, once the width of a day row is known.
        if (round == 0) {
            bare = bareCost(conn, opt, dayRows, day.valuesPerRow);
            if (conn.isPostgres())
                floorRate = serverFloor(conn, day.rowsWritten, day.valuesPerRow);
        }
    }
    std::printf("  first run / bare cost: %.2fx; best total / bare cost: %.2fx\n", firstRun / bare, best / bare);
    if (floorRate > 0)
        for (size_t r = 0; r < days.size(); ++r) {
            const double rate = days[r].rowsWritten / std::max(days[r].writeSeconds, 1e-9);
            std::printf("  run %zu: day write %.0f rows/s = %.2fx the server floor\n", r + 1, rate, rate / floorRate);
        }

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
