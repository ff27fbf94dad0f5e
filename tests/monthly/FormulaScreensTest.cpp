/*
 * Drives the formula and correspondence screens through their own controls and then reads the
 * database back to see what was stored. The field compatibility rule is tried alone on pairs of
 * field definitions; the other tests start from one day formula that the fixture stores before
 * each of them. Dialogs are answered by code: designerAnswers fills in the formula designer, while
 * m_msg takes queued answers and records the prompts, so either must be set up before the click
 * that opens the dialog. The edition and the shell's carried-forward flag are state outside the
 * screens, set before a screen is built.
 */
#include "host/ClassicShell.h"
#include "monthly/FormulaRules.h"
#include "monthly/basFormula.h"
#include "monthly/tbmCorrespondingFields.h"
#include "monthly/tbmFormula.h"
#include "monthly/tbmFormulaEdit.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/FormulaDesigner.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "support/KorvaFixture.h"
#include <QtWidgets>
#include <optional>

using namespace korva::platform;
using namespace korva::monthly;
using korva::test::KorvaFixture;

// Each case gives a month field, a day field and a piece of the expected refusal. The type rule
// comes before the range: a month integer has no room for decimals, so 10 places against 2 are
// still refused. Between two integers the length does not count, so 10 goes into 4. Otherwise the
// month field needs at least as many places before the point as the day field: 5 - 2 = 3 cannot
// take 4 - 0 = 4, but 6 - 2 = 4 can.
TEST(FieldsCompatibility, TheRuleTable) {
    using F = std::optional<FieldSpec>;
    // Takes variants rather than ints so that a case can put a null in any one of the three
    // columns, as a dictionary row may hold.
    auto spec = [](QVariant type, QVariant len, QVariant dec) { return F(FieldSpec{type, len, dec}); };
    const QVariant null;
    struct Case {
        const char* name;
        F month, day;
        const char* refusal; // "" accepted
    } cases[] = {
        {"no month row", std::nullopt, spec(3, 4, 0), "所选月结果字段不存在！"},
        {"no day row", spec(3, 4, 0), std::nullopt, "所选日结果字段不存在！"},
        {"integer into integer, any length", spec(3, 4, 0), spec(3, 10, 0), ""},
        {"decimal into integer", spec(3, 10, 0), spec(4, 4, 2), "不能够将日结果的数值型字段向月结果的整形字段对应！"},
        // Places before the point are the dictionary's length minus its decimals, for every type.
        {"integer wider than decimal", spec(4, 6, 2), spec(3, 6, 0),
         "所选日结果字段取值范围大于该月结果字段取值范围，无法建立两者之间的对应！"},
        {"integer of length 4 into a decimal of 6 places", spec(4, 10, 4), spec(3, 4, 0), ""},
        {"integer of length 4 into a decimal of 4 places", spec(4, 6, 2), spec(3, 4, 0), ""},
        {"integer of length 4 into a decimal of 3 places", spec(4, 5, 2), spec(3, 4, 0),
         "所选日结果字段取值范围大于该月结果字段取值范围，无法建立两者之间的对应！"},
        {"integer of length 10 into a decimal of 6 places", spec(4, 10, 4), spec(3, 10, 0),
         "所选日结果字段取值范围大于该月结果字段取值范围，无法建立两者之间的对应！"},
        {"decimal into same decimal", spec(4, 10, 2), spec(4, 10, 2), ""},
        {"decimal of fewer places before the point", spec(4, 10, 4), spec(4, 8, 1),
         "所选日结果字段取值范围大于该月结果字段取值范围，无法建立两者之间的对应！"},
        {"decimal into a wider, more precise decimal", spec(4, 10, 4), spec(4, 6, 2), ""},
        {"decimal more precise", spec(4, 10, 2), spec(4, 10, 3),
         "所选日结果字段的精度比该月结果字段的精度高，无法建立两者之间的对应！"},
        {"null length refuses", spec(4, null, 2), spec(4, 10, 2), "没有定义"},
        {"null decimals refuse", spec(4, 10, 2), spec(3, 4, null), "没有定义"},
        {"null type refuses", spec(null, 10, 2), spec(3, 4, 0), "没有定义"},
    };
    // The two rules for decimals are separate. Month (10, 4) against day (8, 1) fails on range, 6
    // places against 7, although the month field has more decimals; month (10, 2) against day (10,
    // 3) has room, 8 against 7, and fails on precision only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = FieldsCompatibility(c.month, c.day);
        // An empty string starts with its terminator, so this is false for the accepted cases, and
        // those demand an empty result instead of a match. A plain contains("") would be true for
        // any message.
        if (*c.refusal)
            EXPECT_TRUE(got.contains(QString::fromUtf8(c.refusal))) << got.toStdString();
        else
            EXPECT_TRUE(got.isEmpty()) << got.toStdString();
    }
}

