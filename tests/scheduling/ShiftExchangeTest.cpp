/*
 * Checks the exchange of shifts between persons, first through CheckExchange and ExchangeShifts
 * and then through the dialog opened from the workbench. A request names two sides, each with a
 * date, a shift name and person codes. CheckExchange answers with a message, empty when the
 * exchange may go ahead, and ExchangeShifts moves the rows or reports why it did not. The rule
 * tests read rows back through rowOf(), which packs the columns of interest into one string. The
 * screen tests answer the nested dialogs from one handler and compare the stored rows once the
 * menu call returns.
 */
#include "ClassicScheduleFixture.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/RefList.h"
#include "platform/services/PrintControl.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/ShiftExchangeDialog.h"
#include "scheduling/tbmTeamManageClassic.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;
using korva::test::md;

namespace {

// P001 works 白班 on 10 and 11 March, P002 夜班 on 10 March, P003 白班 on 11 March, P004 and
// P009 (named 员工1 like P001) 夜班 on 12 March, P005 rests on 11 March, P006 and P007 白班 on
// 13 March, P008 夜班 on 14 March; P001 also worked on 20 February (sealed).
class ShiftExchange : public test::ClassicScheduleFixture {
protected:
    void SetUp() override {
        ClassicScheduleFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Two persons of one name show that the exchange goes by code: anything looked up by name
        // would confuse P009 with P001.
        db().exec("UPDATE hr_hi_person SET cPsn_Name = '员工1' WHERE cPsn_Num = 'P009'");
        schedule("P001", md(3, 10), "01");
        schedule("P001", md(3, 11), "01");
        schedule("P002", md(3, 10), "02");
        schedule("P003", md(3, 11), "01");
        schedule("P004", md(3, 12), "02");
        schedule("P009", md(3, 12), "02");
        // The rest day is a stored row too, with the code _A; requests call it by the name 排休.
        schedule("P005", md(3, 11), "_A");
        schedule("P006", md(3, 13), "01");
        schedule("P007", md(3, 13), "01");
        schedule("P008", md(3, 14), "02");
        schedule("P001", md(2, 20), "01");
    }
    // The last member, the names, stays empty; the rules tested here work from the codes alone.
    static ExchangeSide side(const QDate& date, const char* shift, QStringList codes) {
        return ExchangeSide{date, QString::fromUtf8(shift), codes, {}};
    }
    static ExchangeRequest single(ExchangeSide a, ExchangeSide b, const char* reason = "") {
        return ExchangeRequest{false, std::move(a), std::move(b), QString::fromUtf8(reason)};
    }
    static ExchangeRequest batch(ExchangeSide a, ExchangeSide b) { return ExchangeRequest{true, a, b, {}}; }
    static QString hour(const QDateTime& t) { return t.isValid() ? QString::number(t.time().hour()) : "-"; }
    // "code:old day:old code:reason:p1Start hour:nWorkHours" of the person's row on the date.
    QString rowOf(const char* person, const QDate& date) {
        const auto rs =
            db().query("SELECT cDutyCode, dOldDutyDate, cOldBcCode, vChangeResonse, p1Start, nWorkHours "
                       "FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?",
                       {person, bindDate(date)});
        // Keeps a missing row apart from a row whose columns are empty, which reads like
        // "02:-:::-:-".
        if (rs.isEmpty())
            return QStringLiteral("none");
        const QDate old = rs.at(0, 1).isNull() ? QDate() : platform::dateFromDb(rs.at(0, 1));
        // For example "02:10:02:家中有事:20:-" is a row with shift 02 that came from the 10th, where
        // the shift was also 02, with that reason, a start at 20:00 and no work hours stored.
        return QStringLiteral("%1:%2:%3:%4:%5:%6")
            .arg(rs.at(0, 0).toString().trimmed(),
                 old.isValid() ? QString::number(old.day()) : QStringLiteral("-"),
                 rs.at(0, 2).toString().trimmed(), rs.at(0, 3).toString(),
                 hour(platform::dateTimeFromDb(rs.at(0, 4))),
                 rs.at(0, 5).isNull() ? QStringLiteral("-") : QString::number(rs.at(0, 5).toDouble()));
    }
};

TEST_F(ShiftExchange, TheChecksOfOkInTheirOrder) {
    // Some requests break several rules at once, which is what fixes the order. The sealed date
    // comes with an empty first side and still reports the seal; P001 against P001 would also land
    // on a day already scheduled, yet the message is about the same person.
    struct Case {
        const char* name;
        ExchangeRequest request;
        // An empty message means the exchange is allowed, as for the last two cases.
        const char* message;
    } cases[] = {
        {"a sealed date before anything else",
         single(side(md(2, 20), "白班", {}), side(md(3, 10), "夜班", {"P002"})),
         "调班时间已经封存，无法调班！"},
        {"nobody on a side", single(side(md(3, 10), "白班", {"P001"}), side(md(3, 10), "夜班", {})),
         "请选择需要调班的人员！"},
        {"unequal groups",
         batch(side(md(3, 10), "白班", {"P001", "P003"}), side(md(3, 12), "夜班", {"P004"})),
         "批量调班双方人数必须相等！"},
        {"no schedule on a side", single(side(md(3, 12), "", {"P003"}), side(md(3, 10), "夜班", {"P002"})),
         "调班双方都有排班信息才允许调班！"},
        {"same date and shift", single(side(md(3, 11), "白班", {"P001"}), side(md(3, 11), "白班", {"P003"})),
         "同一天同一个班次的人员不允许调班！"},
        {"the same person", single(side(md(3, 10), "白班", {"P001"}), side(md(3, 11), "白班", {"P001"})),
         "调班双方必须是不同的人员！"},
        {"the same person in both groups",
         batch(side(md(3, 10), "白班", {"P001", "P002"}), side(md(3, 12), "夜班", {"P004", "P001"})),
         "调班双方不允许有相同的人员！"},
        {"a date already scheduled",
         single(side(md(3, 10), "白班", {"P001"}), side(md(3, 11), "白班", {"P003"})),
         "调班中发现员工在调换日期已经安排排班！"},
        {"a row changed meanwhile",
         single(side(md(3, 10), "夜班", {"P001"}), side(md(3, 12), "夜班", {"P004"})),
         "所选人员在所选日期的班次被删除或者发生变化，请退出重试！"},
        {"namesakes may exchange",
         single(side(md(3, 10), "白班", {"P001"}), side(md(3, 12), "夜班", {"P009"})), ""},
        {"same date, two shifts",
         single(side(md(3, 10), "白班", {"P001"}), side(md(3, 10), "夜班", {"P002"})), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckExchange(db(), c.request), QString::fromUtf8(c.message));
    }
}

TEST_F(ShiftExchange, RowsMoveWithTheirHistoryAndLoseTheirResults) {
    // Gives each row a result, so a "-" afterwards shows that the exchange cleared it and an 8
    // that the row was left alone.
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 8");
    // Across dates: P002 takes P004's night on 12 March and P004 P002's on 10 March.
    ExchangeResult r = ExchangeShifts(
        db(), single(side(md(3, 10), "夜班", {"P002"}), side(md(3, 12), "夜班", {"P004"}), "家中有事"));
    ASSERT_EQ(r.outcome, ExchangeResult::Exchanged);
    EXPECT_EQ(rowOf("P002", md(3, 12)), "02:10:02:家中有事:20:-");
    EXPECT_EQ(rowOf("P004", md(3, 10)), "02:12:02:家中有事:20:-");
    // The row has moved rather than been copied: nothing stays behind on the old date.
    EXPECT_EQ(rowOf("P002", md(3, 10)), "none");
    // On one date the two trade shifts.
    r = ExchangeShifts(db(), single(side(md(3, 11), "白班", {"P003"}), side(md(3, 11), "排休", {"P005"})));
    ASSERT_EQ(r.outcome, ExchangeResult::Exchanged);
    // On one date the old day equals the row's own date, 11. A rest day has no start hour, hence
    // the "-" before the work hours.
    EXPECT_EQ(rowOf("P003", md(3, 11)), "_A:11:01::-:-");
    // The start hour is filled in for the new shift: 白班 begins at 07:00, although the rest row had
    // no start.
    EXPECT_EQ(rowOf("P005", md(3, 11)), "01:11:_A::7:-");
    // P001 works the same shift on the same date as P003, so an update that matched date and shift
    // without the person would show up here.
    EXPECT_EQ(rowOf("P001", md(3, 11)), "01:-:::-:8"); // untouched
}

TEST_F(ShiftExchange, APeriodSealedAfterTheChecksMovesNoRow) {
    const ExchangeRequest request =
        single(side(md(3, 10), "夜班", {"P002"}), side(md(3, 12), "夜班", {"P004"}), "家中有事");
    // The request is valid at this point, so the refusal below can only come from the seal set in
    // between.
    ASSERT_EQ(CheckExchange(db(), request), "");
    // Another clerk seals March between the checks and the exchange.
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
    // ExchangeShifts looks at the seal itself and does not rely on an earlier CheckExchange.
    const ExchangeResult r = ExchangeShifts(db(), request);
    EXPECT_EQ(r.outcome, ExchangeResult::Sealed);
    EXPECT_EQ(r.message(), "调班时间已经封存，无法调班！");
    // No old day, old code or reason: the rows are as the fixture laid them.
    EXPECT_EQ(rowOf("P002", md(3, 10)), "02:-:::-:-");
    EXPECT_EQ(rowOf("P004", md(3, 12)), "02:-:::-:-");
}

TEST_F(ShiftExchange, ConflictsUndoEveryPair) {
    // Overlapping shifts after the exchange: P001's new night reaches into its day on the 11th.
    nightUntilNextDay("08:00:00");
    // The night now ends at 08:00 on the 11th, while P001's 白班 of the 11th begins at 07:00, so the
    // two overlap by an hour.
    ExchangeResult r =
        ExchangeShifts(db(), single(side(md(3, 10), "白班", {"P001"}), side(md(3, 10), "夜班", {"P002"})));
    EXPECT_EQ(r.outcome, ExchangeResult::ShiftConflict);
    EXPECT_EQ(r.message(), "调班后的班次时间有冲突，调班失败！");
    EXPECT_EQ(rowOf("P001", md(3, 10)), "01:-:::-:-");
    // Ends the night on its own day again. The first case below repeats the exchange just refused,
    // and with the end at 08:00 it would meet the same shift conflict instead of reaching the
    // touching overtime.
    db().exec("UPDATE hr_tm_DutyPeriod SET dOffTime = '23:00:00', bOverDate2 = 0, dEndTime = '23:00:00'");
    db().exec("UPDATE hr_tm_DutyBasic SET dEndCTime = '23:00:00', bEndOver = 0");

    // The cases run in this order on the same rows without a reset, so an exchange that succeeds
    // stays in force for the later ones and for the checks after the loop.
    struct Case {
        const char* name;
        ExchangeRequest request;
        ExchangeResult::Outcome outcome;
    } cases[] = {
        // P002 would work 白班 (07:00-19:00) on 10 March; its overtime 06:00-07:00 only touches it.
        {"a touching overtime window",
         single(side(md(3, 10), "白班", {"P001"}), side(md(3, 10), "夜班", {"P002"})),
         ExchangeResult::Exchanged},
        // The first pair is fine; P006 would work the night of 14 March, meeting its overtime.
        {"the second pair's overtime",
         batch(side(md(3, 13), "白班", {"P007", "P006"}), side(md(3, 14), "夜班", {"P008", "P003"})),
         ExchangeResult::OvertimeConflict},
        // P003 goes to rest: its overtime is not in the way.
        {"into a rest day", single(side(md(3, 11), "白班", {"P003"}), side(md(3, 11), "排休", {"P005"})),
         ExchangeResult::Exchanged},
        // P006 has no row on 10 March (moved meanwhile): its update changes nothing.
        {"a row gone before the update",
         single(side(md(3, 12), "夜班", {"P004"}), side(md(3, 10), "白班", {"P006"})),
         ExchangeResult::Failed},
    };
    // The window ends at 07:00, the very minute 白班 begins; sharing an end point does not count as
    // a conflict.
    overtime("P002", md(3, 10), "06:00:00", "07:00:00");
    // Lies inside the night that starts at 20:00, so P006 cannot take that shift.
    overtime("P006", md(3, 14), "21:00:00", "22:00:00");
    overtime("P003", md(3, 11), "12:00:00", "13:00:00");
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // P007 belongs to the first pair of the refused batch. Its row is compared too, because a
        // batch that kept the good pair and dropped only the bad one would change it.
        const QString before = rowOf("P006", md(3, 13)) + rowOf("P007", md(3, 13)) + rowOf("P004", md(3, 12));
        r = ExchangeShifts(db(), c.request);
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.outcome != ExchangeResult::Exchanged) {
            // A refusal at the overtime check or at the update itself must leave these three rows
            // as they were.
            EXPECT_EQ(rowOf("P006", md(3, 13)) + rowOf("P007", md(3, 13)) + rowOf("P004", md(3, 12)), before);
        }
    }
    // The results of the two exchanges that went through, read after the refused ones, so a
    // rollback that reached too far would be noticed. Both rows lost the 8 work hours.
    EXPECT_EQ(rowOf("P002", md(3, 10)), "01:10:02::7:-");
    EXPECT_EQ(rowOf("P003", md(3, 11)), "_A:11:01::-:-");
    // The loop compares outcomes only, so the texts of these two are checked on results built by
    // hand.
    EXPECT_EQ(ExchangeResult{ExchangeResult::OvertimeConflict}.message(),
              "调班与加班业务数据有冲突，无法完成！");
    EXPECT_EQ(ExchangeResult{ExchangeResult::Failed}.message(), "调班发生错误！");
}

