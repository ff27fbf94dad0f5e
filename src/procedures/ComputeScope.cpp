/*
 * Runs day computations over a scope of persons and dates, and gives their statements one way to
 * limit and read rows. ScopeTable turns a scope into a work table plus SQL fragments that callers
 * splice into their statements. The chunk functions cut the attendance persons into smaller scopes
 * and map each part's progress onto the whole. runComputation wraps a body in a transaction,
 * repeats it when the failure allows and reports the outcome through its return value and the
 * stats. The row readers at the end hand rows to a callback through SQLite directly, a PostgreSQL
 * cursor or the Qt driver, whichever can be had first.
 */
#include "procedures/ComputeScope.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/PgCopy.h"
#include "platform/data/SqliteStatement.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <charconv>

namespace korva::procedures {

using platform::BatchWriter;
using platform::DbError;

// Three outcomes: no table for all persons, the caller's table when one is named, or a temp table
// filled from the list. A list without usable codes also leaves the table name empty, so the
// fragments would then restrict nothing; test empty() before building a statement, as
// attendancePersons does.
ScopeTable::ScopeTable(platform::Connection& conn, const ComputeScope& scope)
    : m_conn(conn), m_attendanceKnown(scope.attendanceKnown) {
    if (scope.allPersons)
        return;
    if (!scope.personTable.isEmpty()) {
        // The name is pasted into SQL text, where it cannot be bound as a parameter, so anything
        // but a plain identifier is refused.
        if (!BatchWriter::isIdentifier(scope.personTable))
            throw DbError(QStringLiteral("not a work table name: %1").arg(scope.personTable));
        m_table = scope.personTable;
        return;
    }
    QSet<QString> seen;
    QStringList codes;
    for (const QString& code : scope.persons) { // keys: as stored
        // Trimming serves only to drop blank codes; the code is kept with its spaces so that it
        // equals the stored key. Repeats must go because the work table's primary key would reject
        // them.
        if (!code.trimmed().isEmpty() && !seen.contains(code)) {
            seen.insert(code);
            codes << code;
        }
    }
    if (codes.isEmpty()) {
        m_empty = true;
        return;
    }
    m_table = conn.uniqueTempName(QStringLiteral("korva_scope_"));
    conn.exec(conn.dialect().createTempTable(m_table, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY")));
    // Only a table created here is dropped by the destructor; one named by the caller stays the
    // caller's.
    m_own = true;
    BatchWriter w(conn, m_table, {QStringLiteral("cPsn_Num")});
    for (const QString& code : codes)
        w.add({code});
    w.finish();
}

ScopeTable::~ScopeTable() {
    if (!m_own)
        return;
    try {
        m_conn.exec(QStringLiteral("DROP TABLE %1").arg(m_table));
    } catch (const DbError&) {
        // The transaction is already lost; the work table goes with the rollback or the session.
    }
}

// The work table comes first in the cross join because SQLite keeps the written order of a CROSS
// JOIN: it walks the scope's persons and looks up each one's rows. The alias s_ set here is the
// one where() refers to, so the two belong in the same statement.
QString ScopeTable::from(const QString& table, const QString& alias) const {
    if (m_table.isEmpty())
        return QStringLiteral("%1 %2").arg(table, alias);
    return QStringLiteral("%1 s_ CROSS JOIN %2 %3").arg(m_table, table, alias);
}

// The text ends in "AND " and must be followed by a further condition. For alias d on SQLite it
// gives "s_.cPsn_Num = d.cPsn_Num AND "; with no work table it is empty and the caller's condition
// stands alone.
QString ScopeTable::where(const QString& alias) const {
    if (m_table.isEmpty())
        return {};
    // PostgreSQL's planner takes no join order from the cross join: without the range it may
    // read the whole span of every person for each chunk.
    return QStringLiteral("s_.cPsn_Num = %1.cPsn_Num AND %2").arg(alias, m_conn.isPostgres() ? range(alias) : QString());
}

// Only narrows the span to be read: codes between the lowest and the highest may lie outside the
// scope, so the equality in where() is still needed. It reads the work table in subqueries and
// does not depend on the alias s_.
QString ScopeTable::range(const QString& alias) const {
    if (m_table.isEmpty())
        return {};
    return QStringLiteral("%1.cPsn_Num BETWEEN (SELECT min(cPsn_Num) FROM %2) AND (SELECT max(cPsn_Num) FROM %2) AND ")
        .arg(alias, m_table);
}

// Ends in "AND " like where(). It is empty once the persons are known to be attendance persons,
// which spares the lookup.
QString ScopeTable::attending(const QString& alias) const {
    if (m_attendanceKnown)
        return {};
    return QStringLiteral("EXISTS (SELECT 1 FROM hr_hi_person a_ WHERE a_.cPsn_Num = %1.cPsn_Num AND "
                          "a_.rCheckInFlag = 1 AND a_.bTakeTm = 1) AND ")
        .arg(alias);
}

// The codes come back sorted, so a chunk cut from them covers a compact stretch of codes and the
// bounds of range() stay tight. The work table lives only until this function returns.
QStringList attendancePersons(platform::Connection& conn, const ComputeScope& scope) {
    QStringList codes;
    ScopeTable persons(conn, scope);
    if (!persons.empty())
        forEachRow(conn,
                   QStringLiteral("SELECT p.cPsn_Num FROM %1 WHERE %2p.rCheckInFlag = 1 AND p.bTakeTm = 1 "
                                  "ORDER BY p.cPsn_Num")
                       .arg(persons.from(QStringLiteral("hr_hi_person"), QStringLiteral("p")),
                            persons.where(QStringLiteral("p"))),
                   {}, [&](const QSqlQuery& q) { codes << q.value(0).toString(); });
    return codes;
}

void forEachChunk(platform::Connection& conn, const ComputeScope& scope,
                  const std::function<void(const ComputeScope& part)>& body) {
    const QStringList codes = attendancePersons(conn, scope);
    // When one chunk is enough the scope goes on without the attendance mark, so its statements
    // still test attendance themselves.
    if (codes.size() <= std::max(1, scope.chunkPersons))
        return forEachChunkOf(scope, codes, body);
    // The chunks' persons were read as attendance persons just now: asking again, row by row,
    // costs a person lookup for every day row read (the person range already leads the
    // planner to their rows by the person indexes).
    forEachChunk(scope, codes, [&](const ComputeScope& part) {
        ComputeScope checked = part;
        checked.attendanceKnown = true;
        body(checked);
    });
}

void forEachChunkOf(const ComputeScope& scope, const QStringList& codes,
                    const std::function<void(const ComputeScope& part)>& body) {
    const int size = std::max(1, scope.chunkPersons);
    if (codes.size() <= size) {
        // The scope passes on as it was given, not narrowed to the codes; only the person count is
        // added. The body therefore runs once even when there are no codes, unlike in the chunk
        // loop.
        ComputeScope whole = scope;
        whole.personCount = static_cast<int>(codes.size());
        if (scope.progress)
            whole.progress = [&](double done) { scope.progress(done); };
        body(whole);
        if (scope.progress)
            scope.progress(1.0);
        return;
    }
    forEachChunk(scope, codes, body);
}

void forEachChunk(const ComputeScope& scope, const QStringList& codes,
                  const std::function<void(const ComputeScope& part)>& body) {
    const int size = std::max(1, scope.chunkPersons);
    const int total = static_cast<int>(codes.size());
    if (total == 0 && scope.progress)
        scope.progress(1.0);
    // With 1200 codes and a size of 500 the parts are 0-500, 500-1000 and 1000-1200; the last one
    // holds the 200 left over.
    for (int begin = 0; begin < total; begin += size) {
        const int end = std::min(total, begin + size);
        // The part is built from the dates and its codes alone. Whatever else of the scope the
        // body needs must be set on it again, as the lines below do.
        ComputeScope part = ComputeScope::of(scope.from, scope.to, codes.mid(begin, end - begin));
        part.chunkPersons = size;
        part.personCount = end - begin;
        if (scope.progress)
            part.progress = [&, begin, end](double done) {
                // Half of the second part in that example gives (500 + 0.5 * 500) / 1200 = 0.625.
                // The callback refers to the scope and the total of this call, so a body must not
                // keep the part's progress after returning.
                scope.progress((begin + done * (end - begin)) / total);
            };
        body(part);
        if (scope.progress)
            scope.progress(static_cast<double>(end) / total);
    }
}

ProgressTicker::ProgressTicker(const ComputeScope& scope, double from, double to)
    : m_fn(scope.progress ? &scope.progress : nullptr), m_from(from), m_to(to) {
    m_clock.start();
}

void ProgressTicker::tell(double share) {
    if (!m_fn)
        return;
    const qint64 now = m_clock.elapsed();
    // Reports less than 200 ms after the last one are dropped, except a share of 1, which goes
    // through so that the end is shown. A negative m_last lets the first report pass.
    if (share < 1.0 && m_last >= 0 && now - m_last < 200)
        return;
    m_last = now;
    (*m_fn)(m_from + (m_to - m_from) * std::clamp(share, 0.0, 1.0));
}

void RowTicker::tell() const {
    // The expected row count may be too low, so the share stops at 0.99 and leaves 1 to whoever
    // knows that the read is over. With nothing expected it stays at 0 instead of dividing by
    // zero.
    const double share = m_expected > 0 ? std::min(0.99, static_cast<double>(m_rows) / m_expected) : 0.0;
    (*m_callback)(m_from + (m_to - m_from) * share);
}

LargeCache::LargeCache(platform::Connection& conn) : m_conn(conn) {
    if (conn.isPostgres())
        return;
    QSqlQuery q(conn.db());
    if (q.exec(QStringLiteral("PRAGMA cache_size")) && q.next()) {
        m_previous = q.value(0);
        // A negative cache_size counts KiB rather than pages, which makes the size independent of
        // the database's page size.
        q.exec(QStringLiteral("PRAGMA cache_size = -262144")); // 256 MB
    }
    // Pages read through a mapping rather than one read call each. Mapped pages count in the
    // process's memory: a quarter of a gigabyte, with the cache, keeps a run well under 1 GB.
    if (q.exec(QStringLiteral("PRAGMA mmap_size")) && q.next()) {
        m_previousMmap = q.value(0);
        q.exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
    }
}

LargeCache::~LargeCache() {
    if (m_previous.isNull())
        return;
    QSqlQuery q(m_conn.db());
    q.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_previous.toLongLong()));
    if (!m_previousMmap.isNull())
        q.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(m_previousMmap.toLongLong()));
}

