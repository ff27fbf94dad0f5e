#include "PagedQuery.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/PgCopy.h"
#include "platform/data/Recordset.h"
#include "platform/data/RowReader.h"
#include "platform/data/StatementError.h"
#include <algorithm>
#include <charconv>
#include <limits>

using namespace korva::platform;

namespace korva::host {

namespace {
// A key the list gave as NULL: counted, and no row of a page.
constexpr qint64 kNullPageKey = std::numeric_limits<qint64>::min();
} // namespace

PagedQuery::PagedQuery(Connection& conn) : m_conn(conn) {}

PagedQuery::~PagedQuery() {
    if (m_keyTable.isEmpty())
        return;
    try {
        // Only the table this object made; the connection may be gone at shutdown.
        if (m_conn.isOpen() && m_conn.transactionDepth() == 0)
            m_conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_keyTable));
    } catch (const DbError&) {
    }
}

void PagedQuery::setQuery(const PageQuery& query) {
    m_keysOrdered = false;
    m_groupsOrdered = false;
    m_groupStarts.clear();
    m_keysHeld = false;
    m_keys = {};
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
    if (!m_keysOrdered)
        return sortingPageSql(page);
    if (m_groupsOrdered) {
        // The groups the page's rows lie in, each read by its index; the page's rows from the first
        // group's row number on.
        const QString where = m_query.where.trimmed();
        return QStringLiteral("select ") + m_query.selectList + QStringLiteral(" from ") + m_keyTable +
               QStringLiteral(" pgk cross join ") + m_query.fromClause +
               QStringLiteral(" where pgk.rn between ? and ? and ") + m_query.groupColumn.trimmed() +
               QStringLiteral(" = pgk.g") + (where.isEmpty() ? QString() : QStringLiteral(" and (") + where + QStringLiteral(")")) +
               QStringLiteral(" order by pgk.rn, ") + m_query.orderList +
               QStringLiteral(" limit CAST(? AS integer) offset CAST(? AS integer)");
    }
    // The page's row numbers lead to its keys, each key to its row: no sort of the list. The
    // filter was applied when the keys were ordered; left out here, no planner starts from it.
    if (m_keysHeld)
        // The page's keys come as one array value, numbered in their order.
        return QStringLiteral("select ") + m_query.selectList +
               QStringLiteral(" from unnest(CAST(? AS bigint[])) with ordinality as pgk(k, rn) cross join ") +
               m_query.fromClause + QStringLiteral(" where ") + m_query.keyColumn.trimmed() +
               QStringLiteral(" = pgk.k order by pgk.rn");
    return QStringLiteral("select ") + m_query.selectList + QStringLiteral(" from ") + m_keyTable +
           QStringLiteral(" pgk cross join ") + m_query.fromClause + QStringLiteral(" where ") +
           m_query.keyColumn.trimmed() + QStringLiteral(" = pgk.k and pgk.rn between ? and ? order by pgk.rn");
}

QString PagedQuery::sortingPageSql(int page) const {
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
    return pageParams(m_page);
}

QVariantList PagedQuery::pageParams(int page) const {
    if (!m_keysOrdered)
        return sortingPageParams();
    const qint64 first = static_cast<qint64>(std::max(1, page) - 1) * m_pageSize + 1;
    if (m_groupsOrdered) {
        const int fromMarks = Connection::countPlaceholders(m_query.fromClause);
        const qint64 start = groupStartOf(first);
        return m_query.params.mid(0, fromMarks) + QVariantList{start, first + m_pageSize - 1} +
               m_query.params.mid(fromMarks) + QVariantList{m_pageSize, first - start};
    }
    // The values of the joins' marks only: the filter's are not in the page's statement.
    if (m_keysHeld)
        return QVariantList{heldKeysText(first - 1)} +
               m_query.params.mid(0, Connection::countPlaceholders(m_query.fromClause));
    return m_query.params.mid(0, Connection::countPlaceholders(m_query.fromClause)) +
           QVariantList{first, first + m_pageSize - 1};
}

