/*
 * Runs the month aggregation against a seeded attendance database and checks what reaches the
 * month table: sums of day rows, counts of records, correspondences, formulas, and what stays when
 * a run is refused, overflows, waits or is killed. The base fixture seeds periods, shifts,
 * dictionary items and days once per test; run() builds a request and calls CollectMonthResult,
 * and value(), rows() and dump() read the outcome back. A derived fixture adds the classic step
 * before the run: records crossing the span are listed, their participating time is typed in a
 * dialog and written to a content table, and the run receives that table's name. Columns must
 * exist before day rows name them, and the edition must be set before a run is given a content
 * table.
 */
#include "monthly/MonthAggregation.h"
#include "compute/ComputeCommand.h"
#include "host/ColumnSets.h"
#include "host/PeriodSelector.h"
#include "monthly/CrossPeriodTimes.h"
#include "monthly/basFormula.h"
#include "monthly/tbmMonthCollectSet.h"
#include "monthly/tbmMonthDataCollectTemp.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/Edition.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/MessageBox.h"
#include "procedures/DayCompute.h"
#include "procedures/Procedures.h"
#include "platform/data/StatementError.h"
#include "support/ChunkCheck.h"
#include "support/HeldAccount.h"
#include "support/KilledChild.h"
#include "support/KorvaFixture.h"
#include "support/OtherClerk.h"
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

using namespace korva::monthly;
using korva::platform::bindDate;
using korva::platform::DravikGrid;
namespace formula = korva::platform::formula;

// Periods February to April 2026; persons A and B (and E, outside every run); a day shift 01 of
// duty type 01 with summary columns, a night shift 02 of type 02 without; leave type 01 and
// overtime type 01 with summary columns; a correspondence nMonthExtra <- nDayExtra; a month
// formula on the user item nUserItem; a second user item nUserKeep without formula.
class MonthAggregationTest : public korva::test::KorvaFixture {
protected:
    // The order matters: the month and day items add columns by ALTER TABLE, and the
    // correspondence, the formula and the day rows below name those columns. The person table
    // comes last and is what run() hands over, so persons seeded here but missing from it (E) must
    // get no row from run().
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal assertion in the base's SetUp returns from that function alone, so without this
        // test the seeding would go on although the base had given up.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '2', '2026-02-01', '2026-02-28', 0), ('2026', '3', '2026-03-01', '2026-03-31', 0), "
               "('2026', '4', '2026-04-01', '2026-04-30', 0)");
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours) VALUES "
               "('01', '白班', '01', 8), ('02', '夜班', '02', 8)");
        // For type 01 just the second sum field and the second count field are named, so 10 late
        // minutes go to OptSumLateTime01 and one late time to OptSumLateCount01. The third count
        // field is a single blank, which has to count as no field just as the empty ones do.
        c.exec("INSERT INTO hr_tm_DutyType (cCode, vName, bSumTime, bCountTime, vSumField1, vSumField2, vSumField3, "
               "vCountField1, vCountField2, vCountField3, vManHourField, vManHourField1) VALUES "
               "('01', '正常班', 1, 1, '', 'OptSumLateTime01', '', '', 'OptSumLateCount01', ' ', 'OptSumShould01', "
               "'OptSumFact01'), ('02', '夜班类', 0, 0, '', '', '', '', '', '', '', '')");
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bSumTime, vSumField, bCountTime, vCountField) VALUES "
               "('01', '事假', 1, 'OptSumAFTime01', 1, 'OptSumAFCount01')");
        // This type keeps a count but no time: the two hours of March 10 show up in
        // nOverTimeHours, while the type's own column OptSumErrandCount01 gets 1.
        c.exec("INSERT INTO hr_tm_OverTimeType (cCode, vName, bSumTime, vSumField, bCountTime, vCountField) VALUES "
               "('01', '平时加班', 0, '', 1, 'OptSumErrandCount01')");
        monthItem("OptSumShould01", "numeric(6,2)", 4, 6, 2);
        monthItem("OptSumFact01", "numeric(6,2)", 4, 6, 2);
        monthItem("OptSumLateTime01", "numeric(6,0)", 4, 6, 0);
        monthItem("OptSumLateCount01", "integer", 3, 4, 0);
        monthItem("OptSumAFTime01", "numeric(8,4)", 4, 8, 4);
        monthItem("OptSumAFCount01", "integer", 3, 4, 0);
        monthItem("OptSumErrandCount01", "integer", 3, 4, 0);
        monthItem("nMonthExtra", "numeric(10,2)", 4, 10, 2);
        monthItem("nUserItem", "numeric(10,2)", 4, 10, 2, false);
        monthItem("nUserKeep", "numeric(10,2)", 4, 10, 2, false);
        dayItem("OptSumAFTime01");
        dayItem("nDayExtra");
        // The month item takes the sum of the day item over the span: for A in March 1.25 + 2 =
        // 3.25. A person whose days hold no value gets NULL and not 0.
        c.exec("INSERT INTO hr_tm_CorrespondingFields (cCode, cMonthField, cDayField) VALUES "
               "('0000000001', 'nMonthExtra', 'nDayExtra')");
        // Chosen so that both sides of zero occur: A's 24 hours give 24 - 20 = 4, and B's 0 hours
        // give -20, which is stored as 0.
        defineFormula("{nWorkHours} - 20");

        // All three take part in attendance (bTakeTm 1), and A alone is in department 01. E is
        // registered but left out of the person table below, which makes it the witness that a run
        // writes its chosen persons and nobody else.
        for (const char* p : {"A", "B", "E"})
            c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm) VALUES "
                   "(?, ?, ?, 1, 1)",
                   {p, QString::fromLatin1(p) + "名", p[0] == 'A' ? "01" : "02"});
        // A: a day outside before, a day shift, a night shift, the night shift of the last day
        // running into April with a leave across the period end, and April's first day.
        day("A", {2026, 2, 28}, "01", {{"nWorkHours", 8}});
        // March for A is these three rows: nWorkHours 8 + 8 + 8 = 24 and nWorkHours1 7.5 + 8 + 4 =
        // 19.5. A change to one of them moves the expected numbers in many tests, the formula's
        // result included.
        day("A", {2026, 3, 1}, "01",
            {{"nWorkHours", 8}, {"nWorkHours1", 7.5}, {"nlabsentminute", 10}, {"iLAbsentTimes", 1}, {"nDayExtra", 1.25}});
        day("A", {2026, 3, 2}, "02",
            {{"nWorkHours", 8}, {"nWorkHours1", 8}, {"nAbsentHour", 0.5}, {"iAbsentTimes", 1}, {"nDayExtra", 2}});
        day("A", {2026, 3, 31}, "02",
            {{"nWorkHours", 8}, {"nWorkHours1", 4}, {"nLeavetime", 4}, {"OptSumAFTime01", 4}});
        // The leave that starts on March 31 is split over the day rows, 4 hours on that day and 8
        // here. A span holding both days therefore sums 12, while the record itself is counted
        // once.
        day("A", {2026, 4, 1}, "01", {{"nWorkHours", 8}, {"nLeavetime", 8}, {"OptSumAFTime01", 8}});
        // The second leave ends exactly at midnight of March 1. March counts one leave for A, so
        // this one does not add to iLeaveTimes, yet the cross-period list does show it.
        c.exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate) VALUES "
               "('A', '01', '2026-03-31 20:00:00', '2026-04-01 17:00:00'), "
               "('A', '01', '2026-02-28 08:00:00', '2026-03-01 00:00:00')");
        // One record before March, one inside and one after, each with different hours (1, 2, 3),
        // so a sum tells which records were taken: March must give 2 and April 3.
        c.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, nOverTimeHours) VALUES "
               "('A', '2026-02-28', '01', 1), ('A', '2026-03-10', '01', 2), ('A', '2026-04-01', '01', 3)");
        c.exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate) VALUES "
               "('A', '2026-03-05 09:00:00', '2026-03-05 12:00:00')");

        // The window's person table: codes untrimmed, a blank, a repeat, one not in the register.
        m_persons = c.uniqueTempName("korva_test_psn_");
        c.exec(c.dialect().createTempTable(m_persons, "cPsn_Num varchar(20) NOT NULL, cPsn_name varchar(40)"));
        // Five entries must lead to two month rows: " A " and "A" are the same person once
        // trimmed, the blank is dropped, and X has no row in hr_hi_person to be inserted from.
        for (const char* p : {" A ", "A", "", "B", "X"})
            c.exec("INSERT INTO " + m_persons + " (cPsn_Num) VALUES (?)", {p});
    }

    // Adds the column and its dictionary entry together, because the aggregation looks at both.
    // Tests that later change iitemlen alone narrow what the aggregation accepts while the column
    // stays as wide as it was: length 6 with 2 decimals admits up to 9999.99.
    void monthItem(const QString& code, const QString& type, int itemType, int len, int dec, bool system = true) {
        db().exec(QStringLiteral("ALTER TABLE hr_tm_MonthResult ADD COLUMN %1 %2").arg(code, type));
        db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
                  "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_monthresult', ?, ?, ?, ?, ?, 1, 0, ?, 90)",
                  {code, code, itemType, len, dec, system ? 1 : 0});
    }
    // The day item is always numeric(8,4) and a system item. When a day item shares its name with
    // a month item, as OptSumAFTime01 does, the two still live in different tables and need both
    // calls.
    void dayItem(const QString& code) {
        db().exec(QStringLiteral("ALTER TABLE hr_tm_DayResult ADD COLUMN %1 numeric(8,4)").arg(code));
        db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
                  "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', ?, ?, 4, 8, 4, 1, 0, 1, 90)",
                  {code, code});
    }
    // Clears the formula table first, so a second call replaces the formula instead of adding
    // another one; the count of one formula in the results rests on that. The text is saved first
    // because the formula row refers to it by the id that saveText fills in.
    void defineFormula(const QString& text) {
        // The assertions below return from this helper alone. After a failed one the calling test
        // carries on with no formula defined, so the first failure reported is the one to read.
        db().exec("DELETE FROM hr_tm_Formulas");
        QString sid, code;
        ASSERT_TRUE(formula::saveText(db(), sid, formula::kMonthContext, "hr_tm_monthresult.nUserItem", text));
        ASSERT_TRUE(AddFormula({kMonthTableCode, "nUserItem", "用户项公式", 1, true, sid}, code));
    }
    // Inserts one day row from column and value pairs. The column names go into the statement as
    // text and so must be literals of the tests, while the values are bound. Columns that are not
    // named are left to the table's default.
    void day(const QString& psn, const QDate& d, const QString& duty, std::initializer_list<std::pair<const char*, double>> v) {
        QStringList cols = {"cPsn_Num", "dDutyDate", "cDutyCode"};
        QVariantList params = {psn, bindDate(d), duty};
        for (const auto& [c, x] : v) {
            cols << QLatin1String(c);
            params << x;
        }
        // One question mark stands in the text and the rest are repeated: with one value there are
        // four columns, so "?" is followed by three times ", ?". An empty list works too and gives
        // a row of person, date and shift.
        db().exec(QStringLiteral("INSERT INTO hr_tm_DayResult (%1) VALUES (?%2)")
                      .arg(cols.join(", "), QString(", ?").repeated(cols.size() - 1)),
                  params);
    }
    // more: what a test sets on the request besides.
    MonthAggregationResult run(int period, const QString& target = "hr_tm_monthresult", QDate from = {}, QDate to = {},
                               const std::function<void(MonthAggregationRequest&)>& more = {}) {
        // Without dates the span is the calendar month of the period number: for 3 it starts on
        // March 1, and one month later less one day is March 31. Period 5 thus gives a well-formed
        // span for which no period row exists.
        MonthAggregationRequest r;
        r.from = from.isValid() ? from : QDate(2026, period, 1);
        r.to = to.isValid() ? to : QDate(2026, period, 1).addMonths(1).addDays(-1);
        // The blanks around the year here and around the person table below are deliberate: each
        // test that goes through run() also proves that both are trimmed.
        r.year = " 2026 ";
        r.period = QString::number(period);
        r.personTable = " " + m_persons + " ";
        r.target = target;
        // Called after the other fields are set, so a test can override each of them as well as
        // add a chunk size, a progress callback or a content table.
        if (more)
            more(r);
        return CollectMonthResult(db(), r);
    }
    QVariant value(const QString& column, const QString& psn, int period = 3, const QString& table = "hr_tm_MonthResult") {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE cPsn_Num = ? AND cYear = '2026' AND cMonth = ?")
                               .arg(column, table),
                           {psn, QString::number(period)});
    }
    // Every column of the month table's rows, for comparing whole rows.
    QStringList dump(const QString& where = "1 = 1") {
        // Each cell is written as number and text together, so a difference in either shows. A
        // NULL becomes the word NULL and stays apart from 0 and from an empty text, which would
        // read "0|0" and "0|". The key column is included, so a row that was deleted and inserted
        // again also shows.
        QStringList out;
        const auto rs = db().query("SELECT * FROM hr_tm_MonthResult WHERE " + where + " ORDER BY cPsn_Num, cYear, cMonth");
        for (const auto& row : rs.rows()) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble()) + "|" + v.toString());
            out << cells.join(';');
        }
        return out;
    }
    int rows(const QString& table = "hr_tm_MonthResult") {
        return db().scalar("SELECT count(*) FROM " + table).toInt();
    }
    // March aggregated for A, B and E on a connection of its own, a person a chunk, as a clerk
    // runs it.
    static MonthAggregationResult marchOn(korva::platform::Connection& conn,
                                          const std::function<void(double)>& progress = {}) {
        // Static and given its connection, so that it can run in another thread or another process
        // without using the fixture's own. The person table is created on that same connection,
        // because a temporary table is visible to its own session alone.
        MonthAggregationRequest r;
        r.from = QDate(2026, 3, 1);
        r.to = QDate(2026, 3, 31);
        r.year = "2026";
        r.period = "3";
        r.personTable = conn.uniqueTempName("korva_test_psn_");
        conn.exec(conn.dialect().createTempTable(r.personTable, "cPsn_Num varchar(20) NOT NULL"));
        conn.exec("INSERT INTO " + r.personTable + " (cPsn_Num) VALUES ('A'), ('B'), ('E')");
        // With three persons this makes three chunks, so a run is spread over several steps and
        // another clerk or a kill can fall between them.
        r.chunkPersons = 1;
        r.progress = progress;
        return CollectMonthResult(conn, r);
    }
    // The month rows without their keys, which every insert draws afresh.
    QStringList rowsWithoutKeys() {
        // Like dump(), but for comparing two separate runs, whose keys differ. The columns are
        // sorted by name so that the cells stand in the same order in both lists, and the key is
        // dropped without regard to case because PostgreSQL reports unquoted names in lower case.
        QStringList columns = korva::procedures::tableColumns(db(), "hr_tm_MonthResult").values();
        columns.removeIf(
            [](const QString& c) { return c.compare("pk_hr_tm_MonthResult", Qt::CaseInsensitive) == 0; });
        columns.sort();
        QStringList out;
        const auto rs = db().query("SELECT " + columns.join(", ") +
                                   " FROM hr_tm_MonthResult ORDER BY cPsn_Num, cYear, cMonth");
        for (const auto& row : rs.rows()) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("NULL")
                                     : QString::number(v.toDouble()) + "|" + v.toString());
            out << cells.join(';');
        }
        return out;
    }
    QString m_persons;
};

