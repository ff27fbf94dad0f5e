/*
 * Runs the absence and overtime queries against a seeded database and compares the rows that come
 * back, then drives the two query windows through their toolbar buttons. A query covers just the
 * persons whose codes are in the work table named by m_table, so each test seeds persons and
 * results before it queries. The helper person() turns a short pattern into database rows, and
 * listed() turns result rows back into short texts that can be read against those patterns. The
 * windows work on the same database and work table, and the messages they show are read back
 * through m_msg.
 */
#include "host/CommonChecks.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/PrintControl.h"
#include "reports/QueryRules.h"
#include "reports/QueryWindows.h"
#include "support/KorvaFixture.h"
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace korva;
using namespace korva::reports;

namespace {

// Entry i of a pattern is stored at this date plus i. Some expectations spell out dates such as
// "2026-03-03", so they have to move together with it.
const QDate kQueriesFirst(2026, 3, 1);

// Day results from 2026-03-01 of persons in department 01, by pattern: a number is the day's
// absence amount, '-' no day result that day, 'n' a day result without an amount.
class QueriesTest : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the inserts below would still run on a half-built fixture.
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), "
                  "('02', '一个名字很长很长很长很长很长很长很长很长的部门', 1)");
        // The returned name goes into the SQL text through arg(), because a table name can't be
        // bound as a parameter.
        m_table = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
    }
    // Adds the person, lists the code in the work table if chosen, and writes one day result per
    // pattern entry. An empty pattern gives a person without day results, which is what the
    // overtime tests use. With chosen false the rows exist all the same, and the queries must
    // leave them out.
    void person(const QString& code, const QString& pattern, const char* dept = "01", bool chosen = true) {
        db().exec(
            "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
            "VALUES (?, ?, ?, '101', 1, 1)",
            {code, QStringLiteral("名") + code, QString::fromLatin1(dept)});
        if (chosen)
            db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(m_table), {code});
        std::vector<QVariantList> rows;
        const QStringList days = pattern.split(' ', Qt::SkipEmptyParts);
        for (int i = 0; i < days.size(); ++i) {
            // The skipped entry still uses up its day: "8 8 - 8" writes 1, 2 and 4 March.
            if (days[i] == "-")
                continue;
            rows.push_back({code, platform::bindDate(kQueriesFirst.addDays(i)), QString::fromLatin1(dept),
                            days[i] == "n" ? QVariant() : QVariant(days[i].toDouble())});
        }
        platform::BatchWriter::write(db(), "hr_tm_DayResult",
                                     {"cPsn_Num", "dDutyDate", "cDepCode", "nAbsentHour"}, rows);
    }
    // "code day" of each listed row (day counted from 1).
    static QStringList listed(const QueryResult& r) {
        QStringList out;
        // Column 2 holds the person code and column 3 the date. daysTo() gives 0 for the first
        // day, hence the + 1: "2026-03-04" of C becomes "C 4".
        for (const QStringList& row : r.rows)
            out << row[2] + ' ' + QString::number(kQueriesFirst.daysTo(QDate::fromString(row[3], "yyyy-MM-dd")) + 1);
        return out;
    }
    QString m_table;
};

} // namespace

