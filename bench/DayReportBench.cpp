// Times the daily attendance report on the demo company with a scheduled month (a day row of
// every person on every day): the full refresh of the six tabs (person table, the day results'
// keys ordered and their page 1, the five other reads kept whole, page 1 of each in a real grid)
// against the bare reads of the six statements in the same run, then the page commands of the
// day results (page size 30 and 1,000) against the bare read of each page, and the worst page.
//
//   korva-bench-day-report [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "PageTiming.h"
#include "DemoSession.h"
#include "host/PagedGrid.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include "platform/data/RowReader.h"
#include "procedures/ComputeScope.h"
#include "reports/DayReportRules.h"
#include <QApplication>
#include <QElapsedTimer>
#include <array>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

constexpr int kYear = 2026;
constexpr int kMonth = 3;
const QDate kFirst(kYear, kMonth, 1), kLast(kYear, kMonth, 31);

double msSince(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Every value of every row touched, nothing kept, straight from the driver (no QVariant a value;
// on PostgreSQL through a cursor planned for all rows): what the database and the driver cost.
int bareRead(Connection& conn, const QString& sql, const QVariantList& params, int columns) {
    int rows = 0;
    qint64 bytes = 0;
    std::optional<TransactionGuard> tx;
    procedures::beginWholeRead(conn, tx);
    procedures::forEachRowValues(conn, sql, params, [&](const procedures::RowValues& r) {
        for (int c = 0; c < columns; ++c)
            bytes += r.isNull(c) ? 0 : static_cast<qint64>(r.text(c).size());
        ++rows;
    });
    if (tx)
        tx->commit();
    static volatile qint64 sink;
    sink = bytes;
    return rows;
}
int bareRead(Connection& conn, const reports::TabStatement& s) {
    const QString sql = s.limit > 0 ? s.sql + QStringLiteral(" limit %1").arg(s.limit) : s.sql;
    const int from = static_cast<int>(s.sql.indexOf(QStringLiteral(" from "), 0, Qt::CaseInsensitive));
    return bareRead(conn, sql, s.params, PageTiming::topLevelItems(s.sql.mid(7, from - 7)));
}

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kYear;
    demo.scheduleMonth = kMonth;
    fillDemo(conn, demo);
    vacuumAnalyze(conn);
    DemoLogin session(conn, demo.accountId, QDate(kYear, kMonth, 15));

    // Every attendance person, as the report's root node chooses them.
    host::PersonSelection chosen(conn, host::tbmDayDataStatPersons(), [](const QString&) {
        return host::SqlCondition{QStringLiteral("1=1"), {}};
    });
    std::array<DravikGrid, reports::DayTabCount> grids;
    std::vector<std::unique_ptr<host::PagedGrid>> lists;
    for (int t = 0; t < reports::DayTabCount; ++t) {
        grids[t].resize(1200, 800);
        lists.push_back(std::make_unique<host::PagedGrid>(conn, grids[t], reports::DayTabOf(t + 1).pageKey));
        lists.back()->pages().setPageSize(30);
    }
    lists[0]->setFormatter(&reports::DayCellText);
    std::array<reports::KeptList, reports::DayTabCount> kept;

    double readMs[reports::DayTabCount] = {};
    double personsMs = 0;
    QString w;
    reports::TabStatement day;
    // The whole refresh: the person table, the day-result layout and the six tabs kept with page 1.
    const auto refresh = [&]() {
        QElapsedTimer t;
        t.start();
        chosen.listRoot();
        if (!chosen.writeDirect(host::PersonMode::Department).isEmpty())
            throw DbError(QStringLiteral("the person table cannot be written"));
        personsMs = msSince(t);
        w = chosen.personTable();
        if (!lists[0]->setupColumns(QStringLiteral("hr_tm_dayresult"), QStringLiteral("hr_tm_daystat")))
            throw DbError(QStringLiteral("no column set of hr_tm_dayresult"));
        day = reports::DayWorkStatement(lists[0]->selectList(), lists[0]->fromClause(), lists[0]->orderList(),
                                        w, kFirst, kLast);
        const host::PageQuery dayPages = reports::DayWorkPageQuery(
            lists[0]->selectList(), lists[0]->fromClause(), lists[0]->orderList(), w, kFirst, kLast);
        auto timed = [&](int tab, const std::function<void()>& read) {
            QElapsedTimer r;
            r.start();
            read();
            reports::KeptList* list = &kept[tab - 1];
            lists[tab - 1]->showKept(
                list->count(), [list](int o, int n) { return list->page(o, n); }, 1);
            readMs[tab - 1] = msSince(r);
        };
        {
            // The day results are read a page at a time: ordered keys and page 1.
            QElapsedTimer r;
            r.start();
            if (!lists[0]->show(dayPages, 1))
                throw DbError(QStringLiteral("the day results cannot be shown"));
            readMs[0] = msSince(r);
        }
        timed(3, [&] { reports::ReadOverTime(conn, w, kFirst, kLast, kept[2]); });
        timed(5, [&] { reports::ReadVacation(conn, w, kFirst, kLast, kept[4]); });
        timed(4, [&] { reports::ReadErrand(conn, w, kFirst, kLast, kept[3]); });
        timed(2, [&] { reports::ReadLeave(conn, w, kFirst, kLast, kept[1]); });
        timed(6, [&] { reports::ReadOverTimeToRest(conn, w, kFirst, kLast, kept[5]); });
        return msSince(t);
    };
    const double firstMs = refresh(); // the database's pages come in: a clerk's first
    resetPeak();
    const long before = peakKb();
    const double refreshMs = refresh();
    const long peak = peakKb();

    // The same statements read bare (the overtime tab's two reads included).
    const reports::TabStatement overtime = reports::OverTimeStatement(w, kFirst, kLast);
    const reports::TabStatement statements[] = {day,
                                                reports::LeaveStatement(w, kFirst, kLast),
                                                overtime,
                                                reports::ErrandStatement(w, kFirst, kLast),
                                                reports::VacationStatement(w, kFirst, kLast),
                                                reports::OverTimeToRestStatement(w, kFirst, kLast)};
    double bareMs[reports::DayTabCount] = {};
    double bareTotal = 0;
    int rows[reports::DayTabCount] = {};
    // The paged day tab shows its count and page 1: read bare, the count and page 1 by the plain
    // statement (sorted and cut); every other tab keeps every row.
    for (int i = 0; i < reports::DayTabCount; ++i) {
        rows[i] = 0;
        bareMs[i] = i == 0 ? PageTiming(conn).bareShowMs(lists[0]->pages())
                           : bestMs([&] { rows[i] = bareRead(conn, statements[i]); }, 1);
        bareTotal += bareMs[i];
    }
    for (int i = 0; i < reports::DayTabCount; ++i) {
        const int shown = i == 0 ? lists[0]->pages().recordCount() : kept[i].count();
        if (i == 0)
            std::printf("  tab 1 %7d rows paged: count and page 1 %8.1f ms, bare count and page 1 %8.1f ms\n",
                        shown, readMs[i], bareMs[i]);
        else
            std::printf("  tab %d %7d rows kept (%d read bare): read and page 1 %8.1f ms, bare read of every row "
                        "%8.1f ms\n",
                        i + 1, shown, rows[i], readMs[i], bareMs[i]);
    }
    std::printf("  person table %.1f ms\n", personsMs);
    std::printf("  full refresh (first page of every tab) %.1f ms, bare reads %.1f ms (the person table left out "
                "of both: %.1f ms without it, ratio %.2f); peak memory %ld MB (%ld MB before)\n",
                refreshMs, bareTotal, refreshMs - personsMs, (refreshMs - personsMs) / std::max(bareTotal, 0.001),
                peak / 1024, before / 1024);

    PageTiming timing(conn);
    host::PagedGrid& g = *lists[0];
    std::printf("  the first refresh %.1f ms\n", firstMs);
    timing.noteShow("day results refresh (six tabs)", refreshMs, firstMs);
    timing.commands(
        "day results", g.pages(), [&](int size) { g.pages().setPageSize(size); },
        [&](const char* key) { g.pageCommand(QString::fromLatin1(key)); }, [&](int page) { g.showPage(page); });
    timing.printWorst();
    std::printf("  peak memory at the end %ld MB\n\n", peakKb() / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-day-report", run);
}
