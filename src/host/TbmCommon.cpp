/*
 * Helpers shared by the attendance screens: they turn values into display texts and back, check
 * and filter typed input, and look up names and codes in the database. Date texts go through one
 * parser, DateTimeFromText, and come out through FormatDateText, which also applies the date
 * limits. The lookups work on the objects of the current session in state() and give an empty text
 * when there is none. They differ on a database error: some stay quiet, some show a message, and
 * some do not catch it.
 */
#include "TbmCommon.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/controls/IComboList.h"
#include "platform/data/DateBinding.h"
#include <QDebug>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace korva::platform;

namespace korva::host {

namespace {

// Both limits are inclusive and are applied by FormatDateText alone: 3000/01/01 is formatted,
// 3000/01/02 gives "". The parser accepts dates outside them.
const QDate kMinDate(1900, 1, 1);
const QDate kMaxDate(3000, 1, 1);

bool parseNumber(const QString& text, double* out) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

QString firstText(const Recordset& rs, const QString& field) {
    return rs.isEmpty() ? QString() : rs.at(0, field).toString();
}

} // namespace

QString BoolToYesNo(bool flag) {
    return flag ? QStringLiteral("是") : QStringLiteral("否");
}

// The match is exact, without trimming. An unknown text gives -1, which C++ treats as true, so
// compare the result with 1 instead of using it as a bool.
int YesNoToBool(const QString& text) {
    if (text == QStringLiteral("是"))
        return 1;
    if (text == QStringLiteral("否"))
        return 0;
    return -1;
}

// Offsets other than -1 and 1 all read as the same day, so 2 becomes 0 when its text goes back
// through DayOffsetFromText.
QString DayOffsetToText(int offset) {
    if (offset == -1)
        return QStringLiteral("前一天");
    if (offset == 1)
        return QStringLiteral("后一天");
    return QStringLiteral("当天");
}

int DayOffsetFromText(const QString& text) {
    if (text == QStringLiteral("前一天"))
        return -1;
    if (text == QStringLiteral("后一天"))
        return 1;
    return 0;
}

QString NullToText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// Counts separators, not parts: "a|b|c" gives 2.
int CountBars(const QString& text) {
    return static_cast<int>(text.trimmed().count(QLatin1Char('|')));
}

qint32 MaxLong(qint32 a, qint32 b) {
    return a > b ? a : b;
}
qint32 MinLong(qint32 a, qint32 b) {
    return a < b ? a : b;
}

// Throws std::out_of_range for NaN, infinities and values too large, so a caller with unchecked
// input must be ready to catch it.
qint64 CeilNumber(double value) {
    // Beyond +-2^62 there is no whole number to add one to safely.
    if (!std::isfinite(value) || std::fabs(value) > 4.6e18)
        throw std::out_of_range("CeilNumber: value out of range");
    // Rounds to the nearest whole number and adds one if that fell below the value: 2.5 rounds to
    // 2 and becomes 3, 2.7 rounds to 3 and stays, -1.5 rounds to -2 and becomes -1.
    const double r = std::nearbyint(value); // default rounding mode: halves to even
    const qint64 c = static_cast<qint64>(r);
    return r < value ? c + 1 : c;
}

// Gives 0 for no number or one outside 32 bits, 1 for zero or above, 2 for below zero. Fractions
// are accepted and the sign is taken after rounding: "-0.6" gives 2, but "-0.4" rounds to zero and
// gives 1.
int CheckIntSign(const QString& text) {
    double v = 0;
    if (!parseNumber(text, &v))
        return 0;
    const double r = std::nearbyint(v);
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        return 0;
    return r < 0 ? 2 : 1;
}

// Same codes as CheckIntSign, but without rounding or the 32-bit limit, so "-0.4" gives 2 here.
int CheckNumSign(const QString& text) {
    double v = 0;
    if (!parseNumber(text, &v))
        return 0;
    return v < 0 ? 2 : 1;
}

QString GetTextInParens(const QString& text) {
    const qsizetype idx = text.indexOf(QLatin1Char('('));
    if (text.isEmpty() || idx < 0)
        return {};
    // Everything after "(" except the text's last character (the closing parenthesis).
    const qsizetype n = text.size() - idx - 2;
    // For "Day(01)" the size is 7 and the index 3, so n is 2 and the result "01". "A()" gives n =
    // 0 and an empty text. The search stops at the first parenthesis, so "A(b(c))" gives "b(c)".
    return n > 0 ? text.mid(idx + 1, n) : QString();
}

// The number at the front of each text is the type itself; an unknown type gives an empty text.
QString GetComputeTypeText(int type) {
    switch (type) {
    case 1:
        return QStringLiteral("1-不要求刷卡");
    case 2:
        return QStringLiteral("2-刷卡不参与计算");
    case 3:
        return QStringLiteral("3-规定上下班时间");
    case 4:
        return QStringLiteral("4-根据打卡时间计算");
    case 5:
        return QStringLiteral("5-根据打卡时间计算并与计划加班时间比较取最小值");
    case 6:
        return QStringLiteral("6-延时下班转加班");
    default:
        return {};
    }
}

// The order is always year, month, day, independent of the locale. "2024-3-5" means midnight of
// that day, "2024/3/5 8:30" adds the time with zero seconds, and a fraction of a second is
// dropped. A text that does not fit gives an invalid value.
QDateTime DateTimeFromText(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})[/.\-](\d{1,2})[/.\-](\d{1,2})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // The pattern checks only the number of digits; QDate turns away the impossible days, such as
    // 2023/2/29.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return {};
    QTime t(0, 0);
    // Hour and minute are matched together, so group 4 stands for both; the seconds need a test of
    // their own.
    if (m.hasCaptured(4)) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!t.isValid())
            return {};
    }
    return wallClock(d, t);
}