TEST_F(QueriesTest, AbsenceRuns) {
    person("A", "8 8 8");              // a run of three
    person("B", "8 8 4 8");            // broken by a day below
    person("C", "8 8 - 8");            // a day without a result does not break
    person("D", "1 1 1 8 8");          // ends with two...
    person("E", "8 1 1 1 1");          // ...the next person's first does not join them
    person("F", "8 n 8 8");            // an empty amount breaks
    person("G", "8 8 8", "01", false); // not chosen
    person("Z", "1 1 8 9 8.5");        // the last run of the last person
    // Both limits are inclusive and a run is listed whole. At {2, 8} B's days 1 and 2 appear but
    // its lone day 4 doesn't; at {1, 8.5} Z's 9 and 8.5 both count. At {3, 1} F is still missing,
    // since its empty day leaves runs of one and two.
    struct Case {
        int count;
        double threshold;
        QStringList rows;
    } cases[] = {
        {3, 8, {"A 1", "A 2", "A 3", "C 1", "C 2", "C 4", "Z 3", "Z 4", "Z 5"}},
        {2,
         8,
         {"A 1", "A 2", "A 3", "B 1", "B 2", "C 1", "C 2", "C 4", "D 4", "D 5", "F 3", "F 4", "Z 3", "Z 4",
          "Z 5"}},
        {1, 8.5, {"Z 4", "Z 5"}},
        {4, 8, {}},
        {3, 1, {"A 1", "A 2", "A 3", "B 1", "B 2", "B 3", "B 4", "C 1", "C 2", "C 4", "D 1", "D 2", "D 3",
                "D 4", "D 5", "E 1", "E 2", "E 3", "E 4", "E 5", "Z 1", "Z 2", "Z 3", "Z 4", "Z 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.threshold));
        const QueryResult r = QueryAbsence(db(), m_table, kQueriesFirst, kQueriesFirst.addDays(9), c.count, c.threshold);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(listed(r), c.rows);
    }
    const QueryResult r = QueryAbsence(db(), m_table, kQueriesFirst, kQueriesFirst.addDays(9), 3, 8);
    EXPECT_EQ(r.rows.front(), QStringList({"总部", "名A", "A", "2026-03-01", "8.0000"}));
    // The range cuts the runs: from day 2, A has two days left.
    EXPECT_FALSE(
        listed(QueryAbsence(db(), m_table, kQueriesFirst.addDays(1), kQueriesFirst.addDays(9), 3, 8)).contains("A 2"));
}

// Day results whose department or person is no longer kept are left out: they neither join
// nor end a run.
TEST_F(QueriesTest, AbsenceLeavesOutDaysOfUnknownDepartmentsAndPersons) {
    // H's day 2 has amount 1 and would break the run. Once its department is 09, which has no
    // Department row, the day drops out and days 1, 3 and 4 form a run of three. K loses its
    // middle day the same way and keeps two, so it appears at a count of 2 but not at 3.
    person("H", "8 1 8 8");
    person("K", "8 8 8");
    db().exec("UPDATE hr_tm_DayResult SET cDepCode = '09' WHERE cPsn_Num = 'H' AND dDutyDate = ?",
              {platform::bindDate(kQueriesFirst.addDays(1))});
    db().exec("UPDATE hr_tm_DayResult SET cDepCode = NULL WHERE cPsn_Num = 'K' AND dDutyDate = ?",
              {platform::bindDate(kQueriesFirst.addDays(1))});
    // X is written by hand because person() would also add the hr_hi_person row that X has to
    // lack.
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('X')").arg(m_table));
    platform::BatchWriter::write(db(), "hr_tm_DayResult", {"cPsn_Num", "dDutyDate", "cDepCode", "nAbsentHour"},
                                 {{"X", platform::bindDate(kQueriesFirst), "01", 8.0}});
    const QueryResult r = QueryAbsence(db(), m_table, kQueriesFirst, kQueriesFirst.addDays(9), 3, 8);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(listed(r), QStringList({"H 1", "H 3", "H 4"}));
    EXPECT_EQ(listed(QueryAbsence(db(), m_table, kQueriesFirst, kQueriesFirst.addDays(9), 2, 8)),
              QStringList({"H 1", "H 3", "H 4", "K 1", "K 3"}));
}

TEST_F(QueriesTest, AbsenceTakesLongDepartmentNames) {
    person("L", "8 8 8", "02");
    const QueryResult r = QueryAbsence(db(), m_table, kQueriesFirst, kQueriesFirst.addDays(2), 3, 8);
    ASSERT_TRUE(r.ok);
    // Fatal on purpose: the next line indexes the first row, which must exist.
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][0], "一个名字很长很长很长很长很长很长很长很长的部门");
}

TEST_F(QueriesTest, OverTimeSums) {
    person("P1", "");
    person("P2", "");
    person("P3", "");
    person("P4", "", "01", false);
    const QDate end(2026, 3, 31);
    // P1 reaches 6 only as a sum, 3 + 4 = 7, and P2 stays below with 5. P3's 6 hours on the last
    // day of the range count, while those on the day after don't, or its total would be 12. P4 has
    // enough hours but isn't in the work table.
    struct Row {
        const char* person;
        QDate date;
        double hours;
    } rows[] = {
        {"P1", QDate(2026, 3, 2), 3}, {"P1", QDate(2026, 3, 9), 4},
        {"P2", QDate(2026, 3, 5), 5}, {"P3", end, 6},
        {"P3", end.addDays(1), 6},    {"P4", QDate(2026, 3, 5), 9},
    };
    for (const Row& r : rows)
        db().exec(
            "INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nOverTimeHours) "
            "VALUES (?, ?, '01', 1, ?)",
            {QString::fromLatin1(r.person), platform::bindDate(r.date), r.hours});
    const QueryInput in = CheckOverTimeInput(" 6 ", QDate(2026, 3, 1), end);
    ASSERT_TRUE(in.ok());
    const QueryResult r = QueryOverTimeSum(db(), m_table, QDate(2026, 3, 1), end, in.threshold);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], QStringList({"P1", "名P1", "总部", "7.0000"}));
    EXPECT_EQ(r.rows[1], QStringList({"P3", "名P3", "总部", "6.0000"}));
}

