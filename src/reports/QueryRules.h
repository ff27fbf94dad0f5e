#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::reports {

// The rules of the two queries the daily result workbench opens, without widgets.

// A query grid holds at most this many rows, its header row included.
constexpr int MaxQueryGridRows = 30000;

struct QueryInput {
    QString message; // the first check that failed, else ""
    int count = 0;   // run length (the absence query)
    double threshold = 0;
    bool ok() const { return message.isEmpty(); }
};

// The checks of the consecutive-absence query, in the order the clerk is told: count, threshold,
// then the range (at most 365 calendar days, not reversed). Text that is no number is refused
// as an empty one.
QueryInput CheckAbsenceInput(const QString& countText, const QString& thresholdText, const QDate& from,
                             const QDate& end);
// The checks of the overtime summary: threshold, then the range.
QueryInput CheckOverTimeInput(const QString& thresholdText, const QDate& from, const QDate& end);

// One listed row, as the grid shows it.
struct QueryResult {
    std::vector<QStringList> rows;
    bool ok = true;   // false when the database refused
    bool cut = false; // more rows than the grid holds
};

// Every run of at least `count` consecutive day results of a person in the range whose absence
// amount reaches the threshold: department, name, code, date, amount (4 decimals). A calendar
// day without a day result does not break a run; a day below the threshold or without an amount
// does, and so does a new person.
QueryResult QueryAbsence(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
                         const QDate& end, int count, double threshold);

// Each person's total overtime hours in the range when it reaches the threshold: code, name,
// department, total (4 decimals), by person code.
QueryResult QueryOverTimeSum(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
                             const QDate& end, double threshold);

} // namespace korva::reports
