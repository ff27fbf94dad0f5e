#pragma once
#include <QStringList>

class QTextStream;

namespace korva::compute {

// korva-compute: runs the daily result workbench's Count over a date range (the overtime, then the
// day results with the active day formulas; the days of sealed periods are left as they are), or
// aggregates one attendance period into the month results,
//
//   korva-compute --database <connection string> --from YYYY-MM-DD --to YYYY-MM-DD [persons]
//   korva-compute --database <connection string> --month YEAR-PERIOD [persons]
//
// (persons: --persons a,b and/or --person CODE, which may be repeated)
//
// arguments[0] is the program name. Persons are the listed ones (--persons, split at commas, and
// each --person as it is, so a code holding a comma or a blank can be named) or all attendance
// persons; a listed code that is no attendance person's refuses the run, naming it. Prints the time each step
// took (and for --month the rows inserted, updated and kept approved, and the formulas skipped) to out and
// returns 0; returns non-zero with the reason on err when the arguments are refused (dates outside the
// accepted years, no such period, a sealed one) or a step failed, which then wrote nothing (the overtime step
// of a range stands on its own, as on the workbench): 2 for a month value that does not fit its item, 3 with
// the busy text when another session held what a step needed (a busy database, a lock wait past its bound,
// a deadlock; the run waits once), else 1.
// --month without a listed person takes every attendance person.
int runComputeCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace korva::compute
