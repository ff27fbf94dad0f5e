/*
 * Stores a screen's values by control name in four separate maps for texts, ticks, lists and grid
 * rows. Combo boxes, times and tree keys share the text map, so setting two of these under one
 * name keeps the later value. Setters return the record for chaining, and getters give an empty or
 * zero value for an absent name.
 */
#include "SettingsRecord.h"

namespace korva::calendar {

SettingsRecord& SettingsRecord::setText(const QString& field, const QString& text) {
    m_texts.insert(field, text);
    return *this;
}

SettingsRecord& SettingsRecord::setCheck(const QString& field, int state) {
    // Any nonzero state is stored as 1, so a partly checked box (2 in Qt) counts as ticked.
    m_checks.insert(field, state != 0 ? 1 : 0);
    return *this;
}

SettingsRecord& SettingsRecord::setCombo(const QString& field, const QString& text) {
    return setText(field, text);
}

SettingsRecord& SettingsRecord::setTime(const QString& field, const QTime& time) {
    // An invalid time is stored as an empty text, which reads back like an absent one.
    return setText(field, time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString());
}

SettingsRecord& SettingsRecord::setTreeKey(const QString& field, const QString& key) {
    return setText(field, key);
}

SettingsRecord& SettingsRecord::setList(const QString& field, const QStringList& items) {
    m_lists.insert(field, items);
    return *this;
}

SettingsRecord& SettingsRecord::setRows(const QString& field, std::vector<Row> rows) {
    m_rows.insert(field, std::move(rows));
    return *this;
}

// Tells a field set to an empty value from one never set, which the getters cannot.
bool SettingsRecord::has(const QString& field) const {
    return m_texts.contains(field) || m_checks.contains(field) || m_lists.contains(field) ||
           m_rows.contains(field);
}

QString SettingsRecord::text(const QString& field) const {
    return m_texts.value(field).trimmed();
}

int SettingsRecord::check(const QString& field) const {
    return m_checks.value(field, 0);
}

QString SettingsRecord::combo(const QString& field) const {
    return text(field);
}

QString SettingsRecord::time(const QString& field) const {
    return text(field);
}

QString SettingsRecord::treeKey(const QString& field) const {
    return text(field);
}

QStringList SettingsRecord::list(const QString& field) const {
    return m_lists.value(field);
}

// Returns a reference to avoid copying the grid; an absent name gets a shared empty vector. Do not
// keep the reference past a later setRows or the record's life.
const std::vector<SettingsRecord::Row>& SettingsRecord::rows(const QString& field) const {
    static const std::vector<Row> none;
    auto it = m_rows.constFind(field);
    return it == m_rows.constEnd() ? none : it.value();
}

QString SettingsRecord::cell(const Row& row, int column) {
    return column >= 0 && column < row.size() ? row.at(column).trimmed() : QString();
}

} // namespace korva::calendar
