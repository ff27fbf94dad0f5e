#pragma once
#include "shifts/ShiftTimes.h"
#include <QHash>
#include <QStringList>
#include <optional>

namespace korva::platform {
class Connection;
}

// Reading shift classes from hr_tm_DutyBasic and hr_tm_DutyPeriod. Database errors throw
// platform::DbError; the callers report them in their own words.
namespace korva::shifts {

// The shift class of that code with its periods in iOrder; nullopt when there is no such row.
std::optional<ShiftClass> LoadShiftClass(platform::Connection& c, const QString& code);

// Every shift class (the rest shift '_A' included), keyed by code: two queries in all, for
// readers that place many person-days.
QHash<QString, ShiftClass> LoadShiftClasses(platform::Connection& c);

// The periods of one shift class in iOrder.
std::vector<ShiftPeriod> LoadShiftPeriods(platform::Connection& c, const QString& code);

// The union window of the stored periods written into the shift class row, in the caller's
// transaction. False when the row does not exist (nothing was updated).
bool WriteSwipeWindow(platform::Connection& c, const QString& code, const SwipeWindow& window);

} // namespace korva::shifts
