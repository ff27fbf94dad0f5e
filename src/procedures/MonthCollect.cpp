#include "procedures/MonthCollect.h"
#include "platform/data/ItemDictService.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include "procedures/DayCompute.h"
#include "procedures/DayEngine.h"
#include "procedures/WallClock.h"
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QDebug>
#include <QSqlRecord>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace korva::procedures {

using platform::BatchWriter;
using platform::bindDate;
using platform::Connection;
using platform::DbError;

namespace {

const QString kMonthTable = QStringLiteral("hr_tm_MonthResult");

// A refusal of the arguments: nothing was started.
struct Refusal {
    QString why;
};

// Length and decimals of a month item as the dictionary holds them.
struct ItemSize {
    int decimals = 4;
    std::optional<platform::ItemLimits> limits; // none: not checked
};

QHash<QString, ItemSize> itemSizes(Connection& conn, const QString& tableCode, QHash<QString, QString>* codes = nullptr) {
    QHash<QString, ItemSize> out;
    const QString table = tableCode.toLower();
    const auto items = platform::resultItems(conn); // kept alive over the loop
    for (const platform::ResultItem& r : *items) {
        if (r.table != table || (!r.deleted.isNull() && r.deleted.toInt() == 1))
            continue;
        ItemSize s;
        s.decimals = r.type.toInt() == 3 ? 0 : (r.decimals.isNull() ? 4 : r.decimals.toInt());
        s.decimals = std::clamp(s.decimals, 0, 8);
        s.limits = platform::itemLimits(tableCode, r.code, r.type.toInt(), r.length.isNull() ? 0 : r.length.toInt(),
                                        s.decimals);
        out.insert(r.code.toLower(), s);
        if (codes)
            codes->insert(r.code.toLower(), r.code);
    }
    return out;
}

// Which month columns a call computes: all of them (the portal's procedure), or, split as the
// classic edition's two procedures split them, the fixed ones or the summary columns that the
// categories add.
enum class MonthColumns { All, Fixed, Added };

// One month column the call computes.
struct Column {
    QString name; // as the target spells it
    QString item; // as the dictionary spells it, for messages
    int decimals = 4;
    std::optional<platform::ItemLimits> limits; // what the month column holds; none: unchecked
    bool count = false;
};

// Where each value comes from, set up once per call from the target, the dictionary and the
// category tables.
struct Plan {
    std::vector<Column> columns;
    QHash<QString, int> byName; // lower-case name -> column

    QStringList dayColumns;                       // day columns summed, in the read's order
    std::vector<std::pair<int, int>> daySums;     // (day column, month column) for every day
    QHash<QString, std::vector<std::pair<int, int>>> dutySums; // duty type -> the same for its days
    QHash<QString, QString> dutyTypeOfShift;      // cDutyCode -> duty type

    struct Records {
        QString table, typeColumn; // typeColumn empty: no types
        int total = -1;
        QHash<QString, int> byType;
        QHash<QString, int> timeByType; // type -> the month column summing its time, when it sums
    };
    std::vector<Records> records;
    int overtimeCount = -1, overtimeHours = -1;
    QHash<QString, int> overtimeByType;
};

class PlanBuilder {
public:
    PlanBuilder(Connection& conn, const QString& target, MonthColumns part) : m_conn(conn), m_part(part) {
        m_target = tableColumns(conn, target);
        m_month = itemSizes(conn, QStringLiteral("hr_tm_monthresult"), &m_codes);
        m_dayTable = tableColumns(conn, QStringLiteral("hr_tm_DayResult"));
        const QHash<QString, ItemSize> dayItems = itemSizes(conn, QStringLiteral("hr_tm_dayresult"));
        for (auto it = dayItems.cbegin(); it != dayItems.cend(); ++it)
            m_dayItems.insert(it.key());
    }

    // The fixed columns the target has; summary columns need a month item too.
    int column(const QString& name, bool count, bool summary = false) {
        const QString key = name.trimmed().toLower();
        if (!BatchWriter::isIdentifier(key) || !m_target.contains(key))
            return -1;
        if (summary && !m_month.contains(key))
            return -1;
        if ((m_part == MonthColumns::Fixed && summary) || (m_part == MonthColumns::Added && !summary))
            return -1;
        if (auto it = plan.byName.constFind(key); it != plan.byName.constEnd())
            return *it;
        Column c;
        c.name = m_target.value(key);
        c.item = m_codes.value(key, name.trimmed());
        c.count = count;
        if (auto it = m_month.constFind(key); it != m_month.constEnd()) {
            c.decimals = count ? 0 : it->decimals;
            c.limits = it->limits;
        } else if (count) {
            c.decimals = 0;
        }
        plan.columns.push_back(c);
        plan.byName.insert(key, static_cast<int>(plan.columns.size() - 1));
        return static_cast<int>(plan.columns.size() - 1);
    }

    // A day column to sum: fixed ones always, summary ones when the dictionary has them.
    int dayColumn(const QString& name, bool summary) {
        const QString key = name.trimmed().toLower();
        if (!BatchWriter::isIdentifier(key) || !m_dayTable.contains(key))
            return -1;
        if (summary && !m_dayItems.contains(key))
            return -1;
        for (int i = 0; i < plan.dayColumns.size(); ++i)
            if (plan.dayColumns.at(i).compare(m_dayTable.value(key), Qt::CaseInsensitive) == 0)
                return i;
        plan.dayColumns << m_dayTable.value(key);
        return static_cast<int>(plan.dayColumns.size() - 1);
    }

    void sumDays(const QString& month, const QString& day, bool count, bool summary,
                 std::vector<std::pair<int, int>>& into) {
        const int m = column(month, count, summary);
        if (m < 0)
            return;
        const int d = dayColumn(day, summary && month.compare(day, Qt::CaseInsensitive) == 0);
        if (d >= 0)
            into.emplace_back(d, m);
    }

