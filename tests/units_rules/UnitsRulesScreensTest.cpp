/*
 * Drives the three settings screens as a clerk would, by clicking tree nodes and toolbar buttons
 * and typing into boxes, and then checks the prompts, the form state and the stored rows. Each
 * test opens its screen through the fixture except the last, which goes through the menu commands.
 * IntOpt is the state that ties the steps together: 0 while browsing, 1 after Add and 2 after
 * Modify, and a refused save must leave it as it was. Answers to questions are queued in m_msg
 * before the click that asks them. ClickButton returning true says nothing about the save itself,
 * so the tests read IntOpt, the last prompt and the database instead.
 */
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include "units_rules/tbmRuleManage.h"
#include "units_rules/tbmTimeUnit.h"
#include "units_rules/tbmTimeUseless.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace korva;
using namespace korva::units_rules;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::test::KorvaFixture;

class UnitsRulesScreensTest : public KorvaFixture {
protected:
    // The form is shown before it is returned because the isVisible() and focus checks in the
    // tests only mean something on a shown window. The caller owns the form and closes it by
    // letting the pointer go.
    template <class T> std::unique_ptr<T> open() {
        auto s = std::make_unique<T>();
        s->show();
        return s;
    }
    // The lists are compared as whole QStringLists, so a button in a different position fails a
    // test just as a missing one does.
    QStringList enabled(host::SettingsFormFrame& s) { return s.TbrMain()->enabledKeys(); }
};

TEST_F(UnitsRulesScreensTest, TimeUnitModifyAsksConvertsAndKeepsTheEditOnNo) {
    // Eight stored hours with the coefficient of 8 make exactly one day, so the conversion below
    // can be checked without rounding.
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
              "('P1', '01', '2026-03-02 08:00:00', '2026-03-02 17:00:00', 8)");
    auto s = open<tbmTimeUnit>();
    EXPECT_EQ(s->TbrMain()->ButtonKeys().contains("Add"), false);
    EXPECT_EQ(enabled(*s), (QStringList{"Refresh", "Help"}));
    // Tree positions run one ahead of the iCode of the stored unit: leave is node 2 and iCode 1,
    // overtime is node 5 and iCode 4.
    s->Tree()->ClickNode(2); // leave
    EXPECT_EQ(s->cmbTimeUnit->currentText(), "小时");
    EXPECT_EQ(s->EdtCoefficient->text(), "8.0000");
    EXPECT_FALSE(s->cmbIntMethod->isVisible());
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(enabled(*s), (QStringList{"Save", "Cancel", "Help"}));
    // While an edit is open the tree must not move to another unit, otherwise Save would meet a
    // different record from the one being edited. The click on node 5 therefore leaves node 2
    // selected.
    s->Tree()->ClickNode(5);
    EXPECT_EQ(s->Tree()->SelectedIndex(), 2);

    s->cmbTimeUnit->setCurrentIndex(0); // days
    // click() is used so that the handlers of a real click run as well. The 0.1250 expected next
    // equals 1 / 8, written with four decimals.
    s->ChkUseMinValue->click();
    EXPECT_EQ(s->EdtMinValue->text(), "0.1250");
    // No is queued first because Save asks during the click. Declining must leave both the edit
    // and the 8 stored hours alone, so the same form can be saved again below.
    m_msg.queueAnswer(MsgNo);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(m_msg.lastPrompt().startsWith("改变时间单位"));
    EXPECT_TRUE(m_msg.lastPrompt().contains("所有已保存的数据都将转换，包括封存期间内的数据和已审核的月结果。"));
    EXPECT_EQ(s->IntOpt, 2);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT nLeaveHours FROM hr_tm_Leave").toDouble(), 8);

    // Yes uses up the confirmation, and a second message follows the successful save. That later
    // notice is what lastPrompt() returns here.
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "请重新进入工作流考勤业务！");
    EXPECT_EQ(s->IntOpt, 0);
    // 8 hours / 8 = 1 day. The stored iUnit is 1 for days although the combo index for days is 0.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT nLeaveHours FROM hr_tm_Leave").toDouble(), 1);
    EXPECT_EQ(db().scalar("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = 1").toInt(), 1);
    // The modify right went back with the successful save.
    auto other = makeLogin();
    // A second login asks for the right while this screen is still open, so success shows that the
    // screen no longer holds it. The call with 0 comes before the screen enters Modify again.
    EXPECT_TRUE(other->TaskCheck("TM010902", -1));
    other->TaskCheck("TM010902", 0);

    // Overtime: no unit or coefficient edit, the rounding method shows.
    s->Tree()->ClickNode(5);
    EXPECT_TRUE(s->cmbIntMethod->isVisible());
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    EXPECT_FALSE(s->EdtCoefficient->isEnabled());
    // setChecked() does not emit clicked(), unlike the click() used for leave, so the test enables
    // the minimum box itself instead of counting on the handler.
    s->ChkUseMinValue->setChecked(true);
    s->EdtMinValue->setEnabled(true);
    // One above the upper limit of 60 minutes. The check stops the save, and the form stays in
    // Modify.
    s->EdtMinValue->setText("61");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "加班时间的最小值以分钟为单位，必须是大于等于1且小于等于60的整数！");
    EXPECT_EQ(s->IntOpt, 2);
}

