#pragma once
#include "Paging.h"
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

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
    // A whole-number column unique to a row (the main table's key). Given, the count orders the keys once
    // (SQLite: into a private work table with their row numbers; PostgreSQL: into the PagedQuery, 8 bytes
    // a row), and a page reads only the rows of its range of numbers: no page sorts the list again.
    QString keyColumn;
    // The same rows as fromClause with the same marks, its tables in the order SQLite should read
    // them to order the keys (a CROSS JOIN fixes it there); "" orders them over fromClause.
    QString orderFromClause;
    // For a list of hundreds of thousands of rows in a few thousand groups whose rows an index
    // reads in order (the swipes, by person): the order list starts with groupColumn, a text
    // column, ascending, and groupCountSql counts the list's rows of each of its values (columns
    // g and n; values: params). Only those counts are ordered, with the first row number of each
    // group; a page reads the groups its rows lie in and takes its rows from them.
    QString groupColumn;
    QString groupCountSql;
    bool isGrouped() const { return !groupColumn.trimmed().isEmpty() && !groupCountSql.trimmed().isEmpty(); }
    bool isEmpty() const { return selectList.trimmed().isEmpty() || fromClause.trimmed().isEmpty(); }
};

// One result list read a page at a time, without widgets: a count query for the page count,
// then one read per page shown; nothing else of the result is held in memory but, on PostgreSQL,
// the ordered keys. A list with a key column is ordered once per count (refresh), so its pages
// keep that order and those rows until the next refresh (their values read afresh); a row deleted
// since is left out of its page, a row added since shows after the next refresh.
//
// Use: setQuery() then refresh() (the count) and readPage(n) for the page shown; page size
// from LoadPageSize(form key). PagedGrid puts the pages into a column-set grid; a screen
// with its own rows (the staff register) reads pages itself.
class PagedQuery {
public:
    explicit PagedQuery(korva::platform::Connection& conn);
    ~PagedQuery();
    PagedQuery(const PagedQuery&) = delete;
    PagedQuery& operator=(const PagedQuery&) = delete;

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
    // The statement of a page with its values (of the current page for pageParams when the keys
    // are ordered), and the statement of the count.
    QString pageSql(int page) const;
    QVariantList pageParams() const;
    QVariantList pageParams(int page) const;
    QString countSql() const;
    // The statement that sorts the whole list for one page, as pages are read inside a transaction
    // (a rollback would take the work table with it), with its values.
    QString sortingPageSql(int page) const;
    // The statement that numbers the keys in the list's order (of a grouped list: the groups with
    // their first row numbers; its values: query().params).
    QString keyOrderSql() const;
    QVariantList sortingPageParams() const;
    // True while pages are read by row number from the ordered keys.
    bool keysOrdered() const { return m_keysOrdered; }

private:
    void orderKeys();
    void holdKeys();
    void orderGroups();
    QString heldKeysText(qint64 from) const; // a page's held keys from that index, as an array value
    qint64 groupStartOf(qint64 row) const;
    void forgetKeys();
    korva::platform::Connection& m_conn;
    PageQuery m_query;
    KeptSource m_kept;
    int m_count = 0;
    int m_pageSize = DefaultPageSize;
    int m_page = 1;
    QString m_keyTable; // made by this object, emptied and refilled by each refresh
    bool m_keysOrdered = false;
    bool m_keysHeld = false; // the keys are in m_keys rather than the work table
    bool m_groupsOrdered = false;
    std::vector<qint64> m_groupStarts; // of a grouped list: the first row number of each group, ascending
    std::vector<qint64> m_keys;        // on PostgreSQL: the list's keys in its order
};

// A page size typed into the page box: kept under the form's key and given to the query.
// Text that is no number changes nothing and gives "设置页大小过程发生错误！".
QString ApplyTypedPageSize(const QString& pageKey, const QString& text, PagedQuery& query);

} // namespace korva::host
