/*
 * Handles leave, vacation and trip records that cross a period, and the part of each one's time
 * that counts in the monthly summary. CrossingKinds tells which kinds have such records and
 * LoadCrossPeriodRows reads them with their total time. The two check functions return a message
 * for unusable entries. CreateCrossPeriodTable makes the temporary table that
 * WriteCrossPeriodTimes then fills in one transaction. The kind number passed around is the index
 * into kKinds, which supplies the table and column names for the queries.
 */
#include "monthly/CrossPeriodTimes.h"
#include "host/AmountText.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "procedures/BusinessSpan.h"
#include "procedures/ComputeScope.h"
#include "procedures/MonthCollect.h"
#include "procedures/WallClock.h"
#include <algorithm>
#include <cmath>

namespace korva::monthly {

using platform::BatchWriter;
using platform::Connection;
using platform::DbError;

namespace {

// What differs between the kinds. The table and column names are pasted into SQL text, so they
// must stay fixed identifiers and never come from input.
struct Kind {
    const char* caption;
    const char* table;
    const char* typeTable;
    const char* typeColumn;
    const char* amount;
    const char* reason; // nullptr: the kind has none
    int unitCode;       // the kind's time unit row
    int spanKind;       // the day computation's kind
    bool scheduled;     // the total is what the day rows give now, not the stored amount
};
// Leave and trips store what the schedule gave at their save, which may be before the days were
// scheduled; a vacation's amount is the clerk's and stays the total.
const Kind kKinds[kCrossPeriodKinds] = {
    {"请假", "hr_tm_Leave", "hr_tm_LeaveType", "cLeaveType", "nLeaveHours", "vLeaveReason", 1, procedures::Leave, true},
    {"休假", "hr_tm_Vac", "hr_tm_VacType", "cVacType", "nVacDays", nullptr, 2, procedures::Vacation, false},
    {"出差", "hr_tm_Errand", "hr_tm_ErrandType", "cErrandType", "nErrandDates", "vReason", 3, procedures::Trip, true},
};

// A table name cannot be bound as a query parameter, so it is checked to be a plain identifier
// before it goes into SQL text. Returns the trimmed name and throws DbError for anything else.
QString personTableOf(const QString& name) {
    const QString t = name.trimmed();
    if (!BatchWriter::isIdentifier(t))
        throw DbError(QStringLiteral("not a work table name: %1").arg(name));
    return t;
}

// The crossing records of a kind, FROM and WHERE: the persons' records, their department and
// type where those exist (a record is listed without them rather than left out).
QString crossingSource(const Kind& k, const QString& persons) {
    // The person table's codes as stored (keys, never trimmed), each once.
    return QStringLiteral(
               "FROM (SELECT cPsn_Num, MAX(cPsn_name) AS cPsn_name FROM %1 GROUP BY "
               "cPsn_Num) t CROSS JOIN %2 b LEFT JOIN Department d ON d.cDepCode = b.cDepCode LEFT "
               "JOIN %3 "
               "y ON y.cCode = b.%4 WHERE t.cPsn_Num = b.cPsn_Num AND %5")
        .arg(persons, QLatin1String(k.table), QLatin1String(k.typeTable), QLatin1String(k.typeColumn),
             procedures::crossesSpan(QStringLiteral("b")));
}

bool numberOf(const QString& text, double* value) {
    return host::ReadAmountText(text, value);
}

} // namespace

// Empty for a kind outside the table.
QString CrossPeriodCaption(int kind) {
    return kind >= 0 && kind < kCrossPeriodKinds ? QString::fromUtf8(kKinds[kind].caption) : QString();
}

// One flag per kind, in the order of kKinds. LIMIT 1 inside the subquery ends the search at the
// first crossing record, so the count is 0 or 1.
std::array<bool, kCrossPeriodKinds> CrossingKinds(Connection& conn, const QString& personTable,
                                                  const QDate& from, const QDate& to) {
    const QString persons = personTableOf(personTable);
    std::array<bool, kCrossPeriodKinds> out{false, false, false};
    for (int k = 0; k < kCrossPeriodKinds; ++k)
        out[static_cast<size_t>(k)] =
            conn.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 AS x %1 LIMIT 1) c")
                            .arg(crossingSource(kKinds[k], persons)),
                        procedures::crossesSpanValues(from, to))
                .toInt() > 0;
    return out;
}