// The main reading of one period: the March run is compared cell by cell with sums worked out from
// the seeded days, then April is run to show that the neighbouring period takes its own share and
// leaves March alone.
TEST_F(MonthAggregationTest, RowsOfThePeriodFromDaysAndRecords) {
    const MonthAggregationResult r = run(3);
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    // One row each for A and B. E is not in the person table and X is not in the register.
    EXPECT_EQ(r.stats.inserted, 2);
    EXPECT_EQ(r.correspondences, 1);
    EXPECT_EQ(r.formulas, 1);
    EXPECT_EQ(rows(), 2) << "X is not in the register; blanks and repeats are ignored";

    struct Case {
        const char* psn;
        int period;
        const char* column;
        // Holds a number, a text or nothing, and the loop picks the comparison from that. Whole
        // numbers and decimals are both compared as doubles.
        QVariant expected; // invalid: NULL
    } cases[] = {
        // The span's last day counts (the night shift of March 31 and its half of the leave), the
        // next day and the day before do not.
        {"A", 3, "nWorkHours", 24},          {"A", 3, "nRealHours", 19.5},     {"A", 3, "nAbsentHour", 0.5},
        {"A", 3, "iAbsentTimes", 1},         {"A", 3, "iLAbsentTimes", 1},     {"A", 3, "iEAbsentTimes", 0},
        {"A", 3, "nlabsentminute", 10},      {"A", 3, "nLeaveHours", 4},       {"A", 3, "iLeaveTimes", 1},
        {"A", 3, "OptSumAFTime01", 4},       {"A", 3, "OptSumAFCount01", 1},   {"A", 3, "iOvertimeTimes", 1},
        {"A", 3, "nOverTimeHours", 2},       {"A", 3, "OptSumErrandCount01", 1}, {"A", 3, "iOverTimeToRestTimes", 1},
        {"A", 3, "iVacTimes", 0},
        // Duty type 01: only the day shift of March 1.
        {"A", 3, "OptSumShould01", 8},       {"A", 3, "OptSumFact01", 7.5},    {"A", 3, "OptSumLateTime01", 10},
        {"A", 3, "OptSumLateCount01", 1},
        {"A", 3, "nMonthExtra", 3.25},       {"A", 3, "nUserItem", 4},         {"A", 3, "bcheck", 0},
        {"A", 3, "nOverTimeToSalary", 0},    {"A", 3, "nOverTimeDel", 0},      {"A", 3, "cPsn_Name", "A名"},
        {"A", 3, "vDepCode", "01"},
        // B has no day rows: zeros, the correspondence NULL, the user item clamped at 0.
        {"B", 3, "nWorkHours", 0},           {"B", 3, "iLeaveTimes", 0},       {"B", 3, "nMonthExtra", QVariant()},
        {"B", 3, "nUserItem", 0},            {"B", 3, "vDepCode", "02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.psn) + " " + c.column);
        const QVariant v = value(c.column, c.psn, c.period);
        // NULL has to be tested first: converted to a number it gives 0, so B's missing
        // nMonthExtra could not be told from a stored zero.
        if (!c.expected.isValid())
            EXPECT_TRUE(v.isNull());
        else if (c.expected.typeId() == QMetaType::QString)
            EXPECT_EQ(v.toString(), c.expected.toString());
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
    }

    // April: the leave across the boundary counts again, its time split by day.
    ASSERT_TRUE(run(4).ok());
    // April holds one day row for A, the day shift of April 1 with 8 hours. The three hours of
    // overtime checked below are the record of that same day.
    EXPECT_DOUBLE_EQ(value("nWorkHours", "A", 4).toDouble(), 8);
    EXPECT_DOUBLE_EQ(value("nLeaveHours", "A", 4).toDouble(), 8);
    EXPECT_EQ(value("iLeaveTimes", "A", 4).toInt(), 1);
    EXPECT_DOUBLE_EQ(value("OptSumAFTime01", "A", 4).toDouble(), 8);
    EXPECT_DOUBLE_EQ(value("nOverTimeHours", "A", 4).toDouble(), 3);
    EXPECT_DOUBLE_EQ(value("nWorkHours", "A", 3).toDouble(), 24) << "March stays as it was";
}

// Runs March twice and changes the sources in between. An unapproved row must be brought up to
// date in place, while the approved row, the settlement columns and a user item without a formula
// must come through as they were.
TEST_F(MonthAggregationTest, RerunKeepsApprovedRowsSettlementAndUserItems) {
    // Two rows that the run must not touch: E is not among the chosen persons, and A's other row
    // belongs to February. They also make up two of the four rows counted at the end.
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, nWorkHours) VALUES "
              "('E', '2026', '3', 1), ('A', '2026', '2', 2)");
    ASSERT_TRUE(run(3).ok());
    const QVariant pk = value("pk_hr_tm_MonthResult", "A");
    // Filled in after the first run, as a clerk would. The second run updates A's row, so these
    // values survive if the update leaves the three columns out.
    db().exec("UPDATE hr_tm_MonthResult SET nOverTimeToSalary = 1.5, nOverTimeDel = 0.5, nUserKeep = 7 "
              "WHERE cPsn_Num = 'A'");
    // The values are wrong on purpose: 99 hours and an extra of 5 fit none of B's days, so a
    // recalculation of the approved row could not go unseen.
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1, nWorkHours = 99, nMonthExtra = 5 WHERE cPsn_Num = 'B'");
    // Both snapshots are taken after the manual changes and before the second run; taken earlier
    // they would differ by those changes.
    const QStringList approved = dump("cPsn_Num = 'B'");
    const QStringList others = dump("cPsn_Num = 'E' OR cMonth <> '3'");
    // Takes 2 hours off the day shift of March 1. The results below follow from it: 6 + 8 + 8 = 22
    // hours, 6 for the shift type's own column, and 22 - 20 = 2 for the formula item.
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 6 WHERE cPsn_Num = 'A' AND dDutyDate = '2026-03-01'");
    db().exec("UPDATE hr_hi_person SET cPsn_Name = 'A新', cDept_num = '03' WHERE cPsn_Num = 'A'");

    const MonthAggregationResult r = run(3);
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.stats.inserted, 0);
    EXPECT_EQ(r.stats.updated, 1);
    EXPECT_EQ(r.stats.keptApproved, 1);
    EXPECT_EQ(rows(), 4) << "no duplicates";
    // The same key shows that A's row was updated and not deleted and inserted anew.
    EXPECT_EQ(value("pk_hr_tm_MonthResult", "A"), pk);
    EXPECT_DOUBLE_EQ(value("nWorkHours", "A").toDouble(), 22);
    EXPECT_DOUBLE_EQ(value("OptSumShould01", "A").toDouble(), 6);
    EXPECT_DOUBLE_EQ(value("nUserItem", "A").toDouble(), 2);
    EXPECT_EQ(value("cPsn_Name", "A").toString(), "A新");
    EXPECT_EQ(value("vDepCode", "A").toString(), "03");
    EXPECT_DOUBLE_EQ(value("nOverTimeToSalary", "A").toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(value("nOverTimeDel", "A").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(value("nUserKeep", "A").toDouble(), 7);
    EXPECT_EQ(dump("cPsn_Num = 'B'"), approved) << "an approved row keeps every column";
    EXPECT_EQ(dump("cPsn_Num = 'E' OR cMonth <> '3'"), others) << "other persons and periods untouched";
}

// A span that is not a period goes into a private copy of the month table. The rows still carry
// year and period from the request, which is how value() finds them, and the month table itself
// stays empty.
TEST_F(MonthAggregationTest, CustomSpanIntoAPrivateCopy) {
    QString error;
    const QString copy = MakeMonthResultCopy(db(), &error);
    ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows(copy), 0);
    // From March 15 to April 1, stamped with the window's period 3.
    const MonthAggregationResult r = run(3, copy, {2026, 3, 15}, {2026, 4, 1});
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(rows(copy), 2);
    EXPECT_EQ(rows(), 0) << "the month table is not the target";
    // The span holds two day rows of A, March 31 and April 1: 8 + 8 = 16 hours worked and 4 + 8 =
    // 12 of leave. The leave is one record and counts once, and of the overtime just the 3 hours
    // of April 1 fall inside.
    EXPECT_DOUBLE_EQ(value("nWorkHours", "A", 3, copy).toDouble(), 16);
    EXPECT_DOUBLE_EQ(value("nLeaveHours", "A", 3, copy).toDouble(), 12);
    EXPECT_EQ(value("iLeaveTimes", "A", 3, copy).toInt(), 1);
    EXPECT_DOUBLE_EQ(value("nOverTimeHours", "A", 3, copy).toDouble(), 3);
    // The days with a value in nDayExtra are March 1 and 2, both before this span. A sum over no
    // values is stored as NULL.
    EXPECT_TRUE(value("nMonthExtra", "A", 3, copy).isNull());
    EXPECT_DOUBLE_EQ(value("nUserItem", "B", 3, copy).toDouble(), 0);
    // One day: from equal to to.
    const QString one = MakeMonthResultCopy(db());
    ASSERT_NE(one, copy);
    ASSERT_TRUE(run(3, one, {2026, 3, 1}, {2026, 3, 1}).ok());
    EXPECT_DOUBLE_EQ(value("nWorkHours", "A", 3, one).toDouble(), 8);
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "A", 3, one).toDouble(), 1.25);
    // 366 days pass, 367 do not.
    EXPECT_TRUE(run(3, MakeMonthResultCopy(db()), {2026, 3, 1}, QDate(2026, 3, 1).addDays(366)).ok());
    EXPECT_FALSE(run(3, MakeMonthResultCopy(db()), {2026, 3, 1}, QDate(2026, 3, 1).addDays(367)).ok());
}