// ---- the dialog from the workbench --------------------------------------------------------------

class ExchangeScreen : public ShiftExchange {
protected:
    // The screen goes first, while the database the base class set up is still there.
    void TearDown() override {
        m_screen.reset();
        ShiftExchange::TearDown();
    }
    // Opens the workbench with one person selected. The tests then exchange other persons, which
    // shows that the dialog takes its people from its own reference lists and not from this
    // selection. Prompts raised while opening are dropped, so a later lastPrompt() belongs to the
    // dialog.
    tbmTeamManageClassic& open() {
        m_screen = std::make_unique<tbmTeamManageClassic>();
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        m_screen->show();
        m_screen->persons()->chkAll->click();
        m_screen->persons()->selection().click(1); // P002
        m_msg.clear();
        return *m_screen;
    }
    // Answers every reference list by ticking (or picking) the rows of these codes.
    static bool answerRefList(QDialog& dlg, const QStringList& codes) {
        // Any other dialog gives false, which tells the handler to treat it as the exchange
        // dialog.
        auto* list = dynamic_cast<platform::RefList*>(&dlg);
        if (!list)
            return false;
        QTableWidget* t = list->table();
        for (int r = 0; r < t->rowCount(); ++r)
            if (codes.contains(t->item(r, 0)->text())) {
                // A list with a filter box takes several ticks; one without it takes a single row
                // through pickRow().
                if (list->filterBox()) // multi-pick
                    list->setTicked(r, true);
                else
                    list->pickRow(r);
            }
        // Ticks take effect only with OK, while a single pick needs no further click.
        if (list->filterBox())
            QTest::mouseClick(list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        return true;
    }
    std::unique_ptr<tbmTeamManageClassic> m_screen;
};

TEST_F(ExchangeScreen, SingleExchangeThroughTheDialog) {
    auto& s = open();
    QStringList refCodes;
    // The handler is entered again for each reference list opened from inside the exchange dialog.
    // The nested call reads refCodes by reference, so the codes have to be set before the click on
    // cmdRef1 or cmdRef2.
    platform::DialogService::setHandler([this, &refCodes](QDialog& dlg) {
        if (answerRefList(dlg, refCodes))
            return dlg.result();
        auto& x = dynamic_cast<tbmTeamExchangePsn&>(dlg);
        dlg.show();
        EXPECT_FALSE(x.batch());
        // For a single exchange the shift is not chosen: it follows from the person and the date,
        // so the box is locked.
        EXPECT_FALSE(x.CmbTeam1->isEnabled());
        EXPECT_EQ(x.LblCount1->text(), "(0人)");
        // Both dates are set before the persons are picked, since the shift shown is the one
        // worked on that date.
        x.dtpDate1->setValue(md(3, 10));
        x.dtpDate2->setValue(md(3, 12));
        refCodes = {"P001"};
        QTest::mouseClick(x.cmdRef1, Qt::LeftButton);
        EXPECT_EQ(x.CmbCode1->currentText(), "员工1");
        EXPECT_EQ(x.CmbTeam1->currentText(), "白班");
        EXPECT_EQ(x.LblCount1->text(), "(1人)");
        refCodes = {"P009"}; // the namesake
        QTest::mouseClick(x.cmdRef2, Qt::LeftButton);
        EXPECT_EQ(x.CmbTeam2->currentText(), "夜班");
        // A date change looks the shift up for the person chosen, not for the name.
        x.dtpDate2->setValue(md(3, 11));
        // P009 has no shift on the 11th, but P001, who bears the same name, works 白班 then. An
        // empty box proves the lookup used the code.
        EXPECT_EQ(x.CmbTeam2->currentIndex(), -1);
        x.cmdOk->click();
        EXPECT_EQ(m_msg.lastPrompt(), "调班双方都有排班信息才允许调班！");
        x.dtpDate2->setValue(md(3, 12));
        // In single mode the person survives the date changes; compare the batch test, where a new
        // date empties the group.
        EXPECT_EQ(x.codes(2), QStringList{"P009"});
        x.txtReason->setText("换班");
        QTest::keyClick(x.txtReason, '\''); // never typed
        EXPECT_EQ(x.txtReason->text(), "换班");
        x.cmdOk->click();
        EXPECT_TRUE(x.blnOkPress);
        return dlg.result();
    });
    // The whole dialog runs inside this call, so the rows can be read directly after it.
    ASSERT_TRUE(s.TbrMain()->ClickButtonMenu("Arrange", "mnuExchange"));
    EXPECT_EQ(rowOf("P001", md(3, 12)), "02:10:01:换班:20:-");
    EXPECT_EQ(rowOf("P009", md(3, 10)), "01:12:02:换班:7:-");
}

TEST_F(ExchangeScreen, BatchExchangePairsTheChosenGroups) {
    // A second person on the night of the 12th, so that side two can match the two persons of side
    // one.
    schedule("P010", md(3, 12), "02");
    auto& s = open();
    QStringList refCodes;
    platform::DialogService::setHandler([this, &refCodes](QDialog& dlg) {
        if (answerRefList(dlg, refCodes))
            return dlg.result();
        auto& x = dynamic_cast<tbmTeamExchangePsn&>(dlg);
        dlg.show();
        x.tabMode->setCurrentIndex(1);
        EXPECT_TRUE(x.batch());
        EXPECT_TRUE(x.CmbTeam1->isEnabled());
        x.dtpDate1->setValue(md(3, 13));
        x.CmbTeam1->setCurrentIndex(x.CmbTeam1->findText("白班"));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it to trigger the dialog's reaction.
        emit x.CmbTeam1->activated(x.CmbTeam1->currentIndex());
        refCodes = {"P006", "P007"};
        QTest::mouseClick(x.cmdRef1, Qt::LeftButton);
        EXPECT_EQ(x.LblCount1->text(), "(2人)");
        x.dtpDate2->setValue(md(3, 12));
        x.CmbTeam2->setCurrentIndex(x.CmbTeam2->findText("夜班"));
        emit x.CmbTeam2->activated(x.CmbTeam2->currentIndex());
        // One person against two: OK must refuse and leave the dialog open for a new pick.
        refCodes = {"P004"};
        QTest::mouseClick(x.cmdRef2, Qt::LeftButton);
        x.cmdOk->click();
        EXPECT_EQ(m_msg.lastPrompt(), "批量调班双方人数必须相等！");
        refCodes = {"P004", "P010"};
        QTest::mouseClick(x.cmdRef2, Qt::LeftButton);
        // The second pick replaces the first, so P004 is listed once and not twice.
        EXPECT_EQ(x.codes(2), (QStringList{"P004", "P010"}));
        // Another date empties that side's group.
        x.dtpDate1->setValue(md(3, 14));
        EXPECT_EQ(x.LblCount1->text(), "(0人)");
        // The group is picked again after the date returns, because the date change has emptied
        // it.
        x.dtpDate1->setValue(md(3, 13));
        refCodes = {"P006", "P007"};
        QTest::mouseClick(x.cmdRef1, Qt::LeftButton);
        x.cmdOk->click();
        EXPECT_TRUE(x.blnOkPress);
        return dlg.result();
    });
    ASSERT_TRUE(s.TbrMain()->ClickButtonMenu("Arrange", "mnuExchange"));
    // A single entry per person, as month/day:code, shows that the old row is gone as well as that
    // the new one exists.
    EXPECT_EQ(rowsOf("P006"), "3/12:02");
    EXPECT_EQ(rowsOf("P007"), "3/12:02");
    EXPECT_EQ(rowsOf("P004"), "3/13:01");
    EXPECT_EQ(rowsOf("P010"), "3/13:01");
}

} // namespace