QVariantList PagedQuery::sortingPageParams() const {
    if (m_query.keyColumn.trimmed().isEmpty())
        return m_query.params;
    return m_query.params + m_query.params; // the keys' part comes first
}

int PagedQuery::refresh() {
    if (isKept())
        return m_count;
    m_count = 0;
    m_keysOrdered = false;
    m_keysHeld = false;
    m_keys = {};
    m_groupsOrdered = false;
    m_groupStarts.clear();
    if (!hasQuery())
        return 0;
    // Inside a transaction a rollback would take the work table with it: each page sorts then.
    if (m_query.isGrouped() && m_conn.transactionDepth() == 0)
        orderGroups();
    else if (!m_query.keyColumn.trimmed().isEmpty() && m_conn.transactionDepth() == 0)
        orderKeys();
    else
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
    return m_conn.query(pageSql(m_page), pageParams(m_page));
}

QString PagedQuery::heldKeysText(qint64 from) const {
    const size_t first = static_cast<size_t>(std::clamp<qint64>(from, 0, static_cast<qint64>(m_keys.size())));
    const size_t last = std::min(m_keys.size(), first + static_cast<size_t>(m_pageSize));
    std::string text = "{";
    text.reserve(2 + (last - first) * 12);
    char digits[24];
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            text += ',';
        if (m_keys[i] == kNullPageKey) {
            text += "NULL";
            continue;
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, m_keys[i]).ptr;
        text.append(digits, end);
    }
    text += '}';
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void PagedQuery::forgetKeys() {
    m_keysOrdered = false;
    m_keysHeld = false;
    m_keys = {};
    if (!m_keyTable.isEmpty())
        m_conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_keyTable));
}

QString PagedQuery::keyOrderSql() const {
    if (m_query.isGrouped())
        // Groups of no rows are left out: every first row number is then a group's own.
        return QStringLiteral("select sum(gc.n) over (order by gc.g rows unbounded preceding) - gc.n + 1 as rn, "
                              "gc.g, gc.n from (") +
               m_query.groupCountSql + QStringLiteral(") gc where gc.n > 0");
    const QString where = m_query.where.trimmed();
    const QString key = m_query.keyColumn.trimmed();
    const QString order = m_query.orderList.trimmed().isEmpty() ? key : m_query.orderList;
    const QString tables =
        m_query.orderFromClause.trimmed().isEmpty() ? m_query.fromClause : m_query.orderFromClause;
    const QString from =
        QStringLiteral(" from ") + tables + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
    // The keys alone, in the list's order: SQLite numbers them as it inserts them (a fresh
    // table's rowids), PostgreSQL hands them to this object.
    return QStringLiteral("select ") + key + QStringLiteral(" as k") + from + QStringLiteral(" order by ") + order;
}

namespace {
// The ordering reads and sorts a month of rows: on SQLite with a cache that holds them, as the
// writer does, then the connection's own size again.
constexpr int kPagedOrderCacheKiB = 65536;

class PagedOrderCache {
public:
    explicit PagedOrderCache(Connection& conn) : m_conn(conn) {
        if (conn.isPostgres())
            return;
        const int cache = conn.scalar(QStringLiteral("PRAGMA cache_size")).toInt();
        if (cache >= 0 || -cache < kPagedOrderCacheKiB) {
            conn.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kPagedOrderCacheKiB));
            m_old = cache == 0 ? -2000 : cache;
        }
    }
    ~PagedOrderCache() {
        try {
            if (m_old != 0)
                m_conn.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_old));
        } catch (const DbError&) {
        }
    }
    PagedOrderCache(const PagedOrderCache&) = delete;
    PagedOrderCache& operator=(const PagedOrderCache&) = delete;

private:
    Connection& m_conn;
    int m_old = 0;
};
} // namespace

