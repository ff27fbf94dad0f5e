// Times the business rules on the demo company: the remaining-quota procedure for every person and
// vacation type against the bare cost of reading the callers' pairs, the quota and vacation rows
// and writing as many result rows through the batching writer (measured in the same run), and the
// overtime balances
// of every person; and a tab switch of the daily business workbench (person work table, list
// query, first page and its cell texts) against a bare SELECT of the same rows, and a page turn;
// and a vacation entered for 1,000 persons at once: durations from the schedule, the checks with
// the remaining quota, and the insert.
//
//   korva-bench-business [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "business/BusinessLists.h"
#include "business/BusinessRules.h"
#include "business/DealEntry.h"
#include "business/WOTEditRules.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/clsLogin.h"
#include "host/PagedQuery.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include "platform/data/clsDatabase.h"
#include "platform/data/DemoAccount.h"
#include "procedures/ComputeScope.h"
#include "procedures/VacRestCollect.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace korva;
using platform::Connection;
using platform::DbError;

namespace {

constexpr int kRuns = 3;
// The procedure and its bare cost, taken in turns: a call lasts a few tens of milliseconds, where
// a busy machine's pauses show; the best of more turns.
constexpr int kVacRestRuns = 7;

const QString kUseColumns = QStringLiteral("cPsn_num varchar(20), cYear varchar(4), cVacType varchar(2), "
                                           "nRestNow numeric(10,4)");

// The callers' step: every person with every vacation type, years and amounts empty.
void fillPairs(Connection& conn, const QString& table) {
    conn.exec(QStringLiteral("DELETE FROM %1").arg(table));
    conn.exec(
        QStringLiteral("INSERT INTO %1 (cPsn_num, cVacType) SELECT p.cPsn_Num, t.cCode FROM hr_hi_person p "
                       "CROSS JOIN hr_tm_VacType t")
            .arg(table));
}

// What the procedure cannot do without: reading the callers' pairs out of their table and emptying
// it, reading every quota and vacation row it looks at and writing `rows` result rows; each read
// the cheapest way there is (no QVariant a value where the driver can be reached).
double bareSeconds(Connection& conn, const QString& table, int rows) {
    QElapsedTimer t;
    t.start();
    platform::TransactionGuard tx(conn);
    qint64 pairBytes = 0;
    procedures::forEachRowValues(conn, QStringLiteral("SELECT cPsn_num, cVacType FROM %1").arg(table), {},
                                 [&](const procedures::RowValues& r) {
                                     pairBytes += static_cast<qint64>(r.text(0).size() + r.text(1).size());
                                 });
    conn.exec(QStringLiteral("DELETE FROM %1").arg(table));
    std::vector<QVariantList> quotas;
    procedures::forEachRowValues(
        conn,
        QStringLiteral("SELECT q.cPsn_Num, q.cYear, q.cVacType, q.nRested, CAST(q.dBeginDate AS varchar(10)), "
                       "CAST(q.dEndDate AS varchar(10)) FROM hr_tm_VacRate q"),
        {}, [&](const procedures::RowValues& r) {
            auto text = [&](int c) { return QString::fromUtf8(r.text(c).data(), static_cast<qsizetype>(r.text(c).size())); };
            quotas.push_back({text(0), text(1), text(2), r.real(3)});
        });
    double sum = 0;
    procedures::forEachRowValues(
        conn,
        QStringLiteral("SELECT v.cPsn_Num, v.cVacType, CAST(v.dBeginDate AS varchar(19)), v.nVacDays FROM hr_tm_Vac v"),
        {}, [&](const procedures::RowValues& r) { sum += r.real(3) + static_cast<double>(r.text(2).size()); });
    platform::BatchWriter w(conn, table,
                            {QStringLiteral("cPsn_num"), QStringLiteral("cYear"), QStringLiteral("cVacType"),
                             QStringLiteral("nRestNow")});
    for (int i = 0; i < rows; ++i) {
        const QVariantList& q = quotas[static_cast<size_t>(i) % std::max<size_t>(1, quotas.size())];
        w.add({q.value(0), q.value(1), q.value(2), q.value(3)});
    }
    w.finish();
    if (!tx.commit())
        throw DbError(QStringLiteral("bare write: commit failed"));
    return t.nsecsElapsed() / 1e9 + (sum < 0 || pairBytes < 0 ? 1 : 0);
}

// Each list of the workbench over every person of the demo month: the switch against reading
// the same rows bare (no join, no paging), best of three taken in turns.
void tabSwitches(Connection& conn, const QDate& first, const QDate& last) {
    host::PersonSelection panel(conn, host::tbmUsualDealPersons(),
                                [](const QString&) { return host::SqlCondition{QStringLiteral("1=1 "), {}}; });
    panel.listAll();
    panel.selectAll();
    const double limit = conn.isPostgres() ? 2000 : 1000;
    for (int kind = 1; kind <= 5; ++kind) {
        const business::DealKind& k = *business::FindDealKind(kind);
        const QString bareSql =
            kind == 1 ? QStringLiteral("SELECT * FROM hr_tm_OverTimeResult WHERE dJbDate >= ? AND dJbDate <= ?")
                      : QStringLiteral("SELECT * FROM %1 WHERE dBeginDate < ? AND dEndDate >= ?").arg(k.table);
        const QVariantList bareParams =
            kind == 1 ? QVariantList{platform::bindDate(first), platform::bindDate(last)}
                      : QVariantList{platform::bindDateTime(QDateTime(last.addDays(1), QTime(0, 0))),
                                     platform::bindDateTime(QDateTime(first, QTime(0, 0)))};
        double best = 1e9, bestBare = 1e9, turn = 1e9, bestList = 1e9;
        int rows = 0, texts = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            rows = conn.query(bareSql, bareParams).RecordCount();
            bestBare = std::min(bestBare, t.nsecsElapsed() / 1e9);

            t.restart();
            if (!panel.writeSelectedPersons().isEmpty())
                throw DbError(QStringLiteral("person work table"));
            QElapsedTimer list;
            list.start();
            host::PagedQuery q(conn);
            q.setQuery(business::DealListQuery(kind, panel.personTable(), first, last));
            q.refresh();
            const platform::Recordset page = q.readPage(1);
            const business::DealRowReader reader(kind, page);
            texts = 0;
            for (int r = 0; r < page.RecordCount(); ++r)
                texts += static_cast<int>(reader.texts(r).size());
            best = std::min(best, t.nsecsElapsed() / 1e9);
            bestList = std::min(bestList, list.nsecsElapsed() / 1e9);

            t.restart();
            const platform::Recordset second = q.readPage(2);
            turn = std::min(turn, t.nsecsElapsed() / 1e9);
            if (second.RecordCount() > q.pageSize())
                throw DbError(QStringLiteral("a page turn read more than its page"));
        }
        // The work table is the persons' (10,000 rows here), the same for every tab; the list's
        // own part is held against the bare read of its rows.
        std::printf("  tab %d, %6d records: switch %7.1f ms (asked %.0f ms) %s; of it the list %7.1f ms (%d cells) "
                    "against a bare select %7.1f ms (%.2fx; asked 2x) %s; page turn %.1f ms\n",
                    kind, rows, best * 1e3, limit, best * 1e3 < limit ? "ok" : "OVER", bestList * 1e3, texts,
                    bestBare * 1e3, bestList / std::max(bestBare, 1e-9), bestList <= 2 * bestBare ? "ok" : "OVER",
                    turn * 1e3);
    }
}

