// Times tabs 2 ("未刷卡") and 3 ("多余刷卡") of the daily result workbench on the demo company's
// month with its swipes: Show until page 1 is drawn against a bare read of the range's swipes and
// day rows of the same persons, then the page commands against the bare read of that page.
//
//   korva-bench-day-exceptions [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "DemoSession.h"
#include "daily/tbmDayResultCompute.h"
#include "host/LibraryState.h"
#include "host/PersonPanel.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "procedures/WallClock.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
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

// Every row of a statement read forward only, as a list loader at least has to.
int readAll(Connection& conn, const QString& sql, const QVariantList& params) {
    QSqlQuery q(conn.db());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    q.exec();
    int n = 0;
    while (q.next())
        ++n;
    return n;
}

void tab(Connection& conn, daily::tbmDayResultCompute& w, int index, const char* name) {
    w.TabsResult->setCurrentIndex(index);
    const double show = ms([&] { w.CmdShow->click(); });
    const QString table = w.strSelectedPersonTable;
    int rows = 0;
    const double bare = ms([&] {
        rows += readAll(
            conn,
            QStringLiteral("SELECT o.cPsn_Num, CAST(o.dDateTime AS varchar(19)) FROM %1 w JOIN "
                           "hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num WHERE o.dDateTime >= ? AND "
                           "o.dDateTime < ? AND o.iFlag <> 9 ORDER BY o.cPsn_Num, o.dDateTime")
                .arg(table),
            {procedures::bindInstant(procedures::instantOf(kFirst)),
             procedures::bindInstant(procedures::instantOf(kLast.addDays(1)))});
        rows += readAll(
            conn,
            QStringLiteral("SELECT d.cPsn_Num, d.dDutyDate, d.cDutyCode FROM %1 w JOIN hr_tm_DayResult d "
                           "ON d.cPsn_Num = w.cPsn_Num WHERE d.dDutyDate BETWEEN ? AND ?")
                .arg(table),
            {bindDate(kFirst), bindDate(kLast)});
    });
    const double load = ms([&] {
        if (index == daily::TabNoCard)
            w.GetNoCardData(kFirst, kLast);
        else
            w.GetUnWangtedCardData(kFirst, kLast);
    });
    host::PagedQuery& p = w.pagesOf(index);
    std::printf(
        "  %s: Show %.1f ms, the list's load alone %.1f ms for %d rows; bare read of %d swipes and day rows "
        "%.1f ms; ratio %.2f\n",
        name, show, load, p.recordCount(), rows, bare, load / std::max(bare, 0.001));
    auto measure = [&](const char* what, const std::function<void()>& command) {
        const double t = ms(command);
        const int page = p.currentPage();
        const double read = ms([&] { conn.query(p.pageSql(page), p.pageParams()); });
        std::printf("    %-6s page %5d: %7.1f ms, bare page read %7.1f ms\n", what, page, t, read);
    };
    measure("Last", [&] { w.ShowLastPage(); });
    measure("First", [&] { w.ShowFirstPage(); });
    measure("Next", [&] { w.ShowNextPage(); });
}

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

    DemoLogin session(conn, demo.accountId, QDate(2026, 3, 15));

    resetPeak();
    {
        daily::tbmDayResultCompute w;
        w.resize(1280, 800);
        w.show();
        w.personPanel()->chooseMode(host::PersonMode::All);
        w.personPanel()->cmdSelAll->click();
        tab(conn, w, daily::TabNoCard, "未刷卡");
        tab(conn, w, daily::TabUnwantedCard, "多余刷卡");
        std::printf("  peak memory %ld MB\n\n", peakKb() / 1024);
        int cancel = 0, mode = 0;
        w.ExitForm(cancel, mode);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-day-exceptions", run);
}
