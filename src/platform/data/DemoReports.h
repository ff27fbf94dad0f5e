#pragma once
#include <QDate>
#include <QString>

namespace korva::platform {

class Connection;
struct DemoOptions;

// What the monthly report shows in the demo company before anyone aggregated: an approved month row
// of every attendance person in the periods 1..lastMonth of the year he is employed in all
// through, where none is stored yet; in one transaction. False with the reason.
bool addDemoReportRows(Connection& conn, const DemoOptions& opt, int lastMonth, QString* error = nullptr);

// Day results of the attendance persons on the weekdays first..last they are employed, with
// some absence (single days now and then, three days running once a month for a few persons),
// where no day row is stored yet: what the absence query finds until the day computation fills
// them.
void addDemoAbsence(Connection& conn, const DemoOptions& opt, const QDate& first, const QDate& last);

// Overtime taken as rest where the schedule month has none: for the first three attendance persons
// with day-shift days free of other business, nine hours brought in and the afternoons of two such
// days taken as rest, so the reports' rest lists are not empty in a small company.
void addDemoRestAfternoons(Connection& conn, const DemoOptions& opt);

} // namespace korva::platform