// Each case sets up one obstacle, runs, and expects the outcome, the step that stopped, the item
// and person named and the message shown. Whatever the step, the month table must be empty
// afterwards, so rows already written in the run have to be undone with it.
TEST_F(MonthAggregationTest, RefusalsFailuresAndOverflowsWriteNothing) {
    struct Case {
        const char* name;
        // Runs after the loop has put the shared settings back, so a case states just what it
        // changes. The separate call lets a case choose its own span or target.
        std::function<void()> prepare;
        std::function<MonthAggregationResult()> call;
        MonthAggregationResult::Outcome outcome;
        MonthAggregationResult::Step step;
        const char* item;
        const char* person;
        const char* message;
    } cases[] = {
        {"sealed period", [&] { db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'"); },
         [&] { return run(3); }, MonthAggregationResult::Failed, MonthAggregationResult::Procedure, "", "",
         "汇总的过程中没有成功，请重试！"},
        {"a span touching a sealed period", [&] { db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '4'"); },
         [&] { return run(3, "hr_tm_MonthResult", {2026, 3, 1}, {2026, 4, 1}); }, MonthAggregationResult::Failed,
         MonthAggregationResult::Procedure, "", "", "汇总的过程中没有成功，请重试！"},
        {"no such period", [] {}, [&] { return run(5); }, MonthAggregationResult::Failed,
         MonthAggregationResult::Procedure, "", "", "汇总的过程中没有成功，请重试！"},
        {"reversed span", [] {}, [&] { return run(3, "hr_tm_MonthResult", {2026, 3, 2}, {2026, 3, 1}); },
         MonthAggregationResult::Failed, MonthAggregationResult::Procedure, "", "", "汇总的过程中没有成功，请重试！"},
        {"target neither the month table nor a copy", [] {}, [&] { return run(3, "hr_tm_DayResult"); },
         MonthAggregationResult::Failed, MonthAggregationResult::Procedure, "", "", "汇总的过程中没有成功，请重试！"},
        {"a summary item too small", [&] { db().exec("UPDATE hr_sys_itemdict SET iitemlen = 2 WHERE citemcode = 'OptSumShould01'"); },
         [&] { return run(3); }, MonthAggregationResult::Overflow, MonthAggregationResult::Procedure,
         "OptSumShould01", "A",
         "月结果中有字段定义数值太小，发生了汇总溢出错误，请调整字段的大小！\n人员 A：OptSumShould01的合计超出了该字段的范围。"},
        {"a corresponding item too small", [&] { db().exec("UPDATE hr_sys_itemdict SET iitemlen = 2 WHERE citemcode = 'nMonthExtra'"); },
         [&] { return run(3); }, MonthAggregationResult::Overflow, MonthAggregationResult::Correspondences,
         "nMonthExtra", "A",
         "月结果中有对应字段定义数值太小，发生了汇总溢出错误，请调整字段的大小！\n人员 A：nMonthExtra的合计超出了该字段的范围。"},
        {"a formula overflows", [&] { defineFormula("{nWorkHours} * 100000000"); }, [&] { return run(3); },
         MonthAggregationResult::Overflow, MonthAggregationResult::Formulas, "nUserItem", "",
         "在定义公式的字段中，有数据溢出，请确认！\n字段：nUserItem"},
    };
    // The narrowed items show the arithmetic of the dictionary: length 2 with 2 decimals leaves no
    // whole digit, so A's 8 hours or 3.25 extra do not fit. The formula case gives 24 * 100000000
    // = 2400000000, while numeric(10,2) ends at 99999999.99.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database. A case that seals a period, narrows an item or changes the
        // formula would decide the next case's outcome if these lines did not put things back
        // before prepare runs.
        db().exec("DELETE FROM hr_tm_MonthResult");
        db().exec("UPDATE hr_tm_Period SET bSeal = 0");
        db().exec("UPDATE hr_sys_itemdict SET iitemlen = 10 WHERE citemcode IN ('nMonthExtra')");
        db().exec("UPDATE hr_sys_itemdict SET iitemlen = 6 WHERE citemcode IN ('OptSumShould01')");
        defineFormula("{nWorkHours} - 20");
        c.prepare();
        const MonthAggregationResult r = c.call();
        EXPECT_EQ(r.outcome, c.outcome) << r.reason.toStdString();
        EXPECT_EQ(r.step, c.step);
        // The step tells the caller which message applies. Item and person are empty for a plain
        // refusal, and a formula overflow names the item but no person.
        EXPECT_EQ(r.item, c.item);
        EXPECT_EQ(r.person, c.person);
        EXPECT_EQ(r.message(), c.message);
        EXPECT_EQ(rows(), 0) << "nothing written, the procedure's rows undone";
    }
}

// Another clerk seals March after the aggregation's first test and before its write: the write
// tests the seal again and nothing is written.
TEST_F(MonthAggregationTest, APeriodSealedMeanwhileWritesNothing) {
    // Declared outside the block so that it outlives the other clerk, whose work is finished
    // before the result and the rows are read.
    MonthAggregationResult r;
    {
        korva::test::OtherClerk other(db().connectionString(), [](korva::platform::Connection& o) {
            o.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
        });
        // Without this a seal that was never written would let the run succeed, and the failure
        // below would point at the aggregation instead of at the test's setup.
        ASSERT_TRUE(other.ran());
        r = run(3);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_EQ(r.outcome, MonthAggregationResult::Failed) << r.reason.toStdString();
    EXPECT_EQ(rows(), 0);
}

// Another clerk aggregating the same month past the wait allowed: the clerk hears that it may try again.
TEST_F(MonthAggregationTest, AWaitTooLongForAnotherClerkSaysSoAndWritesNothing) {
    // The wait is cut to 200 milliseconds on this connection, well below the 1000 given to the
    // other clerk, so the run gives up while he still holds the lock. With a longer wait the run
    // would go through and the test would prove nothing.
    db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 200") : QStringLiteral("PRAGMA busy_timeout = 200"));
    MonthAggregationResult r;
    {
        korva::test::OtherClerk other(
            db().connectionString(),
            [](korva::platform::Connection& o) { korva::platform::lockForWriter(o, QStringLiteral("hr_tm_MonthResult")); },
            1000);
        ASSERT_TRUE(other.ran());
        r = run(3);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_EQ(r.outcome, MonthAggregationResult::Failed) << r.reason.toStdString();
    // Not the general text of a failed aggregation: waiting for a lock in vain has its own
    // message, because trying again later can help.
    EXPECT_EQ(r.message(), QStringLiteral("数据正被其他用户修改，请稍后重试。"));
    EXPECT_EQ(rows(), 0);
}

// The same aggregation reached from outside: by procedure name with text arguments, and through
// the command line. Both ways must tell an overflow apart from other failures.
TEST_F(MonthAggregationTest, CalledByNameAndFromTheCommandLine) {
    QString error;
    // Name and arguments are loose on purpose: other letter case than in the second call, times
    // after the dates, and blanks around the person table. It must still write the two rows of A
    // and B.
    EXPECT_TRUE(korva::procedures::callProcedure(
        db(), "HR_SP_TM_MONTHCOLLECT2",
        QStringList{"2026-03-01 00:00:00", "2026-03-31 23:59:59", "2026", "3", " " + m_persons + " ", "hr_tm_monthresult"},
        &error))
        << error.toStdString();
    EXPECT_EQ(rows(), 2);
    db().exec("UPDATE hr_sys_itemdict SET iitemlen = 2 WHERE citemcode = 'OptSumShould01'");
    EXPECT_FALSE(korva::procedures::callProcedure(
        db(), "hr_sp_tm_MonthCollect2",
        QStringList{"2026-03-01", "2026-03-31", "2026", "3", m_persons, "hr_tm_MonthResult"}, &error));
    // The error text starts with the overflow's code, so a caller that receives nothing but text
    // can still recognise the case. The item and the person follow in it.
    EXPECT_TRUE(error.startsWith(korva::procedures::kMonthOverflowCode)) << error.toStdString();
    EXPECT_TRUE(error.contains("OptSumShould01") && error.contains("A"));
    // Puts the state back for the command-line cases: the item is wide enough again, the month
    // table is empty, and E leaves attendance so that a run over everybody covers A and B and
    // writes two rows.
    db().exec("UPDATE hr_sys_itemdict SET iitemlen = 6 WHERE citemcode = 'OptSumShould01'");
    db().exec("DELETE FROM hr_tm_MonthResult");
    db().exec("UPDATE hr_hi_person SET bTakeTm = 0 WHERE cPsn_Num = 'E'");

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* says; // part of the output or the reason
        // The cases build on each other and must stay in this order: two rows from March, none
        // more from its rerun, a third from April for A, and then still three because the rest are
        // refused.
        int rowsAfter;
    } cases[] = {
        {"every attendance person", {"--month", "2026-3"}, 0, "2 rows inserted, 0 updated, 0 kept approved", 2},
        {"a rerun", {"--month", "2026-03"}, 0, "0 rows inserted, 2 updated", 2},
        {"listed persons", {"--month", "2026-4", "--persons", "A, ,A"}, 0, "1 rows inserted", 3},
        {"no such period", {"--month", "2026-99"}, 1, "no attendance period 2026-99", 3},
        {"not a period", {"--month", "abc"}, 1, "YEAR-PERIOD", 3},
        {"with --from", {"--month", "2026-3", "--from", "2026-03-01"}, 1, "excludes", 3},
        {"sealed", {"--month", "2026-2"}, 1, "sealed", 3},
    };
    // Set before the loop, yet it matters to the last case alone, since the others run March and
    // April or are refused before a period is found.
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '2'");
    // The period is read as a number, so "2026-03" finds the one stored as 3 and updates its rows.
    // In the list "A, ,A" the blank and the repeat fall away and one row is inserted. "2026-99" is
    // well formed and fails for want of a period, "abc" already for its form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString out, err;
        QTextStream o(&out), e(&err);
        const int code = korva::compute::runComputeCommand(
            QStringList{"korva-compute", "--database", m_db.connectionString()} + c.arguments, o, e);
        EXPECT_EQ(code, c.exitCode) << err.toStdString();
        EXPECT_TRUE((out + err).contains(c.says)) << (out + err).toStdString();
        EXPECT_EQ(rows(), c.rowsAfter);
    }
    // An overflow ends with exit code 2, where the refusals above end with 1, so a script can tell
    // an item that must be widened from a run it called wrongly.
    db().exec("UPDATE hr_sys_itemdict SET iitemlen = 2 WHERE citemcode = 'OptSumShould01'");
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(korva::compute::runComputeCommand(
                  {"korva-compute", "--database", m_db.connectionString(), "--month", "2026-3"}, o, e),
              2);
    EXPECT_TRUE(err.contains("OptSumShould01")) << err.toStdString();
}

// A whole-number item holds what its integer column holds: a correspondence of whole-number items
// sums past 9999 (the dictionary's length 4 is the integer's size). A sum past its month column, a
// decimal's or a 32-bit integer's, is an overflow told alike on both databases, the server's own
// refusal included: the correspondences' text, exit code 2 from the command line, nothing written.
TEST_F(MonthAggregationTest, ASumFitsWhatItsMonthColumnHolds) {
    // Two pairs of day and month items, one integer and one numeric(9,2), each joined by a
    // correspondence below. The month column is no wider than the day column, so values that fit
    // day by day can still give a sum that does not.
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN iDU1 integer");
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nDU3 numeric(9,2)");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, bdisplay, "
              "bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'iDU1', 'iDU1', 3, 4, 0, 1, 0, 0, 91), "
              "('hr_tm_dayresult', 'nDU3', 'nDU3', 4, 9, 2, 1, 0, 0, 92)");
    monthItem("iMU2", "integer", 3, 4, 0, false);
    monthItem("nMU3", "numeric(9,2)", 4, 9, 2, false);
    db().exec("INSERT INTO hr_tm_CorrespondingFields (cCode, cMonthField, cDayField) VALUES "
              "('0000000002', 'iMU2', 'iDU1'), ('0000000003', 'nMU3', 'nDU3')");
    // Sets one column on A's rows of March 1 and 2. The row of March 31 keeps NULL there and adds
    // nothing, so the month's sum is exactly first plus second.
    auto daysOfA = [&](const QVariant& first, const QVariant& second, const char* column) {
        db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = ? WHERE cPsn_Num = 'A' AND dDutyDate = ?").arg(column),
                  {first, bindDate({2026, 3, 1})});
        db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = ? WHERE cPsn_Num = 'A' AND dDutyDate = ?").arg(column),
                  {second, bindDate({2026, 3, 2})});
    };
    // Runs the same month for A through the command line, which opens the database by its
    // connection string. Output and errors come back joined, so a check need not know which of the
    // two a text went to.
    auto command = [&](QString* said) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int code = korva::compute::runComputeCommand(
            {"korva-compute", "--database", m_db.connectionString(), "--month", "2026-3", "--persons", "A"}, o, e);
        *said = out + err;
        return code;
    };

    // 5000 + 5000 = 10000 has five digits although the item's length is 4. It must pass, because
    // for an integer that length is the column's size and not a number of digits.
    daysOfA(5000, 5000, "iDU1");
    daysOfA(1.25, 2, "nDU3");
    const MonthAggregationResult r = run(3);
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(value("iMU2", "A").toLongLong(), 10000);
    EXPECT_DOUBLE_EQ(value("nMU3", "A").toDouble(), 3.25);
    QString said;
    // A second run over rows that are already there, so the sum above 9999 is also taken through
    // an update and not just through an insert.
    EXPECT_EQ(command(&said), 0) << said.toStdString();
    EXPECT_EQ(value("iMU2", "A").toLongLong(), 10000);

    struct Case {
        const char* name;
        const char* column;
        QVariant first, second;
        const char* item;
    } cases[] = {
        {"2147483647 + 1 into an integer", "iDU1", 2147483647, 1, "iMU2"},
        {"9999999.99 + 9999999.99 into numeric(9,2)", "nDU3", 9999999.99, 9999999.99, "nMU3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_MonthResult");
        // Both columns go back to values that fit before the case's own column is set, so exactly
        // one correspondence overflows and the item named is certain.
        daysOfA(5000, 5000, "iDU1");
        daysOfA(1.25, 2, "nDU3");
        daysOfA(c.first, c.second, c.column);
        const MonthAggregationResult over = run(3);
        EXPECT_EQ(over.outcome, MonthAggregationResult::Overflow) << over.reason.toStdString();
        EXPECT_EQ(over.step, MonthAggregationResult::Correspondences);
        EXPECT_EQ(over.item, c.item);
        EXPECT_EQ(over.person, "A");
        EXPECT_EQ(over.message(), QStringLiteral("月结果中有对应字段定义数值太小，发生了汇总溢出错误，请调整字段的大小！\n"
                                                 "人员 A：%1的合计超出了该字段的范围。")
                                      .arg(QLatin1String(c.item)));
        EXPECT_EQ(rows(), 0);
        // Run again from the command line with the same data: exit code 2 and the item's name, and
        // again no row left behind.
        EXPECT_EQ(command(&said), 2) << said.toStdString();
        EXPECT_TRUE(said.contains(c.item)) << said.toStdString();
        EXPECT_EQ(rows(), 0);
    }

    // A column narrower than its item: the server refuses the value itself (22003), and that too is
    // the month's overflow, not a failure to try again. SQLite keeps such a value.
    if (!db().isPostgres())
        return;
    daysOfA(5000, 5000, "iDU1");
    daysOfA(1.25, 2, "nDU3");
    // Column and dictionary are set apart on purpose. The dictionary still says length 6, so its
    // check lets 8 pass, and numeric(2,2), which holds values below 1, makes the server refuse it.
    db().exec("ALTER TABLE hr_tm_MonthResult ALTER COLUMN OptSumShould01 TYPE numeric(2,2)");
    const MonthAggregationResult refused = run(3);
    EXPECT_EQ(refused.outcome, MonthAggregationResult::Overflow) << refused.reason.toStdString();
    // The first sentence stands alone here, without the line that names a person and an item.
    EXPECT_EQ(refused.message(), "月结果中有字段定义数值太小，发生了汇总溢出错误，请调整字段的大小！");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(command(&said), 2) << said.toStdString();
    EXPECT_TRUE(said.contains("月结果中有字段定义数值太小")) << said.toStdString();
}

