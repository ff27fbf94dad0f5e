/*
 * Shows a table of texts and colours in a Qt table view and reports clicks, keys and edits to the
 * screen through signals. The cells live in an inner model; the leading fixed rows are hidden in
 * the body and appear as the lines of the horizontal header instead. Sizes are kept in twips
 * beside the model, and a change of text, shape or size queues one fit that widens the columns to
 * their texts. An edit passes from the delegate into a pending record, and is validated and stored
 * only after its editor has closed. The current cell is kept twice, as the grid's own row and
 * column and as Qt's current index, and flags keep the grid's own moves and resizes from being
 * taken for the operator's. Optionally a second view over the same model covers the left edge, so
 * that the fixed columns stay in place while the rest scrolls.
 */
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cmath>
#include <utility>

namespace korva::platform {

namespace {
constexpr int kDefaultColWidth = 1000; // twips
constexpr int kDefaultRowHeight = 300;
const QColor kFixedBack(236, 236, 236);
} // namespace

// The rows are a vector of cell vectors, each exactly cols long. The column count is stored apart
// from them, so a grid without rows still has its columns. The grid changes cells directly, so
// whoever does that must also call cellChanged or everythingChanged, or the views keep the old
// picture.
class DravikGrid::Model : public QAbstractTableModel {
public:
    struct Cell {
        QString text;
        QColor back, fore; // invalid: the grid's default
    };
    explicit Model(DravikGrid* g) : QAbstractTableModel(g), m_grid(g) {}

    int rowCount(const QModelIndex& p = QModelIndex()) const override {
        // A table has no children below its cells, so a valid parent has none; Qt's views rely on
        // this to tell a table from a tree.
        return p.isValid() ? 0 : static_cast<int>(cells.size());
    }
    int columnCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : cols; }

    QVariant data(const QModelIndex& idx, int role) const override {
        if (!idx.isValid())
            return {};
        const Cell& cell = cells[size_t(idx.row())][size_t(idx.column())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return cell.text;
        case Qt::BackgroundRole:
            if (cell.back.isValid())
                return cell.back;
            // The cell's own colour goes first; the grey of the fixed columns only fills in for a
            // cell that was never painted.
            if (idx.column() < m_grid->m_fixedCols)
                return kFixedBack;
            return {};
        case Qt::ForegroundRole:
            if (cell.fore.isValid())
                return cell.fore;
            // White text comes with the selected back colour by itself, but a text colour set on
            // the cell wins. CellForeColor follows the same order, so what is read back is what is
            // shown.
            if (cell.back.isValid() && cell.back.rgb() == m_grid->m_selectedColor.rgb())
                return QColor(Qt::white);
            return {};
        case Qt::TextAlignmentRole: {
            const int a = m_grid->ColAlignment(idx.column());
            // Host grid codes: 0-2 left, 3-5 centre, 6-8 right.
            const Qt::Alignment h = a >= 6 ? Qt::AlignRight : a >= 3 ? Qt::AlignHCenter : Qt::AlignLeft;
            return QVariant::fromValue(h | Qt::AlignVCenter);
        }
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& idx) const override {
        if (!idx.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_grid->isCellEditable(idx.row(), idx.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Builds a column's heading from the fixed rows: with two of them holding "Mon" and "14" in a
    // column, its heading is "Mon" above "14". A fixed row of height 0 adds no line, while an
    // empty text still does. For the colour the rows are searched from the lowest up, and the
    // first painted cell wins.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= cols)
            return {};
        if (role == Qt::BackgroundRole) {
            // The paint of the header's cells (rest days in red, for example).
            for (int r = std::min(m_grid->m_fixedRows, rowCount()) - 1; r >= 0; --r)
                if (m_grid->RowHeight(r) > 0 && cells[size_t(r)][size_t(section)].back.isValid())
                    return cells[size_t(r)][size_t(section)].back;
            return {};
        }
        if (role != Qt::DisplayRole)
            return {};
        QStringList lines;
        for (int r = 0; r < m_grid->m_fixedRows && r < rowCount(); ++r)
            if (m_grid->RowHeight(r) > 0)
                lines << cells[size_t(r)][size_t(section)].text;
        return lines.join('\n');
    }

    void everythingChanged() {
        // With no rows or no columns there is no valid first and last index to report, so nothing
        // is sent for the cells; the headings exist as soon as there are columns.
        if (!cells.empty() && cols > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, cols - 1));
        if (cols > 0)
            emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
    }
    void cellChanged(int r, int c) {
        if (m_holding) {
            // Told once, as one range, when redrawing comes back on (a page of a thousand
            // persons is tens of thousands of cells).
            if (!held.any) {
                held = {true, held.whole, r, c, r, c};
            } else {
                // The rectangle only grows. Changes at row 2, column 5 and at row 7, column 1
                // become rows 2 to 7 and columns 1 to 5; the untouched cells inside it are merely
                // painted again.
                held.top = std::min(held.top, r);
                held.left = std::min(held.left, c);
                held.bottom = std::max(held.bottom, r);
                held.right = std::max(held.right, c);
            }
            return;
        }
        const QModelIndex i = index(r, c);
        emit dataChanged(i, i);
        if (r < m_grid->m_fixedRows)
            emit headerDataChanged(Qt::Horizontal, c, c);
    }
    // Rows or columns moved under held cells: their range no longer says where they are.
    void shapeChanged() {
        if (held.any)
            held.whole = true;
    }
    // Switching on collects changes, switching off reports them in one go. A repeated call with
    // the same value does nothing, so calls do not nest: the first switch off ends the hold.
    void hold(bool on) {
        if (on == m_holding)
            return;
        m_holding = on;
        if (on)
            return;
        // Taken out before anything is sent, so that each way out below leaves an empty record for
        // the next hold.
        const Held h = std::exchange(held, Held{});
        if (!h.any || cells.empty() || cols <= 0)
            return;
        if (h.whole) {
            everythingChanged();
            return;
        }
        // setRows and setCols cut only at the end and do not call shapeChanged, so the range may
        // reach past the grid. Cells held down to row 90 in a grid since cut to 50 rows are
        // reported to row 49; a range that starts beyond the end has nothing left to report.
        const int bottom = std::min(h.bottom, rowCount() - 1), right = std::min(h.right, cols - 1);
        if (h.top > bottom || h.left > right)
            return;
        emit dataChanged(index(h.top, h.left), index(bottom, right));
        if (h.top < m_grid->m_fixedRows)
            emit headerDataChanged(Qt::Horizontal, h.left, right);
    }

    std::vector<std::vector<Cell>> cells;
    int cols = 0;

private:
    // The grid resizes the cells itself and has to wrap that in the base class's protected begin
    // and end calls, which it can reach only as a friend.
    friend class DravikGrid;
    // Changes collected while holding. The bounds are inclusive and mean something only while any
    // is set; whole says that they can no longer be relied on and everything must be reported.
    struct Held {
        bool any = false, whole = false;
        int top = 0, left = 0, bottom = 0, right = 0;
    } held;
    bool m_holding = false;
    DravikGrid* m_grid;
};

// A header that paints a cell's own back colour itself: several styles draw header sections
// from their own palette and ignore the model's colour.
class ColouredHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        const QVariant back =
            model() ? model()->headerData(section, orientation(), Qt::BackgroundRole) : QVariant();
        // Without a colour of its own the section is left to the style. A coloured one is drawn
        // entirely here, so it has only the fill, its right and bottom edge and the centred text.
        if (!back.isValid()) {
            QHeaderView::paintSection(p, rect, section);
            return;
        }
        p->save();
        p->fillRect(rect, back.value<QColor>());
        p->setPen(palette().color(QPalette::Mid));
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->setPen(palette().color(QPalette::ButtonText));
        p->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                    model()->headerData(section, orientation(), Qt::DisplayRole).toString());
        p->restore();
    }
};

