/*
 * Finds the reference person, checks the range and plans the copy of that person's stored days to
 * other persons. ReadSchedulePersons and ReadStoredDays supply the two lists that PlanReferCopy
 * combines into rows. The code here only reads from the database and builds lists, leaving the
 * writing to the caller, and it lets a DbError pass through.
 */
#include "scheduling/ReferSchedule.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "scheduling/ScheduleStore.h"

using korva::platform::bindDate;

namespace korva::scheduling {

namespace {

// Ends in "and", so each query has to append a condition of its own.
const QString kAttendance = QStringLiteral("select cPsn_Num, cPsn_Name from hr_hi_person where rCheckInFlag = 1 "
                                           "and bTakeTm = 1 and ");

// Takes the first row, so the caller must have made sure there is one.
ReferMatch filled(ReferMatch::Kind kind, const platform::Recordset& rs) {
    return {kind, rs.at(0, 0).toString(), rs.at(0, 1).toString().trimmed()}; // the code: a key, as stored
}

// Times as stored: a timestamp goes back as the same wall-clock value, Null and empty as they are.
QVariant storedTime(const QVariant& v) {
    if (v.isNull() || v.toString().isEmpty())
        return v;
    return platform::bindDateTime(platform::dateTimeFromDb(v));
}

} // namespace

// Tries the name and code pair, then the text as a code, then as a name, so a code wins over an
// equal name. A typed " 007 " is looked up as code " 007 ", then as code "007", and last as name
// "007".
ReferMatch FindReferPerson(Connection& c, const QString& nameText, const QString& codeText) {
    // The code box holds a code as stored; the name box's text may be a typed code, which is
    // trimmed only to find a person whose stored code is the trimmed text.
    const QString name = nameText.trimmed(), code = codeText;
    if (name.isEmpty())
        return {};
    // Keeps a person already picked among several of the same name; without this step the name
    // alone would come back as Ambiguous.
    if (!code.trimmed().isEmpty() &&
        !c.query(kAttendance + QStringLiteral("cPsn_Name = ? and cPsn_Num = ?"), {name, code}).isEmpty())
        return {ReferMatch::Kept, code, name};
    // The untrimmed text goes first, so a code stored with spaces can still be found.
    platform::Recordset rs = c.query(kAttendance + QStringLiteral("cPsn_Num = ?"), {nameText});
    if (rs.isEmpty() && name != nameText)
        rs = c.query(kAttendance + QStringLiteral("cPsn_Num = ?"), {name});
    if (!rs.isEmpty())
        return filled(ReferMatch::Found, rs);
    rs = c.query(kAttendance + QStringLiteral("cPsn_Name = ? order by cPsn_Num"), {name});
    if (rs.RecordCount() == 1)
        return filled(ReferMatch::Found, rs);
    if (rs.RecordCount() > 1)
        return {ReferMatch::Ambiguous, {}, name};
    return {ReferMatch::NotFound, {}, {}};
}

QString ReferRangeMessage(const QDate& start, const QDate& end) {
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("请正确输入日期！");
    if (start > end)
        return QStringLiteral("起始时间不能大于截止时间！");
    // The difference is tested, not the count of days: 2023-01-01 to 2024-01-02 differs by 366 and
    // passes, though it covers 367 dates.
    if (start.daysTo(end) > ReferMaxDayDiff)
        return QStringLiteral("起始时间与截止时间之间差不能超过366天！");
    return {};
}

std::vector<SchedulePerson> ReadSchedulePersons(Connection& c, const QString& personsTable) {
    // A table name cannot be a bound value and is put into the SQL text, so it goes through
    // RequireTableName first.
    RequireTableName(personsTable);
    const platform::Recordset rs =
        c.query(QStringLiteral("select cpsn_num, cPsn_Name, cDepCode from %1 order by cpsn_num").arg(personsTable));
    std::vector<SchedulePerson> out;
    out.reserve(rs.rows().size());
    for (const QVariantList& r : rs.rows())
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
    return out;
}

std::vector<StoredDay> ReadStoredDays(Connection& c, const QString& psnNum, const QDate& from, const QDate& to) {
    const platform::Recordset rs =
        c.query(QStringLiteral("select dDutyDate, cDutyCode, p1Start, p1End, p2Start, p2End, p3Start, p3End "
                               "from hr_tm_DayResult where cPsn_Num = ? and dDutyDate >= ? and dDutyDate <= ? "
                               "order by dDutyDate"),
                {psnNum, bindDate(from), bindDate(to)});
    std::vector<StoredDay> out;
    out.reserve(rs.rows().size());
    for (const QVariantList& r : rs.rows()) {
        StoredDay day{platform::dateFromDb(r.value(0)), r.value(1).toString(), {}};
        // Columns 2 to 7 are the six period times, kept in the order p1Start to p3End.
        for (int i = 2; i < 8; ++i)
            day.times << storedTime(r.value(i));
        out.push_back(std::move(day));
    }
    return out;
}

// Rows come person by person, each in the order of the days: 3 targets and 10 stored days give 30
// rows. If either list is empty, so is the plan.
std::vector<PlannedRow> PlanReferCopy(const std::vector<SchedulePerson>& targets, const std::vector<StoredDay>& days) {
    std::vector<PlannedRow> rows;
    rows.reserve(targets.size() * days.size());
    for (const SchedulePerson& p : targets)
        for (const StoredDay& day : days)
            rows.push_back({p.code, p.name, p.deptCode, day.date, day.dutyCode, day.times});
    return rows;
}

bool IsScheduleTarget(Connection& c, const QString& personsTable, const QString& psnNum) {
    RequireTableName(personsTable);
    return !c.query(QStringLiteral("select 1 from %1 where cpsn_num = ?").arg(personsTable), {psnNum}).isEmpty();
}

} // namespace korva::scheduling
