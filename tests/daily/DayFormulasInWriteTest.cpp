#include "daily/DayComputationRun.h"
#include "host/CommonChecks.h"
#include "monthly/basFormula.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeFixture.h"

using namespace korva;
using korva::platform::bindDate;
using korva::test::ComputeFixture;
using korva::test::kDay;
namespace formula = korva::platform::formula;

namespace {

// Persons A (on time), B (late, leaves early), C (one swipe) and N (no attendance, its day rows
// reached only through the formulas) over three days from kDay and a day of the sealed February;
// two user items, nU1 holding a value of its own per row.
class DayFormulasInWriteTest : public ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* column : {"nU1", "nU2"}) {
            db().exec(QStringLiteral("ALTER TABLE hr_tm_DayResult ADD COLUMN %1 numeric(9,2)").arg(column));
            db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, "
                      "iitemdec, bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', ?, ?, 4, 9, "
                      "2, 1, 0, 0, 90)",
                      {QString::fromLatin1(column), QString::fromLatin1(column)});
        }
        const struct {
            const char* person;
            const char* in;
            const char* out;
        } days[] = {{"A", "07:58", "17:01"}, {"B", "08:20", "16:10"}, {"C", "07:50", ""}};
        for (const auto& p : days) {
            addPerson(p.person);
            addDay(p.person, QDate(2026, 2, 28), "01");
            for (int d = 0; d < 3; ++d) {
                const QString day = kDay.addDays(d).toString("yyyy-MM-dd ");
                addDay(p.person, kDay.addDays(d), "01");
                addSwipe(p.person, day + p.in + ":00");
                if (*p.out)
                    addSwipe(p.person, day + p.out + ":00");
            }
        }
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm) VALUES ('N', 'N', 0, 1)");
        for (int d = 0; d < 3; ++d)
            addDay("N", kDay.addDays(d), "01");
        db().exec("UPDATE hr_tm_DayResult SET nU1 = CASE cPsn_Num WHEN 'A' THEN 1 WHEN 'B' THEN 2.5 ELSE 4 END, "
                  "nLeavetime = 1.5");
        m_table = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('A'), ('B'), ('C'), ('N')").arg(m_table));
    }
    void define(const std::vector<std::pair<const char*, const char*>>& formulas) {
        db().exec("DELETE FROM hr_tm_Formulas");
        int order = 0;
        for (const auto& [field, text] : formulas) {
            QString sid, code;
            ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext,
                                          QStringLiteral("hr_tm_dayresult.") + field, text));
            ASSERT_TRUE(monthly::AddFormula(
                {monthly::kDayTableCode, field, QString::fromLatin1(field), ++order, true, sid}, code));
        }
    }
    daily::DayRunRequest request() const {
        daily::DayRunRequest r;
        r.personTable = m_table;
        r.from = QDate(2026, 2, 28);
        r.to = kDay.addDays(2);
        return r;
    }
    QString m_table;
};

} // namespace

// The formulas written with the day rows give the rows the day computation and then each formula
// on its own give: values the write gives read as written, a formula having the last word on a
// column the computation writes, an item read before a formula writes it, the clamp,
// persons the computation does not reach, the sealed day left alone. Each set starts from the rows
// the one before left. A rerun of formulas that read no item they write gives the same rows.
TEST_F(DayFormulasInWriteTest, GiveTheRowsOfTheFormulasRunAfterTheWrite) {
    struct Set {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formulas;
        bool rerunSame; // no formula reads an item the set writes
    };
    const Set sets[] = {
        {"items from the written values",
         {{"nU1", "{nWorkHours} * 2 - {iLAbsentTimes} + {nU1}"}, {"nU2", "{nU1} + {nlabsentminute} / 7"}},
         false},
        {"a computed column rewritten, then read",
         {{"nWorkHours", "{nWorkHours} / 3"}, {"nU2", "{nWorkHours} * 3 + {nLeavetime}"}},
         true},
        {"clamped and read on", {{"nU1", "{nWorkHours} - 7.5"}, {"nU2", "{nU1} + 1"}}, true},
        {"read before it is rewritten", {{"nU2", "{nU1}"}, {"nU1", "{iOneCheckTimes} + 4"}}, false},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        define(set.formulas);
        QStringList after;
        {
            // The day computation, then the formulas on their own; undone again.
            platform::TransactionGuard undone(db());
            procedures::ComputeScope scope = procedures::ComputeScope::of(request().from, request().to, {});
            scope.personTable = m_table;
            QString error;
            ASSERT_TRUE(procedures::hr_sp_tm_DayCompute(db(), scope, &error)) << error.toStdString();
            daily::DayRunStep step;
            ASSERT_TRUE(daily::ApplyDayFormulas(db(), m_table, request().from, request().to, step))
                << step.error.toStdString();
            after = dump();
        }
        const QStringList before = dump();
        ASSERT_NE(after, before);
        const daily::DayRunResult r = daily::RunDayComputation(db(), request());
        ASSERT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.dayWork.error.toStdString()
                            << r.formulas.error.toStdString();
        EXPECT_EQ(r.formulasApplied, int(set.formulas.size()));
        EXPECT_EQ(dump().join('\n').toStdString(), after.join('\n').toStdString());
        ASSERT_TRUE(daily::RunDayComputation(db(), request()).ok());
        if (set.rerunSame)
            EXPECT_EQ(dump().join('\n').toStdString(), after.join('\n').toStdString()) << "a rerun";
    }
}

