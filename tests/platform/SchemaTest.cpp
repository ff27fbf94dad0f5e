/*
 * Checks what the schema scripts leave in a new database: the tables, the seed rows, the item
 * dictionaries and the unique keys. The SchemaTest fixture creates a database and opens a
 * connection to it before each test, and the tests then query it directly or through
 * SchemaApplier. Account tables are reached by their plain names, system tables through the
 * qvsystem prefix, on SQLite as well as on PostgreSQL. The last test stands outside the fixture
 * because it needs empty databases in which a run can fail.
 */
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/SchemaApplier.h"
#include "support/TestDatabase.h"
#include <QFile>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::platform;
using korva::test::TestDatabase;

namespace {

// Every table the module reads or writes; "qvsystem." marks the system database.
const char* const kTables[] = {
    "hr_hi_person",
    "Department",
    "HR_CT000",
    "hr_ct320",
    "HR_TM_SignCardReason",
    "hr_om_job",
    "hr_om_duty",
    "hr_sys_itemdict",
    "hr_sys_itemdict_base",
    "hr_sys_setdict",
    "hr_bd_defaultorderfields",
    "hr_bd_formular",
    "AA_Columnset_base",
    "AA_Columndic_base",
    "AA_ColumnDicCache_Main",
    "AA_ColumnDicCache_Detail",
    "hr_tm_Leave_App",
    "hr_tm_Vac_App",
    "hr_tm_Errand_App",
    "hr_tm_OverTimeResult_App",
    "hr_tm_OverTimeBalance",
    "hr_tm_Period",
    "hr_tm_RestType",
    "hr_tm_RestDay",
    "hr_tm_DutyType",
    "hr_tm_LeaveType",
    "hr_tm_VacType",
    "hr_tm_OverTimeType",
    "hr_tm_ErrandType",
    "hr_tm_paras",
    "hr_tm_OverTimeCardExcursion",
    "hr_tm_timeunit",
    "hr_tm_timeuseless",
    "hr_tm_Rule",
    "hr_tm_DutyBasic",
    "hr_tm_DutyPeriod",
    "hr_tm_DutyClass",
    "hr_tm_DayResult",
    "hr_tm_OriCardData",
    "hr_tm_machine",
    "hr_tm_tmdata",
    "hr_tm_Parameters",
    "hr_tm_OverTimeResult",
    "hr_tm_Leave",
    "hr_tm_Errand",
    "hr_tm_Vac",
    "hr_tm_OverTimeToRest",
    "hr_tm_VacRate",
    "hr_tm_MonthResult",
    "hr_tm_Formulas",
    "hr_tm_CorrespondingFields",
    "hr_tm_columnset",
    "hr_tm_OverTime",
    "hr_tm_OverTimePeriod",
    "qvsystem.ua_account",
    "qvsystem.ua_account_sub",
    "qvsystem.UA_User",
    "qvsystem.ua_auth",
    "qvsystem.ua_holdauth",
    "qvsystem.ua_task",
};

class SchemaTest : public ::testing::Test {
protected:
    // The fatal assertions matter here: when SetUp fails that way, the test body is not run, so no
    // test works on a connection that did not open.
    void SetUp() override {
        ASSERT_TRUE(m_db.create()) << m_db.error().toStdString();
        ASSERT_TRUE(m_conn.open(m_db.connectionString()));
    }
    // toInt turns a null or non-numeric result into 0, so pass only queries that yield a number,
    // such as count(*); otherwise an expected 0 would pass for the wrong reason.
    int count(const QString& sql, const QVariantList& params = {}) {
        return m_conn.scalar(sql, params).toInt();
    }

