#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
struct NumericLimits;
}

// Manual correction of day and overtime results: the checks of a typed cell and the two saves,
// without widgets.
namespace korva::daily {

// What a check makes of a typed cell: accepted or refused, the message to show (empty when
// there is none, or when the limit check has already shown its own), and the text the cell
// keeps.
struct CellVerdict {
    bool accepted = true;
    QString message;
    QString text;
    QString manHours; // overtime of compute type 1: 应算加班时间 follows (empty: unchanged)
};

// 实际加班时间 (column OtHours) and 扣除时间 (OtSubHours) of the overtime list; other columns
// pass unchanged. computeType is the row's compute type as listed.
CellVerdict ValidateOverTimeResultCell(int column, const QString& text, const QString& computeType);

// A result column of the day list as its descriptor rows describe it.
struct DayColumnInfo {
    QString field; // the hr_tm_dayresult column
    QString caption;
    int type = 0; // 3 whole number, 4 decimal, other text-like
    int decimals = 0;
    bool required = false;
};
// The item type, system flag, length and decimals of a day-result field, from the item
// dictionary; type 0 when the item is unknown. A read that failed is no unknown item: unread
// then holds what the clerk is told (the busy text when another user's write is in the way).
struct DayItemFlags {
    int itemType = 0;
    bool system = false;
    int length = 0, decimals = 0;
    QString unread;
    static DayItemFlags read(platform::Connection& conn, const QString& field);
};
CellVerdict ValidateDayResultCell(const DayColumnInfo& column, const QString& text, const DayItemFlags& item);

// The outcome of a save; nothing was written unless ok.
struct CorrectionSave {
    bool ok = false;
    QString message; // for the clerk
    QString reason;  // for the log
    int rows = 0;
};

// One edited day row: the person, the duty date and the texts of the editable fields.
struct DayEditRow {
    QString person;
    QDate dutyDate;
    QStringList values; // in the order of the fields
};
struct DayEditField {
    QString field;
    int type = 0; // the column's item type: 3 and 4 are written as numbers (grouping commas dropped)
};
// Writes every editable field of every edited row, one transaction; a field that is no day
// result item, a row gone meanwhile, or a value that is no number, does not fit its column or is
// above its day maximum writes nothing (the message names the field). A number is stored as its
// column rounds it, the same on both databases.
CorrectionSave SaveDayResults(platform::Connection& conn, const std::vector<DayEditField>& fields,
                              const std::vector<DayEditRow>& rows);

// One edited overtime row: its key and the three hour texts as listed.
struct OverTimeEditRow {
    QString recordId;
    QString manHours, hours, subHours;
    // Which of the three the clerk changed; one left as shown keeps its stored value.
    bool manChanged = true, hoursChanged = true, subChanged = true;
};
// Writes the changed actual and deducted hours (an empty deduction as null), and the hours to
// count for compute types 1 and 2 only, one transaction; a row with nothing changed is not written.
CorrectionSave SaveOverTimeResults(platform::Connection& conn, const std::vector<OverTimeEditRow>& rows);

} // namespace korva::daily