// Opens and reads the cell editors but never writes to the model: a typed text can still be
// refused by the screen, and that is decided in the grid's closeEditor.
class DravikGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(DravikGrid* g) : QStyledItemDelegate(g), m_grid(g) {}

    // The list is asked for anew at each opening, so it may differ from cell to cell in one
    // column; an empty list means a plain text box. The editor is noted in m_editor, by which
    // commitData and closeEditor tell the live editor from one already closed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& idx) const override {
        const QStringList items = m_grid->listFor(idx.row(), idx.column());
        QWidget* editor = nullptr;
        if (!items.isEmpty()) {
            auto* cb = new QComboBox(parent);
            cb->addItems(items);
            editor = cb;
        } else {
            auto* le = new QLineEdit(parent);
            le->setFrame(false);
            if (const int n = m_grid->ColMaxLength(idx.column()); n > 0)
                le->setMaxLength(n);
            editor = le;
        }
        m_grid->m_editor = editor;
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& idx) const override {
        const QString text = idx.data(Qt::EditRole).toString();
        // findText gives -1 for a text that is not in the list, and the box then opens with
        // nothing picked.
        if (auto* cb = qobject_cast<QComboBox*>(editor))
            cb->setCurrentIndex(cb->findText(text));
        else if (auto* le = qobject_cast<QLineEdit*>(editor))
            le->setText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& idx) const override {
        QString text;
        if (auto* cb = qobject_cast<QComboBox*>(editor))
            text = cb->currentText();
        else if (auto* le = qobject_cast<QLineEdit*>(editor))
            text = le->text();
        // Kept until the editor has closed; see closeEditor.
        m_grid->m_pending = {editor, idx.row(), idx.column(), text};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        QStyleOptionViewItem o(opt);
        // A row painted as selected keeps its own paint under the pick highlight.
        if (m_grid->CellBackColor(idx.row(), idx.column()).rgb() == m_grid->m_selectedColor.rgb())
            o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, idx);
    }

private:
    DravikGrid* m_grid;
};

