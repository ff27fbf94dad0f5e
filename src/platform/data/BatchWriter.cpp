#include "platform/data/BatchWriter.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>

namespace korva::platform {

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

    QStringList values;
    if (m_arrays) {
        readColumnTypes();
        m_rowsPerStatement = rowsPerStatement > 0 ? rowsPerStatement : kDefaultRowsPerStatement;
        for (const QString& type : m_types)
            values << QStringLiteral("CAST(? AS %1[])").arg(type);
        m_sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
                    .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
        m_buffer.resize(static_cast<size_t>(m_columns.size()));
        for (QVariantList& col : m_buffer)
            col.reserve(m_rowsPerStatement);
    } else {
        for (int i = 0; i < m_columns.size(); ++i)
            values << QStringLiteral("?");
        m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    }
    m_insert = std::make_unique<QSqlQuery>(m_conn.db());
    m_insert->setForwardOnly(true);
    if (!m_insert->prepare(m_sql))
        fail(*m_insert);
}

BatchWriter::~BatchWriter() {
    // Without finish() the guard rolls back (or dooms the caller's transaction).
    m_insert.reset();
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
        const QVariant& v = values.at(i);
        // NULL where the drivers bind NULL: no value, a null text, an invalid date or time.
        bool null = v.isNull() || !v.isValid();
        QString text;
        switch (null ? QMetaType::UnknownType : v.metaType().id()) {
        case QMetaType::UnknownType:
            break;
        case QMetaType::QString:
            text = v.toString();
            null = text.isNull();
            break;
        case QMetaType::QDate:
            null = !v.toDate().isValid();
            text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            break;
        case QMetaType::QDateTime:
            null = !v.toDateTime().isValid();
            text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            break;
        case QMetaType::QTime:
            null = !v.toTime().isValid();
            text = v.toTime().toString(QStringLiteral("HH:mm:ss"));
            break;
        case QMetaType::Bool:
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case QMetaType::QByteArray:
            throw DbError(QStringLiteral("binary values are stored as base64 text"));
        default:
            text = v.toString();
        }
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

void BatchWriter::fail(const QSqlQuery& q) {
    const QString msg = q.lastError().text();
    qWarning().noquote() << "korva: batch write into" << m_table << "failed:" << msg;
    m_conn.noteFailure();
    m_finished = true;
    throw DbError(msg, m_sql.left(300));
}

void BatchWriter::send() {
    if (m_buffered == 0)
        return;
    for (int c = 0; c < m_columns.size(); ++c) {
        QVariantList& col = m_buffer[static_cast<size_t>(c)];
        m_insert->bindValue(c, m_arrays ? QVariant(arrayLiteral(col)) : col.at(0));
        col.clear();
    }
    if (!m_insert->exec())
        fail(*m_insert);
    m_written += m_buffered;
    m_buffered = 0;
}

void BatchWriter::add(const QVariantList& row) {
    if (m_finished)
        throw DbError(QStringLiteral("batch writer into %1 is finished").arg(m_table));
    if (row.size() != m_columns.size()) {
        m_conn.noteFailure();
        m_finished = true;
        throw DbError(QStringLiteral("%1 values for %2 columns of %3")
                          .arg(row.size())
                          .arg(m_columns.size())
                          .arg(m_table));
    }
    if (!m_arrays) {
        for (int c = 0; c < row.size(); ++c)
            m_insert->bindValue(c, row.at(c));
        if (!m_insert->exec())
            fail(*m_insert);
        ++m_written;
        return;
    }
    for (int c = 0; c < row.size(); ++c)
        m_buffer[static_cast<size_t>(c)].append(row.at(c));
    if (++m_buffered == m_rowsPerStatement)
        send();
}

int BatchWriter::finish() {
    if (m_finished)
        throw DbError(QStringLiteral("batch writer into %1 is finished").arg(m_table));
    if (m_arrays)
        send();
    m_insert.reset();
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