// A type 3 overtime entry for 1,000 persons: the two conflict reads and the save, which tests the
// conflicts again inside its transaction, with the insert (asked: under
// 1 s on SQLite, 2 s on PostgreSQL).
void overtimeEntry(Connection& conn, const QDate& day) {
    const QString table = conn.uniqueTempName(QStringLiteral("HR_TM_"));
    conn.exec(conn.dialect().createTempTable(
        table, QStringLiteral("vcardno varchar(30), cDepCode varchar(12), cPsn_Num varchar(20), cPsn_Name varchar(40)")));
    business::WOTEditRequest r;
    r.strTable = table;
    r.iComputeType = 3;
    r.dblTime = 2;
    r.strDate = day.toString(QStringLiteral("yyyy/MM/dd"));
    r.strTypeName = conn.scalar(QStringLiteral("SELECT MIN(vName) FROM hr_tm_OverTimeType")).toString();
    r.strSCTime = QStringLiteral("18:00:00");
    r.strOnTime = QStringLiteral("18:30:00");
    r.strOffTime = QStringLiteral("21:00:00");
    r.strECTime = QStringLiteral("21:30:00");
    double best = 1e9, bestConflicts = 1e9;
    int written = 0;
    for (int run = 0; run < kRuns; ++run) {
        conn.exec(QStringLiteral("DELETE FROM hr_tm_OverTimeResult WHERE dJbDate = ? AND iComputeType = 3 AND "
                                 "vReason = 'bench'"),
                  {platform::bindDate(day)});
        conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name) SELECT cPsn_Num, cPsn_Name FROM hr_hi_person "
                                 "ORDER BY cPsn_Num LIMIT 1000")
                      .arg(table));
        r.strReason = QStringLiteral("bench");
        QElapsedTimer t;
        t.start();
        const business::WOTConflict conflict = business::FindWOTConflict(conn, r, day, business::EntryWindow(r));
        const double conflicts = t.nsecsElapsed() / 1e9;
        if (conflict != business::WOTConflict::None)
            throw DbError(QStringLiteral("overtime entry: the window conflicts with a shift or an overtime of the "
                                         "persons on %1; the save would refuse it")
                              .arg(day.toString(Qt::ISODate)));
        const business::WOTSaveResult saved = business::SaveWOTEntry(conn, r);
        if (!saved.ok)
            throw DbError(QStringLiteral("overtime entry: ") + saved.message);
        best = std::min(best, t.nsecsElapsed() / 1e9);
        bestConflicts = std::min(bestConflicts, conflicts);
        written = saved.persons;
    }
    std::printf("  overtime entry of type 3, %d persons: %8.1f ms (asked under %d s), of it the conflict reads %.1f ms\n",
                written, best * 1e3, conn.isPostgres() ? 2 : 1, bestConflicts * 1e3);
    conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
}

