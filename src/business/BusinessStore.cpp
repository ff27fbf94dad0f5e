/*
 * Validates, inserts, changes and deletes overtime, leave, trip, vacation, rest and quota records.
 * A record's texts first become a Row of columns and bound values and a Span of covered dates; a
 * bad value throws InputError, which turns into a refusal before a transaction opens. Then
 * writeInserts, writeUpdate or remove works in one transaction: load the sealed dates, test
 * against what is stored, write. Inserts and updates take the spans' lock before the shifts' lock
 * where they need both. A refusal at any step undoes the whole call, so a batch is stored
 * completely or not at all.
 */
#include "business/BusinessStore.h"
#include "business/BusinessRules.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WholeWrite.h"
#include "platform/data/WriterLock.h"
#include "procedures/BusinessSpan.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include "procedures/FeedTotals.h"
#include "procedures/WallClock.h"
#include <QLocale>
#include <cmath>
#include <optional>
#include <initializer_list>
#include <type_traits>

namespace korva::business {

using platform::DbError;
using Failure = WriteResult::Failure;

namespace {

// The table and key names are pasted into SQL, so they must stay literals. The sealed text is a
// complete message that only gets a person or record label in front.
struct KindInfo {
    BusinessKind kind;
    const char* table;
    const char* key;
    const char* name; // as the program shows the kind
    const char* sealed;
};
const KindInfo kKinds[] = {
    {BusinessKind::Overtime, "hr_tm_OverTimeResult", "uRecordID", "加班",
     "加班业务时间已经封存，无法完成操作！"},
    {BusinessKind::Leave, "hr_tm_Leave", "pk_hr_tm_Leave", "请假", "请假业务时间已经封存，无法完成操作！"},
    {BusinessKind::Errand, "hr_tm_Errand", "pk_hr_tm_Errand", "出差", "出差业务时间已经封存，无法完成操作！"},
    {BusinessKind::Vac, "hr_tm_Vac", "pk_hr_tm_Vac", "休假", "休假业务时间已经封存，无法完成操作！"},
    {BusinessKind::OverTimeToRest, "hr_tm_OverTimeToRest", "PK_hr_tm_OverTimeToRest", "调休",
     "调休业务时间已经封存，无法完成操作！"},
    {BusinessKind::VacRate, "hr_tm_VacRate", "pk_hr_tm_VacRate", "休假额度",
     "假额度业务时间已经封存，无法完成操作！"},
};

// The reference points into a static table and may be kept. A kind without a row here would be
// given the overtime entry, so a new kind needs its own row.
const KindInfo& info(BusinessKind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// A value the clerk gave that cannot be stored; what names the field.
struct InputError {
    // Complete text for the clerk; the catching code adds only the person or record label.
    QString message;
};

// A null that still carries the text type, in contrast to the invalid QVariant by which valueOf
// reports a missing column.
QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}

// The whole text is tested before trimming, then blanks at both ends go and an empty rest is
// stored as NULL: " x " becomes "x", "  " becomes NULL.
QVariant textValue(const QString& s, const char* what) {
    if (!platform::isStorableText(s))
        throw InputError{QStringLiteral("%1含有无法保存的字符！").arg(QString::fromUtf8(what))};
    const QString t = s.trimmed();
    return t.isEmpty() ? nullText() : QVariant(t);
}

// The years the product keeps; a date picked elsewhere or typed by another caller stays within them.
bool yearKept(const QDate& d) {
    return d.year() >= procedures::ComputeScope::kFirstYear && d.year() <= procedures::ComputeScope::kLastYear;
}
InputError outsideYears(const char* what, const QString& text) {
    return InputError{QStringLiteral("%1“%2”不在%3年到%4年之间！")
                          .arg(QString::fromUtf8(what), text)
                          .arg(procedures::ComputeScope::kFirstYear)
                          .arg(procedures::ComputeScope::kLastYear)};
}

// A blank optional text yields an invalid QDateTime without an error; a text that is there must
// parse and lie in the kept years, required or not.
QDateTime dateTimeOf(const QString& s, const char* what, bool required) {
    const QString t = s.trimmed();
    if (t.isEmpty()) {
        if (required)
            throw InputError{QStringLiteral("%1不能为空！").arg(QString::fromUtf8(what))};
        return {};
    }
    const QDateTime dt = host::DateTimeFromText(t);
    if (!dt.isValid())
        throw InputError{QStringLiteral("%1“%2”不是合法的日期时间！").arg(QString::fromUtf8(what), t)};
    if (!yearKept(dt.date()))
        throw outsideYears(what, t);
    return dt;
}

QDate dateOf(const QString& s, const char* what, bool required) {
    const QString t = s.trimmed();
    if (t.isEmpty()) {
        if (required)
            throw InputError{QStringLiteral("%1不能为空！").arg(QString::fromUtf8(what))};
        return {};
    }
    const QDateTime dt = host::DateTimeFromText(t);
    // A time of day is refused rather than cut off: "2024-05-01 08:00" is no date here,
    // "2024-05-01 00:00" is.
    if (!dt.isValid() || dt.time() != QTime(0, 0))
        throw InputError{QStringLiteral("%1“%2”不是合法的日期！").arg(QString::fromUtf8(what), t)};
    if (!yearKept(dt.date()))
        throw outsideYears(what, t);
    return dt.date();
}

QVariant timeValue(const QString& s, const char* what) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return nullText();
    const int secs = procedures::secondsOfDay(t);
    // The length admits only hh:mm and hh:mm:ss, so "8:30" with its four characters is refused
    // whatever secondsOfDay makes of it.
    if (secs < 0 || (t.size() != 5 && t.size() != 8))
        throw InputError{QStringLiteral("%1“%2”不是合法的时间！").arg(QString::fromUtf8(what), t)};
    return platform::bindTime(QTime(0, 0).addSecs(secs));
}

// Amounts keep four decimals; an empty text is no amount (NULL). No amount is negative: a
// negative vacation would hand quota back, a negative rest raise the overtime balance. A span's
// amount (positive) is worded as the entry screens word it.
QVariant amountValue(const QString& s, const char* what, bool positive = false) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<double>());
    bool ok = false;
    // The C locale makes the point the decimal sign on every machine, which matches the texts
    // SaveRecordModify prints.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        throw InputError{QStringLiteral("%1“%2”不是数字！").arg(QString::fromUtf8(what), t)};
    // Rounded before the sign test, so -0.00001 becomes zero and passes, while -0.0001 is refused.
    const double kept = std::round(v * 10000.0) / 10000.0;
    // The positive flag changes the wording only. Zero passes in both cases; spanRow reports it
    // separately.
    if (kept < 0)
        throw InputError{QString::fromUtf8(positive ? "%1必须大于0！" : "%1不能小于0！").arg(QString::fromUtf8(what))};
    return kept;
}

// Blank is stored as NULL, which stays distinct from 0.
QVariant flagValue(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<int>());
    if (t != QLatin1String("0") && t != QLatin1String("1"))
        throw InputError{QStringLiteral("“是否最后一次”只能是0或1！")};
    return t.toInt();
}

