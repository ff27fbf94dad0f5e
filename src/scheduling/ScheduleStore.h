#pragma once
#include "shifts/ShiftTimes.h"
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace korva::platform {
class Connection;
}

// The person-day rows of hr_tm_DayResult as scheduling writes them: lookups of a person's row
// and shift on a date, the shift's times on a date, the default items of every insert and the
// rest-day rows. Everything runs on the one connection passed in, inside the caller's
// transaction when one is open. Persons travel as a connection-private work table with the
// column cpsn_num (and cPsn_Name, cDepCode where rows are inserted), never as SQL text.
namespace korva::scheduling {

using platform::Connection;

// A row of the person on the date exists. A failed read shows the lookup's message and answers false.
bool HasDayResult(Connection& c, const QString& psnNum, const QDate& date);
// cDutyCode of the person's row on the date; empty when there is none (or no person or date).
QString GetPsnDutyCode(Connection& c, const QString& psnNum, const QDate& date);

// Begin and end of the swipe window of the person's shift on the date as "yyyy-MM-dd HH:mm:ss";
// "0" when the person has no row with a shift that has periods, or when the read fails.
// A shift of several periods answers its union window.
QString GetDutyStartTime(Connection& c, const QString& psnNum, const QDate& date);
QString GetDutyEndTime(Connection& c, const QString& psnNum, const QDate& date);

// The six values of p1Start, p1End, p2Start, p2End, p3Start and p3End for a row of the shift on
// the date: the on and off instants of its periods in iOrder as "yyyy-MM-dd HH:mm:ss" texts,
// NULL (the classic edition: empty texts) for the periods it lacks. Throws DbError.
QVariantList BuildDutyPeriodValues(Connection& c, const QDate& date, const QString& dutyCode);
// The same from a loaded shift class, for writers of many rows.
QVariantList DutyPeriodValues(const shifts::ShiftClass* shift, const QDate& date);
// The six values as a statement binds them: a missing one (Null or the classic empty text) is a
// typed Null, which every database stores in a timestamp column.
QVariantList BindPeriodValues(const QVariantList& times);

// The system items of the day-result table that carry a default, with their defaults as values
// to bind (a quoted text loses its quotes, a number is a number). Items are column names of the
// table; an item that is no plain identifier is left out.
struct DayDefaults {
    QStringList items;
    QVariantList values;
};
// Reads the item dictionary and keeps the result as the current defaults. Throws DbError.
DayDefaults LoadDayResultDefaults(Connection& c);
// The defaults of the last load (empty before the first).
const DayDefaults& CurrentDayDefaults();
// A default expression of the dictionary as a value.
QVariant DefaultValue(const QString& expression);

// Rest-day rows ('_A', bManual 0, with the current defaults) for every person of personsTable
// (cpsn_num, cPsn_Name, cDepCode) on each rest date of the person's rest-day type from `from` to
// `to`: the class team's type when the person has a known class team (none when the team has
// no type), else the rule's when the person has a known rule, else rule '00''s. False (with
// the message shown) when anything failed: the caller rolls back. The classic edition writes none.
bool AddRestDays(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);

// A connection-private work table (cpsn_num, cPsn_Name, cDepCode) holding the given persons;
// returns its name. Throws DbError.
QString MakePersonsTable(Connection& c, const QStringList& persons);
// Drops a work table the caller made, whatever way the caller ends (nothing for an empty name).
struct DropTable {
    Connection& conn;
    QString name;
    ~DropTable();
};

// Shift classes by code as the conflict checks and writers use them.
using ShiftMap = QHash<QString, shifts::ShiftClass>;
// The swipe window of a shift class: the union window of its periods (the stored one when it
// has none); invalid for the rest shift and shifts without times.
shifts::SwipeWindow ScheduleWindow(const shifts::ShiftClass& shift);

// "?,?,?" for n bound values of an IN list.
QString Placeholders(qsizetype n);

// Checks a work-table name before it is spliced into a statement; throws DbError otherwise.
void RequireTableName(const QString& name);

// Inside the caller's write transaction: waits for every other writer of shifts or overtime
// windows and keeps them out until it ends, so its overlap and overtime tests see their rows
// (SQLite's write transaction does this already). The periods and the business spans are taken
// first, in the order every writer keeps: a leave saved meanwhile gets its amount from these
// shifts. Throws DbError.
void LockScheduleWriters(Connection& c);

} // namespace korva::scheduling
