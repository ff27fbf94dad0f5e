#include "procedures/DayCompute.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/PgCopy.h"
#include "platform/data/SqliteStatement.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeInputs.h"
#include "procedures/DayEngine.h"
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace korva::procedures {

using platform::BatchWriter;
using platform::Connection;
using platform::DbError;

namespace {

const QStringList kOutColumns = {
    "pk",          "nWorkHours",  "nWorkHours1",    "nAbsentHour",    "iAbsentTimes",   "iEAbsentTimes",
    "iLAbsentTimes", "iNoCheckTimes", "iOneCheckTimes", "neabsentminute", "nlabsentminute", "p1startcard",
    "p1endcard",   "p2startcard", "p2endcard",      "p3startcard",    "p3endcard",      "p1Start",
    "p1End",       "p2Start",     "p2End",          "p3Start",        "p3End",          "nLeavetime",
    "nholidaytime", "nerrandtime", "nOvertimeToRestTime"};

// PostgreSQL array element type of each column of kOutColumns.
// The counts; the minute columns after them are numerics.
constexpr bool integerColumn(int column) {
    return column >= 4 && column <= 8;
}

QString arrayType(int column) {
    if (column == 0)
        return QStringLiteral("bigint");
    if (integerColumn(column))
        return QStringLiteral("integer");
    if (column >= 11 && column <= 22)
        return QStringLiteral("bigint"); // seconds, see ArrayTexts::instant
    return QStringLiteral("numeric");
}

// What the fixed amount columns hold, as the schema declares them, in the order of DayOut's amounts:
// the hours, then the business amounts.
struct FixedLimits {
    std::array<std::optional<platform::ItemLimits>, 3> hours;
    std::array<std::optional<platform::ItemLimits>, kBusinessKinds> business;
};
const FixedLimits& fixedLimits() {
    static const FixedLimits limits = [] {
        FixedLimits l;
        const auto of = [](const QString& column) {
            return platform::itemLimits(QStringLiteral("hr_tm_DayResult"), column, 4, 0, 0);
        };
        for (size_t i = 0; i < l.hours.size(); ++i)
            l.hours[i] = of(kOutColumns.at(static_cast<qsizetype>(1 + i)));
        for (size_t i = 0; i < l.business.size(); ++i)
            l.business[i] = of(kOutColumns.at(static_cast<qsizetype>(23 + i)));
        return l;
    }();
    return limits;
}

// The first value of a row that its column cannot hold (SQLite would keep it, PostgreSQL refuse the
// write): its column and value. The counts and minutes are bounded by the day already.
bool unfit(const ComputeInputs& in, const DayOut& r, QString* column, double* value) {
    const FixedLimits& fixed = fixedLimits();
    const auto test = [&](const std::optional<platform::ItemLimits>& limits, double v, const QString& name) {
        if (!limits || limits->fits(v))
            return false;
        *column = name;
        *value = v;
        return true;
    };
    const double hours[] = {r.workHours, r.workHours1, r.absentHour};
    for (size_t i = 0; i < fixed.hours.size(); ++i)
        if (test(fixed.hours[i], hours[i], kOutColumns.at(static_cast<qsizetype>(1 + i))))
            return true;
    for (size_t i = 0; i < fixed.business.size(); ++i)
        if (test(fixed.business[i], r.business[i], kOutColumns.at(static_cast<qsizetype>(23 + i))))
            return true;
    for (size_t k = 0; k < r.sums.size() && k < in.sumLimits.size(); ++k)
        if (test(in.sumLimits[k], r.sums[k], in.sumColumns.at(static_cast<qsizetype>(k))))
            return true;
    return false;
}

// The decimals each amount of a row is stored with, by its place in eachValue (0 the key): a fixed
// column's as the schema declares it, a summary column's as its item holds it; 4 where none is
// known. Both databases store each amount rounded so (see platform::storedAmount).
std::vector<int> amountScales(const ComputeInputs& in) {
    std::vector<int> scales(static_cast<size_t>(kOutColumns.size() + in.sumColumns.size()), 4);
    const auto scale = [](const std::optional<platform::ItemLimits>& limits) {
        return !limits ? 4 : limits->whole ? 0 : limits->numeric.scale;
    };
    const FixedLimits& fixed = fixedLimits();
    for (size_t i = 0; i < fixed.hours.size(); ++i)
        scales[1 + i] = scale(fixed.hours[i]);
    for (size_t i = 0; i < fixed.business.size(); ++i)
        scales[23 + i] = scale(fixed.business[i]);
    for (size_t k = 0; k < static_cast<size_t>(in.sumColumns.size()) && k < in.sumLimits.size(); ++k)
        scales[static_cast<size_t>(kOutColumns.size()) + k] = scale(in.sumLimits[k]);
    return scales;
}

// Computes every person into out, in parallel where there are enough of them; the output keeps the
// order of the persons, so it never depends on the number of threads. out's memory is used again
// (a chunk's rows are tens of megabytes, and fresh pages cost). A value its column cannot hold
// throws ValueOverflow, of the first such person, before anything is written.
// The first thread tells how far its share got, which stands for all of them.
void computeAll(const ComputeInputs& in, ProgressTicker& ticker, std::vector<DayOut>& out) {
    const size_t n = in.persons.size();
    // Each person's rows land in their own slots of one vector made once: no regrowing.
    std::vector<size_t> offset(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        size_t rows = 0;
        for (const DayIn& d : in.persons[i].days)
            rows += d.compute;
        offset[i + 1] = offset[i] + rows;
    }
    out.clear();
    out.resize(offset[n]);
    unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (n < 256)
        threads = 1;
    // Each thread's first unfit value; the threads' shares run in the persons' order.
    struct Unfit {
        size_t person = SIZE_MAX;
        QDate date;
        QString column;
        double value = 0;
    };
    std::vector<Unfit> unfits(threads);
    auto work = [&](unsigned t) {
        std::vector<DayOut> mine;
        const size_t begin = n * t / threads, end = n * (t + 1) / threads;
        for (size_t i = begin; i < end; ++i) {
            mine.clear();
            computePerson(in.persons[i], in.settings, mine);
            if (unfits[t].person == SIZE_MAX)
                for (const DayOut& r : mine)
                    if (unfit(in, r, &unfits[t].column, &unfits[t].value)) {
                        unfits[t].person = i;
                        unfits[t].date = r.date;
                        break;
                    }
            std::move(mine.begin(), mine.end(), out.begin() + static_cast<std::ptrdiff_t>(offset[i]));
            if (t == 0)
                ticker.tell(static_cast<double>(i - begin + 1) / static_cast<double>(end - begin));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& th : pool)
        th.join();
    for (const Unfit& u : unfits)
        if (u.person != SIZE_MAX)
            throw ValueOverflow(in.codes[u.person], u.date, u.column, u.value);
}

// A result row's values in the order of kOutColumns, then its summary columns, handed to a
// writer's sink as whole numbers, amounts or instants (each with its column): one layout for
// every writer.
template <class Sink> void eachValue(const DayOut& r, int sumColumns, Sink& out) {
    int i = 0;
    out.integer(i++, r.key);
    out.amount(i++, r.workHours);
    out.amount(i++, r.workHours1);
    out.amount(i++, r.absentHour);
    for (int v : {r.absentTimes, r.earlyTimes, r.lateTimes, r.noCheckTimes, r.oneCheckTimes, r.earlyMinutes,
                  r.lateMinutes})
        out.integer(i++, v);
    for (size_t k = 0; k < 3; ++k) {
        out.instant(i++, r.startCard[k]);
        out.instant(i++, r.endCard[k]);
    }
    for (size_t k = 0; k < 3; ++k) {
        out.instant(i++, r.periodStart[k]);
        out.instant(i++, r.periodEnd[k]);
    }
    for (double b : r.business)
        out.amount(i++, b);
    for (int k = 0; k < sumColumns; ++k)
        out.amount(i++, static_cast<size_t>(k) < r.sums.size() ? r.sums[static_cast<size_t>(k)] : 0.0);
}

QVariantList rowValues(const DayOut& r, int sumColumns, const std::vector<int>& scales) {
    struct {
        QVariantList v;
        const std::vector<int>& scales;
        void integer(int, qint64 x) { v << x; }
        void amount(int column, double x) { v << platform::storedAmount(x, scales[static_cast<size_t>(column)]); }
        void instant(int, Instant t) { v << bindInstant(t); }
    } out{{}, scales};
    out.v.reserve(kOutColumns.size() + sumColumns);
    eachValue(r, sumColumns, out);
    return out.v;
}

// Formulas the day rows' write also runs: each target column with its value (see ComputeScope).
struct Fusion {
    QStringList targets, values, checks, guards;
    // The write also refuses a formula value that does not fit (see updateStatement): through its
    // guard where it has one, else by returning each row's check.
    bool checked = false;
    static Fusion of(const ComputeScope& scope) {
        return {scope.fusedTargets, scope.fusedValues, scope.fusedChecks, scope.fusedGuards, false};
    }
    // Whether the checked write returns a row's check, a row for each row written.
    bool returns() const {
        if (!checked)
            return false;
        for (int i = 0; i < checks.size(); ++i)
            if (!checks.at(i).isEmpty() && guards.value(i).isEmpty())
                return true;
        return false;
    }
};

// The UPDATE of the day rows, value i of a row (0 the key) given by value(i). Only rows whose
// values change are written: a rerun over unchanged swipes and schedules rewrites nothing. A
// checked fusion fails the statement on a formula value that does not fit its guard, or returns
// for each row written whether one of the others does not (see Fusion::returns): a row whose stored
// value does not fit is written whatever it held, so that none escapes.
QString updateStatement(const QStringList& sumColumns, const std::function<QString(int)>& value,
                        const QString& from, const QString& keyRange = {}, const Fusion& fusion = {}) {
    QStringList sets, changed;
    QHash<QString, QString> newValue; // by column in lower case
    QHash<QString, int> at;           // where a column is in sets and changed
    auto plain = [&](const QString& column, int i) {
        at.insert(column.toLower(), int(sets.size()));
        sets << QStringLiteral("%1 = %2").arg(column, value(i));
        changed << QStringLiteral("hr_tm_DayResult.%1 IS DISTINCT FROM %2").arg(column, value(i));
        newValue.insert(column.toLower(), value(i));
    };
    for (int i = 1; i <= 16; ++i)
        plain(kOutColumns.at(i), i);
    // The planned instants are the schedule's: filled only where scheduling left them empty.
    for (int i = 17; i <= 22; ++i) {
        const QString& c = kOutColumns.at(i);
        const QString kept = QStringLiteral("COALESCE(hr_tm_DayResult.%1, %2)").arg(c, value(i));
        at.insert(c.toLower(), int(sets.size()));
        sets << QStringLiteral("%1 = %2").arg(c, kept);
        changed << QStringLiteral("(hr_tm_DayResult.%1 IS NULL AND %2 IS NOT NULL)").arg(c, value(i));
        newValue.insert(c.toLower(), kept);
    }
    for (int i = 23; i < kOutColumns.size(); ++i)
        plain(kOutColumns.at(i), i);
    // Summary columns: names from the item dictionary, checked against the table.
    for (int i = 0; i < sumColumns.size(); ++i)
        plain(sumColumns.at(i), static_cast<int>(kOutColumns.size()) + i);
    // Formulas read the row's new values (a column the write leaves as stored; what an earlier
    // formula gives is inside the value already) and, as when they run after the write, have the
    // last word on a column they share with it.
    QStringList unfit; // of the written row
    for (int i = 0; i < fusion.targets.size(); ++i) {
        const QString& target = fusion.targets.at(i);
        if (!BatchWriter::isIdentifier(target))
            throw DbError(QStringLiteral("formula target %1 is not a column").arg(target));
        const QString v = QStringLiteral("(%1)").arg(
            platform::formula::resolveFused(fusion.values.at(i), [&](const QString& column) {
                const auto given = newValue.constFind(column);
                return given != newValue.cend() ? *given : QStringLiteral("hr_tm_DayResult.") + column;
            }));
        const QString guard = fusion.checked ? fusion.guards.value(i) : QString();
        const QString set = QStringLiteral("%1 = %2").arg(
            target, guard.isEmpty() ? v : platform::formula::resolveFused(guard, [&](const QString&) { return v; }));
        QString differs = QStringLiteral("hr_tm_DayResult.%1 IS DISTINCT FROM %2").arg(target, v);
        const QString check = fusion.checked ? fusion.checks.value(i) : QString();
        if (!check.isEmpty()) {
            // Of the stored value, not the new one: where they differ the row is written anyway, and
            // the new value is not computed once more.
            const QString stored = QStringLiteral("(%1)").arg(platform::formula::resolveFused(
                check, [&](const QString&) { return QStringLiteral("hr_tm_DayResult.") + target; }));
            differs = QStringLiteral("%1 OR %2").arg(differs, stored);
            if (guard.isEmpty())
                unfit << stored;
        }
        const auto shared = at.constFind(target.toLower());
        if (shared != at.cend()) {
            sets[*shared] = set;
            changed[*shared] = differs;
        } else {
            at.insert(target.toLower(), int(sets.size()));
            sets << set;
            changed << differs;
        }
    }
    const QString update =
        QStringLiteral("UPDATE hr_tm_DayResult SET %1%2 WHERE hr_tm_DayResult.pk_hr_tm_DayResult = %3%4 AND (%5)")
            .arg(sets.join(QStringLiteral(", ")), from, value(0), keyRange, changed.join(QStringLiteral(" OR ")));
    if (!fusion.returns())
        return update;
    // returns() holds only where a check has no guard, so unfit has that check.
    return QStringLiteral("%1 RETURNING %2 AS unfit").arg(update, unfit.join(QStringLiteral(" OR ")));
}

// A day row a chunk left out of its write as stored: its key, the version of it that was read
// (xmin), and a hash of what decided it (see StoredRows::seen).
struct LeftRow {
    qint64 key, version;
    quint64 seen;
};

// What the day rows of a chunk hold now in the columns the write sets, each value as the write
// compares it with a computed one: a rerun sends only the rows it computes otherwise. (Sending
// every row to have the database compare it costs about what writing it does, and a clerk runs
// the Count again after every correction and every import.) Read in the same pass as the inputs
// (see loadDayInputs), on the connection that reads them; one made for a computation serves each
// of its chunks in turn, its buffers kept.
class StoredRows : public DayRowsAlso {
public:
    // For the next chunk's read: the stored values are read with it when wanted.
    void plan(Connection& conn, const ComputeScope& scope, const Fusion& fusion, bool wanted) {
        m_conn = &conn;
        m_scope = &scope;
        m_fusion = &fusion;
        m_wanted = wanted;
        m_known = false;
        m_seconds = 0;
    }
    // Whether the chunk's stored values were read, and how long the day rows' read took with them.
    bool known() const { return m_known; }
    double seconds() const { return m_seconds; }

    // Nothing, so that every row is sent, where a value cannot be compared here exactly as the
    // database would: a formula reading a column that both the computation and a formula write (it
    // reads the computed value, which no row keeps), a column of an unexpected type.
    QString columns(const ComputeInputs& in, QVariantList& params, bool& binary) override {
        m_known = false;
        m_rows.clear();
        if (!m_wanted)
            return {};
        m_clock.start(); // to the read's end (done): the day rows' read with the values
        m_amountScales = amountScales(in);
        return plannedColumns(in.sumColumns, params, binary);
    }

    void row(const RowValues& r, int first) override {
        if (m_pg)
            takeBinary(r, first);
        else
            takeDigest(r, first);
    }

    void done(bool given) override {
        if (!given)
            return;
        m_seconds += m_clock.nsecsElapsed() / 1e9;
        std::sort(m_rows.begin(), m_rows.end());
        m_known = true;
    }

    // PostgreSQL: whether the rows left out as stored (left, of every chunk) still hold what they
    // held when read, tested once the day write holds every row it writes (its chunks' locks are
    // kept to the commit). Those values were read before the locks: a row another session changed
    // since would keep that session's value beside rows of the same session's write that the Count
    // wrote over, a mix of the two orders. The computation then fails as a serialization failure,
    // to be run whole again; a session that commits after this test meets the Count's own rows or
    // comes after it in whole. Tested is what decided that the row is left out: its compared values,
    // its formula flag and its own inputs, not its version. A write that left them as they were
    // (the same value again, a column the Count neither reads nor writes) commutes with the Count.
    static void testLeftOut(Connection& conn, const ComputeScope& scope, const Fusion& fusion,
                            const QStringList& sumColumns, const std::vector<LeftRow>& left);

private:
    QString plannedColumns(const QStringList& sumColumns, QVariantList& params, bool& binary) {
        Connection& conn = *m_conn;
        const Fusion& fusion = *m_fusion;
        const QStringList columns = kOutColumns.mid(1) + sumColumns;
        m_columns = static_cast<size_t>(columns.size());
        // A column a formula writes too is compared as the formula's value (below), not as computed.
        m_byFormula.assign(m_columns, false);
        QSet<QString> shared;
        for (const QString& target : fusion.targets) {
            const qsizetype i = columns.indexOf(target, Qt::CaseInsensitive);
            if (i >= 0) {
                m_byFormula[static_cast<size_t>(i)] = true;
                shared.insert(target.toLower());
            }
        }
        m_kinds.assign(m_columns, Real);
        m_scales.assign(m_columns, 4);
        // Compared: a column a formula has the last word on not at all; the schedule's instants only
        // by whether they are empty (filled only where they are); the rest by the row's digest.
        m_bits.assign(m_columns, -1);
        int bits = 0;
        for (size_t i = 0; i < m_columns; ++i)
            if (!m_byFormula[i] && i + 1 >= 17 && i + 1 <= 22)
                m_bits[i] = bits++;
        m_formulaBit = bits;
        m_pg = conn.isPostgres();
        const bool pg = m_pg;
        QHash<QString, std::pair<QString, int>> types; // PostgreSQL: by column in lower case
        if (pg)
            forEachRow(conn,
                       QStringLiteral("SELECT attname, format_type(atttypid, atttypmod), atttypmod FROM pg_attribute "
                                      "WHERE attrelid = CAST('hr_tm_dayresult' AS regclass) AND attnum > 0 AND NOT "
                                      "attisdropped"),
                       {}, [&](const QSqlQuery& q) {
                           types.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toInt()});
                       });
        QStringList select;
        for (size_t i = 0; i < m_columns; ++i) {
            const int column = static_cast<int>(i) + 1;
            const QString& name = columns.at(static_cast<qsizetype>(i));
            if (!BatchWriter::isIdentifier(name))
                return {};
            select << QStringLiteral("d.") + name;
            const bool instant = column >= 11 && column <= 22;
            if (!pg) {
                m_kinds[i] = instant ? Text : Real;
                if (i + 1 < m_amountScales.size())
                    m_scales[i] = m_amountScales[i + 1]; // as the write rounds it
                continue;
            }
            const auto type = types.constFind(name.toLower());
            if (type == types.cend())
                return {};
            const QString& t = type->first;
            if (instant && t.startsWith(QLatin1String("timestamp")) && !t.contains(QLatin1String("with time zone"))) {
                m_kinds[i] = Time;
            } else if (!instant && t.startsWith(QLatin1String("numeric")) && type->second >= 4) {
                m_kinds[i] = Numeric;
                m_scales[i] = (type->second - 4) & 0xffff;
            } else if (!instant && (t == QLatin1String("integer") || t == QLatin1String("bigint") ||
                                    t == QLatin1String("smallint")) &&
                       ((column >= 4 && column <= 10))) {
                m_kinds[i] = Int;
            } else {
                return {};
            }
        }
        // Whether a formula written with the row would change it although its own values are the
        // computed ones: the formula then reads the stored values, the same as the computed ones.
        QStringList stale;
        for (int i = 0; i < fusion.targets.size(); ++i) {
            const QString& target = fusion.targets.at(i);
            if (!BatchWriter::isIdentifier(target))
                return {};
            bool readsComputed = false;
            const QString v = QStringLiteral("(%1)").arg(
                platform::formula::resolveFused(fusion.values.at(i), [&](const QString& column) {
                    readsComputed = readsComputed || shared.contains(column.toLower());
                    return QStringLiteral("d.") + column;
                }));
            if (readsComputed)
                return {};
            stale << QStringLiteral("d.%1 IS DISTINCT FROM %2").arg(target, v);
            const QString check = fusion.checks.value(i);
            if (!check.isEmpty())
                stale << QStringLiteral("(%1)").arg(platform::formula::resolveFused(
                    check, [&](const QString&) { return QStringLiteral("d.") + target; }));
        }
        select << (stale.isEmpty() ? QStringLiteral("0")
                                   : QStringLiteral("CAST(CASE WHEN %1 THEN 1 ELSE 0 END AS integer)")
                                         .arg(stale.join(QStringLiteral(" OR "))));
        if (pg) {
            // Each value in its binary form: no text of it made and read again. Then the version of
            // the row read (see dropUnchanged).
            binary = true;
            select << QStringLiteral("CAST(CAST(d.xmin AS text) AS bigint)");
            return select.join(QStringLiteral(", "));
        }
        // SQLite: the row's digest made by the engine (one call a row instead of one a value), for
        // the rows computed only; the formula flag as the mask's last bit.
        binary = false;
        QString kinds;
        QStringList args;
        for (size_t i = 0; i < m_columns; ++i) {
            if (m_byFormula[i])
                continue;
            kinds += m_bits[i] >= 0       ? QLatin1Char('n')
                     : m_kinds[i] == Text ? QLatin1Char('t')
                                          : QLatin1Char('r');
            args << select.at(static_cast<qsizetype>(i));
        }
        kinds += QLatin1Char('f');
        args << select.last();
        constexpr qsizetype kMostArguments = 126; // SQLite's least limit of a function's, less the kinds
        if (args.size() > kMostArguments || m_formulaBit >= 64)
            return {};
        params << bindDate(m_scope->from) << bindDate(m_scope->to);
        return QStringLiteral("CASE WHEN d.dDutyDate BETWEEN ? AND ? THEN %1('%2', %3) END")
            .arg(QLatin1String(platform::kDigestFunction), kinds, args.join(QStringLiteral(", ")));
    }

    // PostgreSQL: each value decoded as dropUnchanged makes the computed one.
    void takeBinary(const RowValues& r, int first) {
        platform::RowDigest digest;
        quint64 mask = 0;
        for (size_t i = 0; i < m_columns; ++i) {
            if (m_byFormula[i])
                continue;
            const int c = first + static_cast<int>(i);
            const bool null = r.isNull(c);
            if (m_bits[i] >= 0) {
                mask |= quint64(null) << m_bits[i];
                continue;
            }
            if (null) {
                digest.add(platform::PackedNull, 0);
                continue;
            }
            const std::string_view v = r.text(c);
            switch (m_kinds[i]) {
            case Int:
                digest.add(platform::PackedValue, r.integer(c));
                break;
            case Time:
                if (v.size() == 8)
                    digest.add(platform::PackedValue, instantOfMicros(r.integer(c)));
                else
                    digest.add(platform::PackedOdd, 0);
                break;
            default: {
                qint64 scaled = 0;
                if (numericTenThousandths(v, scaled))
                    digest.add(platform::PackedValue, scaled);
                else
                    digest.add(platform::PackedOdd, 0);
            }
            }
        }
        const int flag = first + static_cast<int>(m_columns);
        mask |= quint64(!r.isNull(flag) && r.integer(flag) != 0) << m_formulaBit;
        m_rows.push_back({r.integer(0), digest.a(), digest.b(), mask, inputsOf(r, first), r.integer(flag + 1)});
    }

    // The day row's own inputs, the columns the read gives between its key and the added ones
    // (person, date, shift), as their bytes.
    static quint64 inputsOf(const RowValues& r, int first) {
        platform::RowDigest digest;
        for (int c = 1; c < first; ++c) {
            if (r.isNull(c)) {
                digest.add(platform::PackedNull, 0);
                continue;
            }
            const std::string_view v = r.text(c);
            digest.add(platform::PackedValue, static_cast<qint64>(v.size()));
            for (size_t at = 0; at < v.size(); at += 8) {
                quint64 w = 0;
                std::memcpy(&w, v.data() + at, std::min<size_t>(8, v.size() - at));
                digest.add(platform::PackedValue, static_cast<qint64>(w));
            }
        }
        return digest.a() ^ digest.b();
    }

    // SQLite: korva_digest's blob. A row without it (a date the read's range took otherwise) stays
    // unknown, so it is sent.
    void takeDigest(const RowValues& r, int first) {
        const std::string_view blob = r.bytes(first);
        if (blob.size() != static_cast<size_t>(platform::kDigestBytes))
            return;
        quint64 w[3];
        std::memcpy(w, blob.data(), sizeof w);
        m_rows.push_back({r.integer(0), w[0], w[1], w[2], 0, 0});
    }

public:
    // rows (ascending keys) less those whose stored values are the computed ones and that no
    // formula written with them would change; the rows dropped are counted in unchanged.
    // PostgreSQL: each dropped row as read goes to left, for the test under the write's locks that
    // nobody changed it since (see testLeftOut).
    void dropUnchanged(std::vector<DayOut>& rows, int sums, int& unchanged, std::vector<LeftRow>& left) const {
        if (!m_known)
            return;
        struct {
            const StoredRows& s;
            std::vector<qint64> v;
            std::vector<uint8_t> state;
            void integer(int column, qint64 x) {
                if (column == 0)
                    return;
                const size_t i = static_cast<size_t>(column) - 1;
                state[i] = Value;
                v[i] = s.m_kinds[i] == Real      ? realBits(static_cast<double>(x))
                       : s.m_kinds[i] == Numeric ? toScale(x * 10000, s.m_scales[i])
                                                 : x;
            }
            void amount(int column, double x) {
                const size_t i = static_cast<size_t>(column) - 1;
                state[i] = Value;
                v[i] = s.m_kinds[i] == Real ? realBits(platform::storedAmount(x, s.m_scales[i]))
                                            : toScale(std::llround(x * 10000.0), s.m_scales[i]);
            }
            void instant(int column, Instant t) {
                const size_t i = static_cast<size_t>(column) - 1;
                state[i] = t == kNoInstant ? Null : Value;
                v[i] = t == kNoInstant ? 0 : t;
            }
        } now{*this, std::vector<qint64>(m_columns), std::vector<uint8_t>(m_columns)};
        size_t at = 0, kept = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            const DayOut& r = rows[k];
            while (at < m_rows.size() && m_rows[at].key < r.key)
                ++at;
            bool same = at < m_rows.size() && m_rows[at].key == r.key;
            if (same) {
                const Stored& stored = m_rows[at];
                eachValue(r, sums, now);
                platform::RowDigest digest;
                quint64 filled = 0; // the schedule's instants the row would fill
                for (size_t i = 0; i < m_columns; ++i) {
                    if (m_byFormula[i])
                        continue;
                    if (m_bits[i] >= 0)
                        filled |= quint64(now.state[i] == Value) << m_bits[i];
                    else
                        digest.add(static_cast<platform::PackedState>(now.state[i]),
                                   now.state[i] == Null ? 0 : now.v[i]);
                }
                same = !(stored.mask >> m_formulaBit & 1) && (stored.mask & filled) == 0 &&
                       stored.a == digest.a() && stored.b == digest.b();
            }
            if (same) {
                ++unchanged;
                if (m_pg)
                    left.push_back({r.key, m_rows[at].version, seen(m_rows[at])});
                continue;
            }
            if (kept != k)
                rows[kept] = std::move(rows[k]);
            ++kept;
        }
        rows.resize(kept);
    }

private:
    enum Kind : uint8_t { Real, Text, Int, Numeric, Time };
    enum State : uint8_t { Value = platform::PackedValue, Null = platform::PackedNull };

    // A row as read: its key, digest, the mask of its empty schedule instants and its formula
    // flag, a hash of its own inputs (PostgreSQL), and its version (PostgreSQL: xmin).
    struct Stored {
        qint64 key;
        quint64 a, b, mask, inputs;
        qint64 version;
        bool operator<(const Stored& o) const { return key < o.key; }
    };
    // What decided that a row is left out as stored, in one word.
    static quint64 seen(const Stored& r) {
        platform::RowDigest digest;
        for (const quint64 w : {r.a, r.b, r.mask, r.inputs})
            digest.add(platform::PackedValue, static_cast<qint64>(w));
        return digest.a() ^ digest.b();
    }
    // SQLite compares numbers by value: 7 stored as an integer equals 7.0.
    static qint64 realBits(double v) {
        return std::bit_cast<qint64>(v == 0 ? 0.0 : v);
    }
    // A value in ten-thousandths rounded to a column of scale decimals, as PostgreSQL rounds
    // (half away from zero).
    static qint64 toScale(qint64 tenThousandths, int scale) {
        return platform::roundedTenThousandths(tenThousandths, scale);
    }
    // PostgreSQL's binary timestamp: microseconds from 2000-01-01 00:00:00.
    static Instant instantOfMicros(qint64 micro) {
        constexpr Instant k2000 = 2451545LL * kSecondsPerDay;
        return k2000 + micro / 1000000 - (micro % 1000000 < 0 ? 1 : 0);
    }
    // PostgreSQL's binary numeric in ten-thousandths; false for what has none (NaN, finer
    // digits, too large).
    static bool numericTenThousandths(std::string_view v, qint64& out) {
        const auto u16 = [&](size_t at) {
            return static_cast<int>(static_cast<unsigned char>(v[at]) << 8 | static_cast<unsigned char>(v[at + 1]));
        };
        if (v.size() < 8)
            return false;
        const int ndigits = u16(0), weight = static_cast<qint16>(u16(2)), sign = u16(4);
        if ((sign != 0 && sign != 0x4000) || v.size() < 8 + 2 * static_cast<size_t>(ndigits))
            return false;
        qint64 total = 0;
        for (int i = 0; i < ndigits; ++i) {
            const int digit = u16(8 + 2 * static_cast<size_t>(i));
            const int power = weight - i + 1; // of 10000, in ten-thousandths
            if (power < 0) {
                if (digit != 0)
                    return false;
                continue;
            }
            if (power > 4)
                return false;
            qint64 d = digit;
            for (int p = 0; p < power; ++p)
                d *= 10000;
            total += d;
        }
        out = sign == 0x4000 ? -total : total;
        return true;
    }
    Connection* m_conn = nullptr;
    const ComputeScope* m_scope = nullptr;
    const Fusion* m_fusion = nullptr;
    bool m_wanted = false, m_pg = false;
    double m_seconds = 0;
    QElapsedTimer m_clock;
    bool m_known = false;
    size_t m_columns = 0;
    std::vector<Kind> m_kinds; // of each column after the key
    std::vector<bool> m_byFormula; // a formula has the last word on the column
    std::vector<int> m_scales; // PostgreSQL numerics' decimals; SQLite: those the write rounds to
    std::vector<int> m_amountScales;
    std::vector<int> m_bits;   // the mask's bit of a schedule instant, else -1
    int m_formulaBit = 0;      // the mask's bit of "a formula written with the row changes it"
    std::vector<Stored> m_rows; // ascending keys once read
};

