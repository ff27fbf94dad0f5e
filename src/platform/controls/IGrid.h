#pragma once
#include <QColor>
#include <QString>
#include <vector>

namespace korva::platform {

// The grid vocabulary the screens and shared routines speak: rows and columns counted with the
// fixed (header) rows, cells by row and column, back colours as state (a row painted in the
// selection colour is selected; a cell painted the locked colour is read-only).
class IGrid {
public:
    static constexpr QRgb SelectionColor = 0x4666A9; // RGB(70,102,169)
    static constexpr QRgb LockedColor = 0xE8E8E8;    // RGB(232,232,232)
    static constexpr QRgb NormalColor = 0xFFFFFF;

    virtual ~IGrid() = default;
    virtual QString Name() const = 0;
    virtual int Rows() const = 0;
    virtual void setRows(int n) = 0;
    virtual int Cols() const = 0;
    virtual void setCols(int n) = 0;
    virtual int FixedRows() const = 0;
    virtual int FixedCols() const = 0;
    virtual int Row() const = 0;
    virtual void setRow(int r) = 0;
    virtual int Col() const = 0;
    virtual void setCol(int c) = 0;
    virtual QString TextMatrix(int r, int c) const = 0;
    virtual void setTextMatrix(int r, int c, const QString& text) = 0;
    virtual QColor CellBackColor(int r, int c) const = 0;
    virtual void setCellBackColor(int r, int c, const QColor& color) = 0;
    virtual int ColWidth(int c) const = 0;          // 0 = hidden
    virtual void setColWidth(int c, int width) = 0;
    // A width the operator chose (a saved column set): a grid that widens its columns to their
    // texts leaves this one as it is.
    virtual void setKeptColWidth(int c, int width) { setColWidth(c, width); }
    virtual int ColAlignment(int c) const = 0;      // host codes: 1 left, 4 centre, 7 right
    virtual void setColAlignment(int c, int a) = 0;
    virtual int RowHeight(int r) const = 0;         // 0 = hidden (descriptor rows)
    virtual void setRowHeight(int r, int h) = 0;
    // Off while many cells are written, so the view paints once.
    virtual void setRedraw(bool on) { Q_UNUSED(on); }

    // Paints every cell of a row.
    void setRowBackColor(int r, const QColor& color) {
        for (int c = 0; c < Cols(); ++c)
            setCellBackColor(r, c, color);
    }
    bool isRowSelected(int r) const { return Cols() > 0 && CellBackColor(r, Cols() - 1).rgb() == QColor(SelectionColor).rgb(); }
};

// A grid without a window: the state of a grid for logic and tests.
class MemoryGrid : public IGrid {
public:
    explicit MemoryGrid(const QString& name = QStringLiteral("grid"), int rows = 1, int cols = 1, int fixedRows = 1,
                        int fixedCols = 0);
    QString Name() const override { return m_name; }
    int Rows() const override { return m_rows; }
    void setRows(int n) override;
    int Cols() const override { return m_cols; }
    void setCols(int n) override;
    int FixedRows() const override { return m_fixedRows; }
    int FixedCols() const override { return m_fixedCols; }
    int Row() const override { return m_row; }
    void setRow(int r) override { m_row = r; }
    int Col() const override { return m_col; }
    void setCol(int c) override { m_col = c; }
    QString TextMatrix(int r, int c) const override;
    void setTextMatrix(int r, int c, const QString& text) override;
    QColor CellBackColor(int r, int c) const override;
    void setCellBackColor(int r, int c, const QColor& color) override;
    int ColWidth(int c) const override;
    void setColWidth(int c, int width) override;
    int ColAlignment(int c) const override;
    void setColAlignment(int c, int a) override;
    int RowHeight(int r) const override;
    void setRowHeight(int r, int h) override;

private:
    struct Cell {
        QString text;
        QColor color = QColor(NormalColor);
    };
    void resize();
    QString m_name;
    int m_rows, m_cols, m_fixedRows, m_fixedCols, m_row = 0, m_col = 0;
    std::vector<std::vector<Cell>> m_cells;
    std::vector<int> m_colWidth, m_colAlign, m_rowHeight;
};

} // namespace korva::platform