QString personOf(const QString& s) {
    if (!platform::isStorableText(s))
        throw InputError{QStringLiteral("人员编码含有无法保存的字符！")};
    // A key: as stored (the person register keeps codes as typed, trailing blanks and all).
    if (s.trimmed().isEmpty())
        throw InputError{QStringLiteral("人员编码不能为空！")};
    return s;
}

// Column names and bound values of one row, in order.
struct Row {
    // Entry i of one list belongs to entry i of the other; code that adds or drops a column must
    // do it in both.
    QStringList columns;
    QVariantList values;
    void add(const char* column, const QVariant& v) {
        columns << QLatin1String(column);
        values << v;
    }
    // The named columns, in the order given.
    Row only(std::initializer_list<const char*> names) const {
        // Names compare with case, and one the row does not hold is passed over silently, so a
        // misspelt name would just leave its column out of the write.
        Row out;
        for (const char* n : names) {
            const int i = columns.indexOf(QLatin1String(n));
            if (i >= 0)
                out.add(n, values[i]);
        }
        return out;
    }
    // Every column but the named ones.
    Row without(std::initializer_list<const char*> names) const {
        Row out;
        for (int i = 0; i < columns.size(); ++i) {
            bool dropped = false;
            for (const char* n : names)
                dropped = dropped || columns[i] == QLatin1String(n);
            if (!dropped) {
                out.columns << columns[i];
                out.values << values[i];
            }
        }
        return out;
    }
};

// What the program calls a column, for a refusal of its value.
QString columnCaption(const QString& column) {
    // A caption may serve several columns, as both department spellings do. A column not listed is
    // shown by its own name, so the refusal still says which value was meant.
    static const struct {
        const char* column;
        const char* caption;
    } captions[] = {
        {"cPsn_Num", "人员编码"},        {"cDepCode", "部门"},           {"vDepCode", "部门"},
        {"cLeaveType", "请假类别"},      {"cErrandType", "出差类别"},    {"cVacType", "休假类别"},
        {"vJbCode", "加班类别"},         {"cYear", "考勤年度"},          {"vLeaveReason", "原因"},
        {"vReason", "原因"},             {"vApprover", "审批人"},        {"vRemark", "备注"},
        {"nLeaveHours", "请假时间"},     {"nErrandDates", "出差时间"},   {"nVacDays", "休假时间"},
        {"nOTtoRest", "调休时间"},       {"nManHours", "加班时间"},      {"nOverTimeHours", "实际加班时间"},
        {"nSubOVTime", "扣除时间"},      {"nRestTime", "休息时间"},      {"nMaxDelay", "允许迟到时间"},
        {"nMaxLeave", "允许早退时间"},   {"nAbsent0", "零刷卡所扣时间"}, {"nAbsent1", "单刷卡所扣时间"},
        {"nTotal", "总休时间"},          {"nRested", "已休时间"},
    };
    for (const auto& c : captions)
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    return column;
}

// Every text and amount of the row against its column, the same on both databases: SQLite would
// keep a longer text or a larger number, PostgreSQL refuse the whole save.
void checkColumns(const Row& row, const char* table) {
    const QString t = QLatin1String(table);
    // NULLs are passed over, and integers such as the compute type match neither branch. Only
    // texts and doubles are measured.
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        const QVariant& v = row.values[i];
        if (v.isNull())
            continue;
        if (v.metaType().id() == QMetaType::QString) {
            // A limit of 0 or less is taken as "no declared length" and lets the text through.
            const int limit = platform::columnLength(t, row.columns[i]);
            const int length = platform::textLength(v.toString());
            if (limit > 0 && length > limit)
                throw InputError{host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.InputLimits.001"), 3,
                                                       columnCaption(row.columns[i]), QString::number(limit),
                                                       QString::number(length))};
        } else if (v.metaType().id() == QMetaType::Double) {
            const std::optional<platform::NumericLimits> limits = platform::declaredNumeric(t, row.columns[i]);
            // The message gives the largest value the column holds, printed with the column's own
            // number of decimals.
            if (limits && !platform::fitsNumeric(v.toDouble(), *limits))
                throw InputError{QStringLiteral("%1不能大于%2！")
                                     .arg(columnCaption(row.columns[i]),
                                          QString::number(platform::largestNumeric(*limits), 'f', limits->scale))};
        }
    }
}

// The dates a record covers, for the sealed test; none when the kind is exempt. Spans of kinds
// 2 to 5 also carry their begin and end, for the overlap test.
struct Span {
    // False exempts the record: touchesSealed then passes it without looking at its dates.
    bool tested = false;
    QDate first, last;
    QDateTime begin, end;
};

bool touchesSealed(const procedures::SealedDates& sealed, const Span& s) {
    // This comes first, so unreadable dates block a record only where sealed periods exist at all.
    if (!s.tested || sealed.ranges.empty())
        return false;
    if (!s.first.isValid() || !s.last.isValid())
        return true; // a record whose dates cannot be read is not let through
    // Both ranges include their ends, and they meet when each starts no later than the other ends.
    // With May sealed, 31 May to 2 June is caught, 1 June to 2 June is not.
    for (const auto& r : sealed.ranges)
        if (r.first <= s.last && s.first <= r.second)
            return true;
    return false;
}

// Types 1 and 6 come back untested, so sealed periods do not stop them; the other types cover just
// their overtime date.
Span overtimeSpan(int computeType, const QDate& date) {
    if (computeType == 1 || computeType == 6)
        return {};
    return {true, date, date};
}

QString personLabel(const QString& person) {
    return QStringLiteral("人员 %1：").arg(person);
}
QString keyLabel(const QString& key) {
    return QStringLiteral("记录 %1：").arg(key);
}

// The index is the position in the caller's list. The ok flag is left at its default, and
// inTransaction commits only when ok is set.
WriteResult refused(Failure f, int index, const QString& message) {
    WriteResult r;
    r.failure = f;
    r.failedIndex = index;
    r.message = message;
    return r;
}

// A busy database gets its own failure value and message, so the caller can tell it from a
// statement that failed. The driver's text goes to reason in both cases.
WriteResult databaseFailure(const DbError& e, const char* what) {
    WriteResult r;
    const bool busy = platform::isBusyCode(e.code());
    r.failure = busy ? Failure::Busy : Failure::Database;
    r.message = busy ? platform::busyText() : QStringLiteral("%1日常业务数据过程发生错误！").arg(QString::fromUtf8(what));
    r.reason = e.message();
    return r;
}

// Runs body in one transaction: a refusal it returns rolls back, as does a failed statement.
template <class Body> WriteResult inTransaction(platform::Connection& conn, const char* what, Body body) {
    // The catch stands outside the guard, so the transaction is already undone when the error
    // becomes a result. InputError is not caught here, which is why rows are built and checked
    // before this is called.
    try {
        return platform::writeWhole(conn, [&] {
            platform::TransactionGuard tx(conn);
            WriteResult r = body();
            // A body must set ok only when all its work is done. A failed commit is thrown, so it
            // cannot be reported as success.
            if (r.ok && !tx.commit())
                throw DbError(QStringLiteral("the transaction could not be committed"));
            return r;
        });
    } catch (const DbError& e) {
        return databaseFailure(e, what);
    }
}

