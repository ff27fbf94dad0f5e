/*
 * Shows a popup list of shift names over a schedule grid and writes the chosen one into the grid's
 * selected block. An event filter on the grid's viewports opens the list on a right press and
 * hides it on a left one. Choosing an entry leads to pick, which limits the block to writable
 * cells, fills it and emits picked. FillShiftList has to run first, because a list without entries
 * does not open.
 */
#include "scheduling/ShiftDropDown.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/DbError.h"
#include "scheduling/ScheduleEdit.h"
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace korva::scheduling {

ShiftDropDown::ShiftDropDown(platform::DravikGrid* grid, int firstCol, QWidget* owner)
    : QListWidget(owner), m_grid(grid), m_firstCol(firstCol) {
    setObjectName(QStringLiteral("lstTeam"));
    // A popup is a window of its own, which is why dropDownAt works in global coordinates.
    setWindowFlags(Qt::Popup);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    hide();
    watch(grid);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(item->text()); });
    // Covers the choice by keyboard, where Enter activates the current entry.
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(item->text()); });
}

// An item view receives its mouse events on its viewport, so the filter sits there. The frozen
// columns are a second view with its own viewport and would miss right clicks without a filter of
// their own.
void ShiftDropDown::watch(QWidget* w) {
    if (auto* view = qobject_cast<QAbstractItemView*>(w))
        view->viewport()->installEventFilter(this);
    if (m_grid->frozenView())
        m_grid->frozenView()->viewport()->installEventFilter(this);
}

bool ShiftDropDown::FillShiftList(platform::Connection& c, const QString& failMessage) {
    clear();
    QStringList names;
    bool ok = true;
    try {
        names = ReadShiftNames(c);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: shift list:" << e.message();
        ok = false;
    }
    addItems(names);
    // After a failed read names is still empty, so the list stays without entries and eventFilter
    // will not open it.
    if (!ok) {
        host::ShowInfo(failMessage);
        return false;
    }
    addItem(QString::fromUtf8(ClearEntry));
    return true;
}

void ShiftDropDown::dropDownAt(const QPoint& viewportPos) {
    QWidget* viewport = m_grid->viewport();
    QPoint at = viewport->mapToGlobal(viewportPos);
    // At most 12 entries set the height, and longer lists scroll. With 30 entries, a row hint of
    // 20 and a frame of 1, the height is 12 * 20 + 2 = 242.
    const int rows = std::min(count(), 12);
    const QSize size(std::max(sizeHintForColumn(0) + 2 * frameWidth() + 24, 120),
                     std::max(rows, 1) * std::max(sizeHintForRow(0), 16) + 2 * frameWidth());
    // Kept on the screen: near the bottom or right edge it opens above or left of the cursor.
    if (const QScreen* s = viewport->screen()) {
        // With the area ending at y 1039, a list 242 high opened at y 900 would reach 1142, so it
        // moves up to start at 658.
        const QRect area = s->availableGeometry();
        if (at.y() + size.height() > area.bottom())
            at.ry() -= size.height();
        if (at.x() + size.width() > area.right())
            at.rx() -= size.width();
    }
    setGeometry(QRect(at, size));
    // No entry is current when the list opens, so Enter cannot repeat an earlier choice by
    // accident.
    setCurrentRow(-1);
    show();
    raise();
    setFocus();
}

void ShiftDropDown::pick(const QString& entry) {
    const QString value = entry == QString::fromUtf8(ClearEntry) ? QString() : entry.trimmed();
    // The block as drawn: Row/RowSel follow a drag only, not a Shift+click or Shift+arrows.
    const QRect block = m_grid->PickedBlock();
    CellBlock b = DropDownBlock(block.top(), block.left(), block.bottom(), block.right(), m_firstCol);
    // Keeps the heading out of the write: with one fixed row, a block over rows 0 to 3 is filled
    // from row 1.
    b.top = std::max(b.top, m_grid->FixedRows());
    b.right = std::min(b.right, m_grid->Cols() - 1);
    b.bottom = std::min(b.bottom, m_grid->Rows() - 1);
    // Closes before the test for an empty block, so the list goes away even when there is nothing
    // to write.
    hide();
    if (b.isEmpty())
        return;
    m_grid->setRedraw(false);
    for (int r = b.top; r <= b.bottom; ++r)
        for (int c = b.left; c <= b.right; ++c)
            m_grid->setTextMatrix(r, c, value);
    m_grid->setRedraw(true);
    emit picked();
}

void ShiftDropDown::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QListWidget::keyPressEvent(e);
}

// A left press returns false so that the grid still handles it and moves its selection. A right
// press returns true, which keeps it from the grid.
bool ShiftDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress)
        return QListWidget::eventFilter(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton) {
        hide();
        return false;
    }
    if (e->button() != Qt::RightButton)
        return false;
    // The right button keeps the block the clerk selected; it only opens or closes the list.
    if (count() > 0 && (!m_canShow || m_canShow())) {
        auto* viewport = static_cast<QWidget*>(watched);
        // The position belongs to whichever viewport was pressed. The frozen one has its own
        // origin, so the point goes through global coordinates into the main viewport that
        // dropDownAt expects.
        dropDownAt(m_grid->viewport()->mapFromGlobal(viewport->mapToGlobal(e->position().toPoint())));
    } else {
        hide();
    }
    return true;
}

} // namespace korva::scheduling
