// The business workbench's writers while another process holds the account: each tells the
// clerk the busy text, writes nothing and keeps the dialog open with what was typed.
#include "UsualDealFixture.h"
#include "business/tbmUDProcess.h"
#include "business/tbmUsualDeal.h"
#include "business/tbmWOTEdit.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "support/HeldAccount.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

using namespace korva;
using business::tbmUDProcess;
using business::tbmWOTEdit;

namespace {

class BusinessBusyTest : public test::UsualDealFixture {
protected:
    void SetUp() override {
        m_connectionOptions = test::shortWaitOption();
        UsualDealFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A sealed row on the page keeps Modify off; P1's trip and vacation over the days of
        // the leave would refuse it whatever the hold.
        db().exec("DELETE FROM hr_tm_Leave WHERE dBeginDate < '2026-03-01'");
        db().exec("DELETE FROM hr_tm_Errand WHERE cPsn_Num = 'P1'");
        db().exec("DELETE FROM hr_tm_Vac WHERE cPsn_Num = 'P1'");
    }
    void TearDown() override {
        platform::DialogService::clearHandler();
        m_bench.reset();
        UsualDealFixture::TearDown();
    }
    business::tbmUsualDeal& bench(int kind) {
        m_bench = std::make_unique<business::tbmUsualDeal>();
        auto& s = *m_bench;
        s.resize(1280, 800);
        s.show();
        // Everyone, in the edition's own way.
        if (platform::isClassic())
            s.fraLeft->chkAll->click();
        else
            s.fraLeft->chooseMode(host::PersonMode::All);
        s.fraLeft->cmdSelAll->click();
        s.scale->CmbPeriod->setCurrentIndex(s.scale->CmbPeriod->findText("2026-3"));
        s.cmdOk->click();
        s.TabDeal_Click(kind);
        return s;
    }
    // Marks the row of person code on the grid; false when it is not listed.
    static bool mark(platform::DravikGrid& g, const QString& code) {
        int row = 0;
        for (int r = 1; r < g.Rows(); ++r)
            if (g.TextMatrix(r, 1) == code)
                row = r;
        for (int r = 1; r < g.Rows(); ++r)
            g.SelectRow(r, r == row);
        return row > 0;
    }
    void run(const std::vector<test::BusyWriter>& rows) {
        test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                             [this](const QString& sql) { return scalarOutside(sql); });
    }
    std::unique_ptr<business::tbmUsualDeal> m_bench;
};

