/*
 * Reads the reference lists of card swipes, shifts, leave, overtime, trips, vacation and rest for
 * the persons of a work table over a span of days. Each public function supplies its statement,
 * its headings, its bound values and a converter from a database row to cell texts, and hands them
 * to read(), which runs the statement and fills the list. Headings, select list, placeholders and
 * converter are tied only by position, so a change to one has to be carried through the others. A
 * database failure does not reach the caller as DbError: it comes back as a list without rows and
 * with a message.
 */
#include "DutyRefData.h"
#include "ReportRules.h"
#include "host/ColumnSets.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <functional>

using korva::platform::bindDate;
using korva::platform::bindDateTime;
using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::reports {

namespace {

using Row = QVariantList;

QString text(const QVariant& v) {
    return TrimmedText(v);
}

QString dateText(const QVariant& v) {
    return SpanDateText(v);
}

// The callers ask for 4 places for leave, trips, vacation and rest, and for 2 for overtime hours.
QString amount(const QVariant& v, int places) {
    return AmountText(v, places);
}

// A null flag counts as not set, as does 0; any other number counts as set.
bool isSet(const QVariant& v) {
    return !v.isNull() && v.toInt() != 0;
}

// Begin or end of an overtime record: its date, the time of day and the day offset.
QString overtimeTime(const QVariant& date, const QVariant& time, const QVariant& offset) {
    // When the parts give no valid moment the cell stays empty. The seconds are shown too.
    const QDateTime at = OvertimeMoment(date, time, offset);
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// Puts the three person columns in front of a list's own. Each converter must therefore begin its
// cells with person number, name and department, which the statements select first as r[0] to
// r[2].
std::vector<RefColumn> withPerson(std::initializer_list<RefColumn> rest) {
    std::vector<RefColumn> cols{{QStringLiteral("人员编码"), 1000, 1},
                                {QStringLiteral("姓名"), 1000, 1},
                                {QStringLiteral("部门"), 1000, 1}};
    cols.insert(cols.end(), rest);
    return cols;
}

// Reads one list: at most MaxRefRows rows (one more is read to tell that some were left out).
RefList read(Connection& conn, std::vector<RefColumn> columns, const QString& failure,
             const QString& personTable, const QString& sql, const QVariantList& params,
             const std::function<QStringList(const Row&)>& toRow) {
    // The headings are set before anything can fail, so a list that comes back with only a message
    // still has its columns.
    RefList list;
    list.columns = std::move(columns);
    // A table name cannot be bound as a value and is written into the statement text, so anything
    // that is no plain identifier is refused before a statement is built. The caller sees the same
    // message as for a failed query.
    if (!host::IsColumnIdentifier(personTable)) {
        list.message = failure;
        return list;
    }
    try {
        // The replacement changes its string in place, hence the copy of the const sql. The limit
        // is appended at the very end, so a caller's statement must finish with its order by and
        // carry no limit of its own. As the limit applies after sorting, the rows left out are
        // those of the last person numbers.
        const platform::Recordset rs = conn.query(QString(sql).replace(QLatin1String("{W}"), personTable) +
                                                      QStringLiteral(" limit %1").arg(MaxRefRows + 1),
                                                  params);
        // Getting MaxRefRows + 1 rows back means there was more than fits: the extra row sets cut
        // and is not converted. Exactly MaxRefRows rows is a complete list.
        const int n = std::min(rs.RecordCount(), MaxRefRows);
        list.cut = rs.RecordCount() > MaxRefRows;
        list.rows.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            list.rows.push_back(toRow(rs.rows()[static_cast<size_t>(r)]));
    } catch (const DbError& e) {
        // The database's own text goes to the log only; the list carries the caller's wording.
        // Rows are dropped so that a failed list never shows a part as if it were the whole.
        // Exceptions other than DbError pass through to the caller.
        qWarning().noquote() << "korva: reference list unreadable:" << e.message();
        list.rows.clear();
        list.message = failure;
    }
    return list;
}

// A business record touches the span from the first midnight to the midnight after the last day.
QString touchesSpan(const char* table) {
    // Three cases joined by or: the record begins in the span, ends in it, or began by its first
    // midnight and ends no earlier than that. The last case catches a record that covers the whole
    // span, with both its ends outside. The outer brackets keep the or-terms together if another
    // condition is added with and.
    return QStringLiteral("(%1.dBeginDate between ? and ? or %1.dEndDate between ? and ? "
                          "or (%1.dBeginDate <= ? and %1.dEndDate >= ?))")
        .arg(QLatin1String(table));
}
QVariantList spanParams(const QDate& first, const QDate& last) {
    // The values follow the six placeholders of touchesSpan in order, so the two must change
    // together. For 3 to 5 March, f is 3 March 00:00 and n is 6 March 00:00. A leave from 1 to 10
    // March has neither end between them but begins before f and ends after it, so it is listed.
    // Both limits are inclusive: a record beginning exactly at 6 March 00:00 is listed too.
    const QVariant f = bindDateTime(platform::wallClock(first, QTime(0, 0)));
    const QVariant n = bindDateTime(platform::wallClock(last.addDays(1), QTime(0, 0)));
    return {f, n, f, n, f, f};
}

} // namespace

// Swipes are taken from the first midnight up to, but not including, the midnight after the last
// day, so a swipe at 23:59:59 on the last day is in and one at 00:00:00 on the next day is not.
// The department is the one in the person's record, not one stored with the swipe.
RefList GetCardData(Connection& conn, const QString& personTable, const QDate& first, const QDate& last) {
    // The distinct compares all selected columns, including those the converter does not show, so
    // two swipes that differ only in such a column remain two rows. It also requires the sort
    // columns to stay in the select list. The test on iFlag leaves out rows where it is null as
    // well as those where it is 9.
    const QString sql = QStringLiteral(
        "select distinct w.cPsn_Num, p.cPsn_Name, d.cDepName, p.vCardNo, c.dDateTime, "
        "coalesce(c.bManual, 0), c.bDuty, c.bOverTime, c.iPeriodId, c.iFlag "
        "from {W} w join hr_tm_OriCardData c on c.cPsn_Num = w.cPsn_Num "
        "join hr_hi_person p on p.cPsn_Num = c.cPsn_Num join Department d on d.cDepCode = p.cDept_num "
        "where c.iFlag <> 9 and c.dDateTime >= ? and c.dDateTime < ? order by w.cPsn_Num, c.dDateTime");
    return read(
        conn,
        withPerson({{QStringLiteral("卡号"), 1500, 1},
                    {QStringLiteral("刷卡时间"), 1500, 1},
                    {QStringLiteral("手工处理"), 1000, 1}}),
        QStringLiteral("取得刷卡数据的信息过程中发生错误，请重试！"), personTable, sql,
        {bindDateTime(platform::wallClock(first, QTime(0, 0))), bindDateTime(platform::wallClock(last.addDays(1), QTime(0, 0)))},
        [](const Row& r) {
            return QStringList{text(r[0]),
                               text(r[1]),
                               text(r[2]),
                               text(r[3]),
                               platform::dateTimeFromDb(r[4]).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                               isSet(r[5]) ? QStringLiteral("是") : QStringLiteral("否")};
        });
}

// Lists every day result of the span that has a shift, whether or not the shift was changed; the
// old date, old shift and reason are simply extra cells. The department is the one stored with the
// day result.
RefList GetClassChangeData(Connection& conn, const QString& personTable, const QDate& first,
                           const QDate& last) {
    // The old shift is looked up by a subselect instead of a join, so a day without one keeps its
    // row and gets a null name. The max guarantees a single value even if a code occurs more than
    // once. The present shift is joined, so a day whose code is not in hr_tm_DutyBasic is left
    // out.
    const QString sql = QStringLiteral(
        "select w.cPsn_Num, p.cPsn_Name, d.cDepName, r.dDutyDate, b.vDutyName, r.dOldDutyDate, "
        "(select max(o.vDutyName) from hr_tm_DutyBasic o where o.cDutyCode = r.cOldBcCode), r.vChangeResonse "
        "from {W} w join hr_hi_person p on p.cPsn_Num = w.cPsn_Num "
        "join hr_tm_DayResult r on r.cPsn_Num = p.cPsn_Num join Department d on d.cDepCode = r.cDepCode "
        "join hr_tm_DutyBasic b on b.cDutyCode = r.cDutyCode "
        "where r.dDutyDate between ? and ? order by w.cPsn_Num, r.dDutyDate");
    RefList list = read(conn,
                        withPerson({{QString(), 0, 1},
                                    {QStringLiteral("日期"), 1000, 1},
                                    {QStringLiteral("班次"), 2000, 1},
                                    {QStringLiteral("原日期"), 1000, 1},
                                    {QStringLiteral("原班次"), 2000, 1},
                                    {QStringLiteral("调班原因"), 1000, 1}}),
                        QStringLiteral("取得排班管理的信息过程中发生错误，请重试！"), personTable, sql,
                        {bindDate(first), bindDate(last)}, [](const Row& r) {
                            const QDate old = platform::dateFromDb(r[5]);
                            // 1 January 1900 is treated like a missing date and leaves the old
                            // date empty. Only that cell depends on it: the old shift's name is
                            // shown as read.
                            const bool noOld = !old.isValid() || old == QDate(1900, 1, 1);
                            return QStringList{text(r[0]),
                                               text(r[1]),
                                               text(r[2]),
                                               QString(),
                                               dateText(r[3]),
                                               text(r[4]),
                                               noOld ? QString() : dateText(r[5]),
                                               text(r[6]),
                                               text(r[7])};
                        });
    // Counts the three person columns, the one with the empty heading and the date; adjust it when
    // columns are inserted before the shift.
    list.fixedCols = 5;
    return list;
}

// A leave is listed whole when it touches the span: its begin, end and hours are those of the
// record, not cut down to the days asked for. The department is the one stored with the leave, and
// a leave whose type code is unknown drops out through the join.
RefList GetLeaveData(Connection& conn, const QString& personTable, const QDate& first, const QDate& last) {
    const QString sql =
        QStringLiteral("select w.cPsn_Num, p.cPsn_Name, d.cDepName, t.vName, l.dBeginDate, l.dEndDate, "
                       "l.nLeaveHours, l.vLeaveReason, l.vApprover, l.vRemark "
                       "from {W} w join hr_tm_Leave l on l.cPsn_Num = w.cPsn_Num "
                       "join hr_hi_person p on p.cPsn_Num = l.cPsn_Num "
                       "join Department d on d.cDepCode = l.cDepCode "
                       "join hr_tm_LeaveType t on t.cCode = l.cLeaveType where ") +
        touchesSpan("l") + QStringLiteral(" order by w.cPsn_Num, l.dBeginDate");
    return read(conn,
                withPerson({{QStringLiteral("开始时间"), 2000, 1},
                            {QStringLiteral("截止时间"), 2000, 1},
                            {QStringLiteral("请假类别"), 1000, 1},
                            {QStringLiteral("请假时间"), 0, 7},
                            {QStringLiteral("请假原因"), 1000, 1},
                            {QStringLiteral("审批人"), 1000, 1},
                            {QStringLiteral("备注"), 1000, 1}}),
                QStringLiteral("取得请假的信息过程中发生错误，请重试！"), personTable, sql,
                spanParams(first, last), [](const Row& r) {
                    // The cells follow the headings, not the select list: the type name, r[3],
                    // comes after begin and end, r[4] and r[5].
                    return QStringList{text(r[0]),     text(r[1]), text(r[2]),      dateText(r[4]),
                                       dateText(r[5]), text(r[3]), amount(r[6], 4), text(r[7]),
                                       text(r[8]),     text(r[9])};
                });
}

// Overtime is chosen by its date alone, both days included, so a record dated on the last day is
// listed even when its end falls on the next day. The department comes from the person's record.
RefList GetOverTimeData(Connection& conn, const QString& personTable, const QDate& first, const QDate& last) {
    const QString sql = QStringLiteral(
        "select w.cPsn_Num, p.cPsn_Name, d.cDepName, t.vName, o.dJbDate, o.vReason, o.vApprover, o.vRemark, "
        "o.nOverTimeHours, o.iComputeType, o.dDutyTime, o.bOverDate, o.dOffTime, o.bOverDate2 "
        "from {W} w join hr_hi_person p on p.cPsn_Num = w.cPsn_Num "
        "join Department d on d.cDepCode = p.cDept_num "
        "join hr_tm_OverTimeResult o on o.cPsn_Num = w.cPsn_Num "
        "join hr_tm_OverTimeType t on t.cCode = o.vJbCode "
        "where o.dJbDate between ? and ? order by w.cPsn_Num, o.dJbDate");
    return read(conn,
                withPerson({{QStringLiteral("日期"), 1000, 1},
                            {QStringLiteral("开始时间"), 2000, 1},
                            {QStringLiteral("截止时间"), 2000, 1},
                            {QStringLiteral("加班类别"), 2000, 1},
                            {QStringLiteral("实际加班时间"), 2000, 7},
                            {QStringLiteral("加班原因"), 1000, 1},
                            {QStringLiteral("审批人"), 1000, 1},
                            {QStringLiteral("备注"), 2000, 1}}),
                QStringLiteral("取得加班的信息过程中发生错误，请重试！"), personTable, sql,
                {bindDate(first), bindDate(last)}, [](const Row& r) {
                    // Only the types computed from the shift's times have a begin and an end.
                    const int type = r[9].toInt();
                    // A null compute type reads as 0 and so leaves both times empty. For types 2
                    // to 6 the begin is built from r[10] and offset r[11], the end from r[12] and
                    // offset r[13], both counted from the overtime date r[4].
                    const bool timed = type >= 2 && type <= 6;
                    return QStringList{text(r[0]),
                                       text(r[1]),
                                       text(r[2]),
                                       dateText(r[4]),
                                       timed ? overtimeTime(r[4], r[10], r[11]) : QString(),
                                       timed ? overtimeTime(r[4], r[12], r[13]) : QString(),
                                       text(r[3]),
                                       amount(r[8], 2),
                                       text(r[5]),
                                       text(r[6]),
                                       text(r[7])};
                });
}

// Works as the leave list does: trips that touch the span are listed with their full length, under
// the department stored with the trip.
RefList GetErrandData(Connection& conn, const QString& personTable, const QDate& first, const QDate& last) {
    const QString sql =
        QStringLiteral("select w.cPsn_Num, p.cPsn_Name, d.cDepName, t.vName, e.nErrandDates, e.vReason, "
                       "e.dBeginDate, e.dEndDate, e.vApprover, e.vRemark "
                       "from {W} w join hr_tm_Errand e on e.cPsn_Num = w.cPsn_Num "
                       "join hr_hi_person p on p.cPsn_Num = e.cPsn_Num "
                       "join Department d on d.cDepCode = e.cDepCode "
                       "join hr_tm_ErrandType t on t.cCode = e.cErrandType where ") +
        touchesSpan("e") + QStringLiteral(" order by w.cPsn_Num, e.dBeginDate");
    return read(conn,
                withPerson({{QStringLiteral("开始时间"), 2000, 1},
                            {QStringLiteral("截止时间"), 2000, 1},
                            {QStringLiteral("出差类别"), 1000, 1},
                            {QStringLiteral("出差时间"), 0, 7},
                            {QStringLiteral("出差原因"), 1000, 1},
                            {QStringLiteral("审批人"), 1000, 1},
                            {QStringLiteral("备注"), 1000, 1}}),
                QStringLiteral("取得出差的信息过程中发生错误，请重试！"), personTable, sql,
                spanParams(first, last), [](const Row& r) {
                    // Begin and end are selected late, as r[6] and r[7], but shown right after the
                    // department; the type r[3] and the length r[4] follow them.
                    return QStringList{text(r[0]),     text(r[1]), text(r[2]),      dateText(r[6]),
                                       dateText(r[7]), text(r[3]), amount(r[4], 4), text(r[5]),
                                       text(r[8]),     text(r[9])};
                });
}

// Vacations touching the span, with the record's own department and its full number of days, even
// when only some of them lie in the span.
RefList GetVacData(Connection& conn, const QString& personTable, const QDate& first, const QDate& last) {
    const QString sql =
        QStringLiteral("select w.cPsn_Num, p.cPsn_Name, d.cDepName, t.vName, v.nVacDays, v.dBeginDate, "
                       "v.dEndDate, v.vApprover, v.vRemark "
                       "from {W} w join hr_tm_Vac v on v.cPsn_Num = w.cPsn_Num "
                       "join hr_hi_person p on p.cPsn_Num = v.cPsn_Num "
                       "join Department d on d.cDepCode = v.cDepCode "
                       "join hr_tm_VacType t on t.cCode = v.cVacType where ") +
        touchesSpan("v") + QStringLiteral(" order by w.cPsn_Num, v.dBeginDate");
    return read(conn,
                withPerson({{QStringLiteral("考勤年度"), 1000, 1},
                            {QStringLiteral("开始日期"), 2000, 1},
                            {QStringLiteral("截止日期"), 2000, 1},
                            {QStringLiteral("休假类别"), 1000, 1},
                            {QStringLiteral("休假时间"), 1000, 7},
                            {QStringLiteral("审批人"), 1000, 1},
                            {QStringLiteral("备注"), 1000, 1}}),
                QStringLiteral("取得休假的信息过程中发生错误，请重试！"), personTable, sql,
                spanParams(first, last), [](const Row& r) {
                    // The year column is not read from the database but taken from the begin date:
                    // a vacation from 28 December 2023 to 3 January 2024 shows 2023. Without a
                    // valid begin the cell is empty.
                    const QDateTime begin = platform::dateTimeFromDb(r[5]);
                    return QStringList{
                        text(r[0]),     text(r[1]),
                        text(r[2]),     begin.isValid() ? QString::number(begin.date().year()) : QString(),
                        dateText(r[5]), dateText(r[6]),
                        text(r[3]),     amount(r[4], 4),
                        text(r[7]),     text(r[8])};
                });
}

// Rest taken for overtime, chosen by the same span test. There is no type to join, and the
// department is taken from the person's record, unlike in the leave, trip and vacation lists.
RefList GetOverTimeToRestData(Connection& conn, const QString& personTable, const QDate& first,
                              const QDate& last) {
    const QString sql =
        QStringLiteral("select w.cPsn_Num, p.cPsn_Name, d.cDepName, o.nOTtoRest, o.dBeginDate, o.dEndDate, "
                       "o.vApprover, o.vRemark "
                       "from {W} w join hr_tm_OverTimeToRest o on o.cPsn_Num = w.cPsn_Num "
                       "join hr_hi_person p on p.cPsn_Num = o.cPsn_Num "
                       "join Department d on d.cDepCode = p.cDept_num where ") +
        touchesSpan("o") + QStringLiteral(" order by w.cPsn_Num, o.dBeginDate");
    return read(conn,
                withPerson({{QStringLiteral("开始时间"), 2000, 1},
                            {QStringLiteral("截止时间"), 2000, 1},
                            {QStringLiteral("调休时间"), 1000, 7},
                            {QStringLiteral("审批人"), 1000, 1},
                            {QStringLiteral("备注"), 1000, 1}}),
                QStringLiteral("取得调休的信息过程中发生错误，请重试！"), personTable, sql,
                spanParams(first, last), [](const Row& r) {
                    // The amount r[3] is selected before the dates but shown after them, which
                    // gives eight cells for the three person columns and the five of this list.
                    return QStringList{text(r[0]),     text(r[1]),      text(r[2]), dateText(r[4]),
                                       dateText(r[5]), amount(r[3], 4), text(r[6]), text(r[7])};
                });
}

} // namespace korva::reports
