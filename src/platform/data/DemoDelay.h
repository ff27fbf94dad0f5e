#pragma once
#include <QString>

namespace korva::platform {

class Connection;
struct DemoOptions;

// Late departures of the demo company in the schedule month: the day shift counts staying past
// 18:00 (until its swipe window ends at 20:00) as overtime of the first overtime type, and every
// fifth person swipes out late on some of its working days; in one transaction. False with the
// reason.
bool addDemoLateDepartures(Connection& conn, const DemoOptions& opt, QString* error = nullptr);

} // namespace korva::platform
