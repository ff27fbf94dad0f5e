/*
 * Checks edited daily and monthly attendance values against upper and, for days, lower limits, and
 * reads the time unit settings these limits depend on. Fixed fields are recognised by name.
 * Summary fields are recognised by a prefix plus a category row that names them, and may then need
 * the category's time unit to choose between a day and an hour limit. The Check functions show the
 * refusal and turn a database error into false, while the day limit text functions let DbError
 * reach the caller.
 */
#include "ValueLimits.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <initializer_list>
#include <vector>

using namespace korva::platform;

namespace korva::host {

namespace {

// The message number completes the key, so "019" gives
// "ZN.HR.TM.KORVA.tbmTransCommonFunction.019".
const QString kKey = QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.%1");

Connection& conn() { return host::sessionConnection(); }

// Returns false so that a check can show its message and refuse in one return statement.
bool refuse(const char* n) {
    ShowInfo(GetResString(kKey.arg(QLatin1String(n))));
    return false;
}

bool isOneOf(const QString& field, std::initializer_list<const char*> names) {
    const QString f = field.trimmed();
    for (const char* n : names)
        if (f.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Amounts of a time unit are kept in days only when its iUnit is 1; anything else counts as hours.
bool unitIsDay(int code, Connection& db = conn()) {
    // A NULL iUnit converts to 0 and so counts as hours.
    return db.scalar(QStringLiteral("select iUnit from hr_tm_timeunit where iCode = ?"), {code}).toInt() == 1;
}

// A category row names the field in one of its summary columns (table and column from the fixed lists below).
bool categoryNames(const char* table, const char* column, const QString& field) {
    const QVariant v = conn().scalar(QStringLiteral("select 1 from %1 where lower(trim(%2)) = lower(?)")
                                         .arg(QLatin1String(table), QLatin1String(column)),
                                     {field.trimmed()});
    return !v.isNull();
}

bool startsWith(const QString& field, const char* prefix) {
    return field.trimmed().startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Day and Hour let one prefix stand in two groups with different limits, the unit deciding which
// applies; None matches whatever the unit is.
enum class UnitNeed { None, Day, Hour };

// One way a summary field can be recognised. unitCode is read only when need is not None, so the
// lines without a need carry 0.
struct SummaryLine {
    const char* prefix;
    const char* table;
    const char* column;
    int unitCode;
    UnitNeed need;
};

struct SummaryGroup {
    std::vector<SummaryLine> lines;
    double limit;
    const char* message;
};

// The prefix is tested first, so a field with another prefix costs no query. The prefix alone is
// not enough: a category row must name the field.
bool lineMatches(const SummaryLine& line, const QString& field) {
    if (!startsWith(field, line.prefix) || !categoryNames(line.table, line.column, field))
        return false;
    if (line.need == UnitNeed::None)
        return true;
    return unitIsDay(line.unitCode) == (line.need == UnitNeed::Day);
}

} // namespace

// minValue and method are written only when a row was read, so the caller should initialise them;
// on failure or without a row they keep their old values.
bool GetTimeUnitRounding(int iCode, double& minValue, bool& useMinValue, int& method) {
    useMinValue = true;
    if (!state().dataHelper)
        return false;
    long errNo = 0;
    const Recordset rs = state().dataHelper->OpenRecordset(
        QStringLiteral("select buseminvalue, nminvalue, imethod from hr_tm_timeunit where icode = ?"),
        {iCode}, &errNo);
    if (errNo != 0)
        return false;
    if (rs.isEmpty()) {
        useMinValue = false;
        return true;
    }
    // Columns follow the select: 0 the flag, 1 the minimum, 2 the method. An empty text counts as
    // 0, which for the flag means false.
    auto text = [&](int col) { return rs.at(0, col).toString().trimmed(); };
    minValue = text(1).isEmpty() ? 0.0 : text(1).toDouble();
    useMinValue = text(0).isEmpty() ? false : text(0).toDouble() != 0.0;
    method = text(2).isEmpty() ? 0 : text(2).toInt();
    return true;
}

// The kind is compared with case, the field without. Once the kind's row is found, that row alone
// decides the answer.
bool IsSumFieldOfKind(const QString& kind, const QString& field) {
    struct KindRow {
        const char* kind;
        const char* defaultField;
        const char* prefix;
        const char* table;
        const char* column;
    };
    static const KindRow rows[] = {
        {"Errand", "nErrandDays", "OptSumOuterTime", "hr_tm_ErrandType", "vSumField"},
        {"Leave", "nLeaveHours", "OptSumAFTime", "hr_tm_LeaveType", "vSumField"},
        {"Holiday", "nVacDays", "OptSumHolidayTime", "hr_tm_VacType", "vSumField"},
        {"OV", "nOvertimeHours", "OptSumErrandTime", "hr_tm_OverTimeType", "vSumField"},
        {"OutDuty", "nAbsentHour", "OptSumOutTime", "hr_tm_DutyType", "vSumField1"},
    };
    const QString f = field.trimmed();
    // The prefix test below cuts off two characters, so a shorter text cannot be a summary field.
    if (f.size() < 2)
        return false;
    for (const KindRow& row : rows) {
        if (kind != QLatin1String(row.kind))
            continue;
        if (f.compare(QLatin1String(row.defaultField), Qt::CaseInsensitive) == 0)
            return true;
        // The last two characters are the variable part: "OptSumAFTime01" is cut to "OptSumAFTime"
        // and fits the Leave row. They are not checked here; the category table decides whether
        // the full name is in use.
        if (f.left(f.size() - 2).compare(QLatin1String(row.prefix), Qt::CaseInsensitive) != 0)
            return false;
        try {
            return categoryNames(row.table, row.column, f);
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: IsSumFieldOfKind failed:" << e.message();
            return false;
        }
    }
    return false;
}

// A new object for each call means the absence unit is read again each time; for many values, keep
// one DayValueLimits instead.
QString DayValueLimitText(Connection& db, const QString& field, double value) {
    return DayValueLimits(db).text(field, value);
}

QString DayValueLimits::text(const QString& field, double value) {
    // A correction below 0 is held to the same size as one above: -1234567 minutes late on a day
    // is no correction, and the month's sums of the days would not hold it.
    auto check = [&](double max, const char* over, const char* under) -> QString {
        // With a maximum of 3, both 3 and -3 pass, 4 gives the resource text and -4 the literal
        // one.
        if (value > max)
            return GetResString(kKey.arg(QLatin1String(over)));
        if (value < -max)
            return QString::fromUtf8(under);
        return {};
    };
    if (isOneOf(field, {"nworkhours", "nworkhours1"}))
        return check(24, "019", "不能小于最小值-24小时！");
    if (isOneOf(field, {"nabsenthour"})) {
        // Read on first need and kept for the object's lifetime, so a later change of the unit is
        // not noticed. If the query throws, the value stays unset and the next call tries again.
        if (!m_absenceInDays)
            m_absenceInDays = unitIsDay(5, m_conn);
        if (*m_absenceInDays)
            return check(1, "020", "不能小于最小值-1天！");
        return check(24, "021", "不能小于最小值-24小时！");
    }
    if (isOneOf(field, {"iabsenttimes", "ieabsenttimes", "ilabsenttimes", "inochecktimes", "ionechecktimes"}))
        return check(3, "022", "不能小于最小值-3次！");
    if (isOneOf(field, {"neabsentminute", "nlabsentminute"}))
        return check(1440, "023", "不能小于最小值-1440分钟！");
    return {};
}

bool CheckDayValueLimit(const QString& field, double value) {
    try {
        const QString refusal = DayValueLimitText(conn(), field, value);
        if (refusal.isEmpty())
            return true;
        ShowInfo(refusal);
        return false;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: CheckDayValueLimit failed:" << e.message();
        return false;
    }
}

// Only a value above its limit is refused. The fixed names of stage 1 do not start with a stage 2
// prefix, so such a field passes through stage 2 without a category query.
bool CheckMonthValueLimit(const QString& field, double value) {
    try {
        // Stage 1: the fields of the month row.
        if (isOneOf(field, {"nworkhours", "nrealhours", "novertimehours", "novertimetoresthours",
                            "novertimetosalary", "nOverTimeDel"})) {
            if (value > 8784)
                return refuse("024");
        } else if (isOneOf(field, {"nabsenthour", "nleavehours", "nvacdays"})) {
            // These are the iCode values of the time units, the same ones the stage 2 lines use
            // for absence, leave and vacation.
            const int code = isOneOf(field, {"nabsenthour"}) ? 5 : isOneOf(field, {"nleavehours"}) ? 1 : 2;
            // An amount of 400 is refused in days but passes in hours. The braces matter: without
            // them the else would belong to the inner test, and hour amounts would go unchecked.
            if (unitIsDay(code)) {
                if (value > 366)
                    return refuse("025");
            } else if (value > 8784) {
                return refuse("024");
            }
        } else if (isOneOf(field, {"ierrandtimes", "ileavetimes", "iovertimetimes", "ivactimes",
                                   "iovertimetoresttimes"})) {
            if (value > 366)
                return refuse("029");
        } else if (isOneOf(field, {"nerranddays"})) {
            if (value > 366)
                return refuse("025");
        } else if (isOneOf(field, {"iabsenttimes", "ieabsenttimes", "ilabsenttimes"})) {
            // 1098 is 366 times the daily limit of 3.
            if (value > 1098)
                return refuse("027");
        } else if (isOneOf(field, {"neabsentminute", "nlabsentminute"})) {
            // 527040 is 366 times the daily limit of 1440 minutes, just as 8784 hours is 366 times
            // 24.
            if (value > 527040)
                return refuse("028");
        }

        // Stage 2: summary columns of the attendance categories.
        static const SummaryGroup groups[] = {
            {{{"OptSumOuterTime", "hr_tm_ErrandType", "vSumField", 0, UnitNeed::None},
              {"OptSumAFTime", "hr_tm_LeaveType", "vSumField", 1, UnitNeed::Day},
              {"OptSumOutTime", "hr_tm_DutyType", "vSumField1", 5, UnitNeed::Day},
              {"OptSumHolidayTime", "hr_tm_VacType", "vSumField", 2, UnitNeed::Day}},
             366,
             "025"},
            {{{"OptSumErrandTime", "hr_tm_OverTimeType", "vSumField", 0, UnitNeed::None},
              {"OptSumAFTime", "hr_tm_LeaveType", "vSumField", 1, UnitNeed::Hour},
              {"OptSumHolidayTime", "hr_tm_VacType", "vSumField", 2, UnitNeed::Hour},
              {"OptSumOutTime", "hr_tm_DutyType", "vSumField1", 5, UnitNeed::Hour},
              {"OptSumShould", "hr_tm_DutyType", "vManHourField", 0, UnitNeed::None},
              {"OptSumFact", "hr_tm_DutyType", "vManHourField1", 0, UnitNeed::None}},
             8784,
             "026"},
            {{{"OptSumLateTime", "hr_tm_DutyType", "vSumField2", 0, UnitNeed::None},
              {"OptSumQuitTime", "hr_tm_DutyType", "vSumField3", 0, UnitNeed::None}},
             527040,
             "028"},
            {{{"OptSumOutCount", "hr_tm_DutyType", "vCountField1", 0, UnitNeed::None},
              {"OptSumLateCount", "hr_tm_DutyType", "vCountField2", 0, UnitNeed::None},
              {"OptSumQuitCount", "hr_tm_DutyType", "vCountField3", 0, UnitNeed::None}},
             1098,
             "027"},
            {{{"OptSumOuterCount", "hr_tm_ErrandType", "vCountField", 0, UnitNeed::None},
              {"OptSumAFCount", "hr_tm_LeaveType", "vCountField", 0, UnitNeed::None},
              {"OptSumErrandCount", "hr_tm_OverTimeType", "vCountField", 0, UnitNeed::None},
              {"OptSumHolidayCount", "hr_tm_VacType", "vCountField", 0, UnitNeed::None}},
             366,
             "029"},
        };
        // A leave field kept in days matches the first group and is held to 366; kept in hours it
        // fails that group's unit test and meets 8784 in the second. A field no group matches has
        // no limit here.
        for (const SummaryGroup& g : groups) {
            bool matched = false;
            for (const SummaryLine& line : g.lines)
                matched = lineMatches(line, field) || matched;
            if (matched && value > g.limit)
                return refuse(g.message);
        }
        return true;
    } catch (const DbError& e) {
        // A limit that could not be looked up counts as not passed; the reason goes only to the
        // log.
        qWarning().noquote() << "korva: CheckMonthValueLimit failed:" << e.message();
        return false;
    }
}

} // namespace korva::host
