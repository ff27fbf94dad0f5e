/*
 * Drives the day result window as a clerk would, through its buttons, tabs and grid cells, and
 * then compares the messages, the grids and the database rows with what is expected. Most tests
 * first insert day or overtime rows, open the window over a date range, start Modify, type into
 * cells and end with Save or Cancel. Messages gather in one recorder, which has to be cleared
 * before each action whose answer is checked. Modal dialogs are answered by a handler the test
 * installs, so a conversion or a query runs through without waiting for a user. The number cell
 * tests repeat their work in both editions and derive the expected answer from the column's type,
 * its dictionary entry or its database limits.
 */
#include "DailyFixture.h"
#include "batch_modify/frmBusReplace.h"
#include "business/tbmWOTEdit.h"
#include "categories/CategoryStore.h"
#include "daily/DayResultLists.h"
#include "daily/DelayCards.h"
#include "daily/tbmDelayToOT.h"
#include "host/AmountText.h"
#include "host/ColumnSets.h"
#include "host/FormRegistry.h"
#include "monthly/MonthAggregation.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/ColumnLimits.h"
#include "platform/services/Edition.h"
#include "reports/QueryWindows.h"
#include "reports/tbmDutyRef.h"
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace korva;
using namespace korva::daily;
using korva::platform::bindDate;
using korva::platform::bindDateTime;
using korva::platform::DialogService;
using korva::platform::DravikGrid;
using korva::test::DailyFixture;

namespace {

// A Monday inside the March range that the helpers show, so rows added from this day on are
// listed. It is well clear of the sealed January that the refusal tests reach for on purpose.
const QDate kDay(2026, 3, 2);

// Adds to the daily fixture one shift with an overtime window and the helpers that type into grid
// cells. The helpers for cells work on an open window, so a test calls showMarch,
// modifyMarchInEdition or open first.
class DayResultCorrectionTest : public DailyFixture {
protected:
    // The base set-up has to come first, because the insert below needs its database.
    void SetUp() override {
        DailyFixture::SetUp();
        // A fatal assertion in the base set-up only leaves that function, not this one. Without
        // the check the insert would run on a fixture that is only half built.
        if (HasFatalFailure())
            return;
        // Shift 01 allows overtime of type 01 from 18:00 to 22:00. The late departure test builds
        // on these values: it expects type 01 preselected in the dialog, and a swipe at 20:45 to
        // count 2.75 hours from the 18:00 start.
        db().exec(
            "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, bOverTime, cOverTimeCode, dBeginOverTime, "
            "dEndOverTime, dStartCTime, bStartOver, dEndCTime, bEndOver) VALUES "
            "('01', '晚班', 1, '01', '18:00:00', '22:00:00', '07:00:00', 0, '23:59:00', 0)");
    }
    // The dialog handlers are lambdas that capture locals of the test by reference. They are
    // removed before the base tears down, so that no dialog shown later can call into a stack
    // frame that is gone.
    void TearDown() override {
        DialogService::clearHandler();
        DailyFixture::TearDown();
    }
    // Opens the window, selects the persons, sets 1 to 31 March and presses Show, in that order,
    // since Show loads for the selection and range it finds. Rows must be inserted before the call
    // to be listed. The window is made active because Qt gives a widget the keyboard focus only in
    // an active window.
    tbmDayResultCompute& showMarch() {
        auto& w = open();
        QApplication::setActiveWindow(&w);
        selectEveryone();
        scale().OptDate->click();
        scale().DTPFrom->setValue(QDate(2026, 3, 1));
        scale().DTPEnd->setValue(QDate(2026, 3, 31));
        w.CmdShow->click();
        // Drops whatever opening and loading reported, so that the next said() holds only the
        // answer to the test's own action.
        m_msg.clear();
        return w;
    }
    // March shown for every person in the edition set, its own person panel used, and Modify.
    tbmDayResultCompute& modifyMarchInEdition() {
        // The caller sets the edition before this call, since the way to choose all persons
        // differs: a check box in the classic edition, a mode in the other. A function that
        // returns a reference cannot use a fatal assertion, so the click on Modify is only
        // expected here, and callers check for intEditState 2 themselves.
        auto& w = open();
        QApplication::setActiveWindow(&w);
        if (platform::isClassic())
            w.personPanel()->chkAll->click();
        else
            w.personPanel()->chooseMode(host::PersonMode::All);
        w.personPanel()->cmdSelAll->click();
        scale().OptDate->click();
        scale().DTPFrom->setValue(QDate(2026, 3, 1));
        scale().DTPEnd->setValue(QDate(2026, 3, 31));
        w.CmdShow->click();
        EXPECT_TRUE(click("Modify"));
        m_msg.clear();
        return w;
    }
    // Every swipe carries the same card number, so it is the person code that tells the swipes of
    // two persons apart.
    void swipe(const QString& person, const QDateTime& at) {
        db().exec(
            "INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, iFlag) VALUES (?, 'C1', ?, 0)",
            {person, bindDateTime(at)});
    }
    // Types into a cell as the clerk does: the cell's editor, the text, Enter.
    void typeInto(DravikGrid& g, int row, int col, const QString& text) {
        // The current row and column have to be set before edit() is called, as the editor opens
        // on the current index and is looked up there again. The fatal assertion below leaves only
        // this helper, so a test goes on after a cell that did not open.
        g.setFocus();
        g.setRow(row);
        g.setCol(col);
        g.edit(g.currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        ASSERT_NE(editor, nullptr) << "no editor in " << row << "," << col;
        editor->setFocus();
        editor->selectAll();
        // Delete empties the cell even when the new text is empty. With text "" keyClicks sends no
        // key at all, and the old value would stay; the overtime test relies on this to store NULL
        // in nSubOVTime.
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Runs the event loop for a moment so that work queued by Enter is done before the caller
        // reads the cell or the messages.
        QTest::qWait(20);
    }
    // The same without fixed waits: Enter's answer, then for a refusal the editor it reopens.
    bool typeAndAnswer(DravikGrid& g, int row, int col, const QString& text) {
        // Returns false only when no editor opened. A refused text returns true as well, so the
        // caller learns the outcome from said(). The messages must be cleared before the call,
        // because a prompt left from an earlier cell would be taken for a refusal of this one.
        g.setFocus();
        g.setRow(row);
        g.setCol(col);
        g.edit(g.currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        if (!editor)
            return false;
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // A prompt means the text was refused, and the grid then opens its editor again a little
        // later. The loop waits for that in steps of 1 ms, at most 1000 of them, and goes on as
        // soon as the grid is editing, so a cell that never reopens cannot hang the test.
        if (!m_msg.prompts().isEmpty()) {
            for (int i = 0; i < 1000 && !g.isEditing(); ++i)
                QTest::qWait(1);
            // Escape gives up the refused text, so the cell shows its former value and the next
            // text starts from a closed editor.
            if (QWidget* open = g.indexWidget(g.currentIndex()))
                QTest::keyClick(open, Qt::Key_Escape);
            QApplication::processEvents();
        }
        return true;
    }
    // Gives up the refused text waiting in the cell's editor.
    void escape(DravikGrid& g) {
        // The first wait lets the refused cell open its editor again, as there would be nothing to
        // close before that. The second lets the closing finish.
        QTest::qWait(20);
        if (QWidget* editor = g.indexWidget(g.currentIndex()))
            QTest::keyClick(editor, Qt::Key_Escape);
        QTest::qWait(20);
    }
    // Looks the column up by field name, so the tests do not depend on the order of the column
    // set. It reads the day result grid of the open window; several tests check that the result is
    // above 0 before they use it.
    int column(const char* field) {
        return host::FindColumnByField(QString::fromLatin1(field), *m_window->SGrdStartResult);
    }
    // Reads the stored value past the grid, which shows whether a save really reached the table. A
    // column name cannot be bound as a parameter, so it is put into the text of the statement,
    // while person and date are bound.
    QVariant dayValue(const char* field, const QString& person, const QDate& d) {
        return db().scalar(
            QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?")
                .arg(QLatin1String(field)),
            {person, bindDate(d)});
    }
};

// Follows two late departures from the list into overtime. P001 is marked and converted, P002
// stays unmarked and has to be left in the list afterwards.
TEST_F(DayResultCorrectionTest, LateDeparturesListAndTurnIntoOvertime) {
    // P001 gets two days but a swipe on the first alone, so the list holds one row for each
    // person. With the heading row that makes the three rows expected below.
    addDays("P001", kDay, 2);
    addDays("P002", kDay, 1);
    db().exec("UPDATE hr_tm_DayResult SET cDutyCode = '01'");
    swipe("P001", QDateTime(kDay, QTime(20, 45)));
    swipe("P002", QDateTime(kDay, QTime(19, 30)));
    auto& w = showMarch();
    w.TabsResult->setCurrentIndex(TabDelay);
    DravikGrid& g = *w.SGrdDelay;
    ASSERT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.TextMatrix(1, DlSwipe), "2026-03-02 20:45:00");
    EXPECT_EQ(g.TextMatrix(2, DlCode), "P002");
    EXPECT_EQ(g.TextMatrix(2, DlDutyDate), "2026-03-02");

    w.CmdChangeToOverTime->click();
    EXPECT_EQ(said(), "没有选中任何延时刷卡信息！");
    g.ClickCell(1, 1);
    g.ClickCell(2, 1);
    g.ClickCell(2, 1); // a second click unmarks
    EXPECT_EQ(g.SelectedRows(), std::vector<int>{1});
    EXPECT_TRUE(w.CmdChangeToOverTime->isEnabled());

    // The dialog, answered as the clerk does: the class's own type preselected, a reason, OK.
    QString shownType;
    // The lambda returns an int, so it cannot use a fatal assertion. It records a wrong dialog as
    // a failure and returns 0 before the null pointer would be used.
    DialogService::setHandler([&](QDialog& d) {
        auto* dialog = qobject_cast<tbmDelayToOT*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        shownType = dialog->CmbClass->currentText();
        QTest::keyClicks(dialog->EdtCause, "rush job");
        dialog->CmdOK->click();
        return dialog->result();
    });
    // The message about the empty selection is still recorded from the first click and would fail
    // the check for silence below.
    m_msg.clear();
    w.CmdChangeToOverTime->click();
    EXPECT_EQ(shownType, "平时加班(01)");
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    // The swipe at 20:45 less the start of the overtime window at 18:00 gives 2 hours 45 minutes,
    // stored as 2.75. Compute type 6 marks overtime that came from a late departure, and the batch
    // modify test uses the same type.
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE cPsn_Num = 'P001' AND "
                    "iComputeType = 6")
            .toDouble(),
        2.75);
    // Both lists were loaded again: the late departure is gone, the overtime is listed.
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.TextMatrix(1, DlCode), "P002");
    EXPECT_EQ(w.SGrdOTResult->TextMatrix(1, OtCode), "P001");
}

