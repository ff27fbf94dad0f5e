// Times batch modify on the demo company: a page of selected day results and one of month rows
// set to one value, against a bare update of the same rows in one transaction (measured in the
// same run). Aims: within 2x of the bare update; under 2 s on SQLite and 3 s on PostgreSQL.
//
//   korva-bench-batch-modify [--rows N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "DemoSession.h"
#include "batch_modify/ReplaceWriters.h"
#include "host/LibraryState.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace korva;
using namespace korva::batch_modify;
using platform::Connection;
using platform::DbError;
using platform::Recordset;

namespace {

// The batch modify and the bare update both run this often, and the best run of each is compared,
// so a single pause of the machine does not skew the ratio.
constexpr int kRuns = 3;

// The run's one message ("已被审核的数据将不会被替换！") is answered at once.
class SilentBox : public platform::IMessageBox {
public:
    int ShowMsgBox(const QString&, int buttons, const QString&, const QString&, int) override {
        return platform::defaultAnswer(buttons);
    }
};

// Calls the overload without a preparation step, so whatever f does to set itself up is part of
// the time.
double bestSeconds(const std::function<void()>& f) { return bench::bestMs(f, kRuns) / 1000.0; }

// The bare update: the same rows by their keys, bound through a work table, in one transaction.
double bareUpdate(Connection& conn, const QString& table, const QString& keyColumn, const QString& column,
                  const std::vector<QVariantList>& pks, double value) {
    // Each run is a whole transaction of its own. Making, filling and dropping the work table are
    // timed along with the UPDATE.
    return bestSeconds([&] {
        platform::TransactionGuard tx(conn);
        const QString work = conn.uniqueTempName(QStringLiteral("HR_TM_"));
        conn.exec(conn.dialect().createTempTable(work, QStringLiteral("k bigint")));
        platform::BatchWriter::write(conn, work, {QStringLiteral("k")}, pks);
        conn.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 IN (SELECT k FROM %4)").arg(table, column, keyColumn, work),
                  {value});
        conn.exec(QStringLiteral("DROP TABLE %1").arg(work));
        // A failed commit throws, so a time for rows that were not stored never reaches the
        // report.
        if (!tx.commit())
            throw DbError(QStringLiteral("bare update: commit failed"));
    });
}

// Prints only; OVER does not change the exit code. Both aims must hold: 0.9 s against a bare 0.5 s
// is ratio 1.80 and ok, while 1.2 s against 0.5 s is 2.40 and OVER although it is below the 2 s
// limit. The floor of 1e-6 keeps the division away from zero.
void report(const char* what, int rows, double seconds, double bare, double limit) {
    const double ratio = seconds / std::max(bare, 1e-6);
    std::printf("  %-12s %6d rows: batch modify %7.3f s, bare update %7.3f s, ratio %.2f  %s\n", what, rows,
                seconds, bare, ratio, ratio <= 2.0 && seconds < limit ? "ok" : "OVER");
}