// Returns false with the reason in error and stats for a bad range or a DbError; other exceptions
// pass through. The body may run up to three times, so it must not carry over anything from a run
// that was undone.
bool runComputation(platform::Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats,
                    const std::function<void(ComputeStats&)>& body) {
    ComputeStats local;
    ComputeStats& st = stats ? *stats : local;
    st = {};
    if (!ComputeScope::acceptedDate(scope.from) || !ComputeScope::acceptedDate(scope.to) || scope.from > scope.to) {
        if (error)
            *error = QStringLiteral("the date range is not valid (dates of the years %1 to %2, the first not after "
                                    "the last)")
                         .arg(ComputeScope::kFirstYear)
                         .arg(ComputeScope::kLastYear);
        return false;
    }
    // A run a deadlock or a row changed meanwhile undid is run again whole, a few times at most; not
    // inside the caller's transaction, which it undid too.
    constexpr int kRuns = 3;
    const bool repeatable = conn.transactionDepth() == 0;
    for (int run = 1;; ++run) {
        try {
            // Declared before the transaction, so it is destroyed after it: the cache settings are
            // restored once the transaction has ended. Both are gone before the catch block runs,
            // and a repeated run starts with new ones.
            LargeCache cache(conn);
            platform::TransactionGuard tx(conn);
            if (!tx.active())
                throw DbError(QStringLiteral("cannot start a transaction"));
            body(st);
            QElapsedTimer clock;
            clock.start();
            if (!tx.commit())
                throw DbError(QStringLiteral("the results could not be committed"), {},
                              platform::lastStatementErrorCode());
            // Adds the commit to the write time the body may already have counted.
            st.writeSeconds += clock.nsecsElapsed() / 1e9;
            return true;
        } catch (const DbError& e) {
            if (repeatable && run < kRuns && platform::isRepeatableCode(e.code())) {
                qWarning().noquote() << "korva: computation undone by another session, run again:" << e.message();
                // Clears what the undone run counted, or its figures would be added to those of
                // the next.
                st = {};
                continue;
            }
            if (error)
                *error = e.message();
            st.errorCode = e.code();
            // An overflow is a DbError that also knows its person, column, date and value; these
            // go into the stats so that the caller can point to the day concerned.
            if (const auto* over = dynamic_cast<const ValueOverflow*>(&e)) {
                st.overflowPerson = over->person;
                st.overflowColumn = over->column;
                st.overflowDate = over->date;
                st.overflowValue = over->value;
            }
            return false;
        }
    }
}

