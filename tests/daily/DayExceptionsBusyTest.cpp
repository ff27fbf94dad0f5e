// The no-swipe and surplus-swipe tabs' writers while another process holds the account: each
// tells the clerk the busy text (never a seal), writes nothing and keeps its dialog's values.
#include "DayExceptionsFixture.h"
#include "daily/tbmMendBusiness.h"
#include "daily/tbmMendCard.h"
#include "daily/tbmUnwantedToClass.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "host/PersonPanel.h"
#include "monthly/MonthApproval.h"
#include "support/HeldAccount.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace korva;
using namespace korva::daily;
using korva::platform::DialogService;
using korva::platform::DravikGrid;

namespace {

// Sets up the least data that fills both tabs: P001 has three D2 days without swipes, which the
// no-swipe tab lists, and P002 has two swipes on a rest day, which the surplus tab lists. shown()
// lists a tab and marks rows, heldAtOk() installs the clerk who answers the dialog, and run()
// hands the table of writers to the shared runner.
class DayExceptionsBusyTest : public test::DayExceptionsFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, so the short wait is already in place for whatever the
        // base does there.
        m_connectionOptions = test::shortWaitOption();
        DayExceptionsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the seeding below would go on regardless.
        if (HasFatalFailure())
            return;
        for (int d = 2; d <= 4; ++d)
            day("P001", march(d), "D2");
        day("P002", march(7), "_A");
        // Both swipes fall on the same day because 补排班 refuses marked swipes of different days.
        swipe("P002", at(7, "10:00:00"));
        swipe("P002", at(7, "15:00:00"));
    }
    void TearDown() override {
        // The handlers capture this test object or its locals, so none may outlive the test.
        DialogService::clearHandler();
        DayExceptionsFixture::TearDown();
    }
    // The tab listed for everyone with its first rows marked; false when it lists too few.
    tbmDayResultCompute* shown(int tab, std::initializer_list<int> rows) {
        auto& w = open();
        // Everyone, in the edition's own way.
        if (platform::isClassic())
            w.personPanel()->chkAll->click();
        else
            w.personPanel()->chooseMode(host::PersonMode::All);
        w.personPanel()->cmdSelAll->click();
        w.TabsResult->setCurrentIndex(tab);
        w.CmdShow->click();
        // Only two tabs are served: any value other than TabNoCard reads the surplus grid.
        DravikGrid& g = tab == TabNoCard ? *w.SGrdNoCard : *w.SGrdUnwantedCard;
        for (int r : rows) {
            // Row 0 is the header and Rows() counts it: with two listed records Rows() is 3, so
            // row 2 is accepted and row 3 gives nullptr. Callers turn that into an empty function.
            if (r >= g.Rows())
                return nullptr;
            // A click toggles the mark, so a row named twice would end up unmarked.
            g.ClickCell(r, 1);
        }
        // Drops whatever listing and marking said, leaving later prompts to the command under
        // test.
        m_msg.clear();
        return &w;
    }
    // The clerk fills the dialog, another process takes the account, OK; what stays shown is
    // noted, and the clerk gives up for now.
    template <class Dialog, class Fill, class Note>
    void heldAtOk(Fill fill, QPushButton* Dialog::* ok, QPushButton* Dialog::* cancel, Note note) {
        // Captures by value, since the handler runs only when a command opens its dialog, long
        // after the arguments of heldAtOk are gone.
        DialogService::setHandler([=, this](QDialog& d) {
            auto* dlg = dynamic_cast<Dialog*>(&d);
            if (!dlg)
                return 0;
            // Decided at compile time, so one helper serves dialogs with and without load(). It
            // comes before fill, which leaves the clerk's values as the last ones set.
            if constexpr (requires { dlg->load(); })
                dlg->load();
            // isVisible() is false for a dialog that was never shown, so m_keptOpen means
            // something only after this.
            dlg->show();
            fill(*dlg);
            {
                // The inner block limits the hold to the OK click and the notes on it. Loading and
                // filling come before it, Cancel after it.
                test::HeldAccount held(m_db.connectionString());
                EXPECT_TRUE(held.held()) << held.error().toStdString();
                (dlg->*ok)->click();
                // Noted before Cancel closes the dialog; afterwards an open dialog could not be
                // told from one that OK had closed.
                m_keptOpen = dlg->isVisible();
                note(*dlg);
            }
            if (dlg->isVisible())
                (dlg->*cancel)->click();
            return dlg->result();
        });
    }
    void run(const std::vector<test::BusyWriter>& rows) {
        test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                             [this](const QString& sql) { return scalarOutside(sql); });
    }
    // Written by the handler of heldAtOk, then checked and reset by keptTyped, so one writer's
    // result cannot satisfy the next writer's check.
    bool m_keptOpen = false;
    QString m_kept;
};

