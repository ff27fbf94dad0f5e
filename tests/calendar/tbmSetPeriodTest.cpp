/*
 * Drives the attendance-period screen: browsing years, adding and changing them, sealing periods,
 * deleting and closing in mid-edit. Two stored years from SetUp are the usual start, and open()
 * puts a new screen over them. Dates go in through the grid, the new-year dialog is answered by a
 * handler that must be set before the button is pressed, and results are read from the grid, the
 * prompts and the database. Many checks also ask from a second session whether a right is free,
 * because an edit holds its right until it is saved, given up or ended by a refusal.
 */
#include "calendar/tbmSetPeriod.h"
#include "calendar/tbmSetPeriodYC.h"
#include "host/LibraryState.h"
#include "platform/data/DateBinding.h"
#include "platform/data/StatementError.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/Edition.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <functional>

using namespace korva::calendar;
using korva::platform::bindDate;
using korva::platform::DialogService;
using korva::test::KorvaFixture;

namespace {

// Ways to end the new-year dialog. CloseBox closes the window itself and has to count as a cancel.
enum class Close { Ok, CancelButton, CloseBox };

// Steps to the first of the next month and one day back, so leap years need no special case: 2024
// and 2 give 2024/02/29. The slashes are the typed form; the grid shows dashes.
QString monthEnd(int year, int month) {
    return QDate(year, month, 1).addMonths(1).addDays(-1).toString("yyyy/MM/dd");
}

} // namespace

// Two stored years of monthly periods: 2024 sealed up to period 11, 2025 not sealed, with
// month results for 2025 period 2.
class tbmSetPeriodTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Period 12 of 2024 stays open, so the limit between sealed and unsealed runs through one
        // year and both sides can be tested.
        store(2024, 12, 11);
        store(2025, 12, 0);
        // One month result is enough to protect period 2 of 2025, both from deleting the year and
        // from a rewrite without that period.
        db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth) VALUES (?, ?, ?)",
                  {"P1", "2025", "2"});
    }
    void TearDown() override {
        m_screen.reset();
        KorvaFixture::TearDown();
    }

    // The period number is also used as the month, so count may be 12 at most. Periods up to
    // sealedCount are stored as sealed, and 0 seals none.
    void store(int year, int count, int sealedCount) {
        for (int i = 1; i <= count; ++i) {
            const QDate b(year, i, 1);
            db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES (?, ?, "
                      "?, ?, ?)",
                      {QString::number(year), QString::number(i), bindDate(b),
                       bindDate(b.addMonths(1).addDays(-1)), i <= sealedCount ? 1 : 0});
        }
    }

    tbmSetPeriod& open() {
        // The new screen is constructed before the assignment destroys the old one, so on a second
        // open() both exist for a moment. References from grid() and tree() to the old screen are
        // invalid afterwards.
        m_screen = std::make_unique<tbmSetPeriod>();
        m_screen->show();
        m_print = new korva::platform::ScriptedPrintControl;
        m_screen->setPrnControl(m_print);
        // Cleared last, so a test sees only the prompts raised by its own steps.
        m_msg.clear();
        return *m_screen;
    }
    korva::platform::DravikGrid& grid() { return *m_screen->SGrdPeriod(); }
    korva::platform::KeyedTree& tree() { return *m_screen->TvwPeriod(); }
    // The answer tells whether the button took the click, not whether the command succeeded. A
    // refused Save also gives true.
    bool click(const QString& key) { return m_screen->TbrMain()->ClickButton(key); }
    void clickNode(const QString& key) {
        ASSERT_TRUE(tree().ClickNode(tree().NodeIndex(key))) << key.toStdString();
    }
    void clickRow(int row) { grid().ClickCell(row, 0); }

    // The enabled command buttons, sorted (Help is always there).
    std::string enabled() {
        // Sorting here and in sorted() makes the comparison independent of toolbar order, so the
        // tables may list the keys as they like. Help is removed and must not appear in them.
        QStringList keys = m_screen->TbrMain()->enabledKeys();
        keys.removeAll("Help");
        keys.sort();
        return keys.join(' ').toStdString();
    }
    static std::string sorted(const char* keys) {
        QStringList k = QString::fromUtf8(keys).split(' ', Qt::SkipEmptyParts);
        k.sort();
        return k.join(' ').toStdString();
    }
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }

    // Answers the next new-year dialogs: types the texts, then closes the dialog as told.
    void answerDialog(const QString& year, const QString& count, Close how = Close::Ok) {
        // The texts are captured by value because the handler runs later, when the button opens
        // the dialog. It stays in place for further dialogs until another one is set.
        DialogService::setHandler([year, count, how, this](QDialog& d) {
            auto& dlg = dynamic_cast<tbmSetPeriodYC&>(d);
            // Kept for the test that checks how the dialog opens for an existing year.
            m_dialogYearEnabled = dlg.EdtYear()->isEnabled();
            m_dialogYearText = dlg.EdtYear()->text();
            // While modifying, the year is locked, so the year passed in is ignored and may be
            // empty.
            if (dlg.EdtYear()->isEnabled())
                dlg.EdtYear()->setText(year);
            dlg.EdtCount()->setText(count);
            if (how == Close::Ok) {
                dlg.CmdOK()->click();
            } else if (how == Close::CancelButton) {
                dlg.CmdCancel()->click();
            } else {
                // Shown first, so that close() acts on a visible dialog as the close box would.
                dlg.show();
                dlg.close();
            }
            return dlg.result();
        });
    }
    // Adds a year through the dialog; the root must be shown.
    void startAdd(int year, int count) {
        // The mode check proves that the dialog was accepted and the screen is now adding. Its
        // prompts are printed if not. A failure here ends this helper only, so callers that need
        // it test HasFatalFailure().
        answerDialog(QString::number(year), QString::number(count));
        ASSERT_TRUE(click("Add"));
        ASSERT_EQ(m_screen->IntOpt, PeriodAdding) << said();
    }
    // Types the begin of the first period and the end of every period (the begins fill forward).
    void typeMonthlyDates(int year, int count) {
        // Accepting an end date writes the following day as the begin of the next row: 2026/01/31
        // in row 1 gives 2026-02-01 in row 2. So one begin and all the ends complete the year. The
        // begin is typed with dots, which the grid accepts as well.
        ASSERT_TRUE(grid().EditCell(1, 1, QString("%1.1.1").arg(year))) << said();
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(grid().EditCell(i, 2, monthEnd(year, i))) << i << said();
    }

    // True when another session could take the right now (and gives it back).
    bool freeForOthers(const QString& right) {
        // Logs in anew and tries to take the right. If that succeeds it is given back at once, so
        // the check itself blocks nobody.
        auto other = makeLogin();
        if (!other->TaskCheck(right, -1))
            return false;
        other->TaskCheck(right, 0);
        return true;
    }
    int periods(const QString& year) {
        return scalarOutside("SELECT count(*) FROM hr_tm_Period WHERE cYear = ?", {year}).toInt();
    }

    std::unique_ptr<tbmSetPeriod> m_screen;
    korva::platform::ScriptedPrintControl* m_print = nullptr;
    // Both are written by the answerDialog() handler and mean nothing before a dialog has opened.
    bool m_dialogYearEnabled = true;
    QString m_dialogYearText;
};

