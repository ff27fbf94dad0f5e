/*
 * Checks the two card offsets, the edit-and-save cycle of the frmTMTypeSet dialog, and the
 * all-or-nothing save of the attendance parameters. The dialog fills its grid and boxes when it is
 * constructed, so a test seeds the tables first. Results of a save are read back from the database
 * with SQL, so a tick that only looks right on screen does not pass.
 */
#include "categories/AttendanceParams.h"
#include "categories/frmTMTypeSet.h"
#include "host/MenuCommands.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/services/MessageBox.h"
#include "support/KorvaFixture.h"
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace korva::categories;
using korva::test::KorvaFixture;

class frmTMTypeSetTest : public KorvaFixture {
protected:
    // The flags cover NULL, 1 and 0, and code 01 occurs in all three tables, so a save that mixes
    // up the tables shows in the checks.
    void seedTypes() {
        db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bIncludeDuty) VALUES ('01', '事假', NULL)");
        db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bIncludeDuty) VALUES ('02', '病假', 1)");
        db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bIncludeDuty) VALUES ('01', '年假', 0)");
        db().exec("INSERT INTO hr_tm_ErrandType (cCode, vName, bIncludeDuty) VALUES ('01', '出差', 0)");
    }
    // Finds a row by name so that tests do not depend on grid positions. Row 0 is skipped, and -1
    // means the name is absent.
    int row(frmTMTypeSet& d, const QString& name) {
        for (int r = 1; r < d.SgrdType->Rows(); ++r)
            if (d.SgrdType->TextMatrix(r, 1) == name)
                return r;
        return -1;
    }
};

TEST_F(frmTMTypeSetTest, CardWindowChecks) {
    // The limit is on the rounded sum: 720 + 719 = 1439 passes, while 719.6 twice becomes 720 +
    // 720 = 1440 and is refused. Rows with two bad values fix which message wins, for example an
    // empty begin before a negative end.
    struct Case {
        const char* begin;
        const char* end;
        const char* message; // empty: accepted
        // Compared for accepted rows; in refused rows the zeros are fillers.
        int b, e;
    } cases[] = {
        {"0", "0", "", 0, 0},
        {"720", "719", "", 720, 719},
        {" 30 ", "30.4", "", 30, 30},
        {"720", "720", "加班开始刷卡提前量与截止刷卡滞后量之和应小于24小时(1440分钟)！", 0, 0},
        {"719.6", "719.6", "加班开始刷卡提前量与截止刷卡滞后量之和应小于24小时(1440分钟)！", 0, 0},
        {"", "-5", "加班开始刷卡提前量不能为空！", 0, 0},
        {"5", " ", "加班截止刷卡滞后量不能为空！", 0, 0},
        {"-1", "2000", "加班开始刷卡提前量不能小于0！", 0, 0},
        {"1", "-1", "加班截止刷卡滞后量不能小于0！", 0, 0},
        {"abc", "1", "加班开始刷卡提前量必须是数字！", 0, 0},
        {"1;DELETE FROM hr_tm_paras", "1", "加班开始刷卡提前量必须是数字！", 0, 0},
        {"1", "1e999", "加班截止刷卡滞后量必须是数字！", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " / " + c.end);
        // No row expects -1, so an accepted pair whose outputs were not written fails.
        int b = -1, e = -1;
        EXPECT_EQ(CheckCardOffsets(c.begin, c.end, &b, &e), QString::fromUtf8(c.message));
        if (!*c.message) {
            EXPECT_EQ(b, c.b);
            EXPECT_EQ(e, c.e);
        }
    }
}

