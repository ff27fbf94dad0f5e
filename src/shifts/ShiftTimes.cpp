/*
 * Turns shift times, given as texts or as times of day with a day offset, into plain second
 * counts, so that ordering, overlap and midnight crossings become integer arithmetic. Texts become
 * QTime values, a ShiftPeriod adds day offsets, GetPeriodTimes counts seconds from the duty date's
 * midnight, and PeriodOnDate shifts those onto the calendar. UnionWindow merges the periods of a
 * class, and overtime is placed against the end of that union. The functions keep no state between
 * calls.
 */
#include "shifts/ShiftTimes.h"
#include <algorithm>

namespace korva::shifts {

// The match is exact, without trimming, so a label with a stray blank counts as the duty date
// itself.
int GetDayOffset(const QString& text) {
    if (text == QStringLiteral("前一天"))
        return -1;
    if (text == QStringLiteral("后一天"))
        return 1;
    return 0;
}

QString DayOffsetText(int offset) {
    if (offset == -1)
        return QStringLiteral("前一天");
    if (offset == 0)
        return QStringLiteral("当天");
    return QStringLiteral("后一天");
}

QTime ParseTimeText(const QString& text) {
    const QString t = text.trimmed();
    for (const char* format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

QString TimeText(const QTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

// ---- Wall-clock instants ----

namespace {
// Rounds towards minus infinity where C++ division rounds towards zero. For -3600 over 86400 the
// plain quotient is 0; the correction makes it -1, leaving a remainder of 82800, which is 23:00 on
// the day before.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

WallTime toWall(const QDate& date, const QTime& time) {
    // An invalid time counts as midnight and milliseconds are dropped. The date must be valid,
    // since its Julian day is multiplied unchecked.
    const qint64 secs = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    return date.toJulianDay() * kSecondsPerDay + secs;
}

WallTime toWall(const QDateTime& dt) {
    return toWall(dt.date(), dt.time());
}

QDate wallDate(WallTime w) {
    return QDate::fromJulianDay(floorDiv(w, kSecondsPerDay));
}

QTime wallTimeOfDay(WallTime w) {
    const qint64 secs = w - floorDiv(w, kSecondsPerDay) * kSecondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(secs * 1000));
}

QDateTime fromWall(WallTime w) {
    return QDateTime(wallDate(w), wallTimeOfDay(w), Qt::UTC);
}

QString wallText(WallTime w) {
    return wallDate(w).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           wallTimeOfDay(w).toString(QStringLiteral("HH:mm:ss"));
}

std::optional<WallTime> parseWallText(const QString& text) {
    QString s = text.trimmed();
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (s.size() < 10)
        return std::nullopt;
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    const QString rest = s.mid(10).trimmed();
    if (rest.isEmpty())
        return toWall(d);
    // Eight characters hold a full HH:mm:ss, so a fraction such as the .000 in 08:30:00.000 is cut
    // off before parsing.
    const QTime t = ParseTimeText(rest.left(8));
    if (!t.isValid())
        return std::nullopt;
    return toWall(d, t);
}

// ---- Day times and periods ----

DayTime DayTime::fromSeconds(qint64 seconds) {
    const qint64 day = floorDiv(seconds, kSecondsPerDay);
    const qint64 secs = seconds - day * kSecondsPerDay;
    return {QTime::fromMSecsSinceStartOfDay(static_cast<int>(secs * 1000)), static_cast<int>(day)};
}

// A swipe begin of 23:00 for an on time of 00:30 with offset 0 lands on day -1.
DayTime ShiftPeriod::windowBegin() const {
    return {swipeBegin, onOffset + (swipeBegin > onTime ? -1 : 0)};
}

DayTime ShiftPeriod::windowEnd() const {
    return {swipeEnd, offOffset + (swipeEnd < offTime ? 1 : 0)};
}

PeriodTimes GetPeriodTimes(const ShiftPeriod& p) {
    return {p.windowBegin().seconds(), p.windowEnd().seconds(), p.on().seconds(), p.off().seconds()};
}

PeriodInstants PeriodOnDate(const ShiftPeriod& p, const QDate& dutyDate) {
    const PeriodTimes t = GetPeriodTimes(p);
    const WallTime base = toWall(dutyDate);
    return {base + t.windowBegin, base + t.windowEnd, base + t.on, base + t.off};
}

// Goes through a temporary ShiftPeriod so that texts get the same window day rules as periods
// built elsewhere.
std::optional<PeriodTimes> GetPeriodTimes(const QString& onTime, int onOffset, const QString& offTime,
                                          int offOffset, const QString& swipeBegin, const QString& swipeEnd) {
    ShiftPeriod p;
    p.onTime = ParseTimeText(onTime);
    p.onOffset = onOffset;
    p.offTime = ParseTimeText(offTime);
    p.offOffset = offOffset;
    p.swipeBegin = ParseTimeText(swipeBegin);
    p.swipeEnd = ParseTimeText(swipeEnd);
    if (!p.isValid())
        return std::nullopt;
    return GetPeriodTimes(p);
}

// With a working 08:00 to 12:00 and b's window opening at 12:00, a.off touches it and they
// conflict. If b opens at 12:01 and starts at 13:00 while a's window closes at 12:30, the windows
// overlap but there is no conflict.
bool PeriodsConflict(const PeriodTimes& a, const PeriodTimes& b) {
    auto inside = [](qint64 t, const PeriodTimes& w) { return t >= w.windowBegin && t <= w.windowEnd; };
    return inside(a.on, b) || inside(a.off, b) || inside(b.off, a) || inside(b.on, a);
}

SwipeWindow UnionWindow(const std::vector<ShiftPeriod>& periods) {
    bool any = false;
    qint64 begin = 0, end = 0;
    for (const ShiftPeriod& p : periods) {
        if (!p.isValid())
            continue;
        const PeriodTimes t = GetPeriodTimes(p);
        // The first valid period sets both ends. Starting from the initial 0 would drag a window
        // that begins at 07:00 back to midnight.
        begin = any ? std::min(begin, t.windowBegin) : t.windowBegin;
        end = any ? std::max(end, t.windowEnd) : t.windowEnd;
        any = true;
    }
    if (!any)
        return {};
    return {DayTime::fromSeconds(begin), DayTime::fromSeconds(end)};
}

OvertimeWindow PlaceOvertimeWindow(const QTime& begin, const QTime& end, const DayTime& unionEnd) {
    // For a union end of 02:00 on day 1, a begin of 22:00 falls on day 0 and one of 01:00 on day
    // 1. At exactly 02:00 a begin goes to day 0, but an end stays on day 1.
    return {{begin, unionEnd.dayOffset - (begin < unionEnd.time ? 0 : 1)},
            {end, unionEnd.dayOffset - (end <= unionEnd.time ? 0 : 1)}};
}

OvertimeCheck CheckOvertimeWindow(const QTime& lastOff, const QTime& lastSwipeEnd, const QTime& start,
                                  const QTime& end) {
    auto minutes = [](const QTime& t) { return static_cast<qint64>(t.hour() * 60 + t.minute()); };
    const qint64 off = minutes(lastOff), swipeEnd = minutes(lastSwipeEnd);
    const qint64 s = minutes(start), e = minutes(end);
    OvertimeCheck r;
    r.wraps = swipeEnd < off;
    // Outside [off, swipeEnd] read straight, or around midnight when the window wraps.
    auto outside = [&](qint64 t) {
        // The product is negative strictly between the two bounds and zero on either. With off
        // 23:00 (1380) and swipe end 02:00 (120), a start of 23:30 gives 30 * 1290, positive and
        // so inside the wrapped window.
        const qint64 p = (t - off) * (t - swipeEnd);
        return r.wraps ? p < 0 : p > 0;
    };
    if (s == swipeEnd || outside(s)) {
        r.verdict = OvertimeVerdict::StartOutside;
        return r;
    }
    if (e == off || outside(e)) {
        r.verdict = OvertimeVerdict::EndOutside;
        return r;
    }
    // Positive when both times lie on the same side of the swipe end, where the end must be the
    // larger number. Negative means midnight lies between them: 23:30 to 01:00 is accepted because
    // 60 is less than 1410. An end equal to the swipe end gives 0 and needs no order test.
    const qint64 side = (e - swipeEnd) * (s - swipeEnd);
    if ((side > 0 && !(e > s)) || (side < 0 && !(e < s)))
        r.verdict = OvertimeVerdict::EndNotAfterStart;
    return r;
}

bool ShiftClass::hasCrossDayPeriod() const {
    return std::any_of(periods.begin(), periods.end(),
                       [](const ShiftPeriod& p) { return p.onOffset != 0 || p.offOffset != 0; });
}

OvertimeWindow ShiftClass::overtimeWindow() const {
    // Without loaded periods there is nothing to unite, so the stored columns supply the end.
    const SwipeWindow w = periods.empty() ? storedWindow : swipeWindow();
    return PlaceOvertimeWindow(overtimeBegin, overtimeEnd, w.end);
}

} // namespace korva::shifts
