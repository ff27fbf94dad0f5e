/*
 * Runs a batch writer against a freshly created database and checks what is stored by reading it
 * back. Rows go in one at a time through add and finish, or as a whole list through the static
 * write, and the tests compare the returned number, the stored values and the connection's
 * transaction depth. Most writes target one table of person-days, while others use a temporary
 * table or ask for names that must be refused. Several tests fail a write on purpose and expect
 * none of its rows to remain. The last two run on PostgreSQL alone and skip themselves elsewhere.
 */
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/PgCopy.h"
#include "support/TestDatabase.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace korva::platform;

namespace {
// Values are matched to columns by position, so this order and the order of the list dayRow
// returns must change together.
const QStringList kColumns = {"cPsn_Num", "dDutyDate", "cDutyCode", "p1Start", "nWorkHours"};

// Builds one row purely from its two numbers, so a test can rebuild the expected row later instead
// of storing it. dayRow(1, 0) gives "000001", 2026-01-01, "01", 08:30 and 7.5; dayRow(1, 2) has 1
// + 2 = 3, divisible by three, so its last three values are null.
QVariantList dayRow(int person, int day) {
    const QDate d = QDate(2026, 1, 1).addDays(day);
    // Every third row leaves the shift and its times empty.
    const bool rest = (person + day) % 3 == 0;
    return {QStringLiteral("%1").arg(person, 6, 10, QChar('0')), bindDate(d),
            rest ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral("01")),
            rest ? bindDateTime({}) : bindDateTime(QDateTime(d, QTime(8, 30))),
            rest ? QVariant() : QVariant(7.5)};
}
} // namespace

// GoogleTest constructs a new fixture for every test, so each starts with its own database and
// connection and no rows carry over.
class BatchWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testDb.create()) << testDb.error().toStdString();
        ASSERT_TRUE(conn.open(testDb.connectionString()));
    }
    // Reads over the writer's own connection, which would see uncommitted rows too. A count of
    // zero after a failure therefore means the rows were undone, not merely hidden from another
    // session.
    int count() { return conn.scalar("SELECT count(*) FROM hr_tm_DayResult").toInt(); }
    // Declared before conn so that it is destroyed after it: the connection goes away before the
    // database it uses.
    korva::test::TestDatabase testDb;
    Connection conn;
};

TEST_F(BatchWriterTest, WritesEveryRowWithItsNullsAndDatesWhateverTheChunking) {
    // The sizes cover no rows, a chunk left partly filled, one filled exactly, and a remainder: 10
    // rows at 3 make three full chunks and one row over.
    struct Case {
        int rows;
        int perStatement;
    } cases[] = {{0, 3}, {1, 3}, {3, 3}, {10, 3}, {250, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.perStatement << " per statement");
        // Clears the previous case so the count equals this case's rows alone. The last case is
        // not cleared, and its 250 rows are what the query below reads.
        conn.exec("DELETE FROM hr_tm_DayResult");
        BatchWriter w(conn, "hr_tm_DayResult", kColumns, c.perStatement);
        for (int i = 0; i < c.rows; ++i)
            w.add(dayRow(i % 7, i));
        EXPECT_EQ(w.finish(), c.rows);
        EXPECT_EQ(count(), c.rows);
        // The count alone would also pass inside an open transaction; depth zero shows that finish
        // closed the one it used.
        EXPECT_EQ(conn.transactionDepth(), 0);
    }
    // Person 1 received rows 1, 8, 15 and so on up to 246. Row 1 is a filled one and row 8 an
    // empty one (1 + 8 = 9), so both kinds are compared.
    Recordset rs =
        conn.query("SELECT cPsn_Num, dDutyDate, cDutyCode, p1Start, nWorkHours FROM hr_tm_DayResult "
                   "WHERE cPsn_Num = ? ORDER BY dDutyDate",
                   {"000001"});
    ASSERT_GE(rs.RecordCount(), 2);
    for (rs.MoveFirst(); !rs.eof(); rs.MoveNext()) {
        const QDate d = rs.date("dDutyDate");
        // The distance from 1 January is the day number the row was made from, so the expected row
        // is recomputed from the stored date.
        const QVariantList expected = dayRow(1, static_cast<int>(QDate(2026, 1, 1).daysTo(d)));
        EXPECT_EQ(rs.text("dDutyDate"), expected[1].toString());
        EXPECT_EQ(rs.value("cDutyCode").isNull(), expected[2].isNull());
        // A null becomes an empty text on both sides here, so rows without a start time compare
        // equal too.
        EXPECT_EQ(rs.text("p1Start"), expected[3].toString());
        EXPECT_EQ(rs.value("nWorkHours").isNull(), expected[4].isNull());
        if (!expected[4].isNull()) {
            EXPECT_DOUBLE_EQ(rs.number("nWorkHours"), 7.5);
        }
    }
}

