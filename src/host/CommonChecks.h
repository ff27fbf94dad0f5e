#pragma once
#include "SqlCondition.h"
#include <QString>
#include <functional>

namespace korva::platform {
class Connection;
class IGrid;
class IComboList;
} // namespace korva::platform

namespace korva::host {

// The operator's department data rights on a department column (a plain identifier):
// "1=1 " for every department, "1=2" for none, else "<field> In (?,...)" with the codes.
// Throws DbError when the rights cannot be read.
SqlCondition GetDeptRightFilter(const QString& field);
// An attendance person (rCheckInFlag = 1, bTakeTm = 1) within the operator's departments;
// false on any failure.
bool IsAttendancePerson(const QString& psnNum);
// A typed list of person-code fragments ("001, 0 02,<x>") as " cpsn_num like ? or ... " with the
// patterns "%001%", "%002%", "%x%"; " 1=2 " when nothing is left.
SqlCondition BuildPersonLikeFilter(const QString& text);
// False when the text holds one of _ * % ' | ? < > & ; and the double quote.
bool CheckSpecialChars(const QString& text);
// A text typed to search by (a condition's value, typed person codes) that no database holds: a
// NUL or half a surrogate pair. The refusal for the clerk, or "" when the text can be searched by.
QString SearchTextRefusal(const QString& text);

// Selection in list grids (rows painted in the selection colour; row 0 is the header).
int FindFirstSelectedRow(korva::platform::IGrid& grid); // 0 when none
int CountSelectedRows(korva::platform::IGrid& grid);    // data rows only
void ToggleOnlyCurrentRow(korva::platform::IGrid& grid);

// Lists every attendance period "<year>-<n>" and selects the current one, which the caller's
// currentPeriod gives (GetCurrentPeriod: the period holding the login date, or "").
void FillAllPeriodsCombo(korva::platform::IComboList& combo, const std::function<QString()>& currentPeriod);

// True when the date range (date texts, either order, times ignored) touches a sealed period.
// A range that cannot be read or a failed query also answers true (refuses), with the reason in *error.
bool IsInSealedPeriod(const QString& startDate, const QString& endDate, QString* error = nullptr);
// What a clerk's step is told for the range: "" when no sealed period touches it, sealed when one
// does (or the range cannot be read), and when the periods cannot be read the busy text if another
// user's write is in the way, else failed. A failed read is never told as a seal.
QString SealedRangeRefusal(const QString& startDate, const QString& endDate, const QString& sealed,
                           const QString& failed);
// True when the period exists and is sealed, and when the question fails.
bool IsMonthSealed(const QString& year, const QString& month);
// "yyyy-mm-dd 00:00:00" of the earliest sealed begin / latest sealed end; "1900-01-01" when none
// is sealed. Throw DbError when the question fails.
QString GetSealedBeginDate();
QString GetSealedEndDate();

// A work-table name private to the session and never given out twice ("HR_TM_...").
QString GetTempTableName();
// Creates such a connection-private work table with the given column list; returns its name.
// Throws DbError when it cannot be made.
QString CreateTempWorkTable(const QString& columns);
// The same on a given connection (a panel's, a benchmark's).
QString CreateTempWorkTable(korva::platform::Connection& conn, const QString& columns);

} // namespace korva::host
