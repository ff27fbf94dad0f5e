/*
 * Drives DravikGrid through its setters, its signals and simulated keys and mouse, then checks
 * texts, colours, selection, widths and the life of the cell editor. An edit goes from EditCell or
 * an open editor past the lock check to ValidateEdit, where a slot may rewrite or cancel the text,
 * and only an accepted text reaches the cell and AfterEdit. PeriodGrid supplies a filled grid that
 * records both signals, while other tests build a bare one. Row 0 holds the headings, so data
 * starts at row 1. Tests that open editors, send input or grab the picture first wait until the
 * window is exposed.
 */
#include "platform/controls/DravikGrid.h"
#include "platform/services/MessageBox.h"
#include "support/Legibility.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace korva::platform;

namespace {
// A grid like the period grid: header row, five columns, periods appended from tab texts.
struct PeriodGrid {
    PeriodGrid() {
        grid.setObjectName("SGrdPeriod");
        grid.setCols(5);
        grid.setRows(1);
        for (int c = 0; c < 4; ++c)
            grid.setTextMatrix(0, c, QStringList{"考勤期间", "起始日期", "结束日期", "封存状态"}.at(c));
        grid.AddItem("1\t2026-01-01\t2026-01-31\t未封存");
        grid.AddItem("2\t2026-02-01\t2026-02-28\t封存");
        // The background colour is the lock. Columns 0 and 3 are locked in both rows, and row 2 is
        // then locked as a whole, which leaves the two dates of row 1 open for editing.
        for (int r = 1; r <= 2; ++r) {
            grid.setCellBackColor(r, 0, QColor(IGrid::LockedColor));
            grid.setCellBackColor(r, 3, QColor(IGrid::LockedColor));
        }
        grid.setRowBackColor(2, QColor(IGrid::LockedColor));
        // text and cancel are references, so what the slot writes goes back to the grid. The text
        // is logged before it is adjusted: " 2026/01/02 " is recorded with its blanks and slashes
        // but handed back as "2026-01-02".
        QObject::connect(&grid, &DravikGrid::ValidateEdit, [this](int r, int c, QString& text, bool& cancel) {
            validated << QStringLiteral("%1,%2:%3").arg(r).arg(c).arg(text);
            if (text.startsWith("bad"))
                cancel = true;
            else
                text = text.trimmed().replace('/', '-');
        });
        QObject::connect(&grid, &DravikGrid::AfterEdit, [this](int r, int c) { after << QStringLiteral("%1,%2").arg(r).arg(c); });
    }
    DravikGrid grid;
    // Logs in order of arrival: validated holds entries such as "1,2:bad" for row 1, column 2 and
    // the text, after holds "1,2".
    QStringList validated, after;
};
} // namespace

