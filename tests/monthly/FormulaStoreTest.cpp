/*
 * Checks how formulas and field correspondences are stored, and what the formula engine writes
 * when it applies them to day results. The store tests add, change and delete rows and read the
 * tables back, including after refusals, which must write nothing. The apply tests define formulas
 * with their texts, run them over the rows in scope and compare the columns. Several run the same
 * formulas one at a time first and take the outcome as the measure for the batched or fused run,
 * so the rows must be reset between the two passes.
 */
#include "monthly/basFormula.h"
#include "platform/data/DateBinding.h"
#include "platform/services/FormulaEngine.h"
#include "support/KorvaFixture.h"

using namespace korva::platform;
using namespace korva::monthly;
using korva::test::KorvaFixture;

namespace {
// The prompts are compared in full, so these must match the store's wording to the character.
const QString kFieldGone = QStringLiteral("该字段已经被删除或者被更名，请重试！");
const QString kSaveFailed = QStringLiteral("保存的过程中发生错误，请重试！");
const QString kDeleteFailed = QStringLiteral("删除的过程中发生错误，请重试！");
} // namespace

class FormulaStoreTest : public KorvaFixture {
protected:
    // The id is made up from the name and no text is saved under it; AddFormula stores the id
    // without needing the text to exist.
    FormulaValues values(const QString& name, int order, const QString& field = "nWorkHours",
                         const QString& table = kDayTableCode) {
        return {table, field, name, order, true, "sid-" + name};
    }
    // Uses EXPECT because an ASSERT can only stand in a function returning void. On failure the
    // store's own prompt is printed with it.
    QString add(const FormulaValues& v) {
        QString code;
        EXPECT_TRUE(AddFormula(v, code)) << m_msg.lastPrompt().toStdString();
        return code;
    }
    int count(const QString& sql, const QVariantList& p = {}) { return db().scalar(sql, p).toInt(); }
};

// A new code is the highest stored one plus one, padded to ten digits: 0000000009 is followed by
// 0000000010. Once 0000000010 is deleted the highest is 9 again, so the number is given out a
// second time. A code therefore identifies a formula only as long as its row exists.
TEST_F(FormulaStoreTest, CodesAreTenDigitsAfterTheHighest) {
    EXPECT_EQ(add(values("a", 1)), "0000000001");
    db().exec("UPDATE hr_tm_Formulas SET cCode = '0000000009'");
    EXPECT_EQ(add(values("b", 2)), "0000000010");
    ASSERT_TRUE(DeleteFormula("0000000010"));
    EXPECT_EQ(add(values("c", 3)), "0000000010");
    // Name and order stored trimmed and bound, quotes and all.
    const QString code = add({kMonthTableCode, "NWORKHOURS", "  o'Neil; --  ", 4, false, " sid "});
    const Recordset rs = db().query("SELECT cTableCode, cFieldCode, cFormulaName, iComputeOrder, bUsedFlag, "
                                    "cFormulaID FROM hr_tm_Formulas WHERE cCode = ?",
                                    {code});
    EXPECT_EQ(rs.text("cTableCode"), "hr_tm_Monthresult");
    // The field was passed as NWORKHOURS; what is stored is the dictionary's spelling, so the
    // lookup ignores case.
    EXPECT_EQ(rs.text("cFieldCode"), "nWorkHours");
    EXPECT_EQ(rs.text("cFormulaName"), "o'Neil; --");
    EXPECT_EQ(rs.integer("iComputeOrder"), 4);
    EXPECT_EQ(rs.integer("bUsedFlag"), 0);
    // Unlike the name, the formula id is kept with its spaces, as it must match the key of the
    // text exactly.
    EXPECT_EQ(rs.text("cFormulaID"), " sid ");
}

