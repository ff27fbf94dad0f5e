/*
 * Drives the row picker dialog with simulated mouse and key events and checks which rows come back
 * to the caller. Each test first installs a DialogService handler that plays the user: the later
 * pickMany or pick call hands it the dialog, the handler works the widgets and returns the
 * dialog's result, and the caller then gets the chosen rows. The handler therefore has to be set
 * before the pick call it answers.
 */
#include "platform/controls/RefList.h"
#include "platform/services/MessageBox.h"
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace korva::platform;

namespace {
// The tests address these rows by index, 0 to 3. The filter text p01 is found in P010 and P011 but
// not in P001 or P002, so it splits the list in half.
const std::vector<QStringList> kRows{
    {"P001", "张三", "总部"}, {"P002", "李四", "车间"}, {"P010", "王五", "车间"}, {"P011", "赵六", "总部"}};

// visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to the
// table. The row has to be on show for its rectangle to be usable.
void clickRow(RefList& list, int row) {
    QTableWidget* t = list.table();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, 1)).center());
}
void clickOk(RefList& list) {
    auto* box = list.findChild<QDialogButtonBox*>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}
QStringList codes(const std::vector<QStringList>& rows) {
    QStringList out;
    for (const QStringList& r : rows)
        out << r.first();
    return out;
}

// The handler outlives the test that set it, so it is cleared here; otherwise it would answer
// dialogs opened by a later test.
struct RefListMultiTest : ::testing::Test {
    void TearDown() override { DialogService::clearHandler(); }
};
} // namespace

TEST_F(RefListMultiTest, ClicksFilterAndSelectAllPickSeveralRows) {
    DialogService::setHandler([](QDialog& d) {
        auto& list = static_cast<RefList&>(d);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_TRUE(list.isTicked(3)); // ticked by the caller
        clickRow(list, 0);
        clickRow(list, 1);
        clickRow(list, 1); // a second click clears it
        EXPECT_TRUE(list.isTicked(0));
        EXPECT_FALSE(list.isTicked(1));

        // The typed filter narrows the rows; 全消 and 全选 act on the rows shown.
        QTest::keyClicks(list.filterBox(), "p01");
        EXPECT_TRUE(list.table()->isRowHidden(0));
        EXPECT_TRUE(list.table()->isRowHidden(1));
        EXPECT_FALSE(list.table()->isRowHidden(2));
        QTest::mouseClick(list.selectAllButton(), Qt::LeftButton);
        EXPECT_TRUE(list.isTicked(2) && list.isTicked(3));
        EXPECT_TRUE(list.isTicked(0)); // hidden, kept
        EXPECT_FALSE(list.isTicked(1));
        list.table()->setFocus();
        // The space key acts on the current row, so focus and current cell are set first. Row 3 is
        // ticked at this point and the key unticks it.
        list.table()->setCurrentCell(3, 0);
        QTest::keyClick(list.table(), Qt::Key_Space);
        EXPECT_FALSE(list.isTicked(3));
        list.filterBox()->clear();
        EXPECT_FALSE(list.table()->isRowHidden(0));
        clickOk(list);
        return d.result();
    });
    const auto picked = RefList::pickMany(nullptr, "人员", {"编码", "姓名", "部门"}, kRows, {"P011"});
    // P001 was clicked once, P002 twice, P010 came from select-all, and P011 was ticked by the
    // caller but cleared with the space key.
    EXPECT_EQ(codes(picked), (QStringList{"P001", "P010"}));
}

TEST_F(RefListMultiTest, ClearAllAndCancelPickNothing) {
    DialogService::setHandler([](QDialog& d) {
        auto& list = static_cast<RefList&>(d);
        d.show();
        QTest::mouseClick(list.selectAllButton(), Qt::LeftButton);
        QTest::mouseClick(list.clearAllButton(), Qt::LeftButton);
        clickOk(list);
        return d.result();
    });
    // P001 starts ticked, so the empty answer after OK shows that clearing also removes the
    // caller's own ticks.
    EXPECT_TRUE(RefList::pickMany(nullptr, "人员", {"编码", "姓名", "部门"}, kRows, {"P001"}).empty());
    DialogService::setHandler([](QDialog& d) {
        auto& list = static_cast<RefList&>(d);
        d.show();
        QTest::mouseClick(list.selectAllButton(), Qt::LeftButton);
        // All rows are ticked when the dialog is rejected, so the empty answer comes from the
        // cancel and not from missing ticks.
        d.reject();
        return d.result();
    });
    EXPECT_TRUE(RefList::pickMany(nullptr, "人员", {"编码", "姓名", "部门"}, kRows).empty());
    // The single pick is as it was: a double click picks the row.
    DialogService::setHandler([](QDialog& d) {
        auto& list = static_cast<RefList&>(d);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        QTableWidget* t = list.table();
        const QPoint at = t->visualItemRect(t->item(2, 1)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
        return d.result();
    });
    EXPECT_EQ(RefList::pick(nullptr, "人员", {"编码", "姓名", "部门"}, kRows).value(0), "P010");
}