// The range runs across the end of January, so the list mixes a sealed day with a free one. The
// conversion has to be refused as a whole, before the dialog opens.
TEST_F(DayResultCorrectionTest, LateDeparturesInASealedPeriodAreRefusedOnAnyMarkedRow) {
    // The first marked row is free; the second lies in the sealed January.
    addDays("P001", QDate(2026, 2, 2), 1);
    // The last day of the sealed month, so the edge of the sealed period is covered too.
    addDays("P002", QDate(2026, 1, 31), 1);
    db().exec("UPDATE hr_tm_DayResult SET cDutyCode = '01'");
    swipe("P001", QDateTime(QDate(2026, 2, 2), QTime(19, 0)));
    swipe("P002", QDateTime(QDate(2026, 1, 31), QTime(19, 0)));
    auto& w = open();
    selectEveryone();
    scale().OptDate->click();
    scale().DTPFrom->setValue(QDate(2026, 1, 30));
    scale().DTPEnd->setValue(QDate(2026, 2, 5));
    w.CmdShow->click();
    w.TabsResult->setCurrentIndex(TabDelay);
    ASSERT_EQ(w.SGrdDelay->Rows(), 3);
    // The test only proves something when the free row comes first, since a check of the first
    // marked row alone would then let the sealed one through.
    ASSERT_EQ(w.SGrdDelay->TextMatrix(1, DlCode), "P001");
    w.SelectAllResultRows();
    // Set by the handler, which tells a refusal made before the dialog from one made after the
    // clerk has filled it in.
    bool shown = false;
    DialogService::setHandler([&](QDialog&) {
        shown = true;
        return 0;
    });
    m_msg.clear();
    w.CmdChangeToOverTime->click();
    EXPECT_EQ(said(), "该数据已经被封存不能进行业务操作！");
    EXPECT_FALSE(shown);
}

