/*
 * Recomputes the hours and the first and last swipes of overtime records, one chunk of persons at
 * a time. A chunk passes through three timed stages: its records are read and turned into card
 * windows, the swipes of those windows are gathered per person, and computeOvertime works on the
 * two in memory before one UPDATE stores the results. Records point to their person by a number
 * that is the position in both codes and swipes, and the results lie in the order of the records,
 * so these lists must stay in step. PostgreSQL gets windows and results as array parameters, other
 * databases through temporary tables.
 */
#include "procedures/OverTimeCompute.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "timeclock/RawSwipe.h"
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korva::procedures {

using platform::BatchWriter;
using platform::bindDate;
using platform::Connection;
using platform::DbError;

namespace {

// Negative hours become 0, then the minimum unit applies, then four decimals. With a unit of 30
// minutes, 1.75 hours are 105 minutes or 3.5 steps: method 1 gives 4 steps (2.0 hours), another
// method 3 steps (1.5 hours).
double roundedHours(double hours, const OvertimeRounding& r) {
    hours = std::max(0.0, hours);
    if (r.useMinimum && r.minimumMinutes > 0) {
        // Whole minutes first, so that a value a rounding error short of a multiple stays on it.
        const double minutes = std::round(hours * 60.0 * 1000.0) / 1000.0;
        const double steps = minutes / r.minimumMinutes;
        // The 1e-9 absorbs division error: a quotient a hair above 3 is not raised to 4, and one a
        // hair below 3 does not fall to 2.
        const double whole = r.method == 1 ? std::ceil(steps - 1e-9) : std::floor(steps + 1e-9);
        hours = whole * r.minimumMinutes / 60.0;
    }
    // Four decimals match the numeric(10,4) the hours are written through, so an unchanged value
    // compares equal there.
    return std::round(hours * 10000.0) / 10000.0;
}

// Whole minutes from a to b (a swipe at 08:10:59 is ten minutes after 08:00).
qint64 minutesBetween(Instant a, Instant b) {
    // Instants count seconds, so the division drops the started minute. The callers pass the
    // earlier instant first.
    return (b - a) / 60;
}

// A date as the database gives it in text: the stored form at once, anything else the long way.
QDate dateOfText(std::string_view t) {
    // Gives -1 for a character that is no digit, which sends the whole text to the general parser
    // below.
    const auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -1; };
    if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
        int v[8];
        const size_t at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
        bool digits = true;
        for (int i = 0; i < 8; ++i)
            digits = digits && (v[i] = digit(at[i])) >= 0;
        // A well-formed text naming no real day, such as 2023-02-30, gives an invalid QDate here,
        // and the caller skips the row.
        if (digits)
            return QDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
    }
    return platform::dateFromDb(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
}

// The callers check for exactly eight bytes first. The cast to unsigned char keeps a byte of 0x80
// or more from being sign-extended over the bytes already gathered.
qint64 bigEndian64(std::string_view v) {
    quint64 n = 0;
    for (char c : v)
        n = n << 8 | static_cast<unsigned char>(c);
    return static_cast<qint64>(n);
}

// A timestamp in PostgreSQL's binary form: microseconds from 2000-01-01 00:00:00.
Instant instantOfBinary(qint64 micro) {
    // 2451545 is the Julian day number of 2000-01-01, so the sum is in the same seconds as the
    // other instants.
    constexpr Instant k2000 = 2451545LL * kSecondsPerDay;
    // C++ division truncates toward zero, so times before 2000 with a fraction need one second
    // less: -1 microsecond gives 0 - 1, the last second of 1999, and not midnight.
    return k2000 + micro / 1000000 - (micro % 1000000 < 0 ? 1 : 0);
}

// is_transparent, together with std::equal_to<>, lets the index be searched with a string_view,
// without building a std::string for each row.
struct CodeHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Record {
    qint64 id = 0;
    // Position in the chunk's codes and swipes, no database key; it means nothing outside its
    // chunk.
    int person = 0;
    OvertimeIn in;
};

} // namespace

