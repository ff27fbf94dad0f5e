/*
 * Takes formulas from typed text to stored number: parsing and its refusals, the SQL statement,
 * the conversion between codes in braces and captions in brackets, the designer dialog, and the
 * evaluator of postfix programs. The database tests share a fixture that prepares the item
 * dictionary and one day row, then loads the catalog that parsing, translation and conversion
 * read. Values are checked by running the translated statement and reading the target column back,
 * so expected numbers include that column's rounding. The evaluator tests at the end need no
 * fixture and compare results without tolerance.
 */
#include "platform/controls/FormulaDesigner.h"
#include "platform/data/DbError.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/MessageBox.h"
#include "platform/services/FormulaEvaluator.h"
#include "platform/services/FormulaLanguage.h"
#include "support/KorvaFixture.h"
#include <QtWidgets>
#include <climits>

using namespace korva::platform;
using namespace korva::platform::formula;
using korva::test::KorvaFixture;

// The day dictionary of the seed plus a deleted and a hidden item; one day row to compute on.
class FormulaLanguageTest : public KorvaFixture {
protected:
    // The base set-up comes first because the rows below go into its database. The catalog is
    // loaded last so that it is read with both extra items in place.
    void SetUp() override {
        KorvaFixture::SetUp();
        const QString dict = QStringLiteral(
            "INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
            "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', ?, ?, 4, 8, 2, ?, ?, 0, 90)");
        // The placeholders take code, caption, bdisplay and bdelflag in that order. nGoneItem is
        // displayed but deleted, nHiddenItem is not displayed but not deleted either, so each has
        // just one reason to be refused.
        db().exec(dict, {"nGoneItem", QStringLiteral("已删项目"), 1, 1});
        db().exec(dict, {"nHiddenItem", QStringLiteral("隐藏项目"), 0, 0});
        // The expected values in the tests are worked out from this row. nAbsentHour is left
        // without a value to show that an empty item counts as 0 in a formula.
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, nWorkHours1, nLeavetime, nAbsentHour, "
                  "iAbsentTimes) VALUES ('001', '2026-03-02', 8, 2, NULL, 3)");
        m_day = Catalog::load(db(), kDayContext);
    }

    // Value of the formula on the day row, written into nWorkHours (8 digits, 4 decimals).
    QVariant valueOf(const QString& text, QString* error = nullptr) {
        // The target item decides the rounding, so 10 / 3 comes back as 3.3333. A refused text
        // runs no statement and gives an invalid QVariant, which keeps a refusal apart from a
        // computed 0.
        const Translation t = translate(text, m_day, "nWorkHours", "hr_tm_dayresult", db().dialect());
        // Copied before the check of ok, since the reason matters most when the translation was
        // refused.
        if (error)
            *error = t.error;
        if (!t.ok)
            return {};
        // The statement has no WHERE clause and so updates the whole table; the read below picks
        // the row by its person number.
        db().exec(t.statement);
        return db().scalar("SELECT nWorkHours FROM hr_tm_DayResult WHERE cPsn_Num = '001'");
    }

    // Read once in SetUp. A test that changes the dictionary afterwards loads a catalog of its
    // own, as CaptionsRoundTrip does.
    Catalog m_day;
};

