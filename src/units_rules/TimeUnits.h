#pragma once
#include <QString>
#include <optional>

namespace korva::platform {
class Connection;
}

namespace korva::units_rules {

// One row of hr_tm_timeunit. Codes: 1 leave, 2 vacation, 3 business trip, 4 overtime, 5 absence.
struct TimeUnit {
    int code = 0;
    int unit = 0; // 1 day, 2 hour
    double coefficient = 8;
    bool useMin = false;
    double minValue = 0;
    int method = 0; // overtime: 0 a remainder counts as nothing, 1 as a full minimum
};

QString unitKindName(int code); // "请假时间" ...

// Throws DbError; nullopt when the row is missing.
std::optional<TimeUnit> ReadTimeUnit(korva::platform::Connection& c, int code);

enum class UnitFocus { None, Coefficient, MinValue };

// The checks of the unit editor, in their order; the refusal, empty when the entries pass.
// unit is the unit chosen on the screen (1 day, 2 hour); the minimum is checked only when used.
QString CheckTimeUnit(int code, int unit, const QString& coefficientText, bool useMin, const QString& minText,
                      UnitFocus* focus = nullptr);

// What a save changes against the stored row: leave, vacation and absence only.
struct UnitChange {
    bool unit = false;
    bool coefficient = false;
};
UnitChange ChangeOf(const std::optional<TimeUnit>& stored, const TimeUnit& edited);
// The confirmation question for a change, empty when nothing changed.
QString ConfirmationText(UnitChange change);

// The amounts of a kind that a unit change converts, multiplied (to hours) or divided (to
// days) by the coefficient rounded to four decimals, each rounded to its column's scale:
// business records, quotas, shift periods, day and month results and the categories' summary
// columns (found through the item dictionary). Every row, rows dated inside a sealed period and
// approved month rows included: each amount keeps its meaning in the new unit. Runs inside the
// caller's transaction; throws DbError.
void ConvertStoredAmounts(korva::platform::Connection& c, int code, int newUnit, double coefficient);

// Writes the row and, when the unit of leave, vacation or absence changed, converts the
// stored amounts, all in one transaction. The coefficient of business trip and overtime is
// written as stored (their editor cannot change it). False leaves everything as it was.
bool SaveTimeUnit(korva::platform::Connection& c, const TimeUnit& row, QString* error = nullptr);

} // namespace korva::units_rules