// Finds the window's swipes by binary search, which is why they must be ascending, and derives the
// hours from their number and their first and last times. Swipes between those two play no part.
OvertimeOut computeOvertime(const OvertimeIn& in, const std::vector<Instant>& swipes, const OvertimeRounding& r) {
    OvertimeOut out;
    // The first swipe not before the window's begin and the first one after its end: swipes
    // exactly on either end count. A window that ends before it begins yields none.
    auto lo = std::lower_bound(swipes.begin(), swipes.end(), in.windowBegin);
    auto hi = std::upper_bound(lo, swipes.end(), in.windowEnd);
    const auto count = hi - lo;
    if (count > 0) {
        // A single swipe becomes both the first and the last card; without one both stay
        // kNoInstant.
        out.firstCard = *lo;
        out.lastCard = *(hi - 1);
    }
    // Other types get their cards but leave setsHours false, which makes the UPDATE keep the
    // stored hours.
    if (in.computeType < 3 || in.computeType > 5)
        return out;
    out.setsHours = true;
    const double span = count >= 2 ? static_cast<double>(minutesBetween(out.firstCard, out.lastCard)) / 60.0 : 0.0;
    double hours = 0;
    switch (in.computeType) {
    // Starts from the planned hours and takes deductions off: absent0 without a swipe, absent1
    // with one, lateness and early leaving with two or more.
    case 3:
        if (count == 0) {
            hours = in.manHours - in.absent0;
        } else if (count == 1) {
            hours = in.manHours - in.absent1;
        } else {
            hours = in.manHours;
            // Beyond the tolerance the whole lateness is deducted, not just the excess. With on at
            // 08:00 and maxDelay 10, a first swipe at 08:10:59 is 10 minutes late and costs
            // nothing; at 08:11:00 it costs 11 minutes.
            const qint64 late = out.firstCard > in.on ? minutesBetween(in.on, out.firstCard) : 0;
            const qint64 early = out.lastCard < in.off ? minutesBetween(out.lastCard, in.off) : 0;
            if (late > in.maxDelay)
                hours -= late / 60.0;
            if (early > in.maxLeave)
                hours -= early / 60.0;
        }
        // The rest comes off however many swipes there were, so the result can be negative here.
        hours -= in.restHours;
        break;
    case 4:
        // One swipe measures no time, so fewer than two give 0 hours.
        hours = count >= 2 ? span - in.restHours : 0;
        break;
    case 5:
        // As type 4, but capped at the planned hours: a span of 4.5 with 0.5 rest and 3.5 planned
        // gives 3.5.
        hours = std::min(count >= 2 ? span - in.restHours : 0, in.manHours);
        break;
    }
    // Deductions larger than the hours end as 0 here, for example 2 planned hours less an absent0
    // of 3.
    out.hours = roundedHours(hours, r);
    return out;
}