// Keys are whole numbers; a text that is none names no row.
bool keyNumber(const QString& key, qlonglong* out) {
    bool ok = false;
    *out = key.trimmed().toLongLong(&ok);
    return ok;
}

// What a stored record covers, and whose it is, read inside the writing transaction.
bool storedSpan(platform::Connection& conn, BusinessKind kind, qlonglong key, Span* span,
                int* computeType = nullptr, QString* person = nullptr) {
    const KindInfo& k = info(kind);
    // The person is the third column in each query, but the second is the compute type for
    // overtime and the end date for the others.
    QString sql;
    if (kind == BusinessKind::Overtime)
        sql = QStringLiteral("SELECT CAST(dJbDate AS varchar(10)), iComputeType, cPsn_Num FROM %1 WHERE %2 = ?");
    else if (kind == BusinessKind::VacRate)
        sql = QStringLiteral("SELECT CAST(dBeginDate AS varchar(10)), CAST(dEndDate AS varchar(10)), cPsn_Num "
                             "FROM %1 WHERE %2 = ?");
    else
        sql = QStringLiteral("SELECT CAST(dBeginDate AS varchar(19)), CAST(dEndDate AS varchar(19)), cPsn_Num "
                             "FROM %1 WHERE %2 = ?");
    const platform::Recordset rs = conn.query(sql.arg(QLatin1String(k.table), QLatin1String(k.key)), {key});
    if (rs.isEmpty())
        return false;
    if (person)
        *person = rs.at(0, 2).toString(); // a key, as stored
    // Only the dates for the sealed test are filled in; begin and end of the span stay invalid, so
    // this result must not go into an overlap test.
    if (kind == BusinessKind::Overtime) {
        *span = overtimeSpan(rs.at(0, 1).toInt(), platform::dateFromDb(rs.at(0, 0)));
        if (computeType)
            *computeType = rs.at(0, 1).toInt();
    } else
        *span = {true, platform::dateFromDb(rs.at(0, 0)), platform::dateFromDb(rs.at(0, 1))};
    return true;
}

// Insert one row and return its key.
QString insertRow(platform::Connection& conn, const KindInfo& k, const Row& row) {
    // One mark per column, bound in the row's order. The column names come from the row builders'
    // literals, the values never enter the text.
    QStringList marks;
    for (int i = 0; i < row.columns.size(); ++i)
        marks << QStringLiteral("?");
    // RETURNING delivers the key from the insert itself, so no second query has to find the new
    // row.
    const platform::Recordset rs =
        conn.query(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                       .arg(QLatin1String(k.table), row.columns.join(QStringLiteral(", ")),
                            marks.join(QStringLiteral(", ")), QLatin1String(k.key)),
                   row.values);
    if (rs.isEmpty())
        throw DbError(QStringLiteral("the new key of %1 was not returned").arg(QLatin1String(k.table)));
    return rs.at(0, 0).toString();
}

// Builds the row of a leave, trip, vacation or rest record and reports two things beside it: the
// span for the sealed and overlap tests, and in zero whether there is no amount. The checks run in
// the order of the statements, so the first bad field is the one the clerk hears about.
Row spanRow(BusinessKind kind, const SpanRecord& r, Span* span, bool* zero) {
    Row row;
    row.add("cPsn_Num", personOf(r.psnNum));
    const QDateTime b = dateTimeOf(r.begin, "开始时间", true);
    const QDateTime e = dateTimeOf(r.end, "结束时间", true);
    // Equal times pass: a span may begin and end at the same moment.
    if (b > e)
        throw InputError{QStringLiteral("开始时间不能晚于结束时间！")};
    *span = {true, b.date(), e.date(), b, e};
    // Rest rows get no department column; LoadStoredRecord shows the person's own department for
    // them.
    if (kind != BusinessKind::OverTimeToRest)
        row.add("cDepCode", textValue(r.depCode, "部门"));
    const char* what = "请假时间";
    switch (kind) {
    case BusinessKind::Leave:
        row.add("cLeaveType", textValue(r.type, "类别"));
        break;
    case BusinessKind::Errand:
        row.add("cErrandType", textValue(r.type, "类别"));
        what = "出差时间";
        break;
    case BusinessKind::Vac:
        row.add("cVacType", textValue(r.type, "类别"));
        what = "休假时间";
        break;
    default:
        what = "调休时间";
        break;
    }
    row.add("dBeginDate", platform::bindDateTime(b));
    row.add("dEndDate", platform::bindDateTime(e));
    // A blank amount is NULL and counts as zero, like "0" or "0.00004", which rounds to 0. For a
    // scheduled span the value may still be replaced inside the transaction.
    const QVariant amount = amountValue(r.amount, what, true);
    *zero = amount.isNull() || amount.toDouble() == 0.0;
    // The amount column must be the one amountColumn names for the kind, or a computed amount
    // would not find it. Vacation and rest rows carry no reason, so one given for them is not
    // stored.
    switch (kind) {
    case BusinessKind::Leave:
        row.add("vLeaveReason", textValue(r.reason, "原因"));
        row.add("nLeaveHours", amount);
        break;
    case BusinessKind::Errand:
        row.add("vReason", textValue(r.reason, "原因"));
        row.add("nErrandDates", amount);
        break;
    case BusinessKind::Vac:
        row.add("nVacDays", amount);
        break;
    default:
        row.add("nOTtoRest", amount);
        break;
    }
    row.add("vApprover", textValue(r.approver, "审批人"));
    row.add("vRemark", textValue(r.remark, "备注"));
    row.add("bLastFlag", flagValue(r.lastFlag));
    // Runs on the finished row, so each value is measured as it will be stored: trimmed and
    // rounded.
    checkColumns(row, info(kind).table);
    return row;
}