// The period writers met by another process holding the account: the busy text, nothing written,
// the typed year still being edited.
class PeriodBusyWritersTest : public tbmSetPeriodTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp runs, so that the connections made there already use
        // it.
        m_connectionOptions = korva::test::shortWaitOption();
        tbmSetPeriodTest::SetUp();
    }
};

TEST_F(PeriodBusyWritersTest, EveryWriterTellsTheClerkAndWritesNothing) {
    const QString busy = korva::platform::busyText();
    // Each row prepares the screen and returns the write as a function, so that the slow
    // preparation is done before the write is run. The SQL gives a number to compare, and the last
    // function checks what the screen shows afterwards.
    const std::vector<korva::test::BusyWriter> rows = {
        {"考勤期间设置 → 增加 → 保存", "the new year's periods", busy,
         [&]() -> std::function<void()> {
             open();
             startAdd(2026, 12);
             typeMonthlyDates(2026, 12);
             // A failed assertion in startAdd() or typeMonthlyDates() ends just that helper. An
             // empty function is returned here so that no Save is pressed on a half-filled grid.
             if (HasFatalFailure())
                 return {};
             m_msg.clear();
             // Captures this and no locals, since it runs after the preparing function has
             // returned.
             return [this] { click("Save"); };
         },
         "SELECT COUNT(*) FROM hr_tm_Period",
         [&] {
             EXPECT_EQ(m_screen->IntOpt, PeriodAdding) << "the year is still being added";
             EXPECT_EQ(grid().TextMatrix(12, 2), "2026-12-31");
         }},
        {"考勤期间设置 → 封存", "the seal", busy,
         [&]() -> std::function<void()> {
             open();
             clickNode("r2024");
             // Period 12 follows eleven sealed ones, so the seal is allowed in itself and the busy
             // account is the one thing that can stop it.
             clickRow(12);
             m_msg.clear();
             return [this] { click("Seal"); };
         },
         "SELECT SUM(bSeal) FROM hr_tm_Period",
         [&] { EXPECT_EQ(grid().TextMatrix(12, 3), "未封存"); }},
    };
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
}