// Takes one window through a whole correction: a refused Modify, a refused text, two saves that
// fail, one that succeeds, and a cancelled edit. The steps build on one another, as the value 2
// typed early on is the one saved later, so they cannot be reordered freely.
TEST_F(DayResultCorrectionTest, ModifySaveAndCancelOfDayResults) {
    addDays("P001", kDay, 2);
    auto& w = showMarch();
    DravikGrid& g = *w.SGrdStartResult;
    const int times = column("iAbsentTimes");
    const int hours = column("nWorkHours");
    ASSERT_GT(times, 0);
    ASSERT_EQ(g.TextMatrix(host::FirstDataRow, column("cPsn_Num")), "P001");

    w.TabsResult->setCurrentIndex(TabNoCard);
    w.TbrMain()->setButtonEnabled("Modify", true); // the command refuses by itself as well
    EXPECT_TRUE(click("Modify"));
    EXPECT_EQ(said(), "当前的页面内容不允许修改！");
    // A refused Modify must not keep the function's right, or other users would be locked out of
    // editing although no edit is open here.
    EXPECT_TRUE(freeForOthers("TM020402"));
    w.TabsResult->setCurrentIndex(TabDayResult);

    m_msg.clear();
    ASSERT_TRUE(click("Modify"));
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    // State 2 is an edit under way and 0 is none. While it lasts, the other tab and the person
    // selection are locked, so the rows being edited cannot be exchanged under the clerk.
    EXPECT_EQ(w.intEditState, 2);
    EXPECT_EQ(enabled(), sorted("Save Cancel Output Ref Help"));
    EXPECT_FALSE(w.TabsResult->isTabEnabled(TabOverTime));
    EXPECT_FALSE(w.personPanel()->cmdSelAll->isEnabled());
    EXPECT_FALSE(freeForOthers("TM020402"));
    EXPECT_FALSE(g.isCellEditable(host::FirstDataRow, hours)); // what the computation wrote

    typeInto(g, host::FirstDataRow, times, "4");
    EXPECT_EQ(said(), "不能超过最大值3次！");
    // The editor with the refused 4 is still open and has to be closed before the next text can be
    // typed.
    escape(g);
    m_msg.clear();
    typeInto(g, host::FirstDataRow, times, "2");
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    EXPECT_EQ(g.TextMatrix(host::FirstDataRow, times), "2");
    EXPECT_EQ(w.colEditedRows, std::vector<int>{host::FirstDataRow});

    // A range now in a sealed period refuses the save and keeps the edit and its right.
    scale().DTPFrom->setValue(QDate(2026, 1, 20));
    // The grid still lists March rows only. The refusal comes from the range now set on the scale,
    // 20 January to 31 March, which reaches into the sealed month.
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "要保存的数据全部或部分已经被封存，请确定后重试！");
    EXPECT_EQ(w.intEditState, 2);
    EXPECT_FALSE(freeForOthers("TM020402"));
    EXPECT_EQ(g.TextMatrix(host::FirstDataRow, times), "2");
    EXPECT_TRUE(dayValue("iAbsentTimes", "P001", kDay).isNull());

    // The row gone meanwhile: the save fails, nothing is written, the typed value stays.
    scale().DTPFrom->setValue(QDate(2026, 3, 1));
    // Moves the row to 2 April, so the save finds no row for P001 on the day it was loaded for.
    db().exec("UPDATE hr_tm_DayResult SET dDutyDate = ? WHERE cPsn_Num = 'P001' AND dDutyDate = ?",
              {bindDate(QDate(2026, 4, 2)), bindDate(kDay)});
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(said(), "保存的正常班日结果数据类型不对，请重试！");
    EXPECT_EQ(w.intEditState, 2);
    EXPECT_EQ(g.TextMatrix(host::FirstDataRow, times), "2");
    // Puts the row back. The edit is still pending with its 2, and the next Save has to succeed
    // without the value being typed again.
    db().exec("UPDATE hr_tm_DayResult SET dDutyDate = ? WHERE dDutyDate = ?",
              {bindDate(kDay), bindDate(QDate(2026, 4, 2))});

    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    EXPECT_EQ(w.intEditState, 0);
    EXPECT_EQ(dayValue("iAbsentTimes", "P001", kDay).toInt(), 2);
    EXPECT_TRUE(dayValue("iAbsentTimes", "P001", kDay.addDays(1)).isNull()); // not edited, not written
    EXPECT_TRUE(freeForOthers("TM020402"));
    EXPECT_TRUE(w.TabsResult->isTabEnabled(TabOverTime));
    EXPECT_TRUE(w.personPanel()->cmdSelAll->isEnabled());

    // Cancel writes nothing and ends the edit even on a sealed range.
    ASSERT_TRUE(click("Modify"));
    typeInto(g, host::FirstDataRow, times, "3");
    scale().DTPFrom->setValue(QDate(2026, 1, 20));
    m_msg.clear();
    ASSERT_TRUE(click("Cancel"));
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    EXPECT_EQ(w.intEditState, 0);
    // Cancel brings back the last saved 2 in the grid, not the 3 that was typed and accepted by
    // the cell.
    EXPECT_EQ(g.TextMatrix(host::FirstDataRow, times), "2");
    EXPECT_EQ(dayValue("iAbsentTimes", "P001", kDay).toInt(), 2);
    EXPECT_TRUE(freeForOthers("TM020402"));
}

// Every column the clerk can type into is written by Save, as typed; a column the computation
// owns takes no typing at all, so no value typed there is ever dropped without a word.
TEST_F(DayResultCorrectionTest, EveryEditableDayColumnIsSavedAndNoOtherOpens) {
    addDays("P001", kDay, 1);
    auto& w = showMarch();
    DravikGrid& g = *w.SGrdStartResult;
    const int row = host::FirstDataRow;
    ASSERT_TRUE(click("Modify"));

    // Typing over the attendance hours the computation wrote: no editor, nothing taken.
    const int hours = column("nWorkHours");
    ASSERT_GT(hours, 0);
    const QString computed = g.TextMatrix(row, hours);
    g.setFocus();
    // The keys go to the grid itself, because typeInto asserts that an editor opens and here none
    // may.
    g.setCurrentIndex(g.model()->index(row, hours));
    QTest::keyClicks(&g, "7.5");
    QTest::keyClick(&g, Qt::Key_Return);
    EXPECT_FALSE(g.isEditing());
    EXPECT_EQ(g.TextMatrix(row, hours), computed);

    struct Typed {
        QString field, text;
        int type;
    };
    std::vector<Typed> typed;
    for (int c = 1; c < g.Cols(); ++c) {
        // The grid itself decides which cells are tested, so an item added to the column set is
        // covered without a change here.
        if (!g.isCellEditable(row, c))
            continue;
        const int type = g.TextMatrix(host::DescType, c).trimmed().toInt();
        // Type 3 takes a whole number and type 4 a decimal one; other types get a letter. The
        // value 1 stays within the maximum of 3 that the day counts have.
        const QString text = type == 3 ? "1" : type == 4 ? "1.5" : "x";
        SCOPED_TRACE(g.TextMatrix(host::DescField, c).toStdString());
        m_msg.clear();
        typeInto(g, row, c, text);
        EXPECT_TRUE(m_msg.shown().empty()) << said();
        // Keeps the text as the cell shows it after the edit, not as it was typed, since the save
        // is compared with what the clerk sees.
        typed.push_back({g.TextMatrix(host::DescField, c).trimmed(), g.TextMatrix(row, c), type});
    }
    // Without a lower bound the test would pass with nothing checked if no cell were editable.
    ASSERT_GE(typed.size(), 5u) << "the result items of the column set";
    m_msg.clear();
    ASSERT_TRUE(click("Save"));
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    EXPECT_EQ(w.intEditState, 0);
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.field.toStdString());
        const QVariant v = dayValue(t.field.toLatin1().constData(), "P001", kDay);
        if (t.type == 3 || t.type == 4)
            EXPECT_DOUBLE_EQ(v.toDouble(), t.text.toDouble());
        else
            EXPECT_EQ(v.toString(), t.text);
    }
    // The computed hours are still 8.5 after a save that wrote the other items of the same row.
    EXPECT_DOUBLE_EQ(dayValue("nWorkHours", "P001", kDay).toDouble(), 8.5);
}

