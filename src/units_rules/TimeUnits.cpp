/*
 * Reads, checks and saves the time-unit rows of hr_tm_timeunit and rescales stored amounts when a
 * unit changes. CheckTimeUnit judges the entries as text, while ChangeOf and ConfirmationText tell
 * what a save would affect. SaveTimeUnit tests just the code and the unit, so the coefficient and
 * minimum need to have passed CheckTimeUnit first. It rereads the stored row, updates it and, on a
 * unit change, runs ConvertStoredAmounts in the same transaction, so row and amounts change
 * together or not at all.
 */
#include "TimeUnits.h"
#include "platform/data/StatementError.h"
#include "host/ClerkWrite.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/ItemDictService.h"
#include <QLocale>
#include <cmath>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::ItemDictService;
using korva::platform::TransactionGuard;

namespace korva::units_rules {

namespace {

const QString kSaveError = QStringLiteral("保存按钮的响应过程中发生错误，请重试！");

// Reads with the C locale, so the decimal point is "." whatever the desktop's settings. The finite
// test turns away "inf" and "nan", which would otherwise slip past or confuse the range checks.
std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Rounds to four decimals, halves away from zero: 7.99996 becomes 80000 / 10000 = 8. Comparison
// and conversion both use it, so they agree on what counts as the same coefficient.
double round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

struct Column {
    QString name;
    int scale;
};

// Every row of the table, those of sealed periods and approved month rows too: a conversion keeps
// what each amount means, so an amount left in the old unit would be a wrong number.
void convert(Connection& c, const QString& table, const std::vector<Column>& cols, const QString& op, double eff) {
    // Without columns the SET list would be empty and the statement invalid.
    if (cols.empty())
        return;
    // Table and column names cannot be bound, so they go into the SQL text; the coefficient is
    // bound once per column, and the two lists must grow together. nTotal and nRested give two
    // assignments and two parameters.
    QStringList sets;
    QVariantList params;
    for (const Column& col : cols) {
        // Times 1.0 keeps SQLite from dividing whole numbers as integers.
        sets << QStringLiteral("%1 = ROUND((%1 * 1.0) %2 CAST(? AS numeric), %3)").arg(col.name, op).arg(col.scale);
        params << eff;
    }
    c.exec(QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", "))), params);
}

// The summary columns of the categories in a table, as the item dictionary knows them.
std::vector<Column> summaryColumns(Connection& c, const QString& categoryTable, const QString& field,
                                   const QString& resultTable) {
    std::vector<Column> out;
    ItemDictService svc(c);
    const platform::Recordset rs = c.query(QStringLiteral("SELECT %1 FROM %2").arg(field, categoryTable));
    for (int i = 0; i < rs.RecordCount(); ++i) {
        const QString name = rs.at(i, 0).toString().trimmed();
        // The name ends up in the SQL text of convert, so text that is no valid item code is
        // dropped before the lookup.
        if (!ItemDictService::isValidItemCode(name))
            continue;
        // System items and types other than 4 are left out. Code and decimals come from the
        // dictionary, so each column is rounded to its own scale rather than to the fixed four
        // decimals.
        if (const auto item = svc.item(resultTable, name); item && !item->system && item->itemType == 4)
            out.push_back({item->itemCode, item->decimals});
    }
    return out;
}

} // namespace

QString unitKindName(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("请假时间");
    case 2:
        return QStringLiteral("休假时间");
    case 3:
        return QStringLiteral("出差时间");
    case 4:
        return QStringLiteral("加班时间");
    case 5:
        return QStringLiteral("旷工时间");
    default:
        return {};
    }
}

std::optional<TimeUnit> ReadTimeUnit(Connection& c, int code) {
    const platform::Recordset rs = c.query(
        QStringLiteral("SELECT iCode, iUnit, nCoefficient, bUseMinValue, nMinValue, iMethod FROM hr_tm_timeunit "
                       "WHERE iCode = ?"),
        {code});
    if (rs.isEmpty())
        return std::nullopt;
    TimeUnit u;
    u.code = rs.integer("iCode");
    u.unit = rs.integer("iUnit");
    u.coefficient = rs.number("nCoefficient");
    u.useMin = rs.integer("bUseMinValue") != 0;
    u.minValue = rs.number("nMinValue");
    u.method = rs.integer("iMethod");
    return u;
}

