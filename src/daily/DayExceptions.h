#pragma once
#include "platform/data/Recordset.h"
#include "procedures/WallClock.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

// The exception lists of the daily result workbench (days without swipes, surplus swipes) and
// the repairs made from them. Plain rules over one connection: the workbench and its dialogs
// call them, tests drive them directly. Every value is bound; every write is one transaction.
namespace korva::daily {

using platform::Connection;
using procedures::Instant;

// ---- 未刷卡: scheduled working days without a valid swipe and without any time ----

struct NoCardRow {
    QString person, name, dept;
    QDate date;
    QString dutyCode, dutyName;
};

// The working days (not '_A', shift class known) of the persons of personTable within
// [from, to] on which no swipe of the person other than a voided one lies in the shift's
// swipe window (both ends included) and none of worked, leave, vacation, trip or rest time is
// above 0. Persons without a department row are left out. By person and date. Throws DbError.
std::vector<NoCardRow> FindNoCardDays(Connection& c, const QString& personTable, const QDate& from,
                                      const QDate& to);

// ---- 多余刷卡: swipes no shift period and no overtime record can use ----

struct SurplusRow {
    QString person, name, dept, card;
    Instant at = procedures::kNoInstant;
};

// The swipes (flag other than 9) of the persons of personTable from `from` 00:00 up to the end
// of `to` outside the swipe window of every period of the person's day rows and outside the
// window of every overtime record of the person (the day engine's windows, both ends
// included). Equal times of one person are listed once; by person and time. Throws DbError.
std::vector<SurplusRow> FindSurplusSwipes(Connection& c, const QString& personTable, const QDate& from,
                                          const QDate& to);

// ---- the lists' pages: the rows of the last load, kept by the screen ----

// The rows [offset, offset + count) of a list as the grid shows them: code, name, department,
// date, shift name / code, name, department, card, time (dates and times as text).
platform::Recordset NoCardPage(const std::vector<NoCardRow>& rows, int offset, int count);
platform::Recordset SurplusPage(const std::vector<SurplusRow>& rows, int offset, int count);
// Takes the given days (person as stored and date) out of a no-swipe list.
void RemoveNoCardRows(std::vector<NoCardRow>& rows, const std::vector<std::pair<QString, QDate>>& days);

// ---- 补刷卡 ----

struct DayRef {
    QString person;
    QDate date;
};

struct WriteOutcome {
    bool ok = false;
    int written = 0;
    QString message; // for the clerk when not ok
    QString reason;  // the database's words, for the log
};

// An on and an off swipe for every period of the person's shift on each day (day offsets
// applied), with the person's card, bDuty 1, bOverTime 0, bManual 1, operator and time; a swipe
// already stored for that person, card and time is not written again. One transaction.
WriteOutcome RepairCardDays(Connection& c, const std::vector<DayRef>& days, const QString& operatorId,
                            const QDateTime& sysTime);

// ---- leave, trip or vacation over a day's shift ----

// From the first on time to the last off time (to the minute) of the person's shift that
// day; false when there is no day row with a shift that has periods.
bool ShiftSpanOf(Connection& c, const QString& person, const QDate& date, Instant* begin, Instant* end);

// Whether a leave, trip, vacation or overtime-taken-as-rest record of the person touches the
// span of that day's shift, ends touching counted to the minute. covered with the message of
// the first kind found (leave, trip, vacation, rest), or with the failure message when the
// check itself failed.
struct AbsenceCheck {
    bool covered = false;
    QString message;
};
AbsenceCheck HasAbsenceCoveringShift(Connection& c, const QString& person, const QDate& date);

enum class MendKind { Leave = 2, Errand = 3, Vacation = 4 };

struct MendRequest {
    MendKind kind = MendKind::Leave;
    std::vector<DayRef> days;
    QString type; // the chosen type code
    QString reason, approver, remark;
};
struct MendOutcome {
    bool ok = false;
    QString message;               // refusal or failure, for the clerk
    std::vector<DayRef> written;   // days that got a record
    std::vector<DayRef> missing;   // days without a working shift (no day row, a rest day, person gone)
    std::vector<DayRef> noPeriods; // days whose shift has no periods
};
// One record per day over the span of the shift scheduled that day, computed or not; its amount
// what the shifts give the span, by the kind's time unit; every day checked by
// HasAbsenceCoveringShift first; check and write in one transaction.
MendOutcome MendBusinessDays(Connection& c, const MendRequest& request);
// What the clerk is told of the days that gave no record, each cause on its own line; empty when
// every day gave one.
QString MendMissingText(const MendOutcome& outcome);

// ---- 作废 and 补卡 ----

struct SwipeRef {
    QString person, card;
    Instant at = procedures::kNoInstant;
};
// Voids every swipe of each person within the same minute as the listed one. One transaction.
WriteOutcome VoidSurplusSwipes(Connection& c, const std::vector<SwipeRef>& swipes);

// The time a make-up swipe is stored at: seconds dropped, midnight as 00:00:01.
Instant MendCardInstant(const QDate& date, const QTime& time);
// One hand swipe per row (its person and card) at the time, with reason code and remark. One
// transaction.
WriteOutcome AddMendSwipes(Connection& c, const std::vector<SwipeRef>& rows, Instant at,
                           const QString& reasonCode, const QString& remark, const QString& operatorId,
                           const QDateTime& sysTime);

// ---- 补排班 ----

enum class SpanCheck { Free, Collides, Failed };
// A working day row of the person within three days whose shift's swipe window starts inside
// [begin, end], ends inside it, or holds begin; all bounds included.
SpanCheck CheckShiftSpanFree(Connection& c, const QString& person, Instant begin, Instant end);
// The same against the person's overtime results of compute types 2 to 5.
SpanCheck CheckOvertimeSpanFree(Connection& c, const QString& person, Instant begin, Instant end);

struct ShiftChoice {
    QString code, name;
};
// The shift classes that can be given (shown ones, not '_A'), in code order. Throws DbError.
std::vector<ShiftChoice> LoadShiftChoices(Connection& c);

struct ToClassRequest {
    QStringList persons; // distinct codes
    QDate swipeDay;      // the day of the surplus swipes
    QDate date;          // the chosen date
    QString shift;       // the chosen shift code
};
struct ToClassOutcome {
    bool ok = false;
    QStringList messages;       // for the clerk, in order
    bool focusDate = false;     // the date was refused
    bool existingShift = false; // refused: a person already has a working shift that day
    bool computed = false;      // the day computation ran
};
// Refuses, each with its own message, a request without a shift, a date more than a day from the
// swipes, a sealed date, persons not in service, a collision or an existing working shift; else replaces each
// person's rest row of the date by a row of the shift in one transaction and computes those
// persons on that day.
ToClassOutcome ScheduleSurplusDay(Connection& c, const ToClassRequest& request);

} // namespace korva::daily