    // The order of these two members matters: they are destroyed in reverse, so the connection
    // goes before the database it is open on.
    TestDatabase m_db;
    Connection m_conn;
};

TEST_F(SchemaTest, HoldsEveryTable) {
    // Each name of the list is a table of its own in the database (no name listed twice, no
    // name the database knows under another spelling only).
    QSet<QString> inDatabase;
    // PostgreSQL lists its tables in information_schema and SQLite in sqlite_master, so each
    // engine has its own pair of queries, one for the account and one for the system tables. Both
    // return lower-case names and put "qvsystem." before the system ones, which gives the same
    // form as the entries of kTables once those are lowered.
    const bool pg = m_conn.isPostgres();
    for (const QString& sql :
         {pg ? QStringLiteral("SELECT lower(table_name) FROM information_schema.tables WHERE table_schema = current_schema()")
             : QStringLiteral("SELECT lower(name) FROM main.sqlite_master WHERE type = 'table'"),
          pg ? QStringLiteral("SELECT 'qvsystem.' || lower(table_name) FROM information_schema.tables "
                              "WHERE table_schema = 'qvsystem'")
             : QStringLiteral("SELECT 'qvsystem.' || lower(name) FROM qvsystem.sqlite_master WHERE type = 'table'")}) {
        const Recordset rs = m_conn.query(sql);
        for (int i = 0; i < rs.RecordCount(); ++i)
            inDatabase.insert(rs.at(i, 0).toString());
    }
    // A set, so that a name listed twice counts once. The size then falls short of the array
    // length, just as it does when a table is missing, and the comparison below fails in both
    // cases.
    QSet<QString> found;
    for (const char* t : kTables)
        if (inDatabase.contains(QString::fromLatin1(t).toLower()))
            found.insert(QString::fromLatin1(t).toLower());
    EXPECT_EQ(found.size(), static_cast<qsizetype>(std::size(kTables)));
    for (const char* t : kTables) {
        QString name = QString::fromLatin1(t);
        const bool system = name.startsWith(QLatin1String("qvsystem."));
        // "qvsystem." is nine characters long, so qvsystem.ua_task becomes ua_task. hasTable takes
        // the bare name and learns from the flag which database to look in.
        if (system)
            name = name.mid(9);
        EXPECT_TRUE(SchemaApplier::hasTable(m_conn, name, system)) << t;
        // Readers write table names in any case.
        EXPECT_NO_THROW(
            m_conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(t).toLower())))
            << t;
    }
    // The result screens read the column sets through the view.
    m_conn.exec(
        "INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, localeid, bLock) VALUES ('demo', 'k', 'f', "
        "'zh-CN', 1)");
    // The row was stored with bLock 1, but the view has to give a value that reads as "true". Code
    // reading through the view depends on that form and not on the stored number.
    EXPECT_EQ(m_conn.scalar("SELECT block FROM aa_columnset WHERE cuserid = 'demo'").toString(), "true");
}

TEST_F(SchemaTest, SeedRows) {
    Recordset units = m_conn.query("SELECT iCode, iUnit, nCoefficient FROM hr_tm_timeunit ORDER BY iCode");
    // Fatal, because the loop below reads five rows by index. The codes have to run from 1 to 5
    // without a gap: row 0 holds code 1 and row 4 holds code 5.
    ASSERT_EQ(units.RecordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(units.at(i, "iCode").toInt(), i + 1);
        EXPECT_DOUBLE_EQ(units.at(i, "nCoefficient").toDouble(), 8.0);
    }
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Rule WHERE cCode = '00' AND cRestType = '00'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_RestType WHERE cCode = '00'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DutyBasic WHERE cDutyCode = '_A'"), 1);
    // The seed has a shift class, _A, but no periods at all, so a period appearing here would mean
    // that the scripts have begun to seed them.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DutyPeriod"), 0);
    EXPECT_EQ(m_conn.scalar("SELECT vvalue FROM hr_tm_Parameters WHERE ccode = 'SignTimeSpace'").toString(),
              "0");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_paras WHERE ntypecode = 0"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeCardExcursion"), 1);
    EXPECT_EQ(m_conn.scalar("SELECT cAuth_Name FROM qvsystem.ua_auth WHERE cAuth_Id = 'TM010101'").toString(),
              QStringLiteral("考勤类别维护"));
    // A lower bound, so further TM entries can be added to the seed without changing this test.
    EXPECT_GE(count("SELECT count(*) FROM qvsystem.ua_auth WHERE cAuth_Id LIKE 'TM%'"), 70);
}

