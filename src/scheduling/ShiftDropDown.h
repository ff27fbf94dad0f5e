#pragma once
#include <QListWidget>
#include <functional>

namespace korva::platform {
class Connection;
class DravikGrid;
} // namespace korva::platform

namespace korva::scheduling {

// The shift list of the schedule grids: a right click on the grid drops it down at the cursor
// (when the owner's condition allows), a click on a shift writes its name into the grid's
// selected block from the given first column on, "清空" empties the block. It closes on any
// click elsewhere. The right click leaves the grid's selection as it was.
class ShiftDropDown : public QListWidget {
    Q_OBJECT
public:
    ShiftDropDown(platform::DravikGrid* grid, int firstCol, QWidget* owner);

    // The displayed shifts and "清空"; on a failed read the message is shown, the list keeps
    // what it got and false comes back.
    bool FillShiftList(platform::Connection& c, const QString& failMessage);
    // When a right click may drop the list down; every right click when not set.
    void setCondition(std::function<bool()> canShow) { m_canShow = std::move(canShow); }
    // Drops the list down at a point of the grid's viewport.
    void dropDownAt(const QPoint& viewportPos);
    // Writes an entry into the grid's block and closes (what a click on the entry does).
    void pick(const QString& entry);
    int firstCol() const { return m_firstCol; }

signals:
    // The block was written.
    void picked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void watch(QWidget* w);
    platform::DravikGrid* m_grid;
    int m_firstCol;
    std::function<bool()> m_canShow;
};

} // namespace korva::scheduling