void refuseUnfit() { throw DbError(QStringLiteral("a day formula's value does not fit its item")); }

void exec(Connection& conn, QSqlQuery& q) {
    if (const platform::WaitMark mark; !q.exec())
        throw platform::statementFailure(conn, q.lastError(), q.lastQuery().left(300));
}

// SQLite: prepared UPDATEs, the values bound straight on the driver's handle when it can be
// reached (hundreds of thousands of rows, no QVariant); else through the driver, a chunk of rows
// given as a VALUES list a statement. Refuses a formula value that does not fit, as writePostgres.
// The rows it updated: those the database found changed.
int writeSqlite(Connection& conn, const std::vector<DayOut>& rows, const QStringList& sumColumns,
                const std::vector<int>& scales, const Fusion& given, const std::function<void(double)>& progress) {
    Fusion fusion = given;
    fusion.checked = !given.targets.isEmpty();
    const bool returns = fusion.returns();
    RowTicker ticker(progress, double(rows.size()));
    const int columns = static_cast<int>(kOutColumns.size() + sumColumns.size());
    QString one = QStringLiteral("(?");
    for (int i = 1; i < columns; ++i)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    auto sqlOf = [&](size_t chunk) {
        QStringList list;
        for (size_t k = 0; k < chunk; ++k)
            list << one;
        return updateStatement(sumColumns, [](int i) { return QStringLiteral("t.column%1").arg(i + 1); },
                               QStringLiteral(" FROM (VALUES %1) AS t").arg(list.join(QStringLiteral(", "))), {},
                               fusion);
    };
    auto prepare = [&](QSqlQuery& q, size_t chunk) {
        const QString sql = sqlOf(chunk);
        if (const platform::WaitMark mark; !q.prepare(sql)) {
            conn.noteFailure();
            throw DbError(q.lastError().text(), sql.left(300), q.lastError().nativeErrorCode());
        }
    };
    constexpr size_t kChunk = 64;
    const int sums = static_cast<int>(sumColumns.size());

    // On the driver's handle: one single-row statement, its values numbered so each is bound
    // once, stepped per row. Measured faster than the chunk of VALUES joined to the table (which
    // SQLite copies into a work table first), most of all on a first computation.
    if (auto st = platform::SqliteStatement::prepare(
            conn, updateStatement(sumColumns, [](int i) { return QStringLiteral("?%1").arg(i + 1); }, QString(), {},
                                  fusion))) {
        // Each instant column's text (columns 11 to 22) in its own place, bound without a copy: it
        // stays until the row has been written.
        struct {
            platform::SqliteStatement* st;
            const std::vector<int>& scales;
            char text[12][kInstantChars];
            int p = 1;
            void integer(int, qint64 v) { st->bindInt(p++, v); }
            void amount(int column, double v) {
                st->bindDouble(p++, platform::storedAmount(v, scales[static_cast<size_t>(column)]));
            }
            void instant(int column, Instant t) {
                if (t == kNoInstant) {
                    st->bindNull(p++);
                    return;
                }
                char* mine = text[column - 11];
                st->bindKeptText(p++, std::string_view(mine, static_cast<size_t>(instantChars(t, mine))));
            }
        } out{st.get(), scales, {}};
        int updated = 0;
        for (const DayOut& r : rows) {
            out.p = 1;
            eachValue(r, sums, out);
            if (!returns) {
                st->run();
                updated += st->changes();
            } else {
                bool unfit = false;
                while (st->next()) {
                    unfit = unfit || st->integer(0) != 0;
                    ++updated;
                }
                if (unfit)
                    refuseUnfit();
            }
            ticker.row();
        }
        return updated;
    }

    QSqlQuery full(conn.db());
    if (rows.size() >= kChunk)
        prepare(full, kChunk);
    int updated = 0;
    for (size_t begin = 0; begin < rows.size(); begin += kChunk) {
        const size_t end = std::min(rows.size(), begin + kChunk);
        QSqlQuery rest(conn.db());
        QSqlQuery& q = end - begin == kChunk ? full : rest;
        if (&q == &rest)
            prepare(rest, end - begin);
        int p = 0;
        for (size_t k = begin; k < end; ++k) {
            const QVariantList v = rowValues(rows[k], sums, scales);
            for (const QVariant& x : v)
                q.bindValue(p++, x);
        }
        exec(conn, q);
        if (!returns)
            updated += std::max(0, q.numRowsAffected());
        while (returns && q.next()) {
            ++updated;
            if (q.value(0).toLongLong() != 0)
                refuseUnfit();
        }
        for (size_t k = begin; k < end; ++k)
            ticker.row();
    }
    return updated;
}