std::vector<CrossPeriodRow> LoadCrossPeriodRows(Connection& conn, int kind, const QString& personTable,
                                                const QDate& from, const QDate& to) {
    if (kind < 0 || kind >= kCrossPeriodKinds)
        return {};
    const Kind& k = kKinds[kind];
    const QString persons = personTableOf(personTable);
    // A kind without a reason column selects an empty literal instead, which keeps the column
    // positions the same for the reads by index below.
    const QString reason = k.reason ? QStringLiteral("b.") + QLatin1String(k.reason) : QStringLiteral("''");
    std::vector<CrossPeriodRow> out;
    // Filled in step with out, one span per row, because the computed totals are matched to the
    // rows by index.
    std::vector<procedures::RecordSpan> spans;
    bool inDays = false;
    // Only scheduled kinds have their total computed, so only they need to know whether their unit
    // is days (iUnit 1).
    if (k.scheduled)
        inDays = conn.scalar(QStringLiteral("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = ?"), {k.unitCode})
                     .toInt() == 1;
    procedures::forEachRow(
        conn,
        QStringLiteral(
            "SELECT b.cPsn_Num, t.cPsn_name, d.cDepName, y.vName, b.%1, b.%2, CAST(b.dBeginDate AS "
            "varchar(19)) AS bb, CAST(b.dEndDate AS varchar(19)) AS be, %3, b.vApprover, b.vRemark, "
            "y.bIncludeRest %4 ORDER BY b.cPsn_Num, b.dBeginDate")
            .arg(QLatin1String(k.typeColumn), QLatin1String(k.amount), reason, crossingSource(k, persons)),
        procedures::crossesSpanValues(from, to), [&](const QSqlQuery& q) {
            CrossPeriodRow r;
            r.person = q.value(0).toString(); // a key, as stored
            r.name = q.value(1).toString().trimmed();
            r.dept = q.value(2).toString().trimmed();
            r.typeName = q.value(3).toString().trimmed();
            r.typeCode = q.value(4).toString().trimmed();
            // The stored amount. It stays for vacations and is replaced below for leave and trips.
            r.total = q.value(5).toDouble();
            r.begin = q.value(6).toString().trimmed();
            r.end = q.value(7).toString().trimmed();
            r.reason = q.value(8).toString().trimmed();
            r.approver = q.value(9).toString().trimmed();
            r.remark = q.value(10).toString().trimmed();
            out.push_back(r);
            procedures::RecordSpan span;
            span.person = r.person;
            span.span.kind = k.spanKind;
            // A record whose type is missing has NULL here from the left join, which reads as 0:
            // rest days are not included.
            span.span.includesRestDays = q.value(11).toInt() == 1;
            span.span.inDays = inDays;
            span.span.begin = procedures::instantFromDb(q.value(6));
            span.span.end = procedures::instantFromDb(q.value(7));
            spans.push_back(span);
        });
    if (k.scheduled && !out.empty()) {
        // Must return one total for each span, in the order given.
        const std::vector<double> totals = procedures::businessRecordAmounts(conn, persons, spans);
        for (size_t i = 0; i < out.size(); ++i)
            out[i].total = totals[i];
    }
    return out;
}

// Returns the message to show, or an empty string when the entry is acceptable. Blank text passes
// here, since CheckCrossPeriodTimes reports it. Both limits are inclusive: with a total of 8, the
// entries 0 and 8 pass while 8.5 and -1 are refused.
QString CheckParticipatingTime(int kind, const QString& text, double total) {
    if (text.trimmed().isEmpty())
        return {};
    double v = 0;
    if (!numberOf(text, &v))
        return QStringLiteral("参与汇总时间只能输入数字！");
    if (v > total)
        return QStringLiteral("参与汇总时间不能大于总%1时间！").arg(CrossPeriodCaption(kind));
    if (v < 0)
        return QStringLiteral("参与汇总时间不能小于0！");
    return {};
}

// Looks for blank entries only, not for their range, and stops at the first in kind order. Rows
// are numbered from 1 within their kind, so a blank at index 1 of the leave list is reported as
// row 2 of 请假.
QString CheckCrossPeriodTimes(const CrossPeriodRows& rows) {
    for (int k = 0; k < kCrossPeriodKinds; ++k) {
        const std::vector<CrossPeriodRow>& list = rows[static_cast<size_t>(k)];
        for (size_t r = 0; r < list.size(); ++r)
            if (list[r].participating.trimmed().isEmpty())
                return QStringLiteral("%1：第%2行的参与汇总时间不能为空")
                    .arg(CrossPeriodCaption(k))
                    .arg(r + 1);
    }
    return {};
}

// Returns the generated name, which the caller hands to WriteCrossPeriodTimes. The precision is
// held between 5 and 18 digits, four of them decimals: 3 becomes numeric(5,4), with room for
// 9.9999 at most, and 25 becomes numeric(18,4).
QString CreateCrossPeriodTable(Connection& conn, int precision) {
    const QString name = conn.uniqueTempName(QStringLiteral("WxContentMonthTemp"));
    conn.exec(conn.dialect().createTempTable(
        name,
        QStringLiteral("cPsn_Num varchar(20) NOT NULL, vContentType varchar(10), nContentTime numeric(%1,4), "
                       "iType integer")
            .arg(std::clamp(precision, 5, 18))));
    return name;
}

// Commits all rows of all kinds together. A refused entry throws before the commit is reached, so
// the rows added ahead of it are not committed either.
void WriteCrossPeriodTimes(Connection& conn, const QString& table, const CrossPeriodRows& rows) {
    platform::TransactionGuard tx(conn);
    if (!tx.active())
        throw DbError(QStringLiteral("cannot start a transaction"));
    BatchWriter w(conn, personTableOf(table),
                  {QStringLiteral("cPsn_Num"), QStringLiteral("vContentType"), QStringLiteral("nContentTime"),
                   QStringLiteral("iType")});
    for (int k = 0; k < kCrossPeriodKinds; ++k)
        for (const CrossPeriodRow& r : rows[static_cast<size_t>(k)]) {
            double v = 0;
            // Repeats the check at the point of writing, so the table does not depend on callers
            // having run it. numberOf is also what supplies the value, as CheckParticipatingTime
            // returns only a message.
            if (!numberOf(r.participating, &v) ||
                !CheckParticipatingTime(k, r.participating, r.total).isEmpty())
                throw DbError(
                    QStringLiteral("participating time %1 of %2 is refused").arg(r.participating, r.person));
            // Rounds to the column's four decimals, so 1.23456 is written as 1.2346. The stored
            // type is the kind plus one: 1 leave, 2 vacation, 3 trip.
            w.add({r.person, r.typeCode, std::round(v * 10000.0) / 10000.0, k + 1});
        }
    // Has to come before the commit, so that the writer completes its work inside the transaction.
    w.finish();
    if (!tx.commit())
        throw DbError(QStringLiteral("the cross-period times could not be committed"));
}

} // namespace korva::monthly