// An update may change the field, name, order and use flag, but it ignores the formula id passed
// in: "other" is dropped and sid-a stays, so the row keeps pointing at its own text.
TEST_F(FormulaStoreTest, UpdateKeepsTheIdAndRefusesWhatIsGone) {
    const QString code = add(values("a", 1));
    FormulaValues v = values("renamed", 5, "nLeavetime");
    v.formulaId = "other";
    v.used = false;
    ASSERT_TRUE(UpdateFormula(code, v));
    EXPECT_EQ(db().scalar("SELECT cFormulaID FROM hr_tm_Formulas").toString(), "sid-a");
    EXPECT_EQ(db().scalar("SELECT cFieldCode FROM hr_tm_Formulas").toString(), "nLeavetime");
    EXPECT_EQ(db().scalar("SELECT cFormulaName FROM hr_tm_Formulas").toString(), "renamed");

    // A row that is not there is a failure, not a save.
    EXPECT_FALSE(UpdateFormula("0000000099", v));
    EXPECT_EQ(m_msg.lastPrompt(), kSaveFailed);
    // A field that left the dictionary (or was deleted) writes nothing.
    m_msg.clear();
    QString none;
    EXPECT_FALSE(AddFormula(values("x", 7, "nNoSuchField"), none));
    EXPECT_EQ(m_msg.lastPrompt(), kFieldGone);
    // The entry stays in the dictionary but is marked deleted, which counts the same as missing.
    // The formula already uses this very field, and even so the update is refused.
    db().exec("UPDATE hr_sys_itemdict SET bdelflag = 1 WHERE citemcode = 'nLeavetime'");
    EXPECT_FALSE(UpdateFormula(code, values("y", 8, "nLeavetime")));
    EXPECT_EQ(m_msg.lastPrompt(), kFieldGone);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hr_tm_Formulas"), 1);
    EXPECT_EQ(db().scalar("SELECT cFormulaName FROM hr_tm_Formulas").toString(), "renamed");
    // A duplicate name breaks the unique key: refused, nothing written.
    m_msg.clear();
    // Order 9 is free, so the name alone causes the refusal.
    EXPECT_FALSE(AddFormula(values("renamed", 9), none));
    EXPECT_EQ(m_msg.lastPrompt(), kSaveFailed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hr_tm_Formulas"), 1);
}

TEST_F(FormulaStoreTest, DeletesAndCorrespondences) {
    const QString code = add(values("a", 1));
    // The text is saved under the id that add() has put into the row, so that one call can remove
    // both.
    QString sid = "sid-a";
    ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext, "hr_tm_dayresult.nWorkHours", "1"));
    ASSERT_TRUE(DeleteFormulaWithText(code, sid));
    EXPECT_EQ(count("SELECT COUNT(*) FROM hr_tm_Formulas"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hr_bd_formular"), 0);
    // The row is already gone, and a delete that removes nothing counts as a failure with its own
    // prompt.
    EXPECT_FALSE(DeleteFormula(code));
    EXPECT_EQ(m_msg.lastPrompt(), kDeleteFailed);
    // Neither an empty id nor an unknown one may raise an error.
    DeleteFormulaText("");
    DeleteFormulaText("no such id");

    ASSERT_TRUE(SaveCorrespondingField("nWorkHours", "nWorkHours1"));
    // The month field is the key: saving nWorkHours again replaces its day field and keeps the one
    // row with its code. Another month field gets the next code, and deletion goes by month field
    // too.
    ASSERT_TRUE(SaveCorrespondingField("nWorkHours", "nWorkHours"));
    const Recordset rs = db().query("SELECT cCode, cDayField FROM hr_tm_CorrespondingFields");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.text("cCode"), "0000000001");
    EXPECT_EQ(rs.text("cDayField"), "nWorkHours");
    ASSERT_TRUE(SaveCorrespondingField("nRealHours", "nWorkHours1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM hr_tm_CorrespondingFields WHERE cCode = '0000000002'"), 1);
    ASSERT_TRUE(DeleteCorrespondingField("nWorkHours"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM hr_tm_CorrespondingFields"), 1);
}

// Two day formulas, a user item and a system item, one row in scope and one outside.
class FormulaApplyTest : public FormulaStoreTest {
protected:
    // A user item needs both a real column and a dictionary entry whose bsysflag is 0; that flag
    // is what makes the engine clamp its negative results. The entry's length 8 and 2 decimals
    // match the column's numeric(8,2). Both rows start with nWorkHours1 = 8 and nLeavetime = 3,
    // and the columns left out of the insert stay NULL, which later checks rely on.
    void SetUp() override {
        FormulaStoreTest::SetUp();
        db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nUserItem numeric(8,2)");
        db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
                  "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'nUserItem', '自定义项', 4, 8, "
                  "2, 1, 0, 0, 90)");
        for (const char* psn : {"001", "002"})
            db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, nWorkHours1, nLeavetime) "
                      "VALUES (?, '2026-03-02', 8, 3)",
                      {psn});
    }
    // Stores a formula as the screens do: the text first, then the row that carries its id.
    void define(const QString& name, int order, const QString& field, const QString& text, bool used = true) {
        QString sid;
        ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext, "hr_tm_dayresult." + field, text));
        QString code;
        ASSERT_TRUE(AddFormula({kDayTableCode, field, name, order, used, sid}, code));
    }
    // Applies the stored formulas to the row of person 001 on one day. The scope parameters follow
    // the order of the question marks in the scope.
    formula::ApplyResult run() {
        formula::ApplyRequest req;
        req.context = formula::kDayContext;
        req.writeTable = "hr_tm_dayresult";
        req.scope = "cPsn_Num = ? AND dDutyDate = ?";
        req.scopeParams = {"001", bindDate(QDate(2026, 3, 2))};
        // Returns the formulas in use, sorted by compute order and not by when they were added.
        // The table code is given in capitals to show that its case does not matter.
        req.formulas = ActiveFormulas(db(), "HR_TM_DAYRESULT");
        return formula::apply(db(), req);
    }
    // The column name goes into the statement's text because an identifier cannot be bound. A NULL
    // comes back as 0, so tests that must tell the two apart ask isNull().
    double value(const char* column, const char* psn = "001") {
        return db().scalar(QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = ?").arg(column), {psn})
            .toDouble();
    }
};

