#pragma once
#include "host/PagedQuery.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace korva::test {

// A page's rows as texts, every column, in their order.
inline QStringList PageRowTexts(const korva::platform::Recordset& rs) {
    QStringList out;
    for (const QVariantList& row : rs.rows()) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join('|');
    }
    return out;
}

// Every kind of page of a list (first, next, a middle page, last, a number past the last, and
// back to the first) read through the list's paging shows the rows, in the order, of the
// statement that sorts the whole list for that page; and all pages together are the list once.
inline void ExpectPagesAsSorted(korva::platform::Connection& conn, const korva::host::PageQuery& query,
                                int pageSize, int expectedRows) {
    korva::host::PagedQuery pages(conn);
    pages.setPageSize(pageSize);
    pages.setQuery(query);
    ASSERT_EQ(pages.refresh(), expectedRows);
    ASSERT_GE(pages.pageCount(), 3) << "the fixture should give three pages at least";
    const int last = pages.pageCount();
    const struct {
        const char* kind;
        int asked, shown;
    } kinds[] = {{"first", 1, 1}, {"next", 2, 2}, {"middle", (last + 1) / 2, (last + 1) / 2},
                 {"last", last, last}, {"past the last", last + 5, last}, {"first again", 1, 1}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QStringList shown = PageRowTexts(pages.readPage(k.asked));
        EXPECT_EQ(pages.currentPage(), k.shown);
        const QStringList sorted =
            PageRowTexts(conn.query(pages.sortingPageSql(k.shown), pages.sortingPageParams()));
        EXPECT_EQ(shown, sorted);
        EXPECT_EQ(shown.size(), k.shown < last ? pageSize : expectedRows - (last - 1) * pageSize);
    }
    QStringList all;
    for (int p = 1; p <= last; ++p)
        all += PageRowTexts(pages.readPage(p));
    EXPECT_EQ(all.size(), expectedRows);
    EXPECT_EQ(all.removeDuplicates(), 0) << "a row shows on two pages";
}

} // namespace korva::test
