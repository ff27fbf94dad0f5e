/*
 * Supplies the data side of six attendance lists, with the kind number 1 to 6 as the link between
 * a static table of names, a column layout, a SQL statement and a row reader. A day range, taken
 * from a period text or from two dates, feeds DealListQuery; the records that come back go through
 * DealRowReader, which turns each into a list of texts lying position for position under the
 * captions of DealColumns. A new or moved column therefore has to change in the layout, the select
 * list and the reader together. Kind 6 has a layout and a reader branch, but DealListQuery builds
 * nothing for it. Failures come back as empty results, messages or an ok flag.
 */
#include "BusinessLists.h"
#include "host/Paging.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include <QLocale>
#include <QTime>
#include <cmath>

using korva::platform::Recordset;

namespace korva::business {

// Entries stand in order of their kind number, because FindDealKind indexes by position instead of
// searching: kind 3 is element 2. The last two strings of an entry are the SQL table and its key
// column, which DealListQuery pastes into statements, so they must stay fixed identifiers and
// never come from input.
const std::array<DealKind, 6>& DealKinds() {
    static const std::array<DealKind, 6> kinds = {{
        {1, "WorkOvertime", "加班", "SGrdWorkOverTime", "TM020301", "日常业务-加班",
         "hr_tm_OverTimeResult", "uRecordID"},
        {2, "Leave", "请假", "SGrdLeave", "TM020302", "日常业务-请假", "hr_tm_Leave",
         "pk_hr_tm_Leave"},
        {3, "Errands", "出差", "SGrdErrands", "TM020303", "日常业务-出差", "hr_tm_Errand",
         "pk_hr_tm_Errand"},
        {4, "Holiday", "休假", "SGrdHoliday", "TM020304", "日常业务-休假", "hr_tm_Vac",
         "pk_hr_tm_Vac"},
        // The rest list and the quota list keep their page sizes under each other's numbers;
        // stored sizes rely on that.
        {5, "WOTtoRest", "调休", "SGrdWOTtoRest", "TM020306", "日常业务-调休",
         "hr_tm_OverTimeToRest", "PK_hr_tm_OverTimeToRest"},
        {6, "HolPeriod", "休假额度", "SGrdHolPeriod", "TM020305", "日常业务-休假额度",
         "hr_tm_VacRate", "pk_hr_tm_VacRate"},
    }};
    return kinds;
}

// The pointer leads into the static table, so it stays valid for the rest of the run and the
// caller must not delete it. The bound 6 is written out here as well as in the array type; both
// change together when a kind is added.
const DealKind* FindDealKind(int kind) {
    return kind >= 1 && kind <= 6 ? &DealKinds()[static_cast<size_t>(kind - 1)] : nullptr;
}

// The position of a column is its contract: DealRowReader::texts fills the same indexes without
// looking at captions. An unknown kind gives an empty layout, just as texts gives an empty row.
std::vector<DealColumn> DealColumns(int kind, const QString& leaveUnit, const QString& vacUnit) {
    const auto eq = [](const char* caption, int align = 4) {
        return DealColumn{QString::fromUtf8(caption), EqualWidth, align, 4};
    };
    // Width 0 hides a column but keeps its index, so the texts behind it still line up and can be
    // read from the grid by position.
    const auto hidden = [](const QString& caption, int align = 4) { return DealColumn{caption, 0, align, 4}; };
    // Closes the layouts of kinds 1 to 5; texts puts an empty string under it.
    const DealColumn hrts = hidden(QStringLiteral("Hrts"), 0);
    // Puts the unit behind the caption: "休假时间" with the unit "天" becomes "休假时间(天)". An empty unit
    // leaves an empty pair of brackets.
    const auto paren = [](const char* head, const QString& unit) {
        return QString::fromUtf8(head) + QLatin1Char('(') + unit + QLatin1Char(')');
    };
    switch (kind) {
    case 1:
        // These are 24 columns, 0 to 23. texts writes columns 13 to 22 by number, so inserting a
        // column before them means renumbering there.
        return {hidden(QStringLiteral("加班结果ID")),
                eq("人员编号"),
                eq("人员姓名"),
                eq("部门名称"),
                {QStringLiteral("加班时间(小时)"), 1400, 4, 4},
                {QStringLiteral("实际加班时间(小时)"), 1800, 4, 4},
                eq("加班日期"),
                eq("加班类别"),
                hidden(QStringLiteral("计算类别编码")),
                eq("计算类别", 1),
                eq("加班原因", 1),
                eq("审批人", 1),
                eq("备注", 1),
                eq("上班时间"),
                eq("上班时间跨天状态"),
                eq("下班时间"),
                eq("下班时间跨天状态"),
                eq("开始刷卡时间"),
                eq("截止刷卡时间"),
                eq("允许迟到时间(分钟)"),
                eq("允许早退时间(分钟)"),
                eq("零刷卡所扣时间(小时)"),
                eq("单刷卡所扣时间(小时)"),
                hrts};
    case 2:
        return {hidden(QStringLiteral("请假记录ID")),
                eq("人员编号"),
                eq("人员姓名"),
                eq("部门名称"),
                eq("请假类别"),
                eq("开始日期"),
                eq("开始时间"),
                eq("截止日期"),
                eq("截止时间"),
                eq("请假原因"),
                hidden(paren("请假时间", leaveUnit)),
                eq("审批人"),
                eq("备注"),
                hrts};
    case 3:
        return {hidden(QStringLiteral("出差记录ID")),
                eq("人员编号"),
                eq("人员姓名"),
                eq("部门名称"),
                eq("出差类别"),
                hidden(QStringLiteral("出差天数")),
                eq("出差原因"),
                eq("开始日期"),
                eq("开始时间"),
                eq("截止日期"),
                eq("截止时间"),
                eq("审批人"),
                eq("备注"),
                hrts};
    case 4:
        return {hidden(QStringLiteral("休假记录ID")),
                eq("人员编号"),
                eq("人员姓名"),
                eq("部门名称"),
                eq("休假类别"),
                {paren("休假时间", vacUnit), EqualWidth, 4, 4},
                eq("开始日期"),
                eq("开始时间"),
                eq("截止日期"),
                eq("截止时间"),
                eq("审批人"),
                eq("备注"),
                hrts};
    case 5:
        return {hidden(QStringLiteral("调休记录ID")),
                eq("人员编号"),
                eq("人员姓名"),
                eq("部门名称"),
                eq("调休时间(小时)"),
                eq("开始日期"),
                eq("开始时间"),
                eq("截止日期"),
                eq("截止时间"),
                eq("审批人"),
                eq("备注"),
                hrts};
    case 6:
        // Kind 6 has dates without times, hence 12 columns and no time column beside the two
        // dates.
        return {hidden(QStringLiteral("休假额度记录ID")),
                eq("人员编号"),
                eq("人员姓名"),
                eq("部门名称"),
                eq("考勤年度"),
                eq("休假类别"),
                eq("开始日期"),
                eq("截止日期"),
                {paren("总休时间", vacUnit), EqualWidth, 4, 4},
                {paren("已休时间", vacUnit), EqualWidth, 4, 4},
                eq("备注"),
                hidden(QStringLiteral("备注"), 0)};
    default:
        return {};
    }
}

// ---- statements ------------------------------------------------------------------------------

host::PageQuery DealListQuery(int kind, const QString& personTable, const QDate& first, const QDate& last) {
    host::PageQuery q;
    const DealKind* k = FindDealKind(kind);
    // The kind is tested first because k is dereferenced just below. The table name is checked
    // because an identifier cannot be bound as a parameter and goes into the SQL as text. Callers
    // recognise a refusal by the empty query.
    if (!k || kind == 6 || !host::IsPlainIdentifier(personTable) || !first.isValid() || !last.isValid())
        return q;
    const QString key = QStringLiteral("aa.") + k->keyColumn;
    q.keyColumn = key;
    if (kind == 1) {
        // The aliases are the names DealRowReader asks for, so renaming one here needs the same
        // change in texts or span.
        q.selectList = QStringLiteral(
            "aa.uRecordID AS uRecordId, aa.cPsn_Num AS cPsn_Num, w.cPsn_Name AS cPsn_Name, d.cDepName AS cDepName, "
            "aa.nOverTimeHours AS nOverTimeHours, aa.nManHours AS nManHours, aa.dJbDate AS dJbDate, "
            "aa.bOverDate AS bOverDate, aa.nSubOVTime AS nSubOVTime, aa.vCardTime AS vCardTime, "
            "aa.dEndTime AS dEndTime, aa.nMaxDelay AS nMaxDelay, aa.nMaxLeave AS nMaxLeave, "
            "aa.nAbsent0 AS nAbsent0, aa.nAbsent1 AS nAbsent1, aa.nRestTime AS nRestTime, "
            "aa.dBeginTime AS dBeginTime, aa.dDutyTime AS dDutyTime, aa.dOffTime AS dOffTime, "
            "aa.bOverDate2 AS bOverDate2, aa.iComputeType AS iComputeType, t.vName AS vName, "
            "aa.vReason AS vReason, aa.vApprover AS vApprover, aa.vRemark AS vRemark");
        // The inner join to the person table is what limits the list to the chosen persons; if
        // that table held a person twice, each of the person's records would show twice. The left
        // joins keep a record whose type or department code finds no match.
        q.fromClause = QStringLiteral("hr_tm_OverTimeResult aa JOIN %1 w ON aa.cPsn_Num = w.cPsn_Num "
                                      "LEFT JOIN hr_tm_OverTimeType t ON aa.vJbCode = t.cCode "
                                      "LEFT JOIN Department d ON w.cDepCode = d.cDepCode")
                           .arg(personTable);
        // Calendar days: the date column holds no time.
        q.where = QStringLiteral("aa.dJbDate >= ? AND aa.dJbDate <= ?");
        // Both ends are inclusive, and the values follow the order of the question marks: first,
        // then last. The statement for the other kinds binds them the other way round.
        q.params = {platform::bindDate(first), platform::bindDate(last)};
        // The key comes last as a tie-breaker, so two records of one person on one day keep a
        // fixed order from one page to the next, provided the key is unique.
        q.orderList = QStringLiteral("aa.cPsn_Num, aa.dJbDate, ") + key;
        return q;
    }
    // Both %1 markers are filled by the single argument, so the key column comes back under its
    // own name, for example "aa.pk_hr_tm_Leave AS pk_hr_tm_Leave", which is the name texts reads.
    const QString person = QStringLiteral("aa.%1 AS %1, aa.cPsn_Num AS cPsn_Num, w.cPsn_Name AS cPsn_Name, ")
                               .arg(k->keyColumn);
    const QString span = QStringLiteral("aa.dBeginDate AS dBeginDate, aa.dEndDate AS dEndDate, ");
    const QString tail = QStringLiteral("aa.vApprover AS vApprover, aa.vRemark AS vRemark, aa.bLastFlag AS bLastFlag");
    // Joins the department through the code stored on the record itself, not through the person's
    // current one in the work table. The four-argument arg call replaces all markers in one pass,
    // so inserted text is not scanned for markers again.
    const auto typed = [&](const char* typeColumn, const char* typeTable) {
        return QStringLiteral("%1 aa JOIN %2 w ON aa.cPsn_Num = w.cPsn_Num "
                              "LEFT JOIN Department d ON aa.cDepCode = d.cDepCode "
                              "LEFT JOIN %3 t ON aa.%4 = t.cCode")
            .arg(k->table, personTable, QLatin1String(typeTable), QLatin1String(typeColumn));
    };
    // Each branch sets only the select list and the from clause; the condition, parameters and
    // order after the switch apply to kinds 2 to 5 alike and rely on the aliases aa and w.
    switch (kind) {
    case 2:
        q.selectList = person + QStringLiteral("aa.cDepCode AS cDepCode, d.cDepName AS cDepName, "
                                               "aa.cLeaveType AS cLeaveType, t.vName AS vName, ") +
                       span + QStringLiteral("aa.vLeaveReason AS vLeaveReason, aa.nLeaveHours AS nLeaveHours, ") +
                       tail;
        q.fromClause = typed("cLeaveType", "hr_tm_LeaveType");
        break;
    case 3:
        q.selectList = person + QStringLiteral("aa.cDepCode AS cDepCode, d.cDepName AS cDepName, "
                                               "aa.cErrandType AS cErrandType, t.vName AS vName, "
                                               "aa.nErrandDates AS nErrandDates, aa.vReason AS vReason, ") +
                       span + tail;
        q.fromClause = typed("cErrandType", "hr_tm_ErrandType");
        break;
    case 4:
        q.selectList = person + QStringLiteral("aa.cDepCode AS cDepCode, d.cDepName AS cDepName, "
                                               "aa.cVacType AS cVacType, t.vName AS vName, "
                                               "aa.nVacDays AS nVacDays, ") +
                       span + tail;
        q.fromClause = typed("cVacType", "hr_tm_VacType");
        break;
    case 5:
        // No department of its own: the person's, from the work table.
        q.selectList = person + QStringLiteral("w.cDepCode AS cDepCode, d.cDepName AS cDepName, ") + span + tail +
                       QStringLiteral(", aa.nOTtoRest AS nOTtoRest");
        q.fromClause = QStringLiteral("hr_tm_OverTimeToRest aa JOIN %1 w ON aa.cPsn_Num = w.cPsn_Num "
                                      "LEFT JOIN Department d ON w.cDepCode = d.cDepCode")
                           .arg(personTable);
        break;
    default:
        return {};
    }
    // The span shares a calendar day with the range: it begins before the day after the range
    // and ends on or after its first day.
    q.where = QStringLiteral("aa.dBeginDate < ? AND aa.dEndDate >= ?");
    // The upper bound is bound first, matching the first question mark. For 1 to 31 March the test
    // reads: begins before 1 April 00:00 and ends at or after 1 March 00:00. A record from 31
    // March 18:00 to 2 April is found; comparing with 31 March 00:00 instead would lose it. One
    // that ends exactly at 1 March 00:00 is found too.
    q.params = {platform::bindDateTime(platform::wallClock(last.addDays(1), QTime(0, 0))),
                platform::bindDateTime(platform::wallClock(first, QTime(0, 0)))};
    q.orderList = QStringLiteral("aa.cPsn_Num, aa.dBeginDate, ") + key;
    return q;
}

// ---- cell texts ------------------------------------------------------------------------------

QString AmountText(const QVariant& value, int decimals) {
    if (value.isNull())
        return {};
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? QLocale().toString(d, 'f', decimals) : QString();
}

// Rounds to whole minutes before looking at the sign. Under the default rounding mode a half goes
// to the even neighbour: 2.5 gives "2" and 3.5 gives "4".
QString MinutesText(const QVariant& value) {
    if (value.isNull())
        return {};
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return {};
    const double whole = std::nearbyint(d);
    // The sign is dropped here because brackets carry it. A value such as -0.4 rounds to negative
    // zero, which is not below 0, and so shows as plain "0".
    const QString text = QLocale().toString(std::fabs(whole), 'f', 0);
    return whole < 0 ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

QString DateCellText(const QVariant& value) {
    if (value.isNull())
        return {};
    return host::FormatDateText(platform::dateFromDb(value));
}

// Accepts three storage forms: a time value, a short text, and whatever dateTimeFromDb can read as
// a date and time. Anything without a valid time gives an empty cell.
QString TimeCellText(const QVariant& value) {
    if (value.isNull())
        return {};
    QTime t;
    if (value.typeId() == QMetaType::QTime) {
        // A native time needs no parsing; its validity is still checked at the end.
        t = value.toTime();
    } else if (value.typeId() == QMetaType::QString && value.toString().trimmed().size() <= 8) {
        // A time of day kept as text.
        const QString s = value.toString().trimmed();
        // The formats run from strict to loose: "08:05:00" matches the first, "8:05:00" the second
        // and "8:05" the third, which shows as "08:05:00". Eight characters is the length of the
        // longest form, so longer text goes to the date-and-time branch; short text that fits none
        // of the three is not tried there.
        t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(s, QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(s, QStringLiteral("H:mm"));
    } else {
        const QDateTime dt = platform::dateTimeFromDb(value);
        if (dt.isValid())
            t = dt.time();
    }
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString DayOffsetCellText(const QVariant& value) {
    if (value.isNull())
        return {};
    // toInt gives 0 for a value it cannot convert, so such a value shows the same text as a stored
    // 0.
    return host::DayOffsetToText(value.toInt());
}

// ---- rows ------------------------------------------------------------------------------------

DealRowReader::DealRowReader(int kind, const Recordset& rs) : m_kind(kind), m_rs(rs) {}

// Reads through the reference taken by the constructor, so the recordset has to outlive the
// reader. Field names are plain ASCII and go over as Latin-1.
QVariant DealRowReader::at(int row, const char* field) const {
    return m_rs.at(row, QLatin1String(field));
}

// Builds one row in the column order of DealColumns for the same kind. The recordset must come
// from a statement with matching field names; for kinds 1 to 5 that is DealListQuery.
QStringList DealRowReader::texts(int row) const {
    const auto text = [&](const char* f) {
        const QVariant v = at(row, f);
        return v.isNull() ? QString() : v.toString().trimmed();
    };
    // The person code is a key: shown as stored, so two codes differing by a blank stay two persons.
    const auto code = [&] {
        const QVariant v = at(row, "cPsn_Num");
        return v.isNull() ? QString() : v.toString();
    };
    const auto amount = [&](const char* f, int n) { return AmountText(at(row, f), n); };
    const auto date = [&](const char* f) { return DateCellText(at(row, f)); };
    const auto time = [&](const char* f) { return TimeCellText(at(row, f)); };
    switch (m_kind) {
    case 1: {
        const QVariant typeValue = at(row, "iComputeType");
        // A null type counts as 0, which lies outside both groups tested below, so the shift and
        // swipe columns stay empty. The hidden code column stays blank too instead of showing 0.
        const int type = typeValue.isNull() ? 0 : typeValue.toInt();
        QStringList t{text("uRecordId"),
                      code(),
                      text("cPsn_Name"),
                      text("cDepName"),
                      amount("nManHours", 2),
                      amount("nOverTimeHours", 2),
                      date("dJbDate"),
                      text("vName"),
                      typeValue.isNull() ? QString() : QString::number(type),
                      host::GetComputeTypeText(type),
                      text("vReason"),
                      text("vApprover"),
                      text("vRemark")};
        // Pads the row to 24 entries first, so the assignments by index below have elements to
        // write to and the columns that do not apply remain empty.
        for (int c = 13; c <= 23; ++c)
            t << QString();
        // Types 3 and 6 fall in both groups and fill columns 13 to 22. Types 2, 4 and 5 fill only
        // the day offsets and swipe times, that is 14, 16, 17 and 18; type 1 fills none of them.
        const bool swipes = type >= 2 && type <= 6, planned = type == 3 || type == 6;
        if (swipes) {
            // Offsets and times are interleaved in the layout, so each start or end time (13, 15)
            // is followed by its day offset (14, 16).
            t[14] = DayOffsetCellText(at(row, "bOverDate"));
            t[16] = DayOffsetCellText(at(row, "bOverDate2"));
            t[17] = time("dBeginTime");
            t[18] = time("dEndTime");
        }
        if (planned) {
            t[13] = time("dDutyTime");
            t[15] = time("dOffTime");
            t[19] = MinutesText(at(row, "nMaxDelay"));
            t[20] = MinutesText(at(row, "nMaxLeave"));
            t[21] = amount("nAbsent0", 2);
            t[22] = amount("nAbsent1", 2);
        }
        return t;
    }
    case 2:
        // The begin and end fields each hold date and time in one value, so each is read twice,
        // once per column; kinds 3, 4 and 5 do the same.
        return {text("pk_hr_tm_Leave"), code(),             text("cPsn_Name"),        text("cDepName"),
                text("vName"),          date("dBeginDate"), time("dBeginDate"),       date("dEndDate"),
                time("dEndDate"),       text("vLeaveReason"), amount("nLeaveHours", 4), text("vApprover"),
                text("vRemark"),        QString()};
    case 3:
        return {text("pk_hr_tm_Errand"), code(),             text("cPsn_Name"), text("cDepName"),
                text("vName"),           amount("nErrandDates", 4), text("vReason"), date("dBeginDate"),
                time("dBeginDate"),      date("dEndDate"),   time("dEndDate"),  text("vApprover"),
                text("vRemark"),         QString()};
    case 4:
        return {text("pk_hr_tm_Vac"), code(),             text("cPsn_Name"), text("cDepName"),
                text("vName"),        amount("nVacDays", 4), date("dBeginDate"), time("dBeginDate"),
                date("dEndDate"),     time("dEndDate"),   text("vApprover"), text("vRemark"),
                QString()};
    case 5:
        return {text("PK_hr_tm_OverTimeToRest"), code(),            text("cPsn_Name"),  text("cDepName"),
                amount("nOTtoRest", 4),          date("dBeginDate"), time("dBeginDate"), date("dEndDate"),
                time("dEndDate"),                text("vApprover"), text("vRemark"),    QString()};
    case 6:
        return {text("pk_hr_tm_VacRate"), code(),             text("cPsn_Name"),     text("cDepName"),
                text("cYear"),            text("vName"),      date("dBeginDate"),    date("dEndDate"),
                amount("nTotal", 4),      amount("nRestNow", 4), text("vRemark"),    QString()};
    default:
        return {};
    }
}

// Works on whole days, dropping the time of day. An overtime record has a single date, so both
// ends of its span are that date.
host::DateSpan DealRowReader::span(int row) const {
    if (m_kind == 1) {
        const QDate d = platform::dateFromDb(at(row, "dJbDate"));
        return {d, d};
    }
    return {platform::dateFromDb(at(row, "dBeginDate")), platform::dateFromDb(at(row, "dEndDate"))};
}

// ---- range and page box ----------------------------------------------------------------------

DealRange RangeOfPeriod(platform::Connection& conn, const QString& periodText) {
    DealRange r;
    // An empty text is answered before any lookup, which keeps "nothing chosen" apart from "chosen
    // but not usable".
    if (periodText.trimmed().isEmpty()) {
        r.message = QStringLiteral("请选择考勤区间！");
        return r;
    }
    const std::optional<host::AttendancePeriod> p = host::PeriodModel(conn).findText(periodText);
    // The order of the two tests matters: p is only dereferenced once it is known to hold a
    // period. On this path first and last stay null dates.
    if (!p || !p->hasDates()) {
        r.message = QStringLiteral("考勤区间数据有错！");
        return r;
    }
    r.first = p->begin;
    r.last = p->end;
    return r;
}

// The dates are copied into the result even when a message is set, so callers have to ask ok()
// before using them. Equal dates pass and mean a single day.
DealRange RangeOfDates(const QDate& first, const QDate& last) {
    DealRange r{first, last, {}};
    if (!first.isValid() || !last.isValid())
        r.message = QStringLiteral("考勤区间数据有错！");
    else if (first > last)
        r.message = QStringLiteral("起始时间不能晚于截止时间！");
    return r;
}

// Every early return leaves box.ok false; it turns true only after both texts are read. A caller
// must not use size or page before checking it.
PageBox ReadPageBox(const QString& sizeText, const QString& pageText, int recordCount) {
    PageBox box;
    bool ok = false;
    box.size = host::ParsePageSize(sizeText, &ok);
    if (!ok)
        return box;
    // Needs the size just parsed, since the number of pages depends on it.
    const int pages = host::CountPages(recordCount, box.size);
    const QString p = pageText.trimmed();
    if (p.isEmpty()) {
        box.page = 1;
    } else {
        const double v = p.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return box;
        // The comparison is made in double, so a huge entry such as 1e12 becomes the last page
        // without being cast to int. With 5 pages, 9 gives 5 and 2.7 is cut to 2.
        box.page = v >= pages ? pages : static_cast<int>(v);
        // Runs after the upper limit so that page 1 wins when there are no pages at all; 0 or -3
        // also end as 1.
        box.page = std::max(1, box.page);
    }
    box.ok = true;
    return box;
}

} // namespace korva::business
