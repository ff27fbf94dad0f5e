// Computes the overtime and then the day results of an account for a date range:
//
//   korva-compute --database <connection string> --from YYYY-MM-DD --to YYYY-MM-DD [--persons a,b]
//   korva-compute --database <connection string> --month YEAR-PERIOD [--persons a,b]
//
// Without --persons every attendance person with day rows in the range is computed. Prints the
// time each computation took; --month aggregates one attendance period into the month results
// (every attendance person by default) and prints the rows inserted, updated and kept approved;
// exits non-zero with the reason when one failed (it then wrote
// nothing) or when the arguments are refused.
#include "procedures/ComputeCommand.h"
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return korva::procedures::runComputeCommand(app.arguments(), out, err);
}