TEST_F(tbmSetPeriodTest, LoadShowsTheYearsAndTheRoot) {
    open();
    // The root and the two stored years.
    ASSERT_EQ(tree().NodeCount(), 3);
    EXPECT_EQ(tree().NodeText(1), "考勤年度");
    EXPECT_EQ(tree().NodeKey(2), "r2024");
    EXPECT_EQ(tree().NodeText(3), "2025考勤年");
    EXPECT_EQ(tree().SelectedIndex(), 1);
    EXPECT_EQ(m_screen->windowTitle(), "考勤期间");
    EXPECT_EQ(grid().Rows(), 2);
    EXPECT_EQ(grid().Cols(), 5);
    EXPECT_EQ(grid().TextMatrix(0, 3), "封存状态");
    // Column 4 is hidden by its zero width. It carries the year of the row, as the add test shows.
    EXPECT_EQ(grid().ColWidth(4), 0);
    EXPECT_EQ(enabled(), sorted("Add Refresh"));

    clickNode("r2024");
    ASSERT_EQ(grid().Rows(), 13);
    EXPECT_EQ(grid().TextMatrix(1, 1), "2024-01-01");
    EXPECT_EQ(grid().TextMatrix(2, 2), "2024-02-29");
    EXPECT_EQ(grid().TextMatrix(11, 3), "封存");
    EXPECT_EQ(grid().TextMatrix(12, 3), "未封存");
    // Browsing edits nothing; while modifying, sealed dates, numbers and states stay locked.
    EXPECT_FALSE(grid().isCellEditable(12, 1));
    clickRow(12);
    ASSERT_TRUE(click("Modify"));
    EXPECT_TRUE(grid().isCellEditable(12, 1));
    // Row 11 is sealed and row 12 is not, so their date cells differ while the number and state
    // columns are locked in either case.
    EXPECT_FALSE(grid().isCellEditable(11, 2));
    EXPECT_FALSE(grid().isCellEditable(12, 0));
    EXPECT_FALSE(grid().isCellEditable(12, 3));
    EXPECT_TRUE(said().empty()) << said();

    ASSERT_TRUE(click("Cancel"));
    ASSERT_TRUE(click("Preview"));
    EXPECT_EQ(m_print->ops(), (QStringList{"LoadPrintJob", "ShowPreview"}));

    // Refresh after the shown year went elsewhere falls back to the root.
    clickNode("r2025");
    // The year is removed behind the screen's back, so Refresh cannot find the node it was on.
    db().exec("DELETE FROM hr_tm_Period WHERE cYear = '2025'");
    ASSERT_TRUE(click("Refresh"));
    EXPECT_EQ(tree().NodeCount(), 2);
    EXPECT_EQ(tree().SelectedIndex(), 1);
    EXPECT_EQ(enabled(), sorted("Add Refresh"));
}