// A quotient with a zero or empty divisor is 0 by itself and the rest is still computed: 8 / empty
// + 1 gives 0 + 1 = 1. Integers divide as decimals, so 7 / 2 is 3.5. A double minus subtracts a
// negative, 1 - (-2) = 3, and must not turn into an SQL comment. INT cuts towards zero while FLOOR
// goes down: -2 + 3 - 3 = -2.
TEST_F(FormulaLanguageTest, TextsToValuesOrErrors) {
    struct Case {
        const char* text;
        double value;         // when error is empty
        const char* error;    // a part of the refusal
    } cases[] = {
        {"{nWorkHours1} - {nLeavetime} * 2", 4, ""},
        {"[实际工作时间] - [请假时间]", 6, ""},
        {"{NWORKHOURS1}+1", 9, ""},
        {"-{nLeavetime} + 10", 8, ""},
        {"1 -- 2", 3, ""},
        {"{nAbsentHour} + 1", 1, ""},
        {"{nWorkHours1} / 0", 0, ""},
        {"{nWorkHours1} / {nAbsentHour} + 1", 1, ""},
        {"7 / 2", 3.5, ""},
        {"{iAbsentTimes} / 2", 1.5, ""},
        {"10 / 3", 3.3333, ""},
        {"ROUND(10 / 3, 2)", 3.33, ""},
        {"IF({nLeavetime} > 1, IF({iAbsentTimes} = 3, 7, 5), 1)", 7, ""},
        {"IF(NOT ({nLeavetime} > 1) OR {iAbsentTimes} != 3, 1, 2)", 2, ""},
        {"IF({nLeavetime} >= 2 AND {nAbsentHour} <= 0, 1, 2)", 1, ""},
        {"MIN(3, {nLeavetime}, 5) + MAX(1, 4)", 6, ""},
        {"INT(-2.7) + CEIL(2.1) + FLOOR(-2.5)", -2, ""},
        {"ABS(-3) + NZ({nAbsentHour}) + .5", 3.5, ""},
        {"{nNoSuch} + 1", 0, "不认识的项目“nNoSuch”"},
        {"[没有的项目] + 1", 0, "不认识的项目“没有的项目”"},
        {"{nGoneItem} + 1", 0, "已被删除"},
        {"[已删项目] + 1", 0, "已被删除"},
        {"{nHiddenItem}", 0, "未显示"},
        {"{cPsn_Name} + 1", 0, "不是数值型项目"},
        {"{dDutyDate}", 0, "不是数值型项目"},
        {"{nLeavetime} > 1", 0, "这里需要一个数值"},
        {"IF(1, 2, 3)", 0, "这里需要一个条件"},
        {"ROUND(1, {nLeavetime})", 0, "ROUND的小数位数"},
        {"YEARS({nLeavetime}, 1)", 0, "这里需要一个日期项目"},
        {"MIN(1)", 0, "参数个数不对"},
        {"SUM({nLeavetime})", 0, "不认识的名称“SUM”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const QVariant v = valueOf(QString::fromUtf8(c.text), &error);
        // A refusal has to leave no value as well as give its message. Matching only a part of the
        // message leaves room for the position text in front of it.
        if (*c.error) {
            EXPECT_FALSE(v.isValid());
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        } else {
            ASSERT_TRUE(v.isValid()) << error.toStdString();
            EXPECT_NEAR(v.toDouble(), c.value, 1e-9);
        }
    }
}

TEST_F(FormulaLanguageTest, StatementShapeAndTarget) {
    const Translation t = translate("{nWorkHours1} - {nLeavetime} * 8", m_day, "nWorkHours", "hr_tm_dayresult",
                                    db().dialect());
    ASSERT_TRUE(t.ok);
    // PostgreSQL computes in numeric; SQLite hands the items to the exact evaluator.
    const bool pg = db().isPostgres();
    // The SQLite program is in postfix order, where #0 and #1 stand for the first and second
    // argument behind it. With 8 and 2 it computes 2 * 8 = 16, then 8 - 16 = -8, then rounds to
    // the four decimals of the target. Both texts are compared whole, so a change in spacing,
    // casts or number format has to be repeated here.
    EXPECT_EQ(t.statement, pg ? "UPDATE hr_tm_dayresult SET nWorkHours = ROUND(CAST(COALESCE(nWorkHours1, 0.0) - "
                                "COALESCE(nLeavetime, 0.0) * 8.0 AS NUMERIC), 4)"
                              : "UPDATE hr_tm_dayresult SET nWorkHours = korva_formula('#0 #1 8 * - round4', "
                                "nWorkHours1, nLeavetime)");
    // Parentheses only where the order needs them.
    const Translation nested = translate("({nLeavetime} - (1 - 2)) * 3 - -1", m_day, "nWorkHours",
                                         "hr_tm_dayresult", db().dialect());
    // With nLeavetime = 2 the program gives 1 - 2 = -1, 2 - (-1) = 3, 3 * 3 = 9, and ~ negates the
    // last 1, so the end is 9 - (-1) = 10. The PostgreSQL text wraps the negated number in
    // parentheses because two adjoining minus signs would start a comment.
    EXPECT_TRUE(nested.expression.contains(pg ? "(COALESCE(nLeavetime, 0.0) - (1.0 - 2.0)) * 3.0 - (-(1.0))"
                                              : "'#0 1 2 - - 3 * 1 ~ - round4', nLeavetime)"))
        << nested.expression.toStdString();
    // Targets must be usable numeric items of the context; tables plain names.
    for (const char* target : {"nGoneItem", "cPsn_Name", "nNoSuch", "nHiddenItem"})
        EXPECT_FALSE(translate("1", m_day, target, "hr_tm_dayresult", db().dialect()).ok) << target;
    // The table name becomes part of the statement's text, so anything beyond a plain name would
    // run as SQL.
    EXPECT_FALSE(translate("1", m_day, "nWorkHours", "hr_tm_dayresult; drop", db().dialect()).ok);
}

// The guard a write puts on a formula value where the database has one passes exactly the values
// the check after a write lets through: on either side of the limit, as integer, real or text.
TEST_F(FormulaLanguageTest, GuardAgreesWithTheCheckOfTheStoredValue) {
    if (db().isPostgres())
        GTEST_SKIP() << "the write's own check on PostgreSQL";
    for (const char* v : {"NULL", "0", "999999", "-999999", "999999.9999", "1000000", "-1000000", "1000000.0",
                          "-1000000.5", "1e300", "'999999'", "'1000000'", "'abc'", "-9223372036854775808"}) {
        SCOPED_TRACE(v);
        const QString value = QString::fromLatin1(v);
        // Both statements ask whether a value is unfit, so an error counts as yes. SQLite's ABS,
        // for one, raises an overflow for the least 64-bit integer instead of returning a number.
        auto refused = [&](const QString& sql) { // a value the statement refuses or a true one
            try {
                return db().scalar(sql.arg(value)).toBool();
            } catch (const DbError&) {
                return true;
            }
        };
        // The limit itself is unfit: 1000000 is refused and 999999.9999 passes. The separate null
        // test is needed because ABS(NULL) >= 1000000 is null, not true. SQLite casts 'abc' to 0,
        // so that text counts as fit on both sides.
        const bool unfit =
            refused(QStringLiteral("SELECT ABS(x) >= 1000000 OR x IS NULL FROM (SELECT CAST(%1 AS numeric) AS x)"));
        // The arg() here fills only the function name. The %2 left over is the lowest marker still
        // present, so the lambda's own arg() puts the value there.
        EXPECT_EQ(refused(QStringLiteral("SELECT %1(%2, 1000000) IS NULL").arg(QLatin1String(kSqlFitFunction))),
                  unfit);
    }
}

TEST_F(FormulaLanguageTest, CaptionsRoundTrip) {
    // The line break and the uneven spacing are deliberate: conversion replaces the item
    // references and has to leave everything between them as typed.
    const QString stored = "{nWorkHours1} -\r\n{nLeavetime}*8 + {nGone}";
    const QString shown = toDisplay(stored, m_day);
    EXPECT_EQ(shown, "[实际工作时间] -\r\n[请假时间]*8 + [?nGone]");
    // The unknown item stays unknown on the way back.
    const Conversion back = toStored(shown, m_day);
    // The question mark belongs to the display only, so the message names nGone without it.
    EXPECT_FALSE(back.ok);
    EXPECT_TRUE(back.error.contains("不认识的项目“nGone”"));
    const Conversion good = toStored("[实际工作时间] -\r\n[请假时间]*8", m_day);
    ASSERT_TRUE(good.ok) << good.error.toStdString();
    EXPECT_EQ(good.text, "{nWorkHours1} -\r\n{nLeavetime}*8");

    // A renamed caption breaks nothing; a caption used twice keeps codes and must be written as one.
    db().exec("UPDATE hr_sys_itemdict SET vitemname = '请假时间' WHERE citemcode = 'nholidaytime'");
    // nholidaytime now carries the same caption as nLeavetime. m_day still holds the names read in
    // SetUp, so the changed dictionary is loaded anew.
    const Catalog renamed = Catalog::load(db(), kDayContext);
    EXPECT_EQ(toDisplay("{nLeavetime}+{nWorkHours1}", renamed), "{nLeavetime}+[实际工作时间]");
    const Conversion twice = toStored("[请假时间] + 1", renamed);
    EXPECT_FALSE(twice.ok);
    EXPECT_TRUE(twice.error.contains("不唯一"));
    // A code stays unique where its caption is not, so this spelling still works for both items.
    EXPECT_TRUE(toStored("{nholidaytime} + 1", renamed).ok);
}

TEST_F(FormulaLanguageTest, MalformedTextsAreRefused) {
    // The long entries pair with the sound texts at the end to bracket the limits: 1500 additions
    // are refused and 200 pass, 200 nested parentheses are refused and 40 pass. Nested calls run
    // out earlier, as 40 levels of ABS are already too many. The null character is built from
    // QChar(0) because a plain C string would end at it.
    QStringList texts = {
        "", "   ", "(1+2", "1+2)", "((((", "()", "1 2", "1 +", "* 2", "'a'", "\"x\"", "1; DROP TABLE hr_tm_Formulas",
        "1 -- comment", "/* x */ 1", "1 /* x */", "{nLeavetime", "[实际工作时间", "{a b}", "{nLeavetime}}",
        "{x;drop}", "[?x'y]", "{}", "[]", "1..2", "1.2.3", "1.", "2abc", "IF(", "IF(1>0,1)", "IF(1>0 1 2)",
        "ROUND(1,2,3)", "SELECT 1", "nLeavetime", "1 < 2 < 3", "1 ! 2", "１+1", "1+１", "{nLeavetime}２", "（1）", "1 = 1",
        QString(QChar(0)) + "1", "1\t+\t\u00e9", "{nLeavetime}[请假时间]", "[请假\n时间]",
        QString(100000, u'('), QStringLiteral("1+").repeated(3000) + "1", QStringLiteral("1+").repeated(1500) + "1",
        QStringLiteral("ABS(").repeated(40) + "1" + QString(40, u')'),
        QString(200, u'(') + "1" + QString(200, u')'), QStringLiteral("-").repeated(1000) + "1",
        QStringLiteral("NOT ").repeated(300) + "1 > 0",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(60).toStdString());
        // Even an empty text must report a position of 0 or more, so that a caller can place a
        // cursor without a further check. translate has to refuse whatever parse refuses.
        const ParseResult p = parse(text, m_day);
        EXPECT_FALSE(p.ok());
        EXPECT_FALSE(p.error.isEmpty());
        EXPECT_GE(p.errorPos, 0);
        EXPECT_FALSE(translate(text, m_day, "nWorkHours", "hr_tm_dayresult", db().dialect()).ok);
    }
    // Long but sound texts still work.
    EXPECT_NEAR(valueOf(QStringLiteral("1+").repeated(200) + "1").toDouble(), 201, 1e-9);
    EXPECT_NEAR(valueOf(QString(40, u'(') + "2" + QString(40, u')')).toDouble(), 2, 1e-9);
    // Each level rounds before the next division: 2 / 3 gives 0.6667, then 0.2222, 0.0741, 0.0247
    // and 0.0082.
    EXPECT_NEAR(valueOf("ROUND(ROUND(ROUND(ROUND(ROUND({nLeavetime} / 3, 4) / 3, 4) / 3, 4) / 3, 4) / 3, 4)")
                    .toDouble(),
                0.0082, 1e-9);
}

