/*
 * Drives the quota, delete and batch-modify commands of the business workbench, first as plain
 * functions given a connection and record keys, then through clicks on the real screen. The
 * fixture puts three quotas and a table of persons into the account, and tests read the stored
 * totals back after a command. Screen tests also share m_msg, where an answer must be queued
 * before the click that asks, and the DialogService handler, which plays the user of the batch
 * dialog. The veto and refusal rules are checked without an account.
 */
#include "UsualDealFixture.h"
#include "batch_modify/frmBusReplace.h"
#include "business/BusinessModify.h"
#include "business/DealEntry.h"
#include "business/BusinessLists.h"
#include "business/UsualDealCommands.h"
#include "business/tbmUsualDeal.h"
#include "host/PagedGrid.h"
#include "host/PagedQuery.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/CommonChecks.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Recordset.h"
#include "platform/services/FormulaEngine.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace korva;
using business::ComputedQuota;
using business::VacationUnit;

// Quotas of 2026 for P1 (two types, the second with a formula) and P2 (department missing);
// P1 used 2 days of the first.
class UsualDealCommandsTest : public test::UsualDealFixture {
protected:
    void SetUp() override {
        UsualDealFixture::SetUp();
        if (HasFatalFailure())
            return;
        QString sid;
        // saveText hands back the formula's id in sid, and type 02 refers to it. The formula is
        // the constant 7, so a total of 7 in these tests comes from a computation and not from the
        // stored 5, 3 or 10.
        ASSERT_TRUE(platform::formula::saveText(db(), sid, platform::formula::kQuotaContext, "hr_tm_vacrate.ntotal",
                                                "7"));
        db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bFormulaUsed, cFormulaID) VALUES ('02', '婚假', 1, ?)",
                  {sid});
        // Vacation rows get 2 days and their own key in iRecordID; the delete then leaves P1's use
        // alone, which the list test expects as 2.0000 on the 年假 quota.
        db().exec("UPDATE hr_tm_Vac SET nVacDays = 2, iRecordID = pk_hr_tm_Vac");
        db().exec("DELETE FROM hr_tm_Vac WHERE cPsn_Num <> 'P1'");
        // After the sealed February: a quota touching a sealed period is not recomputed.
        m_q1 = quota("P1", "01", "01", "2026-03-01", "2026-12-31", 5);
        m_q2 = quota("P1", "02", "01", "2026-04-01", "2026-12-31", 3);
        m_q3 = quota("P2", "01", "99", "2026-03-01", "2026-12-31", 10);
        m_table = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20), cPsn_Name varchar(40), vCardNo varchar(20), "
                                                  "cDepCode varchar(12)");
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name, cDepCode) SELECT cPsn_Num, cPsn_Name, "
                                 "cDept_num FROM hr_hi_person")
                      .arg(m_table));
        m_msg.clear();
    }
    // Returns the new row's key as text, read back as the highest one. That holds as long as keys
    // grow and nothing else inserts between the two statements.
    QString quota(const char* psn, const char* type, const char* dept, const char* begin, const char* end,
                  double total) {
        db().exec("INSERT INTO hr_tm_VacRate (cPsn_Num, vDepCode, cYear, cVacType, dBeginDate, dEndDate, nTotal) "
                  "VALUES (?, ?, '2026', ?, ?, ?, ?)",
                  {psn, dept, type, begin, end, total});
        return db().scalar("SELECT MAX(pk_hr_tm_VacRate) FROM hr_tm_VacRate").toString();
    }
    double total(const QString& key) {
        return db().scalar("SELECT nTotal FROM hr_tm_VacRate WHERE pk_hr_tm_VacRate = ?", {key}).toDouble();
    }
    int count(const char* table) { return db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(); }
    QString m_q1, m_q2, m_q3, m_table;
};

