#pragma once
#include "platform/controls/IGrid.h"
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <memory>

class QFontMetricsF;

namespace korva::platform {

// The grid control of the screens: the grid vocabulary over a table view. Rows and columns
// count the fixed (header) rows and columns; the visible fixed rows form the header. Sizes are
// in twips (15 to a pixel). A cell painted the locked colour is read-only; a row painted the
// selected colour is selected and shows white text.
// A column width the screen sets is the least the column shows: the column widens to its
// heading and widest text (up to a bound) so dates and codes are never cut. A width the
// operator chose (setKeptColWidth, or dragging the column's edge) stands as it is.
class DravikGrid : public QTableView, public IGrid {
    Q_OBJECT
public:
    explicit DravikGrid(QWidget* parent = nullptr);
    ~DravikGrid() override;

    QString Name() const override { return objectName(); }
    int Rows() const override;
    void setRows(int n) override;
    int Cols() const override;
    void setCols(int n) override;
    int FixedRows() const override { return m_fixedRows; }
    int FixedCols() const override { return m_fixedCols; }
    void setFixedRows(int n);
    void setFixedCols(int n);
    int Row() const override { return m_row; }
    void setRow(int r) override;
    int Col() const override { return m_col; }
    void setCol(int c) override;
    QString TextMatrix(int r, int c) const override;
    void setTextMatrix(int r, int c, const QString& text) override;
    QColor CellBackColor(int r, int c) const override;
    void setCellBackColor(int r, int c, const QColor& color) override;
    int ColWidth(int c) const override;
    void setColWidth(int c, int width) override;
    void setKeptColWidth(int c, int width) override;
    bool isColWidthKept(int c) const;
    // Widens the columns to their texts now (it also runs by itself after every change).
    void FitColumns();
    // The most a column widens by itself, in pixels.
    static constexpr int MaxFittedWidth = 400;

    // Most characters a cell of the column takes when typed or edited; 0 for no limit.
    int ColMaxLength(int c) const;
    void setColMaxLength(int c, int length);
    // A column of numbers: a key typed into its cells is never dropped by a window's key filter
    // (isNumberCellInput), so the edit's check reads the number as typed, never another one.
    bool isColNumber(int c) const;
    void setColNumber(int c, bool number);
    // A key typed into w reaches a number cell: w is a grid at an editable cell of such a column
    // or the editor open in one.
    static bool isNumberCellInput(const QWidget* w);
    int ColAlignment(int c) const override;
    void setColAlignment(int c, int a) override;
    int RowHeight(int r) const override;
    void setRowHeight(int r, int h) override;

    // The current cell.
    QString Text() const { return TextMatrix(m_row, m_col); }
    void setText(const QString& text) { setTextMatrix(m_row, m_col, text); }
    QColor CellForeColor(int r, int c) const;
    void setCellForeColor(int r, int c, const QColor& color);

    // Empties every cell and its colours; sizes stay.
    void Clear();
    // Adds a row from tab-separated texts at a row index (-1: at the end).
    void AddItem(const QString& tabText, int index = -1);
    void RemoveItem(int row);

    // Whole-grid editing; locked cells, fixed rows and fixed columns stay read-only.
    bool Editable() const { return m_editable; }
    void setEditable(bool on);
    bool isCellEditable(int r, int c) const;
    QColor LockBackColor() const { return m_lockColor; }
    void setLockBackColor(const QColor& color);
    // The highlight of the cells being picked and the paint of selected rows.
    void setSelectionColors(const QColor& highlight, const QColor& selected);
    QColor SelectedColor() const { return m_selectedColor; }
    void SelectRow(int r, bool selected);
    bool isRowPainted(int r) const;
    std::vector<int> SelectedRows() const; // data rows painted selected

    // Drop-down items of a column; the RequestList signal may add to or replace them per cell.
    void setColComboList(int c, const QStringList& items);
    QStringList ColComboList(int c) const { return m_lists.value(c); }
    QStringList listFor(int r, int c);

