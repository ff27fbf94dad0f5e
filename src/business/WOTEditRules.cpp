/*
 * Decides whether an overtime entry or edit may be accepted and turns it into the records that are
 * stored. CheckWOTEntry copies the dialog's texts into a WOTEditRequest while it tests them, and
 * RecordOfEntry later builds the record from that request alone, so the check has to run before a
 * save. EntryWindow and FindWOTConflict serve both sides: the check asks them once for the clerk,
 * and both saves ask again through WOTWindowConflictAtSave inside their transaction. For an edit,
 * LoadWOTRecord fills the same request from the stored row and SaveWOTModify writes it back. The
 * compute type, 1 to 6, decides at nearly every step which fields count.
 */
#include "business/WOTEditRules.h"
#include "host/AmountText.h"
#include "host/CommonChecks.h"
#include "host/IDayResultWindow.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"
#include "procedures/WallClock.h"
#include "shifts/ShiftTimes.h"
#include <QDebug>
#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace korva::business {

using platform::DbError;

// iComputeType, blnNew, strTable, cPsn_Num, strRecordID and iFromFlag are not touched, so they
// have to be right before the request is checked or saved.
void InitWOTEditFields(WOTEditRequest& r) {
    r.dblTime = r.dblDelay = r.dblLeaveEarly = r.dbl0Card = r.dbl1Card = r.dblRest = 0;
    r.strDate.clear();
    r.strTypeName.clear();
    r.strReason.clear();
    r.strApp.clear();
    r.strMem.clear();
    r.strOnTime.clear();
    r.strOffTime.clear();
    r.strSCTime.clear();
    r.strECTime.clear();
    r.intKua1 = r.intKua2 = 0;
    r.blnOkPress = false;
}

// Acceptance is withdrawn along with the times: a request cleared here has to pass CheckWOTEntry
// again before blnOkPress is set.
void ClearWOTTimes(WOTEditRequest& r) {
    r.blnOkPress = false;
    r.strOnTime.clear();
    r.strOffTime.clear();
    r.strSCTime.clear();
    r.strECTime.clear();
    r.dblDelay = r.dblLeaveEarly = r.dbl0Card = r.dbl1Card = r.dblRest = 0;
    r.intKua1 = r.intKua2 = 0;
}

WOTFieldsInUse FieldsOfComputeType(int computeType) {
    WOTFieldsInUse f;
    f.allowances = computeType == 3;
    switch (computeType) {
    // The defaults already fit these two: hours are typed and there is no swipe window.
    case 1:
    case 6:
        break;
    case 2:
    case 5:
        f.window = true;
        break;
    case 3:
        f.window = f.onOff = true;
        break;
    case 4:
        // The hours box is closed for typing but shows a zero, because CheckWOTEntry wants a
        // number in it for this type too and leaves out only the limits.
        f.hours = false;
        f.hoursZero = true;
        f.window = true;
        break;
    default:
        // The other flags keep their defaults here, hours still true, so known has to be tested
        // before the rest is applied.
        f.known = false;
        break;
    }
    return f;
}