// Keeps the code of the stored formula and the id of its text, because the row and the text live
// in different tables and the tests check them apart.
class FormulaScreensTest : public KorvaFixture {
protected:
    // The text is saved first, since the row has to carry the id that saveText hands back in sid.
    // The formula takes order 5 in the day table and is not in use; the tests of duplicates and of
    // deletion depend on both.
    void SetUp() override {
        KorvaFixture::SetUp();
        QString code;
        QString sid;
        ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext, "hr_tm_dayresult.nWorkHours", "{nLeavetime} * 2"));
        m_sid = sid;
        ASSERT_TRUE(AddFormula({kDayTableCode, "nWorkHours", "工时", 5, false, sid}, code));
        m_code = code;
    }
    // Loads the rows anew on each call, so a test sees what is stored and not what a screen holds.
    // An unknown code gives a default row.
    FormulaRow rowOf(const QString& code) {
        for (const FormulaRow& r : LoadFormulaRows(db()))
            if (r.code == code)
                return r;
        return {};
    }
    // Answers the designer with a text.
    void designerAnswers(const QString& text) {
        // The handler runs later, when the designer opens, so it captures the text by value. The
        // click on cmdOk has to set the dialog's result before it is returned. Both object names
        // must match the designer's, because findChild returns null for a name it does not find.
        DialogService::setHandler([text](QDialog& d) {
            d.findChild<QPlainTextEdit*>("txtFormula")->setPlainText(text);
            d.findChild<QPushButton*>("cmdOk")->click();
            return d.result();
        });
    }
    QString m_code, m_sid;
};

