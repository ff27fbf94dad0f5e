/*
 * Checks how stored business records become a list on screen: column widths, cell texts, the typed
 * page size and number, and the statement that selects the rows. The first tests call the rules
 * directly with tables of inputs. The later ones run against a database: their fixture fills a
 * work table with persons, DealListQuery makes a statement from a kind, that table and a date
 * range, PagedQuery runs it and DealRowReader turns its rows into texts. The work table must be
 * filled first, since persons outside it are not listed.
 */
#include "UsualDealFixture.h"
#include "business/BusinessLists.h"
#include "host/ColumnWidths.h"
#include "host/CommonChecks.h"
#include "host/PagedQuery.h"
#include "host/TbmCommon.h"
#include "platform/controls/IGrid.h"
#include "platform/data/Recordset.h"
#include "support/PageOrderCheck.h"

using namespace korva;
using business::DealListQuery;
using business::DealRowReader;
using platform::Recordset;

// ---- the width rule ------------------------------------------------------------------------------

TEST(ColumnWidthRule, EqualWidthTable) {
    // The figures fit one rule: the width less 70 is divided by the columns between the first and
    // trailing ones, with 1000 as the least. 20070 with ten such columns gives 2000; 3000 gives
    // 293 and so 1000. A half goes to the even neighbour: 4003 / 2 = 2001.5 becomes 2002. There is
    // no width when no column is left to divide by, or when the result, here 69930, is beyond a
    // signed 16-bit number.
    struct Case {
        const char* name;
        int width, cols, first, trailing;
        int expected; // 0: no width
    } cases[] = {
        {"narrow list takes the least", 3000, 12, 1, 1, 1000},
        {"exactly the least", 10070, 12, 1, 1, 1000},
        {"wide list shares", 20070, 12, 1, 1, 2000},
        {"half rounds to even, down", 2071, 2, 0, 0, 1000},
        {"half rounds to even, up", 4073, 2, 0, 0, 2002},
        {"person list (2, 0)", 6070, 4, 2, 0, 3000},
        {"no column to share", 5000, 2, 1, 1, 0},
        {"beyond a 16-bit width", 70000, 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<int> w = host::EqualColWidth(c.width, c.cols, c.first, c.trailing);
        EXPECT_EQ(w.value_or(0), c.expected);
    }
}

class ColumnWidthGrid : public test::KorvaFixture {};

TEST_F(ColumnWidthGrid, SharesTheMiddleAndKeepsTheEnds) {
    platform::MemoryGrid g("g", 1, 12);
    for (int c = 0; c < 12; ++c)
        g.setColWidth(c, 77);
    // Ten columns share 2930. 293 apiece is below the least, so each gets 1000, even though
    // together they are then wider than the grid's 3000.
    EXPECT_TRUE(host::AdjustColWidth(g, 3000, 1, 1));
    EXPECT_EQ(g.ColWidth(0), 77);
    EXPECT_EQ(g.ColWidth(11), 77);
    for (int c = 1; c <= 10; ++c)
        EXPECT_EQ(g.ColWidth(c), 1000) << c;

    platform::MemoryGrid two("two", 1, 2);
    two.setColWidth(0, 5);
    two.setColWidth(1, 6);
    EXPECT_FALSE(host::AdjustColWidth(two, 3000, 1, 1));
    EXPECT_EQ(m_msg.lastPrompt(), "调整列表宽度过程发生错误");
    EXPECT_EQ(two.ColWidth(0), 5);
    EXPECT_EQ(two.ColWidth(1), 6);
}

// ---- cell texts ------------------------------------------------------------------------------------

TEST(DealCellTexts, Formats) {
    // Null and zero must stay apart: a null amount, minute count or offset gives an empty cell,
    // while 0 minutes shows as 0 and offset 0 as the same day. Negative minutes appear in
    // brackets, but a negative amount keeps its sign.
    struct Case {
        const char* name;
        QString got, expected;
    } cases[] = {
        {"half an hour", business::AmountText(0.5, 2), "0.50"},
        {"four places", business::AmountText(QString("16"), 4), "16.0000"},
        {"negative amount", business::AmountText(-2.25, 2), "-2.25"},
        {"null amount", business::AmountText(QVariant(), 2), ""},
        {"late minutes", business::MinutesText(-5), "(5)"},
        {"minutes", business::MinutesText(10), "10"},
        {"no minutes", business::MinutesText(0), "0"},
        {"null minutes", business::MinutesText(QVariant()), ""},
        {"date of a date and time", business::DateCellText(QString("2008-03-05 08:30:00")), "2008/03/05"},
        {"date", business::DateCellText(QDate(2008, 3, 5)), "2008/03/05"},
        {"null date", business::DateCellText(QVariant()), ""},
        {"time of a date and time", business::TimeCellText(QString("2008-03-05 08:30:00")), "08:30:00"},
        {"time of day kept as text", business::TimeCellText(QString("8:05")), "08:05:00"},
        {"time of day", business::TimeCellText(QString("17:30:00")), "17:30:00"},
        {"null time", business::TimeCellText(QVariant()), ""},
        {"day before", business::DayOffsetCellText(-1), "前一天"},
        {"same day", business::DayOffsetCellText(0), "当天"},
        {"day after", business::DayOffsetCellText(1), "后一天"},
        {"null offset", business::DayOffsetCellText(QVariant()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Columns 13 to 22 of the overtime list follow the compute type.
TEST(DealCellTexts, OvertimeColumnsByComputeType) {
    // Field order is not column order: dBeginTime and dEndTime stand before dDutyTime and dOffTime
    // here but are shown after them. The 22 fields become 24 texts, one of them the compute type's
    // caption in column 9.
    const QStringList fields{"uRecordId", "cPsn_Num",  "cPsn_Name", "cDepName",  "nManHours", "nOverTimeHours",
                             "dJbDate",   "vName",     "iComputeType", "bOverDate", "bOverDate2", "dBeginTime",
                             "dEndTime",  "dDutyTime", "dOffTime",  "nMaxDelay", "nMaxLeave", "nAbsent0",
                             "nAbsent1",  "vReason",   "vApprover", "vRemark"};
    // The other fields hold a value whatever the type, so an empty cell in an expected row is due
    // to the type and not to missing data.
    const auto row = [](const QVariant& type) {
        return QVariantList{7,  "P1", "张三", "行政部", 2, 1.5, "2026-03-07", "平时加班", type, -1, 1,
                            "17:30:00", "20:30:00", "18:00:00", "20:00:00", -5, 10, 1, 0.5, "r", "a", "m"};
    };
    // Type 4 shows the day offsets and the window 17:30 to 20:30, but not the on and off times or
    // the minutes. Type 6 fills all ten columns: offset -1 reads as the day before, and -5 minutes
    // as (5). An unknown code is still shown, without a caption.
    struct Case {
        const char* name;
        QVariant type;
        QStringList expected; // columns 8, 9 and 13 to 22
    } cases[] = {
        {"type 1: no swipes", 1, {"1", "1-不要求刷卡", "", "", "", "", "", "", "", "", "", ""}},
        {"type 4: window and offsets",
         4,
         {"4", "4-根据打卡时间计算", "", "前一天", "", "后一天", "17:30:00", "20:30:00", "", "", "", ""}},
        {"type 6: everything",
         6,
         {"6", "6-延时下班转加班", "18:00:00", "前一天", "20:00:00", "后一天", "17:30:00", "20:30:00", "(5)",
          "10", "1.00", "0.50"}},
        {"unknown type", 9, {"9", "", "", "", "", "", "", "", "", "", "", ""}},
        {"no type", QVariant(), {"", "", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recordset rs(fields, {row(c.type)});
        const QStringList t = DealRowReader(1, rs).texts(0);
        ASSERT_EQ(t.size(), 24);
        EXPECT_EQ(t.mid(0, 8), (QStringList{"7", "P1", "张三", "行政部", "2.00", "1.50", "2026/03/07", "平时加班"}));
        QStringList got{t[8], t[9]};
        got << t.mid(13, 10);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(t[23], "");
    }
}

// ---- range and page box ------------------------------------------------------------------------------

TEST(DealPageBox, TypedSizesAndPages) {
    // Three records at two per page make two pages, so page 99 falls back to 2 and page -3 rises
    // to 1. An empty, zero or negative size becomes 30, and 20000 is cut to 10000. 1e1 is refused
    // although it could be read as ten.
    struct Case {
        const char* name;
        QString size, page;
        int records;
        bool ok;
        int expectedSize, expectedPage;
    } cases[] = {
        {"plain", "2", "2", 3, true, 2, 2},
        {"beyond the last page", "2", "99", 3, true, 2, 2},
        {"below the first page", "2", "-3", 3, true, 2, 1},
        {"empty page", "2", "", 3, true, 2, 1},
        {"empty size", "", "1", 3, true, 30, 1},
        {"zero size", "0", "1", 3, true, 30, 1},
        {"negative size", "-3", "1", 3, true, 30, 1},
        {"an exponent", "1e1", "1", 3, false, 0, 0},
        {"too large", "20000", "1", 3, true, 10000, 1},
        {"no number", "abc", "1", 3, false, 0, 0},
        {"page no number", "2", "x", 3, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const business::PageBox b = business::ReadPageBox(c.size, c.page, c.records);
        EXPECT_EQ(b.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(b.size, c.expectedSize);
            EXPECT_EQ(b.page, c.expectedPage);
        }
    }
}

// ---- the list statements ----------------------------------------------------------------------------

class DealListQueryTest : public test::UsualDealFixture {
protected:
    void SetUp() override {
        UsualDealFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the statements below would run on an unprepared database.
        if (HasFatalFailure())
            return;
        m_table = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20), cPsn_Name varchar(40), vCardNo varchar(20), "
                                                  "cDepCode varchar(12)");
        // The data are copied from hr_hi_person, so a person missing there would silently add no
        // row. The code P3'% is bound as a value; its apostrophe and percent sign must not act as
        // part of a statement.
        for (const char* p : {"P1", "P2", "P3'%"})
            db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name, cDepCode) SELECT cPsn_Num, cPsn_Name, "
                                     "cDept_num FROM hr_hi_person WHERE cPsn_Num = ?")
                          .arg(m_table),
                      {QString::fromUtf8(p)});
    }
    // "person|first day|type name" of every listed record, in list order.
    QStringList listed(int kind, const QDate& first, const QDate& last) {
        // The count from refresh comes before the first readPage, and pages are numbered from 1.
        // Only one page of 100 rows is read, so a test that lists more records would see a cut
        // list.
        host::PagedQuery q(db());
        q.setQuery(DealListQuery(kind, m_table, first, last));
        q.setPageSize(100);
        q.refresh();
        const Recordset rs = q.readPage(1);
        QStringList out;
        const DealRowReader reader(kind, rs);
        for (int r = 0; r < rs.RecordCount(); ++r) {
            const QStringList t = reader.texts(r);
            out << t[1] + "|" + host::FormatDateText(reader.span(r).begin) + "|" + (kind == 1 ? t[7] : t[4]);
        }
        return out;
    }
    QString m_table;
};

TEST_F(DealListQueryTest, CalendarDaysOfTheRange) {
    // Overtime on the range's last day is listed, the day after is not.
    EXPECT_EQ(listed(1, QDate(2026, 3, 1), QDate(2026, 3, 31)),
              (QStringList{"P1|2026/03/07|平时加班", "P2|2026/03/31|平时加班"}));
    EXPECT_EQ(listed(1, QDate(2026, 4, 1), QDate(2026, 4, 1)), (QStringList{"P2|2026/04/01|平时加班"}));
    // A leave from the day before the range to after it, and one ending early on the first day.
    EXPECT_EQ(listed(2, QDate(2026, 3, 6), QDate(2026, 3, 6)), (QStringList{"P1|2026/03/05|事假"}));
    EXPECT_EQ(listed(2, QDate(2026, 3, 1), QDate(2026, 3, 1)), (QStringList{"P3'%|2026/02/28|事假"}));
    EXPECT_EQ(listed(2, QDate(2026, 3, 11), QDate(2026, 3, 31)), QStringList{});
    EXPECT_EQ(listed(3, QDate(2026, 3, 1), QDate(2026, 3, 31)).size(), 3);
    EXPECT_EQ(listed(4, QDate(2026, 2, 1), QDate(2026, 2, 28)), (QStringList{"P3'%|2026/02/28|年假"}));
    EXPECT_EQ(listed(5, QDate(2026, 3, 12), QDate(2026, 3, 12)).size(), 1);
}

// Codes 99 and 77 have no entry to take a name from. The rows must still come back, with an empty
// type name after the last bar; a lookup that demands a match would drop them.
TEST_F(DealListQueryTest, MissingDepartmentOrTypeStillListed) {
    db().exec("UPDATE hr_tm_Leave SET cDepCode = '99', cLeaveType = '77' WHERE cPsn_Num = 'P2'");
    db().exec("UPDATE hr_tm_OverTimeResult SET vJbCode = '77' WHERE cPsn_Num = 'P1'");
    EXPECT_EQ(listed(2, QDate(2026, 3, 10), QDate(2026, 3, 10)), (QStringList{"P2|2026/03/10|"}));
    EXPECT_EQ(listed(1, QDate(2026, 3, 7), QDate(2026, 3, 7)), (QStringList{"P1|2026/03/07|"}));
}

TEST_F(DealListQueryTest, OnlyPersonsOfTheWorkTable) {
    db().exec(QStringLiteral("DELETE FROM %1 WHERE cPsn_Num <> 'P2'").arg(m_table));
    EXPECT_EQ(listed(3, QDate(2026, 3, 1), QDate(2026, 3, 31)), (QStringList{"P2|2026/03/10|市内"}));
    // An empty work table means nobody, not everybody. The whole year is asked for so that the
    // dates cannot be what empties the list.
    db().exec(QStringLiteral("DELETE FROM %1").arg(m_table));
    for (int kind = 1; kind <= 5; ++kind)
        EXPECT_TRUE(listed(kind, QDate(2026, 1, 1), QDate(2026, 12, 31)).isEmpty()) << kind;
}

// Input from which no list can be made gives an empty statement: the quotas of kind 6, the unknown
// kind 0, a missing date. A table name cannot be bound as a parameter, so text that is no plain
// name is turned down too.
TEST_F(DealListQueryTest, NothingForQuotasOrUnusableInput) {
    EXPECT_TRUE(DealListQuery(6, m_table, QDate(2026, 3, 1), QDate(2026, 3, 31)).isEmpty());
    EXPECT_TRUE(DealListQuery(0, m_table, QDate(2026, 3, 1), QDate(2026, 3, 31)).isEmpty());
    EXPECT_TRUE(DealListQuery(2, m_table, QDate(), QDate(2026, 3, 31)).isEmpty());
    EXPECT_TRUE(DealListQuery(2, "t; drop table hr_tm_Leave", QDate(2026, 3, 1), QDate(2026, 3, 31)).isEmpty());
}

TEST_F(DealListQueryTest, RangeOfAPeriod) {
    struct Case {
        const char* name;
        QString text, message;
        QDate first, last;
    } cases[] = {
        {"march", "2026-3", "", QDate(2026, 3, 1), QDate(2026, 3, 31)},
        {"nothing chosen", "  ", "请选择考勤区间！", {}, {}},
        {"no such period", "2026-13", "考勤区间数据有错！", {}, {}},
        {"no dash", "20263", "考勤区间数据有错！", {}, {}},
        {"apostrophe", "2026'-3", "考勤区间数据有错！", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const business::DealRange r = business::RangeOfPeriod(db(), c.text);
        EXPECT_EQ(r.message, c.message);
        // Dates are compared only where no message is expected, as a refused period promises none.
        if (c.message.isEmpty()) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.last, c.last);
        }
    }
    EXPECT_EQ(business::RangeOfDates(QDate(2026, 3, 2), QDate(2026, 3, 1)).message, "起始时间不能晚于截止时间！");
    EXPECT_TRUE(business::RangeOfDates(QDate(2026, 3, 1), QDate(2026, 3, 1)).ok());
}

TEST_F(DealListQueryTest, EveryKindOfPageShowsTheRowsOfTheSortedList) {
    for (int kind = 1; kind <= 5; ++kind) {
        const business::DealKind& k = *business::FindDealKind(kind);
        SCOPED_TRACE(k.table.toStdString());
        // Every record eight times over: ties in every order column but the key.
        QStringList columns;
        const Recordset none = db().query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(k.table));
        // The key is left out of the copy so that the database gives each new row its own. Case is
        // ignored because column names are spelled in differing case.
        for (const QString& c : none.fieldNames())
            if (c.compare(k.keyColumn, Qt::CaseInsensitive) != 0)
                columns << c;
        // Exactly one column may be missing. If the key's name matched no field, the copy would
        // carry the old keys over.
        ASSERT_EQ(columns.size(), none.FieldCount() - 1);
        const QString copy = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %1").arg(k.table, columns.join(','));
        const QDate first(2026, 1, 1), last(2026, 12, 31);
        host::PagedQuery once(db());
        once.setQuery(DealListQuery(kind, m_table, first, last));
        // Counted before the copying. With 0 rows the comparison at the end would prove nothing.
        const int rows = once.refresh();
        ASSERT_GT(rows, 0);
        // Each pass copies the whole table into itself, so three passes give 2 * 2 * 2 = 8 times
        // the rows.
        for (int twice = 0; twice < 3; ++twice)
            db().exec(copy);
        // With eight rows alike, an order that did not end in the key could show one row on two
        // pages and another on none.
        test::ExpectPagesAsSorted(db(), DealListQuery(kind, m_table, first, last), 2, rows * 8);
    }
}
