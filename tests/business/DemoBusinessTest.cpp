/*
 * Fills a fresh account with 120 demo persons and a March schedule, adds swipes, and then tests
 * whether the data hold together. The swipes are added after the account is filled, as they have
 * to keep clear of the vacations stored there. Plain counts check the tables first; the balances
 * are then read through the business rules and compared with sums taken straight from the tables.
 */
#include "business/BusinessRules.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "support/TestDatabase.h"
#include <gtest/gtest.h>

using namespace korva::platform;

// The demo company's March: quotas for everyone attending, vacation and overtime taken as rest
// within them, and no swipes on a vacation day.
TEST(DemoBusiness, QuotasAndBalancesAUserFinds) {
    korva::test::TestDatabase db;
    ASSERT_TRUE(db.create()) << db.error().toStdString();
    ASSERT_TRUE(db.enableAccount(QStringLiteral("999"))) << db.error().toStdString();
    Connection conn;
    ASSERT_TRUE(conn.open(db.connectionString()));
    DemoOptions opt;
    opt.persons = 120;
    opt.scheduleMonth = 3;
    QString error;
    ASSERT_TRUE(fillDemoAccount(conn, opt, &error)) << error.toStdString();
    ASSERT_TRUE(addDemoSwipes(conn, opt, 3, &error)) << error.toStdString();
    auto count = [&](const char* sql) { return conn.scalar(QString::fromUtf8(sql)).toInt(); };

    EXPECT_EQ(
        count("SELECT count(*) FROM hr_hi_person p WHERE p.rCheckInFlag = 1 AND p.bTakeTm = 1 AND NOT EXISTS "
              "(SELECT 1 FROM hr_tm_VacRate q WHERE q.cPsn_Num = p.cPsn_Num AND q.cYear = '2026')"),
        0);
    EXPECT_GT(count("SELECT count(*) FROM hr_tm_VacRate WHERE cYear = '2025' AND nRested > 0"), 0);
    EXPECT_GT(count("SELECT count(*) FROM hr_tm_OverTimeBalance"), 0);
    EXPECT_GT(count("SELECT count(*) FROM hr_tm_Vac"), 0);
    EXPECT_GT(count("SELECT count(*) FROM hr_tm_OverTimeToRest"), 0);
    // The record number must repeat the row's own key. Null is asked for separately, because in
    // SQL a comparison with null is not true and would hide such rows.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Vac WHERE iRecordID IS NULL OR iRecordID <> pk_hr_tm_Vac"),
              0);
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Vac v JOIN hr_tm_OriCardData o ON o.cPsn_Num = v.cPsn_Num AND "
              "o.dDateTime >= v.dBeginDate AND o.dDateTime <= v.dEndDate"),
        0);

    QStringList persons;
    const Recordset attending = conn.query("SELECT cPsn_Num FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1");
    for (const auto& row : attending.rows())
        persons << row.value(0).toString();
    // Rest is taken only out of the hours brought in.
    const auto balances = korva::business::overtimeBalances(conn, persons);
    for (auto it = balances.begin(); it != balances.end(); ++it)
        EXPECT_GE(it.value(), 0.0) << it.key().toStdString();
    // After March every vacation counts in the year's quota, which none overdraws.
    const auto left = korva::business::remainingVacation(conn, persons, "01", {{2026, 4, 1}, {9, 0}});
    // On 1 April all March vacations have been taken off. The persons' remainders add up to quotas
    // minus days taken only if no vacation was missed and no remainder was cut off.
    double remaining = 0;
    for (double v : left)
        remaining += v;
    const double quotas =
        conn.scalar("SELECT SUM(nTotal) FROM hr_tm_VacRate WHERE cYear = '2026'").toDouble();
    const double taken = conn.scalar("SELECT SUM(nVacDays) FROM hr_tm_Vac").toDouble();
    // With no vacation at all the equality below would prove nothing.
    EXPECT_GT(taken, 0.0);
    EXPECT_DOUBLE_EQ(remaining, quotas - taken);
}