TEST_F(FormulaApplyTest, ComputeOrderVisibilityAndClamp) {
    // Order 2 reads what order 1 wrote; the user item is clamped, the system item keeps its sign.
    define("second", 2, "nUserItem", "{nWorkHours} - 100");
    // With 8 and 3 in the row, the first gives 8 - 3 * 2 = 2. The second then gives 2 - 100 = -98,
    // which is clamped to 0, and the third gives 3 - 10 = -7, which is kept.
    define("first", 1, "nWorkHours", "{nWorkHours1} - {nLeavetime} * 2");
    define("system negative", 3, "nAbsentHour", "{nLeavetime} - 10");
    define("not in use", 4, "nerrandtime", "99", false);
    const formula::ApplyResult r = run();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.applied, 3);
    EXPECT_DOUBLE_EQ(value("nWorkHours"), 2);
    EXPECT_DOUBLE_EQ(value("nUserItem"), 0);
    EXPECT_DOUBLE_EQ(value("nAbsentHour"), -7);
    EXPECT_DOUBLE_EQ(value("nerrandtime"), 0);
    // The row outside the scope is untouched.
    EXPECT_TRUE(db().scalar("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = '002'").isNull());
}

// Formulas that read nothing an earlier one wrote share one UPDATE; the values must still be those
// of running them one at a time.
TEST_F(FormulaApplyTest, FormulasRunTogetherGiveTheValuesOfOneAtATime) {
    // Traced from nWorkHours1 = 8 and nLeavetime = 3: 8 - 100 is clamped to 0; nWorkHours1 becomes
    // 6; the third gives 6 + 0 - 1 = 5; the fourth 3 - 6 = -3; the fifth 5 + 0.5 = 5.5. The first
    // must still see 8 although the second rewrites that item, and the third must see both new
    // values.
    define("reads before it is rewritten", 1, "nUserItem", "{nWorkHours1} - 100");
    define("rewrites what the first read", 2, "nWorkHours1", "{nLeavetime} * 2");
    define("reads both written before", 3, "nAbsentHour", "{nWorkHours1} + {nUserItem} - 1");
    define("independent of the third", 4, "nWorkHours", "{nLeavetime} - {nWorkHours1}");
    define("writes the first's item again", 5, "nUserItem", "{nAbsentHour} + 0.5");
    const formula::ApplyResult r = run();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.applied, 5);
    EXPECT_DOUBLE_EQ(value("nWorkHours1"), 6);
    EXPECT_DOUBLE_EQ(value("nAbsentHour"), 5); // 6 + 0 (the clamped first) - 1
    EXPECT_DOUBLE_EQ(value("nWorkHours"), -3);  // a system item keeps its sign
    EXPECT_DOUBLE_EQ(value("nUserItem"), 5.5);
    EXPECT_DOUBLE_EQ(value("nWorkHours1", "002"), 8); // outside the scope
}

