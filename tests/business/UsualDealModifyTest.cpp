/*
 * Drives the Modify button of the workbench from the selected grid row through the edit dialog to
 * the stored record and the reloaded list. Dialogs are answered by a handler given to
 * DialogService, or by a replaced record editor, so no user is needed. Messages are read from
 * m_msg, and the database is queried directly to tell what was written from what the grid shows.
 * Handler or editor has to be in place before the button is clicked, because the click runs the
 * whole edit.
 */
#include "UsualDealFixture.h"
#include "business/UsualDealModify.h"
#include "business/tbmUDProcess.h"
#include "business/tbmUsualDeal.h"
#include "business/tbmWOTEdit.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/MessageBox.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace korva;
using business::tbmWOTEdit;

// Adds what the overtime tests need: removal of the dialog handler after each test and a direct
// look at the stored hours.
class UsualDealModifyTest : public test::UsualDealFixture {
protected:
    // The handlers capture local variables of the test body by reference. They are removed here,
    // before the base class tears down, so that no later dialog calls into variables that are
    // gone.
    void TearDown() override {
        platform::DialogService::clearHandler();
        UsualDealFixture::TearDown();
    }
    // Takes the uRecordID found in column 0 of the overtime grid and reads past the grid, so a
    // stale display cannot pass for a stored value.
    double hours(const QString& key) {
        return db().scalar("SELECT nManHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {key}).toDouble();
    }
};

TEST_F(UsualDealModifyTest, OvertimeRecordThroughItsDialog) {
    int dialogs = 0;
    // The handler holds script by reference, so each step below changes the user's part by
    // assigning a new function. It is still empty for the first two clicks; these must be refused
    // before a dialog opens, which the count of 0 confirms.
    std::function<void(tbmWOTEdit&)> script;
    platform::DialogService::setHandler([&](QDialog& d) {
        // The cast to a reference throws std::bad_cast if a dialog of another type appears, so a
        // wrong dialog cannot go unnoticed.
        auto& f = dynamic_cast<tbmWOTEdit&>(d);
        ++dialogs;
        f.show();
        script(f);
        return f.result();
    });
    business::tbmUsualDeal s;
    ASSERT_NO_FATAL_FAILURE(showMarch(s));
    platform::DravikGrid* g = s.SGrdWorkOverTime;
    // The header row plus the records of 7 and 31 March; the one of 1 April lies outside the
    // period.
    ASSERT_EQ(g->Rows(), 3);
    ASSERT_TRUE(s.TbrMain()->isButtonEnabled("Modify"));
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择加班信息！");
    g->SelectRow(1, true);
    g->SelectRow(2, true);
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "修改操作只能针对一条加班信息！");
    EXPECT_EQ(dialogs, 0);
    // Leaves row 1 as the single selection. Its hours are the 2 seeded for P1, the starting value
    // for the checks that follow.
    g->SelectRow(2, false);
    const QString key = g->TextMatrix(1, 0).trimmed();
    ASSERT_EQ(hours(key), 2);

    // Cancel writes nothing.
    script = [](tbmWOTEdit& f) {
        // The text is changed before Cancel so that an unwanted write would show as 3 instead of
        // 2.
        f.txtTime->setText("3");
        f.cmdCancel->click();
    };
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(hours(key), 2);

    // OK writes the record by key and shows the list again.
    script = [&](tbmWOTEdit& f) {
        EXPECT_EQ(f.txtPersonName->text(), "张三");
        EXPECT_EQ(f.request()->helpContext, 40000203);
        f.txtTime->setText("3");
        f.txtMem->setText("补登");
        f.cmdOk->click();
    };
    // Drops the two refusals from above, so that the empty join after the click means the edit
    // itself raised no message.
    m_msg.clear();
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    EXPECT_EQ(hours(key), 3);
    EXPECT_EQ(g->TextMatrix(1, 12), "补登");

