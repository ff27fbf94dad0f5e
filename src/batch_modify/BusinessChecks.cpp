/*
 * Decides whether a business record with one value replaced may be kept, and tells the clerk why
 * when it may not. The record checks each stop at the first broken rule, show one message and
 * return false. They run inside guarded, which turns an unreadable value or a database error into
 * the kind's failure message but lets a busy error go on to the caller. Two further checks look at
 * a whole batch and count on the new values being already written on the session connection.
 */
#include "batch_modify/BusinessChecks.h"
#include "business/BusinessRules.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include <QSet>
#include <stdexcept>

using namespace korva::platform;

namespace korva::batch_modify {

namespace {

// A check that cannot read what it needs ends on its kind's failure message.
struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns false in every case, so a check can end with a single return refuse(...). The focus flag
// is written only when a pointer is passed; a refusal made without one leaves the flag as it was,
// so the caller has to set it before the check.
bool refuse(const QString& message, bool* focus = nullptr, bool withFocus = false) {
    host::ShowInfo(message);
    if (focus)
        *focus = withFocus;
    return false;
}

// Amounts are kept to four places; sums read back as doubles may be off in the last bits.
constexpr double kEpsilon = 1e-7;

// One row of hr_tm_timeunit. Unit 1 counts in days and any other value is worded as hours;
// coefficient is the hours in a day, used to turn an amount in hours into days. minValue counts
// only when useMin is set.
struct TimeUnit {
    int unit = 0;
    double coefficient = 0;
    bool useMin = false;
    double minValue = 0;
};

// A missing row throws, while NULL columns read as 0 or false, which is why the callers that
// divide by coefficient test it for 0 first.
TimeUnit readUnit(int code) {
    const Recordset rs = host::sessionConnection().query(
        QStringLiteral("SELECT iUnit, nCoefficient, bUseMinValue, nMinValue FROM hr_tm_timeunit WHERE iCode = ?"),
        {code});
    if (rs.RecordCount() == 0)
        throw CheckFailure("the time unit has no row");
    TimeUnit u;
    u.unit = rs.at(0, 0).toInt();
    u.coefficient = rs.at(0, 1).toDouble();
    u.useMin = rs.at(0, 2).toInt() != 0;
    u.minValue = rs.at(0, 3).toDouble();
    return u;
}

// Throws instead of handing on an invalid QDateTime, whose secsTo would give 0 and let a broken
// date pass the length tests.
QDateTime moment(const QString& text) {
    const QDateTime t = host::DateTimeFromText(text);
    if (!t.isValid())
        throw CheckFailure("a date is not readable");
    return t;
}

// Whole minutes: the division drops leftover seconds, so 08:00:00 to 09:00:59 gives 60.
qint64 spanMinutes(const QString& begin, const QString& end) {
    return moment(begin).secsTo(moment(end)) / 60;
}

// Order and length of a span; kind is the message word ("请假", "出差", "休假", "调休").
bool spanTests(const QString& begin, const QString& end, const QString& kind) {
    // Compared as text, which follows the order of time only because both are zero-padded from the
    // year down to the second; "2025/9/30" would sort after "2025/10/01".
    if (begin > end)
        return refuse(kind + QStringLiteral("开始时间不能大于截止时间！"));
    if (begin == end)
        return refuse(kind + QStringLiteral("开始时间和截止时间不能为同一时间！"));
    // 1440 minutes make a day. Exactly 366 days passes, 366 days and one minute is refused.
    if (double(spanMinutes(begin, end)) / 1440.0 > 366)
        return refuse(kind + QStringLiteral("开始时间和截止时间之差不能超过366天！"));
    return true;
}

// Whether the span touches a sealed period. A question that could not be answered throws, with
// the driver's code of the read that failed.
bool touchesSeal(const QString& begin, const QString& end) {
    QString error;
    // Clears the code left by an earlier statement, so that the DbError below does not carry a
    // stale one: guarded decides by that code whether to rethrow.
    noteStatementErrorCode({});
    if (!host::IsInSealedPeriod(begin, end, &error))
        return false;
    // A true answer with an error text is a failed read and not a seal.
    if (!error.isEmpty())
        throw DbError(error, {}, lastStatementErrorCode());
    return true;
}

// Neither the new span nor the stored one may touch a sealed period.
bool sealedTest(const BusinessRecord& r, const QString& begin, const QString& end, const QString& message) {
    // An empty storedBegin means there is no former span to test. The stored span is asked about
    // only when the new one is clear.
    if (touchesSeal(begin, end) || (!r.storedBegin.isEmpty() && touchesSeal(r.storedBegin, r.storedEnd)))
        return refuse(message);
    return true;
}

QString unitWord(const TimeUnit& u) { return u.unit == 1 ? QStringLiteral("天") : QStringLiteral("小时"); }

// Runs the body of a check and turns what it throws into a logged cause plus the fixed failure
// text, returned as a refusal. The rethrow for a busy code leaves the function altogether, since a
// sibling catch does not take it; callers must be ready for a DbError as well as for false.
template <typename F>
bool guarded(const char* failure, F&& body) {
    try {
        return body();
    } catch (const DbError& e) {
        // Another user's write in the way is no record changed: the writer tells it (and runs a
        // deadlock's victim again).
        if (isBusyCode(e.code()))
            throw;
        qWarning().noquote() << "korva: batch modify check failed:" << e.message();
        host::ShowInfo(QString::fromUtf8(failure));
        return false;
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: batch modify check failed:" << e.what();
        host::ShowInfo(QString::fromUtf8(failure));
        return false;
    }
}

} // namespace

// The amount is in hours and the minimum of unit 4 in minutes: with a minimum of 30, 0.25 hours
// gives 15 and is refused, 0.5 gives 30 and passes. Only a change of nOvertimeHours tests the
// amount; any other item goes straight to the seal test on jbDate. Both amount refusals set the
// focus flag.
bool CheckOverTimeValue(const BusinessRecord& r, const QString& itemCode, bool* focus) {
    return guarded("部分加班业务数据已经被修改或删除！", [&] {
        if (itemCode == QLatin1String("nOvertimeHours")) {
            if (r.amount <= 0)
                return refuse(QStringLiteral("实际加班时间必须大于0！"), focus, true);
            const TimeUnit u = readUnit(4);
            if (u.useMin && r.amount * 60 < u.minValue)
                return refuse(QStringLiteral("实际加班时间不能小于%1分钟！").arg(QString::number(u.minValue, 'f', 0)),
                              focus, true);
        }
        // Every record by its own date.
        if (touchesSeal(r.jbDate, r.jbDate))
            return refuse(QStringLiteral("加班业务时间已经封存，无法完成操作！"));
        return true;
    });
}

bool CheckLeaveValue(const BusinessRecord& r) {
    return guarded("部分请假业务数据已经被修改或删除！", [&] {
        if (!spanTests(r.begin, r.end, QStringLiteral("请假")))
            return false;
        // A leave on days not yet scheduled holds 0 until the schedule gives it more.
        if (r.amount < 0)
            return refuse(QStringLiteral("请假时间不能小于等于0！"));
        // By here spanTests has shown that both moments can be read and stand in order, so the
        // seal is asked about a real span.
        return sealedTest(r, r.begin, r.end, QStringLiteral("请假业务时间已经封存，无法完成操作！"));
    });
}

// A trip is tested by its span alone; its amount is not looked at.
bool CheckErrandValue(const BusinessRecord& r) {
    return guarded("部分出差业务数据已经被修改或删除！", [&] {
        if (!spanTests(r.begin, r.end, QStringLiteral("出差")))
            return false;
        return sealedTest(r, r.begin, r.end, QStringLiteral("出差业务时间已经封存，无法完成操作！"));
    });
}

bool CheckVacValue(const BusinessRecord& r) {
    return guarded("部分休假业务数据已经被修改或删除！", [&] {
        if (!spanTests(r.begin, r.end, QStringLiteral("休假")))
            return false;
        if (r.amount <= 0)
            return refuse(QStringLiteral("休假时间必须大于0！"));
        // Here the minimum is in the vacation unit itself, days or hours, unlike the minutes of
        // unit 4.
        const TimeUnit u = readUnit(2);
        if (u.useMin && r.amount < u.minValue)
            return refuse(QStringLiteral("休假时间不能小于%1%2！").arg(QString::number(u.minValue, 'f', 4), unitWord(u)));
        // Dividing by 0 would give infinity, and an amount that fits its span would be refused as
        // longer than 366 days instead of ending as a failed check.
        if (u.unit != 1 && u.coefficient == 0)
            throw CheckFailure("the vacation unit has no hours per day");
        // With 8 hours a day, 20 hours become 2.5 days; an amount in days is taken as it is.
        const double days = u.unit == 1 ? r.amount : r.amount / u.coefficient;
        const qint64 minutes = spanMinutes(r.begin, r.end);
        if (u.unit == 1 && r.amount > double(host::CeilNumber(double(minutes) / 1440.0)))
            return refuse(QStringLiteral("休假时间不能超过开始时间到截止时间的天数！"));
        if (u.unit != 1 && r.amount > double(host::CeilNumber(double(minutes) / 60.0)))
            return refuse(QStringLiteral("休假时间不能超过开始时间到截止时间的小时数！"));
        if (days > 366)
            return refuse(u.unit == 1 ? QStringLiteral("休假时间不能超过366天！")
                                      : QStringLiteral("折算后的休假时间不能超过366天！"));
        return sealedTest(r, r.begin, r.end, QStringLiteral("休假业务时间已经封存，无法完成操作！"));
    });
}

// No check shows this question; CheckVacQuotas only reports the shortage.
const char* const kVacQuotaQuestion = "部分或全部人员的休假时间大于剩余休假额度，是否保存？";

// False has two meanings: with *isShort set a person is short of quota, without it something could
// not be read and the failure message has been shown. The loop stops at the first short record.
bool CheckVacQuotas(const std::vector<BusinessRecord>& records, bool shortAccepted, bool* isShort) {
    *isShort = false;
    return guarded("部分休假业务数据已经被修改或删除！", [&] {
        for (const BusinessRecord& r : records) {
            // The person's quotas of the type valid at the begin, this record's own use left out.
            if (r.recordNo.trimmed().isEmpty())
                throw CheckFailure("the vacation record has no number");
            const auto remaining = business::remainingVacation(host::sessionConnection(), {r.psnNum}, r.typeCode,
                                                               moment(r.begin), r.recordNo.trimmed());
            // A person with no entry has 0 left. The tolerance lets a remainder of 7.99999999
            // cover an amount of 8, while a real shortfall of 0.0001 is still found. An accepted
            // shortage skips only this comparison; the quota is read all the same, and a failed
            // read still refuses.
            if (shortAccepted || remaining.value(r.psnNum, 0.0) >= r.amount - kEpsilon)
                continue;
            *isShort = true;
            return false;
        }
        return true;
    });
}

bool CheckVacRateValue(const BusinessRecord& r) {
    return guarded("部分休假额度业务数据已经被修改或删除！", [&] {
        // Equal dates are allowed here, unlike in spanTests: they make a quota of one day.
        if (r.begin > r.end)
            return refuse(QStringLiteral("休假额度开始时间不能大于截止时间！"));
        const TimeUnit u = readUnit(2);
        if (u.useMin && r.amount < u.minValue)
            return refuse(
                QStringLiteral("总休假时间不能小于%1%2！").arg(QString::number(u.minValue, 'f', 4), unitWord(u)));
        // A used amount of 0 is exempt; otherwise a quota not yet drawn on could not pass a
        // positive minimum.
        if (u.useMin && r.rested != 0 && r.rested < u.minValue)
            return refuse(
                QStringLiteral("已休假时间不能小于%1%2！").arg(QString::number(u.minValue, 'f', 4), unitWord(u)));
        if (u.unit != 1 && u.coefficient == 0)
            throw CheckFailure("the vacation unit has no hours per day");
        const double days = u.unit == 1 ? r.amount : r.amount / u.coefficient;
        // Only the first ten characters, YYYY/MM/DD, count, so a time after the date is ignored.
        const QDate first = host::DateFromText(r.begin.left(10));
        const QDate last = host::DateFromText(r.end.left(10));
        if (!first.isValid() || !last.isValid())
            throw CheckFailure("a date is not readable");
        // Both end days count: 2025/03/01 to 2025/03/10 is 9 + 1 = 10 days, so a total of 10 days
        // passes and 10.5 is refused.
        if (double(first.daysTo(last) + 1) < days)
            return refuse(QStringLiteral("总休假时间不能超过开始时间到截止时间的天数！"));
        if (days > 366)
            return refuse(u.unit == 1 ? QStringLiteral("总休假时间不能超过366天！")
                                      : QStringLiteral("折算后的总休假时间不能超过366天！"));
        if (r.rested >= 10000)
            return refuse(QStringLiteral("已休假时间不能超过9999.9999！"));
        if (!sealedTest(r, r.begin, r.end, QStringLiteral("假额度业务时间已经封存，无法完成操作！")))
            return false;
        // The person's other quota periods of the year, of any type: none may share a day with
        // this one, and none may lie inside it.
        const Recordset rs = host::sessionConnection().query(
            QStringLiteral("SELECT dBeginDate, dEndDate FROM hr_tm_VacRate WHERE cPsn_Num = ? AND "
                           "pk_hr_tm_VacRate <> ? AND cYear = ?"),
            {r.psnNum, r.key.toLongLong(), r.year});
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QDate b = dateFromDb(rs.at(i, 0));
            const QDate e = dateFromDb(rs.at(i, 1));
            // Two spans share a day when each starts no later than the other ends. Against a
            // stored 03/01 to 03/10, a new quota from 03/10 is refused and one from 03/11 passes.
            if (b.isValid() && e.isValid() && b <= last && first <= e)
                return refuse(QStringLiteral("休假时间与已经存在的休假业务数据有冲突！"));
        }
        return true;
    });
}

