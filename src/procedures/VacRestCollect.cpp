#include "procedures/VacRestCollect.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqliteStatement.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include <QElapsedTimer>
#include <cmath>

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

// PostgreSQL array literal of the codes of persons [begin, end): every element quoted.
template <class It> QString vacArrayLiteral(It begin, It end) {
    std::string out = "{";
    for (It p = begin; p != end; ++p) {
        if (p != begin)
            out += ',';
        out += '"';
        for (const char c : (*p)->first) {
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
        // The pairs asked, read once: trimmed of blanks (as the server's TRIM), once each, the
        // types by person. The work table is then free for the answer.
        // Each type asked carries the chunk's quotas of it, a list through Quota::next.
        struct Asked {
            std::string type;
            int chunk = -1; // the chunk of the person, while it is read
            int firstQuota = -1;
        };
        std::unordered_map<std::string, std::vector<Asked>> typesOf;
        using Person = std::pair<const std::string, std::vector<Asked>>;
        std::vector<Person*> persons; // as first met
        Person* last = nullptr;       // a caller's rows mostly come person by person
        forEachRowValues(conn, QStringLiteral("SELECT cPsn_num, cVacType FROM %1").arg(table), {},
                         [&](const RowValues& r) {
                             if (r.isNull(0) || r.isNull(1))
                                 return;
                             const std::string_view person = trimVacBlanks(r.text(0)), type = trimVacBlanks(r.text(1));
                             if (person.empty() || type.empty())
                                 return;
                             if (!last || last->first != person) {
                                 const auto [it, added] = typesOf.try_emplace(std::string(person));
                                 last = &*it;
                                 if (added)
                                     persons.push_back(last);
                             }
                             std::vector<Asked>& types = last->second;
                             if (std::none_of(types.begin(), types.end(), [&](const Asked& a) { return a.type == type; }))
                                 types.push_back({std::string(type)});
                         });
        // In byte order, SQLite's for these columns: a chunk of them is one range of its index.
        const auto byCode = [](const Person* a, const Person* b) { return a->first < b->first; };
        if (!std::is_sorted(persons.begin(), persons.end(), byCode)) {
            // Sorted by the codes' first eight bytes held beside them (most codes are told apart
            // there), the whole codes compared only where those are equal.
            std::vector<std::pair<quint64, Person*>> keyed;
            keyed.reserve(persons.size());
            for (Person* p : persons)
                keyed.emplace_back(vacCodePrefix(p->first), p);
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
            });
            for (size_t i = 0; i < keyed.size(); ++i)
                persons[i] = keyed[i].second;
        }
        QStringList codes;
        codes.reserve(static_cast<qsizetype>(persons.size()));
        for (const Person* p : persons)
            codes << QString::fromStdString(p->first);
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
            const platform::Recordset r = conn.query(
                QStringLiteral("SELECT (SELECT count(*) FROM hr_hi_person), (SELECT datcollate FROM pg_database WHERE "
                               "datname = current_database())"));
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
            std::string person, type;
            Instant begin = kNoInstant;
            double days = 0;
        };
        std::vector<Taken> taken;

        struct Quota {
            std::string person, type, year;
            double rested = 0, used = 0;
            Instant begin = kNoInstant, end = kNoInstant; // end: the day after the last
            int next = -1;                                // the person's next quota of the type
        };
        std::vector<Quota> quotas;
        int chunk = -1;
        size_t chunkBegin = 0;
        // The pair of a stored person and type asked in this chunk; null when not.
        Person* seen = nullptr; // the rows of a person mostly come together
        auto askedOf = [&](std::string_view person, std::string_view type) -> Asked* {
            if (!seen || seen->first != person) {
                const auto it = typesOf.find(std::string(person));
                if (it == typesOf.end())
                    return nullptr;
                seen = &*it;
            }
            for (Asked& a : seen->second)
                if (a.type == type)
                    return a.chunk == chunk ? &a : nullptr;
            return nullptr;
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
        ComputeScope scope;
        scope.allPersons = true;
        scope.chunkPersons = chunkPersons;
        forEachChunkOf(scope, codes, [&](const ComputeScope& part) {
            clock.restart();
            quotas.clear();
            const QStringList& mine = part.allPersons ? codes : part.persons;
            ++st.chunks;
            if (mine.isEmpty())
                return;
            // The chunks come in the order of the codes.
            ++chunk;
            const auto from = persons.begin() + static_cast<std::ptrdiff_t>(chunkBegin);
            const auto to = from + static_cast<std::ptrdiff_t>(mine.size());
            for (auto p = from; p != to; ++p)
                for (Asked& a : (*p)->second)
                    a.chunk = chunk;
            chunkBegin += static_cast<size_t>(mine.size());
            // The chunk's persons: a range of the person index when they are most of its persons
            // there (the first and last as the database orders them), else their codes.
            QString first = mine.first(), last = mine.last(), list;
            if (conn.isPostgres() && !(byteOrder && mostOfAll))
                list = vacArrayLiteral(from, to);
            qint64 inRange = 0;
            if (byteOrder) {
                if (!mostOfAll)
                    inRange = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_hi_person WHERE cPsn_Num >= ? AND "
                                                         "cPsn_Num <= ?"),
                                          {first, last})
                                  .toLongLong();
            } else {
                const platform::Recordset ends = conn.query(
                    QStringLiteral("SELECT lo, hi, (SELECT count(*) FROM hr_hi_person WHERE cPsn_Num >= lo AND "
                                   "cPsn_Num <= hi) FROM (SELECT min(c) AS lo, max(c) AS hi FROM "
                                   "unnest(CAST(? AS varchar[])) AS a_(c)) e_"),
                    {list});
                first = ends.at(0, 0).toString();
                last = ends.at(0, 1).toString();
                inRange = ends.at(0, 2).toLongLong();
            }
            QString join, which;
            QVariantList args;
            if (mostOfAll || 2 * mine.size() >= inRange) {
                which = QStringLiteral("q.cPsn_Num >= ? AND q.cPsn_Num <= ?");
                args << first << last;
            } else if (conn.isPostgres()) {
                // A join: an array's elements in the condition would each be weighed by the planner.
                join = QStringLiteral("unnest(CAST(? AS varchar[])) AS a_(c), ");
                which = QStringLiteral("q.cPsn_Num = a_.c");
                args << list;
            } else {
                which = QStringLiteral("q.cPsn_Num IN (SELECT value FROM json_each(?))");
                args << QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(mine)).toJson(QJsonDocument::Compact));
            }
            args += args;
            if (!id.isEmpty())
                args << leftOut;
            taken.clear();
            forEachRowValues(conn, readSql.arg(join, which), args, [&](const RowValues& r) {
                if (r.isNull(2))
                    return;
                if (r.integer(0) == 1) {
                    if (!r.isNull(5) && askedOf(r.text(1), r.text(2)))
                        taken.push_back({std::string(r.text(1)), std::string(r.text(2)), instantFromUtf8(r.text(5)),
                                         r.real(4)});
                    return;
                }
                Asked* asked = askedOf(r.text(1), r.text(2));
                if (!asked)
                    return;
                Quota k;
                k.person = r.text(1);
                k.type = asked->type;
                k.year = r.text(3);
                k.rested = r.real(4);
                k.begin = r.isNull(5) ? kNoInstant : instantFromUtf8(r.text(5));
                k.end = r.isNull(6) ? kNoInstant : instantFromUtf8(r.text(6));
                if (k.end != kNoInstant)
                    k.end += kSecondsPerDay;
                k.next = asked->firstQuota;
                asked->firstQuota = static_cast<int>(quotas.size());
                quotas.push_back(std::move(k));
            });
            for (const Taken& v : taken) {
                const Asked* asked = askedOf(v.person, v.type);
                if (v.begin == kNoInstant)
                    continue;
                Quota* best = nullptr;
                for (int i = asked->firstQuota; i >= 0; i = quotas[static_cast<size_t>(i)].next) {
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
                if (!direct) {
                    w->add({trimmedText(k.person), trimmedText(k.year), trimmedText(k.type), rest});
                    continue;
                }
                int at = 1;
                for (const std::string* text : {&k.person, &k.year, &k.type}) {
                    if (plainEnds(*text))
                        direct->bindKeptText(at++, *text); // the chunk's quotas stay until the next chunk
                    else
                        direct->bindText(at++, trimmedText(*text).toStdString());
                }
                direct->bindDouble(at, rest);
                direct->run();
                ++st.rowsWritten;
            }
            st.writeSeconds += clock.nsecsElapsed() / 1e9;
        });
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
