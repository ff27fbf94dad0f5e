#pragma once

namespace korva::platform {

class Connection;

// The demo company's month set-up: summary columns for its categories (in the day and month
// tables, with their dictionary rows), one correspondence and one month formula. Inside the
// caller's transaction; throws DbError.
void addDemoMonthItems(Connection& conn);

} // namespace korva::platform