// Each row prepares its tab first and returns the click as a separate function, empty when the tab
// lists too few rows. The three writers with a dialog take the account themselves inside heldAtOk
// and pass true as last value; the two direct ones do neither.
TEST_F(DayExceptionsBusyTest, EveryWriterOfTheTabsTellsTheClerkAndWritesNothing) {
    const QString busy = platform::busyText();
    const auto keptTyped = [this](const char* text) {
        return [this, text] {
            EXPECT_TRUE(m_keptOpen) << "the dialog stays open after the message";
            EXPECT_EQ(m_kept, text);
            m_keptOpen = false;
            m_kept.clear();
            DialogService::clearHandler();
        };
    };
    // One number that moves for a new swipe and for a voided one: two swipes with iFlag 0 give 20,
    // voiding one (iFlag 9) gives 29, and adding a third with iFlag 0 gives 30.
    const QString swipes = "SELECT COUNT(*) * 10 + SUM(iFlag) FROM hr_tm_OriCardData";
    const std::vector<test::BusyWriter> rows = {
        {"日结果计算 → 未刷卡 → 补刷卡", "the made-up swipes", busy,
         [&]() -> std::function<void()> {
             auto* w = shown(TabNoCard, {1, 2});
             if (!w)
                 return {};
             return [w] { w->CmdRepairCard->click(); };
         },
         swipes},
        {"日结果计算 → 未刷卡 → 补假条 → 确定", "the made-up leave", busy,
         [&]() -> std::function<void()> {
             auto* w = shown(TabNoCard, {1});
             if (!w)
                 return {};
             heldAtOk<tbmMendBusiness>([](tbmMendBusiness& d) { d.EdtReason->setText("看病"); },
                                       &tbmMendBusiness::OKButton, &tbmMendBusiness::CancelButton,
                                       [this](tbmMendBusiness& d) { m_kept = d.EdtReason->text(); });
             return [w] { w->CmdRepairLeave->click(); };
         },
         "SELECT COUNT(*) FROM hr_tm_Leave", keptTyped("看病"), true},
        {"日结果计算 → 多余刷卡 → 作废 → 是", "the voided swipes", busy,
         [&]() -> std::function<void()> {
             auto* w = shown(TabUnwantedCard, {1});
             if (!w)
                 return {};
             return [w, this] {
                 // Queued right before the click, because 作废 asks for confirmation and writes only
                 // after Yes.
                 m_msg.queueAnswer(platform::MsgYes);
                 w->CmdChangeCancel->click();
             };
         },
         swipes},
        {"日结果计算 → 多余刷卡 → 补卡 → 确定", "the made-up swipe", busy,
         [&]() -> std::function<void()> {
             auto* w = shown(TabUnwantedCard, {1});
             if (!w)
                 return {};
             heldAtOk<tbmMendCard>(
                 [](tbmMendCard& d) {
                     d.DTPDate->setValue(march(7));
                     d.DTPTime->setTime(QTime(18, 30));
                     d.txtRemark->setText("忘带卡");
                 },
                 &tbmMendCard::CmdOK, &tbmMendCard::CmdCancel, [this](tbmMendCard& d) { m_kept = d.txtRemark->text(); });
             return [w] { w->CmdRepair->click(); };
         },
         swipes, keptTyped("忘带卡"), true},
        {"日结果计算 → 多余刷卡 → 补排班 → 确定", "the day scheduled", busy,
         [&]() -> std::function<void()> {
             auto* w = shown(TabUnwantedCard, {1, 2});
             if (!w)
                 return {};
             // The dialog starts with no shift chosen and refuses OK in that state, so a shift
             // must be picked for the click to reach the write. The count below starts at 3,
             // P001's D2 days; a day scheduled for P002 would make it 4.
             heldAtOk<tbmUnwantedToClass>(
                 [](tbmUnwantedToClass& d) { d.CmbClass->setCurrentIndex(d.CmbClass->findText("白班(D2)")); },
                 &tbmUnwantedToClass::CmdOK, &tbmUnwantedToClass::CmdCancel,
                 [this](tbmUnwantedToClass& d) { m_kept = d.CmbClass->currentText(); });
             return [w] { w->CmdChangeToWorkTime->click(); };
         },
         "SELECT COUNT(*) FROM hr_tm_DayResult WHERE cDutyCode = 'D2'", keptTyped("白班(D2)"), true},
    };
    run(rows);
}