// The time-unit change and a rule's save met by another process holding the account: the busy
// text, nothing converted or stored, the edit still open with what was chosen.
class UnitsBusyWritersTest : public UnitsRulesScreensTest {
protected:
    void SetUp() override {
        // The options are set before the base SetUp() runs, so that they are already in place for
        // whatever it sets up.
        m_connectionOptions = korva::test::shortWaitOption();
        UnitsRulesScreensTest::SetUp();
    }
};

TEST_F(UnitsBusyWritersTest, SettingsWritersTellTheClerkAndWriteNothing) {
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
              "('P1', '01', '2026-03-02 08:00:00', '2026-03-02 17:00:00', 8)");
    // Both forms live outside the table because the preparing, saving and checking lambdas of a
    // row share them by reference. They are declared before the rows so that they outlive them.
    std::unique_ptr<tbmTimeUnit> s;
    std::unique_ptr<tbmRuleManage> rules;
    const std::vector<korva::test::BusyWriter> rows = {
        {"时间单位设置 → 修改 → 保存 → 是", "the unit and every stored amount", platform::busyText(),
         [&]() -> std::function<void()> {
             s = open<tbmTimeUnit>();
             s->Tree()->ClickNode(2); // leave
             // An empty function is returned when the form did not enter the edit, so there is no
             // save to run.
             if (!s->TbrMain()->ClickButton("Modify"))
                 return {};
             s->cmbTimeUnit->setCurrentIndex(0); // days
             // Messages from opening and preparing the form are dropped, which leaves those of the
             // save itself.
             m_msg.clear();
             return [&] {
                 // Only the final click sits in the returned function, while the form is brought
                 // into its edit beforehand. Yes takes the save past its confirmation and on to
                 // the write.
                 m_msg.queueAnswer(MsgYes);
                 s->TbrMain()->ClickButton("Save");
             };
         },
         "SELECT (SELECT nLeaveHours FROM hr_tm_Leave) || '/' || (SELECT iUnit FROM hr_tm_timeunit WHERE iCode = 1)",
         [&] {
             // The state is still Modify and days are still chosen, so the clerk could press Save
             // again without redoing the input.
             EXPECT_EQ(s->IntOpt, 2) << "the edit goes on";
             EXPECT_EQ(s->cmbTimeUnit->currentIndex(), 0);
             s.reset();
         }},
        // On PostgreSQL only the rules are held: the code's test cannot read, which is no "taken".
        {"考勤规则 → 增加 → 保存", "the new rule", platform::busyText(),
         [&]() -> std::function<void()> {
             rules = open<tbmRuleManage>();
             if (!rules->TbrMain()->ClickButton("Add"))
                 return {};
             rules->EdtCode->setText("01");
             rules->EdtName->setText("早班规则");
             m_msg.clear();
             // Adding a rule queues no answer, unlike the unit change above.
             return [&] { rules->TbrMain()->ClickButton("Save"); };
         },
         "SELECT COUNT(*) FROM hr_tm_Rule",
         [&] {
             // Here the open edit is an Add, hence 1 where the unit row expects 2.
             EXPECT_EQ(rules->IntOpt, 1) << "the edit goes on";
             EXPECT_EQ(rules->EdtCode->text(), "01");
             rules.reset();
         },
         false, {"hr_tm_Rule"}},
    };
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
}