TEST(DravikGridTest, EditsPassLocksAndValidation) {
    PeriodGrid g;
    // stored is the expected result of EditCell and also tells whether AfterEdit follows.
    // validated tells whether the text gets as far as ValidateEdit, which locked cells and the
    // header never do.
    struct Case {
        const char* name;
        int row, col;
        const char* typed;
        bool stored;
        const char* cell; // afterwards
        bool validated;
    } cases[] = {
        {"accepted, text adjusted", 1, 1, " 2026/01/02 ", true, "2026-01-02", true},
        {"rejected keeps the old value", 1, 2, "bad date", false, "2026-01-31", true},
        {"locked column", 1, 0, "9", false, "1", false},
        {"locked (sealed) row", 2, 1, "2026-02-02", false, "2026-02-01", false},
        {"header row", 0, 1, "x", false, "起始日期", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One grid serves all cases, so the logs are emptied each time; the cell texts carry over
        // from case to case.
        g.validated.clear();
        g.after.clear();
        EXPECT_EQ(g.grid.EditCell(c.row, c.col, QString::fromUtf8(c.typed)), c.stored);
        EXPECT_EQ(g.grid.TextMatrix(c.row, c.col), QString::fromUtf8(c.cell));
        EXPECT_EQ(g.validated.size(), c.validated ? 1 : 0);
        EXPECT_EQ(g.after.size(), c.stored ? 1 : 0);
    }
    // Painting a cell white unlocks it; a read-only grid refuses every edit.
    g.grid.setCellBackColor(2, 1, QColor(Qt::white));
    // The rest of row 2 is still in the locked colour, so this also shows that the lock is judged
    // cell by cell.
    EXPECT_TRUE(g.grid.EditCell(2, 1, "2026-02-03"));
    g.grid.setEditable(false);
    EXPECT_FALSE(g.grid.EditCell(1, 1, "2026-01-05"));
    // The view consults these flags before it opens an editor, so a read-only grid must withdraw
    // them besides refusing EditCell.
    EXPECT_FALSE(g.grid.model()->flags(g.grid.model()->index(1, 1)) & Qt::ItemIsEditable);
}

TEST(DravikGridTest, TheCellEditorGoesThroughValidation) {
    PeriodGrid g;
    g.grid.resize(600, 300);
    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    // The refused text comes first, so the second pass works on a cell whose editor was left open
    // by the first.
    for (const char* typed : {"bad", "2026/01/09"}) {
        g.grid.setRow(1);
        g.grid.setCol(2);
        g.grid.edit(g.grid.currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(g.grid.indexWidget(g.grid.currentIndex()));
        ASSERT_NE(editor, nullptr);
        // Makes the typed keys replace whatever the editor holds, including a "bad" left from the
        // pass before.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        EXPECT_TRUE(g.grid.isEditing());
        g.grid.EndEdit();
        // Lets anything EndEdit has left in the event queue run before the state of the editor is
        // read.
        QApplication::processEvents();
        // A refused text stays in the cell's editor for correction.
        EXPECT_EQ(g.grid.isEditing(), QString(typed) == "bad");
    }
    // Each typed text was validated exactly once, and only the accepted one was followed by
    // AfterEdit.
    EXPECT_EQ(g.validated, (QStringList{"1,2:bad", "1,2:2026/01/09"}));
    EXPECT_EQ(g.after, QStringList{"1,2"});
    EXPECT_EQ(g.grid.TextMatrix(1, 2), "2026-01-09");
}

TEST(DravikGridTest, DropDownListsPerColumn) {
    PeriodGrid g;
    // The fixture locks column 3; white opens it, so that its drop-down can be edited below.
    g.grid.setCellBackColor(1, 3, QColor(Qt::white));
    g.grid.setColComboList(3, {"封存", "未封存"});
    // The second source of lists: the grid asks for a cell's items by signal. The slot leaves
    // items alone outside column 1, so column 3 shows its fixed list and column 2 has none.
    QObject::connect(&g.grid, &DravikGrid::RequestList, [](int, int c, QStringList& items) {
        if (c == 1)
            items = QStringList{"2026-01-01"};
    });
    EXPECT_EQ(g.grid.listFor(1, 3), (QStringList{"封存", "未封存"}));
    EXPECT_EQ(g.grid.listFor(1, 1), QStringList{"2026-01-01"});
    EXPECT_TRUE(g.grid.listFor(1, 2).isEmpty());
    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    g.grid.setRow(1);
    g.grid.setCol(3);
    g.grid.edit(g.grid.currentIndex());
    // A cell with a list gets a combo box as its editor where other cells get a line edit.
    auto* combo = qobject_cast<QComboBox*>(g.grid.indexWidget(g.grid.currentIndex()));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "未封存");
    // Index 0 is the first entry given to setColComboList, and EndEdit below is what writes it to
    // the cell.
    combo->setCurrentIndex(0);
    g.grid.EndEdit();
    EXPECT_EQ(g.grid.TextMatrix(1, 3), "封存");
}

TEST(DravikGridTest, AddItemRemoveItemAndHeader) {
    DravikGrid grid;
    grid.setCols(3);
    grid.setRows(1);
    grid.setTextMatrix(0, 0, "日期");
    grid.AddItem("2026-01-01\t元旦");             // fewer texts than columns
    grid.AddItem("2026-05-01\t劳动节\tx\textra"); // more: the rest dropped
    grid.AddItem("\t\t", 1);                     // inserted as row 1
    ASSERT_EQ(grid.Rows(), 4);
    // The insertion at row 1 pushed the two earlier items down to rows 2 and 3.
    EXPECT_EQ(grid.TextMatrix(2, 1), "元旦");
    EXPECT_EQ(grid.TextMatrix(2, 2), "");
    EXPECT_EQ(grid.TextMatrix(3, 2), "x");
    EXPECT_EQ(grid.TextMatrix(1, 0), "");
    grid.RemoveItem(1);
    EXPECT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.TextMatrix(1, 0), "2026-01-01");
    // The fixed row is the header, not a row of the view.
    EXPECT_TRUE(grid.isRowHidden(0));
    EXPECT_FALSE(grid.isRowHidden(1));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "日期");
    // Width 0 is the way to hide a column.
    grid.setColWidth(2, 0);
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_EQ(grid.ColWidth(2), 0);
    grid.Clear();
    // Clear empties the heading texts too but keeps the number of rows.
    EXPECT_EQ(grid.TextMatrix(0, 0), "");
    EXPECT_EQ(grid.Rows(), 3);
}