// Two clerks aggregate the same period at once, each on its own connection, into a table without
// its rows: both finish, and the rows are those of one run, each person's once.
TEST_F(MonthAggregationTest, TwoRunsOfAPeriodAtOnceGiveTheRowsOfOne) {
    // The reference: one run by itself, whose rows are kept without their keys. The table is then
    // emptied so that the two runs below start from the same state as this one.
    const MonthAggregationResult alone = marchOn(db());
    ASSERT_TRUE(alone.ok()) << alone.reason.toStdString();
    ASSERT_EQ(alone.stats.inserted, 3);
    const QStringList once = rowsWithoutKeys();
    db().exec("DELETE FROM hr_tm_MonthResult");

    const QString account = m_db.connectionString();
    // Both threads wait here until the other has arrived, so the runs start together and the time
    // needed to open the second connection does not put one behind the other.
    std::latch start(2);
    MonthAggregationResult other;
    bool opened = false;
    std::thread clerk([&] {
        korva::platform::Connection conn;
        opened = conn.open(account);
        // Arrives even when the connection could not be opened; otherwise the main thread would
        // wait at the latch for good. The failure is reported by the assertion after the join.
        start.arrive_and_wait();
        if (opened)
            other = marchOn(conn);
    });
    start.arrive_and_wait();
    const MonthAggregationResult mine = marchOn(db());
    // opened and other are written by the thread without a lock, so they may be read just after
    // the join.
    clerk.join();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(mine.ok()) << mine.reason.toStdString();
    EXPECT_TRUE(other.ok()) << other.reason.toStdString();
    // Whichever run comes second to a person finds the row and updates it. The two counts add up
    // to 3 however the persons happen to fall between the runs.
    EXPECT_EQ(mine.stats.inserted + other.stats.inserted, 3) << "each row inserted once";
    EXPECT_EQ(rowsWithoutKeys().join('\n').toStdString(), once.join('\n').toStdString());
}

// Another clerk seals March and commits while March is aggregated: the run waits for him and
// refuses, and the sealed period keeps its rows (none).
TEST_F(MonthAggregationTest, APeriodSealedMeanwhileIsNotAggregated) {
    std::promise<void> sealing;
    // The connection string is copied into the thread. The promise is taken by reference and stays
    // alive because the main thread joins before it leaves the test.
    std::thread clerk([&sealing, account = m_db.connectionString()] {
        korva::platform::Connection conn;
        bool ok = conn.open(account) && conn.beginTransaction();
        try {
            // exec returns the number of rows changed. Exactly one period must have been sealed,
            // or the commit below is skipped and the test fails there.
            ok = ok && conn.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'") == 1;
        } catch (const korva::platform::DbError&) {
            // An exception leaving a thread's function would end the whole test program. Caught
            // here, the thread still reaches set_value, for which the main thread is waiting.
            ok = false;
        }
        // Told after the update and before the commit, so the aggregation starts while the seal is
        // written but not yet visible. The pause that follows keeps it so long enough for the run
        // to meet the open transaction.
        sealing.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(ok && conn.commit());
    });
    sealing.get_future().wait();
    const MonthAggregationResult r = marchOn(db());
    clerk.join();
    EXPECT_EQ(r.outcome, MonthAggregationResult::Failed) << r.reason.toStdString();
    EXPECT_EQ(rows(), 0);
}