// Takes one segment through its whole life: added, refused for modification while a class refers
// to it, then deleted once the reference is gone.
TEST_F(UnitsRulesScreensTest, SegmentsAddModifyGuardAndDelete) {
    auto s = open<tbmTimeUseless>();
    EXPECT_EQ(enabled(*s), (QStringList{"Add", "Refresh", "Help"}));
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    s->EdtName->setText("午休");
    // The window from 12:00 to 13:00 lasts one hour, so a deduction of 1 fills it exactly and is
    // still accepted.
    s->DTPTimeStart->setValue(QTime(12, 0));
    s->DTPTimeEnd->setValue(QTime(13, 0));
    s->EdtTimeDel->setText("1");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->IntOpt, 0);
    // The node key is "rt" followed by the ten-digit code. The new segment is selected after the
    // save, so the Modify and Delete below act on it without another click.
    EXPECT_EQ(s->Tree()->SelectedKey(), "rt0000000001");
    EXPECT_EQ(s->EdtTimeDel->text(), "1.00");

    // The reference is stored with a trailing space, and the check must still recognise the code
    // in it.
    db().exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vTimeUseless) VALUES ('01', '班组', '0000000001 ')");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(m_msg.lastPrompt(), "该扣除时间已经被班组引用不能修改");
    EXPECT_EQ(s->IntOpt, 0);
    // With the class gone nothing refers to the segment any more, so the delete can go through
    // after the queued Yes.
    db().exec("DELETE FROM hr_tm_DutyClass");
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(s->Tree()->NodeCount(), 1);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_timeuseless").toInt(), 0);
}

TEST_F(UnitsRulesScreensTest, SegmentHoursTakeDigitsAndARefusedSaveKeepsTheForm) {
    db().exec("INSERT INTO hr_tm_timeuseless (cCode, cName, dTimeBegin, dTimeEnd, dTimeDel, ioverdate) VALUES "
              "('0000000001', 'lunch', '12:00:00', '13:00:00', 1, 0)");
    auto s = open<tbmTimeUseless>();
    // hasFocus() is true only inside the active window, so the focus checks below depend on this
    // activation having finished.
    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    s->Tree()->ClickNode(1);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    QTest::keyClicks(s->EdtName, "lunch");
    s->DTPTimeStart->setValue(QTime(12, 0));
    s->DTPTimeEnd->setValue(QTime(13, 0));
    // Keys other than digits and the point are dropped one by one: 2, a, ., b, 5, x, 7 leaves
    // 2.57.
    QTest::keyClicks(s->EdtTimeDel, "2a.b5x7");
    EXPECT_EQ(s->EdtTimeDel->text(), "2.57");
    // Each step fails for one reason. The first repeats the stored name with hours that fit, the
    // second has a free name but asks for 2.57 hours out of a one-hour window.
    struct Step {
        const char* name;
        const char* hours;
        QString message;
        QWidget* focus;
    } steps[] = {
        {"lunch", "1", "该名称已经存在，请重新输入！", s->EdtName},
        {"noon", "2.57", "扣除时间不能大于12:00到13:00的时长，请重新输入！", s->EdtTimeDel},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.message.toStdString());
        s->EdtName->clear();
        QTest::keyClicks(s->EdtName, st.name);
        s->EdtTimeDel->clear();
        QTest::keyClicks(s->EdtTimeDel, st.hours);
        // F6 starts the save from the keyboard. It goes to the name box in both steps, yet the
        // second expects the focus in the hours box, so the refused save has to move it there.
        QTest::keyClick(s->EdtName, Qt::Key_F6);
        EXPECT_EQ(m_msg.lastPrompt(), st.message);
        EXPECT_EQ(s->IntOpt, 1);
        // Every box as the clerk left it, the focus on the one to correct.
        EXPECT_EQ(s->EdtName->text(), st.name);
        EXPECT_EQ(s->EdtTimeDel->text(), st.hours);
        EXPECT_EQ(s->DTPTimeEnd->Value(), QTime(13, 0));
        EXPECT_TRUE(st.focus->hasFocus());
    }
    // Just the row inserted at the start is left, so neither refused save stored anything.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_timeuseless").toInt(), 1);
}

