#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/DbError.h"
#include "platform/data/PgCopy.h"
#include "platform/data/SqliteApi.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

namespace korva::platform {

namespace {

// Page cache of a large SQLite write: the time and card indexes take rows out of order, and a
// cache smaller than them spills pages to the file before the commit. Memory only: the
// commit and its durability are as before. It holds only pages read or written.
constexpr int kSqliteWriteCacheKiB = 65536;
constexpr int kSqliteLargeWrite = 20000; // rows written before the cache is raised

} // namespace

// Prepared statements of the SQLite path on the driver's handle: one for a full chunk, one for
// the last, shorter chunk.
struct BatchWriter::Direct {
    const SqliteApi* api = nullptr;
    sqlite3* db = nullptr;
    sqlite3_stmt* full = nullptr;
    std::vector<std::string> utf8; // texts of the values being bound, one per parameter, reused
    QString code;                  // SQLite's code of the last failure
    ~Direct() {
        if (full)
            api->finalize(full);
    }
    sqlite3_stmt* prepare(const QString& sql, QString* error) const {
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (const int rc = api->prepare(db, utf8.constData(), static_cast<int>(utf8.size()), &st, nullptr);
            rc != SQLITE_OK) {
            *error = QString::fromUtf8(api->errmsg(db));
            const_cast<Direct*>(this)->code = QString::number(rc);
            if (st)
                api->finalize(st);
            return nullptr;
        }
        return st;
    }
    // Binds as the Qt driver does, type by type. False with a message when SQLite refuses.
    bool run(sqlite3_stmt* st, const QVariant* values, qsizetype count, QString* error) {
        if (utf8.size() < static_cast<size_t>(count))
            utf8.resize(static_cast<size_t>(count));
        int rc = SQLITE_OK;
        for (qsizetype i = 0; i < count && rc == SQLITE_OK; ++i)
            rc = bindVariant(*api, st, static_cast<int>(i) + 1, values[i], utf8[static_cast<size_t>(i)], SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = api->step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            *error = QString::fromUtf8(api->errmsg(db));
            code = QString::number(rc);
            api->reset(st);
            return false;
        }
        api->reset(st);
        return true;
    }
};

bool BatchWriter::isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

BatchWriter::BatchWriter(Connection& conn, const QString& table, const QStringList& columns,
                         int rowsPerStatement)
    : m_conn(conn), m_table(table), m_columns(columns) {
    const QString bare =
        table.startsWith(QStringLiteral("qvsystem."), Qt::CaseInsensitive) ? table.mid(9) : table;
    if (!isIdentifier(bare))
        throw DbError(QStringLiteral("not a table name: %1").arg(table));
    if (columns.isEmpty())
        throw DbError(QStringLiteral("no columns to write into %1").arg(table));
    QSet<QString> seen;
    for (const QString& c : columns) {
        if (!isIdentifier(c) || seen.contains(c.toLower()))
            throw DbError(QStringLiteral("not a column list: %1").arg(columns.join(',')));
        seen.insert(c.toLower());
    }
    if (!m_conn.isOpen())
        throw DbError(QStringLiteral("connection is not open"));
    m_arrays = m_conn.isPostgres();
    m_tx = std::make_unique<TransactionGuard>(m_conn);
    if (!m_tx->active())
        throw DbError(QStringLiteral("cannot start a transaction"));

    if (m_arrays) {
        readColumnTypes();
        m_rowsPerStatement = rowsPerStatement > 0 ? rowsPerStatement : kDefaultRowsPerStatement;
        QStringList values;
        for (const QString& type : m_types)
            values << QStringLiteral("CAST(? AS %1[])").arg(type);
        m_sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
                    .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
        m_buffer.resize(static_cast<size_t>(m_columns.size()));
        for (QVariantList& col : m_buffer)
            col.reserve(m_rowsPerStatement);
        m_copy = PgCopy::forConnection(m_conn);
        if (!m_copy)
            prepareInsert();
        return;
    }

    int maxParameters = 999; // the smallest limit SQLite has had
    sqlite3* handle = nullptr;
    if (const SqliteApi* api = SqliteApi::forConnection(m_conn, &handle)) {
        m_direct = std::make_unique<Direct>();
        m_direct->api = api;
        m_direct->db = handle;
        maxParameters = std::max(maxParameters, api->limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    }
    const int cap = std::max(1, static_cast<int>(maxParameters / m_columns.size()));
    m_rowsPerStatement = std::min(cap, rowsPerStatement > 0 ? rowsPerStatement : kDefaultSqliteRowsPerStatement);
    m_rows.reserve(static_cast<qsizetype>(m_rowsPerStatement) * m_columns.size());

    m_sql = valuesSql(m_rowsPerStatement);
    const WaitMark mark; // PostgreSQL prepares on the server, which waits for a held table
    if (m_direct) {
        QString error;
        m_direct->full = m_direct->prepare(m_sql, &error);
        if (!m_direct->full)
            fail(error, m_direct->code);
        return;
    }
    m_insert = std::make_unique<QSqlQuery>(m_conn.db());
    m_insert->setForwardOnly(true);
    if (!m_insert->prepare(m_sql))
        fail(*m_insert);
}

void BatchWriter::prepareInsert() {
    const WaitMark mark;
    m_insert = std::make_unique<QSqlQuery>(m_conn.db());
    m_insert->setForwardOnly(true);
    if (!m_insert->prepare(m_sql))
        fail(*m_insert);
}

BatchWriter::~BatchWriter() {
    // Without finish() the guard rolls back (or dooms the caller's transaction). A raised page
    // cache stays with the connection: handing its pages back one at a time (each free shrinking
    // the heap) cost a fifth of a large write, and the connection's next large write wants it again.
    m_insert.reset();
    m_direct.reset();
}

QString BatchWriter::valuesSql(int rows) const {
    QString row = QStringLiteral("(?");
    for (int i = 1; i < m_columns.size(); ++i)
        row += QStringLiteral(",?");
    row += QLatin1Char(')');
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QStringLiteral(", ")));
    sql.reserve(sql.size() + rows * (row.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r)
            sql += QLatin1Char(',');
        sql += row;
    }
    return sql;
}