// Every fixed item names a real column of its table, in both dictionaries, and the
// tables' reference entries exist.
TEST_F(SchemaTest, ItemDictionaryMatchesTheResultTables) {
    for (const QString& table : {QStringLiteral("hr_tm_dayresult"), QStringLiteral("hr_tm_monthresult")}) {
        SCOPED_TRACE(table.toStdString());
        QSet<QString> columns;
        // The column names come from the table itself through the driver, not from a dictionary.
        // An unknown table gives a record without fields, which the assertion below stops;
        // otherwise every item would be reported as missing.
        const QSqlRecord rec = m_conn.db().record(table);
        for (int i = 0; i < rec.count(); ++i)
            columns.insert(rec.fieldName(i).toLower());
        ASSERT_FALSE(columns.isEmpty());
        Recordset items =
            m_conn.query("SELECT citemcode, refertable FROM hr_sys_itemdict WHERE ctablecode = ? "
                         "AND bsysflag = 1 ORDER BY ishoworder",
                         {table});
        EXPECT_GE(items.RecordCount(), 20);
        for (int i = 0; i < items.RecordCount(); ++i) {
            // The dictionary may spell an item in another case than the column, so both sides are
            // lowered before they are compared.
            const QString item = items.at(i, "citemcode").toString();
            EXPECT_TRUE(columns.contains(item.toLower())) << item.toStdString();
            EXPECT_EQ(
                count("SELECT count(*) FROM hr_sys_itemdict_base WHERE ctablecode = ? AND citemcode = ? "
                      "AND localeid = 'zh-CN'",
                      {table, item}),
                1)
                << item.toStdString();
            const QString ref = items.at(i, "refertable").toString();
            // An empty refertable means the item refers to no other table, so there is nothing to
            // look up.
            if (!ref.isEmpty()) {
                EXPECT_EQ(count("SELECT count(*) FROM hr_sys_setdict WHERE ctablecode = ?", {ref}), 1)
                    << ref.toStdString();
            }
        }
        // This count takes in all languages and all items of the table. Since each fixed item was
        // found exactly once for zh-CN above, equal totals mean the base dictionary holds nothing
        // else: a row for an item that is not fixed, or for a second language, would break the
        // match.
        EXPECT_EQ(count("SELECT count(*) FROM hr_sys_itemdict_base WHERE ctablecode = ?", {table}),
                  items.RecordCount());
        EXPECT_EQ(count("SELECT count(*) FROM hr_sys_setdict WHERE ctablecode = ?", {table}), 1);
    }
}