// Every number cell of the day and overtime grids, in both editions, reads the text as the clerk
// typed it, key by key, as the amount boxes read a number: the screen's refused characters never
// turn "1,5" into 15, and "1e3" is no 1000, and no cell cuts a text to its first keys. A text that
// is no number is refused with the field named; a day count keeps its maximum. A day system item
// takes a negative correction.
TEST_F(DayResultCorrectionTest, EveryNumberCellReadsWhatWasTyped) {
    addDays("P001", kDay, 1);
    addOverTime("P001", kDay, 3, "01", "18:00:00", 0, "20:00:00", 0);
    // The edition is a process-wide setting. The destructor puts it back even when a fatal
    // assertion leaves the test early, so later tests do not run in the classic edition.
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    const char* const texts[] = {"1,5", "1e3", " 7 ", "0x10", "abc", "-3"};
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        auto& w = modifyMarchInEdition();
        ASSERT_EQ(w.intEditState, 2);
        DravikGrid& g = *w.SGrdStartResult;
        const int row = host::FirstDataRow;
        int cells = 0, counts = 0;
        for (int c = 1; c < g.Cols(); ++c) {
            const int type = g.TextMatrix(host::DescType, c).trimmed().toInt();
            if ((type != 3 && type != 4) || !g.isCellEditable(row, c))
                continue;
            ++cells;
            const QString field = g.TextMatrix(host::DescField, c).trimmed();
            const QString caption = g.TextMatrix(host::DescCaption, c).trimmed();
            // Day counts are recognised by type 3 and a name that ends in Times; five of them are
            // expected after the loop. These are the cells with the maximum of 3.
            const bool count = type == 3 && field.endsWith("Times", Qt::CaseInsensitive);
            counts += count;
            // The dictionary flag decides whether a negative correction is accepted. Both sides
            // are lowered because the grid and the dictionary may write the same field in
            // different case.
            const bool system = db().scalar("SELECT bsysflag FROM hr_sys_itemdict WHERE ctablecode = "
                                            "'hr_tm_dayresult' AND lower(citemcode) = lower(?)",
                                            {field})
                                    .toInt() != 0;
            for (const char* text : texts) {
                SCOPED_TRACE((platform::isClassic() ? "classic " : "") + field.toStdString() + " '" + text + "'");
                m_msg.clear();
                ASSERT_TRUE(typeAndAnswer(g, row, c, QString::fromLatin1(text)));
                double v = 0;
                // The branches follow the order in which the cell answers: no number, then a
                // negative value in an item that is not a system item, then a count above 3. So "
                // 7 " is refused in iAbsentTimes for the maximum, but accepted in nAbsentHour.
                if (!host::ReadAmountText(QString::fromLatin1(text), &v)) {
                    EXPECT_EQ(said(),
                              (caption + (type == 3 ? "只能是整数！" : "只能是数值！")).toStdString());
                } else if (v < 0 && !system) {
                    EXPECT_EQ(said(), type == 3 ? "只能是非负整数！" : "只能是非负的数值！");
                } else if (count && v > 3) {
                    EXPECT_EQ(said(), "不能超过最大值3次！");
                } else {
                    EXPECT_EQ(said(), "");
                    // Compares numbers and not texts, since the cell may show a value with the
                    // decimal places of its column.
                    double shown = 0;
                    EXPECT_TRUE(host::ReadAmountText(g.TextMatrix(row, c), &shown));
                    EXPECT_EQ(shown, v);
                }
            }
        }
        EXPECT_GE(cells, 12);
        EXPECT_EQ(counts, 5);
        // The edit on the day results has to end first, because the overtime tab is locked while
        // it lasts.
        ASSERT_TRUE(click("Cancel"));

        w.TabsResult->setCurrentIndex(TabOverTime);
        DravikGrid& ot = *w.SGrdOTResult;
        ASSERT_TRUE(click("Modify"));
        // No number and -3 are refused alike; " 7 " is taken as 7.00.
        const struct {
            int column;
            const char* refused;
        } otCells[] = {{OtHours, "实际加班时间只能是正数！"}, {OtSubHours, "只能是非负的数值！"}};
        for (const auto& cell : otCells) {
            for (const char* text : texts) {
                SCOPED_TRACE((platform::isClassic() ? "classic overtime " : "overtime ") +
                             std::to_string(cell.column) + " '" + text + "'");
                m_msg.clear();
                ASSERT_TRUE(typeAndAnswer(ot, 1, cell.column, QString::fromLatin1(text)));
                if (std::string(text) == " 7 ") {
                    EXPECT_EQ(said(), "");
                    EXPECT_EQ(ot.TextMatrix(1, cell.column), "7.0000"); // the column's four places
                } else {
                    EXPECT_EQ(said(), cell.refused);
                }
            }
        }
        ASSERT_TRUE(click("Cancel"));
        // Closes the window before the edition changes, so that the next round does not work with
        // one built for the other edition.
        m_window.reset();
    }
}

