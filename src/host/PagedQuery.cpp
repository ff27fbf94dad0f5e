#include "PagedQuery.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include <algorithm>

using namespace korva::platform;

namespace korva::host {

PagedQuery::PagedQuery(Connection& conn) : m_conn(conn) {}

void PagedQuery::setQuery(const PageQuery& query) {
    m_query = query;
    m_kept = nullptr;
    m_count = 0;
    m_page = 1;
}

void PagedQuery::keep(int recordCount, KeptSource source) {
    setQuery({});
    m_kept = std::move(source);
    m_count = m_kept ? std::max(0, recordCount) : 0;
}

void PagedQuery::clear() {
    setQuery({});
}

void PagedQuery::setPageSize(int size, int maxSize) {
    m_pageSize = std::clamp(size, 1, std::max(1, maxSize));
}

QString PagedQuery::countSql() const {
    QString sql = QStringLiteral("select count(*) from ") + m_query.fromClause;
    if (!m_query.where.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + m_query.where;
    return sql;
}

QString PagedQuery::pageSql(int page) const {
    const QString where = m_query.where.trimmed();
    const QString from = QStringLiteral(" from ") + m_query.fromClause;
    const QString order =
        m_query.orderList.trimmed().isEmpty() ? QString() : QStringLiteral(" order by ") + m_query.orderList;
    // Both numbers are the list's own, never typed text.
    const qint64 offset = static_cast<qint64>(std::max(1, page) - 1) * m_pageSize;
    const QString window = QStringLiteral(" limit %1 offset %2").arg(m_pageSize).arg(offset);
    const QString key = m_query.keyColumn.trimmed();
    if (key.isEmpty())
        return QStringLiteral("select ") + m_query.selectList + from +
               (where.isEmpty() ? QString() : QStringLiteral(" where ") + where) + order + window;
    // The keys of the page first, sorted alone; then the page's rows read whole by their keys.
    const QString keys = QStringLiteral("select ") + key + from +
                         (where.isEmpty() ? QString() : QStringLiteral(" where ") + where) + order + window;
    return QStringLiteral("select ") + m_query.selectList + from + QStringLiteral(" where ") +
           (where.isEmpty() ? QString() : QStringLiteral("(") + where + QStringLiteral(") and ")) + key +
           QStringLiteral(" in (") + keys + QStringLiteral(")") + order;
}

QVariantList PagedQuery::pageParams() const {
    if (m_query.keyColumn.trimmed().isEmpty())
        return m_query.params;
    return m_query.params + m_query.params; // the keys' part comes first
}

int PagedQuery::refresh() {
    if (isKept())
        return m_count;
    m_count = 0;
    if (!hasQuery())
        return 0;
    m_count = m_conn.scalar(countSql(), m_query.params).toInt();
    m_page = std::clamp(m_page, 1, pageCount());
    return m_count;
}

Recordset PagedQuery::readPage(int page) {
    m_page = std::clamp(page, 1, pageCount());
    if (isKept()) {
        const int offset = (m_page - 1) * m_pageSize;
        return m_kept(offset, std::clamp(m_count - offset, 0, m_pageSize));
    }
    if (!hasQuery())
        return {};
    return m_conn.query(pageSql(m_page), pageParams());
}

QString ApplyTypedPageSize(const QString& pageKey, const QString& text, PagedQuery& query) {
    bool ok = true;
    const int size = ParsePageSize(text, &ok);
    if (!ok)
        return QStringLiteral("设置页大小过程发生错误！");
    query.setPageSize(size);
    SavePageSize(pageKey, query.pageSize());
    return {};
}

} // namespace korva::host
