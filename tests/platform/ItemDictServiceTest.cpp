/*
 * Runs ItemDictService against a database of its own per test and checks what a call leaves
 * behind: the physical column, the item's rows in the two dictionary tables, and the depth of the
 * connection's transaction. The fixture creates the database, opens one connection on it and
 * offers helpers that read the catalog and the dictionary with direct SQL, so the service's
 * answers are compared with the stored state. The tests add, drop, refuse and rename items, alone
 * and inside a caller's TransactionGuard. The last one follows the list returned by resultItems,
 * which is shared within a transaction and must be replaced once the dictionary has changed.
 */
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/ItemDictService.h"
#include "support/TestDatabase.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace korva::platform;

// GoogleTest builds a new fixture object for each test, so columns added by one test are not there
// for the next.
class ItemDictServiceTest : public ::testing::Test {
protected:
    // A fatal assertion returns from SetUp at once and keeps the test body from running, so no
    // test works on a connection that failed to open.
    void SetUp() override {
        ASSERT_TRUE(testDb.create()) << testDb.error().toStdString();
        ASSERT_TRUE(conn.open(testDb.connectionString()));
    }
    // Adds the matches in both dictionary tables: one row in each gives 2, a dropped item gives 0,
    // and 1 means the tables are out of step. The code is compared without regard to case, but the
    // table name is compared as passed, so callers hand it over in lower case.
    int dictRows(const QString& table, const QString& code) {
        return conn.scalar("SELECT count(*) FROM hr_sys_itemdict WHERE ctablecode = ? AND lower(citemcode) = ?",
                           {table, code.toLower()})
                   .toInt() +
               conn.scalar("SELECT count(*) FROM hr_sys_itemdict_base WHERE ctablecode = ? AND lower(citemcode) = ?",
                           {table, code.toLower()})
                   .toInt();
    }
    // Declared type as the database keeps it: "numeric(7,4)" or "integer".
    QString declaredType(const QString& table, const QString& column) {
        // PostgreSQL folds unquoted names to lower case and its catalog compares them exactly, so
        // both names are lowered before they are bound.
        if (conn.isPostgres()) {
            Recordset rs = conn.query("SELECT data_type, numeric_precision, numeric_scale FROM information_schema.columns "
                                      "WHERE table_schema = current_schema() AND table_name = ? AND column_name = ?",
                                      {table.toLower(), column.toLower()});
            // A missing column gives an empty string, which matches no expected type.
            if (rs.isEmpty())
                return {};
            // The catalog reports a bare "numeric" and keeps the two sizes in columns of their
            // own. An integer has a precision there too, so the sizes are appended for numeric
            // alone.
            if (rs.text("data_type") == "numeric")
                return QString("numeric(%1,%2)").arg(rs.integer("numeric_precision")).arg(rs.integer("numeric_scale"));
            return rs.text("data_type");
        }
        // SQLite keeps the type as the text it was declared with. Lowering it and removing spaces
        // turns "NUMERIC(7, 4)" into "numeric(7,4)", the form built for PostgreSQL above.
        Recordset rs = conn.query("SELECT type FROM pragma_table_info(?) WHERE lower(name) = ?", {table, column.toLower()});
        return rs.isEmpty() ? QString() : rs.at(0, 0).toString().toLower().remove(' ');
    }
    // Declared before the connection so that it is destroyed after it: members go in reverse
    // order, and the connection is gone before its database.
    korva::test::TestDatabase testDb;
    Connection conn;
};

