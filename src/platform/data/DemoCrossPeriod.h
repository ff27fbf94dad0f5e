#pragma once

namespace korva::platform {

class Connection;
struct DemoOptions;

// Business that crosses the schedule month's boundaries, for the classic edition's cross-period
// question before a month aggregation: an afternoon's leave running into the next month's first
// day and a trip from the previous month's last day, for the first day-shift persons of those
// days. Inside the caller's transaction; throws DbError.
void addDemoCrossPeriodBusiness(Connection& conn, const DemoOptions& opt);

} // namespace korva::platform
