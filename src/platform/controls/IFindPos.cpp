/*
 * Asks for a text and moves a grid to a row with a cell that contains it, ignoring case. FindPos
 * searches one grid through findRow, which wraps round. FindPosInPages goes through a paged list
 * in three stages: the rest of the shown page, the other pages read one by one into a MemoryGrid,
 * then the shown page from its top. Row 0 means "not found" throughout, so no search tests it.
 */
#include "platform/controls/IFindPos.h"
#include "platform/controls/WaitCursor.h"
#include "platform/services/MessageBox.h"
#include <QInputDialog>

namespace korva::platform {

namespace {

// The needle must not be empty: contains() is true for an empty string, so every row with a column
// would match. Both callers' paths trim the text and stop on an empty one first.
bool holds(const IGrid& grid, int r, const QString& needle) {
    for (int c = 0; c < grid.Cols(); ++c)
        if (grid.TextMatrix(r, c).contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

// The first of the data rows from..to (no wrap) that holds the text; 0 when none.
int firstHolding(const IGrid& grid, const QString& needle, int from, int to) {
    // A from of 0 is raised to the first data row, so callers can pass 0 for "from the top"
    // without matching a header.
    for (int r = std::max(from, std::max(1, grid.FixedRows())); r <= to && r < grid.Rows(); ++r)
        if (holds(grid, r, needle))
            return r;
    return 0;
}

// The text to find; false when the dialog was cancelled.
bool askText(QWidget* form, QString& text) {
    QInputDialog dlg(form);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(QStringLiteral("查找"));
    dlg.setLabelText(QStringLiteral("查找内容："));
    if (DialogService::exec(dlg) != QDialog::Accepted)
        return false;
    text = dlg.textValue();
    return true;
}

} // namespace

int FindPosStandIn::findRow(const IGrid& grid, const QString& text, int fromRow) {
    const QString needle = text.trimmed();
    const int first = std::max(1, grid.FixedRows());
    const int n = grid.Rows() - first;
    if (needle.isEmpty() || n <= 0)
        return 0;
    const int start = std::clamp(fromRow + 1, first, grid.Rows() - 1);
    for (int k = 0; k < n; ++k) {
        // Counts round the data rows only. With 6 rows, 1 of them fixed, and fromRow 3: first is
        // 1, n is 5, start is 4, and the rows tested are 4, 5, 1, 2, 3.
        const int r = first + (start - first + k) % n;
        if (holds(grid, r, needle))
            return r;
    }
    return 0;
}

void FindPosStandIn::FindPos(QWidget* form, IGrid& grid) {
    QString text;
    if (!askText(form, text))
        return;
    const int r = findRow(grid, text, grid.Row());
    if (r > 0)
        grid.setRow(r);
}

FindOutcome FindPosStandIn::FindPosInPages(QWidget* form, IGrid& grid, const GridPages& pages) {
    QString text;
    if (!askText(form, text) || text.trimmed().isEmpty())
        return FindOutcome::Cancelled;
    const QString needle = text.trimmed();
    const auto found = [&](int page, int row) {
        if (pages.showFound)
            pages.showFound(page, row);
        else
            grid.setRow(row);
        return FindOutcome::Found;
    };
    const int last = grid.Rows() - 1;
    // The current row may lie outside the rows, as MemoryGrid::setRow stores what it is given. The
    // inner max keeps the clamp's bounds in order when the grid has no rows.
    const int current = std::clamp(grid.Row(), 0, std::max(0, last));
    if (const int r = firstHolding(grid, needle, current + 1, last))
        return found(pages.currentPage, r);
    const int count = std::max(1, pages.pageCount);
    if (count > 1 && pages.readPage) {
        int foundPage = 0, foundRow = 0;
        {
            // The inner block ends the wait cursor before the found row is shown.
            const WaitCursor waiting; // each page is a read
            for (int k = 1; k < count && foundRow == 0; ++k) {
                // Pages count from 1. From page 3 of 4 the order is 4, 1, 2, and the shown page is
                // not read again.
                const int page = (pages.currentPage - 1 + k) % count + 1;
                // A new grid for each page, with only the fixed rows at first, so no rows of the
                // page before are left to match.
                MemoryGrid rows(grid.Name(), grid.FixedRows(), grid.Cols(), grid.FixedRows(),
                                grid.FixedCols());
                if (!pages.readPage(page, rows))
                    return FindOutcome::Unread;
                foundRow = firstHolding(rows, needle, 0, rows.Rows() - 1);
                foundPage = page;
            }
        }
        if (foundRow > 0)
            return found(foundPage, foundRow);
    }
    // Last in list order: the shown page's rows down to and including the current one.
    if (const int r = firstHolding(grid, needle, 0, current))
        return found(pages.currentPage, r);
    return FindOutcome::NotFound;
}

} // namespace korva::platform
