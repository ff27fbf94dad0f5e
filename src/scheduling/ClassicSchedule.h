#pragma once
#include "scheduling/ScheduleEdit.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The classic workbench's own rules without widgets: the list of stored schedule rows and its
// delete, the manual scheduling of a period cell by cell, and the shift exchange.
namespace korva::scheduling {

// ---- the schedule list
constexpr int ScheduleListMax = 1000;

struct ScheduleListRow {
    qint64 key = 0;
    QString code, name, deptName;
    QDate date;
    QString shiftName;
    QDate oldDate; // invalid when none (1900-01-01 counts as none)
    QString oldShiftName, reason;
    QVariant manual; // bManual as stored (null stays null)
    bool sealed = false;
};
struct ScheduleListing {
    std::vector<ScheduleListRow> rows;
    bool tooMany = false;   // more than ScheduleListMax rows: none are given
    bool anySealed = false; // some listed row lies in a sealed period
};
// The rows of the table's persons from `from` to `to`, by person then date. Throws DbError.
ScheduleListing ListScheduleRows(Connection& c, const QString& personsTable, const QDate& from,
                                 const QDate& to);

// A listed row as the delete names it.
struct ScheduleRowKey {
    qint64 key = 0;
    QString code;
    QDate date;
};
struct ScheduleDelete {
    enum Outcome { Deleted, Sealed, Failed } outcome = Failed;
    int rows = 0;
};
// Deletes the rows in one transaction; a row dated in a sealed period refuses the whole delete.
ScheduleDelete DeleteScheduleRows(Connection& c, const std::vector<ScheduleRowKey>& rows);

// ---- manual scheduling
constexpr int ClassicManualMaxPersons = 20;

// The grid of one period: a row per person of the table in code order (code, name, department
// code and name) with the stored shift names per day; rows whose shift has no class are empty.
struct ManualGrid {
    QDate begin, end;
    std::vector<EditedRow> rows;
    QStringList deptNames;
    QSet<QDate> restDates;
};
// Throws DbError, also when the period does not exist.
ManualGrid ReadManualGrid(Connection& c, const QString& personsTable, const QString& periodText,
                          const QString& restTypeCode);

// The overtime of the classic tests: results of compute types 2 to 5 by their card windows
// and the periods of the arrangements they are linked to. Throws DbError.
std::vector<OvertimeSpan> ReadClassicOvertimeSpans(Connection& c, const QString& personsTable,
                                                   const QDate& first, const QDate& last);
// The first row whose cells meet its overtime (bounds included): its message, else "".
// Throws DbError.
QString ManualOvertimeMessage(Connection& c, const QString& personsTable, const std::vector<EditedRow>& rows,
                              const QDate& begin, const QDate& end);

// The changed cells in one transaction with the overlap check and the period times filled in
// for the table's rows of the period; stored: the comparison copy by person code.
enum class ManualOutcome { Saved, AllBlank, Conflict, Sealed, SavedMeanwhile, Failed };
ManualOutcome SaveManualSchedule(Connection& c, const QString& personsTable, const QDate& begin,
                                 const QDate& end, const std::vector<EditedRow>& rows,
                                 const QHash<QString, QStringList>& stored);
// Period times of the table's working rows of the range that have none. Throws DbError.
int FillMissingPeriodTimes(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);

// ---- shift exchange
struct ExchangeSide {
    QDate date;
    QString shiftName;
    QStringList codes, names; // in the order chosen
};
struct ExchangeRequest {
    bool batch = false;
    ExchangeSide one, two;
    QString reason;
};
// The first refusal of OK in its order; "" when the exchange may run. Throws DbError.
QString CheckExchange(Connection& c, const ExchangeRequest& r);
struct ExchangeResult {
    enum Outcome { Exchanged, OvertimeConflict, ShiftConflict, Sealed, Failed } outcome = Failed;
    QString message() const;
};
// Every pair in one transaction, refused when either date is sealed by then: the overtime test
// per pair (touching windows do not conflict), each row moved with its old date, old shift and
// the reason and its results back to their defaults, then the overlap check of both sides.
ExchangeResult ExchangeShifts(Connection& c, const ExchangeRequest& r);

} // namespace korva::scheduling