TEST_F(UsualDealCommandsTest, QuotaListWithUsedTime) {
    QString why;
    // Gives the name of the table of used time. An empty name means failure, with the reason in
    // why. The list query is then built from this table and the table of persons.
    const QString use = business::BuildVacationUse(db(), m_table, &why);
    ASSERT_FALSE(use.isEmpty()) << why.toStdString();
    host::PagedQuery q(db());
    q.setQuery(business::QuotaListQuery(m_table, use, "2026"));
    q.refresh();
    const platform::Recordset rs = q.readPage(1);
    const business::DealRowReader reader(6, rs);
    QStringList rows;
    for (int r = 0; r < rs.RecordCount(); ++r)
        rows << reader.texts(r).mid(1, 10).join('|');
    // These are ten fields after the first column, the last of them empty here. Within P1 the
    // later validity comes first (April before March), and P2's quota stays in the list with an
    // empty department, as 99 names none.
    EXPECT_EQ(rows, (QStringList{"P1|张三|行政部|2026|婚假|2026/04/01|2026/12/31|3.0000|0.0000|",
                                 "P1|张三|行政部|2026|年假|2026/03/01|2026/12/31|5.0000|2.0000|",
                                 "P2|李四||2026|年假|2026/03/01|2026/12/31|10.0000|0.0000|"}));
    q.setQuery(business::QuotaListQuery(m_table, use, "2025"));
    EXPECT_EQ(q.refresh(), 0);
}

