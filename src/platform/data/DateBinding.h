#pragma once
#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace korva::platform {

// Dates and times cross into SQL as ISO text, never as QDateTime: the drivers would shift
// them to UTC or write a 'T'. Values read back are normalised the same way.
QVariant bindDate(const QDate& d);
QVariant bindDateTime(const QDateTime& dt);
QVariant bindTime(const QTime& t); // as 'HH:MM:SS'
QDate dateFromDb(const QVariant& v);
QDateTime dateTimeFromDb(const QVariant& v);
// 'YYYY/MM/DD' (the screens' text) or ISO text to a bound value; invalid text gives NULL.
QVariant bindDateText(const QString& text);
// A wall-clock date-time: held in UTC so no local zone (and no daylight-saving gap or doubled
// hour) can refuse or shift it; arithmetic on it is plain clock arithmetic.
QDateTime wallClock(const QDate& d, const QTime& t = QTime(0, 0));

} // namespace korva::platform
