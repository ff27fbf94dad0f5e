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

class DayExceptionsBusyTest : public test::DayExceptionsFixture {
protected:
    void SetUp() override {
        m_connectionOptions = test::shortWaitOption();
        DayExceptionsFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (int d = 2; d <= 4; ++d)
            day("P001", march(d), "D2");
        day("P002", march(7), "_A");
        swipe("P002", at(7, "10:00:00"));
        swipe("P002", at(7, "15:00:00"));
    }
    void TearDown() override {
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
        DravikGrid& g = tab == TabNoCard ? *w.SGrdNoCard : *w.SGrdUnwantedCard;
        for (int r : rows) {
            if (r >= g.Rows())
                return nullptr;
            g.ClickCell(r, 1);
        }
        m_msg.clear();
        return &w;
    }
    // The clerk fills the dialog, another process takes the account, OK; what stays shown is
    // noted, and the clerk gives up for now.
    template <class Dialog, class Fill, class Note>
    void heldAtOk(Fill fill, QPushButton* Dialog::* ok, QPushButton* Dialog::* cancel, Note note) {
        DialogService::setHandler([=, this](QDialog& d) {
            auto* dlg = dynamic_cast<Dialog*>(&d);
            if (!dlg)
                return 0;
            if constexpr (requires { dlg->load(); })
                dlg->load();
            dlg->show();
            fill(*dlg);
            {
                test::HeldAccount held(m_db.connectionString());
                EXPECT_TRUE(held.held()) << held.error().toStdString();
                (dlg->*ok)->click();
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
    bool m_keptOpen = false;
    QString m_kept;
};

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

} // namespace