void BatchWriter::readColumnTypes() {
    // The array element types come from the table itself. Base types without length: the
    // column's own length and scale still apply when the row is stored.
    const QString table = m_table.toLower();
    Recordset rs = m_conn.query(
        QStringLiteral(
            "SELECT lower(a.attname) AS name, format_type(a.atttypid, NULL) AS type FROM pg_attribute a "
            "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped"),
        {table});
    static const QRegularExpression safeType(QStringLiteral("^[a-z][a-z0-9_ ]*$"));
    for (const QString& c : m_columns) {
        QString type;
        for (int r = 0; r < rs.RecordCount(); ++r)
            if (rs.at(r, "name").toString() == c.toLower())
                type = rs.at(r, "type").toString();
        if (type.isEmpty())
            throw DbError(QStringLiteral("%1 has no column %2").arg(m_table, c));
        if (!safeType.match(type).hasMatch())
            throw DbError(
                QStringLiteral("column %1 of %2 has a type the writer does not handle").arg(c, m_table));
        m_types << type;
    }
}

QString BatchWriter::arrayLiteral(const QVariantList& values) {
    QString out;
    out.reserve(values.size() * 12 + 2);
    out += '{';
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        QString text, why;
        bool null = false;
        if (!PgCopy::valueText(values.at(i), text, null, &why))
            throw DbError(why);
        if (null) {
            out += QStringLiteral("NULL");
            continue;
        }
        // Every element quoted: the array syntax then needs only '"' and '\' escaped.
        out += '"';
        for (const QChar ch : text) {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
        out += '"';
    }
    out += '}';
    return out;
}

void BatchWriter::fail(const QSqlQuery& q) { fail(q.lastError().text(), q.lastError().nativeErrorCode()); }

void BatchWriter::fail(const QString& msg, const QString& code) {
    qWarning().noquote() << "korva: batch write into" << m_table << "failed:" << msg;
    noteStatementErrorCode(code);
    m_conn.noteFailure();
    m_finished = true;
    throw DbError(msg, m_sql.left(300), code);
}

void BatchWriter::send() {
    if (m_buffered == 0)
        return;
    const WaitMark mark;
    if (!m_arrays)
        return sendSqlite();
    // COPY needs the connection to itself: while another statement's rows are still being read
    // the chunk goes through the driver.
    if (m_copy && m_copy->ready())
        return sendCopy();
    if (!m_insert)
        prepareInsert();
    for (int c = 0; c < m_columns.size(); ++c) {
        QVariantList& col = m_buffer[static_cast<size_t>(c)];
        m_insert->bindValue(c, QVariant(arrayLiteral(col)));
        col.clear();
    }
    if (!m_insert->exec())
        fail(*m_insert);
    m_written += m_buffered;
    m_buffered = 0;
}