TEST_F(BatchWriterTest, AFailureWritesNothing) {
    // A duplicate person-day in the last chunk breaks the unique key.
    std::vector<QVariantList> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(dayRow(1, i));
    rows.push_back(dayRow(1, 0));
    EXPECT_THROW(BatchWriter::write(conn, "hr_tm_DayResult", kColumns, rows), DbError);
    EXPECT_EQ(count(), 0);

    // A wrong number of values is refused and undoes the rows before it.
    {
        // With two rows per chunk, the two good rows fill a chunk before the short one arrives.
        // The refusal has to come from add itself, and the block ends the writer before the count
        // below.
        BatchWriter w(conn, "hr_tm_DayResult", kColumns, 2);
        w.add(dayRow(1, 1));
        w.add(dayRow(1, 2));
        EXPECT_THROW(w.add({"000001"}), DbError);
    }
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(conn.transactionDepth(), 0);

    // The connection serves the next write normally.
    EXPECT_EQ(BatchWriter::write(conn, "hr_tm_DayResult", kColumns, {dayRow(2, 1)}), 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(BatchWriterTest, JoinsTheCallersTransaction) {
    {
        // This guard is never committed, so leaving the block rolls back. The write reports its 2
        // rows although they are still provisional.
        TransactionGuard g(conn);
        conn.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('77', 'x')");
        EXPECT_EQ(BatchWriter::write(conn, "hr_tm_DayResult", kColumns, {dayRow(1, 1), dayRow(1, 2)}), 2);
        // Not committed: the caller's rollback takes the rows with it.
    }
    EXPECT_EQ(count(), 0);
    {
        TransactionGuard g(conn);
        conn.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('77', 'x')");
        // Both rows have the same person and date, so the write fails inside the caller's
        // transaction. That dooms the whole transaction: commit returns false and the caller's own
        // insert is lost as well.
        EXPECT_THROW(BatchWriter::write(conn, "hr_tm_DayResult", kColumns, {dayRow(1, 1), dayRow(1, 1)}),
                     DbError);
        EXPECT_FALSE(g.commit());
    }
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_RestType WHERE cCode = '77'").toInt(), 0);
    EXPECT_EQ(count(), 0);
}

TEST_F(BatchWriterTest, FillsAWorkTable) {
    const QString name = conn.uniqueTempName();
    conn.exec(conn.dialect().createTempTable(name, "cPsn_Num varchar(20) NOT NULL"));
    std::vector<QVariantList> rows;
    for (int i = 0; i < 450; ++i)
        rows.push_back({QString::number(i)});
    EXPECT_EQ(BatchWriter::write(conn, name, {"cPsn_Num"}, rows), 450);
    // Counting distinct values catches a chunk sent twice in place of another, which a plain row
    // count of 450 would miss.
    EXPECT_EQ(conn.scalar("SELECT count(DISTINCT cPsn_Num) FROM " + name).toInt(), 450);
}

TEST_F(BatchWriterTest, RefusesWhatIsNotAColumnOfTheTable) {
    // Valid columns, so the cases that use them can be refused only because of their table name.
    const QStringList good = {"cPsn_Num", "dDutyDate"};
    struct Case {
        const char* name;
        QString table;
        QStringList columns;
    } cases[] = {
        {"statement in table", "hr_tm_DayResult; DROP TABLE hr_tm_Period", good},
        {"quoted table", "\"hr_tm_DayResult\"", good},
        {"other schema", "public.hr_tm_DayResult", good},
        {"expression column", "hr_tm_DayResult", {"cPsn_Num", "dDutyDate) VALUES ('a', '2026-01-01') --"}},
        {"duplicate column", "hr_tm_DayResult", {"cPsn_Num", "CPSN_NUM"}},
        {"no columns", "hr_tm_DayResult", {}},
        {"unknown column", "hr_tm_DayResult", {"cPsn_Num", "cNoSuchColumn"}},
        {"unknown table", "hr_tm_NoSuchTable", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor itself must throw, before any row is added.
        EXPECT_THROW(BatchWriter(conn, c.table, c.columns), DbError);
    }
    // C++ does not run the destructor of an object whose constructor threw, so a transaction begun
    // there would have nobody to end it.
    EXPECT_EQ(conn.transactionDepth(), 0);
    // A schema prefix is not refused as such: this qualified name is accepted, while the "public."
    // one above is not.
    EXPECT_EQ(BatchWriter::write(conn, "qvsystem.ua_auth", {"cAuth_Id", "cAuth_Name"}, {{"TMX01", "x"}}), 1);
}

TEST_F(BatchWriterTest, TextsComeBackExactlyAsGiven) {
    // The word NULL and the empty text are ordinary values here and must not turn into database
    // nulls.
    const QStringList names = {
        "he said \"hi\"",           "back\\slash\\", "{braces},comma", "NULL", "",     "  padded  ",
        QStringLiteral("中文姓名"), "line\nbreak",   "'quoted'",       "\\\"", "(a,b)"};
    BatchWriter w(conn, "hr_tm_DayResult", {"cPsn_Num", "dDutyDate", "cPsn_Name"}, 4);
    for (int i = 0; i < names.size(); ++i)
        w.add({QString::number(i), bindDate(QDate(2026, 1, 1)), names[i]});
    // An empty variant and a variant holding a null QString must both be stored as NULL. With the
    // 11 names that makes 13 rows, of which exactly these 2 are null.
    w.add({"null", bindDate(QDate(2026, 1, 1)), QVariant()});
    w.add({"nulltext", bindDate(QDate(2026, 1, 1)), QString()});
    EXPECT_EQ(w.finish(), names.size() + 2);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QVariant v =
            conn.scalar("SELECT cPsn_Name FROM hr_tm_DayResult WHERE cPsn_Num = ?", {QString::number(i)});
        EXPECT_FALSE(v.isNull());
        EXPECT_EQ(v.toString(), names[i]);
    }
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Name IS NULL").toInt(), 2);
}

TEST_F(BatchWriterTest, AwkwardValuesRoundTripExactly) {
    const QString work = conn.uniqueTempName();
    conn.exec(conn.dialect().createTempTable(
        work, "id int NOT NULL, t text, n numeric(12,4), d date, ts timestamp(0)"));
    // Braces left empty give an invalid variant, which stands for NULL. 99999999.9999 is the
    // largest amount numeric(12,4) can hold.
    struct Case {
        const char* name;
        QVariant text, amount, date, stamp;
    } cases[] = {
        {"tab", QStringLiteral("a\tb"), 0, {}, {}},
        {"newline and return", QStringLiteral("a\nb\r\nc"), -1.5, {}, {}},
        {"backslash", QStringLiteral("C:\\tmp\\"), 0.0001, {}, {}},
        {"copy's null marker as text", QStringLiteral("\\N"), {}, {}, {}},
        {"quotes", QStringLiteral("'\"`"), 12345678.1234, {}, {}},
        {"emoji", QStringLiteral("打卡 😀"), -0.00005, {}, {}},
        {"long text", QString(4000, QChar(u'长')), 99999999.9999, {}, {}},
        {"null text", QString(), {}, {}, {}},
        {"empty text", QStringLiteral(""), {}, {}, {}},
        {"first day of the year", QStringLiteral("x"), {}, bindDate(QDate(2026, 1, 1)),
         bindDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)))},
        {"last day of the year", QStringLiteral("y"), {}, bindDate(QDate(2026, 12, 31)),
         bindDateTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)))},
    };
    {
        BatchWriter w(conn, work, {"id", "t", "n", "d", "ts"}, 4);
        // The id is the case's position; the reading loop counts the same way, so both must walk
        // the cases in the same order.
        int id = 0;
        for (const Case& c : cases)
            w.add({id++, c.text, c.amount, c.date, c.stamp});
        EXPECT_EQ(w.finish(), static_cast<int>(std::size(cases)));
    }
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recordset rs = conn.query(QStringLiteral("SELECT t, n, %1 AS d, CAST(ts AS varchar(19)) AS ts FROM %2 "
                                                 "WHERE id = ?")
                                      .arg(conn.dialect().dateText("d"), work),
                                  {id++});
        ASSERT_EQ(rs.RecordCount(), 1);
        // In Qt 6 a variant holding a null QString does not itself report null, so the string
        // inside has to be asked.
        EXPECT_EQ(rs.value("t").isNull(), c.text.toString().isNull());
        EXPECT_EQ(rs.value("t").toString(), c.text.toString());
        EXPECT_EQ(rs.value("n").isNull(), c.amount.isNull());
        if (!c.amount.isNull()) {
            // The server keeps the column's scale; SQLite keeps what it was given.
            const double given = c.amount.toDouble();
            // For -0.00005 the product is -0.5, which std::round takes away from zero to -1, so
            // PostgreSQL is expected to show -0.0001.
            EXPECT_NEAR(rs.number("n"), conn.isPostgres() ? std::round(given * 10000) / 10000 : given, 1e-9);
        }
        EXPECT_EQ(rs.text("d"), c.date.isNull() ? QString() : c.date.toString());
        // Nineteen characters cover "2026-12-31 23:59:59", so anything the bound text carries
        // after the seconds is left out of the comparison.
        EXPECT_EQ(rs.text("ts"), c.stamp.isNull() ? QString() : c.stamp.toString().left(19));
    }
}

