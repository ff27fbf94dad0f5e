#pragma once
#include "platform/controls/DravikGrid.h"
#include "scheduling/ShiftDropDown.h"
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace korva::test {

// The ways a clerk picks a block of cells in a schedule grid.
enum class BlockWay { Drag, ShiftClick, ShiftArrows };
struct BlockWayCase {
    BlockWay way;
    const char* name;
};
inline constexpr BlockWayCase kBlockWays[] = {
    {BlockWay::Drag, "drag"},
    {BlockWay::ShiftClick, "click then Shift+click"},
    {BlockWay::ShiftArrows, "click then Shift+arrows"},
};

inline QPoint gridCellPos(platform::DravikGrid& g, int r, int c) {
    g.scrollTo(g.model()->index(r, c));
    return g.visualRect(g.model()->index(r, c)).center();
}

// Picks the block from one corner cell to the other with real mouse and key events.
inline void pickBlock(platform::DravikGrid& g, BlockWay way, int r1, int c1, int r2, int c2) {
    QWidget* vp = g.viewport();
    switch (way) {
    case BlockWay::Drag: {
        QTest::mousePress(vp, Qt::LeftButton, {}, gridCellPos(g, r1, c1));
        const QPoint to = gridCellPos(g, r2, c2);
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
        break;
    }
    case BlockWay::ShiftClick:
        QTest::mouseClick(vp, Qt::LeftButton, {}, gridCellPos(g, r1, c1));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, gridCellPos(g, r2, c2));
        break;
    case BlockWay::ShiftArrows:
        QTest::mouseClick(vp, Qt::LeftButton, {}, gridCellPos(g, r1, c1));
        for (int c = c1; c != c2; c += c2 > c1 ? 1 : -1)
            QTest::keyClick(&g, c2 > c1 ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
        for (int r = r1; r != r2; r += r2 > r1 ? 1 : -1)
            QTest::keyClick(&g, r2 > r1 ? Qt::Key_Down : Qt::Key_Up, Qt::ShiftModifier);
        break;
    }
}

// A right click on a cell, then a click on the entry of the list that drops down.
inline void dropDownPick(platform::DravikGrid& g, scheduling::ShiftDropDown& list, int r, int c,
                         const QString& entry) {
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, gridCellPos(g, r, c));
    ASSERT_TRUE(list.isVisible());
    const auto items = list.findItems(entry, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(items.front()).center());
    EXPECT_FALSE(list.isVisible());
}

// The cells from the first row and column on that hold the text, as "row/col" in row order.
inline std::string cellsHolding(const platform::DravikGrid& g, const QString& text, int firstRow,
                                int firstCol) {
    QStringList out;
    for (int r = firstRow; r < g.Rows(); ++r)
        for (int c = firstCol; c < g.Cols(); ++c)
            if (g.TextMatrix(r, c) == text)
                out << QStringLiteral("%1/%2").arg(r).arg(c);
    return out.join(QLatin1Char(' ')).toStdString();
}

// Every cell of a block, as cellsHolding names them.
inline std::string blockCells(int top, int left, int bottom, int right) {
    QStringList out;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            out << QStringLiteral("%1/%2").arg(r).arg(c);
    return out.join(QLatin1Char(' ')).toStdString();
}

} // namespace korva::test