namespace {

// The message must not be empty: accepted() looks at nothing else, and an empty one would pass as
// acceptance.
WOTVerdict refuse(const QString& message, WOTField focus) {
    return {message, focus};
}

// A number box's text; false when it holds no plain number (the boxes take every key).
bool numberOf(const QString& textWOTEditRules, double* out) {
    return host::ReadAmountText(textWOTEditRules, out);
}

// A picker without a valid time counts as midnight, so the request gets "00:00:00" rather than an
// empty text that EntryWindow could not place.
QString timeText(const QTime& t) {
    return (t.isValid() ? t : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
}

// One allowance of compute type 3: empty, no number, above the limit.
std::optional<WOTVerdict> allowance(const QString& textWOTEditRules, const char* what, double limit,
                                    const char* limitText, WOTField focus, double* out, const char* column) {
    const QString name = QString::fromUtf8(what);
    if (textWOTEditRules.trimmed().isEmpty())
        return refuse(QStringLiteral("%1不能为空！").arg(name), focus);
    // out points at the request's own field, so a number refused by one of the tests below has
    // already been written there.
    if (!numberOf(textWOTEditRules, out))
        return refuse(host::NotANumberText(name), focus);
    if (*out < 0)
        return refuse(host::BelowZeroText(name), focus);
    // The limit itself is allowed: with a limit of 24, a deduction of 24 passes and 24.01 is
    // refused.
    if (*out > limit)
        return refuse(QStringLiteral("%1不能大于%2！").arg(name, QLatin1String(limitText)), focus);
    // Judged on the text as typed, since the double no longer shows how many digits there were:
    // "1.5" and "1.500" read as the same number.
    if (const QString digits =
            host::AmountDigitsRefusal(name, "hr_tm_OverTimeResult", column, textWOTEditRules);
        !digits.isEmpty())
        return refuse(digits, focus);
    // No value means the field passed, which is why the callers return only when they get one.
    return std::nullopt;
}

// The work table's person codes as a condition on column col, or the one person of a modify.
struct PersonScope {
    // The condition holds one placeholder for a modify and none for a new entry, and params
    // matches it. Callers put the condition first in their WHERE and append their own parameters
    // after these.
    QString condition;
    QVariantList params;
};
PersonScope personScope(const WOTEditRequest& r, const QString& col) {
    if (!r.blnNew)
        return {col + QStringLiteral(" = ?"), {r.cPsn_Num}};
    // A table name cannot be bound as a parameter and goes into the SQL text itself, so anything
    // but a plain identifier is thrown out before the statement is built.
    if (!host::IsPlainIdentifier(r.strTable))
        throw DbError(QStringLiteral("person work table \"%1\" is no plain name").arg(r.strTable));
    return {col + QStringLiteral(" IN (SELECT cPsn_Num FROM %1)").arg(r.strTable), {}};
}

// NULL and blank both come out as an empty string, so the time functions see one form of a missing
// time.
QString textWOTEditRules(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Both ends belong to the window. With w running from 36000 to 64800, another beginning at 64800
// overlaps it, and one beginning at 64801 does not.
bool overlaps(qint64 b, qint64 e, const WOTWindow& w) {
    return !(e < w.begin || b > w.end);
}

} // namespace

// The zero excursion is also what FindWOTConflict passes for stored overtime, so new and stored
// windows are worked out alike and can be compared.
WOTWindow EntryWindow(const WOTEditRequest& r) {
    const QDate date = host::DateFromText(r.strDate);
    const procedures::OvertimeTimes t =
        procedures::overtimeTimes(date, r.strOnTime, int(r.intKua1), r.strOffTime, int(r.intKua2), r.strSCTime,
                                  r.strECTime, procedures::OvertimeExcursion{0, 0});
    WOTWindow w;
    // A negative secondsOfDay means the text is no time. The result then has valid false with
    // begin and end at 0, which must not be taken for a real window.
    if (!date.isValid() || procedures::secondsOfDay(r.strSCTime) < 0 || procedures::secondsOfDay(r.strECTime) < 0)
        return w;
    w.valid = true;
    w.begin = t.windowBegin;
    w.end = t.windowEnd;
    return w;
}

// Shifts are tested before overtime, so when both collide the answer is Shift and the second query
// is not run.
WOTConflict FindWOTConflict(platform::Connection& conn, const WOTEditRequest& r, const QDate& date,
                            const WOTWindow& window) {
    // Day offsets let a window begin or end on another day than the one it is filed under, so the
    // neighbouring days have to be read as well: for the 10th of a month, the 6th to the 14th.
    const QVariantList days{platform::bindDate(date.addDays(-4)), platform::bindDate(date.addDays(4))};
    // Shift windows: one row per day and period, whoever has it.
    {
        const PersonScope persons = personScope(r, QStringLiteral("r.cPsn_Num"));
        const platform::Recordset rs = conn.query(
            QStringLiteral("SELECT DISTINCT CAST(r.dDutyDate AS varchar(10)), p.dDutyTime, p.bOverDate, p.dOffTime, "
                           "p.bOverDate2, p.dBeginTime, p.dEndTime FROM hr_tm_DayResult r "
                           "JOIN hr_tm_DutyPeriod p ON p.cDutyCode = r.cDutyCode "
                           "WHERE %1 AND r.dDutyDate BETWEEN ? AND ? AND r.cDutyCode <> '_A'")
                .arg(persons.condition),
            persons.params + days);
        for (int i = 0; i < rs.RecordCount(); ++i) {
            // A period without its times places nothing.
            const auto t = shifts::GetPeriodTimes(textWOTEditRules(rs.at(i, 1)), rs.at(i, 2).toInt(), textWOTEditRules(rs.at(i, 3)),
                                                  rs.at(i, 4).toInt(), textWOTEditRules(rs.at(i, 5)), textWOTEditRules(rs.at(i, 6)));
            if (!t)
                continue;
            // The period's window is counted from its duty date, while the window to test lies on
            // the calendar, so the date's wall time is added to both ends before they are
            // compared.
            const shifts::WallTime base = shifts::toWall(platform::dateFromDb(rs.at(i, 0)));
            if (overlaps(base + t->windowBegin, base + t->windowEnd, window))
                return WOTConflict::Shift;
        }
    }
    // Other overtime with a window.
    PersonScope persons = personScope(r, QStringLiteral("o.cPsn_Num"));
    // Stays empty for a new entry, which has no stored row of its own. For a modify the row must
    // be left out, or every edit would collide with itself.
    QString own;
    QVariantList params = persons.params + days;
    if (!r.blnNew) {
        bool ok = false;
        const qlonglong key = r.strRecordID.trimmed().toLongLong(&ok);
        own = QStringLiteral(" AND o.uRecordID <> ?");
        // A key that is no number still adds a parameter, -1, because the condition already has
        // its placeholder and the counts must agree.
        params << (ok ? key : -1);
    }
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT DISTINCT CAST(o.dJbDate AS varchar(10)), o.dDutyTime, o.bOverDate, "
                                  "o.dOffTime, o.bOverDate2, o.dBeginTime, o.dEndTime FROM hr_tm_OverTimeResult o "
                                  "WHERE %1 AND o.dJbDate BETWEEN ? AND ? AND o.iComputeType IN (2, 3, 4, 5)%2")
                       .arg(persons.condition, own),
                   params);
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const procedures::OvertimeTimes t = procedures::overtimeTimes(
            platform::dateFromDb(rs.at(i, 0)), textWOTEditRules(rs.at(i, 1)), rs.at(i, 2).toInt(), textWOTEditRules(rs.at(i, 3)),
            rs.at(i, 4).toInt(), textWOTEditRules(rs.at(i, 5)), textWOTEditRules(rs.at(i, 6)), procedures::OvertimeExcursion{0, 0});
        // A stored record whose times cannot be placed is passed over, like a shift period without
        // times.
        if (t.valid && overlaps(t.windowBegin, t.windowEnd, window))
            return WOTConflict::Overtime;
    }
    return WOTConflict::None;
}

