#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace korva::platform {
class Connection;
}

// The writer the pattern dialogs share: the persons' rows of a range replaced by planned rows
// in one transaction that the shift-overlap check guards.
namespace korva::scheduling {

using platform::Connection;

// A person-day row to write (bManual 1). times: p1Start .. p3End as values to bind.
struct PlannedRow {
    QString code, name, deptCode;
    QDate date;
    QString dutyCode;
    QVariantList times;
};

struct PlannedWrite {
    enum Outcome { Written, Conflict, Sealed, Failed } outcome = Failed;
    QStringList conflicts; // the conflicting persons after Conflict (none in the classic edition)
    QStringList overtimeConflicts; // persons whose overtime window a written shift meets (Conflict)
    int rows = 0;
};
// One transaction: the asked overtime deleted, every row of personsTable's persons from `from`
// to `to` deleted, the planned rows inserted with the current day-result defaults, the
// shift-overlap check; a conflict or any failure rolls all of it back. With leaveOut (the
// persons a conflict named, after the clerk chose to save the others) their rows stay as they
// are and no second overlap check runs. An overtime window under a shift of a person not left
// out is a Conflict too; leave and trip amounts follow the rows written. A sealed day in the
// range or among the rows writes nothing (Sealed).
PlannedWrite WritePlannedSchedule(Connection& c, const QString& personsTable, const QDate& from, const QDate& to,
                                  const std::vector<PlannedRow>& rows,
                                  const std::vector<qint64>& overtimeToDelete = {}, const QStringList& leaveOut = {});

} // namespace korva::scheduling
