// The day-result workbench's writers while another process holds the account: each tells the
// clerk the busy text, writes nothing and loses nothing typed.
#include "DailyFixture.h"
#include "business/WOTEditRequest.h"
#include "business/tbmWOTEdit.h"
#include "daily/DayResultLists.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "support/HeldAccount.h"
#include "host/ColumnSets.h"
#include "host/PersonPanel.h"
#include "platform/services/Edition.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace korva;
using namespace korva::daily;
using korva::platform::DialogService;
using korva::platform::DravikGrid;

namespace {

// Lies inside the range showMarch() sets, so rows seeded on it reach the grids. The swipe text and
// the date checked after the dialog spell the same day out as 2026-03-02 and have to change with
// it.
const QDate kBusyDay(2026, 3, 2);

// Each writer is tested in two stages: a lambda seeds values and brings the window to the point of
// writing, then returns the click that writes as a second function. Nothing the first stage does
// can therefore be mistaken for the write under test.
class DayBusyWritersTest : public test::DailyFixture {
protected:
    void SetUp() override {
        // Assigned before the base SetUp, so that the option is already in place for whatever is
        // opened there.
        m_connectionOptions = test::shortWaitOption();
        DailyFixture::SetUp();
    }
    void TearDown() override {
        // The handler set in the first test captures that test's locals by reference. Clearing it
        // here covers a test that ends early, when a later dialog would call into a dead stack
        // frame.
        DialogService::clearHandler();
        DailyFixture::TearDown();
    }
    // Persons first, then the date range, and CmdShow last, because the click lists what has been
    // chosen by then. The returned window belongs to m_window, so the reference dies at the next
    // open() or reset.
    tbmDayResultCompute& showMarch() {
        auto& w = open();
        // Qt gives a widget keyboard focus only in the active window, and typeInto() depends on
        // that focus.
        QApplication::setActiveWindow(&w);
        // Everyone, in the edition's own way: the classic panel has its box instead of the mode.
        if (platform::isClassic())
            w.personPanel()->chkAll->click();
        else
            w.personPanel()->chooseMode(host::PersonMode::All);
        w.personPanel()->cmdSelAll->click();
        scale().OptDate->click();
        scale().DTPFrom->setValue(QDate(2026, 3, 1));
        scale().DTPEnd->setValue(QDate(2026, 3, 31));
        w.CmdShow->click();
        return w;
    }
    // Types through the cell's real editor, so the grid's own checks run as they do for a clerk.
    // Return commits the text. A failed ASSERT marks the test failed but leaves only this helper,
    // and the caller runs on.
    void typeInto(DravikGrid& g, int row, int col, const QString& text) {
        g.setFocus();
        g.setRow(row);
        g.setCol(col);
        g.edit(g.currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Runs the event loop briefly, so that work the commit has queued is done before the
        // caller looks at the cell.
        QTest::qWait(20);
    }
    QVariant outside(const QString& sql) { return scalarOutside(sql); }
    void run(const std::vector<test::BusyWriter>& rows) {
        test::runBusyWriters(rows, m_db.connectionString(), m_msg, [this](const QString& sql) { return outside(sql); });
    }
};

TEST_F(DayBusyWritersTest, EveryWriterOfTheWorkbenchTellsTheClerkAndWritesNothing) {
    addDays("P001", kBusyDay, 3);
    addOverTime("P001", kBusyDay, 1, "01", "", 0, "", 0);
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('01', '白班')");
    const QString busy = platform::busyText();

    // What the surplus-overtime dialog showed after the clerk's OK was refused.
    struct Kept {
        // False until the dialog handler has run, so the check on it also fails when the dialog
        // never came up.
        bool open = false;
        QString date, delay, leaveEarly, card0, card1;
    } kept;

    const std::vector<test::BusyWriter> rows = {
        {"日结果计算 → 计算 → 是", "the persons chosen, then the Count", busy,
         [&]() -> std::function<void()> {
             auto& w = showMarch();
             m_msg.clear();
             // The Yes is queued inside the action, next to the click that asks for it. addDays()
             // gives every row its hours, so the query below counts 0 as long as the rows are as
             // seeded.
             return [&w, this] {
                 m_msg.queueAnswer(platform::MsgYes);
                 w.TbrMain()->setButtonEnabled("Count", true);
                 w.TbrMain()->ClickButton("Count");
             };
         },
         "SELECT COUNT(*) FROM hr_tm_DayResult WHERE nWorkHours IS NULL", {}, false, {},
         // On PostgreSQL the chosen persons go to a connection-private table: the Count's own
         // steps meet the held rows, a row of their own.
         false},
        {"日结果计算 → 加班结果 → 修改 → 保存", "the overtime results", busy,
         [&]() -> std::function<void()> {
             // addOverTime() gave one row, so the sum is 1.5 while the edit is refused and 3.0
             // once the typed 3 is stored.
             db().exec("UPDATE hr_tm_OverTimeResult SET nOverTimeHours = 1.5");
             auto& w = showMarch();
             w.TabsResult->setCurrentIndex(TabOverTime);
             DravikGrid& g = *w.SGrdOTResult;
             // The row count is tested first, so an empty grid is never put into edit mode. With
             // nothing to save, an empty function goes back instead of a click.
             if (g.Rows() < 2 || !w.TbrMain()->ClickButton("Modify"))
                 return {};
             typeInto(g, 1, OtHours, "3");
             return [&w] { w.TbrMain()->ClickButton("Save"); };
         },
         "SELECT SUM(nOverTimeHours) FROM hr_tm_OverTimeResult", {}, false, {"hr_tm_OverTimeResult"}, true,
         {platform::Edition::Korva, platform::Edition::Classic}, 3.0},
        {"日结果计算 → 修改 → 保存", "the day results", busy,
         [&]() -> std::function<void()> {
             // Three rows of NULL sum to 0 through the COALESCE below; a stored 2 in the first
             // data row makes it 2.
             db().exec("UPDATE hr_tm_DayResult SET iAbsentTimes = NULL");
             auto& w = showMarch();
             DravikGrid& g = *w.SGrdStartResult;
             // The column is looked up by its field, so the test does not depend on the grid's
             // layout. A result of 0 or less counts as not found.
             const int times = host::FindColumnByField("iAbsentTimes", g);
             if (times <= 0 || g.Rows() <= host::FirstDataRow || !w.TbrMain()->ClickButton("Modify"))
                 return {};
             typeInto(g, host::FirstDataRow, times, "2");
             return [&w] { w.TbrMain()->ClickButton("Save"); };
         },
         "SELECT COALESCE(SUM(iAbsentTimes), 0) FROM hr_tm_DayResult", {}, false, {"hr_tm_DayResult"}, true,
         {platform::Edition::Korva, platform::Edition::Classic}, 2.0},
        {"日结果计算 → 多余刷卡 → 补加班 → 确定", "the surplus swipes' overtime", busy,
         [&]() -> std::function<void()> {
             auto& w = showMarch();
             w.TabsResult->setCurrentIndex(TabUnwantedCard);
             DravikGrid& g = *w.SGrdUnwantedCard;
             // The grid is filled by hand with a header and one swipe, so the case needs no
             // computed surplus swipes. The row is then selected for the button to work on.
             g.setRows(2);
             g.setTextMatrix(1, 0, "P001");
             g.setTextMatrix(1, 1, "张三");
             g.setTextMatrix(1, 4, "2026-03-02 18:00:00");
             g.SelectRow(1, true);
             m_msg.clear();
             // Drops what an earlier pass may have left, so old values cannot satisfy the checks.
             kept = {};
             // Plays the clerk when the dialog comes up: fills it in, presses OK against the held
             // table, notes what is left, then cancels. Any other dialog is answered with 0.
             DialogService::setHandler([&](QDialog& d) {
                 auto* dialog = qobject_cast<business::tbmWOTEdit*>(&d);
                 if (!dialog)
                     return 0;
                 // Shown explicitly, because isVisible() is read after OK to tell whether the
                 // dialog stayed open.
                 dialog->show();
                 dialog->dtpWOT->setValue(kBusyDay);
                 dialog->optComputeType[2]->click();
                 // The four times rise from 17:00 to 21:00, and the middle pair, 18:00 to 20:00,
                 // spans the two hours typed below. The figures noted later (5, 6, 0.5 and 0.25)
                 // all differ, so swapped fields would show.
                 dialog->dtpSCTime->setValue(QTime(17, 0));
                 dialog->dtpOnTime->setValue(QTime(18, 0));
                 dialog->dtpOffTime->setValue(QTime(20, 0));
                 dialog->dtpECTime->setValue(QTime(21, 0));
                 dialog->txtTime->setText("2");
                 dialog->txtDelay->setText("5");
                 dialog->txtLeaveEarly->setText("6");
                 dialog->txt0SC->setText("0.5");
                 dialog->txt1SC->setText("0.25");
                 // Another process takes the account while the clerk types.
                 test::HeldAccount held(m_db.connectionString(), {"hr_tm_OverTimeResult"});
                 EXPECT_TRUE(held.held()) << held.error().toStdString();
                 dialog->cmdOk->click();
                 // Read before Cancel, which closes the dialog. The table is still held here,
                 // since the holder lives until the handler returns.
                 kept = {dialog->isVisible(), dialog->dtpWOT->Value().toString(Qt::ISODate),
                         dialog->txtDelay->text(), dialog->txtLeaveEarly->text(), dialog->txt0SC->text(),
                         dialog->txt1SC->text()};
                 // The clerk gives up for now.
                 dialog->cmdCancel->click();
                 return 0;
             });
             return [&w] { w.CmdUnwangtedChangeToOverTime->click(); };
         },
         "SELECT COUNT(*) FROM hr_tm_OverTimeResult",
         [&] {
             EXPECT_TRUE(kept.open) << "the dialog stays open after the message";
             EXPECT_EQ(kept.date, "2026-03-02");
             EXPECT_EQ(kept.delay, "5");
             EXPECT_EQ(kept.leaveEarly, "6");
             EXPECT_EQ(kept.card0, "0.5");
             EXPECT_EQ(kept.card1, "0.25");
             DialogService::clearHandler();
         },
         true},
    };
    run(rows);
}

// A number cell whose item the dictionary read cannot give takes nothing: the clerk hears the
// busy text when another user's write is in the way, the workbench's failure text otherwise, and
// the cell keeps what it held (the check would not know what the column takes).
TEST_F(DayBusyWritersTest, ACellWhoseItemCannotBeReadTakesNothing) {
    addDays("P001", kBusyDay, 1);
    // Puts the edition back on every way out, including an ASSERT that returns in mid-loop, so
    // later tests do not inherit Classic.
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        auto& w = showMarch();
        ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
        DravikGrid& g = *w.SGrdStartResult;
        const int row = host::FirstDataRow;
        int col = 0;
        // Takes the first editable column whose type row reads 4 and stops there; col stays 0 when
        // there is none.
        for (int c = 1; c < g.Cols() && col == 0; ++c)
            if (g.TextMatrix(host::DescType, c).trimmed().toInt() == 4 && g.isCellEditable(row, c))
                col = c;
        ASSERT_GT(col, 0) << "an editable decimal cell";
        const QString before = g.TextMatrix(row, col);
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(std::string(platform::isClassic() ? "classic " : "") + (busy ? "busy" : "not busy"));
            m_msg.clear();
            if (busy) {
                // The holder's scope ends with this branch, so the table is free again before the
                // cell is checked and saved.
                test::HeldAccount held(m_db.connectionString(), {"hr_sys_itemdict"}, true);
                ASSERT_TRUE(held.held()) << held.error().toStdString();
                typeInto(g, row, col, "5");
            } else {
                // With the table renamed away the dictionary read fails for a reason other than a
                // lock. The name has to come back before the next pass and the Save.
                db().exec("ALTER TABLE hr_sys_itemdict RENAME TO korva_gone");
                typeInto(g, row, col, "5");
                db().exec("ALTER TABLE korva_gone RENAME TO hr_sys_itemdict");
            }
            // Comparing the whole list also catches a message that is missing or said twice.
            EXPECT_EQ(m_msg.prompts(),
                      QStringList{busy ? platform::busyText() : QStringLiteral("有错误发生，请重试")});
            // The refused text waits in the editor; Escape gives the cell its own.
            for (int i = 0; i < 100 && !g.isEditing(); ++i)
                QTest::qWait(10);
            // The wait above allows up to 100 times 10 ms, about a second, for the editor to
            // reopen.
            if (QWidget* editor = g.indexWidget(g.currentIndex()))
                QTest::keyClick(editor, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(g.TextMatrix(row, col), before);
        }
        m_msg.clear();
        // The refused entries must not block a later Save: it goes through and the window leaves
        // its edit state.
        ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
        EXPECT_EQ(w.intEditState, 0);
        // Closed before the next edition opens its own; open() alone would build the new window
        // while this one still exists.
        m_window.reset();
    }
}

} // namespace
