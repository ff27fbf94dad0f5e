/*
 * Reads typed numbers by one strict pattern and builds the refusal texts for those a column cannot
 * hold. ItemValueToStore first checks the form with ReadAmountText, then lets the column limits
 * convert the text, and returns either the value or a refusal.
 */
#include "AmountText.h"
#include "platform/data/ColumnLimits.h"
#include <QRegularExpression>
#include <cmath>

namespace korva::host {

// The output is written on success alone, so a caller's value survives a refused text.
bool ReadAmountText(const QString& text, double* value) {
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A run of several hundred digits fits the pattern but is too large for a double.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString NotANumberText(const QString& what) {
    return what + QStringLiteral("必须是数字！");
}

QString BelowZeroText(const QString& what) {
    return what + QStringLiteral("不能小于0！");
}

QString WholeRangeText(const QString& what) {
    return what + QStringLiteral("超出了范围：只能在-2147483648到2147483647之间！");
}

QString AmountDigitsRefusal(const QString& what, const QString& table, const QString& column, const QString& text) {
    const std::optional<platform::NumericLimits> limits = platform::declaredNumeric(table, column);
    return limits ? AmountDigitsRefusal(what, *limits, text) : QString();
}

QString AmountDigitsRefusal(const QString& what, const platform::NumericLimits& limits, const QString& text) {
    if (platform::fitsNumeric(text, limits))
        return {};
    // The whole digits are precision minus scale: precision 12 and scale 4 allow 8 before the
    // point and 4 after it.
    return QStringLiteral("%1超出了范围：整数部分最多%2位，小数部分最多%3位！")
        .arg(what)
        .arg(limits.precision - limits.scale)
        .arg(limits.scale);
}

std::optional<QVariant> ItemValueToStore(const QString& what, int itemType,
                                         const std::optional<platform::ItemLimits>& limits, const QString& text,
                                         QString* refusal) {
    // A whole-number item without limits of its own gets the default ones for type 3, so it is
    // still checked. Other types without limits stay unlimited.
    const std::optional<platform::ItemLimits> l = limits || itemType != 3 ? limits : platform::itemLimits(3, 0, 0);
    const bool whole = l && l->whole;
    const QString notANumber = what + (whole ? QStringLiteral("只能是整数！") : QStringLiteral("只能是数值！"));
    double v = 0;
    if (!ReadAmountText(text, &v)) {
        if (refusal)
            *refusal = notANumber;
        return std::nullopt;
    }
    // With no limits there is nothing to round or refuse, so the parsed double is returned.
    if (!l)
        return QVariant(v);
    // The conversion starts from the text, not from the parsed double. An empty result means the
    // value does not fit.
    if (std::optional<QVariant> stored = l->stored(text))
        return stored;
    if (refusal)
        *refusal = whole ? WholeRangeText(what)
                         : QStringLiteral("%1超出了范围：整数部分最多%2位，小数部分最多%3位！")
                               .arg(what)
                               .arg(l->numeric.precision - l->numeric.scale)
                               .arg(l->numeric.scale);
    return std::nullopt;
}

} // namespace korva::host