TEST_F(tbmSetPeriodTest, ToolbarFollowsEveryEvent) {
    open();
    struct Step {
        const char* event;
        std::function<void()> run;
        const char* enabled;
    };
    // The steps form one story on one screen, and each relies on the state and the stored rows
    // left by those before it. Inserting, removing or moving a step changes what the later ones
    // may expect.
    const Step steps[] = {
        {"opening", [] {}, "Add Refresh"},
        {"clicking a year", [&] { clickNode("r2025"); }, "Modify Delete Print Preview Refresh"},
        {"clicking the root", [&] { clickNode("r"); }, "Add Refresh"},
        {"grid focus in while browsing", [&] { emit grid().GotFocus(); }, "Refresh"},
        {"grid click with the root shown",
         [&] {
             clickRow(1);
             EXPECT_EQ(said(), "");
         },
         "Refresh"},
        {"grid click, sealed period",
         [&] {
             clickNode("r2024");
             clickRow(3);
         },
         "Print Preview Refresh UnSeal"},
        {"grid click, unsealed last period", [&] { clickRow(12); },
         "Print Preview Seal Refresh Modify Delete"},
        {"period sealed", [&] { ASSERT_TRUE(click("Seal")) << said(); }, "Modify Delete"},
        {"period unsealed",
         [&] {
             // After sealing, only Modify and Delete are on. The row has to be clicked again
             // before UnSeal can be pressed.
             clickRow(12);
             ASSERT_TRUE(click("UnSeal")) << said();
         },
         "Modify Delete Refresh"},
        {"grid click, unsealed period not the last",
         [&] {
             clickNode("r2025");
             // Period 5 is not the last, so Delete is missing. Seal is on although periods 1 to 4
             // are open; that order is checked when the button is pressed.
             clickRow(5);
         },
         "Print Preview Seal Refresh Modify"},
        {"grid click on the header changes nothing", [&] { grid().ClickCell(0, 1); },
         "Print Preview Seal Refresh Modify"},
        {"Add started",
         [&] {
             clickNode("r");
             startAdd(2026, 2);
         },
         "Save Cancel"},
        {"a date refused for continuity",
         [&] {
             // The end on 31 January makes 1 February the one begin that continues it, so 3
             // February is refused. Save then goes off, and the next step brings it back by
             // clicking a row.
             ASSERT_TRUE(grid().EditCell(1, 1, "2026/01/01"));
             ASSERT_TRUE(grid().EditCell(1, 2, "2026/01/31"));
             EXPECT_FALSE(grid().EditCell(2, 1, "2026/02/03"));
         },
         "Cancel"},
        {"grid click while adding", [&] { clickRow(2); }, "Save Cancel"},
        {"add cancelled", [&] { ASSERT_TRUE(click("Cancel")); }, "Print Preview Add Refresh"},
        {"Modify from the tree started",
         [&] {
             clickNode("r2025");
             answerDialog("", "12");
             ASSERT_TRUE(click("Modify")) << said();
         },
         "Save Cancel"},
        {"modify cancelled", [&] { ASSERT_TRUE(click("Cancel")); }, "Print Preview Modify Delete Refresh"},
        {"modified year saved",
         [&] {
             clickRow(4);
             ASSERT_TRUE(click("Modify"));
             // One day is taken off the year, so the year added in the next step begins two days
             // after this end. A gap between years is accepted; the continuity rule applies within
             // the year being entered.
             ASSERT_TRUE(grid().EditCell(12, 2, "2025/12/30"));
             ASSERT_TRUE(click("Save")) << said();
         },
         "Modify Delete Refresh"},
        {"added year saved",
         [&] {
             clickNode("r");
             // A year may consist of a single period, which here covers all twelve months.
             startAdd(2026, 1);
             ASSERT_TRUE(grid().EditCell(1, 1, "2026/01/01"));
             ASSERT_TRUE(grid().EditCell(1, 2, "2026/12/31"));
             ASSERT_TRUE(click("Save")) << said();
         },
         "Add Refresh"},
        {"last period deleted, the new last sealed",
         [&] {
             clickNode("r2024");
             // Period 12 was unsealed some steps earlier and can go. Period 11 is then the last
             // row and sealed, so neither Modify nor Delete is offered.
             clickRow(12);
             m_msg.queueAnswer(korva::platform::MsgYes);
             ASSERT_TRUE(click("Delete"));
         },
         "Print Preview Refresh"},
        {"year deleted",
         [&] {
             clickNode("r2026");
             m_msg.queueAnswer(korva::platform::MsgYes);
             ASSERT_TRUE(click("Delete"));
         },
         "Modify Delete Print Preview Refresh"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        m_msg.clear();
        s.run();
        EXPECT_EQ(enabled(), sorted(s.enabled));
    }
    // The prompts are cleared at the start of every step, so this one belongs to the last step
    // alone.
    EXPECT_EQ(said(), "确定要删除选定的考勤期间内容吗？");
    EXPECT_EQ(tree().SelectedKey(), "r2025"); // the node before the deleted year
    EXPECT_EQ(periods("2024"), 11);
    EXPECT_EQ(periods("2026"), 0);
    EXPECT_EQ(
        scalarOutside("SELECT dEndDate FROM hr_tm_Period WHERE cYear = '2025' AND cMonth = '12'").toString(),
        "2025-12-30");
}

TEST_F(tbmSetPeriodTest, AddYearByTypingDates) {
    open();
    startAdd(2026, 12);
    EXPECT_EQ(tree().SelectedKey(), "r2026");
    ASSERT_EQ(grid().Rows(), 13);
    EXPECT_EQ(grid().TextMatrix(12, 0), "12");
    EXPECT_EQ(grid().TextMatrix(12, 3), "未封存");
    EXPECT_EQ(grid().TextMatrix(12, 4), "2026");
    EXPECT_TRUE(grid().TextMatrix(1, 1).isEmpty()); // no dates proposed

    // A begin on the last stored day overlaps; the end fills the next begin.
    EXPECT_FALSE(grid().EditCell(1, 1, "2025/12/31"));
    // SetUp stored 2025 up to 31 December, so a new begin on that day shares one day with it.
    EXPECT_EQ(said(), "输入的期间日期和已存在的考勤期间日期重叠！");
    // Enter moves from the begin to the end, then to the next begin.
    grid().setRow(1);
    grid().setCol(1);
    for (int expectedRow : {1, 2}) {
        // The key is passed by reference, and 0 afterwards means that the grid has used it up.
        // From row 1, column 1 the first Enter leads to column 2 and the second to row 2, column
        // 1.
        int key = 13;
        emit grid().KeyPress(key);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(grid().Row(), expectedRow);
        EXPECT_EQ(grid().Col(), expectedRow == 1 ? 2 : 1);
    }
    typeMonthlyDates(2026, 12);
    EXPECT_EQ(grid().TextMatrix(1, 1), "2026-01-01");
    EXPECT_EQ(grid().TextMatrix(1, 2), "2026-01-31");
    EXPECT_EQ(grid().TextMatrix(2, 1), "2026-02-01");
    EXPECT_EQ(grid().TextMatrix(12, 1), "2026-12-01");

    // Emptying an end under its begin is refused; a refused edit makes the next Save do nothing.
    m_msg.clear();
    // Row 5 has a begin of 2026-05-01, and an empty end counts as earlier than that.
    EXPECT_FALSE(grid().EditCell(5, 2, ""));
    EXPECT_EQ(said(), "结束日期不能小于起始日期！");
    // The refusal had switched Save off, and the click on the row switches it on again. The first
    // Save is then swallowed without a prompt, and the second one writes the twelve periods.
    clickRow(5);
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "");
    EXPECT_EQ(periods("2026"), 0);
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "");
    EXPECT_EQ(periods("2026"), 12);
    EXPECT_TRUE(freeForOthers("TM010502"));
    EXPECT_EQ(m_screen->IntOpt, PeriodBrowse);
    // After an added year is saved the root is selected, not the new year, which is now node 4
    // after the two stored ones.
    EXPECT_EQ(tree().SelectedIndex(), 1);
    EXPECT_EQ(tree().NodeKey(4), "r2026");
    EXPECT_EQ(
        scalarOutside("SELECT dBeginDate FROM hr_tm_Period WHERE cYear = '2026' AND cMonth = '2'").toString(),
        "2026-02-01");
    EXPECT_EQ(
        scalarOutside("SELECT dEndDate FROM hr_tm_Period WHERE cYear = '2026' AND cMonth = '12'").toString(),
        "2026-12-31");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Period WHERE cYear = '2026' AND bSeal = 0").toInt(),
              12);

    // A new screen reads the year back.
    open();
    clickNode("r2026");
    ASSERT_EQ(grid().Rows(), 13);
    EXPECT_EQ(grid().TextMatrix(3, 1), "2026-03-01");
    EXPECT_EQ(grid().TextMatrix(3, 2), "2026-03-31");
}

