/*
 * Checks the limits typed for the two queries and reads their results as text ready for the grid.
 * The input checks stop at the first failure and leave its message in QueryInput. Both queries
 * join the caller's work table of persons and return a QueryResult whose ok and cut flags tell a
 * failed read from a shortened list. For absences SQL marks where each run starts and the code
 * here measures its length; for overtime SQL does the summing and filtering.
 */
#include "QueryRules.h"
#include "host/ColumnSets.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <cmath>
#include <optional>

using korva::platform::bindDate;
using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::reports {

namespace {

// A number typed into a box; nothing for empty text or text that is no number.
std::optional<double> number(const QString& textQueryRules) {
    bool ok = false;
    const double v = textQueryRules.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A single day gives a difference of 0 and passes. 1 January to 31 December 2023 gives 364 and
// passes; to 1 January 2024 gives 365 and is refused.
QString checkRange(const QDate& from, const QDate& end) {
    const qint64 days = from.daysTo(end);
    if (days < 0)
        return QStringLiteral("开始时间不能比结束时间时间晚！");
    if (days >= 365)
        return QStringLiteral("查询的时间范围不能超过一年");
    return {};
}

QString amountText(const QVariant& v) {
    return QString::number(v.isNull() ? 0.0 : v.toDouble(), 'f', 4);
}

QString textQueryRules(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

QueryInput CheckAbsenceInput(const QString& countText, const QString& thresholdText, const QDate& from,
                             const QDate& end) {
    QueryInput in;
    const auto count = number(countText);
    if (!count) {
        in.message = QStringLiteral("旷工次数不能为空！");
        return in;
    }
    // Rounding comes before the zero and limit tests: 0.5 becomes 0 and is refused as zero, 30.5
    // becomes 30 and passes, 30.6 becomes 31 and is refused.
    in.count = static_cast<int>(std::nearbyint(*count)); // halves to even
    if (in.count == 0) {
        in.message = QStringLiteral("旷工次数不能为零！");
        return in;
    }
    if (in.count > 30) {
        in.message = QStringLiteral("旷工次数不能大于30！");
        return in;
    }
    const auto threshold = number(thresholdText);
    if (!threshold) {
        in.message = QStringLiteral("旷工时间不能为空！");
        return in;
    }
    if (*threshold == 0) {
        in.message = QStringLiteral("旷工时间不能为零！");
        return in;
    }
    in.threshold = *threshold;
    in.message = checkRange(from, end);
    return in;
}

QueryInput CheckOverTimeInput(const QString& thresholdText, const QDate& from, const QDate& end) {
    QueryInput in;
    const auto threshold = number(thresholdText);
    if (!threshold) {
        in.message = QStringLiteral("加班时间不能为空！");
        return in;
    }
    if (*threshold == 0) {
        in.message = QStringLiteral("加班时间不能为零！");
        return in;
    }
    in.threshold = *threshold;
    in.message = checkRange(from, end);
    return in;
}

// Runs are measured inside the range only: one that began before `from` counts from its first day
// in the range. The work table should name each person once, as the join repeats the day results
// of a repeated person.
QueryResult QueryAbsence(Connection& conn, const QString& personTable, const QDate& from, const QDate& end,
                         int count, double threshold) {
    QueryResult out;
    // The table name is put into the SQL text, where it cannot be bound as a value, so it must be
    // a plain identifier.
    if (!host::IsColumnIdentifier(personTable)) {
        out.ok = false;
        return out;
    }
    // Only the day results that reach the threshold are read (a quarter holds half a million day
    // results; numbering them all cost a sort of the lot), each with whether it starts a run: it
    // does unless it follows the person's previous such day with no day result between them that
    // falls short or has no amount. Day results of an unknown person or department count for
    // nothing, as the names join them.
    const QString sql =
        QStringLiteral(
            "select q.cDepName, q.cPsn_Name, q.cPsn_Num, q.dDutyDate, q.nAbsentHour, "
            "case when q.prev is null or exists (select 1 from hr_tm_DayResult b "
            "join Department bd on bd.cDepCode = b.cDepCode where b.cPsn_Num = q.cPsn_Num "
            "and b.dDutyDate > q.prev and b.dDutyDate < q.dDutyDate "
            "and (b.nAbsentHour is null or b.nAbsentHour < ?)) then 1 else 0 end as starts from ("
            "select d.cDepName, p.cPsn_Name, r.cPsn_Num, r.dDutyDate, r.nAbsentHour, "
            "lag(r.dDutyDate) over (partition by r.cPsn_Num order by r.dDutyDate) as prev "
            "from hr_tm_DayResult r join %1 w on w.cPsn_Num = r.cPsn_Num "
            "join hr_hi_person p on p.cPsn_Num = r.cPsn_Num "
            "join Department d on d.cDepCode = r.cDepCode "
            "where r.dDutyDate between ? and ? and r.nAbsentHour >= ?) q "
            "order by q.cPsn_Num, q.dDutyDate")
            .arg(personTable);
    try {
        // Values bind in the order of the question marks: the first threshold belongs to the
        // exists test, the second to the inner where.
        const platform::Recordset rs = conn.query(sql, {threshold, bindDate(from), bindDate(end), threshold});
        const auto& rows = rs.rows();
        const size_t limit = MaxQueryGridRows - 1;
        // A negative count would turn into a huge unsigned number here and no run would be listed.
        const size_t least = static_cast<size_t>(std::max(count, 1));
        size_t runStart = 0;
        // Lists rows runStart up to, not including, runEnd if they are enough. The limit can end
        // the list in the middle of a run.
        auto flush = [&](size_t runEnd) {
            if (runEnd - runStart < least)
                return;
            for (size_t i = runStart; i < runEnd; ++i) {
                if (out.rows.size() >= limit) {
                    out.cut = true;
                    return;
                }
                const QVariantList& r = rows[i];
                out.rows.push_back({textQueryRules(r[0]), textQueryRules(r[1]), textQueryRules(r[2]),
                                    platform::dateFromDb(r[3]).toString(QStringLiteral("yyyy-MM-dd")),
                                    amountText(r[4])});
            }
        };
        // Row 0 opens the first run, and the extra step at rows.size() closes the last one. With
        // start marks 1,0,0,1,0 and a least length of 3, i = 3 lists rows 0 to 2 and i = 5 drops
        // the last two. A person's first row has no prev, so it is marked and a run cannot span
        // two persons.
        for (size_t i = 1; i <= rows.size(); ++i) {
            if (i < rows.size() && rows[i][5].toInt() == 0)
                continue;
            flush(i);
            runStart = i;
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: absence query failed:" << e.message();
        // A failure must not hand out part of a list.
        out.rows.clear();
        out.ok = false;
    }
    return out;
}

// The department is the one in the person's own record, not one taken from the overtime rows.
QueryResult QueryOverTimeSum(Connection& conn, const QString& personTable, const QDate& from,
                             const QDate& end, double threshold) {
    QueryResult out;
    if (!host::IsColumnIdentifier(personTable)) {
        out.ok = false;
        return out;
    }
    // The total at the amounts' four places: added up in binary, 1.4 + 0.2 falls short of 1.6.
    const QString sql =
        QStringLiteral(
            "select CC.cPsn_Num, DD.cPsn_Name, EE.cDepName, CC.SumHours from hr_hi_person DD "
            "join (select AA.cPsn_Num, round(sum(AA.nOverTimeHours), 4) as SumHours "
            "from hr_tm_OverTimeResult AA join %1 BB on BB.cPsn_Num = AA.cPsn_Num "
            "where AA.dJbDate between ? and ? group by AA.cPsn_Num) CC on CC.cPsn_Num = DD.cPsn_Num "
            "join Department EE on EE.cDepCode = DD.cDept_num "
            "where CC.SumHours >= ? order by CC.cPsn_Num limit %2")
            .arg(personTable)
            .arg(MaxQueryGridRows);
    try {
        const platform::Recordset rs = conn.query(sql, {bindDate(from), bindDate(end), threshold});
        // The SQL asks for up to 30000 rows, one more than fits beside the header. That extra row
        // is not listed; it only shows that the list was cut.
        const int n = std::min(rs.RecordCount(), MaxQueryGridRows - 1);
        out.cut = rs.RecordCount() > n;
        for (int i = 0; i < n; ++i) {
            const QVariantList& r = rs.rows()[static_cast<size_t>(i)];
            out.rows.push_back({textQueryRules(r[0]), textQueryRules(r[1]), textQueryRules(r[2]), amountText(r[3])});
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime summary failed:" << e.message();
        out.ok = false;
    }
    return out;
}

} // namespace korva::reports
