#pragma once

namespace korva::platform {

class Connection;

// The demo company's check rules of the month rows (what batch modify of month rows applies).
void addDemoCheckRules(Connection& conn);

} // namespace korva::platform
