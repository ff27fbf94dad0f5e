#include "procedures/VacRestCollect.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqliteStatement.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace korva::procedures {

using platform::BatchWriter;
using platform::DbError;

namespace {

// Without the leading and trailing blanks, as the server's TRIM.
std::string_view trimVacBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A person asked, with the types asked of it: types [firstType, firstType + typeCount) of the
// call's list.
struct VacAskedPerson {
    quint64 prefix = 0; // the code's first eight bytes, see vacCodePrefix
    std::string code;
    int firstType = 0, typeCount = 0;
};
// A type asked of a person, with the chunk's quotas of the two (a list through VacQuota::next).
struct VacAskedType {
    std::string type;
    int firstQuota = -1;
};

// PostgreSQL array literal of the codes of persons [begin, end): every element quoted.
QString vacArrayLiteral(const std::vector<VacAskedPerson>& persons, size_t begin, size_t end) {
    std::string out = "{";
    for (size_t i = begin; i < end; ++i) {
        if (i != begin)
            out += ',';
        out += '"';
        for (const char c : persons[i].code) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return QString::fromStdString(out);
}

// The first eight bytes of a code as a number that orders as they do (a shorter code padded
// with zero bytes, which come before any byte a code holds).
quint64 vacCodePrefix(std::string_view code) {
    quint64 v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = (v << 8) | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
    return v;
}

// A stored text as the answer gives it: without leading and trailing white space.
QString trimmedText(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}
// Nothing to trim: no white space (nor any character beyond ASCII) at either end.
bool plainEnds(std::string_view s) {
    auto plain = [](char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; };
    return !s.empty() && plain(s.front()) && plain(s.back());
}

// Byte order of codes, told apart by their prefixes first.
bool vacPersonBefore(const VacAskedPerson& p, quint64 prefix, std::string_view code) {
    return p.prefix != prefix ? p.prefix < prefix : std::string_view(p.code) < code;
}

} // namespace

bool hr_sp_tm_VacRestCollect(platform::Connection& conn, const QString& workTable, const QString& recordId,
                             QString* error, VacRestStats* stats, int chunkPersons) {
    VacRestStats local;
    VacRestStats& st = stats ? *stats : local;
    st = {};
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString table = workTable.trimmed();
    if (table.startsWith(QLatin1String("tempdb.."), Qt::CaseInsensitive))
        table = table.mid(8).trimmed();
    if (!BatchWriter::isIdentifier(table))
        return fail(QStringLiteral("\"%1\" is no work table name").arg(workTable.trimmed()));
    const QString id = recordId.trimmed();
    qlonglong leftOut = 0;
    if (!id.isEmpty()) {
        bool ok = false;
        leftOut = id.toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("the vacation record id \"%1\" is no whole number").arg(id));
    }
    try {
        if (!isPrivateWorkTable(conn, table))
            return fail(QStringLiteral("there is no work table %1 of this session").arg(table));
        platform::TransactionGuard tx(conn);
        QElapsedTimer clock;
        clock.start();
        // The pairs asked, read once: the person codes as stored (a key, blanks included), the
        // types trimmed of blanks (as the server's TRIM), once each, the types by person, the
        // persons in byte order (SQLite's for these columns: a chunk of them is one range of its
        // index). The work table is then free for the answer.
        std::vector<VacAskedPerson> persons;
        std::vector<VacAskedType> types;
        bool inOrder = true; // each person's rows together, the persons ascending
        forEachRowValues(
            conn, QStringLiteral("SELECT cPsn_num, cVacType FROM %1").arg(table), {},
            [&](const RowValues& r) {
                if (r.isNull(0) || r.isNull(1))
                    return;
                const std::string_view person = r.text(0), type = trimVacBlanks(r.text(1));
                if (trimVacBlanks(person).empty() || type.empty())
                    return;
                if (persons.empty() || persons.back().code != person) {
                    if (inOrder && !persons.empty() && !(std::string_view(persons.back().code) < person))
                        inOrder = false;
                    persons.push_back(
                        {vacCodePrefix(person), std::string(person), static_cast<int>(types.size()), 0});
                }
                VacAskedPerson& p = persons.back();
                const auto from = types.begin() + p.firstType, to = from + p.typeCount;
                if (std::none_of(from, to, [&](const VacAskedType& a) { return a.type == type; })) {
                    types.push_back({std::string(type)});
                    ++p.typeCount;
                }
            });
        if (!inOrder) {
            // Sorted by the codes' first eight bytes held beside them (most codes are told apart
            // there), the whole codes compared only where those are equal; a person met more than
            // once made one. The rows mostly come as a few runs in order (type after type, say):
            // the runs are merged two by two.
            struct Key {
                quint64 prefix;
                size_t at;
            };
            const auto less = [&](const Key& a, const Key& b) {
                if (a.prefix != b.prefix)
                    return a.prefix < b.prefix;
                const int c = persons[a.at].code.compare(persons[b.at].code);
                return c != 0 ? c < 0 : a.at < b.at;
            };
            std::vector<Key> order(persons.size()), spare(persons.size());
            std::vector<size_t> runs{0}; // where each run begins, and the end
            for (size_t i = 0; i < persons.size(); ++i) {
                order[i] = {persons[i].prefix, i};
                if (i > 0 && less(order[i], order[i - 1]))
                    runs.push_back(i);
            }
            runs.push_back(persons.size());
            while (runs.size() > 2) {
                std::vector<size_t> merged{0};
                for (size_t r = 0; r + 1 < runs.size(); r += 2) {
                    const auto from = order.begin() + static_cast<std::ptrdiff_t>(runs[r]);
                    const auto middle = order.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]);
                    const size_t end = r + 2 < runs.size() ? runs[r + 2] : runs[r + 1];
                    std::merge(from, middle, middle, order.begin() + static_cast<std::ptrdiff_t>(end),
                               spare.begin() + static_cast<std::ptrdiff_t>(runs[r]), less);
                    merged.push_back(end);
                }
                order.swap(spare);
                runs.swap(merged);
            }
            std::vector<VacAskedPerson> sorted;
            std::vector<VacAskedType> sortedTypes;
            sortedTypes.reserve(types.size());
            for (const Key& k : order) {
                VacAskedPerson& p = persons[k.at];
                if (sorted.empty() || sorted.back().code != p.code)
                    sorted.push_back({p.prefix, std::move(p.code), static_cast<int>(sortedTypes.size()), 0});
                VacAskedPerson& q = sorted.back();
                for (int t = p.firstType; t < p.firstType + p.typeCount; ++t) {
                    VacAskedType& a = types[static_cast<size_t>(t)];
                    const auto from = sortedTypes.begin() + q.firstType, to = from + q.typeCount;
                    if (std::none_of(from, to, [&](const VacAskedType& b) { return b.type == a.type; })) {
                        sortedTypes.push_back(std::move(a));
                        ++q.typeCount;
                    }
                }
            }
            persons = std::move(sorted);
            types = std::move(sortedTypes);
        }
        conn.exec(QStringLiteral("DELETE FROM %1").arg(table));
        st.readSeconds += clock.nsecsElapsed() / 1e9;

        // A vacation counts in the quota whose validity (first day to the day after the last)
        // holds its begin; when two years' validities both do, in the later-beginning one (the
        // later year when they begin together). A chunk's quotas (kind 0) and vacations (kind 1)
        // are read in one statement through the person indexes and matched here.
        const QString readSql =
            QStringLiteral("SELECT 0, q.cPsn_Num, q.cVacType, q.cYear, q.nRested, CAST(q.dBeginDate AS varchar(19)), "
                           "CAST(q.dEndDate AS varchar(19)) FROM %1hr_tm_VacRate q WHERE %2 UNION ALL "
                           "SELECT 1, q.cPsn_Num, q.cVacType, NULL, q.nVacDays, CAST(q.dBeginDate AS varchar(19)), NULL "
                           "FROM %1hr_tm_Vac q WHERE %2 AND q.nVacDays IS NOT NULL") +
            (id.isEmpty() ? QString() : QStringLiteral(" AND (q.iRecordID IS NULL OR q.iRecordID <> ?)"));
        // The codes' own order is the database's: SQLite compares these texts byte by byte, and
        // so does a PostgreSQL database of the C collation (or C.UTF-8, by code point).
        bool byteOrder = true;
        qint64 company = 0;
        if (conn.isPostgres()) {
            // The size only chooses how the rows are read: the server's own count of the table's
            // rows (kept by VACUUM and ANALYZE) where it has one, a count of them where not.
            const platform::Recordset r = conn.query(QStringLiteral(
                "SELECT COALESCE((SELECT CAST(reltuples AS bigint) FROM pg_class WHERE oid = "
                "to_regclass('hr_hi_person') AND reltuples >= 0), (SELECT count(*) FROM hr_hi_person)), "
                "(SELECT datcollate FROM pg_database WHERE datname = current_database())"));
            company = r.at(0, 0).toLongLong();
            const QString collation = r.at(0, 1).toString();
            byteOrder = collation == QLatin1String("C") || collation == QLatin1String("POSIX") ||
                        collation.startsWith(QLatin1String("C."));
        } else {
            company = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_hi_person")).toLongLong();
        }
        // Persons asked as many as half the company: every chunk is read as a range, which reads
        // at most the company, twice those asked. Else each chunk looks for itself.
        const bool mostOfAll = 2 * static_cast<qint64>(persons.size()) >= company;
        struct Taken {
            int type = 0; // of types
            Instant begin = kNoInstant;
            double days = 0;
        };
        std::vector<Taken> taken;

        struct Quota {
            int person = 0, type = 0; // of persons and types
            std::string year;
            double rested = 0, used = 0;
            Instant begin = kNoInstant, end = kNoInstant; // end: the day after the last
            int next = -1;                                // the person's next quota of the type
        };
        std::vector<Quota> quotas;
        // The person asked in this chunk, persons [chunkBegin, chunkEnd), of a stored code; -1
        // when none. The rows come mostly in the order of the codes: the person of the row
        // before, or the next, or one between the two, is settled without a search.
        size_t chunkBegin = 0, chunkEnd = 0, near = 0;
        auto personOf = [&](std::string_view code) -> int {
            if (near < chunkEnd && persons[near].code == code)
                return static_cast<int>(near);
            const quint64 prefix = vacCodePrefix(code);
            if (near < chunkEnd && vacPersonBefore(persons[near], prefix, code) &&
                (near + 1 == chunkEnd || !vacPersonBefore(persons[near + 1], prefix, code))) {
                // Past the person before and not past the next: the next or none.
                if (near + 1 < chunkEnd && persons[near + 1].code == code)
                    return static_cast<int>(++near);
                return -1;
            }
            const auto from = persons.begin() + static_cast<std::ptrdiff_t>(chunkBegin);
            const auto to = persons.begin() + static_cast<std::ptrdiff_t>(chunkEnd);
            const auto it =
                std::lower_bound(from, to, code, [&](const VacAskedPerson& p, std::string_view c) {
                    return vacPersonBefore(p, prefix, c);
                });
            if (it == to || it->code != code)
                return -1;
            near = static_cast<size_t>(it - persons.begin());
            return static_cast<int>(near);
        };
        // The type asked of that person, of a stored code; -1 when none.
        auto typeOf = [&](int person, std::string_view type) -> int {
            const VacAskedPerson& p = persons[static_cast<size_t>(person)];
            for (int t = p.firstType; t < p.firstType + p.typeCount; ++t)
                if (types[static_cast<size_t>(t)].type == type)
                    return t;
            return -1;
        };

        // SQLite: the rows go onto the driver's handle as read (no QVariant a value); else the
        // batching writer.
        const QStringList useColumns{QStringLiteral("cPsn_num"), QStringLiteral("cYear"), QStringLiteral("cVacType"),
                                     QStringLiteral("nRestNow")};
        std::unique_ptr<platform::SqliteStatement> direct =
            platform::SqliteStatement::prepare(conn, QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?)")
                                                         .arg(table, useColumns.join(QStringLiteral(", "))));
        std::optional<BatchWriter> w;
        if (!direct)
            w.emplace(conn, table, useColumns);
        // The chunks in the order of the codes; one (empty) when no person is asked.
        const size_t chunkSize = static_cast<size_t>(std::max(1, chunkPersons));
        st.chunks = 1;
        for (chunkBegin = 0; chunkBegin < persons.size(); chunkBegin = chunkEnd) {
            if (chunkBegin > 0)
                ++st.chunks;
            clock.restart();
            quotas.clear();
            chunkEnd = std::min(persons.size(), chunkBegin + chunkSize);
            near = chunkBegin;
            const qsizetype mine = static_cast<qsizetype>(chunkEnd - chunkBegin);
            QString join, which;
            QVariantList args;
            if (mostOfAll && mine == static_cast<qsizetype>(persons.size())) {
                // Every person asked in one chunk, and they are most of the company: the tables
                // are read whole, without a condition to test on each row (the rows of persons not
                // asked are passed over here).
                which = QStringLiteral("1 = 1");
            } else {
                // The chunk's persons: a range of the person index when they are most of its persons
                // there (the first and last as the database orders them), else their codes.
                QString first = QString::fromStdString(persons[chunkBegin].code),
                        last = QString::fromStdString(persons[chunkEnd - 1].code), list;
                if (conn.isPostgres() && !(byteOrder && mostOfAll))
                    list = vacArrayLiteral(persons, chunkBegin, chunkEnd);
                qint64 inRange = 0;
                if (byteOrder) {
                    if (!mostOfAll)
                        inRange = conn.scalar(QStringLiteral(
                                                  "SELECT count(*) FROM hr_hi_person WHERE cPsn_Num >= ? AND "
                                                  "cPsn_Num <= ?"),
                                              {first, last})
                                      .toLongLong();
                } else {
                    const platform::Recordset ends = conn.query(
                        QStringLiteral(
                            "SELECT lo, hi, (SELECT count(*) FROM hr_hi_person WHERE cPsn_Num >= lo AND "
                            "cPsn_Num <= hi) FROM (SELECT min(c) AS lo, max(c) AS hi FROM "
                            "unnest(CAST(? AS varchar[])) AS a_(c)) e_"),
                        {list});
                    first = ends.at(0, 0).toString();
                    last = ends.at(0, 1).toString();
                    inRange = ends.at(0, 2).toLongLong();
                }
                if (mostOfAll || 2 * mine >= inRange) {
                    which = QStringLiteral("q.cPsn_Num >= ? AND q.cPsn_Num <= ?");
                    args << first << last;
                } else if (conn.isPostgres()) {
                    // A join: an array's elements in the condition would each be weighed by the planner.
                    join = QStringLiteral("unnest(CAST(? AS varchar[])) AS a_(c), ");
                    which = QStringLiteral("q.cPsn_Num = a_.c");
                    args << list;
                } else {
                    QJsonArray codes;
                    for (size_t i = chunkBegin; i < chunkEnd; ++i)
                        codes.append(QString::fromStdString(persons[i].code));
                    which = QStringLiteral("q.cPsn_Num IN (SELECT value FROM json_each(?))");
                    args << QString::fromUtf8(QJsonDocument(codes).toJson(QJsonDocument::Compact));
                }
            }
            args += args;
            if (!id.isEmpty())
                args << leftOut;
            taken.clear();
            forEachRowValues(conn, readSql.arg(join, which), args, [&](const RowValues& r) {
                if (r.isNull(2))
                    return;
                const int person = personOf(r.text(1));
                const int type = person < 0 ? -1 : typeOf(person, r.text(2));
                if (type < 0)
                    return;
                if (r.integer(0) == 1) {
                    if (!r.isNull(5))
                        taken.push_back({type, instantFromUtf8(r.text(5)), r.real(4)});
                    return;
                }
                VacAskedType& asked = types[static_cast<size_t>(type)];
                Quota k;
                k.person = person;
                k.type = type;
                k.year = r.text(3);
                k.rested = r.real(4);
                k.begin = r.isNull(5) ? kNoInstant : instantFromUtf8(r.text(5));
                k.end = r.isNull(6) ? kNoInstant : instantFromUtf8(r.text(6));
                if (k.end != kNoInstant)
                    k.end += kSecondsPerDay;
                k.next = asked.firstQuota;
                asked.firstQuota = static_cast<int>(quotas.size());
                quotas.push_back(std::move(k));
            });
            for (const Taken& v : taken) {
                if (v.begin == kNoInstant)
                    continue;
                Quota* best = nullptr;
                for (int i = types[static_cast<size_t>(v.type)].firstQuota; i >= 0;
                     i = quotas[static_cast<size_t>(i)].next) {
                    Quota& k = quotas[static_cast<size_t>(i)];
                    if (k.begin == kNoInstant || k.end == kNoInstant || v.begin < k.begin || v.begin >= k.end)
                        continue;
                    if (!best || k.begin > best->begin || (k.begin == best->begin && k.year > best->year))
                        best = &k;
                }
                if (best)
                    best->used += v.days;
            }
            st.rowsRead += static_cast<int>(quotas.size());
            st.readSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();
            for (const Quota& k : quotas) {
                const double rest = std::round((k.rested + k.used) * 10000.0) / 10000.0;
                const std::string& person = persons[static_cast<size_t>(k.person)].code;
                const std::string& type = types[static_cast<size_t>(k.type)].type;
                if (!direct) {
                    w->add({QString::fromStdString(person), trimmedText(k.year), trimmedText(type), rest});
                    continue;
                }
                int at = 1;
                for (const std::string* text : {&person, &k.year, &type}) {
                    if (text == &person || plainEnds(*text))
                        direct->bindKeptText(at++, *text); // kept until the next chunk at least
                    else
                        direct->bindText(at++, trimmedText(*text).toStdString());
                }
                direct->bindDouble(at, rest);
                direct->run();
                ++st.rowsWritten;
            }
            st.writeSeconds += clock.nsecsElapsed() / 1e9;
        }
        clock.restart();
        if (w)
            st.rowsWritten = w->finish();
        if (!tx.commit())
            throw DbError(QStringLiteral("the vacation use could not be committed"));
        st.writeSeconds += clock.nsecsElapsed() / 1e9;
    } catch (const DbError& e) {
        return fail(e.message());
    }
    return true;
}

} // namespace korva::procedures
