/*
 * Drives the category maintenance form through its tree, toolbar, boxes and keys, then checks the
 * screen and the database. A test seeds data in SetUp, opens the form with open(), picks a tree
 * node and starts an edit; IntOpt is then 1 for an add and 2 for a modify, and goes back to 0
 * after a successful save. A refused save leaves that state and the typed text as they were. The
 * last suite repeats the saves of this form and of frmTMTypeSet while the account is held
 * elsewhere.
 */
#include "categories/frmTMTypeSet.h"
#include "categories/tbmTimeTypeMaintain.h"
#include "host/FormRegistry.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/FormulaDesigner.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/ItemDictService.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace korva;
using korva::categories::tbmTimeTypeMaintain;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::test::KorvaFixture;

// Holds the form as a member so that TearDown can destroy it at a chosen moment.
class tbmTimeTypeMaintainTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal assertion in the base SetUp leaves that function only, so without this check the
        // inserts would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bSumTime, vSumField) VALUES ('01', '事假', 1, '')");
        db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bSumTime, bFormulaUsed, cFormulaID) VALUES "
                  "('01', '年假', 1, 1, 'F1')");
        // The sid matches cFormulaID of the vacation type above. The line break is there on
        // purpose: the form has to show the formula on one line.
        db().exec("INSERT INTO hr_bd_formular (sid, iOrder, vFormula) VALUES ('F1', 0, '{nTotal}\n* 2')");
    }
    void TearDown() override {
        // The form goes first, while the fixture it works with is still up.
        m_screen.reset();
        KorvaFixture::TearDown();
    }
    // Waits for the window to be active because the focus checks and typed keys depend on it. A
    // second call replaces the form, which makes an earlier returned reference invalid.
    tbmTimeTypeMaintain& open() {
        m_screen = std::make_unique<tbmTimeTypeMaintain>();
        m_screen->show();
        m_screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        return *m_screen;
    }
    // Needs open() to have run, since it reads through m_screen.
    QStringList enabled() { return m_screen->TbrMain()->enabledKeys(); }
    std::unique_ptr<tbmTimeTypeMaintain> m_screen;
};

