#pragma once
#include "platform/data/Connection.h"
#include <QString>
#include <vector>

namespace korva::platform {

// One column of an operator's column set (AA_Columnset_base), or of a key's column dictionary.
struct ColumnSetRow {
    QString field;   // cFld, the item code
    QString caption; // cCaption
    bool shown = true;
    int width = 0;   // twips
    int align = 1;   // grid alignment code
    QVariant fixed;  // bFixed as stored (may be NULL)
    QString order;   // corder
    bool mustShow = false; // bMustsel: the column cannot be hidden
};

// The column sets of one operator in one language: what the column-set dialog reads and saves.
// Keys are kept in lower case, so a key written in any case names one set.
class ColumnSetStore {
public:
    ColumnSetStore(ConnectionPtr conn, QString userId, QString localeId);

    static QString normalizeKey(const QString& key) { return key.trimmed().toLower(); }

    // Gives the operator the key's dictionary as column set when the operator has none yet.
    // Throws DbError.
    void ensureOperatorSet(const QString& key);
    // The operator's columns in position order. Columns the dictionary no longer has are left
    // out; dictionary columns missing from the set follow, shown (as the result grids show them).
    std::vector<ColumnSetRow> load(const QString& key) const;
    // The key's default columns (its column dictionary) in default order.
    std::vector<ColumnSetRow> defaults(const QString& key) const;
    // True when the operator's set locks the column widths.
    bool locked(const QString& key) const;
    // Replaces the operator's set of the key in one transaction; positions follow the order given.
    void save(const QString& key, const std::vector<ColumnSetRow>& rows, bool lockWidths);

private:
    std::vector<ColumnSetRow> readRows(const QString& sql, const QVariantList& params) const;
    ConnectionPtr m_conn;
    QString m_userId;
    QString m_localeId;
};

// Editing of a column list as the dialog offers it; no database, no widgets.
class ColumnSetEditor {
public:
    void setRows(std::vector<ColumnSetRow> rows) { m_rows = std::move(rows); }
    const std::vector<ColumnSetRow>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }
    // Each returns the row's new index (unchanged when it cannot move).
    int moveUp(int row);
    int moveDown(int row);
    // False when the column must stay shown.
    bool setShown(int row, bool shown);
    // Widths below 0 are refused.
    bool setWidth(int row, int width);

private:
    bool valid(int row) const { return row >= 0 && row < count(); }
    std::vector<ColumnSetRow> m_rows;
};

} // namespace korva::platform