    // The end of the block the user picked (the current row and column are its start).
    int RowSel() const { return m_rowSel; }
    int ColSel() const { return m_colSel; }
    // The block of cells drawn picked, however it was picked (a drag, a click then Shift+click,
    // Shift+arrows): x the columns, y the rows. The current cell when nothing is drawn picked.
    QRect PickedBlock() const;

    bool isEditing() const;
    using QTableView::edit; // edit(index): opens the editor without asking BeforeEdit
    // Ends an open cell edit as Enter would (validation included).
    void EndEdit();
    // Runs an edit of a cell to its end as the user's edit runs: refused for a read-only
    // cell, then validation, store and after-edit. True when the text was stored.
    bool EditCell(int r, int c, const QString& text);

    // The fixed columns stay in place while the other columns scroll sideways, as in the host
    // grid. Off by default.
    void setFrozenFixedCols(bool on);
    bool frozenFixedCols() const { return m_frozen != nullptr; }
    // The view that shows the frozen columns (null when off).
    QTableView* frozenView() const { return m_frozen; }

    void setRedraw(bool on) override;
    void setScrollBars(int bars); // 0 none, 1 horizontal, 2 vertical, 3 both

    // Drives a click as the user makes it (tests and screens without a mouse).
    void ClickCell(int r, int c);

signals:
    // A cell is about to go into editing by the user (key, double click); cancel keeps it shut.
    void BeforeEdit(int row, int col, bool& cancel);
    void ValidateEdit(int row, int col, QString& text, bool& cancel);
    void AfterEdit(int row, int col);
    void RequestList(int row, int col, QStringList& items);
    void Click();
    void DblClick();
    void KeyDown(int& keyCode, int shift);
    void KeyPress(int& keyAscii);
    void GotFocus();
    void LostFocus();
    void BlockSelected(int fromRow, int toRow);
    void RowColChange();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
    // An edit is validated only once its editor is gone, so a box the validation raises can
    // never leave a stale editor behind (the box takes the focus; the view moves on meanwhile).
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class Model;
    class Delegate;
    friend class Delegate;
    void refreshRowPresentation();
    void onFocusChanged(QWidget* old, QWidget* now);
    void moveCurrent(int r, int c);
    void presentRow(int r);
    void queueFit();
    void reopenRefused(int r, int c, const QString& text);
    int fittedWidth(int c, const QFontMetricsF& fm, QHash<QString, int>& widthOf) const;
    void showColumnWidth(int c, int px);
    void onSectionResized(int c, int oldSize, int newSize);
    static int pixels(int twips) { return twips / 15; }
    void queueFrozen();
    void syncFrozen();

    Model* m_model;
    int m_fixedRows = 1, m_fixedCols = 0;
    int m_row = 0, m_col = 0, m_rowSel = 0, m_colSel = 0;
    int m_pressRow = -1, m_pressCol = -1;
    bool m_editable = true;
    bool m_inCommit = false;
    bool m_refused = false; // the last edit's validation refused it
    bool m_hasFocus = false;
    bool m_dragging = false;
    bool m_syncing = false;
    bool m_fitQueued = false;
    bool m_ownResize = false; // the grid itself is sizing a column
    QTableView* m_frozen = nullptr;
    bool m_frozenQueued = false;
    QColor m_lockColor = QColor(IGrid::LockedColor);
    QColor m_selectedColor = QColor(IGrid::SelectionColor);
    std::vector<int> m_colWidth, m_colAlign, m_rowHeight, m_colMaxLength;
    std::vector<char> m_colNumber;
    std::vector<char> m_colKept;
    QHash<int, QStringList> m_lists;
    // The open cell editor and the text it handed over, waiting for the editor to close.
    QPointer<QWidget> m_editor;
    struct PendingEdit {
        QPointer<QWidget> editor;
        int row = -1, col = -1;
        QString text;
    } m_pending;
};

} // namespace korva::platform