// Builds all overtime columns whatever the compute type; a modify picks the ones it may write
// afterwards, an insert or update writes them all.
Row overtimeRow(const OvertimeRecord& r, Span* span) {
    Row row;
    row.add("cPsn_Num", personOf(r.psnNum));
    const QDate date = dateOf(r.jbDate, "加班日期", true);
    if (r.computeType < 1 || r.computeType > 6)
        throw InputError{QStringLiteral("计算类别必须是1到6！")};
    // Day offsets of the two duty times: -1 is the day before the overtime date, 0 the same day, 1
    // the day after.
    if (r.overDate < -1 || r.overDate > 1 || r.overDate2 < -1 || r.overDate2 > 1)
        throw InputError{QStringLiteral("跨天状态只能是前一天、当天或后一天！")};
    // Types 2 to 5 need both ends of a card window. Types 1 and 6 may leave them blank, and they
    // are then stored as NULL.
    const bool window = r.computeType >= 2 && r.computeType <= 5;
    if (window && (r.beginTime.trimmed().isEmpty() || r.endTime.trimmed().isEmpty()))
        throw InputError{QStringLiteral("开始刷卡时间和截止刷卡时间不能为空！")};
    *span = overtimeSpan(r.computeType, date);
    row.add("dJbDate", platform::bindDate(date));
    row.add("vJbCode", textValue(r.jbCode, "加班类别"));
    row.add("iComputeType", r.computeType);
    // Kept in a variable because types 1 and 2 store it twice; for them a differing overTimeHours
    // is ignored and not even parsed.
    const QVariant man = amountValue(r.manHours, "加班时间");
    row.add("nManHours", man);
    // Types 1 and 2 take the registered hours as the result.
    row.add("nOverTimeHours", r.computeType <= 2 ? man : amountValue(r.overTimeHours, "实际加班时间"));
    row.add("nSubOVTime", amountValue(r.subOvTime, "扣除时间"));
    row.add("dDutyTime", timeValue(r.dutyTime, "上班时间"));
    row.add("bOverDate", r.overDate);
    row.add("dOffTime", timeValue(r.offTime, "下班时间"));
    row.add("bOverDate2", r.overDate2);
    row.add("dBeginTime", timeValue(r.beginTime, "开始刷卡时间"));
    row.add("dEndTime", timeValue(r.endTime, "截止刷卡时间"));
    row.add("nRestTime", amountValue(r.restTime, "休息时间"));
    row.add("nMaxDelay", amountValue(r.maxDelay, "允许迟到时间"));
    row.add("nMaxLeave", amountValue(r.maxLeave, "允许早退时间"));
    row.add("nAbsent0", amountValue(r.absent0, "零刷卡所扣时间"));
    row.add("nAbsent1", amountValue(r.absent1, "单刷卡所扣时间"));
    row.add("vReason", textValue(r.reason, "原因"));
    row.add("vApprover", textValue(r.approver, "审批人"));
    row.add("vRemark", textValue(r.remark, "备注"));
    // These three are optional: a blank one is no error and is bound as an invalid date-time.
    const QDateTime card = dateTimeOf(r.cardTime, "刷卡时间", false);
    const QDateTime start = dateTimeOf(r.ovStartCard, "加班开始时间", false);
    const QDateTime end = dateTimeOf(r.ovEndCard, "加班结束时间", false);
    row.add("vCardTime", platform::bindDateTime(card));
    row.add("dOvStartCard", platform::bindDateTime(start));
    row.add("dOvEndCard", platform::bindDateTime(end));
    checkColumns(row, info(BusinessKind::Overtime).table);
    return row;
}

// Builds a quota row. Inserts pass withFlag as true; edits pass false, so the stored bLastFlag
// stays as it is.
Row quotaRow(const QuotaRecord& r, Span* span, bool withFlag) {
    Row row;
    row.add("cPsn_Num", personOf(r.psnNum));
    row.add("vDepCode", textValue(r.depCode, "部门"));
    const QString year = r.year.trimmed();
    bool yearOk = false;
    const int yearNumber = year.toInt(&yearOk);
    // Both tests are needed: "99" is a number but too short, "20a4" is long enough but no number.
    if (year.size() != 4 || !yearOk)
        throw InputError{QStringLiteral("考勤年度“%1”不是四位年份！").arg(year)};
    // The first of January stands in for the year, so the same limits apply as for dates.
    if (!yearKept(QDate(yearNumber, 1, 1)))
        throw outsideYears("考勤年度", year);
    row.add("cYear", year);
    // A quota must have a type, while a span's blank type is stored as NULL.
    const QString type = r.vacType.trimmed();
    if (type.isEmpty())
        throw InputError{QStringLiteral("休假类别不能为空！")};
    row.add("cVacType", type);
    const QDate b = dateOf(r.beginDate, "开始日期", true);
    const QDate e = dateOf(r.endDate, "结束日期", true);
    if (b > e)
        throw InputError{QStringLiteral("开始日期不能晚于结束日期！")};
    *span = {true, b, e};
    row.add("dBeginDate", platform::bindDate(b));
    row.add("dEndDate", platform::bindDate(e));
    row.add("nTotal", amountValue(r.total, "总休时间"));
    // Blank used time is written as 0 and not as NULL. A modify has to drop the column for that
    // reason, or it would wipe the stored value.
    const QVariant rested = amountValue(r.rested, "已休时间");
    row.add("nRested", rested.isNull() ? QVariant(0.0) : rested);
    row.add("vRemark", textValue(r.remark, "备注"));
    if (withFlag)
        row.add("bLastFlag", flagValue(r.lastFlag));
    checkColumns(row, info(BusinessKind::VacRate).table);
    return row;
}

// Validated rows ready to write: the row, the dates it covers, and whether it is skipped.
struct Prepared {
    Row row;
    Span span;
    QString person;
    bool skip = false;
    // Asks writeInserts to replace the given amount with what the shifts yield.
    bool scheduled = false;
};

// These kinds share one calendar per person: they take the spans' lock and are tested for overlap
// with each other. Overtime and quotas are not.
bool isSpanKind(BusinessKind kind) {
    return kind == BusinessKind::Leave || kind == BusinessKind::Errand || kind == BusinessKind::Vac ||
           kind == BusinessKind::OverTimeToRest;
}

// The message of the first stored leave, trip, vacation or rest span of the person that overlaps
// [begin, end] to the minute, touching ends counted; "" when none does. An edited record
// (ownKey of ownKind) is left out. Runs under the writer lock of the spans, so two clerks saving
// overlapping spans at once cannot both pass.
QString storedOverlap(platform::Connection& conn, const QString& person, QDateTime begin, QDateTime end,
                      BusinessKind ownKind = BusinessKind::Overtime, qlonglong ownKey = 0) {
    // Searched in this order, so a person with both a leave and a trip in the way is told about
    // the leave.
    static const struct {
        BusinessKind kind;
        const char* conflict;
    } kinds[] = {{BusinessKind::Leave, "部分人员在该时间存在请假业务！"},
                 {BusinessKind::Errand, "部分人员在该时间存在出差业务！"},
                 {BusinessKind::Vac, "部分人员在该时间存在休假业务！"},
                 {BusinessKind::OverTimeToRest, "部分人员在该时间存在调休业务！"}};
    // The begin loses its seconds and the end gets 59, so ends compare by minute. A new 08:00 to
    // 12:00 collides with a stored span that starts at 12:00 or ends at 08:00, but not with one
    // that starts at 12:01.
    begin.setTime(QTime(begin.time().hour(), begin.time().minute()));
    end.setTime(QTime(end.time().hour(), end.time().minute(), 59));
    for (const auto& k : kinds) {
        const KindInfo& t = info(k.kind);
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE cPsn_Num = ? AND dBeginDate <= ? AND dEndDate >= ?")
                          .arg(QLatin1String(t.table));
        QVariantList params{person, platform::bindDateTime(end), platform::bindDateTime(begin)};
        // The default ownKind is overtime, which is not in the list, so an insert leaves nothing
        // out. The key is excluded in its own table only, as another table may hold the same
        // number.
        if (k.kind == ownKind) {
            sql += QStringLiteral(" AND %1 <> ?").arg(QLatin1String(t.key));
            params << ownKey;
        }
        if (!conn.query(sql + QStringLiteral(" LIMIT 1"), params).isEmpty())
            return QString::fromUtf8(k.conflict);
    }
    return {};
}

