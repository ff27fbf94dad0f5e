#pragma once
#include "procedures/WallClock.h"
#include <QDate>
#include <QString>
#include <array>
#include <vector>

namespace korva::procedures {

// One period of a shift class, its instants as seconds from the duty date's midnight.
struct ShiftPeriod {
    int order = 1;
    qint64 on = 0, off = 0, windowBegin = 0, windowEnd = 0;
    int maxDelay = -1; // minutes; -1: lateness never turns into absence
    int maxLeave = -1;
    double absent0 = 0, absent1 = 0, absent2 = 0, absent3 = 0; // unit of time unit 5
};

struct Shift {
    QString code;
    double manHours = 0;
    bool rest = false; // '_A'
    std::vector<ShiftPeriod> periods; // by iOrder
};

// A deduction segment of the person's class team: clock times, hours to deduct.
struct Deduction {
    int begin = 0, end = 0; // seconds of the day; end <= begin runs into the next day
    double hours = 0;
};

struct Rule {
    int allowDelay = 0, allowLeave = 0;
};

// A stretch of time that business (leave, trip, vacation, overtime taken as rest) covers.
struct CoverSpan {
    Instant begin = 0, end = 0;
    bool countsAsAttendance = false;
};

// Business kinds with a day amount: leave, vacation, business trip, overtime taken as rest.
enum BusinessKind { Leave = 0, Vacation = 1, Trip = 2, Rest = 3, kBusinessKinds = 4 };

// A type of leave, vacation or trip (or the one kind of overtime taken as rest).
struct BusinessType {
    int kind = Leave;
    bool includesRestDays = false;
    bool countsAsAttendance = false;
    int sumColumn = -1; // index of its day summary column, -1 when it has none
};

struct Business {
    const BusinessType* type = nullptr;
    Instant begin = 0, end = 0;
    // Vacation and overtime taken as rest, whose amount the clerk types: the amount the record
    // holds (in its kind's unit; negative when it holds none), and what the record's days before
    // those read drew on it.
    double limit = -1;
    double drawnBefore = 0;
};

// Hours of a day's overtime records of one type, for the type's summary column.
struct OvertimeHours {
    QDate date;
    int sumColumn = -1;
    double hours = 0;
};

struct DayIn {
    qint64 key = 0;
    QDate date;
    const Shift* shift = nullptr; // nullptr: no known shift
    bool compute = false;         // false: a neighbour day, read only for sharing swipes
};

struct PersonIn {
    Rule rule;
    std::vector<Deduction> deductions;
    std::vector<DayIn> days;          // ascending dates
    std::vector<Instant> swipes;      // ascending; only swipes that may serve a day
    std::vector<CoverSpan> covers;    // ascending begins
    std::vector<Business> business;   // spans of kinds 2 to 5
    std::vector<OvertimeHours> overtime;
};

struct DayOut {
    qint64 key = 0;
    QDate date;
    double workHours = 0;  // scheduled: the shift's hours
    double workHours1 = 0; // worked inside the periods
    double absentHour = 0;
    int absentTimes = 0, earlyTimes = 0, lateTimes = 0, noCheckTimes = 0, oneCheckTimes = 0;
    int earlyMinutes = 0, lateMinutes = 0;
    std::array<Instant, 3> startCard{kNoInstant, kNoInstant, kNoInstant};
    std::array<Instant, 3> endCard{kNoInstant, kNoInstant, kNoInstant};
    std::array<Instant, 3> periodStart{kNoInstant, kNoInstant, kNoInstant};
    std::array<Instant, 3> periodEnd{kNoInstant, kNoInstant, kNoInstant};
    std::array<double, kBusinessKinds> business{0, 0, 0, 0}; // in each kind's unit
    std::vector<double> sums;                                 // summary columns
};

struct EngineSettings {
    bool absenceInDays = false; // time unit 5 counts days: a day's absence is at most 1
    std::array<bool, kBusinessKinds> inDays{false, false, false, false}; // units 1, 2, 3, 4
    int sumColumns = 0;
};

// The part of a business span that falls on one day, as the business entry computes a span:
// the hours of the day's scheduled periods inside it, at most the shift's hours (a day is the
// shift's hours); on a rest day a whole day (8 hours), half of it when the span begins at or
// after noon of that day or ends at or before noon, and only for types that include rest days.
// The shifts of the days before and after: their periods that reach into a rest day (a night
// shift ending in its morning, one beginning on its evening) are theirs, not the rest day's.
struct DayShare {
    double hours = 0, days = 0;
};
DayShare businessShare(const Business& b, const QDate& date, const Shift* shift, const Shift* before = nullptr,
                       const Shift* after = nullptr);

// What a day credits of a record that holds its amount, of its share there: the share while
// enough is left, else what is left. Takes it off left; the record's days draw in date order.
double drawOn(double& left, double share);

// Matches one person's swipes to the periods of the days and works out the day results of the
// days marked compute. Deterministic: the same input always gives the same output.
void computePerson(const PersonIn& in, const EngineSettings& settings, std::vector<DayOut>& out);

} // namespace korva::procedures
