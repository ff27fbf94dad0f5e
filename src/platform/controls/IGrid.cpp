/*
 * Keeps a grid's state in plain vectors: one for the cells, the others for column widths,
 * alignments and row heights. Every change of size goes through resize, which brings all of them
 * to m_rows and m_cols, so the accessors need only check an index against those two counts. Reads
 * outside the grid give a default and writes there do nothing.
 */
#include "platform/controls/IGrid.h"

namespace korva::platform {

// The counts go to resize as given and must not be negative; setRows and setCols raise theirs to
// 0.
MemoryGrid::MemoryGrid(const QString& name, int rows, int cols, int fixedRows, int fixedCols)
    : m_name(name), m_rows(rows), m_cols(cols), m_fixedRows(fixedRows), m_fixedCols(fixedCols) {
    resize();
}

// Cells that stay inside the new size keep their text and colour. Those cut off are lost, and
// growing again brings blank ones.
void MemoryGrid::resize() {
    m_cells.resize(static_cast<size_t>(m_rows));
    for (auto& row : m_cells)
        row.resize(static_cast<size_t>(m_cols));
    // The second argument fills only added entries, so a width already set survives a new column.
    m_colWidth.resize(static_cast<size_t>(m_cols), 1000);
    m_colAlign.resize(static_cast<size_t>(m_cols), 0);
    m_rowHeight.resize(static_cast<size_t>(m_rows), 300);
}

void MemoryGrid::setRows(int n) {
    m_rows = std::max(0, n);
    resize();
}
void MemoryGrid::setCols(int n) {
    m_cols = std::max(0, n);
    resize();
}

// Checked before the casts to size_t, where a negative index would turn into a huge one.
static bool inRangeIGrid(int r, int c, int rows, int cols) { return r >= 0 && c >= 0 && r < rows && c < cols; }

QString MemoryGrid::TextMatrix(int r, int c) const {
    return inRangeIGrid(r, c, m_rows, m_cols) ? m_cells[size_t(r)][size_t(c)].text : QString();
}
void MemoryGrid::setTextMatrix(int r, int c, const QString& text) {
    if (inRangeIGrid(r, c, m_rows, m_cols))
        m_cells[size_t(r)][size_t(c)].text = text;
}
QColor MemoryGrid::CellBackColor(int r, int c) const {
    return inRangeIGrid(r, c, m_rows, m_cols) ? m_cells[size_t(r)][size_t(c)].color : QColor(NormalColor);
}
void MemoryGrid::setCellBackColor(int r, int c, const QColor& color) {
    if (inRangeIGrid(r, c, m_rows, m_cols))
        m_cells[size_t(r)][size_t(c)].color = color;
}
// An index outside reads as 0, the same as a hidden column.
int MemoryGrid::ColWidth(int c) const { return c >= 0 && c < m_cols ? m_colWidth[size_t(c)] : 0; }
void MemoryGrid::setColWidth(int c, int w) {
    if (c >= 0 && c < m_cols)
        m_colWidth[size_t(c)] = w;
}
int MemoryGrid::ColAlignment(int c) const { return c >= 0 && c < m_cols ? m_colAlign[size_t(c)] : 0; }
void MemoryGrid::setColAlignment(int c, int a) {
    if (c >= 0 && c < m_cols)
        m_colAlign[size_t(c)] = a;
}
int MemoryGrid::RowHeight(int r) const { return r >= 0 && r < m_rows ? m_rowHeight[size_t(r)] : 0; }
void MemoryGrid::setRowHeight(int r, int h) {
    if (r >= 0 && r < m_rows)
        m_rowHeight[size_t(r)] = h;
}

} // namespace korva::platform
