// Makes the demo company at a given size with the demo generator's month and computes its days
// once (untimed), then times the month aggregation into the month table, the first run (inserts)
// and a rerun (updates), against the bare cost measured in the same run: reading the period's
// day rows and writing as many month rows, as wide, through the batching writer. Also times
// re-aggregating one person and reports the peak memory. Then times saving a modified page of
// up to 10,000 month rows against a bare chunked update of the same rows and columns, and
// settling the overtime of as many selected persons.
//
//   korva-bench-month [--persons N] [--month YYYY-MM] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "host/LibraryState.h"
#include "monthly/MonthAggregation.h"
#include "monthly/MonthRowEdit.h"
#include "monthly/OvertimeSettlement.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/clsLogin.h"
#include "procedures/ComputeScope.h"
#include "procedures/DayCompute.h"
#include "procedures/OverTimeCompute.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlRecord>
#include <cstdio>
#include <malloc.h>

using namespace korva::platform;
using namespace korva::bench;
using namespace korva::procedures;
using korva::monthly::CollectMonthResult;
using korva::monthly::MonthAggregationRequest;
using korva::monthly::MonthAggregationResult;

namespace {

// Builds a generated company in the connection's database, computes its days, and times what is
// later done with the month rows made from them. The aggregation runs twice over one work table of
// persons, so that it first inserts the month rows and then updates them. The bare cost is taken
// between the two runs and divides both times. Saving and settling come last, because they use the
// month rows the aggregation left and change them. Failures on the way are thrown as DbError, and
// the longest gap between progress reports passes from aggregate to run through a variable of the
// namespace.
struct Options {
    int persons = 10000;
    QDate first{2026, 3, 1};
};

// The result is the inclusive end of the period and holds only when first is day 1, as main
// ensures by appending "-01": 2026-03-01 goes to 2026-04-01 and back one day to 2026-03-31.
QDate lastOf(const QDate& first) {
    return first.addMonths(1).addDays(-1);
}

// A work table of the attendance persons, or of one.
QString personTable(Connection& conn, const QString& only = {}) {
    // A fresh name for each call lets the table of all persons and the table of one person exist
    // side by side on the same connection.
    const QString t = conn.uniqueTempName(QStringLiteral("korva_benchpsn_"));
    conn.exec(conn.dialect().createTempTable(t, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY")));
    // An empty number selects the whole company: those checked in and taking part in attendance.
    // Otherwise the table gets exactly the one number, bound as a parameter.
    if (only.isEmpty())
        conn.exec(QStringLiteral(
                      "INSERT INTO %1 (cPsn_Num) SELECT cPsn_Num FROM hr_hi_person WHERE rCheckInFlag = 1 "
                      "AND bTakeTm = 1")
                      .arg(t));
    else
        conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(t), {only});
    return t;
}

// What any aggregation must pay at least: every day row of the period read with the columns it
// sums, and one month row per person written as wide as the month table.
double bareCost(Connection& conn, const Options& opt, int persons) {
    QElapsedTimer t;
    t.start();
    // One transaction spans the read, the creation of the table, its rows and its removal. The
    // clock already runs, so its start counts too.
    TransactionGuard tx(conn);
    // The columns an aggregation sums: the fixed ones and the categories' summary columns.
    QStringList read = {QStringLiteral("cPsn_Num"),       QStringLiteral("cDutyCode"),
                        QStringLiteral("nWorkHours"),     QStringLiteral("nWorkHours1"),
                        QStringLiteral("nAbsentHour"),    QStringLiteral("iAbsentTimes"),
                        QStringLiteral("iEAbsentTimes"),  QStringLiteral("iLAbsentTimes"),
                        QStringLiteral("neabsentminute"), QStringLiteral("nlabsentminute"),
                        QStringLiteral("nLeavetime"),     QStringLiteral("nholidaytime"),
                        QStringLiteral("nerrandtime"),    QStringLiteral("nOvertimeToRestTime"),
                        QStringLiteral("iNoCheckTimes")};
    {
        // WHERE 1 = 0 returns no rows but still describes the columns, so the summary columns are
        // taken from the table as it is instead of from a fixed list. The block ends this query
        // before the big read starts.
        QSqlQuery q(conn.db());
        q.exec(QStringLiteral("SELECT * FROM hr_tm_DayResult WHERE 1 = 0"));
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            if (r.fieldName(i).startsWith(QLatin1String("optsum"), Qt::CaseInsensitive))
                read << r.fieldName(i);
    }
    long count = 0;
    forEachRow(conn,
               QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE dDutyDate BETWEEN ? AND ?")
                   .arg(read.join(QStringLiteral(", "))),
               {bindDate(opt.first), bindDate(lastOf(opt.first))}, [&](const QSqlQuery& q) {
                   // Fetching each value makes the driver hand it over, so the read is paid in
                   // full. The count of values that are not null is printed with the time.
                   for (int i = 0; i < read.size(); ++i)
                       count += !q.value(i).isNull();
               });
    const double readSeconds = t.nsecsElapsed() / 1e9;
    QStringList columns, defs;
    QVariantList row;
    {
        QSqlQuery q(conn.db());
        q.exec(QStringLiteral("SELECT * FROM hr_tm_MonthResult WHERE 1 = 0"));
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            const QString c = r.fieldName(i);
            // The key column is left out, so the bare rows carry every other column of the month
            // table.
            if (c.compare(QLatin1String("pk_hr_tm_MonthResult"), Qt::CaseInsensitive) == 0)
                continue;
            columns << c;
            // The type is guessed from the first letter alone, which is enough to get rows of
            // similar width: cPsn_Num becomes varchar(40) holding "0000123", nVacDays becomes
            // numeric(10,4) holding 12.5. The contents are never read back.
            const bool text = c.startsWith(QLatin1String("c"), Qt::CaseInsensitive) ||
                              c.startsWith(QLatin1String("v"), Qt::CaseInsensitive);
            defs << c + (text ? QStringLiteral(" varchar(40)") : QStringLiteral(" numeric(10,4)"));
            row << (text ? QVariant(QStringLiteral("0000123")) : QVariant(12.5));
        }
    }
    const QString table = conn.uniqueTempName(QStringLiteral("korva_bare_"));
    conn.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
    {
        // The same row is added once per person, so building values costs next to nothing here.
        // The writer's block closes before the table is dropped.
        BatchWriter w(conn, table, columns);
        for (int i = 0; i < persons; ++i)
            w.add(row);
        w.finish();
    }
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
    tx.commit();
    // Taken after the commit, so the write share (total less read) also carries the column lookup,
    // creating and dropping the table, and the commit itself.
    const double total = t.nsecsElapsed() / 1e9;
    std::printf("  bare cost: read the period's day rows (%ld values) %.3f s, wrote %d rows of %lld values "
                "%.3f s  %8.3f s\n",
                count, readSeconds, persons, static_cast<long long>(columns.size()), total - readSeconds, total);
    return t.nsecsElapsed() / 1e9;
}

// Every value of the period's month rows but the key, in person order: two builds (or two
// databases) that print the same digest wrote the same numbers.
QString monthDigest(Connection& conn, const Options& opt) {
    // The hash depends on the order of rows and columns: rows are sorted by person, columns come
    // as SELECT * gives them. A changed column order therefore changes the digest even when the
    // numbers are equal.
    QCryptographicHash h(QCryptographicHash::Sha1);
    int rows = 0;
    forEachRow(conn,
               QStringLiteral("SELECT * FROM hr_tm_MonthResult WHERE cYear = ? AND cMonth = ? ORDER BY cPsn_Num"),
               {QString::number(opt.first.year()), QString::number(opt.first.month())}, [&](const QSqlQuery& q) {
                   const QSqlRecord r = q.record();
                   for (int i = 0; i < r.count(); ++i) {
                       // The row key says nothing about the computed result and may differ between
                       // databases, so it stays out of the hash.
                       if (r.fieldName(i).compare(QLatin1String("pk_hr_tm_monthresult"), Qt::CaseInsensitive) == 0)
                           continue;
                       const QVariant v = q.value(i);
                       bool number = false;
                       const double d = v.toDouble(&number);
                       // Numbers are brought to one form of 12 significant digits, since drivers
                       // may return the same value differently: 8 and "8.0000" both become "8".
                       // Text that reads as a number is treated the same way, so "03" becomes "3".
                       // Null is hashed as "-", apart from zero and from empty text.
                       const QString text = v.isNull() ? QStringLiteral("-")
                                            : number   ? QString::number(d, 'g', 12)
                                                       : v.toString().trimmed();
                       h.addData(text.toUtf8());
                       // The separator keeps neighbouring values apart: without it "1", "23" and
                       // "12", "3" would feed the same bytes.
                       h.addData("|");
                   }
                   h.addData("\n");
                   ++rows;
               });
    // Sixteen hex digits, 64 bits of the hash, are enough to compare two printed lines by eye.
    return QStringLiteral("%1 rows, %2").arg(rows).arg(QString::fromLatin1(h.result().toHex().left(16)));
}

// The longest time the last aggregation left its progress unreported (from its start to its end).
double longestSilenceMs = 0;

MonthAggregationResult aggregate(Connection& conn, const Options& opt, const QString& persons) {
    QElapsedTimer clock;
    double lastReport = 0;
    longestSilenceMs = 0;
    MonthAggregationRequest r;
    // The callback holds clock and lastReport by reference, which is sound because both live until
    // the aggregation has returned. Each report measures the gap since the one before, the first
    // since the clock's start.
    r.progress = [&](double) {
        const double now = clock.nsecsElapsed() / 1e6;
        longestSilenceMs = std::max(longestSilenceMs, now - lastReport);
        lastReport = now;
    };
    clock.start();
    r.from = opt.first;
    r.to = lastOf(opt.first);
    // Year and period are plain number texts, "2026" and "3" without a leading zero. The digest
    // and the page edit look the month rows up with the same form, so the three must change
    // together.
    r.year = QString::number(opt.first.year());
    r.period = QString::number(opt.first.month());
    r.personTable = persons;
    const MonthAggregationResult res = CollectMonthResult(conn, r);
    // The stretch after the last report counts as well. With reports at 40 and 100 ms and the end
    // at 250 ms the gaps are 40, 60 and 150, so 150 is kept.
    longestSilenceMs = std::max(longestSilenceMs, clock.nsecsElapsed() / 1e6 - lastReport);
    if (!res.ok())
        throw DbError(QStringLiteral("month aggregation: ") + res.reason);
    return res;
}

// The month rows of the period, first 10,000 by person: a modified page as the window saves it,
// against a bare chunked UPDATE ... FROM (VALUES ...) of the same rows and columns; then the
// overtime settlement of those persons.
void editAndSettle(Connection& conn, const Options& opt) {
    using namespace korva::monthly;
    korva::host::state().reset();
    // The caller owns the connection, so the shared pointer gets a deleter that does nothing. With
    // the default one, dropping the last reference would delete an object that is still in use.
    korva::host::state().connection = ConnectionPtr(&conn, [](Connection*) {});
    korva::platform::clsLogin login;
    login.setAccountId(QStringLiteral("999"));
    login.setUserId(QStringLiteral("demo"));
    login.setLoginDate(opt.first);
    login.setConnectionString(conn.connectionString());
    // The state keeps the address of a local object, so login must outlive every call below that
    // may look at it.
    korva::host::state().login = &login;

    const QString year = QString::number(opt.first.year()), period = QString::number(opt.first.month());
    // At most 10,000 rows, and n below follows what was really found. The column order matters, as
    // the values are later fetched by position 0, 1 and 2.
    const Recordset rs =
        conn.query(QStringLiteral("SELECT cPsn_Num, cPsn_Name, vDepCode FROM hr_tm_MonthResult WHERE "
                                  "cYear = ? AND cMonth = ? ORDER BY cPsn_Num LIMIT 10000"),
                   {year, period});
    // Columns are counted from 1 and slot 0 stays unused. Each row below starts with an empty text
    // for the same reason, so that value 7 belongs to column 7, nLeaveHours.
    MonthColumns columns(10);
    columns[1] = {"cPsn_Num", "人员编号", 1, 0, false, true, {}};
    columns[2] = {"cPsn_Name", "人员姓名", 1, 0, false, true, {}};
    columns[3] = {"vDepCode", "部门编码", 9, 0, false, true, {}};
    columns[4] = {"cYear", "年度", 1, 0, false, true, {}};
    columns[5] = {"cMonth", "期间", 1, 0, false, true, {}};
    columns[6] = {"bcheck", "审核标志", 6, 0, false, true, {}};
    columns[7] = {"nLeaveHours", "请假时间", 4, 4, false, true, {}};
    columns[8] = {"nVacDays", "休假时间", 4, 4, false, true, {}};
    columns[9] = {"iLeaveTimes", "请假次数", 3, 0, false, true, {}};
    MonthRowEdit edit;
    edit.begin(conn, korva::monthly::MonthEditState::Modify, year, period);
    MonthSaveRequest req;
    req.from = opt.first;
    req.end = lastOf(opt.first);
    req.columns = columns;
    const int n = rs.RecordCount();
    for (int i = 0; i < n; ++i) {
        // The row number ties the two lists together: the request's row and the recorded change
        // must carry the same one.
        const int row = 11 + i;
        req.rows.push_back(
            {row,
             {QString(), rs.at(i, 0).toString(), rs.at(i, 1).toString(), rs.at(i, 2).toString(), year, period,
              QStringLiteral("未审核"), QString::number(1 + i % 7, 'f', 4), QString::number(i % 3, 'f', 4),
              QString::number(i % 5)}});
        edit.recordChanged(row);
    }
    // The clock starts only now, so building the request and marking its rows are not part of the
    // save time.
    QElapsedTimer t;
    t.start();
    const MonthSaveOutcome saved = SaveMonthRows(conn, edit, req);
    const double save = t.nsecsElapsed() / 1e9;
    if (!saved.saved)
        throw DbError(QStringLiteral("saving month rows: ") + saved.message);

    // Bare: chunks of 500 rows, every value bound, in one transaction.
    t.restart();
    {
        TransactionGuard tx(conn);
        const bool pg = conn.isPostgres();
        // PostgreSQL cannot infer the numeric types of bare parameters inside VALUES, so each is
        // cast there. SQLite takes the values with the types they were bound with.
        const QString one =
            pg ? QStringLiteral("(CAST(? AS varchar), CAST(? AS numeric), CAST(? AS numeric), "
                                "CAST(? AS integer))")
               : QStringLiteral("(?, ?, ?, ?)");
        // With 1,200 rows the chunks are 0-499, 500-999 and 1000-1199. A full chunk binds 500 * 4
        // + 2 = 2002 parameters.
        for (int first = 0; first < n; first += 500) {
            const int last = std::min(n, first + 500);
            QStringList values;
            QVariantList params;
            for (int i = first; i < last; ++i) {
                values << one;
                // The leave hours are one more than the page saved, so the update really changes
                // them: for i = 9 the page wrote 3 and this writes 4. The other two columns get
                // the same numbers again.
                params << rs.at(i, 0).toString() << 2.0 + i % 7 << double(i % 3) << (i % 5);
            }
            // Year and period go last because their placeholders follow the VALUES list in the
            // statement.
            params << year << period;
            conn.exec(QStringLiteral("UPDATE hr_tm_MonthResult SET nLeaveHours = v.column2, nVacDays = "
                                     "v.column3, iLeaveTimes = v.column4 "
                                     "FROM (VALUES %1) AS v WHERE hr_tm_MonthResult.cPsn_Num = v.column1 AND "
                                     "hr_tm_MonthResult.cYear = ? AND hr_tm_MonthResult.cMonth = ?")
                          .arg(values.join(QStringLiteral(", "))),
                      params);
        }
        tx.commit();
    }
    const double bare = t.nsecsElapsed() / 1e9;
    std::printf("  save of a modified page: %d rows in %.3f s; bare chunked update %.3f s; %.2fx\n",
                saved.written, save, bare, save / bare);

    SettlementRequest settle;
    settle.year = year;
    settle.period = period;
    settle.listHasRows = true;
    // The settlement covers the same persons as the saved page, and the list is filled before the
    // clock restarts.
    for (int i = 0; i < n; ++i)
        settle.selected.push_back({rs.at(i, 0).toString(), false});
    t.restart();
    const SettlementOutcome out = SettleOvertimeBalance(conn, settle);
    if (!out.written)
        throw DbError(QStringLiteral("settlement: ") + out.message);
    std::printf("  overtime settlement of %d selected persons: %d rows in %.3f s\n\n", n, out.rows,
                t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    korva::host::state().reset();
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
    // The company must exist before swipes can be added to it, and || stops at the first step that
    // fails, so error holds that step's message.
    if (!fillDemoAccount(conn, demo, &error) || !addDemoSwipes(conn, demo, demo.scheduleMonth, &error))
        throw DbError(QStringLiteral("demo company: ") + error);
    const ComputeScope scope = ComputeScope::everyone(opt.first, lastOf(opt.first));
    // Overtime is computed before the days, and the days are skipped when it fails.
    if (!hr_sp_tm_ComputeOverTime(conn, scope, &error) || !hr_sp_tm_DayCompute(conn, scope, &error))
        throw DbError(QStringLiteral("day computation: ") + error);
    vacuumAnalyze(conn);
    const int dayRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult")).toInt();
    std::printf("  made and computed in %.1f s: %d person-day rows\n", t.nsecsElapsed() / 1e9, dayRows);
    std::fflush(stdout);

    const QString everyone = personTable(conn);
    double bare = 0;
    // Both rounds use the same persons and period. The month rows left by round 0 are what turns
    // round 1 into updates.
    for (int round = 0; round < 2; ++round) {
        // What the demo generator freed goes back first, so the peak is the run's own.
        malloc_trim(0);
        resetPeak();
        // Read right after the reset, this is the level the run starts from, printed beside its
        // peak.
        const long before = peakKb();
        t.restart();
        const MonthAggregationResult r = aggregate(conn, opt, everyone);
        const double total = t.nsecsElapsed() / 1e9;
        std::printf(
            "  run %d (%s): %d inserted, %d updated, %d approved kept; procedure %.3f s (read %.2f, write "
            "%.2f), correspondences %.3f s, formulas %.3f s; total %.3f s; peak memory %ld MB (before %ld MB)\n",
            round + 1, round == 0 ? "inserts" : "updates", r.stats.inserted, r.stats.updated,
            r.stats.keptApproved, r.procedureSeconds, r.stats.readSeconds, r.stats.writeSeconds,
            r.correspondenceSeconds, r.formulaSeconds, total, peakKb() / 1024, before / 1024);
        std::fflush(stdout);
        // Measured once, after the first run's peak has been printed, so its own memory is not
        // counted there. The second run is divided by the same figure.
        if (round == 0)
            bare = bareCost(conn, opt, r.stats.persons);
        // A rerun over unchanged days should print the digest of the first run. A ratio of 1.50x
        // means the aggregation took half as long again as the bare cost.
        std::printf("  run %d / bare cost: %.2fx; longest time between progress reports %.0f ms; digest %s\n",
                    round + 1, total / bare, longestSilenceMs, qPrintable(monthDigest(conn, opt)));
    }

    // Taken from the month table itself, so this person already has a row and the aggregation
    // updates it.
    const QString someone =
        conn.scalar(QStringLiteral("SELECT min(cPsn_Num) FROM hr_tm_MonthResult")).toString();
    const QString one = personTable(conn, someone);
    t.restart();
    const MonthAggregationResult r = aggregate(conn, opt, one);
    std::printf("  one person: %d row updated in %.3f s\n", r.stats.updated, t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    // Kept last because it overwrites month values, which would alter the digests if it ran
    // earlier.
    editAndSettle(conn, opt);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf(
            "usage: korva-bench-month [--persons N] [--month YYYY-MM] [--pg CONNECTION] [--sqlite-only] "
            "[--pg-only]\n");
        return 0;
    }
    Options opt;
    opt.persons = int(countArg(args, "--persons", opt.persons));
    // The month needs two digits: "2026-03" becomes 2026-03-01, while "2026-3" gives an invalid
    // date and ends below with exit code 2.
    if (!argValue(args, "--month").isEmpty())
        opt.first = QDate::fromString(argValue(args, "--month") + "-01", Qt::ISODate);
    if (!opt.first.isValid() || opt.persons <= 0) {
        std::fprintf(stderr, "korva-bench-month: bad --persons or --month\n");
        return 2;
    }
    return onBothDatabases(args, "korva-bench-month",
                           [&](Connection& conn, const QString& label) { run(conn, label, opt); });
}