// MIN and MAX take as many arguments as both databases run, checked with the other limits.
TEST_F(FormulaLanguageTest, ArgumentLimitIsCheckedWithTheOtherLimits) {
    struct Case {
        int arguments;
        bool ok;
    } cases[] = {{100, true}, {101, false}, {128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        QStringList args;
        // The arguments run from 2 to their count plus 1. For 100 of them MIN gives 2 and MAX
        // gives 101, together 103.
        for (int i = 0; i < c.arguments; ++i)
            args << QString::number(i + 2);
        const QString text = "MIN(" + args.join(",") + ") + MAX(" + args.join(",") + ")";
        QString error;
        const QVariant v = valueOf(text, &error);
        // parse alone must give the verdict, so that the limit shows while a text is being checked
        // and not first when its statement runs.
        EXPECT_EQ(parse(text, m_day).ok(), c.ok);
        if (c.ok)
            EXPECT_NEAR(v.toDouble(), 2 + c.arguments + 1, 1e-9);
        else
            EXPECT_TRUE(error.contains("参数太多")) << error.toStdString();
    }
}

TEST_F(FormulaLanguageTest, ErrorPositionPointsAtTheFault) {
    const ParseResult p = parse("{nLeavetime} + [没有的项目]", m_day);
    // errorPos counts from 0 and the message from 1. The item in braces takes 12 characters and
    // the operator with its blanks 3, so the bracket stands at 15 and is called the 16th
    // character.
    EXPECT_EQ(p.errorPos, 15);
    EXPECT_TRUE(p.error.startsWith("第16个字符处"));
    // An unclosed parenthesis is reported where it was opened, not at the end of the text.
    EXPECT_EQ(parse("(1 + 2", m_day).errorPos, 0);
}

TEST_F(FormulaLanguageTest, DesignerChecksInsertsAndSaves) {
    clsFormulaDesigner designer;
    ASSERT_TRUE(designer.Init(db(), kDayContext));
    QString checkShown;
    int cursorAtFault = -1;
    // The handler plays the user: it gets the dialog that Edit opens, works the widgets by their
    // object names and returns the dialog's result, on which Edit's own answer depends.
    DialogService::setHandler([&](QDialog& d) {
        auto& dlg = dynamic_cast<FormulaDesignerDialog&>(d);
        auto* list = dlg.findChild<QListWidget*>("lstItems");
        auto* text = dlg.findChild<QPlainTextEdit*>("txtFormula");
        // Only usable items are offered; a double-click inserts the caption at the cursor.
        EXPECT_TRUE(list->findItems("已删项目", Qt::MatchExactly).isEmpty());
        EXPECT_TRUE(list->findItems("人员姓名", Qt::MatchExactly).isEmpty());
        text->setPlainText("1 + ");
        // setPlainText leaves the cursor at the start, so without this move the caption would land
        // in front of the 1.
        text->moveCursor(QTextCursor::End);
        const auto found = list->findItems("请假时间", Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1);
        emit list->itemDoubleClicked(found.value(0));
        EXPECT_EQ(text->toPlainText(), "1 + [请假时间]");
        // OK on a faulty text shows the fault and stays open.
        text->setPlainText("[请假时间] * (2 + ");
        dlg.findChild<QPushButton*>("cmdOk")->click();
        EXPECT_NE(dlg.result(), int(QDialog::Accepted));
        // Message and cursor are read before the text is replaced, because setPlainText moves the
        // cursor again.
        checkShown = dlg.findChild<QLabel*>("lblCheck")->text();
        cursorAtFault = text->textCursor().position();
        text->setPlainText("[请假时间] * 2");
        dlg.findChild<QPushButton*>("cmdOk")->click();
        return dlg.result();
    });
    // The empty id stands for a formula not stored yet.
    ASSERT_TRUE(designer.Edit("hr_tm_dayresult.nWorkHours", ""));
    EXPECT_TRUE(checkShown.contains("缺少运算数")) << checkShown.toStdString();
    // The caption in brackets takes 6 characters, the operator with its blanks 3 and the open part
    // 5, so 14 is the end of the text. The missing operand is reported there, ahead of the
    // unclosed parenthesis.
    EXPECT_EQ(cursorAtFault, 14);
    EXPECT_EQ(designer.storedText(), "{nLeavetime} * 2");
    QString sid;
    // Edit only confirms the text within the designer. Save writes it and hands the new id back
    // through sid.
    ASSERT_TRUE(designer.Save(sid));
    EXPECT_FALSE(sid.isEmpty());
    const QString first = sid;

    // Editing again starts from the stored text shown by caption and keeps the id.
    QString shownAtStart;
    DialogService::setHandler([&](QDialog& d) {
        auto* text = d.findChild<QPlainTextEdit*>("txtFormula");
        shownAtStart = text->toPlainText();
        text->setPlainText("[请假时间] + 1");
        d.findChild<QPushButton*>("cmdOk")->click();
        return d.result();
    });
    ASSERT_TRUE(designer.Edit("hr_tm_dayresult.nWorkHours", sid));
    EXPECT_EQ(shownAtStart, "[请假时间] * 2");
    ASSERT_TRUE(designer.Save(sid));
    EXPECT_EQ(sid, first);
    EXPECT_EQ(designer.FormulaText(sid), "{nLeavetime} + 1");
    // One row after two saves shows that the second save changed the formula in place.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_bd_formular").toInt(), 1);

    // Cancel confirms nothing and Save then writes nothing.
    DialogService::setHandler([](QDialog& d) {
        // The text is changed before the dialog is rejected, so a cancelled 99 that got through
        // would show in the stored formula.
        d.findChild<QPlainTextEdit*>("txtFormula")->setPlainText("99");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(designer.Edit("hr_tm_dayresult.nWorkHours", sid));
    // The edit confirmed and saved earlier must not count here: after a cancelled Edit there is
    // nothing to write, and Save says so by returning false.
    EXPECT_FALSE(designer.Save(sid));
    EXPECT_EQ(designer.FormulaText(sid), "{nLeavetime} + 1");
}

// A stored value as the SQLite function hands it to the evaluator.
static Arg realArg(double v) {
    Arg a;
    a.kind = Arg::Real;
    a.real = v;
    return a;
}
// Whole numbers travel as qint64 and not as double, so values beyond 2^53 keep all their digits.
static Arg wholeArg(qint64 v) {
    Arg a;
    a.kind = Arg::Integer;
    a.integer = v;
    return a;
}

struct EvalCase {
    const char* name;
    const char* program;
    // Element n is what #n reads in the program. A default Arg{} means no value and counts as 0.
    std::vector<Arg> args;
    const char* exact; // the exact result as a decimal, or "" for an integral one
    // Compared only when exact is empty; the 0 given in the other cases is ignored.
    qint64 integer;
};

// Each program's result is the nearest double of the exact decimal, or the exact whole.
template <size_t N> static void expectEvaluations(const EvalCase (&cases)[N]) {
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto program = compileProgram(c.program, &error);
        ASSERT_TRUE(program) << error.toStdString();
        const EvalResult r = evaluate(*program, c.args);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        if (*c.exact == 0) {
            EXPECT_TRUE(r.integral);
            EXPECT_EQ(r.integer, c.integer);
        } else {
            EXPECT_FALSE(r.integral);
            // strtod gives the nearest double of the decimal text. The comparison is exact on
            // purpose, so a result one step away from it fails.
            EXPECT_EQ(r.real, std::strtod(c.exact, nullptr));
        }
    }
}

// The evaluator hands SQLite the nearest double of the exact value, and reads a stored double as
// the shortest decimal that reads back as it, whatever the size of the numbers.
TEST(FormulaEvaluatorTest, ValuesInAndOutAreTheNearestDoubles) {
    // 9007199254740993 is 2^53 + 1 and has no double of its own, so the sum ending in 994 is right
    // only if the argument stays an integer throughout.
    const EvalCase cases[] = {
        {"a stored amount times a whole", "#0 3 *", {realArg(3.3333)}, "9.9999", 0},
        {"a negative ten-thousandth", "#0 ~", {realArg(0.0001)}, "-0.0001", 0},
        {"fifteen digits", "#0 #1 +", {realArg(1234567890.12345), realArg(0.00001)}, "1234567890.12346", 0},
        {"seventeen digits", "#0 #1 +", {realArg(12345678901.234568), realArg(0.000001)}, "12345678901.234569", 0},
        {"a third, not rounded", "1 3 /", {}, "0.33333333333333333333333333333333333333333", 0},
        {"a third, rounded", "1 3 / round4", {}, "0.3333", 0},
        {"beyond 2^53, whole", "#0 1 +", {wholeArg(9007199254740993LL)}, "", 9007199254740994LL},
        {"a stored whole as a decimal", "#0 0.5 *", {wholeArg(-7)}, "-3.5", 0},
        {"a tiny stored double", "#0 10 *", {realArg(1e-7)}, "0.000001", 0},
    };
    expectEvaluations(cases);
}

// Amounts are computed as machine decimals while that stays exact: rounding, whole parts,
// quotients and the steps past 64 bits must give what exact arithmetic gives.
TEST(FormulaEvaluatorTest, MachineDecimalsAgreeWithExactArithmetic) {
    // Rounding takes halves away from zero, while floor, ceil and int of -2.5 give -3, -2 and -2.
    // A seventh has no finite decimal, so 1.5 / 7 * 7 returns to exactly 1.5 only if the quotient
    // is not cut short. The square of 3037000500 and the negated LLONG_MIN are whole but exceed
    // the largest 64-bit integer, so they are expected as doubles and not as integral results.
    const EvalCase cases[] = {
        {"a negative half rounds away from zero", "#0 round1", {realArg(-2.25)}, "-2.3", 0},
        {"a positive half rounds away from zero", "#0 round0", {realArg(2.5)}, "", 3},
        {"floor of a negative", "#0 floor", {realArg(-2.5)}, "", -3},
        {"ceil of a negative", "#0 ceil", {realArg(-2.5)}, "", -2},
        {"int of a negative", "#0 int", {realArg(-2.5)}, "", -2},
        {"a quotient of finite decimals", "3 #0 /", {wholeArg(-8)}, "-0.375", 0},
        {"dividing by a thousandth", "#0 0.001 /", {wholeArg(5)}, "", 5000},
        {"a seventh and back", "#0 7 / 7 *", {realArg(1.5)}, "1.5", 0},
        {"a product past 64 bits", "#0 #0 *", {wholeArg(3037000500LL)}, "9223372037000250000", 0},
        {"the least 64-bit whole negated", "#0 ~", {wholeArg(LLONG_MIN)}, "9223372036854775808", 0},
        {"a sum whose decimals do not fit", "#0 #1 +", {wholeArg(922337203685477580LL), realArg(0.5)},
         "922337203685477580.5", 0},
        {"a comparison whose decimals do not fit", "#0 #1 < 1 2 if", {wholeArg(922337203685477580LL), realArg(0.5)}, "", 2},
        {"the least of three", "#0 #1 #2 min3", {realArg(0.25), wholeArg(-1), realArg(-1.5)}, "-1.5", 0},
        {"a condition as the value", "1 2 <", {}, "", 0},
        {"no value is nought", "#0 1.5 +", {Arg{}}, "1.5", 0},
        {"a tiny stored double kept exact", "#0 3 *", {realArg(1e-15)}, "0.000000000000003", 0},
        {"eighteen decimals and more", "#0 #0 *", {realArg(0.0000000001)}, "0.00000000000000000001", 0},
    };
    expectEvaluations(cases);
}
