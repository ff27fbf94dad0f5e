/*
 * Computes vacation quotas by formula in a temporary work table and reads the totals back. SetUp()
 * gives two persons three quota rows apiece, type() adds a vacation type with its stored formula,
 * and total() fetches one result. Each total starts at 1, so a row that was left alone can be told
 * from a computed one.
 */
#include "host/BusinessOverlap.h"
#include "platform/services/FormulaEngine.h"
#include "support/KorvaFixture.h"

using namespace korva::platform;
using korva::host::ComputeVacRates;
using korva::test::KorvaFixture;

// A quota work table with rows of three types for two persons.
class VacRatesTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        m_table = db().uniqueTempName("vacrate_");
        db().exec(db().dialect().createTempTable(
            m_table, "cPsn_num varchar(20), cYear varchar(4), cVacType varchar(2), nTotal numeric(10,4), "
                     "dBeginDate date, dEndDate date"));
        // The entry dates lie on either side of the five-year mark that the first formula tests.
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, dEnterUnitDate) VALUES "
                  "('001', 'A', '2016-07-01'), ('002', 'B', '2025-01-01')");
        for (const char* psn : {"001", "002"})
            for (const char* type : {"01", "02", "03"})
                db().exec(QStringLiteral("INSERT INTO %1 (cPsn_num, cYear, cVacType, nTotal, dBeginDate, dEndDate) "
                                         "VALUES (?, '2026', ?, 1, '2026-01-01', '2026-12-31')")
                              .arg(m_table),
                          {psn, type});
    }
    void type(const char* code, const char* name, bool used, const QString& text) {
        QString sid;
        if (!text.isEmpty()) {
            // saveText() receives an empty id and fills it in, and the type row then refers to the
            // formula by that id. The ASSERT leaves only this helper when it fails, not the
            // calling test.
            ASSERT_TRUE(formula::saveText(db(), sid, formula::kQuotaContext, "hr_tm_vacrate.ntotal", text));
        }
        db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bFormulaUsed, cFormulaID) VALUES (?, ?, ?, ?)",
                  {code, QString::fromUtf8(name), used ? 1 : 0, sid});
    }
    double total(const char* psn, const char* type) {
        return db().scalar(QStringLiteral("SELECT nTotal FROM %1 WHERE cPsn_num = ? AND cVacType = ?").arg(m_table),
                           {psn, type})
            .toDouble();
    }
    QString m_table;
};

TEST_F(VacRatesTest, NoTypeWithAFormulaChangesNothing) {
    // A formula giving 5 is stored but not switched on, so the flag decides and the total stays 1.
    type("01", "年假", false, "5");
    EXPECT_TRUE(ComputeVacRates(m_table));
    EXPECT_DOUBLE_EQ(total("001", "01"), 1);
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(VacRatesTest, EachTypeComputesItsOwnRows) {
    // Service years from the person's entry date to the quota's begin: 9 and 1.
    type("01", "年假", true, "IF(YEARS([进入本单位日期], [额度开始日期]) >= 5, 10, 5)");
    type("02", "婚假", true, "{hr_hi_person.dEnterUnitDate} + 1"); // a date is no number
    // Person 001 has 10 full years from 2016-07-01 to 2026-12-31, giving 15. Person 002 is one day
    // short of two years, so 1 full year gives 1.5.
    type("03", "探亲假", true, "YEARS({hr_hi_person.dEnterUnitDate}, {dEndDate}) * 1.5");
    // One formula that cannot be used does not make the whole run fail.
    EXPECT_TRUE(ComputeVacRates(m_table));
    EXPECT_DOUBLE_EQ(total("001", "01"), 10);
    EXPECT_DOUBLE_EQ(total("002", "01"), 5);
    EXPECT_DOUBLE_EQ(total("001", "03"), 15);
    EXPECT_DOUBLE_EQ(total("002", "03"), 1.5);
    // The formula that does not translate is reported by name and skipped.
    EXPECT_DOUBLE_EQ(total("001", "02"), 1);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_TRUE(m_msg.lastPrompt().contains("婚假")) << m_msg.lastPrompt().toStdString();
    // The real quota table is never written.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_VacRate").toInt(), 0);
}

TEST_F(VacRatesTest, RefusesAWorkTableThatIsNoPlainName) {
    type("01", "年假", true, "5");
    // A table name cannot be bound as a parameter and becomes part of the SQL text, so anything
    // but a plain name is refused. The unchanged total shows that nothing was computed first.
    EXPECT_FALSE(ComputeVacRates(m_table + "; drop table hr_tm_VacType"));
    EXPECT_DOUBLE_EQ(total("001", "01"), 1);
}
