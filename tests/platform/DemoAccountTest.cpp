/*
 * Builds throwaway demo companies and checks the stored rows through plain SQL. createDemoAccount
 * takes a directory and options and returns a connection string, empty on failure, which is then
 * opened through a Connection; fillDemoAccount instead writes through a connection to an account
 * that TestDatabase has enabled beforehand. The tests cover row counts and references between
 * tables, repeatability by seed, scaling, the refusal of a second fill and the refusal of bad
 * options. Where a test leaves DemoOptions untouched, its expected numbers rest on the defaults.
 */
#include "platform/data/DemoAccount.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/services/RightsService.h"
#include "support/TestDatabase.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::platform;

namespace {

// Flattens a result into one string per row, so that whole tables compare in a single expectation.
// NULL is written as a word to keep it apart from an empty text: the cells a, NULL and "" become
// "a|<null>|".
QStringList dump(Connection& conn, const QString& sql) {
    QStringList out;
    const Recordset rs = conn.query(sql);
    for (const QVariantList& row : rs.rows()) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The ORDER BY is needed because dump compares rows by position and SQL promises no order without
// it.
const QString kPersonsSql = QStringLiteral("SELECT * FROM hr_hi_person ORDER BY cPsn_Num");

// A count(*) query yields one row even when nothing matches, so zero arrives here as a real value.
int count(Connection& conn, const QString& sql) {
    return conn.scalar(sql).toInt();
}

TEST(DemoAccount, CreatesTheCompany) {
    QTemporaryDir tmp;
    DemoOptions opt;
    QString error;
    const QString cs = createDemoAccount(tmp.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();
    Connection conn;
    ASSERT_TRUE(conn.open(cs));

    // Nothing in opt was set, so the 40 persons here and the year 2026 below are the defaults of
    // DemoOptions.
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_hi_person"), 40);
    // Every kind of person is there.
    EXPECT_GT(count(conn, "SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1"), 20);
    EXPECT_GT(
        count(conn,
              "SELECT count(*) FROM hr_hi_person WHERE dLeaveDate IS NOT NULL AND rPersonType = '2001'"),
        0);
    EXPECT_GT(count(conn, "SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 0"), 0);
    EXPECT_GT(count(conn, "SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 0"), 0);
    // Counts offenders: a person with both flags set needs a card number and a rule, and one that
    // lacks either makes the result non-zero.
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1 AND "
                          "(vCardNo IS NULL OR rtbmRule IS NULL)"),
              0);
    // Persons sit in leaf departments, teams and rules exist.
    EXPECT_EQ(count(conn,
                    "SELECT count(*) FROM hr_hi_person p LEFT JOIN Department d ON d.cDepCode = p.cDept_num "
                    "WHERE d.bDepEnd IS NULL OR d.bDepEnd <> 1"),
              0);
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_hi_person p WHERE p.cDutyClass IS NOT NULL AND NOT EXISTS "
                          "(SELECT 1 FROM hr_tm_DutyClass c WHERE c.cCode = p.cDutyClass)"),
              0);
    // Keeps the check above from passing merely because no person has a duty class at all.
    EXPECT_GT(count(conn, "SELECT count(*) FROM hr_hi_person WHERE cDutyClass IS NOT NULL"), 0);
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_hi_person p WHERE p.rtbmRule IS NOT NULL AND NOT EXISTS "
                          "(SELECT 1 FROM hr_tm_Rule r WHERE r.cCode = p.rtbmRule)"),
              0);
    EXPECT_EQ(
        count(conn,
              "SELECT count(*) FROM hr_tm_DutyPeriod p WHERE NOT EXISTS (SELECT 1 FROM hr_tm_DutyBasic b "
              "WHERE b.cDutyCode = p.cDutyCode)"),
        0);

    // Twelve periods cover the year without a gap.
    const Recordset periods =
        conn.query("SELECT cMonth, dBeginDate, dEndDate FROM hr_tm_Period WHERE cYear = '2026' "
                   "ORDER BY dBeginDate");
    // An assertion that stops the test, since the loop below reads rows 0 to 11.
    ASSERT_EQ(periods.RecordCount(), 12);
    QDate next(2026, 1, 1);
    for (int i = 0; i < 12; ++i) {
        // cMonth is text without a leading zero. The query sorts by begin date because text order
        // would put "10" before "2".
        EXPECT_EQ(periods.at(i, "cMonth").toString(), QString::number(i + 1));
        EXPECT_EQ(dateFromDb(periods.at(i, "dBeginDate")), next);
        // An end of 2026-01-31 demands 2026-02-01 as the next beginning, so a gap and an overlap
        // both fail in the following pass.
        next = dateFromDb(periods.at(i, "dEndDate")).addDays(1);
    }
    // The last period has no successor to compare with, so its end is checked here: it must be
    // 2026-12-31.
    EXPECT_EQ(next, QDate(2027, 1, 1));

    // The rest days are exactly the weekends of the year.
    const Recordset rest =
        conn.query("SELECT dRestDate FROM hr_tm_RestDay WHERE cCode = '00' ORDER BY dRestDate");
    // Qt numbers the days from Monday = 1 to Sunday = 7, so the comparison catches 6 and 7. For
    // 2026 this gives 52 Saturdays and 52 Sundays, 104 in all.
    int weekends = 0;
    for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1))
        weekends += d.dayOfWeek() >= Qt::Saturday ? 1 : 0;
    // The count catches a missing or surplus day, the loop below a working day standing in for a
    // weekend.
    ASSERT_EQ(rest.RecordCount(), weekends);
    for (int i = 0; i < rest.RecordCount(); ++i)
        EXPECT_GE(dateFromDb(rest.at(i, 0)).dayOfWeek(), Qt::Saturday);

    // The module is enabled and the operators hold what they were given.
    EXPECT_EQ(count(conn,
                    "SELECT count(*) FROM qvsystem.ua_account_sub WHERE cacc_id = '999' AND csub_id = 'HM' "
                    "AND iYear = 9999 AND dsuboridate IS NOT NULL"),
              1);
    EXPECT_EQ(conn.scalar("SELECT cUser_Name FROM qvsystem.UA_User WHERE cUser_Id = 'demo' AND bAdmin = 1")
                  .toString(),
              QStringLiteral("演示操作员"));
    RightsService rights(cs);
    EXPECT_TRUE(rights.isGranted("999", "kq01", "TM020403"));
    EXPECT_TRUE(rights.isGranted("999", "cx01", "TM0303"));
    // The two refusals differ from the granted kq01 case in one argument each: first the operator,
    // then the account.
    EXPECT_FALSE(rights.isGranted("999", "cx01", "TM020403"));
    EXPECT_FALSE(rights.isGranted("998", "kq01", "TM020403"));
}