// A run killed before it commits, in another process, leaves the month rows as they were; the
// next run gives the rows of a run.
TEST_F(MonthAggregationTest, ARunKilledInItsWriteLeavesTheRowsAsTheyWere) {
    // One whole run gives the rows that each later run has to reach again. They are kept without
    // keys, because B's row is deleted and inserted anew in each round.
    ASSERT_TRUE(marchOn(db()).ok());
    const QStringList once = rowsWithoutKeys();
    const QString account = m_db.connectionString();
    const struct {
        const char* name;
        // Progress is told as a share of the whole run. The step test further down places the
        // correspondences of SQLite between 0.8 and 0.9 and the formulas of PostgreSQL between 0.9
        // and 1.
        double at; // the first share of the run told at or past it
    } stops[] = {{"the rows written, the formulas not yet", 0.9}, {"everything written but the commit", 1.0}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        // A's row changed, B's gone: the run updates one and inserts the other.
        db().exec("UPDATE hr_tm_MonthResult SET nWorkHours = 1, nMonthExtra = NULL WHERE cPsn_Num = 'A'");
        db().exec("DELETE FROM hr_tm_MonthResult WHERE cPsn_Num = 'B'");
        // Taken after the damage, so it differs from the reference: A's hours are 1 and B has no
        // row. The killed run must leave just this state, neither half repaired nor wholly
        // repaired.
        const QStringList before = rowsWithoutKeys();
        // The callback runs in the process that will be killed and opens a connection of its own
        // there. A connection that fails to open means no kill at the stop, which the assertion
        // around it is there to notice.
        ASSERT_TRUE(korva::test::killedAtStop([&](const std::function<void()>& die) {
            korva::platform::Connection conn;
            if (conn.open(account))
                marchOn(conn, [&](double done) {
                    // The small allowance takes up rounding in the shares, so a 0.9 that arrives
                    // as 0.8999999999 still counts as reached.
                    if (done >= stop.at - 1e-9)
                        die();
                });
        }));
        EXPECT_EQ(rowsWithoutKeys(), before);
        const MonthAggregationResult r = marchOn(db());
        EXPECT_TRUE(r.ok()) << r.reason.toStdString();
        EXPECT_EQ(rowsWithoutKeys().join('\n').toStdString(), once.join('\n').toStdString());
    }
}

// The custom-span window: date checks with their messages, a fresh copy per Count (the last one
// dropped), the list of the copy's rows without the year, period and approval columns.
TEST_F(MonthAggregationTest, CustomSpanWindowCountsIntoAFreshCopy) {
    tbmMonthDataCollectTemp w;
    w.strTable = m_persons;
    w.strYear = "2026";
    w.strPeriod = "3";
    w.show();
    // One Count as a clerk does it: the two dates, then Ctrl+N in the grid. The messages are
    // cleared first, so what is read afterwards belongs to this Count.
    auto count = [&](const QDate& from, const QDate& to) {
        m_msg.clear();
        w.Scale->DTPFrom->setValue(from);
        w.Scale->DTPEnd->setValue(to);
        QTest::keyClick(w.sgrdData, Qt::Key_N, Qt::ControlModifier);
    };
    count({2026, 3, 2}, {2026, 3, 1});
    EXPECT_EQ(m_msg.lastPrompt(), "起始时间不能比截止时间晚！");
    // A refused Count makes no copy, and so the window names no target.
    EXPECT_TRUE(w.target().isEmpty());
    count({2026, 3, 1}, QDate(2026, 3, 1).addDays(367));
    EXPECT_EQ(m_msg.lastPrompt(), "汇总时间不能超过366天！");
    EXPECT_TRUE(w.target().isEmpty());

    count({2026, 3, 1}, {2026, 3, 31});
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join(" | ").toStdString();
    const QString first = w.target();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(rows(first), 2);
    EXPECT_EQ(rows(), 0);
    auto& g = *w.sgrdData;
    // Two data rows, A and B, below the grid's heading rows. The month table stays empty because
    // the window shows its copy.
    EXPECT_EQ(g.Rows(), korva::host::FirstDataRow + 2);
    const int work = korva::host::FindColumnByField("nWorkHours", g);
    const int psn = korva::host::FindColumnByField("cPsn_Num", g);
    ASSERT_GT(work, 0);
    ASSERT_GT(psn, 0);
    EXPECT_EQ(g.TextMatrix(korva::host::FirstDataRow, psn).trimmed(), "A");
    // The cell's text may carry commas between thousands, and with one in it the conversion to a
    // number would give 0.
    EXPECT_DOUBLE_EQ(g.TextMatrix(korva::host::FirstDataRow, work).remove(',').toDouble(), 24);
    // These columns are still in the grid, where they can be found by field name, but have no
    // width.
    for (const char* hidden : {"cYear", "cMonth", "bcheck"}) {
        const int c = korva::host::FindColumnByField(hidden, g);
        ASSERT_GT(c, 0) << hidden;
        EXPECT_EQ(g.ColWidth(c), 0) << hidden;
    }

    count({2026, 3, 31}, {2026, 3, 31});
    ASSERT_NE(w.target(), first);
    // The first copy is looked for by name in the catalog. PostgreSQL folds unquoted names to
    // lower case, and SQLite lists temporary tables in a catalog of their own, hence the two
    // statements.
    EXPECT_EQ(db().scalar(db().isPostgres() ? "SELECT count(*) FROM pg_class WHERE relname = lower(?)"
                                            : "SELECT count(*) FROM sqlite_temp_master WHERE lower(name) = lower(?)",
                          {first})
                  .toInt(),
              0)
        << "the last copy is dropped";
    // March 31 alone holds 8 hours, so the grid was filled again from the new copy and does not
    // still show the 24 of the first.
    EXPECT_DOUBLE_EQ(g.TextMatrix(korva::host::FirstDataRow, work).remove(',').toDouble(), 8);
}

// Cutting the persons into chunks must not change the rows. Three persons with one existing row
// give both inserts and an update, and the last part checks that an overflow in a late chunk also
// takes back what earlier chunks wrote.
TEST_F(MonthAggregationTest, ChunksOfPersonsGiveTheWholeRunsRows) {
    auto& c = db();
    c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm) VALUES "
           "('C', 'C名', '03', 1, 1)");
    c.exec("INSERT INTO " + m_persons + " (cPsn_Num) VALUES ('C')");
    day("B", {2026, 3, 2}, "02", {{"nWorkHours", 8}, {"nWorkHours1", 6}, {"nAbsentHour", 2}, {"nDayExtra", 0.5}});
    // 1500 hours are unreal but useful: they fit OptSumShould01 at length 6, and they are the one
    // value that no longer fits when the length becomes 5 at the end of the test.
    day("C", {2026, 3, 3}, "01", {{"nWorkHours", 1500}, {"nWorkHours1", 3}, {"OptSumAFTime01", 1}});
    c.exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate) VALUES "
           "('C', '01', '2026-03-03 08:00:00', '2026-03-03 09:00:00')");
    c.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, nOverTimeHours) VALUES "
           "('C', '2026-03-04', '01', 1.5)");
    // B's row is there already and unapproved: it is updated while A's and C's are inserted.
    auto before = [&] {
        c.exec("DELETE FROM hr_tm_MonthResult");
        c.exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, nWorkHours, bcheck, nUserKeep) VALUES "
               "('B', '2026', '3', 77, 0, 5)");
    };
    before();
    // Calls the fixture's run() through a lambda made here, because the variable named run
    // declared a few lines further down hides that method for the rest of the test.
    auto collect = [&](int chunk, const std::function<void(double)>& progress) {
        return run(3, "hr_tm_monthresult", {}, {}, [&](MonthAggregationRequest& r) {
            r.chunkPersons = chunk;
            r.progress = progress;
        });
    };
    korva::test::ChunkedRun run;
    // Each call expects two inserts and one update, which holds only from the state that before()
    // makes. That is why before is also handed over as the way to undo a run.
    run.run = [&](int chunk, const std::function<void(double)>& progress) {
        const MonthAggregationResult r = collect(chunk, progress);
        EXPECT_EQ(r.stats.inserted, 2);
        EXPECT_EQ(r.stats.updated, 1);
        return r.ok();
    };
    // Every column but the key, which a new row draws afresh.
    run.snapshot = [&] {
        QStringList out;
        const auto rs = db().query("SELECT * FROM hr_tm_MonthResult ORDER BY cPsn_Num");
        for (const auto& row : rs.rows()) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i)
                if (rs.fieldNames().at(i).compare("pk_hr_tm_MonthResult", Qt::CaseInsensitive) != 0)
                    cells << (row[i].isNull() ? QStringLiteral("NULL") : QString::number(row[i].toDouble()) + "|" +
                                                                             row[i].toString());
            out << cells.join(';');
        }
        return out;
    };
    run.undo = before;
    // On PostgreSQL the chunks' day rows are read ahead on two more connections; with one of them
    // or neither to be had, the caller reads the chunks itself.
    int opens = 2, opened = 0;
    // The opener is a setting shared beyond this test and refers to its local variables. The
    // destructor clears it on each way out, a failed assertion included, so that no later run
    // calls into variables that are gone.
    struct Opener {
        explicit Opener(korva::procedures::ReadAheadOpener o) { korva::procedures::setReadAheadOpener(std::move(o)); }
        ~Opener() { korva::procedures::setReadAheadOpener({}); }
    } opener([&](korva::platform::Connection& reader, const QString& cs) {
        return ++opened <= opens && reader.open(cs);
    });
    korva::test::ExpectChunksGiveTheWhole(run, 1, 3);
    // Counted over all the runs just made: two requests on PostgreSQL and none on SQLite.
    EXPECT_EQ(opened, db().isPostgres() ? 2 : 0);
    EXPECT_DOUBLE_EQ(value("nWorkHours", "C").toDouble(), 1500);
    EXPECT_DOUBLE_EQ(value("nWorkHours", "B").toDouble(), 8);
    const QStringList whole = run.snapshot();
    // With 1 the first request succeeds and the second is refused, with 0 both are refused. The
    // rows must equal those of the runs that had both readers.
    for (int n : {1, 0}) {
        SCOPED_TRACE(n);
        opens = n;
        opened = 0;
        before();
        ASSERT_TRUE(collect(1, {}).ok());
        EXPECT_EQ(run.snapshot(), whole);
    }

    // C, the last chunk, overflows: the rows the first two chunks wrote go with it.
    before();
    const QStringList kept = run.snapshot();
    // Length 5 with 2 decimals holds up to 999.99. A's 8 hours fit, B has no shift of type 01 in
    // March, and C's 1500 do not fit.
    db().exec("UPDATE hr_sys_itemdict SET iitemlen = 5 WHERE citemcode = 'OptSumShould01'");
    const MonthAggregationResult r = collect(1, {});
    EXPECT_EQ(r.outcome, MonthAggregationResult::Overflow);
    EXPECT_EQ(r.item, "OptSumShould01");
    EXPECT_EQ(r.person, "C");
    EXPECT_EQ(run.snapshot(), kept);
}