void BatchWriter::sendCopy() {
    m_copyData.truncate(0); // keeps the buffer for the next chunk
    for (int r = 0; r < m_buffered; ++r) {
        for (int c = 0; c < m_columns.size(); ++c) {
            if (c)
                m_copyData += '\t';
            QString why;
            if (!PgCopy::appendValue(m_copyData, m_buffer[static_cast<size_t>(c)].at(r), &why))
                fail(QStringLiteral("column %1 of %2: %3").arg(m_columns.at(c), m_table, why));
        }
        m_copyData += '\n';
    }
    for (QVariantList& col : m_buffer)
        col.clear();
    QString error;
    if (!m_copy->copy(m_table, m_columns, m_copyData, &error))
        fail(error, lastStatementErrorCode());
    m_written += m_buffered;
    m_buffered = 0;
}

namespace {

// Raises the connection's page cache once a write has grown large (oldSize: the size before),
// looking at it once per writer: a cache an earlier writer left raised must not cost a PRAGMA a row.
void raiseSqliteCache(Connection& conn, int written, int& oldSize, bool& checked) {
    if (written < kSqliteLargeWrite || checked)
        return;
    checked = true;
    const int cache = conn.scalar(QStringLiteral("PRAGMA cache_size")).toInt();
    if (cache >= 0 || -cache < kSqliteWriteCacheKiB) {
        conn.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kSqliteWriteCacheKiB));
        oldSize = cache == 0 ? -2000 : cache;
    }
}

} // namespace

void BatchWriter::sendSqlite() {
    raiseSqliteCache(m_conn, m_written, m_oldCacheSize, m_cacheChecked);
    // A full chunk runs the statement prepared once; the last, shorter one a statement of its size.
    const bool full = m_buffered == m_rowsPerStatement;
    if (m_direct) {
        QString error;
        sqlite3_stmt* st = full ? m_direct->full : m_direct->prepare(valuesSql(m_buffered), &error);
        const bool ok = st && m_direct->run(st, m_rows.constData(), m_rows.size(), &error);
        if (!full && st)
            m_direct->api->finalize(st);
        if (!ok)
            fail(error, m_direct->code);
    } else {
        std::unique_ptr<QSqlQuery> last;
        QSqlQuery* q = m_insert.get();
        if (!full) {
            last = std::make_unique<QSqlQuery>(m_conn.db());
            last->setForwardOnly(true);
            if (!last->prepare(valuesSql(m_buffered)))
                fail(*last);
            q = last.get();
        }
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            q->bindValue(static_cast<int>(i), m_rows.at(i));
        if (!q->exec())
            fail(*q);
    }
    m_rows.clear();
    m_written += m_buffered;
    m_buffered = 0;
}

void BatchWriter::add(const QVariant* row, qsizetype count) {
    if (m_finished)
        throw DbError(QStringLiteral("batch writer into %1 is finished").arg(m_table));
    if (count != m_columns.size()) {
        m_conn.noteFailure();
        m_finished = true;
        throw DbError(QStringLiteral("%1 values for %2 columns of %3")
                          .arg(count)
                          .arg(m_columns.size())
                          .arg(m_table));
    }
    // The same on both databases, before either sees it; the rows before stay unwritten too.
    if (const qsizetype bad = firstUnstorableText(row, count); bad >= 0) {
        m_conn.noteFailure();
        m_finished = true;
        throw DbError(QStringLiteral("%1.%2: a text that cannot be stored exactly").arg(m_table, m_columns.at(bad)));
    }
    if (m_direct && m_rowsPerStatement == 1) {
        // A row a statement: bound straight from the caller's values, never copied into a chunk.
        raiseSqliteCache(m_conn, m_written, m_oldCacheSize, m_cacheChecked);
        QString error;
        if (!m_direct->run(m_direct->full, row, count, &error))
            fail(error, m_direct->code);
        ++m_written;
        return;
    }
    if (m_arrays) {
        for (qsizetype c = 0; c < count; ++c)
            m_buffer[static_cast<size_t>(c)].append(row[c]);
    } else {
        for (qsizetype c = 0; c < count; ++c)
            m_rows.append(row[c]);
    }
    if (++m_buffered == m_rowsPerStatement)
        send();
}

int BatchWriter::finish() {
    if (m_finished)
        throw DbError(QStringLiteral("batch writer into %1 is finished").arg(m_table));
    send();
    m_insert.reset();
    m_direct.reset();
    m_copy.reset();
    m_finished = true;
    if (!m_tx->commit())
        throw DbError(QStringLiteral("commit of the rows written into %1 failed").arg(m_table));
    return m_written;
}

int BatchWriter::write(Connection& conn, const QString& table, const QStringList& columns,
                       const std::vector<QVariantList>& rows) {
    BatchWriter w(conn, table, columns);
    for (const QVariantList& r : rows)
        w.add(r);
    return w.finish();
}

} // namespace korva::platform
