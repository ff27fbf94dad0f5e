#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

namespace korva::calendar {

// The values of a settings screen's controls at the moment it saves or deletes, named after
// the controls (EdtCode, ChkTime, TvwRule, SGrdTimePeriod...). The screen fills it and hands
// it to the settings engine; the engine never reads a screen.
class SettingsRecord {
public:
    using Row = QStringList; // cell texts by column number

    // Edit boxes and plain text values (Edt..., txt..., strFormulaID).
    SettingsRecord& setText(const QString& field, const QString& text);
    // Check boxes: 0 not ticked, anything else ticked.
    SettingsRecord& setCheck(const QString& field, int state);
    // Combo boxes: the text of the selected item, empty when none is selected.
    SettingsRecord& setCombo(const QString& field, const QString& text);
    // Time pickers: kept as "HH:mm:ss".
    SettingsRecord& setTime(const QString& field, const QTime& time);
    // Trees: the key of the selected node ("r" + code...).
    SettingsRecord& setTreeKey(const QString& field, const QString& key);
    // Multi-selection lists: the selected item texts in list order.
    SettingsRecord& setList(const QString& field, const QStringList& items);
    // Grids: the data rows in row order (no header row). For the rest-day grid: the selected rows.
    SettingsRecord& setRows(const QString& field, std::vector<Row> rows);

    bool has(const QString& field) const;
    QString text(const QString& field) const;    // trimmed
    int check(const QString& field) const;       // 0 or 1; 0 when absent
    QString combo(const QString& field) const;   // trimmed
    QString time(const QString& field) const;    // "HH:mm:ss", empty when absent
    QString treeKey(const QString& field) const; // trimmed
    QStringList list(const QString& field) const;
    const std::vector<Row>& rows(const QString& field) const;
    // Trimmed text of one cell; empty when the row is shorter.
    static QString cell(const Row& row, int column);

private:
    QHash<QString, QString> m_texts;
    QHash<QString, int> m_checks;
    QHash<QString, QStringList> m_lists;
    QHash<QString, std::vector<Row>> m_rows;
};

} // namespace korva::calendar