TEST_F(BusinessBusyTest, EveryWriterOfTheWorkbenchTellsTheClerkAndKeepsWhatWasTyped) {
    const QString busy = platform::busyText();
    // What the dialog showed after the clerk's OK was refused.
    struct Kept {
        bool open = false;
        QString a, b;
    } kept;
    // The clerk types, another process takes the account, the clerk presses OK, reads the
    // message, notes what the dialog still shows and gives up for now.
    const auto typeHeldOk = [&](auto&& type, auto&& read, QPushButton* (*ok)(QDialog&), QPushButton* (*cancel)(QDialog&),
                                const QStringList& pgTables = {}) {
        return [&, type, read, ok, cancel, pgTables](QDialog& d) {
            d.show();
            type(d);
            {
                test::HeldAccount held(m_db.connectionString(), pgTables);
                EXPECT_TRUE(held.held()) << held.error().toStdString();
                ok(d)->click();
                kept.open = d.isVisible();
                read(d);
            }
            if (d.isVisible())
                cancel(d)->click();
            return d.result();
        };
    };
    const auto udOk = [](QDialog& d) { return static_cast<tbmUDProcess&>(d).cmdOk; };
    const auto udCancel = [](QDialog& d) { return static_cast<tbmUDProcess&>(d).cmdCancel; };
    const auto otOk = [](QDialog& d) { return static_cast<tbmWOTEdit&>(d).cmdOk; };
    const auto otCancel = [](QDialog& d) { return static_cast<tbmWOTEdit&>(d).cmdCancel; };
    const auto keptTyped = [&](const char* a, const char* b) {
        return [&, a, b] {
            EXPECT_TRUE(kept.open) << "the dialog stays open after the message";
            EXPECT_EQ(kept.a, a);
            EXPECT_EQ(kept.b, b);
            kept = {};
            platform::DialogService::clearHandler();
        };
    };

    const std::vector<test::BusyWriter> rows = {
        {"日常业务管理 → 加班 → 修改 → 确定", "the overtime record", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(1);
             if (!mark(*w.SGrdWorkOverTime, "P1") || !w.TbrMain()->isButtonEnabled("Modify"))
                 return {};
             platform::DialogService::setHandler(typeHeldOk(
                 [](QDialog& d) {
                     auto& f = static_cast<tbmWOTEdit&>(d);
                     f.txtTime->setText("3");
                     f.txtMem->setText("补登");
                 },
                 [&](QDialog& d) {
                     auto& f = static_cast<tbmWOTEdit&>(d);
                     kept.a = f.txtTime->text();
                     kept.b = f.txtMem->text();
                 },
                 otOk, otCancel));
             return [&w] { w.TbrMain()->ClickButton("Modify"); };
         },
         "SELECT SUM(nManHours) FROM hr_tm_OverTimeResult", keptTyped("3", "补登"), true},
        {"日常业务管理 → 请假 → 修改 → 确定", "the leave record", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(2);
             if (!mark(*w.SGrdLeave, "P1") || !w.TbrMain()->isButtonEnabled("Modify"))
                 return {};
             platform::DialogService::setHandler(typeHeldOk(
                 [](QDialog& d) {
                     d.findChild<QLineEdit*>("txtLReason")->setText("看病");
                     d.findChild<QLineEdit*>("txtLRem")->setText("延长");
                 },
                 [&](QDialog& d) {
                     kept.a = d.findChild<QLineEdit*>("txtLReason")->text();
                     kept.b = d.findChild<QLineEdit*>("txtLRem")->text();
                 },
                 udOk, udCancel));
             return [&w] { w.TbrMain()->ClickButton("Modify"); };
         },
         "SELECT COUNT(*) FROM hr_tm_Leave WHERE vRemark = '延长' OR vLeaveReason = '看病'", keptTyped("看病", "延长"),
         true},
        {"日常业务管理 → 休假 → 增加 → 确定", "the new vacation", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(4);
             platform::DialogService::setHandler(typeHeldOk(
                 [](QDialog& d) {
                     auto& f = static_cast<tbmUDProcess&>(d);
                     f.H.bDate->setValue(QDate(2026, 3, 20));
                     f.H.eDate->setValue(QDate(2026, 3, 20));
                     f.H.bTime->setValue(QTime(9, 0));
                     f.H.eTime->setValue(QTime(17, 0));
                     f.H.amount->setText("1");
                     f.H.rem->setText("年休");
                 },
                 [&](QDialog& d) {
                     auto& f = static_cast<tbmUDProcess&>(d);
                     kept.a = f.H.amount->text();
                     kept.b = f.H.rem->text();
                 },
                 udOk, udCancel));
             // Nobody holds a quota: the question on the way is answered Yes.
             return [&w, this] {
                 m_msg.queueAnswer(platform::MsgYes);
                 w.TbrMain()->ClickButton("Add");
             };
         },
         "SELECT COUNT(*) FROM hr_tm_Vac", keptTyped("1", "年休"), true},
        {"日常业务管理 → 调休 → 增加 → 确定", "the new rest", busy,
         [&]() -> std::function<void()> {
             // Overtime enough for everyone's rest.
             db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                       "nOverTimeHours) SELECT cPsn_Num, '2026-03-08', '01', 1, 20, 20 FROM hr_hi_person");
             auto& w = bench(5);
             platform::DialogService::setHandler(typeHeldOk(
                 [](QDialog& d) {
                     auto& f = static_cast<tbmUDProcess&>(d);
                     f.R.bDate->setValue(QDate(2026, 3, 20));
                     f.R.eDate->setValue(QDate(2026, 3, 20));
                     f.R.bTime->setValue(QTime(9, 0));
                     f.R.eTime->setValue(QTime(17, 0));
                     f.R.amount->setText("2");
                     f.R.rem->setText("补休");
                 },
                 [&](QDialog& d) {
                     auto& f = static_cast<tbmUDProcess&>(d);
                     kept.a = f.R.amount->text();
                     kept.b = f.R.rem->text();
                 },
                 udOk, udCancel));
             return [&w] { w.TbrMain()->ClickButton("Add"); };
         },
         "SELECT COUNT(*) FROM hr_tm_OverTimeToRest", keptTyped("2", "补休"), true},
        // The persons read before the hold; on PostgreSQL only the leave table is held, so the
        // wait is the conflict read's.
        {"日常业务管理 → 请假 → 增加 → 确定", "the new leave", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(2);
             platform::DialogService::setHandler(typeHeldOk(
                 [](QDialog& d) {
                     auto& f = static_cast<tbmUDProcess&>(d);
                     f.L.name->setText("张三");
                     f.PersonBoxLeft(f.L);
                     f.L.bDate->setValue(QDate(2026, 3, 20));
                     f.L.eDate->setValue(QDate(2026, 3, 20));
                     f.L.bTime->setValue(QTime(9, 0));
                     f.L.eTime->setValue(QTime(17, 0));
                     f.L.reason->setText("看病");
                 },
                 [&](QDialog& d) {
                     auto& f = static_cast<tbmUDProcess&>(d);
                     kept.a = f.L.name->text();
                     kept.b = f.L.reason->text();
                 },
                 udOk, udCancel, {"hr_tm_Leave"}));
             return [&w] { w.TbrMain()->ClickButton("Add"); };
         },
         "SELECT COUNT(*) FROM hr_tm_Leave", keptTyped("张三", "看病"), true},
        // The person box is read with every table held: its failure is no "nobody".
        {"日常业务管理 → 请假 → 增加 → 请假人员 → 确定", "the person work table", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(2);
             platform::DialogService::setHandler([&](QDialog& d) {
                 auto& f = static_cast<tbmUDProcess&>(d);
                 d.show();
                 f.L.bDate->setValue(QDate(2026, 3, 20));
                 f.L.eDate->setValue(QDate(2026, 3, 20));
                 {
                     test::HeldAccount held(m_db.connectionString());
                     EXPECT_TRUE(held.held()) << held.error().toStdString();
                     f.L.name->setText("张三");
                     f.PersonBoxLeft(f.L);
                     f.cmdOk->click();
                     kept.open = d.isVisible();
                     kept.a = f.L.name->text();
                     kept.b = f.L.reason->text();
                 }
                 if (d.isVisible())
                     f.cmdCancel->click();
                 return d.result();
             });
             return [&w] { w.TbrMain()->ClickButton("Add"); };
         },
         "SELECT COUNT(*) FROM hr_tm_Leave", keptTyped("张三", ""), true},
        {"日常业务管理 → 请假 → 删除 → 是", "the leave records", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(2);
             if (!mark(*w.SGrdLeave, "P1") || !w.TbrMain()->isButtonEnabled("Delete"))
                 return {};
             return [&w, this] {
                 m_msg.queueAnswer(platform::MsgYes);
                 w.TbrMain()->ClickButton("Delete");
             };
         },
         "SELECT COUNT(*) FROM hr_tm_Leave"},
    };
    run(rows);
}

} // namespace
