// Makes the demo company at a given size with the demo generator's month (schedule, leave, trips,
// overtime and the swipes that go with them) and three day formulas, then times the daily Count as
// the workbench and korva-compute run it (RunDayComputation: the overtime step in its own
// transaction, the day rows and the formulas in another), a first run and a rerun, against the bare
// cost, measured in the same run, of reading the month's swipes and writing as many result rows, as
// wide, through the batching writer. On PostgreSQL it also times the best client-side write of the
// first run's rows (binary COPY of 20,000-row parts into a work table, UPDATE ... FROM it) into a
// copy of the day table as it was before the run, indexes and fill factor included: the floor of
// the day write. Each run is checked (rows computed, formulas applied, the same digest of the
// results twice); it prints the cores it may use and the load of the machine, the time of one
// person's day and the peak memory.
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
#include "daily/DayComputationRun.h"
#include "monthly/basFormula.h"
#include "platform/data/PgCopy.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

using namespace korva::platform;
using namespace korva::bench;
using namespace korva::procedures;
using namespace korva;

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

// The cores this process may run on and the machine's load, as /proc/loadavg gives it.
QString machineLoad() {
    QFile f(QStringLiteral("/proc/loadavg"));
    const QString load = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                                     : QStringLiteral("unknown");
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    return QStringLiteral("%1 cores, load %2").arg(cores).arg(load);
}

bool failed = false;

// A check of the benchmark's own work: said either way; a failure makes the program exit 1.
void check(bool ok, const QString& what) {
    std::printf("         check: %s%s\n", qPrintable(what), ok ? "" : "  FAILED");
    failed = failed || !ok;
}

// PostgreSQL: a copy of the day table as it is now (before the first run), with its indexes and
// its fill factor, for the floor's write.
QString copyOfDayTable(Connection& conn) {
    const QString table = conn.uniqueTempName(QStringLiteral("korva_floorday_"));
    const QString fillfactor =
        conn.scalar(QStringLiteral("SELECT coalesce(array_to_string(reloptions, ', '), '') FROM pg_class "
                                   "WHERE oid = CAST('hr_tm_dayresult' AS regclass)"))
            .toString();
    if (!fillfactor.contains(QLatin1String("fillfactor=30")))
        throw DbError(QStringLiteral("the day table has no fill factor of 30: ") + fillfactor);
    conn.exec(QStringLiteral("CREATE TABLE %1 (LIKE hr_tm_DayResult INCLUDING DEFAULTS INCLUDING INDEXES) "
                             "WITH (fillfactor = 30)")
                  .arg(table));
    conn.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM hr_tm_DayResult").arg(table));
    conn.exec(QStringLiteral("VACUUM ANALYZE %1").arg(table));
    return table;
}