// PostgreSQL array literals of a chunk of rows, one per column, written straight from the
// results (hundreds of thousands of rows: no QVariant on the way).
class ArrayTexts {
public:
    explicit ArrayTexts(int columns) : m_columns(static_cast<size_t>(columns)) {}
    void clear() {
        for (std::string& c : m_columns) {
            c.clear();
            c.push_back('{');
        }
    }
    void integer(int column, qint64 v) {
        std::string& c = next(column);
        char buf[24];
        c.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    // Rounded to four decimals, as the columns hold them.
    void amount(int column, double v) {
        std::string& c = next(column);
        qint64 scaled = std::llround(v * 10000.0);
        if (scaled < 0) {
            c.push_back('-');
            scaled = -scaled;
        }
        char buf[24];
        c.append(buf, std::to_chars(buf, buf + sizeof buf, scaled / 10000).ptr);
        const int frac = static_cast<int>(scaled % 10000);
        c.push_back('.');
        c.push_back(static_cast<char>('0' + frac / 1000));
        c.push_back(static_cast<char>('0' + frac / 100 % 10));
        c.push_back(static_cast<char>('0' + frac / 10 % 10));
        c.push_back(static_cast<char>('0' + frac % 10));
    }
    // Seconds from 1970-01-01 00:00:00 on the wall clock: the server adds them to that
    // timestamp, far cheaper than reading a timestamp text.
    void instant(int column, Instant t) {
        if (t == kNoInstant) {
            next(column).append("NULL");
            return;
        }
        integer(column, t - kEpochDay * kSecondsPerDay);
    }
    static constexpr qint64 kEpochDay = 2440588; // Julian day of 1970-01-01
    QString text(int column) {
        std::string& c = m_columns[static_cast<size_t>(column)];
        c.push_back('}');
        return QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
    }

private:
    std::string& next(int column) {
        std::string& c = m_columns[static_cast<size_t>(column)];
        if (c.size() > 1)
            c.push_back(',');
        return c;
    }
    std::vector<std::string> m_columns;
};

// PostgreSQL without the driver's libpq link: chunks of rows travel as one array per column,
// unnested into the UPDATE's FROM (one statement per row costs a round trip each).
int writePostgresArrays(Connection& conn, const std::vector<DayOut>& rows, const QStringList& sumColumns,
                         const Fusion& fusion, const std::function<void(double)>& progress) {
    // The arrays' amounts are not of the day columns' scales: a formula would read other values
    // than the row keeps.
    if (!fusion.targets.isEmpty())
        throw DbError(QStringLiteral("day formulas cannot run inside the day rows' write without COPY"));
    const int columns = static_cast<int>(kOutColumns.size() + sumColumns.size());
    QStringList arrays, names;
    for (int i = 0; i < columns; ++i) {
        arrays << QStringLiteral("CAST(? AS %1[])")
                      .arg(i < kOutColumns.size() ? arrayType(i) : QStringLiteral("numeric"));
        names << QStringLiteral("c%1").arg(i);
    }
    const QString sql = updateStatement(
        sumColumns,
        [](int i) {
            return i >= 11 && i <= 22
                       ? QStringLiteral("(TIMESTAMP '1970-01-01 00:00:00' + t.c%1 * INTERVAL '1 second')").arg(i)
                       : QStringLiteral("t.c%1").arg(i);
        },
        QStringLiteral(" FROM unnest(%1) AS t(%2)")
            .arg(arrays.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
        // The chunk's key range lets the planner read just those rows, not the whole table.
        QStringLiteral(" AND hr_tm_DayResult.pk_hr_tm_DayResult BETWEEN CAST(? AS bigint) AND CAST(? AS bigint)"),
        fusion);
    QSqlQuery q(conn.db());
    if (const platform::WaitMark mark; !q.prepare(sql)) {
        conn.noteFailure();
        throw DbError(q.lastError().text(), sql.left(300), q.lastError().nativeErrorCode());
    }
    constexpr size_t kChunk = 5000;
    ArrayTexts texts(columns);
    int updated = 0;
    for (size_t begin = 0; begin < rows.size(); begin += kChunk) {
        const size_t end = std::min(rows.size(), begin + kChunk);
        texts.clear();
        for (size_t k = begin; k < end; ++k)
            eachValue(rows[k], static_cast<int>(sumColumns.size()), texts);
        for (int i = 0; i < columns; ++i)
            q.bindValue(i, texts.text(i));
        q.bindValue(columns, rows[begin].key);
        q.bindValue(columns + 1, rows[end - 1].key);
        exec(conn, q);
        updated += std::max(0, q.numRowsAffected());
        if (progress)
            progress(double(end) / double(rows.size()));
    }
    return updated;
}

// The node of a plan (EXPLAIN's JSON) that writes the rows, and the child a node has in a part.
QJsonObject modifyNode(const QJsonObject& node) {
    if (node.value(QLatin1String("Node Type")).toString() == QLatin1String("ModifyTable"))
        return node;
    for (const QJsonValue& child : node.value(QLatin1String("Plans")).toArray())
        if (const QJsonObject found = modifyNode(child.toObject()); !found.isEmpty())
            return found;
    return {};
}

QJsonObject childIn(const QJsonObject& node, const char* part) {
    for (const QJsonValue& child : node.value(QLatin1String("Plans")).toArray())
        if (child.toObject().value(QLatin1String("Parent Relationship")).toString() == QLatin1String(part))
            return child.toObject();
    return {};
}

// Whether the server runs `statement` as a nested loop led by a plain scan of the work table: the
// update then takes the day rows one by one in the order they were copied in (a scan of a private
// table returns its rows as written; it is never parallel nor joined to another session's scan).
bool takesRowsInWorkOrder(Connection& conn, const QString& statement, const QString& table) {
    const QJsonDocument plan =
        QJsonDocument::fromJson(conn.scalar(QStringLiteral("EXPLAIN (FORMAT JSON) ") + statement).toString().toUtf8());
    const QJsonObject write =
        modifyNode(plan.array().at(0).toObject().value(QLatin1String("Plan")).toObject());
    const QJsonObject join = childIn(write, "Outer");
    if (join.value(QLatin1String("Node Type")).toString() != QLatin1String("Nested Loop"))
        return false;
    const QJsonObject lead = childIn(join, "Outer");
    return lead.value(QLatin1String("Node Type")).toString() == QLatin1String("Seq Scan") &&
           lead.value(QLatin1String("Relation Name")).toString().compare(table, Qt::CaseInsensitive) == 0;
}

// The day rows of rows[begin..end) (of order's places, where given) locked in person and date order.
void lockKeys(Connection& conn, const std::vector<DayOut>& rows, const std::vector<uint32_t>& order, size_t begin,
              size_t end) {
    std::string keys = "{";
    for (size_t k = begin; k < end; ++k) {
        if (keys.size() > 1)
            keys.push_back(',');
        keys += std::to_string(rows[order.empty() ? k : order[k]].key);
    }
    keys.push_back('}');
    lockDayRows(conn, QStringLiteral("FROM hr_tm_DayResult d WHERE d.pk_hr_tm_DayResult = ANY(CAST(? AS bigint[]))"),
                {QString::fromStdString(keys)});
}

// PostgreSQL: the rows go by binary COPY into a private work table, then one UPDATE ... FROM it.
// Amounts and times travel as the server stores them: no text of millions of values to read.
// order: the rows' indexes in person and date order, the order every writer of day rows takes
// them in. Each batch is copied in that order and the update walks the work table as copied,
// looking each day row up by its key, so the rows are taken in that order without a pass of
// their own; a batch whose plan the server would run otherwise has its rows locked first.
// Without an order (rows locked already) the rows go in key order.
int writePostgres(Connection& conn, const std::vector<DayOut>& rows, const std::vector<uint32_t>& order,
                  const QStringList& sumColumns, const Fusion& fusion, const std::function<void(double)>& progress) {
    std::unique_ptr<platform::PgCopy> copy = platform::PgCopy::forConnection(conn);
    const int columns = static_cast<int>(kOutColumns.size() + sumColumns.size());
    // The work table's amounts as precise as the day columns they go to: the update then
    // copies each value as it is, with no rounding to the column's scale a value.
    QHash<QString, QString> numericTypes;
    forEachRow(conn,
               QStringLiteral("SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                              "WHERE attrelid = CAST('hr_tm_dayresult' AS regclass) AND attnum > 0 AND NOT attisdropped "
                              "AND atttypid = CAST('numeric' AS regtype)"),
               {}, [&](const QSqlQuery& q) { numericTypes.insert(q.value(0).toString(), q.value(1).toString()); });
    QStringList names, defs;
    for (int i = 0; i < columns; ++i) {
        names << QStringLiteral("c%1").arg(i);
        QString type = i >= 11 && i <= 22 ? QStringLiteral("timestamp(0)")
                       : i < kOutColumns.size() ? arrayType(i)
                                                : QStringLiteral("numeric");
        const QString column =
            (i < kOutColumns.size() ? kOutColumns.at(i) : sumColumns.at(i - kOutColumns.size())).toLower();
        if (type == QLatin1String("numeric"))
            type = numericTypes.value(column, type);
        defs << names.last() + QLatin1Char(' ') + type;
    }
    const QString table = conn.uniqueTempName(QStringLiteral("korva_day_"));
    conn.exec(conn.dialect().createTempTable(table, defs.join(QStringLiteral(", "))));
    // Room to join a batch in memory (the default spills the join's sort to disk); in person order,
    // only the nested loop. For this transaction only, and given back after the write.
    const bool ordered = !order.empty();
    const platform::Recordset settings = conn.query(QStringLiteral(
        "SELECT current_setting('work_mem'), current_setting('enable_hashjoin'), current_setting('enable_mergejoin')"));
    const auto set = [&](const QVariant& workMem, const QVariant& hashJoin, const QVariant& mergeJoin) {
        conn.exec(QStringLiteral("SELECT set_config('work_mem', CAST(? AS text), true), "
                                 "set_config('enable_hashjoin', CAST(? AS text), true), "
                                 "set_config('enable_mergejoin', CAST(? AS text), true)"),
                  {workMem, hashJoin, mergeJoin});
    };
    if (ordered)
        set(QStringLiteral("64MB"), QStringLiteral("off"), QStringLiteral("off"));
    else
        set(QStringLiteral("64MB"), settings.at(0, 1), settings.at(0, 2));
    const int sums = static_cast<int>(sumColumns.size());
    Fusion checked = fusion;
    checked.checked = !fusion.targets.isEmpty();
    const QString update = updateStatement(
        sumColumns, [](int i) { return QStringLiteral("t.c%1").arg(i); }, QStringLiteral(" FROM %1 AS t").arg(table),
        // The batch's key range: the walk along the key index starts at the batch's first key.
        ordered ? QString()
                : QStringLiteral(" AND hr_tm_DayResult.pk_hr_tm_DayResult BETWEEN CAST(? AS bigint) AND CAST(? AS bigint)"),
        checked);
    const QString counted =
        QStringLiteral("WITH written AS (%1) SELECT count(*) FILTER (WHERE unfit), count(*) FROM written").arg(update);
    platform::PgBinaryRows out;
    // Each value as its work-table column stores it: the minute counts go into numerics.
    struct {
        platform::PgBinaryRows& out;
        void integer(int column, qint64 v) {
            if (column == 0)
                out.int8(v);
            else if (integerColumn(column))
                out.int4(static_cast<qint32>(v));
            else
                out.amount(v * 10000);
        }
        void amount(int, double v) { out.amount(std::llround(v * 10000.0)); }
        void instant(int, Instant t) {
            if (t == kNoInstant)
                out.null();
            else
                out.timestamp(t - ArrayTexts::kEpochDay * kSecondsPerDay);
        }
    } sink{out};
    // A batch fits the session's buffers for work tables.
    constexpr size_t kRowsPerCopy = 20000;
    int updated = 0;
    for (size_t begin = 0; begin < rows.size(); begin += kRowsPerCopy) {
        const size_t end = std::min(rows.size(), begin + kRowsPerCopy);
        out.clear();
        for (size_t k = begin; k < end; ++k) {
            out.row(columns);
            eachValue(rows[ordered ? order[k] : k], sums, sink);
        }
        QString error;
        if (!copy->copy(table, names, out.finish(), &error, true)) {
            conn.noteFailure();
            throw DbError(error, QStringLiteral("COPY %1").arg(table), platform::lastStatementErrorCode());
        }
        // The copy and the update take about as long as each other.
        if (progress)
            progress((double(begin) + double(end)) / 2 / double(rows.size()));
        const QVariantList range =
            ordered ? QVariantList{} : QVariantList{rows[begin].key, rows[end - 1].key};
        if (ordered && !takesRowsInWorkOrder(conn, checked.returns() ? counted : update, table))
            lockKeys(conn, rows, order, begin, end);
        if (!checked.returns()) {
            updated += conn.exec(update, range);
        } else {
            const platform::Recordset written = conn.query(counted, range);
            if (written.at(0, 0).toLongLong() > 0)
                refuseUnfit();
            updated += written.at(0, 1).toInt();
        }
        conn.exec(QStringLiteral("TRUNCATE %1").arg(table));
        if (progress)
            progress(double(end) / double(rows.size()));
    }
    set(settings.at(0, 0), settings.at(0, 1), settings.at(0, 2));
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
    return updated;
}

// rows: ascending keys, so that each chunk is one range of the table; order: their indexes in
// person and date order (see writePostgres), empty when not known. progress gets the share of the
// rows written as the writing goes. A formula value that does not fit fails the write.
// The rows updated: the others held the values already.
int writeResults(Connection& conn, const std::vector<DayOut>& rows, const std::vector<uint32_t>& order,
                 const QStringList& sumColumns, const std::vector<int>& scales, const Fusion& fusion,
                 const std::function<void(double)>& progress, bool locked = false) {
    if (!conn.isPostgres())
        return writeSqlite(conn, rows, sumColumns, scales, fusion, progress);
    if (rows.empty())
        return 0;
    const std::unique_ptr<platform::PgCopy> copy = platform::PgCopy::forConnection(conn);
    if (copy && copy->ready() && !order.empty() && !locked)
        return writePostgres(conn, rows, order, sumColumns, fusion, progress);
    // The chunk's rows taken at once in person and date order, before the writes lock them in
    // key order: a batch modify of the same rows takes them in that order too.
    if (!locked)
        lockKeys(conn, rows, {}, 0, rows.size());
    const int updated = copy && copy->ready() ? writePostgres(conn, rows, {}, sumColumns, fusion, progress)
                                              : writePostgresArrays(conn, rows, sumColumns, fusion, progress);
    if (qEnvironmentVariableIsSet("KORVA_COMPUTE_TRACE"))
        qInfo("korva-compute: day rows updated");
    return updated;
}

// Computes a chunk's rows from its inputs, in key order (the written chunk is one range of the
// table), telling the ticker.
void computeChunk(const ComputeInputs& in, ProgressTicker& ticker, std::vector<DayOut>& rows) {
    ticker.tell(0);
    computeAll(in, ticker, rows);
    std::sort(rows.begin(), rows.end(), [](const DayOut& a, const DayOut& b) { return a.key < b.key; });
    ticker.tell(1);
}

// A chunk's inputs and its results, computed and in key order.
struct ComputedChunk {
    ComputeInputs in;
    std::vector<DayOut> rows; // the rows that change
    std::vector<LeftRow> left; // PostgreSQL: the rows left out as stored
    int computed = 0, unchanged = 0;
    bool compared = false; // with the stored values
    double readSeconds = 0, storedReadSeconds = 0; // the second connection's: all its reads, the stored values
};

// Whether a chunk's stored values are read before its write. They spare the write of each row a
// rerun computes as stored; on a first run every row changes, and reading them is pure cost. Each
// chunk tells what it found, by the comparison or by the write: they are read while at least a
// quarter of a chunk's rows turn out unchanged (about where the read costs what it spares).
class CompareChoice {
public:
    bool wanted() const { return m_wanted.load(); }
    void found(int computed, int unchanged) {
        if (computed > 0)
            m_wanted = static_cast<qint64>(unchanged) * 4 >= computed;
    }

private:
    std::atomic<bool> m_wanted{true};
};

void StoredRows::testLeftOut(Connection& conn, const ComputeScope& scope, const Fusion& fusion,
                             const QStringList& sumColumns, const std::vector<LeftRow>& left) {
    if (left.empty() || !conn.isPostgres())
        return;
    std::string keys = "{", versions = "{";
    keys.reserve(left.size() * 8);
    versions.reserve(left.size() * 8);
    for (const LeftRow& r : left) {
        if (keys.size() > 1) {
            keys.push_back(',');
            versions.push_back(',');
        }
        keys += std::to_string(r.key);
        versions += std::to_string(r.version);
    }
    keys.push_back('}');
    versions.push_back('}');
    // The values are read again only of rows of another version, as the chunks read them (the
    // day read's leading columns, then the same added ones); where they cannot be, any other
    // version counts as changed.
    StoredRows now;
    now.plan(conn, scope, fusion, true);
    QVariantList none;
    bool binary = false;
    const QString added = now.plannedColumns(sumColumns, none, binary);
    bool comparable = !added.isEmpty() && binary;
    // The range's rows against the list in one hash join: a key looked up a row costs a rerun about
    // a second at 200,000 rows (the planner cannot know how long the list is).
    const platform::Recordset settings =
        conn.query(QStringLiteral("SELECT current_setting('enable_nestloop'), current_setting('enable_mergejoin')"));
    const auto set = [&](const QVariant& nestLoop, const QVariant& mergeJoin) {
        conn.exec(QStringLiteral("SELECT set_config('enable_nestloop', CAST(? AS text), true), "
                                 "set_config('enable_mergejoin', CAST(? AS text), true)"),
                  {nestLoop, mergeJoin});
    };
    set(QStringLiteral("off"), QStringLiteral("off"));
    // t.i: the row's place in left, from 1.
    const auto sql = [&] {
        return QStringLiteral("SELECT t.i, d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)) AS dd, d.cDutyCode%1 "
                              "FROM unnest(CAST(? AS bigint[]), CAST(? AS bigint[])) WITH ORDINALITY AS t(k, v, i) "
                              "JOIN hr_tm_DayResult d ON d.pk_hr_tm_DayResult = t.k "
                              "WHERE d.dDutyDate BETWEEN ? AND ? AND CAST(CAST(d.xmin AS text) AS bigint) <> t.v")
            .arg(comparable ? QStringLiteral(", ") + added : QString());
    };
    const QVariantList params{QString::fromStdString(keys), QString::fromStdString(versions), bindDate(scope.from),
                              bindDate(scope.to)};
    qint64 changed = 0;
    const auto row = [&](const RowValues& r) {
        if (!comparable) {
            ++changed;
            return;
        }
        now.m_rows.clear();
        now.takeBinary(r, 4);
        changed += seen(now.m_rows.front()) != left.at(static_cast<size_t>(r.integer(0) - 1)).seen;
    };
    if (!comparable || !forEachBinaryRow(conn, sql(), params, row)) {
        comparable = false;
        forEachRowValues(conn, sql(), params, row);
    }
    set(settings.at(0, 0), settings.at(0, 1));
    if (changed > 0)
        throw DbError(QStringLiteral("%1 day rows left out as stored were changed by another session meanwhile")
                          .arg(changed),
                      {}, QStringLiteral("40001"));
}

// The chunk's rows computed into rows, less those the day table holds as computed (read before, on
// the connection that read the inputs); unchanged counts them.
void changedRows(const ComputeInputs& in, const StoredRows& stored, ProgressTicker& ticker, int& computed,
                 int& unchanged, std::vector<DayOut>& rows, std::vector<LeftRow>& left) {
    computeChunk(in, ticker, rows);
    computed = static_cast<int>(rows.size());
    left.clear();
    stored.dropUnchanged(rows, static_cast<int>(in.sumColumns.size()), unchanged, left);
}

// How the second connection is opened; replaced only by tests.
ReadAheadOpener& readAheadOpener() {
    static ReadAheadOpener opener;
    return opener;
}

// PostgreSQL: a second connection of the same account reads and computes chunks ahead, on its own
// thread, while this connection writes. The reads see only committed rows, so this runs only when
// the caller's transaction had written nothing before the computation (see readsOnlyCommitted):
// what the chunks read (day keys and shifts, swipes, business, overtime) is then nothing but
// committed rows the computation does not write itself, and this connection's own writes are
// to other persons' rows. The two take the chunks from one list, and this connection writes them
// in the list's order, persons in order, as every writer of day rows takes them (a chunk written
// after a later one could cross a writer of both). Once the other has handed a chunk over, this
// one reads a chunk nobody has begun itself: the next to write, or, while the other still reads
// that, the one after it, kept until its turn.
// The second connection is made, used and closed on the reading thread alone (a connection
// belongs to the thread that opened it); only finished chunks and the error cross over.
class ChunksAhead {
public:
    ChunksAhead(QString connectionString, std::vector<ComputeScope> parts, Fusion fusion, CompareChoice& compare)
        : m_parts(std::move(parts)), m_fusion(std::move(fusion)), m_compare(compare), m_open(readAheadOpener()),
          m_thread([this, cs = std::move(connectionString)] { run(cs); }) {}
    ~ChunksAhead() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ChunksAhead(const ChunksAhead&) = delete;
    ChunksAhead& operator=(const ChunksAhead&) = delete;

    // Chunk part `want`, the next to write: its rows when the second connection has them ready; else
    // nothing, for the caller to read it itself, when nobody has begun it (or the reader gave it
    // back). While the reader still reads it, a later part nobody has begun when `spare` (the
    // caller reads that one meanwhile and writes it after `want`), else a wait. Waits for the
    // reader's first chunk before anything else. Throws what the reader met.
    std::pair<int, std::unique_ptr<ComputedChunk>> take(int want, bool spare) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_ready.empty() && m_ready.front().first == want) {
                auto in = std::move(m_ready.front());
                m_ready.pop_front();
                m_changed.notify_all();
                return in;
            }
            if (m_error)
                std::rethrow_exception(m_error);
            if (m_returned == want)
                return {std::exchange(m_returned, -1), nullptr};
            const bool begun = m_delivered || !m_reading;
            if (begun && m_next == static_cast<size_t>(want))
                return {static_cast<int>(m_next++), nullptr};
            if (begun && spare && m_claimed == want && m_next < m_parts.size())
                return {static_cast<int>(m_next++), nullptr};
            m_changed.wait(lock);
        }
    }

