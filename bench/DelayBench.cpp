// Times the late-departure list of the daily result workbench on the demo company's month
// (page 1 drawn: the set-based reads, the work table and the first page) against reading the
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
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    QString error;
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kFirst.year();
    demo.scheduleMonth = kFirst.month();
    if (!fillDemoAccount(conn, demo, &error) || !addDemoSwipes(conn, demo, kFirst.month(), &error) ||
        !addDemoLateDepartures(conn, demo, &error))
        throw DbError(QStringLiteral("demo company: ") + error);
    vacuumAnalyze(conn);
    const DemoLogin login(conn, demo.accountId, QDate(2026, 3, 15));

    QStringList codes;
    const Recordset people = conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_hi_person"));
    for (const QVariantList& r : people.rows())
        codes << r[0].toString();
    const QString table = daily::SavePickedPersons(conn, codes);
    const QVariantList range{bindDate(kFirst), bindDate(kLast)};
    const double bare = bestMs([&] {
        conn.query(
            QStringLiteral("SELECT d.cPsn_Num, d.cPsn_Name, d.cDutyCode, d.dDutyDate FROM hr_tm_DayResult d "
                           "JOIN %1 w ON w.cPsn_Num = d.cPsn_Num WHERE d.dDutyDate BETWEEN ? AND ?")
                .arg(table),
            range);
        conn.query(
            QStringLiteral("SELECT o.cPsn_Num, o.dDateTime, o.vCardNo FROM hr_tm_OriCardData o JOIN %1 w ON "
                           "w.cPsn_Num = o.cPsn_Num WHERE o.dDateTime BETWEEN ? AND ?")
                .arg(table),
            {bindDateTime(QDateTime(kFirst, QTime(0, 0))),
             bindDateTime(QDateTime(kLast.addDays(2), QTime(0, 0)))});
    });
    daily::DelayCardTable delays(conn);
    host::PagedQuery pages(conn);
    int rows = 0;
    const double list = bestMs([&] {
        rows = delays.load(table, kFirst, kLast);
        pages.setQuery(delays.query());
        pages.refresh();
        pages.readPage(1);
    });
    std::printf("  late departures: page 1 of %d rows %.1f ms, bare reads %.1f ms, ratio %.2f\n", rows, list,
                bare, list / std::max(bare, 0.001));

    // 150 corrected day rows.
    const Recordset days = conn.query(QStringLiteral(
        "SELECT cPsn_Num, dDutyDate FROM hr_tm_DayResult ORDER BY cPsn_Num, dDutyDate LIMIT 150"));
    std::vector<daily::DayEditRow> edits;
    for (const QVariantList& r : days.rows())
        edits.push_back({r[0].toString(), dateFromDb(r[1]), {"1.5", "1", "bench"}});
    const std::vector<daily::DayEditField> fields{
        {"nAbsentHour", 4}, {"iAbsentTimes", 3}, {"vChangeResonse", 1}};
    daily::CorrectionSave saved;
    const double save = bestMs([&] { saved = daily::SaveDayResults(conn, fields, edits); });
    std::printf("  save of %d corrected day rows %.1f ms (%s)\n\n", static_cast<int>(edits.size()), save,
                saved.ok ? "ok" : qPrintable(saved.reason));
    std::fflush(stdout);
    if (rows == 0 || !saved.ok)
        throw DbError(QStringLiteral("no late departure listed, or the day rows not saved: ") + saved.reason);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-delay", run);
}
