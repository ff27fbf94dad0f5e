#pragma once
#include "procedures/DayCompute.h"
#include "procedures/WallClock.h"
#include <vector>

namespace korva::procedures {

// The overtime computation: the actual hours of the overtime records of compute types 3 to 5
// from the swipes in their card windows, and the first and last swipe of the windows of types
// 2 to 5, for the records whose overtime date lies in scope. Types 1 and 2 keep their
// registered hours, type 6 is never touched; records are never created or deleted, and dates
// of sealed periods are left as they are. One transaction; false with the reason on failure.
bool hr_sp_tm_ComputeOverTime(platform::Connection& conn, const ComputeScope& scope, QString* error = nullptr,
                              ComputeStats* stats = nullptr);

// One record's card window and hours, without the database.
struct OvertimeIn {
    int computeType = 0;
    Instant on = 0, off = 0;                 // planned span
    Instant windowBegin = 0, windowEnd = 0;  // card window, both ends included
    double manHours = 0, restHours = 0;
    double maxDelay = 0, maxLeave = 0;       // minutes
    double absent0 = 0, absent1 = 0;         // hours
};
struct OvertimeRounding {
    bool useMinimum = false;
    int minimumMinutes = 0;
    int method = 0; // 0 down, 1 up
};
struct OvertimeOut {
    bool setsHours = false;
    double hours = 0;
    Instant firstCard = kNoInstant, lastCard = kNoInstant;
};
// swipes: the person's countable swipes, ascending.
OvertimeOut computeOvertime(const OvertimeIn& in, const std::vector<Instant>& swipes, const OvertimeRounding& r);

} // namespace korva::procedures
