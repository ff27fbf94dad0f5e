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
using platform::TransactionGuard;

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
    unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (n < 256)
        threads = 1;
    std::vector<std::vector<DayOut>> parts(threads);
    auto work = [&](unsigned t) {
        const size_t begin = n * t / threads, end = n * (t + 1) / threads;
        for (size_t i = begin; i < end; ++i)
            computePerson(in.persons[i], in.settings, parts[t]);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& th : pool)
        th.join();
    std::vector<DayOut> out;
    size_t total = 0;
    for (const auto& p : parts)
        total += p.size();
    out.reserve(total);
    for (auto& p : parts)
        out.insert(out.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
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
    QStringList sets;
    for (const QString& c : kOutColumns.mid(1, 16))
        sets << QStringLiteral("%1 = t.%1").arg(c);
    // The planned instants are the schedule's: filled only where scheduling left them empty.
    for (const QString& c : kOutColumns.mid(17, 6))
        sets << QStringLiteral("%1 = COALESCE(hr_tm_DayResult.%1, t.%1)").arg(c);
    for (const QString& c : kOutColumns.mid(23))
        sets << QStringLiteral("%1 = t.%1").arg(c);
    // Summary columns: names from the item dictionary, checked against the table.
    for (int i = 0; i < sumColumns.size(); ++i)
        sets << QStringLiteral("%1 = t.s%2").arg(sumColumns.at(i)).arg(i);
    conn.exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 FROM %2 t WHERE hr_tm_DayResult.pk_hr_tm_DayResult = t.pk")
                  .arg(sets.join(QStringLiteral(", ")), table));
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
}

} // namespace

bool hr_sp_tm_DayCompute(Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats) {
    ComputeStats local;
    ComputeStats& st = stats ? *stats : local;
    st = {};
    if (!scope.from.isValid() || !scope.to.isValid() || scope.from > scope.to) {
        if (error)
            *error = QStringLiteral("the date range is not valid");
        return false;
    }
    try {
        LargeCache cache(conn);
        TransactionGuard tx(conn);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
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
        if (!tx.commit())
            throw DbError(QStringLiteral("the day results could not be committed"));
        st.writeSeconds = clock.nsecsElapsed() / 1e9;
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

} // namespace korva::procedures