DravikGrid::DravikGrid(QWidget* parent) : QTableView(parent), m_model(new Model(this)) {
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // Replaced before the settings below, which would otherwise go to the header being thrown
    // away.
    setHorizontalHeader(new ColouredHeader(Qt::Horizontal, this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(pixels(kDefaultRowHeight));
    // Lets a row or column be shown as small as one pixel; the style's own minimum would otherwise
    // stretch small heights.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The sections are not clickable, so the header reports no clicks of its own; eventFilter
    // picks the mouse release off its viewport instead.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DravikGrid::onSectionResized);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionColors(QColor(198, 224, 255), QColor(IGrid::SelectionColor));
    setRows(2);
    setCols(2);
    connect(qApp, &QApplication::focusChanged, this, &DravikGrid::onFocusChanged);
}

DravikGrid::~DravikGrid() {
    // The base destructors move the focus and would call back into a half-destroyed grid.
    disconnect(qApp, &QApplication::focusChanged, this, &DravikGrid::onFocusChanged);
    delete m_frozen; // before the selection model it shares
    m_frozen = nullptr;
}

int DravikGrid::Rows() const { return m_model->rowCount(); }
int DravikGrid::Cols() const { return m_model->cols; }

// Adds or cuts rows at the end. Cells and heights change together between the begin and end calls,
// because the views may ask for the new rows as soon as the end call is made, and both must then
// have the same length.
void DravikGrid::setRows(int n) {
    queueFit();
    n = std::max(0, n);
    const int rows = Rows();
    if (n > rows) {
        m_model->beginInsertRows(QModelIndex(), rows, n - 1);
        m_model->cells.resize(size_t(n), std::vector<Model::Cell>(size_t(m_model->cols)));
        m_rowHeight.resize(size_t(n), kDefaultRowHeight);
        m_model->endInsertRows();
        // Of the new rows only those within the fixed count need work, since they must be hidden
        // from the body; the others already have the header's default height.
        for (int r = rows; r < n && r < m_fixedRows; ++r)
            presentRow(r);
    } else if (n < rows) {
        m_model->beginRemoveRows(QModelIndex(), n, rows - 1);
        m_model->cells.resize(size_t(n));
        m_rowHeight.resize(size_t(n));
        m_model->endRemoveRows();
    }
    // An emptied grid keeps 0 as its current row, so m_row alone does not prove that the row
    // exists.
    if (n == 0)
        m_row = m_rowSel = 0;
    else if (m_row >= n)
        m_row = m_rowSel = n - 1;
}

// Adds or cuts columns at the right. Every per-column array is resized here in both branches, as
// is each row of cells; an array added later must be treated the same way, for the accessors index
// them all by a column checked only against Cols().
void DravikGrid::setCols(int n) {
    n = std::max(0, n);
    const int cols = Cols();
    // setColumnWidth below makes the header signal a resize. Without this guard onSectionResized
    // would take it for a drag by the operator and exempt the column from fitting.
    QScopedValueRollback<bool> own(m_ownResize, true);
    queueFit();
    if (n > cols) {
        m_model->beginInsertColumns(QModelIndex(), cols, n - 1);
        for (auto& row : m_model->cells)
            row.resize(size_t(n));
        m_model->cols = n;
        m_colWidth.resize(size_t(n), kDefaultColWidth);
        m_colAlign.resize(size_t(n), 0);
        m_colMaxLength.resize(size_t(n), 0);
        m_colNumber.resize(size_t(n), 0);
        m_colKept.resize(size_t(n), 0);
        m_model->endInsertColumns();
        for (int c = cols; c < n; ++c)
            setColumnWidth(c, pixels(kDefaultColWidth));
    } else if (n < cols) {
        m_model->beginRemoveColumns(QModelIndex(), n, cols - 1);
        for (auto& row : m_model->cells)
            row.resize(size_t(n));
        m_model->cols = n;
        m_colWidth.resize(size_t(n));
        m_colAlign.resize(size_t(n));
        m_colMaxLength.resize(size_t(n));
        m_colNumber.resize(size_t(n));
        m_colKept.resize(size_t(n));
        m_model->endRemoveColumns();
    }
    if (n == 0)
        m_col = m_colSel = 0;
    else if (m_col >= n)
        m_col = m_colSel = n - 1;
}

// The count may be larger than the number of rows; the loops that use it check both. Rows that
// enter or leave the fixed part must move between the heading and the body, hence the full
// refresh.
void DravikGrid::setFixedRows(int n) {
    queueFit();
    m_fixedRows = std::max(0, n);
    refreshRowPresentation();
    m_model->everythingChanged();
}

void DravikGrid::setFixedCols(int n) {
    m_fixedCols = std::max(0, n);
    m_model->everythingChanged();
    queueFrozen();
}

// Hides a row in the body when it is fixed, since the heading already shows its text, or when its
// height is zero or less. The row must exist, as it is not checked here.
void DravikGrid::presentRow(int r) {
    const bool hidden = r < m_fixedRows || m_rowHeight[size_t(r)] <= 0;
    if (isRowHidden(r) != hidden)
        setRowHidden(r, hidden);
    if (!hidden && m_rowHeight[size_t(r)] != kDefaultRowHeight)
        verticalHeader()->resizeSection(r, std::max(1, pixels(m_rowHeight[size_t(r)])));
}

void DravikGrid::refreshRowPresentation() {
    for (int r = 0; r < Rows(); ++r)
        presentRow(r);
    // The heading is shown only when at least one fixed row has a height; with none, or with all
    // of them at 0, it disappears.
    bool headerShown = false;
    for (int r = 0; r < m_fixedRows && r < Rows(); ++r)
        headerShown = headerShown || m_rowHeight[size_t(r)] > 0;
    horizontalHeader()->setVisible(headerShown);
}

// Moves Qt's current cell to follow the grid's. A fixed row is ignored because it is hidden in the
// body. m_syncing keeps currentChanged from answering with RowColChange, so a position set by code
// is not announced as a move of the operator.
void DravikGrid::moveCurrent(int r, int c) {
    if (!selectionModel() || r < m_fixedRows || r >= Rows() || c < 0 || c >= Cols())
        return;
    QScopedValueRollback<bool> g(m_syncing, true);
    selectionModel()->setCurrentIndex(m_model->index(r, c), QItemSelectionModel::ClearAndSelect);
}

// The smallest block around all picked ranges, with columns as x and rows as y, both ends
// included. With nothing picked it is built from the grid's own corners in either direction: from
// row 5, column 1 to row 2, column 3 gives rows 2 to 5 and columns 1 to 3.
QRect DravikGrid::PickedBlock() const {
    QRect block;
    if (selectionModel())
        for (const QItemSelectionRange& range : selectionModel()->selection())
            block |= QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
    if (block.isEmpty())
        block = QRect(QPoint(std::min(m_col, m_colSel), std::min(m_row, m_rowSel)),
                      QPoint(std::max(m_col, m_colSel), std::max(m_row, m_rowSel)));
    return block;
}

// The number is stored even when moveCurrent ignores it. setRow(0) on a grid with a fixed row
// makes row 0 current for the screen, while the highlighted cell stays where it was.
void DravikGrid::setRow(int r) {
    m_row = m_rowSel = r;
    moveCurrent(m_row, m_col);
}

void DravikGrid::setCol(int c) {
    m_col = m_colSel = c;
    moveCurrent(m_row, m_col);
}

static bool inRange(int r, int c, int rows, int cols) { return r >= 0 && c >= 0 && r < rows && c < cols; }

QString DravikGrid::TextMatrix(int r, int c) const {
    return inRange(r, c, Rows(), Cols()) ? m_model->cells[size_t(r)][size_t(c)].text : QString();
}

// A place outside the grid is ignored, just as reading one gives an empty text. Each write queues
// a fit, but many writes in one turn of the event loop share a single one.
void DravikGrid::setTextMatrix(int r, int c, const QString& text) {
    if (!inRange(r, c, Rows(), Cols()))
        return;
    m_model->cells[size_t(r)][size_t(c)].text = text;
    m_model->cellChanged(r, c);
    queueFit();
}

QColor DravikGrid::CellBackColor(int r, int c) const {
    if (!inRange(r, c, Rows(), Cols()))
        return QColor(NormalColor);
    const QColor& b = m_model->cells[size_t(r)][size_t(c)].back;
    return b.isValid() ? b : QColor(NormalColor);
}

void DravikGrid::setCellBackColor(int r, int c, const QColor& color) {
    if (!inRange(r, c, Rows(), Cols()))
        return;
    m_model->cells[size_t(r)][size_t(c)].back = color;
    m_model->cellChanged(r, c);
}

QColor DravikGrid::CellForeColor(int r, int c) const {
    if (!inRange(r, c, Rows(), Cols()))
        return QColor(Qt::black);
    const auto& cell = m_model->cells[size_t(r)][size_t(c)];
    if (cell.fore.isValid())
        return cell.fore;
    return cell.back.isValid() && cell.back.rgb() == m_selectedColor.rgb() ? QColor(Qt::white) : QColor(Qt::black);
}

void DravikGrid::setCellForeColor(int r, int c, const QColor& color) {
    if (!inRange(r, c, Rows(), Cols()))
        return;
    m_model->cells[size_t(r)][size_t(c)].fore = color;
    m_model->cellChanged(r, c);
}

int DravikGrid::ColWidth(int c) const { return c >= 0 && c < Cols() ? m_colWidth[size_t(c)] : 0; }

// Sets the least width of a column, in twips; zero or less hides it. The column first takes
// exactly this width, and the queued fit then widens it if its texts need more. That is why the
// short cut accepts a shown width above the asked one, and why it is not taken for a kept column,
// whose mark must still be cleared.
void DravikGrid::setColWidth(int c, int width) {
    if (c < 0 || c >= Cols())
        return;
    // The same width again changes nothing shown: no new fit (a fit measures every row's text,
    // which for a list of thousands of persons is tens of milliseconds).
    if (m_colWidth[size_t(c)] == width && !m_colKept[size_t(c)] && isColumnHidden(c) == (width <= 0) &&
        (width <= 0 || columnWidth(c) >= std::max(1, pixels(width))))
        return;
    m_colWidth[size_t(c)] = width;
    m_colKept[size_t(c)] = 0;
    QScopedValueRollback<bool> own(m_ownResize, true);
    setColumnHidden(c, width <= 0);
    if (width > 0)
        setColumnWidth(c, std::max(1, pixels(width)));
    queueFit();
    queueFrozen();
}

// The mark is set after setColWidth because that call clears it. The fit queued there runs only
// later in the event loop, finds the mark and leaves the column alone.
void DravikGrid::setKeptColWidth(int c, int width) {
    setColWidth(c, width);
    if (c >= 0 && c < Cols())
        m_colKept[size_t(c)] = 1;
}

bool DravikGrid::isColWidthKept(int c) const {
    return c >= 0 && c < Cols() && m_colKept[size_t(c)] != 0;
}

int DravikGrid::ColMaxLength(int c) const {
    return c >= 0 && c < Cols() ? m_colMaxLength[size_t(c)] : 0;
}

void DravikGrid::setColMaxLength(int c, int length) {
    if (c >= 0 && c < Cols())
        m_colMaxLength[size_t(c)] = std::max(0, length);
}

bool DravikGrid::isColNumber(int c) const {
    return c >= 0 && c < Cols() && m_colNumber[size_t(c)] != 0;
}

void DravikGrid::setColNumber(int c, bool number) {
    if (c >= 0 && c < Cols())
        m_colNumber[size_t(c)] = number ? 1 : 0;
}

// Climbs from the widget to the nearest grid around it, and that grid decides. The grid itself
// answers for its current cell, which must also be editable; an inner widget counts only if it is
// the open editor. Outside a grid the answer is no.
bool DravikGrid::isNumberCellInput(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const auto* g = qobject_cast<const DravikGrid*>(p);
        if (!g)
            continue;
        // The grid itself: the key that opens the editor of its current cell.
        if (p == w)
            return g->isColNumber(g->m_col) && g->isCellEditable(g->m_row, g->m_col);
        return g->m_editor == w && g->isColNumber(g->currentIndex().column());
    }
    return false;
}

void DravikGrid::queueFit() {
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    // Once per turn of the event loop, however many cells a screen fills.
    QMetaObject::invokeMethod(
        this, [this] { FitColumns(); }, Qt::QueuedConnection);
}

// Gives the pixels a column needs for its heading and the widest text of its visible body rows.
// With a focus margin of 2 the extra is 2 * (2 + 1) + 1 = 7, so a text 53.2 pixels wide is rounded
// up to 54 and asks for 61. For a text of several lines the widest line counts. The width cache is
// shared by all columns of one fit.
int DravikGrid::fittedWidth(int c, const QFontMetricsF& fm, QHash<QString, int>& widthOf) const {
    // What the item delegate leaves for the text: the focus-frame margin and one pixel on each
    // side, and the grid line.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
    int widest = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sectionSizeHint(c);
    auto measure = [&fm](const QString& text) {
        // The painted text is laid out in fractions of a pixel and elided by a fraction too many.
        int w = 0;
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
            w = std::max(w, static_cast<int>(std::ceil(fm.horizontalAdvance(line.toString()))));
        return w;
    };
    // A column whose first texts are nearly all new (a register's codes and names) costs more
    // in look-ups than it saves: the rest of it is measured straight on.
    int added = 0, found = 0;
    for (int r = m_fixedRows; r < Rows(); ++r) {
        if (m_rowHeight[size_t(r)] <= 0)
            continue;
        const QString& text = m_model->cells[size_t(r)][size_t(c)].text;
        if (text.isEmpty())
            continue;
        // After 64 new texts the cache is kept only if it has paid off: 64 new and 10 repeated
        // switch to direct measuring, 64 new and 200 repeated go on. After the switch neither
        // count changes any more, so the rest of the column is measured directly.
        if (added >= 64 && found < added) {
            widest = std::max(widest, measure(text) + margin);
            continue;
        }
        auto it = widthOf.constFind(text);
        if (it == widthOf.constEnd()) {
            it = widthOf.insert(text, measure(text));
            ++added;
        } else {
            ++found;
        }
        widest = std::max(widest, *it + margin);
    }
    return widest;
}

void DravikGrid::FitColumns() {
    // Cleared first, so that a change made while fitting queues another fit instead of being lost.
    m_fitQueued = false;
    // A list's cells repeat a few texts (shift names, department names, dates): each is measured
    // once per fit.
    const QFontMetricsF fm(font());
    QHash<QString, int> widthOf;
    for (int c = 0; c < Cols(); ++c) {
        const int base = m_colWidth[size_t(c)];
        if (base <= 0 || m_colKept[size_t(c)])
            continue;
        const int least = std::max(1, pixels(base));
        // The column's own width is the floor and MaxFittedWidth caps only the growth for text.
        // With a floor of 60 pixels a text needing 90 gives 90, one needing 40 gives 60, and a
        // floor above the cap is kept. m_colWidth stays as it was, so a later fit can shrink the
        // column again.
        showColumnWidth(c, std::max(least, std::min(fittedWidth(c, fm, widthOf), MaxFittedWidth)));
    }
}

void DravikGrid::showColumnWidth(int c, int px) {
    if (columnWidth(c) == px)
        return;
    QScopedValueRollback<bool> own(m_ownResize, true);
    setColumnWidth(c, px);
}

void DravikGrid::onSectionResized(int c, int oldSize, int newSize) {
    Q_UNUSED(oldSize);
    // Only the operator's drag of a column edge reaches here unguarded; that width stays.
    if (m_ownResize || newSize <= 0 || c < 0 || c >= Cols())
        return;
    // Back to twips at 15 for a pixel: a column dragged to 80 pixels is kept as 1200. The mark
    // then makes FitColumns pass the column by until setColWidth clears it.
    m_colWidth[size_t(c)] = newSize * 15;
    m_colKept[size_t(c)] = 1;
}

int DravikGrid::ColAlignment(int c) const { return c >= 0 && c < Cols() ? m_colAlign[size_t(c)] : 0; }

void DravikGrid::setColAlignment(int c, int a) {
    if (c < 0 || c >= Cols())
        return;
    m_colAlign[size_t(c)] = a;
    if (Rows() > 0)
        emit m_model->dataChanged(m_model->index(0, c), m_model->index(Rows() - 1, c));
}

int DravikGrid::RowHeight(int r) const { return r >= 0 && r < Rows() ? m_rowHeight[size_t(r)] : 0; }

void DravikGrid::setRowHeight(int r, int h) {
    if (r < 0 || r >= Rows())
        return;
    queueFit();
    m_rowHeight[size_t(r)] = h;
    presentRow(r);
    // Giving a fixed row a height, or taking it away, can show or hide the whole heading, which
    // presentRow does not look at.
    if (r < m_fixedRows)
        refreshRowPresentation();
}

// Empties texts and colours, those of the fixed rows included. The number of rows and columns,
// their sizes, alignments and lists stay.
void DravikGrid::Clear() {
    for (auto& row : m_model->cells)
        for (auto& cell : row)
            cell = Model::Cell();
    m_model->everythingChanged();
    queueFit();
}

// Inserts one row from a text split at tabs; a negative index or one past the end appends. In a
// grid of three columns "A" tab "B" fills two cells and leaves the third empty, and parts beyond
// the last column are dropped.
void DravikGrid::AddItem(const QString& tabText, int index) {
    const int rows = Rows();
    const int r = index < 0 || index > rows ? rows : index;
    const QStringList parts = tabText.split('\t');
    std::vector<Model::Cell> row(static_cast<size_t>(Cols()));
    for (int c = 0; c < Cols() && c < parts.size(); ++c)
        row[size_t(c)].text = parts.at(c);
    m_model->shapeChanged();
    m_model->beginInsertRows(QModelIndex(), r, r);
    m_model->cells.insert(m_model->cells.begin() + r, std::move(row));
    m_rowHeight.insert(m_rowHeight.begin() + r, kDefaultRowHeight);
    m_model->endInsertRows();
    // A row inserted among the fixed ones pushes the last of them into the body. With one fixed
    // row, inserting at 0 turns the old row 0 into row 1, which must now be shown, so all rows are
    // gone through again.
    if (r < m_fixedRows)
        refreshRowPresentation();
    else
        presentRow(r);
    queueFit();
}

void DravikGrid::RemoveItem(int row) {
    if (row < 0 || row >= Rows())
        return;
    queueFit();
    m_model->shapeChanged();
    m_model->beginRemoveRows(QModelIndex(), row, row);
    m_model->cells.erase(m_model->cells.begin() + row);
    m_rowHeight.erase(m_rowHeight.begin() + row);
    m_model->endRemoveRows();
    // The row below the removed one has moved up into the fixed part and has to leave the body for
    // the heading.
    if (row < m_fixedRows)
        refreshRowPresentation();
    if (m_row >= Rows())
        m_row = m_rowSel = std::max(0, Rows() - 1);
}

void DravikGrid::setEditable(bool on) {
    m_editable = on;
    m_model->everythingChanged();
}

// A cell is locked by its colour: painting it with the lock colour closes it, and painting it
// otherwise opens it again. Only red, green and blue are compared, not the transparency. The item
// flags, EditCell and the reopening of a refused edit all ask here.
bool DravikGrid::isCellEditable(int r, int c) const {
    return m_editable && inRange(r, c, Rows(), Cols()) && r >= m_fixedRows && c >= m_fixedCols &&
           CellBackColor(r, c).rgb() != m_lockColor.rgb();
}

void DravikGrid::setLockBackColor(const QColor& color) {
    m_lockColor = color;
    m_model->everythingChanged();
}

// The first colour marks Qt's picked cells, the second marks rows painted as selected. Those rows
// are recognised only by comparing with m_selectedColor, so rows painted before a change of that
// colour no longer count as selected.
void DravikGrid::setSelectionColors(const QColor& highlight, const QColor& selected) {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(p);
    m_selectedColor = selected;
    m_model->everythingChanged();
}

// Writes explicit colours into every cell of the row. Taking the selection away sets the normal
// colours and does not bring back those the cells had before.
void DravikGrid::SelectRow(int r, bool selected) {
    for (int c = 0; c < Cols(); ++c) {
        setCellBackColor(r, c, selected ? m_selectedColor : QColor(NormalColor));
        setCellForeColor(r, c, selected ? QColor(Qt::white) : QColor(Qt::black));
    }
}

// Whether a row counts as selected is read from one cell only, the one in the current column,
// clamped to the columns there are. A row painted in other columns alone is therefore not found.
bool DravikGrid::isRowPainted(int r) const {
    return Cols() > 0 && CellBackColor(r, std::clamp(m_col, 0, Cols() - 1)).rgb() == m_selectedColor.rgb();
}

std::vector<int> DravikGrid::SelectedRows() const {
    std::vector<int> rows;
    for (int r = m_fixedRows; r < Rows(); ++r)
        if (isRowPainted(r))
            rows.push_back(r);
    return rows;
}

void DravikGrid::setColComboList(int c, const QStringList& items) {
    if (items.isEmpty())
        m_lists.remove(c);
    else
        m_lists.insert(c, items);
}

// Starts from the list of the column and lets the screen change it for this one cell; the list the
// column keeps is not touched.
QStringList DravikGrid::listFor(int r, int c) {
    QStringList items = m_lists.value(c);
    emit RequestList(r, c, items);
    return items;
}

bool DravikGrid::isEditing() const { return state() == QAbstractItemView::EditingState; }

// Ends an edit from code by the same two steps as a key would: the commit only fills m_pending,
// and the close validates and stores it. The editor is copied first because closeEditor clears
// m_editor.
void DravikGrid::EndEdit() {
    if (!isEditing() || !m_editor)
        return;
    QWidget* editor = m_editor;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DravikGrid::commitData(QWidget* editor) {
    // The delegate may commit an editor the grid has already closed (a queued Enter).
    if (!editor || editor != m_editor)
        return;
    QTableView::commitData(editor);
}

void DravikGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (!editor || editor != m_editor)
        return;
    // The editor and the pending text are taken out before the base class closes the widget, so a
    // second close or commit set off by the lost focus finds nothing and returns.
    m_editor = nullptr;
    PendingEdit pending = std::exchange(m_pending, PendingEdit{});
    // The base class gets no hint, as it would otherwise step to the next cell before the text has
    // been validated; the step is made below.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    bool stored = true;
    // When the edit was given up, as with Escape, nothing was committed, so no pending text
    // belongs to this editor and the cell keeps its own.
    if (pending.editor == editor) {
        m_refused = false;
        stored = EditCell(pending.row, pending.col, pending.text);
        if (m_refused) {
            // Once the move that ended the edit is over (a screen's Enter moves the current cell
            // on, a click picks another), so that move cannot end the correction at once.
            QTimer::singleShot(0, this, [this, pending] { reopenRefused(pending.row, pending.col, pending.text); });
            return;
        }
    }
    // Tab goes on to the next cell only when the edit was taken.
    if (!stored || (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem))
        return;
    const QModelIndex next =
        moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!next.isValid() || !selectionModel())
        return;
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    if (next.flags() & Qt::ItemIsEditable)
        edit(next, EditKeyPressed, nullptr); // asked like a key: the next cell may refuse
}

