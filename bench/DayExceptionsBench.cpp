// Times tabs 2 ("未刷卡") and 3 ("多余刷卡") of the daily result workbench on the demo company's
// month with its swipes: Show until page 1 is drawn, the list's load against the cheapest read of
// the range's swipes and day rows of the same persons, then the page commands (against the bare
// read of that page where a page has a statement of its own).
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
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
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

// The rows a list has to look at, read the cheapest way there is: straight from the driver, no
// QVariant a value, each value touched, in one read transaction (on PostgreSQL a cursor). The
// swipes both a row each and one text per person; the cheaper of the two counts.
struct BareRead {
    int rows = 0;
    double ms = 0, days = 0, each = 0, joined = 0;
};
BareRead bareRead(Connection& conn, const QString& personTable, int tab) {
    const bool noCard = tab == daily::TabNoCard;
    const QVariantList swipeRange{procedures::bindInstant(procedures::instantOf(kFirst)),
                                  procedures::bindInstant(procedures::instantOf(kLast.addDays(1)))};
    qint64 bytes = 0;
    int rows = 0;
    auto read = [&](const QString& sql, const QVariantList& params) {
        procedures::forEachRowValues(conn, sql, params, [&](const procedures::RowValues& r) {
            bytes += static_cast<qint64>(r.text(0).size() + r.text(1).size());
            ++rows;
        });
    };
    auto timed = [&](const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        {
            TransactionGuard tx(conn);
            // As the list reads them: planned for all rows, not for a cursor's first ones.
            if (conn.isPostgres())
                conn.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
            f();
            tx.commit();
        }
        return t.nsecsElapsed() / 1e6;
    };
    const QString cast = conn.isPostgres() ? QStringLiteral("CAST(o.dDateTime AS varchar(19))")
                                           : QStringLiteral("o.dDateTime");
    const double days = timed([&] {
        read(QStringLiteral("SELECT d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)), d.cDutyCode FROM %1 w "
                            "CROSS JOIN hr_tm_DayResult d WHERE d.cPsn_Num = w.cPsn_Num AND d.dDutyDate BETWEEN ? AND ?%2")
                 .arg(personTable,
                      noCard ? QStringLiteral(" AND d.cDutyCode <> '_A' AND COALESCE(d.nWorkHours1, 0) <= 0 "
                                             "AND COALESCE(d.nLeavetime, 0) <= 0 AND COALESCE(d.nholidaytime, 0) <= 0 "
                                             "AND COALESCE(d.nerrandtime, 0) <= 0 "
                                             "AND COALESCE(d.nOvertimeToRestTime, 0) <= 0")
                             : QString()),
             {bindDate(noCard ? kFirst : kFirst.addDays(-2)), bindDate(noCard ? kLast : kLast.addDays(2))});
    });
    const int dayRows = rows;
    const double each = timed([&] {
        read(QStringLiteral("SELECT o.cPsn_Num, %2 FROM %1 w JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num "
                            "WHERE o.dDateTime >= ? AND o.dDateTime < ? AND o.iFlag <> 9")
                 .arg(personTable, cast),
             swipeRange);
    });
    const int swipeRows = rows - dayRows;
    const double joined = timed([&] {
        read(QStringLiteral("SELECT o.cPsn_Num, %2 FROM %1 w JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num "
                            "WHERE o.dDateTime >= ? AND o.dDateTime < ? AND o.iFlag <> 9 GROUP BY o.cPsn_Num")
                 .arg(personTable, (conn.isPostgres() ? QStringLiteral("string_agg(%1, ',')")
                                                      : QStringLiteral("group_concat(%1, ',')"))
                                       .arg(cast)),
             swipeRange);
    });
    return {dayRows + swipeRows, days + std::min(each, joined) + (bytes < 0 ? 1 : 0), days, each, joined};
}

void tab(Connection& conn, daily::tbmDayResultCompute& w, int index, const char* name) {
    w.TabsResult->setCurrentIndex(index);
    // What the switch left for the event loop runs before the clerk can click.
    QCoreApplication::processEvents();
    // The best of three, as the bare read, and the first (a clerk's first Show reads a colder cache).
    const FirstAndBest shown = firstAndBestMs([&] { w.CmdShow->click(); });
    const double show = shown.best;
    const QString table = w.strSelectedPersonTable;
    BareRead bare;
    for (int i = 0; i < 3; ++i) {
        const BareRead b = bareRead(conn, table, index);
        if (i == 0 || b.ms < bare.ms)
            bare = b;
    }
    const double load = bestMs([&] {
        if (index == daily::TabNoCard)
            w.GetNoCardData(kFirst, kLast);
        else
            w.GetUnWangtedCardData(kFirst, kLast);
    });
    host::PagedQuery& p = w.pagesOf(index);
    std::printf(
        "  %s: Show %.1f ms (the first %.1f ms), the list's load alone %.1f ms for %d rows; bare read of %d "
        "swipes and day rows %.1f ms (day rows %.1f, swipes a row each %.1f, a text per person %.1f); Show / bare "
        "%.2f, load / bare %.2f\n",
        name, show, shown.first, load, p.recordCount(), bare.rows, bare.ms, bare.days, bare.each, bare.joined,
        show / std::max(bare.ms, 0.001), load / std::max(bare.ms, 0.001));
    auto measure = [&](const char* what, const std::function<void()>& command) {
        const double t = ms(command);
        const int page = p.currentPage();
        if (p.isKept()) { // no statement of its own: the page comes from the rows read
            std::printf("    %-6s page %5d: %7.1f ms, from the rows kept\n", what, page, t);
            return;
        }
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
