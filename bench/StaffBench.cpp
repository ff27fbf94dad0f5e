// Times the staff register on the demo company: the list counted and its first page read, then
// every page read in turn, and a save of edits spread over several pages.
//
//   korva-bench-staff [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "DemoSession.h"
#include "PageTiming.h"
#include "platform/data/DbError.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "staff/PersonRegister.h"
#include <QElapsedTimer>
#include <cstdio>

using namespace korva::platform;
using namespace korva::staff;

namespace {

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons\n", qPrintable(label), persons);
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    korva::bench::fillDemo(conn, demo);
    korva::bench::vacuumAnalyze(conn);
    PersonList list(conn, [](const QString&) { return korva::host::SqlCondition{QStringLiteral("1=1 "), {}}; });

    list.setPageSize(30);
    const korva::bench::FirstAndBest load = korva::bench::firstAndBestMs([&] { list.loadDepartment(QString(), true); });
    // What it shows read plainly: the count and page 1 by the list's own statement, sorted and cut.
    const double bareMs = korva::bench::PageTiming(conn).bareShowMs(list.pages());
    QElapsedTimer t;

    // Every page read in turn, one rule change on every 100th person on the way.
    const auto rules = list.listRules();
    t.start();
    qint64 cells = 0;
    double worst = 0;
    for (int page = 1; page <= list.pageCount(); ++page) {
        QElapsedTimer one;
        one.start();
        list.loadPage(page);
        worst = std::max(worst, one.nsecsElapsed() / 1e6);
        for (int i = 0; i < static_cast<int>(list.rows().size()); ++i) {
            cells += list.shown(i).cPsn_Num.size();
            if ((list.pageFirst(page) + i) % 100 == 0)
                list.pickRule(list.rows()[i].cPsn_Num, rules.front());
        }
    }
    const double pagesMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const auto saved = list.save();
    const double saveMs = t.nsecsElapsed() / 1e6;

    std::printf("  staff register, %d persons listed\n", list.count());
    std::printf("  counted, page 1 read:  %8.1f ms, the first %.1f ms; plain read of the count and page 1 %.1f ms "
                "(ratio %.2f)\n",
                load.best, load.first, bareMs, load.best / std::max(bareMs, 0.001));
    std::printf("  all %d pages read:   %8.1f ms (%.3f ms a page, the worst %.1f ms)\n", list.pageCount(),
                pagesMs, pagesMs / std::max(1, list.pageCount()), worst);
    std::printf("  save of %d edits:     %8.1f ms (%s)\n\n", saved.written, saveMs,
                saved.ok ? "ok" : qPrintable(saved.message));
    std::fflush(stdout);
    if (cells == 0 || !saved.ok)
        throw DbError(QStringLiteral("the register listed nothing or did not save"));
}

} // namespace

int main(int argc, char** argv) {
    return korva::bench::screenBenchMain(argc, argv, "korva-bench-staff", run);
}