// The tests stop at the first refusal, and r is filled as they go. After a refusal it therefore
// holds new values up to that point and earlier ones beyond it.
WOTVerdict CheckWOTEntry(platform::Connection& conn, WOTEditRequest& r, const WOTEditFields& f,
                         host::IDayResultWindow* window) {
    const int type = r.iComputeType;
    // 1. persons of a workbench entry
    if (r.blnShowNeed && r.blnNew && f.persons.trimmed().isEmpty())
        return refuse(QStringLiteral("请选择人员！"), WOTField::Persons);
    // 2, 3. hours
    if (f.hours.trimmed().isEmpty())
        return refuse(QStringLiteral("加班时间不能为空！"), WOTField::Hours);
    double hours = 0;
    if (!numberOf(f.hours, &hours))
        return refuse(QStringLiteral("加班时间必须是数字！"), WOTField::Hours);
    r.dblTime = hours;
    if (type != 4) {
        // Written as a negated comparison so that a value which is no number at all, for which
        // every comparison is false, would be refused too.
        if (!(r.dblTime > 0))
            return refuse(QStringLiteral("加班时间必须大于０！"), WOTField::Hours);
        if (r.dblTime > 99.99)
            return refuse(QStringLiteral("加班时间不能大于99.99！"), WOTField::Hours);
        if (const QString digits = host::AmountDigitsRefusal(QStringLiteral("加班时间"),
                                                             "hr_tm_OverTimeResult", "nManHours", f.hours);
            !digits.isEmpty())
            return refuse(digits, WOTField::Hours);
        const platform::Recordset unit =
            conn.query(QStringLiteral("SELECT bUseMinValue, nMinValue FROM hr_tm_timeunit WHERE iCode = 4"));
        if (!unit.isEmpty() && unit.at(0, 0).toInt() != 0) {
            // The minimum is in minutes and the hours in hours. With a minimum of 30, 0.5 hours
            // gives 3000 against 3000 and passes, while 0.49 gives 2940 and is refused. Rounding
            // to integers keeps binary fractions from deciding the equal case.
            const double minimum = unit.at(0, 1).toDouble();
            // Hours are typed with two decimals: compare in whole hundredths of a minute.
            if (std::llround(r.dblTime * 6000) < std::llround(minimum * 100))
                return refuse(QStringLiteral("加班时间不能小于%1分钟！").arg(QLocale().toString(qRound64(minimum))),
                              WOTField::Hours);
        }
    }
    // 4. date
    r.strDate = host::FormatDateText(f.date);
    // 5. type and texts
    if (f.typeName.trimmed().isEmpty())
        return refuse(QStringLiteral("加班类别不能为空！"), WOTField::Type);
    r.strTypeName = f.typeName.trimmed();
    r.strReason = f.reason.trimmed();
    r.strApp = f.app.trimmed();
    r.strMem = f.mem.trimmed();
    // 6, 7. window of types 2 to 5; types 1 and 6 keep their times and skip the sealed and
    // conflict tests on purpose
    if (type >= 2 && type <= 5) {
        // The window and the on and off comparison below are worked out from r, not from f, so all
        // times and offsets have to be copied first.
        r.strOnTime = timeText(f.onTime);
        r.strOffTime = timeText(f.offTime);
        r.strSCTime = timeText(f.scTime);
        r.strECTime = timeText(f.ecTime);
        r.intKua1 = short(host::DayOffsetFromText(f.onOffset.trimmed()));
        r.intKua2 = short(host::DayOffsetFromText(f.offOffset.trimmed()));
        // These types have no on-duty and off-duty times of their own. They take the window's
        // ends, and whatever the unused pickers held is dropped.
        if (type != 3) {
            r.strOnTime = r.strSCTime;
            r.strOffTime = r.strECTime;
        }
        const WOTWindow w = EntryWindow(r);
        // Equal ends are refused as well, so an accepted window has some length.
        if (!w.valid || w.begin >= w.end)
            return refuse(QStringLiteral("加班开始刷卡时间必须早于加班截止刷卡时间！"), WOTField::WindowBegin);
        // The division drops part minutes: 86400 seconds give 1440 and pass, 86460 give 1441 and
        // are refused.
        if (std::llabs((w.end - w.begin) / 60) > 1440)
            return refuse(QStringLiteral("刷卡时段不能超过24个小时！"), WOTField::WindowBegin);
        if (type == 3) {
            const QDate date = host::DateFromText(r.strDate);
            // Each time is placed on the entry's date plus its own day offset. On at 22:00 with
            // offset 0 and off at 02:00 with offset 1 lie 14400 seconds apart, in the right order,
            // although the bare times are not.
            const qint64 on = procedures::instantOf(date.addDays(r.intKua1), procedures::secondsOfDay(r.strOnTime));
            const qint64 off =
                procedures::instantOf(date.addDays(r.intKua2), procedures::secondsOfDay(r.strOffTime));
            if (off <= on)
                return refuse(QStringLiteral("加班上班时间必须早于加班下班时间！"), WOTField::OnTime);
            if (auto v = allowance(f.delay, "允许加班迟到时间", 1440, "1440", WOTField::Delay, &r.dblDelay,
                                   "nMaxDelay"))
                return *v;
            if (auto v = allowance(f.leaveEarly, "允许加班早退时间", 1440, "1440", WOTField::LeaveEarly,
                                   &r.dblLeaveEarly, "nMaxLeave"))
                return *v;
            if (auto v = allowance(f.card0, "零刷卡所扣加班时间", 24, "24", WOTField::Card0, &r.dbl0Card,
                                   "nAbsent0"))
                return *v;
            if (auto v = allowance(f.card1, "单刷卡所扣加班时间", 24, "24", WOTField::Card1, &r.dbl1Card,
                                   "nAbsent1"))
                return *v;
        }
        // Only the entry's own date is looked up, even when its window runs into the next day.
        if (procedures::loadSealedDates(conn).contains(f.date))
            return refuse(QStringLiteral("加班业务时间已经封存，无法完成操作！"), WOTField::Date);
        // 8. conflicts
        switch (FindWOTConflict(conn, r, f.date, w)) {
        // A conflict belongs to no single box, so the verdict names no field to focus.
        case WOTConflict::Shift:
            return refuse(QStringLiteral("与已存在的班次业务信息有冲突！"), WOTField::None);
        case WOTConflict::Overtime:
            return refuse(QStringLiteral("与已存在的加班业务信息有冲突！"), WOTField::None);
        case WOTConflict::None:
            break;
        }
    }
    // 9. a surplus entry stays within a day of the swipes
    const bool surplus = window && window->blnSucceedOV && r.iFromFlag == 8;
    // daysTo is negative for an earlier day, hence the absolute value: for a swipe on the 10th,
    // the 9th, 10th and 11th are accepted.
    if (surplus && std::abs(window->datUnwantedDay.daysTo(f.date)) > 1)
        return refuse(QStringLiteral("补加班的日期只能在对于刷卡的前后各一天的范围之内！"), WOTField::Date);
    // 10. accepted
    r.blnOkPress = true;
    // Cleared only on acceptance, so after a refusal the clerk can correct the entry and it is
    // still treated as a surplus one.
    if (surplus)
        window->blnSucceedOV = false;
    return {};
}

