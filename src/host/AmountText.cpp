#include "AmountText.h"
#include "platform/data/ColumnLimits.h"
#include <QRegularExpression>
#include <cmath>

namespace korva::host {

bool ReadAmountText(const QString& text, double* value) {
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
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

QString AmountDigitsRefusal(const QString& what, const QString& table, const QString& column, const QString& text) {
    const std::optional<platform::NumericLimits> limits = platform::declaredNumeric(table, column);
    return limits ? AmountDigitsRefusal(what, *limits, text) : QString();
}

QString AmountDigitsRefusal(const QString& what, const platform::NumericLimits& limits, const QString& text) {
    if (platform::fitsNumeric(text, limits))
        return {};
    return QStringLiteral("%1超出了范围：整数部分最多%2位，小数部分最多%3位！")
        .arg(what)
        .arg(limits.precision - limits.scale)
        .arg(limits.scale);
}

} // namespace korva::host
