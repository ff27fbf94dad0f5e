#pragma once
#include <QDateTime>
#include <QString>

namespace korva::platform {
class Connection;
class IGrid;
} // namespace korva::platform

namespace korva::classic {

// Two surplus swipes marked in the daily computation window's list (data rows from 1; column 0
// the person, column 3 the swipe "yyyy-mm-dd hh:mm:ss"): the first and the last marked row.
struct SwipePair {
    bool ok = false; // two marked rows with readable swipes
    int firstRow = -1, lastRow = -1;
    QString firstPsn, lastPsn;
    QDateTime first, last; // as the rows hold them
    QDateTime earlier() const { return first <= last ? first : last; }
    QDateTime later() const { return first <= last ? last : first; }
    int minutes() const; // whole minutes between the two swipes
    bool overDate() const { return earlier().date() != later().date(); }
};
SwipePair FindMarkedSwipes(const platform::IGrid& grid);

// The span's hours rounded down to hundredths ("1.66" for 100 minutes), so the proposal always
// passes the check against the span.
QString ProposedHours(int minutes);

struct SurplusOvertimeInput {
    QString category; // the chosen item "name(code)"; empty when none chosen
    QString name, hours, reason, approver, remark;
};

enum class SurplusField { None, Name, Category, Hours, Ok };

struct SurplusOvertimeSave {
    bool ok = false;
    QString message; // for the clerk; empty with !ok after a database failure
    SurplusField focus = SurplusField::None;
    QString reason; // a database failure, for the log
    qint64 arrangement = 0;
};

// Writes the arrangement of the two swipes (hr_tm_OverTime, its card period) and the person's
// overtime result of compute type 2 over the same card window, after the checks, all in one
// transaction: a used name, the category, the name, the hours (a number above 0 and within the
// span), one person, no sealed day.
SurplusOvertimeSave SaveSurplusOvertime(platform::Connection& conn, const SwipePair& swipes,
                                        const SurplusOvertimeInput& input);

} // namespace korva::classic
