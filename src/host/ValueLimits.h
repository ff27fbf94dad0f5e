#pragma once
#include <QString>

namespace korva::platform {
class Connection;
}

namespace korva::host {

// A time unit's minimum and rounding (hr_tm_timeunit by iCode). True when read, or when the
// unit has no row (useMinValue then false); false on failure (useMinValue stays true).
bool GetTimeUnitRounding(int iCode, double& minValue, bool& useMinValue, int& method);
// Whether a result field sums the durations of a business kind ("Errand", "Leave", "Holiday",
// "OV", "OutDuty"), so that kind's time unit applies to it. False on any failure.
bool IsSumFieldOfKind(const QString& kind, const QString& field);
// Upper limits of edited daily / monthly result values (a value equal to a limit passes).
// A refusal shows its message and gives false; a failure gives false without one.
bool CheckDayValueLimit(const QString& field, double value);
// The day maximum of a field as a refusal text ("不能超过最大值3次！"), "" for a value within it or
// a field without one; read on the given connection (a save's, inside its transaction). Throws DbError.
QString DayValueLimitText(korva::platform::Connection& conn, const QString& field, double value);
bool CheckMonthValueLimit(const QString& field, double value);

} // namespace korva::host
