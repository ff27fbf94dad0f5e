#pragma once
#include <QString>

#include <QVariant>
#include <optional>

namespace korva::platform {
struct NumericLimits;
struct ItemLimits;
}

namespace korva::host {

// An amount box's text as the clerk typed it: a plain decimal ("8", "-3", "0.5", ".5", "+2"),
// blanks around it allowed. No exponent, letter, grouping or full-width digit: "1e1" is no 10.
// False otherwise. Every number a clerk types is read by this one rule.
bool ReadAmountText(const QString& text, double* value);

// The refusals of a typed number, naming the field: "加班时间必须是数字！", "加班时间不能小于0！".
QString NotANumberText(const QString& what);
QString BelowZeroText(const QString& what);
// A whole number past what its integer column holds, naming the field.
QString WholeRangeText(const QString& what);

// "" when the column keeps the typed amount exactly, else the refusal naming the field ("休假时间
// 超出了范围：整数部分最多8位，小数部分最多4位！"): the store would round it, and what a clerk
// types is kept as typed or refused, never changed. A column that is no numeric refuses nothing.
QString AmountDigitsRefusal(const QString& what, const QString& table, const QString& column, const QString& text);
// The same for a column of the given precision and scale (one added at run time, as the item
// dictionary gives it).
QString AmountDigitsRefusal(const QString& what, const platform::NumericLimits& limits, const QString& text);

// The value a save writes for a number item's text (grouping commas already dropped): a whole
// number (itemType 3) or a decimal rounded as the item's column rounds it, the same on both
// databases. Nothing for a text that is no number or a value the column cannot hold; refusal
// then names the field ("旷工次数只能是整数！", WholeRangeText, "请假时间超出了范围：整数部分最多6位，
// 小数部分最多4位！").
std::optional<QVariant> ItemValueToStore(const QString& what, int itemType,
                                         const std::optional<platform::ItemLimits>& limits, const QString& text,
                                         QString* refusal);

} // namespace korva::host
