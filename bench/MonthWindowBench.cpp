// Times the month results window's list on the demo company: Show for every person of a period
// (person work table, count and first page) against a bare SELECT of the period's rows in the
// same run, the page commands at page sizes 30 and 1,000 against the bare read of each page, the
// worst page, and approving and unapproving every month row of the period.
//
//   korva-bench-month-window [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set.
#include "BenchSupport.h"
#include "PageTiming.h"
#include "DemoSession.h"
#include "host/LibraryState.h"
#include "host/PagedGrid.h"
#include "host/PersonSelection.h"
#include "monthly/MonthApproval.h"
#include "monthly/MonthGridRules.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/clsLogin.h"
#include <QApplication>
#include <QElapsedTimer>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

void run(Connection& conn, const QString& label, int persons) {
    DemoOptions demo;
    demo.persons = persons;
    QString error;
    fillDemo(conn, demo);
    vacuumAnalyze(conn);
    DemoLogin session(conn, demo.accountId, QDate(demo.year, 3, 15));
    const QString year = QString::number(demo.year), month = QStringLiteral("3");
    // A month row of the period for every attendance person, as an aggregation leaves them.
    conn.exec(QStringLiteral("INSERT INTO hr_tm_MonthResult (cPsn_Num, cPsn_Name, vDepCode, cYear, cMonth, bcheck, "
                             "nWorkHours) SELECT cPsn_Num, cPsn_Name, cDept_num, ?, ?, 0, 176 FROM hr_hi_person "
                             "WHERE bTakeTm = 1"),
              {year, month});

    host::PersonSelection panel(conn, host::tbmMonthDataCollectPersons(), [](const QString&) {
        return host::SqlCondition{QStringLiteral("1=1 "), {}};
    });
    panel.listAll();
    panel.selectAll();

    DravikGrid grid;
    grid.resize(1200, 800);
    host::PagedGrid g(conn, grid, QStringLiteral("TM0401"));
    g.pages().setPageSize(30);
    if (!g.setupColumns(monthly::kMonthTable))
        throw DbError(QStringLiteral("no column set of hr_tm_monthresult"));

    QString written;
    auto show = [&] {
        written = panel.writeSelectedPersons();
        if (!g.show(monthly::MonthPageQuery(g.selectList(), g.fromClause(), g.orderList(),
                                            panel.personTable(), year, month),
                    1))
            throw DbError(QStringLiteral("the month list failed"));
    };
    // The same rows read bare: every month row of the period with the person's name.
    int bareRows = 0;
    auto bare = [&] {
        const Recordset rs = conn.query(
            QStringLiteral("SELECT hr_tm_MonthResult.*, hr_hi_person.cPsn_Name FROM hr_tm_MonthResult JOIN "
                           "hr_hi_person ON hr_hi_person.cPsn_Num = hr_tm_MonthResult.cPsn_Num "
                           "WHERE hr_tm_MonthResult.cYear = ? AND hr_tm_MonthResult.cMonth = ? "
                           "ORDER BY hr_tm_MonthResult.cPsn_Num"),
            {year, month});
        bareRows = rs.RecordCount();
    };
    double showMs = 1e18, bareMs = 1e18, firstMs = 0;
    for (int round = 0; round < 3; ++round) {
        const FirstAndBest shown = firstAndBestMs(show);
        firstMs = round == 0 ? shown.first : firstMs;
        showMs = std::min(showMs, shown.best);
        bareMs = std::min(bareMs, bestMs(bare));
    }
    const double limit = conn.isPostgres() ? 2000 : 1000;
    std::printf("%s: %d persons selected, %d month rows of %s-%s%s\n", qPrintable(label),
                panel.selectedCount(), g.pages().recordCount(), qPrintable(year), qPrintable(month),
                written.isEmpty() ? "" : qPrintable(QStringLiteral(" (write failed: %1)").arg(written)));
    std::printf("  Show (work table, count, page 1): %8.1f ms (the first %.1f ms)  bare SELECT of the %d rows "
                "%8.1f ms  (%.2fx; asked: 2x and %.0f ms)  %s\n",
                showMs, firstMs, bareRows, bareMs, showMs / std::max(0.001, bareMs), limit,
                showMs <= 2 * bareMs && showMs < limit ? "ok" : "OVER");

    PageTiming timing(conn);
    timing.noteShow("month rows Show", showMs, firstMs);
    timing.commands(
        "month rows", g.pages(), [&](int size) { g.pages().setPageSize(size); },
        [&](const char* key) { g.pageCommand(QString::fromLatin1(key)); }, [&](int page) { g.showPage(page); });
    timing.printWorst();

    std::vector<monthly::MonthRowKey> keys;
    const Recordset rows = conn.query(
        QStringLiteral(
            "SELECT cPsn_Num FROM hr_tm_MonthResult WHERE cYear = ? AND cMonth = ? ORDER BY cPsn_Num"),
        {year, month});
    for (int i = 0; i < rows.RecordCount() && i < 10000; ++i)
        keys.push_back({rows.at(i, 0).toString(), year, month});
    QString failed;
    const double approveMs = bestMs([&] { failed = monthly::SetMonthApproval(conn, keys, true); });
    const QString approveFailed = failed;
    std::printf("  approving %zu rows: %8.1f ms  (asked: 500 ms)  %s%s\n", keys.size(), approveMs,
                approveMs < 500 ? "ok" : "OVER",
                approveFailed.isEmpty() ? "" : qPrintable(" failed: " + approveFailed));
    const double unapproveMs = bestMs([&] { failed = monthly::SetMonthApproval(conn, keys, false); });
    std::printf("  unapproving %zu rows: %8.1f ms  (asked: 500 ms)  %s%s\n\n", keys.size(), unapproveMs,
                unapproveMs < 500 ? "ok" : "OVER", failed.isEmpty() ? "" : qPrintable(" failed: " + failed));
    std::fflush(stdout);
    if (!written.isEmpty() || bareRows == 0 || !approveFailed.isEmpty() || !failed.isEmpty())
        throw DbError(QStringLiteral("the month rows were not written, listed or approved: ") + written +
                      approveFailed + failed);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-month-window", run);
}
