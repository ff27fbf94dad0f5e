#pragma once

namespace korva::platform {

class Connection;
struct DemoOptions;

// What the daily result workbench's exception tabs show in the demo company: swipes in the
// schedule month for a few attendance persons around their shift periods, with some working
// days left without any swipe and some swipes on rest days and in the small hours that no
// shift uses. Nothing without a schedule month. Throws DbError.
void addDemoDailyExceptions(Connection& conn, const DemoOptions& opt);

} // namespace korva::platform
