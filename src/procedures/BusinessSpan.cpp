/*
 * Works out how many hours or days a span of leave, a trip or other business comes to, by walking
 * calendar days and summing businessShare against the person's shifts. The amount functions load
 * the shifts, read the day rows into a hash by person and Julian day, and then run spanAmount over
 * each span. Those hashes hold bare pointers into the shift map, so the map has to outlive them.
 * refreshScheduledAmounts sits on top: it collects stored records, has them counted again from the
 * present day rows and writes back those whose amount differs.
 */
#include "procedures/BusinessSpan.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <map>
#include <memory>

namespace korva::procedures {

namespace {
// A table name cannot be bound as a parameter and goes into the SQL as text, so it may hold
// nothing but ASCII letters, digits and underscores, with no digit in front. "tmp_7" passes;
// "7tmp", "a.b", "a b" and the empty string do not.
bool plainName(const QString& s) {
    if (s.isEmpty() || !(s.at(0).isLetter() || s.at(0) == QLatin1Char('_')))
        return false;
    // isLetterOrNumber also accepts letters outside ASCII, which is why the code point is tested
    // as well. The loop starts at the first character again, because the test above lets a
    // non-ASCII letter through there.
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 127)
            return false;
    return true;
}
using DayShifts = QHash<qint64, const Shift*>; // Julian day -> shift, nullptr for no working shift

// Files one day row (person, date, shift code) under its person and day.
void addDayShift(QHash<QString, DayShifts>& days, const std::map<QString, std::unique_ptr<Shift>>& shifts,
                 const QSqlQuery& q) {
    const Instant d = instantFromDb(q.value(1));
    if (d == kNoInstant)
        return;
    // A code without a shift is filed as nullptr, which spanAmount treats just like a day that has
    // no row.
    auto it = shifts.find(q.value(2).toString().trimmed());
    // The hash borrows the pointer from shifts. A second row for the same person and day replaces
    // the first.
    days[q.value(0).toString()].insert(dateOf(d).toJulianDay(), it == shifts.end() ? nullptr : it->second.get());
}

// The span's amount over a person's days, from two days before it to two days after it.
double spanAmount(const SpanRequest& span, const DayShifts& own) {
    // The Business below keeps a pointer to this local type, so both have to stay in scope for the
    // whole loop.
    BusinessType type;
    type.kind = span.kind;
    type.includesRestDays = span.includesRestDays;
    const Business b{&type, span.begin, span.end};
    // A span from 10 March 22:00 to 11 March 06:00 walks 8 to 13 March, so shifts that cross
    // midnight and rest days shaped by a neighbour are still met.
    const QDate first = dateOf(span.begin).addDays(-2), last = dateOf(span.end).addDays(2);
    double sum = 0;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        const qint64 j = d.toJulianDay();
        // The shifts of the day before and the day after go in too, since they enter the day's
        // share. A day missing from the hash reads as nullptr.
        const DayShare share =
            businessShare(b, d, own.value(j, nullptr), own.value(j - 1, nullptr), own.value(j + 1, nullptr));
        sum += span.inDays ? share.days : share.hours;
    }
    // Rounds to four decimals: 7.99996 becomes 79999.6, then 80000, then 8.0. A sum of zero or
    // less gives a plain 0.
    return sum <= 0 ? 0.0 : std::round(sum * 10000.0) / 10000.0;
}

} // namespace

namespace {

// daysRead, amountsOver and the read loop all use this one test, so a record left out of the date
// range is also left out of the count and keeps 0.
bool counted(const RecordSpan& r) {
    return r.span.begin != kNoInstant && r.span.end != kNoInstant && r.span.end > r.span.begin;
}

// The days the records' amounts read, from two days before the first to two days after the last;
// invalid dates when no record counts.
std::pair<QDate, QDate> daysRead(const std::vector<RecordSpan>& records) {
    QDate first, last;
    for (const RecordSpan& r : records) {
        if (!counted(r))
            continue;
        const QDate b = dateOf(r.span.begin).addDays(-2), e = dateOf(r.span.end).addDays(2);
        // An invalid date means that no record has counted yet, so the first one sets the bound
        // and later ones can only widen it.
        first = first.isValid() ? std::min(first, b) : b;
        last = last.isValid() ? std::max(last, e) : e;
    }
    return {first, last};
}

// The result has one entry per record in the same order, 0 for a record that does not count.
// refreshScheduledAmounts relies on this when it pairs amounts with keys by index.
std::vector<double> amountsOver(const std::vector<RecordSpan>& records,
                                const QHash<QString, DayShifts>& days) {
    std::vector<double> out(records.size(), 0.0);
    // Stands in for a person without day rows: the span is still walked, with every day lacking a
    // shift.
    const DayShifts none;
    for (size_t i = 0; i < records.size(); ++i) {
        const RecordSpan& r = records[i];
        if (!counted(r))
            continue;
        const auto it = days.constFind(r.person);
        out[i] = spanAmount(r.span, it == days.constEnd() ? none : *it);
    }
    return out;
}

} // namespace

