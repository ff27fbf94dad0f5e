#pragma once
#include "SettingsRecord.h"
#include <QString>
#include <functional>
#include <optional>

namespace korva::calendar {

// The one engine that writes the rows of the settings tables for every settings screen:
// "hr_tm_DutyType", "hr_tm_LeaveType", "hr_tm_VacType", "hr_tm_OverTimeType", "hr_tm_ErrandType",
// "hr_tm_RestType", "hr_tm_RestDay", "hr_tm_DutyBasic", "hr_tm_DutyPeriod", "hr_tm_DutyClass",
// "hr_tm_Rule", "hr_tm_Period" (exact spelling). Each call is one transaction on the session
// connection: all of its rows are written or none, and a failure shows the operation's message.

// Modes: 1 add, 2 modify, 3 delete, 9 delete the last period of a year (modify for a save).
enum ArchiveMode { ModeAdd = 1, ModeModify = 2, ModeDelete = 3, ModeDeleteLast = 9 };

// What a write came to, for callers that speak for themselves (the settings screens keep their
// own failure texts). Refused: a guard or a text too long for its column refused and has said
// why. Failed: a statement or the commit failed (nothing said). Changed: the row to change was
// changed or deleted meanwhile (nothing said). NotHandled: no statement for this table and mode
// (nothing written).
enum class ArchiveResult { Written, Refused, Failed, Changed, NotHandled };
enum class ArchiveOp { Insert, Update, Delete };

// The one write path of the settings tables. The guards of a table (sealed periods, month
// results, the rest type of rest days) are checked in the write's own transaction, the rows
// read locked, so no other session's write falls between check and write.
//   hr_tm_Period insert: a new year (SGrdPeriod cells 0-4, cell 4 the year), refused when the
//     year exists; update: rewrites the year of TvwPeriod, sealed periods coming back exactly
//     and every period with month results kept; delete mode 3 the year, mode 9 its last period,
//     neither when sealed or summed.
//   hr_tm_RestDay insert: the days of SGrdRest (cell 0 the date, cell 1 the name) for the type
//     of TvwRest replace that type's days on those dates, or in the whole range of the texts
//     RangeFrom/RangeTo when given; with CopyFrom the range is filled with that type's days.
//     Refused (Changed) when the type is gone.
ArchiveResult WriteArchive(ArchiveOp op, const QString& table, int mode, const SettingsRecord& record,
                           int shiftKind = 0);

// Seals or unseals one period with its order test in one transaction: sealing needs the
// period before sealed, unsealing the period after not sealed. nullopt: the test or write failed
// (nothing said; failure gets the busy text when another user's write kept it from finishing);
// false: the order refuses (nothing said).
std::optional<bool> SealArchivePeriod(const QString& year, const QString& period, bool seal,
                                      QString* failure = nullptr);

// The text shown when a row to change was changed or deleted by someone else meanwhile.
QString ChangedMeanwhileText();

// The refusal of a text longer than its column: "<caption>最多N个字符，输入了M个字符，请修改！".
// Every write checks its texts first (characters counted as the database counts them) and
// writes nothing when one is too long.
QString TooLongText(const QString& caption, int limit, int length);

// 1 inserts, 2 and 9 update; any other mode answers False and writes nothing.
// shiftKind is read only by the insert of a shift class: 0 normal, else temporary.
bool SaveArchive(const QString& table, int mode, const SettingsRecord& record, int shiftKind = 0);
bool InsertArchive(const QString& table, const SettingsRecord& record, int shiftKind = 0);
bool UpdateArchive(const QString& table, const SettingsRecord& record);
bool DeleteArchive(const QString& table, int mode, const SettingsRecord& record);

// True when no other row refers to the selected row. A failed check query refuses, and is no
// "in use": the clerk reads the busy text when the database is busy, else "删除检验的过程中出现
// 错误，请重试！"; put into *failure when given (nothing shown), else shown here.
bool CanDeleteArchive(const QString& table, const SettingsRecord& record, QString* failure = nullptr);

// Small tests of a value in a table column; table and column must be known settings or
// reference columns (any other answers False). A query that fails throws DbError: a read that
// could not be made is no answer, the writer's failure path tells it.
bool IsValueAbsent(const QString& value, const QString& field, const QString& table);
// No row contains the value (a code inside a blank-separated code list).
bool IsValueAbsentLike(const QString& value, const QString& field, const QString& table);
// No row has the value, the row whose ownField is ownValue excepted (none when ownValue is empty).
bool IsValueUniqueExcept(const QString& value, const QString& field, const QString& table,
                         const QString& ownValue, const QString& ownField);

// Checks a "YYYY/MM/DD" begin/end pair and shows the refusal. onRefusedOrder runs before the
// message when the end lies before (or, without allowEqual, on) the begin; the rest-day
// screen puts the focus on its end date there.
bool CheckDateRange(const QString& beginText, const QString& endText, bool allowEqual,
                    const std::function<void()>& onRefusedOrder = {});

} // namespace korva::calendar
