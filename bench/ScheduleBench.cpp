// Makes a demo company with a month of schedule rows and times the generation and the shift
// overlap check over every scheduled person and the whole month.
//
//   korva-bench-schedule [--persons N] [--rounds N]
//
// SQLite, in a temporary folder. Not a test: ctest never runs it.
#include "BenchSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/SchemaApplier.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleStore.h"
#include "shifts/ShiftStore.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int persons = 10000;
    int rounds = 3;
    const QStringList args = app.arguments();
    if (korva::bench::printedUsage(args, "korva-bench-schedule", "[--persons N] [--rounds N]"))
        return 0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--persons"))
            persons = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    platform::DemoOptions opt;
    opt.persons = persons;
    opt.scheduleMonth = 3;
    QString error;
    QElapsedTimer clock;
    clock.start();
    const QString cs = platform::createDemoAccount(dir.path(), opt, &error);
    if (cs.isEmpty()) {
        std::fprintf(stderr, "demo account failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 made = clock.elapsed();
    platform::Connection c;
    if (!c.open(cs, &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_DayResult")).toInt();
    std::printf("demo company: %d persons, %d schedule rows of March %d, made in %lld ms (schema and all)\n",
                persons, rows, opt.year, made);

    QStringList codes;
    for (const platform::Recordset rs = c.query(QStringLiteral("SELECT DISTINCT cPsn_Num FROM hr_tm_DayResult"));
         const QVariantList& r : rs.rows())
        codes << r[0].toString();
    clock.restart();
    const QString table = scheduling::MakePersonsTable(c, codes);
    std::printf("persons work table: %lld persons in %lld ms\n", static_cast<long long>(codes.size()),
                clock.elapsed());
    for (int r = 0; r < rounds; ++r) {
        clock.restart();
        QStringList found;
        const bool clean =
            scheduling::CheckShiftOverlap(c, table, QDate(opt.year, 3, 1), QDate(opt.year, 3, 31), &found);
        std::printf("overlap check, round %d: %lld ms, %s\n", r + 1, clock.elapsed(),
                    clean ? "no conflict" : qPrintable(QStringLiteral("%1 persons in conflict").arg(found.size())));
    }
    return 0;
}
