#pragma once
// One line per page command of a paged list: the command as the clerk runs it, the bare read of
// the same rows (the page's own statement, nothing drawn) and the statement that sorts the whole
// list for that page, as pages were read before the keys were ordered once per Show; the worst
// command of the run is kept for the last line.
#include "BenchSupport.h"
#include "host/PagedQuery.h"
#include "platform/data/Recordset.h"
#include "procedures/ComputeScope.h"
#include <optional>
#include <string>

namespace korva::bench {

class PageTiming {
public:
    explicit PageTiming(platform::Connection& conn) : m_conn(conn) {}

    // Times command (which leaves the list at a page) against the reads of that page.
    void page(const std::string& list, const std::string& kind, host::PagedQuery& pages,
              const std::function<void()>& command) {
        const double t = bestMs(command);
        const int page = pages.currentPage();
        const double bare = bestMs([&] { m_conn.query(pages.pageSql(page), pages.pageParams(page)); });
        const double sorting =
            pages.query().keyColumn.trimmed().isEmpty() || !pages.keysOrdered()
                ? bare
                : bestMs([&] { m_conn.query(pages.sortingPageSql(page), pages.sortingPageParams()); }, 1);
        std::printf("    %-22s %-10s page %5d of %5d: %8.1f ms, bare read %7.1f ms (ratio %5.2f), sorting "
                    "read %8.1f ms\n",
                    list.c_str(), kind.c_str(), page, pages.pageCount(), t, bare, t / std::max(bare, 0.001),
                    sorting);
        note(list + ' ' + kind + " page " + std::to_string(page), t);
        if (qEnvironmentVariableIsSet("KORVA_PLAN") && !m_planned.contains(QString::fromStdString(list))) {
            m_planned << QString::fromStdString(list);
            explain(pages.pageSql(page), pages.pageParams(page));
        }
    }
    // Times a Show (count and first page) of a list, and the ordering of its keys alone (the
    // count again, as the list orders them: on PostgreSQL read straight from the driver, which a
    // Recordset of the same statement is not). KORVA_PLAN=1 prints that statement and the
    // database's plan of it.
    void show(const std::string& list, host::PagedQuery& pages, const std::function<void()>& command) {
        const FirstAndBest shown = firstAndBestMs(command);
        const double t = shown.best;
        const bool keyed = pages.keysOrdered();
        const double order = keyed ? bestMs([&] { pages.refresh(); }, 1) : 0;
        const double bare = bareShowMs(pages);
        std::printf("    %-22s %-10s %d rows, %d pages of %d: %8.1f ms, the first %.1f ms (ordering the keys alone "
                    "%.1f ms); bare read (count and page 1 by the plain statement) %.1f ms, ratio %.2f\n",
                    list.c_str(), "Show", pages.recordCount(), pages.pageCount(), pages.pageSize(), t, shown.first,
                    order, bare, t / std::max(bare, 0.001));
        noteShow(list + " Show", t, shown.first);
        if (keyed && qEnvironmentVariableIsSet("KORVA_PLAN"))
            explain(pages.keyOrderSql(), pages.query().params);
    }
    // A Show's yardstick: what it shows read plainly, straight from the driver (no QVariant a
    // value, every value touched; on PostgreSQL through a cursor planned for all rows): the count
    // of the list's rows and page 1 by the list's own statement sorted and cut (ORDER BY ... LIMIT).
    double bareShowMs(host::PagedQuery& pages) {
        const host::PageQuery& q = pages.query();
        if (q.isEmpty())
            return 0;
        const QString where = q.where.trimmed().isEmpty() ? QString() : QStringLiteral(" where ") + q.where;
        const QString page = QStringLiteral("select ") + q.selectList + QStringLiteral(" from ") + q.fromClause +
                             where +
                             (q.orderList.trimmed().isEmpty() ? QString() : QStringLiteral(" order by ") + q.orderList) +
                             QStringLiteral(" limit %1").arg(pages.pageSize());
        const int columns = topLevelItems(q.selectList);
        return bestMs([&] {
            std::optional<platform::TransactionGuard> tx;
            procedures::beginWholeRead(m_conn, tx);
            qint64 touched = 0;
            procedures::forEachRowValues(m_conn, pages.countSql(), q.params,
                                         [&](const procedures::RowValues& r) { touched += r.integer(0); });
            procedures::forEachRowValues(m_conn, page, q.params, [&](const procedures::RowValues& r) {
                for (int c = 0; c < columns; ++c)
                    touched += r.isNull(c) ? 0 : static_cast<qint64>(r.text(c).size());
            });
            if (tx)
                tx->commit();
            (void)touched;
        });
    }
    // The expressions of a select list (commas outside brackets and quotes).
    static int topLevelItems(const QString& list) {
        int depth = 0, items = 1;
        bool quoted = false;
        for (const QChar c : list) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted && c == QLatin1Char('('))
                ++depth;
            else if (!quoted && c == QLatin1Char(')'))
                --depth;
            else if (!quoted && depth == 0 && c == QLatin1Char(','))
                ++items;
        }
        return items;
    }
    // The statement and the database's plan of it.
    void explain(const QString& sql, const QVariantList& params) {
        std::printf("%s\n", qPrintable(sql));
        // PostgreSQL explains no prepared statement: the values go in as literals (this
        // program's own values, for a developer's eyes).
        QString text = sql;
        QVariantList values = params;
        if (m_conn.isPostgres()) {
            QString literal;
            int v = 0;
            for (const QChar c : sql) {
                if (c == QLatin1Char('?') && v < values.size())
                    literal += QLatin1Char('\'') + values[v++].toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                               QLatin1Char('\'');
                else
                    literal += c;
            }
            text = literal;
            values.clear();
        }
        const platform::Recordset plan = m_conn.query(
            (m_conn.isPostgres() ? QStringLiteral("EXPLAIN ANALYZE ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + text,
            values);
        for (int i = 0; i < plan.RecordCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < plan.FieldCount(); ++c)
                cells << plan.at(i, c).toString();
            std::printf("      %s\n", qPrintable(cells.join(QStringLiteral(" | "))));
        }
    }
    // The four commands and a page number at each page size.
    void commands(const std::string& list, host::PagedQuery& pages, const std::function<void(int)>& setPageSize,
                  const std::function<void(const char*)>& command, const std::function<void(int)>& goTo,
                  std::initializer_list<int> sizes = {30, 1000}) {
        for (const int size : sizes) {
            setPageSize(size);
            const std::string l = list + " /" + std::to_string(size);
            page(l, "First", pages, [&] { command("First"); });
            page(l, "Next", pages, [&] {
                command("First");
                command("Next");
            });
            page(l, "Last", pages, [&] { command("Last"); });
            page(l, "page 100", pages, [&] { goTo(100); });
        }
    }
    void note(const std::string& what, double ms) {
        if (ms > m_worst) {
            m_worst = ms;
            m_worstWhat = what;
        }
    }
    // A Show's best time and, where measured, its first.
    void noteShow(const std::string& what, double ms, double first = 0) {
        if (ms > m_worstShow) {
            m_worstShow = ms;
            m_worstShowWhat = what;
        }
        if (first > m_worstFirst) {
            m_worstFirst = first;
            m_worstFirstWhat = what;
        }
    }
    void printWorst() const {
        std::printf("  worst page: %.1f ms (%s); worst Show: %.1f ms (%s)", m_worst, m_worstWhat.c_str(), m_worstShow,
                    m_worstShowWhat.c_str());
        if (m_worstFirst > 0)
            std::printf("; worst first Show: %.1f ms (%s)", m_worstFirst, m_worstFirstWhat.c_str());
        std::printf("\n");
    }

private:
    platform::Connection& m_conn;
    double m_worst = 0, m_worstShow = 0, m_worstFirst = 0;
    std::string m_worstWhat, m_worstShowWhat, m_worstFirstWhat;
    QStringList m_planned;
};

} // namespace korva::bench