TEST_F(tbmTimeTypeMaintainTest, TreeStatesAndAHeldSelectionWhileEditing) {
    tbmTimeTypeMaintain& s = open();
    platform::KeyedTree* tree = s.Tree();
    EXPECT_EQ(tree->NodeText(1), "班次类别");
    // A node key is "r", the group's digit and the type's code: r201 is code 01 in the leave group
    // r2, and r301 is code 01 among the vacations.
    EXPECT_EQ(tree->NodeText(tree->NodeIndex("r201")), "(01)事假");
    EXPECT_EQ(enabled(), (QStringList{"Add", "Refresh", "Help"}));
    EXPECT_FALSE(s.EdtTypeCode->isEnabled());

    tree->ClickNode(tree->NodeIndex("r301"));
    // The toolbar follows the selection: a type offers Modify and Delete in place of Add, and an
    // edit leaves Save, Cancel and Help.
    EXPECT_EQ(enabled(), (QStringList{"Modify", "Delete", "Refresh", "Help"}));
    EXPECT_EQ(s.EdtTypeName->text(), "年假");
    // The stored {nTotal} appears as its caption in brackets, after a leading space.
    EXPECT_TRUE(s.txtFormula->text().startsWith(" [休假额度]"));
    EXPECT_FALSE(s.txtFormula->text().contains('\n'));
    EXPECT_TRUE(s.chkUseFormula->isChecked());
    EXPECT_TRUE(s.fraFormula->isVisible());
    EXPECT_TRUE(s.chkIncludeRest->isVisible());
    EXPECT_EQ(s.chkIncludeRest->text(), "年假包含休息日");
    EXPECT_FALSE(s.captionBoxes[categories::BoxFactTime]->isVisible());

    ASSERT_TRUE(s.TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(enabled(), (QStringList{"Save", "Cancel", "Help"}));
    EXPECT_TRUE(s.chkUseFormula->isEnabled());
    // The designer opens with the shown formula; Cancel changes nothing.
    QString shownInDesigner;
    // The handler answers the modal dialog, which would otherwise wait for a user. It captures a
    // local by reference, so it is cleared right after the click.
    platform::DialogService::setHandler([&](QDialog& d) {
        if (auto* fd = qobject_cast<platform::FormulaDesignerDialog*>(&d))
            shownInDesigner = fd->text();
        return int(QDialog::Rejected);
    });
    s.cmdEditFormula->click();
    platform::DialogService::clearHandler();
    EXPECT_TRUE(shownInDesigner.contains("[休假额度]"));
    EXPECT_TRUE(s.txtFormula->text().startsWith(" [休假额度]"));
    // During an edit the tree must hold its selection, or the boxes would show one type while the
    // save was meant for another.
    tree->ClickNode(2);
    EXPECT_EQ(tree->SelectedKey(), "r301");
    EXPECT_EQ(s.EdtTypeName->text(), "年假");
    // Clearing also unticks the use of the formula, but only in the edit: Cancel brings the stored
    // formula back.
    s.cmdClearFormula->click();
    EXPECT_FALSE(s.chkUseFormula->isChecked());
    ASSERT_TRUE(s.TbrMain()->ClickButton("Cancel"));
    EXPECT_TRUE(s.txtFormula->text().startsWith(" [休假额度]"));

    tree->ClickNode(1);
    EXPECT_TRUE(s.captionBoxes[categories::BoxFactTime]->isVisible());
    EXPECT_FALSE(s.fraFormula->isVisible());
}

TEST_F(tbmTimeTypeMaintainTest, AddThroughTheEditorThenDeleteWithTheQuestion) {
    tbmTimeTypeMaintain& s = open();
    platform::KeyedTree* tree = s.Tree();
    tree->ClickNode(tree->NodeIndex("r2"));
    ASSERT_TRUE(s.TbrMain()->ClickButton("Add"));
    EXPECT_TRUE(s.EdtTypeCode->hasFocus());
    // The code box keeps letters and digits; the form drops the refused characters.
    QTest::keyClicks(s.EdtTypeCode, "0-2");
    EXPECT_EQ(s.EdtTypeCode->text(), "02");
    // Ticking before a name is refused.
    s.ChkCount->click();
    EXPECT_EQ(m_msg.lastPrompt(), "请先输入考勤类别的名称！");
    EXPECT_FALSE(s.ChkCount->isChecked());
    QTest::keyClicks(s.EdtTypeName, "x'y");
    EXPECT_EQ(s.EdtTypeName->text(), "xy");
    s.EdtTypeName->setText("病假");
    // With a name present the tick fills the caption as name plus 次数 and opens the box for
    // editing.
    s.ChkCount->click();
    EXPECT_EQ(s.captionBoxes[categories::BoxLateCount]->text(), "病假次数");
    EXPECT_TRUE(s.captionBoxes[categories::BoxLateCount]->isEnabled());
    ASSERT_TRUE(s.TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s.IntOpt, 0);
    // The new node is selected after the save: group r2 and code 02 give r202.
    EXPECT_EQ(tree->SelectedKey(), "r202");
    // The result columns are named by a fixed prefix and the type's code, here 02. The time column
    // is made too, although only the count was clicked.
    EXPECT_EQ(db().scalar("SELECT vSumField || '/' || vCountField FROM hr_tm_LeaveType WHERE cCode = '02'").toString(),
              "OptSumAFTime02/OptSumAFCount02");
    platform::ItemDictService svc(db());
    EXPECT_EQ(svc.item("hr_tm_dayresult", "OptSumAFTime02")->itemName, "病假时间");
    EXPECT_EQ(svc.item("hr_tm_monthresult", "OptSumAFCount02")->itemName, "病假次数");
    EXPECT_EQ(s.captionBoxes[categories::BoxShouldTime]->text(), "病假时间");

    // The answer is queued before the click because the question is raised inside it. No must keep
    // the columns; Yes removes the column along with the type and moves the selection to the
    // remaining leave type.
    m_msg.queueAnswer(MsgNo);
    ASSERT_TRUE(s.TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(m_msg.lastPrompt(), "确定要删除选定的类别内容吗？");
    EXPECT_TRUE(svc.columnExists("hr_tm_monthresult", "OptSumAFCount02"));
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s.TbrMain()->ClickButton("Delete"));
    EXPECT_FALSE(svc.columnExists("hr_tm_monthresult", "OptSumAFCount02"));
    EXPECT_EQ(tree->SelectedKey(), "r201");
}

TEST_F(tbmTimeTypeMaintainTest, AFailedSaveKeepsTheEditAndItsRights) {
    tbmTimeTypeMaintain& s = open();
    s.Tree()->ClickNode(s.Tree()->NodeIndex("r201"));
    ASSERT_TRUE(s.TbrMain()->ClickButton("Modify"));
    s.EdtTypeName->setText("年假"); // a leave type may share a vacation type's name
    // Lower case on purpose: the reserved words are refused whatever their case here.
    s.captionBoxes[categories::BoxShouldTime]->setText("and");
    ASSERT_TRUE(s.TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "不能够以 AND OR NOT Like IN BETWEEN 作为字段名称，请重新输入！");
    EXPECT_EQ(s.IntOpt, 2);
    // Another session cannot take the modify right meanwhile.
    auto other = makeLogin();
    EXPECT_FALSE(other->TaskCheck("TM010103", -1));
    // Closing asks; No closes without saving and gives the rights back.
    m_msg.queueAnswer(MsgNo);
    // Starts at 1 so that the 0 checked below must have been written by ExitForm.
    int cancel = 1, mode = 0;
    s.ExitForm(cancel, mode);
    EXPECT_EQ(cancel, 0);
    // The form object still exists here, so the right was given back by ExitForm and not by the
    // destructor.
    EXPECT_TRUE(other->TaskCheck("TM010103", -1));
    EXPECT_EQ(db().scalar("SELECT vName FROM hr_tm_LeaveType WHERE cCode = '01'").toString(), "事假");
}

TEST_F(tbmTimeTypeMaintainTest, ARefusedSaveLeavesTheFormAsTheClerkLeftIt) {
    tbmTimeTypeMaintain& s = open();
    s.Tree()->ClickNode(s.Tree()->NodeIndex("r2"));
    ASSERT_TRUE(s.TbrMain()->ClickButton("Add"));
    QTest::keyClicks(s.EdtTypeCode, "01"); // the code of 事假
    QTest::keyClicks(s.EdtTypeName, "bj");
    // Takes a snapshot of the texts, ticks and enabled states; a ticked and enabled box reads
    // "11". Comparing two snapshots catches a refused save that resets or locks something on its
    // way.
    auto form = [&s]() {
        QStringList out{s.EdtTypeCode->text(), s.EdtTypeName->text()};
        for (QCheckBox* c : {s.ChkTime, s.ChkCount})
            out << QString::number(c->isChecked()) + QString::number(c->isEnabled());
        for (QLineEdit* b : s.captionBoxes)
            out << b->text() + "/" + QString::number(b->isEnabled());
        return out;
    };
    const QStringList before = form();
    // F6 saves from the keyboard. It is pressed in the name box, so the focus found in the code
    // box afterwards was moved there by the refusal.
    QTest::keyClick(s.EdtTypeName, Qt::Key_F6);
    EXPECT_EQ(m_msg.lastPrompt(), "请假类别的代码重复，请重新输入！");
    EXPECT_EQ(s.IntOpt, 1);
    EXPECT_EQ(form(), before);
    EXPECT_TRUE(s.EdtTypeCode->hasFocus());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_LeaveType").toInt(), 1);
}

TEST_F(tbmTimeTypeMaintainTest, MenuCommandsOpenTheRealForms) {
    host::CallExec("TM0101");
    auto it = host::state().forms.find("tbmTimeTypeMaintain");
    ASSERT_NE(it, host::state().forms.end());
    // The entry can exist with an empty pointer, so both are asserted before the cast.
    ASSERT_TRUE(it->second);
    EXPECT_NE(qobject_cast<tbmTimeTypeMaintain*>(it->second.data()), nullptr);
    it->second->close();
    EXPECT_TRUE(host::FormRegistry::instance().isRegistered("frmTMTypeSet"));
}

// The category and parameter saves met by another process holding the account: the busy text,
// nothing written, the edit still open with what was typed.
class CategoryBusyWritersTest : public tbmTimeTypeMaintainTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp opens the connection; the short wait keeps the busy
        // saves from taking long.
        m_connectionOptions = korva::test::shortWaitOption();
        tbmTimeTypeMaintainTest::SetUp();
    }
};