// The day counts and some decimal cells typed key by key, in both editions: the cell keeps every
// key, blanks around a number are no part of it, a text that is no number is refused with the
// field named, a count above the day maximum gets the maximum's own word, and a system item takes
// a negative. Save stores what the cells took.
TEST_F(DayResultCorrectionTest, TypedNumberCellsKeepEveryKeyAndSaveWhatTheyTook) {
    addDays("P001", kDay, 1);
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    // The cases run in this order on the same row, so a refusal also shows that an earlier value
    // survives. In iAbsentTimes the accepted 2 must still stand after 2147483648 is refused. For a
    // field with several accepted texts the last one is saved: iEAbsentTimes takes -3 and later
    // 2.5, and ends as 3.
    const struct {
        const char *field, *typed, *said, *taken; // taken: the cell's text after an accepted edit
    } cases[] = {
        {"iAbsentTimes", "1e3", "旷工次数只能是整数！", nullptr},
        {"iAbsentTimes", "1,5", "旷工次数只能是整数！", nullptr},
        {"iAbsentTimes", "12", "不能超过最大值3次！", nullptr},
        {"iAbsentTimes", " 7 ", "不能超过最大值3次！", nullptr},
        {"iAbsentTimes", " 2 ", "", "2"},
        {"iEAbsentTimes", "1E3", "早退次数只能是整数！", nullptr},
        {"iEAbsentTimes", "-3", "", "-3"},
        {"iLAbsentTimes", "10", "不能超过最大值3次！", nullptr},
        {"iLAbsentTimes", "3 ", "", "3"},
        {"iNoCheckTimes", "2,0", "未刷卡次数只能是整数！", nullptr},
        {"iNoCheckTimes", " 1", "", "1"},
        {"iOneCheckTimes", "-", "只能是非负整数！", nullptr},
        {"iOneCheckTimes", "0", "", "0"},
        {"nAbsentHour", "1e3", "旷工时间只能是数值！", nullptr},
        {"neabsentminute", "1,5", "早退时间(分钟)只能是数值！", nullptr},
        {"neabsentminute", " 15 ", "", "15"},
        // Rounded on the typed digits, half away from zero, at the column's scale; a whole number
        // past its integer column is too large, not "no whole number".
        {"iAbsentTimes", "2147483648", "旷工次数超出了范围：只能在-2147483648到2147483647之间！", nullptr},
        {"iEAbsentTimes", "2.5", "", "3"},
        {"nAbsentHour", "1.00005", "", "1.0001"},
        {"nAbsentHour", "-10.00005", "", "-10.0001"},
    };
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        auto& w = modifyMarchInEdition();
        ASSERT_EQ(w.intEditState, 2);
        DravikGrid& g = *w.SGrdStartResult;
        const int row = host::FirstDataRow;
        QHash<QString, QString> shown; // what each cell holds at the save
        for (const auto& t : cases) {
            SCOPED_TRACE((platform::isClassic() ? "classic " : "") + std::string(t.field) + " '" + t.typed +
                         "'");
            const int c = column(t.field);
            ASSERT_GT(c, 0);
            ASSERT_TRUE(g.isCellEditable(row, c));
            // Read before typing, as this is the text the cell has to show again after a refusal.
            const QString before = g.TextMatrix(row, c);
            // Records the starting text only the first time a field comes up, so a field whose
            // texts are all refused is still checked against what it held before.
            if (!shown.contains(t.field))
                shown.insert(t.field, before);
            m_msg.clear();
            ASSERT_TRUE(typeAndAnswer(g, row, c, QString::fromUtf8(t.typed)));
            EXPECT_EQ(said(), t.said);
            EXPECT_EQ(g.TextMatrix(row, c).toStdString(), t.taken ? t.taken : before.toStdString());
            if (t.taken)
                shown.insert(t.field, t.taken);
        }
        m_msg.clear();
        ASSERT_TRUE(click("Save"));
        EXPECT_EQ(said(), "");
        EXPECT_EQ(w.intEditState, 0);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            SCOPED_TRACE((platform::isClassic() ? "classic " : "") + it.key().toStdString() + " '" +
                         it.value().toStdString() + "'");
            const QVariant stored = dayValue(it.key().toLatin1().constData(), "P001", kDay);
            EXPECT_EQ(stored.isNull(), it.value().trimmed().isEmpty());
            EXPECT_DOUBLE_EQ(stored.toDouble(), it.value().toDouble());
            // Empties the column again, so the second edition starts from the same row as the
            // first.
            db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = NULL").arg(it.key()));
        }
        m_window.reset();
    }
}

