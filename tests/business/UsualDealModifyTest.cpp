#include "UsualDealFixture.h"
#include "business/UsualDealModify.h"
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

class UsualDealModifyTest : public test::UsualDealFixture {
protected:
    void TearDown() override {
        platform::DialogService::clearHandler();
        UsualDealFixture::TearDown();
    }
    double hours(const QString& key) {
        return db().scalar("SELECT nManHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {key}).toDouble();
    }
};

TEST_F(UsualDealModifyTest, OvertimeRecordThroughItsDialog) {
    int dialogs = 0;
    std::function<void(tbmWOTEdit&)> script;
    platform::DialogService::setHandler([&](QDialog& d) {
        auto& f = dynamic_cast<tbmWOTEdit&>(d);
        ++dialogs;
        f.show();
        script(f);
        return f.result();
    });
    business::tbmUsualDeal s;
    s.resize(1280, 800);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.fraLeft->chooseMode(host::PersonMode::All);
    s.fraLeft->cmdSelAll->click();
    s.scale->CmbPeriod->setCurrentIndex(s.scale->CmbPeriod->findText("2026-3"));
    s.cmdOk->click();
    platform::DravikGrid* g = s.SGrdWorkOverTime;
    ASSERT_EQ(g->Rows(), 3);
    ASSERT_TRUE(s.TbrMain()->isButtonEnabled("Modify"));
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择加班信息！");
    g->SelectRow(1, true);
    g->SelectRow(2, true);
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "修改操作只能针对一条加班信息！");
    EXPECT_EQ(dialogs, 0);
    g->SelectRow(2, false);
    const QString key = g->TextMatrix(1, 0).trimmed();
    ASSERT_EQ(hours(key), 2);

    // Cancel writes nothing.
    script = [](tbmWOTEdit& f) {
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
    m_msg.clear();
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    EXPECT_EQ(hours(key), 3);
    EXPECT_EQ(g->TextMatrix(1, 12), "补登");

    // Deleted by another user while the dialog was open.
    g->SelectRow(1, true);
    script = [&](tbmWOTEdit& f) {
        db().exec("DELETE FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {key});
        f.cmdOk->click();
    };
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "该业务数据已经被其他用户删除，无法完成操作！");
    EXPECT_EQ(g->Rows(), 2);
}

TEST_F(UsualDealModifyTest, MessagesNameTheirKind) {
    EXPECT_EQ(business::ModifyNothingSelected(6), "没有选择休假额度信息！");
    EXPECT_EQ(business::ModifyOnlyOne(5), "修改操作只能针对一条调休信息！");
    EXPECT_EQ(business::ModifyOnlyOne(2), "修改操作只能针对一条请假信息！");
}

// Kinds 2 to 6 through the business entry dialog's editor: the record as stored, written back
// by key, the list reloaded; a record deleted meanwhile is said and nothing is written.
TEST_F(UsualDealModifyTest, LeaveThroughTheRecordEditor) {
    auto& editor = business::businessRecordEditor();
    const business::RecordEditor saved = editor;
    std::function<void()> meanwhile;
    QString seenType;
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
    business::tbmUsualDeal s;
    s.resize(1280, 800);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.fraLeft->chooseMode(host::PersonMode::All);
    s.fraLeft->cmdSelAll->click();
    s.scale->CmbPeriod->setCurrentIndex(s.scale->CmbPeriod->findText("2026-3"));
    s.cmdOk->click();
    s.TabDeal_Click(2);
    platform::DravikGrid* g = s.SGrdLeave;
    int row = 0;
    for (int r = 1; r < g->Rows(); ++r)
        if (g->TextMatrix(r, 1) == "P1")
            row = r;
    ASSERT_GT(row, 0);
    const QString key = g->TextMatrix(row, 0).trimmed();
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
    meanwhile = [&] { db().exec("DELETE FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {key}); };
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "该业务数据已经被其他用户删除！");
    editor = saved;
}