TEST(DemoAccount, SameOptionsGiveTheSameRows) {
    QTemporaryDir a, b, c;
    DemoOptions opt;
    opt.persons = 300;
    const QString csA = createDemoAccount(a.path(), opt, nullptr);
    const QString csB = createDemoAccount(b.path(), opt, nullptr);
    // The seed is all that changes, so any difference between the first and third company comes
    // from it.
    opt.seed += 1;
    const QString csC = createDemoAccount(c.path(), opt, nullptr);
    ASSERT_FALSE(csA.isEmpty());
    ASSERT_FALSE(csB.isEmpty());
    ASSERT_FALSE(csC.isEmpty());
    Connection ca, cb, cc;
    ASSERT_TRUE(ca.open(csA));
    ASSERT_TRUE(cb.open(csB));
    ASSERT_TRUE(cc.open(csC));
    for (const QString& sql :
         {kPersonsSql, QStringLiteral("SELECT * FROM Department ORDER BY cDepCode"),
          QStringLiteral("SELECT * FROM hr_tm_RestDay ORDER BY cCode, dRestDate"),
          QStringLiteral("SELECT * FROM qvsystem.ua_holdauth ORDER BY cUser_Id, cAuth_Id")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(dump(ca, sql), dump(cb, sql));
    }
    EXPECT_NE(dump(ca, kPersonsSql), dump(cc, kPersonsSql));
}

TEST(DemoAccount, ScalesTheNumberOfPersons) {
    QTemporaryDir tmp;
    DemoOptions opt;
    opt.persons = 5000;
    opt.year = 2028;
    QString error;
    const QString cs = createDemoAccount(tmp.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();
    Connection conn;
    ASSERT_TRUE(conn.open(cs));
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_hi_person"), 5000);
    // count(DISTINCT) skips NULL, so both sides agree only if no card number occurs twice. Cards
    // A, B, B and NULL would give 2 against 3.
    EXPECT_EQ(count(conn, "SELECT count(DISTINCT vCardNo) FROM hr_hi_person"),
              count(conn, "SELECT count(*) FROM hr_hi_person WHERE vCardNo IS NOT NULL"));
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_tm_Period WHERE cYear = '2028'"), 12);
    // Leap year.
    EXPECT_EQ(dateFromDb(conn.scalar("SELECT dEndDate FROM hr_tm_Period WHERE cMonth = '2'")),
              QDate(2028, 2, 29));
}

// The fill keeps system rows that are already there and refuses a second company.
TEST(DemoAccount, FillsAnEnabledAccountOnce) {
    korva::test::TestDatabase db;
    ASSERT_TRUE(db.create()) << db.error().toStdString();
    ASSERT_TRUE(db.enableAccount(QStringLiteral("999"))) << db.error().toStdString();
    Connection conn;
    ASSERT_TRUE(conn.open(db.connectionString()));
    DemoOptions opt;
    QString error;
    ASSERT_TRUE(fillDemoAccount(conn, opt, &error)) << error.toStdString();
    EXPECT_EQ(count(conn, "SELECT count(*) FROM qvsystem.UA_User WHERE cUser_Id = 'demo'"), 1);
    // The query has no account filter, so a second HM row under any account would also fail.
    EXPECT_EQ(count(conn, "SELECT count(*) FROM qvsystem.ua_account_sub WHERE csub_id = 'HM'"), 1);
    EXPECT_EQ(count(conn, "SELECT count(*) FROM hr_hi_person"), 40);

    const QStringList before = dump(conn, kPersonsSql);
    EXPECT_FALSE(fillDemoAccount(conn, opt, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dump(conn, kPersonsSql), before);
    // A refusal must not leave a transaction open on the caller's connection, or later work there
    // would land inside it.
    EXPECT_EQ(conn.transactionDepth(), 0);
}

TEST(DemoAccount, BadOptionsAreRefusedBeforeAnyFileIsMade) {
    // The options are listed as account, persons, seed and year. Each case spoils one of them and
    // keeps the rest usable, so the refusal can be traced to that value.
    struct Case {
        const char* name;
        DemoOptions opt;
    } cases[] = {
        {"negative persons", {QStringLiteral("999"), -1, 1, 2026}},
        {"too many persons", {QStringLiteral("999"), 1000000, 1, 2026}},
        {"empty account", {QString(), 40, 1, 2026}},
        {"long account", {QStringLiteral("1234"), 40, 1, 2026}},
        {"year", {QStringLiteral("999"), 40, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, so a file left by one case cannot be blamed on the next.
        QTemporaryDir tmp;
        QString error;
        EXPECT_TRUE(createDemoAccount(tmp.path(), c.opt, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    }
}

} // namespace
