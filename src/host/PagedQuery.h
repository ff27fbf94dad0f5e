#pragma once
#include "Paging.h"
#include <QString>
#include <QVariantList>
#include <functional>

namespace korva::platform {
class Connection;
class Recordset;
} // namespace korva::platform

namespace korva::host {

// What a result list shows: the parts of one SELECT. Texts come from the column set and the
// screen's own code, never from typed input; every value is bound.
struct PageQuery {
    QString selectList;  // the expressions, as LoadColumnItems gives them
    QString fromClause;  // tables and joins, the person work table among them
    QString where;       // "" for none
    QVariantList params; // bound to the marks of fromClause and where, in that order
    QString orderList;   // must order the rows completely, or one row could show on two pages
    // A column unique to a row (the main table's key). Given, a page is found by sorting the
    // keys alone and only its rows are read whole, far cheaper than sorting every whole row.
    QString keyColumn;
    bool isEmpty() const { return selectList.trimmed().isEmpty() || fromClause.trimmed().isEmpty(); }
};

// One result list read a page at a time, without widgets: a count query for the page count,
// then one LIMIT/OFFSET read per page shown; nothing else of the result is held.
//
// Use: setQuery() then refresh() (the count) and readPage(n) for the page shown; page size
// from LoadPageSize(form key). PagedGrid puts the pages into a column-set grid; a screen
// with its own rows (the staff register) reads pages itself.
class PagedQuery {
public:
    explicit PagedQuery(korva::platform::Connection& conn);

    void setQuery(const PageQuery& query); // forgets the count and the page
    const PageQuery& query() const { return m_query; }
    bool hasQuery() const { return !m_query.isEmpty() || isKept(); }
    void clear();

    // A result the screen read whole and keeps itself (a report that pages without going back to
    // the database): source(offset, count) gives those rows of recordCount rows in all. It holds
    // until the next setQuery or clear.
    using KeptSource = std::function<korva::platform::Recordset(int offset, int count)>;
    void keep(int recordCount, KeptSource source);
    bool isKept() const { return static_cast<bool>(m_kept); }

    // Counts the rows again. Throws DbError (the count is then 0).
    int refresh();
    int recordCount() const { return m_count; }
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size, int maxSize = MaxPageSize); // brought within 1..maxSize
    int pageCount() const { return CountPages(m_count, m_pageSize); }
    int currentPage() const { return m_page; }
    PageButtonStates buttons() const { return PageButtons(pageCount(), m_page); }

    // Reads a page, brought within 1..pageCount, and makes it the current page. Throws DbError.
    korva::platform::Recordset readPage(int page);
    // The statement of a page with its values, and the statement of the count.
    QString pageSql(int page) const;
    QVariantList pageParams() const;
    QString countSql() const;

private:
    korva::platform::Connection& m_conn;
    PageQuery m_query;
    KeptSource m_kept;
    int m_count = 0;
    int m_pageSize = DefaultPageSize;
    int m_page = 1;
};

// A page size typed into the page box: kept under the form's key and given to the query.
// Text that is no number changes nothing and gives "设置页大小过程发生错误！".
QString ApplyTypedPageSize(const QString& pageKey, const QString& text, PagedQuery& query);

} // namespace korva::host