void run(Connection& conn, const QString& label, int rows) {
    std::printf("%s\n", qPrintable(label));
    platform::DemoOptions demo;
    // Enough persons if each has 20 day results: 10000 rows give 501 persons. With fewer results
    // the query below returns fewer rows, which is why the report prints the count read and not
    // the one asked for.
    demo.persons = std::max(40, rows / 20 + 1);
    demo.year = 2026;
    demo.scheduleMonth = 3;
    QString error;
    bench::fillDemo(conn, demo);

    // Month rows: every person in every period of some years, as many as asked.
    const Recordset persons = conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_hi_person ORDER BY cPsn_Num"));
    {
        platform::BatchWriter w(conn, QStringLiteral("hr_tm_MonthResult"),
                                {QStringLiteral("cPsn_Num"), QStringLiteral("cYear"), QStringLiteral("cMonth"),
                                 QStringLiteral("bcheck"), QStringLiteral("nLeaveHours")});
        int n = 0;
        // n grows only in the innermost loop, so the year loop needs at least one person to end.
        // With 501 persons a year holds 6012 rows; 10000 rows fill 2000 and end within month 8 of
        // 2001. No person gets the same period twice.
        for (int year = 2000; n < rows; ++year)
            for (int month = 1; month <= 12 && n < rows; ++month)
                for (int p = 0; p < persons.RecordCount() && n < rows; ++p, ++n)
                    w.add({persons.at(p, 0), QString::number(year), QString::number(month), 0, 8});
        w.finish();
    }
    // Comes after the month rows are loaded, so that PostgreSQL's statistics cover them too.
    korva::bench::vacuumAnalyze(conn);

    // The replace calls below are handed only a request, not the connection; the session lives
    // until run() returns, so the login holds for all of them.
    bench::DemoLogin session(conn, demo.accountId, QDate(demo.year, 3, 15));

    // A page of day results.
    const Recordset days = conn.query(
        QStringLiteral("SELECT pk_hr_tm_DayResult, cPsn_Num, %1 FROM hr_tm_DayResult ORDER BY cPsn_Num, dDutyDate "
                       "LIMIT %2")
            .arg(conn.dialect().dateText(QStringLiteral("dDutyDate")))
            .arg(rows));
    ReplaceRequest day;
    day.target = ReplaceTarget::DayResult;
    day.item.code = QStringLiteral("nWorkHours1");
    day.item.type = TypeDecimal;
    day.value.text = QStringLiteral("7.5");
    std::vector<QVariantList> dayPks;
    for (int i = 0; i < days.RecordCount(); ++i) {
        // Person and date with slashes, so 2026-03-02 goes in as 2026/03/02. The same loop
        // collects the primary keys, which makes both sides touch the same rows.
        day.keys << days.at(i, 1).toString() + u' ' + days.at(i, 2).toString().replace(u'-', u'/');
        dayPks.push_back({days.at(i, 0)});
    }
    const double daySeconds = bestSeconds([&] {
        if (!ReplaceDayResult(day).ok())
            throw DbError(QStringLiteral("day results were not written"));
    });
    // The batch modify has been timed by now; the bare update then writes the same value to the
    // same rows.
    report("day results", days.RecordCount(), daySeconds,
           bareUpdate(conn, QStringLiteral("hr_tm_DayResult"), QStringLiteral("pk_hr_tm_DayResult"),
                      QStringLiteral("nWorkHours1"), dayPks, 7.5),
           conn.isPostgres() ? 3.0 : 2.0);

    // A page of month rows: an item no check rule names, then one the demo's rule names.
    const Recordset months = conn.query(
        QStringLiteral("SELECT pk_hr_tm_MonthResult, cPsn_Num, cYear, cMonth FROM hr_tm_MonthResult LIMIT %1").arg(rows));
    std::vector<QVariantList> monthPks;
    QStringList monthKeys;
    for (int i = 0; i < months.RecordCount(); ++i) {
        // The fourth part is a number that differs for every row, 11 for the first and 12 for the
        // next.
        monthKeys << QStringLiteral("%1 %2 %3 %4").arg(months.at(i, 1).toString(), months.at(i, 2).toString(),
                                                       months.at(i, 3).toString())
                         .arg(i + 11);
        monthPks.push_back({months.at(i, 0)});
    }
    // Both items use the same rows and keys, so the two reports differ by the item alone.
    // nLeaveHours was loaded as 8 above and becomes 4.
    for (const char* code : {"nVacDays", "nLeaveHours"}) {
        ReplaceRequest month;
        month.target = ReplaceTarget::MonthResult;
        month.keys = monthKeys;
        month.item.code = QString::fromLatin1(code);
        month.item.type = TypeDecimal;
        month.value.text = QStringLiteral("4");
        const double monthSeconds = bestSeconds([&] {
            if (!ReplaceMonthResult(month).ok())
                throw DbError(QStringLiteral("month rows were not written"));
        });
        report(code == QLatin1String("nVacDays") ? "month rows" : "  with a rule", months.RecordCount(), monthSeconds,
               bareUpdate(conn, QStringLiteral("hr_tm_MonthResult"), QStringLiteral("pk_hr_tm_MonthResult"),
                          month.item.code, monthPks, 4),
               conn.isPostgres() ? 3.0 : 2.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which picks the platform then. A platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    platform::ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                             [] { return std::make_unique<SilentBox>(); });
    const int rows = int(bench::countArg(args, QStringLiteral("--rows"), 10000));
    // A DbError thrown in run() is caught in there, printed and turned into exit code 1.
    return bench::onBothDatabases(args, "korva-bench-batch-modify",
                                  [&](Connection& conn, const QString& label) { run(conn, label, rows); },
                                  "[--rows N] [--pg CONNECTION] [--sqlite-only] [--pg-only]");
}
