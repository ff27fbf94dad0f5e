// Times the person panel on the demo company: the root listed, everyone selected and written to
// the work table, against reading the same persons and writing as many rows through the
// batching writer bare in the same run; and 反选 over the whole list.
//
//   korva-bench-persons [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "host/CommonChecks.h"
#include "host/PersonSelection.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DemoAccount.h"
#include <QCoreApplication>
#include <QElapsedTimer>

using namespace korva;
using namespace korva::bench;
using korva::platform::BatchWriter;
using korva::platform::Connection;

namespace {

// Divides the nanosecond reading as a double, so a step that takes less than a millisecond still
// shows its fraction: 250000 ns gives 0.25.
double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Fills the demo company, takes three rounds of the bare run and the panel run, then times one
// inversion. Any failure leaves as a DbError.
void run(Connection& conn, const QString& label, int persons) {
    platform::DemoOptions demo;
    demo.persons = persons;
    QString error;
    if (!platform::fillDemoAccount(conn, demo, &error))
        throw platform::DbError(QStringLiteral("demo company: ") + error);

    // Both runs start from a warm page cache.
    conn.query(QStringLiteral(
        "SELECT COUNT(*) FROM hr_hi_person JOIN Department d ON d.cDepCode = hr_hi_person.cDept_num"));

    // Bare: the persons read and as many rows written through the batching writer.
    const QString bare = host::CreateTempWorkTable(
        conn,
        QStringLiteral(
            "iOrder integer, cPsn_Num varchar(30), cPsn_Name varchar(40), vCardNo varchar(30), "
            "cDepCode varchar(30), cDepName varchar(60), cDutyClass varchar(30), rtbmRule varchar(30)"));
    // The clock covers the read as well as the write and stops after the commit, because the panel
    // run it is compared with also both reads and writes.
    auto bareRun = [&] {
        QElapsedTimer t;
        t.start();
        const auto rs = conn.query(
            QStringLiteral("SELECT hr_hi_person.cPsn_Num, hr_hi_person.cPsn_Name, hr_hi_person.vCardNo, "
                           "hr_hi_person.cDept_num, "
                           "d.cDepName, hr_hi_person.cDutyClass, hr_hi_person.rtbmRule FROM hr_hi_person "
                           "JOIN Department d ON d.cDepCode = hr_hi_person.cDept_num "
                           "WHERE hr_hi_person.rCheckInFlag = 1 AND hr_hi_person.bTakeTm = 1 ORDER BY "
                           "hr_hi_person.cDept_num, "
                           "hr_hi_person.cPsn_Num"));
        platform::TransactionGuard tx(conn);
        // The work table is made once, before the rounds, so each round empties it first.
        // Otherwise the second round would add its rows to those of the first.
        conn.exec(QStringLiteral("DELETE FROM ") + bare);
        BatchWriter w(
            conn, bare,
            {"iOrder", "cPsn_Num", "cPsn_Name", "vCardNo", "cDepCode", "cDepName", "cDutyClass", "rtbmRule"});
        // Raised before it is used, so the first row gets iOrder 1. The seven values after it
        // follow the order of the select list, which has to match the writer's column list.
        int order = 0;
        for (const QVariantList& row : rs.rows())
            w.add({++order, row.value(0), row.value(1), row.value(2), row.value(3), row.value(4),
                   row.value(5), row.value(6)});
        // Comes before the commit, so that rows the writer still holds go into the same
        // transaction.
        w.finish();
        tx.commit();
        return ms(t);
    };

    // The condition 1=1 holds for every row, so no person is filtered out. One panel serves all
    // rounds and the inversion after them.
    host::PersonSelection panel(conn, host::tbmTeamManagePersons(), [](const QString&) {
        return host::SqlCondition{QStringLiteral("1=1 "), {}};
    });
    // Both take the messages the panel returns, and an empty one means success.
    QString listed, written;
    double listMs = 0;
    // One clock runs through the whole round, so listMs is a part of the returned total and not a
    // separate figure. If listing and selecting end at 120 ms and the round returns 200, the write
    // took 80.
    auto panelRun = [&] {
        QElapsedTimer t;
        t.start();
        listed = panel.listRoot();
        panel.selectAll();
        listMs = ms(t);
        written = panel.writeSelectedPersons();
        return ms(t);
    };
    // Best of three each, taken in turns: the machine's other work spreads over both.
    double bareMs = 1e12, panelMs = 1e12, bestListMs = 0;
    for (int round = 0; round < 3; ++round) {
        bareMs = std::min(bareMs, bareRun());
        const double p = panelRun();
        // listMs is overwritten in each round, so the value belonging to the fastest round is kept
        // beside its total. With totals of 300, 250 and 270 and listings of 100, 90 and 80, the
        // report shows 250 and 90.
        if (p < panelMs) {
            panelMs = p;
            bestListMs = listMs;
        }
    }
    listMs = bestListMs;

    // Read before the inversion, which changes the selection.
    const int selected = panel.selectedCount();
    QElapsedTimer t;
    t.start();
    panel.invert();
    const double invertMs = ms(t);

    const bool ok = listed.isEmpty() && written.isEmpty();
    const double limit = conn.isPostgres() ? 2000 : 1000;
    std::printf("%s: %d persons listed, %d selected%s\n", qPrintable(label), panel.count(), selected,
                ok ? "" : qPrintable(QStringLiteral(" (failed: %1%2)").arg(listed, written)));
    std::printf("  read + bare write (best of 3):        %8.1f ms\n", bareMs);
    // Both limits must hold. With a bare run of 300 ms on SQLite, 550 ms is ok, while 650 ms is
    // OVER although it is below 1000. The 0.001 only keeps the printed ratio from dividing by
    // zero. OVER is printed and does not fail the run.
    std::printf(
        "  root, select all, write (best of 3):  %8.1f ms  (%.2fx the bare run; asked: 2x and %.0f ms)  %s\n",
        panelMs, panelMs / std::max(0.001, bareMs), limit,
        panelMs <= 2 * bareMs && panelMs < limit ? "ok" : "OVER");
    std::printf("    of which listed:                    %8.1f ms\n", listMs);
    std::printf("  反选 over the list:                    %8.2f ms  (asked: 100 ms)  %s\n", invertMs,
                invertMs < 100 ? "ok" : "OVER");
    std::fflush(stdout);
    // Thrown after the figures are printed and flushed, so they can still be read when the run
    // fails.
    if (!ok)
        throw platform::DbError(QStringLiteral("the persons were not listed or written: ") + listed + written);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int persons = int(countArg(args, "--persons", 20000));
    return onBothDatabases(args, "korva-bench-persons",
                           [&](Connection& conn, const QString& label) { run(conn, label, persons); });
}
