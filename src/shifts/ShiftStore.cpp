/*
 * Turns rows of the two shift tables into ShiftClass and ShiftPeriod values and writes the swipe
 * window back. The column lists fix the positions that basicFrom and periodFrom read, so both
 * loading paths, one class or all of them, share the same conversion. No transaction is opened
 * here; that is left to the caller.
 */
#include "shifts/ShiftStore.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"

using korva::platform::Connection;
using korva::platform::Recordset;

namespace korva::shifts {

namespace {

// basicFrom reads these by position, 0 to 15: a column inserted in the middle shifts every later
// field without an error.
const QString kBasicColumns = QStringLiteral(
    "cDutyCode, vDutyName, cCode, ManHours, bOverDate, bOverTime, cOverTimeCode, dBeginOverTime, "
    "dEndOverTime, bReCount, bTimeType, bDisplayFlag, dStartCTime, bStartOver, dEndCTime, bEndOver");
// Same contract with periodFrom, which skips position 0; LoadShiftClasses uses that one to find
// the owning class.
const QString kPeriodColumns = QStringLiteral(
    "cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime, nMaxDelay, "
    "nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3, nRestTime");

// Goes through text and double, so "1.00" gives 1 and "2.9" gives 2; null or text that is no
// number gives 0.
int whole(const QVariant& v) {
    return v.isNull() ? 0 : static_cast<int>(v.toString().trimmed().toDouble());
}
double number(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toString().trimmed().toDouble();
}
QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Leaves periods empty; the loaders fill them.
ShiftClass basicFrom(const QVariantList& r) {
    ShiftClass s;
    s.code = text(r[0]);
    s.name = text(r[1]);
    s.category = text(r[2]);
    s.manHours = number(r[3]);
    s.crossDay = whole(r[4]) != 0;
    s.overtime = whole(r[5]) != 0;
    s.overtimeCode = text(r[6]);
    s.overtimeBegin = ParseTimeText(text(r[7]));
    s.overtimeEnd = ParseTimeText(text(r[8]));
    s.reCount = whole(r[9]) != 0;
    s.timeType = whole(r[10]);
    // Null counts as displayed; only a stored 0 hides the class.
    s.displayed = r[11].isNull() || whole(r[11]) != 0;
    // The window as last written to the row, not worked out from the periods.
    s.storedWindow.begin = {ParseTimeText(text(r[12])), whole(r[13])};
    s.storedWindow.end = {ParseTimeText(text(r[14])), whole(r[15])};
    return s;
}

ShiftPeriod periodFrom(const QVariantList& r) {
    ShiftPeriod p;
    p.order = whole(r[1]);
    p.onTime = ParseTimeText(text(r[2]));
    p.onOffset = whole(r[3]);
    p.offTime = ParseTimeText(text(r[4]));
    p.offOffset = whole(r[5]);
    p.swipeBegin = ParseTimeText(text(r[6]));
    p.swipeEnd = ParseTimeText(text(r[7]));
    p.maxDelay = whole(r[8]);
    p.maxLeave = whole(r[9]);
    p.absentNoSwipe = number(r[10]);
    p.absentOneSwipe = number(r[11]);
    // The numbering does not follow the delay, leave order above: nAbsent2 belongs to leaving
    // early and nAbsent3 to being late.
    p.absentEarly = number(r[12]);
    p.absentLate = number(r[13]);
    p.restTime = number(r[14]);
    return p;
}

} // namespace

std::vector<ShiftPeriod> LoadShiftPeriods(Connection& c, const QString& code) {
    const Recordset rs = c.query(
        QStringLiteral("select %1 from hr_tm_DutyPeriod where cDutyCode=? order by iOrder").arg(kPeriodColumns),
        {code.trimmed()});
    std::vector<ShiftPeriod> out;
    out.reserve(rs.RecordCount());
    for (const QVariantList& r : rs.rows())
        out.push_back(periodFrom(r));
    return out;
}

std::optional<ShiftClass> LoadShiftClass(Connection& c, const QString& code) {
    const Recordset rs = c.query(
        QStringLiteral("select %1 from hr_tm_DutyBasic where cDutyCode=?").arg(kBasicColumns), {code.trimmed()});
    if (rs.isEmpty())
        return std::nullopt;
    ShiftClass s = basicFrom(rs.rows().front());
    // A class without period rows is still returned, with an empty list.
    s.periods = LoadShiftPeriods(c, s.code);
    return s;
}

QHash<QString, ShiftClass> LoadShiftClasses(Connection& c) {
    QHash<QString, ShiftClass> out;
    const Recordset basic = c.query(QStringLiteral("select %1 from hr_tm_DutyBasic").arg(kBasicColumns));
    for (const QVariantList& r : basic.rows()) {
        ShiftClass s = basicFrom(r);
        out.insert(s.code, s);
    }
    // Rows are appended as they come, so the sort by iOrder is what puts each class's periods in
    // order.
    const Recordset periods =
        c.query(QStringLiteral("select %1 from hr_tm_DutyPeriod order by cDutyCode, iOrder").arg(kPeriodColumns));
    for (const QVariantList& r : periods.rows()) {
        auto it = out.find(text(r[0]));
        // Periods whose code has no hr_tm_DutyBasic row are skipped.
        if (it != out.end())
            it->periods.push_back(periodFrom(r));
    }
    return out;
}

bool WriteSwipeWindow(Connection& c, const QString& code, const SwipeWindow& w) {
    QVariantList params;
    // Both branches must supply four values in the order of the set clause, with the code added as
    // the fifth. An invalid window writes nulls, which clears a window stored earlier.
    if (w.isValid())
        params << TimeText(w.begin.time) << w.begin.dayOffset << TimeText(w.end.time) << w.end.dayOffset;
    else
        params << QVariant(QMetaType::fromType<QString>()) << QVariant(QMetaType::fromType<int>())
               << QVariant(QMetaType::fromType<QString>()) << QVariant(QMetaType::fromType<int>());
    params << code.trimmed();
    return c.exec(QStringLiteral("update hr_tm_DutyBasic set dStartCTime=?, bStartOver=?, dEndCTime=?, "
                                 "bEndOver=? where cDutyCode=?"),
                  params) > 0;
}

} // namespace korva::shifts