// A bad time spoils the date too: "2024/3/5 25:00" gives an invalid date.
QDate DateFromText(const QString& text) {
    return DateTimeFromText(text).date();
}

QString FormatDateText(const QDate& value, bool warn) {
    if (!value.isValid()) {
        if (warn)
            ShowInfo(QStringLiteral("日期不能为空!！"));
        return {};
    }
    // A date outside the limits gives "" without a message, even when warn is set.
    if (value < kMinDate || value > kMaxDate)
        return {};
    return value.toString(QStringLiteral("yyyy/MM/dd"));
}

QString FormatDateText(const QString& value, bool warn) {
    QString text = value.trimmed();
    if (text.isEmpty()) {
        if (warn)
            ShowInfo(QStringLiteral("日期不能为空!！"));
        return {};
    }
    text.replace(QLatin1Char('.'), QLatin1Char('/'));
    const QDate d = DateFromText(text);
    if (!d.isValid()) {
        if (warn)
            ShowInfo(QStringLiteral("输入的日期非法！"));
        return {};
    }
    // The time part is dropped here: "2024.3.5 8:30" becomes "2024/03/05". No warning is needed,
    // since the date is known to be valid by now.
    return FormatDateText(d, false);
}

QString GetMonthFirstDay(const QString& date) {
    const QDate d = DateFromText(date);
    return d.isValid() ? FormatDateText(QDate(d.year(), d.month(), 1)) : QString();
}

// "2024/2/15" gives "2024/02/29". The limits apply to the computed day, not the given one: for
// "3000/1/1" the last day lies past the upper limit and the result is "".
QString GetMonthLastDay(const QString& date) {
    const QDate d = DateFromText(date);
    return d.isValid() ? FormatDateText(QDate(d.year(), d.month(), d.daysInMonth())) : QString();
}

// Takes character codes and sets a refused one to 0. Backspace (8), the full stop (46), digits and
// lower-case letters pass; capitals pass unless lowerOnly is set, and are refused then, not
// converted.
void FilterCodeKey(int& key, bool lowerOnly) {
    const bool allowed = key == 8 || key == 46 || (key >= 48 && key <= 57) || (key >= 97 && key <= 122) ||
                         (!lowerOnly && key >= 65 && key <= 90);
    if (!allowed)
        key = 0;
}

// Works the other way round from FilterCodeKey: the listed codes are refused and the rest pass,
// Chinese characters included. Refused are the double and single quote, percent, ampersand,
// asterisk, semicolon, angle brackets, question mark, underscore and bar.
void FilterNameKey(int& key) {
    switch (key) {
    case 34:
    case 37:
    case 38:
    case 39:
    case 42:
    case 59:
    case 60:
    case 62:
    case 63:
    case 95:
    case 124:
        key = 0;
        break;
    default:
        break;
    }
}

// Applies the key rule to a whole text: "A-1b" becomes "A1b", or "1b" with lowerOnly.
QString FilterCodeText(const QString& text, bool lowerOnly) {
    QString out;
    for (const QChar ch : text) {
        int key = ch.unicode();
        if (key == 8)
            continue; // a backspace is an editing key, never a character of the text
        FilterCodeKey(key, lowerOnly);
        if (key != 0)
            out += ch;
    }
    return out;
}