// The amount is in hours. Only the refusal for the minimum sets the focus flag; the others leave
// it untouched.
bool CheckOverTimeToRestValue(const BusinessRecord& r, bool* focus) {
    return guarded("部分调休业务数据已经被修改或删除！", [&] {
        if (!spanTests(r.begin, r.end, QStringLiteral("调休")))
            return false;
        if (r.amount <= 0)
            return refuse(QStringLiteral("调休时间必须大于0！"));
        const TimeUnit u = readUnit(4);
        if (u.useMin && r.amount * 60 < u.minValue)
            return refuse(QStringLiteral("调休时间不能小于%1分钟！").arg(QString::number(u.minValue, 'f', 0)), focus,
                          true);
        if (r.amount > double(host::CeilNumber(double(spanMinutes(r.begin, r.end)) / 60.0)))
            return refuse(QStringLiteral("调休时间不能超过开始时间到截止时间的小时数！"));
        // Needed whatever the unit says, because the amount is divided by it below to get days.
        if (u.coefficient == 0)
            throw CheckFailure("the overtime unit has no hours per day");
        if (r.amount / u.coefficient > 366)
            return refuse(QStringLiteral("折算后的调休时间不能超过366天！"));
        return sealedTest(r, r.begin, r.end, QStringLiteral("调休业务时间已经封存，无法完成操作！"));
    });
}

// Balances are fetched once for the whole batch and then looked up record by record, so a person
// selected twice is looked up twice with the same result. A person with no entry counts as 0 and
// passes.
bool CheckRestBalances(const std::vector<BusinessRecord>& records) {
    return guarded("部分调休业务数据已经被修改或删除！", [&] {
        QStringList persons;
        for (const BusinessRecord& r : records)
            persons << r.psnNum;
        // The new amounts are stored: a balance below zero is a selection drawing more than it.
        const auto balances = business::overtimeBalances(host::sessionConnection(), persons);
        for (const BusinessRecord& r : records)
            if (balances.value(r.psnNum, 0.0) < -kEpsilon)
                return refuse(QStringLiteral("该人员的需要调休的时间大于可调休时间！"));
        return true;
    });
}

} // namespace korva::batch_modify
