#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace korva::platform {
class IComboList;
}

namespace korva::host {

// Conversions (no database, no message).
QString BoolToYesNo(bool flag);             // "是" / "否"
int YesNoToBool(const QString& text);       // 1 "是", 0 "否", -1 any other text
QString DayOffsetToText(int offset);        // -1 "前一天", 1 "后一天", else "当天"
int DayOffsetFromText(const QString& text); // -1, 0, 1; 0 for any other text
QString NullToText(const QVariant& value);  // "" for NULL
int CountBars(const QString& text);         // "|" in the trimmed text
qint32 MaxLong(qint32 a, qint32 b);
qint32 MinLong(qint32 a, qint32 b);
// Smallest whole number not below the value (halves round to even before the test).
// Throws std::out_of_range for a value no 64-bit whole number holds (or NaN).
qint64 CeilNumber(double value);
int CheckIntSign(const QString& text);        // 0 no whole number, 2 negative, 1 otherwise
int CheckNumSign(const QString& text);        // 0 no number, 2 negative, 1 otherwise
QString GetTextInParens(const QString& text); // "name(code)" -> "code"
QString GetComputeTypeText(int type);         // 1..6, "" otherwise

// Dates typed or stored: "YYYY/MM/DD", "YYYY-M-D", "YYYY.M.D", optionally followed by a time
// ("HH:MM" or "HH:MM:SS", after a blank or 'T'). Locale-free; invalid when not readable.
QDate DateFromText(const QString& text);
QDateTime DateTimeFromText(const QString& text); // a date without time is midnight
// The date text "YYYY/MM/DD" of a value, "" when empty, unreadable (messages when warn) or
// outside 1900/01/01..3000/01/01 (silently).
QString FormatDateText(const QString& value, bool warn = false);
QString FormatDateText(const QDate& value, bool warn = false);
QString GetMonthFirstDay(const QString& date); // "" when the text is no date
QString GetMonthLastDay(const QString& date);

// Key filters of code and name fields: a refused key is set to 0.
void FilterCodeKey(int& key, bool lowerOnly);
void FilterNameKey(int& key);
// The same rules over a whole text (pasted or dropped): refused characters are removed.
QString FilterCodeText(const QString& text, bool lowerOnly);
QString FilterNameText(const QString& text);

// Asks whether to save edits when adding (1) or modifying (2): 6 yes, 7 no, 2 cancel; 100 otherwise.
int AskSaveChanges(int editState);
void FillDayOffsetList(korva::platform::IComboList& combo);
// The account's unit name, trimmed; "" without one.
QString GetUnitName();

// Lookups. Every value is bound; "" means not found (or, where noted, failed).
QString GetPsnNumByName(const QString& name);       // failure: ""
QString GetDeptCodeByName(const QString& deptName); // failure: ""
QString GetDeptCode(const QString& deptName);       // as stored; failure: ""
// kind 0 overtime, 2 leave, 3 business trip, 4 vacation (classic also 1, an overtime arrangement).
QString GetTypeCodeByName(const QString& name, int kind);
QString GetDutyName(const QString& dutyCode); // failure: message and ""
QString GetDutyCode(const QString& dutyName);
QString GetTimeUselessName(const QString& code);
QString GetTimeUselessCode(const QString& name);
// "天" for a day unit, "小时" otherwise, "" without a row. Throws DbError on failure.
QString GetTimeUnitName(int unitCode);
QString GetDictDisplayItem(const QString& tableCode); // throws DbError on failure
QString GetDictMainKey(const QString& tableCode);     // throws DbError on failure
// First column of the last row of "select resultField from table where keyField = value";
// "" when the value is blank, a name is no plain identifier, or the query fails.
QString LookupFieldValue(const QString& value, const QString& table, const QString& keyField,
                         const QString& resultField);
QString LookupFieldValueByKey(const QString& value, const QString& table, const QString& resultField,
                              const QString& keyField);

// True for a plain SQL identifier (optionally schema-qualified) that may be spliced as a name.
bool IsPlainIdentifier(const QString& name);

} // namespace korva::host
