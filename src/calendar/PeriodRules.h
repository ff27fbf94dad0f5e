#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Rules of attendance years and periods (table hr_tm_Period), below the period screen.
// Every operation shows its own messages through host::ShowInfo / host::ShowMsg and
// reports the outcome; the screen only moves its controls.
namespace korva::calendar {

// Edit modes of the period screen (IntOpt).
enum PeriodMode {
    PeriodBrowse = 0,
    PeriodAdding = 1,
    PeriodModifying = 2,
    PeriodDeletingYear = 3,
    PeriodDeletingLast = 9
};

QString SealedText();   // "封存"
QString UnsealedText(); // "未封存"

// One data row of the period grid (grid row = index + 1), as the cells hold it.
struct PeriodRow {
    QString period; // column 0, "1".."N"
    QString begin;  // column 1, a date text
    QString end;    // column 2, a date text
    QString state;  // column 3, SealedText() or UnsealedText()
    QString year;   // column 4, filled for a year being added or rewritten
    bool sealed() const;
};

// --- New-year dialog ---
enum class YearDialogField { None, Year, Count };
struct NewYearCheck {
    bool ok = false;
    int year = 0;
    int count = 0;
    YearDialogField focus = YearDialogField::None; // where the dialog puts the focus after a refusal
};
// The OK of the dialog: year of 4 characters in 1800..3000, a count above 0, a year above every stored year.
NewYearCheck CheckNewYear(const QString& yearText, const QString& countText, int mode);
// True when the year is above every stored year (always in mode 2). A failed test refuses.
bool CheckYearIsNew(const QString& year, int mode);
// Rows of a year being added or rewritten: numbered 1..count, not sealed, no dates.
QList<PeriodRow> MakeYearRows(int year, int count);

// --- Reading ---
// Stored years in ascending order; nullopt after the tree message.
std::optional<QStringList> LoadPeriodYears();
// The periods of a year in date order, dates as "yyyy-MM-dd"; nullopt after the message.
std::optional<QList<PeriodRow>> LoadYearPeriods(const QString& year);
// How many periods the year has; nullopt on an error, without a message (the caller speaks).
std::optional<int> CountYearPeriods(const QString& year);

// --- Editing a date cell ---
struct DateEditResult {
    enum Outcome { Accept, Reject, Undecided }; // Undecided: the test failed, neither accept nor reject
    Outcome outcome = Reject;
    QString text;             // the text to store when accepted ("YYYY/MM/DD" or empty)
    bool datesValid = false;  // new value of the screen's dates-valid flag
    bool disableSave = false; // a break in continuity disables Save
    int fillRow = -1;         // fill forward: the row whose begin becomes fillText
    QString fillText;
};
// The end of an edit of rows[row], column 1 (begin) or 2 (end); year is the year being edited.
DateEditResult ValidatePeriodDateEdit(const QList<PeriodRow>& rows, int row, int column, const QString& text,
                                      int mode, const QString& year);
// True when the date collides with a period of another year; nullopt after "输入日期不合法！".
std::optional<bool> CheckPeriodDateOverlap(const QString& date, int mode, int column, const QString& year);

// --- Save ---
enum class SaveOutcome { NotSaved, Saved, YearExists };
// Save of mode 1 (year: the new year) or 2 (year: the selected year, rewritten): the whole grid
// is tested again, then written in one transaction under that year. A cleared datesValid is set
// again and nothing happens.
SaveOutcome SavePeriods(int mode, const QString& year, const QList<PeriodRow>& rows, bool& datesValid);
bool CheckPeriodDates(const QList<PeriodRow>& rows);
bool CheckPeriodLength(const QList<PeriodRow>& rows);
// Rewrites the year; refuses to change a sealed period or to drop a period with month results.
bool SaveModifiedYear(const QString& year, const QList<PeriodRow>& rows);

// --- Modify, delete ---
// Modify from the tree: refused while the year's first period is sealed.
bool CanModifyYear(const QString& year);
enum class DeleteOutcome { Cancelled, Refused, PeriodDeleted, YearDeleted };
// Asks, then deletes the last period (grid context, more than one row) or the whole year.
DeleteOutcome DeletePeriodOrYear(bool gridContext, const QString& year, const QList<PeriodRow>& rows);

// --- Sealing ---
// Fail closed: a failed test reads as sealed (after "考勤期间封存检验有错误！").
bool IsPeriodSealed(const QString& year, const QString& period);
// Fail closed: a failed test reads as having month rows.
bool PeriodHasMonthResult(const QString& year, bool wholeYear, const QString& period = QString());
enum class SealAction { Seal, Unseal };
// True when the order allows the action; nullopt after "有错误发生，请重试！".
std::optional<bool> CheckSealOrder(SealAction action, const QString& year, const QString& period);
bool SealPeriod(const QString& year, const QString& period);
bool UnsealPeriod(const QString& year, const QString& period);

} // namespace korva::calendar