// A value of the row by column name; an invalid QVariant when the row has no such column.
QVariant valueOf(const Row& row, const char* column) {
    // Invalid means "no such column", which is not the same as a NULL value. The update relies on
    // this to know whether a new person or date was given.
    const int i = row.columns.indexOf(QLatin1String(column));
    return i < 0 ? QVariant() : row.values[i];
}

// Must name the column spanRow adds for the kind, since setValue does nothing when the row lacks
// it.
const char* amountColumn(BusinessKind kind) {
    switch (kind) {
    case BusinessKind::Leave:
        return "nLeaveHours";
    case BusinessKind::Errand:
        return "nErrandDates";
    case BusinessKind::Vac:
        return "nVacDays";
    default:
        return "nOTtoRest";
    }
}

// Decides on updates: a moved leave or trip is computed again, while an edited vacation or rest
// keeps the amount given.
bool followsShifts(BusinessKind kind) {
    return kind == BusinessKind::Leave || kind == BusinessKind::Errand;
}

// A new record whose amount nobody typed takes what the shifts give: a leave or trip, or a
// vacation made up over a day's shift.
bool scheduledOnInsert(BusinessKind kind) {
    return followsShifts(kind) || kind == BusinessKind::Vac;
}

// A leave or trip span whose amount the shifts give.
struct ScheduledSpan {
    QString person;
    QString type;
    QDateTime begin, end;
};

// What the shifts as they now stand give each span, as the entry and every writer of shifts
// compute it. Read after the shifts' lock, so no schedule is saved between reading and writing.
std::vector<double> scheduledAmounts(platform::Connection& conn, BusinessKind kind,
                                     const std::vector<ScheduledSpan>& spans) {
    // Gives one amount per span. Both callers read amount n as that of span n, so the records must
    // be built in the order of the spans.
    const bool leave = kind == BusinessKind::Leave, vacation = kind == BusinessKind::Vac;
    // The unit row is 1 for leave, 2 for vacation and 3 for trips; an iUnit of 1 means days. It
    // holds for the whole kind, so it is read once.
    const bool inDays = conn.scalar(QStringLiteral("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = ?"),
                                    {leave ? 1 : vacation ? 2 : 3})
                            .toInt() == 1;
    const QString typeSql = QStringLiteral("SELECT bIncludeRest FROM %1 WHERE cCode = ?")
                                .arg(leave      ? QStringLiteral("hr_tm_LeaveType")
                                     : vacation ? QStringLiteral("hr_tm_VacType")
                                                : QStringLiteral("hr_tm_ErrandType"));
    // Remembers each type's setting, so a hundred leaves of two types cost two queries.
    QHash<QString, bool> includesRest;
    std::vector<procedures::RecordSpan> records;
    records.reserve(spans.size());
    for (const ScheduledSpan& s : spans) {
        // A blank type counts as not including rest days, without a query.
        if (!includesRest.contains(s.type))
            includesRest.insert(s.type, !s.type.isEmpty() && conn.scalar(typeSql, {s.type}).toInt() == 1);
        procedures::RecordSpan r;
        r.person = s.person;
        r.span.kind = leave ? procedures::Leave : vacation ? procedures::Vacation : procedures::Trip;
        r.span.includesRestDays = includesRest.value(s.type);
        r.span.inDays = inDays;
        // The date and the seconds of the day are passed separately; fractions of a second fall
        // away.
        r.span.begin = procedures::instantOf(s.begin.date(), s.begin.time().msecsSinceStartOfDay() / 1000);
        r.span.end = procedures::instantOf(s.end.date(), s.end.time().msecsSinceStartOfDay() / 1000);
        records.push_back(r);
    }
    return procedures::businessRecordAmounts(conn, records);
}

// A blank type comes back as an empty string, which scheduledAmounts accepts. Rest has no type
// column, so it must not be asked for here.
QString typeOf(const Row& row, BusinessKind kind) {
    const QVariant v = valueOf(row, kind == BusinessKind::Leave ? "cLeaveType"
                                    : kind == BusinessKind::Vac ? "cVacType"
                                                                : "cErrandType");
    return v.isNull() ? QString() : v.toString();
}

// Replaces but never adds: a column the row does not hold stays out of the statement.
void setValue(Row& row, const char* column, const QVariant& v) {
    const int i = row.columns.indexOf(QLatin1String(column));
    if (i >= 0)
        row.values[i] = v;
}

// The day and month totals an overtime write feeds, read under the lock every writer of overtime
// records takes, before the write (see FeedTotals).
procedures::FeedTotals overtimeFeeds(platform::Connection& conn) {
    platform::lockForWriter(conn, QLatin1String(platform::kShiftsAndOvertimeLock));
    return procedures::FeedTotals::overtime(conn);
}

