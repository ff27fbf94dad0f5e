#pragma once
#include <QString>
#include <QTime>

namespace korva::platform {
class Connection;
}

namespace korva::units_rules {

// A deduction segment of hr_tm_timeuseless as the editor holds it.
struct Segment {
    QString code; // ten zero-padded digits; empty for a new one
    QString name;
    QTime begin;
    QTime end;
    QString hoursText;
};

enum class SegmentFocus { None, Name, End, Hours };

// "HH:mm:ss" of a picker's time (minutes only: seconds always 00).
QString SegmentTimeText(const QTime& t);
// 1 when the segment runs past midnight (the end is not after the begin), else 0.
int OvernightFlag(const QTime& begin, const QTime& end);
// Minutes from begin to end (to the next day's end when overnight); a full day when equal.
int SegmentWindowMinutes(const QTime& begin, const QTime& end);
// The code after the highest stored one, "0000000001" for an empty table. Throws DbError.
QString NextSegmentCode(korva::platform::Connection& c);
// True when a class team lists the segment. Throws DbError.
bool SegmentInUse(korva::platform::Connection& c, const QString& code);

// Checks and writes one segment in one transaction; a new one gets its code there (and
// hands it back in seg.code). The refusal or failure message, empty on success.
QString SaveSegment(korva::platform::Connection& c, Segment& seg, bool adding, SegmentFocus* focus = nullptr);
// Deletes a segment that no class team lists, checked in the same transaction. The refusal
// or failure message, empty on success.
QString DeleteSegment(korva::platform::Connection& c, const QString& code);

} // namespace korva::units_rules