// Totals of amounts with four places reach a threshold they equal: 1.4 + 0.2 is 1.6, whatever
// the database's arithmetic makes of the sum.
TEST_F(QueriesTest, OverTimeTotalsReachAThresholdTheyEqual) {
    // In binary floating point 0.7 + 0.1 comes out just below 0.8, so a plain comparison would
    // lose S2. S4's 1.5999 must stay below 1.6, and S5 shows that a threshold of 1.60001 isn't
    // rounded down to the total.
    struct Case {
        const char* person;
        std::vector<double> hours;
        const char* threshold;
        const char* total; // "" when not listed
    } cases[] = {
        {"S1", {1.4, 0.2}, "1.6", "1.6000"},
        {"S2", {0.7, 0.1}, "0.8", "0.8000"},
        {"S3", {2.6, 0.1, 0.1}, "2.8", "2.8000"},
        {"S4", {1.4, 0.1999}, "1.6", ""},
        {"S5", {1.4, 0.2}, "1.60001", ""},
    };
    for (const Case& c : cases) {
        person(QString::fromLatin1(c.person), "");
        // Parts lie 16 days apart, so S3's three fall on 1 March, 17 March and 2 April, all inside
        // the 40-day range queried below.
        for (size_t i = 0; i < c.hours.size(); ++i)
            db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nOverTimeHours) "
                      "VALUES (?, ?, '01', 1, ?)",
                      {QString::fromLatin1(c.person), platform::bindDate(kQueriesFirst.addDays(int(i) * 16)),
                       c.hours[i]});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person);
        const QueryInput in = CheckOverTimeInput(QString::fromLatin1(c.threshold), kQueriesFirst,
                                                 kQueriesFirst.addDays(40));
        ASSERT_TRUE(in.ok());
        const QueryResult r = QueryOverTimeSum(db(), m_table, kQueriesFirst, kQueriesFirst.addDays(40), in.threshold);
        ASSERT_TRUE(r.ok);
        // Each query sees all five persons, so the loop picks out this one's total. The text stays
        // empty when the person has no row, which matches a total of "".
        QString listed;
        for (const QStringList& row : r.rows)
            if (row[0] == QLatin1String(c.person))
                listed = row[3];
        EXPECT_EQ(listed, QString::fromLatin1(c.total));
    }
}

TEST_F(QueriesTest, AbsenceWindow) {
    person("A", "8 8 8");
    frmQueryAbsence w(db(), m_table);
    auto* prn = new platform::ScriptedPrintControl;
    w.setPrnControl(prn);
    EXPECT_EQ(w.windowTitle(), "连续旷工人员查询");
    EXPECT_EQ(w.lblName->text(), "小时");
    // The grid keeps its heading and one blank row when there are no results, so two rows mean
    // empty, and three results make four.
    EXPECT_EQ(w.sgrdResult->Rows(), 2);
    // Output without data refuses; Print still prints.
    w.TbrMain()->ClickButton("Output");
    EXPECT_EQ(m_msg.lastPrompt(), "没有数据可以输出！");
    w.TbrMain()->ClickButton("Print");
    EXPECT_TRUE(prn->ops().contains("PrintJob"));

    w.dtpFrom->setValue(kQueriesFirst);
    // Both end dates count: 365 days later spans 366 days and is refused, while 364 days later,
    // used below, is accepted. The refused query leaves the grid empty.
    w.dtpEnd->setValue(kQueriesFirst.addDays(365));
    w.edtCount->setText("3");
    w.edtTime->setText("8");
    w.TbrMain()->ClickButton("Query");
    EXPECT_EQ(m_msg.lastPrompt(), "查询的时间范围不能超过一年");
    EXPECT_EQ(w.sgrdResult->Rows(), 2);

    w.dtpEnd->setValue(kQueriesFirst.addDays(364));
    w.TbrMain()->ClickButton("Query");
    ASSERT_EQ(w.sgrdResult->Rows(), 4);
    EXPECT_EQ(w.sgrdResult->TextMatrix(0, 4), "旷工时间");
    EXPECT_EQ(w.sgrdResult->TextMatrix(3, 3), "2026-03-03");
    EXPECT_EQ(w.GetLastDataRow(), 3);
    w.TbrMain()->ClickButton("Output");
    EXPECT_TRUE(prn->ops().contains("ExportJob"));

    // Days counted in the absence unit label.
    db().exec("UPDATE hr_tm_timeunit SET iUnit = 1 WHERE iCode = 5");
    // The unit was changed after the first window was built, so the new label is checked on a
    // window created after the update.
    frmQueryAbsence days(db(), m_table);
    EXPECT_EQ(days.lblName->text(), "天");
}

TEST_F(QueriesTest, OverTimeWindowRefusesATextThreshold) {
    frmQueryWOT w(db(), m_table);
    EXPECT_EQ(w.windowTitle(), "加班时间汇总");
    // Text that isn't a number gets the same message as an empty box, and no query result reaches
    // the grid.
    w.edtTime->setText("1 or 1=1");
    w.TbrMain()->ClickButton("Query");
    EXPECT_EQ(m_msg.lastPrompt(), "加班时间不能为空！");
    EXPECT_EQ(w.sgrdResult->Rows(), 2);
}