// Writes the prepared rows of one kind in one transaction: sealed test, inserts, keys.
WriteResult writeInserts(platform::Connection& conn, BusinessKind kind, const std::vector<Prepared>& rows) {
    const KindInfo& k = info(kind);
    return inTransaction(conn, "保存", [&] {
        const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
        // All rows are tested before a lock is taken or a row written, so one sealed date refuses
        // the list cheaply. Skipped rows are exempt because they will not be stored.
        for (size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].skip && touchesSealed(sealed, rows[i].span))
                return refused(Failure::Sealed, int(i),
                               personLabel(rows[i].person) + QString::fromUtf8(k.sealed));
        // Must precede the overlap reads, or another save could slip in between test and insert.
        // It also comes before the shifts' lock below, as in writeUpdate, so a save and an edit
        // cannot each hold the lock the other waits for.
        if (isSpanKind(kind))
            platform::lockForWriter(conn, QStringLiteral("business spans"));
        std::optional<procedures::FeedTotals> feeds;
        if (kind == BusinessKind::Overtime) {
            feeds.emplace(overtimeFeeds(conn));
            // The order matters: name every person and day the rows will change, read their
            // totals, insert, and compare in readAfter. A day not touched here would not be part
            // of the comparison.
            for (const Prepared& p : rows)
                if (!p.skip)
                    feeds->touch(p.person, platform::dateFromDb(valueOf(p.row, "dJbDate")));
            feeds->readBefore();
        }
        // A working copy, because the prepared rows are const and computed amounts are put into
        // them.
        std::vector<Prepared> written = rows;
        std::vector<ScheduledSpan> scheduled;
        std::vector<size_t> scheduledRows;
        // Collects the spans to compute and remembers where each came from. If rows 0 and 2 of
        // three are scheduled, scheduledRows is {0, 2} and the second amount goes back to row 2.
        for (size_t i = 0; i < written.size(); ++i)
            if (written[i].scheduled && !written[i].skip && scheduledOnInsert(kind)) {
                scheduled.push_back({written[i].person, typeOf(written[i].row, kind), written[i].span.begin,
                                     written[i].span.end});
                scheduledRows.push_back(i);
            }
        if (!scheduled.empty()) {
            // Taken only when there is something to compute, and before the shifts are read, so
            // the amounts still fit the shifts when the rows are written.
            platform::lockForWriter(conn, QLatin1String(platform::kShiftsAndOvertimeLock));
            const std::vector<double> amounts = scheduledAmounts(conn, kind, scheduled);
            for (size_t n = 0; n < scheduledRows.size(); ++n)
                setValue(written[scheduledRows[n]].row, amountColumn(kind), amounts[n]);
        }
        WriteResult result;
        for (size_t i = 0; i < written.size(); ++i) {
            const Prepared& p = written[i];
            // A skipped record is no failure: its person is reported in skipped, and it gets no
            // key, so keys can be shorter than the input.
            if (p.skip) {
                result.skipped << p.person;
                continue;
            }
            // Each row is tested after the ones before it are written: one person twice overlaps too.
            if (isSpanKind(kind))
                if (const QString overlap = storedOverlap(conn, p.person, p.span.begin, p.span.end);
                    !overlap.isEmpty())
                    return refused(Failure::Overlap, int(i), personLabel(p.person) + overlap);
            // From here on a refusal or error must undo rows already inserted; the surrounding
            // transaction does that.
            const QString key = insertRow(conn, k, p.row);
            // The key exists only after the insert, so iRecordID needs a second statement. It is
            // the number by which remainingVacation can leave a record out.
            if (kind == BusinessKind::Vac)
                conn.exec(
                    QStringLiteral("UPDATE hr_tm_Vac SET iRecordID = pk_hr_tm_Vac WHERE pk_hr_tm_Vac = ?"),
                    {key.toLongLong()});
            result.keys << key;
        }
        // Hours no day or month item could add up are refused at the record that brings them.
        if (feeds)
            if (const procedures::FeedOverflow over = feeds->readAfter(); over.found()) {
                // The overflow is matched by person, so the first written row of that person is
                // named. The index stays 0 if none matches.
                int index = 0;
                for (size_t i = 0; i < written.size(); ++i)
                    if (!written[i].skip && written[i].person == over.person) {
                        index = int(i);
                        break;
                    }
                return refused(Failure::BadInput, index, over.text());
            }
        // Set last: without it inTransaction does not commit.
        result.ok = true;
        return result;
    });
}

// Turns every record into a checked row before a transaction is opened. The first bad value
// refuses the whole list with its position, and nothing has been written by then. The make
// function fills the row, the span and, where the kind uses it, the skip mark.
template <class R, class Make>
WriteResult prepareAndInsert(platform::Connection& conn, BusinessKind kind, const std::vector<R>& records,
                             Make make) {
    std::vector<Prepared> rows;
    rows.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Prepared p;
        p.person = records[i].psnNum;
        // Only span records have this field; the compile-time test lets overtime and quota records
        // share the template without it.
        if constexpr (std::is_base_of_v<SpanRecord, R>)
            p.scheduled = records[i].scheduled;
        try {
            p.row = make(records[i], &p.span, &p.skip);
        } catch (const InputError& e) {
            return refused(Failure::BadInput, int(i), personLabel(p.person) + e.message);
        }
        rows.push_back(std::move(p));
    }
    return writeInserts(conn, kind, rows);
}

// One update by key: the stored and the new dates tested, then the row written. A span's new
// dates are tested against the person's other spans, and a rest record's new amount against the
// balance, under the lock every save of spans takes: what another clerk saved since the dialog's
// check counts.
// expectedType: an overtime modify's compute type, which must be the stored one (0: not tested).
// scheduled: a leave or trip whose amount the shifts give (SpanRecord::scheduled).
WriteResult writeUpdate(platform::Connection& conn, BusinessKind kind, const QString& key, const Row& given,
                        const Span& newSpan, int expectedType = 0, bool scheduled = false) {
    const KindInfo& k = info(kind);
    const QString label = keyLabel(key.trimmed());
    // One message for three cases: the key is no number, the record is not found, or the UPDATE
    // changes no row.
    const QString notFound =
        label + QStringLiteral("该%1业务数据已经被修改或删除！").arg(QString::fromUtf8(k.name));
    qlonglong id = 0;
    if (!keyNumber(key, &id))
        return refused(Failure::NotFound, 0, notFound);
    return inTransaction(conn, "修改", [&] {
        // The periods first, then the spans' lock, in the order of a new entry.
        const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
        if (isSpanKind(kind))
            platform::lockForWriter(conn, QStringLiteral("business spans"));
        Span old;
        // storedSpan fills this for overtime only. For other kinds it stays 0, and their callers
        // leave expectedType at 0 as well.
        int storedType = 0;
        QString person;
        if (!storedSpan(conn, kind, id, &old, &storedType, &person))
            return refused(Failure::NotFound, 0, notFound);
        // Keeps the owner before the write, because person may be replaced by the update's value
        // below.
        const QString storedPerson = person;
        if (expectedType != 0 && storedType != expectedType)
            return refused(Failure::BadInput, 0, label + QStringLiteral("加班的计算类别不能修改！"));
        // Both places count: a record can be moved neither out of a sealed period nor into one.
        // With May sealed, moving a leave from 30 May to 3 June is refused for its old dates.
        if (touchesSealed(sealed, old) || touchesSealed(sealed, newSpan))
            return refused(Failure::Sealed, 0, label + QString::fromUtf8(k.sealed));
        Row row = given;
        if (isSpanKind(kind)) {
            // An update may give the record another person; a modify keeps the stored one.
            if (const QVariant other = valueOf(row, "cPsn_Num"); other.isValid())
                person = other.toString();
            // Passing the kind and key leaves the record itself out; otherwise shortening a leave
            // by an hour would collide with its own stored span.
            if (const QString overlap = storedOverlap(conn, person, newSpan.begin, newSpan.end, kind, id);
                !overlap.isEmpty())
                return refused(Failure::Overlap, 0, label + overlap);
            if (kind == BusinessKind::OverTimeToRest) {
                // The record's stored amount is given back before the comparison. With 10 hours of
                // overtime, 3 of other rest and 4 in this record the balance is 7, so it may grow
                // to 7. The small margin keeps a rounding remainder of doubles from refusing
                // exactly 7.
                BalanceOptions options;
                options.leaveOutRestKey = QString::number(id);
                const double balance = overtimeBalances(conn, {person}, options).value(person, 0.0);
                if (balance + 1e-9 < valueOf(row, "nOTtoRest").toDouble())
                    return refused(Failure::Balance, 0,
                                   label + QStringLiteral("该人员的需要调休的时间大于可调休时间！"));
            }
        }
        if (scheduled && followsShifts(kind)) {
            // As stored now: a span and type left as they were keep their amount, which every
            // writer of shifts has kept in step; a moved one gets what the shifts give it.
            const platform::Recordset stored = conn.query(
                QStringLiteral(
                    "SELECT CAST(dBeginDate AS varchar(19)), CAST(dEndDate AS varchar(19)), %1 FROM %2 "
                    "WHERE %3 = ?")
                    .arg(kind == BusinessKind::Leave ? QStringLiteral("cLeaveType")
                                                     : QStringLiteral("cErrandType"),
                         QLatin1String(k.table), QLatin1String(k.key)),
                {id});
            const QString type = typeOf(row, kind);
            // Wall-clock texts: the same in every zone.
            const auto wall = [](const QDateTime& t) {
                return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            };
            // Compared to the second, with the type trimmed on both sides. A record that cannot be
            // read back counts as moved and is computed.
            const bool moved = stored.isEmpty() ||
                               wall(platform::dateTimeFromDb(stored.at(0, 0))) != wall(newSpan.begin) ||
                               wall(platform::dateTimeFromDb(stored.at(0, 1))) != wall(newSpan.end) ||
                               stored.at(0, 2).toString().trimmed() != type.trimmed();
            if (moved) {
                // The spans' lock is already held at this point, which keeps the order used by
                // writeInserts.
                platform::lockForWriter(conn, QLatin1String(platform::kShiftsAndOvertimeLock));
                setValue(row, amountColumn(kind),
                         scheduledAmounts(conn, kind, {{person, type, newSpan.begin, newSpan.end}}).front());
            } else {
                // Without the column the SET list does not mention the amount, so an amount the
                // caller sent along does not overwrite the stored one.
                row = row.without({amountColumn(kind)});
            }
        }
        std::optional<procedures::FeedTotals> feeds;
        if (kind == BusinessKind::Overtime) {
            feeds.emplace(overtimeFeeds(conn));
            // Where the row gives no person or date, the stored one stands in; a modify, for
            // example, drops cPsn_Num. Moving 8 hours from 3 May to 5 May thus touches both days,
            // and both are read before the write.
            const QVariant newPerson = valueOf(row, "cPsn_Num"), newDate = valueOf(row, "dJbDate");
            const QString stored = conn.scalar(QStringLiteral("SELECT CAST(dJbDate AS varchar(10)) FROM "
                                                              "hr_tm_OverTimeResult WHERE uRecordID = ?"),
                                               {id})
                                       .toString();
            feeds->touch(newPerson.isValid() ? newPerson.toString() : person,
                         platform::dateFromDb(newDate.isValid() ? newDate : QVariant(stored)));
            // The day it leaves loses its hours.
            feeds->touch(storedPerson, platform::dateFromDb(stored));
            feeds->readBefore();
        }
        QStringList sets;
        // The marks follow the row's columns, so the key has to be appended last to meet the one
        // in the WHERE.
        for (const QString& c : row.columns)
            sets << c + QStringLiteral(" = ?");
        QVariantList values = row.values;
        values << id;
        const int n =
            conn.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                          .arg(QLatin1String(k.table), sets.join(QStringLiteral(", ")), QLatin1String(k.key)),
                      values);
        // The record was there when it was read above but is gone now, so the clerk gets the same
        // message as for a missing one.
        if (n == 0)
            return refused(Failure::NotFound, 0, notFound);
        // The totals can be judged only after the write; a refusal here takes the update back with
        // the transaction.
        if (feeds)
            if (const procedures::FeedOverflow over = feeds->readAfter(); over.found())
                return refused(Failure::BadInput, 0, label + over.text());
        WriteResult r;
        r.ok = true;
        r.keys << key.trimmed();
        return r;
    });
}

} // namespace

