/*
 * Turns picked late departures into overtime records and marks the swipes they used up.
 * ConvertDelaysToOvertime takes the writer lock first, then reads the rounding unit and the sealed
 * dates once for the whole call. For each pick it checks for an earlier conversion, loads the
 * shift class, works out the hours, flags the swipes and collects a record; the collected records
 * are inserted together after the loop. Refusals inside the transaction return before the commit,
 * so the order of lock, checks, flagging, insert and commit matters.
 */
#include "DelayToOvertime.h"
#include "business/BusinessStore.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"
#include "shifts/ShiftStore.h"
#include <QSet>
#include <cmath>

using korva::platform::bindDate;
using korva::platform::bindDateTime;

namespace korva::daily {

namespace {

constexpr int kMinutesPerDay = 1440;

// Minutes from a to b on the clock, a span past midnight counted from the day before. Whole
// minutes of each time: a swipe's seconds add nothing, before midnight or after it.
int clockMinutes(const QTime& a, const QTime& b) {
    // The result lies between 0 and 1439 for valid times. From 23:30 to 00:15 the difference is 15
    // - 1410 = -1395, which the wrap below turns into 45.
    int m = (b.hour() * 60 + b.minute()) - (a.hour() * 60 + a.minute());
    // Equal times stay at 0 and are not taken as a full day, so an overtime window that begins and
    // ends at the same minute is worth nothing.
    if (m < 0)
        m += kMinutesPerDay;
    return m;
}

// Fixed notation with four decimals, so 50 minutes (0.83333 hours) is stored as "0.8333".
QString hoursText(double hours) {
    return QString::number(hours, 'f', 4);
}

QString dayLabel(const DelayPick& p) {
    return QStringLiteral("人员%1在%2")
        .arg(p.person, p.dutyDate.toString(QStringLiteral("yyyy-MM-dd")));
}

// Starts from a fresh result: ok stays false, and a count gathered from earlier picks is not
// reported for a call that was refused.
DelayToOvertimeResult refused(const QString& message) {
    DelayToOvertimeResult r;
    r.message = message;
    return r;
}

} // namespace

OvertimeRounding OvertimeRounding::read(platform::Connection& conn) {
    OvertimeRounding u;
    const platform::Recordset rs = conn.query(
        QStringLiteral("SELECT bUseMinValue, nMinValue, iMethod FROM hr_tm_timeunit WHERE iCode = 4"));
    if (rs.isEmpty())
        return u;
    u.useMinValue = rs.at(0, 0).toInt() != 0;
    u.minValue = rs.at(0, 1).toDouble();
    u.method = rs.at(0, 2).toInt();
    return u;
}

double RoundOvertimeMinutes(double minutes, const OvertimeRounding& unit) {
    // A unit of zero or less must leave here, as the division below needs a positive step.
    if (!unit.useMinValue || unit.minValue <= 0)
        return minutes;
    const double steps = minutes / unit.minValue;
    // A whole number of steps stays as it is in either direction.
    const double whole = std::round(steps);
    // The quotient can land a hair beside a whole number, and floor or ceil would then move it by
    // a full step. The tolerance catches that before the direction is applied.
    if (std::abs(steps - whole) < 1e-9)
        return whole * unit.minValue;
    // With a unit of 30, 50 minutes are 1.67 steps: method 0 gives 30, any other value gives 60.
    return (unit.method == 0 ? std::floor(steps) : std::ceil(steps)) * unit.minValue;
}

double DelayOvertimeHours(const QTime& overtimeBegin, const QTime& overtimeEnd, const QTime& swipe,
                          const OvertimeRounding& unit) {
    // Both spans are rounded in minutes before they become hours. With a window from 18:00 to
    // 20:00 and a unit of 30 rounding down, a swipe at 19:50 gives 110, then 90 minutes, so 1.5
    // hours; a swipe at 21:10 gives 3 hours and is capped at 2.
    const double toSwipe = RoundOvertimeMinutes(clockMinutes(overtimeBegin, swipe), unit) / 60.0;
    const double window = RoundOvertimeMinutes(clockMinutes(overtimeBegin, overtimeEnd), unit) / 60.0;
    return std::min(toSwipe, window);
}

QString DelayOvertimeType(platform::Connection& conn, const QString& person, const QDate& dutyDate) {
    try {
        return conn
            .scalar(QStringLiteral("SELECT b.cOverTimeCode FROM hr_tm_DayResult d JOIN hr_tm_DutyBasic b ON "
                                   "b.cDutyCode = d.cDutyCode WHERE d.cPsn_Num = ? AND d.dDutyDate = ?"),
                    {person, bindDate(dutyDate)})
            .toString()
            .trimmed();
    } catch (const platform::DbError&) {
        // A database failure looks the same as a day without a type. The value is only a starting
        // choice, and the conversion itself refuses a blank type.
        return {};
    }
}

DelayToOvertimeResult ConvertDelaysToOvertime(platform::Connection& conn,
                                              const DelayToOvertimeRequest& request) {
    const QString failed = QStringLiteral("转加班的过程中出现错误，请重试！");
    // Tested ahead of the transaction, so a request without a type never waits for the writer
    // lock.
    if (request.type.trimmed().isEmpty())
        return refused(QStringLiteral("没有选择加班的类别！"));
    DelayToOvertimeResult result;
    try {
        platform::TransactionGuard tx(conn);
        // The test for an earlier conversion holds only under the lock every writer of overtime
        // takes: another clerk converting the same swipe meanwhile is waited for, and seen.
        platform::lockForWriter(conn, QStringLiteral("business spans"));
        const OvertimeRounding unit = OvertimeRounding::read(conn);
        // The list's check came before the dialog: a period sealed meanwhile is refused here.
        const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
        std::vector<business::OvertimeRecord> records;
        QSet<QString> seen;
        for (const DelayPick& p : request.picks) {
            const QString person = p.person;
            if (person.trimmed().isEmpty() || !p.swipe.isValid() || !p.dutyDate.isValid())
                return refused(failed);
            // One person-day gives one key, whatever the card. The list can hold a row per card
            // for the same day, and picking two of them is refused through this key.
            const QString day = person + QLatin1Char('|') + p.dutyDate.toString(Qt::ISODate);
            const bool stored =
                conn.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_OverTimeResult WHERE cPsn_Num = ? AND "
                                           "dJbDate = ? AND iComputeType = 6"),
                            {person, bindDate(p.dutyDate)})
                    .toInt() > 0;
            // The stored count cannot see earlier picks of this call, because their records are
            // inserted only after the loop; the set covers those.
            if (stored || seen.contains(day))
                return refused(dayLabel(p) + QStringLiteral("已经有延时下班转加班的记录，不能重复转加班！"));
            seen.insert(day);
            const QString code =
                conn.scalar(QStringLiteral("SELECT cDutyCode FROM hr_tm_DayResult WHERE cPsn_Num = ? AND "
                                           "dDutyDate = ?"),
                            {person, bindDate(p.dutyDate)})
                    .toString()
                    .trimmed();
            // A missing day row and a blank duty code both arrive here as an empty code and end in
            // the refusal below.
            const std::optional<shifts::ShiftClass> c =
                code.isEmpty() ? std::nullopt : shifts::LoadShiftClass(conn, code);
            if (!c || !c->overtimeBegin.isValid() || !c->overtimeEnd.isValid())
                return refused(dayLabel(p) +
                               QStringLiteral("的班次已经不存在或者没有加班时间，不能转加班！"));
            // The window stored with the class takes precedence; the one worked out by
            // swipeWindow() stands in only when that is invalid. Its end decides on which day the
            // overtime window is placed.
            const shifts::SwipeWindow window = c->storedWindow.isValid() ? c->storedWindow : c->swipeWindow();
            const shifts::OvertimeWindow ot =
                shifts::PlaceOvertimeWindow(c->overtimeBegin, c->overtimeEnd, window.end);

            const QTime swipeTime = p.swipe.time();
            const double hours = DelayOvertimeHours(c->overtimeBegin, c->overtimeEnd, swipeTime, unit);
            // The swipes from the overtime begin (on the swipe's day, or the day before when the
            // swipe lies earlier in the day) up to the late swipe are consumed.
            const QDate beginDay = swipeTime < c->overtimeBegin ? p.swipe.date().addDays(-1) : p.swipe.date();
            const QDateTime consumedFrom(beginDay, c->overtimeBegin);
            // The seal is tested on the calendar days of the swipes about to be flagged, which can
            // differ from the duty date when the departure falls after midnight.
            if (sealed.touches(beginDay, p.swipe.date()))
                return refused(QStringLiteral("该数据已经被封存不能进行业务操作！"));
            // BETWEEN includes both ends, so the late swipe itself is flagged too. The person's
            // swipes in the span count whichever card they came from, and voided ones (9) keep
            // their flag.
            result.flagged += conn.exec(
                QStringLiteral(
                    "UPDATE hr_tm_OriCardData SET iFlag = 8 WHERE cPsn_Num = ? AND dDateTime BETWEEN ? "
                    "AND ? AND iFlag <> 9"),
                {person, bindDateTime(consumedFrom), bindDateTime(p.swipe)});
            // Has to stay behind the update above, or the swipes of a pick rounded down to nothing
            // would keep their old flag.
            if (hours <= 0)
                continue;
            business::OvertimeRecord r;
            r.psnNum = person;
            r.cardTime = p.swipe.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            r.jbDate = p.dutyDate.toString(QStringLiteral("yyyy-MM-dd"));
            r.jbCode = request.type.trimmed();
            r.reason = request.reason.trimmed();
            r.approver = request.approver.trimmed();
            r.remark = request.remark.trimmed();
            r.overTimeHours = hoursText(hours);
            r.manHours = QStringLiteral("0");
            // The duplicate test above looks for this same value; if the two differed, a day could
            // be converted twice.
            r.computeType = 6;
            r.dutyTime = c->overtimeBegin.toString(QStringLiteral("HH:mm:ss"));
            r.offTime = c->overtimeEnd.toString(QStringLiteral("HH:mm:ss"));
            r.overDate = ot.begin.dayOffset;
            r.overDate2 = ot.end.dayOffset;
            // The offset counts days from the duty date: with an offset of 1 and an overtime begin
            // of 00:30, a duty on the 5th starts its overtime at 00:30 on the 6th.
            r.ovStartCard = platform::wallClock(p.dutyDate.addDays(ot.begin.dayOffset), c->overtimeBegin)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The real swipe, even when it lies past the end of the window and the hours were
            // capped.
            r.ovEndCard = r.cardTime;
            records.push_back(std::move(r));
        }
        // When each pick came to 0 hours there is nothing to insert, yet the flags are still
        // committed and the call succeeds with written at 0.
        if (!records.empty()) {
            const business::WriteResult w = business::BusinessStore(conn).insert(records);
            if (!w.ok) {
                result.message = w.message.isEmpty() ? failed : w.message;
                result.reason = w.reason;
                return result;
            }
            result.written = static_cast<int>(w.keys.size());
        }
        // A failed commit is raised as a DbError so that it takes the same way out as a failed
        // statement, with the counts reset.
        if (!tx.commit())
            throw platform::DbError(QStringLiteral("the conversion could not be committed"));
        result.ok = true;
        return result;
    } catch (const platform::DbError& e) {
        DelayToOvertimeResult r = refused(platform::failureText(e, failed));
        r.reason = e.message();
        return r;
    }
}

} // namespace korva::daily
