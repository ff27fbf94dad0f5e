// Makes the demo company at a given size with the demo generator's month (schedule, leave, trips,
// overtime and the swipes that go with them) and three day formulas, then times the daily Count as
// the workbench and korva-compute run it (RunDayComputation: the overtime step in its own
// transaction, the day rows and the formulas in another, then its commit): a first run, a rerun,
// and a rerun after a change to a few persons (a swipe voided, a Count-owned column set by hand).
// Its yardstick, measured in the same run: (a) the Count's own reads (day rows, persons, shifts,
// swipes, business and overtime records of the scope) as plain queries straight from the driver,
// and (b) the floor of its write of the rows the runs wrote into a copy of the day table as it was
// before the run, indexes included: on SQLite one UPDATE ... FROM inside the engine, on PostgreSQL
// the best client-side write (binary COPY of 20,000-row parts into a work table, UPDATE ... FROM
// it, the fill factor included), commit included on both. Each run is checked (rows computed and
// written, formulas applied, the same digest of the results twice); it prints the cores it may
// use and the load of the machine, the time of one person's day and the peak memory.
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
#include <QRegularExpression>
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

// The Count's own reads done plainly, straight from the driver (no inputs built, nothing
// computed): the scope's day rows with their shifts, two days either side; its persons' rules;
// the shifts and their periods; the swipes of every window; the leave, vacation, trip and rest
// records over them; the overtime records (the overtime step's and the day step's). Seconds.
double ownReads(Connection& conn, const QString& persons, const Options& opt) {
    QElapsedTimer t;
    t.start();
    TransactionGuard tx(conn); // PostgreSQL's cursor reads live in one, as the Count's do
    const QDate from = opt.first.addDays(-2), to = lastOf(opt.first).addDays(2);
    const QString inScope = QStringLiteral("%1 s_ CROSS JOIN %2 %3 WHERE s_.cPsn_Num = %3.cPsn_Num AND ").arg(persons);
    struct Read {
        const char* what;
        QString sql;
        QVariantList params;
    } reads[] = {
        {"day rows", inScope.arg(QStringLiteral("hr_tm_DayResult"), QStringLiteral("d")) +
                         QStringLiteral("d.dDutyDate BETWEEN ? AND ?"),
         {bindDate(from), bindDate(to)}},
        {"persons", inScope.arg(QStringLiteral("hr_hi_person"), QStringLiteral("p")) + QStringLiteral("1 = 1"), {}},
        {"shifts", QStringLiteral("hr_tm_DutyBasic b WHERE 1 = 1"), {}},
        {"shift periods", QStringLiteral("hr_tm_DutyPeriod p WHERE 1 = 1"), {}},
        {"swipes", inScope.arg(QStringLiteral("hr_tm_OriCardData"), QStringLiteral("o")) +
                       QStringLiteral("o.dDateTime >= ? AND o.dDateTime < ? AND o.iFlag <> 9"),
         {bindDate(from.addDays(-2)), bindDate(to.addDays(3))}},
        {"leave", inScope.arg(QStringLiteral("hr_tm_Leave"), QStringLiteral("b")) +
                      QStringLiteral("b.dBeginDate < ? AND b.dEndDate > ?"),
         {bindDate(to.addDays(3)), bindDate(from.addDays(-2))}},
        {"vacation", inScope.arg(QStringLiteral("hr_tm_Vac"), QStringLiteral("b")) +
                         QStringLiteral("b.dBeginDate < ? AND b.dEndDate > ?"),
         {bindDate(to.addDays(3)), bindDate(from.addDays(-2))}},
        {"trips", inScope.arg(QStringLiteral("hr_tm_Errand"), QStringLiteral("b")) +
                      QStringLiteral("b.dBeginDate < ? AND b.dEndDate > ?"),
         {bindDate(to.addDays(3)), bindDate(from.addDays(-2))}},
        {"rest", inScope.arg(QStringLiteral("hr_tm_OverTimeToRest"), QStringLiteral("b")) +
                     QStringLiteral("b.dBeginDate < ? AND b.dEndDate > ?"),
         {bindDate(to.addDays(3)), bindDate(from.addDays(-2))}},
        {"overtime", inScope.arg(QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("o")) +
                         QStringLiteral("o.dJbDate BETWEEN ? AND ?"),
         {bindDate(from.addDays(-3)), bindDate(to.addDays(3))}},
    };
    // Each row's columns the Count reads, every value touched.
    const char* columns[] = {
        "d.pk_hr_tm_DayResult, d.cPsn_Num, d.dDutyDate, d.cDutyCode",
        "p.cPsn_Num, p.rtbmRule, p.cDutyClass",
        "b.cDutyCode, b.ManHours",
        "p.cDutyCode, p.iOrder, p.dDutyTime, p.bOverDate, p.dOffTime, p.bOverDate2, p.dBeginTime, p.dEndTime, "
        "p.nMaxDelay, p.nMaxLeave, p.nAbsent0, p.nAbsent1, p.nAbsent2, p.nAbsent3",
        "o.cPsn_Num, o.dDateTime",
        "b.cPsn_Num, b.cLeaveType, b.dBeginDate, b.dEndDate",
        "b.cPsn_Num, b.cVacType, b.dBeginDate, b.dEndDate, b.nVacDays",
        "b.cPsn_Num, b.cErrandType, b.dBeginDate, b.dEndDate",
        "b.cPsn_Num, b.dBeginDate, b.dEndDate, b.nOTtoRest",
        "o.uRecordID, o.cPsn_Num, o.dJbDate, o.vJbCode, o.iComputeType, o.dDutyTime, o.bOverDate, o.dOffTime, "
        "o.bOverDate2, o.dBeginTime, o.dEndTime, o.nOverTimeHours, o.dOvStartCard, o.dOvEndCard",
    };
    QStringList counts;
    qint64 bytes = 0;
    for (size_t r = 0; r < std::size(reads); ++r) {
        const int n = static_cast<int>(QString::fromLatin1(columns[r]).count(QLatin1Char(',')) + 1);
        qint64 rows = 0;
        forEachRowValues(conn, QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(columns[r]), reads[r].sql),
                         reads[r].params, [&](const RowValues& v) {
                             ++rows;
                             for (int c = 0; c < n; ++c)
                                 bytes += v.isNull(c) ? 0 : static_cast<qint64>(v.text(c).size());
                         });
        counts << QStringLiteral("%1 %2").arg(rows).arg(QLatin1String(reads[r].what));
    }
    tx.commit();
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("  (a) the Count's reads, plain: %s (%lld bytes)  %8.3f s\n", qPrintable(counts.join(QStringLiteral(", "))),
                static_cast<long long>(bytes), seconds);
    return seconds;
}