bool DravikGrid::EditCell(int r, int c, const QString& text) {
    // A box shown by the validation takes the focus from the editor, which commits again.
    if (m_inCommit || !isCellEditable(r, c))
        return false;
    QScopedValueRollback<bool> guard(m_inCommit, true);
    // A copy, because the screen may rewrite the text during validation: what is stored is the
    // text as ValidateEdit leaves it. The cut to the column's length comes before that, so the
    // screen judges the shortened text.
    QString stored = text;
    // The cell takes no more than its editor would.
    if (const int n = ColMaxLength(c); n > 0 && stored.size() > n)
        stored.truncate(n);
    bool cancel = false;
    emit ValidateEdit(r, c, stored, cancel);
    if (cancel) {
        // Tells a refusal by the screen from the other reasons for false, such as a cell locked
        // meanwhile. Only a refusal brings the editor back.
        m_refused = true;
        return false;
    }
    setTextMatrix(r, c, stored);
    emit AfterEdit(r, c);
    return true;
}

bool DravikGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Asked only when an editor would open: not for a locked cell, nor for the reopening of a
    // refused edit (a programmatic trigger), which the screen has allowed already.
    if (trigger != AllEditTriggers && trigger != NoEditTriggers && !isEditing() && index.isValid() &&
        (index.flags() & Qt::ItemIsEditable) && (editTriggers() & trigger)) {
        bool cancel = false;
        emit BeforeEdit(index.row(), index.column(), cancel);
        if (cancel)
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

void DravikGrid::reopenRefused(int r, int c, const QString& text) {
    // A refused edit is never erased: the typed text comes back in the cell's editor, picked,
    // for the clerk to correct (Escape gives the cell's own text back).
    const QModelIndex idx = m_model->index(r, c);
    // This runs from a timer, so the row may be gone, the grid hidden, another edit open or the
    // cell locked by now; in each case the refused text is dropped.
    if (!idx.isValid() || !isVisible() || isEditing() || !isCellEditable(r, c))
        return;
    m_row = m_rowSel = r;
    m_col = m_colSel = c;
    moveCurrent(r, c);
    edit(idx);
    if (auto* le = qobject_cast<QLineEdit*>(m_editor.data())) {
        le->setText(text);
        le->selectAll();
    } else if (auto* cb = qobject_cast<QComboBox*>(m_editor.data())) {
        cb->setCurrentIndex(cb->findText(text));
    }
}

void DravikGrid::setRedraw(bool on) {
    // The views hear of the cells changed meanwhile before they paint again.
    m_model->hold(!on);
    setUpdatesEnabled(on);
}

// The lowest bit allows the horizontal bar and the next one the vertical: 0 gives none, 1
// horizontal, 2 vertical, 3 both. An allowed bar still appears only when needed.
void DravikGrid::setScrollBars(int bars) {
    setHorizontalScrollBarPolicy(bars & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(bars & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void DravikGrid::ClickCell(int r, int c) {
    m_row = m_rowSel = r;
    m_col = m_colSel = c;
    moveCurrent(r, c);
    emit Click();
}

// Offers a key to the screen first as a code and then as a character. A handler swallows it by
// setting the value to 0; another value changes nothing further, as the base class receives the
// original event. A key without a host code skips the first step, and one held with Ctrl or Alt
// skips the second.
void DravikGrid::keyPressEvent(QKeyEvent* e) {
    int code = hostKeyCode(e->key());
    if (code != 0) {
        emit KeyDown(code, hostShift(e->modifiers()));
        if (code == 0) {
            e->accept();
            return;
        }
    }
    const QString t = e->text();
    const bool chord = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!chord && !t.isEmpty() && (t.at(0).isPrint() || t.at(0) == QLatin1Char('\r') || t.at(0) == QLatin1Char('\b'))) {
        int ascii = t.at(0).unicode();
        emit KeyPress(ascii);
        if (ascii == 0) {
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void DravikGrid::mousePressEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    m_pressRow = idx.isValid() ? idx.row() : -1;
    m_pressCol = idx.isValid() ? idx.column() : -1;
    if (idx.isValid()) {
        // The pressed cell becomes the fixed corner of a possible drag. It is set before the base
        // class moves its current index, and m_dragging keeps currentChanged from overwriting it
        // while the mouse moves.
        m_row = m_rowSel = idx.row();
        m_col = m_colSel = idx.column();
        m_dragging = true;
    }
    QTableView::mousePressEvent(e);
}

void DravikGrid::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid()) {
            m_rowSel = idx.row();
            m_colSel = idx.column();
        }
    }
    QTableView::mouseMoveEvent(e);
}

void DravikGrid::mouseReleaseEvent(QMouseEvent* e) {
    QTableView::mouseReleaseEvent(e);
    if (!m_dragging)
        return;
    m_dragging = false;
    {
        // Qt's current cell followed the mouse to the far corner and is brought back to the
        // pressed one. NoUpdate leaves the picked block as it is, and m_syncing keeps the move
        // quiet.
        QScopedValueRollback<bool> g(m_syncing, true);
        if (selectionModel())
            selectionModel()->setCurrentIndex(m_model->index(m_row, m_col), QItemSelectionModel::NoUpdate);
    }
    emit Click();
    // Dragging from row 5 up to row 2 reports rows 2 to 5. The rows are read after Click has been
    // sent, so a handler that calls setRow there makes both equal and no block is reported.
    if (m_rowSel != m_row)
        emit BlockSelected(std::min(m_row, m_rowSel), std::max(m_row, m_rowSel));
}

void DravikGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    emit DblClick();
}

void DravikGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only moves not already handled get through, such as arrow keys or the step to the next cell
    // after an edit. The grid's own moves and those during a drag have set the row and column
    // themselves.
    if (m_syncing || m_dragging || !current.isValid())
        return;
    m_row = m_rowSel = current.row();
    m_col = m_colSel = current.column();
    emit RowColChange();
}

