/*
 * Adds leave and trips that straddle the edges of the scheduled month, so that one record touches
 * two periods. Persons are picked from the stored day rows, so the schedule and the other business
 * must be in place first; without matching day rows nothing is inserted.
 */
#include "platform/data/DemoCrossPeriod.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include <QDateTime>

namespace korva::platform {

void addDemoCrossPeriodBusiness(Connection& conn, const DemoOptions& opt) {
    // Month 0 means no schedule, and any number outside 1 to 12 would give an invalid date.
    if (opt.scheduleMonth < 1 || opt.scheduleMonth > 12)
        return;
    const QDate first(opt.year, opt.scheduleMonth, 1), last = first.addMonths(1).addDays(-1);
    // Day-shift persons of a day who have no business on it yet, the first few by code.
    auto onDayShift = [&](const QDate& d, int skip) {
        QString sql =
            QStringLiteral("SELECT d.cPsn_Num, d.cDepCode FROM hr_tm_DayResult d WHERE d.dDutyDate = ? AND "
                           "d.cDutyCode = '01'");
        QVariantList params{bindDate(d)};
        for (const char* table : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac", "hr_tm_OverTimeToRest"}) {
            // The overlap test spans the day before to the day after d: for 31 March, anything
            // touching 30 March 00:00 to 2 April 00:00 rules a person out. That covers both days
            // of the record to be added, whichever side of d the other lies on.
            sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 b WHERE b.cPsn_Num = d.cPsn_Num AND "
                                  "b.dBeginDate < ? AND b.dEndDate > ?)")
                       .arg(QLatin1String(table));
            params << bindDateTime(platform::wallClock(d.addDays(2), QTime(0, 0)))
                   << bindDateTime(platform::wallClock(d.addDays(-1), QTime(0, 0)));
        }
        // The offset is bound last, after d and the four pairs of window bounds, matching the
        // order of the placeholders.
        params << skip;
        return conn.query(sql + QStringLiteral(" ORDER BY d.cPsn_Num LIMIT 3 OFFSET ?"), params);
    };
    // The afternoon of the last day (4.5 hours) and the next day's whole day shift (8 hours).
    const Recordset leaving = onDayShift(last, 0);
    for (int i = 0; i < leaving.RecordCount(); ++i)
        conn.exec(
            QStringLiteral("INSERT INTO hr_tm_Leave (cPsn_Num, cDepCode, cLeaveType, dBeginDate, dEndDate, "
                           "vLeaveReason, nLeaveHours, bLastFlag) VALUES (?, ?, '01', ?, ?, ?, 12.5, 0)"),
            {leaving.at(i, 0), leaving.at(i, 1), bindDateTime(platform::wallClock(last, QTime(13, 0))),
             bindDateTime(platform::wallClock(last.addDays(1), QTime(17, 30))), QStringLiteral("跨月事假")});
    // Passes over the first three matches by code, so three or fewer matches give no trip.
    const Recordset travelling = onDayShift(first, 3);
    for (int i = 0; i < travelling.RecordCount(); ++i)
        conn.exec(
            QStringLiteral("INSERT INTO hr_tm_Errand (cPsn_Num, cDepCode, cErrandType, dBeginDate, dEndDate, "
                           "vReason, nErrandDates, bLastFlag) VALUES (?, ?, '01', ?, ?, ?, 2, 0)"),
            {travelling.at(i, 0), travelling.at(i, 1),
             bindDateTime(platform::wallClock(first.addDays(-1), QTime(8, 30))),
             bindDateTime(platform::wallClock(first, QTime(17, 30))), QStringLiteral("跨月出差")});
}

} // namespace korva::platform