// The expected results fit a comparison in hours. With days of 8 hours and ten calendar days, 30 x
// 8 = 240 equals 10 x 24 = 240 and passes, while 30.5 x 8 = 244 is over. For totals in hours the
// yearly limit divides by the same 8: 2928 / 8 = 366 passes, 2936 / 8 = 367 does not. A total
// exactly at a limit is allowed, both end dates count, and a null total is not vetoed.
TEST(QuotaVetoTest, SpanAndYear) {
    const VacationUnit days8{1, 8}, hours8{2, 8};
    const QDate jan1(2009, 1, 1), jan10(2009, 1, 10), dec31(2009, 12, 31);
    const QString span = "部分或全部人员的总休时间超过开始截止时间之差，计算结果不会保存。";
    const QString year = "部分或全部人员的总休时间超过366天，计算结果不会保存。";
    struct Case {
        const char* name;
        VacationUnit unit;
        QVariant total;
        QDate begin, end;
        QString expected;
    } cases[] = {
        {"30 days in ten days", days8, 30, jan1, jan10, ""},
        {"30.5 days in ten days", days8, 30.5, jan1, jan10, span},
        {"366 days in hours", hours8, 2928, jan1, QDate(2010, 1, 1), ""},
        {"367 days in hours", hours8, 2936, jan1, QDate(2010, 1, 1), year},
        {"366 days", VacationUnit{1, 1}, 366, jan1, QDate(2010, 1, 1), ""},
        {"366.5 days", VacationUnit{1, 1}, 366.5, jan1, QDate(2010, 1, 1), year},
        {"nothing computed", days8, QVariant(), jan1, dec31, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(business::QuotaVeto({ComputedQuota{c.total, c.begin, c.end}}, c.unit), c.expected);
    }
}

// A quota edited onto another type or validity with its total by formula: the formula computes
// for the values on the page, its veto judges them, and the save stores its result.
TEST_F(UsualDealCommandsTest, AnEditedQuotaIsComputedForItsNewTypeAndValidity) {
    // The first case ends in a save, with the formula's 7 in place of 10. The second is refused,
    // as 7 days do not fit the two-day validity, so the stored 3 has to stay.
    struct Case {
        const char* name;
        QString key, person;
        QDate begin, end;
        const char* refusal;
        double total;
    } cases[] = {
        {"年假 becomes 婚假", m_q3, "P2", QDate(2026, 5, 1), QDate(2026, 10, 31), "", 7},
        {"婚假 narrowed to two days", m_q2, "P1", QDate(2026, 6, 1), QDate(2026, 6, 2),
         "部分或全部人员的总休时间超过开始截止时间之差，计算结果不会保存。", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kind 6 with blnNew false and a record key makes this an edit of an existing quota.
        // strVacRateTable gets a fresh name for each case, so no result of an earlier case can be
        // picked up.
        business::UDProcessVars v;
        v.ResetDealFields(QDate(2026, 3, 14));
        v.intDealtype = 6;
        v.blnNew = false;
        v.strRecordID = c.key;
        v.strPsnNum = c.person;
        v.strHPYear = "2026";
        v.strTable = m_table;
        v.strVacRateTable = db().uniqueTempName();
        business::DealPageInput in;
        in.type = "婚假";
        in.beginDate = c.begin;
        in.endDate = c.end;
        in.formula = true;
        const business::Refusal r = business::CheckDealInput(db(), v, in);
        EXPECT_EQ(r.message, QString::fromUtf8(c.refusal));
        if (!r.refused()) {
            // The stored record is loaded for its other fields and overlaid with type and dates
            // from v. The test itself sets none of these on v, so they are what the check left
            // there. Nor does it hand the 7 to the save: it passes strVacRateTable, the same name
            // the check had.
            business::StoredRecord e;
            ASSERT_TRUE(business::LoadStoredRecord(db(), 6, c.key, e));
            e.typeName = v.strHPTypeName;
            e.begin = v.strHPBeginDT;
            e.end = v.strHPEndDT;
            ASSERT_TRUE(business::SaveRecordModify(db(), e, true, v.strVacRateTable).ok);
        }
        EXPECT_DOUBLE_EQ(total(c.key), c.total);
    }
}

TEST_F(UsualDealCommandsTest, CountWritesOnlyTheMarkedQuotasByKey) {
    EXPECT_EQ(business::ComputeMarkedQuotas(db(), {}).message, "请选择休假额度纪录！");
    // The type without a formula keeps its total; the marked quota of the formula type takes 7.
    const business::CountResult r = business::ComputeMarkedQuotas(db(), {m_q1, " " + m_q2 + " "});
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    // Both marked quotas count as written, also the one whose total stays 5. The blanks put around
    // the second key do not keep it from being found.
    EXPECT_EQ(r.written, 2);
    EXPECT_DOUBLE_EQ(total(m_q1), 5);
    EXPECT_DOUBLE_EQ(total(m_q2), 7);
    EXPECT_DOUBLE_EQ(total(m_q3), 10);

    // A total beyond its span is vetoed; nothing is written.
    db().exec("UPDATE hr_tm_VacRate SET dEndDate = '2026-04-01' WHERE pk_hr_tm_VacRate = ?", {m_q2});
    // The stored total is set to 1, so a 7 written in spite of the veto would show. The validity
    // is now the single day 1 April.
    db().exec("UPDATE hr_tm_VacRate SET nTotal = 1 WHERE pk_hr_tm_VacRate = ?", {m_q2});
    EXPECT_EQ(business::ComputeMarkedQuotas(db(), {m_q2}).message,
              "部分或全部人员的总休时间超过开始截止时间之差，计算结果不会保存。");
    EXPECT_DOUBLE_EQ(total(m_q2), 1);

    // A quota in a sealed period is not rewritten.
    db().exec("UPDATE hr_tm_VacRate SET dBeginDate = '2026-02-01', dEndDate = '2026-12-31' WHERE "
              "pk_hr_tm_VacRate = ?",
              {m_q2});
    // The validity is long again, so the span no longer stands in the way; its start in the sealed
    // February is what refuses the quota now.
    EXPECT_EQ(business::ComputeMarkedQuotas(db(), {m_q2}).message, "休假额度业务时间已经封存，计算结果不会保存。");
    EXPECT_DOUBLE_EQ(total(m_q2), 1);
}

TEST_F(UsualDealCommandsTest, DeleteSkipsWhatOthersRemoved) {
    // Lists the keys before anything is removed, so a key may name a record that is gone when the
    // delete runs, as when another user was quicker.
    const auto keys = [this](const char* table, const char* key) {
        QStringList out;
        const platform::Recordset rs =
            db().query(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2").arg(table, key));
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << rs.at(i, 0).toString();
        return out;
    };
    // Trips, one transaction: the second is gone, the other two go.
    const QStringList trips = keys("hr_tm_Errand", "pk_hr_tm_Errand");
    ASSERT_EQ(trips.size(), 3);
    // The doubled quote is SQL for the code P3'%. Its trip is put into March, clear of the sealed
    // February, since one sealed record would refuse the whole run, as with the leaves below.
    db().exec("UPDATE hr_tm_Errand SET dBeginDate = '2026-03-02 08:00:00' WHERE cPsn_Num = 'P3''%'");
    db().exec("DELETE FROM hr_tm_Errand WHERE pk_hr_tm_Errand = ?", {trips[1]});
    business::DeleteResult d = business::DeleteRecords(db(), 3, trips);
    EXPECT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_EQ(d.deleted, 2);
    EXPECT_EQ(d.gone, 1);
    EXPECT_EQ(count("hr_tm_Errand"), 0);

    // Leave, one transaction: a sealed record refuses the whole run.
    const QStringList leave = keys("hr_tm_Leave", "pk_hr_tm_Leave");
    d = business::DeleteRecords(db(), 2, leave);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.message.indexOf("封存"), -1);
    EXPECT_EQ(count("hr_tm_Leave"), 3);

    // Overtime, one per record: the run goes on past a record already gone.
    const QStringList overtime = keys("hr_tm_OverTimeResult", "uRecordID");
    // The missing record is the first in the list, so stopping at it would leave the other two
    // undeleted.
    db().exec("DELETE FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {overtime[0]});
    d = business::DeleteRecords(db(), 1, overtime);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.deleted, 2);
    EXPECT_EQ(d.gone, 1);
    EXPECT_EQ(business::NothingSelectedMessage(4), "没有选择休假安排信息！");
}

// The quota tab on the screen: the view, Count on a marked row, and delete after the question.
TEST_F(UsualDealCommandsTest, QuotaTabOnTheScreen) {
    business::tbmUsualDeal s;
    s.resize(1280, 800);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.fraLeft->chooseMode(host::PersonMode::All);
    s.fraLeft->cmdSelAll->click();
    QTest::mouseClick(s.TabDeal, Qt::LeftButton, {}, s.TabDeal->tabRect(5).center());
    EXPECT_EQ(s.currentKind(), 6);
    // One row is the heading alone: choosing the tab does not load the list, and Count stays off
    // until cmdHPShow has filled it.
    EXPECT_EQ(s.SGrdHolPeriod->Rows(), 1);
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Count"));
    s.cmdHPShow->click();
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    ASSERT_EQ(s.SGrdHolPeriod->Rows(), 4);
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Count"));
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Delete"));

    platform::DravikGrid* g = s.SGrdHolPeriod;
    g->SelectRow(1, true); // 婚假 of P1, latest first
    s.TbrMain()->ClickButton("Count");
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    // The database and the grid are both checked: the grid shows the new total without another
    // click on cmdHPShow. The marks are gone afterwards, which is why the Delete that follows
    // finds nothing selected.
    EXPECT_DOUBLE_EQ(total(m_q2), 7);
    EXPECT_EQ(g->TextMatrix(1, 8), "7.0000");
    EXPECT_TRUE(s.GetSelectedRows(*g).isEmpty());

    s.TbrMain()->ClickButton("Delete");
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择休假额度信息！");
    g->SelectRow(3, true);
    // 7 is the answer No and 6 is Yes. The mark on row 3 outlives the No, so the second click
    // deletes that quota without marking it again.
    m_msg.queueAnswer(7);
    s.TbrMain()->ClickButton("Delete");
    EXPECT_EQ(count("hr_tm_VacRate"), 3);
    m_msg.queueAnswer(6);
    s.TbrMain()->ClickButton("Delete");
    EXPECT_EQ(count("hr_tm_VacRate"), 2);
    EXPECT_EQ(g->Rows(), 3);

    s.comYear->setCurrentIndex(-1);
    m_msg.clear();
    s.cmdHPShow->click();
    EXPECT_EQ(m_msg.lastPrompt(), "请选择考勤年度！");
}

// What may go to batch modify: late-departure overtime is checked first, then the selection.
TEST(BatchModifyRefusalTest, Cases) {
    using business::MarkedRow;
    // A row is the person's code, the compute type and the planned hours. What is refused with
    // this text is type 6 without hours, where "0", "0.00" and an empty text all count as none;
    // with 2.00 hours the same type may go. The type matters for kind 1 alone: the last case gives
    // it to kind 3 and passes.
    const QString lateOvertime = "不能批改延时下班转加班得到的加班结果！";
    struct Case {
        int kind;
        QList<MarkedRow> rows;
        QString refusal;
    } cases[] = {
        {1, {}, "没有选择加班信息！"},
        {6, {}, "没有选择休假额度信息！"},
        {4, {}, "没有选择休假信息！"},
        {2, {{"P1", "", ""}, {"P2", "", ""}, {"P1", "", ""}}, "不能对同一个人的多条请假信息进行批改！"},
        {2, {{"P1", "", ""}, {"P1 ", "", ""}}, ""}, // two persons: codes are keys as stored
        {5, {{"P1", "", ""}, {"P2", "", ""}}, ""},
        {1, {{"P1", "1", "0.00"}, {"P2", "6", "0.00"}}, lateOvertime},
        {1, {{"P1", "6", ""}}, lateOvertime},
        // Late-departure overtime is refused before the duplicate is seen.
        {1, {{"P1", "1", "2.00"}, {"P1", "6", "0"}}, lateOvertime},
        {1, {{"P1", "1", "0.00"}, {"P2", "6", "2.00"}}, ""},
        {1, {{"P1", "6", "2.00"}, {"P1", "4", "1.00"}}, "不能对同一个人的多条加班信息进行批改！"},
        // Only overtime has compute types.
        {3, {{"P1", "6", "0"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.rows.size() << " rows");
        EXPECT_EQ(business::BatchModifyRefusal(c.kind, c.rows), c.refusal);
    }
}

// The hand-off on the screen: refusals open no dialog; the dialog gets the marked records and
// the workbench reloads the page shown after a write, the first page when records went missing.
TEST_F(UsualDealCommandsTest, BatchModifyOnTheScreen) {
    // Two leaves to a page, so that the leave tab has a second page once P1 gets another leave in
    // the next statement.
    host::SavePageSize("TM020302", 2);
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cDepCode, cLeaveType, dBeginDate, dEndDate) VALUES "
              "('P1', '01', '01', '2026-03-20 08:30:00', '2026-03-20 17:30:00')");
    int dialogs = 0, help = 0;
    QString remark = "复核";
    std::function<void()> meanwhile; // another user's change while the dialog is open
    // One handler serves the three dialogs of this test. It holds remark and meanwhile by
    // reference, so changing them between clicks changes what the next dialog does. A dialog of
    // another class makes the reference cast throw.
    platform::DialogService::setHandler([&](QDialog& d) {
        auto& f = dynamic_cast<batch_modify::frmBusReplace&>(d);
        ++dialogs;
        help = f.helpContext();
        for (size_t i = 0; i < f.items().size(); ++i)
            if (f.items()[i].code == "vRemark")
                f.CmbItemName->setCurrentIndex(static_cast<int>(i));
        f.txtContent->setText(remark);
        // Runs after the dialog was given its records and before OK, the gap in which another
        // user's delete matters.
        if (meanwhile)
            meanwhile();
        m_msg.queueAnswer(platform::MsgYes);
        f.cmdOK->click();
        return f.result();
    });
    const auto remarks = [&](const char* table, const char* order) {
        QStringList out;
        const auto rs = db().query(QStringLiteral("SELECT cPsn_Num, vRemark FROM %1 ORDER BY %2").arg(table, order));
        for (int r = 0; r < rs.RecordCount(); ++r)
            out << rs.at(r, "cPsn_Num").toString() + ":" + rs.at(r, "vRemark").toString();
        return out.join(' ');
    };

    business::tbmUsualDeal s;
    ASSERT_NO_FATAL_FAILURE(showMarch(s));
    platform::DravikGrid* g = s.SGrdWorkOverTime;
    ASSERT_EQ(g->Rows(), 3);
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("BusReplace"));
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择加班信息！");

    // Overtime of types 1 and 6, the latter with planned hours: both handed over.
    g->SelectRow(1, true);
    g->SelectRow(2, true);
    m_msg.clear();
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(help, s.HelpContextID());
    EXPECT_EQ(m_msg.prompts().join('|'), "确定执行批量替换？");
    EXPECT_EQ(remarks("hr_tm_OverTimeResult", "dJbDate"), "P1:复核 P2:复核 P2:");
    EXPECT_EQ(g->TextMatrix(1, 12), "复核");
    EXPECT_TRUE(s.GetSelectedRows(*g).isEmpty());

    db().exec("UPDATE hr_tm_OverTimeResult SET nManHours = 0 WHERE iComputeType = 6");
    // Shows the list again, so that the rows carry the changed hours into the check: type 6 with 0
    // hours is now refused.
    s.cmdOk->click();
    g->SelectRow(1, true);
    g->SelectRow(2, true);
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(m_msg.lastPrompt(), "不能批改延时下班转加班得到的加班结果！");
    EXPECT_EQ(dialogs, 1);

    // Leave, two to a page: the first page holds both of P1's.
    QTest::mouseClick(s.TabDeal, Qt::LeftButton, {}, s.TabDeal->tabRect(1).center());
    g = s.SGrdLeave;
    ASSERT_EQ(g->Rows(), 3);
    EXPECT_EQ(g->TextMatrix(1, 1) + g->TextMatrix(2, 1), "P1P1");
    g->SelectRow(1, true);
    g->SelectRow(2, true);
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(m_msg.lastPrompt(), "不能对同一个人的多条请假信息进行批改！");
    EXPECT_EQ(dialogs, 1);

    // A write keeps the page shown.
    s.TbrMain()->ClickButton("Next");
    ASSERT_EQ(s.dealList(2).pages().currentPage(), 2);
    // The person is read from the grid, because who lands on page 2 depends on the order of the
    // list.
    const QString p2 = g->TextMatrix(1, 1);
    g->SelectRow(1, true);
    remark = "已批";
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(s.dealList(2).pages().currentPage(), 2);
    EXPECT_EQ(s.edtCurPage->text(), "2");
    EXPECT_EQ(g->TextMatrix(1, 1), p2);

    // A marked record removed meanwhile: nothing written, the first page shown.
    g->SelectRow(1, true);
    remark = "再批";
    // Deletes this person's leaves while the dialog is open, so the marked record can no longer be
    // found when OK is clicked.
    meanwhile = [&] { db().exec("DELETE FROM hr_tm_Leave WHERE cPsn_Num = ?", {p2}); };
    m_msg.clear();
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(m_msg.lastPrompt(), "某些所选业务数据已经被其他用户删除，批改操作无法完成！");
    EXPECT_EQ(s.dealList(2).pages().currentPage(), 1);
    EXPECT_FALSE(remarks("hr_tm_Leave", "dBeginDate").contains("再批"));
    EXPECT_TRUE(s.isVisible());
}

// Codes that differ only by a trailing blank are two persons: their records go to batch modify
// together, each written under its own code.
TEST_F(UsualDealCommandsTest, CodesDifferingByATrailingBlankAreTwoPersonsForBatchModify) {
    // With the codes trimmed, the two would look like one person marked twice and be refused as
    // duplicates, and the dialog would not open.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) "
              "VALUES ('P1 ', '王五', '01', 1, 1, 'C4')");
    db().exec("DELETE FROM hr_tm_Leave");
    db().exec(
        "INSERT INTO hr_tm_Leave (cPsn_Num, cDepCode, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
        "('P1', '01', '01', '2026-03-20 08:30:00', '2026-03-20 17:30:00', 8), "
        "('P1 ', '01', '01', '2026-03-20 08:30:00', '2026-03-20 17:30:00', 8)");
    int dialogs = 0;
    platform::DialogService::setHandler([&](QDialog& d) {
        auto& f = dynamic_cast<batch_modify::frmBusReplace&>(d);
        ++dialogs;
        for (size_t i = 0; i < f.items().size(); ++i)
            if (f.items()[i].code == "vRemark")
                f.CmbItemName->setCurrentIndex(static_cast<int>(i));
        f.txtContent->setText("复核");
        m_msg.queueAnswer(platform::MsgYes);
        f.cmdOK->click();
        return f.result();
    });
    business::tbmUsualDeal s;
    ASSERT_NO_FATAL_FAILURE(showMarch(s));
    QTest::mouseClick(s.TabDeal, Qt::LeftButton, {}, s.TabDeal->tabRect(1).center());
    platform::DravikGrid* g = s.SGrdLeave;
    ASSERT_EQ(g->Rows(), 3);
    // The join makes the trailing blank visible: the grid has to hold the second code as "P1 ",
    // not trimmed.
    EXPECT_EQ(QStringList({g->TextMatrix(1, 1), g->TextMatrix(2, 1)}).join('|'), "P1|P1 ");
    g->SelectRow(1, true);
    g->SelectRow(2, true);
    m_msg.clear();
    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(m_msg.prompts().join('|'), "确定执行批量替换？");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Leave WHERE vRemark = '复核'").toInt(), 2);
}