// Counts only temp tables of this session; a permanent table of the same name does not qualify.
// Names are compared in lower case, as PostgreSQL folds unquoted names.
bool isPrivateWorkTable(platform::Connection& conn, const QString& name) {
    const QString sql =
        conn.isPostgres()
            ? QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = lower(CAST(? AS text)) AND "
                             "relkind = 'r' AND relnamespace = pg_my_temp_schema()")
            : QStringLiteral(
                  "SELECT count(*) FROM sqlite_temp_master WHERE type = 'table' AND lower(name) = lower(?)");
    return conn.scalar(sql, {name}).toInt() > 0;
}

// Maps each column's lower-case name to its spelling in the table, so lookups must use lower case.
// The condition is never true: no row is read, yet the result still describes its columns.
QHash<QString, QString> tableColumns(platform::Connection& conn, const QString& table) {
    QSqlQuery q(conn.db());
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table);
    if (const platform::WaitMark mark; !q.exec(sql))
        throw platform::statementFailure(conn, q.lastError(), sql);
    QHash<QString, QString> out;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out.insert(rec.fieldName(i).toLower(), rec.fieldName(i));
    return out;
}

void forEachRow(platform::Connection& conn, const QString& sql, const QVariantList& params,
                const std::function<void(const QSqlQuery&)>& fn) {
    QSqlQuery q(conn.db());
    // Must be set before the statement runs; it lets the driver skip caching rows already passed,
    // which matters for long reads.
    q.setForwardOnly(true);
    bool ok = false;
    {
        // The mark covers preparing and executing only; the block ends before the callback gets
        // its first row.
        const platform::WaitMark mark;
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant& v : params)
                q.addBindValue(v);
            ok = q.exec();
        }
    }
    if (!ok)
        throw platform::statementFailure(conn, q.lastError(), sql, params);
    // next() returns false at the end and on a failure alike, so the end of the loop alone does
    // not prove that all rows were read.
    while (q.next())
        fn(q);
    platform::finishRows(conn, q, sql);
}

