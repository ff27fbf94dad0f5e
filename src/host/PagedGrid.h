#pragma once
#include "ColumnSets.h"
#include "PagedQuery.h"
#include <functional>

class QWidget;

namespace korva::platform {
class IGrid;
class IPrintControl;
class KeyedToolbar;
} // namespace korva::platform

namespace korva::host {

// A result list of a workbench tab: the operator's column set of a table laid out in a grid,
// filled one page at a time from a PagedQuery.
//
// Use: setupColumns(table code) at load and before each Show (a changed column set shows on
// the next page); show(PageQuery with the grid's selectList()/fromClause()/orderList() and the
// screen's join to its person work table and dates) reads the count and the page; First,
// Previous, Next and Last go to pageCommand(); the page box to applyPageSize(). Code that acts
// on rows asks selectedRows(), never the paint. A tab that is not shown keeps loaded() false
// until it is, then show()s. Print and preview print the page shown, export writes every page.
// A screen formats its own columns through setFormatter.
class PagedGrid {
public:
    // The grid (captions in row 0, descriptors in rows 1 to 10, data from row 11, the hidden
    // column 0) and the key its page size is kept under.
    PagedGrid(korva::platform::Connection& conn, korva::platform::IGrid& grid, const QString& pageKey);

    // Reads the column set and lays the grid out with no data rows. False, with the grid cleared
    // to its caption row, when the table shows no item; LoadColumnItems has then said why.
    bool setupColumns(const QString& tableCode, const QString& columnKey = QString());
    const ColumnItems& items() const { return m_items; }
    const QString& selectList() const { return m_select; }
    const QString& fromClause() const { return m_from; }
    const QString& orderList() const { return m_order; }
    int fixedCount() const { return m_fixed; }

    // The text of a value in its column; the default writes decimals with the item's places,
    // dates as yyyy-MM-dd and date-times as yyyy-MM-dd hh:mm:ss.
    using Formatter = std::function<QString(const clsItemContent& item, const QVariant& value)>;
    void setFormatter(Formatter f) { m_format = std::move(f); }
    // A list with a fixed layout of its own instead of a column set: the writer lays the grid
    // out afresh and writes the rows of the page it is given (none when the read failed).
    // setupColumns and selectedRows are then not used.
    using PageWriter = std::function<void(const korva::platform::Recordset& page)>;
    void setPageWriter(PageWriter writer) { m_writer = std::move(writer); }
    static QString defaultText(const clsItemContent& item, const QVariant& value);

    // Counts the rows and shows the page. False when the database refused (the list is then
    // empty and the message is the caller's to give).
    bool show(const PageQuery& query, int page = 1);
    // Shows a page of a result the screen keeps whole (PagedQuery::keep); paging then never
    // reads the database.
    void showKept(int recordCount, PagedQuery::KeptSource source, int page = 1);
    // Shows another page of the same query: one read, no count.
    bool showPage(int page);
    // "First", "Previous", "Next", "Last"; false for any other key.
    bool pageCommand(const QString& key);
    // The page box: a number is kept under the key and the current page shown again at it; other
    // text gives the message and keeps the stored size.
    QString applyPageSize(const QString& text);
    // The four page buttons and the form's page labels (LabPageTotal, edtCurPage, EdtRecord,
    // lblTotalRecords, found by name).
    void updatePageControls(QWidget* form, korva::platform::KeyedToolbar* toolbar) const;

    const korva::platform::IGrid& grid() const { return m_grid; }
    PagedQuery& pages() { return m_pages; }
    const PagedQuery& pages() const { return m_pages; }
    bool loaded() const { return m_loaded; }
    void invalidate() { m_loaded = false; }

    // The selected data rows with the texts of the columns of those fields (by the descriptor
    // row); a field not in the column set gives an empty text.
    std::vector<MarkedRow> selectedRows(const QStringList& fields) const;
    // Preview (0) or print (1) of the page shown, saying which rows of how many it holds; export (2)
    // of every row of every page.
    void print(short action, korva::platform::IPrintControl& prn, int kind, const QString& title);

private:
    void fill(const korva::platform::Recordset& rs);

    korva::platform::IGrid& m_grid;
    QString m_pageKey;
    PagedQuery m_pages;
    ColumnItems m_items;
    QString m_select, m_from, m_order;
    int m_fixed = 0;
    int m_shownRows = 0;
    Formatter m_format;
    PageWriter m_writer;
    bool m_loaded = false;
};

} // namespace korva::host