private:
    void run(const QString& connectionString) {
        try {
            read(connectionString);
        } catch (const ValueOverflow&) {
            // The values are the caller's to tell, whoever computed them.
            finish(std::current_exception());
            return;
        } catch (const DbError& e) {
            // Before its first chunk the second connection was only a head start: the caller
            // reads every chunk itself, and meets any fault of the account there.
            if (!m_delivered) {
                qWarning().noquote() << "korva: chunks read on the caller's connection:" << e.message();
                finish(nullptr);
                return;
            }
            // Said as the second connection's, for the log: the caller's own statements all ran.
            finish(std::make_exception_ptr(
                DbError(QStringLiteral("reading ahead on a second connection: %1").arg(e.message()), e.sql(),
                        e.code())));
            return;
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        finish(nullptr);
    }

    void read(const QString& connectionString) {
        Connection reader;
        if (!(m_open ? m_open(reader, connectionString) : reader.open(connectionString)))
            return;
        platform::TransactionGuard tx(reader);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        // The caller holds its locks on the persons and periods already; another session's request
        // for one of them (say an exclusive lock) waits for the caller, and a read of that table
        // here would queue behind it while the caller waits for this thread: a wait the server
        // sees no cycle in. So the first chunk waits for a lock a moment at most. Its reads take
        // every table the later chunks read, so from then on no such queue can form.
        StoredRows stored; // its buffers serve every chunk
        const QVariant lockWait = reader.scalar(QStringLiteral("SELECT current_setting('lock_timeout')"));
        reader.exec(QStringLiteral("SELECT set_config('lock_timeout', CAST(? AS text), true)"),
                    {QStringLiteral("1s")});
        for (;;) {
            {
                // One chunk ahead at most: memory stays at three chunks (this one, the one ready,
                // the writer's).
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_ready.empty() || m_stop; });
                if (m_stop || m_next >= m_parts.size())
                    return;
                m_claimed = static_cast<int>(m_next++);
            }
            const ComputeScope& part = m_parts[size_t(m_claimed)];
            auto in = std::make_unique<ComputedChunk>();
            {
                ScopeTable persons(reader, part);
                QElapsedTimer clock;
                clock.start();
                stored.plan(reader, part, m_fusion, m_compare.wanted());
                if (!persons.empty()) {
                    loadDayInputs(reader, part, persons, in->in, {}, &stored);
                    in->compared = stored.known();
                    in->storedReadSeconds = stored.seconds();
                }
                in->readSeconds = clock.nsecsElapsed() / 1e9;
            }
            if (!m_delivered)
                reader.exec(QStringLiteral("SELECT set_config('lock_timeout', CAST(? AS text), true)"), {lockWait});
            ProgressTicker silent(part, 0, 1); // the part has no progress: told by the writer
            changedRows(in->in, stored, silent, in->computed, in->unchanged, in->rows, in->left);
            if (in->compared)
                m_compare.found(in->computed, in->unchanged);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.emplace_back(std::exchange(m_claimed, -1), std::move(in));
            m_delivered = true;
            m_changed.notify_all();
        }
    }

    // Whatever way the reader ends, the writer waits no longer for it; a part it took and did not
    // hand over goes back to the writer.
    void finish(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = std::move(error);
        m_returned = std::exchange(m_claimed, -1);
        m_reading = false;
        m_changed.notify_all();
    }

    const std::vector<ComputeScope> m_parts;
    const Fusion m_fusion;
    CompareChoice& m_compare;
    const ReadAheadOpener m_open;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<int, std::unique_ptr<ComputedChunk>>> m_ready;
    std::exception_ptr m_error;
    size_t m_next = 0;     // the first part nobody has taken
    int m_claimed = -1;    // the part the reader reads now
    int m_returned = -1;   // a part the reader took and gave back
    bool m_reading = true; // the reader may still hand over a part
    bool m_stop = false;
    bool m_delivered = false; // a chunk was handed over (set on the reading thread)
    std::thread m_thread; // last: started once everything above is made
};