// Every number cell of the day grid, in both editions, refuses at the cell a value its column
// cannot hold, naming the field, a category's column added at run time included: SQLite would
// keep it and the month stop on it, PostgreSQL refuse the save. Below 0 only a system item takes
// a value, down to minus its day maximum where it has one; beyond a day maximum its own word
// stays. What was taken is saved as typed.
TEST_F(DayResultCorrectionTest, EveryNumberCellRefusesWhatItsColumnCannotHold) {
    addDays("P001", kDay, 1);
    // The category is saved before the window opens, so its new column is part of the grid. The
    // test later insists that OptSumAFTime01 was among the cells it checked.
    categories::CategoryEdit leave;
    leave.kind = categories::KindLeave;
    leave.code = "01";
    leave.name = "事假";
    leave.sumTime = true;
    leave.captions = categories::defaultCaptions(categories::KindLeave, false, leave.name);
    const categories::Outcome added = categories::SaveCategory(leave);
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    // The day maxima that speak first above 0, and below minus them (a correction no larger).
    const QHash<QString, QString> maximum{{"nworkhours1", "不能超过最大值24小时！"},
                                          {"nabsenthour", "不能超过最大值24小时！"},
                                          {"neabsentminute", "不能超过最大值1440分钟！"},
                                          {"nlabsentminute", "不能超过最大值1440分钟！"}};
    // Each entry holds the message for a value below the minimum and the lowest text the cell
    // still takes. Fields are written in lower case here and are lowered for the lookup.
    const QHash<QString, std::pair<QString, QString>> minimum{
        {"nworkhours1", {"不能小于最小值-24小时！", "-24"}},
        {"nabsenthour", {"不能小于最小值-24小时！", "-24"}},
        {"neabsentminute", {"不能小于最小值-1440分钟！", "-1440"}},
        {"nlabsentminute", {"不能小于最小值-1440分钟！", "-1440"}}};
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        auto& w = modifyMarchInEdition();
        ASSERT_EQ(w.intEditState, 2);
        DravikGrid& g = *w.SGrdStartResult;
        const int row = host::FirstDataRow;
        QHash<QString, double> taken;
        for (int c = 1; c < g.Cols(); ++c) {
            const int type = g.TextMatrix(host::DescType, c).trimmed().toInt();
            if ((type != 3 && type != 4) || !g.isCellEditable(row, c))
                continue;
            const QString field = g.TextMatrix(host::DescField, c).trimmed();
            // An integer column holds every whole number the cell takes.
            const std::optional<platform::NumericLimits> limits =
                platform::numericLimits(db(), "hr_tm_DayResult", field);
            if (!limits)
                continue;
            const bool system = db().scalar("SELECT bsysflag FROM hr_sys_itemdict WHERE ctablecode = "
                                            "'hr_tm_dayresult' AND lower(citemcode) = lower(?)",
                                            {field})
                                    .toInt() != 0;
            // For a column numeric(9,2), for example, whole is 9 - 2 = 7. The text one digit too
            // long is then 10000000, and the largest value that fits is 9999999.99.
            const int whole = limits->precision - limits->scale;
            const QString caption = g.TextMatrix(host::DescCaption, c).trimmed();
            const QString beyond = QStringLiteral("%1超出了范围：整数部分最多%2位，小数部分最多%3位！")
                                       .arg(caption)
                                       .arg(whole)
                                       .arg(limits->scale);
            const QString over = "1" + QString(whole, '0');
            const QString largest =
                QString(whole, '9') + (limits->scale > 0 ? "." + QString(limits->scale, '9') : QString());
            const auto least = minimum.constFind(field.toLower());
            const bool bounded = least != minimum.constEnd();
            // The outermost value a cell must accept. An item that is not a system item allows no
            // negative, so it gets the largest positive value; a system item gets its own minimum,
            // such as -24, or without one the negative of the largest value.
            const QString edge = !system ? largest : bounded ? least->second : "-" + largest;
            const struct {
                QString typed, said;
            } cases[] = {
                {"-" + over, !system ? "只能是非负的数值！" : bounded ? least->first : beyond},
                {over, maximum.value(field.toLower(), beyond)},
                // The edge a clerk may type, last: the cell keeps it for the save.
                {edge, ""},
            };
            for (const auto& t : cases) {
                SCOPED_TRACE((platform::isClassic() ? "classic " : "") + field.toStdString() + " '" +
                             t.typed.toStdString() + "'");
                m_msg.clear();
                ASSERT_TRUE(typeAndAnswer(g, row, c, t.typed));
                EXPECT_EQ(said(), t.said.toStdString());
            }
            taken.insert(field, edge.toDouble());
        }
        // Guards against a loop that skipped its cells: columns without numeric limits are passed
        // over above, so too few decimal columns would otherwise go unnoticed.
        EXPECT_GE(taken.size(), 9) << "the decimal items and the category's column";
        EXPECT_TRUE(taken.contains("OptSumAFTime01"));
        m_msg.clear();
        ASSERT_TRUE(click("Save"));
        EXPECT_EQ(said(), "");
        EXPECT_EQ(w.intEditState, 0);
        for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
            SCOPED_TRACE((platform::isClassic() ? "classic " : "") + it.key().toStdString());
            EXPECT_DOUBLE_EQ(dayValue(it.key().toLatin1().constData(), "P001", kDay).toDouble(), it.value());
            db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = NULL").arg(it.key()));
        }
        m_window.reset();
    }
}

// Every editable number cell of the day grid given "-1234567", in both editions: no value a cell
// or the save takes stops the month aggregated after it. The day's shift is of a duty type whose
// late and early minutes the month adds up into numeric(6,0), its counts into integers.
TEST_F(DayResultCorrectionTest, NoValueADayCellTakesStopsTheMonth) {
    addDays("P001", kDay, 1);
    categories::CategoryEdit duty;
    duty.kind = categories::KindDuty;
    duty.code = "01";
    duty.name = "正常班";
    duty.sumTime = duty.sumCount = true;
    duty.captions = categories::defaultCaptions(categories::KindDuty, false, duty.name);
    // The duty type sums times and counts occurrences at once. The captions of the count boxes are
    // therefore taken from a second set and copied over the first, from the late count to the out
    // count inclusive.
    const categories::Captions counts = categories::defaultCaptions(categories::KindDuty, true, duty.name);
    for (int b = categories::BoxLateCount; b <= categories::BoxOutCount; ++b)
        duty.captions[size_t(b)] = counts[size_t(b)];
    const categories::Outcome added = categories::SaveCategory(duty);
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    // Two links are needed before the month can add the day up under the category: the shift names
    // the category, and the day row names the shift.
    db().exec("UPDATE hr_tm_DutyBasic SET cCode = '01'");
    db().exec("UPDATE hr_tm_DayResult SET cDutyCode = '01'");
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        auto& w = open();
        QApplication::setActiveWindow(&w);
        if (platform::isClassic())
            w.personPanel()->chkAll->click();
        else
            w.personPanel()->chooseMode(host::PersonMode::All);
        w.personPanel()->cmdSelAll->click();
        scale().OptDate->click();
        scale().DTPFrom->setValue(QDate(2026, 3, 1));
        scale().DTPEnd->setValue(QDate(2026, 3, 31));
        w.CmdShow->click();
        ASSERT_TRUE(click("Modify"));
        DravikGrid& g = *w.SGrdStartResult;
        const int row = host::FirstDataRow;
        int cells = 0;
        QStringList taken;
        for (int c = 1; c < g.Cols(); ++c) {
            const int type = g.TextMatrix(host::DescType, c).trimmed().toInt();
            if ((type != 3 && type != 4) || !g.isCellEditable(row, c))
                continue;
            ++cells;
            const QString field = g.TextMatrix(host::DescField, c).trimmed();
            SCOPED_TRACE((platform::isClassic() ? "classic " : "") + field.toStdString());
            m_msg.clear();
            // Seven digits do not fit numeric(6,0), whose largest amount is 999999, so a value
            // taken here without any limit would stop the month's sums.
            ASSERT_TRUE(typeAndAnswer(g, row, c, "-1234567"));
            if (said().empty())
                taken << field;
        }
        EXPECT_GE(cells, 9);
        m_msg.clear();
        ASSERT_TRUE(click("Save"));
        // Both outcomes are allowed: the save may take the values or refuse them. If it refuses,
        // Cancel ends the edit, and the month is aggregated in either case.
        if (w.intEditState != 0)
            ASSERT_TRUE(click("Cancel"));
        SCOPED_TRACE((platform::isClassic() ? "classic, taken: " : "taken: ") + taken.join(' ').toStdString() +
                     ", saved: " + said());
        monthly::MonthAggregationRequest m;
        m.from = QDate(2026, 3, 1);
        m.to = QDate(2026, 3, 31);
        m.year = "2026";
        m.period = "3";
        m.personTable = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(m.personTable), {"P001"});
        // The classic edition's procedures take a cross-period table: none of its records crosses.
        if (platform::isClassic())
            m.contentTable = host::CreateTempWorkTable(
                db(), "cPsn_Num varchar(20), vContentType varchar(20), nContentTime numeric(10,4), iType integer");
        const monthly::MonthAggregationResult r = monthly::CollectMonthResult(db(), m);
        EXPECT_TRUE(r.ok()) << r.message().toStdString();
        // Clears only the fields that took the value, so the second edition begins with them
        // empty.
        for (const QString& field : taken)
            db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = NULL").arg(field));
        m_window.reset();
    }
}

