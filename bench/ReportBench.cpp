// Times the monthly attendance report and the consecutive-absence query on the demo company:
// the report for every attendance person (person table, count and page 1; the last page) in a
// real grid at the page size of 30, the absence query (3 days at 8 hours) over the quarter of day
// results and the overtime summary (at least an hour) over the quarter, each against the bare read
// of the same rows in the same run.
//
//   korva-bench-reports [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB; a
// scratch database is made and dropped).
#include "BenchSupport.h"
#include "DemoSession.h"
#include "host/LibraryState.h"
#include "host/PagedGrid.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/DemoReports.h"
#include "platform/services/clsLogin.h"
#include "procedures/ComputeScope.h"
#include "procedures/OverTimeCompute.h"
#include "reports/QueryRules.h"
#include "reports/ReportRules.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <cstdio>
#include <optional>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

constexpr int kYear = 2026;
const QString kMonth = QStringLiteral("11");
const QDate kFirst(kYear, 10, 1), kLast(kYear, 12, 31);

void line(const char* what, double ms, int rows, double bareMs) {
    std::printf("  %-30s %8.1f ms, bare read of its %d rows %8.1f ms, ratio %.2f\n", what, ms, rows, bareMs,
                ms / std::max(bareMs, 0.001));
}

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons\n", qPrintable(label), persons);
    std::fflush(stdout);
    QString error;
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kYear;
    // A scheduled December: its overtime for the summary (its days keep their own absence).
    demo.scheduleMonth = 12;
    fillDemo(conn, demo);
    // December's overtime computed from its swipes, as a clerk's Count leaves it: the summary
    // lists hours, not the registered rows' zeros.
    if (!addDemoSwipes(conn, demo, demo.scheduleMonth, &error) ||
        !procedures::hr_sp_tm_ComputeOverTime(
            conn, procedures::ComputeScope::everyone(QDate(kYear, 12, 1), QDate(kYear, 12, 31)), &error))
        throw DbError(QStringLiteral("December's overtime: ") + error);
    if (!addDemoReportRows(conn, demo, kMonth.toInt(), &error))
        throw DbError(QStringLiteral("month rows: ") + error);
    {
        TransactionGuard tx(conn);
        addDemoAbsence(conn, demo, kFirst, kLast);
        if (!tx.commit())
            throw DbError(QStringLiteral("the quarter of day results cannot be written"));
    }
    vacuumAnalyze(conn);

    DemoLogin session(conn, demo.accountId, QDate(kYear, 11, 15));

    // Every attendance person, as the report's root node chooses them (no department rights).
    host::PersonSelection persons_(conn, host::tbmMonthDataStatPersons(), [](const QString&) {
        return host::SqlCondition{QStringLiteral("1=1"), {}};
    });
    DravikGrid grid;
    grid.setObjectName(QStringLiteral("SGrdMonthStat"));
    grid.resize(1200, 800);
    host::PagedGrid g(conn, grid, QStringLiteral("TM0403"));
    g.pages().setPageSize(30);
    g.setFormatter(&reports::ReportCellText);

    host::PageQuery q;
    const double first = bestMs([&] {
        persons_.listRoot();
        if (!persons_.writeDirect(host::PersonMode::Department).isEmpty())
            throw DbError(QStringLiteral("the person table cannot be written"));
        if (!g.setupColumns(QStringLiteral("hr_tm_monthresult"), QStringLiteral("hr_tm_monthstat")))
            throw DbError(QStringLiteral("no column set of hr_tm_monthresult"));
        q = reports::MonthReportQuery(g.selectList(), g.fromClause(), g.orderList(), persons_.personTable(),
                                      QString::number(kYear), kMonth);
        if (!g.show(q, 1))
            throw DbError(QStringLiteral("the report query failed"));
    });
    {
        QElapsedTimer t;
        t.start();
        persons_.listRoot();
        persons_.writeDirect(host::PersonMode::Department);
        const double write = t.nsecsElapsed() / 1e6;
        t.restart();
        g.setupColumns(QStringLiteral("hr_tm_monthresult"), QStringLiteral("hr_tm_monthstat"));
        const double columns = t.nsecsElapsed() / 1e6;
        t.restart();
        g.show(q, 1);
        std::printf("  steps: person table %.1f ms, column set %.1f ms, count and page 1 %.1f ms\n", write,
                    columns, t.nsecsElapsed() / 1e6);
    }
    const int rows = g.pages().recordCount();
    const int last = g.pages().pageCount();
    std::printf("  %d month rows, %d columns, %d pages of 30\n", rows, g.items().Count(), last);
    Recordset bare;
    const QString plain = QStringLiteral("select ") + q.selectList + QStringLiteral(" from ") + q.fromClause +
                          QStringLiteral(" where ") + q.where + QStringLiteral(" order by ") + q.orderList;
    double bareMs = bestMs([&] { bare = conn.query(plain + QStringLiteral(" limit 30"), q.params); });
    line("report page 1 (all steps)", first, bare.RecordCount(), bareMs);
    bareMs = bestMs([&] { bare = conn.query(g.pages().pageSql(last), g.pages().pageParams()); });
    line("report last page", bestMs([&] { g.showPage(last); }), bare.RecordCount(), bareMs);
    bareMs = bestMs([&] { bare = conn.query(plain, q.params); });
    std::printf("  %-30s %8.1f ms for %d rows\n", "bare read of every row", bareMs, bare.RecordCount());

    reports::QueryResult absent;
    const double absence = bestMs([&] {
        absent = reports::QueryAbsence(conn, persons_.personTable(), kFirst, kLast, 3, 8);
        if (!absent.ok)
            throw DbError(QStringLiteral("the absence query failed"));
    });
    // The rows the query reads: the day results reaching the threshold, with their names, straight
    // from the driver (no QVariant a value, every value touched; on PostgreSQL through a cursor).
    int bareRows = 0;
    bareMs = bestMs([&] {
        bareRows = 0;
        qint64 bytes = 0;
        std::optional<TransactionGuard> tx;
        procedures::beginWholeRead(conn, tx);
        procedures::forEachRowValues(conn,
            QStringLiteral("select d.cDepName, p.cPsn_Name, r.cPsn_Num, r.dDutyDate, r.nAbsentHour "
                           "from hr_tm_DayResult r join %1 w on w.cPsn_Num = r.cPsn_Num "
                           "join hr_hi_person p on p.cPsn_Num = r.cPsn_Num "
                           "join Department d on d.cDepCode = r.cDepCode "
                           "where r.dDutyDate between ? and ? and r.nAbsentHour >= ? "
                           "order by r.cPsn_Num, r.dDutyDate")
                .arg(persons_.personTable()),
            {bindDate(kFirst), bindDate(kLast), 8.0}, [&](const procedures::RowValues& r) {
                for (int c = 0; c < 5; ++c)
                    bytes += r.isNull(c) ? 0 : static_cast<qint64>(r.text(c).size());
                ++bareRows;
            });
        if (tx)
            tx->commit();
        static volatile qint64 sink;
        sink = bytes;
    });
    if (absent.rows.empty())
        throw DbError(QStringLiteral("the absence query listed nobody"));
    std::printf("  absence query: %zu rows listed\n", absent.rows.size());
    line("absence query over the quarter", absence, bareRows, bareMs);

    reports::QueryResult overtime;
    const double summary = bestMs([&] {
        overtime = reports::QueryOverTimeSum(conn, persons_.personTable(), kFirst, kLast, 1);
        if (!overtime.ok)
            throw DbError(QStringLiteral("the overtime summary failed"));
    });
    bareMs = bestMs([&] {
        bare = conn.query(QStringLiteral("select o.cPsn_Num, o.nOverTimeHours from hr_tm_OverTimeResult o "
                                         "join %1 w on w.cPsn_Num = o.cPsn_Num where o.dJbDate between ? and ?")
                              .arg(persons_.personTable()),
                          {bindDate(kFirst), bindDate(kLast)});
    });
    // The persons the summary must list, from the bare rows: their hours reaching the threshold.
    QHash<QString, double> hours;
    for (const QVariantList& r : bare.rows())
        hours[r[0].toString()] += r[1].toDouble();
    int expected = 0;
    for (const double h : hours)
        expected += h >= 1 - 1e-9 ? 1 : 0;
    expected = std::min(expected, reports::MaxQueryGridRows - 1);
    if (overtime.rows.empty() || static_cast<int>(overtime.rows.size()) != expected)
        throw DbError(QStringLiteral("the overtime summary listed %1 persons, %2 reach an hour")
                          .arg(overtime.rows.size())
                          .arg(expected));
    std::printf("  overtime summary: %zu persons listed (checked: as many reach an hour in the bare rows)\n",
                overtime.rows.size());
    line("overtime summary, the quarter", summary, bare.RecordCount(), bareMs);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-reports", run);
}