void DravikGrid::setFrozenFixedCols(bool on) {
    if (on == (m_frozen != nullptr))
        return;
    if (!on) {
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    // A second view over the same model, laid over the left edge, showing only the fixed columns.
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(objectName() + QStringLiteral("_frozen"));
    m_frozen->setModel(m_model);
    // Sharing the selection model makes both views show the same pick and current cell. It must
    // follow setModel, because a view accepts only a selection model built on its own model.
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setItemDelegate(itemDelegate());
    m_frozen->setHorizontalHeader(new ColouredHeader(Qt::Horizontal, m_frozen));
    m_frozen->horizontalHeader()->setSectionsClickable(false);
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setMinimumSectionSize(1);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setSelectionMode(selectionMode());
    m_frozen->viewport()->setProperty("korvaFrozenViewport", true);
    m_frozen->viewport()->installEventFilter(this);
    // The two bars drive each other. This does not run in circles, since a bar signals only when
    // its value really changes.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { queueFrozen(); });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { queueFrozen(); });
    m_frozen->show();
    syncFrozen();
}

// Many resizes in one turn of the event loop lead to a single sync, because syncFrozen goes
// through all rows and columns.
void DravikGrid::queueFrozen() {
    if (!m_frozen || m_frozenQueued)
        return;
    m_frozenQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { syncFrozen(); }, Qt::QueuedConnection);
}