QString CheckTimeUnit(int code, int unit, const QString& coefficientText, bool useMin, const QString& minText,
                      UnitFocus* focus) {
    auto refuse = [focus](UnitFocus f, const QString& m) {
        if (focus)
            *focus = f;
        return m;
    };
    // Reset first, so a pass reports None instead of whatever the caller's variable held.
    if (focus)
        *focus = UnitFocus::None;
    if (coefficientText.trimmed().isEmpty())
        return refuse(UnitFocus::Coefficient, QStringLiteral("单位换算系数不能为空！"));
    const auto coef = number(coefficientText);
    if (!coef)
        return refuse(UnitFocus::Coefficient, QStringLiteral("单位换算系数不是有效的数字，请重新输入！"));
    // Both limits are allowed: 1 and 24 pass, 0.99 and 24.5 are refused.
    if (*coef < 1)
        return refuse(UnitFocus::Coefficient, QStringLiteral("单位换算系数不能小于1！"));
    if (*coef > 24)
        return refuse(UnitFocus::Coefficient, QStringLiteral("单位换算系数不能大于24！"));
    // An unused minimum is not looked at, so leftover text in its field cannot block a save.
    if (!useMin)
        return {};
    if (minText.trimmed().isEmpty())
        return refuse(UnitFocus::MinValue, QStringLiteral("没有输入最小值，请输入！"));
    const auto m = number(minText);
    const QString name = unitKindName(code);
    // A text that is no number falls outside every range and gets the range's message.
    if (code == 3) {
        // The unit plays no part for this kind: 0.5 and 1 pass, 0 and 1.5 are refused.
        if (!m || *m <= 0 || *m > 1)
            return refuse(UnitFocus::MinValue, name + QStringLiteral("的最小值必须大于0，小于等于1！"));
    } else if (code == 4) {
        // Comparing with the floor demands whole minutes: 30 passes, 30.5 does not. Like the
        // branch above, it must come before the test of the unit.
        if (!m || *m < 1 || *m > 60 || std::floor(*m) != *m)
            return refuse(UnitFocus::MinValue,
                          name + QStringLiteral("的最小值以分钟为单位，必须是大于等于1且小于等于60的整数！"));
    } else if (unit == 1) {
        if (!m || *m <= 0 || *m > 1)
            return refuse(UnitFocus::MinValue,
                          QStringLiteral("如果") + name + QStringLiteral("的考勤单位是“天”，则最小值必须大于0，小于等于1！"));
    } else {
        if (!m || *m <= 0 || *m > 24)
            return refuse(UnitFocus::MinValue,
                          QStringLiteral("如果") + name + QStringLiteral("考勤单位是“小时”，则最小值必须大于0，小于等于24！"));
    }
    return {};
}

UnitChange ChangeOf(const std::optional<TimeUnit>& stored, const TimeUnit& edited) {
    UnitChange ch;
    // Without a stored row there is nothing to compare. Codes 3 and 4 report no change because
    // SaveTimeUnit keeps their stored unit and coefficient.
    if (!stored || edited.code == 3 || edited.code == 4)
        return ch;
    ch.unit = stored->unit != edited.unit;
    // Compared at four decimals, so 8 against 8.00004 is no change.
    ch.coefficient = round4(stored->coefficient) != round4(edited.coefficient);
    return ch;
}

QString ConfirmationText(UnitChange change) {
    const QString unit = QStringLiteral(
        "改变时间单位，会对相关数据进行处理，造成的影响比较大。如果相关数据量很大，处理时间可能较长。如果日结果、月结果中有"
        "涉及本考勤单位的项目，需要重新计算日结果、月结果。所有已保存的数据都将转换，包括封存期间内的数据和已审核的月结果。");
    const QString ask = QStringLiteral("是否保存对该考勤单位的修改？");
    // The combined case is tested first; the single tests below would otherwise catch it with half
    // the message.
    if (change.unit && change.coefficient)
        return QStringLiteral("改变时间单位，会对相关数据进行处理，造成的影响比较大。如果相关数据量很大，处理时间可能较长。"
                              "所有已保存的数据都将转换，包括封存期间内的数据和已审核的月结果。改变换算系数，需要重新计算考勤日结果、月结果。") +
               ask;
    if (change.unit)
        return unit + ask;
    if (change.coefficient)
        return QStringLiteral("改变换算系数，需要重新计算考勤日结果、月结果。") + ask;
    return {};
}