    Plan build() {
        static const char* const fixed[][2] = {
            {"nWorkHours", "nWorkHours"},        {"nRealHours", "nWorkHours1"},
            {"nAbsentHour", "nAbsentHour"},      {"iAbsentTimes", "iAbsentTimes"},
            {"iEAbsentTimes", "iEAbsentTimes"},  {"iLAbsentTimes", "iLAbsentTimes"},
            {"neabsentminute", "neabsentminute"}, {"nlabsentminute", "nlabsentminute"},
            {"nLeaveHours", "nLeavetime"},        {"nVacDays", "nholidaytime"},
            {"nErrandDays", "nerrandtime"},       {"nOverTimeToRestHours", "nOvertimeToRestTime"}};
        for (const auto& f : fixed)
            sumDays(QLatin1String(f[0]), QLatin1String(f[1]), f[0][0] == 'i', false, plan.daySums);

        // Leave, vacation and trips: counts of records overlapping the span, per kind and per
        // type; the types' time columns are the day columns of the same name.
        struct Kind {
            const char* table;
            const char* typeTable;
            const char* typeColumn;
            const char* total;
        };
        const Kind kinds[] = {{"hr_tm_Leave", "hr_tm_LeaveType", "cLeaveType", "iLeaveTimes"},
                              {"hr_tm_Vac", "hr_tm_VacType", "cVacType", "iVacTimes"},
                              {"hr_tm_Errand", "hr_tm_ErrandType", "cErrandType", "iErrandTimes"},
                              {"hr_tm_OverTimeToRest", nullptr, nullptr, "iOverTimeToRestTimes"}};
        for (const Kind& k : kinds) {
            Plan::Records r;
            r.table = QLatin1String(k.table);
            r.total = column(QLatin1String(k.total), true);
            if (k.typeTable) {
                r.typeColumn = QLatin1String(k.typeColumn);
                typeColumns(QLatin1String(k.typeTable), r.byType, &r.timeByType);
            }
            plan.records.push_back(r);
        }
        plan.overtimeCount = column(QStringLiteral("iOvertimeTimes"), true);
        plan.overtimeHours = column(QStringLiteral("nOverTimeHours"), false);
        typeColumns(QStringLiteral("hr_tm_OverTimeType"), plan.overtimeByType);

        // Duty types: their columns sum the days whose shift is of the type.
        forEachRow(m_conn,
                   QStringLiteral("SELECT cCode, vSumField1, vSumField2, vSumField3, vManHourField, vManHourField1, "
                                  "vCountField1, vCountField2, vCountField3 FROM hr_tm_DutyType"),
                   {}, [&](const QSqlQuery& q) {
                       std::vector<std::pair<int, int>> sums;
                       const char* const sources[] = {"nAbsentHour",  "nlabsentminute", "neabsentminute",
                                                      "nWorkHours",   "nWorkHours1",    "iAbsentTimes",
                                                      "iLAbsentTimes", "iEAbsentTimes"};
                       for (int i = 0; i < 8; ++i) {
                           const QString month = q.value(i + 1).toString().trimmed();
                           if (!month.isEmpty())
                               sumDays(month, QLatin1String(sources[i]), i >= 5, true, sums);
                       }
                       if (!sums.empty())
                           plan.dutySums.insert(q.value(0).toString().trimmed(), sums);
                   });
        if (!plan.dutySums.isEmpty())
            forEachRow(m_conn, QStringLiteral("SELECT cDutyCode, cCode FROM hr_tm_DutyBasic"), {},
                       [&](const QSqlQuery& q) {
                           plan.dutyTypeOfShift.insert(q.value(0).toString().trimmed(),
                                                       q.value(1).toString().trimmed());
                       });
        return std::move(plan);
    }

    Plan plan;

    // What the constructor read: the target's columns, the day table's, the month and day items.
    const QHash<QString, QString>& targetColumns() const { return m_target; }
    const QHash<QString, QString>& dayTableColumns() const { return m_dayTable; }
    const QHash<QString, ItemSize>& monthItems() const { return m_month; }
    const QHash<QString, QString>& monthCodes() const { return m_codes; }
    const QSet<QString>& dayItems() const { return m_dayItems; }

private:
    // A business type's time column sums the day column of its name; its count column counts
    // the type's records.
    void typeColumns(const QString& typeTable, QHash<QString, int>& counts, QHash<QString, int>* times = nullptr) {
        forEachRow(m_conn, QStringLiteral("SELECT cCode, vSumField, vCountField, bSumTime FROM %1").arg(typeTable), {},
                   [&](const QSqlQuery& q) {
                       const QString time = q.value(1).toString().trimmed();
                       if (!time.isEmpty()) {
                           sumDays(time, time, false, true, plan.daySums);
                           // The day column holds the type's time only when the type sums it.
                           const int t = column(time, false, true);
                           if (times && t >= 0 && q.value(3).toInt() == 1 && dayColumn(time, true) >= 0)
                               times->insert(q.value(0).toString().trimmed(), t);
                       }
                       const int c = column(q.value(2).toString(), true, true);
                       if (c >= 0)
                           counts.insert(q.value(0).toString().trimmed(), c);
                   });
    }

    Connection& m_conn;
    MonthColumns m_part;
    QHash<QString, QString> m_target, m_dayTable;
    QHash<QString, ItemSize> m_month;
    QHash<QString, QString> m_codes; // month items: lower case -> the dictionary's spelling
    QSet<QString> m_dayItems;
};

struct Person {
    QString code;
    QVariant name, dept;
    int existing = 0; // 0 none, 1 unapproved row, 2 approved row
    int rows = 0;     // rows of the person's period in the target
};

double roundTo(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

QString instantText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

void validate(Connection& conn, const MonthCollectArgs& a, bool* monthTable, QString* target,
              QString* personTable) {
    if (!ComputeScope::acceptedDate(a.from) || !ComputeScope::acceptedDate(a.to))
        throw Refusal{QStringLiteral("the span must be dates of the years %1 to %2")
                          .arg(ComputeScope::kFirstYear)
                          .arg(ComputeScope::kLastYear)};
    if (a.from > a.to)
        throw Refusal{QStringLiteral("the span begins after it ends")};
    if (a.from.daysTo(a.to) > 366)
        throw Refusal{QStringLiteral("the span is longer than 366 days")};
    const QString year = a.year.trimmed(), period = a.period.trimmed();
    if (year.isEmpty() || year.size() > 4 || period.isEmpty() || period.size() > 3)
        throw Refusal{QStringLiteral("the year or the period is missing or too long")};
    if (year == QLatin1String("9999"))
        throw Refusal{QStringLiteral("the year 9999 is reserved")};
    *personTable = a.personTable.trimmed();
    if (!BatchWriter::isIdentifier(*personTable) || !isPrivateWorkTable(conn, *personTable))
        throw Refusal{QStringLiteral("there is no person table %1 of this session").arg(*personTable)};
    if (!tableColumns(conn, *personTable).contains(QStringLiteral("cpsn_num")))
        throw Refusal{QStringLiteral("the person table %1 has no column cPsn_Num").arg(*personTable)};

    const QString t = a.target.trimmed();
    *monthTable = t.compare(kMonthTable, Qt::CaseInsensitive) == 0;
    if (*monthTable) {
        *target = kMonthTable;
        const int periods =
            conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Period WHERE cYear = ? AND cMonth = ?"),
                        {year, period})
                .toInt();
        if (periods != 1)
            throw Refusal{periods == 0 ? QStringLiteral("there is no attendance period %1-%2").arg(year, period)
                                       : QStringLiteral("the attendance period %1-%2 is not unique").arg(year, period)};
        const int sealed = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Period WHERE bSeal = 1 AND "
                                                      "dBeginDate <= ? AND dEndDate >= ?"),
                                       {bindDate(a.to), bindDate(a.from)})
                               .toInt();
        if (sealed > 0)
            throw Refusal{QStringLiteral("the span lies wholly or partly in a sealed period")};
        return;
    }
    *target = t;
    if (!BatchWriter::isIdentifier(t) || !isPrivateWorkTable(conn, t))
        throw Refusal{QStringLiteral("%1 is neither the month table nor a copy of it made by this session").arg(t)};
    const QHash<QString, QString> cols = tableColumns(conn, t);
    if (cols.contains(QStringLiteral("pk_hr_tm_monthresult")) || !cols.contains(QStringLiteral("cpsn_num")) ||
        !cols.contains(QStringLiteral("cyear")) || !cols.contains(QStringLiteral("cmonth")))
        throw Refusal{QStringLiteral("%1 is not a copy of the month table without its key").arg(t)};
}

// Overflow of a value, carried out of the chunks: the item and the person.
struct Overflow {
    QString item, person;
};

// The kinds a cross-period table may name (iType 1 to 3), as the month rows carry them.
struct CrossKind {
    const char* table;
    const char* typeColumn;
    const char* typeTable;
    const char* monthTime; // the month column of the kind's time
    int kind;              // DayEngine's BusinessKind
    const char* limit;     // the typed amount a record's days draw on, as the day computation credits them
};
const CrossKind kCrossKinds[] = {
    {"hr_tm_Leave", "cLeaveType", "hr_tm_LeaveType", "nleavehours", Leave, nullptr},
    {"hr_tm_Vac", "cVacType", "hr_tm_VacType", "nvacdays", Vacation, "nVacDays"},
    {"hr_tm_Errand", "cErrandType", "hr_tm_ErrandType", "nerranddays", Trip, nullptr}};