QString FilterNameText(const QString& text) {
    QString out;
    for (const QChar ch : text) {
        int key = ch.unicode();
        FilterNameKey(key);
        if (key != 0)
            out += ch;
    }
    return out;
}

// 100 means that no question was asked, because editState was neither 1 nor 2; otherwise the
// result is the answer from ShowMsg.
int AskSaveChanges(int editState) {
    if (editState != 1 && editState != 2)
        return 100;
    const QString prompt = isClassic() ? QStringLiteral("是否保存对当前档案的编辑？")
                                       : QStringLiteral("是否保存对当前单据的编辑？");
    return ShowMsg(prompt, 35, AppTitle());
}

// The entries stand in the order of the offsets -1, 0, 1. Their wording must match
// DayOffsetFromText exactly, since that reads an unknown text as 0.
void FillDayOffsetList(IComboList& combo) {
    combo.clear();
    combo.addItem(QStringLiteral("前一天"));
    combo.addItem(QStringLiteral("当天"));
    combo.addItem(QStringLiteral("后一天"));
}

QString GetUnitName() {
    if (!state().login)
        return {};
    return state().login->AccountInfo(105).trimmed();
}

// ---- lookups ----

namespace {

// First row of a query through the session's query object; throws DbError, or when there is no session.
Recordset runQuery(const QString& sql, const QVariantList& params) {
    // Thrown as a DbError so that a missing session takes the same path as a failed query in
    // quietLookup.
    if (!state().query)
        throw DbError(QStringLiteral("no session"), sql);
    return state().query->RunRecordset(sql, params);
}

// A lookup whose failure gives "" quietly.
QString quietLookup(const QString& sql, const QVariantList& params, const QString& field, bool trim) {
    // No match, a null field and a failed query all come back empty; the caller cannot tell them
    // apart.
    try {
        const QString v = firstText(runQuery(sql, params), field);
        return trim ? v.trimmed() : v;
    } catch (const DbError&) {
        return {};
    }
}

// A lookup whose failure shows its message and gives "".
QString reportedLookup(const QString& sql, const QVariantList& params, const QString& field,
                       const QString& failureMessage) {
    // A missing session stays quiet; only a failing query shows the message.
    if (!sessionReady())
        return {};
    try {
        const Recordset rs = runQuery(sql, params);
        return rs.isEmpty() ? QString() : NullToText(rs.at(0, field));
    } catch (const DbError&) {
        ShowInfo(failureMessage);
        return {};
    }
}

} // namespace

// The query has no order, so when several persons share the name, the database decides whose
// number is returned.
QString GetPsnNumByName(const QString& name) {
    return quietLookup(QStringLiteral("select cpsn_num,cpsn_name from hr_hi_person where cpsn_name = ?"),
                       {name.trimmed()}, QStringLiteral("cpsn_num"), true);
}

QString GetDeptCodeByName(const QString& deptName) {
    return quietLookup(QStringLiteral("select cDepCode,cDepName from Department where cDepName = ?"),
                       {deptName.trimmed()}, QStringLiteral("cDepCode"), true);
}

// Unlike GetDeptCodeByName it returns the code untrimmed, so padding stored with it is kept.
QString GetDeptCode(const QString& deptName) {
    return quietLookup(QStringLiteral("Select cDepCode from Department Where cDepName = ?"),
                       {deptName.trimmed()}, QStringLiteral("cDepCode"), false);
}

QString GetTypeCodeByName(const QString& name, int kind) {
    QString sql;
    QString field = QStringLiteral("cCode");
    switch (kind) {
    case 0:
        sql = QStringLiteral("Select cCode from hr_tm_OverTimeType Where vName = ?");
        break;
    case 2:
        sql = QStringLiteral("Select cCode from hr_tm_LeaveType Where vName = ?");
        break;
    case 3:
        sql = QStringLiteral("Select cCode from hr_tm_ErrandType Where vName = ?");
        break;
    case 4:
        sql = QStringLiteral("Select cCode from hr_tm_VacType Where vName = ?");
        break;
    // Reads another table with its own code column, hence the changed field name, and gives a
    // result in the classic edition only.
    case 1:
        if (!isClassic())
            return {};
        sql = QStringLiteral("Select uOverTimeCode from hr_tm_OverTime Where vOverTimeName = ?");
        field = QStringLiteral("uOverTimeCode");
        break;
    default:
        return {};
    }
    if (!state().database)
        return {};
    try {
        return firstText(state().database->OpenRecordset(sql, {name.trimmed()}), field);
    } catch (const DbError&) {
        return {};
    }
}