    // Deleted by another user while the dialog was open.
    g->SelectRow(1, true);
    // The record goes after the dialog has been filled and before OK writes, which is the moment
    // another user could interfere. The list is reloaded even though nothing could be written:
    // three rows become two.
    script = [&](tbmWOTEdit& f) {
        db().exec("DELETE FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {key});
        f.cmdOk->click();
    };
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "该业务数据已经被其他用户删除，无法完成操作！");
    EXPECT_EQ(g->Rows(), 2);
}

TEST_F(UsualDealModifyTest, MessagesNameTheirKind) {
    // The noun in the message is chosen by the number of the kind. Kind 2 is leave, the same
    // number the leave tests pass to TabDeal_Click.
    EXPECT_EQ(business::ModifyNothingSelected(6), "没有选择休假额度信息！");
    EXPECT_EQ(business::ModifyOnlyOne(5), "修改操作只能针对一条调休信息！");
    EXPECT_EQ(business::ModifyOnlyOne(2), "修改操作只能针对一条请假信息！");
}

// Kinds 2 to 6 through the business entry dialog's editor: the record as stored, written back
// by key, the list reloaded; a record deleted meanwhile is said and nothing is written.
TEST_F(UsualDealModifyTest, LeaveThroughTheRecordEditor) {
    // This is a reference to the editor the workbench calls, so assigning to it replaces the
    // editor for the whole program. The previous one is kept in saved and put back at the end, as
    // the replacement refers to local variables of this test.
    auto& editor = business::businessRecordEditor();
    const business::RecordEditor saved = editor;
    std::function<void()> meanwhile;
    QString seenType;
    // Returning true stands for OK. The end moves from 17:30 to 18:00, and meanwhile, empty on the
    // first run, can act between the edit and the write.
    editor = [&](business::tbmUsualDeal&, business::RecordEdit& e) {
        seenType = e.record.typeName;
        e.record.end = "2026-03-06 18:00:00";
        e.record.remark = "延长";
        if (meanwhile)
            meanwhile();
        return true;
    };
    // A sealed record on the page would keep Modify off.
    db().exec("DELETE FROM hr_tm_Leave WHERE dBeginDate < '2026-03-01'");
    // P1's trip and vacation over the same days would refuse the longer leave.
    db().exec("DELETE FROM hr_tm_Errand WHERE cPsn_Num = 'P1'");
    db().exec("DELETE FROM hr_tm_Vac WHERE cPsn_Num = 'P1'");
    business::tbmUsualDeal s;
    ASSERT_NO_FATAL_FAILURE(showMarch(s));
    s.TabDeal_Click(2);
    platform::DravikGrid* g = s.SGrdLeave;
    // Row 0 is the header, so 0 also serves as "not found". The row is looked up by person code
    // because the order of the list is not assumed.
    int row = 0;
    for (int r = 1; r < g->Rows(); ++r)
        if (g->TextMatrix(r, 1) == "P1")
            row = r;
    ASSERT_GT(row, 0);
    const QString key = g->TextMatrix(row, 0).trimmed();
    // The editor does not touch this flag. Setting it directly in the table shows that writing the
    // record back does not reset it.
    db().exec("UPDATE hr_tm_Leave SET bLastFlag = 1 WHERE pk_hr_tm_Leave = ?", {key});
    g->SelectRow(row, true);
    ASSERT_TRUE(s.TbrMain()->isButtonEnabled("Modify"));
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    EXPECT_EQ(seenType, "事假");
    const auto rs = db().query("SELECT vRemark, bLastFlag, CAST(dEndDate AS varchar(19)) FROM hr_tm_Leave "
                               "WHERE pk_hr_tm_Leave = ?",
                               {key});
    EXPECT_EQ(rs.at(0, 0).toString(), "延长");
    EXPECT_EQ(rs.at(0, 1).toInt(), 1);
    EXPECT_EQ(rs.at(0, 2).toString(), "2026-03-06 18:00:00");
    EXPECT_EQ(g->TextMatrix(row, 12), "延长");

    g->SelectRow(row, true);
    // The editor still answers true here, so it is the write by key that has to notice the missing
    // record.
    meanwhile = [&] { db().exec("DELETE FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {key}); };
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "该业务数据已经被其他用户删除！");
    editor = saved;
}

// A code that differs from another person's only by a trailing blank is another person: the edit
// dialogs show, check and keep the record's own person, not the one of the trimmed code.
TEST_F(UsualDealModifyTest, APaddedCodeIsEditedAsItsOwnPerson) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) "
              "VALUES ('P1 ', '王五', '02', 1, 1, 'C4')");
    // The same span as P1's leave, to the second, and an overtime record of its own.
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cDepCode, cLeaveType, dBeginDate, dEndDate, nLeaveHours) "
              "VALUES ('P1 ', '02', '01', '2026-03-05 08:30:15', '2026-03-06 17:30:45', 12.5)");
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
              "nOverTimeHours) VALUES ('P1 ', '2026-03-08', '01', 1, 3, 3)");
    db().exec("DELETE FROM hr_tm_Leave WHERE dBeginDate < '2026-03-01'"); // a sealed row keeps Modify off
    QStringList names;
    // One handler serves both dialogs: a pointer cast gives null for the wrong type, so the
    // matching branch is taken. Each branch notes the person shown and presses OK with nothing
    // changed.
    platform::DialogService::setHandler([&](QDialog& d) {
        d.show();
        if (auto* u = dynamic_cast<business::tbmUDProcess*>(&d)) {
            names << u->findChild<QLineEdit*>("txtLName")->text();
            u->cmdOk->click();
        } else if (auto* o = dynamic_cast<tbmWOTEdit*>(&d)) {
            names << o->txtPersonName->text();
            o->cmdOk->click();
        }
        return d.result();
    });
    business::tbmUsualDeal s;
    ASSERT_NO_FATAL_FAILURE(showMarch(s));
    // Finds the row by the name in column 2, since the codes "P1" and "P1 " look alike in a grid.
    // It then selects that row and deselects the others, because Modify accepts one record.
    // Without a match it returns before the click.
    const auto modifyRowOf = [&](platform::DravikGrid* g, const QString& name) {
        int row = 0;
        for (int r = 1; r < g->Rows(); ++r)
            if (g->TextMatrix(r, 2) == name)
                row = r;
        EXPECT_GT(row, 0) << name.toStdString();
        if (row == 0)
            return;
        for (int r = 1; r < g->Rows(); ++r)
            g->SelectRow(r, r == row);
        s.TbrMain()->ClickButton("Modify");
    };
    // Unchanged, the leave is no overlap with P1's and keeps its times and amount.
    s.TabDeal_Click(2);
    ASSERT_TRUE(s.TbrMain()->isButtonEnabled("Modify"));
    modifyRowOf(s.SGrdLeave, "王五");
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    auto rs = db().query("SELECT CAST(dBeginDate AS varchar(19)), CAST(dEndDate AS varchar(19)), nLeaveHours "
                         "FROM hr_tm_Leave WHERE cPsn_Num = 'P1 '");
    ASSERT_EQ(rs.RecordCount(), 1);
    // The seconds matter: this leave begins 15 seconds after P1's and ends 45 seconds after it.
    // Times cut to the minute or an amount worked out anew would show here.
    EXPECT_EQ(rs.at(0, 0).toString(), "2026-03-05 08:30:15");
    EXPECT_EQ(rs.at(0, 1).toString(), "2026-03-06 17:30:45");
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 12.5);

    s.TabDeal_Click(1);
    modifyRowOf(s.SGrdWorkOverTime, "王五");
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    // Leave was edited first and overtime second; both dialogs must have shown the padded code's
    // person, not 张三.
    EXPECT_EQ(names.join('|'), "王五|王五");
    rs = db().query("SELECT cPsn_Num, nManHours FROM hr_tm_OverTimeResult WHERE dJbDate = '2026-03-08'");
    ASSERT_EQ(rs.RecordCount(), 1);
    // The code is compared in C++, where the trailing blank counts, so a record moved to "P1"
    // would fail.
    EXPECT_EQ(rs.at(0, 0).toString(), "P1 ");
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 3);
}