void PagedQuery::orderKeys() {
    forgetKeys();
    if (m_conn.isPostgres()) {
        holdKeys();
        return;
    }
    if (m_keyTable.isEmpty())
        m_keyTable = m_conn.uniqueTempName(QStringLiteral("HR_TM_PAGE_"));
    m_conn.exec(m_conn.dialect().createTempTable(m_keyTable, QStringLiteral("rn integer primary key, k integer")));
    const PagedOrderCache cache(m_conn);
    m_count = m_conn.exec(QStringLiteral("INSERT INTO %1 (k) ").arg(m_keyTable) + keyOrderSql(), m_query.params);
    m_keysOrdered = true;
}

void PagedQuery::holdKeys() {
    // Numbered and indexed in a work table, the keys cost the server twice their sort (a window,
    // the insert, the index); read straight off the driver's link they cost less than the sort.
    const QString sql = keyOrderSql();
    std::vector<qint64> keys;
    auto take = [&keys, &sql](std::string_view text) {
        qint64 key = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
        if (error != std::errc() || end != text.data() + text.size())
            throw DbError(QStringLiteral("the list's key is no whole number: %1")
                              .arg(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
                          sql);
        keys.push_back(key);
    };
    if (std::unique_ptr<PgCopy> link = PgCopy::forConnection(m_conn)) {
        // The link reads through a cursor, which lives in a transaction; planned for all its
        // rows, as the statement alone would be, not for its first tenth.
        TransactionGuard read(m_conn);
        m_conn.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
        QString error;
        if (!link->select(sql, m_query.params,
                          [&](const PgCopy::Row& row) {
                              if (row.isNull(0))
                                  keys.push_back(kNullPageKey);
                              else
                                  take(row.text(0));
                          },
                          &error)) {
            m_conn.noteFailure();
            throw DbError(error, sql, platform::lastStatementErrorCode());
        }
        read.commit();
    } else {
        forEachRow(m_conn, sql, m_query.params, {}, [&](const QVariantList& row) {
            if (row.value(0).isNull())
                keys.push_back(kNullPageKey);
            else
                take(row.value(0).toString().toStdString());
            return true;
        });
    }
    m_keys = std::move(keys);
    m_count = static_cast<int>(std::min<qint64>(static_cast<qint64>(m_keys.size()), std::numeric_limits<int>::max()));
    m_keysHeld = true;
    m_keysOrdered = true;
}

void PagedQuery::orderGroups() {
    forgetKeys();
    if (m_keyTable.isEmpty())
        m_keyTable = m_conn.uniqueTempName(QStringLiteral("HR_TM_PAGE_"));
    const bool pg = m_conn.isPostgres();
    m_conn.exec(m_conn.dialect().createTempTable(
        m_keyTable, pg ? QStringLiteral("rn bigint, g text, n bigint") : QStringLiteral("rn integer primary key, g text, n integer")));
    {
        const PagedOrderCache cache(m_conn);
        m_conn.exec(QStringLiteral("INSERT INTO %1 (rn, g, n) ").arg(m_keyTable) + keyOrderSql(), m_query.params);
    }
    if (pg)
        m_conn.exec(QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (rn)").arg(m_keyTable));
    const Recordset groups = m_conn.query(QStringLiteral("SELECT rn, n FROM %1 ORDER BY rn").arg(m_keyTable));
    m_groupStarts.reserve(static_cast<size_t>(groups.RecordCount()));
    qint64 count = 0;
    for (const QVariantList& g : groups.rows()) {
        m_groupStarts.push_back(g.value(0).toLongLong());
        count = m_groupStarts.back() + g.value(1).toLongLong() - 1;
    }
    m_count = static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
    m_keysOrdered = true;
    m_groupsOrdered = true;
}

qint64 PagedQuery::groupStartOf(qint64 row) const {
    const auto after = std::upper_bound(m_groupStarts.begin(), m_groupStarts.end(), row);
    return after == m_groupStarts.begin() ? row : *(after - 1);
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
