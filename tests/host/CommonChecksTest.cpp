/*
 * Runs the shared host checks against in-memory grids and combo lists and, from CommonChecksDbTest
 * on, against the fixture's database. The helpers that touch no database are called on local
 * objects and judged by what they return and by how they leave the grid. The database tests insert
 * their own rows first through db(), then call a helper and compare its answer, its SQL text with
 * parameters, or the last prompt held by m_msg. The department tests also switch the user on
 * m_login, because the rights follow whoever is logged in at the time of the call.
 */
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "platform/data/DbError.h"
#include "platform/controls/IComboList.h"
#include "platform/controls/IGrid.h"
#include "support/KorvaFixture.h"
#include <QSet>

using namespace korva;
using namespace korva::host;
using korva::platform::IGrid;
using korva::platform::MemoryGrid;
using korva::test::KorvaFixture;

namespace {
// Selection is kept as a row's back color: painting a row in this color is what makes
// isRowSelected() report it.
const QColor kSel(IGrid::SelectionColor);

// A list grid: header row, then rows of (code, name, dept, note).
MemoryGrid listGrid(int dataRows, int cols = 4) {
    // One row more than asked for, because row 0 is the header; its cells stay without text. A
    // data cell names its own place, so row 2, column 1 holds "r2c1" and no key column starts out
    // empty.
    MemoryGrid g(QStringLiteral("SGrd"), dataRows + 1, cols);
    for (int r = 1; r <= dataRows; ++r)
        for (int c = 0; c < cols; ++c)
            g.setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    return g;
}

// Starts at row 0, so a painted header shows up in the result too. Rows come out in ascending
// order, which lets a test compare the whole vector.
std::vector<int> selectedRows(const IGrid& g) {
    std::vector<int> out;
    for (int r = 0; r < g.Rows(); ++r)
        if (g.isRowSelected(r))
            out.push_back(r);
    return out;
}
} // namespace