std::vector<double> businessRecordAmounts(platform::Connection& conn,
                                          const std::vector<RecordSpan>& records) {
    const auto [first, last] = daysRead(records);
    // No record counts, so zeros are returned without a single query.
    if (!first.isValid())
        return std::vector<double>(records.size(), 0.0);
    std::map<QString, std::unique_ptr<Shift>> shifts;
    loadShifts(conn, shifts);
    QHash<QString, DayShifts> days;
    // Persons already queried. The date range covers all the records, so one read per person
    // serves each of that person's records.
    QSet<QString> read;
    for (const RecordSpan& r : records) {
        if (!counted(r) || read.contains(r.person))
            continue;
        read.insert(r.person);
        forEachRow(
            conn,
            QStringLiteral("SELECT cPsn_Num, CAST(dDutyDate AS varchar(10)), cDutyCode FROM hr_tm_DayResult "
                           "WHERE cPsn_Num = ? AND dDutyDate BETWEEN ? AND ?"),
            {r.person, platform::bindDate(first), platform::bindDate(last)},
            [&](const QSqlQuery& q) { addDayShift(days, shifts, q); });
    }
    return amountsOver(records, days);
}

std::vector<double> businessRecordAmounts(platform::Connection& conn, const QString& personTable,
                                          const std::vector<RecordSpan>& records) {
    const QString table = personTable.trimmed();
    // Has to come before any statement is built, as the name is pasted into the query below.
    if (!plainName(table))
        throw platform::DbError(QStringLiteral("person table is no plain name: %1").arg(personTable));
    const auto [first, last] = daysRead(records);
    if (!first.isValid())
        return std::vector<double>(records.size(), 0.0);
    std::map<QString, std::unique_ptr<Shift>> shifts;
    loadShifts(conn, shifts);
    QHash<QString, DayShifts> days;
    // One read for all persons of the table. A record whose person is not in the table gets no
    // rows here and is counted as if that person had no shifts.
    forEachRow(conn,
               QStringLiteral("SELECT d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)), d.cDutyCode FROM hr_tm_DayResult d "
                              "WHERE d.cPsn_Num IN (SELECT cPsn_Num FROM %1) AND d.dDutyDate BETWEEN ? AND ?")
                   .arg(table),
               {platform::bindDate(first), platform::bindDate(last)},
               [&](const QSqlQuery& q) { addDayShift(days, shifts, q); });
    return amountsOver(records, days);
}

QHash<QString, double> businessSpanAmounts(platform::Connection& conn, const QString& personTable,
                                           const QString& onePerson, const SpanRequest& span) {
    QHash<QString, double> out;
    const QString table = personTable.trimmed();
    // Here an empty name is allowed and selects onePerson instead; only a name that is given must
    // be plain.
    if (!table.isEmpty() && !plainName(table))
        throw platform::DbError(QStringLiteral("person table is no plain name: %1").arg(personTable));

    QStringList persons;
    if (table.isEmpty()) {
        persons << onePerson; // a key, as stored
    } else {
        forEachRow(conn, QStringLiteral("SELECT cPsn_Num FROM %1").arg(table), {},
                   [&](const QSqlQuery& q) { persons << q.value(0).toString(); });
    }
    // Each person is entered with 0 first, so the early return below already hands back a full
    // result for an empty or reversed span.
    for (const QString& p : persons)
        out.insert(p, 0.0);
    if (persons.isEmpty() || span.end <= span.begin)
        return out;

    std::map<QString, std::unique_ptr<Shift>> shifts;
    loadShifts(conn, shifts);

    const QDate first = dateOf(span.begin).addDays(-2), last = dateOf(span.end).addDays(2);
    QHash<QString, DayShifts> days; // person -> its days
    // Both reads select person, date and shift code in this order, so one callback can file the
    // rows of either.
    const auto take = [&](const QSqlQuery& q) { addDayShift(days, shifts, q); };
    if (table.isEmpty())
        forEachRow(
            conn,
            QStringLiteral("SELECT cPsn_Num, CAST(dDutyDate AS varchar(10)), cDutyCode FROM hr_tm_DayResult "
                           "WHERE cPsn_Num = ? AND dDutyDate BETWEEN ? AND ?"),
            {onePerson, platform::bindDate(first), platform::bindDate(last)}, take);
    else
        forEachRow(conn,
                   QStringLiteral("SELECT d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)), d.cDutyCode FROM "
                                  "hr_tm_DayResult d INNER JOIN %1 p ON p.cPsn_Num = d.cPsn_Num "
                                  "WHERE d.dDutyDate BETWEEN ? AND ?")
                       .arg(table),
                   {platform::bindDate(first), platform::bindDate(last)}, take);

    const DayShifts none;
    // A person listed twice in the table is counted twice but keeps a single entry, with the same
    // amount.
    for (const QString& p : persons) {
        const auto it = days.constFind(p);
        out[p] = spanAmount(span, it == days.constEnd() ? none : *it);
    }
    return out;
}