// One chunk's results written: rows, those of the computed that change (all of them where the
// stored values were not compared, which the write then tells compare about).
// The indexes of rows (ascending keys) in person and date order, persons as placed in `persons`
// (their codes in the database's order); empty when a row's person is not there.
std::vector<uint32_t> personDateOrder(const ComputeInputs& in, const std::vector<DayOut>& rows,
                                      const QHash<QString, int>& persons) {
    std::vector<std::pair<qint64, int>> personOf; // day key, person's place
    for (size_t i = 0; i < in.persons.size(); ++i) {
        const int place = persons.value(in.codes[i], -1);
        for (const DayIn& d : in.persons[i].days)
            if (d.compute)
                personOf.emplace_back(d.key, place);
    }
    std::sort(personOf.begin(), personOf.end());
    struct Place {
        int person;
        qint64 day;
        uint32_t row;
    };
    std::vector<Place> places;
    places.reserve(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto it = std::lower_bound(personOf.begin(), personOf.end(), std::make_pair(rows[k].key, INT_MIN));
        if (it == personOf.end() || it->first != rows[k].key || it->second < 0)
            return {};
        places.push_back({it->second, rows[k].date.toJulianDay(), static_cast<uint32_t>(k)});
    }
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return std::tie(a.person, a.day, a.row) < std::tie(b.person, b.day, b.row);
    });
    std::vector<uint32_t> order(places.size());
    std::transform(places.begin(), places.end(), order.begin(), [](const Place& p) { return p.row; });
    return order;
}

