#pragma once
#include <algorithm>
#include <string_view>
#include <vector>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace korva::procedures {

// A wall-clock instant in whole seconds: Julian day * 86400 + seconds of the day. Swipes,
// periods and spans are compared and subtracted as such, never through QDateTime, so no
// process time zone (and no daylight-saving gap) can shift a result.
using Instant = qint64;
constexpr Instant kNoInstant = std::numeric_limits<Instant>::min();
constexpr qint64 kSecondsPerDay = 86400;

inline Instant instantOf(const QDate& d, int secondsOfDay = 0) {
    return d.toJulianDay() * kSecondsPerDay + secondsOfDay;
}
inline QDate dateOf(Instant t) {
    return QDate::fromJulianDay(t >= 0 ? t / kSecondsPerDay : (t - kSecondsPerDay + 1) / kSecondsPerDay);
}

// Swipes of one clock minute are one swipe (the card held to the clock twice), as voiding takes
// them: the first of each minute stands. The swipes come sorted.
inline void dropRepeatedTaps(std::vector<Instant>& swipes) {
    const auto minute = [](Instant t) { return t >= 0 ? t / 60 : (t - 59) / 60; };
    swipes.erase(std::unique(swipes.begin(), swipes.end(),
                             [&](Instant a, Instant b) { return minute(a) == minute(b); }),
                 swipes.end());
}

// "HH:MM:SS" (or "HH:MM") to seconds of the day; -1 when it is not a time.
int secondsOfDay(QStringView text);
// The same of a UTF-8 text as read from the database.
int secondsOfDayUtf8(std::string_view text);
// "YYYY-MM-DD HH:MM:SS", "YYYY/MM/DD ...", with 'T', or a bare date; kNoInstant when unreadable.
Instant instantFromText(QStringView text);
// The same of a UTF-8 text as read from the database.
Instant instantFromUtf8(std::string_view text);
// A value read from either database (text, QDate or QDateTime) as an instant.
Instant instantFromDb(const QVariant& v);
// "YYYY-MM-DD HH:MM:SS" as bound text, or a NULL text for kNoInstant.
QVariant bindInstant(Instant t);
QString instantText(Instant t);
// The same 19 characters written into buf; 0 for kNoInstant.
constexpr int kInstantChars = 19;
int instantChars(Instant t, char* buf);

} // namespace korva::procedures
