/*
 * Serves bounds-checked reads over rows already held in memory. Reads by name first turn the name
 * into a column index, then end in at(int, int), which does the range check. A missing field or a
 * cursor off the rows thus yields a null QVariant, not an error.
 */
#include "platform/data/Recordset.h"
#include "platform/data/DateBinding.h"

namespace korva::platform {

Recordset::Recordset(QStringList fields, std::vector<QVariantList> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows)) {}

// With duplicate names, or names that differ only in case, the first column wins.
int Recordset::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Recordset::at(int row, int col) const {
    if (row < 0 || row >= RecordCount() || col < 0 || col >= FieldCount())
        return {};
    // The column was checked against m_fields, not this row, so a row must hold a value for each
    // field.
    return m_rows[static_cast<size_t>(row)][col];
}

QVariant Recordset::at(int row, const QString& field) const { return at(row, fieldIndex(field)); }
QVariant Recordset::value(int col) const { return at(m_pos, col); }
QVariant Recordset::value(const QString& field) const { return at(m_pos, fieldIndex(field)); }
QString Recordset::text(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}
int Recordset::integer(const QString& field) const { return value(field).toInt(); }
double Recordset::number(const QString& field) const { return value(field).toDouble(); }
QDate Recordset::date(const QString& field) const { return dateFromDb(value(field)); }
QDateTime Recordset::dateTime(const QString& field) const { return dateTimeFromDb(value(field)); }

} // namespace korva::platform
