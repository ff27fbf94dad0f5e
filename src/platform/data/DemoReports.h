#pragma once
#include <QDate>

namespace korva::platform {

class Connection;
struct DemoOptions;

// What the monthly report shows in the demo company: a month row of every attendance person in
// every period of the year he is employed in (approved up to period 10), where none is stored yet.
// Until the aggregation fills them, the generator writes them itself.
void addDemoReportRows(Connection& conn, const DemoOptions& opt);

// Day results of the attendance persons on the weekdays first..last they are employed, with
// some absence (single days now and then, three days running once a month for a few persons),
// where no day row is stored yet: what the absence query finds until the day computation fills
// them.
void addDemoAbsence(Connection& conn, const DemoOptions& opt, const QDate& first, const QDate& last);

} // namespace korva::platform