// What a call with a cross-period table needs to take a crossing record's share out of the day
// sums: the shifts, the types and the units, read once when the table has rows.
struct Crossing {
    QString table;
    bool any = false;
    std::map<QString, std::unique_ptr<Shift>> shifts;
    std::array<QHash<QString, std::shared_ptr<BusinessType>>, 3> types;
    std::array<bool, 3> inDays{false, false, false};

    void load(Connection& conn) {
        any = conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt() > 0;
        if (!any)
            return;
        loadShifts(conn, shifts);
        for (size_t k = 0; k < 3; ++k)
            forEachRow(conn,
                       QStringLiteral("SELECT cCode, bIncludeRest FROM %1").arg(QLatin1String(kCrossKinds[k].typeTable)),
                       {}, [&](const QSqlQuery& q) {
                           auto t = std::make_shared<BusinessType>();
                           t->kind = kCrossKinds[k].kind;
                           t->includesRestDays = q.value(1).toInt() == 1;
                           types[k].insert(q.value(0).toString().trimmed(), t);
                       });
        forEachRow(conn, QStringLiteral("SELECT iCode, iUnit FROM hr_tm_timeunit WHERE iCode BETWEEN 1 AND 3"), {},
                   [&](const QSqlQuery& q) {
                       inDays[static_cast<size_t>(q.value(0).toInt() - 1)] = q.value(1).toInt() == 1;
                   });
    }
};

// PostgreSQL: two more connections read the chunks' day sums ahead, each on its own thread and
// taking one half of every chunk's persons, while this connection counts and writes the chunk
// before; the reading, most of the work, then runs on two of the server's cores. Only when
// the caller's transaction had written nothing before the call: the day rows read are then
// committed rows that the call does not write. A connection is made, used and closed on its
// reading thread alone; only the rows read and the error cross over.
class DayRowsAhead {
public:
    using Rows = std::vector<QVariantList>;
    static constexpr size_t kReaders = 2;
    // params: per chunk, the values of sql for each reader's half in turn (none: an empty half).
    DayRowsAhead(const QString& connectionString, QString sql, std::vector<QVariantList> params)
        : m_sql(std::move(sql)), m_params(std::move(params)) {
        for (size_t r = 0; r < kReaders; ++r)
            m_threads.emplace_back([this, r, connectionString] { run(r, connectionString); });
    }
    ~DayRowsAhead() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    DayRowsAhead(const DayRowsAhead&) = delete;
    DayRowsAhead& operator=(const DayRowsAhead&) = delete;

    // The next chunk's rows, waiting for them; null when a reader could not be had (the caller
    // reads the chunk itself). Throws what a reader met after its first chunk.
    std::unique_ptr<Rows> next() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const size_t chunk = m_next++;
        m_changed.notify_all();
        std::unique_ptr<Rows> rows = std::make_unique<Rows>();
        bool whole = true;
        for (size_t r = 0; r < kReaders; ++r) {
            const size_t part = chunk * kReaders + r;
            m_changed.wait(lock, [&] { return m_ready.count(part) || m_error || m_finished[r]; });
            auto it = m_ready.find(part);
            if (it == m_ready.end()) {
                if (m_error)
                    std::rethrow_exception(m_error);
                whole = false;
                continue;
            }
            std::move(it->second->begin(), it->second->end(), std::back_inserter(*rows));
            m_ready.erase(it);
        }
        if (!whole)
            return nullptr;
        return rows;
    }

private:
    void run(size_t r, const QString& connectionString) {
        bool delivered = false;
        std::exception_ptr error;
        try {
            read(r, connectionString, delivered);
        } catch (const DbError& e) {
            // Before its first chunk a reader was only a head start: the caller reads its chunks.
            if (!delivered)
                qWarning().noquote() << "korva: month chunks read on the caller's connection:" << e.message();
            else
                error = std::make_exception_ptr(
                    DbError(QStringLiteral("reading ahead on a second connection: %1").arg(e.message()), e.sql()));
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (error && !m_error)
            m_error = error;
        m_finished[r] = true;
        m_changed.notify_all();
    }

    void read(size_t r, const QString& connectionString, bool& delivered) {
        Connection reader;
        if (!openReadAhead(reader, connectionString))
            return;
        platform::TransactionGuard tx(reader);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        // The caller holds its locks already; a read here queued behind another session's request
        // for an exclusive lock would wait for the caller, who waits for it. The first chunk waits
        // a moment at most, and takes every lock the later ones need.
        const QVariant lockWait = reader.scalar(QStringLiteral("SELECT current_setting('lock_timeout')"));
        reader.exec(QStringLiteral("SELECT set_config('lock_timeout', CAST(? AS text), true)"), {QStringLiteral("1s")});
        for (size_t part = r; part < m_params.size(); part += kReaders) {
            {
                // Two chunks ahead of the caller at most.
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return part / kReaders < m_next + 2 || m_stop; });
                if (m_stop)
                    return;
            }
            auto rows = std::make_unique<Rows>();
            const bool first = !delivered;
            if (!m_params[part].isEmpty()) {
                forEachRow(reader, m_sql, m_params[part], [&](const QSqlQuery& q) {
                    QVariantList row;
                    const int n = q.record().count();
                    row.reserve(n);
                    for (int i = 0; i < n; ++i)
                        row << q.value(i);
                    rows->push_back(std::move(row));
                });
                if (first)
                    reader.exec(QStringLiteral("SELECT set_config('lock_timeout', CAST(? AS text), true)"),
                                {lockWait});
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.emplace(part, std::move(rows));
            // An empty half took no lock: the short wait stays for the first one read.
            delivered = delivered || !m_params[part].isEmpty();
            m_changed.notify_all();
        }
    }

    const QString m_sql;
    const std::vector<QVariantList> m_params;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<size_t, std::unique_ptr<Rows>> m_ready;
    size_t m_next = 0; // the chunk the caller takes next
    std::exception_ptr m_error;
    std::array<bool, kReaders> m_finished{};
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: started once everything above is made
};

// The day sums' columns: the plan's day columns, then the sums, each rounded in the database
// (exact there) from the same read and sent as text so nothing is lost on the way back.
QStringList daySumColumns(const Plan& plan, const std::vector<MonthSum>& extra) {
    QStringList sums;
    for (const QString& c : plan.dayColumns)
        sums << QStringLiteral("SUM(d.%1)").arg(c);
    for (const MonthSum& s : extra)
        sums << QStringLiteral("CAST(ROUND(SUM(SUM(d.%1)) OVER (PARTITION BY d.cPsn_Num), %2) AS varchar)")
                    .arg(s.dayColumn)
                    .arg(s.decimals);
    return sums;
}

// What the chunks of one call share.
struct Call {
    Connection& conn;
    const MonthCollectArgs& args;
    const Plan& plan;
    QString year, period, target, work;
    QString& updates; // made for the first chunk with unapproved rows
    QHash<QString, QString> targetColumns;
    QStringList computed;
    MonthCollectStats& st;
    Crossing* crossing = nullptr; // the classic edition's cross-period table, when there is one
    // The sums written with the rows (none unless taken), whether each one's column holds
    // integers, and per sum the first person whose sum does not fit.
    std::vector<MonthSum> sums;
    std::vector<bool> sumIntegers;
    QStringList* sumOverflows = nullptr;
    DayRowsAhead* ahead = nullptr; // the chunks' day rows read on a second connection, when they are
};

