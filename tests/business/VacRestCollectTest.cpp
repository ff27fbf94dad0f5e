/*
 * Checks the procedure that turns a table of asked person and vacation type pairs into one row per
 * quota year with the time used. Each test fills such a table with useTable, runs the procedure on
 * it and reads the answer back with useRows as "person|year|type|amount". The procedure replaces
 * the pairs by its answer in the same table, so a run that is to start from the pairs needs a new
 * or refilled table. The tests also vary the chunk size, which must not change the answer, and the
 * form of the arguments.
 */
#include "procedures/VacRestCollect.h"
#include "BusinessFixture.h"
#include "procedures/Procedures.h"
#include "support/ChunkCheck.h"

using korva::procedures::callProcedure;
using korva::procedures::hr_sp_tm_VacRestCollect;
using korva::test::BusinessFixture;

using VacRestCollectTest = BusinessFixture;

TEST_F(VacRestCollectTest, LeavesOneRowPerQuotaYearWithTheUsedTime) {
    // One run of the procedure: the pairs asked, whether P2's May record is left out, and the rows
    // expected in the form useRows gives. An empty list means that the asked pairs must vanish
    // from the table.
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> pairs;
        bool leaveOutMay; // P2's vacation of 2009-05-05 is the edited record
        QStringList rows;
    };
    const Case cases[] = {
        // 2008: nRested 2 carried in plus June 2008; February 2009 lies in both validities and
        // counts in the later-beginning 2009 quota.
        {"two years give two rows, nRested carried in",
         {{"P1", "01"}},
         false,
         {"P1|2008|01|3", "P1|2009|01|2.5"}},
        {"no use gives 0", {{"P1", "02"}}, false, {"P1|2009|02|0"}},
        {"no quota gives no row", {{"P3", "01"}, {"P1", "03"}}, false, {}},
        // The quota's last day counts (1), the day after counts nowhere (2).
        {"last day counted, the day after not", {{"P2", "01"}}, false, {"P2|2009|01|4.5"}},
        {"the edited record is left out", {{"P2", "01"}}, true, {"P2|2009|01|1.5"}},
        {"blank person gives no row", {{"  ", "01"}, {"", "01"}}, false, {}},
        {"pairs asked twice; a code with blanks is another person",
         {{"P2", "01"}, {"P2", "01"}, {"P2 ", "01"}, {" P1", "02"}},
         false,
         {"P2|2009|01|4.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString t = useTable(c.pairs);
        QString error;
        // An empty record id leaves no vacation out. With the id of the May record P2's sum falls
        // from 4.5 to 1.5, so that record counts for 3. The table name is given with its tempdb
        // prefix here and without it in other tests.
        ASSERT_TRUE(hr_sp_tm_VacRestCollect(db(), "tempdb.." + t,
                                            c.leaveOutMay ? QString::number(m_p2May) : "", &error))
            << error.toStdString();
        EXPECT_EQ(useRows(t), c.rows);
    }
}

TEST_F(VacRestCollectTest, ChunksOfPersonsGiveTheWholeAnswer) {
    // P4 and P5 like P1 and P2 with other amounts, so a row out of place shows; P3 has no quota.
    addQuota("P4", "2008", "01", "2008-04-01", "2009-03-31", 10, 1);
    // The last amount is the time carried in, to which the vacations are added. P4 gets 1 + 0.5 =
    // 1.5 for 2008 and 0.25 + 3 = 3.25 for 2009, because February 2009 falls to the later quota.
    addQuota("P4", "2009", "01", "2009-01-01", "2009-12-31", 15, 0.25);
    addQuota("P5", "2009", "02", "2009-01-01", "2009-06-30", 8, 0.75);
    addVac("P4", "01", "2009-02-10 09:00:00", "2009-02-12 17:00:00", 3);
    addVac("P4", "01", "2008-07-01 09:00:00", "2008-07-01 12:00:00", 0.5);
    // Begins in the evening of the quota's last day and ends the day after; it still counts in
    // full, giving P5 0.75 + 1 = 1.75.
    addVac("P5", "02", "2009-06-30 18:00:00", "2009-07-01 17:00:00", 1);
    // Deliberately out of order, with P4's pair twice, a blank person and pairs that have no
    // quota, so the split into chunks cannot lean on tidy input.
    const std::vector<std::pair<QString, QString>> pairs{
        {"P5", "02"}, {"P1", "01"}, {"P2", "01"}, {"P3", "01"}, {"P4", "01"},
        {"P1", "02"}, {"P4", "01"}, {"", "01"},   {"P4", "02"}, {"P5", "01"}};
    const QString t = useTable(pairs);
    korva::procedures::VacRestStats stats;
    korva::test::ChunkedRun run;
    // The progress callback is not used. A run must succeed and also leave the error text empty.
    run.run = [&](int chunk, const std::function<void(double)>&) {
        QString error;
        const bool ok = hr_sp_tm_VacRestCollect(db(), t, QString::number(m_p2May), &error, &stats, chunk);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return ok;
    };
    run.snapshot = [&] { return useRows(t); };
    // A run leaves seven answer rows where ten pairs were asked. The table is emptied and the
    // original pairs are put back, duplicate and blank person included, so that the next run
    // starts from the same question.
    run.undo = [&] {
        db().exec(QStringLiteral("DELETE FROM %1").arg(t));
        for (const auto& [psn, type] : pairs)
            db().exec(QStringLiteral("INSERT INTO %1 (cPsn_num, cVacType) VALUES (?, ?)").arg(t), {psn, type});
    };
    korva::test::ExpectChunksGiveTheWhole(run, 2, 0);
    // Five different persons are asked for, the blank one aside, so two to a chunk make three
    // chunks. P3 takes a place although no row comes out for that person.
    EXPECT_EQ(stats.chunks, 3) << "P1 P2 | P3 P4 | P5";
    EXPECT_EQ(useRows(t), (QStringList{"P1|2008|01|3", "P1|2009|01|2.5", "P1|2009|02|0", "P2|2009|01|1.5",
                                       "P4|2008|01|1.5", "P4|2009|01|3.25", "P5|2009|02|1.75"}));
}

TEST_F(VacRestCollectTest, AFewPersonsOfALargerCompanyGiveTheSameAnswer) {
    // 26 persons between P1 and P2 (one with a quota of its own), none asked: the persons asked
    // are a small share of their range, read by their codes rather than the range.
    for (char c = 'a'; c <= 'z'; ++c)
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, rCheckInFlag, bTakeTm) VALUES (?, 1, 1)",
                  {QStringLiteral("P1") + QLatin1Char(c)});
    // P1m has time carried in and a vacation, so reading the range without checking the person
    // would add a row or change an amount.
    addQuota("P1m", "2009", "01", "2009-01-01", "2009-12-31", 9, 1);
    addVac("P1m", "01", "2009-03-02 09:00:00", "2009-03-02 17:00:00", 1);
    const std::vector<std::pair<QString, QString>> pairs{{"P1", "01"}, {"P2", "01"}, {"P2", "02"}};
    const QStringList answer{"P1|2008|01|3", "P1|2009|01|2.5", "P2|2009|01|1.5"};
    // One person to a chunk, then a size so large that everybody fits into one. Each round takes a
    // new table because the run before has overwritten its own.
    for (int chunk : {1, 1 << 30}) {
        SCOPED_TRACE(chunk);
        const QString t = useTable(pairs);
        QString error;
        ASSERT_TRUE(hr_sp_tm_VacRestCollect(db(), t, QString::number(m_p2May), &error, nullptr, chunk))
            << error.toStdString();
        EXPECT_EQ(useRows(t), answer);
    }
}

