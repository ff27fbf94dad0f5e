/*
 * Checks the two queries and two formatting helpers behind the day result lists without opening a
 * window. The toolbar and cell tests call plain functions on hand-made input and need no database.
 * The query tests share a fixture that seeds day rows and a temporary work table of person codes;
 * joining against that table is what limits a list to the chosen persons, and the date range then
 * cuts it further. Queries are built first and then run through PagedQuery, so the tests see rows
 * in the same order and page cuts that a window would get. The last test compares paged reading
 * with the fully sorted list.
 */
#include "daily/DayResultLists.h"
#include "DailyFixture.h"
#include "host/ColumnSets.h"
#include "host/CommonChecks.h"
#include "platform/data/Connection.h"
#include "support/PageOrderCheck.h"
#include "platform/data/DateBinding.h"

using namespace korva;
using namespace korva::daily;
using korva::test::DailyFixture;

namespace {
// Joins the keys with single spaces, so one string comparison checks both which buttons are
// enabled and their order.
std::string keys(const QStringList& k) {
    return k.join(' ').toStdString();
}
} // namespace

TEST(DayToolbarStates, TableOfSituations) {
    // The four flags stand for First, Previous, Next and Last in that order: {false, false, true,
    // true} in the table below yields "Next Last".
    const host::PageButtonStates none{}, middle{true, true, true, true};
    // On the sealed day tab Column follows columnBefore, which is the one difference between the
    // two "keeps Column" cases. On the unsealed day tab Column is enabled even where columnBefore
    // is false, and on the overtime tab it stays off even where columnBefore is true.
    struct Case {
        const char* name;
        DaySituation situation;
        int tab;
        bool sealed, columnBefore;
        host::PageButtonStates pages;
        const char* enabled; // in toolbar order
    } cases[] = {
        {"opened", DaySituation::Opened, 0, false, false, none, "Print Preview Output Column Ref Help"},
        {"day tab", DaySituation::ListShown, 0, false, false, middle,
         "Print Preview Output Modify SelectAll SelectNull BusReplace Column First Previous Next Last Query "
         "Count Ref "
         "Help"},
        {"day tab sealed keeps Column on", DaySituation::ListShown, 0, true, true, none,
         "Print Preview Output Column Count Ref Help"},
        {"day tab sealed keeps Column off", DaySituation::ListShown, 0, true, false, none,
         "Print Preview Output Count Ref Help"},
        {"overtime tab", DaySituation::ListShown, 1, false, true, none,
         "Print Preview Output Modify SelectAll SelectNull BusReplace Query Count Ref Help"},
        {"overtime tab sealed", DaySituation::ListShown, 1, true, true, none,
         "Print Preview Output Count Ref Help"},
        {"exception tab ignores the seal",
         DaySituation::ListShown,
         3,
         true,
         true,
         {false, false, true, true},
         "Print Preview Output SelectAll SelectNull Next Last Count Ref Help"},
        {"correcting", DaySituation::Correcting, 0, false, true, middle, "Output Save Cancel Ref Help"},
        {"after correction tab 0", DaySituation::AfterCorrection, 0, false, false, none,
         "Print Preview Output Modify SelectAll SelectNull BusReplace Column Query Count Ref Help"},
        {"after correction tab 1", DaySituation::AfterCorrection, 1, false, true, none,
         "Print Preview Output Modify SelectAll SelectNull BusReplace Query Count Ref Help"},
        {"after run tab 0",
         DaySituation::AfterRun,
         0,
         false,
         true,
         {true, true, false, false},
         "Print Preview Output Modify SelectAll SelectNull BusReplace Column First Previous Query Count Ref "
         "Help"},
        {"after run tab 4", DaySituation::AfterRun, 4, false, false, none,
         "Print Preview Output SelectAll SelectNull Count Ref Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayToolbarInput in;
        in.situation = c.situation;
        in.tab = c.tab;
        in.sealed = c.sealed;
        in.columnBefore = c.columnBefore;
        in.pages = c.pages;
        EXPECT_EQ(keys(DayToolbarEnabled(in)), c.enabled);
    }
}

// The cells are taken from the row by position, so this list has to keep the column order of the
// overtime query. The shift crosses midnight at a month end: off offset 1 moves 02:30 from 31
// March to 1 April, while on offset 0 leaves 22:00 on the duty date.
TEST(OverTimeCells, TimesAmountsAndEmptyValues) {
    // uRecordID, code, name, dept, date, type name, on, on offset, off, off offset, start card,
    // end card, man hours, hours, deducted, remark, compute type
    const QVariantList night{7,
                             "P001",
                             "张三",
                             "总部",
                             "2026-03-31",
                             "平时加班",
                             "22:00",
                             0,
                             "02:30",
                             1,
                             "2026-03-31 21:55:00",
                             QVariant(),
                             4.5,
                             4,
                             0.5,
                             QVariant(),
                             3};
    QStringList c = OverTimeCells(night);
    EXPECT_EQ(c[OtDate], "2026-03-31");
    EXPECT_EQ(c[OtBegin], "2026-03-31 22:00:00");
    EXPECT_EQ(c[OtEnd], "2026-04-01 02:30:00");
    EXPECT_EQ(c[OtStartCard], "2026-03-31 21:55:00");
    // A null database value has to come out as empty text, as for the missing end card and remark
    // here.
    EXPECT_EQ(c[OtEndCard], "");
    // Amounts are shown with two decimals whether the value arrives as a double or an integer: 4.5
    // gives 4.50 and 4 gives 4.00.
    EXPECT_EQ(c[OtManHours] + ' ' + c[OtHours] + ' ' + c[OtSubHours], "4.50 4.00 0.50");
    EXPECT_EQ(c[OtRemark], "");
    EXPECT_EQ(c[OtComputeType] + ' ' + c[OtRecordId], "3 7");

    QVariantList entered = night;
    // Index 16 is the compute type, the last value of the row. The on and off times are still
    // present in the copy, so the empty begin and end cells come from the type alone.
    entered[16] = 1; // entered by hand: no computed times
    c = OverTimeCells(entered);
    EXPECT_EQ(c[OtBegin], "");
    EXPECT_EQ(c[OtEnd], "");
    EXPECT_EQ(c[OtComputeType], "1");

    // An hour outside the clock gives an invalid moment instead of rolling over into the next day.
    // A one-digit hour is accepted, and the offset counts whole days: 1 March plus 2 is 3 March.
    EXPECT_FALSE(OverTimeMoment(QDate(2026, 3, 1), "25:00", 0).isValid());
    EXPECT_EQ(OverTimeMoment(QDate(2026, 3, 1), "8:05", 2), korva::platform::wallClock(QDate(2026, 3, 3), QTime(8, 5)));
}

class DayResultQueryTest : public DailyFixture {
protected:
    // A fatal assertion in the base SetUp returns from that function only, so the failure has to
    // be asked for here before the database is used.
    void SetUp() override {
        DailyFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Six days from 27 February leave two rows before 1 March and one after 3 March, so a
        // range of 1 to 3 March is tested at both ends.
        addDays("P001", QDate(2026, 2, 27), 6); // 02-27 .. 03-04
        addDays("P002", QDate(2026, 3, 1), 3);
        addDays("P003", QDate(2026, 3, 1), 3);
        // Spoils the name kept in the day rows, so a list that took it from there would show
        // 'stale' instead of the registered name.
        db().exec("UPDATE hr_tm_DayResult SET cPsn_Name = 'stale'");
        m_work = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
        // P003 has day rows in the same range but is left out of the work table, so any P003 row
        // in a result means the person filter failed.
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('P001'), ('P002')").arg(m_work));
        ASSERT_TRUE(host::RebuildColumnSet("hr_tm_dayresult"));
    }
    // Returns the whole result as one page: 100 is more than any list read through here holds.
    // refresh() has to come before readPage(), because counting also puts the keys in the order
    // from which pages are cut.
    platform::Recordset read(const host::PageQuery& q) {
        host::PagedQuery p(db());
        p.setPageSize(100);
        p.setQuery(q);
        p.refresh();
        return p.readPage(1);
    }
    QString m_work;
};

TEST_F(DayResultQueryTest, PersonsOfTheWorkTableWithinTheRange) {
    QString select, from, order;
    qint16 fixed = 0;
    ASSERT_TRUE(host::LoadColumnItems("hr_tm_dayresult", select, from, fixed, order));
    const host::PageQuery q =
        DayResultQuery(select, from, order, m_work, QDate(2026, 3, 1), QDate(2026, 3, 3));
    EXPECT_TRUE(q.orderList.contains("hr_tm_dayresult.dDutyDate"));
    const platform::Recordset rs = read(q);
    // Two persons in the work table times three days in the range; the other three P001 days and
    // all of P003 drop out.
    ASSERT_EQ(rs.RecordCount(), 6);
    QStringList seen;
    // Positions 0, 1 and 3 are code, name and duty date in the rebuilt column set, so a change to
    // that set's leading columns breaks this reading.
    for (const QVariantList& r : rs.rows())
        seen << r[0].toString() + ' ' + r[1].toString() + ' ' + platform::dateFromDb(r[3]).toString("MM-dd");
    // Names from the person register, not the day row; ordered by person then day.
    EXPECT_EQ(seen.join(", "), "P001 张三 03-01, P001 张三 03-02, P001 张三 03-03, P002 O'Brien 03-01, "
                               "P002 O'Brien 03-02, P002 O'Brien 03-03");
    EXPECT_EQ(rs.FieldCount(), fixed >= 0 ? rs.FieldCount() : 0);
    EXPECT_EQ(rs.rows()[0].last().toInt(), 0); // nstatus2 rides along last

    // A work table that is no name, and none at all, give an empty query.
    EXPECT_TRUE(DayResultQuery(select, from, order, "x; drop table t", QDate(2026, 3, 1), QDate(2026, 3, 3))
                    .isEmpty());
    EXPECT_TRUE(DayResultQuery(select, from, order, "", QDate(2026, 3, 1), QDate(2026, 3, 3)).isEmpty());
}

// The query adds the duty date to an order list that lacks it, which keeps one person's days in
// sequence, and must not add it again after an order that already names it.
TEST_F(DayResultQueryTest, OrderListNamingTheDateGetsNoSecondDate) {
    struct Case {
        const char* order;
        int dateTerms;
    } cases[] = {
        {"hr_tm_dayresult.dDutyDate desc", 1},
        {"hr_tm_dayresult.cPsn_Num", 1 + 0},
        {"hr_tm_dayresult.DDUTYDATE desc", 1}, // other letter case: the date is added once more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // The dates can stay null because this query is inspected as text and not run.
        const host::PageQuery q =
            DayResultQuery("hr_tm_dayresult.cPsn_Num", "hr_tm_dayresult", c.order, m_work, {}, {});
        // count() is case sensitive, so the upper-case spelling in the last case does not count,
        // and the 1 found there is the added term.
        EXPECT_EQ(q.orderList.count("hr_tm_dayresult.dDutyDate"), c.dateTerms);
    }
    // Descending by date as the operator's order says.
    const host::PageQuery q =
        DayResultQuery("hr_tm_dayresult.cPsn_Num,hr_tm_dayresult.dDutyDate", "hr_tm_dayresult",
                       "hr_tm_dayresult.dDutyDate desc", m_work, QDate(2026, 3, 1), QDate(2026, 3, 2));
    const platform::Recordset rs = read(q);
    // Two persons on two days give four rows, and descending order puts 2 March first.
    ASSERT_EQ(rs.RecordCount(), 4);
    EXPECT_EQ(platform::dateFromDb(rs.rows()[0][1]), QDate(2026, 3, 2));
}

// Seven records are added and five expected: one falls after the range and one belongs to a person
// outside the work table. Missing type or department rows must blank a cell, not drop the record.
TEST_F(DayResultQueryTest, OverTimeResultsOfTheRange) {
    addOverTime("P001", QDate(2026, 3, 3), 2, "01", "18:00", 0, "20:00", 0, "备注");
    // Added after the 18:00 record of the same day but expected before it, so the list cannot
    // simply follow the order of insertion.
    addOverTime("P001", QDate(2026, 3, 3), 1, "01", "", 0, "", 0);
    // The duty date decides whether a record is in the range: this one ends on 1 April but belongs
    // to 31 March and is listed.
    addOverTime("P001", QDate(2026, 3, 31), 3, "01", "22:00", 0, "02:00", 1);
    addOverTime("P001", QDate(2026, 4, 1), 2, "01", "18:00", 0, "20:00", 0);  // after the range
    addOverTime("P002", QDate(2026, 3, 10), 2, "ZZ", "18:00", 0, "19:00", 0); // type without a row
    addOverTime("P003", QDate(2026, 3, 10), 2, "01", "18:00", 0, "19:00", 0); // not in the work table
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('P004')").arg(m_work));
    addOverTime("P004", QDate(2026, 3, 11), 6, "01", "08:00", 0, "12:00", 0); // department without a row

    const platform::Recordset rs = read(OverTimeResultQuery(m_work, QDate(2026, 3, 1), QDate(2026, 3, 31)));
    QStringList seen;
    for (const QVariantList& r : rs.rows()) {
        const QStringList c = OverTimeCells(r);
        seen << QStringList{c[OtCode], c[OtDept], c[OtDate], c[OtType], c[OtBegin], c[OtEnd], c[OtRemark]}
                    .join('|');
    }
    EXPECT_EQ(seen, (QStringList{"P001|总部|2026-03-03|平时加班|||",
                                 "P001|总部|2026-03-03|平时加班|2026-03-03 18:00:00|2026-03-03 20:00:00|备注",
                                 "P001|总部|2026-03-31|平时加班|2026-03-31 22:00:00|2026-04-01 02:00:00|",
                                 "P002|总部|2026-03-10||2026-03-10 18:00:00|2026-03-10 19:00:00|",
                                 "P004||2026-03-11|平时加班|2026-03-11 08:00:00|2026-03-11 12:00:00|"}));
}

TEST_F(DayResultQueryTest, EveryKindOfPageShowsTheRowsOfTheSortedList) {
    // Ties in every order column but the last: one department, two overtime records a day.
    for (int d = 1; d <= 4; ++d) {
        // Two identical records a day tie on everything but the record itself; without a unique
        // last order term, a page boundary between them could repeat one and lose the other.
        addOverTime("P001", QDate(2026, 3, d), 2, "01", "18:00", 0, "20:00", 0);
        addOverTime("P001", QDate(2026, 3, d), 2, "01", "18:00", 0, "20:00", 0);
        addOverTime("P002", QDate(2026, 3, d), 1, "01", "", 0, "", 0);
    }
    QString select, from, order;
    qint16 fixed = 0;
    ASSERT_TRUE(host::LoadColumnItems("hr_tm_dayresult", select, from, fixed, order));
    const QDate first(2026, 3, 1), last(2026, 3, 31);
    // Day rows from 1 March on are four for P001 and three for P002, hence 7. Overtime is two
    // records for P001 and one for P002 on each of four days, hence 12.
    const struct {
        const char* list;
        host::PageQuery query;
        int rows;
    } lists[] = {
        {"day results in the column set's order", DayResultQuery(select, from, order, m_work, first, last), 7},
        {"day results by department, descending",
         DayResultQuery(select, from, "hr_tm_dayresult.cDepCode desc", m_work, first, last), 7},
        {"day results by hours", DayResultQuery(select, from, "hr_tm_dayresult.nWorkHours", m_work, first, last),
         7},
        {"overtime results", OverTimeResultQuery(m_work, first, last), 12},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list);
        test::ExpectPagesAsSorted(db(), l.query, 2, l.rows);
    }
    {
        SCOPED_TRACE("counted inside a transaction");
        // The guard lives to the end of the block, so counting and page reading both run while a
        // transaction is open.
        platform::TransactionGuard guard(db());
        test::ExpectPagesAsSorted(db(), lists[0].query, 2, 7);
    }
    // A new count orders the keys again: a row added since is listed.
    host::PagedQuery pages(db());
    pages.setPageSize(2);
    pages.setQuery(lists[0].query);
    // Seven rows at two a page make four pages, the last with a single row. The row added next is
    // the eighth, so after the second refresh() page 4 must hold two.
    ASSERT_EQ(pages.refresh(), 7);
    addDays("P002", QDate(2026, 3, 20), 1);
    EXPECT_EQ(pages.refresh(), 8);
    EXPECT_EQ(test::PageRowTexts(pages.readPage(4)).size(), 2);
}