QString BusinessStore::tableName(BusinessKind kind) {
    return QLatin1String(info(kind).table);
}

QString BusinessStore::keyColumn(BusinessKind kind) {
    return QLatin1String(info(kind).key);
}

WriteResult BusinessStore::insert(const std::vector<OvertimeRecord>& records) {
    // Overtime leaves the skip mark alone, so every record is written, even one with no hours.
    return prepareAndInsert(m_conn, BusinessKind::Overtime, records,
                            [](const OvertimeRecord& r, Span* s, bool*) { return overtimeRow(r, s); });
}

WriteResult BusinessStore::insert(const std::vector<QuotaRecord>& records) {
    return prepareAndInsert(m_conn, BusinessKind::VacRate, records,
                            [](const QuotaRecord& r, Span* s, bool*) { return quotaRow(r, s, true); });
}

WriteResult BusinessStore::insertSpans(BusinessKind kind, const std::vector<const SpanRecord*>& records) {
    // Copies the records as plain SpanRecords, so one instance of the template serves all four
    // kinds and the pointers need to live only for this call.
    std::vector<SpanRecord> plain;
    plain.reserve(records.size());
    for (const SpanRecord* r : records)
        plain.push_back(*r);
    return prepareAndInsert(m_conn, kind, plain, [kind](const SpanRecord& r, Span* s, bool* skip) {
        // spanRow reports a missing amount straight into skip, so a vacation or rest of 0 is not
        // inserted and its person is listed as skipped.
        Row row = spanRow(kind, r, s, skip);
        // Leave and trips are kept whatever the schedule now gives them (registered ahead of it,
        // the month takes their share from the day rows); vacation and rest draw on a balance.
        if (kind == BusinessKind::Leave || kind == BusinessKind::Errand)
            *skip = false;
        return row;
    });
}

namespace {
// The pointers go into the caller's vector, which must outlive their use; insertSpans copies the
// records at once.
template <class R> std::vector<const SpanRecord*> spans(const std::vector<R>& records) {
    std::vector<const SpanRecord*> out;
    out.reserve(records.size());
    for (const R& r : records)
        out.push_back(&r);
    return out;
}
} // namespace

// The span overloads differ only in the kind, which each record type names itself.
WriteResult BusinessStore::insert(const std::vector<LeaveRecord>& records) {
    return insertSpans(LeaveRecord::kind, spans(records));
}
WriteResult BusinessStore::insert(const std::vector<ErrandRecord>& records) {
    return insertSpans(ErrandRecord::kind, spans(records));
}
WriteResult BusinessStore::insert(const std::vector<VacRecord>& records) {
    return insertSpans(VacRecord::kind, spans(records));
}
WriteResult BusinessStore::insert(const std::vector<RestRecord>& records) {
    return insertSpans(RestRecord::kind, spans(records));
}

// Serves both kinds of edit. An update writes every column spanRow builds; a modify leaves person,
// department and last flag as stored.
WriteResult BusinessStore::updateSpan(BusinessKind kind, const QString& key, const SpanRecord& record,
                                      bool modify) {
    Span span;
    bool zero = false;
    Row row;
    try {
        SpanRecord r = record;
        // spanRow refuses a blank person, which a modify need not give. The filler only gets past
        // that check.
        if (modify && r.psnNum.trimmed().isEmpty())
            r.psnNum = QStringLiteral("-"); // not written
        // The zero mark is not used for edits: an amount of 0 is written, not skipped.
        row = spanRow(kind, r, &span, &zero);
    } catch (const InputError& e) {
        return refused(Failure::BadInput, 0, keyLabel(key.trimmed()) + e.message);
    }
    // Must happen before writeUpdate. Without cPsn_Num in the row it tests overlap and balance for
    // the stored person, not for the filler.
    if (modify)
        row = row.without({"cPsn_Num", "cDepCode", "bLastFlag"});
    return writeUpdate(m_conn, kind, key, row, span, 0, record.scheduled);
}