// Both saves take an empty answer as a refusal, so a type deleted or renamed since the dialog was
// filled stops the save.
QString OvertimeTypeCode(platform::Connection& conn, const QString& name) {
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT cCode FROM hr_tm_OverTimeType WHERE vName = ?"), {name.trimmed()});
    return rs.isEmpty() ? QString() : textWOTEditRules(rs.at(0, 0));
}

namespace {
QString decimalWOTEditRules(double v) {
    return QString::number(v, 'g', 15);
}
} // namespace

// Reads only the request and its two arguments, so it can run outside the transaction and once per
// person. Columns a type does not use keep the OvertimeRecord's own defaults.
OvertimeRecord RecordOfEntry(const WOTEditRequest& r, const QString& psnNum, const QString& typeCode) {
    OvertimeRecord o;
    const int type = r.iComputeType;
    o.psnNum = psnNum;
    o.jbDate = r.strDate;
    o.jbCode = typeCode;
    o.computeType = type;
    o.reason = r.strReason;
    o.approver = r.strApp;
    o.remark = r.strMem;
    // For 7.5 hours, types 1 and 2 get 7.5 in both columns, types 3 and 5 get 7.5 and 0, type 4
    // gets 0 and 0, and type 6 gets 0 and 7.5.
    const QString h = decimalWOTEditRules(r.dblTime);
    // Types 1 and 2 take the hours as they are; 3 to 5 are computed from the swipes later; a
    // late departure (6) holds its actual hours.
    o.manHours = (type == 4 || type == 6) ? QStringLiteral("0") : h;
    o.overTimeHours = (type <= 2 || type == 6) ? h : QStringLiteral("0");
    if (type >= 2 && type <= 5) {
        // Types without duty times store the window's ends here, so the row carries a full set of
        // times for FindWOTConflict to read back.
        o.dutyTime = type == 3 ? r.strOnTime : r.strSCTime;
        o.offTime = type == 3 ? r.strOffTime : r.strECTime;
        o.overDate = r.intKua1;
        o.overDate2 = r.intKua2;
        o.beginTime = r.strSCTime;
        o.endTime = r.strECTime;
        o.restTime = decimalWOTEditRules(r.dblRest);
    }
    if (type == 3) {
        o.maxDelay = decimalWOTEditRules(r.dblDelay);
        o.maxLeave = decimalWOTEditRules(r.dblLeaveEarly);
        o.absent0 = decimalWOTEditRules(r.dbl0Card);
        o.absent1 = decimalWOTEditRules(r.dbl1Card);
    }
    return o;
}