// However the formulas are put into statements, every set gives the values of running its formulas
// one at a time: rounding to the item's decimals and the clamp carried into what reads the item,
// an item written twice, an item rewritten after another formula read it.
TEST_F(FormulaApplyTest, EverySetGivesTheValuesOfItsFormulasRunOneAtATime) {
    struct Formula {
        const char* target;
        const char* text;
    };
    // The stored value is what the next formula reads. 3 / 9 is kept as 0.33, so three times that
    // is 0.99 and not 1; 3 - 10 is clamped to 0, so adding 1 gives 1 and not -6. In the set that
    // writes twice the values run 1, 2, 10, 10. In the last set nAbsentHour keeps the old 8 while
    // nWorkHours1 turns 1, which makes 9.
    const std::vector<std::pair<const char*, std::vector<Formula>>> sets = {
        {"rounded value read on", {{"nUserItem", "{nLeavetime} / 9"}, {"nWorkHours", "{nUserItem} * 3"}}},
        {"clamped value read on", {{"nUserItem", "{nLeavetime} - 10"}, {"nAbsentHour", "{nUserItem} + 1"}}},
        {"a chain of three",
         {{"nWorkHours", "{nWorkHours1} / 3"},
          {"nAbsentHour", "IF({nWorkHours} > 2.6, {nWorkHours} * 3, 0)"},
          {"nUserItem", "{nAbsentHour} + {nWorkHours} + {nWorkHours}"}}},
        {"written twice",
         {{"nWorkHours", "1"},
          {"nAbsentHour", "{nWorkHours} + 1"},
          {"nWorkHours", "{nAbsentHour} * 5"},
          {"nUserItem", "{nWorkHours}"}}},
        {"rewritten after it was read",
         {{"nAbsentHour", "{nWorkHours1}"}, {"nWorkHours1", "1"}, {"nWorkHours", "{nWorkHours1} + {nAbsentHour}"}}},
    };
    const char* columns[] = {"nWorkHours", "nWorkHours1", "nAbsentHour", "nUserItem", "nLeavetime"};
    // Takes the values as text and not as doubles, so a NULL, which reads as an empty string,
    // differs from a 0.
    const auto state = [&] {
        QStringList values;
        for (const char* c : columns)
            values << db().scalar(QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = '001'").arg(c))
                          .toString();
        return values;
    };
    // Puts the texts straight into the request, without rows in hr_tm_Formulas, so the same helper
    // can run one formula or a whole set.
    const auto applied = [&](const std::vector<Formula>& formulas) {
        formula::ApplyRequest req;
        req.context = formula::kDayContext;
        req.writeTable = "hr_tm_dayresult";
        req.scope = "cPsn_Num = ?";
        req.scopeParams = {"001"};
        for (const Formula& f : formulas)
            req.formulas.push_back({f.target, f.target, QString(), f.text});
        const formula::ApplyResult r = formula::apply(db(), req);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.applied, int(formulas.size()));
    };
    for (const auto& [name, formulas] : sets) {
        SCOPED_TRACE(name);
        // Restores the inputs as well as the results, because some sets overwrite nWorkHours1.
        // Without that the second pass would start from 1 and not from 8.
        const auto reset = [&] {
            db().exec("UPDATE hr_tm_DayResult SET nWorkHours = NULL, nWorkHours1 = 8, nAbsentHour = NULL, "
                      "nUserItem = NULL, nLeavetime = 3");
        };
        reset();
        for (const Formula& f : formulas)
            applied({f});
        // Taken before the reset; this is the measure for the run that gets the whole set at once.
        const QStringList oneAtATime = state();
        reset();
        applied(formulas);
        EXPECT_EQ(state(), oneAtATime);
    }
}

// The first formula would succeed by itself, but 8 * 10000 = 80000 does not fit nWorkHours. All
// formulas of a run stand or fall together, so nAbsentHour must still be NULL afterwards, and the
// result names the item that overflowed.
TEST_F(FormulaApplyTest, OverflowRollsBackTheBatch) {
    define("fine", 1, "nAbsentHour", "5");
    define("too big", 2, "nWorkHours", "{nWorkHours1} * 10000");
    const formula::ApplyResult r = run();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.overflow);
    EXPECT_TRUE(r.item.contains("nWorkHours")) << r.item.toStdString();
    EXPECT_TRUE(db().scalar("SELECT nAbsentHour FROM hr_tm_DayResult WHERE cPsn_Num = '001'").isNull());
    EXPECT_EQ(formula::overflowMessage(), "在定义公式的字段中，有数据溢出，请确认！");
}

