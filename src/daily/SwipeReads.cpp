#include "SwipeReads.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeScope.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;
using korva::procedures::bindInstant;
using korva::procedures::Instant;
using korva::procedures::kNoInstant;
using korva::procedures::kSecondsPerDay;

namespace korva::daily {

namespace {

// Read a row each, the driver's cost per row was most of a list's time: the swipes come as one row
// per person, the times joined into one text, which the database makes at a fraction of that cost.
QString joinedValues(const Connection& c, const QString& expr) {
    return (c.isPostgres() ? QStringLiteral("string_agg(%1, ',')") : QStringLiteral("group_concat(%1, ',')"))
        .arg(expr);
}

// The times of a one-dimensional timestamp array in PostgreSQL's binary form (microseconds from
// 2000-01-01 00:00:00, big-endian), appended; NULLs left out. False for anything else.
bool timesOfArray(std::string_view a, std::vector<Instant>& times) {
    const auto* b = reinterpret_cast<const unsigned char*>(a.data());
    auto u32 = [&](size_t at) {
        return static_cast<quint32>(b[at]) << 24 | static_cast<quint32>(b[at + 1]) << 16 |
               static_cast<quint32>(b[at + 2]) << 8 | static_cast<quint32>(b[at + 3]);
    };
    constexpr quint32 kTimestampType = 1114;
    if (a.size() < 12 || (u32(0) == 0 && a.size() == 12))
        return a.size() == 12;
    if (u32(0) != 1 || u32(8) != kTimestampType || a.size() < 20)
        return false;
    const quint32 n = u32(12);
    constexpr Instant k2000 = 2451545LL * kSecondsPerDay;
    size_t at = 20;
    times.reserve(times.size() + n);
    for (quint32 i = 0; i < n; ++i) {
        if (at + 4 > a.size())
            return false;
        const quint32 length = u32(at);
        at += 4;
        if (length == 0xFFFFFFFFu)
            continue;
        if (length != 8 || at + 8 > a.size())
            return false;
        const qint64 micro = static_cast<qint64>(static_cast<quint64>(u32(at)) << 32 | u32(at + 4));
        at += 8;
        times.push_back(k2000 + micro / 1000000 - (micro % 1000000 < 0 ? 1 : 0));
    }
    return at == a.size();
}


// The codes of the work table as it holds them, in the database's order.
QStringList personCodes(Connection& c, const QString& personTable) {
    QStringList out;
    procedures::forEachRow(
        c,
        QStringLiteral("SELECT cPsn_Num FROM %1 WHERE cPsn_Num IS NOT NULL ORDER BY cPsn_Num")
            .arg(personTable),
        {}, [&](const QSqlQuery& q) { out << q.value(0).toString(); });
    return out;
}

} // namespace

QDate dateOfBinary(std::string_view v) {
    if (v.size() != 4)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(v.data());
    const qint32 days = static_cast<qint32>(static_cast<quint32>(b[0]) << 24 | static_cast<quint32>(b[1]) << 16 |
                                            static_cast<quint32>(b[2]) << 8 | static_cast<quint32>(b[3]));
    constexpr qint64 k2000 = 2451545; // its Julian day
    return QDate::fromJulianDay(k2000 + days);
}

std::vector<PersonSwipes> swipesByPerson(Connection& c, const QString& personTable, const QString& codeList,
                                         Instant begin, Instant end, SwipeFlags flags) {
    // SQLite keeps the time as its text already: no cast for each of them.
    const QString times = joinedValues(c, c.isPostgres() ? QStringLiteral("CAST(o.dDateTime AS varchar(19))")
                                                         : QStringLiteral("o.dDateTime"));
    const QString range = QStringLiteral("o.dDateTime >= ? AND o.dDateTime < ? AND %1")
                              .arg(flags == SwipeFlags::NotVoided ? QStringLiteral("o.iFlag <> 9")
                                                                  : QStringLiteral("o.iFlag NOT IN (8, 9)"));
    QVariantList params{bindInstant(begin), bindInstant(end)};
    QString sql;
    if (codeList.isNull()) {
        sql =
            QStringLiteral(
                "SELECT w.cPsn_Num, %2 AS dts FROM %1 w JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num "
                "WHERE %3 GROUP BY w.cPsn_Num ORDER BY w.cPsn_Num")
                .arg(personTable, times, range);
    } else {
        sql = QStringLiteral("SELECT o.cPsn_Num, %1 AS dts FROM hr_tm_OriCardData o WHERE %2 AND %3 "
                             "GROUP BY o.cPsn_Num ORDER BY o.cPsn_Num")
                  .arg(times,
                       c.isPostgres() ? QStringLiteral("o.cPsn_Num = ANY(CAST(? AS varchar[]))")
                                      : QStringLiteral("o.cPsn_Num IN (SELECT value FROM json_each(?))"),
                       range);
        params.prepend(codeList);
    }
    std::vector<PersonSwipes> out;
    // A list's times in the server's binary form where it can send them: no text made of each,
    // none parsed.
    if (!codeList.isNull() && c.isPostgres() &&
        procedures::forEachBinaryRow(
            c,
            QStringLiteral(
                "SELECT o.cPsn_Num, array_agg(o.dDateTime) AS dts FROM hr_tm_OriCardData o WHERE "
                "o.cPsn_Num = ANY(CAST(? AS varchar[])) AND %1 GROUP BY o.cPsn_Num ORDER BY o.cPsn_Num")
                .arg(range),
            params, [&](const procedures::RowValues& r) {
                const std::string_view code = r.text(0);
                PersonSwipes p{QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())), {}};
                if (!timesOfArray(r.text(1), p.times))
                    throw DbError(QStringLiteral("the swipe times came in an unknown form"));
                std::sort(p.times.begin(), p.times.end());
                out.push_back(std::move(p));
            }))
        return out;
    if (!c.isPostgres()) {
        // SQLite hands over a row for less than its group_concat costs: a row a swipe, a person's
        // rows together in the order of the codes (the indexes' order, no sort; the same rows as
        // the grouped read, a code listed twice twice over).
        QString rowsSql = codeList.isNull()
                              ? QStringLiteral("SELECT w.cPsn_Num, o.dDateTime FROM %1 w CROSS JOIN hr_tm_OriCardData o "
                                               "WHERE o.cPsn_Num = w.cPsn_Num AND %2 ORDER BY w.cPsn_Num")
                                    .arg(personTable, range)
                              : QStringLiteral("SELECT o.cPsn_Num, o.dDateTime FROM hr_tm_OriCardData o WHERE "
                                               "o.cPsn_Num IN (SELECT value FROM json_each(?)) AND %1 ORDER BY o.cPsn_Num")
                                    .arg(range);
        std::string last;
        bool any = false;
        procedures::forEachRowValues(c, rowsSql, params, [&](const procedures::RowValues& r) {
            const std::string_view code = r.text(0);
            if (!any || code != last) {
                any = true;
                last.assign(code);
                out.push_back({QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())), {}});
            }
            if (r.isNull(1))
                return;
            const Instant t = procedures::instantFromUtf8(r.text(1));
            if (t != kNoInstant)
                out.back().times.push_back(t);
        });
        for (PersonSwipes& p : out)
            std::sort(p.times.begin(), p.times.end());
        return out;
    }
    procedures::forEachRowValues(c, sql, params, [&](const procedures::RowValues& r) {
        const std::string_view code = r.text(0), text = r.text(1);
        PersonSwipes p{QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())), {}};
        p.times.reserve(text.size() / 20 + 1);
        // Dates and times hold no comma.
        size_t at = 0;
        while (at < text.size()) {
            size_t next = text.find(',', at);
            if (next == std::string_view::npos)
                next = text.size();
            const Instant t = procedures::instantFromUtf8(text.substr(at, next - at));
            if (t != kNoInstant)
                p.times.push_back(t);
            at = next + 1;
        }
        std::sort(p.times.begin(), p.times.end());
        out.push_back(std::move(p));
    });
    return out;
}