TEST_F(tbmSetPeriodTest, YearStoredMeanwhileEndsTheAdd) {
    open();
    startAdd(2026, 1);
    ASSERT_TRUE(grid().EditCell(1, 1, "2026/01/01"));
    ASSERT_TRUE(grid().EditCell(1, 2, "2026/12/31"));
    // Written straight to the table while the screen still has 2026 in its grid, so the clash can
    // be found at Save at the earliest.
    store(2026, 1, 0); // another session was quicker
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "考勤年度重复，请重新设置！");
    EXPECT_EQ(m_screen->IntOpt, PeriodBrowse);
    // The add is given up as a whole: the first stored year is selected and the right is released.
    // The single stored period is the one from the other session.
    EXPECT_EQ(tree().SelectedKey(), "r2024");
    EXPECT_EQ(enabled(), sorted("Modify Delete Print Preview Refresh"));
    EXPECT_TRUE(freeForOthers("TM010502"));
    EXPECT_EQ(periods("2026"), 1);
}

TEST_F(tbmSetPeriodTest, NewYearDialogRefusesAndAccepts) {
    store(2027, 1, 0); // 2026 lies between two stored years
    open();
    QStringList messages;
    // 1799 and 3001 lie just outside the permitted range. 1800 lies inside but below the stored
    // years, and 2026 is free but smaller than 2027, so both get the second message. 3000 is the
    // upper limit and passes.
    QStringList tries{"1799", "1800", "2026", "3001", "3000"};
    DialogService::setHandler([&](QDialog& d) {
        auto& dlg = dynamic_cast<tbmSetPeriodYC&>(d);
        EXPECT_EQ(dlg.windowTitle(), "考勤期间设置");
        dlg.EdtCount()->setText("3");
        // All tries use the same dialog, because a refused year leaves it open. The accepted one
        // has to be last.
        for (const QString& y : tries) {
            m_msg.clear();
            dlg.EdtYear()->setText(y);
            dlg.CmdOK()->click();
            messages << (dlg.confirmed() ? y + " ok" : m_msg.lastPrompt());
        }
        return dlg.result();
    });
    ASSERT_TRUE(click("Add"));
    EXPECT_EQ(messages, (QStringList{"考勤年度应在1800 和 3000 之间",
                                     "将要的增加的考勤年度已经存在或是小于已存在的考勤年度！",
                                     "将要的增加的考勤年度已经存在或是小于已存在的考勤年度！",
                                     "考勤年度应在1800 和 3000 之间", "3000 ok"}));
    EXPECT_EQ(tree().SelectedKey(), "r3000");
    EXPECT_EQ(grid().Rows(), 4);
    EXPECT_EQ(m_screen->IntYearCode, 3000);
    ASSERT_TRUE(click("Cancel"));
    // Cancelling removes the node that was put into the tree for the new year, so its key is no
    // longer found.
    EXPECT_EQ(tree().NodeIndex("r3000"), 0);

    // With no year stored the lowest year passes.
    db().exec("DELETE FROM hr_tm_Period");
    open();
    startAdd(1800, 1);
    EXPECT_EQ(tree().SelectedKey(), "r1800");
}

TEST_F(tbmSetPeriodTest, PeriodOf367DaysSavesOneDayMoreIsRefused) {
    open();
    startAdd(2026, 1);
    ASSERT_TRUE(grid().EditCell(1, 1, "2026/01/01"));
    ASSERT_TRUE(grid().EditCell(1, 2, "2027/01/03")); // 367 days from the begin
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "第1考勤期间超过了最大期限366天！");
    EXPECT_EQ(periods("2026"), 0);
    // The refused save leaves the grid and the mode as they were, so correcting the one end date
    // is enough for the next try.
    EXPECT_EQ(m_screen->IntOpt, PeriodAdding);
    EXPECT_FALSE(freeForOthers("TM010502")); // the edit goes on and keeps its right

    ASSERT_TRUE(grid().EditCell(1, 2, "2027/01/02")); // 366 days: 367 days in the period
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "");
    EXPECT_EQ(periods("2026"), 1);
    EXPECT_TRUE(freeForOthers("TM010502"));
}