// Must be called with a transaction open, as both saves do; it neither begins nor commits one.
QString WOTWindowConflictAtSave(platform::Connection& conn, const WOTEditRequest& r) {
    if (r.iComputeType < 2 || r.iComputeType > 5)
        return {};
    // The periods go before the shifts, in the order every writer takes them.
    procedures::loadSealedDates(conn);
    // Taken before the conflicts are read. Reading first would leave a gap in which another writer
    // could add a window this test had not seen.
    platform::lockForWriter(conn, QLatin1String(platform::kShiftsAndOvertimeLock));
    const WOTWindow w = EntryWindow(r);
    // Without a placeable window there is nothing to compare, and the empty text means no
    // conflict.
    if (!w.valid)
        return {};
    switch (FindWOTConflict(conn, r, host::DateFromText(r.strDate), w)) {
    case WOTConflict::Shift:
        return QStringLiteral("与已存在的班次业务信息有冲突！");
    case WOTConflict::Overtime:
        return QStringLiteral("与已存在的加班业务信息有冲突！");
    case WOTConflict::None:
        break;
    }
    return {};
}

WOTSaveResult SaveWOTEntry(platform::Connection& conn, const WOTEditRequest& r) {
    WOTSaveResult out;
    const QString failed = QStringLiteral("加班安排合法性检查过程中发生错误！");
    try {
        if (!host::IsPlainIdentifier(r.strTable))
            throw DbError(QStringLiteral("person work table \"%1\" is no plain name").arg(r.strTable));
        const platform::Recordset persons =
            conn.query(QStringLiteral("SELECT cPsn_Num FROM %1 ORDER BY cPsn_Num").arg(r.strTable));
        // An empty table counts as done; persons stays 0, which tells the caller that nothing was
        // written.
        if (persons.isEmpty()) {
            out.ok = true;
            return out;
        }
        const QString code = OvertimeTypeCode(conn, r.strTypeName);
        if (code.isEmpty()) {
            out.message = QStringLiteral("加班类别“%1”不存在！").arg(r.strTypeName);
            return out;
        }
        std::vector<OvertimeRecord> records;
        // The records are all built before the transaction begins, so it spans only the lock, the
        // conflict test and the insert.
        records.reserve(size_t(persons.RecordCount()));
        for (int i = 0; i < persons.RecordCount(); ++i)
            records.push_back(RecordOfEntry(r, persons.at(i, 0).toString(), code));
        // The returns below leave without a commit and leave ending the transaction to the guard.
        platform::TransactionGuard tx(conn);
        if (const QString conflict = WOTWindowConflictAtSave(conn, r); !conflict.isEmpty()) {
            out.message = conflict;
            return out;
        }
        const WriteResult w = BusinessStore(conn).insert(records);
        // The reason goes to the log and the message to the clerk. A plain database failure shows
        // the general text instead of its own.
        if (!w.ok) {
            if (!w.reason.isEmpty())
                qWarning().noquote() << "korva: overtime entry not saved:" << w.reason;
            out.message = w.failure == WriteResult::Failure::Database ? failed : w.message;
            return out;
        }
        // A failed commit is thrown so that it takes the same way out as a failed statement, with
        // persons still 0.
        if (!tx.commit())
            throw DbError(QStringLiteral("the transaction could not be committed"));
        // Has to stay between the commit and the DELETE: the handler below tells a failure before
        // the commit from one after it by this count.
        out.persons = int(records.size());
        conn.exec(QStringLiteral("DELETE FROM %1").arg(r.strTable));
        out.ok = true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime entry:" << e.message() << e.sql();
        if (out.persons == 0)
            out.message = platform::failureText(e, failed);
        else
            out.ok = true; // saved; only the table was left as it was
    }
    return out;
}

