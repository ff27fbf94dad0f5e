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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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
    // The workbench showing the kind, everyone's or only's records.
    business::tbmUsualDeal& bench(int kind, const QString& only = {}) {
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
        if (!only.isEmpty()) {
            // A click on a person's row takes it in or out.
            auto& g = *s.fraLeft->SGrdWorker;
            const int code = s.fraLeft->preset().columnOf("cPsn_Num");
            for (int r = 1; r < g.Rows(); ++r)
                if (g.isRowPainted(r) != (g.TextMatrix(r, code) == only))
                    QTest::mouseClick(g.viewport(), Qt::LeftButton, {},
                                      g.visualRect(g.model()->index(r, code)).center());
            EXPECT_EQ(s.fraLeft->selectedCount(), 1);
        }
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
         "SELECT COUNT(*) FROM hr_tm_Leave WHERE vRemark = '延长' OR vLeaveReason = '看病'",
         keptTyped("看病", "延长"), true},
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
        // The clerk types the end time and presses OK with the mouse: what leaving the field
        // refreshes (one person's remaining vacation among it) and what OK reads are one wait.
        {"日常业务管理 → 休假 → 增加 → 截止时间 → 确定", "the new vacation", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(4, "P1");
             platform::DialogService::setHandler([&](QDialog& d) {
                 auto& f = static_cast<tbmUDProcess&>(d);
                 d.show();
                 d.activateWindow();
                 EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
                 f.H.bDate->setValue(QDate(2026, 3, 20));
                 f.H.eDate->setValue(QDate(2026, 3, 20));
                 f.H.bTime->setValue(QTime(9, 0));
                 f.H.eTime->setFocus();
                 QTest::keyClicks(f.H.eTime, "1700");
                 // Typed, not computed: the box keeps it until a refresh reads the span.
                 f.H.amount->setText("1");
                 f.H.rem->setText("年休");
                 {
                     test::HeldAccount held(m_db.connectionString());
                     EXPECT_TRUE(held.held()) << held.error().toStdString();
                     QTest::mouseClick(f.cmdOk, Qt::LeftButton);
                     kept.open = d.isVisible();
                     kept.a = f.H.amount->text();
                     kept.b = f.H.rem->text();
                 }
                 if (d.isVisible())
                     QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
                 return d.result();
             });
             return [&w] { w.TbrMain()->ClickButton("Add"); };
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
        // The person box is read with every table held: its failure is no "nobody". The clerk
        // types the name and presses OK with the mouse: one wait.
        {"日常业务管理 → 请假 → 增加 → 请假人员 → 确定", "the person work table", busy,
         [&]() -> std::function<void()> {
             auto& w = bench(2);
             platform::DialogService::setHandler([&](QDialog& d) {
                 auto& f = static_cast<tbmUDProcess&>(d);
                 d.show();
                 d.activateWindow();
                 EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
                 f.L.bDate->setValue(QDate(2026, 3, 20));
                 f.L.eDate->setValue(QDate(2026, 3, 20));
                 f.L.name->clear();
                 f.L.name->setFocus();
                 QTest::keyClicks(f.L.name, "P1");
                 {
                     test::HeldAccount held(m_db.connectionString());
                     EXPECT_TRUE(held.held()) << held.error().toStdString();
                     QTest::mouseClick(f.cmdOk, Qt::LeftButton);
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
         "SELECT COUNT(*) FROM hr_tm_Leave", keptTyped("P1", ""), true},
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

// The remaining vacation and the overtime balance lines when their reads wait in vain for
// another session, or fail otherwise: one wait under the wait cursor, and the line says what
// happened, never blank or 0 as if there were nothing.
TEST_F(BusinessBusyTest, AReferenceLineThatCannotBeReadSaysSo) {
    const QString busy = platform::busyText();
    const QString unread = QStringLiteral("读取参考信息时发生错误");
    struct Case {
        const char* name;
        int kind;
        const char* table; // whose reads wait (SQLite: the whole file's), or that is not there
        bool onOpening;    // met as the dialog opens; else when the clerk leaves a changed begin date
        bool held;         // reads wait; else the table is renamed away
        QString expected;
    } cases[] = {
        {"休假 → 增加", 4, "hr_tm_Vac", true, true, busy},
        {"调休 → 增加", 5, "hr_tm_OverTimeToRest", true, true, busy},
        {"休假 → 增加 → 开始日期", 4, "hr_tm_Vac", false, true, busy},
        {"休假 → 增加, no quota table", 4, "hr_tm_VacRate", true, false, unread},
        {"调休 → 增加, no rest table", 5, "hr_tm_OverTimeToRest", true, false, unread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SQLite cannot hold one table: with the whole file held the workbench could not open
        // the dialog at all.
        if (c.held && c.onOpening && !db().isPostgres())
            continue;
        m_msg.clear();
        // The lines tell one person's amount.
        auto& w = bench(c.kind, "P1");
        const QString table = QString::fromLatin1(c.table);
        if (!c.held)
            db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO korva_away").arg(table));
        std::unique_ptr<test::HeldAccount> held;
        const auto hold = [&] {
            held = std::make_unique<test::HeldAccount>(m_db.connectionString(), QStringList{table}, true);
            EXPECT_TRUE(held->held()) << held->error().toStdString();
        };
        QString said;
        platform::DialogService::setHandler([&](QDialog& d) {
            auto& f = static_cast<tbmUDProcess&>(d);
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            if (!c.onOpening) {
                f.H.bDate->setFocus();
                hold();
                QTest::keyClick(f.H.bDate, Qt::Key_Down);
                f.H.app->setFocus();
            }
            said = (c.kind == 5 ? f.LabRef : f.LabVacRef)->text();
            held.reset();
            QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
            return d.result();
        });
        test::ClerkWaitWatch watch;
        if (c.held && c.onOpening)
            hold();
        w.TbrMain()->ClickButton("Add");
        held.reset();
        watch.stop();
        platform::DialogService::clearHandler();
        if (!c.held)
            db().exec(QStringLiteral("ALTER TABLE korva_away RENAME TO %1").arg(table));
        EXPECT_EQ(said.toStdString(), c.expected.toStdString());
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        if (c.held)
            watch.expectWaitUnderTheCursor();
    }
}

} // namespace

// 休假 → 增加 while another desk's long write holds the account: the persons chosen are written
// to the work table first, which on SQLite waits for that write. The clerk waits once, under the
// wait cursor, and reads the busy text; no dialog opens on persons no longer chosen.
TEST_F(BusinessBusyTest, AnAddWhosePersonsCannotBeWrittenWaitsOnceUnderTheWaitCursor) {
    if (db().isPostgres())
        GTEST_SKIP() << "the work table is the connection's own there: nothing to wait for";
    auto& w = bench(4, "P1");
    m_msg.clear();
    bool opened = false;
    platform::DialogService::setHandler([&](QDialog&) {
        opened = true;
        return 0;
    });
    test::ClerkWaitWatch watch;
    {
        test::HeldAccount held(m_db.connectionString(), {}, false, true);
        ASSERT_TRUE(held.held()) << held.error().toStdString();
        w.TbrMain()->ClickButton("Add");
    }
    watch.stop();
    watch.expectWaitUnderTheCursor();
    EXPECT_EQ(watch.waits(), 1);
    EXPECT_EQ(m_msg.prompts(), QStringList{platform::busyText()});
    EXPECT_FALSE(opened);
}
