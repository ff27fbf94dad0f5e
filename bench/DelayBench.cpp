// Times the late-departure list of the daily result workbench on the demo company's month
// (page 1 drawn: the set-based reads and the first page of the rows kept) against reading the
// range's day rows and swipes bare in the same run; and the save of 150 corrected day rows.
//
//   korva-bench-delay [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "DemoSession.h"
#include "daily/DayCorrection.h"
#include "daily/DelayCards.h"
#include "daily/SurplusOvertime.h"
#include "host/LibraryState.h"
#include "host/PagedQuery.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/DemoDelay.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

// Both ends are inclusive. The demo company is filled for the year and month of kFirst, so moving
// to another month means changing both dates here and the login date in run.
const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    QString error;
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kFirst.year();
    demo.scheduleMonth = kFirst.month();
    // The fills run left to right and stop at the first one that fails, so error holds that one's
    // reason.
    if (!fillDemoAccount(conn, demo, &error) || !addDemoSwipes(conn, demo, kFirst.month(), &error) ||
        !addDemoLateDepartures(conn, demo, &error))
        throw DbError(QStringLiteral("demo company: ") + error);
    vacuumAnalyze(conn);
    const DemoLogin login(conn, demo.accountId, QDate(2026, 3, 15));

    QStringList codes;
    const Recordset people = conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_hi_person"));
    for (const QVariantList& r : people.rows())
        codes << r[0].toString();
    // All persons are picked. The bare reads join the returned table as w and the list loads from
    // the same table, so both sides cover the same people.
    const QString table = daily::SavePickedPersons(conn, codes);
    // The bare cost: the list's own reads of its day rows and of the range's swipes, straight from
    // the driver in one read transaction (a cursor on PostgreSQL), each value touched, nothing kept;
    // the swipes the cheapest of a row each, one text per person and (PostgreSQL) one binary array
    // of times per person.
    qint64 bytes = 0;
    // Each timed run opens its own transaction. A cursor_tuple_fraction of 1 tells PostgreSQL's
    // planner that the whole result will be fetched, where its default favours plans that return
    // the first rows early. SET LOCAL ends with the transaction, so the list timed later keeps the
    // normal setting.
    auto read = [&](const QString& sql, const QVariantList& params, bool binary = false) {
        return bestMs([&] {
            TransactionGuard tx(conn);
            if (conn.isPostgres())
                conn.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
            auto touch = [&](const procedures::RowValues& r) {
                bytes += static_cast<qint64>(r.text(0).size() + r.text(1).size());
            };
            if (binary)
                procedures::forEachBinaryRow(conn, sql, params, touch);
            else
                procedures::forEachRowValues(conn, sql, params, touch);
            tx.commit();
        });
    };
    // SQLite keeps the written order of a CROSS JOIN, so it walks the picked persons and looks up
    // the day rows of each; the condition tying the two tables stands in the WHERE. Day rows whose
    // duty type does not have bOverTime = 1 are left out.
    const double dayRows = read(
        QStringLiteral("SELECT d.cPsn_Num, COALESCE(d.cPsn_Name, p.cPsn_Name), dep.cDepName, d.cDutyCode, "
                       "CAST(d.dDutyDate AS varchar(10)) FROM %1 w CROSS JOIN hr_tm_DayResult d "
                       "JOIN hr_hi_person p ON p.cPsn_Num = d.cPsn_Num "
                       "JOIN department dep ON dep.cDepCode = p.cDept_num "
                       "JOIN hr_tm_DutyBasic b ON b.cDutyCode = d.cDutyCode "
                       "WHERE d.cPsn_Num = w.cPsn_Num AND b.bOverTime = 1 AND d.dDutyDate BETWEEN ? AND ?")
            .arg(table),
        {bindDate(kFirst), bindDate(kLast)});
    // The queries compare with < against the upper bound, which is built from 2 April, so swipes
    // made on 1 April, the day after the last duty day, are read as well.
    const QVariantList swipeRange{procedures::bindInstant(procedures::instantOf(kFirst)),
                                  procedures::bindInstant(procedures::instantOf(kLast.addDays(2)))};
    // 19 characters hold a time down to the second, as in 2026-03-01 08:21:00.
    const QString time = conn.isPostgres() ? QStringLiteral("CAST(o.dDateTime AS varchar(19))")
                                           : QStringLiteral("o.dDateTime");
    const double each = read(
        QStringLiteral("SELECT o.cPsn_Num, %2 FROM %1 w JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num "
                       "WHERE o.dDateTime >= ? AND o.dDateTime < ? AND o.iFlag NOT IN (8, 9)")
            .arg(table, time),
        swipeRange);
    // The inner arg puts the time expression into the aggregate first; the outer one then fills in
    // the table and the finished aggregate together. The result is one row per person.
    const double joined = read(
        QStringLiteral("SELECT o.cPsn_Num, %2 FROM %1 w JOIN hr_tm_OriCardData o ON o.cPsn_Num = w.cPsn_Num "
                       "WHERE o.dDateTime >= ? AND o.dDateTime < ? AND o.iFlag NOT IN (8, 9) GROUP BY o.cPsn_Num")
            .arg(table, (conn.isPostgres() ? QStringLiteral("string_agg(%1, ',')")
                                           : QStringLiteral("group_concat(%1, ',')"))
                            .arg(time)),
        swipeRange);
    // On SQLite the joined figure is reused, so no read is repeated and the minimum below stays
    // the same.
    const double arrays =
        conn.isPostgres()
            ? read(QStringLiteral("SELECT o.cPsn_Num, array_agg(o.dDateTime) FROM %1 w JOIN hr_tm_OriCardData o "
                                  "ON o.cPsn_Num = w.cPsn_Num WHERE o.dDateTime >= ? AND o.dDateTime < ? "
                                  "AND o.iFlag NOT IN (8, 9) GROUP BY o.cPsn_Num")
                       .arg(table),
                   swipeRange, true)
            : joined;
    // Day rows of 100 ms and swipe reads of 80, 50 and 40 ms give 140 ms. bytes adds up sizes and
    // is not negative, so the last term is 0; it makes the result depend on the values read.
    const double bare = dayRows + std::min({each, joined, arrays}) + (bytes < 0 ? 1 : 0);
    daily::DelayCardList delays;
    host::PagedQuery pages(conn);
    int rows = 0;
    // Each run loads the list anew, hands its row count and a page callback to the pager, and then
    // reads page 1 through that callback. The callback refers to delays, which therefore has to
    // outlive its use by pages.
    const FirstAndBest shown = firstAndBestMs([&] {
        rows = delays.load(conn, table, kFirst, kLast);
        pages.keep(rows, [&](int offset, int count) { return delays.page(offset, count); });
        pages.readPage(1);
    });
    const double list = shown.best;
    std::printf("  late departures: page 1 of %d rows %.1f ms (the first %.1f ms), bare reads %.1f ms (day rows "
                "%.1f, swipes a row each %.1f, a text per person %.1f, an array per person %.1f), ratio %.2f\n",
                rows, list, shown.first, bare, dayRows, each, joined, arrays, list / std::max(bare, 0.001));

    // 150 corrected day rows.
    const Recordset days = conn.query(QStringLiteral(
        "SELECT cPsn_Num, dDutyDate FROM hr_tm_DayResult ORDER BY cPsn_Num, dDutyDate LIMIT 150"));
    std::vector<daily::DayEditRow> edits;
    // The three values stand in the order of fields below: nAbsentHour, iAbsentTimes,
    // vChangeResonse. Changing one list means changing the other.
    for (const QVariantList& r : days.rows())
        edits.push_back({r[0].toString(), dateFromDb(r[1]), {"1.5", "1", "bench"}});
    const std::vector<daily::DayEditField> fields{
        {"nAbsentHour", 4}, {"iAbsentTimes", 3}, {"vChangeResonse", 1}};
    daily::CorrectionSave saved;
    // Every run saves the same edits, and saved keeps the outcome of the last run.
    const double save = bestMs([&] { saved = daily::SaveDayResults(conn, fields, edits); });
    std::printf("  save of %d corrected day rows %.1f ms (%s)\n\n", static_cast<int>(edits.size()), save,
                saved.ok ? "ok" : qPrintable(saved.reason));
    std::fflush(stdout);
    // Checked after printing, so the figures are still shown when the run fails. An empty list
    // counts as a failure because its time would say nothing about the work.
    if (rows == 0 || !saved.ok)
        throw DbError(QStringLiteral("no late departure listed, or the day rows not saved: ") + saved.reason);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-delay", run);
}
