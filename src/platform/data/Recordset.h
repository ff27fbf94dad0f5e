/*
 * Holds rows and field names together with a cursor, m_pos, that the current-row getters read. The
 * cursor starts at 0, so a filled recordset stands on its first row without MoveFirst. Moves are
 * not clamped; eof() and bof() tell whether the position has left the rows.
 */
#pragma once
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace korva::platform {

// A fully buffered result: exact RecordCount, free movement, case-insensitive field names.
class Recordset {
public:
    Recordset() = default;
    Recordset(QStringList fields, std::vector<QVariantList> rows);

    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList& fieldNames() const { return m_fields; }
    // Also true before the first row: with 3 rows, positions 3 and -1 both count as eof, so !eof()
    // means that a current row exists.
    bool eof() const { return m_pos >= RecordCount() || m_pos < 0; }
    bool bof() const { return m_pos < 0 || RecordCount() == 0; }
    bool isEmpty() const { return m_rows.empty(); }
    int position() const { return m_pos; }
    void MoveFirst() { m_pos = 0; }
    void MoveNext() { ++m_pos; }
    void MovePrevious() { --m_pos; }
    // On an empty set this gives -1, where eof() and bof() both hold.
    void MoveLast() { m_pos = RecordCount() - 1; }
    void Move(int row) { m_pos = row; }

    int fieldIndex(const QString& name) const; // -1 when absent
    QVariant value(int col) const;
    QVariant value(const QString& field) const; // of the current row; NULL when absent or at eof
    QVariant at(int row, int col) const;
    QVariant at(int row, const QString& field) const;
    QString text(const QString& field) const; // NULL as empty text
    int integer(const QString& field) const;
    double number(const QString& field) const;
    QDate date(const QString& field) const;
    QDateTime dateTime(const QString& field) const;
    const std::vector<QVariantList>& rows() const { return m_rows; }

private:
    QStringList m_fields;
    std::vector<QVariantList> m_rows;
    int m_pos = 0;
};

} // namespace korva::platform
