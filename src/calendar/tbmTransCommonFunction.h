#pragma once
#include "SettingsRecord.h"
#include <QString>
#include <functional>

namespace korva::calendar {

// The one engine that writes the rows of the settings tables for every settings screen:
// "hr_tm_DutyType", "hr_tm_LeaveType", "hr_tm_VacType", "hr_tm_OverTimeType", "hr_tm_ErrandType",
// "hr_tm_RestType", "hr_tm_RestDay", "hr_tm_DutyBasic", "hr_tm_DutyPeriod", "hr_tm_DutyClass",
// "hr_tm_Rule", "hr_tm_Period" (exact spelling). Each call is one transaction on the session
// connection: all of its rows are written or none, and a failure shows the operation's message.

// Modes: 1 add, 2 modify, 3 delete, 9 delete the last period of a year (modify for a save).
enum ArchiveMode { ModeAdd = 1, ModeModify = 2, ModeDelete = 3, ModeDeleteLast = 9 };

// 1 inserts, 2 and 9 update; any other mode answers False and writes nothing.
// shiftKind is read only by the insert of a shift class: 0 normal, else temporary.
bool SaveArchive(const QString& table, int mode, const SettingsRecord& record, int shiftKind = 0);
bool InsertArchive(const QString& table, const SettingsRecord& record, int shiftKind = 0);
bool UpdateArchive(const QString& table, const SettingsRecord& record);
bool DeleteArchive(const QString& table, int mode, const SettingsRecord& record);

// True when no other row refers to the selected row. A failed check query refuses.
bool CanDeleteArchive(const QString& table, const SettingsRecord& record);

// Small tests of a value in a table column; table and column must be known settings or
// reference columns. A failed query answers False, so a check guarding a write refuses it.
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