// PostgreSQL: the persons of a scope's laterWrites table in the database's order, and which of
// them have day rows in the range that only the later step writes (see ComputeScope::laterWrites).
class LaterRows {
public:
    LaterRows(Connection& conn, const ComputeScope& scope, const QStringList& codes) {
        if (!conn.isPostgres() || scope.laterWrites.isEmpty())
            return;
        if (!BatchWriter::isIdentifier(scope.laterWrites))
            throw DbError(QStringLiteral("not a work table name: %1").arg(scope.laterWrites));
        m_table = scope.laterWrites;
        m_every = scope.laterEveryRow;
        m_range = {bindDate(scope.from), bindDate(scope.to)};
        const QSet<QString> computed(codes.cbegin(), codes.cend());
        int pending = 0;
        forEachRow(conn,
                   QStringLiteral("SELECT t.cPsn_Num, CASE WHEN EXISTS (SELECT 1 FROM hr_tm_DayResult d WHERE "
                                  "d.cPsn_Num = t.cPsn_Num AND d.dDutyDate BETWEEN ? AND ?) THEN 1 ELSE 0 END "
                                  "FROM %1 t ORDER BY t.cPsn_Num")
                       .arg(m_table),
                   m_range, [&](const QSqlQuery& q) {
                       const QString code = q.value(0).toString();
                       m_place.insert(code, static_cast<int>(m_codes.size()));
                       m_codes << code;
                       pending += q.value(1).toInt() != 0 && !computed.contains(code);
                       m_pendingUpTo.push_back(pending);
                   });
    }