// The steps after the procedure move the progress too, the end told last: on PostgreSQL the
// formulas a chunk of persons at a time (the procedure writes the correspondences with its rows);
// on SQLite the correspondences' sums, then their writes.
TEST_F(MonthAggregationTest, StepsAfterTheProcedureTellProgressChunkByChunk) {
    std::vector<double> told;
    const MonthAggregationResult r = run(3, "hr_tm_monthresult", {}, {}, [&](MonthAggregationRequest& q) {
        q.chunkPersons = 1;
        q.progress = [&](double done) { told.push_back(done); };
    });
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.correspondences, 1);
    // Counts the shares above from and up to to, with a small allowance for rounding. The lower
    // end is left out so that a share of exactly 0.9, the end of one step, is not counted for the
    // next.
    auto within = [&](double from, double to) {
        return std::count_if(told.begin(), told.end(), [&](double d) { return d > from + 1e-9 && d <= to + 1e-9; });
    };
    if (db().isPostgres())
        EXPECT_GE(within(0.9, 1.0), 2) << "two persons: the formulas told for each";
    else
        EXPECT_GE(within(0.8, 0.9), 4) << "two persons: each one's sums and write told";
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // Has to come before the next line, since back() on an empty vector is undefined.
    ASSERT_FALSE(told.empty());
    EXPECT_DOUBLE_EQ(told.back(), 1.0);
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "A").toDouble(), 3.25);
}

// The correspondences reach every row of the scope, whoever writes them: a row of a person outside
// the register, an approved row of a copy, a rerun where only the summed day field changed; and an
// overflow names the first person in code order, wherever the sums were made.
TEST_F(MonthAggregationTest, CorrespondencesReachEveryRowOfTheScope) {
    // X is in the person table but not in the register. No row is inserted for it, so the test
    // puts one there by hand, and the correspondence must then reach that row.
    day("X", {2026, 3, 5}, "01", {{"nDayExtra", 40.5}});
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck) VALUES ('X', '2026', '3', 0)");
    ASSERT_TRUE(run(3).ok());
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "X").toDouble(), 40.5) << "outside the register";
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "A").toDouble(), 3.25);
    EXPECT_TRUE(value("nMonthExtra", "B").isNull());

    // Nothing but the extra of March 2 changes, from 2 to 3, so the sum goes from 1.25 + 2 to 1.25
    // + 3 = 4.25 while the other columns would be written with the values they already hold.
    db().exec("UPDATE hr_tm_DayResult SET nDayExtra = 3 WHERE cPsn_Num = 'A' AND dDutyDate = '2026-03-02'");
    const MonthAggregationResult rerun = run(3);
    ASSERT_TRUE(rerun.ok());
    EXPECT_EQ(rerun.stats.updated, 2);
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "A").toDouble(), 4.25) << "only the summed day field changed";

    const QString copy = MakeMonthResultCopy(db());
    ASSERT_TRUE(run(3, copy).ok());
    // In the month table an approved row keeps its correspondence as well, as the rerun test
    // shows. In a copy the approval does not hold it back: 1.25 + 5 = 6.25 is written, and the
    // month table keeps 4.25.
    db().exec("UPDATE " + copy + " SET bcheck = 1 WHERE cPsn_Num = 'A'");
    db().exec("UPDATE hr_tm_DayResult SET nDayExtra = 5 WHERE cPsn_Num = 'A' AND dDutyDate = '2026-03-02'");
    ASSERT_TRUE(run(3, copy).ok());
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "A", 3, copy).toDouble(), 6.25) << "a copy's approved row";
    EXPECT_DOUBLE_EQ(value("nMonthExtra", "A").toDouble(), 4.25);

    struct Case {
        int length;
        const char* person;
    } cases[] = {{3, "X"}, {2, "A"}};
    // Length 3 with 2 decimals holds up to 9.99, so A's 6.25 fits and X's 40.5 is the one
    // reported. Length 2 holds up to 0.99, where both fail and A is named because it comes first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        db().exec("UPDATE hr_sys_itemdict SET iitemlen = ? WHERE citemcode = 'nMonthExtra'", {c.length});
        const QStringList before = dump();
        const MonthAggregationResult r = run(3);
        EXPECT_EQ(r.outcome, MonthAggregationResult::Overflow);
        EXPECT_EQ(r.step, MonthAggregationResult::Correspondences);
        EXPECT_EQ(r.item, "nMonthExtra");
        EXPECT_EQ(r.person, c.person);
        EXPECT_EQ(dump(), before);
    }
}

// The classic edition's cross-period business: which records cross March, the dialog's checks,
// and the month procedures counting a crossing record with its typed time.
class CrossPeriodTest : public MonthAggregationTest {
protected:
    // Each leave is of type 01. The reason doubles as a label: listed() prints it, so an expected
    // list says in words why a record belongs there.
    void leave(const QString& psn, const QString& begin, const QString& end, const QString& reason, double hours = 8) {
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, vLeaveReason, nLeaveHours) "
                  "VALUES (?, '01', ?, ?, ?, ?)",
                  {psn, begin, end, reason, hours});
    }
    // Keeps the order in which the rows were loaded, so comparing with it checks the order as
    // well. A record without a reason is shown by its beginning.
    QStringList listed(int kind) {
        QStringList out;
        for (const CrossPeriodRow& r : LoadCrossPeriodRows(db(), kind, m_persons, {2026, 3, 1}, {2026, 3, 31}))
            out << r.person + ":" + (r.reason.isEmpty() ? r.begin : r.reason);
        return out;
    }
    // Runs the classic step as the Count runs it; the dialog, when it shows, is handed to answer.
    bool step(const std::function<void(tbmMonthCollectSet&)>& answer, QString* content) {
        m_dialogs = 0;
        // Takes the place of showing the dialog to a user. The handler counts the dialogs, shows
        // the window without a loop of its own so that answer can drive it directly, and closes it
        // if answer left it open. The cast throws if another kind of dialog turns up.
        korva::platform::DialogService::setHandler([&](QDialog& dlg) {
            ++m_dialogs;
            auto& set = dynamic_cast<tbmMonthCollectSet&>(dlg);
            set.show();
            answer(set);
            if (set.isVisible())
                set.close();
            return set.result();
        });
        // The result is false when the clerk gives up and true when the run may go on, and then
        // content names the table of participating times, which may be empty.
        return CrossPeriodStep(nullptr, db(), m_persons, {2026, 3, 1}, {2026, 3, 31}, content);
    }
    // The day shift 08:00-12:00 and 13:00-17:00, the night shift 16:00 to midnight.
    void shiftTimes() {
        db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
                  "dBeginTime, dEndTime) VALUES ('01', 1, '08:00:00', 0, '12:00:00', 0, '07:00:00', '12:30:00'), "
                  "('01', 2, '13:00:00', 0, '17:00:00', 0, '12:30:00', '18:00:00'), "
                  "('02', 1, '16:00:00', 0, '00:00:00', 1, '14:00:00', '02:00:00')");
    }
    int m_dialogs = 0;
};

TEST_F(CrossPeriodTest, RecordsCrossingTheSpanAreListed) {
    // Removes the fixture's own two leaves of A, both of which touch the edges of March and would
    // appear in the list.
    db().exec("DELETE FROM hr_tm_Leave");
    leave("B", "2026-03-30 08:00:00", "2026-04-02 17:00:00", "begins inside, ends after");
    leave("B", "2026-02-27 08:00:00", "2026-03-02 17:00:00", "began before, ends inside");
    leave("B", "2026-03-10 08:00:00", "2026-03-11 17:00:00", "wholly inside");
    leave("B", "2026-02-20 08:00:00", "2026-04-10 17:00:00", "covering the span");
    leave("B", "2026-03-01 00:00:00", "2026-03-31 23:59:59", "exactly the span");
    leave("B", "2026-02-01 08:00:00", "2026-02-05 17:00:00", "before the span");
    leave("E", "2026-03-30 08:00:00", "2026-04-02 17:00:00", "not a chosen person");
    // Sorted by beginning, which is not the order of insertion. A record that fills the span
    // exactly is listed too, although it does not go past it, while the one wholly inside is not.
    EXPECT_EQ(listed(CrossLeave), (QStringList{"B:covering the span", "B:began before, ends inside",
                                               "B:exactly the span", "B:begins inside, ends after"}));
    const auto rows = LoadCrossPeriodRows(db(), CrossLeave, m_persons, {2026, 3, 1}, {2026, 3, 31});
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].typeCode, "01");
    EXPECT_EQ(rows[0].typeName, "事假");
    EXPECT_EQ(rows[0].participating, "") << "typed by the clerk";

    // One flag for each kind, in the order leave, vacation, trip, as the third flag turning true
    // with the second errand below shows.
    auto kinds = CrossingKinds(db(), m_persons, {2026, 3, 1}, {2026, 3, 31});
    EXPECT_EQ(kinds, (std::array<bool, 3>{true, false, false}));
    db().exec("INSERT INTO hr_tm_Errand (cPsn_Num, dBeginDate, dEndDate, nErrandDates) VALUES "
              "('A', '2026-03-05 08:00:00', '2026-03-06 17:00:00', 2)");
    EXPECT_FALSE(CrossingKinds(db(), m_persons, {2026, 3, 1}, {2026, 3, 31})[CrossTrip]) << "wholly inside";
    db().exec("INSERT INTO hr_tm_Errand (cPsn_Num, dBeginDate, dEndDate, nErrandDates) VALUES "
              "('A', '2026-03-31 08:00:00', '2026-04-01 17:00:00', 2)");
    kinds = CrossingKinds(db(), m_persons, {2026, 3, 1}, {2026, 3, 31});
    EXPECT_EQ(kinds, (std::array<bool, 3>{true, false, true}));
    // The opener's own span decides: April 3 to 20 sees only the leave that covers into it.
    EXPECT_EQ(CrossingKinds(db(), m_persons, {2026, 4, 3}, {2026, 4, 20}),
              (std::array<bool, 3>{true, false, false}));
}

