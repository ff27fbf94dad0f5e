// The schedule workbench's writers while another process holds the account: each tells the clerk
// the busy text, writes nothing and keeps the dialog with what was typed.
#include "BlockGestures.h"
#include "ClassicScheduleFixture.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/RefList.h"
#include "platform/data/StatementError.h"
#include "platform/services/PrintControl.h"
#include "scheduling/AutoScheduleDialogs.h"
#include "scheduling/BatchScheduleDialog.h"
#include "scheduling/CycleScheduleDialog.h"
#include "scheduling/ReferScheduleDialog.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ShiftExchangeDialog.h"
#include "scheduling/tbmTeamManage.h"
#include "scheduling/tbmTeamManageClassic.h"
#include "support/HeldAccount.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace korva;
using namespace korva::scheduling;
using korva::test::md;

namespace {

class ScheduleBusyWritersTest : public test::ClassicScheduleFixture {
protected:
    void SetUp() override {
        m_connectionOptions = test::shortWaitOption();
        ClassicScheduleFixture::SetUp();
        if (HasFatalFailure())
            return;
        schedule("P001", md(3, 10), "01");
        schedule("P002", md(3, 12), "02");
        db().exec("UPDATE hr_tm_Rule SET cDefaultDuty = '01' WHERE cCode = '00'");
    }
    void TearDown() override {
        m_held.reset();
        m_classic.reset();
        m_korva.reset();
        ClassicScheduleFixture::TearDown();
    }
    tbmTeamManageClassic& classicList() {
        m_classic = std::make_unique<tbmTeamManageClassic>();
        m_classic->setPrnControl(new platform::ScriptedPrintControl(m_classic.get()));
        m_classic->resize(1280, 800);
        m_classic->show();
        m_classic->persons()->chkAll->click();
        m_classic->persons()->selection().click(0);
        m_classic->optTime->click();
        m_classic->dtpStart->setValue(md(3, 1));
        m_classic->dtpEnd->setValue(md(3, 31));
        m_classic->cmdShow->click();
        return *m_classic;
    }
    tbmTeamManage& matrix() {
        m_korva = std::make_unique<tbmTeamManage>();
        m_korva->setPrnControl(new platform::ScriptedPrintControl(m_korva.get()));
        m_korva->show();
        if (m_korva->persons()->chkAll)
            m_korva->persons()->chkAll->click();
        else
            m_korva->persons()->chooseMode(host::PersonMode::All);
        m_korva->persons()->cmdSelAll->click();
        return *m_korva;
    }
    // The account is taken while the clerk reads this question (the command's right already
    // taken), so the hold meets the writer itself.
    void holdAt(const QString& prompt) {
        m_msg.setWhileShown([this, prompt](const platform::ScriptedMessageBox::Shown& shown) {
            if (shown.prompt == prompt && !m_held) {
                m_held = std::make_unique<test::HeldAccount>(m_db.connectionString());
                EXPECT_TRUE(m_held->held()) << m_held->error().toStdString();
            }
        });
    }
    // Ends the hold once the command has ended (before the row's written query reads).
    void release() {
        EXPECT_TRUE(m_held) << "the question was asked";
        m_held.reset();
        m_msg.setWhileShown({});
    }
    void run(const std::vector<test::BusyWriter>& rows) {
        test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                             [this](const QString& sql) { return scalarOutside(sql); });
    }
    std::unique_ptr<tbmTeamManageClassic> m_classic;
    std::unique_ptr<tbmTeamManage> m_korva;
    std::unique_ptr<test::HeldAccount> m_held;
};

