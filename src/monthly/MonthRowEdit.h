#pragma once
#include "MonthEditState.h"
#include "host/ColumnSets.h"
#include "host/clsItemContent.h"
#include "platform/data/ColumnLimits.h"
#include "platform/services/clsRowCheck.h"
#include <QDate>
#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

// A column of the month grid as editing sees it; grid column c is element c (0 the empty one).
struct MonthColumn {
    QString field; // the hr_tm_monthresult column
    QString caption;
    int itemType = 0; // 3 whole number, 4 decimal, 9 reference, anything else text
    int decimals = 0;
    bool required = false;
    bool shown = true; // has a width
    QString defaultText;
};
using MonthColumns = std::vector<MonthColumn>;
MonthColumns MonthColumnsOf(const host::ColumnItems& items);
// The grid column of a field (case and blanks ignored); 0 when none.
int FindMonthColumn(const MonthColumns& columns, const QString& field);
// The key columns of a row added by hand: the system columns without nWorkHours, which is typed.
const QStringList& MonthAddedKeyColumns();

// One edit of month rows, from Add or Modify to Save or Cancel: the check rules of the month
// table and the item dictionary's types and system flags, read once as the edit begins, and
// what the edit has touched.
class MonthRowEdit {
public:
    // Reads the rules and the dictionary; throws DbError (the edit is then not begun).
    void begin(korva::platform::Connection& conn, MonthEditState::Mode mode, const QString& year,
               const QString& period);
    void end();
    MonthEditState::Mode mode() const { return m_mode; }
    bool active() const { return m_mode != MonthEditState::Browse; }
    const QString& year() const { return m_year; }
    const QString& period() const { return m_period; }

    // Add: the first appended grid row and each appended row's department code (the grid shows
    // the name). Modify: the rows of the page end at lastRow.
    int firstNewRow = host::FirstDataRow;
    int lastRow = host::FirstDataRow;
    QHash<int, QString> depCodes;

    // A row whose cells were edited, listed once, in the order first edited.
    void recordChanged(int gridRow);
    const std::vector<int>& changedRows() const { return m_changed; }

    const std::vector<korva::platform::clsCheckRule>& rules() const { return m_rules; }
    // The item dictionary's type of a field (0 when it has none) and whether it is a system item.
    int itemType(const QString& field) const;
    bool isSystemItem(const QString& field) const;
    // What a month column holds: a whole-number item what a 32-bit integer holds; a decimal as the
    // schema declares it, else, for an item added at run time, as the item dictionary gives it;
    // nothing for another column.
    std::optional<korva::platform::ItemLimits> columnLimits(const QString& field) const;
    // A field's text of a row as the rules take it: numbers for number items, NULL when empty.
    QVariant ruleValue(const QString& field, const QString& text) const;

    // Lets a test or a bench begin an edit on given rules and dictionary (itemLimits: the
    // length and decimals of decimal items, by lower-case field).
    void beginWith(MonthEditState::Mode mode, const QString& year, const QString& period,
                   std::vector<korva::platform::clsCheckRule> rules, QHash<QString, int> types,
                   QHash<QString, bool> systemItems,
                   QHash<QString, korva::platform::NumericLimits> itemLimits = {});

private:
    MonthEditState::Mode m_mode = MonthEditState::Browse;
    QString m_year, m_period;
    std::vector<int> m_changed;
    std::vector<korva::platform::clsCheckRule> m_rules;
    QHash<QString, int> m_types;        // lower-case field
    QHash<QString, bool> m_systemItems; // lower-case field
    QHash<QString, korva::platform::NumericLimits> m_itemLimits; // lower-case field
};

// The answer to an edited cell.
struct CellAnswer {
    enum Kind {
        Accept, // the cell takes text
        Refuse, // message shown (when not empty), the edit goes on
        AsTyped // no answer: the cell keeps what was typed
    };
    Kind kind = Accept;
    QString text;
    QString message; // "" when there is none, or the check showed its own
};

// The texts of the row being checked, by field (the edited cell holds its old text).
using MonthRowText = std::function<QString(const QString& field)>;

// Checks a typed cell of a month row: required value, whole number or decimal by the item
// dictionary, non-negative user items, the unit minimum of the field's business kind, the
// month maximum, then the check rules that name the field over the row with the typed value.
CellAnswer ValidateMonthResultCell(const MonthRowEdit& edit, const MonthColumn& column, const QString& typed,
                                   const MonthRowText& row, bool classic);

// A data row of the grid: its row number and its cell texts by grid column.
struct MonthSheetRow {
    int gridRow = 0;
    QStringList cells;
    QString text(int col) const { return col > 0 && col < cells.size() ? cells.at(col) : QString(); }
};

struct MonthSaveRequest {
    QDate from, end; // the period's span (sealed test)
    MonthColumns columns;
    std::vector<MonthSheetRow> rows; // every data row of the grid, top to bottom
};

struct MonthSaveOutcome {
    bool saved = false;
    QString message;             // the refusal or failure to show; "" when none
    QStringList approvedSkipped; // modify: persons whose changed row was approved meanwhile
    int written = 0;
};

// Saves the edit: the sealed test, the persons of the rows, added rows not stored yet, required
// cells, then in one transaction the check rules of every written row and the write: added
// rows inserted (key columns always, the department by its code, no row of the period there
// already), changed rows updated by key where not approved. Nothing is written unless all of it is.
MonthSaveOutcome SaveMonthRows(korva::platform::Connection& conn, const MonthRowEdit& edit,
                               const MonthSaveRequest& request);

// The messages after a save that skipped rows approved meanwhile ("" when none was).
QString ApprovedSkippedMessage(const QStringList& persons);

} // namespace korva::monthly
