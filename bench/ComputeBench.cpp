// Makes the demo company at a given size with the demo generator's schedule of a month, adds
// swipes, leave, trips and overtime to it, then times the overtime and day computations against
// the bare cost, measured in the same run, of reading the month's swipes and writing as many
// result rows, as wide, through the batching writer. Also times recomputing one person for one
// day, and reports the peak memory of the run.
//
//   korva-bench-compute [--persons N] [--month YYYY-MM] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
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
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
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

// A wall-clock text without QDateTime's time zone: minutes may run past midnight.
QString at(const QDate& d, int minutes) {
    const QDate day = d.addDays(minutes / 1440);
    const int m = minutes % 1440;
    return QStringLiteral("%1 %2:%3:00")
        .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

// On top of the demo generator's schedule of the month: about four swipes a working day (the
// day shift 08:30-12:00 and 13:00-17:30, the rotating team's night shift 22:00-06:00), some
// forgotten swipes, lateness, absences, full-day and half-day leave, business trips that count
// as attendance, evening overtime of compute type 3 and rest-day overtime of type 4.
void addMonth(Connection& conn) {
    struct Day {
        QString code, card, dept, duty;
        QDate date;
    };
    std::vector<Day> schedule;
    forEachRow(conn,
               QStringLiteral("SELECT d.cPsn_Num, p.vCardNo, d.cDepCode, d.cDutyCode, CAST(d.dDutyDate AS varchar(10)) "
                              "AS dd FROM hr_tm_DayResult d JOIN hr_hi_person p ON p.cPsn_Num = d.cPsn_Num "
                              "ORDER BY d.cPsn_Num, d.dDutyDate"),
               {}, [&](const QSqlQuery& q) {
                   schedule.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                       q.value(3).toString().trimmed(),
                                       QDate::fromString(q.value(4).toString(), Qt::ISODate)});
               });

    // The demo company's categories: leave '01' 事假, trip '01' 公出 (counts as attendance),
    // overtime '01' 平时加班.
    QRandomGenerator rng(20261213);
    TransactionGuard tx(conn);
    BatchWriter swipes(conn, QStringLiteral("hr_tm_OriCardData"),
                       {"cPsn_Num", "vCardNo", "dDateTime", "bManual", "iFlag", "bEffect"});
    BatchWriter leave(conn, QStringLiteral("hr_tm_Leave"),
                      {"cPsn_Num", "cDepCode", "cLeaveType", "dBeginDate", "dEndDate", "nLeaveHours", "bLastFlag"});
    BatchWriter trips(conn, QStringLiteral("hr_tm_Errand"),
                      {"cPsn_Num", "cDepCode", "cErrandType", "dBeginDate", "dEndDate", "nErrandDates", "bLastFlag"});
    BatchWriter overtime(conn, QStringLiteral("hr_tm_OverTimeResult"),
                         {"cPsn_Num", "dJbDate", "vJbCode", "iComputeType", "nManHours", "nOverTimeHours",
                          "dDutyTime", "bOverDate", "dOffTime", "bOverDate2", "dBeginTime", "dEndTime", "nRestTime",
                          "nMaxDelay", "nMaxLeave", "nAbsent0", "nAbsent1"});
    for (const Day& p : schedule) {
        const QDate d = p.date;
        auto swipe = [&](int minutes) { swipes.add({p.code, p.card, at(d, minutes), 0, 0, 1}); };
        const int roll = static_cast<int>(rng.bounded(1000));
        if (p.duty == QLatin1String("_A")) {
            if (roll < 30) { // rest-day overtime from the swipes
                overtime.add({p.code, bindDate(d), "01", 4, 0, 0, "09:00:00", 0, "12:00:00", 0, "08:30:00",
                              "12:30:00", 0, 0, 0, 0, 0});
                swipe(9 * 60 - 5 + static_cast<int>(rng.bounded(10)));
                swipe(12 * 60 + static_cast<int>(rng.bounded(20)));
            }
            continue;
        }
        if (roll < 20) { // full-day leave, no swipes
            leave.add({p.code, p.dept, "01", at(d, 8 * 60 + 30), at(d, 17 * 60 + 30), 8, 0});
            continue;
        }
        if (roll < 30) { // a day's business trip, counted as attendance
            trips.add({p.code, p.dept, "01", at(d, 8 * 60 + 30), at(d, 17 * 60 + 30), 1, 0});
            continue;
        }
        if (roll < 40) // absent
            continue;
        const int jitter = static_cast<int>(rng.bounded(40));
        if (p.duty == QLatin1String("02")) {
            swipe(21 * 60 + 35 + jitter);
            if (roll >= 50)
                swipe(1440 + 6 * 60 + static_cast<int>(rng.bounded(25)));
            continue;
        }
        if (roll < 55) { // afternoon leave
            leave.add({p.code, p.dept, "01", at(d, 13 * 60), at(d, 17 * 60 + 30), 4.5, 0});
            swipe(8 * 60 + 5 + jitter);
            swipe(12 * 60 + static_cast<int>(rng.bounded(12)));
            continue;
        }
        swipe(8 * 60 + 5 + jitter);
        if (roll >= 75)
            swipe(12 * 60 + static_cast<int>(rng.bounded(12)));
        swipe(12 * 60 + 40 + static_cast<int>(rng.bounded(25)));
        swipe(17 * 60 + 25 + static_cast<int>(rng.bounded(30)));
        if (roll >= 950) { // evening overtime with prescribed times
            overtime.add({p.code, bindDate(d), "01", 3, 2, 0, "20:30:00", 0, "22:30:00", 0, "20:15:00", "23:00:00",
                          0, 10, 10, 2, 1});
            swipe(20 * 60 + 20 + static_cast<int>(rng.bounded(15)));
            swipe(22 * 60 + 30 + static_cast<int>(rng.bounded(20)));
        }
    }
    swipes.finish();
    leave.finish();
    trips.finish();
    overtime.finish();
    if (!tx.commit())
        throw DbError(QStringLiteral("the demo month could not be committed"));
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
    const QString table = conn.uniqueTempName(QStringLiteral("korva_bare_"));
    conn.exec(conn.dialect().createTempTable(table, defs.join(QStringLiteral(", "))));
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
    if (!fillDemoAccount(conn, demo, &error))
        throw DbError(QStringLiteral("demo company: ") + error);
    addMonth(conn);
    if (conn.isPostgres())
        conn.exec(QStringLiteral("ANALYZE"));
    const int dayRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult")).toInt();
    const int swipeRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_OriCardData")).toInt();
    std::printf("  made in %.1f s: %d person-day rows, %d swipes\n", t.nsecsElapsed() / 1e9, dayRows, swipeRows);
    std::fflush(stdout);

    double bare = 0;
    const ComputeScope scope = ComputeScope::everyone(opt.first, lastOf(opt.first));
    double best = 0;
    for (int round = 0; round < 2; ++round) {
        resetPeak();
        const long before = peakKb();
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
        best = round == 0 ? total : std::min(best, total);
        std::printf("  run %d: overtime %6d records %7.3f s; day %7d rows %7.3f s (read %.2f, compute %.2f, "
                    "write %.2f); total %.3f s; peak memory %ld MB (before %ld MB)\n",
                    round + 1, ot.rowsWritten, otSeconds, day.rowsWritten, daySeconds, day.readSeconds,
                    day.computeSeconds, day.writeSeconds, total, peakKb() / 1024, before / 1024);
        std::fflush(stdout);
        // Between the runs, once the width of a day row is known.
        if (round == 0)
            bare = bareCost(conn, opt, dayRows, day.valuesPerRow);
    }
    std::printf("  best total / bare cost: %.2fx\n", best / bare);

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