namespace {
// Another clerk's write kept this one waiting too long: the clerk may simply try again.
WriteResult modifyFailure(const DbError& e) {
    WriteResult w;
    const bool busy = platform::isBusyCode(e.code());
    w.failure = busy ? WriteResult::Failure::Busy : WriteResult::Failure::Database;
    w.message = platform::failureText(e, QStringLiteral("修改日常业务过程中发生错误！"));
    w.reason = e.message();
    return w;
}
} // namespace

// blnNew and blnOkPress are left as the caller set them; the key and person stored in r are those
// of the record found.
bool LoadWOTRecord(platform::Connection& conn, const QString& key, WOTEditRequest& r) {
    bool ok = false;
    // A key that is no number is answered like a missing record, without a query.
    const qlonglong id = key.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    // The left join keeps a record whose type no longer exists: it loads with an empty type name,
    // and CheckWOTEntry then asks the clerk to choose one.
    const platform::Recordset rs = conn.query(
        QStringLiteral("SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)), t.vName, o.iComputeType, o.nManHours, "
                       "o.nOverTimeHours, o.vReason, o.vApprover, o.vRemark, o.dDutyTime, o.bOverDate, o.dOffTime, "
                       "o.bOverDate2, o.dBeginTime, o.dEndTime, o.nMaxDelay, o.nMaxLeave, o.nAbsent0, o.nAbsent1 "
                       "FROM hr_tm_OverTimeResult o LEFT JOIN hr_tm_OverTimeType t ON t.cCode = o.vJbCode "
                       "WHERE o.uRecordID = ?"),
        {id});
    if (rs.isEmpty())
        return false;
    r.strRecordID = key.trimmed();
    r.cPsn_Num = rs.at(0, 0).toString(); // a key, as stored: the edit's checks test this person
    r.strDate = host::FormatDateText(platform::dateFromDb(rs.at(0, 1)));
    r.strTypeName = textWOTEditRules(rs.at(0, 2));
    r.iComputeType = short(rs.at(0, 3).toInt());
    // Mirrors RecordOfEntry, which puts the hours of type 6 into the overtime column and those of
    // the others read here into the registered one.
    switch (r.iComputeType) {
    case 1:
    case 2:
    case 3:
    case 5:
        r.dblTime = rs.at(0, 4).toDouble();
        break;
    case 6:
        r.dblTime = rs.at(0, 5).toDouble();
        break;
    default:
        r.dblTime = 0;
        break;
    }
    r.strReason = textWOTEditRules(rs.at(0, 6));
    r.strApp = textWOTEditRules(rs.at(0, 7));
    r.strMem = textWOTEditRules(rs.at(0, 8));
    // NULL times become empty texts and NULL numbers become 0, so a record of a type without a
    // window loads with nothing in these fields.
    r.strOnTime = textWOTEditRules(rs.at(0, 9));
    r.intKua1 = short(rs.at(0, 10).toInt());
    r.strOffTime = textWOTEditRules(rs.at(0, 11));
    r.intKua2 = short(rs.at(0, 12).toInt());
    r.strSCTime = textWOTEditRules(rs.at(0, 13));
    r.strECTime = textWOTEditRules(rs.at(0, 14));
    r.dblDelay = rs.at(0, 15).toDouble();
    r.dblLeaveEarly = rs.at(0, 16).toDouble();
    r.dbl0Card = rs.at(0, 17).toDouble();
    r.dbl1Card = rs.at(0, 18).toDouble();
    // The query does not read the rest time; zero keeps a value left from an earlier use of r out
    // of the record.
    r.dblRest = 0;
    return true;
}