TEST_F(tbmSetPeriodTest, SealAndUnsealKeepTheirOrder) {
    open();
    // The cases run in order and change the stored seals. Sealing 2024-12 is what allows 2025-1 to
    // be sealed, and that in turn blocks unsealing 2024-12. The order reaches across the year
    // boundary in both directions.
    struct Case {
        const char* year;
        int row;
        const char* button;
        const char* message; // empty: done
        const char* state;   // column 3 afterwards
    } cases[] = {
        {"r2025", 3, "Seal", "封存考勤期间其前面的期间必须已经被封存。", "未封存"},
        {"r2025", 1, "Seal", "封存考勤期间其前面的期间必须已经被封存。", "未封存"}, // 2024-12 is open
        {"r2024", 5, "UnSeal", "解封考勤期间其后面的期间必须没有被封存。", "封存"},
        {"r2024", 12, "Seal", "", "封存"},
        {"r2025", 1, "Seal", "", "封存"},
        {"r2024", 12, "UnSeal", "解封考勤期间其后面的期间必须没有被封存。", "封存"}, // 2025-1 is sealed
        {"r2025", 1, "UnSeal", "", "未封存"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + " " + std::to_string(c.row) + " " + c.button);
        clickNode(c.year);
        clickRow(c.row);
        m_msg.clear();
        ASSERT_TRUE(click(c.button));
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(grid().TextMatrix(c.row, 3), c.state);
        const QString period = QString::number(c.row);
        // The year is a tree key such as "r2024", and mid(1) drops its first letter to give the
        // stored year. The database must agree with the state shown in the grid, after a refusal
        // as well as after a change.
        EXPECT_EQ(scalarOutside("SELECT bSeal FROM hr_tm_Period WHERE cYear = ? AND cMonth = ?",
                                {QString(c.year).mid(1), period})
                      .toInt(),
                  QString(c.state) == "封存" ? 1 : 0);
        // A sealed row is locked whole, an unsealed one keeps its dates open.
        EXPECT_EQ(grid().CellBackColor(c.row, 1) == grid().LockBackColor(), QString(c.state) == "封存");
        // Each button has a right of its own, which has to be free again after a refused command
        // too.
        EXPECT_TRUE(freeForOthers(QString(c.button) == "Seal" ? "TM010505" : "TM010506"));
    }
}

TEST_F(tbmSetPeriodTest, DialogCloseBoxIsCancel) {
    struct Case {
        const char* how;
        Close close;
        bool modify;
        const char* enabled;
    } cases[] = {
        {"add, Cancel button", Close::CancelButton, false, "Print Preview Add Refresh"},
        {"add, close box", Close::CloseBox, false, "Print Preview Add Refresh"},
        {"modify, Cancel button", Close::CancelButton, true, "Print Preview Modify Delete Refresh"},
        {"modify, close box", Close::CloseBox, true, "Print Preview Modify Delete Refresh"},
    };
    // Each case opens a new screen, so none inherits a selection from the one before. In the
    // modify cases the year 2026 is not typed, because the dialog locks that box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        open();
        if (c.modify)
            clickNode("r2025");
        answerDialog("2026", "3", c.close);
        ASSERT_TRUE(click(c.modify ? "Modify" : "Add"));
        EXPECT_EQ(m_screen->IntOpt, PeriodBrowse);
        EXPECT_EQ(enabled(), sorted(c.enabled));
        EXPECT_EQ(tree().NodeCount(), 3);
        EXPECT_EQ(tree().SelectedKey(), c.modify ? "r2025" : "r");
        // The grid must be as it was before the dialog: twelve periods and the heading for 2025,
        // or the two rows of the root. The count of 3 has no effect.
        EXPECT_EQ(grid().Rows(), c.modify ? 13 : 2);
        if (c.modify) {
            EXPECT_FALSE(m_dialogYearEnabled);
            EXPECT_EQ(m_dialogYearText, "2025");
            EXPECT_EQ(grid().TextMatrix(12, 2), "2025-12-31");
        }
        EXPECT_FALSE(grid().Editable());
        // Both rights are tested in every case, the one for adding and the one for modifying.
        EXPECT_TRUE(freeForOthers("TM010502"));
        EXPECT_TRUE(freeForOthers("TM010503"));
        EXPECT_EQ(said(), "");
    }
}

TEST_F(tbmSetPeriodTest, SealedOrSummedPeriodsAreNotDeleted) {
    open();
    // The last period sealed through the screen: Delete then concerns the sealed year.
    clickNode("r2024");
    clickRow(12);
    ASSERT_TRUE(click("Seal"));
    m_msg.queueAnswer(korva::platform::MsgYes);
    ASSERT_TRUE(click("Delete"));
    // The prompt is the last one rather than the only one, since the user may be asked first.
    EXPECT_EQ(m_msg.lastPrompt(), "有考勤期间被封存，不能删除！");
    EXPECT_EQ(periods("2024"), 12);
    EXPECT_TRUE(freeForOthers("TM010504"));

    // Sealed elsewhere after the row was clicked: the period stays.
    clickNode("r2024");
    clickRow(12);
    ASSERT_TRUE(click("UnSeal"));
    clickRow(12);
    // The screen still takes the period for unsealed and offers Delete. The refusal below can
    // therefore only come from looking at the stored seal again.
    ASSERT_TRUE(m_screen->TbrMain()->isButtonEnabled("Delete"));
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cYear = '2024' AND cMonth = '12'");
    m_msg.clear();
    m_msg.queueAnswer(korva::platform::MsgYes);
    ASSERT_TRUE(click("Delete"));
    // The question is asked on the strength of what the screen knows, and the seal set meanwhile
    // is found after the Yes.
    EXPECT_EQ(said(), "确定要删除选定的考勤期间内容吗？ | 有考勤期间被封存，不能删除！");
    EXPECT_EQ(periods("2024"), 12);
    EXPECT_EQ(grid().Rows(), 13);

    // A year with month results stays; answering No deletes nothing either.
    clickNode("r2025");
    m_msg.clear();
    // No answer is queued for this press, and the question is then the only prompt and nothing is
    // deleted. The second press has a Yes and reaches the test for month results.
    ASSERT_TRUE(click("Delete"));
    EXPECT_EQ(said(), "确定要删除选定的考勤期间内容吗？");
    m_msg.queueAnswer(korva::platform::MsgYes);
    ASSERT_TRUE(click("Delete"));
    EXPECT_EQ(m_msg.lastPrompt(), "将要删除的考勤年度已经有汇总数据，不能删除！");
    EXPECT_EQ(periods("2025"), 12);
}