// Checks the two levels apart from the dialog: one typed text against its total, and then the
// whole set of rows, where an empty time is caught.
TEST_F(CrossPeriodTest, TypedTimesAreChecked) {
    struct Case {
        const char* name;
        int kind;
        const char* text;
        double total;
        const char* message;
    } cases[] = {
        {"above the total", CrossTrip, "5", 4, "参与汇总时间不能大于总出差时间！"},
        {"below 0", CrossLeave, "-1", 4, "参与汇总时间不能小于0！"},
        {"letters", CrossVacation, "abc", 4, "参与汇总时间只能输入数字！"},
        {"a number first, then the total", CrossLeave, "99x", 4, "参与汇总时间只能输入数字！"},
        {"an exponent within the total", CrossLeave, "1e0", 4, "参与汇总时间只能输入数字！"},
        {"blanks around", CrossLeave, " 2.5 ", 4, ""},
        {"empty, caught by Save", CrossLeave, " ", 4, ""},
        {"the total itself", CrossLeave, "4", 4, ""},
        {"zero", CrossLeave, "0", 4, ""},
        {"decimals", CrossLeave, "2.5000", 4, ""},
    };
    // The form is judged before the size: "99x" is above the total of 4 but is told to be no
    // number. "1e0" is refused although it would convert to 1. Both ends, 0 and the total itself,
    // are allowed, and blanks around a number do not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckParticipatingTime(c.kind, c.text, c.total), c.message);
    }
    CrossPeriodRows rows;
    rows[CrossLeave] = {CrossPeriodRow{}, CrossPeriodRow{}};
    rows[CrossVacation] = {CrossPeriodRow{}, CrossPeriodRow{}, CrossPeriodRow{}};
    for (auto& kind : rows)
        for (CrossPeriodRow& r : kind)
            r.participating = "1";
    EXPECT_EQ(CheckCrossPeriodTimes(rows), "");
    // The message counts rows from 1, so index 2 is reported as row 3.
    rows[CrossVacation][2].participating = " ";
    EXPECT_EQ(CheckCrossPeriodTimes(rows), "休假：第3行的参与汇总时间不能为空");
    // Now two kinds have a gap, and the leave is the one told: a single message comes at a time,
    // and leave is looked at before vacation.
    rows[CrossLeave][0].participating = "";
    EXPECT_EQ(CheckCrossPeriodTimes(rows), "请假：第1行的参与汇总时间不能为空");
}

TEST_F(CrossPeriodTest, TheDialogChecksTypedTimesAndSavesOrCancels) {
    // One line per row: person, type, time and kind. Leave is stored as kind 1, which the expected
    // lists below end with.
    auto contentRows = [&](const QString& table) {
        QStringList out;
        const auto rs = db().query("SELECT cPsn_Num, vContentType, nContentTime, iType FROM " + table +
                                   " ORDER BY iType, cPsn_Num, nContentTime");
        for (const auto& r : rs.rows())
            out << QStringLiteral("%1 %2 %3 %4").arg(r[0].toString(), r[1].toString()).arg(r[2].toDouble()).arg(r[3].toInt());
        return out;
    };
    // Nothing crosses: no dialog, an empty table.
    db().exec("DELETE FROM hr_tm_Leave");
    QString content;
    ASSERT_TRUE(step([](tbmMonthCollectSet&) {}, &content));
    EXPECT_EQ(m_dialogs, 0);
    // Even with nothing to ask, a table is made and named, so the run that follows gets a table in
    // this case as well.
    ASSERT_FALSE(content.isEmpty());
    EXPECT_TRUE(contentRows(content).isEmpty());

    // The totals are what the day rows give: A 4 hours of the night of March 31 and 8 of April 1,
    // B the days of February 27 and March 2.
    shiftTimes();
    // Rows with a shift and no values are enough, since the hours come from the shift's times. B
    // has no day rows for February 28 and March 1, so its leave gives 8 + 8 = 16.
    day("B", {2026, 2, 27}, "01", {});
    day("B", {2026, 3, 2}, "01", {});
    leave("A", "2026-03-31 20:00:00", "2026-04-01 17:00:00", "跨月", 12);
    leave("B", "2026-02-27 08:00:00", "2026-03-02 17:00:00", "月初", 16);
    // Exit: an empty table, and the run is cancelled.
    m_msg.clear();
    QString cancelled;
    QString exitTable;
    EXPECT_FALSE(step(
        [&](tbmMonthCollectSet& set) {
            set.TbrMain()->ClickButton("Exit");
            exitTable = set.strContent;
            // blnCollect stays true until a Save succeeds. Here it tells the step that the clerk
            // left, and the step then reports the cancelling and hands back no table name.
            EXPECT_TRUE(set.blnCollect);
        },
        &cancelled));
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_msg.lastPrompt(), "取消了汇总过程！");
    ASSERT_FALSE(exitTable.isEmpty()) << "Exit leaves an empty table named";
    EXPECT_TRUE(contentRows(exitTable).isEmpty());
    EXPECT_TRUE(cancelled.isEmpty());

    // Save with no row listed: an empty table, and the run goes on.
    {
        // The dialog is used directly and its kinds are left at their default. Nothing is listed
        // then, although two leaves cross March, so Save finds no empty time to complain about.
        tbmMonthCollectSet none;
        none.strTable = m_persons;
        none.dFrom = {2026, 3, 1};
        none.dEnd = {2026, 3, 31};
        none.Load();
        none.show();
        none.TbrMain()->ClickButton("Save");
        EXPECT_FALSE(none.blnCollect);
        ASSERT_FALSE(none.strContent.isEmpty());
        EXPECT_TRUE(contentRows(none.strContent).isEmpty());
    }

    m_msg.clear();
    QString saved;
    ASSERT_TRUE(step(
        [&](tbmMonthCollectSet& set) {
            EXPECT_EQ(set.windowTitle(), "跨汇总时间段业务处理");
            EXPECT_EQ(set.StabContent()->count(), 3);
            DravikGrid* g = set.sgrdContent(CrossLeave);
            // One heading row and the leaves of A and B. An assertion is needed here because the
            // lines below read rows 1 and 2.
            ASSERT_EQ(g->Rows(), 3);
            EXPECT_EQ(g->Cols(), 11);
            EXPECT_EQ(set.sgrdContent(CrossVacation)->Cols(), 10);
            EXPECT_EQ(g->TextMatrix(0, 4), "汇总参与时间");
            EXPECT_EQ(g->TextMatrix(1, 0), "A");
            EXPECT_EQ(g->TextMatrix(1, 5), "12.0000");
            EXPECT_FALSE(g->isCellEditable(1, 5)) << "the total is read-only";
            // Typed over the total: refused with its message, the cell keeps nothing.
            EXPECT_FALSE(g->EditCell(1, 4, "13"));
            EXPECT_EQ(m_msg.lastPrompt(), "参与汇总时间不能大于总请假时间！");
            EXPECT_EQ(g->TextMatrix(1, 4), "");
            EXPECT_FALSE(g->EditCell(1, 4, "x1"));
            EXPECT_EQ(m_msg.lastPrompt(), "参与汇总时间只能输入数字！");
            EXPECT_FALSE(g->EditCell(1, 4, "1e1"));
            EXPECT_EQ(m_msg.lastPrompt(), "参与汇总时间只能输入数字！");
            EXPECT_EQ(g->TextMatrix(1, 4), "");
            // Typed with real keys into row 1.
            QApplication::setActiveWindow(&set);
            g->setFocus();
            g->setRow(1);
            g->setCol(4);
            QTest::keyClicks(g, "2");
            auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
            ASSERT_NE(editor, nullptr);
            // The first key both opened the editor and stands in it. Without selecting it, the
            // text typed next would be added to it instead of replacing it.
            editor->selectAll();
            QTest::keyClicks(editor, "2.5");
            QTest::keyClick(editor, Qt::Key_Return);
            // Lets events still waiting after the Return key be handled, so the cell is read once
            // the editor's text has reached it.
            QApplication::processEvents();
            EXPECT_EQ(g->TextMatrix(1, 4), "2.5");
            // Row 2 still empty: Save says so and stays open; the table is made and named.
            set.TbrMain()->ClickButton("Save");
            EXPECT_EQ(m_msg.lastPrompt(), "请假：第2行的参与汇总时间不能为空");
            EXPECT_TRUE(set.isVisible());
            EXPECT_FALSE(set.strContent.isEmpty());
            EXPECT_TRUE(set.blnCollect);
            const QString first = set.strContent;
            // The whole total, 16, is the largest time allowed for B. With it no row is empty, and
            // the next Save closes the dialog.
            ASSERT_TRUE(g->EditCell(2, 4, "16"));
            set.TbrMain()->ClickButton("Save");
            EXPECT_FALSE(set.isVisible());
            EXPECT_FALSE(set.blnCollect);
            EXPECT_NE(set.strContent, first) << "every Save makes its own table";
        },
        &saved));
    // Read from the table of the last Save, whose name the step handed back: A with the 2.5 typed
    // by key and B with 16.
    EXPECT_EQ(contentRows(saved), (QStringList{"A 01 2.5 1", "B 01 16 1"}));
}

// Leave and trips registered ahead of the schedule stored what it gave then, nothing: the dialog
// offers what the day rows give them at the aggregation. A vacation's amount is the clerk's.
TEST_F(CrossPeriodTest, TotalsOfLeaveAndTripsAreWhatTheDayRowsGiveNow) {
    shiftTimes();
    // The stored hours are wiped, so a total above 0 below can come from nowhere but the day rows
    // and the shift times.
    db().exec("UPDATE hr_tm_Leave SET nLeaveHours = 0");
    db().exec("INSERT INTO hr_tm_Errand (cPsn_Num, dBeginDate, dEndDate, nErrandDates) VALUES "
              "('A', '2026-03-31 16:00:00', '2026-04-01 17:00:00', 0)");
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES "
              "('A', '01', '2026-03-31 16:00:00', '2026-04-01 12:00:00', 1.5)");
    const auto totals = [&](int kind) {
        QStringList out;
        for (const CrossPeriodRow& r : LoadCrossPeriodRows(db(), kind, m_persons, {2026, 3, 1}, {2026, 3, 31}))
            out << r.person + " " + r.begin + " " + QString::number(r.total);
        return out;
    };
    // February 28 gives a full day shift of 8 hours. The other leave has 4 hours of the night
    // shift from 20:00 to midnight and 8 of April 1. The trip covers both its shifts and counts 2
    // days, and the vacation keeps its typed 1.5.
    EXPECT_EQ(totals(CrossLeave),
              (QStringList{"A 2026-02-28 08:00:00 8", "A 2026-03-31 20:00:00 12"}));
    EXPECT_EQ(totals(CrossTrip), QStringList{"A 2026-03-31 16:00:00 2"});
    EXPECT_EQ(totals(CrossVacation), QStringList{"A 2026-03-31 16:00:00 1.5"});
}