TEST_F(frmTMTypeSetTest, EditTickSaveAndTheRowsItMakes) {
    seedTypes();
    // With no stored window the dialog shows 30 for the begin offset, and the later save has to
    // insert a row instead of updating one.
    db().exec("DELETE FROM hr_tm_OverTimeCardExcursion");
    db().exec("DELETE FROM hr_tm_paras");
    // This parameter stands behind the last grid row, which belongs to no category table.
    db().exec("INSERT INTO hr_tm_paras (ntypecode, vParas) VALUES (0, '1')");
    frmTMTypeSet d;
    EXPECT_EQ(d.edtBeginCardAhead->text(), "30");
    EXPECT_FALSE(d.edtBeginCardAhead->isEnabled());
    EXPECT_FALSE(d.Command2->isEnabled());
    ASSERT_GT(row(d, "事假"), 0);
    EXPECT_EQ(d.SgrdType->TextMatrix(row(d, "事假"), 2), "");
    EXPECT_EQ(d.SgrdType->TextMatrix(row(d, "病假"), 2), "√");
    EXPECT_EQ(d.SgrdType->TextMatrix(d.SgrdType->Rows() - 1, 2), "√"); // 调休
    // Viewing: a click changes nothing.
    d.SgrdType->ClickCell(row(d, "事假"), 2);
    EXPECT_EQ(d.SgrdType->TextMatrix(row(d, "事假"), 2), "");

    d.Command1->click();
    ASSERT_TRUE(d.editing());
    // A click flips the tick: the NULL and the 0 become 1, the 1 becomes 0. 出差 is left alone and
    // must keep its 0.
    d.SgrdType->ClickCell(row(d, "事假"), 2);
    d.SgrdType->ClickCell(row(d, "年假"), 2);
    d.SgrdType->ClickCell(row(d, "病假"), 2);
    d.SgrdType->ClickCell(d.SgrdType->Rows() - 1, 2);
    d.SgrdType->ClickCell(row(d, "年假") - 1, 2); // a group row stays empty
    EXPECT_EQ(d.SgrdType->TextMatrix(row(d, "年假") - 1, 2), "");
    d.edtBeginCardAhead->setText("720");
    d.edtEndCardForward->setText("720");
    d.Command2->click();
    EXPECT_EQ(m_msg.lastPrompt(), "加班开始刷卡提前量与截止刷卡滞后量之和应小于24小时(1440分钟)！");
    // The refused sum wrote nothing, and the edit stays open, so correcting one box and clicking
    // again is enough.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTimeCardExcursion").toInt(), 0);
    d.edtEndCardForward->setText("719");
    d.Command2->click();
    EXPECT_FALSE(d.editing());

    EXPECT_EQ(db().scalar("SELECT bIncludeDuty FROM hr_tm_LeaveType WHERE cCode = '01'").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT bIncludeDuty FROM hr_tm_LeaveType WHERE cCode = '02'").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT bIncludeDuty FROM hr_tm_VacType WHERE cCode = '01'").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT bIncludeDuty FROM hr_tm_ErrandType WHERE cCode = '01'").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT vParas FROM hr_tm_paras WHERE ntypecode = 0").toString(), "0");
    // The empty window table gets its row.
    EXPECT_EQ(db().scalar("SELECT BeginCardAhead || '/' || EndCardForward FROM hr_tm_OverTimeCardExcursion").toString(),
              "720/719");
}

TEST_F(frmTMTypeSetTest, AFailedSaveLeavesEverythingAsItWas) {
    seedTypes();
    AttendanceParams p = LoadAttendanceParams(db());
    p.leave[0].counts = true;
    p.restCounts = true;
    // The bad entry comes along with two valid changes. Its table name is not one the save
    // accepts, so the whole save must fail, the valid changes must not remain, and the second
    // statement in the text must not run.
    p.errand.push_back({"hr_tm_errandtype; DROP TABLE hr_tm_Rule", "01", "x", true});
    EXPECT_FALSE(SaveAttendanceParams(db(), p));
    EXPECT_TRUE(db().scalar("SELECT bIncludeDuty FROM hr_tm_LeaveType WHERE cCode = '01'").isNull());
    EXPECT_EQ(db().scalar("SELECT vParas FROM hr_tm_paras WHERE ntypecode = 0").toString(), "0");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Rule").toInt(), 1);
}