// Copies the grid's column widths, row heights, hidden rows and heading onto the frozen view, then
// lays it inside the frame over the left edge. Fixed columns of 80 and 120 pixels give a view 200
// wide, as high as the heading and the body together; with no visible fixed column it is hidden.
void DravikGrid::syncFrozen() {
    m_frozenQueued = false;
    if (!m_frozen)
        return;
    int width = 0;
    for (int c = 0; c < Cols(); ++c) {
        const bool shown = c < m_fixedCols && !isColumnHidden(c);
        m_frozen->setColumnHidden(c, !shown);
        if (shown) {
            m_frozen->setColumnWidth(c, columnWidth(c));
            width += columnWidth(c);
        }
    }
    for (int r = 0; r < Rows(); ++r) {
        m_frozen->setRowHidden(r, isRowHidden(r));
        if (!isRowHidden(r))
            m_frozen->setRowHeight(r, rowHeight(r));
    }
    m_frozen->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    const int header = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
    m_frozen->setGeometry(frameWidth(), frameWidth(), width, header + viewport()->height());
    m_frozen->setVisible(width > 0);
    // Set last, since the values a scroll bar accepts depend on the row heights and the size of
    // the view.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void DravikGrid::updateGeometries() {
    QTableView::updateGeometries();
    // A heading of a new height moves every row: the frozen columns follow at once (a heading
    // changed with redrawing off is laid out only after the queued sync has run).
    if (m_frozen && m_frozen->horizontalHeader()->height() != horizontalHeader()->height())
        syncFrozen();
    else
        queueFrozen();
}