// The type code is read before the transaction begins, so an unknown type ends the call without
// one. DbError is caught here and comes back as a WriteResult.
WriteResult SaveWOTModify(platform::Connection& conn, const QString& key, const WOTEditRequest& r) {
    QString code;
    try {
        code = OvertimeTypeCode(conn, r.strTypeName);
    } catch (const DbError& e) {
        return modifyFailure(e);
    }
    if (code.isEmpty()) {
        WriteResult w;
        w.failure = WriteResult::Failure::BadInput;
        w.message = QStringLiteral("加班类别“%1”不存在！").arg(r.strTypeName);
        return w;
    }
    try {
        platform::TransactionGuard tx(conn);
        // The conflict test goes by these two fields: blnNew false limits it to cPsn_Num, and the
        // key leaves the record itself out. A copy is changed because r is the caller's.
        WOTEditRequest edited = r;
        edited.blnNew = false;
        edited.strRecordID = key.trimmed();
        if (const QString conflict = WOTWindowConflictAtSave(conn, edited); !conflict.isEmpty()) {
            WriteResult w;
            w.failure = WriteResult::Failure::Overlap;
            w.message = conflict;
            return w;
        }
        // The record may come from r instead of the copy because RecordOfEntry reads neither
        // changed field. A refused write is returned without trying the commit.
        const WriteResult w = BusinessStore(conn).modify(key, RecordOfEntry(r, r.cPsn_Num, code));
        if (w.ok && !tx.commit())
            throw DbError(QStringLiteral("the transaction could not be committed"));
        return w;
    } catch (const DbError& e) {
        return modifyFailure(e);
    }
}

} // namespace korva::business
