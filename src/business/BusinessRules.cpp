/*
 * Works out what persons still have to draw on, in overtime hours or vacation, and frees the
 * swipes an overtime record had consumed. Both balance functions begin with a zero entry for each
 * distinct person and add database rows to it, so a person without rows answers 0 and rows of
 * persons nobody asked for are ignored. BusinessStore calls the overtime balance and the swipe
 * release from within its own write transactions, the release just before the record's delete.
 */
#include "business/BusinessRules.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include "procedures/VacRestCollect.h"
#include "procedures/WallClock.h"
#include "timeclock/RawSwipe.h"
#include <QSet>
#include <cmath>

namespace korva::business {

using platform::DbError;
using procedures::Instant;
using procedures::instantOf;
using procedures::kNoInstant;

namespace {

// Blank codes are dropped and the first of equal ones kept, in the order given. Codes compare
// untrimmed, so "A1" and "A1 " stay two persons.
QStringList distinctCodes(const QStringList& persons) {
    QSet<QString> seen;
    QStringList codes;
    for (const QString& c : persons) { // keys: as stored
        if (!c.trimmed().isEmpty() && !seen.contains(c)) {
            seen.insert(c);
            codes << c;
        }
    }
    return codes;
}

// Sums of doubles drift in the last digits; rounding to four decimals turns 0.1 + 0.2 back into
// 0.3.
double round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

// Rounds down for negative instants too: 125 becomes 120, and for -30 the inner term is 30, giving
// -60 where a plain remainder would give 0.
Instant toMinute(Instant t) {
    return t - ((t % 60) + 60) % 60;
}

// A work table made for one call and dropped again, also when the call fails.
class OwnWorkTable {
public:
    // If creating the table throws, no destructor runs, so no drop is tried for a table that was
    // not made.
    OwnWorkTable(platform::Connection& conn, const QString& prefix, const QString& columns) : m_conn(conn) {
        m_name = conn.uniqueTempName(prefix);
        conn.exec(conn.dialect().createTempTable(m_name, columns));
    }
    ~OwnWorkTable() {
        // An exception leaving a destructor would end the program, so a failed drop is swallowed.
        try {
            m_conn.exec(QStringLiteral("DROP TABLE %1").arg(m_name));
        } catch (const DbError&) {
            // A lost transaction takes the table with it, or the session does.
        }
    }
    const QString& name() const { return m_name; }

private:
    platform::Connection& m_conn;
    QString m_name;
};

} // namespace

QHash<QString, double> overtimeBalances(platform::Connection& conn, const QStringList& persons,
                                        const BalanceOptions& options) {
    // Each source is summed per person in SQL and joined here with its sign: 5 carried in + 12
    // overtime - 3 rest - 8 settled or voided leaves 6.
    QHash<QString, double> balance;
    const QStringList codes = distinctCodes(persons);
    for (const QString& c : codes)
        balance.insert(c, 0.0);
    if (codes.isEmpty())
        return balance;
    const procedures::ScopeTable scope(conn, procedures::ComputeScope::of({}, {}, codes));

    // Parameters are bound in the order of their marks, and those of expr stand before those of
    // condition. A SUM over nothing but NULL reads as 0.
    auto sum = [&](const QString& table, const QString& expr, const QString& condition,
                   const QVariantList& params, double sign) {
        const QString sql =
            QStringLiteral("SELECT x.cPsn_Num, SUM(%1) FROM %2 WHERE %3%4 GROUP BY x.cPsn_Num")
                .arg(expr, scope.from(table, QStringLiteral("x")), scope.where(QStringLiteral("x")),
                     condition.isEmpty() ? QStringLiteral("1 = 1") : condition);
        procedures::forEachRow(conn, sql, params, [&](const QSqlQuery& q) {
            auto it = balance.find(q.value(0).toString());
            if (it != balance.end())
                *it += sign * q.value(1).toDouble();
        });
    };

    // "Before the period's end": more than zero whole minutes before it.
    QString resultCut, restCut;
    QVariantList resultParams, restParams;
    if (options.cut) {
        const QDateTime end = options.periodCut.periodEnd;
        if (!end.isValid())
            throw DbError(QStringLiteral("the period end of the balance cut is not valid"));
        // Result rows hold a date without a time. With an end of 31 May 18:00 the 31st still
        // counts; with an end of 1 June 00:00 the 1st does not, but 31 May does.
        const QTime t = end.time();
        // A date is its midnight: before the end's minute unless the end is that very minute.
        resultCut = t.hour() == 0 && t.minute() == 0 ? QStringLiteral("x.dJbDate < ?")
                                                     : QStringLiteral("x.dJbDate <= ?");
        resultParams << platform::bindDate(end.date());
        restCut = QStringLiteral("x.dBeginDate < ?");
        // The end's seconds are dropped: an end of 18:00:40 compares as 18:00:00, so a rest
        // beginning at 18:00:10 is not before it.
        restParams << platform::bindDateTime(platform::wallClock(end.date(), QTime(t.hour(), t.minute())));
    }
    if (!options.leaveOutRestKey.trimmed().isEmpty()) {
        bool ok = false;
        const qlonglong key = options.leaveOutRestKey.trimmed().toLongLong(&ok);
        // A key that is no number names no record, so nothing is left out and the balance is still
        // computed.
        if (ok) {
            restCut += QLatin1String(restCut.isEmpty() ? "" : " AND ") +
                       QStringLiteral("x.PK_hr_tm_OverTimeToRest <> ?");
            restParams << key;
        }
    }

    sum(QStringLiteral("hr_tm_OverTimeBalance"), QStringLiteral("x.nOverTimeBalance"), {}, {}, 1.0);
    sum(QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("x.nOverTimeHours"), resultCut, resultParams,
        1.0);
    sum(QStringLiteral("hr_tm_OverTimeToRest"), QStringLiteral("x.nOTtoRest"), restCut, restParams, -1.0);

    // Month rows: the column being written is taken without the period itself.
    QString salary = QStringLiteral("COALESCE(x.nOverTimeToSalary, 0)");
    QString voided = QStringLiteral("COALESCE(x.nOverTimeDel, 0)");
    QVariantList monthParams;
    if (options.cut) {
        // For May 2024 n is 202405. Settling counts salary up to 202404 and voids up to 202405;
        // voiding does the reverse. In January n - 1 is 202500, which is no month but still lies
        // above 202412.
        const int n = options.periodCut.year * 100 + options.periodCut.month;
        const bool settle = options.periodCut.action == BalanceCut::Action::Settle;
        const QString month =
            QStringLiteral("CAST(x.cYear AS integer) * 100 + CAST(x.cMonth AS integer) <= ?");
        salary = QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(month, salary);
        voided = QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(month, voided);
        // The salary term stands first in the summed expression, so its bound must be first here.
        monthParams << (settle ? n - 1 : n) << (settle ? n : n - 1);
    }
    sum(QStringLiteral("hr_tm_MonthResult"), salary + QStringLiteral(" + ") + voided, {}, monthParams, -1.0);

    for (auto it = balance.begin(); it != balance.end(); ++it)
        *it = round4(*it);
    return balance;
}

QHash<QString, double> remainingVacation(platform::Connection& conn, const QStringList& persons,
                                         const QString& vacType, const QDateTime& at,
                                         const QString& excludeRecordId) {
    QHash<QString, double> remaining;
    // Without persons or a type the zeros are returned before the date is looked at, so an invalid
    // date throws only when there is something to compute.
    const QStringList codes = distinctCodes(persons);
    for (const QString& c : codes)
        remaining.insert(c, 0.0);
    const QString type = vacType.trimmed();
    if (codes.isEmpty() || type.isEmpty())
        return remaining;
    if (!at.isValid())
        throw DbError(QStringLiteral("the vacation's begin is not valid"));

    // Only person and type are written here; the year and used time that the later join reads are
    // left to hr_sp_tm_VacRestCollect.
    const OwnWorkTable use(conn, QStringLiteral("korva_vacuse_"),
                           QStringLiteral("cPsn_num varchar(20), cYear varchar(4), cVacType varchar(2), "
                                          "nRestNow numeric(10,4)"));
    {
        platform::BatchWriter w(conn, use.name(), {QStringLiteral("cPsn_num"), QStringLiteral("cVacType")});
        for (const QString& c : codes)
            w.add({c, type});
        w.finish();
    }
    QString error;
    if (!procedures::hr_sp_tm_VacRestCollect(conn, use.name(), excludeRecordId, &error))
        throw DbError(error);

    // Valid from the first day's 00:00:00 to the last day's 23:59:59, taken in whole minutes.
    const Instant moment = toMinute(instantOf(at.date(), at.time().msecsSinceStartOfDay() / 1000));
    // Remainders are filtered per quota, so an overdrawn one does not eat into another: 10 - 4 = 6
    // and 5 - 7 = -2 give 6, not 4.
    procedures::forEachRow(
        conn,
        QStringLiteral(
            "SELECT q.cPsn_Num, CAST(q.dBeginDate AS varchar(10)), CAST(q.dEndDate AS varchar(10)), "
            "q.nTotal - t.nRestNow FROM %1 t JOIN hr_tm_VacRate q ON q.cPsn_Num = t.cPsn_num "
            "AND q.cVacType = t.cVacType AND q.cYear = t.cYear WHERE q.nTotal - t.nRestNow > 0")
            .arg(use.name()),
        {}, [&](const QSqlQuery& q) {
            // A quota whose dates cannot be read adds nothing.
            const QDate b = platform::dateFromDb(q.value(1)), e = platform::dateFromDb(q.value(2));
            if (!b.isValid() || !e.isValid())
                return;
            if (instantOf(b) <= moment && moment < instantOf(e, 23 * 3600 + 59 * 60)) {
                auto it = remaining.find(q.value(0).toString());
                if (it != remaining.end())
                    *it = round4(*it + q.value(3).toDouble());
            }
        });
    return remaining;
}

int releaseConsumedSwipes(platform::Connection& conn, const QString& uRecordID) {
    // An unreadable key or a missing record releases nothing and is no error; the caller decides
    // whether the record must exist.
    bool ok = false;
    const qlonglong id = uRecordID.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    const platform::Recordset rs = conn.query(
        QStringLiteral(
            "SELECT cPsn_Num, CAST(dJbDate AS varchar(10)), dDutyTime, bOverDate, dOffTime, bOverDate2, "
            "dBeginTime, dEndTime, iComputeType, CAST(dOvStartCard AS varchar(19)), "
            "CAST(vCardTime AS varchar(19)) FROM hr_tm_OverTimeResult WHERE uRecordID = ?"),
        {id});
    if (rs.isEmpty())
        return 0;
    const QString person = rs.at(0, 0).toString();
    // A record can give no span, one or both. Overlapping spans do not count a swipe twice, since
    // the first update changes the flag the second one looks for.
    std::vector<std::pair<Instant, Instant>> spans;
    // The card window, for records that have one.
    if (!rs.at(0, 6).toString().trimmed().isEmpty() && !rs.at(0, 7).toString().trimmed().isEmpty()) {
        const procedures::OvertimeTimes t = procedures::overtimeTimes(
            platform::dateFromDb(rs.at(0, 1)), rs.at(0, 2), rs.at(0, 3), rs.at(0, 4), rs.at(0, 5),
            rs.at(0, 6), rs.at(0, 7), procedures::OvertimeExcursion{});
        if (t.valid)
            spans.emplace_back(t.windowBegin, t.windowEnd);
    }
    // A late departure consumed the swipes from its overtime start up to the minute of the swipe.
    if (rs.at(0, 8).toInt() == 6) {
        const Instant start = procedures::instantFromDb(rs.at(0, 9));
        const Instant card = procedures::instantFromDb(rs.at(0, 10));
        // Ends on the last second of the swipe's minute: a card time of 18:30:25 gives 18:30:00 +
        // 59 s = 18:30:59. Unreadable or reversed times give no span.
        if (start != kNoInstant && card != kNoInstant && start <= card)
            spans.emplace_back(start, toMinute(card) + 59);
    }
    int released = 0;
    // The record itself is still stored at this point, so the subquery must leave out its own
    // uRecordID, or a late departure would keep its own swipes consumed.
    for (const auto& [from, to] : spans)
        released += conn.exec(
            QStringLiteral(
                "UPDATE hr_tm_OriCardData SET iFlag = ? WHERE cPsn_Num = ? AND dDateTime >= ? "
                "AND dDateTime <= ? AND iFlag = ? AND NOT EXISTS (SELECT 1 FROM hr_tm_OverTimeResult o "
                "WHERE o.cPsn_Num = hr_tm_OriCardData.cPsn_Num AND o.iComputeType = 6 "
                "AND o.uRecordID <> ? AND hr_tm_OriCardData.dDateTime >= o.dOvStartCard "
                "AND hr_tm_OriCardData.dDateTime <= o.vCardTime)"),
            {int(timeclock::SwipeUnprocessed), person, procedures::bindInstant(from),
             procedures::bindInstant(to), int(timeclock::SwipeConsumed), id});
    return released;
}

} // namespace korva::business
