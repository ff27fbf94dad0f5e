#pragma once
#include "platform/data/DbError.h"
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::platform {
class Connection;
class TransactionGuard;
}

namespace korva::procedures {

// What one call of a computation covers: the days from..to (both included) of some persons.
// The persons are a list of codes, a work table of the caller's connection with a column
// cPsn_Num, or everyone. Never a condition text.
struct ComputeScope {
    QDate from, to;
    QStringList persons;
    QString personTable;
    bool allPersons = false;
    // Told the share of the persons done (0..1), on the caller's thread, a few times a second.
    std::function<void(double done)> progress;
    // Persons read, computed and written at a time, so memory stays flat however many there are.
    int chunkPersons = kDefaultChunk;
    // The persons are known to take attendance (a chunk of those read for the call): the
    // queries need not ask again, person day by person day.
    bool attendanceKnown = false;
    // The number of the scope's attendance persons when the chunking counted them (0: not
    // known); a step's estimate of the rows it reads, for its progress.
    int personCount = 0;
    // Further columns the day rows' write sets (formulas run inside it), each to a value in which a
    // column's placeholder (formula::fusedColumn) stands for the value the write gives it.
    QStringList fusedTargets, fusedValues;
    // For each of them, what makes its written value not fit its item ("" for nothing), in the
    // same placeholders: the write refuses such a row itself. And the value the write gives, guarded
    // by the check within it where the database can (see formula::Fused::guards).
    QStringList fusedChecks, fusedGuards;
    // PostgreSQL: a later step of the same transaction (the day formulas) writes day rows in the
    // range of the persons of this work table (column cPsn_Num) that the day write does not: of the
    // persons it does not compute, or of every person when laterEveryRow. Each chunk takes those of
    // its stretch of persons with its own, in person and date order, so that no row is taken out
    // of that order afterwards.
    QString laterWrites;
    bool laterEveryRow = false;

    static constexpr int kDefaultChunk = 4000;

    static ComputeScope of(const QDate& from, const QDate& to, const QStringList& persons) {
        ComputeScope s;
        s.from = from;
        s.to = to;
        s.persons = persons;
        return s;
    }
    static ComputeScope everyone(const QDate& from, const QDate& to) {
        ComputeScope s;
        s.from = from;
        s.to = to;
        s.allPersons = true;
        return s;
    }

    // The years a date of the product may lie in.
    static constexpr int kFirstYear = 1900, kLastYear = 2999;
    static bool acceptedDate(const QDate& d) {
        return d.isValid() && d.year() >= kFirstYear && d.year() <= kLastYear;
    }
};

// What a computation call did, for the runner and the benchmark.
struct ComputeStats {
    int rowsRead = 0;    // person-day rows or overtime records in scope
    int rowsWritten = 0; // rows computed (day rows) or updated
    int rowsChanged = 0, rowsUnchanged = 0; // day rows computed: sent to be written, found as stored
    int rowsUpdated = 0; // day rows the database found changed and wrote, of those sent
    int rowsCompared = 0; // day rows computed whose stored values were read to find those unchanged
    int swipesRead = 0;
    int valuesPerRow = 0; // values written for each row, its key included
    QStringList columnsWritten; // the columns of those values, the key left out
    QStringList personsComputed; // the persons whose day rows in scope were computed
    double readSeconds = 0, computeSeconds = 0, writeSeconds = 0;
    // Of the reading, the day rows' read where it carried their stored values to compare with.
    double storedReadSeconds = 0;
    // PostgreSQL: the second connection's reading beside the writes (see readSeconds: what the
    // writer waited for it), and of it the day rows' read with their stored values.
    double aheadReadSeconds = 0, aheadStoredReadSeconds = 0;
    // The database's code of the failure that ended the call (PostgreSQL: its SQLSTATE), "" when
    // it gave none: a busy database or a lost lock wait is told apart from other faults by it.
    QString errorCode;
    // A computed value its column cannot hold ended the call: whose, which column, which day.
    QString overflowPerson, overflowColumn;
    QDate overflowDate;
    double overflowValue = 0;
};

// A computed value that its column cannot hold (the sum of stored amounts a clerk did not enter
// here, an import's): the computation stops before it writes anything of it, alike on every
// database, and tells whose value it was.
class ValueOverflow : public platform::DbError {
public:
    ValueOverflow(const QString& person, const QDate& date, const QString& column, double value)
        : platform::DbError(QStringLiteral("%1 of %2 on %3 does not fit its column: %4")
                                .arg(column, person, date.toString(Qt::ISODate))
                                .arg(value, 0, 'f', 4),
                            {}, QStringLiteral("22003")),
          person(person), column(column), date(date), value(value) {}
    QString person, column;
    QDate date;
    double value = 0;
};

// One call of a computation: checks the range (dates of the accepted years, from not after to),
// runs body in one transaction (with the larger page cache on SQLite) and commits. False with the
// reason when anything failed; then nothing was written. The time of the commit counts as writing.
bool runComputation(platform::Connection& conn, const ComputeScope& scope, QString* error, ComputeStats* stats,
                    const std::function<void(ComputeStats&)>& body);

// Runs body over the scope's attendance persons a chunk of at most chunkPersons at a time (the
// scope itself when it has no more), each chunk a scope of its codes, and tells the scope's
// progress after each. Persons are computed apart from one another, so the chunks give the
// results the whole scope would.
void forEachChunk(platform::Connection& conn, const ComputeScope& scope,
                  const std::function<void(const ComputeScope& part)>& body);
// The scope's attendance persons (rCheckInFlag 1, bTakeTm 1) in the order the chunks take them.
QStringList attendancePersons(platform::Connection& conn, const ComputeScope& scope);
// The same over persons the caller has chosen by its own rule: codes (in the order to run them)
// in chunks of at most chunkPersons, each chunk a scope of its codes; nothing but the end of the
// progress when there are none.
void forEachChunk(const ComputeScope& scope, const QStringList& codes,
                  const std::function<void(const ComputeScope& part)>& body);

// The same over persons a procedure found itself, in the order given: the scope itself (with its
// progress) when they fit in one chunk, else a scope of each chunk's codes.
void forEachChunkOf(const ComputeScope& scope, const QStringList& codes,
                    const std::function<void(const ComputeScope& part)>& body);

// Tells a scope's progress, at most five times a second (always the end), from the thread that
// made it.
class ProgressTicker {
public:
    ProgressTicker(const ComputeScope& scope, double from, double to);
    // The share of this stretch done.
    void tell(double share);

private:
    const std::function<void(double)>* m_fn;
    double m_from, m_to;
    qint64 m_last = -1;
    QElapsedTimer m_clock;
};

// The hook of a loop over many rows, so that progress moves inside a step: row() for each row,
// and every kRowsPerTell rows the step's share done, rows / expected (held short of the end,
// which the step's caller tells), goes to the callback, mapped onto from..to. Without a
// callback it only counts.
class RowTicker {
public:
    static constexpr qint64 kRowsPerTell = 4096;
    RowTicker(const std::function<void(double share)>& callback, double expected, double from = 0.0,
              double to = 1.0)
        : m_callback(callback ? &callback : nullptr), m_expected(expected), m_from(from), m_to(to) {}
    void row() {
        if ((++m_rows & (kRowsPerTell - 1)) == 0 && m_callback)
            tell();
    }
    qint64 rows() const { return m_rows; }

private:
    void tell() const;
    const std::function<void(double)>* m_callback;
    double m_expected, m_from, m_to;
    qint64 m_rows = 0;
};

// The persons of a scope as a join, made for one call: a work table of the codes (dropped
// again by the destructor when this made it), or the caller's table, or nothing for everyone.
class ScopeTable {
public:
    ScopeTable(platform::Connection& conn, const ComputeScope& scope);
    ~ScopeTable();
    ScopeTable(const ScopeTable&) = delete;
    ScopeTable& operator=(const ScopeTable&) = delete;

