/*
 * Checks whether a write to attendance data pushes a person's day or month totals beyond what
 * their result items can hold. A factory first picks the totals the write can move and gives each
 * a numbered check, then the caller touches the affected person-days. readBefore and readAfter run
 * the same aggregation around the write, over windows that are built once, and match totals by a
 * text key that ends in the check number. The difference tells which period totals moved, so that
 * only those are read over their full period. The outcome is the first total that newly fails to
 * fit, or an empty FeedOverflow.
 */
#include "procedures/FeedTotals.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/ItemDictService.h"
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
    // A later item with the same lower-case code replaces an earlier one. The table code is
    // compared as it stands, so callers pass it in lower case.
    QHash<QString, DictItem> out;
    const auto items = platform::resultItems(conn); // kept alive over the loop
    for (const platform::ResultItem& r : *items) {
        // A null deletion mark counts as not deleted, as does 0.
        if (r.table != tableCode || (!r.deleted.isNull() && r.deleted.toInt() != 0))
            continue;
        out.insert(r.code.toLower(), {r.code, r.name, r.type.toInt(), r.length.toInt(), r.decimals.toInt()});
    }
    return out;
}

// One tap is shared by every FeedTotals in the process. Being a function-local static, it is
// created on first use.
FeedTotals::StatementTap& statementTap() {
    static FeedTotals::StatementTap tap;
    return tap;
}

// Persons bound in one statement.
constexpr int kChunk = 500;

// The 0x1f separators keep neighbouring parts apart: person "P1" with "12" and person "P11" with
// "2" give different keys. Check numbers don't change once the object is set up, so the same total
// has the same key before and after the write.
QString keyOf(QChar kind, const QString& person, const QString& a, const QString& b, int check) {
    return QString(kind) + QChar(0x1f) + person + QChar(0x1f) + a + QChar(0x1f) + b + QChar(0x1f) +
           QString::number(check);
}

// A row of the totals' reads. SQLite's rows come through its own statement: through the driver,
// binding 500 persons and handing back every value as a variant, a read took about a third longer.
class Row {
public:
    // A Row is one object that moves along the result, so a callback must copy what it wants to
    // keep.
    virtual ~Row() = default;
    virtual QString text(int column) const = 0;
    virtual double number(int column) const = 0;
    // Dates are read as text, which is why the statements cast them to varchar(10): both kinds of
    // row then take the same path.
    QDate date(int column) const { return platform::dateFromDb(text(column)); }
};

void readRows(Connection& conn, const QString& sql, const QVariantList& params,
              const std::function<void(const Row&)>& fn) {
    if (conn.isPostgres()) {
        struct : Row {
            const QSqlQuery* q = nullptr;
            QString text(int c) const override { return q->value(c).toString(); }
            double number(int c) const override { return q->value(c).toDouble(); }
        } row;
        forEachRow(conn, sql, params, [&](const QSqlQuery& q) {
            row.q = &q;
            fn(row);
        });
        return;
    }
    struct : Row {
        const RowValues* v = nullptr;
        QString text(int c) const override {
            // The view carries its own length and need not end in a zero byte, so the size is
            // passed on.
            const std::string_view t = v->text(c);
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        }
        // A null reads as 0, as it does through the driver. Sums over only nulls and day rows not
        // found by the left join rely on this.
        double number(int c) const override { return v->isNull(c) ? 0.0 : v->real(c); }
    } row;
    forEachRowValues(conn, sql, params, [&](const RowValues& v) {
        row.v = &v;
        fn(row);
    });
}

} // namespace

QString FeedOverflow::text() const {
    // A negative number of decimals prints the amount without any.
    const QString amount = QString::number(total, 'f', std::max(0, decimals));
    // A valid day marks a day item and an invalid one a month item. The strings go in through one
    // arg call, so a "%1" inside a name isn't replaced in its turn.
    if (day.isValid())
        return QStringLiteral("人员 %1：%2的%3合计将为%4，超出了该字段的范围！")
            .arg(person, day.toString(QStringLiteral("yyyy-MM-dd")), itemName, amount);
    return QStringLiteral("人员 %1：%2年第%3期的%4合计将为%5，超出了月结果中该字段的范围！")
        .arg(person, year, period, itemName, amount);
}

// Only the pointer is kept, so the connection must outlive this object.
FeedTotals::FeedTotals(Connection& conn) : m_conn(&conn) {}