TEST_F(UnitsRulesScreensTest, TheUnitFactorTakesDigitsAndAValueOutOfRangeNamesIt) {
    auto s = open<tbmTimeUnit>();
    s->Tree()->ClickNode(2); // leave
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    s->EdtCoefficient->clear();
    // The letters are dropped and 30 remains, which is a valid number but lies above the limit of
    // 24. The refusal is thus about the range, not the format.
    QTest::keyClicks(s->EdtCoefficient, "x3y0");
    EXPECT_EQ(s->EdtCoefficient->text(), "30");
    QTest::keyClick(s->EdtCoefficient, Qt::Key_F6);
    EXPECT_EQ(m_msg.lastPrompt(), "单位换算系数不能大于24！");
    EXPECT_EQ(s->IntOpt, 2);
    EXPECT_EQ(s->EdtCoefficient->text(), "30");
    EXPECT_DOUBLE_EQ(db().scalar("SELECT nCoefficient FROM hr_tm_timeunit WHERE iCode = 1").toDouble(), 8);
}

TEST_F(UnitsRulesScreensTest, RulesAddWithDefaultShiftAndTheDefaultRuleStays) {
    // Shift 01 spans 12 hours and shift 02 exactly 24, from midnight to the next midnight. A full
    // day is too long for a default shift, so the combo holds just the first.
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, bTimeType, dStartCTime, bStartOver, dEndCTime, "
              "bEndOver) VALUES ('01', '白班', '01', 0, '07:00:00', 0, '19:00:00', 0), "
              "('02', '全天', '01', 0, '00:00:00', 0, '00:00:00', 1)");
    auto s = open<tbmRuleManage>();
    EXPECT_EQ(s->Tree()->objectName(), "TvwRule");
    EXPECT_EQ(s->CmbDefaultClass->count(), 1);
    EXPECT_EQ(s->CmbDefaultClass->itemText(0), "白班");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    s->EdtCode->setText("01");
    s->EdtName->setText("默认规则"); // taken by rule 00
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.lastPrompt(), "考勤规则的名称重复，请重新输入！");
    EXPECT_EQ(s->IntOpt, 1);
    s->EdtName->setText("早班规则");
    s->EdtLate->setText("15");
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(s->IntOpt, 0);
    // The rule was saved without touching the shift combo, so the 01 before the slash is the
    // single offered shift taken as the default. The 15 is the permitted lateness typed above.
    EXPECT_EQ(db().scalar("SELECT cDefaultDuty || '/' || nAllowDelay FROM hr_tm_Rule WHERE cCode = '01'").toString(),
              "01/15");

    // Deleted by someone else while being modified: said once, and the edit stays.
    s->Tree()->ClickNode(s->Tree()->NodeIndex("r01"));
    ASSERT_TRUE(s->TbrMain()->ClickButton("Modify"));
    db().exec("DELETE FROM hr_tm_Rule WHERE cCode = '01'");
    // The number of messages is noted before the save, so that a second message for the same
    // failure would be caught.
    const size_t shown = m_msg.shown().size();
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.shown().size(), shown + 1);
    EXPECT_EQ(m_msg.lastPrompt(), "要保存的内容已被其他用户修改或删除，请刷新后重试！");
    EXPECT_EQ(s->IntOpt, 2);
    // The edit has to be left before the tree accepts another node.
    ASSERT_TRUE(s->TbrMain()->ClickButton("Cancel"));

    s->Tree()->ClickNode(s->Tree()->NodeIndex("r00"));
    // Yes is queued so that a delete question would be agreed to. The rule then survives because
    // of its own guard, not because of the answer.
    m_msg.queueAnswer(MsgYes);
    ASSERT_TRUE(s->TbrMain()->ClickButton("Delete"));
    EXPECT_EQ(m_msg.lastPrompt(), "默认规则不能删除！");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Rule WHERE cCode = '00'").toInt(), 1);
}