TEST_F(tbmSetPeriodTest, RewriteMayNotOrphanMonthResults) {
    open();
    clickNode("r2025");
    // Reduces 2025 from twelve periods to one that covers the whole year. The dates are sound, but
    // period 2 would vanish while it still has a month result.
    answerDialog("", "1");
    ASSERT_TRUE(click("Modify"));
    ASSERT_EQ(grid().Rows(), 2);
    ASSERT_TRUE(grid().EditCell(1, 1, "2025/01/01"));
    ASSERT_TRUE(grid().EditCell(1, 2, "2025/12/31"));
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "第2个考勤期间已经有汇总数据，修改后不能缺少该期间！");
    EXPECT_EQ(periods("2025"), 12);
    // The refused save keeps the mode and the right, and the stored twelve periods are untouched
    // until Cancel shows them again.
    EXPECT_EQ(m_screen->IntOpt, PeriodModifying);
    EXPECT_FALSE(freeForOthers("TM010503"));

    ASSERT_TRUE(click("Cancel"));
    EXPECT_TRUE(freeForOthers("TM010503"));
    EXPECT_EQ(grid().Rows(), 13);

    // A year whose first period is sealed is not entered again.
    clickNode("r2024");
    m_msg.clear();
    ASSERT_TRUE(click("Modify"));
    EXPECT_EQ(said(), "有考勤期间被封存，不能修改！");
    EXPECT_EQ(m_screen->IntOpt, PeriodBrowse);
    EXPECT_TRUE(freeForOthers("TM010503"));
}

