// Computes the overtime and then the day results of an account for a date range:
//
//   korva-compute --database <connection string> --from YYYY-MM-DD --to YYYY-MM-DD [--persons a,b]
//
// Without --persons every person with day rows in the range is computed. Prints the time each
// computation took; exits non-zero with the reason when one failed (it then wrote nothing).
#include "platform/data/Connection.h"
#include "procedures/DayCompute.h"
#include "procedures/OverTimeCompute.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace korva;

namespace {

int failWith(const QString& text) {
    std::fprintf(stderr, "korva-compute: %s\n", qPrintable(text));
    return 1;
}

void report(const char* what, const procedures::ComputeStats& s, double seconds) {
    std::printf("%-10s %8d rows %8.3f s (read %.3f s, compute %.3f s, write %.3f s)\n", what, s.rowsWritten,
                seconds, s.readSeconds, s.computeSeconds, s.writeSeconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Computes overtime and day results of an account."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("Connection string of the account."),
                      QStringLiteral("connection")});
    parser.addOption({QStringLiteral("from"), QStringLiteral("First day (YYYY-MM-DD)."), QStringLiteral("date")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("Last day (YYYY-MM-DD)."), QStringLiteral("date")});
    parser.addOption({QStringLiteral("persons"), QStringLiteral("Person codes separated by commas."),
                      QStringLiteral("codes")});
    parser.process(app);

    const QString cs = parser.value(QStringLiteral("database"));
    const QDate from = QDate::fromString(parser.value(QStringLiteral("from")), Qt::ISODate);
    const QDate to = QDate::fromString(parser.value(QStringLiteral("to")), Qt::ISODate);
    if (cs.isEmpty())
        return failWith(QStringLiteral("--database is required"));
    if (!from.isValid() || !to.isValid())
        return failWith(QStringLiteral("--from and --to must be dates written YYYY-MM-DD"));
    if (from > to)
        return failWith(QStringLiteral("--from lies after --to"));

    procedures::ComputeScope scope = procedures::ComputeScope::everyone(from, to);
    if (parser.isSet(QStringLiteral("persons"))) {
        scope = procedures::ComputeScope::of(from, to, parser.value(QStringLiteral("persons")).split(','));
        if (scope.persons.join(QString()).trimmed().isEmpty())
            return failWith(QStringLiteral("--persons names no person"));
    }

    platform::Connection conn;
    QString error;
    if (!conn.open(cs, &error))
        return failWith(QStringLiteral("cannot open the database: %1").arg(error));

    QElapsedTimer clock;
    procedures::ComputeStats stats;
    clock.start();
    if (!procedures::hr_sp_tm_ComputeOverTime(conn, scope, &error, &stats))
        return failWith(QStringLiteral("overtime computation failed: %1").arg(error));
    report("overtime", stats, clock.nsecsElapsed() / 1e9);
    clock.restart();
    if (!procedures::hr_sp_tm_DayCompute(conn, scope, &error, &stats))
        return failWith(QStringLiteral("day computation failed: %1").arg(error));
    report("day", stats, clock.nsecsElapsed() / 1e9);
    return 0;
}
