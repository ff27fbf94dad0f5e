#pragma once
#include "scheduling/ScheduleStore.h"

// The two rules that guard every schedule that is written: a person's shifts must not overlap,
// and overtime matched against swipes inside the range is deleted only when the operator says so.
namespace korva::scheduling {

// Overlap of the persons' shifts after a writer wrote its rows, inside its transaction: every
// row dated from `from` - 5 to `to` + 5 days against every row of the same person dated from
// `from` - 6 to `to` + 6 (the classic edition: rows of the range against rows from the day
// before to the day after). Two rows conflict when the begin or the end of one's swipe window
// lies inside the other's, bounds included; rest rows never conflict. True when there is no
// conflict; false on a conflict (conflicting persons in `persons`, when given) or a failed read.
bool CheckShiftOverlap(Connection& c, const QString& personsTable, const QDate& from, const QDate& to,
                       QStringList* persons = nullptr);
// The check for a range the automatic run wrote: the whole range, not only its ends.
bool CheckShiftOverlapRange(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);
// The check for listed persons around one date (the shift exchange).
bool CheckShiftOverlapPersons(Connection& c, const QStringList& persons, const QDate& date);

// Overtime results of the persons with compute types 2 to 5 whose card window reaches into the
// span from (`from` - 1) 00:00:01 to (`to` + 1) 23:59:59. None, or noPrompt: true. Otherwise the
// operator is asked: Cancel false; No true, keeping them; Yes deletes exactly those rows and
// answers true, in a transaction of its own. It asks: never call it with a transaction open (a
// writer asks with AskOvertimeInSchedule before its transaction and deletes inside it). A failed
// read or delete answers false.
bool CheckOvertimeInSchedule(Connection& c, const QString& personsTable, const QDate& from, const QDate& to,
                             bool noPrompt);

// The same question for writers that ask everything before their transaction opens: proceed
// false on Cancel; toDelete holds the rows to delete after Yes, for DeleteAskedOvertime inside
// the writer's transaction (a rollback then keeps the overtime). A failed read throws DbError:
// the writer tells it in its own words (the busy text when busy) and stops.
struct OvertimeAnswer {
    bool proceed = false;
    std::vector<qint64> toDelete;
};
OvertimeAnswer AskOvertimeInSchedule(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);
// Deletes the overtime rows a question named, inside the writer's transaction; a row dated in a
// period sealed since the question stays, as it would not have asked. Throws DbError.
void DeleteAskedOvertime(Connection& c, const std::vector<qint64>& ids);

// Sealed attendance periods as date ranges, read on the caller's connection. Throws DbError.
std::vector<std::pair<QDate, QDate>> SealedPeriods(Connection& c);
// Some day of from..to lies in a sealed period (also a period or day that cannot be read). Inside
// a write transaction the periods stay locked against sealing until it ends. Throws DbError.
bool SealedWithin(Connection& c, const QDate& from, const QDate& to);
// Whether d lies in one of those periods.
bool InSealedPeriods(const std::vector<std::pair<QDate, QDate>>& sealed, const QDate& d);

// The card window of an overtime result dated `date`, from the six columns dDutyTime,
// bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime starting at `first` of a row; a window
// that begins after it ends when the times are missing.
shifts::PeriodInstants OvertimeCardWindow(const QVariantList& row, int first, const QDate& date);

// The conflicting persons of a set of person-day rows (for tests and benchmarks): rows are
// (person, date, shift); a row is tested when its date lies in [testFrom, testTo] against all
// the person's other rows.
struct DayRow {
    qint64 key = 0;
    QString person;
    QDate date;
    QString dutyCode;
};
QStringList OverlappingPersons(const std::vector<DayRow>& rows, const ShiftMap& shifts, const QDate& testFrom,
                               const QDate& testTo);

} // namespace korva::scheduling