TEST_F(ItemDictServiceTest, AddsAndDropsColumnsWithTheirRowsKeepingTypesAndOtherData) {
    // The row exists before the table is altered, so adding and dropping run on a table with data;
    // its 7.5 hours are read again after the drop.
    conn.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, nWorkHours) VALUES (?, ?, ?)",
              {"P1", bindDate(QDate(2026, 3, 2)), 7.5});
    ItemDictService svc(conn);
    // The same code goes into two tables with different precision, 8 and 7, so a mix-up between
    // tables shows in the declared type. The day table is written in lower case here and in mixed
    // case below. Type 3 takes no sizes and becomes an integer; type 4 takes a length and a number
    // of decimals.
    const ItemFields fields = {
        {"hr_tm_MonthResult", "OptSumAFCount01", "事假次数", 3},
        {"hr_tm_MonthResult", "OptSumAFTime01", "事假时间", 4, 8, 4},
        {"hr_tm_dayresult", "OptSumAFTime01", "事假时间", 4, 7, 4},
    };
    ASSERT_TRUE(svc.AddColumns(fields)) << svc.lastError().toStdString();
    // The service must finish the transaction it works in; a depth above 0 would leave later
    // statements uncommitted.
    EXPECT_EQ(conn.transactionDepth(), 0);

    EXPECT_EQ(declaredType("hr_tm_DayResult", "OptSumAFTime01"), "numeric(7,4)");
    EXPECT_EQ(declaredType("hr_tm_MonthResult", "OptSumAFTime01"), "numeric(8,4)");
    EXPECT_EQ(declaredType("hr_tm_MonthResult", "OptSumAFCount01"), "integer");
    for (const ItemField& f : fields)
        EXPECT_EQ(dictRows(f.tableCode.toLower(), f.itemCode), 2) << f.itemCode.toStdString();
    // The lookup uses other casing for both names, while the answer carries the code as it was
    // spelled when added.
    const auto day = svc.item("HR_TM_DAYRESULT", "optsumaftime01");
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(day->itemCode, "OptSumAFTime01");
    EXPECT_EQ(day->itemName, "事假时间");
    EXPECT_EQ(day->itemType, 4);
    EXPECT_EQ(day->itemLength, 7);
    EXPECT_EQ(day->decimals, 4);
    EXPECT_FALSE(day->system);

    // An unquoted name in any case reaches the column on both databases.
    conn.exec("UPDATE hr_tm_DayResult SET OptSumAFTime01 = ? WHERE cPsn_Num = 'P1'", {2.5});
    EXPECT_DOUBLE_EQ(conn.scalar("SELECT optsumaftime01 FROM hr_tm_DayResult").toDouble(), 2.5);
    if (conn.isPostgres()) { // the server rounds to the declared scale
        // Four decimals turn 1.23456 into 1.2346. In SQLite a declared type is no more than an
        // affinity and does not round, hence the condition.
        conn.exec("UPDATE hr_tm_DayResult SET OptSumAFTime01 = ?", {1.23456});
        EXPECT_DOUBLE_EQ(conn.scalar("SELECT OptSumAFTime01 FROM hr_tm_DayResult").toDouble(), 1.2346);
    }

    ASSERT_TRUE(svc.DropColumns(fields)) << svc.lastError().toStdString();
    for (const ItemField& f : fields) {
        EXPECT_FALSE(svc.columnExists(f.tableCode, f.itemCode));
        EXPECT_EQ(dictRows(f.tableCode.toLower(), f.itemCode), 0);
    }
    // The drop is real: the name no longer resolves, and the rest of the row is intact.
    EXPECT_THROW(conn.query("SELECT OptSumAFTime01 FROM hr_tm_DayResult"), DbError);
    // Together with the next check this catches a drop that loses values or the declared types of
    // neighbouring columns.
    EXPECT_DOUBLE_EQ(conn.scalar("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = 'P1'").toDouble(), 7.5);
    EXPECT_EQ(declaredType("hr_tm_DayResult", "nAbsentHour"), "numeric(8,4)");
    // Dropping what is not there is nothing to do, and the same name can come back.
    EXPECT_TRUE(svc.DropColumns(fields));
    // Adding one field again shows that the drop left neither a column nor a dictionary row that
    // would block the name.
    EXPECT_TRUE(svc.AddColumns({fields[2]}));
    EXPECT_TRUE(svc.columnExists("hr_tm_dayresult", "OPTSUMAFTIME01"));
}

