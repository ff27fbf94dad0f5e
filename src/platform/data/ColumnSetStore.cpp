/*
 * Keeps each operator's column layout per key and language in AA_Columnset_base, with
 * AA_Columndic_base as the dictionary of defaults. ensureOperatorSet copies the dictionary into an
 * empty set, load merges the operator's rows with the dictionary, and save replaces the whole set
 * in one transaction. The order of the vector is the order of the columns: save numbers the rows
 * from it and load sorts by those numbers. ColumnSetEditor changes such a list in memory only, so
 * its edits last only once the rows are passed to save.
 */
#include "platform/data/ColumnSetStore.h"
#include "platform/data/DbError.h"
#include <QSet>

namespace korva::platform {

namespace {
// Accepts flags that arrive as a number or as a boolean, whose text is "true". Anything other than
// 1 or true counts as false; NULL takes the caller's choice.
bool flagOf(const QVariant& v, bool whenNull) {
    if (v.isNull())
        return whenNull;
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
}
} // namespace

ColumnSetStore::ColumnSetStore(ConnectionPtr conn, QString userId, QString localeId)
    : m_conn(std::move(conn)), m_userId(std::move(userId)), m_localeId(std::move(localeId)) {}

// Copies only when the operator has no row at all for this key and language, so calling it again
// adds nothing and an incomplete set is not topped up here; load does that. The parameters are
// positional: the user id to insert, then key and language for the dictionary, then all three for
// the NOT EXISTS.
void ColumnSetStore::ensureOperatorSet(const QString& key) {
    const QString k = normalizeKey(key);
    m_conn->exec(QStringLiteral(
                     "INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, cQryField, localeid, iColPos, cCaption, "
                     "bFixed, bDisp, iColWidth, iAlign, bLock, bMustsel, corder) "
                     "SELECT CAST(? AS varchar(20)), cKey, cFld, cQryField, localeid, iColPos, cCaption, bFixed, "
                     "bDisp, iColWidth, iAlign, bLock, bMustsel, corder "
                     "FROM AA_Columndic_base WHERE lower(cKey) = ? AND localeid = ? "
                     "AND NOT EXISTS (SELECT 1 FROM AA_Columnset_base x WHERE x.cuserid = ? "
                     "AND lower(x.cKey) = ? AND x.localeid = ?)"),
                 {m_userId, k, m_localeId, m_userId, k, m_localeId});
}

// The statement must select all eight columns read below by name, and its ORDER BY decides the
// order of the result.
std::vector<ColumnSetRow> ColumnSetStore::readRows(const QString& sql, const QVariantList& params) const {
    const Recordset rs = m_conn->query(sql, params);
    std::vector<ColumnSetRow> out;
    out.reserve(rs.RecordCount());
    for (int r = 0; r < rs.RecordCount(); ++r) {
        ColumnSetRow row;
        row.field = rs.at(r, QStringLiteral("cFld")).toString().trimmed();
        row.caption = rs.at(r, QStringLiteral("cCaption")).toString().trimmed();
        row.shown = flagOf(rs.at(r, QStringLiteral("bDisp")), true);
        row.width = rs.at(r, QStringLiteral("iColWidth")).toInt();
        const QVariant align = rs.at(r, QStringLiteral("iAlign"));
        // A missing alignment is read as 1, not as the 0 that toInt would give for NULL.
        row.align = align.isNull() ? 1 : align.toInt();
        // Kept as a QVariant so that NULL stays distinct from 0 and save can write it back as
        // NULL.
        row.fixed = rs.at(r, QStringLiteral("bFixed"));
        row.order = rs.at(r, QStringLiteral("corder")).toString().trimmed();
        row.mustShow = flagOf(rs.at(r, QStringLiteral("bMustsel")), false);
        out.push_back(row);
    }
    return out;
}

std::vector<ColumnSetRow> ColumnSetStore::defaults(const QString& key) const {
    return readRows(QStringLiteral("SELECT cFld, cCaption, bDisp, iColWidth, iAlign, bFixed, corder, bMustsel "
                                   "FROM AA_Columndic_base WHERE lower(cKey) = ? AND localeid = ? "
                                   "ORDER BY iColPos, cFld"),
                    {normalizeKey(key), m_localeId});
}

// The operator's rows come first in their own order, then the dictionary columns they lack. With
// own rows A, X, B, A and a dictionary of A, B, C the result is A, B, C: X is unknown and the
// second A is a duplicate.
std::vector<ColumnSetRow> ColumnSetStore::load(const QString& key) const {
    const QString k = normalizeKey(key);
    std::vector<ColumnSetRow> own =
        readRows(QStringLiteral("SELECT cFld, cCaption, bDisp, iColWidth, iAlign, bFixed, corder, bMustsel "
                                "FROM AA_Columnset_base WHERE cuserid = ? AND lower(cKey) = ? AND localeid = ? "
                                "ORDER BY iColPos, autoid"),
                 {m_userId, k, m_localeId});
    const std::vector<ColumnSetRow> dict = defaults(key);
    // Without a dictionary there is nothing to filter by; going on would drop every row of the
    // operator.
    if (dict.empty())
        return own;
    QSet<QString> inDict, inOwn;
    for (const ColumnSetRow& d : dict)
        inDict.insert(d.field.toLower());
    std::vector<ColumnSetRow> out;
    for (ColumnSetRow& r : own) {
        const QString f = r.field.toLower();
        if (!inDict.contains(f) || inOwn.contains(f))
            continue;
        inOwn.insert(f);
        out.push_back(r);
    }
    for (const ColumnSetRow& d : dict) {
        if (inOwn.contains(d.field.toLower()))
            continue;
        ColumnSetRow r = d;
        // A column the operator has no row for is shown even where the dictionary hides it. The
        // dictionary's own flag takes effect only through the copy made by ensureOperatorSet.
        r.shown = true;
        out.push_back(r);
    }
    return out;
}

bool ColumnSetStore::locked(const QString& key) const {
    // No language filter, since the lock covers the key in all of them: one locked row is enough.
    // With no rows MAX gives NULL, which reads as unlocked.
    const QVariant v = m_conn->scalar(QStringLiteral("SELECT MAX(bLock) FROM AA_Columnset_base "
                                                     "WHERE cuserid = ? AND lower(cKey) = ?"),
                                      {m_userId, normalizeKey(key)});
    return flagOf(v, false);
}

// An empty list leaves the operator without rows, and load then returns the dictionary's columns,
// all shown.
void ColumnSetStore::save(const QString& key, const std::vector<ColumnSetRow>& rows, bool lockWidths) {
    const QString k = normalizeKey(key);
    // Holds the delete, the inserts and the lock together; without it, a failing insert would
    // leave the old set deleted and the new one incomplete.
    TransactionGuard tx(*m_conn);
    m_conn->exec(QStringLiteral("DELETE FROM AA_Columnset_base WHERE cuserid = ? AND lower(cKey) = ? AND localeid = ?"),
                 {m_userId, k, m_localeId});
    int pos = 0;
    for (const ColumnSetRow& r : rows) {
        // Positions run from 1 in list order, whatever numbers the rows had before.
        ++pos;
        // A required column is stored as shown even if its row says hidden. A NULL fixed value and
        // an empty order are bound as typed NULLs rather than as 0 or an empty text.
        m_conn->exec(QStringLiteral("INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, cQryField, localeid, iColPos, "
                                    "cCaption, bFixed, bDisp, iColWidth, iAlign, bLock, bMustsel, corder) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {m_userId, k, r.field, r.field, m_localeId, pos, r.caption,
                      r.fixed.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(r.fixed.toInt()),
                      (r.shown || r.mustShow) ? 1 : 0, r.width, r.align, lockWidths ? 1 : 0, r.mustShow ? 1 : 0,
                      r.order.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.order)});
    }
    // The width lock holds for the operator's whole set of the key, in every language.
    m_conn->exec(QStringLiteral("UPDATE AA_Columnset_base SET bLock = ? WHERE cuserid = ? AND lower(cKey) = ?"),
                 {lockWidths ? 1 : 0, m_userId, k});
    // commit reports failure through its result, which would pass unnoticed if it were not turned
    // into an exception.
    if (!tx.commit())
        throw DbError(QStringLiteral("column set of %1 not saved").arg(k));
}

// Returns the row's new index, so the caller can keep it selected; an invalid index or the top row
// comes back unchanged.
int ColumnSetEditor::moveUp(int row) {
    if (!valid(row) || row == 0)
        return row;
    std::swap(m_rows[row], m_rows[row - 1]);
    return row - 1;
}

int ColumnSetEditor::moveDown(int row) {
    if (!valid(row) || row == count() - 1)
        return row;
    std::swap(m_rows[row], m_rows[row + 1]);
    return row + 1;
}

bool ColumnSetEditor::setShown(int row, bool shown) {
    if (!valid(row))
        return false;
    // A required column can be shown but not hidden. The false result tells the caller that
    // nothing changed.
    if (!shown && m_rows[row].mustShow)
        return false;
    m_rows[row].shown = shown;
    return true;
}

bool ColumnSetEditor::setWidth(int row, int width) {
    // Zero is a valid width; only negative ones are refused.
    if (!valid(row) || width < 0)
        return false;
    m_rows[row].width = width;
    return true;
}

} // namespace korva::platform