bool hr_sp_tm_ComputeOverTime(Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats) {
    return runComputation(conn, scope, error, stats, [&](ComputeStats& st) {
        // The settings are the same for every chunk of the one transaction: read once.
        std::optional<SealedDates> sealed;
        // Both stay outside the chunk callback because they are filled once and used by the later
        // chunks too.
        OvertimeExcursion excursion;
        OvertimeRounding rounding;
        forEachChunk(conn, scope, [&](const ComputeScope& part) {
            QElapsedTimer clock;
            clock.start();
            ScopeTable persons(conn, part);
            if (persons.empty())
                return;

            // An engaged sealed stands for all three settings being loaded, so they must be read
            // together. This waits for the first chunk that has persons.
            if (!sealed) {
                sealed = loadSealedDates(conn);
                excursion = loadExcursion(conn);
                // Without a row for iCode 4 the defaults stay and no minimum unit applies.
                forEachRow(conn,
                           QStringLiteral("SELECT bUseMinValue, nMinValue, iMethod FROM hr_tm_timeunit WHERE iCode = 4"),
                           {}, [&](const QSqlQuery& q) {
                               rounding.useMinimum = q.value(0).toInt() == 1;
                               // The unit is kept in whole minutes; a value that rounds to 0
                               // switches the minimum off in roundedHours.
                               rounding.minimumMinutes = static_cast<int>(std::lround(q.value(1).toDouble()));
                               rounding.method = q.value(2).toInt();
                           });
            }

            std::vector<Record> records;
            std::vector<QString> codes;
            // From a person's code to its number, so that several records of one person share one
            // list of swipes.
            std::unordered_map<std::string, int, CodeHash, std::equal_to<>> index;
            // The values as the database sends them, no QVariant made of each: a chunk is thousands of rows.
            const QString recSql =
                QStringLiteral(
                    "SELECT o.uRecordID, o.cPsn_Num, CAST(o.dJbDate AS varchar(10)) AS jb, o.iComputeType, "
                    "o.nManHours, o.dDutyTime, o.bOverDate, o.dOffTime, o.bOverDate2, o.dBeginTime, "
                    "o.dEndTime, o.nRestTime, o.nMaxDelay, o.nMaxLeave, o.nAbsent0, o.nAbsent1 "
                    "FROM %1 WHERE %2%3o.dJbDate BETWEEN ? AND ? "
                    "AND o.iComputeType BETWEEN 2 AND 5")
                    .arg(persons.from(QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("o")),
                         persons.where(QStringLiteral("o")), persons.attending(QStringLiteral("o")));
            // Values are taken by their position in the SELECT list, so a column added or moved
            // there shifts the numbers below. Type 2 is read as well, for its cards.
            forEachRowValues(conn, recSql, {bindDate(part.from), bindDate(part.to)}, [&](const RowValues& q) {
                const QDate date = dateOfText(q.text(2));
                // A row skipped here or below never enters records, so nothing is computed or
                // written for it; this is how sealed dates keep their values.
                if (!date.isValid() || sealed->contains(date))
                    return;
                // Seconds of the day, with -1 for a missing time.
                const auto time = [&](int c) { return q.isNull(c) ? -1 : secondsOfDayUtf8(q.text(c)); };
                const OvertimeTimes t = overtimeTimes(date, time(5), int(q.integer(6)), time(7),
                                                      int(q.integer(8)), time(9), time(10), excursion);
                if (!t.valid)
                    return;
                Record r;
                r.id = q.integer(0);
                const std::string_view code = q.text(1);
                auto it = index.find(code);
                if (it == index.end()) {
                    // The size before the push is the position the code is about to take.
                    r.person = static_cast<int>(codes.size());
                    index.emplace(std::string(code), r.person);
                    codes.push_back(
                        q.isNull(1) ? QString()
                                    : QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
                } else {
                    r.person = it->second;
                }
                r.in.computeType = int(q.integer(3));
                r.in.manHours = q.real(4);
                r.in.on = t.on;
                r.in.off = t.off;
                r.in.windowBegin = t.windowBegin;
                r.in.windowEnd = t.windowEnd;
                r.in.restHours = q.real(11);
                r.in.maxDelay = q.real(12);
                r.in.maxLeave = q.real(13);
                r.in.absent0 = q.real(14);
                r.in.absent1 = q.real(15);
                records.push_back(r);
            });
            // Counts the records kept, not the rows the skips above passed over.
            st.rowsRead += static_cast<int>(records.size());

            // The swipes of the card windows only.
            std::vector<std::vector<Instant>> swipes(codes.size());
            // Consumed and voided swipes are left out in both branches. A row whose iFlag is NULL
            // is left out too, since NOT IN is not true for NULL.
            const QVariantList flags{int(timeclock::SwipeConsumed), int(timeclock::SwipeVoided)};
            if (!records.empty() && conn.isPostgres()) {
                // The windows go as arrays, numbered: no work table to make, fill and drop. A join
                // would merge them with every swipe of the chunk's persons (a month of them, nearly
                // all thrown away): each window is looked up by the person and time index instead, the
                // subquery kept apart so that it stays a lookup.
                QVariantList c, wb, we;
                c.reserve(static_cast<qsizetype>(records.size()));
                wb.reserve(c.capacity());
                we.reserve(c.capacity());
                // The three arrays are filled in the order of records: the server numbers the
                // windows by position, and that number leads back to the record.
                for (const Record& r : records) {
                    c.push_back(codes[static_cast<size_t>(r.person)]);
                    wb.push_back(bindInstant(r.in.windowBegin));
                    we.push_back(bindInstant(r.in.windowEnd));
                }
                // OFFSET 0 is what keeps PostgreSQL from merging the subquery into the outer join.
                // The %1 takes the time column, raw for the binary read and cast to text for the
                // other.
                const QString sql = QStringLiteral(
                    "SELECT w.n, %1 AS dt FROM unnest(CAST(? AS varchar[]), CAST(? AS timestamp(0)[]), "
                    "CAST(? AS timestamp(0)[])) WITH ORDINALITY AS w(c, wb, we, n) "
                    "CROSS JOIN LATERAL (SELECT s.dDateTime FROM hr_tm_OriCardData s "
                    "WHERE s.cPsn_Num = w.c AND s.dDateTime >= w.wb AND s.dDateTime <= w.we "
                    "AND s.iFlag NOT IN (CAST(? AS smallint), CAST(? AS smallint)) OFFSET 0) o");
                const QVariantList params{BatchWriter::arrayLiteral(c), BatchWriter::arrayLiteral(wb),
                                          BatchWriter::arrayLiteral(we), flags[0], flags[1]};
                // Ordinality counts from 1, so window 1 belongs to records[0]. The range check
                // protects the index.
                const auto add = [&](qint64 n, Instant t) {
                    if (n >= 1 && n <= static_cast<qint64>(records.size()) && t != kNoInstant)
                        swipes[static_cast<size_t>(records[static_cast<size_t>(n - 1)].person)].push_back(t);
                };
                // The times in the server's binary form where it sends them: none made into text, none parsed.
                if (!forEachBinaryRow(conn, sql.arg(QStringLiteral("o.dDateTime")), params, [&](const RowValues& q) {
                        const std::string_view n = q.text(0), t = q.text(1);
                        // Both values are 64-bit integers on the wire; one of another length is
                        // passed over.
                        if (n.size() == 8 && t.size() == 8)
                            add(bigEndian64(n), instantOfBinary(bigEndian64(t)));
                    }))
                    forEachRowValues(conn, sql.arg(QStringLiteral("CAST(o.dDateTime AS varchar(19))")), params,
                                     [&](const RowValues& q) {
                                         // The text form, used when forEachBinaryRow returns
                                         // false; both ways feed the same add.
                                         add(q.integer(0), q.isNull(1) ? kNoInstant : instantFromUtf8(q.text(1)));
                                     });
            } else if (!records.empty()) {
                // Here the swipes come back with the person's code instead of a window number, and
                // index turns it into the person's position.
                const QString windows = conn.uniqueTempName(QStringLiteral("korva_otwin_"));
                conn.exec(conn.dialect().createTempTable(
                    windows, QStringLiteral("cPsn_Num varchar(20), wb timestamp(0), we timestamp(0)")));
                {
                    BatchWriter w(conn, windows, {QStringLiteral("cPsn_Num"), QStringLiteral("wb"), QStringLiteral("we")});
                    for (const Record& r : records)
                        w.add({codes[static_cast<size_t>(r.person)], bindInstant(r.in.windowBegin),
                               bindInstant(r.in.windowEnd)});
                    // The windows must be completely written before the join below reads them.
                    w.finish();
                }
                // The BETWEEN on the lowest and highest code changes no result, as the join
                // already demands equal codes; it narrows the range of persons to look at.
                forEachRowValues(conn,
                                 QStringLiteral("SELECT o.cPsn_Num, o.dDateTime AS dt FROM %1 w "
                                                "JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num AND o.dDateTime >= w.wb "
                                                "AND o.dDateTime <= w.we WHERE o.cPsn_Num BETWEEN (SELECT min(cPsn_Num) FROM %1) "
                                                "AND (SELECT max(cPsn_Num) FROM %1) AND o.iFlag NOT IN (?, ?)")
                                     .arg(windows),
                                 flags, [&](const RowValues& q) {
                                     auto it = index.find(q.text(0));
                                     const Instant t = q.isNull(1) ? kNoInstant : instantFromUtf8(q.text(1));
                                     if (it != index.end() && t != kNoInstant)
                                         swipes[static_cast<size_t>(it->second)].push_back(t);
                                 });
                conn.exec(QStringLiteral("DROP TABLE %1").arg(windows));
            }
            // A swipe in two windows comes twice: the duplicates go once sorted, cheaper here than on the server.
            for (auto& s : swipes) {
                // The swipes of several windows were appended one after another, so the list is in
                // time order only after this. computeOvertime's binary search depends on it.
                std::sort(s.begin(), s.end());
                dropRepeatedTaps(s);
                st.swipesRead += static_cast<int>(s.size());
            }
            st.readSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();

            std::vector<OvertimeOut> outs;
            outs.reserve(records.size());
            // A person's list holds the swipes of all of that person's windows; computeOvertime
            // cuts out the record's own. outs[i] belongs to records[i].
            for (const Record& r : records)
                outs.push_back(computeOvertime(r.in, swipes[static_cast<size_t>(r.person)], rounding));
            st.computeSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();

            // Limits the UPDATE to rows that would change. IS DISTINCT FROM treats NULL as a
            // value: NULL against NULL is no change, NULL against 0 is one. Hours count as a
            // difference just where they are to be set.
            const QString changed = QStringLiteral(
                "hr_tm_OverTimeResult.uRecordID = t.id AND "
                "((t.sets = 1 AND hr_tm_OverTimeResult.nOverTimeHours IS DISTINCT FROM t.h) OR "
                "hr_tm_OverTimeResult.dOvStartCard IS DISTINCT FROM t.c1 OR "
                "hr_tm_OverTimeResult.dOvEndCard IS DISTINCT FROM t.c2)");
            // Both branches append their own source, which must be called t and offer id, sets, h,
            // c1 and c2.
            const QString set = QStringLiteral(
                "UPDATE hr_tm_OverTimeResult SET nOverTimeHours = CASE WHEN t.sets = 1 THEN t.h "
                "ELSE hr_tm_OverTimeResult.nOverTimeHours END, dOvStartCard = t.c1, dOvEndCard = t.c2 FROM ");
            if (!records.empty() && conn.isPostgres()) {
                // The results go as arrays, as the windows came; the records looked for by the person
                // index (the persons and dates they were read by), never the whole table once a chunk.
                QVariantList id, sets, h, c1, c2;
                // unnest pairs the five arrays by position, so every pass adds one element to
                // each.
                for (size_t i = 0; i < records.size(); ++i) {
                    id.push_back(records[i].id);
                    sets.push_back(outs[i].setsHours ? 1 : 0);
                    h.push_back(outs[i].hours);
                    c1.push_back(bindInstant(outs[i].firstCard));
                    c2.push_back(bindInstant(outs[i].lastCard));
                }
                // The parameters follow the question marks: the five arrays first, then the two
                // dates.
                conn.exec(set + QStringLiteral("unnest(CAST(? AS bigint[]), CAST(? AS smallint[]), "
                                               "CAST(? AS numeric(10,4)[]), CAST(? AS timestamp(0)[]), "
                                               "CAST(? AS timestamp(0)[])) AS t(id, sets, h, c1, c2) WHERE "
                                               "%1hr_tm_OverTimeResult.dJbDate BETWEEN ? AND ? AND ")
                                    .arg(persons.range(QStringLiteral("hr_tm_OverTimeResult"))) +
                              changed,
                          {BatchWriter::arrayLiteral(id), BatchWriter::arrayLiteral(sets), BatchWriter::arrayLiteral(h),
                           BatchWriter::arrayLiteral(c1), BatchWriter::arrayLiteral(c2), bindDate(part.from),
                           bindDate(part.to)});
            } else if (!records.empty()) {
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
                    // The results must be completely written before the UPDATE reads them.
                    w.finish();
                }
                // The chunk's records by their keys: never the whole table once a chunk.
                conn.exec(set + QStringLiteral("%1 t WHERE hr_tm_OverTimeResult.uRecordID IN (SELECT id FROM %1) AND "
                                               "%2hr_tm_OverTimeResult.dJbDate BETWEEN ? AND ? AND ")
                                    .arg(out, persons.range(QStringLiteral("hr_tm_OverTimeResult"))) +
                              changed,
                          {bindDate(part.from), bindDate(part.to)});
                conn.exec(QStringLiteral("DROP TABLE %1").arg(out));
            }
            // Counts the records computed, including those the UPDATE left alone because nothing
            // differed.
            st.rowsWritten += static_cast<int>(records.size());
            st.writeSeconds += clock.nsecsElapsed() / 1e9;
        });
    });
}

} // namespace korva::procedures