TEST_F(ItemDictServiceTest, RefusesBadInputBeforeAnyStatementAndLeavesTheTablesAsTheyWere) {
    ItemDictService svc(conn);
    // The column list and the dictionary count are taken before the refused calls and compared
    // after them, so one stray change by any case is enough to fail.
    const QStringList before = svc.columns("hr_tm_dayresult");
    const int dictBefore = conn.scalar("SELECT count(*) FROM hr_sys_itemdict").toInt();
    // The add flag chooses AddColumns or DropColumns. Drop cases give just table and code, as a
    // drop needs no type. The sized cases sit at the edges: precision 0, then scale 5 over
    // precision 4.
    struct Case {
        const char* what;
        ItemField field;
        bool add;
    } cases[] = {
        {"unknown table", {"hr_hi_person", "OptSumX01", "x", 3}, true},
        {"injection in the code", {"hr_tm_dayresult", "a int; DROP TABLE hr_tm_Rule", "x", 3}, true},
        {"quote in the code", {"hr_tm_dayresult", "Opt\"Sum", "x", 3}, true},
        {"leading digit", {"hr_tm_dayresult", "1OptSum", "x", 3}, true},
        {"empty code", {"hr_tm_dayresult", "", "x", 3}, true},
        {"too long", {"hr_tm_dayresult", QString(31, 'a'), "x", 3}, true},
        {"text type", {"hr_tm_dayresult", "OptSumT01", "x", 1, 10}, true},
        {"no precision", {"hr_tm_dayresult", "OptSumT01", "x", 4, 0, 0}, true},
        {"scale above precision", {"hr_tm_dayresult", "OptSumT01", "x", 4, 4, 5}, true},
        {"fixed column", {"hr_tm_dayresult", "nAbsentHour", "x", 4, 8, 4}, true},
        {"fixed column in other case", {"hr_tm_dayresult", "NABSENTHOUR", "x", 3}, true},
        {"dropping a fixed column", {"hr_tm_dayresult", "nAbsentHour"}, false},
        {"dropping the key", {"hr_tm_dayresult", "pk_hr_tm_DayResult"}, false},
        {"dropping from another table", {"hr_tm_Rule", "vName"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.add ? svc.AddColumns({c.field}) : svc.DropColumns({c.field}));
        EXPECT_FALSE(svc.lastError().isEmpty());
        // A refused call must not leave a transaction open, or the next case would run inside it.
        EXPECT_EQ(conn.transactionDepth(), 0);
    }
    EXPECT_EQ(svc.columns("hr_tm_dayresult"), before);
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_sys_itemdict").toInt(), dictBefore);
    // The injected code names this table in a DROP, so its one row still being there shows that
    // the text never ran as SQL.
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_Rule").toInt(), 1);
}

TEST_F(ItemDictServiceTest, AFailureInsideTheCallersTransactionLeavesNothingBehind) {
    ItemDictService svc(conn);
    {
        // The service call joins this transaction instead of owning one, so its failure has to
        // reach the caller's commit.
        TransactionGuard outer(conn);
        conn.exec("INSERT INTO hr_tm_LeaveType (cCode, vName) VALUES ('01', '事假')");
        // The second add collides by case only: the whole call and the caller's work are undone.
        EXPECT_FALSE(svc.AddColumns({{"hr_tm_MonthResult", "OptSumAFTime0a", "a", 4, 8, 4},
                                     {"hr_tm_MonthResult", "OptSumAFTime0A", "b", 4, 8, 4}}));
        // The commit must report false: the failed call has already doomed the outer transaction,
        // and a caller that trusted it would believe the leave type was saved.
        EXPECT_FALSE(outer.commit());
    }
    EXPECT_EQ(conn.transactionDepth(), 0);
    EXPECT_FALSE(svc.columnExists("hr_tm_monthresult", "OptSumAFTime0a"));
    EXPECT_EQ(dictRows("hr_tm_monthresult", "OptSumAFTime0a"), 0);
    // The caller's own insert, made before the failing call, is gone as well.
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_LeaveType").toInt(), 0);

    // Inside a committed transaction the columns stay, and a later rollback takes them away.
    {
        TransactionGuard outer(conn);
        // The call succeeds, yet nothing is final until the outer guard commits. Both databases
        // undo ALTER TABLE on rollback, so the column and its dictionary rows vanish together.
        ASSERT_TRUE(svc.AddColumns({{"hr_tm_dayresult", "OptSumAFTime02", "a", 4, 7, 4}}));
        // not committed: the guard rolls back
    }
    EXPECT_FALSE(svc.columnExists("hr_tm_dayresult", "OptSumAFTime02"));
    EXPECT_EQ(dictRows("hr_tm_dayresult", "OptSumAFTime02"), 0);
}

TEST_F(ItemDictServiceTest, RenamesTheCaptionInBothDictionaryTables) {
    ItemDictService svc(conn);
    ASSERT_TRUE(svc.AddColumns({{"hr_tm_MonthResult", "OptSumHolidayTime03", "年假时间", 4, 8, 4}}));
    // The names are given in lower case for an item added in mixed case, and the apostrophe in the
    // caption must arrive unchanged in both tables.
    ASSERT_TRUE(svc.RenameItem("hr_tm_monthresult", "optsumholidaytime03", "年休假'时间"));
    // The exact spelling in the condition also shows that the rename left the stored code alone.
    EXPECT_EQ(conn.scalar("SELECT vitemname FROM hr_sys_itemdict WHERE citemcode = 'OptSumHolidayTime03'").toString(),
              "年休假'时间");
    EXPECT_EQ(conn.scalar("SELECT vdescription FROM hr_sys_itemdict_base WHERE citemcode = 'OptSumHolidayTime03'")
                  .toString(),
              "年休假'时间");
    // A well-formed code without an item is refused, and so is one with quotes that would match
    // every row if pasted into the SQL.
    EXPECT_FALSE(svc.RenameItem("hr_tm_monthresult", "OptSumHolidayTime09", "x"));
    EXPECT_FALSE(svc.RenameItem("hr_tm_monthresult", "x' OR '1'='1", "x"));
}

// A transaction reads the result items once; its own dictionary writes are seen at once, and the
// next transaction reads them again whoever wrote in between.
TEST_F(ItemDictServiceTest, ResultItemsAreReadOncePerTransactionAndAfterItsOwnWrites) {
    // Compares exactly: the list holds table names in lower case and codes as they were added.
    auto has = [](const std::shared_ptr<const std::vector<ResultItem>>& items, const QString& table,
                  const QString& code) {
        return std::any_of(items->begin(), items->end(),
                           [&](const ResultItem& r) { return r.table == table && r.code == code; });
    };
    {
        TransactionGuard tx(conn);
        const auto first = resultItems(conn);
        // Comparing shared pointers asks for the same object, not equal contents, so this proves
        // that the second call did not read again.
        EXPECT_EQ(resultItems(conn), first);
        EXPECT_FALSE(has(first, "hr_tm_monthresult", "nUserX"));
        ItemDictService svc(conn);
        ASSERT_TRUE(svc.AddColumns({{"hr_tm_MonthResult", "nUserX", "用户项", 4, 8, 2}})) << svc.lastError().toStdString();
        // The transaction is still open, so the new item can be seen just because the service's
        // write made the held list stale.
        EXPECT_TRUE(has(resultItems(conn), "hr_tm_monthresult", "nUserX"));
        ASSERT_TRUE(tx.commit());
    }
    const auto before = resultItems(conn);
    // The first list is still held here, so its address cannot be reused and a different pointer
    // does mean a new read.
    EXPECT_NE(resultItems(conn), before) << "read again outside a transaction";
    // A second connection makes the change, so the first one gets no notice through its own
    // dictionary writes.
    Connection other;
    ASSERT_TRUE(other.open(testDb.connectionString()));
    {
        // Reads the list in a finished transaction before the other connection writes, so a list
        // kept past the commit would show the old name below.
        TransactionGuard tx(conn);
        ASSERT_TRUE(has(resultItems(conn), "hr_tm_monthresult", "nUserX"));
        ASSERT_TRUE(tx.commit());
    }
    other.exec("UPDATE hr_sys_itemdict SET vitemname = ? WHERE lower(citemcode) = ?", {"改名", "nuserx"});
    TransactionGuard tx(conn);
    const auto items = resultItems(conn);
    const auto renamed = std::find_if(items->begin(), items->end(), [](const ResultItem& r) { return r.code == "nUserX"; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(renamed, items->end());
    EXPECT_EQ(renamed->name, "改名");
}