TEST_F(CrossPeriodTest, TheClassicProceduresCountACrossingLeaveWithItsTypedTime) {
    // The night shift of March 31 works 16:00 to midnight: 4 hours of the crossing leave from
    // 20:00 fall on it, as the day row holds them.
    db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES ('02', 1, '16:00:00', 0, '00:00:00', 1, '14:00:00', '02:00:00')");
    db().exec("UPDATE hr_tm_Leave SET nLeaveHours = 12 WHERE cPsn_Num = 'A'");
    korva::platform::setEdition(korva::platform::Edition::Classic);
    QString content = CreateCrossPeriodTable(db());
    CrossPeriodRows rows;
    for (CrossPeriodRow r : LoadCrossPeriodRows(db(), CrossLeave, m_persons, {2026, 3, 1}, {2026, 3, 31})) {
        // The leave of February 28 also appears in the list and needs an entry; 0 is right for it
        // because March takes nothing of it. The 2.5 for the other differs from the 4 in the day
        // row, so the two sources cannot be confused.
        r.participating = r.begin.startsWith("2026-03-31") ? "2.5" : "0";
        rows[CrossLeave].push_back(r);
    }
    ASSERT_EQ(rows[CrossLeave].size(), 2u) << "March 31 into April, and February 28 to March 1 midnight";
    WriteCrossPeriodTimes(db(), content, rows);

    auto collect = [&](const QString& table) {
        return run(3, "hr_tm_monthresult", {}, {}, [&](MonthAggregationRequest& r) { r.contentTable = table; });
    };
    // The typed time replaces the share of the day rows and is not added to it: 4 - 4 + 2.5 = 2.5.
    // The number of leaves and the hours worked do not change.
    const MonthAggregationResult r = collect(content);
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.stats.inserted, 2);
    EXPECT_DOUBLE_EQ(value("nLeaveHours", "A").toDouble(), 2.5) << "4 of the day rows replaced by 2.5";
    EXPECT_DOUBLE_EQ(value("OptSumAFTime01", "A").toDouble(), 2.5) << "the type's time too";
    EXPECT_EQ(value("iLeaveTimes", "A").toInt(), 1) << "the count is kept";
    EXPECT_EQ(value("OptSumAFCount01", "A").toInt(), 1);
    EXPECT_DOUBLE_EQ(value("nWorkHours", "A").toDouble(), 24) << "the rest as the portal counts it";
    EXPECT_DOUBLE_EQ(value("OptSumShould01", "A").toDouble(), 8) << "the second procedure's columns";

    // An empty table: the share of the day rows stands.
    ASSERT_TRUE(collect(CreateCrossPeriodTable(db(), 10)).ok());
    EXPECT_DOUBLE_EQ(value("nLeaveHours", "A").toDouble(), 4);
    EXPECT_DOUBLE_EQ(value("OptSumAFTime01", "A").toDouble(), 4);
    // No table of this session: refused, nothing changed.
    const QStringList before = dump();
    EXPECT_FALSE(collect("hr_tm_Leave").ok());
    EXPECT_FALSE(collect("").ok());
    EXPECT_EQ(dump(), before);
    // By name, as the classic run calls them.
    QString error;
    // Two procedures share the work here and are called in this order with the same seven
    // arguments, the content table among them. The summary columns of the types, such as
    // OptSumAFTime01, belong to the second.
    EXPECT_TRUE(korva::procedures::callProcedure(
        db(), "hr_sp_tm_MonthCollect",
        QStringList{"2026/03/01", "2026/03/31 23:59:59", "2026", "3", m_persons, content, "hr_tm_MonthResult"}, &error))
        << error.toStdString();
    EXPECT_TRUE(korva::procedures::callProcedure(
        db(), "HR_SP_TM_ADDMONTHCOL",
        QStringList{"2026/03/01", "2026/03/31 23:59:59", "2026", "3", m_persons, content, "hr_tm_MonthResult"}, &error))
        << error.toStdString();
    EXPECT_DOUBLE_EQ(value("nLeaveHours", "A").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(value("OptSumAFTime01", "A").toDouble(), 2.5);
    // The content table is left out, so there are six arguments where this procedure takes seven,
    // and the call is refused.
    EXPECT_FALSE(korva::procedures::callProcedure(
        db(), "hr_sp_tm_MonthCollect",
        QStringList{"2026/03/01", "2026/03/31", "2026", "3", m_persons, "hr_tm_MonthResult"}, &error));
}

// A leave over the night of February 28 only, into March 1, a rest day, of a type that counts rest
// days: none of it is the rest day's, so the days of March hold nothing of it and the month takes
// nothing of it out of them either.
TEST_F(CrossPeriodTest, ACrossingLeaveOverANightBeforeARestDayTakesNothingOfTheRestDay) {
    // With rest days counted, a share of the leave could be put on March 1. That makes the test
    // meaningful, because the night shift ends at 06:00 of that very day.
    db().exec("UPDATE hr_tm_LeaveType SET bIncludeRest = 1");
    db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES ('02', 1, '22:00:00', 0, '06:00:00', 1, '20:00:00', '09:00:00')");
    day("B", {2026, 2, 28}, "02", {{"nWorkHours", 8}, {"nLeavetime", 8}, {"OptSumAFTime01", 8}});
    day("B", {2026, 3, 1}, "_A", {});
    day("B", {2026, 3, 2}, "01", {{"nWorkHours", 8}, {"nWorkHours1", 8}});
    leave("B", "2026-02-28 22:00:00", "2026-03-01 06:00:00", "the night");
    korva::platform::setEdition(korva::platform::Edition::Classic);
    const QString content = CreateCrossPeriodTable(db());
    CrossPeriodRows rows;
    for (CrossPeriodRow r : LoadCrossPeriodRows(db(), CrossLeave, m_persons, {2026, 3, 1}, {2026, 3, 31})) {
        r.participating = "0";
        rows[CrossLeave].push_back(r);
    }
    // Makes sure B's leave really is handled as a crossing one. Were it not in the list, the zeros
    // below would come out without the calculation under test.
    ASSERT_TRUE(std::any_of(rows[CrossLeave].begin(), rows[CrossLeave].end(),
                            [](const CrossPeriodRow& r) { return r.person == "B"; }));
    WriteCrossPeriodTimes(db(), content, rows);
    const MonthAggregationResult r =
        run(3, "hr_tm_monthresult", {}, {}, [&](MonthAggregationRequest& q) { q.contentTable = content; });
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    // B's March days hold no leave and the typed time is 0. A share wrongly taken out for the rest
    // day would push the sum below 0.
    EXPECT_DOUBLE_EQ(value("nLeaveHours", "B").toDouble(), 0);
    EXPECT_DOUBLE_EQ(value("OptSumAFTime01", "B").toDouble(), 0);
}

// A vacation over March 31 and April 1 typed 1.5: March's day draws first, April's day holds the
// half left. Each month holds what its days credited; the classic month takes that half, not the
// day's whole share, out of April before it puts the typed participating time in.
TEST_F(CrossPeriodTest, ACrossingVacationTypedBelowItsDaysCountsWhatItsDaysCredited) {
    shiftTimes();
    day("B", {2026, 3, 31}, "01", {});
    day("B", {2026, 4, 1}, "01", {});
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES "
              "('B', '01', '2026-03-31 08:00:00', '2026-04-01 17:00:00', 1.5)");
    QString error;
    // The day computation spreads the 1.5 days over the two shifts, 1 on March 31 and 0.5 on April
    // 1. The month runs below just add up what it left in the day rows.
    ASSERT_TRUE(korva::procedures::hr_sp_tm_DayCompute(
        db(), korva::procedures::ComputeScope::of({2026, 3, 31}, {2026, 4, 1}, {"B"}), &error))
        << error.toStdString();
    ASSERT_TRUE(run(3).ok());
    ASSERT_TRUE(run(4).ok());
    EXPECT_DOUBLE_EQ(value("nVacDays", "B", 3).toDouble(), 1);
    EXPECT_DOUBLE_EQ(value("nVacDays", "B", 4).toDouble(), 0.5);

    korva::platform::setEdition(korva::platform::Edition::Classic);
    const QString content = CreateCrossPeriodTable(db());
    CrossPeriodRows rows;
    // Loaded for April, so the same vacation now crosses the beginning of the span instead of its
    // end.
    for (CrossPeriodRow r :
         LoadCrossPeriodRows(db(), CrossVacation, m_persons, {2026, 4, 1}, {2026, 4, 30})) {
        r.participating = "0.25";
        rows[CrossVacation].push_back(r);
    }
    ASSERT_EQ(rows[CrossVacation].size(), 1u);
    WriteCrossPeriodTimes(db(), content, rows);
    const MonthAggregationResult r =
        run(4, "hr_tm_monthresult", {}, {}, [&](MonthAggregationRequest& q) { q.contentTable = content; });
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    // The day's credited half goes out and the typed time comes in: 0.5 - 0.5 + 0.25 = 0.25.
    // Taking out a whole day would give -0.25 instead.
    EXPECT_DOUBLE_EQ(value("nVacDays", "B", 4).toDouble(), 0.25);
}

// The classic cross-period save while another process holds the account: the busy text, the
// dialog open with what was typed, nothing written; free again, the same save goes through.
class CrossPeriodBusyTest : public CrossPeriodTest {
protected:
    void SetUp() override {
        // Must come before the base's SetUp, which opens the connection with these options. The
        // short wait makes a Save against a held account fail quickly.
        m_connectionOptions = korva::test::shortWaitOption();
        CrossPeriodTest::SetUp();
    }
};

TEST_F(CrossPeriodBusyTest, SaveMetByAHeldAccountKeepsTheDialogAndSaysSo) {
    shiftTimes();
    leave("A", "2026-03-31 20:00:00", "2026-04-01 17:00:00", "跨月", 12);
    // Held outside the table of cases because three separate callbacks use it: one builds the
    // dialog, one clicks Save while the account is held, and one looks at it afterwards.
    std::unique_ptr<tbmMonthCollectSet> set;
    const std::vector<korva::test::BusyWriter> rows = {
        {"月结果汇总 → 跨汇总时间段业务处理 → 保存", "the participating times", korva::platform::busyText(),
         [&]() -> std::function<void()> {
             set = std::make_unique<tbmMonthCollectSet>();
             set->strTable = m_persons;
             set->dFrom = {2026, 3, 1};
             set->dEnd = {2026, 3, 31};
             set->kinds = {true, false, false};
             set->Load();
             set->resize(1280, 800);
             set->show();
             DravikGrid* g = set->sgrdContent(CrossLeave);
             // Row 0 is the heading, so fewer than two rows means no leave was listed. The empty
             // function returned then stands for having nothing to run.
             if (g->Rows() < 2 || !g->EditCell(1, 4, "3"))
                 return {};
             // Save wants a time in each row, so the remaining ones get their own total, the
             // largest value accepted. Otherwise the message about an empty time would come
             // instead of the busy text.
             for (int r = 2; r < g->Rows(); ++r)
                 if (!g->EditCell(r, 4, g->TextMatrix(r, 5)))
                     return {};
             return [&] { set->TbrMain()->ClickButton("Save"); };
         },
         "SELECT COUNT(*) FROM hr_tm_MonthResult",
         [&] {
             EXPECT_TRUE(set->isVisible()) << "the dialog stays open";
             EXPECT_TRUE(set->blnCollect);
             // The typed 3 must still be in the grid, so that the clerk can save again without
             // entering it anew.
             EXPECT_EQ(set->sgrdContent(CrossLeave)->TextMatrix(1, 4), "3");
             // Free again: the clerk saves what is still typed.
             m_msg.clear();
             set->TbrMain()->ClickButton("Save");
             EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
             EXPECT_FALSE(set->blnCollect);
             // One stored row for each listed leave; the heading row is taken off the grid's
             // count.
             EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + set->strContent).toInt(),
                       set->sgrdContent(CrossLeave)->Rows() - 1);
             // Closes this dialog's life inside the callback, while the database and the message
             // recorder it works with still exist.
             set.reset();
         },
         false,
         {},
         false, // on PostgreSQL the times go to a connection-private table
         {korva::platform::Edition::Classic}},
    };
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
}
