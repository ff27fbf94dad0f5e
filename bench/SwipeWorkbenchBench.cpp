// Times the swipe workbench on the demo company's month of raw swipes: every person marked, the
// month's range, "显示" (the person table, the count and page 1 drawn), then First, Next, Last and
// page 100, and the peak memory, which must not grow with the number of swipes.
//
//   korva-bench-swipes [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB).
#include "BenchSupport.h"
#include "PageTiming.h"
#include "DemoSession.h"
#include "host/PageBar.h"
#include "host/PagedGrid.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "timeclock/tbmDataImport.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kFirst.year();
    demo.scheduleMonth = kFirst.month();
    fillDemo(conn, demo);
    QString error;
    if (!addDemoSwipes(conn, demo, kFirst.month(), &error))
        throw DbError(QStringLiteral("demo swipes: ") + error);
    vacuumAnalyze(conn);
    const int swipes = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_OriCardData")).toInt();

    DemoLogin session(conn, demo.accountId, QDate(2026, 3, 15));
    resetPeak();
    timeclock::tbmDataImport w;
    w.resize(1280, 800);
    w.show();
    w.personPanel()->chooseMode(host::PersonMode::All);
    w.personPanel()->cmdSelAll->click();
    w.scale()->SetDateMode();
    w.scale()->DTPFrom->setValue(kFirst);
    w.scale()->DTPEnd->setValue(kLast);
    const long before = peakKb();
    PageTiming timing(conn);
    host::PagedQuery& p = w.list().pages();
    const auto setPageSize = [&](int size) {
        w.EdtRecord->setText(QString::number(size));
        w.edtCurPage->setText(QStringLiteral("1"));
        w.CmdPage->click();
    };
    // One page size for the Show on both databases: the window keeps the size the last run left.
    setPageSize(30);
    timing.show("swipes", p, [&] { w.cmdShow_Click(); });
    std::printf("  %d swipes, %d listed, %d pages of %d\n", swipes, p.recordCount(), p.pageCount(), p.pageSize());
    timing.commands(
        "swipes", p, setPageSize,
        [&](const char* key) { w.DispatchImportCommand(QString::fromLatin1(key)); },
        [&](int page) {
            w.edtCurPage->setText(QString::number(page));
            w.CmdPage->click();
        });
    timing.printWorst();
    std::printf("  peak memory %ld MB (window open %ld MB)\n\n", peakKb() / 1024, before / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-swipes", run);
}
