/*
 * Decides whether a replacement value may be written for an item, and brings it into the form the
 * writers read back. CheckReplaceValue branches on the item's type: integers and decimals are
 * judged on their trimmed text, dates and times are taken from the pickers, and references are
 * looked up through the caller's browser, which keeps the settings of the last lookup. The writers
 * call NumericValueRefusal and StoredDecimalText again inside their transactions, so check and
 * write share one rounding rule. Database errors raised in the helpers become a refusal in
 * CheckReplaceValue; outside it they reach the caller.
 */
#include "batch_modify/ReplaceValue.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/ValueLimits.h"
#include "platform/controls/clsRefBrowser.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/DateBinding.h"
#include "platform/data/StatementError.h"
#include <QDebug>
#include <QRegularExpression>
#include <initializer_list>

using namespace korva::platform;

namespace korva::batch_modify {

namespace {

// Shows the message before returning, so a caller only passes the result on. Focus is asked for
// only where the caller says so.
ValueCheck refuseValue(const QString& message, bool focus = false) {
    host::ShowInfo(message);
    return {false, focus};
}

bool readNumber(const QString& text, double& value) {
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    // Still false for a text of the right shape whose value is too large for a double.
    return ok;
}

QString fixed(double v, int places) { return QString::number(v, 'f', places); }

// The unit minimum of an item of the day or month rows, overtime in hours; nothing when the
// unit has none or cannot be read.
bool unitMinimum(int unitCode, double& minimum) {
    // The minimum is written only on success, so callers must test the result before comparing
    // with it.
    double minValue = 0;
    bool use = false;
    int method = 0;
    if (!host::GetTimeUnitRounding(unitCode, minValue, use, method) || !use)
        return false;
    // Unit 4 is kept in minutes while the items hold hours: a stored 30 becomes 0.5.
    minimum = unitCode == 4 ? minValue / 60.0 : minValue;
    return true;
}

// An empty text does not pass for a nullable item either: notNull only chooses between the two
// messages, since the digit pattern needs at least one digit.
ValueCheck checkInteger(ReplaceTarget t, const ReplaceItem& item, const QString& text) {
    if (item.notNull && text.isEmpty())
        return refuseValue(QStringLiteral("当前字段的内容不能为空！"));
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // ok turns false when the digits exceed 64 bits, and such a value is refused with the same
    // message as a non-number.
    const qlonglong v = text.toLongLong(&ok);
    if (text.contains(u'.') || !whole.match(text).hasMatch() || !ok)
        return refuseValue(QStringLiteral("你输入的不是整型数值！"));
    // Counts characters, not digits: with a length of 2, "-12" has three and is refused, and
    // leading zeros count too.
    if (text.size() > item.length)
        return refuseValue(QStringLiteral("你输入的整型数值超过了最大长度 %1位！").arg(item.length));
    // Only day and month rows let a system item go below zero; the other targets refuse a negative
    // integer whatever the item.
    if (t == ReplaceTarget::DayResult || t == ReplaceTarget::MonthResult) {
        if (!item.system && v < 0)
            return refuseValue(QStringLiteral("你输入的整型数值不能小于零！"));
        const bool inLimit = t == ReplaceTarget::DayResult ? host::CheckDayValueLimit(item.code, double(v))
                                                           : host::CheckMonthValueLimit(item.code, double(v));
        // This branch adds no message of its own, it only hands back the refusal and asks for the
        // focus.
        if (!inLimit)
            return {false, true};
    } else if (v < 0) {
        return refuseValue(QStringLiteral("你输入的整型数值不能小于零！"));
    }
    return {true, false};
}

// Goes from the general to the particular: empty, number shape, what the column can hold, then the
// rules of the target. The first rule broken decides the message.
ValueCheck checkDecimal(ReplaceTarget t, const ReplaceItem& item, const QString& text) {
    if (item.notNull && text.isEmpty())
        return refuseValue(QStringLiteral("当前字段的内容不能为空！"));
    double v = 0;
    if (!readNumber(text, v))
        return refuseValue(QStringLiteral("你输入的不是数值型的内容！"));
    // Works on the text rather than on v, so the rounding sees the digits as typed and not a
    // binary approximation.
    if (const QString refusal = NumericValueRefusal(host::sessionConnection(), t, item, text); !refusal.isEmpty())
        return refuseValue(refusal, true);
    const QString code = item.code.trimmed();
    auto is = [&](const char* c) { return code.compare(QLatin1String(c), Qt::CaseInsensitive) == 0; };
    double minimum = 0;
    switch (t) {
    case ReplaceTarget::DayResult:
        if (!item.system && v < 0)
            return refuseValue(QStringLiteral("你输入的数值不能小于零！"));
        if (!host::CheckDayValueLimit(item.code, v))
            return {false, true};
        if (host::IsSumFieldOfKind(QStringLiteral("OutDuty"), item.code) && unitMinimum(5, minimum) && v < minimum)
            return refuseValue(QStringLiteral("旷工不能小于最小值 %1！").arg(fixed(minimum, 4)), true);
        break;
    case ReplaceTarget::MonthResult: {
        if (!item.system && v < 0)
            return refuseValue(QStringLiteral("你输入的数值不能小于零！"));
        if (!host::CheckMonthValueLimit(item.code, v))
            return {false, true};
        // The minimums below apply only where CheckNumSign gives 1; other values that got this far
        // pass.
        if (host::CheckNumSign(text) != 1)
            break;
        struct Kind {
            const char* kind;
            int unit;
            int places;
            const char* message;
        };
        // Order matters: the first kind that counts the item decides, and later kinds are not
        // asked. The unit is the code given to unitMinimum, and places sets the decimals shown in
        // the message.
        static const Kind kinds[] = {{"Holiday", 2, 4, "休假不能小于最小值 %1！"},
                                     {"Leave", 1, 4, "请假不能小于最小值 %1！"},
                                     {"Errand", 3, 4, "出差不能小于最小值 %1！"},
                                     {"OV", 4, 2, "加班时间不能小于最小值 %1！"},
                                     {"OutDuty", 5, 4, "旷工不能小于最小值 %1！"}};
        for (const Kind& k : kinds) {
            if (!host::IsSumFieldOfKind(QLatin1String(k.kind), item.code))
                continue;
            if (unitMinimum(k.unit, minimum) && v < minimum)
                return refuseValue(QString::fromUtf8(k.message).arg(fixed(minimum, k.places)), true);
            break;
        }
        break;
    }
    case ReplaceTarget::OverTimeResult:
        if (is("nsubovtime") && v > 24)
            return refuseValue(QStringLiteral("不能大于最大值24小时！"));
        // Stands before the minimum because a unit may have none; zero hours must be refused even
        // then.
        if (is("nOvertimeHours") && v <= 0)
            return refuseValue(QStringLiteral("加班时间必须大于0！"), true);
        if (is("nOvertimeHours") && unitMinimum(4, minimum) && v < minimum)
            return refuseValue(QStringLiteral("加班时间不能小于最小值 %1！").arg(fixed(minimum, 2)), true);
        if (is("nsubovtime") && v < 0)
            return refuseValue(QStringLiteral("扣除时间不能小于0！"), true);
        break;
    // The business kinds: zero passes here, and the rules of the single record follow in the
    // writer.
    default:
        if (v < 0)
            return refuseValue(QStringLiteral("你输入的数值不能小于零！"));
        break;
    }
    return {true, false};
}

// Changes value in place. Only referType 1 is looked up; other references are free text, cut to
// the item's length (0 means no cut) and used as their own tag.
ValueCheck checkReference(const ReplaceItem& item, ReplaceValue& value, clsRefBrowser& browser) {
    if (item.referType != 1) {
        value.text = value.text.left(item.length > 0 ? item.length : value.text.size());
        value.tag = value.text;
        return {true, false};
    }
    if (value.text.trimmed().isEmpty()) {
        if (item.notNull)
            return refuseValue(QStringLiteral("当前字段的内容不能为空！"));
        // Both are cleared, or the code of an earlier choice would stay behind an empty text.
        value.text.clear();
        value.tag.clear();
        return {true, false};
    }
    Connection& conn = host::sessionConnection();
    // The browser is shared between checks, so each setting is made anew before Lookup; one left
    // from another item would search the wrong table.
    browser.RefKind = ReferenceKind(item.referenceObj, item.referTable);
    browser.Option1 = 0;
    browser.RefTable = item.referTable;
    browser.MultiSelect = false;
    browser.CheckInOnly = browser.RefKind == clsRefBrowser::Person;
    if (!browser.Lookup(conn, value.text))
        return refuseValue(QStringLiteral("替换内容“%1”在参照中不存在，请重新输入！").arg(value.text.trimmed()), true);
    // A job picked from the browser keeps its code when the text still names it.
    const bool keepJob = item.referTable.compare(QLatin1String("hr_om_job"), Qt::CaseInsensitive) == 0 &&
                         !value.tag.trimmed().isEmpty() &&
                         GetRefName(QStringLiteral("hr_om_job"), value.tag.trimmed())
                                 .compare(browser.Name().trimmed(), Qt::CaseInsensitive) == 0;
    value.text = browser.Name();
    // Names need not be unique. If J1 and J2 are both called "Clerk" and the clerk picked J2, a
    // lookup by name may find J1; the tag then stays J2.
    if (!keepJob)
        value.tag = browser.Code();
    return {true, false};
}

} // namespace

// The first group with a matching phrase wins, whatever the case of the letters. "value too long
// for type" gives the length sentence; a text with none of the phrases gets the general one at the
// end.
QString DatabaseFailureReason(const char* step, const QString& driverText) {
    qWarning().noquote() << "korva: batch modify," << step << "failed:" << driverText;
    const auto says = [&](std::initializer_list<const char*> phrases) {
        for (const char* p : phrases)
            if (driverText.contains(QLatin1String(p), Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (says({"overflow", "out of range"}))
        return QStringLiteral("数值超出了字段的范围。");
    if (says({"too long"}))
        return QStringLiteral("内容超出了字段的长度。");
    if (says({"cannot be stored", "invalid byte sequence"}))
        return QStringLiteral("内容含有无法保存的字符。");
    if (says({"database is locked", "busy", "deadlock", "could not obtain lock", "lock timeout",
              "could not serialize"}))
        return platform::busyText();
    if (says({"server closed the connection", "connection to server", "no connection", "connection lost"}))
        return QStringLiteral("与数据库的连接已中断，请重新登录后重试。");
    return QStringLiteral("数据库没有完成这一步操作，详细原因已记入日志。");
}

// The code table test comes first and needs only a part of either name: object "department" with
// table "hr_ct010" gives CodeTable, not Department. The other objects must match whole.
int ReferenceKind(const QString& referenceObj, const QString& referTable) {
    const QString obj = referenceObj.trimmed().toLower();
    if (referTable.toUpper().contains(QLatin1String("HR_CT")) || obj.contains(QLatin1String("hr_ct")))
        return clsRefBrowser::CodeTable;
    if (obj == QLatin1String("department"))
        return clsRefBrowser::Department;
    if (obj == QLatin1String("hr_om_duty"))
        return clsRefBrowser::Duty;
    if (obj == QLatin1String("hr_om_job"))
        return clsRefBrowser::Job;
    if (obj == QLatin1String("hr_hi_person"))
        return clsRefBrowser::Person;
    return clsRefBrowser::OtherTable;
}

namespace {

// The numeric column an item of a target writes, as the database declares it; nothing for none.
std::optional<NumericLimits> itemNumeric(Connection& conn, ReplaceTarget target, const ReplaceItem& item) {
    // Maps each target to the table it writes. The item's code is taken as the column name, which
    // is why the business writer first puts the real column into a copy of the item.
    static const struct {
        ReplaceTarget target;
        const char* table;
    } tables[] = {{ReplaceTarget::BusOvertime, "hr_tm_OverTimeResult"}, {ReplaceTarget::BusLeave, "hr_tm_Leave"},
                  {ReplaceTarget::BusErrand, "hr_tm_Errand"},          {ReplaceTarget::BusVac, "hr_tm_Vac"},
                  {ReplaceTarget::BusRest, "hr_tm_OverTimeToRest"},    {ReplaceTarget::BusQuota, "hr_tm_VacRate"},
                  {ReplaceTarget::DayResult, "hr_tm_DayResult"},       {ReplaceTarget::OverTimeResult, "hr_tm_OverTimeResult"},
                  {ReplaceTarget::MonthResult, "hr_tm_MonthResult"}};
    if (!host::IsPlainIdentifier(item.code.trimmed()))
        return std::nullopt;
    for (const auto& t : tables)
        if (t.target == target)
            return numericLimits(conn, QLatin1String(t.table), item.code.trimmed());
    return std::nullopt;
}

} // namespace

// An empty text has no digits to lose and is accepted here; whether it may be empty is the
// caller's question.
QString NumericValueRefusal(Connection& conn, ReplaceTarget target, const ReplaceItem& item, const QString& text) {
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<NumericLimits> limits = itemNumeric(conn, target, item);
    // More places than the scale are rounded as every save rounds them; what the rounded value
    // cannot keep is refused.
    if (!limits || fitsNumeric(roundedDecimalText(text, limits->scale).value_or(text), *limits))
        return {};
    // With precision 5 and scale 2 the message names 3 whole and 2 decimal places. 999.994 rounds
    // to 999.99 and fits; 999.995 rounds to 1000.00 and is refused.
    return QStringLiteral("你输入的数值超出了%1的范围：整数部分最多%2位，小数部分最多%3位！")
        .arg(item.caption.trimmed())
        .arg(limits->precision - limits->scale)
        .arg(limits->scale);
}

QString StoredDecimalText(Connection& conn, ReplaceTarget target, const ReplaceItem& item, const QString& text) {
    const std::optional<NumericLimits> limits = text.trimmed().isEmpty() ? std::nullopt : itemNumeric(conn, target, item);
    // Falls back to the typed text when it cannot be rounded, the same fallback the refusal test
    // uses, so the value tested is the value written.
    return limits ? roundedDecimalText(text, limits->scale).value_or(text) : text;
}

ValueCheck CheckReplaceValue(ReplaceTarget target, const ReplaceItem& item, ReplaceValue& value,
                             clsRefBrowser& browser) {
    try {
        const QString text = value.text.trimmed();
        // Tested on the untrimmed text and before the type is looked at, so no lookup or column
        // query runs with it.
        if (!isStorableText(value.text))
            return refuseValue(QStringLiteral("%1含有无法保存的字符！").arg(item.caption.trimmed()), true);
        ValueCheck r{true, false};
        switch (item.type) {
        case TypeInteger: r = checkInteger(target, item, text); break;
        case TypeDecimal: r = checkDecimal(target, item, text); break;
        // The picker is the source for dates and times; whatever the box held is overwritten, and
        // columnValue later parses this text.
        case TypeDate:
            value.text = host::FormatDateText(value.date);
            value.tag = value.text;
            break;
        case TypeDateTime:
            value.text = host::FormatDateText(value.date);
            // Without a date the time is dropped too, so the text is never a time alone.
            if (!value.text.isEmpty())
                value.text += u' ' + value.time.toString(QStringLiteral("HH:mm:ss"));
            value.tag = value.text;
            break;
        case TypeTime:
            value.text = value.time.isValid() ? value.time.toString(QStringLiteral("HH:mm:ss")) : QString();
            value.tag = value.text;
            break;
        case TypeReference: r = checkReference(item, value, browser); break;
        // Texts, yes/no and type entries pass unchanged; for business items the writer itself
        // refuses an empty type code and a text longer than its column.
        default: break;
        }
        if (!r.ok)
            return r;
        // Applies to any target whose item has exactly this code, after the type's own check;
        // 99.99 itself passes.
        if (item.code == QLatin1String("nOvertimeHours") && value.text.trimmed().toDouble() > 99.99)
            return refuseValue(QStringLiteral("加班时间不能大于99.99！"));
        return {true, false};
    } catch (const DbError& e) {
        // The error may come halfway through a lookup, so text and tag are emptied together
        // instead of leaving an unconfirmed pair.
        value.text.clear();
        value.tag.clear();
        return refuseValue(QStringLiteral("批量替换失败！") + DatabaseFailureReason("value check", e.message()));
    }
}

QString GetRefName(const QString& refTable, const QString& value) {
    if (refTable.trimmed().compare(QLatin1String("hr_om_job"), Qt::CaseInsensitive) != 0)
        return {};
    Connection& c = host::sessionConnection();
    const QDate login = host::state().login ? host::state().login->LoginDate() : QDate::currentDate();
    // The parameters are bound in this order: date, then value. When several valid jobs match, the
    // lowest job code wins.
    const QString valid = QStringLiteral("SELECT vJobName FROM hr_om_job WHERE (dabortdate IS NULL OR dabortdate > ?) "
                                         "AND %1 = ? ORDER BY cJobCode LIMIT 1");
    const QString byCode =
        c.scalar(valid.arg(QStringLiteral("cJobCode")), {bindDate(login), value.trimmed()}).toString().trimmed();
    if (!byCode.isEmpty())
        return byCode;
    // Reached only when no valid job has the value as its code, so a value that is one job's code
    // and another's name gives the first job.
    return c.scalar(valid.arg(QStringLiteral("vJobName")), {bindDate(login), value}).toString().trimmed();
}

} // namespace korva::batch_modify