// A screen fills a page with redrawing off; the views hear of it once redrawing is back on and
// show what a grid filled with redrawing on shows: the header's two-line heading at its height,
// the widened columns, colours, and rows inserted and removed meanwhile.
TEST(DravikGridTest, ChangesMadeWithRedrawOffAreShownWhenItComesBackOn) {
    for (const bool rowsMove : {false, true}) {
        SCOPED_TRACE(rowsMove ? "rows inserted and removed meanwhile" : "texts and colours");
        // Runs the same steps on either grid, so that switching redrawing off and on again is the
        // only difference between the two.
        auto fill = [rowsMove](DravikGrid& grid, bool redrawOff) {
            grid.resize(420, 200);
            grid.setCols(4);
            grid.setRows(1);
            grid.setFixedCols(1);
            grid.setFrozenFixedCols(true);
            for (int c = 0; c < 4; ++c)
                grid.setTextMatrix(0, c, QStringLiteral("列%1").arg(c));
            grid.AddItem("a\tb\tc\td");
            grid.AddItem("e\tf\tg\th");
            // The first layout is finished before redrawing goes off, so only the later changes
            // are held back.
            grid.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
            QCoreApplication::processEvents();
            if (redrawOff)
                grid.setRedraw(false);
            grid.setTextMatrix(0, 2, "三月\n星期一");
            grid.setCellBackColor(0, 3, QColor(255, 0, 0));
            grid.setTextMatrix(2, 1, "一段较长的班次名称");
            grid.setCellBackColor(1, 2, QColor(IGrid::LockedColor));
            if (rowsMove) {
                // The rows are now header, x, a, e, so the next text lands in the row of e.
                // RemoveItem(2) then drops the row of a together with its coloured cell, and
                // setRows(4) adds an empty row 3 for the last text.
                grid.AddItem("x\ty\tz\tw", 1);
                grid.setTextMatrix(3, 3, "夜班");
                grid.RemoveItem(2);
                grid.setRows(4);
                grid.setTextMatrix(3, 0, "末行");
            }
            if (redrawOff)
                grid.setRedraw(true);
            QCoreApplication::processEvents();
        };
        DravikGrid shown, held;
        fill(shown, false);
        fill(held, true);
        EXPECT_EQ(held.horizontalHeader()->height(), shown.horizontalHeader()->height());
        // Guards the comparison above: two headers that both ignored the line break would be equal
        // as well, but no higher than a normal row.
        EXPECT_GT(held.horizontalHeader()->height(), held.verticalHeader()->defaultSectionSize());
        EXPECT_EQ(held.frozenView()->horizontalHeader()->height(), shown.frozenView()->horizontalHeader()->height());
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(held.columnWidth(c), shown.columnWidth(c)) << c;
        // Compares the painted result pixel by pixel, which also covers the colours and texts that
        // the size checks miss.
        EXPECT_EQ(held.grab().toImage(), shown.grab().toImage());
    }
}