WriteResult BusinessStore::modify(const QString& key, const LeaveRecord& record) {
    return updateSpan(LeaveRecord::kind, key, record, true);
}
WriteResult BusinessStore::modify(const QString& key, const ErrandRecord& record) {
    return updateSpan(ErrandRecord::kind, key, record, true);
}
WriteResult BusinessStore::modify(const QString& key, const VacRecord& record) {
    return updateSpan(VacRecord::kind, key, record, true);
}
WriteResult BusinessStore::modify(const QString& key, const RestRecord& record) {
    return updateSpan(RestRecord::kind, key, record, true);
}

WriteResult BusinessStore::modify(const QString& key, const OvertimeRecord& record) {
    Span span;
    Row row;
    try {
        OvertimeRecord r = record;
        if (r.psnNum.trimmed().isEmpty())
            r.psnNum = QStringLiteral("-"); // not written
        // All fields are checked first, so a bad value is refused even in a column the compute
        // type will not write.
        row = overtimeRow(r, &span);
    } catch (const InputError& e) {
        return refused(Failure::BadInput, 0, keyLabel(key.trimmed()) + e.message);
    }
    // Types 3 to 5 keep the hours the day computation found; type 6 gets its actual hours only.
    switch (record.computeType) {
    case 1:
    case 6:
        row = row.only({"nManHours", "nOverTimeHours", "dJbDate", "vJbCode", "vReason", "vApprover", "vRemark"});
        break;
    case 2:
        // For type 2 overtimeRow has set nOverTimeHours to the registered hours, so both columns
        // stay equal.
        row = row.only({"nManHours", "dDutyTime", "bOverDate", "dOffTime", "bOverDate2", "dBeginTime", "dEndTime",
                        "nRestTime", "nOverTimeHours", "dJbDate", "vJbCode", "vReason", "vApprover", "vRemark"});
        break;
    case 3:
        // Only type 3 writes the allowed delay and early leave and the deductions for missing
        // swipes.
        row = row.only({"nManHours", "dDutyTime", "bOverDate", "dOffTime", "bOverDate2", "dBeginTime", "dEndTime",
                        "nMaxDelay", "nMaxLeave", "nAbsent0", "nAbsent1", "nRestTime", "dJbDate", "vJbCode",
                        "vReason", "vApprover", "vRemark"});
        break;
    default:
        // Types 4 and 5; overtimeRow has already refused numbers outside 1 to 6.
        row = row.only({"nManHours", "dDutyTime", "bOverDate", "dOffTime", "bOverDate2", "dBeginTime", "dEndTime",
                        "nRestTime", "dJbDate", "vJbCode", "vReason", "vApprover", "vRemark"});
        break;
    }
    // The columns were chosen by the given compute type, so writeUpdate must refuse the edit when
    // the stored type is another one.
    return writeUpdate(m_conn, BusinessKind::Overtime, key, row, span, record.computeType);
}

WriteResult BusinessStore::modify(const QString& key, const QuotaRecord& record) {
    Span span;
    Row row;
    try {
        QuotaRecord r = record;
        if (r.psnNum.trimmed().isEmpty())
            r.psnNum = QStringLiteral("-"); // not written
        // Dropping nRested keeps the stored used time, which quotaRow would otherwise set to 0
        // when the record gives none.
        row = quotaRow(r, &span, false).without({"cPsn_Num", "vDepCode", "nRested"});
    } catch (const InputError& e) {
        return refused(Failure::BadInput, 0, keyLabel(key.trimmed()) + e.message);
    }
    return writeUpdate(m_conn, BusinessKind::VacRate, key, row, span);
}

// Unlike modify, the update overloads need a person and write it together with the department, so
// a record can pass to someone else.
WriteResult BusinessStore::update(const QString& key, const LeaveRecord& record) {
    return updateSpan(LeaveRecord::kind, key, record);
}
WriteResult BusinessStore::update(const QString& key, const ErrandRecord& record) {
    return updateSpan(ErrandRecord::kind, key, record);
}
WriteResult BusinessStore::update(const QString& key, const VacRecord& record) {
    return updateSpan(VacRecord::kind, key, record);
}
WriteResult BusinessStore::update(const QString& key, const RestRecord& record) {
    return updateSpan(RestRecord::kind, key, record);
}

WriteResult BusinessStore::update(const QString& key, const OvertimeRecord& record) {
    Span span;
    Row row;
    try {
        row = overtimeRow(record, &span);
    } catch (const InputError& e) {
        return refused(Failure::BadInput, 0, keyLabel(key.trimmed()) + e.message);
    }
    // No expected type is passed: iComputeType is among the columns written, so an update may
    // change it.
    return writeUpdate(m_conn, BusinessKind::Overtime, key, row, span);
}

WriteResult BusinessStore::update(const QString& key, const QuotaRecord& record) {
    Span span;
    Row row;
    try {
        // The last flag stays as stored, but the used time is written, and a blank one becomes 0.
        row = quotaRow(record, &span, false);
    } catch (const InputError& e) {
        return refused(Failure::BadInput, 0, keyLabel(key.trimmed()) + e.message);
    }
    return writeUpdate(m_conn, BusinessKind::VacRate, key, row, span);
}

WriteResult BusinessStore::remove(BusinessKind kind, const QStringList& keys) {
    const KindInfo& k = info(kind);
    // Every key must succeed. The first one that is missing or sealed undoes the deletes before it
    // and is named by its index.
    return inTransaction(m_conn, "删除", [&] {
        const procedures::SealedDates sealed = procedures::loadSealedDates(m_conn);
        WriteResult result;
        for (int i = 0; i < keys.size(); ++i) {
            const QString key = keys[i].trimmed();
            const QString label = keyLabel(key);
            const QString notFound =
                label + QStringLiteral("该%1业务数据已经被修改或删除！").arg(QString::fromUtf8(k.name));
            qlonglong id = 0;
            Span old;
            // Read inside the loop, so a key listed twice is not found the second time and refuses
            // the whole call.
            if (!keyNumber(key, &id) || !storedSpan(m_conn, kind, id, &old))
                return refused(Failure::NotFound, i, notFound);
            if (touchesSealed(sealed, old))
                return refused(Failure::Sealed, i, label + QString::fromUtf8(k.sealed));
            // Has to run before the DELETE, since it reads the card window and swipe times from
            // the record itself.
            if (kind == BusinessKind::Overtime)
                releaseConsumedSwipes(m_conn, key);
            const int n = m_conn.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                          .arg(QLatin1String(k.table), QLatin1String(k.key)),
                                      {id});
            if (n == 0)
                return refused(Failure::NotFound, i, notFound);
            // Keys are returned trimmed, in the order given.
            result.keys << key;
        }
        result.ok = true;
        return result;
    });
}

} // namespace korva::business
