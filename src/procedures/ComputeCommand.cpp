/*
 * Runs the overtime and day computations from a command line. The arguments are checked first,
 * from parsing through the dates to the persons, and the database is opened only when all of them
 * hold. Then the overtime computation and the day computation run over the same scope and
 * connection, each timed and reported on its own. The first failure ends the run with its reason
 * on the error stream.
 */
#include "procedures/ComputeCommand.h"
#include "platform/data/Connection.h"
#include "procedures/DayCompute.h"
#include "procedures/OverTimeCompute.h"
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTextStream>

namespace korva::procedures {

namespace {

// seconds is the wall time measured by the caller, while the three parts come from the computation
// itself, so they need not add up to it.
void report(QTextStream& out, const char* what, const ComputeStats& s, double seconds) {
    out << QString::asprintf("%-10s %8d rows %8.3f s (read %.3f s, compute %.3f s, write %.3f s)\n", what,
                             s.rowsWritten, seconds, s.readSeconds, s.computeSeconds, s.writeSeconds);
    out.flush();
}

} // namespace

int runComputeCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // Returns 1 so that a caller can print the reason and leave in one return statement.
    auto failWith = [&](const QString& text) {
        err << "korva-compute: " << text << '\n';
        err.flush();
        return 1;
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Computes overtime and day results of an account."));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("Connection string of the account."),
                      QStringLiteral("connection")});
    parser.addOption(
        {QStringLiteral("from"), QStringLiteral("First day (YYYY-MM-DD)."), QStringLiteral("date")});
    parser.addOption(
        {QStringLiteral("to"), QStringLiteral("Last day (YYYY-MM-DD)."), QStringLiteral("date")});
    parser.addOption({QStringLiteral("persons"), QStringLiteral("Person codes separated by commas."),
                      QStringLiteral("codes")});
    // parse, unlike process, reports a bad option by its return value and does not end the
    // program; help is therefore handled by hand below.
    if (!parser.parse(arguments))
        return failWith(parser.errorText());
    if (parser.isSet(help)) {
        out << parser.helpText();
        out.flush();
        return 0;
    }

    const QString cs = parser.value(QStringLiteral("database"));
    // A missing or unreadable date gives an invalid QDate, which is refused below.
    const QDate from = QDate::fromString(parser.value(QStringLiteral("from")), Qt::ISODate);
    const QDate to = QDate::fromString(parser.value(QStringLiteral("to")), Qt::ISODate);
    if (cs.isEmpty())
        return failWith(QStringLiteral("--database is required"));
    if (!from.isValid() || !to.isValid())
        return failWith(QStringLiteral("--from and --to must be dates written YYYY-MM-DD"));
    if (!ComputeScope::acceptedDate(from) || !ComputeScope::acceptedDate(to))
        return failWith(QStringLiteral("--from and --to must lie in the years %1 to %2")
                            .arg(ComputeScope::kFirstYear)
                            .arg(ComputeScope::kLastYear));
    if (from > to)
        return failWith(QStringLiteral("--from lies after --to"));

    // Either way only persons who take attendance are computed.
    ComputeScope scope = ComputeScope::everyone(from, to);
    if (parser.isSet(QStringLiteral("persons"))) {
        scope = ComputeScope::of(from, to, parser.value(QStringLiteral("persons")).split(','));
        // "--persons ," splits into two empty codes that join to an empty text. It is refused
        // here, not run with a list that names nobody.
        if (scope.persons.join(QString()).trimmed().isEmpty())
            return failWith(QStringLiteral("--persons names no person"));
    }

    platform::Connection conn;
    QString error;
    if (!conn.open(cs, &error))
        return failWith(QStringLiteral("cannot open the database: %1").arg(error));

    QElapsedTimer clock;
    ComputeStats stats;
    clock.start();
    // Overtime goes first because loadDayInputs takes card windows and hours from
    // hr_tm_OverTimeResult.
    if (!hr_sp_tm_ComputeOverTime(conn, scope, &error, &stats))
        return failWith(QStringLiteral("overtime computation failed: %1").arg(error));
    // Has to print before the next call, which is handed the same stats.
    report(out, "overtime", stats, clock.nsecsElapsed() / 1e9);
    clock.restart();
    if (!hr_sp_tm_DayCompute(conn, scope, &error, &stats))
        return failWith(QStringLiteral("day computation failed: %1").arg(error));
    report(out, "day", stats, clock.nsecsElapsed() / 1e9);
    return 0;
}

} // namespace korva::procedures
