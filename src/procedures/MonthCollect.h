#pragma once
#include "platform/data/ColumnLimits.h"
#include "procedures/ComputeScope.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

// A further month column to write with the rows: the sum of a day column over the span, rounded
// to decimals (NULL without day rows). A sum its month column cannot hold is not written (the
// person is named in sumOverflows).
struct MonthSum {
    QString monthColumn, dayColumn; // as the tables spell them
    int decimals = 4;
    std::optional<platform::ItemLimits> limits; // what the month column holds; none: unchecked
};

// One call of the month collection.
struct MonthCollectArgs {
    QDate from, to;       // first and last day of the span, both counted whole
    QString year, period; // stamped on the rows (trimmed)
    QString personTable;  // a work table of this connection with cPsn_Num (name trimmed)
    QString target;       // "hr_tm_MonthResult" (any case) or a private copy of it without its key
    // The classic edition's cross-period table, a work table of this connection: cPsn_Num,
    // vContentType (the type code), nContentTime (the participating time), iType (1 leave,
    // 2 vacation, 3 business trip). The portal's procedure takes none.
    QString contentTable;
    // Persons read, computed and written at a time, so memory stays flat however many there are.
    int chunkPersons = ComputeScope::kDefaultChunk;
    std::function<void(double done)> progress; // the share of the persons done, a few times a second
    // Sums written with the rows in the same pass (PostgreSQL, the portal's procedure): taken all
    // or none; none when one's month column is the procedure's own or another's.
    std::vector<MonthSum> sums;
};

struct MonthCollectStats {
    int persons = 0;      // persons of the table found in the register
    int inserted = 0;     // new rows
    int updated = 0;      // unapproved rows recomputed
    int keptApproved = 0; // approved rows left as they were
    int dayRows = 0;      // (person, shift) groups of day rows read
    double readSeconds = 0, writeSeconds = 0;
};

struct MonthCollectResult {
    enum Status { Done, Refused, Overflow, Failed };
    Status status = Failed;
    QString error;          // why it was refused or failed, for the log and the runner
    bool busy = false;      // Failed: another clerk's write kept this one waiting too long
    QString item, person;   // Overflow: the month item and the person whose value did not fit
    MonthCollectStats stats;
    // Whether the rows written carry args.sums, and per sum the first person (in code order) whose
    // sum does not fit ("" for none): checked, not refused, so the caller can tell it as its own.
    bool summed = false;
    QStringList sumOverflows;
    // The first code of each chunk after the first, in order: bounds later steps can split on.
    QStringList splits;
    bool ok() const { return status == Done; }
};

// The month rows of the table's persons for one year and period, computed from their day rows
// dated from..to and their business records overlapping it, in one transaction:
// - one row per person found in hr_hi_person, keyed (person, year, period); name and department
//   from the register; a new row has bcheck, nOverTimeToSalary and nOverTimeDel 0;
// - an approved row (bcheck 1) is left exactly as it is; an unapproved one is recomputed in place,
//   its settlement columns and the users' own items kept;
// - the day sums, the business counts and the categories' summary columns the target has;
// - values rounded to their item's decimals; a value beyond its item's length is an overflow
//   naming the item and the person, and nothing is written.
// The month table needs year and period to be one hr_tm_Period row and no day of the span sealed;
// otherwise (and for a span of more than 366 days, a reversed one, the year 9999 or a target
// that is neither) the call is refused and writes nothing.
MonthCollectResult hr_sp_tm_MonthCollect2(platform::Connection& conn, const MonthCollectArgs& args);

// The classic edition's month procedures, run one after the other on the same arguments: the
// first writes the rows with the fixed columns, the second the summary columns the categories
// add. Each takes the cross-period table (refused without one of this session): a record it
// names (its person, kind and type) that crosses the span counts in the span with the table's
// participating time in place of its share of the span's day rows; its count is kept.
MonthCollectResult hr_sp_tm_MonthCollect(platform::Connection& conn, const MonthCollectArgs& args);
MonthCollectResult hr_sp_tm_AddMonthCol(platform::Connection& conn, const MonthCollectArgs& args);

// A business record (alias's dBeginDate and dEndDate) crosses the span of whole days from..to
// when it begins in it and ends outside, ends in it and begins outside, or holds both the span's
// first moment and its last (23:59:59); a record wholly inside does not cross. The condition
// and its values in order.
QString crossesSpan(const QString& alias);
QVariantList crossesSpanValues(const QDate& from, const QDate& to);

// The three called by name ("hr_sp_tm_MonthCollect2", "hr_sp_tm_MonthCollect",
// "hr_sp_tm_AddMonthCol", any case): from ("YYYY-MM-DD", a time may follow), to, year, period,
// person table, for the classic two the cross-period table, and target. False with the reason;
// an overflow's reason begins with kMonthOverflowCode.
bool monthCollectByName(platform::Connection& conn, const QString& name, const QStringList& arguments,
                        QString* error);

inline constexpr const char* kMonthOverflowCode = "MONTH-OVERFLOW";

} // namespace korva::procedures
