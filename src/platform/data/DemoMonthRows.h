#pragma once

namespace korva::platform {

class Connection;
struct DemoOptions;

// Month rows of the demo's attendance persons for every period of the year, the periods before
// the last two approved, so the month results window has rows to page through and approve.
void addDemoMonthRows(Connection& conn, const DemoOptions& opt);

} // namespace korva::platform
