/*
 * Takes a clerk's entry of business kinds 2 to 6 from page input to stored records, with
 * UDProcessVars carrying the state between the steps. CheckDealInput normalises the page's fields
 * into it and returns the first refusal, and ComputePersonTimes gives the work table's persons
 * their amounts. CheckDealConflict then tests the result against sealed periods, overlaps, quotas
 * and balances, and SaveNewSpans or InsertNewDeals turns it into records for BusinessStore. The
 * order matters: the later steps read the texts and amounts the earlier ones left. For rest and
 * quotas the insert repeats its test under a lock, since the data may have changed since the
 * check.
 */
#include "business/DealEntry.h"
#include "business/BusinessRules.h"
#include "business/UsualDealCommands.h"
#include "host/AmountText.h"
#include "host/BusinessOverlap.h"
#include "host/CommonChecks.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "host/ClerkWrite.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "procedures/BusinessSpan.h"
#include <QDebug>
#include <QHash>
#include <cmath>
#include <stdexcept>

using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::business {

namespace {

// Also the text of the exception UnitInDays throws, which ComputePersonTimes passes to the clerk
// unchanged.
const QString kNoUnit = QStringLiteral("没有找到时间单位设置，请先设置时间单位！");
const QString kPersonsUnreadable = QStringLiteral("读取所选人员时发生错误，请重试！");

// The form is zero-padded with the year first, so comparing two such texts as strings orders them
// by date. spanRefusal and checkQuota rely on that.
QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}
// An invalid time counts as midnight, as it does in minutesBetween, so the text and the measured
// length of a span agree.
QString dateTimeText(const QDate& d, const QTime& t) {
    return dateText(d) + QLatin1Char(' ') +
           (t.isValid() ? t : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
}
// Whole minutes from a to b as minute boundaries crossed.
qint64 minutesBetween(const QDate& ad, const QTime& at, const QDate& bd, const QTime& bt) {
    // Julian day times 1440 plus the minute of the day gives one running count, so spans over
    // midnight or a month's end need no special case. Seconds are dropped: 08:00:59 to 08:01:00 is
    // 1 minute, 08:00:00 to 08:00:59 is 0.
    const auto stamp = [](const QDate& d, const QTime& t) {
        const QTime tt = t.isValid() ? t : QTime(0, 0);
        return d.toJulianDay() * 1440 + tt.hour() * 60 + tt.minute();
    };
    return stamp(bd, bt) - stamp(ad, at);
}
bool readNumber(const QString& text, double* value) {
    return host::ReadAmountText(text, value);
}

// One row of hr_tm_timeunit. unit 1 means days and any other value is treated as hours;
// coefficient is the number of hours that make a day. The defaults stand when there is no row, so
// test found before using the rest.
struct TimeUnit {
    bool found = false;
    bool useMin = false;
    double minValue = 0;
    int unit = 2;
    double coefficient = 8;
};
TimeUnit readUnit(Connection& conn, int code) {
    TimeUnit u;
    const platform::Recordset rs = conn.query(
        QStringLiteral(
            "SELECT bUseMinValue, nMinValue, iUnit, nCoefficient FROM hr_tm_timeunit WHERE iCode = ?"),
        {code});
    if (rs.isEmpty())
        return u;
    u.found = true;
    u.useMin = rs.at(0, 0).toInt() != 0;
    u.minValue = rs.at(0, 1).toDouble();
    u.unit = rs.at(0, 2).toInt();
    u.coefficient = rs.at(0, 3).toDouble();
    return u;
}
// Converts an amount in the row's own unit to days: 12 hours at a coefficient of 8 are 1.5 days. A
// coefficient of 0 or less leaves the amount undivided, which avoids a division by zero.
double daysOf(double amount, const TimeUnit& u) {
    if (u.unit == 1)
        return amount;
    return u.coefficient > 0 ? amount / u.coefficient : amount;
}
QString unitWord(const TimeUnit& u) {
    return u.unit == 1 ? QStringLiteral("天") : QStringLiteral("小时");
}

// The messages of the four span kinds, in the order of their tests.
struct SpanTexts {
    // The messages are narrow UTF-8 literals and must go through QString::fromUtf8; the focus
    // names are plain ASCII control names.
    const char* who;  // "请选择请假人员！"
    const char* type; // "请假类别不允许为空！"
    const char* order;
    const char* same;
    const char* span;
    const char *orderFocus, *sameFocus, *typeFocus;
};
const SpanTexts kLeave{"请选择请假人员！",
                       "请假类别不允许为空！",
                       "请假开始时间不能大于截止时间！",
                       "请假开始时间和截止时间不能为同一时间！",
                       "请假开始时间和截止时间之差不能超过366天！",
                       "dtpLBDate",
                       "dtpLBDate",
                       "comLType"};
// Unlike the other kinds, trips put the focus on the end date for an equal or too long span and on
// the begin date only for a wrong order.
const SpanTexts kErrand{"请选择出差人员！",
                        "出差类别不允许为空！",
                        "出差开始时间不能大于截止时间！",
                        "出差开始时间和截止时间不能为同一时间！",
                        "出差开始时间和截止时间之差不能超过366天！",
                        "dtpEBdate",
                        "dtpEEdate",
                        "comEType"};
// The empty who and typeFocus are not read: checkHoliday has no test of the persons box and
// returns its type refusal without a focus.
const SpanTexts kHoliday{"",
                         "休假类别不允许为空！",
                         "休假开始时间不能大于截止时间！",
                         "休假开始时间和截止时间不能为同一时间！",
                         "休假开始时间和截止时间之差不能超过366天！",
                         "dtpHBDate",
                         "dtpHBDate",
                         ""};
// A rest record has no type, so checkRest does not use the type text.
const SpanTexts kRest{"",
                      "",
                      "调休开始时间不能大于截止时间！",
                      "调休开始时间和截止时间不能为同一时间！",
                      "调休开始时间和截止时间之差不能超过366天！",
                      "dtpWOTtoRestBDate",
                      "dtpWOTtoRestBDate",
                      ""};

// b and e must be the texts dateTimeText made from the same input, because their order is tested
// as strings. Equal ends pass that first test and get their own message from the second. The limit
// counts minutes: exactly 366 days (527040 minutes) pass, one minute more is refused.
Refusal spanRefusal(const SpanTexts& t, const DealPageInput& in, const QString& b, const QString& e) {
    if (e < b)
        return {QString::fromUtf8(t.order), QString::fromLatin1(t.orderFocus)};
    if (in.beginDate == in.endDate && in.beginTime == in.endTime)
        return {QString::fromUtf8(t.same), QString::fromLatin1(t.sameFocus)};
    if (double(minutesBetween(in.beginDate, in.beginTime, in.endDate, in.endTime)) / 1440.0 > 366)
        return {QString::fromUtf8(t.span), QString::fromLatin1(t.sameFocus)};
    return {};
}

// Trims the text into target and refuses illegal characters.
Refusal textField(QString& target, const QString& text, const char* focus) {
    // The target is set before the test, so a refused text is left in it.
    target = text.trimmed();
    if (!host::CheckSpecialChars(target))
        return {QStringLiteral("含有非法字符！"), QString::fromLatin1(focus)};
    return {};
}

// The amount of vacation or rest against its unit row and span.
struct AmountTexts {
    // minimum is only the start of a sentence: amountRefusal appends the smallest amount, the unit
    // word and the closing mark. The 366-day and span messages come in pairs, chosen by the unit
    // of the row.
    const char *empty, *zero, *negative, *notNumber, *minimum, *spanDays, *spanHours, *over366Days, *over366Hours;
    const char* focus;
    int unitCode;
    bool testsMinimum;
    const char *what, *table, *column; // the column that keeps the amount
};
const AmountTexts kHolidayAmount{"休假时间不能为空！",
                                 "休假时间不能为0！",
                                 "休假时间不能小于0！",
                                 "休假时间必须是数字！",
                                 "休假时间不能小于",
                                 "休假时间不能超过开始时间到截止时间的天数！",
                                 "休假时间不能超过开始时间到截止时间的小时数！",
                                 "休假时间不能超过366天！",
                                 "折算后的休假时间不能超过366天！",
                                 "edtHDays",
                                 2,
                                 true,
                                 "休假时间",
                                 "hr_tm_Vac",
                                 "nVacDays"};
// minimum is empty because testsMinimum is false; switching the test on needs a text here as well.
const AmountTexts kRestAmount{"调休时间不能为空！",
                              "调休时间不能为0！",
                              "调休时间不能小于0！",
                              "调休时间必须是数字！",
                              "",
                              "调休时间不能超过开始时间到截止时间的天数！",
                              "调休时间不能超过开始时间到截止时间的小时数！",
                              "调休时间不能超过366天！",
                              "调休后的休假时间不能超过366天！",
                              "edtWOTtoRestHours",
                              4,
                              false,
                              "调休时间",
                              "hr_tm_OverTimeToRest",
                              "nOTtoRest"};

// Runs from the text to its meaning: empty, not a number, zero, negative, digits, then the tests
// that need the unit row. *amount is already written when a later test refuses, so callers copy it
// into their own state only after an empty Refusal.
Refusal amountRefusal(Connection& conn, const AmountTexts& t, const DealPageInput& in, double* amount) {
    const QString focus = QString::fromLatin1(t.focus);
    if (in.amount.trimmed().isEmpty())
        return {QString::fromUtf8(t.empty), focus};
    if (!readNumber(in.amount, amount))
        return {QString::fromUtf8(t.notNumber), focus};
    if (*amount == 0)
        return {QString::fromUtf8(t.zero), focus};
    // A negative amount would hand quota or overtime balance back.
    if (*amount < 0)
        return {QString::fromUtf8(t.negative), focus};
    // The typed text is passed, not the parsed double, since a double no longer shows which digits
    // were typed.
    if (const QString digits =
            host::AmountDigitsRefusal(QString::fromUtf8(t.what), t.table, t.column, in.amount);
        !digits.isEmpty())
        return {digits, focus};
    const TimeUnit u = readUnit(conn, t.unitCode);
    if (!u.found)
        return {kNoUnit, focus};
    // Both sides are in the unit of the row, so nothing is converted. An amount equal to the
    // minimum passes.
    if (t.testsMinimum && u.useMin && *amount < u.minValue)
        return {QString::fromUtf8(t.minimum) + QString::number(u.minValue, 'f', 4) + unitWord(u) +
                    QStringLiteral("！"),
                focus};
    // The limit is the plain clock length of the span, rounded up to whole units, without regard
    // to shifts or breaks. From 08:00 to 17:30 are 570 minutes, which allows up to 10 hours or 1
    // day.
    const double minutes = double(minutesBetween(in.beginDate, in.beginTime, in.endDate, in.endTime));
    if (u.unit == 1 ? *amount > double(host::CeilNumber(minutes / 1440.0))
                    : *amount > double(host::CeilNumber(minutes / 60.0)))
        return {QString::fromUtf8(u.unit == 1 ? t.spanDays : t.spanHours), focus};
    // This matters for amounts in hours, which the span test measures against 24-hour days. 3000
    // hours fit into a span of 200 days (4800 hours), but at a coefficient of 8 they are 375 days
    // and are refused.
    if (daysOf(*amount, u) > 366)
        return {QString::fromUtf8(u.unit == 1 ? t.over366Days : t.over366Hours), focus};
    return {};
}

// Leave and trips share this check because they differ only in texts, focus names and target
// fields. No amount is tested: theirs comes from the persons' shifts when the record is saved.
Refusal checkLeaveOrErrand(UDProcessVars& v, const DealPageInput& in, bool leave) {
    const SpanTexts& t = leave ? kLeave : kErrand;
    // Only a registration picks persons; an edit keeps the person of its record. personBox marks
    // the persons box as the place to return to, in place of a focus name.
    if (v.blnNew && in.personBox.trimmed().isEmpty()) {
        Refusal r{QString::fromUtf8(t.who), {}};
        r.personBox = true;
        return r;
    }
    // type, b and e refer to fields of v, so a refusal further down leaves the fields handled
    // before it changed and the ones after it as they were.
    QString& type = leave ? v.strLTypeName : v.strETypeName;
    type = in.type.trimmed();
    if (type.isEmpty())
        return {QString::fromUtf8(t.type), QString::fromLatin1(t.typeFocus)};
    QString& b = leave ? v.strLBeginDT : v.strEBeginDT;
    QString& e = leave ? v.strLEndDT : v.strEEndDT;
    b = dateTimeText(in.beginDate, in.beginTime);
    e = dateTimeText(in.endDate, in.endTime);
    if (Refusal r = spanRefusal(t, in, b, e); r.refused())
        return r;
    if (Refusal r =
            textField(leave ? v.strLAppName : v.strEAppName, in.approver, leave ? "TxtLApp" : "TxtEApp");
        r.refused())
        return r;
    if (Refusal r =
            textField(leave ? v.strLReason : v.strEReason, in.reason, leave ? "txtLReason" : "txtEReason");
        r.refused())
        return r;
    return textField(leave ? v.strLRem : v.strERem, in.remark, leave ? "txtLRem" : "txtERem");
}

Refusal checkHoliday(Connection& conn, UDProcessVars& v, const DealPageInput& in) {
    v.strHTypeName = in.type.trimmed();
    if (v.strHTypeName.isEmpty())
        return {QString::fromUtf8(kHoliday.type), {}};
    // Both texts must be set before spanRefusal compares them, and CheckDealConflict later reads
    // them from v.
    v.strHBeginDT = dateTimeText(in.beginDate, in.beginTime);
    v.strHEndDT = dateTimeText(in.endDate, in.endTime);
    if (Refusal r = spanRefusal(kHoliday, in, v.strHBeginDT, v.strHEndDT); r.refused())
        return r;
    double amount = 0;
    if (Refusal r = amountRefusal(conn, kHolidayAmount, in, &amount); r.refused())
        return r;
    // Kept in the unit of row 2, which may be hours in spite of the name. For an edit this is the
    // amount checkHolidayQuota tests; a registration is tested with the amounts in colpersontime.
    v.dblHDays = amount;
    if (Refusal r = textField(v.strHAppName, in.approver, "txtHApp"); r.refused())
        return r;
    return textField(v.strHRem, in.remark, "txtHRem");
}

// Follows checkHoliday without the type test. The amount is measured by unit row 4 and has no
// minimum.
Refusal checkRest(Connection& conn, UDProcessVars& v, const DealPageInput& in) {
    v.strWOTtoRestBeginDT = dateTimeText(in.beginDate, in.beginTime);
    v.strWOTtoRestEndDT = dateTimeText(in.endDate, in.endTime);
    if (Refusal r = spanRefusal(kRest, in, v.strWOTtoRestBeginDT, v.strWOTtoRestEndDT); r.refused())
        return r;
    double amount = 0;
    if (Refusal r = amountRefusal(conn, kRestAmount, in, &amount); r.refused())
        return r;
    // In the unit of row 4, days or hours. shortOfBalance uses it for an edit.
    v.dblWOTtoRestDays = amount;
    if (Refusal r = textField(v.strWOTtoRestAppName, in.approver, "txtWOTtoRestApp"); r.refused())
        return r;
    return textField(v.strWOTtoRestRem, in.remark, "txtWOTtoRestRem");
}

// Both inserts in quotaFormula fill these columns, and the update in InsertNewDeals finds a
// quota's total by cPsn_num, cYear and cVacType. A renamed column has to change in each of those
// statements.
const QString kFormulaColumns = QStringLiteral("cPsn_num varchar(20), cYear varchar(4), cVacType varchar(2), "
                                               "nTotal numeric(10,4), dBeginDate date, dEndDate date");

// Fills the workbench's formula table anew and computes the totals by the types' formulas.
Refusal quotaFormula(Connection& conn, UDProcessVars& v) {
    // The formula table outlives this function on purpose: InsertNewDeals copies the computed
    // totals from it. It is created as a temporary table, so the insert has to run on the same
    // connection.
    const QString failed = QStringLiteral("计算休假额度过程发生错误，请重试！");
    const QString table = v.strVacRateTable.trimmed();
    try {
        // Table names cannot be bound as parameters and are pasted into the statements below, so
        // both must be plain identifiers first. The exception is caught at the end of this
        // function and becomes a refusal.
        if (!host::IsPlainIdentifier(table) || !host::IsPlainIdentifier(v.strTable.trimmed()))
            throw DbError(QStringLiteral("formula table or person table is no plain name"));
        // A table left by an earlier check would make the create fail, and its old rows would mix
        // with the new ones.
        conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        conn.exec(conn.dialect().createTempTable(table, kFormulaColumns));
        const QString code = host::GetTypeCodeByName(v.strHPTypeName, 4);
        // A registration gets one row per person of the work table, and they start with the same
        // year, type, total and validity. strHPYear is not set from the page in this check, so it
        // must be in v beforehand.
        if (v.blnNew)
            conn.exec(
                QStringLiteral("INSERT INTO %1 (cPsn_num, cYear, cVacType, nTotal, dBeginDate, dEndDate) "
                               "SELECT cPsn_Num, ?, ?, ?, ?, ? FROM %2")
                    .arg(table, v.strTable.trimmed()),
                {v.strHPYear.trimmed(), code, v.dblHPTotal, platform::bindDateText(v.strHPBeginDT),
                 platform::bindDateText(v.strHPEndDT)});
        else
            // The edited quota as it will be saved: a type or validity changed on the page is what
            // the formula computes for, and what the save looks up.
            conn.exec(
                QStringLiteral("INSERT INTO %1 (cPsn_num, cYear, cVacType, nTotal, dBeginDate, dEndDate) "
                               "SELECT cPsn_Num, ?, ?, COALESCE(nTotal, 0), ?, ? FROM hr_tm_VacRate "
                               "WHERE pk_hr_tm_VacRate = ?")
                    .arg(table),
                {v.strHPYear.trimmed(), code, platform::bindDateText(v.strHPBeginDT),
                 platform::bindDateText(v.strHPEndDT), v.strRecordID.trimmed().toLongLong()});
        // The totals are written into the table itself, which is why its rows are read back
        // afterwards.
        if (!host::ComputeVacRates(table))
            return {failed, {}};
        const platform::Recordset rows =
            conn.query(QStringLiteral("SELECT nTotal, dBeginDate, dEndDate FROM %1").arg(table));
        std::vector<ComputedQuota> computed;
        for (int i = 0; i < rows.RecordCount(); ++i)
            computed.push_back(
                {rows.at(i, 0), platform::dateFromDb(rows.at(i, 1)), platform::dateFromDb(rows.at(i, 2))});
        // An empty veto accepts the computed totals. This takes the place of the amount tests
        // checkQuota makes on a typed total.
        const QString veto = QuotaVeto(computed, ReadVacationUnit(conn));
        if (!veto.isEmpty())
            return {veto, {}};
        return {};
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: quota formula:" << e.message() << e.sql();
        return {platform::failureText(e, failed), {}};
    }
}

Refusal checkQuota(Connection& conn, UDProcessVars& v, const DealPageInput& in) {
    v.strHPTypeName = in.type.trimmed();
    if (v.strHPTypeName.isEmpty())
        return {QStringLiteral("休假类别不允许为空！"), {}};
    // Quotas are valid by whole days, so the texts carry no time. Equal dates pass the test below
    // and mean a validity of one day.
    v.strHPBeginDT = dateText(in.beginDate);
    v.strHPEndDT = dateText(in.endDate);
    if (v.strHPEndDT < v.strHPBeginDT)
        return {QStringLiteral("休假额度开始时间不能大于截止时间！"), QStringLiteral("dtpHPBDate")};
    if (in.formula) {
        if (Refusal r = quotaFormula(conn, v); r.refused())
            return r;
    } else {
        const QString focus = QStringLiteral("edtHPTotal");
        double amount = 0;
        if (in.amount.trimmed().isEmpty())
            return {QStringLiteral("总休假时间不能为空，请重新填写！"), focus};
        if (!readNumber(in.amount, &amount))
            return {QStringLiteral("总休假时间必须是数字！"), focus};
        // A total of 0 is allowed here, while a vacation or rest amount of 0 is refused.
        if (amount < 0)
            return {QStringLiteral("总休假时间不能小于0！"), focus};
        if (const QString digits =
                host::AmountDigitsRefusal(QStringLiteral("总休假时间"), "hr_tm_VacRate", "nTotal", in.amount);
            !digits.isEmpty())
            return {digits, focus};
        // Quotas are measured in the same unit row as the vacation that uses them up.
        const TimeUnit u = readUnit(conn, 2);
        if (!u.found)
            return {kNoUnit, focus};
        if (u.useMin && amount < u.minValue)
            return {QStringLiteral("总休假时间不能小于") + QString::number(u.minValue, 'f', 4) + unitWord(u) +
                        QStringLiteral("！"),
                    focus};
        v.dblHPTotal = amount;
        const double days = daysOf(amount, u);
        // Both end dates count, hence the + 1: a validity from the 1st to the 1st is 1 day. The
        // days are not rounded, so 12 hours at a coefficient of 8 are 1.5 days and are refused for
        // that single day.
        if (double(in.beginDate.daysTo(in.endDate) + 1) < days)
            return {QStringLiteral("总休假时间不能超过开始时间到截止时间的天数！"), focus};
        if (days > 366)
            return {u.unit == 1 ? QStringLiteral("总休假时间不能超过366天！")
                                : QStringLiteral("折算后的总休假时间不能超过366天！"),
                    focus};
    }
    return textField(v.strHPRem, in.remark, "txtHPRem");
}

// Takes a time unit code, not a business kind, and the two number differently: 2 is vacation here
// but leave in intDealtype. Callers that hold a kind go through unitOfKind first, so kind 4 gives
// unit 2 and then Vacation.
int spanKindOf(int unitCode) {
    switch (unitCode) {
    case 1:
        return procedures::Leave;
    case 2:
        return procedures::Vacation;
    case 3:
        return procedures::Trip;
    default:
        return procedures::Rest;
    }
}

// The time unit row of a kind's amount: leave 1, trips 3, vacation 2, rest 4.
int unitOfKind(int kind) {
    // Rest is the default, so a kind outside 2 to 5 would get row 4 as well; ComputePersonTimes
    // turns such kinds away before it calls this.
    switch (kind) {
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 2;
    default:
        return 4;
    }
}

struct Person {
    QString code, name, dep;
};
// The persons of the work table in its order. Throws DbError.
QList<Person> readPersons(Connection& conn, const QString& table) {
    // Throws instead of returning an empty list, so that a bad table name is not taken for a
    // selection without persons.
    if (!host::IsPlainIdentifier(table.trimmed()))
        throw DbError(QStringLiteral("person table is no plain name: %1").arg(table));
    QList<Person> out;
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT cPsn_Num, cPsn_Name, cDepCode FROM %1").arg(table.trimmed()));
    for (const auto& row : rs.rows())
        out.append({row[0].toString(), row[1].toString().trimmed(), row[2].toString().trimmed()}); // code: a key, as stored
    return out;
}

} // namespace

// Prepares the fields for a fresh entry. The work table, strHPYear and colpersontime are left
// alone; ComputePersonTimes empties the last of these itself.
void UDProcessVars::ResetDealFields(const QDate& today) {
    strPsnName.clear();
    strDepName.clear();
    strPsnNum.clear();
    strRecordID.clear();
    for (QString* s : {&strLTypeName, &strLAppName, &strLReason, &strLRem, &strETypeName, &strEAppName,
                       &strEReason, &strERem, &strHTypeName, &strHAppName, &strHRem, &strHPTypeName,
                       &strHPRem, &strWOTtoRestAppName, &strWOTtoRestRem})
        s->clear();
    // The spans start as today's date without a time of day; the input checks later replace them
    // with full date-times.
    const QString t = dateText(today);
    for (QString* s : {&strLBeginDT, &strLEndDT, &strEBeginDT, &strEEndDT, &strHBeginDT, &strHEndDT,
                       &strHPBeginDT, &strHPEndDT, &strWOTtoRestBeginDT, &strWOTtoRestEndDT})
        *s = t;
    dblLHours = dblEDays = dblHDays = dblHPTotal = dblHPRested = dblWOTtoRestDays = 0;
    intLLast = intELast = intHLast = intHPLast = intWOTtoRestLast = 0;
    // A consent to overwrite quotas belongs to one entry and must not carry over to the next.
    blnOverwriteQuotas = false;
}

// Codes are compared exactly as stored, without trimming, and the first match wins. An unknown
// code gives an empty text, which the store treats like 0 for vacation and rest and skips.
QString UDProcessVars::personTime(const QString& code) const {
    for (const auto& p : colpersontime)
        if (p.first == code)
            return p.second;
    return {};
}

// The parts are written without leading zeros: "2024/03/01 08:05:00" gives "8:5:0". Text that is
// no date gives "0:0:0", while blank text gives the padded "00:00:00", so do not compare the
// results as strings.
QString TimeOfDateText(const QString& text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("00:00:00");
    const QDateTime dt = host::DateTimeFromText(text.trimmed());
    const QTime t = dt.isValid() ? dt.time() : QTime(0, 0);
    return QStringLiteral("%1:%2:%3").arg(t.hour()).arg(t.minute()).arg(t.second());
}

// A missing row throws std::runtime_error, not DbError, and callers have to handle both. dealTimes
// reads the same column but takes a missing row as hours.
bool UnitInDays(Connection& conn, int unitCode) {
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = ?"), {unitCode});
    if (rs.isEmpty())
        throw std::runtime_error(kNoUnit.toStdString());
    return rs.at(0, 0).toInt() == 1;
}

// kind is a business kind. Rest and quotas have no type table here and give 0, as does a type name
// that is not found. The table name comes from the fixed list below, so it may be pasted into the
// statement; the type name is bound.
int GetIncludeRest(Connection& conn, int kind, const QString& typeName) {
    const char* table = kind == 2   ? "hr_tm_LeaveType"
                        : kind == 3 ? "hr_tm_ErrandType"
                        : kind == 4 ? "hr_tm_VacType"
                                    : nullptr;
    if (!table)
        return 0;
    const platform::Recordset rs = conn.query(
        QStringLiteral("SELECT bIncludeRest FROM %1 WHERE vName = ?").arg(QLatin1String(table)),
        {typeName.trimmed()});
    return !rs.isEmpty() && rs.at(0, 0).toInt() != 0 ? 1 : 0;
}

namespace {
// Each person's amount of a span, the work table's persons or the one person.
QHash<QString, double> dealTimes(Connection& conn, int unitCode, const QString& beginDate, const QString& beginTime,
                                 const QString& endDate, const QString& endTime, const QString& table,
                                 const QString& psnNum, bool includeRest) {
    // An unreadable date or time gives an empty result, which both callers below turn into 0, so a
    // 0 does not prove that the span holds no working time.
    const QDate bd = host::DateFromText(beginDate), ed = host::DateFromText(endDate);
    const int bt = procedures::secondsOfDay(beginTime.trimmed()), et = procedures::secondsOfDay(endTime.trimmed());
    if (!bd.isValid() || !ed.isValid() || bt < 0 || et < 0)
        return {};
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = ?"), {unitCode});
    procedures::SpanRequest req;
    req.kind = spanKindOf(unitCode);
    req.includesRestDays = includeRest;
    req.inDays = !rs.isEmpty() && rs.at(0, 0).toInt() == 1;
    req.begin = procedures::instantOf(bd, bt);
    req.end = procedures::instantOf(ed, et);
    // The callers fill either table or psnNum and leave the other empty.
    return procedures::businessSpanAmounts(conn, table, psnNum, req);
}
} // namespace

// Condenses the table's amounts to one figure: the first that is not 0, in the order of the person
// codes. With 1001 at 0, 1002 at 8 and 1003 at 4 the result is 8. It is 0 when nobody has an
// amount.
double ComputeTableDealTime(Connection& conn, int unitCode, const QString& beginDate, const QString& beginTime,
                            const QString& endDate, const QString& endTime, const QString& table,
                            bool includeRest) {
    const QHash<QString, double> amounts =
        dealTimes(conn, unitCode, beginDate, beginTime, endDate, endTime, table.trimmed(), {}, includeRest);
    // QHash keeps no fixed order; sorting the codes makes the same data give the same figure each
    // time.
    QStringList codes = amounts.keys();
    codes.sort();
    for (const QString& code : codes)
        if (amounts.value(code) != 0)
            return amounts.value(code);
    return 0;
}

double ComputeDealTime(Connection& conn, int unitCode, const QString& beginDate, const QString& beginTime,
                       const QString& endDate, const QString& endTime, const QString& psnNum,
                       bool includeRest) {
    // A person the computation returns nothing for counts as 0.
    return dealTimes(conn, unitCode, beginDate, beginTime, endDate, endTime, {}, psnNum, includeRest)
        .value(psnNum, 0.0);
}

// Returns a single number in spite of the name: that of the first name in the box, so ",A,,B,"
// looks up A. With an empty box it returns a number from the table, and an empty text when nothing
// matches.
QString GetPsnNumsByNames(Connection& conn, const QString& table, const QString& nameBox) {
    QString s = nameBox.trimmed();
    s.remove(QLatin1Char(' '));
    // One pass is not enough: it turns three commas in a row into two, hence the loop.
    while (s.contains(QLatin1String(",,")))
        s.replace(QLatin1String(",,"), QLatin1String(","));
    if (s.startsWith(QLatin1Char(',')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    if (!host::IsPlainIdentifier(table.trimmed()))
        return {};
    try {
        if (s.isEmpty())
            return conn.scalar(QStringLiteral("SELECT cPsn_Num FROM %1 LIMIT 1").arg(table.trimmed()))
                .toString();
        return conn
            .scalar(
                QStringLiteral("SELECT cPsn_Num FROM %1 WHERE cPsn_Name = ? LIMIT 1").arg(table.trimmed()),
                {s.section(QLatin1Char(','), 0, 0)})
            .toString(); // a key, as stored
    } catch (const DbError& e) {
        // A failed read returns the same empty text as no match; only the log tells them apart.
        qWarning().noquote() << "korva: GetPsnNumsByNames:" << e.message();
        return {};
    }
}

// Returns a message for the clerk, or an empty text on success. On success colpersontime holds one
// entry per person of the work table, and the checks and saves of a registration take their
// amounts from there.
QString ComputePersonTimes(Connection& conn, UDProcessVars& v, const AmountBox& box, const QDateTime& begin,
                           const QDateTime& end, bool includeRest) {
    // Emptied before any return, so a failure or an unsuitable kind cannot leave the amounts of an
    // earlier span behind.
    v.colpersontime.clear();
    if (v.intDealtype < 2 || v.intDealtype > 5)
        return {};
    QList<Person> persons;
    try {
        persons = readPersons(conn, v.strTable);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: ComputePersonTimes:" << e.message();
        return platform::failureText(e, kPersonsUnreadable);
    }
    if (persons.isEmpty())
        return {};
    // A typed amount goes to each person and the shifts are not consulted. The text itself is
    // stored, not the parsed number, so the digits stay as typed.
    if (box.typed()) {
        double amount = 0;
        if (!readNumber(box.text, &amount))
            return v.intDealtype == 5 ? QStringLiteral("调休时间必须是数字！")
                                      : QStringLiteral("休假时间必须是数字！");
        for (const auto& p : persons)
            v.colpersontime.append({p.code, box.text.trimmed()});
        return {};
    }
    try {
        procedures::SpanRequest req;
        const int unit = unitOfKind(v.intDealtype);
        req.kind = spanKindOf(unit);
        req.includesRestDays = includeRest;
        // Throws when the unit row is missing; the second handler below shows that text to the
        // clerk.
        req.inDays = UnitInDays(conn, unit);
        req.begin = procedures::instantOf(begin.date(), begin.time().msecsSinceStartOfDay() / 1000);
        req.end = procedures::instantOf(end.date(), end.time().msecsSinceStartOfDay() / 1000);
        const QHash<QString, double> amounts =
            procedures::businessSpanAmounts(conn, v.strTable.trimmed(), {}, req);
        // Persons without a computed amount get "0", so that they are later reported as skipped
        // and not lost. Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written as
        // "0.3".
        for (const auto& p : persons)
            v.colpersontime.append({p.code, QString::number(amounts.value(p.code, 0.0), 'g', 15)});
        return {};
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: ComputePersonTimes:" << e.message() << e.sql();
        return platform::failureText(e, kPersonsUnreadable);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
}

// Kinds outside 2 to 6 pass untested. The kind comes from v and the values from in, and the
// accepted values are written to v for the steps that follow.
Refusal CheckDealInput(Connection& conn, UDProcessVars& v, const DealPageInput& in) {
    try {
        switch (v.intDealtype) {
        case 2:
            return checkLeaveOrErrand(v, in, true);
        case 3:
            return checkLeaveOrErrand(v, in, false);
        case 4:
            return checkHoliday(conn, v, in);
        case 5:
            return checkRest(conn, v, in);
        case 6:
            return checkQuota(conn, v, in);
        default:
            return {};
        }
    } catch (const DbError& e) {
        // An unreadable time unit row refuses the entry.
        qWarning().noquote() << "korva: business entry check:" << e.message() << e.sql();
        return {platform::failureText(e, kNoUnit), {}};
    }
}

// ---- database checks -----------------------------------------------------------------------------

namespace {

// Amounts are binary doubles, so a balance worked out as 0.3 - 0.1 comes to slightly less than
// 0.2. The margin keeps a request for exactly the remaining amount from being refused.
constexpr double kEpsilon = 1e-9;

Verdict refuse(const QString& message) {
    return {false, message, false};
}
// Stops the entry without a message, for cases where the clerk has already seen a box; a text here
// would show a second one.
Verdict told() {
    return {false, {}, true};
}

// The persons a check tests: the work table's for a registration, the record's own for an edit.
QList<Person> checkedPersons(Connection& conn, const UDProcessVars& v) {
    // The department stays empty for an edit, as the checks that use this list do not read it.
    if (!v.blnNew)
        return {Person{v.strPsnNum, v.strPsnName.trimmed(), {}}};
    return readPersons(conn, v.strTable);
}

// A registration passes the work table and no person; an edit passes its own person and its record
// key, since the stored span would otherwise collide with its changed self.
bool overlapFree(const UDProcessVars& v, int kind, const QString& b, const QString& e) {
    QString ownKey = v.blnNew ? QString() : v.strRecordID;
    return host::CheckBusinessOverlap(v.blnNew ? v.strTable.trimmed() : QString(), kind, b, e,
                                      v.blnNew ? QString() : v.strPsnNum, ownKey);
}

// An edit has one amount, the one from the page. A registration reads colpersontime, so
// ComputePersonTimes must have run first: without it each amount is 0 and the quota and balance
// tests find nobody short.
double amountOf(const UDProcessVars& v, const QString& code, double fallback) {
    if (!v.blnNew)
        return fallback;
    double a = 0;
    return readNumber(v.personTime(code), &a) ? a : 0;
}

// A quota that is too small is a question, not a refusal: the clerk may save all the same. Compare
// checkRestBalance, which refuses.
Verdict checkHolidayQuota(Connection& conn, UDProcessVars& v) {
    const QList<Person> persons = checkedPersons(conn, v);
    QStringList codes;
    for (const Person& p : persons)
        codes << p.code;
    QString exclude;
    // The stored vacation is left out of the used time, or an edit would count against itself.
    // With a quota of 10, 6 used elsewhere and 3 by this record, the edit may go up to 4, not just
    // 1.
    if (!v.blnNew)
        exclude = conn.scalar(QStringLiteral("SELECT iRecordID FROM hr_tm_Vac WHERE pk_hr_tm_Vac = ?"),
                              {v.strRecordID.trimmed().toLongLong()})
                      .toString()
                      .trimmed();
    const QHash<QString, double> remaining =
        remainingVacation(conn, codes, host::GetTypeCodeByName(v.strHTypeName.trimmed(), 4).trimmed(),
                          host::DateTimeFromText(v.strHBeginDT.trimmed()), exclude);
    for (const Person& p : persons) {
        // The first person found short brings up one question for the whole selection, and its
        // answer ends the loop.
        if (remaining.value(p.code, 0.0) + kEpsilon >= amountOf(v, p.code, v.dblHDays))
            continue;
        const QString ask = v.blnNew ? QStringLiteral("部分人员的休假时间大于剩余休假额度，是否保存？")
                                     : QStringLiteral("部分或全部人员的休假时间大于剩余休假额度，是否保存？");
        // Answer 7 stops the save and any other lets it go on. The overwrite question in
        // checkQuotaOverwrite works the other way round: there only answer 6 goes on.
        return host::ShowMsg(ask, 36, host::AppTitle()) == 7 ? told() : Verdict{};
    }
    return {};
}

// The names of the persons whose rest exceeds their overtime balance.
QStringList shortOfBalance(Connection& conn, const QList<Person>& persons, const UDProcessVars& v) {
    // Called twice for a new rest entry: by CheckDealConflict for an early answer, and by
    // InsertNewDeals under the writer lock, where the result is binding.
    QStringList codes;
    for (const Person& p : persons)
        codes << p.code;
    BalanceOptions options;
    // The edited record's own rest is left out of the balance, so that it is not counted both as
    // taken and as wanted.
    if (!v.blnNew)
        options.leaveOutRestKey = v.strRecordID.trimmed();
    const QHash<QString, double> balance = overtimeBalances(conn, codes, options);
    QStringList shortNames;
    // Somebody without a balance entry counts as 0 and is short as soon as an amount is wanted.
    // With a balance of 8, a request of 8 passes and one of 8.5 puts the name on the list.
    for (const Person& p : persons)
        if (balance.value(p.code, 0.0) + kEpsilon < amountOf(v, p.code, v.dblWOTtoRestDays))
            shortNames << p.name;
    return shortNames;
}

QString shortPersonsMessage(const QStringList& names) {
    return QStringLiteral("下列人员的需要调休的时间大于可调休时间！\r\n") + names.join(QStringLiteral("，"));
}

Verdict checkRestBalance(Connection& conn, UDProcessVars& v) {
    const QStringList shortNames = shortOfBalance(conn, checkedPersons(conn, v), v);
    if (shortNames.isEmpty())
        return {};
    if (!v.blnNew)
        return refuse(QStringLiteral("该人员的需要调休的时间大于可调休时间！"));
    return refuse(shortPersonsMessage(shortNames));
}

Verdict checkQuotaOverwrite(Connection& conn, UDProcessVars& v) {
    // Cleared first, so that the consent always comes from this run of the check. InsertNewDeals
    // deletes stored quotas only when it is set.
    v.blnOverwriteQuotas = false;
    if (!v.blnNew)
        return {};
    if (!host::IsPlainIdentifier(v.strTable.trimmed()))
        throw DbError(QStringLiteral("person table is no plain name"));
    // Person, year and type decide what is overwritten; the validity dates play no part.
    // InsertNewDeals selects by the same three, and the two must stay alike, or the clerk would
    // agree to something other than what is deleted.
    const platform::Recordset rs = conn.query(
        QStringLiteral(
            "SELECT 1 FROM hr_tm_VacRate WHERE cPsn_Num IN (SELECT cPsn_Num FROM %1) AND cYear = ? AND "
            "cVacType = ? LIMIT 1")
            .arg(v.strTable.trimmed()),
        {v.strHPYear.trimmed(), host::GetTypeCodeByName(v.strHPTypeName.trimmed(), 4).trimmed()});
    if (rs.isEmpty())
        return {};
    if (host::ShowMsg(QStringLiteral("部分人员的该类别休假额度信息将被覆盖，是否继续？"), 36,
                      host::AppTitle()) != 6)
        return told();
    v.blnOverwriteQuotas = true;
    return {};
}

struct ConflictTexts {
    const char* sealed;
    const char* failed;
};
// The default stands for quotas, since the caller lets only kinds 2 to 6 through.
ConflictTexts conflictTexts(int kind) {
    switch (kind) {
    case 2:
        return {"请假业务时间已经封存，无法完成操作！", "该请假业务数据已经被修改或删除！"};
    case 3:
        return {"出差业务时间已经封存，无法完成操作！", "该出差业务数据已经被修改或删除！"};
    case 4:
        return {"休假业务时间已经封存，无法完成操作！", "该休假业务数据已经被修改或删除！"};
    case 5:
        return {"调休业务时间已经封存，无法完成操作！", "该条休业务数据已经被修改或删除！"};
    default:
        return {"假额度业务时间已经封存，无法完成操作！", "该休假额度业务数据已经被修改或删除！"};
    }
}

} // namespace

// Tests the values CheckDealInput left in v, so it must run after it. The sealed periods come
// first, then the overlap, then the quota or balance, and the first objection ends the check. No
// lock is held, so a pass is only a snapshot; the write tests again.
Verdict CheckDealConflict(Connection& conn, UDProcessVars& v) {
    const int kind = v.intDealtype;
    if (kind < 2 || kind > 6)
        return {};
    const ConflictTexts texts = conflictTexts(kind);
    QString b, e;
    switch (kind) {
    case 2:
        b = v.strLBeginDT, e = v.strLEndDT;
        break;
    case 3:
        b = v.strEBeginDT, e = v.strEEndDT;
        break;
    case 4:
        b = v.strHBeginDT, e = v.strHEndDT;
        break;
    case 5:
        b = v.strWOTtoRestBeginDT, e = v.strWOTtoRestEndDT;
        break;
    default:
        b = v.strHPBeginDT, e = v.strHPEndDT;
    }
    // A read of the sealed periods that failed is no seal: the clerk hears why.
    if (QString unread; host::IsInSealedPeriod(b.trimmed(), e.trimmed(), &unread))
        return refuse(unread.isEmpty() ? QString::fromUtf8(texts.sealed)
                                       : host::clerkFailureText(platform::lastStatementErrorCode(),
                                                                QString::fromUtf8(texts.failed)));
    try {
        // Quotas get only the overwrite question; they are not tested for overlapping spans.
        if (kind == 6)
            return checkQuotaOverwrite(conn, v);
        // told() carries no text, so this relies on CheckBusinessOverlap having informed the clerk
        // of the overlap.
        if (!overlapFree(v, kind, b.trimmed(), e.trimmed()))
            return told();
        if (kind == 4)
            return checkHolidayQuota(conn, v);
        if (kind == 5)
            return checkRestBalance(conn, v);
        return {};
    } catch (const DbError& ex) {
        qWarning().noquote() << "korva: business entry conflict check:" << ex.message() << ex.sql();
        return refuse(platform::failureText(ex, QString::fromUtf8(texts.failed)));
    }
}

// ---- saves -------------------------------------------------------------------------------------

namespace {

// skipped holds person codes. A code without a matching person is shown as it is, so nobody drops
// out of the message.
QStringList zeroNames(const QList<Person>& persons, const QStringList& skipped) {
    QStringList out;
    for (const QString& code : skipped) {
        QString name = code;
        for (const Person& p : persons)
            if (p.code == code)
                name = p.name;
        out << name;
    }
    return out;
}

// Gives the selected persons one record each with the same span and texts; only the code,
// department and amount differ. Rest passes an empty type, and vacation and rest an empty reason.
template <class R>
std::vector<R> spanRecords(const QList<Person>& persons, const UDProcessVars& v, const QString& type,
                           const QString& b, const QString& e, const QString& reason, const QString& approver,
                           const QString& remark, int last) {
    std::vector<R> out;
    out.reserve(size_t(persons.size()));
    for (const Person& p : persons) {
        R r;
        r.psnNum = p.code;
        r.depCode = p.dep;
        r.type = type;
        r.begin = b.trimmed();
        r.end = e.trimmed();
        // Empty when ComputePersonTimes left nothing for this person. For vacation and rest the
        // store then writes no record and returns the code in skipped.
        r.amount = v.personTime(p.code);
        r.reason = reason;
        r.approver = approver;
        r.remark = remark;
        r.lastFlag = QString::number(last);
        // Leave and trips: nobody types their amount; the save takes what the shifts give then.
        r.scheduled = v.intDealtype == 2 || v.intDealtype == 3;
        out.push_back(r);
    }
    return out;
}

// A database failure shows the clerk the general text and sends the driver's words to the log.
// Other refusals keep the store's message, which names the record concerned.
SaveOutcome outcomeOf(const WriteResult& w, const QList<Person>& persons, const QString& failed) {
    SaveOutcome o;
    o.ok = w.ok;
    if (!w.ok) {
        if (!w.reason.isEmpty())
            qWarning().noquote() << "korva: business save:" << w.reason;
        o.message = w.failure == WriteResult::Failure::Database || w.message.isEmpty() ? failed : w.message;
        return o;
    }
    o.written = int(w.keys.size());
    o.zeroPeople = zeroNames(persons, w.skipped);
    return o;
}

} // namespace

// Opens no transaction of its own: the single insert call is one already, so either the whole
// selection is saved or nothing. Any kind but 2 is written as a trip, so call it for kinds 2 and 3
// only.
SaveOutcome SaveNewSpans(Connection& conn, const UDProcessVars& v) {
    const QString failed = v.intDealtype == 2 ? QStringLiteral("保存请假业务数据失败！")
                                              : QStringLiteral("保存出差业务数据失败！");
    QList<Person> persons;
    try {
        persons = readPersons(conn, v.strTable);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: business save:" << e.message();
        return {false, platform::failureText(e, failed), {}, 0};
    }
    // An empty selection counts as a success with nothing written, whereas InsertNewDeals refuses
    // it.
    if (persons.isEmpty())
        return {true, {}, {}, 0};
    BusinessStore store(conn);
    if (v.intDealtype == 2) {
        const QString type = host::GetTypeCodeByName(v.strLTypeName.trimmed(), 2).trimmed();
        return outcomeOf(
            store.insert(spanRecords<LeaveRecord>(persons, v, type, v.strLBeginDT, v.strLEndDT, v.strLReason,
                                                  v.strLAppName, v.strLRem, v.intLLast)),
            persons, failed);
    }
    const QString type = host::GetTypeCodeByName(v.strETypeName.trimmed(), 3).trimmed();
    return outcomeOf(
        store.insert(spanRecords<ErrandRecord>(persons, v, type, v.strEBeginDT, v.strEEndDT, v.strEReason,
                                               v.strEAppName, v.strERem, v.intELast)),
        persons, failed);
}

// Stores new vacation, rest and quotas. Vacation is one insert call; rest and quotas open a
// transaction here, so that their second test and the writes form one unit.
SaveOutcome InsertNewDeals(Connection& conn, const UDProcessVars& v) {
    const QString failed = QStringLiteral("新增日常业务数据失败！");
    const QString formula = v.strVacRateTable.trimmed();
    // The formula table serves this insert only.
    struct DropFormula {
        // Declared outside the try block, so it is destroyed after any TransactionGuard inside,
        // and the drop runs once that transaction has ended. It also runs when the overwrite
        // question is returned, so the formula table must be filled again before the next call.
        Connection& conn;
        QString table;
        bool drop;
        ~DropFormula() {
            if (!drop || !host::IsPlainIdentifier(table))
                return;
            // Destructors are noexcept by default: an exception leaving this one would end the
            // program, so a failed drop is only logged.
            try {
                conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
            } catch (const DbError& e) {
                qWarning().noquote() << "korva: formula table:" << e.message();
            }
        }
    } dropFormula{conn, formula, v.intDealtype == 6 && v.bCompute};
    try {
        const QList<Person> persons = readPersons(conn, v.strTable);
        if (persons.isEmpty())
            return {false, QStringLiteral("没有选择人员！"), {}, 0};
        BusinessStore store(conn);
        if (v.intDealtype == 4) {
            const QString type = host::GetTypeCodeByName(v.strHTypeName.trimmed(), 4).trimmed();
            return outcomeOf(store.insert(spanRecords<VacRecord>(persons, v, type, v.strHBeginDT, v.strHEndDT,
                                                                 {}, v.strHAppName, v.strHRem, v.intHLast)),
                             persons, failed);
        }
        if (v.intDealtype == 5) {
            // Rest another clerk saved since the check draws on the same balance: tested again
            // under the lock every save of spans takes, in the transaction of the insert.
            platform::TransactionGuard tx(conn);
            // The lock must come before the balance is read. Otherwise two clerks could both see 8
            // hours left and both save 8.
            platform::lockForWriter(conn, QStringLiteral("business spans"));
            if (const QStringList shortNames = shortOfBalance(conn, persons, v); !shortNames.isEmpty())
                return {false, shortPersonsMessage(shortNames), {}, 0};
            // The insert joins the transaction opened above, so the lock taken there covers the
            // test and the write together.
            const SaveOutcome out = outcomeOf(store.insert(spanRecords<RestRecord>(
                                                  persons, v, {}, v.strWOTtoRestBeginDT, v.strWOTtoRestEndDT,
                                                  {}, v.strWOTtoRestAppName, v.strWOTtoRestRem,
                                                  v.intWOTtoRestLast)),
                                              persons, failed);
            // A commit that fails must not be reported as saved; the exception leads to the
            // failure text at the end.
            if (out.ok && !tx.commit())
                throw DbError(QStringLiteral("the transaction could not be committed"));
            return out;
        }
        // Leave and trips do not belong here; SaveNewSpans stores them.
        if (v.intDealtype != 6)
            return {false, failed, {}, 0};

        const QString type = host::GetTypeCodeByName(v.strHPTypeName.trimmed(), 4).trimmed();
        platform::TransactionGuard tx(conn);
        // The persons' quotas of the year and type are read under the lock every writer of the
        // balances takes: quotas another clerk stored since the question are asked about again.
        platform::lockForWriter(conn, QStringLiteral("business spans"));
        if (!v.blnOverwriteQuotas &&
            !conn.query(QStringLiteral("SELECT 1 FROM hr_tm_VacRate WHERE cPsn_Num IN (SELECT cPsn_Num FROM %1) "
                                       "AND cYear = ? AND cVacType = ? LIMIT 1")
                            .arg(v.strTable.trimmed()),
                        {v.strHPYear.trimmed(), type})
                 .isEmpty()) {
            // Nothing has been written yet. The caller is to put the question and, on consent,
            // call again with blnOverwriteQuotas set.
            SaveOutcome ask;
            ask.askOverwrite = true;
            return ask;
        }
        // The stored quotas are looked up again under the lock, so rows added or removed since the
        // clerk agreed are taken as they are now. Deletion and insert share the transaction, so a
        // failed insert does not cost the old quotas.
        if (v.blnOverwriteQuotas) {
            const platform::Recordset old = conn.query(
                QStringLiteral(
                    "SELECT pk_hr_tm_VacRate FROM hr_tm_VacRate WHERE cPsn_Num IN (SELECT cPsn_Num FROM %1) "
                    "AND cYear = ? AND cVacType = ?")
                    .arg(v.strTable.trimmed()),
                {v.strHPYear.trimmed(), type});
            QStringList keys;
            for (const auto& row : old.rows())
                keys << row[0].toString();
            // The quotas the clerk was asked about may be gone by now; then there is nothing to
            // delete.
            if (!keys.isEmpty()) {
                const WriteResult removed = store.remove(BusinessKind::VacRate, keys);
                if (!removed.ok)
                    return outcomeOf(removed, persons, failed);
            }
        }
        std::vector<QuotaRecord> quotas;
        for (const Person& p : persons) {
            QuotaRecord q;
            q.psnNum = p.code;
            q.depCode = p.dep;
            q.year = v.strHPYear.trimmed();
            q.vacType = type;
            q.beginDate = v.strHPBeginDT.trimmed();
            q.endDate = v.strHPEndDT.trimmed();
            // For computed quotas "1.0" only holds the place until the update below puts in the
            // formula's total. Both happen before the commit, so the interim figure is not
            // committed on its own.
            q.total = v.bCompute ? QStringLiteral("1.0") : QString::number(v.dblHPTotal, 'g', 15);
            // A replacing quota starts with no used time; that of the deleted one is not carried
            // over.
            q.rested = QStringLiteral("0");
            q.remark = v.strHPRem;
            q.lastFlag = QString::number(v.intHPLast);
            quotas.push_back(q);
        }
        const WriteResult inserted = store.insert(quotas);
        if (!inserted.ok)
            return outcomeOf(inserted, persons, failed);
        if (v.bCompute) {
            // The name is pasted into the update below, so it is tested like the other table
            // names; the exception gives up the whole insert.
            if (!host::IsPlainIdentifier(formula))
                throw DbError(QStringLiteral("formula table is no plain name"));
            // Updating by the new keys keeps other quotas untouched. COALESCE turns a formula
            // total of NULL into 0, and EXISTS limits the update to quotas that have a row in the
            // formula table.
            for (const QString& key : inserted.keys)
                conn.exec(QStringLiteral(
                              "UPDATE hr_tm_VacRate SET nTotal = COALESCE((SELECT bb.nTotal FROM %1 bb "
                              "WHERE bb.cPsn_num = hr_tm_VacRate.cPsn_Num AND bb.cYear = hr_tm_VacRate.cYear "
                              "AND bb.cVacType = hr_tm_VacRate.cVacType LIMIT 1), 0) "
                              "WHERE pk_hr_tm_VacRate = ? AND EXISTS (SELECT 1 FROM %1 bb WHERE "
                              "bb.cPsn_num = hr_tm_VacRate.cPsn_Num AND bb.cYear = hr_tm_VacRate.cYear AND "
                              "bb.cVacType = hr_tm_VacRate.cVacType)")
                              .arg(formula),
                          {key.toLongLong()});
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("the transaction could not be committed"));
        // Built from the insert's result only after the commit, so success is not reported for
        // rows that could still be rolled back.
        return outcomeOf(inserted, persons, failed);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: business insert:" << e.message() << e.sql();
        return {false, platform::failureText(e, failed), {}, 0};
    }
}

// Expects the zeroPeople list of a SaveOutcome. An empty result means there is nothing to tell the
// clerk.
QString ZeroPeopleMessage(const QStringList& names) {
    if (names.isEmpty())
        return {};
    return QStringLiteral("下列人员的时间为0，没有保存：\r\n") + names.join(QStringLiteral("，"));
}

} // namespace korva::business