TEST(CommonChecks, BuildPersonLikeFilterBindsEveryPiece) {
    struct Case {
        const char* name;
        QString input;
        QString text;
        QVariantList params;
    } cases[] = {
        {"typed list with blanks and brackets",
         "001, 0 02,<x>",
         " cpsn_num like ? or cpsn_num like ? or cpsn_num like ? ",
         {"%001%", "%002%", "%x%"}},
        {"empty", "", " 1=2 ", {}},
        {"only commas", ",,", " 1=2 ", {}},
        {"only removed chars", " '<>|&\" ", " 1=2 ", {}},
        {"quote cannot close the literal", "1' or '1'='1", " cpsn_num like ? ", {"%1or1=1%"}},
        {"wildcards keep their meaning", "0_1,%9", " cpsn_num like ? or cpsn_num like ? ", {"%0_1%", "%%9%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is cut at commas, then loses blanks, quotes and brackets: "001, 0 02,<x>"
        // becomes 001, 002 and x. Each piece left over gives one placeholder and one parameter
        // wrapped in percent signs. If no piece is left, the filter is 1=2, so an empty search
        // finds nobody instead of everybody.
        const SqlCondition f = BuildPersonLikeFilter(c.input);
        // The blanks at both ends belong to the expected text, because callers join it directly
        // between SQL keywords, as PersonLikeFilterRunsBound does.
        EXPECT_EQ(f.text, c.text);
        // The quoted input shrinks to the single value 1or1=1, which is bound and never becomes
        // SQL. Underscore and percent stay in the value, so %9 arrives as %%9%.
        EXPECT_EQ(f.params, c.params);
    }
}

TEST(CommonChecks, CheckSpecialChars) {
    struct Case {
        QString text;
        bool ok;
    } cases[] = {{"张三丰", true}, {"", true},    {"a b-c.d", true}, {"a_b", false}, {"O'Brien", false},
                 {"x;y", false},   {"5%", false}, {"\"q\"", false},  {"a|b", false}, {"a?", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // True means the text may be used. Empty text passes, as do blank, dash and dot; one
        // refused character anywhere is enough for false.
        EXPECT_EQ(CheckSpecialChars(c.text), c.ok);
    }
}

TEST(CommonChecks, FindFirstSelectedRowNeedsAKeyAndSkipsTheHeader) {
    MemoryGrid g = listGrid(5);
    // 0 means that nothing is selected. It cannot be mistaken for a hit, since row 0 is the
    // header.
    EXPECT_EQ(FindFirstSelectedRow(g), 0);
    g.setRowBackColor(0, kSel); // a painted header is never a selection
    g.setRowBackColor(2, kSel);
    // Row 2 stays painted but loses its text in columns 1 and 2. Blanks count as empty, and the
    // text still in columns 0 and 3 does not make up for it, so the search goes on to row 4.
    g.setTextMatrix(2, 1, QStringLiteral("  "));
    g.setTextMatrix(2, 2, QString());
    g.setRowBackColor(4, kSel);
    EXPECT_EQ(FindFirstSelectedRow(g), 4);
    // The search also moves the grid's current row to the row it found.
    EXPECT_EQ(g.Row(), 4);
    g.setTextMatrix(2, 2, QStringLiteral("key in column 2"));
    EXPECT_EQ(FindFirstSelectedRow(g), 2);

    MemoryGrid narrow = listGrid(3, 3); // fewer than 4 columns: only column 1 holds the key
    narrow.setRowBackColor(1, kSel);
    narrow.setTextMatrix(1, 1, QString());
    EXPECT_EQ(FindFirstSelectedRow(narrow), 0);
    // A search without a hit leaves the current row on the last row, here 3 in a grid of rows 0 to
    // 3. Column 2 of the painted row still holds "r1c2", but it is not looked at in a grid this
    // narrow.
    EXPECT_EQ(narrow.Row(), 3);
}

TEST(CommonChecks, CountSelectedRowsLeavesTheHeaderOut) {
    MemoryGrid g = listGrid(5);
    // The header gets text in column 0, so it can only be left out for being the header and not
    // for having an empty cell.
    g.setTextMatrix(0, 0, QStringLiteral("编号"));
    g.setRowBackColor(0, kSel);
    g.setRowBackColor(1, kSel);
    g.setRowBackColor(3, kSel);
    g.setRowBackColor(5, kSel);
    // Row 5 is painted, but its column 0 is blank, so it does not count. Rows 1 and 3 make the
    // expected 2.
    g.setTextMatrix(5, 0, QStringLiteral(" "));
    g.setRow(3);
    EXPECT_EQ(CountSelectedRows(g), 2);
    EXPECT_EQ(g.Row(), 3); // counting moves nothing
    EXPECT_EQ(CountSelectedRows(*std::make_unique<MemoryGrid>("empty", 1, 4)), 0);
}

TEST(CommonChecks, ToggleOnlyCurrentRow) {
    MemoryGrid headerOnly("g", 1, 4);
    headerOnly.setRowBackColor(0, kSel);
    // With no data row there is nothing to toggle, and even the painted header must keep its
    // color.
    ToggleOnlyCurrentRow(headerOnly);
    EXPECT_EQ(selectedRows(headerOnly), std::vector<int>{0});

    MemoryGrid g = listGrid(5);
    // An earlier selection on another row has to disappear when row 3 is toggled, which leaves one
    // selected row at most.
    g.setRowBackColor(5, kSel);
    g.setRow(3);
    g.setCol(2);
    ToggleOnlyCurrentRow(g);
    EXPECT_EQ(selectedRows(g), std::vector<int>{3});
    EXPECT_EQ(g.Row(), 3);
    ToggleOnlyCurrentRow(g); // picking the selected row again
    EXPECT_TRUE(selectedRows(g).empty());
    // Deselecting paints the normal color back. The comparison goes through rgb(), because
    // QColor's own equality also looks at how a color is stored.
    EXPECT_EQ(g.CellBackColor(3, 0).rgb(), QColor(IGrid::NormalColor).rgb());
}

// Some of these tests rename or drop hr_tm_Period, so they depend on the fixture handing each test
// its tables anew.
class CommonChecksDbTest : public KorvaFixture {
protected:
    // The seal is a QVariant so that a test can store NULL besides 0 and 1.
    void addPeriod(const QString& y, const QString& m, const QString& b, const QString& e, QVariant seal) {
        db().exec(
            "INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES (?, ?, ?, ?, ?)",
            {y, m, b, e, seal});
    }
    void addOperator(const QString& id, int admin) {
        db().exec("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES (?, ?, ?)",
                  {id, id, admin});
    }
};

TEST_F(CommonChecksDbTest, IsInSealedPeriodOnOneSealedPeriod) {
    struct Case {
        const char* name;
        QString from, to;
        bool sealed;
    } cases[] = {
        {"before", "2008/12/01", "2008/12/31", false},
        {"touches begin", "2008/12/15", "2009/01/01", true},
        {"touches end", "2009/01/31", "2009/02/10", true},
        {"covers", "2008/12/01", "2009/03/01", true},
        {"inside", "2009/01/10", "2009/01/12", true},
        {"reversed, one end inside", "2009/02/10", "2009/01/20", true},
        {"reversed, covering", "2009/03/01", "2008/12/01", true},
        {"day after", "2009/02/01", "2009/02/01", false},
        {"day before with time", "2008/12/31 23:59", "2008/12/31 23:59", false},
        {"last day with time", "2009-01-31 18:00:00", "2009-01-31 18:00:00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass runs before any period exists, so a true in the second pass can only come
        // from the sealed row and not from the form of the dates.
        EXPECT_FALSE(IsInSealedPeriod(c.from, c.to)); // nothing sealed yet
    }
    addPeriod("2009", "1", "2009-01-01", "2009-01-31", 1);
    // February exists but is open. The range 2009/02/01 alone is therefore free, while 2009/01/31
    // to 2009/02/10 is refused for its first day. Swapping the two dates changes nothing, and a
    // time of day does not push 2009-01-31 18:00:00 past the period's last day.
    addPeriod("2009", "2", "2009-02-01", "2009-02-28", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsInSealedPeriod(c.from, c.to), c.sealed);
    }
}

TEST_F(CommonChecksDbTest, SealedChecksRefuseWhenTheyCannotAnswer) {
    QString why;
    // Text that is no date counts as sealed and gives a reason, so a caller that cannot be
    // answered is kept from changing data.
    EXPECT_TRUE(IsInSealedPeriod(QStringLiteral("abc"), QStringLiteral("2009/01/01"), &why));
    EXPECT_FALSE(why.isEmpty());
    // Renaming the table makes the queries fail. The dates in 2030 lie in no period, so the true
    // answers below come from the failure alone.
    db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_gone");
    EXPECT_TRUE(IsInSealedPeriod(QStringLiteral("2030/01/01"), QStringLiteral("2030/01/02"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(IsMonthSealed(QStringLiteral("2030"), QStringLiteral("1")));
    // The two bounds return a date and have no answer that means refusal, so they let the database
    // error through.
    EXPECT_THROW(GetSealedEndDate(), platform::DbError);
    EXPECT_THROW(GetSealedBeginDate(), platform::DbError);
}

TEST_F(CommonChecksDbTest, MonthSealAndSealedBounds) {
    // Without a sealed period both bounds fall back to this date, given without a time. Bounds
    // read from the table carry 00:00:00.
    EXPECT_EQ(GetSealedBeginDate(), QStringLiteral("1900-01-01"));
    EXPECT_EQ(GetSealedEndDate(), QStringLiteral("1900-01-01"));
    addPeriod("2009", "1", "2009-01-01", "2009-01-31", 1);
    addPeriod("2009", "2", "2009-02-01", "2009-02-28", 1);
    // An invalid int variant is bound as SQL NULL. March then counts as open, which is why the end
    // bound below stays at February.
    addPeriod("2009", "3", "2009-03-01", "2009-03-31", QVariant(QMetaType::fromType<int>()));
    EXPECT_EQ(GetSealedBeginDate(), QStringLiteral("2009-01-01 00:00:00"));
    EXPECT_EQ(GetSealedEndDate(), QStringLiteral("2009-02-28 00:00:00"));
    EXPECT_TRUE(IsMonthSealed(QStringLiteral(" 2009 "), QStringLiteral("2 ")));
    EXPECT_FALSE(IsMonthSealed(QStringLiteral("2009"), QStringLiteral("3"))); // NULL seal
    EXPECT_FALSE(IsMonthSealed(QStringLiteral("2009"), QStringLiteral("4"))); // no row
}

TEST_F(CommonChecksDbTest, FillAllPeriodsComboOrdersNumericallyAndSelectsCurrent) {
    // Inserted from 11 down to 1, so the expected order cannot come from insertion. Sorting as
    // text would fail as well, since it puts 10 and 11 before 2.
    for (int m = 11; m >= 1; --m)
        addPeriod("2009", QString::number(m), QDate(2009, m, 1).toString(Qt::ISODate),
                  QDate(2009, m, 1).addMonths(1).addDays(-1).toString(Qt::ISODate), 0);
    addPeriod("2008", "12", "2008-12-01", "2008-12-31", 0);
    platform::MemoryComboList combo;
    // The callback supplies the current period; blanks around it are ignored when the item is
    // looked up.
    FillAllPeriodsCombo(combo, [] { return QStringLiteral(" 2009-10 "); });
    QStringList expected{"2008-12"};
    for (int m = 1; m <= 11; ++m)
        expected << QStringLiteral("2009-%1").arg(m);
    EXPECT_EQ(combo.items(), expected);
    EXPECT_EQ(combo.itemText(combo.currentIndex()), QStringLiteral("2009-10"));

    // An empty current period selects nothing, whereas a period that is not in the list, as in the
    // next call, selects the first item.
    FillAllPeriodsCombo(combo, [] { return QString(); });
    EXPECT_EQ(combo.currentIndex(), -1);
    FillAllPeriodsCombo(combo, [] { return QStringLiteral("2030-1"); });
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(CommonChecksDbTest, FillAllPeriodsComboWithoutPeriodsKeepsTheList) {
    platform::MemoryComboList combo;
    combo.addItem(QStringLiteral("kept"));
    FillAllPeriodsCombo(combo, [] { return QString(); });
    // With no period to offer, the list is not cleared; the user gets a prompt instead.
    EXPECT_EQ(combo.items(), QStringList{"kept"});
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("没有考勤期间可以选择！"));
    // A failing query is reported with a different prompt from an empty table.
    db().exec("DROP TABLE hr_tm_Period");
    FillAllPeriodsCombo(combo, [] { return QString(); });
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("初始化考勤区间发生错误"));
}

TEST_F(CommonChecksDbTest, DepartmentRightsPerOperator) {
    addOperator("clerk", 0);
    addOperator("boss", 0);
    addOperator("nobody", 0);
    // The clerk has two departments and the boss the * entry, which lifts the limit. The user
    // nobody gets no row and so must see nothing.
    db().exec("INSERT INTO hr_sys_deptright (cUser_Id, cDepCode) VALUES ('clerk', '01'), ('clerk', '0102'), "
              "('boss', '*')");
    struct Case {
        const char* user;
        QString text;
        QVariantList params;
    } cases[] = {
        {"demo", "1=1 ", {}},
        {"boss", "1=1 ", {}},
        {"nobody", "1=2", {}},
        {"clerk", "cDept_num In (?,?)", {"01", "0102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        m_login->setUserId(c.user);
        const SqlCondition f = GetDeptRightFilter(QStringLiteral("cDept_num"));
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.params, c.params);
    }
    // The column name goes into the SQL as text and cannot be bound, so anything but a plain name
    // yields the filter that matches no row.
    EXPECT_EQ(GetDeptRightFilter(QStringLiteral("x) or (1=1")).text, QStringLiteral("1=2"));
}

TEST_F(CommonChecksDbTest, AttendancePersonWithinRights) {
    addOperator("clerk", 0);
    db().exec("INSERT INTO hr_sys_deptright (cUser_Id, cDepCode) VALUES ('clerk', '01')");
    // 001 and 002 differ in department only. 003 has bTakeTm 0 and 004 has rCheckInFlag 0, and
    // either one is enough to fail the check.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm) VALUES "
              "('001', 'a', '01', 1, 1), ('002', 'b', '02', 1, 1), ('003', 'c', '01', 1, 0), "
              "('004', 'd', '01', 0, 1)");
    EXPECT_TRUE(IsAttendancePerson(QStringLiteral(" 001 ")));
    EXPECT_TRUE(IsAttendancePerson(QStringLiteral("002")));
    EXPECT_FALSE(IsAttendancePerson(QStringLiteral("003")));
    EXPECT_FALSE(IsAttendancePerson(QStringLiteral("004")));
    EXPECT_FALSE(IsAttendancePerson(QStringLiteral("001' or '1'='1")));
    // The same question is asked again as a user limited to department 01, so 002 in department 02
    // no longer passes.
    m_login->setUserId(QStringLiteral("clerk"));
    EXPECT_TRUE(IsAttendancePerson(QStringLiteral("001")));
    EXPECT_FALSE(IsAttendancePerson(QStringLiteral("002")));
}

TEST_F(CommonChecksDbTest, PersonLikeFilterRunsBound) {
    db().exec(
        "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name) VALUES ('A001', 'a'), ('B002', 'b'), ('C003', 'c')");
    // The quote is dropped, leaving %001% and %3%. A001 matches the first and C003 the second;
    // B002 contains neither.
    const SqlCondition f = BuildPersonLikeFilter(QStringLiteral("001,'3"));
    const auto rs =
        db().query("SELECT cPsn_Num FROM hr_hi_person WHERE" + f.text + "ORDER BY cPsn_Num", f.params);
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.at(0, 0).toString(), QStringLiteral("A001"));
    EXPECT_EQ(rs.at(1, 0).toString(), QStringLiteral("C003"));
}

TEST_F(CommonChecksDbTest, TempTableNamesArePrivateAndNeverRepeat) {
    // A set drops duplicates, so a size of 50 after 50 inserts proves that no name came twice.
    QSet<QString> names;
    for (int i = 0; i < 50; ++i)
        names.insert(GetTempTableName());
    EXPECT_EQ(names.size(), 50);
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith(QStringLiteral("HR_TM_"))) << n.toStdString();

    // The same column list is used twice, so only the generated name can keep the two tables
    // apart.
    const QString a = CreateTempWorkTable(QStringLiteral("cPsn_Num varchar(20)"));
    const QString b = CreateTempWorkTable(QStringLiteral("cPsn_Num varchar(20)"));
    EXPECT_NE(a, b);
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('001')").arg(a));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(a)).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(b)).toInt(), 0);
    // Another session sees none of them.
    platform::Connection other;
    // The second connection opens the same database, so the failing query shows that the table
    // belongs to the first session and not merely that it lies elsewhere.
    ASSERT_TRUE(other.open(m_db.connectionString()));
    EXPECT_THROW(other.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(a)), platform::DbError);
}
