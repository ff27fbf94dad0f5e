#pragma once
#include "procedures/MonthCollect.h"
#include <QDate>
#include <QString>
#include <QStringList>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

// One aggregation run: the persons of a work table, one year and period, a span of days and
// the table the rows go to.
struct MonthAggregationRequest {
    QDate from, to;       // first and last day, both whole (the period's, or a custom span)
    QString year, period; // the attendance period the rows are stamped with
    QString personTable;  // work table of this connection (cPsn_Num)
    QString target = QStringLiteral("hr_tm_MonthResult"); // or a copy from MakeMonthResultCopy
    QString contentTable; // the classic build's cross-period table; the portal procedure reads none
    // Persons the month procedure and the correspondences take at a time, and the share of the run
    // done (the procedure's persons, then the correspondences' chunks, then the formulas).
    int chunkPersons = procedures::ComputeScope::kDefaultChunk;
    std::function<void(double done)> progress;
};

struct MonthAggregationResult {
    enum Outcome { Done, Overflow, Failed };
    enum Step { Procedure = 1, Correspondences = 2, Formulas = 3 };
    Outcome outcome = Failed;
    Step step = Procedure;  // where an overflow or failure happened
    QString item, person;   // Overflow: the item (and the person when known)
    QString itemName;       // Overflow: the item as the lists name it
    QString reason;         // Failed (and Overflow): why, for the log
    bool busy = false;      // Failed: another clerk's write kept this one waiting too long
    QStringList skippedFormulas; // "<formula>：<why>" of formulas that did not translate
    procedures::MonthCollectStats stats;
    int correspondences = 0, formulas = 0; // applied
    double procedureSeconds = 0, correspondenceSeconds = 0, formulaSeconds = 0;

    bool ok() const { return outcome == Done; }
    // The message a clerk sees for a failed run ("" when it succeeded): an overflow's text is
    // followed by the person and the field, so that the value can be found.
    QString message() const;
    // The one box naming the skipped formulas ("" when none was skipped).
    QString skippedMessage() const;
};

// The run in one transaction: the month procedure (in the classic edition its two procedures
// with the request's cross-period table), then every correspondence (the month field
// becomes the sum of its day field over the span, NULL without day rows), then the month
// formulas in compute order (user items clamped at 0). On the month table the two finishing
// steps touch only the persons' unapproved rows of the year and period; on a copy, the
// correspondences touch the persons' rows and the formulas every row. Any overflow or failure
// leaves nothing written. Formulas that do not translate are skipped and listed.
MonthAggregationResult CollectMonthResult(platform::Connection& conn, const MonthAggregationRequest& request);

// A fresh private copy of the month table's structure without its key column and without rows,
// for a custom span. Returns its name, or "" with the reason in error.
QString MakeMonthResultCopy(platform::Connection& conn, QString* error = nullptr);

} // namespace korva::monthly