TEST(DravikGridTest, SelectedRowsAreThePaintedOnes) {
    DravikGrid grid;
    grid.setCols(2);
    grid.setRows(5);
    // Row 4 is selected and released again, so it must drop out of the list and return to black on
    // white.
    grid.SelectRow(2, true);
    grid.SelectRow(4, true);
    grid.SelectRow(4, false);
    grid.SelectRow(3, true);
    EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(grid.isRowSelected(2));
    // rgb() leaves out the alpha and the colour spec, both of which an equality test of two QColor
    // values would include.
    EXPECT_EQ(grid.CellBackColor(2, 0).rgb(), QColor(70, 102, 169).rgb());
    EXPECT_EQ(grid.CellForeColor(2, 1), QColor(Qt::white));
    EXPECT_EQ(grid.CellBackColor(4, 0), QColor(Qt::white));
    EXPECT_EQ(grid.CellForeColor(4, 0), QColor(Qt::black));
    // Painting a cell in the selection colour alone shows white text as well.
    grid.setCellBackColor(1, 0, QColor(IGrid::SelectionColor));
    // Row 1 was never passed to SelectRow, so the white text here follows from the background
    // colour alone.
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
}

TEST(DravikGridTest, MouseClicksAndBlockSelection) {
    DravikGrid grid;
    grid.setCols(2);
    grid.setRows(6);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QStringList events;
    // The row is read while the signal runs, so the log shows that the current row has already
    // moved when Click arrives.
    QObject::connect(&grid, &DravikGrid::Click, [&]() { events << QStringLiteral("click %1").arg(grid.Row()); });
    QObject::connect(&grid, &DravikGrid::BlockSelected,
                     [&](int a, int b) { events << QStringLiteral("block %1-%2").arg(a).arg(b); });
    auto centre = [&](int r) { return grid.visualRect(grid.model()->index(r, 1)).center(); };

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(3));
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 1);

    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(2));
    // Built by hand to look like a drag: no button changes during a move, hence NoButton, but the
    // left one is reported as held down.
    QMouseEvent move(QEvent::MouseMove, centre(4), grid.viewport()->mapToGlobal(centre(4)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(4));
    // A press and release on one row gives just a click, while the drag gives a click for its
    // first row and then the block.
    EXPECT_EQ(events, (QStringList{"click 3", "click 2", "block 2-4"}));
    // Row stays where the press began and RowSel is where the drag ended.
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.RowSel(), 4);
}

