/*
 * Builds the two paged queries of the workbench, for day results and for overtime results, turns
 * one overtime record into display texts, and decides which toolbar buttons are enabled. No SQL
 * runs here: the query functions return a host::PageQuery of SQL text and bound dates for others
 * to run. The overtime records are read by position, so the select list, the Read positions and
 * OverTimeCells change together. The toolbar part depends only on its input and keeps no state.
 */
#include "DayResultLists.h"
#include "host/ColumnSets.h"
#include "platform/data/DateBinding.h"
#include <QTime>

using korva::platform::bindDate;
using korva::platform::dateFromDb;
using korva::platform::dateTimeFromDb;

namespace korva::daily {

namespace {
// A table name cannot be bound as a parameter and goes into the SQL as text, so both query
// functions check it here first and return an empty query when it is refused.
bool usableTable(const QString& name) {
    return !name.isEmpty() && host::IsColumnIdentifier(name);
}

// NULL gives an empty cell, which keeps a missing amount apart from 0.00. A number gets two
// decimals, 1.5 becoming "1.50", and text that is no number is shown as it is.
QString amount(const QVariant& v) {
    if (v.isNull())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'f', 2) : v.toString();
}

QString moment(const QDateTime& dt) {
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Positions of the overtime select list.
enum Read {
    // These follow the select list of OverTimeResultQuery one for one; a column added there needs
    // its place here. RdCount is the least record size OverTimeCells accepts.
    RdRecordId,
    RdCode,
    RdName,
    RdDept,
    RdDate,
    RdType,
    RdDutyTime,
    RdOverDate,
    RdOffTime,
    RdOverDate2,
    RdStartCard,
    RdEndCard,
    RdManHours,
    RdHours,
    RdSubHours,
    RdRemark,
    RdComputeType,
    RdCount
};
} // namespace

const QStringList& FixedResultFields() {
    static const QStringList f{"cPsn_Num",      "cpsn_name",   "cDepCode",    "dDutyDate",  "cDutyCode",
                               "nWorkHours",    "p1start",     "p1end",       "p2start",    "p2end",
                               "p3start",       "p3end",       "p1startcard", "p1endcard",  "p2startcard",
                               "p2endcard",     "p3startcard", "p3endcard",   "coldbccode", "dolddutydate",
                               "vchangeresonse"};
    return f;
}

// These names also stand in FixedResultFields, so a changed spelling has to be made in both lists.
const QStringList& ShiftTimeFields() {
    static const QStringList f{"p1start",     "p1end",     "p2start",     "p2end",
                               "p3start",     "p3end",     "p1startcard", "p1endcard",
                               "p2startcard", "p2endcard", "p3startcard", "p3endcard"};
    return f;
}

// The from clause must bring in hr_tm_dayresult under that very name, because the added joins, the
// date condition, the order and the key all refer to it.
host::PageQuery DayResultQuery(const QString& selectList, const QString& fromClause, const QString& orderList,
                               const QString& personTable, const QDate& from, const QDate& end) {
    // A blank select list would leave a leading comma and a blank from clause a join without a
    // left side, so both end in the empty query.
    if (!usableTable(personTable) || selectList.trimmed().isEmpty() || fromClause.trimmed().isEmpty())
        return {};
    host::PageQuery q;
    QString select = selectList;
    // The match is case-sensitive: the column set must spell the field exactly like this for the
    // name to come from the person register.
    select.replace(QStringLiteral("hr_tm_dayresult.cPsn_Name"), QStringLiteral("hr_hi_person.cpsn_name"));
    // Appended last, so the chosen columns keep the positions the column set gave them.
    q.selectList = select + QStringLiteral(",hr_tm_dayresult.nstatus2");
    // Both joins are inner: a day row appears only if its person is in the register and in the
    // work table. A code listed twice in the work table would repeat that person's rows.
    q.fromClause =
        fromClause + QStringLiteral(" join hr_hi_person on hr_hi_person.cpsn_num = hr_tm_dayresult.cPsn_Num"
                                    " join %1 on %1.cPsn_Num = hr_tm_dayresult.cPsn_Num")
                         .arg(personTable);
    // The keys ordered from the persons: SQLite otherwise starts at the date index, the column
    // set's LEFT JOINs keeping the person tables after the day rows, and visits a month of day
    // rows out of their order.
    q.orderFromClause =
        personTable + QStringLiteral(" cross join ") + fromClause +
        QStringLiteral(" join hr_hi_person on hr_hi_person.cpsn_num = hr_tm_dayresult.cPsn_Num"
                       " and %1.cPsn_Num = hr_tm_dayresult.cPsn_Num")
            .arg(personTable);
    // The two dates fill these two marks in order, so the lists passed in must not carry parameter
    // marks of their own.
    q.where = QStringLiteral("hr_tm_dayresult.dDutyDate between ? and ?");
    q.params = {bindDate(from), bindDate(end)};
    // An order list "a" ends as a, duty date, key; an empty one as duty date, key. A list that
    // already names the duty date keeps it where it stands.
    QString order = orderList.trimmed();
    if (!order.contains(QStringLiteral("hr_tm_dayresult.dDutyDate")))
        order +=
            (order.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("hr_tm_dayresult.dDutyDate");
    // One row per person and day, but the order list may not name the person: the key ends ties.
    q.orderList = order + QStringLiteral(",hr_tm_dayresult.pk_hr_tm_DayResult");
    q.keyColumn = QStringLiteral("hr_tm_dayresult.pk_hr_tm_DayResult");
    return q;
}

host::PageQuery OverTimeResultQuery(const QString& personTable, const QDate& from, const QDate& end) {
    if (!usableTable(personTable))
        return {};
    host::PageQuery q;
    q.selectList = QStringLiteral(
        "r.uRecordID, w.cPsn_Num, hr_hi_person.cPsn_Name, department.cDepName, r.dJbDate, "
        "hr_tm_OverTimeType.vName, r.dDutyTime, r.bOverDate, r.dOffTime, r.bOverDate2, r.dOvStartCard, "
        "r.dOvEndCard, r.nManHours, r.nOverTimeHours, r.nSubOVTime, r.vRemark, r.iComputeType");
    // The inner joins decide which records are listed; the left joins only add a name, which stays
    // NULL when its code finds nothing.
    q.fromClause = QStringLiteral("%1 w join hr_hi_person on hr_hi_person.cPsn_Num = w.cPsn_Num"
                                  " join hr_tm_OverTimeResult r on r.cPsn_Num = w.cPsn_Num"
                                  " left join department on department.cDepCode = hr_hi_person.cDept_num"
                                  " left join hr_tm_OverTimeType on hr_tm_OverTimeType.cCode = r.vJbCode")
                       .arg(personTable);
    q.where = QStringLiteral("r.dJbDate between ? and ?");
    q.params = {bindDate(from), bindDate(end)};
    // By begin time within a day: records without one first, then the day offset and the time.
    q.orderList =
        QStringLiteral("w.cPsn_Num, r.dJbDate, CASE WHEN r.iComputeType IN (2,3,4,5,6) THEN 1 ELSE 0 END, "
                       "CASE WHEN r.iComputeType IN (2,3,4,5,6) THEN COALESCE(r.bOverDate, 0) ELSE 0 END, "
                       "CASE WHEN r.iComputeType IN (2,3,4,5,6) THEN r.dDutyTime ELSE '' END, r.uRecordID");
    q.keyColumn = QStringLiteral("r.uRecordID");
    return q;
}

const QStringList& OverTimeCaptions() {
    static const QStringList c{"人员编码",     "姓名",     "部门",     "日期",     "加班类别",
                               "上班时间",     "上班打卡", "下班打卡", "下班时间", "应算加班时间",
                               "实际加班时间", "扣除时间", "备注",     "主键",     "ID"};
    return c;
}

// Surrounding blanks are dropped and three forms tried in turn, so "8:30" is read by the last. Day
// 5 March, "0:30" and offset 1 give 6 March 00:30:00.
QDateTime OverTimeMoment(const QDate& day, const QString& timeOfDay, int dayOffset) {
    const QString t = timeOfDay.trimmed();
    QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("H:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("H:mm"));
    if (!day.isValid() || !time.isValid())
        return {};
    return platform::wallClock(day.addDays(dayOffset), time);
}

QStringList OverTimeCells(const QVariantList& r) {
    QStringList cells(OverTimeColumnCount);
    // A record that is too short gives 15 empty cells, so callers can index the result without
    // checking its size.
    if (r.size() < RdCount)
        return cells;
    const QDate day = dateFromDb(r[RdDate]);
    const int type = r[RdComputeType].toInt();
    // The same range as in the query's order. A NULL type reads as 0 and counts as untimed.
    const bool timed = type >= 2 && type <= 6;
    cells[OtCode] = r[RdCode].toString();
    cells[OtName] = r[RdName].toString();
    cells[OtDept] = r[RdDept].toString();
    cells[OtDate] = day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    cells[OtType] = r[RdType].toString();
    if (timed) {
        // A NULL offset reads as 0, as COALESCE does in the sort order.
        cells[OtBegin] = moment(OverTimeMoment(day, r[RdDutyTime].toString(), r[RdOverDate].toInt()));
        cells[OtEnd] = moment(OverTimeMoment(day, r[RdOffTime].toString(), r[RdOverDate2].toInt()));
    }
    // The swipes are stored as full date and time, so they need no day or offset and are shown for
    // every compute type.
    cells[OtStartCard] = moment(dateTimeFromDb(r[RdStartCard]));
    cells[OtEndCard] = moment(dateTimeFromDb(r[RdEndCard]));
    cells[OtManHours] = amount(r[RdManHours]);
    cells[OtHours] = amount(r[RdHours]);
    cells[OtSubHours] = amount(r[RdSubHours]);
    cells[OtRemark] = r[RdRemark].toString();
    cells[OtComputeType] = r[RdComputeType].isNull() ? QString() : QString::number(type);
    cells[OtRecordId] = r[RdRecordId].toString();
    return cells;
}

// DayToolbarEnabled filters by this list, so a key missing here is never reported as enabled.
const QStringList& DayToolbarKeys() {
    static const QStringList k{"Print",     "Preview",    "Output",     "Modify", "Save",  "Cancel",
                               "SelectAll", "SelectNull", "BusReplace", "Column", "First", "Previous",
                               "Next",      "Last",       "Query",      "Count",  "Ref",   "Help"};
    return k;
}

QStringList DayToolbarEnabled(const DayToolbarInput& in) {
    QStringList on{"Output", "Ref", "Help"};
    const bool resultTab = in.tab == 0 || in.tab == 1;
    // Not called while opening or correcting, so the page buttons stay off during a correction.
    auto pages = [&] {
        if (in.pages.First)
            on << "First";
        if (in.pages.Previous)
            on << "Previous";
        if (in.pages.Next)
            on << "Next";
        if (in.pages.Last)
            on << "Last";
    };
    switch (in.situation) {
    case DaySituation::Opened:
        on << "Print"
           << "Preview"
           << "Column";
        break;
    case DaySituation::ListShown:
        on << "Print"
           << "Preview"
           << "Count";
        // An unsealed result tab gets the correcting keys, a sealed one neither these nor the
        // selection keys, and the other tabs selection only.
        if (resultTab && !in.sealed) {
            on << "Modify"
               << "Query"
               << "BusReplace"
               << "SelectAll"
               << "SelectNull";
            if (in.tab == 0)
                on << "Column";
        } else if (resultTab) {
            // On a sealed range Column is not switched on anew; it only keeps the state it had.
            if (in.tab == 0 && in.columnBefore)
                on << "Column";
        } else {
            on << "SelectAll"
               << "SelectNull";
        }
        pages();
        break;
    case DaySituation::Correcting:
        on << "Save"
           << "Cancel";
        break;
    case DaySituation::AfterCorrection:
        on << "Count"
           << "Modify"
           << "Query"
           << "BusReplace"
           << "SelectAll"
           << "SelectNull"
           << "Print"
           << "Preview";
        if (in.tab == 0)
            on << "Column";
        pages();
        break;
    case DaySituation::AfterRun:
        on << "Count"
           << "SelectAll"
           << "SelectNull"
           << "Print"
           << "Preview";
        if (resultTab)
            on << "Modify"
               << "Query"
               << "BusReplace";
        if (in.columnBefore)
            on << "Column";
        pages();
        break;
    }
    // Keys were collected in any order; this puts them in toolbar order. While correcting, the
    // result is Output, Save, Cancel, Ref, Help.
    QStringList ordered;
    for (const QString& k : DayToolbarKeys())
        if (on.contains(k))
            ordered << k;
    return ordered;
}

} // namespace korva::daily