TEST_F(tbmSetPeriodTest, ClosingWhileEditingAsksToSave) {
    open();
    startAdd(2026, 1);
    // All three answers go to the same screen, so No has to be last because it closes it. Cancel
    // and Yes both leave it open, Yes because the save is refused for missing dates.
    struct Case {
        int answer;
        bool closed;
    } cases[] = {{korva::platform::MsgCancel, false},
                 {korva::platform::MsgYes, false},
                 {korva::platform::MsgNo, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_msg.clear();
        m_msg.queueAnswer(c.answer);
        m_screen->close();
        // value(0) gives an empty string when there was no prompt, so the check fails instead of
        // reading past the list.
        EXPECT_EQ(m_msg.prompts().value(0), "是否保存对当前单据的编辑？");
        EXPECT_EQ(m_screen->isVisible(), !c.closed);
        // The right is held for exactly as long as the edit goes on: still taken after Cancel and
        // after the refused save, free once the screen has closed.
        EXPECT_EQ(freeForOthers("TM010502"), c.closed);
        if (c.answer == korva::platform::MsgYes) { // the grid holds no dates: the save refuses
            EXPECT_EQ(m_msg.lastPrompt(), "第1个考勤期间日期没有输入完整！");
        }
    }
    EXPECT_EQ(periods("2026"), 0);

    // Yes with a sound grid saves and closes.
    open();
    startAdd(2026, 1);
    ASSERT_TRUE(grid().EditCell(1, 1, "2026/01/01"));
    ASSERT_TRUE(grid().EditCell(1, 2, "2026/12/31"));
    m_msg.clear();
    m_msg.queueAnswer(korva::platform::MsgYes);
    m_screen->close();
    EXPECT_FALSE(m_screen->isVisible());
    EXPECT_EQ(periods("2026"), 1);
}

TEST_F(tbmSetPeriodTest, ClassicAsksBeforeGivingUp) {
    // Set before open(), so that the screen is built in this edition.
    korva::platform::setEdition(korva::platform::Edition::Classic);
    open();
    startAdd(2026, 1);
    m_msg.queueAnswer(korva::platform::MsgNo);
    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(m_msg.shown().at(0).prompt, "确定放弃吗？");
    EXPECT_EQ(m_msg.shown().at(0).title, "放弃确认消息框");
    EXPECT_EQ(m_screen->IntOpt, PeriodAdding);
    EXPECT_FALSE(freeForOthers("TM010502"));
    m_msg.queueAnswer(korva::platform::MsgYes);
    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(m_screen->IntOpt, PeriodBrowse);
    EXPECT_TRUE(freeForOthers("TM010502"));

    // The dialog's Cancel asks too; No keeps it open.
    int asked = 0;
    DialogService::setHandler([&](QDialog& d) {
        auto& dlg = dynamic_cast<tbmSetPeriodYC&>(d);
        m_msg.queueAnswer(korva::platform::MsgNo);
        dlg.CmdCancel()->click();
        // Counts 1 when the dialog is still not cancelled after the No. The later check for 1
        // shows that the question really held it open, and the two prompts show that both clicks
        // asked.
        asked += dlg.cancelled() ? 0 : 1;
        m_msg.queueAnswer(korva::platform::MsgYes);
        dlg.CmdCancel()->click();
        return dlg.result();
    });
    m_msg.clear();
    ASSERT_TRUE(click("Add"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_msg.prompts(), (QStringList{"确定放弃吗？", "确定放弃吗？"}));
    EXPECT_EQ(m_screen->IntOpt, PeriodBrowse);
    EXPECT_TRUE(freeForOthers("TM010502"));
}

TEST_F(tbmSetPeriodTest, MenuCommandOpensTheScreen) {
    m_facade->CallExec("TM0105");
    QPointer<QWidget> form = korva::host::state().forms["tbmSetPeriod"];
    ASSERT_TRUE(form);
    auto* screen = qobject_cast<tbmSetPeriod*>(form.data());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->TvwPeriod()->NodeCount(), 3);
    // The screen holds this right for as long as it is open. It is free again at the end, after
    // the close.
    EXPECT_FALSE(freeForOthers("TM010501"));
    screen->close();
    // Carries out the pending deletion without an event loop, so the QPointer can be checked for
    // null straight away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(freeForOthers("TM010501"));
    EXPECT_TRUE(m_msg.shown().empty());
}

// A date typed into the grid's own editor and confirmed as a user does, while the refusal's
// box behaves like a real modal one: no stale editor, the message once, the cell kept or stored.
TEST_F(tbmSetPeriodTest, RefusedDateInTheCellEditorLeavesNoStaleEditor) {
    enum class Confirm { Enter, Tab, Click };
    // The expected cell shows what a refusal leaves behind. Row 1 keeps the begin typed earlier,
    // the begin of row 2 keeps the 2026-02-01 filled in from the end before it, and ends that were
    // empty stay empty.
    struct Case {
        const char* name;
        int row, col;
        const char* typed;
        const char* message; // empty: accepted
        const char* cell;    // the cell afterwards
    } cases[] = {
        {"overlap", 1, 1, "2025/12/31", "输入的期间日期和已存在的考勤期间日期重叠！", "2026-01-01"},
        {"order", 2, 2, "2026/01/15", "结束日期不能小于起始日期！", ""},
        {"continuity", 2, 1, "2026/02/03", "起始日期必须与上一个期间的结束日期连续！", "2026-02-01"},
        {"no such day", 2, 2, "2026/02/30", "输入的日期非法！", ""},
        {"accepted", 2, 2, "2026/02/28", "", "2026-02-28"},
    };
    for (const Case& c : cases) {
        // Every case runs with all three ways of leaving the editor, each on a newly opened
        // screen, since a refused edit changes the state of the grid.
        for (Confirm how : {Confirm::Enter, Confirm::Tab, Confirm::Click}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(how)));
            open();
            QApplication::setActiveWindow(m_screen.get());
            startAdd(2026, 12);
            // A complete first period is needed before the cases make sense: its end supplies the
            // begin of row 2, against which order and continuity are measured.
            ASSERT_TRUE(grid().EditCell(1, 1, "2026/01/01")) << said();
            ASSERT_TRUE(grid().EditCell(1, 2, "2026/01/31")) << said();
            m_msg.clear();
            grid().setFocus();
            grid().setRow(c.row);
            grid().setCol(c.col);
            grid().edit(grid().currentIndex());
            // The editor is the widget the view has placed on the current cell. The text is typed
            // into it directly, so the commit runs through the view as it does for a user.
            auto* editor = qobject_cast<QLineEdit*>(grid().indexWidget(grid().currentIndex()));
            ASSERT_NE(editor, nullptr);
            editor->setFocus();
            // Selecting the old content first makes the typed date replace it instead of being
            // added to it.
            editor->selectAll();
            QTest::keyClicks(editor, c.typed);
            if (how == Confirm::Enter) {
                QTest::keyClick(editor, Qt::Key_Return);
            } else if (how == Confirm::Tab) {
                QTest::keyClick(editor, Qt::Key_Tab);
            } else {
                // Row 5 is another cell than any of the cases edit, so the click takes the focus
                // away from the editor and commits it.
                const QPoint at = grid().visualRect(grid().model()->index(5, 1)).center();
                QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, at);
            }
            // Gives events that are still queued time to run, so a second message or a reopened
            // editor would be seen by the checks below.
            QTest::qWait(30);
            // Comparing the whole list proves that the message came exactly once. For the accepted
            // date the list must be empty.
            EXPECT_EQ(m_msg.prompts(), c.message[0] ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
            EXPECT_EQ(grid().TextMatrix(c.row, c.col), QString::fromUtf8(c.cell));
            if (c.message[0]) {
                EXPECT_NE(m_msg.focusWhileShown(), editor) << "the box did not take the focus";
                // Never erased: the refused text waits in the cell's editor for correction.
                ASSERT_TRUE(grid().isEditing());
                // Looked up again by its cell, since the editor may be a different widget from the
                // one typed into.
                auto* again = qobject_cast<QLineEdit*>(grid().indexWidget(grid().model()->index(c.row, c.col)));
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(again->text(), QString::fromUtf8(c.typed));
                // Escape leaves the editor without committing, so the refused text is not checked
                // a second time.
                QTest::keyClick(again, Qt::Key_Escape);
                EXPECT_FALSE(grid().isEditing());
            }
            // The grid still works: another edit goes through.
            grid().EndEdit();
            // Row 12 has no begin yet, because begins are filled just one row ahead, so its end
            // has nothing to conflict with.
            EXPECT_TRUE(grid().EditCell(12, 2, "2026/12/31")) << said();
        }
    }
}