TEST(DravikGridTest, KeysReachTheScreenFirst) {
    DravikGrid grid;
    grid.setCols(2);
    grid.setRows(3);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setRow(1);
    grid.setCol(0);
    QList<int> downs, presses;
    // code is a reference, so setting it to 0 withholds the key from the grid. The log packs two
    // values into one number: key 80 with shift state 2 becomes 802.
    QObject::connect(&grid, &DravikGrid::KeyDown, [&](int& code, int shift) {
        downs << code * 10 + shift;
        if (code == 116)
            code = 0; // swallowed: the grid does not see F5
    });
    QObject::connect(&grid, &DravikGrid::KeyPress, [&](int& ascii) {
        presses << ascii;
        if (ascii == 13)
            grid.setCol(1);
    });
    QTest::keyClick(&grid, Qt::Key_F5);
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::keyClick(&grid, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(downs, (QList<int>{1160, 130, 172, 802})); // Ctrl itself is a key too
    // F5 was swallowed in KeyDown and Ctrl+P yields no character here, so Return alone arrives.
    // Its slot moved the column to 1.
    EXPECT_EQ(presses, QList<int>{13});
    EXPECT_EQ(grid.Col(), 1);
}

// A box raised while an edit is validated (as every screen's refusal does) behaves like a real
// modal box: it takes the focus and answers later. The editor is gone before it shows, so
// nothing commits twice and nothing touches a closed editor, however the edit was confirmed.
TEST(DravikGridTest, ABoxRaisedByTheValidationLeavesNoStaleEditor) {
    // The ways an operator can leave the editor, plus the call from code. Each is run with a
    // refused and an accepted text on a new grid.
    enum class Confirm { Enter, Tab, Click, EndEdit };
    for (Confirm how : {Confirm::Enter, Confirm::Tab, Confirm::Click, Confirm::EndEdit}) {
        for (const char* typed : {"bad date", "2026/01/09"}) {
            SCOPED_TRACE(std::to_string(int(how)) + " " + typed);
            PeriodGrid g;
            ScriptedMessageBox box;
            // Slots run in the order they were connected, so the fixture's own slot has already
            // cancelled or adjusted the text when this one sees it. "bad date" arrives unchanged
            // and raises the box.
            QObject::connect(&g.grid, &DravikGrid::ValidateEdit, [&](int, int, QString& text, bool&) {
                if (text.startsWith("bad"))
                    box.ShowMsgBox(QStringLiteral("输入日期不合法！"), 64, "t", "", 0);
            });
            // Enter moves on as the period screen does: to the next row.
            QObject::connect(&g.grid, &DravikGrid::KeyPress, [&](int& ascii) {
                if (ascii == 13) {
                    g.grid.setRow(2);
                    // Marks the key as used up, so the grid does not act on Enter a second time.
                    ascii = 0;
                }
            });
            g.grid.resize(600, 300);
            g.grid.show();
            // A widget receives the keyboard focus only in an active window, and the focus is
            // checked further down.
            QApplication::setActiveWindow(&g.grid);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
            g.grid.setFocus();
            g.grid.setRow(1);
            g.grid.setCol(2);
            g.grid.edit(g.grid.currentIndex());
            // The pointer turns null when the editor is deleted, so the later comparisons never
            // use a dangling address.
            QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(g.grid.indexWidget(g.grid.currentIndex()));
            ASSERT_TRUE(editor);
            editor->setFocus();
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            switch (how) {
            case Confirm::Enter:
                QTest::keyClick(editor, Qt::Key_Return);
                break;
            case Confirm::Tab:
                QTest::keyClick(editor, Qt::Key_Tab);
                break;
            case Confirm::Click:
                QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {},
                                  g.grid.visualRect(g.grid.model()->index(2, 1)).center());
                break;
            case Confirm::EndEdit:
                g.grid.EndEdit();
                break;
            }
            // Keeps the event loop running for a while, so that deferred work such as the box and
            // the reopened editor is done before the checks.
            QTest::qWait(20);
            const bool refused = QString(typed).startsWith("bad");
            // A second commit of the same edit would show up as a second entry.
            EXPECT_EQ(g.validated.size(), 1) << g.validated.join(" / ").toStdString();
            EXPECT_EQ(box.prompts().size(), refused ? 1 : 0);
            EXPECT_EQ(g.grid.TextMatrix(1, 2), refused ? "2026-01-31" : "2026-01-09");
            if (refused) {
                EXPECT_NE(box.focusWhileShown(), editor.data());
                // The typed text is back in a new editor of the same cell, picked for correction;
                // Escape gives the cell its own text back.
                ASSERT_TRUE(g.grid.isEditing());
                // The cell is named outright instead of taking the current one, because Enter and
                // the click both aim at row 2.
                auto* again = qobject_cast<QLineEdit*>(g.grid.indexWidget(g.grid.model()->index(1, 2)));
                ASSERT_NE(again, nullptr);
                EXPECT_NE(again, editor.data());
                EXPECT_EQ(again->text(), typed);
                // With the whole text selected, the operator's next key replaces it.
                EXPECT_EQ(again->selectedText(), typed);
                EXPECT_EQ(g.grid.Row(), 1);
                EXPECT_EQ(g.grid.Col(), 2);
                QTest::keyClick(again, Qt::Key_Escape);
                EXPECT_FALSE(g.grid.isEditing());
                EXPECT_EQ(g.grid.TextMatrix(1, 2), "2026-01-31");
            }
        }
    }
}

