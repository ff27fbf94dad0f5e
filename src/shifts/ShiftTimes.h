#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

// The time model of shift classes, used by every reader that places a shift on a duty date
// (scheduling, the daily computation, swipe and exception lists). Plain values, no database.
//
// Times are wall-clock values: an instant is a date and a time of day with no time zone, so
// the process time zone and daylight-saving changes never move one. Instants of a period are
// counted in seconds from the duty date's midnight; WallTime places them on the calendar.
namespace korva::shifts {

// ---- Day offsets: -1 the day before the duty date, 0 the duty date, 1 the day after ----

// "前一天" -1, "当天" 0, "后一天" 1; any other text 0.
int GetDayOffset(const QString& text);
// The list text of an offset: -1 "前一天", 0 "当天", anything else "后一天".
QString DayOffsetText(int offset);

// A stored "HH:mm:ss" time text (also "H:mm:ss" and "HH:mm"); an invalid QTime when it is none.
QTime ParseTimeText(const QString& text);
// "HH:mm:ss"; empty for an invalid time.
QString TimeText(const QTime& time);

// ---- Wall-clock instants ----

// Seconds on a clock without time zone, counted from the start of Julian day 0.
using WallTime = qint64;
constexpr qint64 kSecondsPerDay = 86400;

WallTime toWall(const QDate& date, const QTime& time = QTime(0, 0));
// Takes the date and time of day as they read, whatever time spec the value carries.
WallTime toWall(const QDateTime& dt);
QDate wallDate(WallTime w);
QTime wallTimeOfDay(WallTime w);
// In UTC spec, so nothing converts it; compare instants as WallTime, not as QDateTime.
QDateTime fromWall(WallTime w);
// "yyyy-MM-dd HH:mm:ss", the text the databases store and the binding helper writes.
QString wallText(WallTime w);
// The inverse of wallText (also accepts a 'T' or '/' form); nullopt when it is no date-time.
std::optional<WallTime> parseWallText(const QString& text);

// ---- A time of day on a day relative to the duty date ----

struct DayTime {
    QTime time;
    int dayOffset = 0;

    // Seconds from the duty date's midnight (negative on the day before).
    qint64 seconds() const { return dayOffset * kSecondsPerDay + time.msecsSinceStartOfDay() / 1000; }
    WallTime on(const QDate& dutyDate) const { return toWall(dutyDate) + seconds(); }
    bool isValid() const { return time.isValid(); }
    // Splits seconds from the duty date's midnight back into time of day and day offset.
    static DayTime fromSeconds(qint64 seconds);
    bool operator==(const DayTime& o) const { return time == o.time && dayOffset == o.dayOffset; }
};

// ---- Shift periods ----

// One hr_tm_DutyPeriod row.
struct ShiftPeriod {
    int order = 0;          // iOrder, 1 to 3
    QTime onTime;           // dDutyTime
    int onOffset = 0;       // bOverDate
    QTime offTime;          // dOffTime
    int offOffset = 0;      // bOverDate2
    QTime swipeBegin;       // dBeginTime
    QTime swipeEnd;         // dEndTime
    int maxDelay = 0;       // nMaxDelay, minutes
    int maxLeave = 0;       // nMaxLeave, minutes
    double absentNoSwipe = 0;  // nAbsent0
    double absentOneSwipe = 0; // nAbsent1
    double absentEarly = 0;    // nAbsent2 (early leave beyond nMaxLeave)
    double absentLate = 0;     // nAbsent3 (lateness beyond nMaxDelay)
    double restTime = 0;       // nRestTime