// Each refused case passes the checks before its own step, so the step number proves the order of
// the checks. Step 0 means accepted, with no message and no control to focus. The name 工时 is
// refused for table 1 although its formula belongs to table 0: names are unique across both
// tables, while orders are unique only within one.
TEST_F(FormulaScreensTest, EditorChecksInOrder) {
    struct Case {
        int table;
        const char* field;
        const char* name;
        const char* content;
        const char* order;
        int step;
        const char* message;
        const char* focus;
    } cases[] = {
        {-1, "", "", "", "", 1, "请选择考勤结果表！", "CmbTable"},
        {0, "", "", "", "", 2, "请选择需要设定公式的字段！", "CmbField"},
        {0, "nLeavetime", "  ", "", "", 3, "公式名称不能为空！", "EdtName"},
        {1, "nWorkHours", "工时", "x", "1", 4, "该公式名已经存在，请重新输入！", "EdtName"},
        {0, "nLeavetime", "新公式", " ", "", 5, "公式内容不能为空！", "EdtContent"},
        {0, "nLeavetime", "新公式", "x", " ", 6, "公式的计算顺序不能为空！", "EdtComputeOrder"},
        {0, "nLeavetime", "新公式", "x", "1.5", 6, "公式的计算顺序必须是整数！", "EdtComputeOrder"},
        {0, "nLeavetime", "新公式", "x", "5", 7, "同一张结果表中公式的计算顺序不允许重复，请重新输入！",
         "EdtComputeOrder"},
        {0, "nLeavetime", "新公式", "x", "0", 8, "公式的计算顺序不能为0！", "EdtComputeOrder"},
        {1, "nWorkHours", "新公式", "x", "5", 0, "", ""}, // order 5 is taken only in the other table
        {0, "nLeavetime", "新公式", "x", "-3", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The empty last member is the formula's own code: these inputs are adds, so no stored row
        // is left out of the duplicate checks.
        FormulaEditInput in{c.table, c.field, QString::fromUtf8(c.name), c.content, c.order, ""};
        int order = 0;
        const FormulaEditCheck got = CheckFormulaEdit(db(), in, &order);
        EXPECT_EQ(got.step, c.step);
        EXPECT_EQ(got.message, QString::fromUtf8(c.message));
        EXPECT_EQ(got.focus, c.focus);
    }
    // A modify keeps its own name and order.
    FormulaEditInput own{0, "nWorkHours", "工时", "x", "5", m_code};
    // Passing m_code leaves that row out of the search for duplicates; without it the name 工时
    // would stop at step 4. The order result is optional, so null is accepted.
    EXPECT_EQ(CheckFormulaEdit(db(), own, nullptr).step, 0);
}

// The designer's text stays in the editor until OK, so cancelling must leave the stored text as it
// was. Each editor lives in its own block and is gone before the database is read. The
// constructor's first argument is 2 for a modify and 1 for an add.
TEST_F(FormulaScreensTest, CancelAfterDesigningChangesNothing) {
    {
        tbmFormulaEdit editor(2, rowOf(m_code), nullptr);
        EXPECT_FALSE(editor.CmbTable()->isEnabled());
        // The editor shows item names in square brackets while the store keeps item codes in
        // braces: {nLeavetime} is shown as [请假时间]. The checks on loadText therefore expect the
        // braces.
        EXPECT_EQ(editor.EdtContent()->text(), "[请假时间] * 2");
        designerAnswers("[请假时间] + 100");
        editor.CmdFormula_Click();
        EXPECT_EQ(editor.EdtContent()->text(), "[请假时间] + 100");
        editor.cmdCancel_Click();
    }
    EXPECT_EQ(formula::loadText(db(), m_sid), "{nLeavetime} * 2");

    {
        tbmFormulaEdit editor(1, FormulaRow{}, nullptr);
        editor.CmbTable()->setCurrentIndex(0);
        editor.CmbField()->setCurrentIndex(editor.CmbField()->findData("nAbsentHour"));
        designerAnswers("[请假时间] - 1");
        editor.CmdFormula_Click();
        editor.cmdCancel_Click();
    }
    // The one text left is the fixture's; the cancelled add has written none of its own.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_bd_formular").toInt(), 1);

    // Modify, design and OK writes the text under the same id with the row.
    {
        tbmFormulaEdit editor(2, rowOf(m_code), nullptr);
        designerAnswers("[请假时间] + 1");
        editor.CmdFormula_Click();
        editor.EdtName()->setText("工时二");
        editor.cmdOk_Click();
        // An OK on a modify keeps the code, and the text is replaced under the old id, so the
        // row's link to its text stays valid.
        EXPECT_EQ(editor.strCode, m_code);
    }
    EXPECT_EQ(formula::loadText(db(), m_sid), "{nLeavetime} + 1");
    EXPECT_EQ(rowOf(m_code).name, "工时二");
    EXPECT_EQ(rowOf(m_code).formulaId, m_sid);

    // An add with a design saves a new text and a new row together.
    {
        tbmFormulaEdit editor(1, FormulaRow{}, nullptr);
        editor.CmbTable()->setCurrentIndex(1);
        editor.CmbField()->setCurrentIndex(editor.CmbField()->findData("nRealHours"));
        editor.EdtName()->setText("月工时");
        editor.EdtComputeOrder()->setText("1");
        designerAnswers("[实际出勤时间] / 2");
        editor.CmdFormula_Click();
        editor.cmdOk_Click();
        // strCode is filled only by a save that went through. If it is empty, the last prompt
        // tells which check stopped it.
        ASSERT_FALSE(editor.strCode.isEmpty()) << m_msg.lastPrompt().toStdString();
        const FormulaRow added = rowOf(editor.strCode);
        EXPECT_EQ(added.content, "[实际出勤时间] / 2");
        // The box was not touched here: a new formula starts out as in use.
        EXPECT_TRUE(added.used);
    }
}

TEST_F(FormulaScreensTest, FormulaOfADroppedItemIsListedAndDeletable) {
    // Only the dictionary entry goes; the formula row stays. The list must still show the row,
    // with the field code and a mark where the item's name would be, or nobody could select and
    // delete it.
    db().exec("DELETE FROM hr_sys_itemdict WHERE citemcode = 'nWorkHours' AND ctablecode = 'hr_tm_dayresult'");
    tbmFormula list;
    // The header counts as a row: 2 means one formula, and data starts at row 1.
    ASSERT_EQ(list.spgFields()->Rows(), 2);
    EXPECT_EQ(list.spgFields()->TextMatrix(1, 2), "nWorkHours（已删除）");
    EXPECT_EQ(list.spgFields()->TextMatrix(1, 3), " 工时");
    list.spgFields()->setRow(1);
    // The answer is queued before the click because the question is asked while the click is still
    // being handled.
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(list.TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(m_msg.prompts(), QStringList{"确定要删除选定的公式吗？"});
    EXPECT_EQ(list.spgFields()->Rows(), 1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_Formulas").toInt(), 0);
    // Deleting from the list removes the text as well as the row, so no text is left without a
    // formula.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_bd_formular").toInt(), 0);
}

// The use flag is looked at only after the user has said Yes, so both prompts appear, in this
// order, and the row stays.
TEST_F(FormulaScreensTest, InUseFormulaIsRefusedAfterTheQuestion) {
    db().exec("UPDATE hr_tm_Formulas SET bUsedFlag = 1");
    tbmFormula list;
    list.spgFields()->setRow(1);
    m_msg.queueAnswer(MsgYes);
    list.TbrMain()->ClickButton("Delete");
    EXPECT_EQ(m_msg.prompts(), (QStringList{"确定要删除选定的公式吗？", "已经启用的公式不能被删除！"}));
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_Formulas").toInt(), 1);
}

TEST_F(FormulaScreensTest, CorrespondenceEditKeepsItsStateOnRefusal) {
    tbmCorrespondingFields form;
    auto* grid = form.spgFields();
    // System numeric month items, in show order: nWorkHours first.
    ASSERT_GT(grid->Rows(), 2);
    EXPECT_EQ(grid->TextMatrix(1, 3), "nWorkHours");
    grid->setRow(1);
    form.ShowRowInPanel(1);
    form.TbrMain_ButtonClick("Modify");
    // State 2 is a modify in progress and 0 is browsing. The dictionary is changed below while the
    // edit is already open, so the refusal shows that Save checks the field definitions as they
    // stand at that moment.
    ASSERT_EQ(form.editState(), 2);
    // An integer month field cannot take a decimal day field: refused, still editing.
    db().exec("UPDATE hr_sys_itemdict SET iitemtype = 3, iitemdec = 0 WHERE ctablecode = 'hr_tm_monthresult' "
              "AND citemcode = 'nWorkHours'");
    form.cmbDayField()->setCurrentIndex(form.cmbDayField()->findData("nWorkHours1"));
    form.TbrMain_ButtonClick("Save");
    EXPECT_EQ(m_msg.lastPrompt(), "不能够将日结果的数值型字段向月结果的整形字段对应！");
    EXPECT_EQ(form.editState(), 2);
    // With the month field a decimal again, the same selection is saved without choosing it anew,
    // which shows that the refusal kept the panel as the user left it.
    db().exec("UPDATE hr_sys_itemdict SET iitemtype = 4, iitemdec = 4 WHERE ctablecode = 'hr_tm_monthresult' "
              "AND citemcode = 'nWorkHours'");
    form.TbrMain_ButtonClick("Save");
    EXPECT_EQ(form.editState(), 0);
    EXPECT_EQ(db().scalar("SELECT cDayField FROM hr_tm_CorrespondingFields WHERE cMonthField = 'nWorkHours'")
                  .toString(),
              "nWorkHours1");
    // After the save the grid still stands on the edited row and shows the day field by its name,
    // not its code.
    EXPECT_EQ(grid->TextMatrix(grid->Row(), 2), "实际工作时间");
}

TEST_F(FormulaScreensTest, ClassicListEditsInPlace) {
    // The edition is set before the list is built, as only then does the list carry its own edit
    // fields instead of opening a separate editor.
    setEdition(Edition::Classic);
    tbmFormula list;
    tbmFormulaEdit* fields = list.editFields();
    ASSERT_NE(fields, nullptr);
    // Browsing shows the selected row, disabled.
    EXPECT_EQ(fields->EdtName()->text(), "工时");
    EXPECT_FALSE(fields->EdtName()->isEnabled());
    EXPECT_FALSE(list.TbrMain()->isButtonEnabled("Save"));

    ASSERT_TRUE(list.TbrMain()->ClickButton("Add"));
    EXPECT_TRUE(fields->EdtName()->isEnabled());
    EXPECT_TRUE(fields->ChkUsed()->isChecked());
    EXPECT_EQ(list.TbrMain()->enabledKeys(), (QStringList{"Save", "Cancel", "Help", "Exit"}));
    fields->CmbTable()->setCurrentIndex(0);
    fields->CmbField()->setCurrentIndex(fields->CmbField()->findData("nAbsentHour"));
    fields->EdtName()->setText("旷工");
    // Order 5 belongs to the fixture's formula in the same table, so 6 leaves the empty content as
    // the only thing wrong.
    fields->EdtComputeOrder()->setText("6");
    // A failed check keeps the edit.
    list.TbrMain()->ClickButton("Save");
    EXPECT_EQ(m_msg.lastPrompt(), "公式内容不能为空！");
    // IntOpt is 1 during an add and 0 while browsing. It must stay 1 after a failed save so that
    // the next Save still adds the row.
    EXPECT_EQ(list.IntOpt, 1);
    designerAnswers("[请假时间] * 3");
    fields->CmdFormula_Click();
    list.TbrMain()->ClickButton("Save");
    EXPECT_EQ(list.IntOpt, 0);
    ASSERT_EQ(list.spgFields()->Rows(), 3);
    // The new row becomes the current one. The grid puts a space before the name, so the expected
    // text has one too.
    EXPECT_EQ(list.spgFields()->TextMatrix(list.spgFields()->Row(), 3), " 旷工");
    EXPECT_FALSE(fields->EdtName()->isEnabled());

    // Modify then Cancel: nothing changes.
    list.TbrMain()->ClickButton("Modify");
    EXPECT_FALSE(fields->CmbTable()->isEnabled());
    fields->EdtName()->setText("改名");
    list.TbrMain()->ClickButton("Cancel");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_Formulas WHERE cFormulaName = '改名'").toInt(), 0);
    // Cancel reloads the fields from the selected row, so the typed name is gone from the screen
    // as well as absent from the table.
    EXPECT_EQ(fields->EdtName()->text(), "旷工");
}

// A year carried forward keeps the correspondences from change in the classic edition only.
TEST_F(FormulaScreensTest, CarriedForwardYearOnlyShowsCorrespondences) {
    auto& shell = korva::host::ClassicShell::instance();
    // The edition and the shell's flag outlive this test. The guard puts both back however the
    // test ends, so later tests do not inherit them.
    auto restore = qScopeGuard([&] {
        setEdition(Edition::Korva);
        shell.yearCarriedForward = false;
    });
    struct Case {
        const char* name;
        Edition edition;
        bool carried, editable;
    } cases[] = {{"korva, carried forward", Edition::Korva, true, true},
                 {"classic, open year", Edition::Classic, false, true},
                 {"classic, carried forward", Edition::Classic, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEdition(c.edition);
        shell.yearCarriedForward = c.carried;
        // Starting without any row makes the final count tell whether this pass wrote one. The
        // month field is made a decimal with 4 decimals below, so that the field check passes and
        // the edition and year alone decide.
        db().exec("DELETE FROM hr_tm_CorrespondingFields");
        db().exec("UPDATE hr_sys_itemdict SET iitemtype = 4, iitemdec = 4 WHERE ctablecode = 'hr_tm_monthresult' "
                  "AND citemcode = 'nWorkHours'");
        tbmCorrespondingFields form;
        form.spgFields()->setRow(1);
        form.ShowRowInPanel(1);
        EXPECT_EQ(form.TbrMain()->isButtonEnabled("Modify"), c.editable);
        // Pressed anyway: only an editable year edits and writes the row.
        form.TbrMain_ButtonClick("Modify");
        // The handler is called directly, past the disabled button, so it has to refuse by itself
        // and not rely on the toolbar.
        EXPECT_EQ(form.editState(), c.editable ? 2 : 0);
        EXPECT_EQ(form.TbrMain()->isButtonEnabled("Save"), c.editable);
        EXPECT_EQ(form.TbrMain()->isButtonEnabled("Cancel"), c.editable);
        form.cmbDayField()->setCurrentIndex(form.cmbDayField()->findData("nWorkHours1"));
        form.TbrMain_ButtonClick("Save");
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_CorrespondingFields").toInt(), c.editable ? 1 : 0);
    }
}