TEST(DravikGridTest, ColumnsWidenToTheirTextsUnlessTheOperatorChoseTheWidth) {
    DravikGrid grid;
    grid.setObjectName("g");
    grid.resize(900, 300);
    grid.setCols(5);
    grid.setRows(1);
    const QStringList headings{"日期", "休息日名称", "编码", "备注", "考勤期间的起始日期"};
    for (int c = 0; c < 5; ++c)
        grid.setTextMatrix(0, c, headings.at(c));
    // Widths are passed in fifteenths of a pixel: 300 is 20 px, 3000 is 200 px and 450 is 30 px.
    grid.setColWidth(0, 300);     // 20 px: narrower than a date
    grid.setColWidth(1, 3000);    // 200 px: wider than its texts
    grid.setKeptColWidth(2, 450); // the operator's 30 px
    grid.setColWidth(3, 0);       // hidden
    grid.setColWidth(4, 300);     // narrower than its heading
    grid.AddItem("2027-01-01\t元旦\tABCDEFGH\t2027-12-31");
    grid.AddItem("2027-10-01\t国庆节\tX\t");
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();

    // Only the operator's column cuts its code; the heading fits too.
    const QStringList cut = korva::test::cutCells(grid);
    // cutCells reports each cell whose text does not fit as grid name, row, column and text, which
    // is why the grid was given the name "g".
    ASSERT_EQ(cut.size(), 1) << cut.join('\n').toStdString();
    EXPECT_TRUE(cut.first().startsWith("g 1,2 'ABCDEFGH'")) << cut.first().toStdString();
    EXPECT_GE(grid.columnWidth(4), grid.horizontalHeader()->sectionSizeHint(4));
    EXPECT_EQ(grid.columnWidth(1), 200);
    EXPECT_EQ(grid.columnWidth(2), 30);
    EXPECT_TRUE(grid.isColumnHidden(3));
    // Fitting changes the column on screen but not the value the screen asked for, so the 20 px
    // remain known as the lower limit for later.
    EXPECT_EQ(grid.ColWidth(0), 300); // the screen's width is still what it set

    // A long text widens its column only so far.
    grid.setTextMatrix(2, 1, QString(200, QChar(u'名')));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.columnWidth(1), DravikGrid::MaxFittedWidth);
    // Shorter texts give the width back, down to the screen's.
    grid.setTextMatrix(2, 1, "");
    grid.setTextMatrix(1, 0, "1");
    grid.setTextMatrix(2, 0, "2");
    QCoreApplication::processEvents();
    // Both columns shrink again, but not to the same limit: column 1 returns to the 200 px set for
    // it, while column 0 stops at its heading, which needs more than the 20 px set.
    EXPECT_EQ(grid.columnWidth(1), 200);
    EXPECT_EQ(grid.columnWidth(0), grid.horizontalHeader()->sectionSizeHint(0));

    // A column edge the operator drags stays where he put it, until the screen lays it out anew.
    grid.horizontalHeader()->resizeSection(0, 30);
    // The date needs more than 30 px, so a column that was still being fitted would grow here.
    grid.setTextMatrix(1, 0, "2028-02-29");
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid.isColWidthKept(0));
    EXPECT_EQ(grid.columnWidth(0), 30);
    // A width set by the screen lifts the operator's hold, so the column is fitted again and the
    // date in row 1 is no longer cut.
    grid.setColWidth(0, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid.isColWidthKept(0));
    EXPECT_TRUE(korva::test::cutCells(grid).filter("g 1,0").isEmpty());
}
