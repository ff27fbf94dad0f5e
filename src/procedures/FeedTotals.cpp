#include "procedures/FeedTotals.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include "procedures/MonthCollect.h"
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace korva::procedures {

using platform::Connection;

namespace {

struct DictItem {
    QString code, name;
    int type = 0, length = 0, decimals = 0;
};

// The dictionary's items of a result table, by lower-case code.
QHash<QString, DictItem> dictionary(Connection& conn, const QString& tableCode) {
    QHash<QString, DictItem> out;
    forEachRow(conn,
               QStringLiteral("SELECT citemcode, vitemname, iitemtype, iitemlen, iitemdec FROM hr_sys_itemdict WHERE "
                              "lower(ctablecode) = ? AND COALESCE(bdelflag, 0) = 0"),
               {tableCode}, [&](const QSqlQuery& q) {
                   DictItem i;
                   i.code = q.value(0).toString().trimmed();
                   i.name = q.value(1).toString().trimmed();
                   i.type = q.value(2).toInt();
                   i.length = q.value(3).toInt();
                   i.decimals = q.value(4).toInt();
                   out.insert(i.code.toLower(), i);
               });
    return out;
}

QString keyOf(QChar kind, const QString& person, const QString& a, const QString& b, int check) {
    return QString(kind) + QChar(0x1f) + person + QChar(0x1f) + a + QChar(0x1f) + b + QChar(0x1f) + QString::number(check);
}

} // namespace

QString FeedOverflow::text() const {
    const QString amount = QString::number(total, 'f', std::max(0, decimals));
    if (day.isValid())
        return QStringLiteral("人员 %1：%2的%3合计将为%4，超出了该字段的范围！")
            .arg(person, day.toString(QStringLiteral("yyyy-MM-dd")), itemName, amount);
    return QStringLiteral("人员 %1：%2年第%3期的%4合计将为%5，超出了月结果中该字段的范围！")
        .arg(person, year, period, itemName, amount);
}

FeedTotals::FeedTotals(Connection& conn) : m_conn(&conn) {}

FeedTotals::FeedTotals(FeedTotals&& o) noexcept
    : m_conn(o.m_conn), m_overtime(o.m_overtime), m_checks(std::move(o.m_checks)), m_groups(std::move(o.m_groups)),
      m_dayChecks(std::move(o.m_dayChecks)), m_typeColumns(std::move(o.m_typeColumns)),
      m_touched(std::move(o.m_touched)), m_table(std::exchange(o.m_table, QString())),
      m_before(std::move(o.m_before)) {}

FeedTotals::~FeedTotals() {
    if (m_table.isEmpty())
        return;
    try {
        m_conn->exec(QStringLiteral("DROP TABLE %1").arg(m_table));
    } catch (const platform::DbError&) {
        // Gone with a rolled-back transaction, or left to the end of the session.
    }
}

// One check per day item or group of month sums: a correspondence into an item the procedure sums
// as well is a total of its own (it replaces the procedure's).
int FeedTotals::checkOf(const QString& item, const QString& name, bool month, int type, int length, int decimals) {
    const std::optional<platform::ItemLimits> limits = platform::itemLimits(
        month ? QStringLiteral("hr_tm_MonthResult") : QStringLiteral("hr_tm_DayResult"), item, type, length, decimals);
    if (!limits)
        return -1;
    Check c;
    c.item = item;
    c.name = name.isEmpty() ? item : name;
    c.month = month;
    c.limits = *limits;
    m_checks.push_back(c);
    return static_cast<int>(m_checks.size() - 1);
}

void FeedTotals::addMonthChecks(const QSet<QString>& dayColumns, bool overtimeHours) {
    const QHash<QString, DictItem> items = dictionary(*m_conn, QStringLiteral("hr_tm_monthresult"));
    // The procedure's sums into one item add up; a correspondence replaces the item's value.
    QHash<QString, std::vector<MonthFeed>> byItem;
    QStringList order;
    std::vector<MonthFeed> correspondences;
    const std::vector<MonthFeed> feeds = monthFeeds(*m_conn);
    for (const MonthFeed& f : feeds) {
        if (f.correspondence) {
            if (dayColumns.contains(f.dayColumn.toLower()))
                correspondences.push_back(f);
            continue;
        }
        const QString key = f.monthItem.toLower();
        if (!byItem.contains(key))
            order << key;
        byItem[key].push_back(f);
    }
    auto addGroup = [&](const std::vector<MonthFeed>& group) {
        const DictItem item = items.value(group.front().monthItem.toLower());
        const int check = checkOf(group.front().monthItem, item.name, true, item.type, item.length, item.decimals);
        if (check < 0)
            return;
        std::vector<Sum> sums;
        for (const MonthFeed& f : group)
            sums.push_back({f.dayColumn, f.dutyType, check});
        m_groups.push_back(std::move(sums));
    };
    for (const QString& key : order) {
        const std::vector<MonthFeed>& group = byItem[key];
        bool fed = false;
        for (const MonthFeed& f : group)
            fed = fed || (f.dayColumn.isEmpty() ? overtimeHours : dayColumns.contains(f.dayColumn.toLower()));
        if (!fed)
            continue;
        if (m_overtime) {
            // Only what the overtime hours make of the item: its other days are no entry's.
            std::vector<MonthFeed> mine;
            for (const MonthFeed& f : group)
                if (f.dutyType.isEmpty() && (f.dayColumn.isEmpty() || dayColumns.contains(f.dayColumn.toLower())))
                    mine.push_back(f);
            if (!mine.empty())
                addGroup(mine);
        } else {
            addGroup(group);
        }
    }
    for (const MonthFeed& f : correspondences)
        addGroup({f});
}

FeedTotals FeedTotals::dayFields(Connection& conn, const QStringList& fields) {
    FeedTotals t(conn);
    QSet<QString> columns;
    for (const QString& f : fields)
        columns.insert(f.trimmed().toLower());
    t.addMonthChecks(columns, false);
    return t;
}

FeedTotals FeedTotals::overtime(Connection& conn) {
    FeedTotals t(conn);
    t.m_overtime = true;
    t.m_typeColumns = overtimeSumColumns(conn);
    const QHash<QString, DictItem> dayItems = dictionary(conn, QStringLiteral("hr_tm_dayresult"));
    QSet<QString> columns;
    for (const QString& c : std::as_const(t.m_typeColumns)) {
        const QString key = c.toLower();
        if (columns.contains(key))
            continue;
        columns.insert(key);
        const DictItem item = dayItems.value(key);
        const int check = t.checkOf(c, item.name, false, item.type, item.length, item.decimals);
        if (check >= 0)
            t.m_dayChecks.insert(key, check);
    }
    t.addMonthChecks(columns, true);
    return t;
}

void FeedTotals::touch(const QString& person, const QDate& day) {
    if (day.isValid())
        m_touched.insert({person, day});
}

QHash<QString, FeedTotals::Total> FeedTotals::read() {
    QHash<QString, Total> out;
    if (m_touched.isEmpty() || (m_groups.empty() && m_dayChecks.isEmpty()))
        return out;
    Connection& conn = *m_conn;
    if (m_table.isEmpty()) {
        const QString name = conn.uniqueTempName(QStringLiteral("korva_feeds_"));
        conn.exec(conn.dialect().createTempTable(name, QStringLiteral("p varchar(20), d date, PRIMARY KEY (p, d)")));
        m_table = name;
        std::vector<QVariantList> rows;
        rows.reserve(static_cast<size_t>(m_touched.size()));
        for (const auto& [person, day] : std::as_const(m_touched))
            rows.push_back({person, platform::bindDate(day)});
        platform::BatchWriter::write(conn, m_table, {QStringLiteral("p"), QStringLiteral("d")}, rows);
        if (conn.isPostgres())
            conn.exec(QStringLiteral("ANALYZE %1").arg(m_table));
    }
    auto add = [&](QChar kind, const QString& person, const QDate& day, const QString& year, const QString& period,
                   int check, double v) {
        const QString key = day.isValid() ? keyOf(kind, person, day.toString(Qt::ISODate), {}, check)
                                          : keyOf(kind, person, year, period, check);
        Total& t = out[key];
        t.person = person;
        t.day = day;
        t.year = year;
        t.period = period;
        t.check = check;
        t.value += v;
    };
    const QString periods =
        QStringLiteral("(SELECT DISTINCT t.p, r.cYear, r.cMonth, r.dBeginDate, r.dEndDate FROM %1 t JOIN "
                       "hr_tm_Period r ON t.d >= r.dBeginDate AND t.d <= r.dEndDate) w")
            .arg(m_table);
    if (m_overtime) {
        if (!m_dayChecks.isEmpty())
            forEachRow(conn,
                       QStringLiteral("SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)), o.vJbCode, "
                                      "SUM(o.nOverTimeHours) FROM %1 t JOIN hr_tm_OverTimeResult o ON o.cPsn_Num = t.p "
                                      "AND o.dJbDate = t.d GROUP BY o.cPsn_Num, o.dJbDate, o.vJbCode")
                           .arg(m_table),
                       {}, [&](const QSqlQuery& q) {
                           const QString column = m_typeColumns.value(q.value(2).toString().trimmed()).toLower();
                           const auto check = m_dayChecks.constFind(column);
                           if (column.isEmpty() || check == m_dayChecks.constEnd())
                               return;
                           add(u'D', q.value(0).toString(), platform::dateFromDb(q.value(1)), {}, {}, *check,
                               q.value(3).toDouble());
                       });
        if (!m_groups.empty())
            forEachRow(conn,
                       QStringLiteral("SELECT w.p, w.cYear, w.cMonth, o.vJbCode, SUM(o.nOverTimeHours) FROM %1 JOIN "
                                      "hr_tm_OverTimeResult o ON o.cPsn_Num = w.p AND o.dJbDate >= w.dBeginDate AND "
                                      "o.dJbDate <= w.dEndDate GROUP BY w.p, w.cYear, w.cMonth, o.vJbCode")
                           .arg(periods),
                       {}, [&](const QSqlQuery& q) {
                           const QString column = m_typeColumns.value(q.value(3).toString().trimmed());
                           const double hours = q.value(4).toDouble();
                           for (const std::vector<Sum>& group : m_groups) {
                               double v = 0;
                               for (const Sum& s : group)
                                   if (s.dayColumn.isEmpty() ||
                                       (!column.isEmpty() && s.dayColumn.compare(column, Qt::CaseInsensitive) == 0))
                                       v += hours;
                               if (v != 0)
                                   add(u'M', q.value(0).toString(), {}, q.value(1).toString().trimmed(),
                                       q.value(2).toString().trimmed(), group.front().check, v);
                           }
                       });
        return out;
    }
    if (m_groups.empty())
        return out;
    // Every sum a column of one read; a duty type's sum only over the days whose shift is of it.
    QStringList sums;
    QVariantList params;
    std::vector<int> checks;
    bool duty = false;
    for (const std::vector<Sum>& group : m_groups)
        for (const Sum& s : group) {
            if (!platform::BatchWriter::isIdentifier(s.dayColumn))
                throw platform::DbError(QStringLiteral("%1 is no day column").arg(s.dayColumn));
            if (s.dutyType.isEmpty()) {
                sums << QStringLiteral("SUM(d.%1)").arg(s.dayColumn);
            } else {
                sums << QStringLiteral("SUM(CASE WHEN TRIM(b.cCode) = ? THEN d.%1 END)").arg(s.dayColumn);
                params << s.dutyType;
                duty = true;
            }
            checks.push_back(s.check);
        }
    forEachRow(conn,
               QStringLiteral("SELECT w.p, w.cYear, w.cMonth, %1 FROM %2 JOIN hr_tm_DayResult d ON d.cPsn_Num = w.p "
                              "AND d.dDutyDate >= w.dBeginDate AND d.dDutyDate <= w.dEndDate%3 GROUP BY w.p, w.cYear, "
                              "w.cMonth")
                   .arg(sums.join(QStringLiteral(", ")), periods,
                        duty ? QStringLiteral(" LEFT JOIN hr_tm_DutyBasic b ON TRIM(b.cDutyCode) = TRIM(d.cDutyCode)")
                             : QString()),
               params, [&](const QSqlQuery& q) {
                   for (size_t i = 0; i < checks.size(); ++i)
                       add(u'M', q.value(0).toString(), {}, q.value(1).toString().trimmed(),
                           q.value(2).toString().trimmed(), checks[i], q.value(3 + static_cast<int>(i)).toDouble());
               });
    return out;
}

void FeedTotals::readBefore() {
    m_before = read();
}

FeedOverflow FeedTotals::readAfter() {
    const QHash<QString, Total> after = read();
    // The first in a fixed order (person, day items before month items, day or period, item),
    // whatever the hash's.
    std::vector<const Total*> over;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const Check& c = m_checks[static_cast<size_t>(it->check)];
        if (c.limits.fits(it->value))
            continue;
        const auto before = m_before.constFind(it.key());
        if (before != m_before.constEnd() && !c.limits.fits(before->value) &&
            std::fabs(it->value) <= std::fabs(before->value))
            continue;
        over.push_back(&*it);
    }
    if (over.empty())
        return {};
    const Total* first = *std::min_element(over.begin(), over.end(), [](const Total* a, const Total* b) {
        const bool am = !a->day.isValid(), bm = !b->day.isValid();
        return std::tie(a->person, am, a->day, a->year, a->period, a->check) <
               std::tie(b->person, bm, b->day, b->year, b->period, b->check);
    });
    const Check& c = m_checks[static_cast<size_t>(first->check)];
    FeedOverflow o;
    o.person = first->person;
    o.day = first->day;
    o.year = first->year;
    o.period = first->period;
    o.item = c.item;
    o.itemName = c.name;
    o.total = first->value;
    o.decimals = c.limits.whole ? 0 : c.limits.numeric.scale;
    return o;
}

} // namespace korva::procedures
