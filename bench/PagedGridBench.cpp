// Times the paged result grid on the demo company's month of day results: the operator's column
// set of the day result table over a person work table of every person, shown at page size 1,000
// in a real grid; Show (the keys ordered, the count and the first page), then the first page, page
// 100 and the last page, each against the bare read of the same page's rows and the read that sorts
// the list for it, the worst page, and the peak memory while paging.
//
//   korva-bench-paged-grid [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// KORVA_PLAN=1 prints the sorting statement of page 100 and the database's plan of it.
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "PageTiming.h"
#include "DemoSession.h"
#include "host/LibraryState.h"
#include "host/PagedGrid.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/clsLogin.h"
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

constexpr int kPageSize = 1000;
const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kFirst.year();
    demo.scheduleMonth = kFirst.month();
    fillDemo(conn, demo);
    vacuumAnalyze(conn);

    // The session the column set is read under.
    DemoLogin session(conn, demo.accountId, kFirst);

    const QString work = conn.uniqueTempName(QStringLiteral("HR_TM_"));
    conn.exec(conn.dialect().createTempTable(work, QStringLiteral("cPsn_Num varchar(20)")));
    conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) SELECT cPsn_Num FROM hr_hi_person WHERE bTakeTm = 1")
                  .arg(work));

    DravikGrid grid;
    grid.setObjectName(QStringLiteral("SGrdStartResult"));
    grid.resize(1200, 800);
    host::PagedGrid g(conn, grid, QStringLiteral("TM020401"));
    g.pages().setPageSize(kPageSize);
    if (!g.setupColumns(QStringLiteral("hr_tm_dayresult")))
        throw DbError(QStringLiteral("no column set of hr_tm_dayresult"));

    // The day list's statement: the column set over the person work table and the month.
    host::PageQuery q;
    q.selectList = g.selectList();
    q.selectList.replace(QStringLiteral("hr_tm_dayresult.cPsn_Name"),
                         QStringLiteral("hr_hi_person.cpsn_name"));
    // The joins in the FROM part: a page reads its rows by key without the filter.
    q.fromClause = g.fromClause() + QStringLiteral(" join hr_hi_person on hr_hi_person.cPsn_Num = hr_tm_dayresult.cPsn_Num"
                                                   " join %1 on %1.cPsn_Num = hr_tm_dayresult.cPsn_Num")
                                        .arg(work);
    q.where = QStringLiteral("hr_tm_dayresult.dDutyDate between ? and ?");
    q.params = {bindDate(kFirst), bindDate(kLast)};
    q.keyColumn = QStringLiteral("hr_tm_dayresult.pk_hr_tm_DayResult");
    q.orderList = g.orderList();
    if (!q.orderList.contains(QStringLiteral("hr_tm_dayresult.dDutyDate")))
        q.orderList += QStringLiteral(",hr_tm_dayresult.dDutyDate");

    g.pages().setQuery(q);
    if (qEnvironmentVariableIsSet("KORVA_PLAN")) {
        std::printf("%s\n", qPrintable(g.pages().sortingPageSql(100)));
        const Recordset plan = conn.query(
            (conn.isPostgres() ? QStringLiteral("EXPLAIN ANALYZE ") : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                g.pages().sortingPageSql(100),
            g.pages().sortingPageParams());
        for (int i = 0; i < plan.RecordCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < plan.FieldCount(); ++c)
                cells << plan.at(i, c).toString();
            std::printf("  %s\n", qPrintable(cells.join(" | ")));
        }
    }
    resetPeak();
    const long before = peakKb();
    PageTiming timing(conn);
    timing.show("day results", g.pages(), [&] {
        if (!g.show(q, 1))
            throw DbError(QStringLiteral("the list query failed"));
    });
    const int last = g.pages().pageCount();
    std::printf("  %d rows, %d columns, %d pages of %d\n", g.pages().recordCount(), g.items().Count(), last,
                kPageSize);
    const double count = bestMs([&] { g.pages().refresh(); });
    std::printf("  %-22s %8.1f ms\n", "count (keys ordered)", count);
    const int middle = std::min(100, last);
    timing.page("day results", "first", g.pages(), [&] { g.showPage(1); });
    timing.page("day results", "page 100", g.pages(), [&] { g.showPage(middle); });
    timing.page("day results", "last", g.pages(), [&] { g.showPage(last); });
    timing.printWorst();
    std::printf("  peak memory %ld MB (before paging %ld MB)\n\n", peakKb() / 1024, before / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-paged-grid", run);
}
