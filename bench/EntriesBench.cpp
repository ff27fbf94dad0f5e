// Times a clerk's entries on the demo company, each against the plain write of the same rows in
// the same run (one transaction, the values bound): one 加班登记, a day save of 50 rows of 50
// persons and of 2 persons, one 加班结果 save, and batch modify of overtime and of day results.
// Aims: each at most 3x its plain write; at 100,000 persons at most 1.5x its time at 10,000.
// A second yardstick adds to the plain write the reads its totals test needs, done plainly: the
// touched persons' day rows of the period summed and their overtime of the period by day.
//
//   korva-bench-entries [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "DemoSession.h"
#include "batch_modify/ReplaceWriters.h"
#include "business/WOTEditRules.h"
#include "daily/DayCorrection.h"
#include "platform/data/DateBinding.h"
#include "procedures/ComputeScope.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <algorithm>
#include <cstdio>

using namespace korva;
using platform::Connection;
using platform::DbError;
using platform::Recordset;
using platform::TransactionGuard;

namespace {

// Each of the three figures of an action is the best of this many runs, so an action is carried
// out 15 times in all.
constexpr int kRuns = 5;
// The batch modifies take the records of this many persons, whatever the company's size.
constexpr int kBatchPersons = 10000;
// Caps the rows, not the persons. With a row for each of the 31 days, 10,000 rows reach into the
// 323rd person.
constexpr int kBatchDayRows = 10000;

// Answers each message box with the default for its buttons, so a save that asks something goes on
// without a person at the screen. main registers it before the first run.
class SilentBox : public platform::IMessageBox {
public:
    int ShowMsgBox(const QString&, int buttons, const QString&, const QString&, int) override {
        return platform::defaultAnswer(buttons);
    }
};

const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

// What the totals test of an entry reads, done plainly in one statement each: the persons' day
// rows of March summed per person and duty type, and their overtime of March by day and type.
// Throws unless the persons have day rows.
void plainReads(Connection& conn, const QStringList& persons, const QStringList& dayColumns) {
    // Both lists must have at least one entry: without a column the first SELECT has nothing after
    // its comma, and PostgreSQL rejects an empty IN list. Each person takes one placeholder, so
    // 10,000 persons and the two dates bind 10,002 values; PostgreSQL allows 65,535 in one
    // statement.
    QStringList marks, sums;
    QVariantList params;
    for (const QString& p : persons) {
        marks << QStringLiteral("?");
        params << p;
    }
    // The dates come after the persons because both statements have the IN list first. That lets
    // one parameter list serve the two of them.
    params << platform::bindDate(kFirst) << platform::bindDate(kLast);
    for (const QString& c : dayColumns)
        sums << QStringLiteral("SUM(%1)").arg(c);
    int rows = 0;
    procedures::forEachRowValues(
        conn,
        QStringLiteral("SELECT cPsn_Num, cDutyCode, %1 FROM hr_tm_DayResult WHERE cPsn_Num IN (%2) AND dDutyDate >= ? "
                       "AND dDutyDate <= ? GROUP BY cPsn_Num, cDutyCode")
            .arg(sums.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        params, [&](const procedures::RowValues&) { ++rows; });
    // Tested before the overtime is read, since that read adds to the same counter. Persons
    // without overtime are accepted.
    if (rows == 0)
        throw DbError(QStringLiteral("plain reads: no day rows"));
    procedures::forEachRowValues(
        conn,
        QStringLiteral("SELECT cPsn_Num, dJbDate, vJbCode, SUM(nOverTimeHours) FROM hr_tm_OverTimeResult WHERE "
                       "cPsn_Num IN (%1) AND dJbDate >= ? AND dJbDate <= ? GROUP BY cPsn_Num, dJbDate, vJbCode")
            .arg(marks.join(QStringLiteral(", "))),
        params, [&](const procedures::RowValues&) { ++rows; });
}

// One action of a clerk against the same rows written plainly in one transaction, alone and
// after the reads its totals test needs; before runs untimed ahead of each run.
struct Action {
    const char* name;
    // before may be left empty, as the batch modifies do. product and write report a failure by
    // throwing, so a run that did not do its work ends the benchmark instead of yielding a time.
    std::function<void()> before, product, write;
    // Used for the plain reads alone: the persons the action touches, without repeats, and the day
    // columns to sum for them.
    QStringList persons, dayColumns;
};

// Takes the best time of the product, then of the plain write, then of the plain write preceded by
// its reads, and prints both ratios. All three work on the same rows one after another, so an
// action must be repeatable, either by itself or through its before step.
void compare(Connection& conn, const Action& a) {
    const double product = bench::bestMs(a.before, a.product, kRuns);
    auto plain = [&](bool reads) {
        return bench::bestMs(
            a.before,
            [&] {
                // Opening and committing the transaction lie inside the timed part, so the plain
                // figure includes the cost of making the rows durable.
                TransactionGuard tx(conn);
                if (reads)
                    plainReads(conn, a.persons, a.dayColumns);
                a.write();
                if (!tx.commit())
                    throw DbError(QStringLiteral("plain write: commit failed"));
            },
            kRuns);
    };
    const double write = plain(false), withReads = plain(true);
    // The lower limit keeps the division defined if a plain time comes out as 0. A product time of
    // 6 ms against a plain 2 ms prints 3.00x.
    std::printf("  %s: %.2f ms, plain %.2f ms, %.2fx; plain with its reads %.2f ms, %.2fx\n", a.name, product, write,
                product / std::max(write, 1e-6), withReads, product / std::max(withReads, 1e-6));
    std::fflush(stdout);
}

// The keyed update of a batch modify done plainly: the keys bound through a work table.
void keyedUpdate(Connection& conn, const QString& table, const QString& key, const QString& column,
                 const std::vector<QVariantList>& keys, double value) {
    // The work table is created, filled, used and dropped within the caller's transaction, so all
    // four steps count as part of the plain write. Each entry of keys holds one value, for the
    // single column k.
    const QString work = conn.uniqueTempName(QStringLiteral("HR_TM_"));
    conn.exec(conn.dialect().createTempTable(work, QStringLiteral("k bigint")));
    platform::BatchWriter::write(conn, work, {QStringLiteral("k")}, keys);
    // Table and column names are placed in the text, the new value is bound. The names come from
    // constants in this program.
    conn.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 IN (SELECT k FROM %4)").arg(table, column, key, work),
              {value});
    conn.exec(QStringLiteral("DROP TABLE %1").arg(work));
}

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s, %d persons\n", qPrintable(label), persons);
    platform::DemoOptions demo;
    demo.persons = persons;
    // Year and month must agree with kFirst and kLast, since the queries below look for day rows
    // and overtime between those dates.
    demo.year = 2026;
    demo.scheduleMonth = 3;
    bench::fillDemo(conn, demo);
    bench::vacuumAnalyze(conn);
    // The batch modify calls further down are passed no connection; this session puts conn into
    // the library state. It has to stay alive until the end of run, as its destructor resets that
    // state.
    bench::DemoLogin session(conn, demo.accountId, QDate(2026, 3, 15));
    const QVariantList march{platform::bindDate(kFirst), platform::bindDate(kLast)};
    // The persons are chosen by having a day row on 16 March because the first day save edits
    // exactly that date for all 50.
    const Recordset people =
        conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_tm_DayResult WHERE dDutyDate = ? "
                                  "ORDER BY cPsn_Num LIMIT 50"),
                   {platform::bindDate(QDate(2026, 3, 16))});
    if (people.RecordCount() < 50)
        throw DbError(QStringLiteral("the demo company has fewer than 50 persons with day rows"));
    const QString someone = people.at(0, 0).toString();
    // The day columns the demo's overtime types sum into.
    const QStringList overtimeColumns{QStringLiteral("OptSumErrandTime01"), QStringLiteral("OptSumErrandTime02"),
                                      QStringLiteral("OptSumErrandTime03")};

    // One 加班登记 of type 1 for one person; the record is removed again before each run.
    {
        const QString table = conn.uniqueTempName(QStringLiteral("HR_TM_"));
        conn.exec(conn.dialect().createTempTable(
            table, QStringLiteral("vcardno varchar(30), cDepCode varchar(12), "
                                  "cPsn_Num varchar(20), cPsn_Name varchar(40)")));
        // The request and the plain INSERT below describe the same record: type 1, two hours, 18
        // March, the same reason. A change on one side has to be made on the other, or the ratio
        // compares different work.
        business::WOTEditRequest r;
        r.strTable = table;
        r.iComputeType = 1;
        r.dblTime = 2;
        r.strDate = QStringLiteral("2026/03/18");
        // The request carries the type's name while the plain write stores its code, so the name
        // is looked up for code 01.
        r.strTypeName =
            conn.scalar(QStringLiteral("SELECT vName FROM hr_tm_OverTimeType WHERE cCode = '01'")).toString();
        r.strReason = QStringLiteral("bench");
        const QVariant day = platform::bindDate(QDate(2026, 3, 18));
        // The save empties the person table, as the dialog's list.
        auto clear = [&] {
            // The reason marks the records made here, so the demo's own overtime with other
            // reasons stays. Without the deletion each run would add to the overtime the next one
            // finds for that day.
            conn.exec(QStringLiteral("DELETE FROM hr_tm_OverTimeResult WHERE vReason = ?"), {r.strReason});
            conn.exec(QStringLiteral("DELETE FROM %1").arg(table));
            conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name) VALUES (?, ?)").arg(table),
                      {someone, someone});
        };
        compare(conn, {"加班登记 (type 1)", clear,
                       [&] {
                           // Exactly one person must have been saved; any other count would mean
                           // the save did not do the same work as the single INSERT.
                           const business::WOTSaveResult s = business::SaveWOTEntry(conn, r);
                           if (!s.ok || s.persons != 1)
                               throw DbError(QStringLiteral("加班登记: ") + s.message);
                       },
                       [&] {
                           conn.exec(QStringLiteral("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, "
                                                    "iComputeType, nManHours, nOverTimeHours, vReason) VALUES (?, ?, "
                                                    "?, ?, ?, ?, ?)"),
                                     {someone, day, QStringLiteral("01"), 1, 2.0, 2.0, r.strReason});
                       },
                       {someone}, overtimeColumns});
        // Removes the record left by the last plain run, so that the later sections, which pick
        // overtime of March, do not come across it.
        clear();
        conn.exec(QStringLiteral("DROP TABLE %1").arg(table));
    }

    // Day saves: a number item the duty type sums and one overtime sums into.
    const std::vector<daily::DayEditField> fields{{QStringLiteral("nAbsentHour"), 4},
                                                  {QStringLiteral("OptSumErrandTime01"), 4}};
    auto daySave = [&](const char* action, const std::vector<daily::DayEditRow>& rows) {
        // Grows before every run, so consecutive runs write different values. Turn 1 writes 1 and
        // 1, turn 2 writes 2 and 0, turn 3 writes 0 and 1. It carries on through all three figures
        // and is not set back between them.
        int turn = 0;
        QStringList persons;
        for (const daily::DayEditRow& row : rows)
            persons << row.person;
        // 50 rows of two persons become two names here, so the plain reads do not bind a person
        // more than once.
        persons.removeDuplicates();
        compare(conn, {action, [&] { ++turn; },
                       [&] {
                           // The rows arrive without values. Each run fills a copy, in the order
                           // of fields: nAbsentHour first, then OptSumErrandTime01.
                           std::vector<daily::DayEditRow> edited = rows;
                           for (daily::DayEditRow& row : edited)
                               row.values = {QString::number(turn % 3), QString::number(turn % 2)};
                           const daily::CorrectionSave s = daily::SaveDayResults(conn, fields, edited);
                           if (!s.ok)
                               throw DbError(QStringLiteral("day save: ") + s.message + u' ' + s.reason);
                       },
                       [&] {
                           // One keyed UPDATE per row with the same two values as the product
                           // side, all in the transaction that compare opens.
                           for (const daily::DayEditRow& row : rows)
                               conn.exec(QStringLiteral("UPDATE hr_tm_DayResult SET nAbsentHour = ?, "
                                                        "OptSumErrandTime01 = ? WHERE cPsn_Num = ? AND dDutyDate = ?"),
                                         {turn % 3, turn % 2, row.person, platform::bindDate(row.dutyDate)});
                       },
                       persons,
                       {QStringLiteral("nAbsentHour"), QStringLiteral("OptSumErrandTime01")}});
    };
    {
        std::vector<daily::DayEditRow> rows;
        for (int i = 0; i < 50; ++i)
            rows.push_back({people.at(i, 0).toString(), QDate(2026, 3, 16), {}});
        daySave("day save, 50 rows of 50 persons", rows);
        rows.clear();
        // The rows alternate between the first two persons, and the date moves on every second
        // row: rows 0 and 1 are 1 March, rows 48 and 49 are 25 March. No pair of person and date
        // occurs twice.
        for (int i = 0; i < 50; ++i)
            rows.push_back({people.at(i % 2, 0).toString(), kFirst.addDays(i / 2), {}});
        daySave("day save, 50 rows of 2 persons", rows);
    }

    // One 加班结果 save: the hours of one record.
    {
        // Takes the March record with the smallest number, so the choice does not depend on the
        // order in which the database returns rows.
        const Recordset record = conn.query(
            QStringLiteral("SELECT uRecordID, cPsn_Num FROM hr_tm_OverTimeResult WHERE uRecordID = (SELECT "
                           "MIN(uRecordID) FROM hr_tm_OverTimeResult WHERE dJbDate >= ? AND dJbDate <= ?)"),
            march);
        if (record.isEmpty())
            throw DbError(QStringLiteral("the demo company has no overtime in March"));
        const QString id = record.at(0, 0).toString();
        int turn = 0;
        compare(conn, {"加班结果 save, one record", [&] { ++turn; },
                       [&] {
                           // The hours go 2, 3, 1 and round again, so they change with every run
                           // and are never 0. The plain write uses the same formula.
                           const QString h = QString::number(1 + turn % 3);
                           const daily::CorrectionSave s = daily::SaveOverTimeResults(conn, {{id, h, h, QString()}});
                           if (!s.ok)
                               throw DbError(QStringLiteral("加班结果 save: ") + s.message + u' ' + s.reason);
                       },
                       [&] {
                           // The record number was read as text for the product's request; here it
                           // is bound as a number to match the column.
                           conn.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET nManHours = ?, nOverTimeHours "
                                                    "= ?, nSubOVTime = NULL WHERE uRecordID = ?"),
                                     {1 + turn % 3, 1 + turn % 3, id.toLongLong()});
                       },
                       {record.at(0, 1).toString()}, overtimeColumns});
    }

    // Batch modify: the March overtime of the first persons, and a page of their day results.
    {
        // The inner query finds the highest number among the first 10,000 persons, and the outer
        // one takes the March overtime of everybody up to it. The work thus stays about the same
        // size in a larger company; a smaller one is taken whole.
        const Recordset records = conn.query(
            QStringLiteral("SELECT o.uRecordID, o.cPsn_Num FROM hr_tm_OverTimeResult o WHERE o.dJbDate >= ? AND "
                           "o.dJbDate <= ? AND o.cPsn_Num <= (SELECT MAX(cPsn_Num) FROM (SELECT cPsn_Num FROM "
                           "hr_hi_person ORDER BY cPsn_Num LIMIT %1) f) ORDER BY o.uRecordID")
                .arg(kBatchPersons),
            march);
        batch_modify::ReplaceRequest req;
        req.target = batch_modify::ReplaceTarget::OverTimeResult;
        req.item.code = QStringLiteral("nOvertimeHours");
        req.item.type = batch_modify::TypeDecimal;
        req.value.text = QStringLiteral("2.5");
        // The same records in two forms: text in req.keys for the product, the values as read from
        // the database in keys for the plain update.
        std::vector<QVariantList> keys;
        QStringList persons;
        for (int i = 0; i < records.RecordCount(); ++i) {
            req.keys << records.at(i, 0).toString();
            keys.push_back({records.at(i, 0)});
            persons << records.at(i, 1).toString();
        }
        // A person can have several overtime records in the month.
        persons.removeDuplicates();
        std::printf("  (%d overtime results of %lld persons)\n", records.RecordCount(),
                    static_cast<long long>(persons.size()));
        // No before step is needed: keys and value are the same in every run, and both sides leave
        // 2.5 in the rows.
        compare(conn, {"batch modify of overtime results", {},
                       [&] {
                           if (!batch_modify::ReplaceOverTimeResult(req).ok())
                               throw DbError(QStringLiteral("overtime results were not written"));
                       },
                       [&] {
                           keyedUpdate(conn, QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("uRecordID"),
                                       QStringLiteral("nOverTimeHours"), keys, 2.5);
                       },
                       persons, overtimeColumns});
    }
    {
        // The order by person and date makes the limit take whole months of the first persons,
        // with at most the last person cut short. The third column is the date as text, used for
        // the keys below.
        const Recordset days = conn.query(
            QStringLiteral("SELECT pk_hr_tm_DayResult, cPsn_Num, %1 FROM hr_tm_DayResult WHERE dDutyDate >= ? AND "
                           "dDutyDate <= ? ORDER BY cPsn_Num, dDutyDate LIMIT %2")
                .arg(conn.dialect().dateText(QStringLiteral("dDutyDate")))
                .arg(kBatchDayRows),
            march);
        batch_modify::ReplaceRequest req;
        req.target = batch_modify::ReplaceTarget::DayResult;
        req.item.code = QStringLiteral("nWorkHours1");
        req.item.type = batch_modify::TypeDecimal;
        req.value.text = QStringLiteral("7.5");
        std::vector<QVariantList> keys;
        QStringList persons;
        for (int i = 0; i < days.RecordCount(); ++i) {
            // A day result is named to the product by person and date, not by its record number:
            // the person, a space, and the date with slashes, so 2026-03-16 becomes 2026/03/16.
            // The plain update uses the primary key instead.
            req.keys << days.at(i, 1).toString() + u' ' + days.at(i, 2).toString().replace(u'-', u'/');
            keys.push_back({days.at(i, 0)});
            persons << days.at(i, 1).toString();
        }
        persons.removeDuplicates();
        std::printf("  (%d day results of %lld persons)\n", days.RecordCount(), static_cast<long long>(persons.size()));
        compare(conn, {"batch modify of day results", {},
                       [&] {
                           if (!batch_modify::ReplaceDayResult(req).ok())
                               throw DbError(QStringLiteral("day results were not written"));
                       },
                       [&] {
                           keyedUpdate(conn, QStringLiteral("hr_tm_DayResult"), QStringLiteral("pk_hr_tm_DayResult"),
                                       QStringLiteral("nWorkHours1"), keys, 7.5);
                       },
                       persons, {QStringLiteral("nWorkHours1")}});
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt loads its platform plugin.
    // A value already in the environment is kept, so the run can still be pointed at a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Registered ahead of the runs, so that a message box requested under this name during a save
    // is a SilentBox; every request gets a new one.
    platform::ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                             [] { return std::make_unique<SilentBox>(); });
    const int persons = int(bench::countArg(args, QStringLiteral("--persons"), 10000));
    return bench::onBothDatabases(args, "korva-bench-entries",
                                  [&](Connection& conn, const QString& label) { run(conn, label, persons); });
}