TEST_F(VacRestCollectTest, PersonCodesAreKeysAsStored) {
    // Codes a trim or a quote would merge or lose, each with its own quota and use.
    const QStringList codes{"001", " 001", "001 ", "0 01", "a'b", "中文"};
    QStringList answer;
    std::vector<std::pair<QString, QString>> pairs;
    for (int i = 0; i < codes.size(); ++i) {
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, rCheckInFlag, bTakeTm) VALUES (?, 1, 1)", {codes[i]});
        // Both amounts grow with i, so each code has a sum of its own: " 001" at i = 1 gets 1 +
        // 0.5 = 1.5, and "0 01" at i = 3 gets 3 + 1 = 4. Merged or swapped codes would therefore
        // show in the numbers.
        addQuota(codes[i], "2009", "01", "2009-01-01", "2009-12-31", 10, i);
        addVac(codes[i], "01", "2009-03-02 09:00:00", "2009-03-02 17:00:00", 0.25 * (i + 1));
        pairs.push_back({codes[i], "01"});
        answer << QStringLiteral("%1|2009|01|%2").arg(codes[i]).arg(i + 0.25 * (i + 1));
    }
    // The rows are compared in order, and the codes above are not listed in sorted order.
    answer.sort();
    for (int chunk : {1, 1 << 30}) {
        SCOPED_TRACE(chunk);
        const QString t = useTable(pairs);
        QString error;
        ASSERT_TRUE(hr_sp_tm_VacRestCollect(db(), t, QString(), &error, nullptr, chunk))
            << error.toStdString();
        EXPECT_EQ(useRows(t), answer);
    }
}