// A formula value that does not fit its item stops the run with the overflow message and leaves
// every row as it was: past the length where the column refuses it itself, and where a wider
// column would keep it; on the rows the day computation writes, or only on those of the person
// it does not reach (N).
TEST_F(DayFormulasInWriteTest, ValuesPastTheirItemStopTheRun) {
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nWide numeric(14,2)");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
              "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'nWide', 'nWide', 4, 9, 2, 1, "
              "0, 0, 91)");
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formulas;
        const char* over; // the persons whose nU1 makes the values too large
    } cases[] = {
        {"the column refuses it", {{"nU2", "{nU1} * 10000000"}}, "A', 'B', 'C"},
        {"a wider column", {{"nWide", "{nU1} * 10000000"}}, "A', 'B', 'C"},
        {"a wider column, read on", {{"nWide", "{nU1} * 10000000"}, {"nU2", "{nWide} / 100000000"}}, "B"},
        {"a wider column, the person not reached", {{"nWide", "{nU1} * 10000000"}}, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        define(c.formulas);
        db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET nU1 = CASE WHEN cPsn_Num IN ('%1') THEN 4 ELSE 0 END")
                      .arg(QString::fromLatin1(c.over)));
        const QStringList before = dump();
        const daily::DayRunResult r = daily::RunDayComputation(db(), request());
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.messages().join(" | ").toStdString(), formula::overflowMessage().toStdString());
        EXPECT_EQ(dump().join('\n').toStdString(), before.join('\n').toStdString());
    }
}

// A formula value the write gives as NULL does not fit either, even on a row that held NULL
// already: the PostgreSQL write refuses it; elsewhere the write says it left the check to the run.
TEST_F(DayFormulasInWriteTest, ANullValueOfTheWriteIsCaught) {
    define({{"nU1", "{nU1} + 1"}});
    formula::ApplyRequest req;
    req.context = QString::fromLatin1(formula::kDayContext);
    req.writeTable = QStringLiteral("hr_tm_dayresult");
    req.formulas = monthly::ActiveFormulas(db(), QStringLiteral("hr_tm_DayResult"));
    const formula::Fused fused = formula::fuse(db(), req);
    ASSERT_EQ(fused.count, 1);
    procedures::ComputeScope scope = procedures::ComputeScope::of(request().from, request().to, {});
    scope.personTable = m_table;
    QString error;
    ASSERT_TRUE(procedures::hr_sp_tm_DayCompute(db(), scope, &error)) << error.toStdString();
    // Nothing else of the rows changes now.
    db().exec("UPDATE hr_tm_DayResult SET nU1 = NULL");
    const QStringList before = dump();
    scope.fusedTargets = fused.targets;
    scope.fusedValues = {QStringLiteral("CAST(NULL AS numeric)")};
    scope.fusedChecks = fused.checks;
    procedures::ComputeStats stats;
    const bool ok = procedures::hr_sp_tm_DayCompute(db(), scope, &error, &stats);
    if (db().isPostgres()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(dump().join('\n').toStdString(), before.join('\n').toStdString());
    } else {
        EXPECT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(stats.fusedUnchecked);
    }
}
