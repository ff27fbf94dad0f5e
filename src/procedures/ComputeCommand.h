#pragma once
#include <QStringList>

class QTextStream;

namespace korva::procedures {

// korva-compute: computes the overtime and then the day results of an account for a date range,
//
//   korva-compute --database <connection string> --from YYYY-MM-DD --to YYYY-MM-DD [--persons a,b]
//
// arguments[0] is the program name. Prints the time each computation took to out and returns
// 0; returns non-zero with the reason on err when the arguments are refused (dates outside the
// accepted years included) or a computation failed, which then wrote nothing.
int runComputeCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace korva::procedures
