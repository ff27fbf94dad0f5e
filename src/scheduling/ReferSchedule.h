#pragma once
#include "scheduling/ScheduleWriter.h"

// "参照排班" without widgets: who the reference person is, whether the range is allowed, and
// the copy of the reference person's rows to every person of the scheduling person table.
namespace korva::scheduling {

// End minus start may be at most this many days.
constexpr int ReferMaxDayDiff = 366;

// The reference person typed into the name box (with the code box), among all attendance persons.
struct ReferMatch {
    enum Kind {
        Empty,     // nothing typed: both boxes cleared
        Kept,      // name and code already name one person
        Found,     // one person by code, else by name: both boxes take it
        Ambiguous, // several persons of the name: the list narrowed to the text is offered
        NotFound   // "参与考勤人员中查无此人！"
    } kind = Empty;
    QString code, name;
};
// The typed texts are bound values. Throws DbError.
ReferMatch FindReferPerson(Connection& c, const QString& nameText, const QString& codeText);

// The refusal of a range in the dialog's order; "" when it may be copied.
QString ReferRangeMessage(const QDate& start, const QDate& end);

// A person of the scheduling person table, with the department code it carries.
struct SchedulePerson {
    QString code, name, deptCode;
};
// The persons of the table in code order. Throws DbError.
std::vector<SchedulePerson> ReadSchedulePersons(Connection& c, const QString& personsTable);

// A stored person-day row: its shift and period times as read.
struct StoredDay {
    QDate date;
    QString dutyCode;
    QVariantList times;
};
// The person's rows of the range in date order, rest rows included. Throws DbError.
std::vector<StoredDay> ReadStoredDays(Connection& c, const QString& psnNum, const QDate& from, const QDate& to);

// Every target gets the reference rows as they are; a day without a reference row gets none.
std::vector<PlannedRow> PlanReferCopy(const std::vector<SchedulePerson>& targets, const std::vector<StoredDay>& days);

// The reference person is one of the persons to schedule. Throws DbError.
bool IsScheduleTarget(Connection& c, const QString& personsTable, const QString& psnNum);

} // namespace korva::scheduling
