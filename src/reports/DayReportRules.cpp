#include "DayReportRules.h"
#include "ReportRules.h"
#include "host/ColumnSets.h"
#include "host/PeriodModel.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/data/RowReader.h"
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

using korva::host::clsItemContent;
using korva::platform::bindDate;
using korva::platform::Connection;
using Outcome = korva::host::PeriodModel::Lookup::Outcome;

namespace korva::reports {

namespace {

constexpr char Separator = '\x1f';

DayTabInfo tab(const char* caption, const char* title, const char* key, const char* frame, const char* grid,
               const char* queryError, const char* fillError) {
    return {QString::fromUtf8(caption),  QString::fromUtf8(title),  QString::fromLatin1(key),
            QString::fromLatin1(frame),  QString::fromLatin1(grid), QString::fromUtf8(queryError),
            QString::fromUtf8(fillError)};
}

// The person table stands where {W} is; it is a name the panel made, checked before use.
TabStatement withPersons(const QString& sql, const QString& personTable, QVariantList params, int limit = 0) {
    if (!host::IsColumnIdentifier(personTable))
        return {};
    return {QString(sql).replace(QLatin1String("{W}"), personTable), std::move(params), limit};
}

TabStatement spanStatement(const QString& head, const QString& alias, const QString& personTable,
                           const QDate& from, const QDate& end, int limit = 0) {
    return withPersons(head + QStringLiteral(" and ") + SpanCondition(alias) +
                           QStringLiteral(" order by w.cPsn_Num, %1.dBeginDate").arg(alias),
                       personTable, SpanParams(from, end), limit);
}

} // namespace

const DayTabInfo& DayTabOf(int index) {
    static const DayTabInfo tabs[] = {
        tab("正常班", "正常班结果", "TM030201", "FraTabNormalWork", "SGrdTabNormalWork",
            "显示上班班结果出现错误", "显示上班结果出现错误！"),
        tab("请假", "请假情况", "TM030203", "FraTabLeave", "SGrdTabLeave",
            "取得请假的信息过程没有成功，请重试！", "取得请假的信息过程中发生错误，请重试！"),
        tab("加班", "加班结果", "TM030202", "FraTabOverTime", "SGrdTabOverTime",
            "显示加班信息的没有成功，请重试！", "显示加班信息的过程中出现错误，请重试！"),
        tab("出差", "出差情况", "TM030204", "FraTabOuterWork", "SGrdTabOuterWork",
            "取得出差的信息过程没有成功，请重试！", "取得出差的信息过程中发生错误，请重试！"),
        tab("休假", "休假情况", "TM030205", "FraTabHoliday", "SGrdTabHoliday",
            "取得休假的信息没有成功，请重试！", "取得休假的信息过程中发生错误，请重试！"),
        tab("调休", "调休情况", "TM030206", "FraTabOverTimeToRest", "SGrdTabOverTimeToRest",
            "取得调休的信息过程没有成功，请重试！", "取得调休的信息过程中发生错误，请重试！"),
    };
    return tabs[std::clamp(index, 1, DayTabCount) - 1];
}

DateScale GetDateScale(Connection& conn, bool byPeriod, const QString& periodText, const QDate& from,
                       const QDate& end) {
    DateScale s;
    if (!byPeriod) {
        if (!from.isValid() || !end.isValid() || from > end) {
            s.message = QStringLiteral("起始时间不能晚于截止时间！");
            return s;
        }
        s.ok = true;
        s.from = from;
        s.end = end;
        return s;
    }
    const QString t = periodText.trimmed();
    const host::PeriodModel::Lookup found = host::PeriodModel(conn).lookup(t.left(4), t.mid(5));
    switch (found.outcome) {
    case Outcome::Found:
        s.ok = true;
        s.from = found.period->begin;
        s.end = found.period->end;
        break;
    case Outcome::None:
        s.message = QStringLiteral("没有考勤期间的数据，请确认！");
        break;
    case Outcome::Wrong:
        s.message = QStringLiteral("考勤期间数据不对，请确认！");
        break;
    case Outcome::Unreadable:
        s.message = QStringLiteral("取得计算日期范围过程中出现错误，请重试！");
        break;
    }
    return s;
}

QString SpanCondition(const QString& alias) {
    // Each test on whole days: a moment lies on day D when D <= it < D + 1.
    return QStringLiteral(
               "((%1.dBeginDate >= ? and %1.dBeginDate < ?) or (%1.dEndDate >= ? and %1.dEndDate < ?) "
               "or (%1.dBeginDate < ? and %1.dEndDate >= ?) or (%1.dBeginDate < ? and %1.dEndDate >= ?))")
        .arg(alias);
}

QVariantList SpanParams(const QDate& from, const QDate& end) {
    const QVariant f = bindDate(from), f1 = bindDate(from.addDays(1));
    const QVariant t = bindDate(end), t1 = bindDate(end.addDays(1));
    return {f, t1, f, t1, f1, f, t1, t};
}

namespace {
const QString& dayResultKey() {
    static const QString k = QStringLiteral("hr_tm_dayresult.pk_hr_tm_DayResult");
    return k;
}

// The name column shows the person's name as it stands now.
QString dayWorkSelect(const QString& selectList) {
    static const QRegularExpression storedName(QStringLiteral("\\bhr_tm_dayresult\\.cPsn_Name\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    return QString(selectList).replace(storedName, QStringLiteral("hr_hi_person.cPsn_Name"));
}

// After the column set's order a person's days follow their dates, then the key: a day row
// written again (a schedule changed) has a new key but keeps its place among the days.
QString dayWorkOrder(const QString& orderList) {
    static const QRegularExpression dutyDate(QStringLiteral("\\bhr_tm_dayresult\\.dDutyDate\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString order = orderList.trimmed();
    if (!order.contains(dutyDate))
        order += (order.isEmpty() ? QString() : QStringLiteral(", ")) +
                 QStringLiteral("hr_tm_dayresult.dDutyDate");
    return order + QStringLiteral(", ") + dayResultKey();
}

const char* const kDayPerson = "hr_tm_dayresult.cPsn_Num";

// True when the list's order starts with the person's code, ascending.
bool leadsWithPerson(const QString& orderList) {
    const QStringList first = orderList.section(QLatin1Char(','), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !first.isEmpty() && first.size() <= 2 &&
           first[0].compare(QLatin1String(kDayPerson), Qt::CaseInsensitive) == 0 &&
           (first.size() == 1 || first[1].compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0);
}

const char* const kDayWorkJoin = " join hr_hi_person on hr_hi_person.cPsn_Num = hr_tm_dayresult.cPsn_Num";
const char* const kDayWorkWhere =
    "hr_tm_dayresult.cPsn_Num in (select cPsn_Num from {W}) and hr_tm_dayresult.dDutyDate between ? and ?";
} // namespace

TabStatement DayWorkStatement(const QString& selectList, const QString& fromClause, const QString& orderList,
                              const QString& personTable, const QDate& from, const QDate& end) {
    if (selectList.trimmed().isEmpty() || fromClause.trimmed().isEmpty())
        return {};
    const QString sql = QStringLiteral("select ") + dayWorkSelect(selectList) + QStringLiteral(" from ") +
                        fromClause + QLatin1String(kDayWorkJoin) + QStringLiteral(" where ") +
                        QLatin1String(kDayWorkWhere) + QStringLiteral(" order by ") + dayWorkOrder(orderList);
    return withPersons(sql, personTable, {bindDate(from), bindDate(end)});
}

host::PageQuery DayWorkPageQuery(const QString& selectList, const QString& fromClause, const QString& orderList,
                                 const QString& personTable, const QDate& from, const QDate& end) {
    if (selectList.trimmed().isEmpty() || fromClause.trimmed().isEmpty() ||
        !host::IsColumnIdentifier(personTable))
        return {};
    host::PageQuery q;
    q.selectList = dayWorkSelect(selectList);
    q.fromClause = fromClause + QLatin1String(kDayWorkJoin);
    q.where = QString::fromLatin1(kDayWorkWhere).replace(QLatin1String("{W}"), personTable);
    q.params = {bindDate(from), bindDate(end)};
    q.orderList = dayWorkOrder(orderList);
    q.keyColumn = dayResultKey();
    // Ordered by person first (the usual order), only the persons' counts are ordered, each
    // person's rows read by the index when their page is shown: not every day row's key.
    if (leadsWithPerson(orderList)) {
        q.groupColumn = QString::fromLatin1(kDayPerson);
        q.groupCountSql = QStringLiteral("select ") + q.groupColumn + QStringLiteral(" as g, count(*) as n from ") +
                          q.fromClause + QStringLiteral(" where ") + q.where + QStringLiteral(" group by ") +
                          q.groupColumn;
    }
    return q;
}

TabStatement LeaveStatement(const QString& personTable, const QDate& from, const QDate& end) {
    return spanStatement(
        QStringLiteral(
            "select w.cPsn_Num, p.cPsn_Name, d.cDepName, l.dBeginDate, l.dEndDate, t.vName, "
            "l.nLeaveHours, l.vLeaveReason, l.vApprover, l.vRemark "
            "from {W} w join hr_tm_Leave l on l.cPsn_Num = w.cPsn_Num "
            "join hr_hi_person p on p.cPsn_Num = l.cPsn_Num join Department d on d.cDepCode = l.cDepCode "
            "join hr_tm_LeaveType t on t.cCode = l.cLeaveType where 1 = 1"),
        QStringLiteral("l"), personTable, from, end);
}

TabStatement ErrandStatement(const QString& personTable, const QDate& from, const QDate& end) {
    return spanStatement(
        QStringLiteral(
            "select w.cPsn_Num, p.cPsn_Name, d.cDepName, e.dBeginDate, e.dEndDate, t.vName, "
            "e.nErrandDates, e.vReason, e.vApprover, e.vRemark "
            "from {W} w join hr_tm_Errand e on e.cPsn_Num = w.cPsn_Num "
            "join hr_hi_person p on p.cPsn_Num = e.cPsn_Num join Department d on d.cDepCode = e.cDepCode "
            "join hr_tm_ErrandType t on t.cCode = e.cErrandType where 1 = 1"),
        QStringLiteral("e"), personTable, from, end);
}

TabStatement VacationStatement(const QString& personTable, const QDate& from, const QDate& end) {
    return spanStatement(
        QStringLiteral(
            "select w.cPsn_Num, p.cPsn_Name, d.cDepName, v.dBeginDate, v.dEndDate, t.vName, "
            "v.nVacDays, v.vApprover, v.vRemark "
            "from {W} w join hr_tm_Vac v on v.cPsn_Num = w.cPsn_Num "
            "join hr_hi_person p on p.cPsn_Num = v.cPsn_Num join Department d on d.cDepCode = v.cDepCode "
            "join hr_tm_VacType t on t.cCode = v.cVacType where 1 = 1"),
        QStringLiteral("v"), personTable, from, end, MaxDayReportRows);
}

TabStatement OverTimeToRestStatement(const QString& personTable, const QDate& from, const QDate& end) {
    // The person's current department, not one recorded on the record.
    return spanStatement(
        QStringLiteral("select w.cPsn_Num, p.cPsn_Name, d.cDepName, r.dBeginDate, r.dEndDate, r.nOTtoRest, "
                       "r.vApprover, r.vRemark "
                       "from {W} w join hr_tm_OverTimeToRest r on r.cPsn_Num = w.cPsn_Num "
                       "join hr_hi_person p on p.cPsn_Num = r.cPsn_Num "
                       "join Department d on d.cDepCode = p.cDept_num where 1 = 1"),
        QStringLiteral("r"), personTable, from, end, MaxDayReportRows);
}

TabStatement OverTimeStatement(const QString& personTable, const QDate& from, const QDate& end) {
    return withPersons(
        QStringLiteral("select w.cPsn_Num, p.cPsn_Name, d.cDepName, o.dJbDate, t.vName, o.nManHours, "
                       "o.nOverTimeHours, o.vRemark, o.iComputeType, o.uOverTimeCode "
                       "from {W} w join hr_tm_OverTimeResult o on o.cPsn_Num = w.cPsn_Num "
                       "and o.dJbDate between ? and ? "
                       "join hr_hi_person p on p.cPsn_Num = w.cPsn_Num "
                       "join Department d on d.cDepCode = p.cDept_num "
                       "join hr_tm_OverTimeType t on t.cCode = o.vJbCode "
                       "order by w.cPsn_Num, o.dJbDate"),
        personTable, {bindDate(from), bindDate(end)});
}

QString DayCellText(const clsItemContent& item, const QVariant& value) {
    const QString s = TrimmedText(value);
    if (s.isEmpty()) {
        const QString defaultText = item.varDefault.isNull() ? QString() : item.varDefault.toString();
        if (!defaultText.trimmed().isEmpty())
            return defaultText;
    }
    switch (item.intType) {
    case 4: {
        bool ok = true;
        const double d = s.isEmpty() ? 0.0 : s.toDouble(&ok);
        return ok ? QString::number(d, 'f', std::max<int>(0, item.intPoint)) : s;
    }
    case 3:
        return s.isEmpty() ? QStringLiteral("0") : s;
    case 6:
        return FlagIsSet(value) ? QStringLiteral("是") : QStringLiteral("否");
    case 14: {
        if (s.isEmpty())
            return s;
        // Stored as "yyyy-MM-dd hh:mm:ss": the minutes are its first sixteen characters.
        if (s.size() >= 16 && s.at(4) == QLatin1Char('-') && s.at(10) == QLatin1Char(' ') &&
            s.at(13) == QLatin1Char(':'))
            return s.left(16);
        const QDateTime at = platform::dateTimeFromDb(value);
        return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : s;
    }
    default:
        return s;
    }
}

void KeptList::clear() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_cut = false;
}

void KeptList::append(const QStringList& cells) {
    QString joined;
    qsizetype length = cells.size();
    for (const QString& cell : cells)
        length += cell.size();
    joined.reserve(length);
    for (int c = 0; c < cells.size(); ++c) {
        if (c > 0)
            joined += QLatin1Char(Separator);
        joined += QString(cells[c]).remove(QLatin1Char(Separator));
    }
    m_rows.push_back(joined.toUtf8());
}

QStringList KeptList::row(int index) const {
    QStringList cells =
        QString::fromUtf8(m_rows.at(static_cast<size_t>(index))).split(QLatin1Char(Separator));
    while (cells.size() < m_columns)
        cells << QString();
    return cells;
}

platform::Recordset KeptList::page(int offset, int count) const {
    QStringList fields;
    for (int c = 0; c < m_columns; ++c)
        fields << QStringLiteral("c%1").arg(c);
    std::vector<QVariantList> rows;
    const int last = std::min(this->count(), offset + std::max(0, count));
    for (int r = std::max(0, offset); r < last; ++r) {
        QVariantList row;
        for (const QString& cell : this->row(r))
            row << cell;
        rows.push_back(std::move(row));
    }
    return platform::Recordset(fields, std::move(rows));
}

void ReadKeptList(Connection& conn, const TabStatement& statement, const RowTexts& texts, KeptList& out) {
    out.clear();
    if (statement.sql.isEmpty())
        throw platform::DbError(QStringLiteral("the list has no statement"), QString());
    const QString sql = statement.limit > 0
                            ? statement.sql + QStringLiteral(" limit %1").arg(statement.limit + 1)
                            : statement.sql;
    try {
        platform::forEachRow(conn, sql, statement.params, nullptr, [&](const QVariantList& row) {
            if (statement.limit > 0 && out.count() >= statement.limit) {
                out.setCut(true);
                return false;
            }
            out.append(texts(row));
            return true;
        });
    } catch (const platform::DbError&) {
        out.clear();
        throw;
    }
}

void ReadDayWork(Connection& conn, const TabStatement& statement, const host::ColumnItems& items,
                 KeptList& out) {
    out.setColumns(items.Count());
    // A column's text for no value is the same on every row.
    QStringList empty;
    for (const clsItemContent& item : items)
        empty << DayCellText(item, QVariant());
    ReadKeptList(
        conn, statement,
        [&items, &empty](const QVariantList& row) {
            QStringList cells;
            const int n = std::min(items.Count(), static_cast<int>(row.size()));
            cells.reserve(n);
            for (int c = 0; c < n; ++c)
                cells << (row[c].isNull() ? empty[c] : DayCellText(items.Item(c + 1), row[c]));
            return cells;
        },
        out);
}

namespace {
// Leave and trips share their grid's columns: person, name, department, begin, end, type, amount,
// reason, approver, remark.
QStringList spanTexts(const QVariantList& r) {
    return QStringList{TrimmedText(r[0]),  TrimmedText(r[1]), TrimmedText(r[2]),   SpanDateText(r[3]),
                       SpanDateText(r[4]), TrimmedText(r[5]), AmountText(r[6], 4), TrimmedText(r[7]),
                       TrimmedText(r[8]),  TrimmedText(r[9])};
}
} // namespace

void ReadLeave(Connection& conn, const QString& personTable, const QDate& from, const QDate& end,
               KeptList& out) {
    out.setColumns(10);
    ReadKeptList(conn, LeaveStatement(personTable, from, end), &spanTexts, out);
}

void ReadErrand(Connection& conn, const QString& personTable, const QDate& from, const QDate& end,
                KeptList& out) {
    out.setColumns(10);
    ReadKeptList(conn, ErrandStatement(personTable, from, end), &spanTexts, out);
}

void ReadVacation(Connection& conn, const QString& personTable, const QDate& from, const QDate& end,
                  KeptList& out) {
    out.setColumns(10);
    ReadKeptList(
        conn, VacationStatement(personTable, from, end),
        [](const QVariantList& r) {
            // The attendance year is the begin date's year.
            const QString begin = SpanDateText(r[3]);
            return QStringList{TrimmedText(r[0]),
                               TrimmedText(r[1]),
                               TrimmedText(r[2]),
                               begin.left(4),
                               begin,
                               SpanDateText(r[4]),
                               TrimmedText(r[5]),
                               AmountText(r[6], 4),
                               TrimmedText(r[7]),
                               TrimmedText(r[8])};
        },
        out);
}

void ReadOverTimeToRest(Connection& conn, const QString& personTable, const QDate& from, const QDate& end,
                        KeptList& out) {
    out.setColumns(8);
    ReadKeptList(
        conn, OverTimeToRestStatement(personTable, from, end),
        [](const QVariantList& r) {
            return QStringList{TrimmedText(r[0]),  TrimmedText(r[1]),   TrimmedText(r[2]), SpanDateText(r[3]),
                               SpanDateText(r[4]), AmountText(r[5], 4), TrimmedText(r[6]), TrimmedText(r[7])};
        },
        out);
}

void ReadOverTime(Connection& conn, const QString& personTable, const QDate& from, const QDate& end,
                  KeptList& out) {
    out.clear();
    out.setColumns(10);
    if (!host::IsColumnIdentifier(personTable))
        throw platform::DbError(QStringLiteral("the person table is no identifier"), personTable);
    const TabStatement main = OverTimeStatement(personTable, from, end);
    const platform::Recordset rs = conn.query(main.sql, main.params);
    const QString scope = QStringLiteral("from {W} w join hr_tm_OverTimeResult o on o.cPsn_Num = w.cPsn_Num "
                                         "and o.dJbDate between ? and ? ")
                              .replace(QLatin1String("{W}"), personTable);
    const QVariantList params{bindDate(from), bindDate(end)};
    // Begin and end of each overtime code found, over every result of that code.
    struct Span {
        QDateTime begin, end;
    };
    QHash<qint64, Span> spans;
    const platform::Recordset parts = conn.query(
        QStringLiteral(
            "select a.uOverTimeCode, a.dJbDate, a.dDutyTime, a.bOverDate, a.dOffTime, a.bOverDate2 "
            "from hr_tm_OverTimeResult a where a.uOverTimeCode in (select o.uOverTimeCode ") +
            scope + QStringLiteral("where o.uOverTimeCode is not null)"),
        params);
    for (const QVariantList& r : parts.rows()) {
        Span& s = spans[r[0].toLongLong()];
        const QDateTime b = OvertimeMoment(r[1], r[2], r[3]);
        const QDateTime e = OvertimeMoment(r[1], r[4], r[5]);
        if (b.isValid() && (!s.begin.isValid() || b < s.begin))
            s.begin = b;
        if (e.isValid() && (!s.end.isValid() || e > s.end))
            s.end = e;
    }
    struct Line {
        QString person; // as stored: codes apart by a trailing blank are two persons
        QStringList cells;
        QDateTime begin;
    };
    std::vector<Line> lines;
    lines.reserve(static_cast<size_t>(rs.RecordCount()));
    for (const QVariantList& r : rs.rows()) {
        const int type = r[8].toInt();
        Span s;
        if (type >= 2 && type <= 5 && !r[9].isNull())
            s = spans.value(r[9].toLongLong());
        const auto moment = [](const QDateTime& at) {
            return at.isValid() ? SpanDateText(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                : QString();
        };
        lines.push_back({r[0].toString(),
                         {TrimmedText(r[0]), TrimmedText(r[1]), TrimmedText(r[2]), SpanDateText(r[3]),
                          moment(s.begin), moment(s.end), TrimmedText(r[4]), AmountText(r[5], 2),
                          AmountText(r[6], 2), r[7].isNull() ? QString() : r[7].toString()},
                         s.begin});
    }
    // By person and date from the statement, then by begin within each (none first).
    for (auto run = lines.begin(); run != lines.end();) {
        const auto next = std::find_if(run, lines.end(), [&run](const Line& l) {
            return l.person != run->person || l.cells[3] != run->cells[3];
        });
        std::stable_sort(run, next, [](const Line& a, const Line& b) {
            return a.begin.isValid() ? (b.begin.isValid() && a.begin < b.begin) : b.begin.isValid();
        });
        run = next;
    }
    for (const Line& l : lines)
        out.append(l.cells);
}

} // namespace korva::reports