// Edits the overtime list of two persons but changes only the row of P001. The row of P002 shows
// that a save leaves unedited rows alone.
TEST_F(DayResultCorrectionTest, ModifyOfOverTimeResults) {
    addOverTime("P001", kDay, 1, "01", "", 0, "", 0);
    addOverTime("P002", kDay, 3, "01", "18:00:00", 0, "20:00:00", 0);
    auto& w = showMarch();
    w.TabsResult->setCurrentIndex(TabOverTime);
    DravikGrid& g = *w.SGrdOTResult;
    ASSERT_EQ(g.Rows(), 3);
    // Marks a row before Modify, so that the loss of the mark can be seen. The click after Modify
    // shows that no new mark can be set during an edit.
    g.ClickCell(1, 1);
    ASSERT_TRUE(click("Modify"));
    EXPECT_TRUE(g.SelectedRows().empty()); // the marks go when the edit begins
    g.ClickCell(2, 1);
    EXPECT_TRUE(g.SelectedRows().empty());

    typeInto(g, 1, OtHours, "0");
    EXPECT_EQ(said(), "实际加班时间只能是正数！");
    escape(g);
    m_msg.clear();
    typeInto(g, 1, OtHours, "3");
    EXPECT_EQ(g.TextMatrix(1, OtManHours), "3.0000"); // compute type 1 counts what it took
    // An emptied cell has to be stored as NULL and not as 0.
    typeInto(g, 1, OtSubHours, "");
    ASSERT_TRUE(click("Save"));
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    // Sorted by person, so row 0 is P001 with the edit and row 1 is P002 with the 1.5 and 0.25 it
    // was created with.
    const platform::Recordset rs = db().query(
        "SELECT nManHours, nOverTimeHours, nSubOVTime FROM hr_tm_OverTimeResult ORDER BY cPsn_Num");
    EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), 3);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 3);
    EXPECT_TRUE(rs.at(0, 2).isNull());
    EXPECT_DOUBLE_EQ(rs.at(1, 1).toDouble(), 1.5); // not edited, not written
    EXPECT_DOUBLE_EQ(rs.at(1, 2).toDouble(), 0.25);
}

// A save writes what the clerk changed and took: not a refused value that a neighbouring cell
// followed, nor an amount the list rounds to two decimals.
TEST_F(DayResultCorrectionTest, OverTimeSaveWritesOnlyWhatTheClerkChanged) {
    // The minimum of 30 minutes is 0.50 hours, so the 0.25 typed below, 15 minutes, is refused for
    // being too short and not for its form.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 30 WHERE iCode = 4");
    addOverTime("P001", kDay, 1, "01", "", 0, "", 0); // 2 hours due, 1.5 taken
    addOverTime("P002", kDay, 2, "01", "18:00:00", 0, "19:40:00", 0);
    // From 18:00 to 19:40 is 100 minutes, or 1.6667 hours. The fraction shows whether a save
    // writes back a rounded amount from the list.
    db().exec("UPDATE hr_tm_OverTimeResult SET nManHours = 1.6667, nOverTimeHours = 1.6667 WHERE cPsn_Num = 'P002'");
    auto& w = showMarch();
    w.TabsResult->setCurrentIndex(TabOverTime);
    DravikGrid& g = *w.SGrdOTResult;
    ASSERT_EQ(g.Rows(), 3);
    // For compute type 1 the hours due follow the hours taken while the clerk types. The text is
    // kept to check that a refused entry takes this neighbour back as well.
    const QString due = g.TextMatrix(1, OtManHours);
    ASSERT_TRUE(click("Modify"));
    typeInto(g, 1, OtHours, "0.25");
    EXPECT_EQ(said(), "加班时间不能小于最小值 0.50！");
    escape(g);
    EXPECT_EQ(g.TextMatrix(1, OtManHours), due);
    m_msg.clear();
    // Changes only the deducted hours of P002, so the row is saved while both of its hour columns
    // must keep 1.6667.
    typeInto(g, 2, OtSubHours, "0.5");
    ASSERT_TRUE(click("Save"));
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    const platform::Recordset rs = db().query(
        "SELECT nManHours, nOverTimeHours, nSubOVTime FROM hr_tm_OverTimeResult ORDER BY cPsn_Num");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), 2);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(rs.at(1, 0).toDouble(), 1.6667);
    EXPECT_DOUBLE_EQ(rs.at(1, 1).toDouble(), 1.6667);
    EXPECT_DOUBLE_EQ(rs.at(1, 2).toDouble(), 0.5);
}

TEST_F(DayResultCorrectionTest, ModifyOnAnEmptyListIsRefused) {
    auto& w = showMarch();
    // A true result says that the command ran, not that an edit began. The refusal shows in the
    // message, in state 0 and in the right being free again.
    ASSERT_TRUE(click("Modify"));
    EXPECT_EQ(said(), "没有信息可以修改！");
    EXPECT_EQ(w.intEditState, 0);
    EXPECT_TRUE(freeForOthers("TM020402"));
}