SwipesAhead::SwipesAhead(Connection& c) : m_conn(c) {
    if (c.transactionDepth() != 0)
        return;
    m_reader = c.onSideConnection([this, asked = m_asked.get_future().share()](Connection& reader) {
        try {
            asked.get();
        } catch (const std::future_error&) {
            return; // never asked: the caller ended early
        }
        readParts(reader);
    });
}

SwipesAhead::~SwipesAhead() {
    // A read never asked for ends at once, one under way after its part; the side connection's
    // job ends before what it uses goes.
    m_next = std::numeric_limits<qsizetype>::max() / 2;
    m_asked = {};
    if (m_reader.valid())
        m_reader.wait();
}

void SwipesAhead::read(const QString& personTable, Instant begin, Instant end, SwipeFlags flags) {
    if (!active() || m_askedSet)
        return;
    const QStringList codes = personCodes(m_conn, personTable);
    // Small enough for the caller to take its share once its own reads are done.
    constexpr qsizetype kPart = 1000;
    for (qsizetype at = 0; at < codes.size(); at += kPart) {
        const QStringList part = codes.mid(at, kPart);
        m_parts.push_back(m_conn.isPostgres()
                              ? platform::BatchWriter::arrayLiteral(QVariantList(part.begin(), part.end()))
                              : QString::fromUtf8(
                                    QJsonDocument(QJsonArray::fromStringList(part)).toJson(QJsonDocument::Compact)));
    }
    m_results.resize(m_parts.size());
    m_begin = begin;
    m_end = end;
    m_flags = flags;
    m_askedSet = true;
    m_asked.set_value();
}

std::optional<std::vector<PersonSwipes>> SwipesAhead::take() {
    if (!active())
        return std::nullopt;
    if (!m_askedSet) {
        // Nothing asked: the reader ends with no part.
        m_askedSet = true;
        m_asked.set_value();
    }
    readParts(m_conn);
    m_reader.get();
    std::vector<PersonSwipes> out;
    for (std::vector<PersonSwipes>& part : m_results)
        std::move(part.begin(), part.end(), std::back_inserter(out));
    return out;
}

void SwipesAhead::readParts(Connection& c) {
    // A cursor needs a transaction on PostgreSQL (one of the reads alone when none is open): the
    // values come straight from the driver. SQLite's would take the write lock.
    std::optional<TransactionGuard> tx;
    for (qsizetype i; (i = m_next++) < static_cast<qsizetype>(m_parts.size());) {
        if (!tx && c.isPostgres() && c.transactionDepth() == 0)
            tx.emplace(c);
        m_results[static_cast<size_t>(i)] = swipesByPerson(c, {}, m_parts[static_cast<size_t>(i)], m_begin, m_end, m_flags);
    }
}

} // namespace korva::daily