// Whether a call takes the sums: each to a month column of the target that nothing else writes,
// from a day column. Their columns as the tables spell them and whether each holds integers.
bool takeSums(Connection& conn, Call& call, const std::vector<MonthSum>& sums) {
    const QHash<QString, QString> dayColumns = tableColumns(conn, QStringLiteral("hr_tm_DayResult"));
    QSet<QString> taken;
    for (const char* c : {"cpsn_num", "cyear", "cmonth", "cpsn_name", "vdepcode", "bcheck", "novertimetosalary",
                          "novertimedel"})
        taken.insert(QLatin1String(c));
    std::vector<MonthSum> out;
    for (const MonthSum& sum : sums) {
        const QString m = sum.monthColumn.trimmed().toLower(), d = sum.dayColumn.trimmed().toLower();
        if (!BatchWriter::isIdentifier(m) || !BatchWriter::isIdentifier(d) || !call.targetColumns.contains(m) ||
            !dayColumns.contains(d) || taken.contains(m) || call.plan.byName.contains(m))
            return false;
        taken.insert(m);
        MonthSum s = sum;
        s.monthColumn = call.targetColumns.value(m);
        s.dayColumn = dayColumns.value(d);
        out.push_back(s);
    }
    QHash<QString, QString> types;
    forEachRow(conn,
               QStringLiteral("SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                              "WHERE a.attrelid = to_regclass(CAST(? AS text)) AND a.attnum > 0 AND NOT a.attisdropped"),
               {call.target}, [&](const QSqlQuery& q) { types.insert(q.value(0).toString().toLower(), q.value(1).toString()); });
    for (const MonthSum& sum : out) {
        const QString type = types.value(sum.monthColumn.toLower());
        call.sumIntegers.push_back(type == QLatin1String("int2") || type == QLatin1String("int4") ||
                                   type == QLatin1String("int8"));
    }
    call.sums = std::move(out);
    return true;
}

// The chunk's persons as the condition on the work table w and on the table read (alias): the
// range on the read table lets its person index be read for just the chunk, rather than the
// whole table once per chunk. Its values in order.
QString inChunk(const QString& alias) {
    return QStringLiteral("w.cPsn_Num BETWEEN ? AND ? AND %1.cPsn_Num BETWEEN ? AND ? AND ").arg(alias);
}

// A crossing record named by the cross-period table counts with its participating time in place
// of its share of the span's day rows: the share (as the day computation put it into the days)
// comes out of the kind's time and the type's, the typed time goes in. Per person, kind and type,
// as the table carries them.
void replaceCrossingShares(Call& call, const QVariantList& chunk, const QHash<QString, int>& index,
                           const std::function<void(int, int, double)>& add) {
    Connection& conn = call.conn;
    const Crossing& cross = *call.crossing;
    // The shift of each day row of the persons the table names, with the day either side of the
    // range (a neighbour's night reaches into a rest day).
    QHash<QString, std::vector<std::pair<QDate, const Shift*>>> days;
    bool daysRead = false;
    for (size_t k = 0; k < 3; ++k) {
        const CrossKind& kind = kCrossKinds[k];
        QHash<QString, double> typed; // person + '\n' + type -> participating time
        forEachRow(conn,
                   QStringLiteral("SELECT c.cPsn_Num, c.vContentType, SUM(c.nContentTime) FROM %1 w CROSS JOIN %2 c "
                                  "WHERE %3w.cPsn_Num = c.cPsn_Num AND c.iType = ? GROUP BY c.cPsn_Num, c.vContentType")
                       .arg(call.work, cross.table, inChunk(QStringLiteral("c"))),
                   chunk + chunk + QVariantList{static_cast<int>(k + 1)}, [&](const QSqlQuery& q) {
                       typed[q.value(0).toString() + QLatin1Char('\n') + q.value(1).toString().trimmed()] +=
                           q.value(2).toDouble();
                   });
        if (typed.isEmpty())
            continue;
        if (!daysRead) {
            daysRead = true;
            forEachRow(conn,
                       QStringLiteral("SELECT d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)) AS dd, d.cDutyCode FROM %1 w "
                                      "CROSS JOIN hr_tm_DayResult d WHERE %2w.cPsn_Num = d.cPsn_Num AND d.dDutyDate "
                                      "BETWEEN ? AND ? AND EXISTS (SELECT 1 FROM %3 c WHERE c.cPsn_Num = d.cPsn_Num)")
                           .arg(call.work, inChunk(QStringLiteral("d")), cross.table),
                       chunk + chunk +
                           QVariantList{bindDate(call.args.from.addDays(-1)), bindDate(call.args.to.addDays(1))},
                       [&](const QSqlQuery& q) {
                           const Instant d = instantFromDb(q.value(1));
                           if (d == kNoInstant)
                               return;
                           auto shift = cross.shifts.find(q.value(2).toString().trimmed());
                           days[q.value(0).toString()].emplace_back(
                               dateOf(d), shift == cross.shifts.end() ? nullptr : shift->second.get());
                       });
            // In date order: a record holding its amount is drawn on day by day.
            for (auto& own : days)
                std::sort(own.begin(), own.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        const Plan::Records& records = call.plan.records[k];
        const int kindTime = call.plan.byName.value(QLatin1String(kind.monthTime), -1);
        auto move = [&](const QString& person, const QString& type, double amount) {
            auto p = index.constFind(person);
            if (p == index.constEnd())
                return;
            if (kindTime >= 0)
                add(*p, kindTime, amount);
            if (auto c = records.timeByType.constFind(type); c != records.timeByType.constEnd())
                add(*p, *c, amount);
        };
        BusinessType fallback;
        fallback.kind = kind.kind;
        struct Crossed {
            QString person, type;
            Business record;
        };
        std::vector<Crossed> crossed;
        forEachRow(
            conn,
            QStringLiteral(
                "SELECT b.cPsn_Num, b.%1, CAST(b.dBeginDate AS varchar(19)) AS bb, "
                "CAST(b.dEndDate AS varchar(19)) AS be, %6 FROM %2 w CROSS JOIN %3 b WHERE %4w.cPsn_Num = "
                "b.cPsn_Num AND %5")
                .arg(QLatin1String(kind.typeColumn), call.work, QLatin1String(kind.table),
                     inChunk(QStringLiteral("b")), crossesSpan(QStringLiteral("b")),
                     kind.limit ? QStringLiteral("b.%1").arg(QLatin1String(kind.limit))
                                : QStringLiteral("NULL")),
            chunk + chunk + crossesSpanValues(call.args.from, call.args.to), [&](const QSqlQuery& q) {
                const QString person = q.value(0).toString(), type = q.value(1).toString().trimmed();
                if (!typed.contains(person + QLatin1Char('\n') + type))
                    return;
                const Instant b = instantFromDb(q.value(2)), e = instantFromDb(q.value(3));
                if (b == kNoInstant || e == kNoInstant || e <= b)
                    return;
                const auto t = cross.types[k].constFind(type);
                Crossed c{person, type, {t == cross.types[k].constEnd() ? &fallback : t->get(), b, e}};
                if (kind.limit && !q.value(4).isNull())
                    c.record.limit = std::max(0.0, q.value(4).toDouble());
                crossed.push_back(std::move(c));
            });
        for (const Crossed& c : crossed) {
            const Business& record = c.record;
            // What a record holding its amount has left to draw on; negative: no limit.
            double left = record.limit < 0
                              ? -1.0
                              : std::max(0.0, record.limit - drawnBefore(conn, cross.shifts, c.person, record,
                                                                         cross.inDays[k], call.args.from));
            double share = 0;
            const std::vector<std::pair<QDate, const Shift*>> own = days.value(c.person);
            const auto shiftOn = [&](const QDate& d) -> const Shift* {
                for (const auto& [date, shift] : own)
                    if (date == d)
                        return shift;
                return nullptr;
            };
            for (const auto& [date, shift] : own) {
                if (date < call.args.from || date > call.args.to)
                    continue;
                const DayShare s =
                    businessShare(record, date, shift, shiftOn(date.addDays(-1)), shiftOn(date.addDays(1)));
                double amount = cross.inDays[k] ? s.days : s.hours;
                if (left >= 0 && amount > 0)
                    amount = drawOn(left, amount);
                share += std::round(amount * 10000.0) / 10000.0;
            }
            move(c.person, c.type, -share);
        }
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            const qsizetype cut = it.key().indexOf(QLatin1Char('\n'));
            move(it.key().left(cut), it.key().mid(cut + 1), it.value());
        }
    }
}

// One chunk of persons (codes of the call's work table, ascending): read, computed and written.
void collectChunk(Call& call, const ComputeScope& part) {
    Connection& conn = call.conn;
    const Plan& plan = call.plan;
    MonthCollectStats& st = call.st;
    const MonthCollectArgs& args = call.args;
    ProgressTicker ticker(part, 0.0, 1.0);
    QElapsedTimer clock;
    clock.start();
    // The chunk is a range of the work table's key: no table of its own to fill.
    const QVariantList chunk = {part.persons.first(), part.persons.last()};
    const QVariantList both = chunk + chunk;

    std::vector<Person> persons;
    QHash<QString, int> index;
    forEachRow(conn,
               QStringLiteral("SELECT w.cPsn_Num, w.cPsn_Name, w.vDepCode FROM %1 w WHERE %2 1 = 1 ORDER BY w.cPsn_Num")
                   .arg(call.work, inChunk(QStringLiteral("w"))),
               both, [&](const QSqlQuery& q) {
                   index.insert(q.value(0).toString(), static_cast<int>(persons.size()));
                   persons.push_back({q.value(0).toString(), q.value(1), q.value(2)});
               });
    if (persons.empty())
        return;
    const size_t ncol = plan.columns.size();
    std::vector<double> values(persons.size() * ncol, 0.0);
    auto add = [&](int person, int col, double v) {
        values[static_cast<size_t>(person) * ncol + static_cast<size_t>(col)] += v;
    };

    // The columns an update writes, in order: the register's name and department, the computed
    // columns, the sums. On PostgreSQL their values now are read along, so that a row whose
    // values stay is not sent again: there every rewrite is a new row version.
    QStringList written;
    for (const char* c : {"cpsn_name", "vdepcode"})
        if (call.targetColumns.contains(QLatin1String(c)))
            written << call.targetColumns.value(QLatin1String(c));
    written += call.computed;
    for (const MonthSum& s : call.sums)
        written << s.monthColumn;
    const bool compare = conn.isPostgres();
    std::vector<QVariant> stored(compare ? persons.size() * static_cast<size_t>(written.size()) : 0);
    QString current;
    if (compare)
        for (const QString& c : written)
            current += QStringLiteral(", t.") + c;
    forEachRow(conn,
               QStringLiteral("SELECT t.cPsn_Num, t.bcheck%4 FROM %1 w CROSS JOIN %2 t WHERE %3w.cPsn_Num = "
                              "t.cPsn_Num AND t.cYear = ? AND t.cMonth = ?")
                   .arg(call.work, call.target, inChunk(QStringLiteral("t")), current),
               both + QVariantList{call.year, call.period}, [&](const QSqlQuery& q) {
                   auto it = index.constFind(q.value(0).toString());
                   if (it == index.constEnd())
                       return;
                   Person& person = persons[static_cast<size_t>(*it)];
                   person.existing = q.value(1).toInt() == 1 ? 2 : 1;
                   ++person.rows;
                   if (compare)
                       for (qsizetype i = 0; i < written.size(); ++i)
                           stored[static_cast<size_t>(*it) * static_cast<size_t>(written.size()) +
                                  static_cast<size_t>(i)] = q.value(static_cast<int>(i + 2));
               });

    const size_t nsum = call.sums.size();
    std::vector<QVariant> sumValues(persons.size() * nsum);

    // Day rows, summed per person and shift in the database: one pass over the span.
    auto dayRow = [&](const auto& value) {
        auto it = index.constFind(value(0).toString());
        if (it == index.constEnd())
            return;
        for (size_t i = 0; i < nsum; ++i)
            sumValues[static_cast<size_t>(*it) * nsum + i] = value(static_cast<int>(plan.dayColumns.size() + 2 + i));
        if (plan.dayColumns.isEmpty())
            return;
        ++st.dayRows;
        for (const auto& [d, m] : plan.daySums)
            add(*it, m, value(d + 2).toDouble());
        if (plan.dutySums.isEmpty())
            return;
        const QString type = plan.dutyTypeOfShift.value(value(1).toString().trimmed());
        if (auto ds = plan.dutySums.constFind(type); !type.isEmpty() && ds != plan.dutySums.constEnd())
            for (const auto& [d, m] : *ds)
                add(*it, m, value(d + 2).toDouble());
    };
    if (!plan.dayColumns.isEmpty() || nsum > 0) {
        const std::unique_ptr<DayRowsAhead::Rows> ahead = call.ahead ? call.ahead->next() : nullptr;
        if (ahead) {
            for (const QVariantList& row : *ahead)
                dayRow([&](int i) -> const QVariant& { return row.at(i); });
        } else {
            forEachRow(conn,
                       QStringLiteral("SELECT d.cPsn_Num, d.cDutyCode, %1 FROM %2 w CROSS JOIN hr_tm_DayResult d "
                                      "WHERE %3w.cPsn_Num = d.cPsn_Num AND d.dDutyDate BETWEEN ? AND ? "
                                      "GROUP BY d.cPsn_Num, d.cDutyCode")
                           .arg(daySumColumns(plan, call.sums).join(QStringLiteral(", ")), call.work,
                                inChunk(QStringLiteral("d"))),
                       both + QVariantList{bindDate(args.from), bindDate(args.to)},
                       [&](const QSqlQuery& q) { dayRow([&](int i) { return q.value(i); }); });
        }
    }

    // Business records overlapping the span, counted per kind and type.
    const QVariant spanEnd = instantText(args.to.addDays(1)), spanBegin = instantText(args.from);
    for (const Plan::Records& r : plan.records) {
        if (r.total < 0 && r.byType.isEmpty())
            continue;
        const QString type = r.typeColumn.isEmpty() ? QString() : QStringLiteral(", b.") + r.typeColumn;
        forEachRow(conn,
                   QStringLiteral("SELECT b.cPsn_Num, COUNT(*)%1 FROM %2 w CROSS JOIN %3 b WHERE %4w.cPsn_Num = "
                                  "b.cPsn_Num AND b.dBeginDate < ? AND b.dEndDate > ? GROUP BY b.cPsn_Num%1")
                       .arg(type, call.work, r.table, inChunk(QStringLiteral("b"))),
                   both + QVariantList{spanEnd, spanBegin}, [&](const QSqlQuery& q) {
                       auto it = index.constFind(q.value(0).toString());
                       if (it == index.constEnd())
                           return;
                       const double n = q.value(1).toDouble();
                       if (r.total >= 0)
                           add(*it, r.total, n);
                       if (r.typeColumn.isEmpty())
                           return;
                       if (auto c = r.byType.constFind(q.value(2).toString().trimmed()); c != r.byType.constEnd())
                           add(*it, *c, n);
                   });
    }
    // Overtime dated in the span.
    if (plan.overtimeCount >= 0 || plan.overtimeHours >= 0 || !plan.overtimeByType.isEmpty())
        forEachRow(conn,
                   QStringLiteral("SELECT o.cPsn_Num, o.vJbCode, COUNT(*), SUM(o.nOverTimeHours) FROM %1 w "
                                  "CROSS JOIN hr_tm_OverTimeResult o WHERE %2w.cPsn_Num = o.cPsn_Num AND "
                                  "o.dJbDate BETWEEN ? AND ? GROUP BY o.cPsn_Num, o.vJbCode")
                       .arg(call.work, inChunk(QStringLiteral("o"))),
                   both + QVariantList{bindDate(args.from), bindDate(args.to)}, [&](const QSqlQuery& q) {
                       auto it = index.constFind(q.value(0).toString());
                       if (it == index.constEnd())
                           return;
                       if (plan.overtimeCount >= 0)
                           add(*it, plan.overtimeCount, q.value(2).toDouble());
                       if (plan.overtimeHours >= 0)
                           add(*it, plan.overtimeHours, q.value(3).toDouble());
                       if (auto c = plan.overtimeByType.constFind(q.value(1).toString().trimmed());
                           c != plan.overtimeByType.constEnd())
                           add(*it, *c, q.value(2).toDouble());
                   });
    if (call.crossing && call.crossing->any)
        replaceCrossingShares(call, chunk, index, add);
    st.readSeconds += clock.nsecsElapsed() / 1e9;
    ticker.tell(0.5);
    clock.restart();

    // Rounded to the items' decimals; a value that does not fit its item stops the call. The
    // chunks run in the persons' order, so the first person that overflows is the same as in
    // one pass.
    for (size_t p = 0; p < persons.size(); ++p) {
        if (persons[p].existing == 2)
            continue;
        for (size_t c = 0; c < ncol; ++c) {
            double& v = values[p * ncol + c];
            v = roundTo(v, plan.columns[c].decimals);
            if (plan.columns[c].limits && !plan.columns[c].limits->fits(v))
                throw Overflow{plan.columns[c].item, persons[p].code};
        }
    }
    for (size_t p = 0; p < persons.size(); ++p) {
        if (persons[p].existing == 2)
            continue;
        for (size_t i = 0; i < nsum; ++i) {
            QVariant& v = sumValues[p * nsum + i];
            if (!call.sums[i].limits || v.isNull() || call.sums[i].limits->fits(v.toString().toDouble()))
                continue;
            if ((*call.sumOverflows)[i].isEmpty())
                (*call.sumOverflows)[i] = persons[p].code;
            // Not written: the column would refuse it, and the step fails on it after the rows.
            v = QVariant();
        }
    }
    // A sum goes into an integer column as an assignment would put it: rounded half away from zero.
    auto sumOf = [&](size_t p, size_t i) -> QVariant {
        const QVariant& v = sumValues[p * nsum + i];
        if (v.isNull() || !call.sumIntegers[i])
            return v;
        return static_cast<qlonglong>(std::llround(v.toString().toDouble()));
    };

    auto valueOf = [&](size_t p, size_t c) -> QVariant {
        const double v = values[p * ncol + c];
        if (plan.columns[c].count || plan.columns[c].decimals == 0)
            return static_cast<qlonglong>(std::llround(v));
        return v;
    };
    const QHash<QString, QString>& targetColumns = call.targetColumns;

    // New rows.
    {
        QStringList insertColumns = {targetColumns.value(QStringLiteral("cpsn_num")),
                                     targetColumns.value(QStringLiteral("cyear")),
                                     targetColumns.value(QStringLiteral("cmonth"))};
        for (const char* c : {"cpsn_name", "vdepcode", "bcheck", "novertimetosalary", "novertimedel"})
            if (targetColumns.contains(QLatin1String(c)))
                insertColumns << targetColumns.value(QLatin1String(c));
        insertColumns += call.computed;
        for (const MonthSum& s : call.sums)
            insertColumns << s.monthColumn;
        BatchWriter w(conn, call.target, insertColumns);
        QVariantList row;
        for (size_t p = 0; p < persons.size(); ++p) {
            const Person& person = persons[p];
            if (person.existing != 0)
                continue;
            row.clear();
            row << person.code << call.year << call.period;
            for (const char* c : {"cpsn_name", "vdepcode", "bcheck", "novertimetosalary", "novertimedel"}) {
                if (!targetColumns.contains(QLatin1String(c)))
                    continue;
                if (qstrcmp(c, "cpsn_name") == 0)
                    row << person.name;
                else if (qstrcmp(c, "vdepcode") == 0)
                    row << person.dept;
                else
                    row << 0;
            }
            for (size_t c = 0; c < ncol; ++c)
                row << valueOf(p, c);
            for (size_t i = 0; i < nsum; ++i)
                row << sumOf(p, i);
            w.add(row);
        }
        st.inserted += w.finish();
    }

    // Unapproved rows: recomputed in place through a work table of their values.
    // Whether a row's value would change, as IS DISTINCT FROM judges it: a number by its value.
    auto differs = [](const QVariant& now, const QVariant& next, bool text) {
        if (now.isNull() || next.isNull())
            return now.isNull() != next.isNull();
        if (text)
            return now.toString() != next.toString();
        bool a = false, b = false;
        const double x = now.toDouble(&a), y = next.toDouble(&b);
        return !a || !b || x != y;
    };
    auto changes = [&](size_t p) {
        if (!compare || persons[p].rows != 1)
            return true;
        const QVariant* now = &stored[p * static_cast<size_t>(written.size())];
        size_t i = 0;
        for (const char* c : {"cpsn_name", "vdepcode"})
            if (call.targetColumns.contains(QLatin1String(c)) &&
                differs(now[i++], qstrcmp(c, "cpsn_name") == 0 ? persons[p].name : persons[p].dept, true))
                return true;
        for (size_t c = 0; c < ncol; ++c)
            if (differs(now[i++], valueOf(p, c), false))
                return true;
        for (size_t s = 0; s < nsum; ++s)
            if (differs(now[i++], sumValues[p * nsum + s], false))
                return true;
        return false;
    };
    std::vector<size_t> toUpdate;
    for (size_t p = 0; p < persons.size(); ++p) {
        if (persons[p].existing == 1) {
            // Every unapproved row counts as updated, sent again or not.
            ++st.updated;
            if (changes(p))
                toUpdate.push_back(p);
        } else if (persons[p].existing == 2) {
            ++st.keptApproved;
        }
    }
    if (!toUpdate.empty()) {
        QStringList sets, changed;
        for (const char* c : {"cpsn_name", "vdepcode"})
            if (targetColumns.contains(QLatin1String(c)))
                sets << QStringLiteral("%1 = u.%1").arg(targetColumns.value(QLatin1String(c)));
        for (const Column& c : plan.columns)
            sets << QStringLiteral("%1 = u.%1").arg(c.name);
        for (const MonthSum& s : call.sums)
            sets << QStringLiteral("%1 = u.%1").arg(s.monthColumn);
        for (const QString& set : sets) {
            const QString column = set.section(QLatin1Char(' '), 0, 0);
            changed << QStringLiteral("%1.%2 IS DISTINCT FROM u.%2").arg(call.target, column);
        }
        if (call.updates.isEmpty()) {
            QStringList defs = {QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY"),
                                QStringLiteral("cPsn_Name varchar(40)"), QStringLiteral("vDepCode varchar(12)")};
            for (const Column& c : plan.columns)
                defs << QStringLiteral("%1 %2").arg(c.name, c.count ? QStringLiteral("integer")
                                                                    : QStringLiteral("numeric"));
            // The sums as computed: the update casts them to the column as the database does.
            for (const MonthSum& s : call.sums)
                defs << QStringLiteral("%1 numeric").arg(s.monthColumn);
            call.updates = conn.uniqueTempName(QStringLiteral("korva_monthrows_"));
            conn.exec(conn.dialect().createTempTable(call.updates, defs.join(QStringLiteral(", "))));
        } else {
            conn.exec(QStringLiteral("DELETE FROM %1").arg(call.updates));
        }
        QStringList updateColumns = QStringList{QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"),
                                                QStringLiteral("vDepCode")} +
                                    call.computed;
        for (const MonthSum& s : call.sums)
            updateColumns << s.monthColumn;
        BatchWriter w(conn, call.updates, updateColumns);
        QVariantList row;
        for (size_t p : toUpdate) {
            row.clear();
            row << persons[p].code << persons[p].name << persons[p].dept;
            for (size_t c = 0; c < ncol; ++c)
                row << valueOf(p, c);
            for (size_t i = 0; i < nsum; ++i)
                row << sumValues[p * nsum + i];
            w.add(row);
        }
        w.finish();
        // Only rows whose values change are rewritten: a rerun over unchanged days writes none
        // of them again. Every unapproved row counts as updated all the same.
        // The IN leads SQLite to the chunk's rows by the person index, not the period's rows.
        conn.exec(QStringLiteral("UPDATE %1 SET %2 FROM %3 u WHERE %1.cPsn_Num IN (SELECT cPsn_Num FROM %3) AND "
                                 "%1.cPsn_Num = u.cPsn_Num AND %1.cYear = ? AND "
                                 "%1.cMonth = ? AND (%1.bcheck IS NULL OR %1.bcheck <> 1) AND (%4)")
                      .arg(call.target, sets.join(QStringLiteral(", ")), call.updates,
                           changed.join(QStringLiteral(" OR "))),
                  {call.year, call.period});
    }
    st.writeSeconds += clock.nsecsElapsed() / 1e9;
    ticker.tell(1.0);
}

// The month procedures' one body: the columns of part, and for the classic edition's two the
// cross-period table of args.
MonthCollectResult collect(Connection& conn, const MonthCollectArgs& args, MonthColumns part, bool classic) {
    MonthCollectResult result;
    MonthCollectStats& st = result.stats;
    QString target, personTable, work, updates;
    auto dropWork = [&] {
        for (const QString& t : {work, updates})
            if (!t.isEmpty()) {
                try {
                    conn.exec(QStringLiteral("DROP TABLE %1").arg(t));
                } catch (const DbError&) {
                    // The transaction is lost already; the table goes with the session.
                }
            }
    };
    try {
        bool monthTable = false;
        validate(conn, args, &monthTable, &target, &personTable);
        Crossing crossing;
        if (classic) {
            crossing.table = args.contentTable.trimmed();
            if (!BatchWriter::isIdentifier(crossing.table) || !isPrivateWorkTable(conn, crossing.table))
                throw Refusal{QStringLiteral("there is no cross-period table %1 of this session").arg(crossing.table)};
            const QHash<QString, QString> cols = tableColumns(conn, crossing.table);
            for (const char* c : {"cpsn_num", "vcontenttype", "ncontenttime", "itype"})
                if (!cols.contains(QLatin1String(c)))
                    throw Refusal{QStringLiteral("the cross-period table %1 has no column %2")
                                      .arg(crossing.table, QLatin1String(c))};
        }

        QElapsedTimer clock;
        clock.start();
        // First, before this call's own work tables give the transaction an id.
        const bool readAhead = conn.isPostgres() && readsOnlyCommitted(conn);
        LargeCache cache(conn);
        platform::TransactionGuard tx(conn);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        if (monthTable) {
            platform::lockForWriter(conn, kMonthTable);
            // The test above ran before the transaction: a period sealed since is refused here, and
            // the periods stay locked against sealing until the rows are written.
            if (loadSealedDates(conn).touches(args.from, args.to))
                throw Refusal{QStringLiteral("the span lies wholly or partly in a sealed period")};
        }

        // The persons: codes as stored, blanks and repeats dropped, only those of the register.
        work = conn.uniqueTempName(QStringLiteral("korva_month_"));
        conn.exec(conn.dialect().createTempTable(
            work, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY, cPsn_Name varchar(40), vDepCode varchar(12)")));
        conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name, vDepCode) SELECT p.cPsn_Num, p.cPsn_Name, "
                                 "p.cDept_num FROM hr_hi_person p WHERE p.cPsn_Num IN (SELECT cPsn_Num FROM %2 "
                                 "WHERE TRIM(cPsn_Num) <> '')")
                      .arg(work, personTable));
        if (conn.isPostgres())
            conn.exec(QStringLiteral("ANALYZE %1").arg(work));
        QStringList codes;
        forEachRow(conn, QStringLiteral("SELECT cPsn_Num FROM %1 ORDER BY cPsn_Num").arg(work), {},
                   [&](const QSqlQuery& q) { codes << q.value(0).toString(); });
        st.persons = static_cast<int>(codes.size());
        // Alive, if no person done yet: finding the persons takes a while among many.
        if (args.progress)
            args.progress(0.0);

        const Plan plan = PlanBuilder(conn, target, part).build();
        Call call{conn, args, plan, args.year.trimmed(), args.period.trimmed(), target, work, updates,
                  tableColumns(conn, target), {}, st, nullptr, {}, {}, nullptr};
        if (classic) {
            crossing.load(conn);
            call.crossing = &crossing;
        }
        for (const Column& c : plan.columns)
            call.computed << c.name;
        if (!args.sums.empty() && conn.isPostgres() && part == MonthColumns::All && !classic &&
            takeSums(conn, call, args.sums)) {
            result.summed = true;
            result.sumOverflows = QStringList(static_cast<qsizetype>(call.sums.size()), QString());
            call.sumOverflows = &result.sumOverflows;
        }
        st.readSeconds = clock.nsecsElapsed() / 1e9;

        ComputeScope scope = ComputeScope::of(args.from, args.to, {});
        scope.chunkPersons = args.chunkPersons;
        scope.progress = args.progress;
        // The chunks forEachChunk makes, their day rows read ahead: by the chunk's codes, the work
        // table being this connection's own. Not for two chunks or fewer: opening the connections
        // costs more than it hides there.
        std::unique_ptr<DayRowsAhead> ahead;
        const int size = std::max(1, scope.chunkPersons);
        if (readAhead && codes.size() > 2 * static_cast<qsizetype>(size) &&
            (!plan.dayColumns.isEmpty() || !call.sums.empty())) {
            std::vector<QVariantList> params;
            for (qsizetype begin = 0; begin < codes.size(); begin += size) {
                const QStringList chunk = codes.mid(begin, size);
                const qsizetype half = (chunk.size() + 1) / 2;
                for (const QStringList& part : {chunk.mid(0, half), chunk.mid(half)})
                    params.push_back(part.isEmpty()
                                         ? QVariantList()
                                         : QVariantList{part.first(), part.last(),
                                                        BatchWriter::arrayLiteral(QVariantList(part.cbegin(), part.cend())),
                                                        bindDate(args.from), bindDate(args.to)});
            }
            ahead = std::make_unique<DayRowsAhead>(
                conn.connectionString(),
                QStringLiteral("SELECT d.cPsn_Num, d.cDutyCode, %1 FROM hr_tm_DayResult d WHERE d.cPsn_Num BETWEEN "
                               "? AND ? AND d.cPsn_Num = ANY(CAST(? AS varchar[])) AND d.dDutyDate BETWEEN ? AND ? "
                               "GROUP BY d.cPsn_Num, d.cDutyCode")
                    .arg(daySumColumns(plan, call.sums).join(QStringLiteral(", "))),
                std::move(params));
            call.ahead = ahead.get();
        }
        try {
            forEachChunk(scope, codes, [&](const ComputeScope& part) {
                if (part.persons.first() != codes.first())
                    result.splits << part.persons.first();
                collectChunk(call, part);
            });
        } catch (const Overflow& o) {
            // The earlier chunks' rows go with the rollback: none were written.
            st.inserted = st.updated = st.keptApproved = 0;
            result.status = MonthCollectResult::Overflow;
            result.item = o.item;
            result.person = o.person;
            result.error = QStringLiteral("%1 %2 of person %3 does not fit the item")
                               .arg(QLatin1String(kMonthOverflowCode), result.item, result.person);
            dropWork();
            return result;
        }
        dropWork();
        work.clear();
        updates.clear();
        clock.restart();
        if (!tx.commit())
            throw DbError(QStringLiteral("the month rows could not be committed"));
        st.writeSeconds += clock.nsecsElapsed() / 1e9;
    } catch (const Refusal& r) {
        result.status = MonthCollectResult::Refused;
        result.error = r.why;
        return result;
    } catch (const DbError& e) {
        dropWork();
        // A value the server itself refused is an overflow, as the checks on SQLite tell it.
        const bool overflow = platform::isOverflowCode(e.code());
        result.status = overflow ? MonthCollectResult::Overflow : MonthCollectResult::Failed;
        result.error = overflow ? QStringLiteral("%1 %2").arg(QLatin1String(kMonthOverflowCode), e.message()) : e.message();
        result.busy = platform::isBusyCode(e.code());
        return result;
    }
    result.status = MonthCollectResult::Done;
    return result;
}

} // namespace