TEST_F(VacRestCollectTest, CalledByNameWithItsArguments) {
    const QString t = useTable({{"P2", "01"}});
    QString error;
    // Calling by name accepts another letter case, and the table argument may have blanks around
    // it and the tempdb prefix.
    ASSERT_TRUE(callProcedure(db(), "HR_SP_TM_VACRESTCOLLECT",
                              {" tempdb.." + t + " ", QString::number(m_p2May)}, &error))
        << error.toStdString();
    EXPECT_EQ(useRows(t), QStringList{"P2|2009|01|1.5"});
    // A second call over its own answer gives the same rows (years filled in are no new pairs).
    ASSERT_TRUE(callProcedure(db(), "hr_sp_tm_VacRestCollect", {t}, &error)) << error.toStdString();
    // This time no record id is passed, so the May vacation counts again. The amount is worked out
    // anew, 4.5, and not added to the 1.5 already in the table.
    EXPECT_EQ(useRows(t), QStringList{"P2|2009|01|4.5"});
}

TEST_F(VacRestCollectTest, RefusesBadArgumentsAndWritesNothing) {
    const QString t = useTable({{"P1", "01"}});
    // A second session on the same database. It has to stay open during the loop, since its
    // temporary table would disappear with it and the case would then test an unknown name.
    korva::platform::Connection other;
    ASSERT_TRUE(other.open(db().connectionString()));
    const QString othersTable = "korva_others_use";
    other.exec(other.dialect().createTempTable(othersTable, "cPsn_num varchar(20), cYear varchar(4), "
                                                            "cVacType varchar(2), nRestNow numeric(10, 4)"));
    // This table belongs to the right session but lacks cYear and nRestNow, which the answer has
    // to be written to.
    const QString noUseColumn = db().uniqueTempName();
    db().exec(db().dialect().createTempTable(noUseColumn, "cPsn_num varchar(20), cVacType varchar(2)"));
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_num, cVacType) VALUES ('P1', '01')").arg(noUseColumn));

    struct Case {
        const char* name;
        QString table, id;
    };
    const Case cases[] = {
        {"unknown table", "tempdb..HR_TM_NOSUCH", ""}, {"another session's table", othersTable, ""},
        {"an account table", "hr_tm_Vac", ""},         {"no identifier", t + "; DROP TABLE hr_tm_Vac", ""},
        {"record id no whole number", t, "12a"},       {"table without the use columns", noUseColumn, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(hr_sp_tm_VacRestCollect(db(), c.table, c.id, &error));
        EXPECT_FALSE(error.isEmpty());
        // A refusal must not leave a transaction open, or the next case would run inside it.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    // The pair is still as it was asked, with no year and a NULL amount. The counts after it show
    // that the other two tables kept their rows as well.
    EXPECT_EQ(useRows(t), QStringList{"P1||01|NULL"});
    EXPECT_EQ(count(noUseColumn), 1);
    EXPECT_EQ(count("hr_tm_Vac"), 6);
    QString error;
    // An unknown procedure name and a missing table argument are also reported by returning false.
    EXPECT_FALSE(callProcedure(db(), "hr_sp_tm_NoSuch", {t}, &error));
    EXPECT_FALSE(callProcedure(db(), "hr_sp_tm_VacRestCollect", QStringList{}, &error));
}
