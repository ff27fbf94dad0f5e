/*
 * Keeps the run-time columns of the two result tables in step with their rows in the two
 * dictionary tables, and reads them back. Each writing call checks its input, opens a transaction
 * guard, makes its changes and commits; a refusal on the way leaves through fail() with the guard
 * uncommitted. Identifiers in DDL cannot be bound, so table names come from a fixed list and
 * column names pass the item code check before they are pasted in. Dictionary rows read by
 * resultItems() are kept per thread and connection for one transaction, and a write here drops
 * that copy.
 */
#include "platform/data/ItemDictService.h"
#include "platform/data/DbError.h"
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>

namespace korva::platform {

namespace {

// The key is what the dictionary stores and what lookups compare; the name is used only to build
// ALTER TABLE statements.
struct ResultTable {
    const char* key;  // lower-case table code
    const char* name; // table name for DDL
};
constexpr ResultTable kTables[] = {
    {"hr_tm_dayresult", "hr_tm_DayResult"},
    {"hr_tm_monthresult", "hr_tm_MonthResult"},
};

// Both INSERTs of AddColumns() use this order, so its value list must follow it. The insert into
// the base table cuts off the first two names by splitting at ", ", so the separator and the two
// leading columns matter too.
const char* const kDictColumns =
    "ctablecode, citemcode, vitemname, vdescription, iitemtype, iitemlen, iitemdec, bnullflag, bdefault, "
    "bdisplay, bdelflag, bsysflag, ishoworder";

// The result tables' rows as a transaction read them, per connection (one thread uses a connection
// at a time). The serial tells one transaction from the next, on any connection.
struct ItemsOfTransaction {
    // Transaction in which the rows were read. A copy whose serial differs from the connection's
    // current one is ignored and replaced at the next read.
    quint64 serial = 0;
    std::shared_ptr<const std::vector<ResultItem>> rows;
};
// Being per thread, the table needs no lock. The connection's address is only a key and is never
// followed.
thread_local QHash<const Connection*, ItemsOfTransaction> t_resultItems;

// A write of the dictionary: what the transaction read before it no longer holds.
struct DictionaryWrite {
    // Clearing at the start makes reads during the write go to the database. Clearing again at the
    // end drops a copy that such a read stored halfway. The writers declare this object before
    // their transaction guard, so the second clearing comes after the guard has ended.
    explicit DictionaryWrite(const Connection& c) : conn(c) { t_resultItems.remove(&conn); }
    ~DictionaryWrite() { t_resultItems.remove(&conn); }
    DictionaryWrite(const DictionaryWrite&) = delete;
    DictionaryWrite& operator=(const DictionaryWrite&) = delete;
    const Connection& conn;
};

} // namespace

std::shared_ptr<const std::vector<ResultItem>> resultItems(Connection& conn) {
    // Outside a transaction another writer may commit between two calls, so nothing is kept then.
    const bool inTransaction = conn.transactionDepth() > 0;
    if (inTransaction) {
        const auto known = t_resultItems.constFind(&conn);
        if (known != t_resultItems.cend() && known->serial == conn.transactionSerial())
            return known->rows;
    }
    auto rows = std::make_shared<std::vector<ResultItem>>();
    // Rows marked deleted come along with their flag, and rows whose column is missing are not
    // left out, unlike in items().
    const Recordset rs = conn.query(
        QStringLiteral("SELECT lower(ctablecode), citemcode, vitemname, iitemtype, iitemlen, iitemdec, bdelflag FROM "
                       "hr_sys_itemdict WHERE lower(ctablecode) IN ('hr_tm_dayresult', 'hr_tm_monthresult')"));
    rows->reserve(static_cast<size_t>(rs.RecordCount()));
    for (const QVariantList& r : rs.rows())
        rows->push_back({r.at(0).toString().trimmed(), r.at(1).toString().trimmed(), r.at(2).toString().trimmed(),
                         r.at(3), r.at(4), r.at(5), r.at(6)});
    // The copy shares ownership with the callers, so a list already handed out stays valid, though
    // no longer current, after a write has removed it here.
    if (inTransaction)
        t_resultItems.insert(&conn, {conn.transactionSerial(), rows});
    return rows;
}

ItemDictService::ItemDictService(Connection& conn, QString localeId) : m_conn(conn), m_locale(std::move(localeId)) {}

bool ItemDictService::isValidItemCode(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return re.match(code).hasMatch();
}

// " HR_TM_DayResult " gives "hr_tm_dayresult". The empty result is how the other methods recognise
// a table they must not touch.
QString ItemDictService::tableKey(const QString& tableCode) {
    const QString lower = tableCode.trimmed().toLower();
    for (const auto& t : kTables)
        if (lower == QLatin1String(t.key))
            return lower;
    return {};
}

// Expects a key from tableKey(), already trimmed and in lower case; anything else gives an empty
// name.
QString ItemDictService::tableName(const QString& key) const {
    for (const auto& t : kTables)
        if (key == QLatin1String(t.key))
            return QLatin1String(t.name);
    return {};
}

// Quoting lets a reserved word such as Order serve as a column name. A quoted name keeps its case
// on PostgreSQL, so the folding has to come before it.
QString ItemDictService::quoted(const QString& column) const {
    // PostgreSQL folds unquoted names to lower case: create the lower-case name, so readers
    // that write the name unquoted in any case find it. SQLite names ignore case anyway.
    const QString name = m_conn.isPostgres() ? column.toLower() : column;
    return m_conn.db().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

// Returns false so that a caller can record the reason and leave in one statement.
bool ItemDictService::fail(const QString& text) {
    m_error = text;
    return false;
}

// Runs over the whole list before a transaction is opened, so a bad last entry is refused before
// the first column is touched.
bool ItemDictService::checkField(const ItemField& f, bool forAdd) {
    if (tableKey(f.tableCode).isEmpty())
        return fail(QStringLiteral("not a result table: %1").arg(f.tableCode));
    if (!isValidItemCode(f.itemCode))
        return fail(QStringLiteral("not a valid item code: %1").arg(f.itemCode));
    // A drop needs only the two codes; type and length may be left at their defaults.
    if (!forAdd)
        return true;
    if (f.itemType == 4) {
        // Length 10 with 2 decimals passes, while length 2 with 3 decimals is refused because the
        // scale exceeds the precision.
        if (f.itemLength < 1 || f.itemLength > 38 || f.itemDecimals < 0 || f.itemDecimals > f.itemLength)
            return fail(QStringLiteral("bad length or decimals for %1").arg(f.itemCode));
    } else if (f.itemType != 3) {
        return fail(QStringLiteral("unsupported item type %1 for %2").arg(f.itemType).arg(f.itemCode));
    }
    return true;
}

// Asks the database's own catalogue, not the dictionary, so fixed columns without a dictionary row
// are listed too. An unknown table gives an empty list.
QStringList ItemDictService::columns(const QString& tableCode) {
    const QString key = tableKey(tableCode);
    if (key.isEmpty())
        return {};
    const Recordset rs = m_conn.query(m_conn.dialect().listColumnsSql(), {key});
    QStringList out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out << rs.at(i, 0).toString();
    return out;
}

bool ItemDictService::columnExists(const QString& tableCode, const QString& column) {
    for (const QString& c : columns(tableCode))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ALTER TABLE takes part in transactions on both databases, so a failure at the third field also
// undoes the columns and rows of the first two.
bool ItemDictService::AddColumns(const ItemFields& fields) {
    const DictionaryWrite write(m_conn);
    m_error.clear();
    for (const ItemField& f : fields)
        if (!checkField(f, true))
            return false;
    try {
        TransactionGuard tx(m_conn);
        // Without a transaction the ALTER TABLE would stand even if a later dictionary insert
        // failed.
        if (!tx.active())
            return fail(QStringLiteral("no transaction"));
        for (const ItemField& f : fields) {
            const QString key = tableKey(f.tableCode);
            // Asked anew for each field, after the earlier ones were added, so a code given twice
            // in one call is refused at its second turn.
            if (columnExists(key, f.itemCode))
                return fail(QStringLiteral("column %1 already exists in %2").arg(f.itemCode, key));
            const QString type = f.itemType == 4
                                     ? QStringLiteral("numeric(%1,%2)").arg(f.itemLength).arg(f.itemDecimals)
                                     : QStringLiteral("integer");
            m_conn.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(tableName(key), quoted(f.itemCode), type));
            // Stale rows of an earlier column of this name go first.
            const QVariantList keyArgs{key, f.itemCode.toLower()};
            m_conn.exec(QStringLiteral("DELETE FROM hr_sys_itemdict WHERE ctablecode = ? AND lower(citemcode) = ?"),
                        keyArgs);
            m_conn.exec(
                QStringLiteral("DELETE FROM hr_sys_itemdict_base WHERE ctablecode = ? AND lower(citemcode) = ?"),
                keyArgs);
            // Places the new item last in its table: with a highest order of 12 it gets 13, and
            // the first item of an empty table gets 1. Several fields of one call are numbered one
            // after another.
            const int order = m_conn
                                  .scalar(QStringLiteral("SELECT COALESCE(MAX(ishoworder), 0) + 1 AS n FROM "
                                                         "hr_sys_itemdict WHERE ctablecode = ?"),
                                          {key})
                                  .toInt();
            // An integer item is recorded with length 4 and no decimals, whatever the caller
            // filled in.
            const int len = f.itemType == 4 ? f.itemLength : 4;
            const int dec = f.itemType == 4 ? f.itemDecimals : 0;
            // Thirteen values in the order of kDictColumns. The caption serves as name and
            // description, and the system flag, last but one, is 0, which is what lets
            // DropColumns() remove the item later.
            const QVariantList values{key, f.itemCode, f.itemName, f.itemName, f.itemType, len, dec,
                                      0,   0,          f.display ? 1 : 0, 0, 0, order};
            m_conn.exec(QStringLiteral("INSERT INTO hr_sys_itemdict (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(QLatin1String(kDictColumns)),
                        values);
            QVariantList baseValues = values;
            // The base table has the locale as its third column, so it goes in after the two codes
            // and makes fourteen values.
            baseValues.insert(2, m_locale);
            m_conn.exec(QStringLiteral("INSERT INTO hr_sys_itemdict_base (ctablecode, citemcode, localeid, %1) VALUES "
                                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(QString::fromLatin1(kDictColumns).section(QStringLiteral(", "), 2)),
                        baseValues);
        }
        if (!tx.commit())
            return fail(QStringLiteral("the transaction could not be committed"));
        return true;
    } catch (const DbError& e) {
        return fail(e.message());
    }
}

// Works through the list in one transaction, so a fixed column anywhere in it also brings back the
// columns dropped before it.
bool ItemDictService::DropColumns(const ItemFields& fields) {
    const DictionaryWrite write(m_conn);
    m_error.clear();
    for (const ItemField& f : fields)
        if (!checkField(f, false))
            return false;
    try {
        TransactionGuard tx(m_conn);
        if (!tx.active())
            return fail(QStringLiteral("no transaction"));
        for (const ItemField& f : fields) {
            const QString key = tableKey(f.tableCode);
            const QVariantList keyArgs{key, f.itemCode.toLower()};
            const Recordset row = m_conn.query(
                QStringLiteral("SELECT bsysflag FROM hr_sys_itemdict WHERE ctablecode = ? AND lower(citemcode) = ?"),
                keyArgs);
            const bool exists = columnExists(key, f.itemCode);
            // A column that exists without a dictionary row counts as fixed: nothing records that
            // it was added at run time.
            if (exists && (row.isEmpty() || row.at(0, 0).toInt() != 0))
                return fail(QStringLiteral("%1 of %2 is a fixed column").arg(f.itemCode, key));
            // Reached when the column is missing but its row carries the system flag; that row is
            // protected as well.
            if (!row.isEmpty() && row.at(0, 0).toInt() != 0)
                return fail(QStringLiteral("%1 of %2 is a fixed item").arg(f.itemCode, key));
            // With the column already gone, the deletes below still clear rows left behind, so
            // repeating a drop succeeds.
            if (exists)
                m_conn.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(tableName(key), quoted(f.itemCode)));
            m_conn.exec(QStringLiteral("DELETE FROM hr_sys_itemdict WHERE ctablecode = ? AND lower(citemcode) = ?"),
                        keyArgs);
            m_conn.exec(
                QStringLiteral("DELETE FROM hr_sys_itemdict_base WHERE ctablecode = ? AND lower(citemcode) = ?"),
                keyArgs);
        }
        if (!tx.commit())
            return fail(QStringLiteral("the transaction could not be committed"));
        return true;
    } catch (const DbError& e) {
        return fail(e.message());
    }
}

bool ItemDictService::RenameItem(const QString& tableCode, const QString& itemCode, const QString& caption) {
    const DictionaryWrite write(m_conn);
    m_error.clear();
    const QString key = tableKey(tableCode);
    if (key.isEmpty() || !isValidItemCode(itemCode))
        return fail(QStringLiteral("unknown item %1 of %2").arg(itemCode, tableCode));
    try {
        TransactionGuard tx(m_conn);
        if (!tx.active())
            return fail(QStringLiteral("no transaction"));
        const QVariantList args{caption, caption, key, itemCode.toLower()};
        const int n = m_conn.exec(QStringLiteral("UPDATE hr_sys_itemdict SET vitemname = ?, vdescription = ? "
                                                 "WHERE ctablecode = ? AND lower(citemcode) = ?"),
                                  args);
        // The main table decides whether the item exists. The count of the second update is not
        // looked at, so an item without a base row can still be renamed.
        if (n < 1)
            return fail(QStringLiteral("no dictionary row for %1 of %2").arg(itemCode, key));
        // No locale is named in the condition, so the caption is set in the base rows of all
        // locales of the item.
        m_conn.exec(QStringLiteral("UPDATE hr_sys_itemdict_base SET vitemname = ?, vdescription = ? "
                                   "WHERE ctablecode = ? AND lower(citemcode) = ?"),
                    args);
        if (!tx.commit())
            return fail(QStringLiteral("the transaction could not be committed"));
        return true;
    } catch (const DbError& e) {
        return fail(e.message());
    }
}

std::vector<ItemInfo> ItemDictService::items(const QString& tableCode) {
    std::vector<ItemInfo> out;
    const QString key = tableKey(tableCode);
    if (key.isEmpty())
        return out;
    // The column names are fetched once here, which saves a catalogue query per dictionary row.
    const QStringList cols = columns(key);
    const Recordset rs = m_conn.query(
        QStringLiteral("SELECT citemcode, vitemname, iitemtype, iitemlen, iitemdec, bsysflag, bdisplay FROM "
                       "hr_sys_itemdict WHERE ctablecode = ? ORDER BY ishoworder, citemcode"),
        {key});
    for (int i = 0; i < rs.RecordCount(); ++i) {
        ItemInfo info;
        info.tableCode = key;
        info.itemCode = rs.at(i, 0).toString();
        // A row whose column is not in the table is left out, so a caller can select the listed
        // codes without hitting an unknown column.
        if (!cols.contains(info.itemCode, Qt::CaseInsensitive))
            continue;
        info.itemName = rs.at(i, 1).toString();
        info.itemType = rs.at(i, 2).toInt();
        info.itemLength = rs.at(i, 3).toInt();
        info.decimals = rs.at(i, 4).toInt();
        info.system = rs.at(i, 5).toInt() != 0;
        // A NULL display flag counts as shown, whereas a NULL system flag above reads as 0, a
        // run-time item.
        info.display = rs.at(i, 6).isNull() || rs.at(i, 6).toInt() != 0;
        out.push_back(info);
    }
    return out;
}

// Loads the whole list of the table for one answer, two queries a call; a loop over many codes
// does better with items().
std::optional<ItemInfo> ItemDictService::item(const QString& tableCode, const QString& itemCode) {
    for (const ItemInfo& i : items(tableCode))
        if (i.itemCode.compare(itemCode, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

} // namespace korva::platform