QString crossesSpan(const QString& a) {
    return QStringLiteral("((%1.dBeginDate BETWEEN ? AND ? AND NOT (%1.dEndDate BETWEEN ? AND ?)) OR "
                          "(%1.dEndDate BETWEEN ? AND ? AND NOT (%1.dBeginDate BETWEEN ? AND ?)) OR "
                          "(%1.dBeginDate <= ? AND %1.dEndDate >= ? AND %1.dBeginDate <= ? AND %1.dEndDate >= ?))")
        .arg(a);
}

QVariantList crossesSpanValues(const QDate& from, const QDate& to) {
    const QVariant f = from.toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                   e = to.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    return {f, e, f, e, f, e, f, e, f, f, e, e};
}

MonthCollectResult hr_sp_tm_MonthCollect2(Connection& conn, const MonthCollectArgs& args) {
    return collect(conn, args, MonthColumns::All, false);
}

MonthCollectResult hr_sp_tm_MonthCollect(Connection& conn, const MonthCollectArgs& args) {
    return collect(conn, args, MonthColumns::Fixed, true);
}

MonthCollectResult hr_sp_tm_AddMonthCol(Connection& conn, const MonthCollectArgs& args) {
    return collect(conn, args, MonthColumns::Added, true);
}

std::vector<MonthFeed> monthFeeds(Connection& conn) {
    PlanBuilder builder(conn, kMonthTable, MonthColumns::All);
    const Plan plan = builder.build();
    std::vector<MonthFeed> out;
    for (const auto& [d, m] : plan.daySums)
        out.push_back({plan.dayColumns.at(d), plan.columns[static_cast<size_t>(m)].item, {}, false});
    for (auto it = plan.dutySums.cbegin(); it != plan.dutySums.cend(); ++it)
        for (const auto& [d, m] : *it)
            out.push_back({plan.dayColumns.at(d), plan.columns[static_cast<size_t>(m)].item, it.key(), false});
    if (plan.overtimeHours >= 0)
        out.push_back({{}, plan.columns[static_cast<size_t>(plan.overtimeHours)].item, {}, false});
    // The correspondences whose fields are numeric items of both tables (the others are left out
    // by the aggregation too); the items and columns as the plan read them.
    const QHash<QString, QString>& monthCodes = builder.monthCodes();
    const QHash<QString, ItemSize>& monthItems = builder.monthItems();
    const QSet<QString>& dayItems = builder.dayItems();
    const QHash<QString, QString>& monthColumns = builder.targetColumns();
    const QHash<QString, QString>& dayColumns = builder.dayTableColumns();
    const QSet<QString> numeric = [&] {
        QSet<QString> n;
        const auto items = platform::resultItems(conn); // kept alive over the loop
        for (const platform::ResultItem& r : *items)
            if ((r.deleted.isNull() || r.deleted.toInt() == 0) && (r.type.toInt() == 3 || r.type.toInt() == 4))
                n.insert(r.table + u'.' + r.code.toLower());
        return n;
    }();
    forEachRow(conn, QStringLiteral("SELECT cMonthField, cDayField FROM hr_tm_CorrespondingFields ORDER BY cCode"), {},
               [&](const QSqlQuery& q) {
                   const QString m = q.value(0).toString().trimmed().toLower();
                   const QString d = q.value(1).toString().trimmed().toLower();
                   if (!monthItems.contains(m) || !dayItems.contains(d) || !monthColumns.contains(m) ||
                       !dayColumns.contains(d) || !numeric.contains(QStringLiteral("hr_tm_monthresult.") + m) ||
                       !numeric.contains(QStringLiteral("hr_tm_dayresult.") + d))
                       return;
                   out.push_back({dayColumns.value(d), monthCodes.value(m), {}, true});
               });
    return out;
}

