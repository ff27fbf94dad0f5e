#pragma once
#include "scheduling/ScheduleStore.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Editing the schedule matrix without widgets: the checks on entry, the block a shift picked
// from the drop-down fills, the changed cells, the overtime test of the cells, and the save of
// the changed cells in one transaction with the shift-overlap check.
namespace korva::scheduling {

constexpr int EditMaxPersons = 200;

// ---- entry
struct EditEntry {
    QString message; // "" when editing may begin
    bool focusPeriod = false;
    bool ok() const { return message.isEmpty(); }
};
// personRows: person rows of the matrix; periodMissing: period mode without a chosen period;
// firstDate: the first shown date (invalid without date columns); sealedEnd: SealedEnd's.
EditEntry CheckEditEntry(int personRows, bool periodMissing, const QDate& firstDate, const QDate& sealedEnd);
// The latest end of a sealed period; 1900-01-01 when none is sealed. Throws DbError.
QDate SealedEnd(Connection& c);

// ---- the shift list and its block
inline const char* const ClearEntry = "清空";
// The names of the shifts shown in lists, in the order read. Throws DbError.
QStringList ReadShiftNames(Connection& c);
struct CellBlock {
    int top = 0, bottom = -1, left = 0, right = -1;
    bool isEmpty() const { return bottom < top || right < left; }
};
// The cells a picked shift fills: the rows from the current row to the selection's end, the
// columns from the current column to the selection's end but not left of firstCol.
CellBlock DropDownBlock(int row, int col, int rowSel, int colSel, int firstCol);

// ---- the matrix as the clerk left it
struct EditedRow {
    bool inService = false;
    QString deptCode, code, name;
    QStringList cells; // one text per shown date
};
// Some date cell holds a non-blank text.
bool HasAnyShift(const std::vector<EditedRow>& rows);
// A cell differs from the stored text, blanks around it and letter case ignored.
bool CellChanged(const QString& shown, const QString& stored);

// ---- overtime
struct OvertimeSpan {
    QString person;
    shifts::WallTime begin = 0, end = 0;
    QDate date; // the overtime's own date
};
// Overtime of compute types 2 to 5 of the table's persons dated from first - 2 to last + 2 days,
// as card windows. Throws DbError.
std::vector<OvertimeSpan> ReadOvertimeSpans(Connection& c, const QString& personsTable, const QDate& first,
                                                const QDate& last);
// Shift classes by trimmed name (the rest shift included).
QHash<QString, shifts::ShiftClass> ShiftsByName(const ShiftMap& shifts);
// No non-blank cell of the row has a swipe window that meets an overtime window of the person
// (bounds included); cells of the rest shift or of names without class never do.
bool IsRowOvertimeFree(const EditedRow& row, const QDate& first, const QHash<QString, shifts::ShiftClass>& byName,
                       const std::vector<OvertimeSpan>& overtime);
// The first overtime of the person that a cell of the row meets, in cell order; null when none.
const OvertimeSpan* FirstOvertimeConflict(const EditedRow& row, const QDate& first,
                                          const QHash<QString, shifts::ShiftClass>& byName,
                                          const std::vector<OvertimeSpan>& overtime);
// The persons of personsTable whose stored shift on a day from `from` to `to` meets one of their
// overtime windows as a cell's does, in code order: a writer's test inside its transaction once
// its rows are written. Throws DbError.
QStringList OvertimeUnderShifts(Connection& c, const QString& personsTable, const QDate& from,
                                const QDate& to);
// The in-service persons whose rows are not free of overtime, in row order.
QStringList OvertimeConflicts(const std::vector<EditedRow>& rows, const QDate& first,
                              const QHash<QString, shifts::ShiftClass>& byName,
                              const std::vector<OvertimeSpan>& overtime);

// ---- save
struct EditSave {
    enum Outcome { Saved, AllBlank, Conflicts, Sealed, SavedMeanwhile, Failed } outcome = Failed;
    QStringList shiftConflicts, overtimeConflicts; // person codes
    int inserts = 0, deletes = 0;
    bool busy = false; // Failed: another clerk's write kept this one waiting too long
};
// Writes the changed cells of the in-service persons not in leaveOut, in one transaction:
// each changed cell deletes the person's row of the date, a non-blank one inserts the new row
// (bManual 1, its periods, the current day-result defaults). stored: the stored texts by person
// code (ReadMatrixPage's). The overtime test of the cells runs inside, under the lock every
// writer of an overtime window takes: the persons it lists (overtimeConflicts) are not written.
// With check: a matrix without any shift commits (AllBlank); else the overlap check over the
// shown persons commits when no one conflicts and the overtime list is empty, and otherwise
// rolls back (Conflicts). Without check (the second pass, after the clerk agreed to save the
// others) both tests run again and only a conflicting person not in leaveOut rolls back
// (Conflicts). Leave and trip amounts of the shown persons follow the days written. Failed
// (rolled back) on any error; Sealed (nothing written) when the first date is not after the
// sealed periods. SavedMeanwhile (rolled back) when a changed cell's day is no longer stored as
// in stored: another clerk saved that person and day since.
// beforeCommit runs in the transaction right before a commit (it throws DbError to fail).
EditSave SaveEditedCells(Connection& c, const QString& shownTable, const QDate& first,
                         const std::vector<EditedRow>& rows, const QHash<QString, QStringList>& stored,
                         const QSet<QString>& leaveOut, bool check,
                         const std::function<void(Connection&)>& beforeCommit = {});
// What the clerk reads after SavedMeanwhile.
QString SavedMeanwhileText();
// The partial-save question, naming the persons of both lists. Throws DbError.
QString PartialSaveQuestion(Connection& c, const QStringList& shiftConflicts, const QStringList& overtimeConflicts);

} // namespace korva::scheduling