TEST_F(CategoryBusyWritersTest, EverySaveTellsTheClerkAndKeepsTheEdit) {
    // Declared outside the rows because the preparing, saving and checking steps of the second row
    // share it.
    std::unique_ptr<categories::frmTMTypeSet> params;
    // A row's first function brings a form to the point of saving and returns the click as a
    // second function, or an empty one when the edit did not start. The query tells whether
    // something was written, and the last function checks the form afterwards.
    const std::vector<korva::test::BusyWriter> rows = {
        {"考勤类别 → 增加 → 保存", "the new leave type", platform::busyText(),
         [&]() -> std::function<void()> {
             tbmTimeTypeMaintain& s = open();
             s.Tree()->ClickNode(s.Tree()->NodeIndex("r2"));
             if (!s.TbrMain()->ClickButton("Add"))
                 return {};
             s.EdtTypeCode->setText("02");
             s.EdtTypeName->setText("病假");
             // Drops prompts from the preparation, so that the busy text is judged on the save
             // alone.
             m_msg.clear();
             // The captured s refers to the form owned by m_screen, so it stays valid after the
             // preparing function has returned.
             return [&s] { s.TbrMain()->ClickButton("Save"); };
         },
         "SELECT COUNT(*) FROM hr_tm_LeaveType",
         [&] {
             EXPECT_EQ(m_screen->IntOpt, 1) << "the edit goes on";
             EXPECT_EQ(m_screen->EdtTypeCode->text(), "02");
             EXPECT_EQ(m_screen->EdtTypeName->text(), "病假");
         }},
        {"考勤休假参数设置 → 修改 → 确定", "the attendance parameters", platform::busyText(),
         [&]() -> std::function<void()> {
             params = std::make_unique<categories::frmTMTypeSet>();
             params->show();
             params->Command1->click();
             if (!params->editing())
                 return {};
             params->edtBeginCardAhead->setText("45");
             m_msg.clear();
             return [&] { params->Command2->click(); };
         },
         "SELECT COUNT(*) || '/' || COALESCE(MAX(BeginCardAhead), 0) FROM hr_tm_OverTimeCardExcursion",
         [&] {
             EXPECT_TRUE(params->editing()) << "the dialog stays in its edit";
             EXPECT_TRUE(params->isVisible());
             EXPECT_EQ(params->edtBeginCardAhead->text(), "45");
             params.reset();
         }},
    };
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
}