bool monthCollectByName(Connection& conn, const QString& name, const QStringList& arguments, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString n = name.trimmed();
    const bool portal = n.compare(QLatin1String("hr_sp_tm_MonthCollect2"), Qt::CaseInsensitive) == 0;
    const bool fixed = n.compare(QLatin1String("hr_sp_tm_MonthCollect"), Qt::CaseInsensitive) == 0;
    if (!portal && !fixed && n.compare(QLatin1String("hr_sp_tm_AddMonthCol"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("no month procedure is called %1").arg(n));
    if (arguments.size() != (portal ? 6 : 7))
        return fail(portal ? QStringLiteral("%1 takes from, to, year, period, person table and target").arg(n)
                           : QStringLiteral("%1 takes from, to, year, period, person table, cross-period table and "
                                            "target")
                                 .arg(n));
    auto day = [](const QString& text) {
        QString t = text.trimmed().left(10);
        t.replace(QLatin1Char('/'), QLatin1Char('-'));
        return QDate::fromString(t, Qt::ISODate);
    };
    MonthCollectArgs a;
    a.from = day(arguments.at(0));
    a.to = day(arguments.at(1));
    a.year = arguments.at(2);
    a.period = arguments.at(3);
    a.personTable = arguments.at(4);
    if (!portal)
        a.contentTable = arguments.at(5);
    a.target = arguments.last();
    const MonthCollectResult r =
        portal ? hr_sp_tm_MonthCollect2(conn, a) : fixed ? hr_sp_tm_MonthCollect(conn, a) : hr_sp_tm_AddMonthCol(conn, a);
    if (r.ok())
        return true;
    return fail(r.error);
}

} // namespace korva::procedures
