/*
 * Shows a fixed list of rows in a table and hands back the row picked or, in multi mode, the rows
 * ticked. The static calls build the dialog, run it through DialogService and read the result only
 * after it was accepted. Single mode closes through pickRow; multi mode keeps its state in the
 * check marks of the first column and gathers them in acceptTicked. Both take their results from
 * the stored copy of the rows by table row number, so the table must keep the order of that copy:
 * sorting it would return the wrong rows.
 */
#include "RefList.h"
#include "platform/services/MessageBox.h"
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korva::platform {

RefList::RefList(QWidget* parent, const QString& caption, const QStringList& headers,
                 const std::vector<QStringList>& rows, const QList<int>& widths, Mode mode)
    : QDialog(parent), m_table(new QTableWidget(this)), m_rows(rows), m_mode(mode) {
    setObjectName(QStringLiteral("RefList"));
    setWindowTitle(caption);
    m_table->setColumnCount(static_cast<int>(headers.size()));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setRowCount(static_cast<int>(rows.size()));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    // A row shorter than the headers leaves cells without an item, and cells beyond the headers
    // are not shown, though a picked row still comes back whole.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    // Widths arrive at fifteen times the pixel width, so 1500 gives a column of 100 pixels; the
    // division drops any remainder. Columns without a width keep the table's default.
    for (int c = 0; c < widths.size() && c < headers.size(); ++c)
        m_table->setColumnWidth(c, widths[c] / 15);
    // With the first row current, OK pressed at once picks it. In an empty list no row is current,
    // and pickRow gets -1.
    if (!rows.empty())
        m_table->selectRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* l = new QVBoxLayout(this);
    if (m_mode == Mode::Multi) {
        // The tick shows in the first column; the row, not the box alone, turns it.
        for (int r = 0; r < m_table->rowCount(); ++r) {
            QTableWidgetItem* item = m_table->item(r, 0);
            // An empty row has no item in its first column, and without one there would be nothing
            // to hold the tick.
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(r, 0, item);
            }
            // New items are user-checkable by default. A click on the box would then be turned
            // once by the table and again by the cellClicked handler, leaving the tick as it was.
            // The mark is still drawn without the flag.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_filter = new QLineEdit(this);
        m_filter->setObjectName(QStringLiteral("txtFilter"));
        m_filter->setPlaceholderText(QStringLiteral("查找"));
        m_selectAll = new QPushButton(QStringLiteral("全选"), this);
        m_selectAll->setObjectName(QStringLiteral("cmdSelAll"));
        m_clearAll = new QPushButton(QStringLiteral("全消"), this);
        m_clearAll->setObjectName(QStringLiteral("cmdClearAll"));
        auto* top = new QHBoxLayout;
        top->addWidget(m_filter, 1);
        top->addWidget(m_selectAll);
        top->addWidget(m_clearAll);
        l->addLayout(top);
        connect(m_filter, &QLineEdit::textChanged, this, &RefList::setFilter);
        connect(m_selectAll, &QPushButton::clicked, this, [this] { selectAllShown(true); });
        connect(m_clearAll, &QPushButton::clicked, this, [this] { selectAllShown(false); });
        connect(m_table, &QTableWidget::cellClicked, this,
                [this](int r, int) { setTicked(r, !isTicked(r)); });
        connect(buttons, &QDialogButtonBox::accepted, this, &RefList::acceptTicked);
        // Key presses go to the focused table before the dialog, so Space has to be caught by a
        // filter on the table.
        m_table->installEventFilter(this);
    } else {
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { pickRow(m_table->currentRow()); });
        connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { pickRow(r); });
    }
    l->addWidget(m_table);
    l->addWidget(buttons);
    resize(480, 360);
}

// A row out of range closes the dialog as a cancel, so OK on an empty list makes pick return an
// empty list.
void RefList::pickRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        reject();
        return;
    }
    m_picked = m_rows[row];
    accept();
}

bool RefList::isTicked(int row) const {
    const QTableWidgetItem* item = m_table->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void RefList::setTicked(int row, bool ticked) {
    if (QTableWidgetItem* item = m_table->item(row, 0); item && m_mode == Mode::Multi)
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Only adds ticks and never clears one. The code in the row is trimmed before an exact,
// case-sensitive comparison, so a row code "01 " matches "01", but a passed code "01 " matches
// nothing.
void RefList::tickCodes(const QStringList& codes) {
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        if (!m_rows[r].isEmpty() && codes.contains(m_rows[r].first().trimmed()))
            setTicked(r, true);
}

void RefList::selectAllShown(bool ticked) {
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (!m_table->isRowHidden(r))
            setTicked(r, ticked);
}

// Hides rows rather than removing them, so row numbers still fit the stored rows and ticks survive
// a change of filter. Blank text shows every row; otherwise one cell containing the text, in
// either case, is enough.
void RefList::setFilter(const QString& text) {
    const QString t = text.trimmed();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        bool shown = t.isEmpty();
        for (const QString& cell : m_rows[r])
            shown = shown || cell.contains(t, Qt::CaseInsensitive);
        m_table->setRowHidden(r, !shown);
    }
}

bool RefList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        const int r = m_table->currentRow();
        if (r >= 0)
            setTicked(r, !isTicked(r));
        // Space ends here even when no row is current, so the table doesn't also act on it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Goes through the stored rows, not just the visible ones, so a row ticked and then filtered out
// is still returned. The list is emptied first so that it holds only this acceptance.
void RefList::acceptTicked() {
    m_pickedRows.clear();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        if (isTicked(r))
            m_pickedRows.push_back(m_rows[r]);
    accept();
}

// An empty result can mean a cancel or an OK with nothing ticked; the caller can't tell the two
// apart.
std::vector<QStringList> RefList::pickMany(QWidget* parent, const QString& caption,
                                           const QStringList& headers, const std::vector<QStringList>& rows,
                                           const QStringList& ticked, const QList<int>& widths) {
    RefList list(parent, caption, headers, rows, widths, Mode::Multi);
    list.tickCodes(ticked);
    if (DialogService::exec(list) != QDialog::Accepted)
        return {};
    return list.pickedRows();
}

QStringList RefList::pick(QWidget* parent, const QString& caption, const QStringList& headers,
                          const std::vector<QStringList>& rows, const QList<int>& widths) {
    RefList list(parent, caption, headers, rows, widths);
    if (DialogService::exec(list) != QDialog::Accepted)
        return {};
    return list.picked();
}

} // namespace korva::platform