// SQLite: a copy of the day table as it is now (before the first run), its indexes included, in
// the same file: the floor's write.
QString copyOfDayTableSqlite(Connection& conn) {
    const QString table = conn.uniqueTempName(QStringLiteral("korva_floorday_"));
    const Recordset ddl = conn.query(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE lower(tbl_name) = 'hr_tm_dayresult' AND sql IS NOT NULL ORDER BY type DESC"));
    const QRegularExpression name(QStringLiteral("\\bhr_tm_DayResult\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression index(QStringLiteral("INDEX\\s+(\\w+)\\s+ON"), QRegularExpression::CaseInsensitiveOption);
    for (const QVariantList& row : ddl.rows()) {
        QString sql = row.front().toString();
        sql.replace(index, QStringLiteral("INDEX \\1_%1 ON").arg(table));
        sql.replace(name, table);
        conn.exec(sql);
    }
    conn.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM hr_tm_DayResult").arg(table));
    return table;
}

// SQLite: the floor of the day write inside the engine: the values the runs left in the scope's
// rows (copied untimed into a work table of the key and those columns, as the Count holds them)
// set on the copy of the day table made before the run by one UPDATE ... FROM, commit included.
// Seconds.
double sqliteUpdateFloor(Connection& conn, const QString& target, const QStringList& columns, const Options& opt) {
    QStringList sets;
    for (const QString& c : columns) {
        if (!BatchWriter::isIdentifier(c))
            throw DbError(QStringLiteral("floor: no column ") + c);
        sets << QStringLiteral("%1 = v.%1").arg(c);
    }
    const QString values = conn.uniqueTempName(QStringLiteral("korva_floorvalues_"));
    conn.exec(QStringLiteral("CREATE TEMP TABLE %1 AS SELECT pk_hr_tm_DayResult AS pk, %2 FROM hr_tm_DayResult WHERE "
                             "dDutyDate BETWEEN ? AND ? ORDER BY pk_hr_tm_DayResult")
                  .arg(values, columns.join(QStringLiteral(", "))),
              {bindDate(opt.first), bindDate(lastOf(opt.first))});
    QElapsedTimer t;
    t.start();
    LargeCache cache(conn); // the page cache the Count's write has
    TransactionGuard tx(conn);
    conn.exec(QStringLiteral("UPDATE %1 SET %2 FROM %3 AS v WHERE %1.pk_hr_tm_DayResult = v.pk")
                  .arg(target, sets.join(QStringLiteral(", ")), values));
    const qint64 rows = conn.scalar(QStringLiteral("SELECT changes()")).toLongLong();
    if (!tx.commit())
        throw DbError(QStringLiteral("floor: commit failed"));
    const double seconds = t.nsecsElapsed() / 1e9;
    conn.exec(QStringLiteral("DROP TABLE %1").arg(target));
    conn.exec(QStringLiteral("DROP TABLE %1").arg(values));
    std::printf("  (b) write floor: one UPDATE ... FROM of the Count's %lld rows of %lld values into a copy of "
                "the day table, commit included %8.3f s (%s)\n",
                static_cast<long long>(rows), static_cast<long long>(columns.size() + 1), seconds,
                qPrintable(machineLoad()));
    return seconds;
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
double copyUpdateFloor(Connection& conn, const QString& target, const QStringList& columns) { // seconds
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
    std::printf("  (b) write floor: COPY + UPDATE ... FROM of the Count's %lld rows of %lld values into a copy of "
                "the day table, commit included %8.3f s, %.0f rows/s (%s)\n",
                static_cast<long long>(rows), static_cast<long long>(names.size()), seconds, rows / seconds,
                qPrintable(machineLoad()));
    return seconds;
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
    const QString floorTable = conn.isPostgres() ? copyOfDayTable(conn) : copyOfDayTableSqlite(conn);
    // The third run follows a change to a few persons' inputs, as a clerk's correction.
    constexpr int kChangedPersons = 10;

    double reads = 0, floor = 0;
    std::vector<double> totals;
    std::vector<ComputeStats> days;
    QString firstDigest;
    int firstOverTime = 0;
    for (int round = 0; round < 3; ++round) {
        if (round == 2) {
            // A swipe of theirs voided and a Count-owned column set by hand, each on another day.
            const QVariantList firstOnes{kChangedPersons};
            conn.exec(QStringLiteral("UPDATE hr_tm_OriCardData SET iFlag = 9 WHERE uRecordId IN (SELECT "
                                     "min(o.uRecordId) FROM hr_tm_OriCardData o WHERE o.cPsn_Num IN (SELECT "
                                     "cPsn_Num FROM %1 ORDER BY cPsn_Num LIMIT ?) AND o.dDateTime >= ? AND o.dDateTime "
                                     "< ? GROUP BY o.cPsn_Num)")
                          .arg(persons),
                      {kChangedPersons, bindDate(opt.first.addDays(9)), bindDate(opt.first.addDays(10))});
            conn.exec(QStringLiteral("UPDATE hr_tm_DayResult SET nWorkHours1 = 0.5 WHERE dDutyDate = ? AND cPsn_Num IN "
                                     "(SELECT cPsn_Num FROM %1 ORDER BY cPsn_Num DESC LIMIT ?)")
                          .arg(persons),
                      {bindDate(opt.first.addDays(11)), kChangedPersons});
        }
        std::printf("  run %d%s (%s)\n", round + 1,
                    round == 0 ? ", first" : round == 1 ? ", rerun" : ", rerun after a change to a few persons",
                    qPrintable(machineLoad()));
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
        std::printf(
            "         Count %.3f s: overtime %d records %.3f s (read %.2f, compute %.2f, write %.2f); day %d "
            "rows, %d sent, %d written, stored values of %d read, %.3f s (read %.2f, of which the day rows "
            "with their stored values %.2f; "
            "compute %.2f; write %.2f); %d formulas %.3f s; commit %.3f s\n",
            total, r.overTimeStats.rowsWritten, stepSeconds("计算加班结果"), r.overTimeStats.readSeconds,
            r.overTimeStats.computeSeconds, r.overTimeStats.writeSeconds, day.rowsWritten, day.rowsChanged,
            day.rowsUpdated, day.rowsCompared, stepSeconds("计算上班结果"), day.readSeconds,
            day.storedReadSeconds, day.computeSeconds, day.writeSeconds, r.formulasApplied,
            stepSeconds("公式计算"), stepSeconds("提交结果"));
        if (r.oldVersionsCleared)
            std::printf("         of the Count, the day rows' old versions cleared after the commit (VACUUM) %.3f s\n",
                        r.clearSeconds);
        if (day.aheadReadSeconds > 0)
            std::printf(
                "         beside the writes, on the second connection: read %.2f s, of which the day rows "
                "with their stored values %.2f s (of the day step's read above only the writer's wait for it "
                "counts)\n",
                day.aheadReadSeconds, day.aheadStoredReadSeconds);
        std::printf("         peak memory %ld MB (before %ld MB); the program's own memory at most %ld MB (before "
                    "%ld MB), the rest is the mapped database\n",
                    peakKb() / 1024, before / 1024, own.kb() / 1024, ownBefore / 1024);
        const QString digest = resultDigest(conn);
        std::printf("         results digest: %s\n", qPrintable(digest));
        check(day.rowsWritten == inScope, QStringLiteral("%1 day rows computed of %2 in scope").arg(day.rowsWritten).arg(inScope));
        check(r.formulasApplied == 3 && r.skippedFormulas.isEmpty(),
              QStringLiteral("%1 formulas applied, %2 skipped").arg(r.formulasApplied).arg(r.skippedFormulas.size()));
        if (round == 0) {
            firstDigest = digest;
            firstOverTime = r.overTimeStats.rowsWritten;
            check(r.overTimeStats.rowsWritten > 0, QStringLiteral("%1 overtime records computed").arg(r.overTimeStats.rowsWritten));
        } else if (round == 1) {
            check(digest == firstDigest && r.overTimeStats.rowsWritten == firstOverTime,
                  QStringLiteral("the rerun's digest and overtime records are the first run's"));
            check(day.rowsChanged == 0 && day.rowsUpdated == 0,
                  QStringLiteral("the rerun sent %1 day rows, wrote %2").arg(day.rowsChanged).arg(day.rowsUpdated));
        } else {
            check(day.rowsUpdated >= kChangedPersons && day.rowsUpdated <= 4 * kChangedPersons,
                  QStringLiteral("the rerun after the change wrote %1 day rows").arg(day.rowsUpdated));
        }
        std::fflush(stdout);
        days.push_back(day);
    }
    // The yardstick once the three runs are done: nothing runs between a clerk's runs that a clerk
    // does not run. The floor writes the rows as the runs left them (the first run's values but
    // those of the few persons changed).
    if (conn.isPostgres()) {
        floor = copyUpdateFloor(conn, floorTable, days[0].columnsWritten);
        conn.exec(QStringLiteral("DROP TABLE %1").arg(floorTable));
    } else {
        floor = sqliteUpdateFloor(conn, floorTable, days[0].columnsWritten, opt);
    }
    reads = ownReads(conn, persons, opt);
    const double yardstick = reads + floor;
    std::printf("  yardstick (a)+(b) %.3f s; first run %.3f s = %.2fx; rerun %.3f s = %.2fx (%.2fx the first run); "
                "rerun after a change to %d persons %.3f s = %.2fx (%.2fx the first run) (%s)\n",
                yardstick, totals[0], totals[0] / yardstick, totals[1], totals[1] / yardstick, totals[1] / totals[0],
                kChangedPersons, totals[2], totals[2] / yardstick, totals[2] / totals[0], qPrintable(machineLoad()));
    {
        const double rate = days[0].rowsWritten / std::max(days[0].writeSeconds, 1e-9);
        std::printf("  first run: day write (commit apart) %.3f s, %.0f rows/s; floor (b) %.3f s\n", days[0].writeSeconds,
                    rate, floor);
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
    opt.persons = int(countArg(args, "--persons", opt.persons));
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