    // Before the write of a chunk of persons (codes: those with day rows read): the rows the later
    // step writes from just after the persons of the chunk before up to this chunk's last, taken
    // with this chunk's own in person and date order. Whether they were (the write then need not
    // take its rows again).
    bool lockStretch(Connection& conn, const std::vector<QString>& codes) {
        if (m_table.isEmpty())
            return false;
        int last = -1;
        for (const QString& code : codes)
            last = std::max(last, m_place.value(code, -1));
        if (last <= m_last)
            return false;
        const int before = m_last < 0 ? 0 : m_pendingUpTo[static_cast<size_t>(m_last)];
        const bool wanted = m_every || m_pendingUpTo[static_cast<size_t>(last)] > before;
        if (wanted) {
            QVariantList params = m_range;
            if (m_last >= 0)
                params << m_lastCode;
            params << m_codes.at(last);
            lockDayRows(conn,
                        QStringLiteral("FROM hr_tm_DayResult d WHERE d.dDutyDate BETWEEN ? AND ? AND d.cPsn_Num IN "
                                       "(SELECT cPsn_Num FROM %1)%2 AND d.cPsn_Num <= ?")
                            .arg(m_table, m_last >= 0 ? QStringLiteral(" AND d.cPsn_Num > ?") : QString()),
                        params);
        }
        m_last = last;
        m_lastCode = m_codes.at(last);
        return wanted;
    }

private:
    QString m_table;
    bool m_every = false;
    QVariantList m_range;
    QStringList m_codes;            // in the table's order
    QHash<QString, int> m_place;    // a person's place in it
    std::vector<int> m_pendingUpTo; // of the persons up to a place, those only the later step writes
    int m_last = -1;                // the place of the last chunk's last person
    QString m_lastCode;
};

