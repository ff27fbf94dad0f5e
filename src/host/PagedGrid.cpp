/*
 * Joins a PagedQuery to a grid: setupColumns lays out the columns and keeps the SQL pieces for the
 * caller's query, show counts and reads, and fill writes the page's rows. Paging and a new page
 * size go through showPage, which relies on the count made earlier. A DbError in show or showPage
 * ends in an empty list and false, while showKept lets exceptions through.
 */
#include "PagedGrid.h"
#include "platform/controls/IGrid.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "tbmPrint.h"
#include <QDebug>

using namespace korva::platform;

namespace korva::host {

PagedGrid::PagedGrid(Connection& conn, IGrid& grid, const QString& pageKey)
    : m_grid(grid), m_pageKey(pageKey), m_pages(conn) {
    m_pages.setPageSize(LoadPageSize(pageKey));
}

bool PagedGrid::setupColumns(const QString& tableCode, const QString& columnKey) {
    QString select, from, order;
    qint16 fixed = 0;
    const std::optional<ColumnItems> items =
        LoadColumnItems(tableCode, select, from, fixed, order, columnKey);
    m_items = items ? *items : ColumnItems();
    m_select = items ? select : QString();
    m_from = items ? from : QString();
    m_order = items ? order : QString();
    m_fixed = items ? fixed : 0;
    // Cutting the grid back to its caption and descriptor rows drops the old data before the new
    // columns are described.
    m_grid.setRows(FirstDataRow);
    WriteColumnDescriptors(m_grid, m_items);
    m_grid.setRows(FirstDataRow + 1); // one empty data row until a page is shown
    return items.has_value();
}

QString PagedGrid::defaultText(const clsItemContent& item, const QVariant& value) {
    if (value.isNull())
        return {};
    if (item.intType == 4) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // With intPoint 2 a value of 2.5 becomes "2.50"; a negative intPoint counts as 0. A value
        // that is no number falls through to its plain text.
        if (ok)
            return QString::number(d, 'f', std::max<int>(0, item.intPoint));
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        break;
    }
    return value.toString();
}

void PagedGrid::fill(const Recordset& rs) {
    if (m_writer) {
        m_shownRows = rs.RecordCount();
        m_writer(rs);
        return;
    }
    m_grid.setRedraw(false);
    m_grid.setRows(FirstDataRow); // drops the rows of the page before, their paint with them
    const int n = rs.RecordCount();
    m_shownRows = n;
    // An empty page still gets one blank row, so the grid's row count can't tell how many records
    // it holds; m_shownRows can.
    m_grid.setRows(FirstDataRow + std::max(1, n));
    // The shorter of the two bounds the loop, so neither a surplus field nor a surplus item is
    // read out of range. Field 0 belongs to item 1 and grid column 1, because items count from 1
    // and column 0 is the hidden one.
    const int cols = std::min(m_items.Count(), rs.FieldCount());
    for (int r = 0; r < n; ++r) {
        const QVariantList& row = rs.rows()[static_cast<size_t>(r)];
        for (int c = 0; c < cols; ++c) {
            const clsItemContent& item = m_items.Item(c + 1);
            const QVariant& v = row[c];
            m_grid.setTextMatrix(FirstDataRow + r, c + 1,
                                 m_format ? m_format(item, v) : defaultText(item, v));
        }
    }
    m_grid.setRedraw(true);
}

bool PagedGrid::show(const PageQuery& query, int page) {
    m_pages.setQuery(query);
    // Set before the read, so a list whose read failed counts as loaded too.
    m_loaded = true;
    try {
        // The count must come first: readPage clamps the page to the page count.
        m_pages.refresh();
        fill(m_pages.readPage(page));
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: result list" << m_pageKey << e.message();
        // Dropping the query resets count and page as well, so the paging controls agree with the
        // emptied grid.
        m_pages.setQuery({});
        fill({});
        return false;
    }
}

void PagedGrid::showKept(int recordCount, PagedQuery::KeptSource source, int page) {
    m_pages.keep(recordCount, std::move(source));
    m_loaded = true;
    fill(m_pages.readPage(page));
}

bool PagedGrid::showPage(int page) {
    try {
        fill(m_pages.readPage(page));
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: page of result list" << m_pageKey << e.message();
        // Unlike show, this keeps the query and its count, so another page command can read again.
        fill({});
        return false;
    }
}

bool PagedGrid::pageCommand(const QString& key) {
    // Stepping past either end is harmless: page 0 or one beyond the last is clamped by readPage.
    // False also comes back when a known key's read failed.
    const int page = m_pages.currentPage();
    if (key == QLatin1String("First"))
        return showPage(1);
    if (key == QLatin1String("Previous"))
        return showPage(page - 1);
    if (key == QLatin1String("Next"))
        return showPage(page + 1);
    if (key == QLatin1String("Last"))
        return showPage(m_pages.pageCount());
    return false;
}

QString PagedGrid::applyPageSize(const QString& text) {
    const QString message = ApplyTypedPageSize(m_pageKey, text, m_pages);
    // Fewer pages may remain at the new size; readPage then moves the current page back to the
    // last one.
    if (message.isEmpty() && m_loaded && m_pages.hasQuery())
        showPage(m_pages.currentPage());
    return message;
}

// Showing a page does not touch the buttons or labels; they keep their old state until this is
// called.
void PagedGrid::updatePageControls(QWidget* form, KeyedToolbar* toolbar) const {
    SetPageButtons(form, toolbar, m_pages.recordCount(), m_pages.currentPage(), m_pages.pageSize());
}

std::vector<MarkedRow> PagedGrid::selectedRows(const QStringList& fields) const {
    std::vector<int> columns;
    for (const QString& f : fields)
        columns.push_back(FindColumnByField(f, m_grid));
    // Only the rows the page holds: the empty row of an empty list is no row.
    const int last = FirstDataRow + m_shownRows;
    std::vector<MarkedRow> out;
    for (MarkedRow& m : CollectMarkedGridRows(m_grid, columns)) {
        if (m.row >= last)
            continue;
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            if (columns[i] == 0)
                m.values[i].clear();
        out.push_back(std::move(m));
    }
    return out;
}

void PagedGrid::print(short action, IPrintControl& prn, int kind, const QString& title) {
    // The callback loads the asked page into this same grid and makes it the current page.
    PrintPagedList(action, m_grid, m_pages, [this](int page) { showPage(page); }, prn, kind, title);
}

} // namespace korva::host
