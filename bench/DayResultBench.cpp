// Times the daily result workbench on the demo company's month: Show on the day tab (person
// table, count, first page drawn), the page commands at page sizes 30 and 1,000 against the bare
// read of the same page and the read that sorts the list for it, a return to a loaded tab, the
// same for the overtime tab, the worst page and Show; then the
// Count run (both computations and three day formulas) against the same calls made bare.
//
//   korva-bench-day-results [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "PageTiming.h"
#include "DemoSession.h"
#include "daily/DayComputationRun.h"
#include "daily/tbmDayResultCompute.h"
#include "host/LibraryState.h"
#include "host/PersonPanel.h"
#include "monthly/basFormula.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/clsLogin.h"
#include "procedures/Procedures.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

double ms(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void pages(PageTiming& timing, daily::tbmDayResultCompute& w, int tab, const char* name) {
    w.TabsResult->setCurrentIndex(tab);
    host::PagedQuery& p = w.pagesOf(tab);
    // One page size for the Show on both databases: the window keeps the size the last run left.
    p.setPageSize(30);
    timing.show(name, p, [&] { w.CmdShow->click(); });
    timing.commands(
        name, p,
        [&](int size) {
            w.EdtRecord->setText(QString::number(size));
            w.edtCurPage->setText(QStringLiteral("1"));
            w.CmdPage->click();
        },
        [&](const char* key) {
            if (qstrcmp(key, "First") == 0)
                w.ShowFirstPage();
            else if (qstrcmp(key, "Next") == 0)
                w.ShowNextPage();
            else
                w.ShowLastPage();
        },
        [&](int page) {
            w.edtCurPage->setText(QString::number(page));
            w.CmdPage->click();
        });
    const int other = tab == 0 ? 1 : 0;
    w.TabsResult->setCurrentIndex(other);
    const double back = ms([&] { w.TabsResult->setCurrentIndex(tab); });
    std::printf("    return to the loaded tab %.1f ms (rows %d, no new count)\n", back, p.recordCount());
}

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kFirst.year();
    demo.scheduleMonth = kFirst.month();
    fillDemo(conn, demo);
    vacuumAnalyze(conn);

    DemoLogin session(conn, demo.accountId, QDate(2026, 3, 15));

    resetPeak();
    {
        daily::tbmDayResultCompute w;
        w.resize(1280, 800);
        w.show();
        w.personPanel()->chooseMode(host::PersonMode::All);
        w.personPanel()->cmdSelAll->click();
        const long before = peakKb();
        PageTiming timing(conn);
        pages(timing, w, daily::TabDayResult, "day results");
        pages(timing, w, daily::TabOverTime, "overtime results");
        timing.printWorst();
        std::printf("  peak memory %ld MB (window open %ld MB)\n", peakKb() / 1024, before / 1024);

        // The Count run: the demo's three day formulas.
        addDemoDayFormulas(conn);
        const QString table = w.strSelectedPersonTable;
        double lastReport = 0, longestGap = 0, lastDone = 0;
        QString lastStep, gapEnd = QStringLiteral("the start");
        QElapsedTimer clock;
        daily::DayRunRequest r{table, {}, kFirst, kLast, [&](const QString& step, double done) {
                                   const double now = clock.nsecsElapsed() / 1e6;
                                   if (now - lastReport > longestGap) {
                                       longestGap = now - lastReport;
                                       gapEnd = QStringLiteral("%1 %2 -> %3")
                                                    .arg(step)
                                                    .arg(lastDone, 0, 'f', 3)
                                                    .arg(done, 0, 'f', 3);
                                   }
                                   lastReport = now;
                                   lastDone = done;
                                   lastStep = step;
                               }};
        clock.start();
        daily::DayRunResult result;
        const double runMs = ms([&] { result = daily::RunDayComputation(conn, r); });
        if (runMs - lastReport > longestGap) {
            longestGap = runMs - lastReport;
            gapEnd = QStringLiteral("the end after %1").arg(lastStep);
        }
        procedures::ComputeScope scope = procedures::ComputeScope::of(kFirst, kLast, {});
        scope.personTable = table;
        const double bareMs = ms([&] {
            procedures::callProcedure(conn, QStringLiteral("hr_sp_tm_ComputeOverTime"), scope);
            procedures::callProcedure(conn, QStringLiteral("hr_sp_tm_DayCompute"), scope);
            daily::DayRunStep step;
            daily::ApplyDayFormulas(conn, table, kFirst, kLast, step);
        });
        std::printf("  Count run %.1f ms (%s, %d formulas), bare calls %.1f ms, ratio %.2f, longest time "
                    "between reports %.1f ms (ending at %s)\n",
                    runMs, result.ok() ? "ok" : qPrintable(result.messages().join(' ')), result.formulasApplied,
                    bareMs, runMs / std::max(bareMs, 0.001), longestGap, qPrintable(gapEnd));
        std::printf("  peak memory %ld MB\n\n", peakKb() / 1024);
        std::fflush(stdout);
        if (!result.ok())
            throw DbError(QStringLiteral("the Count failed: ") + result.messages().join(QLatin1Char(' ')));
        int cancel = 0, mode = 0;
        w.ExitForm(cancel, mode);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-day-results", run);
}
