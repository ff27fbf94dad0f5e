// Makes a demo company with a month of schedule rows, times the generation of that month (the
// schedule workbench's automatic run over every person) against the bare write of the same rows
// through the batching writer in the same run, and the shift overlap check over every scheduled
// person and the whole month.
//
//   korva-bench-schedule [--persons N] [--rounds N]
//
// SQLite, in a temporary folder. Not a test: ctest never runs it.
#include "BenchSupport.h"
#include "RotationSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/SchemaApplier.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleStore.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"
#include "shifts/ShiftStore.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;

// Returns 1 when the company cannot be made or opened or the generation fails. Conflicts found by
// the overlap check are only printed and leave the result at 0.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // Settings and data go to a temporary folder before anything else runs, so the benchmark does
    // not work on the user's own.
    platform::Settings::setBaseDir(settings.path() + QStringLiteral("/settings"));
    platform::Settings::setDataRoot(settings.path() + QStringLiteral("/data"));
    platform::ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                             [] { return std::make_unique<bench::PrintingBox>(); });
    const QStringList args = app.arguments();
    if (korva::bench::printedUsage(args, "korva-bench-schedule", "[--persons N] [--rounds N]"))
        return 0;
    const int persons = int(korva::bench::countArg(args, QStringLiteral("--persons"), 10000));
    const int rounds = int(korva::bench::countArg(args, QStringLiteral("--rounds"), 3));
    QTemporaryDir dir;
    platform::DemoOptions opt;
    opt.persons = persons;
    // The month is repeated in the date ranges below and in the printed text, so they must be
    // changed together.
    opt.scheduleMonth = 3;
    QString error;
    QElapsedTimer clock;
    clock.start();
    // Returns the connection string, and an empty one means failure, with the reason in error.
    const QString cs = platform::createDemoAccount(dir.path(), opt, &error);
    if (cs.isEmpty()) {
        std::fprintf(stderr, "demo account failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 made = clock.elapsed();
    // Declared after dir and therefore destroyed before it, so the connection is gone when the
    // folder with its database is removed.
    platform::Connection c;
    if (!c.open(cs, &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_DayResult")).toInt();
    std::printf("demo company: %d persons, %d schedule rows of March %d, made in %lld ms (schema and all)\n",
                persons, rows, opt.year, made);

    const QDate from(opt.year, 3, 1), to(opt.year, 3, 31);
    platform::clsLogin login;
    try {
        // The login date falls inside the month: 1 March plus 14 days is 15 March.
        bench::login(c, login, opt.accountId, from.addDays(14));
        const bench::Rotated r = bench::rotate(c, from, to, {{QStringLiteral("02"), 1}});
        // Has to follow the rotation, since it rewrites the rows that run left in the table.
        const double bare = bench::bareWrite(c, from, to);
        std::printf("generation of the month (automatic run): %d persons, %d rows in %.1f ms; bare write of the "
                    "rows %.1f ms; ratio %.2f\n",
                    r.persons, r.rows, r.ms, bare, r.ms / std::max(bare, 0.001));
    } catch (const platform::DbError& e) {
        std::fprintf(stderr, "generation failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    // The state points to c and login, which are locals here, so it lets go of them while both
    // still exist.
    host::state().reset();

    QStringList codes;
    // Naming the recordset in the loop header keeps it alive while its rows are walked. Calling
    // rows() on a temporary could leave the loop reading a destroyed object.
    for (const platform::Recordset rs = c.query(QStringLiteral("SELECT DISTINCT cPsn_Num FROM hr_tm_DayResult"));
         const QVariantList& r : rs.rows())
        codes << r[0].toString();
    // Restarted here so that collecting the person codes is not counted in the time of the work
    // table.
    clock.restart();
    const QString table = scheduling::MakePersonsTable(c, codes);
    std::printf("persons work table: %lld persons in %lld ms\n", static_cast<long long>(codes.size()),
                clock.elapsed());
    for (int r = 0; r < rounds; ++r) {
        clock.restart();
        // A new list for each round, so the number of persons in conflict does not add up over the
        // rounds.
        QStringList found;
        const bool clean =
            scheduling::CheckShiftOverlap(c, table, QDate(opt.year, 3, 1), QDate(opt.year, 3, 31), &found);
        std::printf("overlap check, round %d: %lld ms, %s\n", r + 1, clock.elapsed(),
                    clean ? "no conflict" : qPrintable(QStringLiteral("%1 persons in conflict").arg(found.size())));
    }
    return 0;
}
