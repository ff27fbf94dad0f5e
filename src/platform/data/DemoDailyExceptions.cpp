/*
 * Adds raw card swipes for at most eight attendance persons in the schedule month. The shift
 * periods are loaded into a map by duty code, then each person's day results are walked in date
 * order and every usable day becomes swipes, a deliberate gap or a rest-day visit. The times come
 * from the person's index and running day counters, not from random numbers, so the same tables
 * give the same swipes. No transaction is opened here, and nothing is written when the schedule
 * month is outside 1 to 12.
 */
#include "platform/data/DemoDailyExceptions.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/Recordset.h"
#include <QHash>
#include <QTime>
#include <QTimeZone>
#include <vector>

namespace korva::platform {

namespace {
constexpr int kPersons = 8;

// Either value can pass 1440: a period ending at 06:00 with its over-date flag at 1 has off = 360
// + 1440 = 1800.
struct Period {
    int on, off; // minutes from the duty date's midnight
};

// Only the first eight characters are parsed, so "08:30:00.000" gives 510. Text that is no time
// gives -1, which the caller uses to drop the period.
int minutes(const QVariant& v) {
    const QTime t = QTime::fromString(v.toString().trimmed().left(8), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

// Counting from midnight lets 1800 land on 06:00 of the following day. UTC has no daylight saving
// jump, so adding seconds cannot shift the clock time.
QVariant at(const QDate& d, int minuteOfDay) {
    return bindDateTime(QDateTime(d, QTime(0, 0), QTimeZone::utc()).addSecs(qint64(minuteOfDay) * 60));
}
} // namespace

void addDemoDailyExceptions(Connection& conn, const DemoOptions& opt) {
    if (opt.scheduleMonth < 1 || opt.scheduleMonth > 12)
        return;
    const QDate first(opt.year, opt.scheduleMonth, 1);
    // Stepping back from the first of the next month gives the right last day for 28 to 31 day
    // months.
    const QDate last = first.addMonths(1).addDays(-1);

    // A duty code can hold several periods. The key is trimmed here and again at the lookup, so
    // padded codes still meet.
    QHash<QString, std::vector<Period>> shifts;
    const Recordset periods =
        conn.query(QStringLiteral("SELECT cDutyCode, dDutyTime, bOverDate, dOffTime, bOverDate2 FROM "
                                  "hr_tm_DutyPeriod ORDER BY cDutyCode, iOrder"));
    for (int i = 0; i < periods.RecordCount(); ++i) {
        const int on = minutes(periods.at(i, 1)), off = minutes(periods.at(i, 3));
        if (on >= 0 && off >= 0)
            shifts[periods.at(i, 0).toString().trimmed()].push_back(
                {on + 1440 * periods.at(i, 2).toInt(), off + 1440 * periods.at(i, 4).toInt()});
    }
    const Recordset persons = conn.query(
        QStringLiteral(
            "SELECT p.cPsn_Num, p.vCardNo FROM hr_hi_person p WHERE p.rCheckInFlag = 1 AND p.bTakeTm = 1 "
            "AND p.vCardNo IS NOT NULL AND EXISTS (SELECT 1 FROM hr_tm_DayResult d WHERE d.cPsn_Num = "
            "p.cPsn_Num AND d.dDutyDate BETWEEN ? AND ?) ORDER BY p.cPsn_Num"),
        {bindDate(first), bindDate(last)});
    BatchWriter w(conn, QStringLiteral("hr_tm_OriCardData"),
                  {QStringLiteral("cPsn_Num"), QStringLiteral("vCardNo"), QStringLiteral("dDateTime"),
                   QStringLiteral("bManual"), QStringLiteral("iFlag"), QStringLiteral("bEffect")});
    for (int p = 0; p < std::min(kPersons, persons.RecordCount()); ++p) {
        const QString code = persons.at(p, 0).toString().trimmed();
        const QString card = persons.at(p, 1).toString().trimmed();
        const Recordset days = conn.query(
            QStringLiteral(
                "SELECT CAST(dDutyDate AS varchar(10)), cDutyCode FROM hr_tm_DayResult WHERE cPsn_Num = ? "
                "AND dDutyDate BETWEEN ? AND ? ORDER BY dDutyDate"),
            {code, bindDate(first), bindDate(last)});
        // No swipe on a day a business record touches.
        std::vector<std::pair<QDateTime, QDateTime>> away;
        for (const char* table : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac", "hr_tm_OverTimeToRest"}) {
            const Recordset rows =
                conn.query(QStringLiteral("SELECT dBeginDate, dEndDate FROM %1 WHERE cPsn_Num = ?")
                               .arg(QLatin1String(table)),
                           {code});
            for (int i = 0; i < rows.RecordCount(); ++i)
                away.emplace_back(dateTimeFromDb(rows.at(i, 0)), dateTimeFromDb(rows.at(i, 1)));
        }
        // The window is one day wider than d on both sides: for the 10th it runs from the 9th
        // 00:00 up to, but not including, the 12th 00:00. A leave that ends on the 9th at 17:30
        // therefore blocks the 10th too.
        auto free = [&](const QDate& d) {
            const QDateTime b(d.addDays(-1), QTime(0, 0)), e(d.addDays(2), QTime(0, 0));
            for (const auto& a : away)
                if (a.first < e && a.second >= b)
                    return false;
            return true;
        };
        // Both counters move only on free days, so days blocked by business do not use up a turn
        // in the patterns below.
        int working = 0, restDays = 0;
        for (int i = 0; i < days.RecordCount(); ++i) {
            const QDate d = dateFromDb(days.at(i, 0));
            if (!free(d))
                continue;
            const QString shift = days.at(i, 1).toString().trimmed();
            // Only the first two free rest days get swipes. The index p spreads the persons: the
            // first swipes at 09:02 and 15:31, the fourth at 09:05 and 15:34.
            if (shift == QLatin1String("_A")) {
                // A Saturday in the office: two swipes no shift expects.
                if (restDays++ < 2)
                    for (const int m : {9 * 60 + 2 + p, 15 * 60 + 31 + p})
                        w.add({code, card, at(d, m), 0, 0, 1});
                continue;
            }
            // Counted before the test below, so the first person has no swipes on working days 3,
            // 10 and 17, the second on 2, 9 and 16.
            ++working;
            // Now and then a day without any swipe.
            if ((working + p) % 7 == 3)
                continue;
            // A duty code without periods yields an empty list and so no shift swipes.
            for (const Period& period : shifts.value(shift)) {
                // Arrival is 4 to 8 minutes early and departure 3 to 9 minutes late. For p = 2 and
                // a period 08:00 to 17:30 the swipes fall at 07:54 and 17:35.
                w.add({code, card, at(d, period.on - 4 - p % 5), 0, 0, 1});
                w.add({code, card, at(d, period.off + 3 + p % 7), 0, 0, 1});
            }
            // A stray swipe in the small hours, far from any window.
            if (working == 9)
                w.add({code, card, at(d, 3 * 60 + 17), 0, 0, 1});
        }
    }
    w.finish();
}

} // namespace korva::platform