void ConvertStoredAmounts(Connection& c, int code, int newUnit, double coefficient) {
    if (code != 1 && code != 2 && code != 5)
        return;
    // Zero would divide by nothing and a negative value would flip the sign of the amounts. The
    // throw leaves the caller's transaction uncommitted.
    if (coefficient <= 0)
        throw DbError(QStringLiteral("a conversion needs a coefficient above 0"));
    // The stored amounts are taken to be in the other unit, so this may run just once per change.
    // With coefficient 8, 12 hours become 1.5 days; a second run would make them 0.1875.
    const QString op = newUnit == 2 ? QStringLiteral("*") : QStringLiteral("/");
    const double eff = round4(coefficient);
    // Result columns are gathered first, so each result table is updated by one statement at the
    // end.
    std::vector<Column> month, day;
    if (code == 1) {
        convert(c, QStringLiteral("hr_tm_Leave"), {{"nLeaveHours", 4}}, op, eff);
        month = {{"nLeaveHours", 4}};
        day = {{"nLeavetime", 4}};
        for (const Column& s : summaryColumns(c, "hr_tm_LeaveType", "vSumField", "hr_tm_monthresult"))
            month.push_back(s);
        for (const Column& s : summaryColumns(c, "hr_tm_LeaveType", "vSumField", "hr_tm_dayresult"))
            day.push_back(s);
    } else if (code == 2) {
        convert(c, QStringLiteral("hr_tm_Vac"), {{"nVacDays", 4}}, op, eff);
        convert(c, QStringLiteral("hr_tm_VacRate"), {{"nTotal", 4}, {"nRested", 4}}, op, eff);
        month = {{"nVacDays", 4}};
        day = {{"nholidaytime", 4}};
        for (const Column& s : summaryColumns(c, "hr_tm_VacType", "vSumField", "hr_tm_monthresult"))
            month.push_back(s);
        for (const Column& s : summaryColumns(c, "hr_tm_VacType", "vSumField", "hr_tm_dayresult"))
            day.push_back(s);
    } else {
        convert(c, QStringLiteral("hr_tm_DutyPeriod"),
                {{"nAbsent0", 4}, {"nAbsent1", 4}, {"nAbsent2", 4}, {"nAbsent3", 4}}, op, eff);
        month = {{"nAbsentHour", 4}};
        day = {{"nAbsentHour", 4}};
        for (const Column& s : summaryColumns(c, "hr_tm_DutyType", "vSumField1", "hr_tm_monthresult"))
            month.push_back(s);
    }
    convert(c, QStringLiteral("hr_tm_MonthResult"), month, op, eff);
    convert(c, QStringLiteral("hr_tm_DayResult"), day, op, eff);
}

bool SaveTimeUnit(Connection& c, const TimeUnit& edited, QString* error) {
    auto fail = [error](const QString& m) {
        if (error)
            *error = m;
        return false;
    };
    // A default TimeUnit has unit 0 and is refused here. The unit must be 1 or 2 even for codes 3
    // and 4, whose value is replaced below.
    if (edited.code < 1 || edited.code > 5 || (edited.unit != 1 && edited.unit != 2))
        return fail(QStringLiteral("保存没有成功，请重试！"));
    try {
        TransactionGuard tx(c);
        if (!tx.active())
            return fail(QStringLiteral("保存没有成功，请重试！"));
        // Read inside the transaction, so the change is judged against the row about to be
        // overwritten and not against what a screen loaded earlier.
        const std::optional<TimeUnit> stored = ReadTimeUnit(c, edited.code);
        if (!stored)
            return fail(QStringLiteral("保存没有成功，请重试！"));
        TimeUnit row = edited;
        if (row.code == 3 || row.code == 4) {
            // Not editable: written back as stored, never as shown.
            row.unit = stored->unit;
            row.coefficient = stored->coefficient;
        }
        // A minimum that is switched off is stored as 0, whatever the caller passed.
        if (!row.useMin)
            row.minValue = 0;
        // The parameters must follow the order of the placeholders. iMethod is added for code 4
        // alone; for the other kinds the column stays untouched.
        QString sql = QStringLiteral("UPDATE hr_tm_timeunit SET iUnit = ?, nCoefficient = ?, bUseMinValue = ?, "
                                     "nMinValue = ?");
        QVariantList params{row.unit, row.coefficient, row.useMin ? 1 : 0, row.minValue};
        if (row.code == 4) {
            sql += QStringLiteral(", iMethod = ?");
            params << (row.method == 1 ? 1 : 0);
        }
        sql += QStringLiteral(" WHERE iCode = ?");
        params << row.code;
        // Anything but one updated row ends the save before amounts are converted.
        if (c.exec(sql, params) != 1)
            return fail(QStringLiteral("保存没有成功，请重试！"));
        // A new coefficient alone leaves the amounts as they are; when the unit changes too, they
        // are converted with the new coefficient.
        if (ChangeOf(stored, row).unit)
            ConvertStoredAmounts(c, row.code, row.unit, row.coefficient);
        // A failed commit is reported by its return value, so its text comes from the last
        // statement's error code instead of an exception.
        if (!tx.commit())
            return fail(host::clerkFailureText(platform::lastStatementErrorCode(), kSaveError));
        return true;
    } catch (const DbError& e) {
        return fail(host::clerkFailureText(e, kSaveError));
    }
}

} // namespace korva::units_rules