TEST_F(ScheduleBusyWritersTest, EveryWriterOfTheWorkbenchTellsTheClerkAndWritesNothing) {
    const QString busy = platform::busyText();
    struct Kept {
        bool open = false;
        QString date1, date2, reason;
    } kept;
    QString refCode;
    const QString scheduled = "SELECT COUNT(*) || '/' || COALESCE(SUM(CASE WHEN cDutyCode = '01' THEN 1 ELSE 0 END), 0) "
                              "FROM hr_tm_DayResult";

    // The matrix's save keeps the clerk's cells and writes them once the account is free. On
    // PostgreSQL the held rows fail the save's first read, which is told in the save's own words.
    const std::vector<test::BusyWriter> matrixSave = {
        {"排班管理 → 修改 → 保存", "the edited cells", busy,
         [&]() -> std::function<void()> {
             auto& w = matrix();
             w.optTime->click();
             w.dtpStart->setValue(md(3, 9));
             w.dtpEnd->setValue(md(3, 15));
             w.cmdShow->click();
             platform::DravikGrid& g = *w.SGrdByManual;
             if (g.Rows() < 2 || !w.TbrMain()->ClickButton("Modify"))
                 return {};
             g.setTextMatrix(1, MatrixFixedCols + 2, "白班"); // P001 on 11 March
             m_msg.clear();
             return [&w] { w.TbrMain()->ClickButton("Save"); };
         },
         scheduled,
         [&] {
             EXPECT_EQ(m_korva->IntOpt, 2) << "still editing";
             EXPECT_TRUE(m_korva->TbrMain()->isButtonEnabled("Save"));
             EXPECT_EQ(m_korva->SGrdByManual->TextMatrix(1, MatrixFixedCols + 2), "白班");
         },
         false, {"hr_tm_DayResult"}, true, {platform::Edition::Korva}, "3/2"},
    };
    if (!db().isPostgres())
        run(matrixSave);

    const std::vector<test::BusyWriter> rows = {
        {"排班管理 → 排班 → 自动排班", "the rotation", busy,
         [&]() -> std::function<void()> {
             auto& w = matrix();
             platform::DialogService::setHandler([](QDialog& dlg) {
                 if (auto* range = dynamic_cast<tbmTeamAutoSet*>(&dlg)) {
                     range->dtpStart->setValue(md(3, 9));
                     range->dtpEnd->setValue(md(3, 15));
                     range->cmdOk->click();
                     return range->result();
                 }
                 return 0;
             });
             m_msg.clear();
             // Another process takes the account while the clerk reads the question.
             holdAt(QStringLiteral("自动排班将会覆盖部分人员原来排班信息，是否继续？"));
             return [&w, this] {
                 m_msg.queueAnswer(platform::MsgYes); // the overwrite question
                 w.TbrMain()->ClickButtonMenu("Arrange", "mnuAuto");
                 release();
             };
         },
         // SQLite: giving the right back after the failed write waits a second bound (the holder
         // has the attached system file too).
         scheduled, {}, true, {}, true, {platform::Edition::Korva, platform::Edition::Classic}, {}, {}, 2},
        {"排班管理 → 修改 → 保存", "the edited cells", busy,
         [&]() -> std::function<void()> {
             auto& w = matrix();
             w.resize(1280, 800);
             w.optTime->click();
             w.dtpStart->setValue(md(3, 9));
             w.dtpEnd->setValue(md(3, 15));
             w.cmdShow->click();
             platform::DravikGrid& g = *w.SGrdByManual;
             if (g.Rows() < 2 || !w.TbrMain()->ClickButton("Modify") || w.IntOpt != 2)
                 return {};
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, test::gridCellPos(g, 1, MatrixFixedCols + 2));
             test::dropDownPick(g, *w.lstTeam, 1, MatrixFixedCols + 2, "夜班");
             if (g.TextMatrix(1, MatrixFixedCols + 2) != "夜班")
                 return {};
             m_msg.clear();
             return [&w] { w.TbrMain()->ClickButton("Save"); };
         },
         scheduled},
        {"排班管理 → 删除 → 是", "the listed rows", busy,
         [&]() -> std::function<void()> {
             auto& s = classicList();
             platform::DravikGrid& g = *s.SGrdTeamShow;
             if (g.Rows() < 2)
                 return {};
             g.SelectRow(1, true);
             m_msg.clear();
             holdAt(QStringLiteral("确定要删除吗？"));
             return [&s, this] {
                 m_msg.queueAnswer(platform::MsgYes);
                 s.TbrMain()->ClickButton("Delete");
                 release();
             };
         },
         // As 自动排班: the right given back waits a second bound on SQLite.
         scheduled, {}, true, {}, true, {platform::Edition::Classic}, {}, {}, 2},
        {"排班管理 → 排班 → 调班 → 确定", "the exchange", busy,
         [&]() -> std::function<void()> {
             auto& s = classicList();
             kept = {};
             platform::DialogService::setHandler([&](QDialog& dlg) {
                 if (auto* list = dynamic_cast<platform::RefList*>(&dlg)) {
                     for (int r = 0; r < list->table()->rowCount(); ++r)
                         if (list->table()->item(r, 0)->text() == refCode)
                             list->pickRow(r);
                     return dlg.result();
                 }
                 auto* x = dynamic_cast<tbmTeamExchangePsn*>(&dlg);
                 if (!x)
                     return 0;
                 dlg.show();
                 x->dtpDate1->setValue(md(3, 10));
                 x->dtpDate2->setValue(md(3, 12));
                 refCode = "P001";
                 QTest::mouseClick(x->cmdRef1, Qt::LeftButton);
                 refCode = "P002";
                 QTest::mouseClick(x->cmdRef2, Qt::LeftButton);
                 x->txtReason->setText("换班");
                 {
                     test::HeldAccount held(m_db.connectionString());
                     EXPECT_TRUE(held.held()) << held.error().toStdString();
                     x->cmdOk->click();
                 }
                 kept = {x->isVisible(), x->dtpDate1->Value().toString(Qt::ISODate),
                         x->dtpDate2->Value().toString(Qt::ISODate), x->txtReason->text()};
                 x->cmdCancel->click();
                 return 0;
             });
             m_msg.clear();
             return [&s] { s.TbrMain()->ClickButtonMenu("Arrange", "mnuExchange"); };
         },
         scheduled,
         [&] {
             EXPECT_TRUE(kept.open) << "the dialog stays open after the message";
             EXPECT_EQ(kept.date1, "2026-03-10");
             EXPECT_EQ(kept.date2, "2026-03-12");
             EXPECT_EQ(kept.reason, "换班");
         },
         true,
         {},
         true,
         {platform::Edition::Classic}},
    };
    run(rows);
}