namespace {

class DirectRow : public RowValues {
public:
    explicit DirectRow(const platform::SqliteStatement& st) : m_st(st) {}
    bool isNull(int c) const override { return m_st.isNull(c); }
    qint64 integer(int c) const override { return m_st.integer(c); }
    double real(int c) const override { return m_st.real(c); }
    std::string_view text(int c) const override { return m_st.text(c); }
    std::string_view bytes(int c) const override { return m_st.blob(c); }

private:
    const platform::SqliteStatement& m_st;
};

class PostgresRow : public RowValues {
public:
    const platform::PgCopy::Row* row = nullptr;
    bool binary = false;
    bool isNull(int c) const override { return row->isNull(c); }
    qint64 integer(int c) const override {
        const std::string_view t = row->text(c);
        if (binary) {
            // Big-endian, of the column's width.
            quint64 n = 0;
            for (char ch : t)
                n = n << 8 | static_cast<unsigned char>(ch);
            // Widths below eight bytes need their sign carried up. The two bytes FF FE give
            // 0xFFFE; the top bit is set, so the bits from 16 up are filled and the result is -2.
            if (!t.empty() && t.size() < 8 && (static_cast<unsigned char>(t[0]) & 0x80))
                n |= ~quint64(0) << (8 * t.size());
            return static_cast<qint64>(n);
        }
        qint64 v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    double real(int c) const override {
        const std::string_view t = row->text(c);
        double v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    std::string_view text(int c) const override { return row->text(c); }
};

// Needs at() before the first read, as the query pointer starts out null.
class DriverRow : public RowValues {
public:
    void at(const QSqlQuery& q) { m_q = &q; }
    bool isNull(int c) const override { return m_q->isNull(c); }
    qint64 integer(int c) const override { return m_q->value(c).toLongLong(); }
    double real(int c) const override { return m_q->value(c).toDouble(); }
    std::string_view text(int c) const override {
        if (m_texts.size() <= static_cast<size_t>(c))
            m_texts.resize(static_cast<size_t>(c) + 1);
        std::string& out = m_texts[static_cast<size_t>(c)];
        const QByteArray utf8 = m_q->value(c).toString().toUtf8();
        out.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        return out;
    }

private:
    const QSqlQuery* m_q = nullptr;
    mutable std::vector<std::string> m_texts;
};

// The rows through a cursor of PostgreSQL's open transaction, their values as text or in the
// server's binary forms; false, nothing read, where no such cursor can be had.
bool forEachCursorRow(platform::Connection& conn, const QString& sql, const QVariantList& params,
                      const std::function<void(const RowValues&)>& fn, bool binary) {
    std::unique_ptr<platform::PgCopy> pg = platform::PgCopy::forConnection(conn);
    // False is returned only here, before any row is handed out, so a caller can fall back to
    // another reader without seeing rows twice. A failure later on throws instead.
    if (!pg || !pg->inTransaction())
        return false;
    PostgresRow row;
    row.binary = binary;
    QString error;
    if (!pg->select(
            sql, params,
            [&](const platform::PgCopy::Row& r) {
                // The row is lent for this one call, so a callback must copy what it wants to
                // keep.
                row.row = &r;
                fn(row);
            },
            &error, binary)) {
        conn.noteFailure();
        throw DbError(error, sql, platform::lastStatementErrorCode());
    }
    return true;
}
} // namespace

void forEachRowValues(platform::Connection& conn, const QString& sql, const QVariantList& params,
                      const std::function<void(const RowValues&)>& fn) {
    if (auto st = platform::SqliteStatement::prepare(conn, sql)) {
        // SQLite numbers its parameters from 1, the list from 0.
        for (int i = 0; i < params.size(); ++i)
            st->bindValue(i + 1, params.at(i));
        DirectRow row(*st);
        while (st->next())
            fn(row);
        return;
    }
    if (conn.isPostgres() && forEachCursorRow(conn, sql, params, fn, false))
        return;
    DriverRow row;
    forEachRow(conn, sql, params, [&](const QSqlQuery& q) {
        row.at(q);
        fn(row);
    });
}

// On false nothing was read and the caller needs another way to its rows. There is no fallback
// here because the other readers do not deliver the binary forms.
bool forEachBinaryRow(platform::Connection& conn, const QString& sql, const QVariantList& params,
                      const std::function<void(const RowValues&)>& fn) {
    return forEachCursorRow(conn, sql, params, fn, true);
}

// Leaves tx empty on SQLite or inside an open transaction. Otherwise the caller must keep tx alive
// for the whole read, since the cursor path works only in a transaction.
void beginWholeRead(platform::Connection& conn, std::optional<platform::TransactionGuard>& tx) {
    if (!conn.isPostgres() || conn.transactionDepth() != 0)
        return;
    tx.emplace(conn);
    // PostgreSQL plans a cursor for fetching only a part of its rows quickly; 1 makes it plan for
    // reading them all. SET LOCAL ends with the transaction, so the session's setting is
    // untouched.
    conn.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
}

} // namespace korva::procedures