// A whole-number item holds what its integer column holds, whatever length the dictionary gives it
// (4 is the integer's size): a formula's 10000 is written, a value past 32 bits is an overflow.
TEST_F(FormulaApplyTest, AWholeNumberItemHoldsA32BitInteger) {
    struct Case {
        const char* text;
        bool overflow;
    } cases[] = {{"10000", false}, {"2147483647", false}, {"2147483647 + 1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each pass defines a formula of the same name, and names are unique, so the earlier one
        // has to go first. The column is set to 1 to show that an overflow leaves the old value.
        db().exec("DELETE FROM hr_tm_Formulas");
        db().exec("UPDATE hr_tm_DayResult SET iAbsentTimes = 1");
        define("count", 1, "iAbsentTimes", c.text);
        const formula::ApplyResult r = run();
        EXPECT_EQ(r.overflow, c.overflow) << r.error.toStdString();
        // Compared as 64-bit numbers, so a value past the 32-bit limit could not wrap into a
        // match. The case's text is read as a number only when no overflow is expected, since
        // "2147483647 + 1" is not one.
        EXPECT_EQ(db().scalar("SELECT iAbsentTimes FROM hr_tm_DayResult WHERE cPsn_Num = '001'").toLongLong(),
                  c.overflow ? 1 : QString::fromLatin1(c.text).toLongLong());
    }
}

// The same exact decimals on both databases: no 32-bit overflow, no binary fractions, and a
// value too large for the item is an overflow that writes nothing, never a NULL.
TEST_F(FormulaApplyTest, NumbersComputeAsExactDecimals) {
    const QString huge = QStringList(11, "100000000000000000000000000000").join(" * "); // 10^319
    // In binary floating point 0.1 * 3 - 0.3 leaves about 5.6e-17, which the factor of 10^17 would
    // raise to more than 5; exact decimals give 0. The roundings add up as 2.68 - 1 + 1.0001 =
    // 2.6801. A double ends near 1.8 * 10^308, so 10^319 must cancel out before the result is
    // stored, or count as an overflow.
    struct Case {
        const char* name;
        QString text;
        double value; // nWorkHours afterwards
        bool overflow;
    } cases[] = {
        {"a whole-number intermediate beyond 32 bits", "1000000 * 1000000 / 1000000000000", 1, false},
        {"decimal fractions stay exact", "(0.1 * 3 - 0.3) * 100000000000000000", 0, false},
        {"half away from zero", "ROUND(2.675, 2) + ROUND(-0.5, 0) + ROUND(1.00005, 4)", 2.6801, false},
        {"beyond floating point, cancelled", huge + " - " + huge, 0, false},
        {"beyond floating point", huge, 7, true},
        {"beyond floating point, less beyond", huge + " - " + huge + " * 2", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_Formulas");
        // The 7 is there to be overwritten. It must survive in the overflow cases, where it is
        // also the expected value.
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 7");
        define("f", 1, "nWorkHours", c.text);
        const formula::ApplyResult r = run();
        EXPECT_EQ(r.ok, !c.overflow) << r.error.toStdString();
        EXPECT_EQ(r.overflow, c.overflow);
        EXPECT_NEAR(value("nWorkHours"), c.value, 1e-9);
        // Needed next to the check above, because value() turns a NULL into 0, and 0 is the right
        // answer in two of the cases.
        EXPECT_FALSE(db().scalar("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = '001'").isNull());
    }
}

TEST_F(FormulaApplyTest, UntranslatableFormulaIsReportedAndSkipped) {
    define("broken", 1, "nAbsentHour", "{nNoSuch} + 1");
    define("fine", 2, "nWorkHours", "{nLeavetime} + 1");
    const formula::ApplyResult r = run();
    // A formula that cannot be translated does not fail the run: it is listed in skipped with its
    // reason, and the others are still written, here 3 + 1 = 4.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.applied, 1);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].name, "broken");
    EXPECT_TRUE(r.skippedText().contains("不认识的项目“nNoSuch”"));
    EXPECT_DOUBLE_EQ(value("nWorkHours"), 4);
}

// The first formulas written inside another UPDATE of the rows (here one setting nLeavetime), the
// rest by apply: the values of that UPDATE and then every formula one at a time. Fusing stops at
// an item written a second time; a formula that does not translate is no formula of the count.
TEST_F(FormulaApplyTest, FusedFormulasGiveTheValuesOfTheWriteThenEachFormula) {
    struct Formula {
        const char* target;
        const char* text;
    };
    // With nLeavetime written as 7 and nUserItem at 12.5, the chain gives 7 - 10 + 12.5 = 9.5 and
    // then 9.5 + 7 = 16.5. In the second case the third formula writes nWorkHours again, so only
    // two are fused and apply does the rest, ending at 40. In the last the unknown item is passed
    // over, leaving one.
    const struct {
        const char* name;
        std::vector<Formula> formulas;
        int fused;
    } cases[] = {
        {"a chain over the written value",
         {{"nUserItem", "{nLeavetime} - 10 + {nUserItem}"}, {"nAbsentHour", "{nUserItem} + {nLeavetime}"}},
         2},
        {"an item written twice",
         {{"nWorkHours", "{nLeavetime}"},
          {"nAbsentHour", "{nWorkHours} + 1"},
          {"nWorkHours", "{nAbsentHour} * 5"},
          {"nUserItem", "{nWorkHours}"}},
         2},
        {"one that does not translate", {{"nAbsentHour", "{nNoSuch} + 1"}, {"nWorkHours", "{nLeavetime} + 1"}}, 1},
    };
    // Reads both persons' rows in a fixed order, so a write that strays outside the scope shows up
    // as a difference too.
    const auto state = [&] {
        return db()
            .query("SELECT nWorkHours, nWorkHours1, nAbsentHour, nUserItem, nLeavetime FROM hr_tm_DayResult "
                   "ORDER BY cPsn_Num")
            .rows();
    };
    const auto reset = [&] {
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours = NULL, nWorkHours1 = 8, nAbsentHour = NULL, "
                  "nUserItem = 12.5, nLeavetime = 3");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        formula::ApplyRequest req;
        req.context = formula::kDayContext;
        req.writeTable = "hr_tm_dayresult";
        req.scope = "cPsn_Num = ?";
        req.scopeParams = {"001"};
        for (const Formula& f : c.formulas)
            req.formulas.push_back({f.target, f.target, QString(), f.text});
        reset();
        // The measure: the surrounding write goes first by itself, then each formula in a request
        // of its own.
        db().exec("UPDATE hr_tm_DayResult SET nLeavetime = 7 WHERE cPsn_Num = '001'");
        for (const formula::FormulaRef& f : req.formulas) {
            formula::ApplyRequest one = req;
            one.formulas = {f};
            ASSERT_TRUE(formula::apply(db(), one).ok);
        }
        const auto oneAtATime = state();

        reset();
        const formula::Fused fused = formula::fuse(db(), req);
        ASSERT_EQ(fused.count, c.fused);
        QStringList sets{"nLeavetime = 7"};
        // The right side of an UPDATE reads the row as it was before, so a plain nLeavetime would
        // still be 3. The callback puts in the 7 being written by the same statement; other
        // columns are read from the table. Column names reach it in lower case, hence the
        // comparison with "nleavetime".
        for (int i = 0; i < fused.count; ++i)
            sets << fused.targets[i] + " = " + formula::resolveFused(fused.values[i], [](const QString& column) {
                        return column == "nleavetime" ? QString("7") : "hr_tm_DayResult." + column;
                    });
        db().exec("UPDATE hr_tm_DayResult SET " + sets.join(", ") + " WHERE cPsn_Num = '001'");
        // Tells apply how many formulas are already written. Without it they would run twice, and
        // the first case's nUserItem, which reads itself, would go from 9.5 to 6.5.
        req.doneFirst = fused.count;
        const formula::ApplyResult r = formula::apply(db(), req);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The count covers the fused formulas as well as those apply wrote itself, and leaves out
        // only the skipped ones.
        EXPECT_EQ(r.applied, int(c.formulas.size()) - int(r.skipped.size()));
        EXPECT_EQ(state(), oneAtATime);
    }
}