// The range dialogs read the sealed periods first: a read the held account stopped is told as
// the busy text, never as a seal, and the dialog stays open for another try.
TEST_F(ScheduleBusyWritersTest, AnUnreadSealIsToldAsBusyNotAsSealed) {
    struct Row {
        const char* dialog;
        std::function<std::unique_ptr<QDialog>()> open; // filled as the clerk would, account free
    };
    const std::vector<Row> rows = {
        {"自动排班",
         [] {
             auto d = std::make_unique<tbmTeamAutoSet>();
             d->dtpStart->setValue(md(3, 9));
             d->dtpEnd->setValue(md(3, 15));
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"轮换排班",
         [] {
             auto d = std::make_unique<tbmTeamSetByPeriod>();
             d->comDuty->setCurrentIndex(0);
             d->edtDays->setText("2");
             d->cmdAdd->click();
             d->dtpStart->setValue(md(3, 9));
             return std::unique_ptr<QDialog>(std::move(d));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialog);
        const std::unique_ptr<QDialog> dlg = row.open();
        dlg->show();
        m_msg.clear();
        {
            test::HeldAccount held(m_db.connectionString(), {}, true); // readers wait too
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            dlg->findChild<QPushButton*>("cmdOk")->click();
        }
        EXPECT_EQ(m_msg.lastPrompt().toStdString(), platform::busyText().toStdString());
        EXPECT_TRUE(dlg->isVisible()) << "the dialog stays for another try";
    }
}

// The overtime search every arrange makes before it writes: a search that fails ends the
// command with its own failure text (the busy text when another process holds the overtime),
// nothing after it and nothing written; never a silent stop.
TEST_F(ScheduleBusyWritersTest, AFailedOvertimeSearchEndsTheArrangeInItsOwnWords) {
    platform::setEdition(platform::Edition::Korva);
    const auto answer = [](QDialog& dlg) -> int {
        if (auto* range = dynamic_cast<tbmTeamAutoSet*>(&dlg)) {
            range->dtpStart->setValue(md(3, 9));
            range->dtpEnd->setValue(md(3, 15));
            range->cmdOk->click();
        } else if (auto* cycle = dynamic_cast<tbmTeamSetByPeriod*>(&dlg)) {
            cycle->comDuty->setCurrentIndex(0);
            cycle->edtDays->setText("2");
            cycle->cmdAdd->click();
            cycle->dtpStart->setValue(md(3, 9));
            cycle->cmdOk->click();
        } else if (auto* batch = dynamic_cast<tbmTeamBatchSet*>(&dlg)) {
            batch->SGrdByManual->setTextMatrix(1, 9, QStringLiteral("白班"));
            batch->cmdOk->click();
        } else if (auto* refer = dynamic_cast<tbmTeamSetByOne*>(&dlg)) {
            refer->txtName->setText(QStringLiteral("员工40")); // out of service: no target
            refer->dtpStart->setValue(md(3, 9));
            refer->dtpEnd->setValue(md(3, 15));
            refer->cmdOk->click();
        }
        return dlg.result();
    };
    const struct Row {
        const char* command;
        const char* item;
        const char* failed;
    } rows[] = {
        {"自动排班", "mnuAuto", "自动排班发生错误！"},
        {"轮换排班", "mnuCycle", "轮换排班失败！"},
        {"批量排班", "mnuBatch", "批量排班失败！"},
        {"参照排班", "mnuRefer", "参照员工排班失败！"},
    };
    const QString scheduled = "SELECT COUNT(*) FROM hr_tm_DayResult";
    for (const bool held : {false, true}) {
        // SQLite's hold takes the whole file: an earlier read of the command meets it first.
        if (held && !db().isPostgres())
            continue;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.command) + (held ? ", held" : ", table gone"));
            auto& w = matrix();
            platform::DialogService::setHandler(answer);
            const QVariant before = scalarOutside(scheduled);
            m_msg.clear();
            if (held) {
                test::HeldAccount h(m_db.connectionString(), {"hr_tm_OverTimeResult"});
                ASSERT_TRUE(h.held()) << h.error().toStdString();
                w.TbrMain()->ClickButtonMenu("Arrange", row.item);
            } else {
                db().exec("ALTER TABLE hr_tm_OverTimeResult RENAME TO hr_tm_OverTimeResult_gone");
                w.TbrMain()->ClickButtonMenu("Arrange", row.item);
                db().exec("ALTER TABLE hr_tm_OverTimeResult_gone RENAME TO hr_tm_OverTimeResult");
            }
            QStringList said; // the questions on the way are the command's own
            for (const platform::ScriptedMessageBox::Shown& box : m_msg.shown())
                if ((box.buttons & 0x7) == 0)
                    said << box.prompt;
            EXPECT_EQ(said.join(" | ").toStdString(),
                      held ? platform::busyText().toStdString() : std::string(row.failed));
            EXPECT_EQ(scalarOutside(scheduled), before);
            platform::DialogService::clearHandler();
            m_korva.reset();
        }
    }
}

} // namespace