TEST_F(BatchWriterTest, PostgresRefusesANulAndKeepsNothingOfALostServer) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "PostgreSQL's COPY only";
    // A NUL no text column can hold: refused with the column named, nothing written.
    try {
        // The first row is good and the second holds the NUL, so the zero count below shows that
        // the good row was not kept either.
        BatchWriter::write(conn, "hr_tm_DayResult", {"cPsn_Num", "dDutyDate", "cPsn_Name"},
                           {{"1", bindDate(QDate(2026, 1, 1)), QStringLiteral("a")},
                            {"2", bindDate(QDate(2026, 1, 1)), QString(QChar(0))}});
        ADD_FAILURE() << "no refusal";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("cPsn_Name")) << e.message().toStdString();
    }
    EXPECT_EQ(count(), 0);

    for (int i = 0; i < 3; ++i)
        BatchWriter::write(conn, "hr_tm_DayResult", kColumns, {dayRow(i, 0)});
    EXPECT_EQ(count(), 3);

    // The server ends the session in the middle of a write: the call fails, nothing of it is kept,
    // and what was acknowledged before stays (commits are durable on a test database).
    Connection other;
    ASSERT_TRUE(other.open(testDb.connectionString()));
    EXPECT_EQ(other.scalar("SHOW synchronous_commit").toString(), QStringLiteral("on"));
    // Fetched before the write begins, while this connection is still free to answer a query.
    const QVariant pid = conn.scalar("SELECT pg_backend_pid()");
    {
        BatchWriter w(conn, "hr_tm_DayResult", kColumns, 2);
        w.add(dayRow(20, 1));
        w.add(dayRow(20, 2)); // the first chunk is on the server
        other.scalar("SELECT pg_terminate_backend(CAST(? AS integer))", {pid});
        // This row only starts a second chunk of two, so the lost session is expected to surface
        // in finish and not here.
        w.add(dayRow(20, 3));
        EXPECT_THROW(w.finish(), DbError);
    }
    // The checks go through the other connection because the first one's session has ended. Person
    // 20 is used by the broken write alone, which separates its rows from the 3 written earlier.
    EXPECT_EQ(other.scalar("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = '000020'").toInt(), 0);
    EXPECT_EQ(other.scalar("SELECT count(*) FROM hr_tm_DayResult").toInt(), 3);
}