    // The FROM item of a query over table (as alias) restricted to the scope's persons: the
    // person table first (a cross join keeps it the outer loop on SQLite, so a few persons are
    // read through the person indexes), and the condition to start the WHERE clause with.
    QString from(const QString& table, const QString& alias) const;
    QString where(const QString& alias) const;
    // The condition, ending in AND, that alias's person lies between the scope's first and last
    // (nothing for everyone): implied by the scope, it lets a planner read a chunk's persons
    // through the person indexes instead of the company's rows. where() holds it on PostgreSQL.
    QString range(const QString& alias) const;
    // The condition, ending in AND, that alias's person takes attendance (rCheckInFlag 1 and
    // bTakeTm 1): whoever a scope names, only attendance persons are computed.
    // Nothing when the scope's persons are known to take attendance.
    QString attending(const QString& alias) const;
    bool empty() const { return m_empty; }
    // No restriction: every person.
    bool everyone() const { return m_table.isEmpty() && !m_empty; }

private:
    platform::Connection& m_conn;
    QString m_table;
    bool m_own = false;
    bool m_empty = false;
    bool m_attendanceKnown = false;
};

// A bigger page cache, and the file mapped, for the length of one computation on SQLite (a
// month of a large company reads and rewrites far more pages than the default cache holds);
// restored afterwards.
class LargeCache {
public:
    explicit LargeCache(platform::Connection& conn);
    ~LargeCache();
    LargeCache(const LargeCache&) = delete;
    LargeCache& operator=(const LargeCache&) = delete;

private:
    platform::Connection& m_conn;
    QVariant m_previous, m_previousMmap;
};

// A temp table of this very connection: another session's work table, or an account table,
// is not the caller's to rewrite. Throws DbError when the catalog cannot be read.
bool isPrivateWorkTable(platform::Connection& conn, const QString& name);

// The column names of a table as it is now: lower case to the spelling the database reports.
// Throws DbError.
QHash<QString, QString> tableColumns(platform::Connection& conn, const QString& table);

// Runs a SELECT forward-only and hands each row to fn; throws DbError on failure.
void forEachRow(platform::Connection& conn, const QString& sql, const QVariantList& params,
                const std::function<void(const QSqlQuery&)>& fn);

// One row of a read of millions: its values as the database gives them, without a QVariant
// each where the driver can be reached directly (SQLite; PostgreSQL inside a transaction,
// through a cursor). Valid until the next row.
class RowValues {
public:
    virtual ~RowValues() = default;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string_view text(int column) const = 0; // UTF-8
    // A blob's bytes as stored (a text's, where the driver gives no blobs).
    virtual std::string_view bytes(int column) const { return text(column); }
};
// forEachRow for such reads.
void forEachRowValues(platform::Connection& conn, const QString& sql, const QVariantList& params,
                      const std::function<void(const RowValues&)>& fn);
// The same with the values in PostgreSQL's binary forms (text() gives their bytes, integer() reads
// a whole number of 2, 4 or 8 bytes): only on
// PostgreSQL inside a transaction; false, nothing read, otherwise.
bool forEachBinaryRow(platform::Connection& conn, const QString& sql, const QVariantList& params,
                      const std::function<void(const RowValues&)>& fn);
// On PostgreSQL outside a transaction, opens into tx a transaction for a read of every row through
// forEachRowValues (its cursor lives in one), the read planned for all its rows rather than a
// cursor's first ones; leaves tx empty elsewhere.
void beginWholeRead(platform::Connection& conn, std::optional<platform::TransactionGuard>& tx);

} // namespace korva::procedures