// PostgreSQL: the best client-side write of the day rows the first run wrote, into the copy made
// before it: the rows' values (read untimed, 20,000 rows a part, in key order) go by binary COPY
// into a work table of the columns' own types, and one UPDATE ... FROM it over the part's key
// range, with the day write's work_mem, in one transaction. Rows per second.
double copyUpdateFloor(Connection& conn, const QString& target, const QStringList& columns) {
    // Each column's type, and how the read gives it: whole numbers, ten-thousandths, seconds.
    enum Kind { Int4, Int8, Amount, Time };
    std::vector<Kind> kinds;
    QStringList defs{QStringLiteral("c0 bigint")}, names{QStringLiteral("c0")}, reads{QStringLiteral("pk_hr_tm_DayResult")},
        sets;
    for (const QString& c : columns) {
        if (!BatchWriter::isIdentifier(c))
            throw DbError(QStringLiteral("floor: no column ") + c);
        const QString type = conn.scalar(QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                                                        "WHERE attrelid = CAST('hr_tm_dayresult' AS regclass) "
                                                        "AND attname = lower(CAST(? AS text))"),
                                         {c})
                                 .toString();
        const QString name = QStringLiteral("c%1").arg(names.size());
        if (type == QLatin1String("integer")) {
            kinds.push_back(Int4);
            reads << c;
        } else if (type == QLatin1String("bigint")) {
            kinds.push_back(Int8);
            reads << c;
        } else if (type.startsWith(QLatin1String("numeric"))) {
            kinds.push_back(Amount);
            reads << QStringLiteral("CAST(round(%1 * 10000) AS bigint)").arg(c);
        } else if (type.startsWith(QLatin1String("timestamp"))) {
            kinds.push_back(Time);
            reads << QStringLiteral("CAST(EXTRACT(EPOCH FROM %1) AS bigint)").arg(c);
        } else {
            throw DbError(QStringLiteral("floor: column %1 of type %2").arg(c, type));
        }
        defs << name + QLatin1Char(' ') + type;
        names << name;
        sets << QStringLiteral("%1 = t.%2").arg(c, name);
    }
    const QString work = conn.uniqueTempName(QStringLiteral("korva_floorrows_"));
    conn.exec(conn.dialect().createTempTable(work, defs.join(QStringLiteral(", "))));
    const QString update =
        QStringLiteral("UPDATE %1 AS d SET %2 FROM %3 AS t WHERE d.pk_hr_tm_DayResult = t.c0 AND "
                       "d.pk_hr_tm_DayResult BETWEEN CAST(? AS bigint) AND CAST(? AS bigint)")
            .arg(target, sets.join(QStringLiteral(", ")), work);
    const QString read = QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE pk_hr_tm_DayResult > CAST(? AS bigint) "
                                        "ORDER BY pk_hr_tm_DayResult LIMIT 20000")
                             .arg(reads.join(QStringLiteral(", ")));
    std::unique_ptr<PgCopy> copy = PgCopy::forConnection(conn);
    if (!copy)
        throw DbError(QStringLiteral("floor: no COPY on this connection"));
    double seconds = 0;
    qint64 rows = 0, last = 0;
    QElapsedTimer t;
    TransactionGuard tx(conn);
    t.start();
    conn.exec(QStringLiteral("SELECT set_config('work_mem', CAST(? AS text), true)"), {QStringLiteral("64MB")});
    seconds += t.nsecsElapsed() / 1e9;
    PgBinaryRows out;
    for (;;) {
        out.clear();
        qint64 first = -1, part = 0;
        forEachRowValues(conn, read, {last}, [&](const RowValues& v) {
            out.row(static_cast<int>(names.size()));
            last = v.integer(0);
            if (first < 0)
                first = last;
            out.int8(last);
            for (size_t k = 0; k < kinds.size(); ++k) {
                const int i = static_cast<int>(k) + 1;
                if (v.isNull(i)) {
                    out.null();
                    continue;
                }
                switch (kinds[k]) {
                case Int4: out.int4(static_cast<qint32>(v.integer(i))); break;
                case Int8: out.int8(v.integer(i)); break;
                case Amount: out.amount(v.integer(i)); break;
                case Time: out.timestamp(v.integer(i)); break;
                }
            }
            ++part;
        });
        if (part == 0)
            break;
        rows += part;
        t.restart();
        QString error;
        if (!copy->copy(work, names, out.finish(), &error, true))
            throw DbError(QStringLiteral("floor: ") + error);
        conn.exec(update, {first, last});
        conn.exec(QStringLiteral("TRUNCATE %1").arg(work));
        seconds += t.nsecsElapsed() / 1e9;
    }
    t.restart();
    if (!tx.commit())
        throw DbError(QStringLiteral("floor: commit failed"));
    seconds += t.nsecsElapsed() / 1e9;
    conn.exec(QStringLiteral("DROP TABLE %1").arg(work));
    std::printf("  floor: COPY + UPDATE ... FROM of the first run's %lld rows of %lld values into a copy of the day "
                "table %8.3f s, %.0f rows/s (%s)\n",
                static_cast<long long>(rows), static_cast<long long>(names.size()), seconds, rows / seconds,
                qPrintable(machineLoad()));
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
    std::printf("%s: %d persons, %s; %s\n", qPrintable(label), opt.persons,
                qPrintable(opt.first.toString(QStringLiteral("yyyy-MM"))), qPrintable(machineLoad()));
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
    DemoLogin session(conn, demo.accountId, opt.first.addDays(14));
    addDemoDayFormulas(conn);
    // The persons as korva-compute gives them to the Count: every attendance person, in a work table.
    const QString persons = conn.uniqueTempName(QStringLiteral("korva_daypsn_"));
    conn.exec(conn.dialect().createTempTable(persons, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY")));
    conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) SELECT cPsn_Num FROM hr_hi_person WHERE rCheckInFlag = 1 AND "
                             "bTakeTm = 1")
                  .arg(persons));
    // What making the company freed goes back to the system, so the peaks below are the
    // computations' own (the allocator keeps freed memory otherwise: 1 GB at 100,000 persons).
    malloc_trim(0);
    vacuumAnalyze(conn);
    const int dayRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult")).toInt();
    const int swipeRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_OriCardData")).toInt();
    const int inScope =
        conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult d JOIN %1 p ON p.cPsn_Num = d.cPsn_Num "
                                   "WHERE d.dDutyDate >= ? AND d.dDutyDate <= ?")
                        .arg(persons),
                    {bindDate(opt.first), bindDate(lastOf(opt.first))})
            .toInt();
    std::printf("  made in %.1f s: %d person-day rows (%d in the month's Count), %d swipes\n", t.nsecsElapsed() / 1e9,
                dayRows, inScope, swipeRows);
    std::fflush(stdout);
    const QString floorTable = conn.isPostgres() ? copyOfDayTable(conn) : QString();

    double bare = 0, floorRate = 0;
    std::vector<double> totals;
    std::vector<ComputeStats> days;
    QString firstDigest;
    int firstOverTime = 0;
    for (int round = 0; round < 2; ++round) {
        std::printf("  run %d (%s)\n", round + 1, qPrintable(machineLoad()));
        std::fflush(stdout);
        resetPeak();
        const long before = peakKb();
        const long ownBefore = statusKb("RssAnon");
        OwnMemoryPeak own;
        // Each step's time, from the step names the run tells.
        QStringList steps;
        std::vector<double> stepStart;
        korva::daily::DayRunRequest request;
        request.personTable = persons;
        request.from = opt.first;
        request.to = lastOf(opt.first);
        request.progress = [&](const QString& step, double) {
            if (steps.isEmpty() || steps.last() != step) {
                steps << step;
                stepStart.push_back(t.nsecsElapsed() / 1e9);
            }
        };
        const auto updates = [&conn] {
            // Rows updated in place (no new index entries, the page they were on) and in all.
            if (!conn.isPostgres())
                return std::pair<qint64, qint64>{0, 0};
            conn.exec(QStringLiteral("SELECT pg_stat_force_next_flush()"));
            const Recordset rs = conn.query(QStringLiteral(
                "SELECT n_tup_hot_upd, n_tup_upd FROM pg_stat_user_tables WHERE relid = CAST('hr_tm_dayresult' AS regclass)"));
            return std::pair<qint64, qint64>{rs.at(0, 0).toLongLong(), rs.at(0, 1).toLongLong()};
        };
        const auto updatesBefore = updates();
        t.restart();
        const korva::daily::DayRunResult r = korva::daily::RunDayComputation(conn, request);
        const double total = t.nsecsElapsed() / 1e9;
        if (conn.isPostgres()) {
            const auto updatesAfter = updates();
            std::printf("         day rows updated %lld, in place %lld\n", updatesAfter.second - updatesBefore.second,
                        updatesAfter.first - updatesBefore.first);
        }
        totals.push_back(total);
        if (!r.ok())
            throw DbError(QStringLiteral("the Count failed: ") + r.messages().join(QLatin1Char(' ')) + QLatin1Char(' ') +
                          r.dayWork.error + r.overTime.error + r.formulas.error);
        auto stepSeconds = [&](const char* name) {
            const qsizetype i = steps.indexOf(QString::fromUtf8(name));
            return i < 0 ? 0.0 : (i + 1 < steps.size() ? stepStart[size_t(i) + 1] : total) - stepStart[size_t(i)];
        };
        const ComputeStats& day = r.dayStats;
        std::printf("         Count %.3f s: overtime %d records %.3f s (read %.2f, compute %.2f, write %.2f); day %d "
                    "rows %.3f s (read %.2f, compute %.2f, write %.2f); %d formulas %.3f s\n"
                    "         peak memory %ld MB (before %ld MB); the program's own memory at most %ld MB (before "
                    "%ld MB), the rest is the mapped database\n",
                    total, r.overTimeStats.rowsWritten, stepSeconds("计算加班结果"), r.overTimeStats.readSeconds,
                    r.overTimeStats.computeSeconds, r.overTimeStats.writeSeconds, day.rowsWritten,
                    stepSeconds("计算上班结果"), day.readSeconds, day.computeSeconds, day.writeSeconds,
                    r.formulasApplied, stepSeconds("公式计算"), peakKb() / 1024, before / 1024, own.kb() / 1024,
                    ownBefore / 1024);
        const QString digest = resultDigest(conn);
        std::printf("         results digest: %s\n", qPrintable(digest));
        check(day.rowsWritten == inScope, QStringLiteral("%1 day rows computed of %2 in scope").arg(day.rowsWritten).arg(inScope));
        check(r.formulasApplied == 3 && r.skippedFormulas.isEmpty(),
              QStringLiteral("%1 formulas applied, %2 skipped").arg(r.formulasApplied).arg(r.skippedFormulas.size()));
        if (round == 0) {
            firstDigest = digest;
            firstOverTime = r.overTimeStats.rowsWritten;
            check(r.overTimeStats.rowsWritten > 0, QStringLiteral("%1 overtime records computed").arg(r.overTimeStats.rowsWritten));
        } else {
            check(digest == firstDigest && r.overTimeStats.rowsWritten == firstOverTime,
                  QStringLiteral("the rerun's digest and overtime records are the first run's"));
        }
        std::fflush(stdout);
        days.push_back(day);
        // Between the runs, once the rows and their width are known.
        if (round == 0) {
            // The first run's old row versions cleared, as autovacuum would right after it:
            // otherwise it works through them while the next measurements run.
            vacuumAnalyze(conn);
            if (!floorTable.isEmpty()) {
                floorRate = copyUpdateFloor(conn, floorTable, day.columnsWritten);
                conn.exec(QStringLiteral("DROP TABLE %1").arg(floorTable));
            }
            bare = bareCost(conn, opt, dayRows, day.valuesPerRow);
            vacuumAnalyze(conn);
        }
    }
    std::printf("  first run / bare cost: %.2fx; rerun / bare cost: %.2fx\n", totals[0] / bare, totals[1] / bare);
    if (floorRate > 0) {
        const double rate = days[0].rowsWritten / std::max(days[0].writeSeconds, 1e-9);
        std::printf("  first run: day write %.0f rows/s = %.2fx the floor's COPY + UPDATE\n", rate, rate / floorRate);
    }

    const QString someone = conn.scalar(QStringLiteral("SELECT min(cPsn_Num) FROM hr_tm_DayResult")).toString();
    const QDate day = opt.first.addDays(9);
    korva::daily::DayRunRequest single;
    single.persons = {someone};
    single.from = single.to = day;
    t.restart();
    const korva::daily::DayRunResult one = korva::daily::RunDayComputation(conn, single);
    if (!one.ok())
        throw DbError(QStringLiteral("single recomputation: ") + one.messages().join(QLatin1Char(' ')));
    std::printf("  one person, one day: %d row in %.3f s\n\n", one.dayStats.rowsWritten, t.nsecsElapsed() / 1e9);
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
    const int code = onBothDatabases(args, "korva-bench-compute",
                                     [&](Connection& conn, const QString& label) { run(conn, label, opt); });
    return code != 0 ? code : failed ? 1 : 0;
}