// Turns marked surplus swipes into overtime through the real entry dialog, then tries a cancelled
// dialog and a row without a person.
TEST_F(DayResultCorrectionTest, SurplusSwipesBecomeOneOvertimePerPerson) {
    addDays("P001", kDay, 2);
    auto& w = showMarch();
    w.TabsResult->setCurrentIndex(TabUnwantedCard);
    DravikGrid& g = *w.SGrdUnwantedCard;
    // Three marked swipes of one person and one of another.
    const QStringList rows{"P001|2026-03-02 06:00:00", "P001|2026-03-02 06:30:00", "P001|2026-03-03 07:00:00",
                           "P002|2026-03-03 07:00:00"};
    // The rows are written straight into the grid, so no computation has to find surplus swipes
    // first. The conversion reads them from there: person in column 0, name in 1, time in 4, under
    // a heading in row 0.
    g.setRows(rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i) {
        g.setTextMatrix(i + 1, 0, rows[i].section('|', 0, 0));
        g.setTextMatrix(i + 1, 1, "名");
        g.setTextMatrix(i + 1, 4, rows[i].section('|', 1, 1));
        // Leaves the row of P002 unmarked. The three marked swipes belong to one person, so the
        // dialog and the temporary person table must hold that person just once.
        if (i < 3)
            g.SelectRow(i + 1, true);
    }
    // The overtime entry dialog itself, in its surplus mode; the clerk's entry is put into its
    // request as its OK hands it back.
    QString title, persons;
    QDate preset;
    business::WOTEditRequest told;
    bool answer = true;
    DialogService::setHandler([&](QDialog& d) {
        auto* dialog = qobject_cast<business::tbmWOTEdit*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        title = dialog->windowTitle();
        persons = dialog->txtPersonName->text();
        preset = dialog->dtpWOT->Value();
        // A copy taken before the handler fills in the request, so the checks below see what the
        // window itself passed to the dialog.
        told = *dialog->request();
        if (!answer)
            return 0;
        business::WOTEditRequest& e = *dialog->request();
        e.blnOkPress = true;
        e.iComputeType = 2;
        e.dblTime = 2;
        e.strDate = "2026/04/01"; // a day past the range: computed all the same
        e.strTypeName = "平时加班";
        e.strSCTime = "06:00:00";
        e.strECTime = "08:00:00";
        EXPECT_EQ(e.window, &w);
        w.blnSucceedOV = false;
        // The dialog's OK writes through the opener's hook.
        if (e.writeAtOk && !e.writeAtOk(e).isEmpty())
            return 0;
        return 1;
    });
    w.CmdUnwangtedChangeToOverTime->click();
    EXPECT_TRUE(m_msg.shown().empty()) << said();
    EXPECT_EQ(title, "多余刷卡补加班输入界面");
    EXPECT_EQ(persons, "张三");
    // The marked swipes lie on 2 and 3 March; the dialog starts with the first of these days.
    EXPECT_EQ(preset, kDay);
    EXPECT_EQ(told.iFromFlag, 8);
    EXPECT_EQ(told.helpContext, 40000204);
    EXPECT_FALSE(told.blnShowNeed);
    EXPECT_EQ(told.strTable, w.strTempPsn);
    EXPECT_EQ(w.datUnwantedDay, kDay);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(w.strTempPsn)).toInt(), 1);
    // Three marked swipes give a single overtime row, with the date and the hours entered in the
    // dialog instead of those of the swipes.
    const platform::Recordset rs =
        db().query("SELECT cPsn_Num, dJbDate, nOverTimeHours FROM hr_tm_OverTimeResult");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.at(0, 0).toString(), "P001");
    EXPECT_EQ(platform::dateFromDb(rs.at(0, 1)), QDate(2026, 4, 1));
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 2);

    // Cancelled: nothing written; the list is loaded again all the same.
    answer = false;
    // Empties the table first, so that the count of 0 after the cancelled dialog proves that
    // nothing was written.
    db().exec("DELETE FROM hr_tm_OverTimeResult");
    g.setRows(2);
    g.setTextMatrix(1, 0, "P002");
    g.setTextMatrix(1, 1, "名");
    g.setTextMatrix(1, 4, "2026-03-03 07:00:00");
    g.SelectRow(1, true);
    w.CmdUnwangtedChangeToOverTime->click();
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_OverTimeResult").toInt(), 0);
    EXPECT_TRUE(g.SelectedRows().empty());

    g.setRows(2);
    // A row without a person code gives nobody to compute for, and the button answers as it does
    // for an empty selection.
    g.setTextMatrix(1, 0, "");
    w.CmdUnwangtedChangeToOverTime->click();
    EXPECT_EQ(said(), "没有选中任何人员多余刷卡信息！");
}

TEST_F(DayResultCorrectionTest, QueriesAndBatchModifyGetTheSelection) {
    addDays("P001", kDay, 2);
    // Type 6 is overtime made from a late departure, which batch replacement refuses. P002 has
    // type 2, so the list holds both kinds.
    addOverTime("P001", kDay, 6, "01", "18:00:00", 0, "22:00:00", 0);
    addOverTime("P002", kDay, 2, "01", "18:00:00", 0, "22:00:00", 0);
    auto& w = open();
    // Collects one entry for each dialog in the order they open. The handler returns 0, so they
    // all end as cancelled; "current" means that the dialog got the window's own table of selected
    // persons.
    std::vector<std::string> seen;
    DialogService::setHandler([&](QDialog& d) {
        if (auto* q = qobject_cast<reports::frmQueryWOT*>(&d))
            seen.push_back(
                "WOT " +
                std::to_string(
                    db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(q->strTableName)).toInt()));
        else if (auto* a = qobject_cast<reports::frmQueryAbsence*>(&d))
            seen.push_back(a->strTableName == w.strSelectedPersonTable ? "absence current" : "absence other");
        else if (auto* r = qobject_cast<reports::tbmDutyRef*>(&d))
            seen.push_back("ref " + r->datfrom.toString(Qt::ISODate).toStdString() + " " +
                           r->datend.toString(Qt::ISODate).toStdString() +
                           (r->strRund == w.strSelectedPersonTable ? " current" : " other"));
        else if (qobject_cast<batch_modify::frmBusReplace*>(&d))
            seen.push_back("replace");
        return 0;
    });
    // Without persons no dialog may open. The expected list confirms it, as it begins with the
    // query made after the selection.
    w.RelatedQuery(1);
    EXPECT_EQ(said(), "没有选中任何人员！");
    selectEveryone();
    w.RelatedQuery(1);
    w.RelatedQuery(2);
    scale().OptDate->click();
    scale().DTPFrom->setValue(QDate(2026, 3, 1));
    scale().DTPEnd->setValue(QDate(2026, 3, 10));
    w.ReferenceView();
    const std::vector<std::string> expected{"absence current", "WOT 4", "ref 2026-03-01 2026-03-10 current"};
    EXPECT_EQ(seen, expected);

    w.CmdShow->click();
    seen.clear();
    m_msg.clear();
    w.TabsResult->setCurrentIndex(TabDelay);
    w.BatchModify();
    EXPECT_EQ(said(), "当前内容不支持批量替换！");
    w.TabsResult->setCurrentIndex(TabOverTime);
    m_msg.clear();
    w.BatchModify();
    EXPECT_EQ(said(), "没有选中要替换的信息！");
    // Marks the type 6 row together with the type 2 row; the one late departure is enough to
    // refuse the whole batch.
    w.SelectAllResultRows();
    m_msg.clear();
    w.BatchModify();
    EXPECT_EQ(said(), "延时下班转加班不支持批量替换！");
    // The three refusals above were all given without opening the replace dialog.
    EXPECT_TRUE(seen.empty());

    w.TabsResult->setCurrentIndex(TabDayResult);
    w.SelectAllResultRows();
    m_msg.clear();
    w.BatchModify();
    EXPECT_EQ(seen, std::vector<std::string>{"replace"});
    // The person selection is empty after the batch command, even though the dialog was answered
    // with 0.
    EXPECT_EQ(w.personPanel()->selectedCount(), 0);
}

} // namespace