// The entry dialog's OK for a vacation of up to 1,000 persons in the demo month, then its insert,
// in one session logged in on this connection. Questions are answered Yes.
void vacationEntry(Connection& conn, const platform::DemoOptions& demo) {
    platform::ScriptedMessageBox box;
    box.setAnswerDelay(0);
    platform::ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"), [&box]() {
        return std::make_unique<platform::ForwardingMessageBox>(&box);
    });
    host::state().reset();
    host::state().connection = platform::ConnectionPtr(&conn, [](Connection*) {});
    // The dialog's checks read through the host's data helper, as in the portal.
    host::state().dataHelper = std::make_unique<platform::clsDataHelper>(host::state().connection);
    host::state().dataHelper->Init(conn.connectionString());
    platform::clsLogin login;
    login.setAccountId(demo.accountId);
    login.setUserId(QStringLiteral("demo"));
    login.setLoginDate(QDate(demo.year, demo.scheduleMonth, 15));
    login.setConnectionString(conn.connectionString());
    host::state().login = &login;

    // The month's last Friday, a working day, for persons with no leave, trip, vacation or rest
    // that day: the entry is accepted and writes a record for each.
    QDate day(demo.year, demo.scheduleMonth, 1);
    day = day.addMonths(1).addDays(-1);
    while (day.dayOfWeek() != Qt::Friday)
        day = day.addDays(-1);
    const QDateTime b(day, QTime(9, 0)), e(day, QTime(17, 0));
    QString idle;
    for (const char* busy : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac", "hr_tm_OverTimeToRest"})
        idle += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 x WHERE x.cPsn_Num = p.cPsn_Num AND x.dBeginDate <= ? "
                               "AND x.dEndDate >= ?)")
                    .arg(QLatin1String(busy));
    QVariantList freeParams;
    for (int i = 0; i < 4; ++i)
        freeParams << platform::bindDateTime(QDateTime(day, QTime(17, 0, 59))) << platform::bindDateTime(b);
    const QString table = host::CreateTempWorkTable(conn, QStringLiteral("cPsn_Num varchar(30), cPsn_Name varchar(40), "
                                                                         "vCardNo varchar(30), cDepCode varchar(30)"));
    conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name, vCardNo, cDepCode) SELECT p.cPsn_Num, p.cPsn_Name, "
                             "p.vCardNo, p.cDept_num FROM hr_hi_person p WHERE p.rCheckInFlag = 1 AND p.bTakeTm = 1%2 "
                             "ORDER BY p.cPsn_Num LIMIT 1000")
                  .arg(table, idle),
              freeParams);
    const int n = conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    business::UDProcessVars v;
    v.ResetDealFields(QDate(demo.year, demo.scheduleMonth, 15));
    v.intDealtype = 4;
    v.strTable = table;
    v.strHTypeName = conn.scalar(QStringLiteral("SELECT vName FROM hr_tm_VacType WHERE cCode = '01'")).toString();
    const int before = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Vac")).toInt();
    QElapsedTimer t;
    t.start();
    business::DealPageInput in;
    in.type = v.strHTypeName;
    in.beginDate = b.date();
    in.beginTime = b.time();
    in.endDate = e.date();
    in.endTime = e.time();
    in.amount = QStringLiteral("1.0000");
    const business::Refusal r = business::CheckDealInput(conn, v, in);
    const QString times = business::ComputePersonTimes(conn, v, {in.amount, in.amount}, b, e, true);
    const double durations = t.nsecsElapsed() / 1e9;
    const business::Verdict verdict = business::CheckDealConflict(conn, v);
    const double checks = t.nsecsElapsed() / 1e9 - durations;
    if (!r.message.isEmpty() || !times.isEmpty() || !verdict.ok)
        throw DbError(QStringLiteral("vacation entry refused: ") + r.message + times + verdict.message +
                      box.lastPrompt());
    const business::SaveOutcome saved = business::InsertNewDeals(conn, v);
    const double total = t.nsecsElapsed() / 1e9;
    const int stored = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Vac")).toInt() - before;
    if (!saved.ok || saved.written != stored || stored + saved.zeroPeople.size() != n || stored == 0)
        throw DbError(QStringLiteral("vacation entry: %1 written, %2 stored, %3 at 0 of %4 persons %5")
                          .arg(saved.written)
                          .arg(stored)
                          .arg(saved.zeroPeople.size())
                          .arg(n)
                          .arg(saved.message));
    std::printf("  vacation for %d persons: %8.1f ms (durations %.1f ms, checks %.1f ms, insert %.1f ms); "
                "checked: %d records written and stored, %lld at 0, %d questions\n",
                n, total * 1e3, durations * 1e3, checks * 1e3, (total - durations - checks) * 1e3, stored,
                static_cast<long long>(saved.zeroPeople.size()), static_cast<int>(box.shown().size()));
    host::state().login = nullptr;
    host::state().reset();
}

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s, demo company of %d persons\n", qPrintable(label), persons);
    QElapsedTimer t;
    t.start();
    platform::DemoOptions demo;
    demo.persons = persons;
    demo.scheduleMonth = 3;
    QString error;
    if (!platform::fillDemoAccount(conn, demo, &error))
        throw DbError(QStringLiteral("demo company: ") + error);
    korva::bench::vacuumAnalyze(conn);
    const int quotaRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_VacRate")).toInt();
    const int vacRows = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Vac")).toInt();
    std::printf("  made in %.1f s: %d quotas, %d vacation records\n", t.nsecsElapsed() / 1e9, quotaRows,
                vacRows);

    const QString use = conn.uniqueTempName(QStringLiteral("HR_TM_"));
    conn.exec(conn.dialect().createTempTable(use, kUseColumns));
    const QString bare = conn.uniqueTempName(QStringLiteral("korva_bare_"));
    conn.exec(conn.dialect().createTempTable(bare, kUseColumns));

    double best = 1e9, bestBare = 1e9, first = 0, firstBare = 0;
    procedures::VacRestStats st;
    for (int run = 0; run < kVacRestRuns; ++run) {
        fillPairs(conn, use);
        t.restart();
        if (!procedures::hr_sp_tm_VacRestCollect(conn, use, QString(), &error, &st))
            throw DbError(QStringLiteral("hr_sp_tm_VacRestCollect: ") + error);
        const double s = t.nsecsElapsed() / 1e9;
        fillPairs(conn, bare);
        const double b = bareSeconds(conn, bare, st.rowsWritten);
        if (run == 0) {
            first = s;
            firstBare = b;
        }
        best = std::min(best, s);
        bestBare = std::min(bestBare, b);
    }
    std::printf("  hr_sp_tm_VacRestCollect, every person and type: %8.1f ms (first %.1f ms), %d rows\n",
                best * 1e3, first * 1e3, st.rowsWritten);
    // Two builds that print the same digest answered the same.
    const platform::Recordset digest = conn.query(
        QStringLiteral("SELECT count(*), SUM(nRestNow), COUNT(DISTINCT cPsn_num), SUM(CASE WHEN nRestNow > 0 THEN 1 ELSE 0 END) "
                       "FROM %1").arg(use));
    std::printf("    digest: %s rows, nRestNow %.4f, %s persons, %s above 0\n", qPrintable(digest.at(0, 0).toString()),
                digest.at(0, 1).toDouble(), qPrintable(digest.at(0, 2).toString()), qPrintable(digest.at(0, 3).toString()));
    std::printf("    read %.1f ms, write %.1f ms (last run)\n", st.readSeconds * 1e3, st.writeSeconds * 1e3);
    std::printf("  bare read of the pairs, quotas and vacation, write of the rows: %8.1f ms (first %.1f ms)\n",
                bestBare * 1e3, firstBare * 1e3);
    std::printf("  ratio: %.2f (first run %.2f)\n", best / std::max(bestBare, 1e-9),
                first / std::max(firstBare, 1e-9));

    QStringList codes;
    const platform::Recordset everyone = conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_hi_person"));
    for (const auto& row : everyone.rows())
        codes << row.value(0).toString();
    double bestBalance = 1e9;
    double total = 0;
    for (int run = 0; run < kRuns; ++run) {
        t.restart();
        const auto balances = business::overtimeBalances(conn, codes);
        bestBalance = std::min(bestBalance, t.nsecsElapsed() / 1e9);
        total = 0;
        for (double v : balances)
            total += v;
    }
    std::printf("  overtimeBalances, %lld persons: %8.1f ms (sum %.1f hours)\n",
                static_cast<long long>(codes.size()), bestBalance * 1e3, total);
    tabSwitches(conn, QDate(demo.year, demo.scheduleMonth, 1),
                QDate(demo.year, demo.scheduleMonth, 1).addMonths(1).addDays(-1));
    vacationEntry(conn, demo);
    // A Sunday, a rest day of every shift: the evening window touches no one's shift window.
    QDate sunday(demo.year, demo.scheduleMonth, 15);
    while (sunday.dayOfWeek() != Qt::Sunday)
        sunday = sunday.addDays(1);
    overtimeEntry(conn, sunday);
    std::printf("  peak memory: %ld MiB\n", bench::peakKb() / 1024);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf(
            "usage: korva-bench-business [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]\n");
        return 0;
    }
    const int persons = int(bench::countArg(args, QStringLiteral("--persons"), 10000));
    return bench::onBothDatabases(args, "korva-bench-business",
                                  [&](Connection& conn, const QString& label) { run(conn, label, persons); });
}