// Reads the overlapping records kind by kind, counts them again through businessRecordAmounts and
// updates only the differing ones. The day rows must already hold the new shifts, because the
// amounts come from what the table says at this moment.
int refreshScheduledAmounts(platform::Connection& conn, const QString& personTable, const QDate& from,
                            const QDate& to) {
    const QString table = personTable.trimmed();
    if (!plainName(table))
        throw platform::DbError(QStringLiteral("person table is no plain name: %1").arg(personTable));
    if (!from.isValid() || !to.isValid() || to < from)
        return 0;
    // The names are literals from the table below, so they can be placed in SQL text; unitCode
    // picks the row of hr_tm_timeunit and spanKind the counting rule.
    struct Kind {
        const char *table, *key, *typeTable, *typeColumn, *amount;
        int unitCode, spanKind;
    };
    static const Kind kinds[] = {
        {"hr_tm_Leave", "pk_hr_tm_Leave", "hr_tm_LeaveType", "cLeaveType", "nLeaveHours", 1, Leave},
        {"hr_tm_Errand", "pk_hr_tm_Errand", "hr_tm_ErrandType", "cErrandType", "nErrandDates", 3, Trip},
    };
    // Read once for both kinds. Inside a transaction this also locks the periods, so none can be
    // sealed between the check and the update.
    const SealedDates sealed = loadSealedDates(conn);
    int changed = 0;
    for (const Kind& k : kinds) {
        // Only a unit of 1 counts in days; any other value counts in hours.
        const bool inDays =
            conn.scalar(QStringLiteral("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = ?"), {k.unitCode})
                .toInt() == 1;
        // A day counts in the share of its neighbours: records up to two days away are counted again.
        std::vector<RecordSpan> spans;
        // Runs in step with spans: both are appended together or not at all, so index i means the
        // same record in each.
        std::vector<std::pair<qint64, double>> stored; // key, amount
        // For changed days from 10 to 10 March this takes records that begin before 13 March and
        // end on 8 March or later. A leave ending on the 8th reads day rows up to the 10th, so its
        // amount may change too.
        forEachRow(
            conn,
            QStringLiteral(
                "SELECT b.%1, b.cPsn_Num, CAST(b.dBeginDate AS varchar(19)), CAST(b.dEndDate AS "
                "varchar(19)), y.bIncludeRest, b.%2 FROM %3 b LEFT JOIN %4 y ON y.cCode = b.%5 "
                "WHERE b.cPsn_Num IN (SELECT cPsn_Num FROM %6) AND b.dBeginDate < ? AND b.dEndDate >= ? "
                "ORDER BY b.cPsn_Num, b.dBeginDate, b.%1")
                .arg(QLatin1String(k.key), QLatin1String(k.amount), QLatin1String(k.table),
                     QLatin1String(k.typeTable), QLatin1String(k.typeColumn), table),
            {platform::bindDate(to.addDays(3)), platform::bindDate(from.addDays(-2))},
            [&](const QSqlQuery& q) {
                RecordSpan r;
                r.person = q.value(1).toString(); // a key, as stored
                r.span.kind = k.spanKind;
                // The left join gives NULL when the type code is unknown; such a record is counted
                // without rest days.
                r.span.includesRestDays = !q.value(4).isNull() && q.value(4).toInt() == 1;
                r.span.inDays = inDays;
                r.span.begin = instantFromDb(q.value(2));
                r.span.end = instantFromDb(q.value(3));
                if (r.span.begin == kNoInstant || r.span.end == kNoInstant ||
                    sealed.touches(dateOf(r.span.begin), dateOf(r.span.end)))
                    return;
                spans.push_back(r);
                // A missing amount is held as -1, which no computed amount can equal since they
                // are never negative. The record is therefore written even when its new amount is
                // 0.
                stored.emplace_back(q.value(0).toLongLong(),
                                    q.value(5).isNull() ? -1.0 : q.value(5).toDouble());
            });
        if (spans.empty())
            continue;
        const std::vector<double> amounts = businessRecordAmounts(conn, table, spans);
        const QString update =
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                .arg(QLatin1String(k.table), QLatin1String(k.amount), QLatin1String(k.key));
        for (size_t i = 0; i < spans.size(); ++i) {
            // Amounts are rounded to four decimals, so the tolerance only absorbs floating point
            // noise and an unchanged record is not written.
            if (std::abs(amounts[i] - stored[i].second) < 1e-9)
                continue;
            changed += conn.exec(update, {amounts[i], stored[i].first});
        }
    }
    return changed;
}

} // namespace korva::procedures