TEST_F(BatchWriterTest, PostgresBinaryRowsCarryAmountsAndTimesExactly) {
    if (!conn.isPostgres())
        GTEST_SKIP() << "PostgreSQL's binary COPY only";
    auto copy = PgCopy::forConnection(conn);
    ASSERT_TRUE(copy);
    const QString work = conn.uniqueTempName();
    // The numeric column has no declared scale, so the four decimals read back come from the value
    // sent and not from rounding by the column.
    conn.exec(conn.dialect().createTempTable(work, "id int, n numeric, i integer, b bigint, ts timestamp(0)"));
    // Amounts in ten-thousandths, as the server should show them back.
    struct Case {
        // 75000 stands for 7.5000. The values 99999999 and 100000000 lie on either side of 10000,
        // where PostgreSQL's base-10000 numeric format needs another digit group.
        qint64 amount;
        const char* shown;
        // PostgreSQL counts binary timestamps from 2000-01-01, so 946684799 and 946684800 test the
        // last second before that origin and the origin itself.
        qint64 seconds; // since 1970-01-01 00:00:00 on the wall clock
        const char* stamp;
    } cases[] = {
        {0, "0.0000", 1767225600, "2026-01-01 00:00:00"},
        {1, "0.0001", 1798761599, "2026-12-31 23:59:59"},
        {-1, "-0.0001", 946684799, "1999-12-31 23:59:59"},
        {75000, "7.5000", 946684800, "2000-01-01 00:00:00"},
        {100000000, "10000.0000", 951782400, "2000-02-29 00:00:00"},
        {99999999, "9999.9999", 0, "1970-01-01 00:00:00"},
        {-123456789012, "-12345678.9012", 4102444799, "2099-12-31 23:59:59"},
        {1230000000000, "123000000.0000", 1767225600, "2026-01-01 00:00:00"},
    };
    PgBinaryRows rows;
    int id = 0;
    for (const Case& c : cases) {
        // Announces five fields; exactly five must follow, in the order of the column list given
        // to copy below.
        rows.row(5);
        rows.int4(id);
        rows.amount(c.amount);
        rows.int4(-id);
        // Multiplying by 1000 pushes several values past 32 bits, for example -123456789012 to
        // -123456789012000.
        rows.int8(c.amount * 1000);
        rows.timestamp(c.seconds);
        ++id;
    }
    // After eight cases the id is 8. This extra row carries only that id and four nulls, which
    // still count as fields.
    rows.row(5);
    rows.int4(id);
    for (int i = 0; i < 4; ++i)
        rows.null();
    QString error;
    ASSERT_TRUE(copy->copy(work, {"id", "n", "i", "b", "ts"}, rows.finish(), &error, true)) << error.toStdString();
    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The server turns the amount, the big integer and the time into text, so they are
        // compared digit for digit without passing through a double.
        Recordset rs = conn.query(QStringLiteral("SELECT CAST(n AS varchar(30)) AS n, i, CAST(b AS varchar(30)) AS b, "
                                                 "CAST(ts AS varchar(19)) AS ts FROM %1 WHERE id = ?")
                                      .arg(work),
                                  {id});
        ASSERT_EQ(rs.RecordCount(), 1);
        EXPECT_EQ(rs.text("n"), QString::fromLatin1(c.shown));
        EXPECT_EQ(rs.value("i").toInt(), -id);
        EXPECT_EQ(rs.text("b"), QString::number(c.amount * 1000));
        EXPECT_EQ(rs.text("ts"), QString::fromLatin1(c.stamp));
        ++id;
    }
    // The loop has brought id back to 8, the row of nulls; one match proves that all four columns
    // arrived as NULL.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = ? AND n IS NULL AND i IS NULL AND b IS NULL "
                                         "AND ts IS NULL")
                              .arg(work),
                          {id})
                  .toInt(),
              1);
}
