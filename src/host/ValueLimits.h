#pragma once
#include <QString>
#include <optional>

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
// Limits of edited daily / monthly result values (a value equal to a limit passes); a day
// maximum bounds a negative correction too (below minus the maximum is refused).
// A refusal shows its message and gives false; a failure gives false without one.
bool CheckDayValueLimit(const QString& field, double value);
// The day limit of a field as a refusal text ("不能超过最大值3次！", "不能小于最小值-3次！"), "" for a
// value within it or a field without one; read on the given connection (a save's, inside its
// transaction). Throws DbError.
QString DayValueLimitText(korva::platform::Connection& conn, const QString& field, double value);
// The same for the many values of one save: the time unit it depends on is read once.
class DayValueLimits {
public:
    explicit DayValueLimits(korva::platform::Connection& conn) : m_conn(conn) {}
    QString text(const QString& field, double value);

private:
    korva::platform::Connection& m_conn;
    std::optional<bool> m_absenceInDays;
};
bool CheckMonthValueLimit(const QString& field, double value);

} // namespace korva::host
