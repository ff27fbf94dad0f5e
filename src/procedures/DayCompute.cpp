#include "procedures/DayCompute.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "procedures/DayEngine.h"
#include <QElapsedTimer>
#include <cmath>
#include <thread>

namespace korva::procedures {

using platform::BatchWriter;
using platform::Connection;
using platform::DbError;

namespace {

QVariant amount(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

const QStringList kOutColumns = {
    "pk",          "nWorkHours",  "nWorkHours1",    "nAbsentHour",    "iAbsentTimes",   "iEAbsentTimes",
    "iLAbsentTimes", "iNoCheckTimes", "iOneCheckTimes", "neabsentminute", "nlabsentminute", "p1startcard",
    "p1endcard",   "p2startcard", "p2endcard",      "p3startcard",    "p3endcard",      "p1Start",
    "p1End",       "p2Start",     "p2End",          "p3Start",        "p3End",          "nLeavetime",
    "nholidaytime", "nerrandtime", "nOvertimeToRestTime"};

QString outTableDdl() {
    return QStringLiteral(
        "pk INTEGER PRIMARY KEY, nWorkHours numeric(8,4), nWorkHours1 numeric(8,4), nAbsentHour numeric(8,4), "
        "iAbsentTimes integer, iEAbsentTimes integer, iLAbsentTimes integer, iNoCheckTimes integer, "
        "iOneCheckTimes integer, neabsentminute numeric(8,0), nlabsentminute numeric(8,0), "
        "p1startcard timestamp(0), p1endcard timestamp(0), p2startcard timestamp(0), p2endcard timestamp(0), "
        "p3startcard timestamp(0), p3endcard timestamp(0), p1Start timestamp(0), p1End timestamp(0), "
        "p2Start timestamp(0), p2End timestamp(0), p3Start timestamp(0), p3End timestamp(0), "
        "nLeavetime numeric(8,4), nholidaytime numeric(8,4), nerrandtime numeric(8,4), "
        "nOvertimeToRestTime numeric(8,4)");
}

// Computes every person, in parallel where there are enough of them; the output keeps the
// order of the persons, so it never depends on the number of threads.
std::vector<DayOut> computeAll(const ComputeInputs& in) {
    const size_t n = in.persons.size();
    // Each person's rows land in their own slots of one vector made once: no regrowing.
    std::vector<size_t> offset(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        size_t rows = 0;
        for (const DayIn& d : in.persons[i].days)
            rows += d.compute;
        offset[i + 1] = offset[i] + rows;
    }
    std::vector<DayOut> out(offset[n]);
    unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (n < 256)
        threads = 1;
    auto work = [&](unsigned t) {
        std::vector<DayOut> mine;
        const size_t begin = n * t / threads, end = n * (t + 1) / threads;
        for (size_t i = begin; i < end; ++i) {
            mine.clear();
            computePerson(in.persons[i], in.settings, mine);
            std::move(mine.begin(), mine.end(), out.begin() + static_cast<std::ptrdiff_t>(offset[i]));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& th : pool)
        th.join();
    return out;
}

void writeResults(Connection& conn, const std::vector<DayOut>& rows, const QStringList& sumColumns) {
    const QString table = conn.uniqueTempName(QStringLiteral("korva_dayout_"));
    QString ddl = outTableDdl();
    QStringList columns = kOutColumns;
    for (int i = 0; i < sumColumns.size(); ++i) {
        ddl += QStringLiteral(", s%1 numeric(12,4)").arg(i);
        columns << QStringLiteral("s%1").arg(i);
    }
    conn.exec(conn.dialect().createTempTable(table, ddl));
    {
        BatchWriter w(conn, table, columns);
        for (const DayOut& r : rows) {
            QVariantList v;
            v.reserve(kOutColumns.size());
            v << r.key << amount(r.workHours) << amount(r.workHours1) << amount(r.absentHour) << r.absentTimes
              << r.earlyTimes << r.lateTimes << r.noCheckTimes << r.oneCheckTimes << r.earlyMinutes
              << r.lateMinutes;
            for (size_t k = 0; k < 3; ++k)
                v << bindInstant(r.startCard[k]) << bindInstant(r.endCard[k]);
            for (size_t k = 0; k < 3; ++k)
                v << bindInstant(r.periodStart[k]) << bindInstant(r.periodEnd[k]);
            for (double b : r.business)
                v << amount(b);
            for (int i = 0; i < sumColumns.size(); ++i)
                v << amount(static_cast<size_t>(i) < r.sums.size() ? r.sums[static_cast<size_t>(i)] : 0.0);
            w.add(v);
        }
        w.finish();
    }
    if (qEnvironmentVariableIsSet("KORVA_COMPUTE_TRACE"))
        qInfo("korva-compute: result rows staged");
    if (conn.isPostgres())
        conn.exec(QStringLiteral("ANALYZE %1").arg(table)); // the join plan needs its row count
    // Only rows whose values change are written: a rerun over unchanged swipes and schedules
    // rewrites nothing (on PostgreSQL every rewritten row costs its index entries and log).
    QStringList sets, changed;
    auto plain = [&](const QString& column, const QString& source) {
        sets << QStringLiteral("%1 = t.%2").arg(column, source);
        changed << QStringLiteral("hr_tm_DayResult.%1 IS DISTINCT FROM t.%2").arg(column, source);
    };
    for (const QString& c : kOutColumns.mid(1, 16))
        plain(c, c);
    // The planned instants are the schedule's: filled only where scheduling left them empty.
    for (const QString& c : kOutColumns.mid(17, 6)) {
        sets << QStringLiteral("%1 = COALESCE(hr_tm_DayResult.%1, t.%1)").arg(c);
        changed << QStringLiteral("(hr_tm_DayResult.%1 IS NULL AND t.%1 IS NOT NULL)").arg(c);
    }
    for (const QString& c : kOutColumns.mid(23))
        plain(c, c);
    // Summary columns: names from the item dictionary, checked against the table.
    for (int i = 0; i < sumColumns.size(); ++i)
        plain(sumColumns.at(i), QStringLiteral("s%1").arg(i));
    conn.exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 FROM %2 t WHERE hr_tm_DayResult.pk_hr_tm_DayResult = t.pk "
                             "AND (%3)")
                  .arg(sets.join(QStringLiteral(", ")), table, changed.join(QStringLiteral(" OR "))));
    if (qEnvironmentVariableIsSet("KORVA_COMPUTE_TRACE"))
        qInfo("korva-compute: day rows updated");
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
}

} // namespace

bool hr_sp_tm_DayCompute(Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats) {
    return runComputation(conn, scope, error, stats, [&](ComputeStats& st) {
        QElapsedTimer clock;
        clock.start();
        ComputeInputs in;
        {
            ScopeTable persons(conn, scope);
            if (!persons.empty())
                loadDayInputs(conn, scope, persons, in);
        }
        st.rowsRead = in.dayRows;
        st.swipesRead = in.swipeRows;
        st.readSeconds = clock.nsecsElapsed() / 1e9;
        clock.restart();
        const std::vector<DayOut> rows = computeAll(in);
        st.computeSeconds = clock.nsecsElapsed() / 1e9;
        clock.restart();
        if (!rows.empty())
            writeResults(conn, rows, in.sumColumns);
        st.rowsWritten = static_cast<int>(rows.size());
        st.writeSeconds = clock.nsecsElapsed() / 1e9;
    });
}

} // namespace korva::procedures