// An empty code is answered before the query, so a blank field neither reaches the database nor
// brings up a message.
QString GetDutyName(const QString& dutyCode) {
    if (dutyCode.isEmpty())
        return {};
    return reportedLookup(
        QStringLiteral("Select cDutyCode,vDutyname from hr_tm_dutyBasic Where cDutycode = ?"),
        {dutyCode.trimmed()}, QStringLiteral("vDutyName"), QStringLiteral("在查找排班名称过程中发生错误！"));
}

QString GetDutyCode(const QString& dutyName) {
    if (dutyName.isEmpty())
        return {};
    return reportedLookup(
        QStringLiteral("Select cDutyCode,vDutyname from hr_tm_dutyBasic Where vDutyName = ?"),
        {dutyName.trimmed()}, QStringLiteral("cDutyCode"), QStringLiteral("在查找排班代码过程中发生错误！"));
}

QString GetTimeUselessName(const QString& code) {
    if (code.isEmpty())
        return {};
    return reportedLookup(QStringLiteral("select cCode,cName from hr_tm_timeuseless Where cCode = ?"),
                          {code.trimmed()}, QStringLiteral("cName"),
                          QStringLiteral("在查找扣除时间名称过程中发生错误！"));
}

QString GetTimeUselessCode(const QString& name) {
    if (name.isEmpty())
        return {};
    return reportedLookup(QStringLiteral("select cCode,cName from hr_tm_timeuseless Where cName = ?"),
                          {name.trimmed()}, QStringLiteral("cCode"),
                          QStringLiteral("在查找扣除时间代码过程中发生错误！"));
}

// There is no catch here, so a DbError from OpenRecordset reaches the caller.
QString GetTimeUnitName(int unitCode) {
    if (!state().database)
        return {};
    const Recordset rs = state().database->OpenRecordset(
        QStringLiteral("select * from hr_tm_timeunit where iCode = ?"), {unitCode});
    if (rs.isEmpty())
        return {};
    const QVariant unit = rs.at(0, QStringLiteral("iUnit"));
    // A null unit counts as hours, like each value other than 1.
    return (!unit.isNull() && unit.toInt() == 1) ? QStringLiteral("天") : QStringLiteral("小时");
}

QString GetDictDisplayItem(const QString& tableCode) {
    if (!state().query)
        return {};
    // Table codes are kept in lower case; callers may pass any case.
    return NullToText(state().query->Run(
        3, 0, 10,
        QStringLiteral("select vdisplayitem from hr_sys_setdict where lower(ctablecode) = lower(?)"),
        {tableCode}));
}

QString GetDictMainKey(const QString& tableCode) {
    if (!state().query)
        return {};
    return NullToText(state().query->Run(
        3, 0, 10, QStringLiteral("select vmainKey from hr_sys_setdict where lower(ctablecode) = lower(?)"),
        {tableCode}));
}

// Accepts one name or two joined by a dot: "Department" and "dbo.Department" pass; "a.b.c", "1a",
// "a b" and an empty name fail.
bool IsPlainIdentifier(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?$)"));
    return re.match(name).hasMatch();
}

QString LookupFieldValue(const QString& value, const QString& table, const QString& keyField,
                         const QString& resultField) {
    // Trimming serves this test only; the value is bound as given, so leading spaces take part in
    // the comparison.
    if (value.trimmed().isEmpty())
        return {};
    // Names of tables and columns cannot be bound to a placeholder and are spliced into the SQL,
    // so each must pass this check first. The value itself is bound.
    if (!IsPlainIdentifier(table) || !IsPlainIdentifier(keyField) || !IsPlainIdentifier(resultField)) {
        qWarning().noquote() << "korva: LookupFieldValue refused names" << table << keyField << resultField;
        return {};
    }
    if (!state().dataHelper)
        return {};
    long errNo = 0;
    const Recordset rs = state().dataHelper->OpenRecordset(
        QStringLiteral("select %1 from %2 where  %3 = ?").arg(resultField, table, keyField), {value}, &errNo);
    // An error number gives "" just like no match. Past this test there is at least one row, so
    // RecordCount() - 1 below is a valid index.
    if (errNo != 0 || rs.isEmpty())
        return {};
    // Every row is read and the last one wins.
    return rs.at(rs.RecordCount() - 1, 0).toString().trimmed();
}

// The same lookup with the last two arguments swapped. They are both QString, so the compiler does
// not notice a mix-up between the two functions.
QString LookupFieldValueByKey(const QString& value, const QString& table, const QString& resultField,
                              const QString& keyField) {
    return LookupFieldValue(value, table, keyField, resultField);
}

} // namespace korva::host
