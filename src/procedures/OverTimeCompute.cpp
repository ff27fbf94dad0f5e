#include "procedures/OverTimeCompute.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "timeclock/RawSwipe.h"
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace korva::procedures {

using platform::BatchWriter;
using platform::bindDate;
using platform::Connection;
using platform::DbError;

namespace {

double roundedHours(double hours, const OvertimeRounding& r) {
    hours = std::max(0.0, hours);
    if (r.useMinimum && r.minimumMinutes > 0) {
        // Whole minutes first, so that a value a rounding error short of a multiple stays on it.
        const double minutes = std::round(hours * 60.0 * 1000.0) / 1000.0;
        const double steps = minutes / r.minimumMinutes;
        const double whole = r.method == 1 ? std::ceil(steps - 1e-9) : std::floor(steps + 1e-9);
        hours = whole * r.minimumMinutes / 60.0;
    }
    return std::round(hours * 10000.0) / 10000.0;
}

// Whole minutes from a to b (a swipe at 08:10:59 is ten minutes after 08:00).
qint64 minutesBetween(Instant a, Instant b) {
    return (b - a) / 60;
}

struct Record {
    qint64 id = 0;
    int person = 0;
    OvertimeIn in;
};

} // namespace

OvertimeOut computeOvertime(const OvertimeIn& in, const std::vector<Instant>& swipes, const OvertimeRounding& r) {
    OvertimeOut out;
    auto lo = std::lower_bound(swipes.begin(), swipes.end(), in.windowBegin);
    auto hi = std::upper_bound(lo, swipes.end(), in.windowEnd);
    const auto count = hi - lo;
    if (count > 0) {
        out.firstCard = *lo;
        out.lastCard = *(hi - 1);
    }
    if (in.computeType < 3 || in.computeType > 5)
        return out;
    out.setsHours = true;
    const double span = count >= 2 ? static_cast<double>(minutesBetween(out.firstCard, out.lastCard)) / 60.0 : 0.0;
    double hours = 0;
    switch (in.computeType) {
    case 3:
        if (count == 0) {
            hours = in.manHours - in.absent0;
        } else if (count == 1) {
            hours = in.manHours - in.absent1;
        } else {
            hours = in.manHours;
            const qint64 late = out.firstCard > in.on ? minutesBetween(in.on, out.firstCard) : 0;
            const qint64 early = out.lastCard < in.off ? minutesBetween(out.lastCard, in.off) : 0;
            if (late > in.maxDelay)
                hours -= late / 60.0;
            if (early > in.maxLeave)
                hours -= early / 60.0;
        }
        hours -= in.restHours;
        break;
    case 4:
        hours = count >= 2 ? span - in.restHours : 0;
        break;
    case 5:
        hours = std::min(count >= 2 ? span - in.restHours : 0, in.manHours);
        break;
    }
    out.hours = roundedHours(hours, r);
    return out;
}

bool hr_sp_tm_ComputeOverTime(Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats) {
    return runComputation(conn, scope, error, stats, [&](ComputeStats& st) {
        forEachChunk(conn, scope, [&](const ComputeScope& part) {
            QElapsedTimer clock;
            clock.start();
            ScopeTable persons(conn, part);
            if (persons.empty())
                return;

            const SealedDates sealed = loadSealedDates(conn);
            const OvertimeExcursion excursion = loadExcursion(conn);
            OvertimeRounding rounding;
            forEachRow(conn, QStringLiteral("SELECT bUseMinValue, nMinValue, iMethod FROM hr_tm_timeunit WHERE iCode = 4"),
                       {}, [&](const QSqlQuery& q) {
                           rounding.useMinimum = q.value(0).toInt() == 1;
                           rounding.minimumMinutes = static_cast<int>(std::lround(q.value(1).toDouble()));
                           rounding.method = q.value(2).toInt();
                       });

            std::vector<Record> records;
            std::vector<QString> codes;
            QHash<QString, int> index;
            forEachRow(
                conn,
                QStringLiteral("SELECT o.uRecordID, o.cPsn_Num, CAST(o.dJbDate AS varchar(10)) AS jb, o.iComputeType, "
                               "o.nManHours, o.dDutyTime, o.bOverDate, o.dOffTime, o.bOverDate2, o.dBeginTime, o.dEndTime, "
                               "o.nRestTime, o.nMaxDelay, o.nMaxLeave, o.nAbsent0, o.nAbsent1 "
                               "FROM %1 WHERE %2%3o.dJbDate BETWEEN ? AND ? "
                               "AND o.iComputeType BETWEEN 2 AND 5")
                    .arg(persons.from(QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("o")),
                         persons.where(QStringLiteral("o")), persons.attending(QStringLiteral("o"))),
                {bindDate(part.from), bindDate(part.to)}, [&](const QSqlQuery& q) {
                    const QDate date = platform::dateFromDb(q.value(2));
                    if (!date.isValid() || sealed.contains(date))
                        return;
                    const OvertimeTimes t = overtimeTimes(date, q.value(5), q.value(6), q.value(7), q.value(8),
                                                          q.value(9), q.value(10), excursion);
                    if (!t.valid)
                        return;
                    Record r;
                    r.id = q.value(0).toLongLong();
                    const QString code = q.value(1).toString();
                    auto it = index.constFind(code);
                    if (it == index.constEnd()) {
                        r.person = static_cast<int>(codes.size());
                        index.insert(code, r.person);
                        codes.push_back(code);
                    } else {
                        r.person = *it;
                    }
                    r.in.computeType = q.value(3).toInt();
                    r.in.manHours = q.value(4).toDouble();
                    r.in.on = t.on;
                    r.in.off = t.off;
                    r.in.windowBegin = t.windowBegin;
                    r.in.windowEnd = t.windowEnd;
                    r.in.restHours = q.value(11).toDouble();
                    r.in.maxDelay = q.value(12).toDouble();
                    r.in.maxLeave = q.value(13).toDouble();
                    r.in.absent0 = q.value(14).toDouble();
                    r.in.absent1 = q.value(15).toDouble();
                    records.push_back(r);
                });
            st.rowsRead += static_cast<int>(records.size());

            // The swipes of the card windows only, through a work table of the windows.
            std::vector<std::vector<Instant>> swipes(codes.size());
            if (!records.empty()) {
                const QString windows = conn.uniqueTempName(QStringLiteral("korva_otwin_"));
                conn.exec(conn.dialect().createTempTable(
                    windows, QStringLiteral("cPsn_Num varchar(20), wb timestamp(0), we timestamp(0)")));
                {
                    BatchWriter w(conn, windows, {QStringLiteral("cPsn_Num"), QStringLiteral("wb"), QStringLiteral("we")});
                    for (const Record& r : records)
                        w.add({codes[static_cast<size_t>(r.person)], bindInstant(r.in.windowBegin),
                               bindInstant(r.in.windowEnd)});
                    w.finish();
                }
                // PostgreSQL would merge the windows with every swipe of the chunk's person range (a
                // month of them, nearly all thrown away): each window is looked up by the person and
                // time index instead, the subquery kept apart so that it stays a lookup.
                const QString sql =
                    conn.isPostgres()
                        ? QStringLiteral("SELECT DISTINCT w.cPsn_Num, CAST(o.dDateTime AS varchar(19)) AS dt FROM %1 w "
                                         "CROSS JOIN LATERAL (SELECT s.dDateTime FROM hr_tm_OriCardData s "
                                         "WHERE s.cPsn_Num = w.cPsn_Num AND s.dDateTime >= w.wb AND s.dDateTime <= w.we "
                                         "AND s.iFlag NOT IN (?, ?) OFFSET 0) o")
                        : QStringLiteral("SELECT DISTINCT o.cPsn_Num, CAST(o.dDateTime AS varchar(19)) AS dt FROM %1 w "
                                         "JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num AND o.dDateTime >= w.wb "
                                         "AND o.dDateTime <= w.we WHERE o.cPsn_Num BETWEEN (SELECT min(cPsn_Num) FROM %1) "
                                         "AND (SELECT max(cPsn_Num) FROM %1) AND o.iFlag NOT IN (?, ?)");
                forEachRow(conn, sql.arg(windows),
                           {int(timeclock::SwipeConsumed), int(timeclock::SwipeVoided)}, [&](const QSqlQuery& q) {
                               auto it = index.constFind(q.value(0).toString());
                               const Instant t = instantFromDb(q.value(1));
                               if (it != index.constEnd() && t != kNoInstant) {
                                   swipes[static_cast<size_t>(*it)].push_back(t);
                                   ++st.swipesRead;
                               }
                           });
                conn.exec(QStringLiteral("DROP TABLE %1").arg(windows));
                for (auto& s : swipes)
                    std::sort(s.begin(), s.end());
            }
            st.readSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();

            std::vector<OvertimeOut> outs;
            outs.reserve(records.size());
            for (const Record& r : records)
                outs.push_back(computeOvertime(r.in, swipes[static_cast<size_t>(r.person)], rounding));
            st.computeSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();

            if (!records.empty()) {
                const QString out = conn.uniqueTempName(QStringLiteral("korva_otout_"));
                conn.exec(conn.dialect().createTempTable(
                    out, QStringLiteral("id INTEGER PRIMARY KEY, sets smallint, h numeric(10,4), c1 timestamp(0), "
                                        "c2 timestamp(0)")));
                {
                    BatchWriter w(conn, out,
                                  {QStringLiteral("id"), QStringLiteral("sets"), QStringLiteral("h"), QStringLiteral("c1"),
                                   QStringLiteral("c2")});
                    for (size_t i = 0; i < records.size(); ++i)
                        w.add({records[i].id, outs[i].setsHours ? 1 : 0, outs[i].hours, bindInstant(outs[i].firstCard),
                               bindInstant(outs[i].lastCard)});
                    w.finish();
                }
                // The chunk's records by their keys (SQLite), or by the person index (the persons
                // and dates they were read by): never the whole table once a chunk.
                conn.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET nOverTimeHours = CASE WHEN t.sets = 1 THEN t.h "
                                         "ELSE hr_tm_OverTimeResult.nOverTimeHours END, dOvStartCard = t.c1, "
                                         "dOvEndCard = t.c2 FROM %1 t WHERE hr_tm_OverTimeResult.uRecordID IN (SELECT id FROM %1) AND "
                                         "%2hr_tm_OverTimeResult.dJbDate BETWEEN ? AND ? "
                                         "AND hr_tm_OverTimeResult.uRecordID = t.id AND "
                                         "((t.sets = 1 AND hr_tm_OverTimeResult.nOverTimeHours IS DISTINCT FROM t.h) OR "
                                         "hr_tm_OverTimeResult.dOvStartCard IS DISTINCT FROM t.c1 OR "
                                         "hr_tm_OverTimeResult.dOvEndCard IS DISTINCT FROM t.c2)")
                              .arg(out, persons.range(QStringLiteral("hr_tm_OverTimeResult"))),
                          {bindDate(part.from), bindDate(part.to)});
                conn.exec(QStringLiteral("DROP TABLE %1").arg(out));
            }
            st.rowsWritten += static_cast<int>(records.size());
            st.writeSeconds += clock.nsecsElapsed() / 1e9;
        });
    });
}

} // namespace korva::procedures