bool DravikGrid::eventFilter(QObject* watched, QEvent* event) {
    // Told by a mark on the viewport: while the grid is torn down the frozen view is already half
    // destroyed when its viewport's last events arrive, and must not be asked for it.
    if (m_frozen && watched->property("korvaFrozenViewport").toBool()) {
        // A click on a frozen cell is a click on the grid's cell.
        if (event->type() == QEvent::MouseButtonPress) {
            // The position is relative to the frozen viewport, so the cell is looked up there and
            // then handed on by row and column, which are the same in both views.
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int r = m_frozen->rowAt(p.y()), c = m_frozen->columnAt(p.x());
            setFocus();
            if (r >= 0 && c >= 0)
                ClickCell(r, c);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseMove)
            return true;
    }
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const int section = horizontalHeader()->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (section >= 0) {
            // A click on the heading is reported as row 0 of that column: on the third column the
            // screen reads row 0, column 2. Qt's current cell is not moved, and the event still
            // goes on to the header, which needs the release to finish a resize.
            m_row = m_rowSel = 0;
            m_col = m_colSel = section;
            emit Click();
        }
    }
    return QTableView::eventFilter(watched, event);
}

// Treats the grid and the widgets inside it as one, so opening an editor is not a loss of focus.
// While the focus is nowhere or in another window m_hasFocus stays set, so coming back sends no
// second GotFocus.
void DravikGrid::onFocusChanged(QWidget* old, QWidget* now) {
    Q_UNUSED(old);
    const bool inside = now && (now == this || isAncestorOf(now));
    if (!m_hasFocus && inside) {
        m_hasFocus = true;
        emit GotFocus();
    } else if (m_hasFocus && !inside && now && now->window() == window()) {
        // Focus taken by a box or another window comes back; only a move within the window counts.
        m_hasFocus = false;
        emit LostFocus();
    }
}

} // namespace korva::platform