// A rule's save that fails says which part failed: the store's write its own text, anything
// else (a duplicate test that cannot read) the save command's; the edit stays open either way.
TEST_F(UnitsRulesScreensTest, ARuleSaveThatFailsSaysWhereItFailed) {
    auto s = open<tbmRuleManage>();
    ASSERT_TRUE(s->TbrMain()->ClickButton("Add"));
    s->EdtCode->setText("01");
    s->EdtName->setText("早班规则");
    // The statements go through a plain QSqlQuery because a trigger body has semicolons inside one
    // statement, which the statement splitter behind db().exec() would cut apart.
    QSqlQuery q(db().db());
    // breakIt and mendIt are a pair. Renaming the table already defeats the duplicate test,
    // whereas the trigger lets reads pass and refuses only the insert, so the two cases fail at
    // different points of the same save.
    struct Case {
        const char* name;
        const char* breakIt;
        const char* mendIt;
        const char* said;
    } const cases[] = {
        {"the rules cannot be read", "ALTER TABLE hr_tm_Rule RENAME TO korva_gone",
         "ALTER TABLE korva_gone RENAME TO hr_tm_Rule", "保存按钮的响应过程中发生错误，请重试！"},
        {"the row is refused",
         db().isPostgres() ? "CREATE TRIGGER korva_refuse BEFORE INSERT ON hr_tm_Rule FOR EACH ROW "
                             "EXECUTE FUNCTION korva_refuse()"
                           : "CREATE TRIGGER korva_refuse BEFORE INSERT ON hr_tm_Rule BEGIN "
                             "SELECT RAISE(ABORT, 'refused by the test'); END",
         db().isPostgres() ? "DROP TRIGGER korva_refuse ON hr_tm_Rule" : "DROP TRIGGER korva_refuse",
         "保存没有成功，请重试！"},
    };
    // A PostgreSQL trigger needs a function to call, so it is created once before the loop. The
    // SQLite trigger carries its action in its own body.
    if (db().isPostgres())
        ASSERT_TRUE(q.exec("CREATE FUNCTION korva_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$"))
            << q.lastError().text().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        ASSERT_TRUE(q.exec(QString::fromLatin1(c.breakIt))) << q.lastError().text().toStdString();
        ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
        // The damage is undone before the checks, since the row count below needs the table back
        // under its own name.
        ASSERT_TRUE(q.exec(QString::fromLatin1(c.mendIt))) << q.lastError().text().toStdString();
        // The whole list is compared, so exactly one message may appear for each failure.
        EXPECT_EQ(m_msg.prompts(), QStringList{QString::fromUtf8(c.said)});
        EXPECT_EQ(s->IntOpt, 1);
        EXPECT_EQ(s->EdtName->text(), "早班规则");
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_Rule WHERE cCode = '01'").toInt(), 0);
    }
    // The form that failed twice is saved once more without retyping, which shows that the earlier
    // failures left its input usable.
    m_msg.clear();
    ASSERT_TRUE(s->TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.prompts(), QStringList{});
    EXPECT_EQ(s->IntOpt, 0);
    EXPECT_EQ(db().scalar("SELECT vName FROM hr_tm_Rule WHERE cCode = '01'").toString(), "早班规则");
}

TEST_F(UnitsRulesScreensTest, MenuCommandsOpenTheScreens) {
    for (const char* menu : {"TM0106", "TM0109", "TM0110"})
        host::CallExec(menu);
    for (const char* form : {"tbmRuleManage", "tbmTimeUnit", "tbmTimeUseless"}) {
        SCOPED_TRACE(form);
        // Open screens are looked up by class name in the shared library state. The entry and its
        // pointer are asserted before the cast and close() use them.
        auto it = host::state().forms.find(form);
        ASSERT_NE(it, host::state().forms.end());
        ASSERT_TRUE(it->second);
        EXPECT_NE(qobject_cast<host::SettingsFormFrame*>(it->second.data()), nullptr);
        it->second->close();
    }
}