FeedTotals::FeedTotals(FeedTotals&&) noexcept = default;

FeedTotals::~FeedTotals() = default;

FeedTotals::StatementTap FeedTotals::setStatementTap(StatementTap tap) {
    return std::exchange(statementTap(), std::move(tap));
}

// One check per day item or group of month sums: a correspondence into an item the procedure sums
// as well is a total of its own (it replaces the procedure's).
int FeedTotals::checkOf(const QString& item, const QString& name, bool month, int type, int length,
                        int decimals) {
    // An item without known limits gets -1 and no check, and callers then leave it out. Otherwise
    // the result is an index into m_checks, which stays valid because checks are only ever
    // appended.
    const std::optional<platform::ItemLimits> limits =
        platform::itemLimits(month ? QStringLiteral("hr_tm_MonthResult") : QStringLiteral("hr_tm_DayResult"),
                             item, type, length, decimals);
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

// Gives the column's position in m_columns, adding it on first use. m_fed grows in step with
// m_columns, and its value comes from m_typeColumns, so both factories must fill that map before
// they add month checks.
int FeedTotals::columnOf(const QString& dayColumn) {
    // The name is later put into the SQL text, where it can't be bound as a value, so anything but
    // an identifier is refused.
    if (!platform::BatchWriter::isIdentifier(dayColumn))
        throw platform::DbError(QStringLiteral("%1 is no day column").arg(dayColumn));
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(dayColumn, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    m_columns << dayColumn;
    bool fed = false;
    for (const QString& c : std::as_const(m_typeColumns))
        fed = fed || c.compare(dayColumn, Qt::CaseInsensitive) == 0;
    m_fed.push_back(fed);
    return static_cast<int>(m_columns.size() - 1);
}

// Every month item fed by a column the write touches, whole: the same total at every entry point.
void FeedTotals::addMonthChecks(const QSet<QString>& dayColumns, bool overtimeHours) {
    const QHash<QString, DictItem> items = dictionary(*m_conn, QStringLiteral("hr_tm_monthresult"));
    // The procedure's sums into one item add up; a correspondence replaces the item's value.
    QHash<QString, std::vector<MonthFeed>> byItem;
    // The hash has no fixed order. This list keeps the order of the feeds, which makes the check
    // numbers, and so the choice between several overflows, repeatable.
    QStringList order;
    std::vector<MonthFeed> correspondences;
    const std::vector<MonthFeed> feeds = monthFeeds(*m_conn);
    for (const MonthFeed& f : feeds) {
        // A correspondence can be dropped at once when its column isn't written. A summed feed is
        // kept for now, because another feed of the same item may be touched.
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
        // The check comes first, so an item without limits adds no columns to the reads.
        const int check =
            checkOf(group.front().monthItem, item.name, true, item.type, item.length, item.decimals);
        if (check < 0)
            return;
        std::vector<Sum> sums;
        for (const MonthFeed& f : group) {
            // An empty day column means the feed adds up overtime hours, marked by -1. All sums of
            // a group carry the same check.
            sums.push_back({f.dayColumn.isEmpty() ? -1 : columnOf(f.dayColumn), f.dutyType, check});
            m_duty = m_duty || !f.dutyType.isEmpty();
        }
        m_groups.push_back(std::move(sums));
    };
    for (const QString& key : order) {
        const std::vector<MonthFeed>& group = byItem[key];
        bool fed = false;
        // One touched feed brings in the whole group. If an item adds up columns A and B and only
        // A is written, B still counts towards the total that has to fit.
        for (const MonthFeed& f : group)
            fed = fed || (f.dayColumn.isEmpty() ? overtimeHours : dayColumns.contains(f.dayColumn.toLower()));
        if (fed)
            addGroup(group);
    }
    for (const MonthFeed& f : correspondences)
        addGroup({f});
    // The shift table is needed only when some sum is limited to a duty type. Codes are trimmed
    // here and again at lookup, and an unknown shift yields an empty duty type.
    if (m_duty)
        forEachRow(*m_conn, QStringLiteral("SELECT cDutyCode, cCode FROM hr_tm_DutyBasic"), {},
                   [&](const QSqlQuery& q) {
                       m_dutyTypeOf.insert(q.value(0).toString().trimmed(), q.value(1).toString().trimmed());
                   });
}

FeedTotals FeedTotals::dayFields(Connection& conn, const QStringList& fields) {
    FeedTotals t(conn);
    QSet<QString> columns;
    for (const QString& f : fields)
        columns.insert(f.trimmed().toLower());
    // A saved day of a column that overtime sums into holds what the Count will feed it.
    t.m_typeColumns = overtimeSumColumns(conn);
    // Passing false leaves out items fed by overtime hours alone, which a write of day fields
    // can't move. An item fed by both hours and a written column is still included, hours and all.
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
        // Several overtime types may sum into one column, and that column gets a single check.
        if (columns.contains(key))
            continue;
        columns.insert(key);
        const DictItem item = dayItems.value(key);
        const int check = t.checkOf(c, item.name, false, item.type, item.length, item.decimals);
        // A column without limits of its own still stays in the set, since the month items it
        // feeds may have some.
        if (check >= 0)
            t.m_dayChecks.insert(key, check);
    }
    t.addMonthChecks(columns, true);
    return t;
}

void FeedTotals::touch(const QString& person, const QDate& day) {
    // An invalid day is ignored, and a pair touched twice is stored once.
    if (day.isValid())
        m_touched.insert({person, day});
}

// The touched days, each with its touched persons and the attendance period holding it (none:
// only its day totals are checked).
void FeedTotals::buildWindows() {
    // The windows are built once, so both reads cover the same persons and days and their totals
    // can be subtracted. Callers make sure that at least one day was touched, without which the
    // two bounds below would be invalid.
    m_windowed = true;
    QDate lo, hi;
    for (const auto& [person, day] : std::as_const(m_touched)) {
        lo = !lo.isValid() || day < lo ? day : lo;
        hi = !hi.isValid() || day > hi ? day : hi;
    }
    // Finds the periods that overlap the touched range, hence the latest day is bound against the
    // begin and the earliest against the end. With touched days 5 March and 20 April, a period
    // from 1 to 31 March matches because it begins by 20 April and ends on or after 5 March.
    forEachRow(*m_conn,
               QStringLiteral(
                   "SELECT cYear, cMonth, dBeginDate, dEndDate FROM hr_tm_Period WHERE dBeginDate <= ? AND "
                   "dEndDate >= ?"),
               {platform::bindDate(hi), platform::bindDate(lo)}, [&](const QSqlQuery& q) {
                   m_periods.push_back({q.value(0).toString().trimmed(),
                                        q.value(1).toString().trimmed(),
                                        platform::dateFromDb(q.value(2)),
                                        platform::dateFromDb(q.value(3)),
                                        {}});
               });
    // Per period one read of its touched persons from their first touched day to their last: a
    // person's rows of a period lie together, so the span costs about what one day does.
    Window outside;
    for (const auto& [person, day] : std::as_const(m_touched)) {
        // If periods overlap, the first one returned takes the day. The reference below stays
        // valid because m_periods doesn't grow in this loop.
        auto in = std::find_if(m_periods.begin(), m_periods.end(),
                               [&](const Window& w) { return w.begin <= day && day <= w.end; });
        Window& w = in != m_periods.end() ? *in : outside;
        // A day outside every period has no month total, so without day checks there is nothing to
        // read for it.
        if (&w == &outside && m_dayChecks.isEmpty())
            continue;
        w.persons << person;
        w.from = w.from.isValid() && w.from < day ? w.from : day;
        w.to = w.to.isValid() && w.to > day ? w.to : day;
    }
    // In m_days, begin and end are the span to read, here from the first to the last touched day.
    // The empty year tells read to produce day totals only.
    for (Window* w : {&outside})
        if (!w->persons.isEmpty())
            m_days.push_back({{}, {}, w->from, w->to, w->persons});
    for (Window& p : m_periods) {
        // The query can return a period that lies between touched days and holds none of them.
        if (p.persons.isEmpty())
            continue;
        // An overtime write moves its periods' totals nearly always: read them whole at once, and
        // after the write only the overtime again.
        if (m_overtime && !m_groups.empty()) {
            p.from = p.begin;
            p.to = p.end;
        }
        // This must follow the widening above. It also becomes true for a day-field write that
        // happens to touch both ends of the period, and readAfter then skips the second read.
        p.whole = p.from == p.begin && p.to == p.end;
        m_days.push_back({p.year, p.period, p.from, p.to, p.persons});
    }
    // The set yields a person once per touched day. Left in, a duplicate could fall into two
    // chunks and have its sums added twice. Sorting also keeps the chunks, and with them the keys
    // of the stored sums, the same.
    for (Window& w : m_days) {
        w.persons.sort();
        w.persons.removeDuplicates();
    }
    for (Window& w : m_periods) {
        w.persons.sort();
        w.persons.removeDuplicates();
    }
}

// Works window by window and chunk by chunk: sum the stored day columns, read the overtime, raise
// fed columns to their overtime hours, then add the results up per group. A person without rows
// gets no entry, which readAfter treats as zero.
QHash<QString, FeedTotals::Total> FeedTotals::read(const std::vector<Window>& windows) {
    QHash<QString, Total> out;
    if (m_touched.isEmpty() || (m_groups.empty() && m_dayChecks.isEmpty()))
        return out;

    Connection& conn = *m_conn;
    auto add = [&](QChar kind, const QString& person, const QDate& day, const QString& year,
                   const QString& period, int check, double v) {
        // Day totals pass a valid day and month totals an invalid one, which decides the key's
        // parts. Values accumulate, so two overtime types of 4 and 3 hours in one column make a
        // day total of 7.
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
    auto rows = [&](const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& fn) {
        if (const StatementTap& tap = statementTap())
            tap(sql, params);
        readRows(conn, sql, params, fn);
    };

    // These flags decide which statements run: stored sums for day columns, overtime for hours or
    // for columns that overtime feeds.
    bool daySums = false, hours = false, fed = false;
    for (const std::vector<Sum>& group : m_groups)
        for (const Sum& s : group) {
            daySums = daySums || s.column >= 0;
            hours = hours || s.column < 0;
            fed = fed || (s.column >= 0 && m_fed[static_cast<size_t>(s.column)]);
        }
    const int columns = static_cast<int>(m_columns.size());
    // The stored sums of the period: every column of one read, per shift where a duty type sums.
    QStringList sums, fedValues, fedStored;
    std::vector<int> fedColumns;
    for (int i = 0; i < columns; ++i) {
        sums << QStringLiteral("SUM(d.%1)").arg(m_columns.at(i));
        if (m_fed[static_cast<size_t>(i)]) {
            // The overtime read joins the day row to each overtime record and groups them. MAX
            // hands back the repeated value once, where SUM would count it for every record.
            fedValues << QStringLiteral("MAX(d.%1)").arg(m_columns.at(i));
            fedStored << QStringLiteral("d.%1").arg(m_columns.at(i));
            // Maps a position in the fed lists back to the column's index in m_columns.
            fedColumns.push_back(i);
        }
    }
    const QString duty = m_duty ? QStringLiteral(", d.cDutyCode") : QString();

    struct Person {
        QHash<QString, std::vector<double>> byType; // duty type ("" where none sums) -> column sums
        double hours = 0;
    };
    // A day with overtime: the hours each fed column gets, and the column as stored.
    struct OvertimeDay {
        QString person, dutyType;
        QDate day;
        std::vector<double> hours, stored;
    };
    for (const Window& w : windows) {
        const bool month = !w.year.isEmpty();
        for (qsizetype first = 0; first < w.persons.size(); first += kChunk) {
            const QStringList chunk = w.persons.mid(first, kChunk);
            QStringList marks;
            QVariantList params;
            for (const QString& p : chunk) {
                marks << QStringLiteral("?");
                params << p;
            }
            // Placeholders are positional, so the dates must follow the persons, as in both
            // statements that use these values.
            params << platform::bindDate(w.begin) << platform::bindDate(w.end);
            const QString in = marks.join(QStringLiteral(", "));
            QHash<QString, Person> persons;
            // Creates the slot on first use with a zero per column. A later resize to the same
            // length leaves the values as they are.
            auto sumsOf = [&](const QString& person, const QString& type) -> std::vector<double>& {
                std::vector<double>& v = persons[person].byType[type];
                v.resize(static_cast<size_t>(columns), 0.0);
                return v;
            };
            // An overtime write changes no day row: their sums read before it still hold after it.
            const QString stored = w.year + u'\x1f' + w.period + u'\x1f' + w.begin.toString(Qt::ISODate) +
                                   u'\x1f' + w.end.toString(Qt::ISODate) + u'\x1f' + chunk.join(u'\x1f');
            const auto known = m_storedSums.constFind(stored);
            if (month && daySums && m_overtime && known != m_storedSums.constEnd()) {
                // This copies the stored sums. The overtime raises further down change the copy
                // and not what was kept.
                for (auto p = known->cbegin(); p != known->cend(); ++p)
                    persons[p.key()].byType = *p;
            } else if (month && daySums) {
                rows(QStringLiteral(
                         "SELECT d.cPsn_Num%1, %2 FROM hr_tm_DayResult d WHERE d.cPsn_Num IN (%3) AND "
                         "d.dDutyDate >= ? AND d.dDutyDate <= ? GROUP BY d.cPsn_Num%1")
                         .arg(duty, sums.join(QStringLiteral(", ")), in),
                     params, [&](const Row& q) {
                         // With duty types the shift sits in column 1 and the sums start at 2.
                         // Several shifts of one duty type add up in the same slot.
                         const int at = m_duty ? 2 : 1;
                         std::vector<double>& v =
                             sumsOf(q.text(0),
                                    m_duty ? m_dutyTypeOf.value(q.text(1).trimmed()) : QString());
                         for (int i = 0; i < columns; ++i)
                             v[static_cast<size_t>(i)] += q.number(at + i);
                     });
                // The sums must be kept here, before the overtime raises them. Otherwise the read
                // after the write would start from values that already include the old hours.
                if (m_overtime) {
                    QHash<QString, QHash<QString, std::vector<double>>>& keep = m_storedSums[stored];
                    for (auto p = persons.cbegin(); p != persons.cend(); ++p)
                        keep.insert(p.key(), p->byType);
                }
            }
            if ((month && (hours || fed)) || !m_dayChecks.isEmpty()) {
                // The overtime of the period by day and type; with it the day row's fed columns as
                // stored, which the Count raises to those hours. After an overtime write the day rows
                // are those read before it.
                const bool fedDays = month && fed;
                const bool join = fedDays && !(m_overtime && m_readBefore);
                QHash<QString, OvertimeDay> days;
                rows(QStringLiteral(
                         "SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)), o.vJbCode, "
                         "SUM(o.nOverTimeHours)%1 FROM hr_tm_OverTimeResult o%2 WHERE o.cPsn_Num IN (%3) "
                         "AND o.dJbDate >= ? AND o.dJbDate <= ? GROUP BY o.cPsn_Num, o.dJbDate, o.vJbCode")
                         .arg(join ? QStringLiteral(", MAX(d.cDutyCode), ") +
                                         fedValues.join(QStringLiteral(", "))
                                   : QString(),
                              join ? QStringLiteral(
                                         " LEFT JOIN hr_tm_DayResult d ON d.cPsn_Num = o.cPsn_Num AND "
                                         "d.dDutyDate = o.dJbDate")
                                   : QString(),
                              in),
                     params, [&](const Row& q) {
                         const QString person = q.text(0);
                         const QDate day = q.date(1);
                         const double h = q.number(3);
                         const QString column = m_typeColumns.value(q.text(2).trimmed());
                         // The window spans all days between its first and last for all its
                         // persons, so it also returns person-days the write never touched. Those
                         // get no day total.
                         if (const auto check = m_dayChecks.constFind(column.toLower());
                             !column.isEmpty() && check != m_dayChecks.constEnd() &&
                             m_touched.contains({person, day}))
                             add(u'D', person, day, {}, {}, *check, h);
                         if (!month)
                             return;
                         // Hours count before the column is looked at, so a type that sums into no
                         // day column still adds to the month's overtime.
                         persons[person].hours += h;
                         if (!fedDays || column.isEmpty())
                             return;
                         const auto c = std::find_if(fedColumns.begin(), fedColumns.end(), [&](int i) {
                             return m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0;
                         });
                         if (c == fedColumns.end())
                             return;
                         const QString dayKey = person + QChar(0x1f) + day.toString(Qt::ISODate);
                         OvertimeDay& d = days[dayKey];
                         // Empty hours mark a day seen for the first time. Its further rows, one
                         // per overtime type, only add hours.
                         if (d.hours.empty()) {
                             d.person = person;
                             d.day = day;
                             d.hours.assign(fedColumns.size(), 0.0);
                             // With the join, columns 0 to 3 are person, day, type and hours, 4 is
                             // the shift and the fed columns start at 5. A missing day row gives
                             // zeros, so stored is filled either way.
                             if (join) {
                                 d.dutyType =
                                     m_duty ? m_dutyTypeOf.value(q.text(4).trimmed()) : QString();
                                 for (size_t k = 0; k < fedColumns.size(); ++k)
                                     d.stored.push_back(q.number(5 + static_cast<int>(k)));
                                 if (m_overtime)
                                     m_storedDays.insert(dayKey, {d.dutyType, d.stored});
                             } else if (const auto s = m_storedDays.constFind(dayKey); s != m_storedDays.constEnd()) {
                                 d.dutyType = s->dutyType;
                                 d.stored = s->stored;
                             }
                         }
                         // Types that share a column add up before the comparison with the stored
                         // value: 2 and 3 hours count as 5.
                         d.hours[static_cast<size_t>(c - fedColumns.begin())] += h;
                     });
                // Days the write gave their first fed overtime: their rows as stored (none: nothing
                // stored, no duty type), read by person and day.
                QStringList newPersons;
                QSet<QDate> newDays;
                // With the join every day has its stored values and this list stays empty. Only a
                // read after an overtime write can find days that weren't remembered.
                for (const OvertimeDay& d : std::as_const(days))
                    if (d.stored.empty()) {
                        newPersons << d.person;
                        newDays.insert(d.day);
                    }
                newPersons.sort();
                newPersons.removeDuplicates();
                QList<QDate> dates(newDays.cbegin(), newDays.cend());
                std::sort(dates.begin(), dates.end());
                for (qsizetype at = 0; at < newPersons.size(); at += kChunk) {
                    const QStringList some = newPersons.mid(at, kChunk);
                    QVariantList values;
                    for (const QString& p : some)
                        values << p;
                    for (const QDate& day : std::as_const(dates))
                        values << platform::bindDate(day);
                    // Asks for all combinations of these persons and dates, which can be more than
                    // the days needed.
                    rows(QStringLiteral("SELECT d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)), d.cDutyCode, %1 "
                                        "FROM hr_tm_DayResult d WHERE d.cPsn_Num IN (%2) AND d.dDutyDate IN (%3)")
                             .arg(fedStored.join(QStringLiteral(", ")),
                                  QStringList(some.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
                                  QStringList(dates.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                         values, [&](const Row& q) {
                             const QString dayKey = q.text(0) + QChar(0x1f) +
                                                    q.date(1).toString(Qt::ISODate);
                             const auto d = days.find(dayKey);
                             // Drops combinations that weren't asked for, and a further row for a
                             // day already filled.
                             if (d == days.end() || !d->stored.empty())
                                 return;
                             d->dutyType = m_duty ? m_dutyTypeOf.value(q.text(2).trimmed()) : QString();
                             for (size_t k = 0; k < fedColumns.size(); ++k)
                                 d->stored.push_back(q.number(3 + static_cast<int>(k)));
                         });
                }
                // What the Count will leave: at least the hours fed in.
                for (OvertimeDay& d : days) {
                    d.stored.resize(fedColumns.size(), 0.0);
                    std::vector<double>& v = sumsOf(d.person, d.dutyType);
                    // The stored value is already in the sum, so only the missing part is added,
                    // under the day's own duty type. Stored 2 with 5 hours adds 3 and counts as 5,
                    // while stored 8 with 5 hours adds nothing and stays 8.
                    for (size_t k = 0; k < fedColumns.size(); ++k)
                        v[static_cast<size_t>(fedColumns[k])] += std::max(0.0, d.hours[k] - d.stored[k]);
                }
            }
            if (!month)
                continue;
            for (auto p = persons.cbegin(); p != persons.cend(); ++p)
                for (const std::vector<Sum>& group : m_groups) {
                    double v = 0;
                    for (const Sum& s : group) {
                        if (s.column < 0) {
                            v += p->hours;
                            continue;
                        }
                        // A sum without a duty type takes every slot, one with a duty type only
                        // its own. When no sum names a type, everything lies in the slot with the
                        // empty key.
                        for (auto t = p->byType.cbegin(); t != p->byType.cend(); ++t)
                            if (s.dutyType.isEmpty() || t.key() == s.dutyType)
                                v += t.value()[static_cast<size_t>(s.column)];
                    }
                    add(u'M', p.key(), {}, w.year, w.period, group.front().check, v);
                }
        }
    }
    return out;
}

void FeedTotals::readBefore() {
    if (m_touched.isEmpty() || (m_groups.empty() && m_dayChecks.isEmpty()))
        return;
    if (!m_windowed)
        buildWindows();
    m_before = read(m_days);
    // Set only after the read, since read uses it to tell whether the day rows must be joined or
    // were already remembered.
    m_readBefore = true;
}

FeedOverflow FeedTotals::readAfter() {
    if (m_touched.isEmpty() || (m_groups.empty() && m_dayChecks.isEmpty()))
        return {};
    if (!m_windowed)
        buildWindows();
    // The touched days as they are now: each day total whole, and by how much each period total
    // moved. Only a period total the write moved can newly not fit: that one is read whole.
    QHash<QString, Total> after = read(m_days);
    QHash<QString, double> moved;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!it->day.isValid())
            moved[it.key()] += it->value;
    // Totals missing on one side count as zero there. If a write removes a person's last rows, a
    // total of 40 before shows up as a move of -40.
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
        if (!it->day.isValid())
            moved[it.key()] -= it->value;
    std::vector<Window> whole;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        if (*it == 0)
            continue;
        // A total that vanished with the write is known only from m_before, which still gives its
        // person and period.
        const Total& t = after.contains(it.key()) ? after[it.key()] : m_before[it.key()];
        auto w = std::find_if(whole.begin(), whole.end(),
                              [&](const Window& x) { return x.year == t.year && x.period == t.period; });
        if (w == whole.end()) {
            const auto p = std::find_if(m_periods.begin(), m_periods.end(), [&](const Window& x) {
                return x.year == t.year && x.period == t.period;
            });
            // A period read whole already has its totals.
            if (p == m_periods.end() || p->whole)
                continue;
            // The dates come from m_periods, which holds the full period, whereas m_days holds
            // only the touched span.
            whole.push_back({p->year, p->period, p->begin, p->end, {}});
            w = whole.end() - 1;
        }
        w->persons << t.person;
    }
    for (Window& w : whole) {
        w.persons.sort();
        w.persons.removeDuplicates();
    }
    // Sums over part of a period served only to find the moves. They are removed before the
    // comparison, because they would be measured against the limit of a whole month.
    auto partial = [&](const Total& t) {
        if (t.day.isValid())
            return false;
        const auto p = std::find_if(m_periods.begin(), m_periods.end(), [&](const Window& x) {
            return x.year == t.year && x.period == t.period;
        });
        return p == m_periods.end() || !p->whole;
    };
    for (auto it = after.begin(); it != after.end();)
        it = partial(*it) ? after.erase(it) : std::next(it);
    for (auto it = m_before.begin(); it != m_before.end();)
        it = partial(*it) ? m_before.erase(it) : std::next(it);
    const QHash<QString, Total> periods = read(whole);
    for (auto it = periods.cbegin(); it != periods.cend(); ++it) {
        // The read returns all items of these persons, including those the write didn't move, and
        // they are skipped.
        if (it->day.isValid() || moved.value(it.key()) == 0)
            continue;
        after.insert(it.key(), *it);
        Total before = *it;
        // The rest of the period didn't change, so the earlier total follows from the move without
        // another read. A total of 1003 now, after a move of +5, was 998 before.
        before.value -= moved.value(it.key());
        m_before.insert(it.key(), before);
    }
    // The first in a fixed order (person, day items before month items, day or period, item),
    // whatever the hash's.
    std::vector<const Total*> over;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const Check& c = m_checks[static_cast<size_t>(it->check)];
        if (c.limits.fits(it->value))
            continue;
        const auto before = m_before.constFind(it.key());
        // A total that was already out of range passes if its size didn't grow, so an unchanged
        // one passes too. With a limit of 999.99, going from 1200 to 1100 is accepted and going
        // from 1200 to 1250 is reported. Absolute values treat negative totals alike.
        if (before != m_before.constEnd() && !c.limits.fits(before->value) &&
            std::fabs(it->value) <= std::fabs(before->value))
            continue;
        over.push_back(&*it);
    }
    if (over.empty())
        return {};
    const Total* first = *std::min_element(over.begin(), over.end(), [](const Total* a, const Total* b) {
        // False sorts before true, which puts day items first. Years and periods compare as text,
        // so period "10" comes before "2". The check number settles the rest.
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
    // An item that holds whole numbers shows no decimals, and others show the scale of their
    // column.
    o.decimals = c.limits.whole ? 0 : c.limits.numeric.scale;
    return o;
}

} // namespace korva::procedures