// What a command reads or writes first fails: the month approval tells the database's own words,
// each no-swipe and surplus command its own failure text; the busy text when another session
// holds the data (readers wait too, so the commands' sealed test is what meets it).
TEST_F(DayExceptionsBusyTest, EachCommandTellsItsOwnFailure) {
    const auto said = [this] { return m_msg.prompts().join(QLatin1Char('|')); };
    // Works in two stages: the outer function lists the tab and marks row 1 while the tables are
    // still readable, the inner one clicks and returns what the clerk was told.
    const auto listed = [&](int tab, QPushButton* tbmDayResultCompute::* command, bool asked) {
        return [=, this]() -> std::function<QString()> {
            auto* w = shown(tab, {1});
            if (!w)
                return {};
            return [=, this] {
                if (asked)
                    m_msg.queueAnswer(platform::MsgYes);
                (w->*command)->click();
                // The first prompt is the confirmation question, so it is skipped: question and
                // failure text come back as the failure text alone. Any further message would be
                // joined with a bar and break the comparison.
                return asked ? m_msg.prompts().mid(1).join(QLatin1Char('|')) : said();
            };
        };
    };
    const auto surplus = [&](QPushButton* tbmDayResultCompute::* command, bool asked) {
        return listed(TabUnwantedCard, command, asked);
    };
    struct Case {
        const char* command;
        const char* table;  // renamed away for the failure that is not busy
        const char* failed; // what the clerk reads then; "" the database's words, naming the table
        std::function<std::function<QString()>()> prepare;
    } cases[] = {
        {"月结果汇总 → 审核", "hr_tm_MonthResult", "",
         [this]() -> std::function<QString()> {
             // Needs no window: the approval returns its failure text directly instead of showing
             // it.
             return [this] { return monthly::SetMonthApproval(db(), {{"P001", "2026", "03"}}, true); };
         }},
        {"未刷卡 → 补刷卡", "hr_tm_Period", "补刷卡的操作没有成功,请重试！",
         listed(TabNoCard, &tbmDayResultCompute::CmdRepairCard, false)},
        {"多余刷卡 → 作废", "hr_tm_Period", "将多余刷卡数据作废的过程中出现错误，请重试！",
         surplus(&tbmDayResultCompute::CmdChangeCancel, true)},
        {"多余刷卡 → 补卡", "hr_tm_Period", "补卡的过程中出现错误，请重试！",
         surplus(&tbmDayResultCompute::CmdRepair, false)},
        {"多余刷卡 → 补排班", "hr_tm_Period", "转正常班的过程中出现错误，请重试1",
         surplus(&tbmDayResultCompute::CmdChangeToWorkTime, false)},
    };
    // Never reset, so it covers all the cases: a dialog opened by any command would mean it had
    // got past its sealed test.
    int opened = 0;
    DialogService::setHandler([&](QDialog&) {
        ++opened;
        return 0;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(busy ? "busy" : "not busy");
            // Prepared anew for each of the two failures, and before the table is taken away, so
            // that listing itself does not fail.
            const std::function<QString()> act = c.prepare();
            ASSERT_TRUE(act);
            QString text;
            if (busy) {
                test::HeldAccount held(m_db.connectionString(), {QString::fromLatin1(c.table)}, true);
                ASSERT_TRUE(held.held()) << held.error().toStdString();
                text = act();
                EXPECT_EQ(text, platform::busyText());
            } else {
                // The text is kept and checked only after the table has its name back, which the
                // next round's preparation needs.
                db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO korva_gone").arg(QLatin1String(c.table)));
                text = act();
                db().exec(QStringLiteral("ALTER TABLE korva_gone RENAME TO %1").arg(QLatin1String(c.table)));
                // Tests the first character: an empty text means the database's own wording is
                // expected, of which only the table name is checked, in either case of letters.
                if (*c.failed)
                    EXPECT_EQ(text.toStdString(), c.failed);
                else
                    EXPECT_TRUE(text.contains(QLatin1String(c.table), Qt::CaseInsensitive)) << text.toStdString();
            }
            EXPECT_EQ(opened, 0) << "no dialog after a failed sealed test";
        }
    }
    // 作废 was answered Yes in both rounds, yet no swipe may carry the voided flag.
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_tm_OriCardData WHERE iFlag = 9").toInt(), 0);
}

} // namespace
