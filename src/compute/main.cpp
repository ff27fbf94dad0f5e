// Runs the daily Count (overtime, day results, day formulas) of an account for a date range:
//
//   korva-compute --database <connection string> --from YYYY-MM-DD --to YYYY-MM-DD [persons]
//   korva-compute --database <connection string> --month YEAR-PERIOD [persons]
//
// (persons: --persons a,b and/or --person CODE, which may be repeated)
//
// Without --persons or --person every attendance person is computed; a listed code that is no
// attendance person's stops the run before anything is computed. Prints the time each step took; --month
// aggregates one attendance period into the month results (every attendance person by default)
// and prints the rows inserted, updated and kept approved; exits non-zero with the reason when a
// step failed (that step wrote nothing) or when the arguments are refused: 3 with the busy text when
// another user was changing the same data (see runComputeCommand).
#include "compute/ComputeCommand.h"
#include "platform/services/MessageLog.h"
#include <QCoreApplication>
#include <QDebug>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("korva"));
    QCoreApplication::setApplicationName(QStringLiteral("korva-compute"));
    // Warnings and errors go to the per-user log as well as to stderr.
    korva::platform::MessageLog::install(korva::platform::MessageLog::defaultPath());
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // A refusal or a failed step is an error of the program: to stderr through the log.
    QString errors;
    QTextStream err(&errors);
    const int rc = korva::compute::runComputeCommand(app.arguments(), out, err);
    err.flush();
    for (const QString& line : errors.split(u'\n', Qt::SkipEmptyParts))
        qCritical().noquote() << line;
    return rc;
}