    bool isValid() const {
        return onTime.isValid() && offTime.isValid() && swipeBegin.isValid() && swipeEnd.isValid();
    }
    DayTime on() const { return {onTime, onOffset}; }
    DayTime off() const { return {offTime, offOffset}; }
    // The swipe begin takes the on time's day, one day earlier when it is later in the day
    // than the on time; the swipe end takes the off time's day, one day later when it is
    // earlier than the off time. Equal times stay on the same day.
    DayTime windowBegin() const;
    DayTime windowEnd() const;
};

// The four instants of a period, in seconds from the duty date's midnight.
struct PeriodTimes {
    qint64 windowBegin = 0;
    qint64 windowEnd = 0;
    qint64 on = 0;
    qint64 off = 0;
};
// The same four on a duty date.
struct PeriodInstants {
    WallTime windowBegin = 0;
    WallTime windowEnd = 0;
    WallTime on = 0;
    WallTime off = 0;
};

PeriodTimes GetPeriodTimes(const ShiftPeriod& period);
PeriodInstants PeriodOnDate(const ShiftPeriod& period, const QDate& dutyDate);
// From the editor's texts ("HH:mm:ss") and offsets; nullopt when a text is no time.
std::optional<PeriodTimes> GetPeriodTimes(const QString& onTime, int onOffset, const QString& offTime,
                                          int offOffset, const QString& swipeBegin, const QString& swipeEnd);

// Two periods of one shift conflict when an on or off instant of either lies inside the
// other's swipe window, bounds included. Windows may overlap as long as no instant does.
bool PeriodsConflict(const PeriodTimes& a, const PeriodTimes& b);

// ---- Union swipe window of a shift class ----

// dStartCTime/bStartOver and dEndCTime/bEndOver: from the earliest window begin of the
// periods to the latest window end. Offsets run from -2 to 1 (begin) and -1 to 2 (end).
struct SwipeWindow {
    DayTime begin;
    DayTime end;

    bool isValid() const { return begin.isValid() && end.isValid(); }
    // Length in seconds; rules and class teams require it below 86400.
    qint64 lengthSeconds() const { return end.seconds() - begin.seconds(); }
    WallTime beginOn(const QDate& dutyDate) const { return begin.on(dutyDate); }
    WallTime endOn(const QDate& dutyDate) const { return end.on(dutyDate); }
};

// Invalid (both ends without time) when there is no valid period.
SwipeWindow UnionWindow(const std::vector<ShiftPeriod>& periods);

// ---- Late off-duty overtime ----

// The overtime window's times of day placed on the days of the union window end: the begin
// takes bEndOver when it is earlier in the day than dEndCTime, else the day before; the end
// takes bEndOver when it is not later than dEndCTime, else the day before.
struct OvertimeWindow {
    DayTime begin;
    DayTime end;
};
OvertimeWindow PlaceOvertimeWindow(const QTime& begin, const QTime& end, const DayTime& unionEnd);

// The editor's check of the overtime window against the last period's off time and swipe
// end, in whole minutes of the day. The window wraps past midnight when the swipe end is
// earlier in the day than the off time.
enum class OvertimeVerdict { Accepted, StartOutside, EndOutside, EndNotAfterStart };
struct OvertimeCheck {
    OvertimeVerdict verdict = OvertimeVerdict::Accepted;
    bool wraps = false;
};
OvertimeCheck CheckOvertimeWindow(const QTime& lastOff, const QTime& lastSwipeEnd, const QTime& start,
                                  const QTime& end);

// ---- A shift class ----

// The rest pseudo-shift of the schedule ("排休").
inline const QString kRestShift = QStringLiteral("_A");

// One hr_tm_DutyBasic row with its periods in iOrder.
struct ShiftClass {
    QString code;          // cDutyCode
    QString name;          // vDutyName
    QString category;      // cCode
    double manHours = 0;   // ManHours
    bool crossDay = false; // bOverDate
    bool overtime = false; // bOverTime
    QString overtimeCode;  // cOverTimeCode
    QTime overtimeBegin;   // dBeginOverTime
    QTime overtimeEnd;     // dEndOverTime
    bool reCount = false;  // bReCount
    int timeType = 0;      // bTimeType: 0 normal, 1 temporary
    bool displayed = true; // bDisplayFlag
    SwipeWindow storedWindow; // the four union columns as stored (invalid when empty)
    std::vector<ShiftPeriod> periods;

    bool isRest() const { return code == kRestShift; }
    // The union window of the periods (the stored one is written from it at every save).
    SwipeWindow swipeWindow() const { return UnionWindow(periods); }
    // True when a period has an on or off time on another day than the duty date.
    bool hasCrossDayPeriod() const;
    // The late off-duty overtime window on the union window's end.
    OvertimeWindow overtimeWindow() const;
};

} // namespace korva::shifts
