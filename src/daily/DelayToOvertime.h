#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::daily {

// The overtime time unit (hr_tm_timeunit code 4) as the conversion rounds by it.
struct OvertimeRounding {
    bool useMinValue = false;
    double minValue = 0; // minutes
    int method = 0;      // 0 rounds down, 1 rounds up
    // Read from the table; no row rounds nothing. Throws DbError.
    static OvertimeRounding read(platform::Connection& conn);
};

// Whole minutes rounded to the unit: down for method 0, up otherwise; an exact multiple stays.
double RoundOvertimeMinutes(double minutes, const OvertimeRounding& unit);

// The hours of a late departure: from the overtime begin to the swipe's time of day, capped at
// the length of the overtime window, each span rounded by the unit; a span that runs past
// midnight counts from the day before.
double DelayOvertimeHours(const QTime& overtimeBegin, const QTime& overtimeEnd, const QTime& swipe,
                          const OvertimeRounding& unit);

// One marked late departure.
struct DelayPick {
    QString person;
    QDateTime swipe;
    QDate dutyDate;
};

struct DelayToOvertimeRequest {
    std::vector<DelayPick> picks;
    QString type; // overtime type code
    QString reason, approver, remark;
};

struct DelayToOvertimeResult {
    bool ok = false;
    QString message; // the refusal or failure, for the clerk
    QString reason;  // a database failure, for the log
    int written = 0; // overtime records
    int flagged = 0; // swipes turned to flag 8
};

// Turns the picks into overtime of compute type 6, one record per person-day, and flags the
// swipes consumed (from the overtime begin up to the late swipe) 8, all in one transaction.
// The shift class is the day row's; a day whose class is gone, or that already has a type-6
// record (stored, or an earlier pick of the same call), refuses the whole call, naming it. A
// pick worth 0 hours writes no record; its swipes are flagged all the same.
DelayToOvertimeResult ConvertDelaysToOvertime(platform::Connection& conn,
                                              const DelayToOvertimeRequest& request);

// The overtime type a conversion starts with: the day's shift class's own (cOverTimeCode), or
// "" when the day, the class or the code is missing.
QString DelayOvertimeType(platform::Connection& conn, const QString& person, const QDate& dutyDate);

} // namespace korva::daily