void writeChunk(Connection& conn, const ComputeScope& part, const ComputeInputs& in, const std::vector<DayOut>& rows,
                int computed, bool compared, CompareChoice& compare, const Fusion& fusion,
                const QHash<QString, int>& persons, ComputeStats& st, LaterRows& later) {
    QElapsedTimer clock;
    clock.start();
    int updated = 0;
    const bool locked = later.lockStretch(conn, in.codes);
    if (!rows.empty()) {
        ProgressTicker writing(part, 0.6, 1.0);
        const std::vector<uint32_t> order =
            conn.isPostgres() && !locked ? personDateOrder(in, rows, persons) : std::vector<uint32_t>{};
        updated = writeResults(
            conn, rows, order, in.sumColumns, amountScales(in), fusion, [&](double share) { writing.tell(share); },
            locked);
        if (!compared)
            compare.found(computed, computed - updated);
    }
    if (compared)
        st.rowsCompared += computed;
    st.rowsChanged += static_cast<int>(rows.size());
    st.rowsUpdated += updated;
    for (const QString& code : in.codes)
        st.personsComputed << code;
    st.rowsWritten += computed;
    st.valuesPerRow = static_cast<int>(kOutColumns.size() + in.sumColumns.size());
    st.columnsWritten = kOutColumns.mid(1) + in.sumColumns;
    st.writeSeconds += clock.nsecsElapsed() / 1e9;
}

} // namespace

bool dayWriteTakesFormulas(Connection& conn) {
    if (!conn.isPostgres())
        return true;
    const std::unique_ptr<platform::PgCopy> copy = platform::PgCopy::forConnection(conn);
    return copy && copy->ready();
}

void setReadAheadOpener(ReadAheadOpener opener) {
    readAheadOpener() = std::move(opener);
}

bool openReadAhead(Connection& reader, const QString& connectionString) {
    const ReadAheadOpener& open = readAheadOpener();
    return open ? open(reader, connectionString) : reader.open(connectionString);
}

// PostgreSQL: whether another connection would read what this one reads now: the open transaction
// has written nothing yet (no transaction id given out: not a row, not a lock on a row, not a work
// table) and each of its statements sees the rows committed when it starts. Asked before the
// computation writes anything of its own; a caller's earlier step of the same transaction, say
// overtime records not yet committed, keeps every read on this connection.
bool readsOnlyCommitted(Connection& conn) {
    return conn.scalar(QStringLiteral("SELECT pg_current_xact_id_if_assigned() IS NULL AND "
                                      "current_setting('transaction_isolation') = 'read committed'"))
        .toBool();
}


bool hr_sp_tm_DayCompute(Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats) {
    return runComputation(conn, scope, error, stats, [&](ComputeStats& st) {
        // First, before this computation's own work tables give the transaction an id.
        const bool readAhead = conn.isPostgres() && readsOnlyCommitted(conn);
        const Fusion fusion = Fusion::of(scope);
        CompareChoice compare;
        const QStringList codes = attendancePersons(conn, scope);
        const bool chunked = codes.size() > std::max(1, scope.chunkPersons);
        // Each person's place in the database's order of codes, the order their rows are taken in.
        QHash<QString, int> places;
        if (conn.isPostgres()) {
            places.reserve(codes.size());
            for (qsizetype i = 0; i < codes.size(); ++i)
                places.insert(codes.at(i), static_cast<int>(i));
        }
        // The chunks' persons were read as attendance persons just now.
        auto known = [](const ComputeScope& part) {
            ComputeScope checked = part;
            checked.attendanceKnown = true;
            return checked;
        };
        LaterRows later(conn, scope, codes);
        StoredRows stored; // its buffers serve every chunk read on this connection
        std::vector<LeftRow> leftOut; // of every chunk written, tested again at the end
        QStringList leftColumns;      // the summary columns their values were read with
        // A chunk read and computed on this connection into chunk, its progress told to the part's
        // own (a part read ahead of its turn has none yet).
        auto readInto = [&](const ComputeScope& part, ComputedChunk& chunk) {
            QElapsedTimer clock;
            clock.start();
            chunk.in = ComputeInputs();
            chunk.compared = false;
            chunk.computed = chunk.unchanged = 0;
            ComputeInputs& in = chunk.in;
            {
                ProgressTicker reading(part, 0.0, 0.3);
                ScopeTable persons(conn, part);
                stored.plan(conn, part, fusion, compare.wanted());
                if (!persons.empty()) {
                    loadDayInputs(
                        conn, part, persons, in, [&](double share) { reading.tell(share); }, &stored);
                    chunk.compared = stored.known();
                    st.storedReadSeconds += stored.seconds();
                }
            }
            st.rowsRead += in.dayRows;
            st.swipesRead += in.swipeRows;
            st.readSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();
            // Reading is about a third of a chunk's time, computing a third, writing the rest.
            ProgressTicker computing(part, 0.3, 0.6);
            changedRows(in, stored, computing, chunk.computed, chunk.unchanged, chunk.rows, chunk.left);
            st.rowsUnchanged += chunk.unchanged;
            if (chunk.compared)
                compare.found(chunk.computed, chunk.unchanged);
            st.computeSeconds += clock.nsecsElapsed() / 1e9;
        };
        auto readHere = [&](const ComputeScope& part) {
            ComputedChunk chunk;
            readInto(part, chunk);
            return chunk;
        };
        ComputedChunk reused; // read and written at once: its rows' buffer serves every chunk
        auto readAndWrite = [&](const ComputeScope& part) {
            readInto(part, reused);
            writeChunk(conn, part, reused.in, reused.rows, reused.computed, reused.compared, compare, fusion, places,
                       st, later);
            leftOut.insert(leftOut.end(), reused.left.begin(), reused.left.end());
            if (!reused.left.empty())
                leftColumns = reused.in.sumColumns;
        };
        // Too few persons to be worth a chunk of their own.
        constexpr qsizetype kSmallestHead = 64;
        if (!chunked && codes.size() < 2 * kSmallestHead) {
            forEachChunkOf(scope, codes, readAndWrite);
            return StoredRows::testLeftOut(conn, scope, fusion, leftColumns, leftOut);
        }
        if (!chunked || !readAhead) {
            // The first chunk small: on a first run it alone reads the stored values, for nothing.
            const qsizetype head = std::min<qsizetype>(
                codes.size(), chunked ? std::max(1, scope.chunkPersons / 8)
                                      : std::max(kSmallestHead, std::min<qsizetype>(codes.size(), scope.chunkPersons) / 8));
            const double share = static_cast<double>(head) / static_cast<double>(codes.size());
            ComputeScope first = scope, rest = scope;
            if (scope.progress) {
                first.progress = [&](double done) { scope.progress(done * share); };
                rest.progress = [&](double done) { scope.progress(share + done * (1 - share)); };
            }
            const auto body = [&](const ComputeScope& part) { readAndWrite(known(part)); };
            forEachChunk(first, codes.mid(0, head), body);
            forEachChunk(rest, codes.mid(head), body);
            return StoredRows::testLeftOut(conn, scope, fusion, leftColumns, leftOut);
        }

        // This transaction holds the periods against sealing until its end, as its reads would.
        loadSealedDates(conn);
        std::vector<ComputeScope> parts;
        // Half chunks: three may be held at once (the writer's, one ready, one being read). The
        // first is smaller still: the writer waits for it with nothing else to do.
        const int size = std::max(1, scope.chunkPersons / 2);
        for (qsizetype begin = 0; begin < codes.size();) {
            const qsizetype wanted = begin == 0 ? std::max(1, size / 8) : size;
            const int n = static_cast<int>(std::min(wanted, codes.size() - begin));
            parts.push_back(known(ComputeScope::of(scope.from, scope.to, codes.mid(begin, n))));
            parts.back().chunkPersons = size;
            parts.back().personCount = n;
            begin += n;
        }
        // The reader's parts have no progress: it is told on this thread, in the order written.
        ChunksAhead ahead(conn.connectionString(), parts, fusion, compare);
        const double total = static_cast<double>(codes.size());
        qsizetype done = 0;
        // A later chunk this connection read while the reader still read the one before it.
        int spareIndex = -1;
        std::unique_ptr<ComputedChunk> spare;
        for (size_t written = 0; written < parts.size(); ++written) {
            const int want = static_cast<int>(written);
            ComputeScope& part = parts[written];
            const qsizetype before = done;
            if (scope.progress)
                part.progress = [&, before, n = part.personCount](double share) {
                    scope.progress((before + share * n) / total);
                };
            std::unique_ptr<ComputedChunk> chunk;
            bool readHereNow = false;
            if (spareIndex == want) {
                chunk = std::move(spare);
                spareIndex = -1;
            } else {
                for (;;) {
                    QElapsedTimer clock;
                    clock.start();
                    auto [index, read] = ahead.take(want, spareIndex < 0);
                    if (index == want) {
                        if (read) {
                            if (qEnvironmentVariableIsSet("KORVA_COMPUTE_TRACE"))
                                qInfo("korva-compute: a chunk read ahead on a second connection");
                            st.rowsRead += read->in.dayRows;
                            st.swipesRead += read->in.swipeRows;
                            // Only the wait counts, as reading: the rest was hidden behind the writes.
                            st.readSeconds += clock.nsecsElapsed() / 1e9;
                            st.rowsUnchanged += read->unchanged;
                            st.aheadReadSeconds += read->readSeconds;
                            st.aheadStoredReadSeconds += read->storedReadSeconds;
                        }
                        chunk = std::move(read);
                        readHereNow = !chunk;
                        break;
                    }
                    spareIndex = index;
                    spare = std::make_unique<ComputedChunk>(readHere(parts[size_t(index)]));
                }
            }
            if (readHereNow) {
                readAndWrite(part);
            } else {
                ProgressTicker(part, 0.0, 0.6).tell(1);
                writeChunk(conn, part, chunk->in, chunk->rows, chunk->computed, chunk->compared, compare, fusion, places,
                           st, later);
                leftOut.insert(leftOut.end(), chunk->left.begin(), chunk->left.end());
                if (!chunk->left.empty())
                    leftColumns = chunk->in.sumColumns;
            }
            done += part.personCount;
            if (scope.progress)
                scope.progress(done / total);
        }
        StoredRows::testLeftOut(conn, scope, fusion, leftColumns, leftOut);
    });
}

} // namespace korva::procedures