// The keys the rules rely on are kept by the database itself.
TEST_F(SchemaTest, KeysRefuseDuplicates) {
    struct Case {
        const char* name;
        QString first;
        QString second;
        // Tells whether the second insert must fail; the first must always succeed. The pairs show
        // which columns form the key: the two periods differ in their dates and still collide on
        // year and month, and the two shift classes differ in code and collide on the name. Card
        // C1 may not repeat, whereas null and empty cards may.
        bool refused;
    } cases[] = {
        {"one day row per person and day",
         "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate) VALUES ('0001', '2026-03-02')",
         "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate) VALUES ('0001', '2026-03-02')", true},
        {"one card per person", "INSERT INTO hr_hi_person (cPsn_Num, vCardNo) VALUES ('0001', 'C1')",
         "INSERT INTO hr_hi_person (cPsn_Num, vCardNo) VALUES ('0002', 'C1')", true},
        {"persons without a card", "INSERT INTO hr_hi_person (cPsn_Num, vCardNo) VALUES ('0001', NULL)",
         "INSERT INTO hr_hi_person (cPsn_Num, vCardNo) VALUES ('0002', NULL)", false},
        {"persons with an empty card", "INSERT INTO hr_hi_person (cPsn_Num, vCardNo) VALUES ('0001', '')",
         "INSERT INTO hr_hi_person (cPsn_Num, vCardNo) VALUES ('0002', '')", false},
        {"one month row per person and period",
         "INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth) VALUES ('0001', '2026', '1')",
         "INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth) VALUES ('0001', '2026', '1')", true},
        {"one quota per person, year and type",
         "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType) VALUES ('0001', '2026', '01')",
         "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType) VALUES ('0001', '2026', '01')", true},
        {"period numbers within a year",
         "INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate) VALUES ('2026', '1', '2026-01-01', "
         "'2026-01-31')",
         "INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate) VALUES ('2026', '1', '2026-02-01', "
         "'2026-02-28')",
         true},
        {"shift class names", "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('01', '白班')",
         "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('02', '白班')", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionGuard tx(m_conn); // rolled back: each case starts from the seeded database
        // Outside the try block, so a failure of the first insert fails the test and is not
        // counted as a refusal.
        m_conn.exec(c.first);
        bool refused = false;
        try {
            m_conn.exec(c.second);
        } catch (const DbError&) {
            // After a failed statement PostgreSQL accepts no further query until the transaction
            // is rolled back, so the handler only records the outcome and leaves the rest to the
            // guard.
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(SchemaTest, ApplyingTwiceIsRefusedAndChangesNothing) {
    // These two changes serve as markers. If the refused run rebuilt the tables, the department
    // would be gone; if it wrote the seed again, the coefficient would be back at 8.0 instead of
    // 7.5, or there would be more than five units.
    m_conn.exec("INSERT INTO Department (cDepCode, cDepName) VALUES ('01', '总经办')");
    m_conn.exec("UPDATE hr_tm_timeunit SET nCoefficient = 7.5 WHERE iCode = 1");
    QString error;
    EXPECT_FALSE(SchemaApplier::createAccount(m_conn, &error));
    EXPECT_FALSE(error.isEmpty());
    // A second fresh-account run over the same folder is refused the same way.
    if (!m_db.isPostgres()) {
        QString error2;
        // This function reports failure by an empty string instead of false, with the reason in
        // error2. It applies to SQLite only, hence the condition around it.
        EXPECT_TRUE(SchemaApplier::createSqliteAccount(m_db.dir(), QStringLiteral("999"), &error2).isEmpty());
        EXPECT_FALSE(error2.isEmpty());
    }
    EXPECT_EQ(count("SELECT count(*) FROM Department"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_timeunit"), 5);
    EXPECT_DOUBLE_EQ(m_conn.scalar("SELECT nCoefficient FROM hr_tm_timeunit WHERE iCode = 1").toDouble(),
                     7.5);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Rule"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM qvsystem.ua_auth WHERE cAuth_Id = 'TM010101'"), 1);
}

// A failure part-way leaves an empty database, which a later run builds completely.
TEST(SchemaApply, FailureInTheMiddleLeavesNoTable) {
    QTemporaryDir tmp;
    QFile broken(tmp.filePath("05_broken.sql"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The first statement is valid and the second has a syntax error, so the fault strikes when a
    // table of the same file can already exist. Undoing only the failing statement would leave
    // before_the_fault behind.
    broken.write("CREATE TABLE before_the_fault (a integer);\nCREATE TABLE half (a integer,;\n");
    // Closing flushes the text to disk; the applier opens the file by its name and would otherwise
    // possibly find it empty.
    broken.close();
    const QStringList account = SchemaApplier::schemaFiles(QStringLiteral("account"));
    // The cases below index the first three files, so a shorter list has to stop the test here.
    ASSERT_GE(account.size(), 3);

    struct Case {
        const char* name;
        QStringList files;
        // The file name that the error text has to contain, so that whoever runs the scripts can
        // tell which one stopped the run.
        QString inError;
    } cases[] = {
        {"statement fails", {account[0], account[1], broken.fileName(), account[2]}, "05_broken.sql"},
        {"file missing", {account[0], tmp.filePath("06_missing.sql"), account[1]}, "06_missing.sql"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets files of its own, acc0.db with sys0.db and then acc1.db with sys1.db, so
        // the second does not start from the database completed by the first.
        const QString cs = ConnectionString::sqlite(tmp.filePath(QStringLiteral("acc%1.db").arg(n)),
                                                    tmp.filePath(QStringLiteral("sys%1.db").arg(n)))
                               .toString();
        ++n;
        Connection conn;
        ASSERT_TRUE(conn.open(cs, nullptr, true));
        QString error;
        EXPECT_FALSE(SchemaApplier::applyFiles(conn, c.files, &error));
        EXPECT_TRUE(error.contains(c.inError)) << error.toStdString();
        // Counts whatever tables are there instead of asking for known names, so before_the_fault
        // would be noticed too.
        EXPECT_EQ(conn.query(conn.dialect().listTablesSql()).RecordCount(), 0);
        EXPECT_FALSE(SchemaApplier::hasTable(conn, QStringLiteral("hr_hi_person")));
        // A transaction left open would enclose the runs below, and their work would then not be
        // committed on its own.
        EXPECT_EQ(conn.transactionDepth(), 0);

        // The same connection is used again, which shows that the failed run left it in working
        // order. The return value decides here, since error already carries text from that run.
        EXPECT_TRUE(SchemaApplier::createSystem(conn, &error)) << error.toStdString();
        EXPECT_TRUE(SchemaApplier::createAccount(conn, &error)) << error.toStdString();
        // The five units come from the seed, so this shows that the rows were written as well as
        // the tables.
        EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_timeunit").toInt(), 5);
    }
}

} // namespace
