/*
 * Works out what a text or number column can hold and rounds numbers to match. Text lengths and
 * declared precisions come from the CREATE TABLE statements of the schema files, parsed on first
 * use and then kept, while numericLimits asks the connected database on each call. itemLimits
 * turns a schema declaration or a dictionary entry into one ItemLimits, whose methods apply the
 * same bounds to a double, a decimal text and an SQL expression. Rounding goes half away from
 * zero, on the digits for texts and on integer ten-thousandths for computed amounts.
 */
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/SchemaApplier.h"
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace korva::platform {

namespace {

// By "table.column" in lower case.
struct Limits {
    QHash<QString, int> lengths;
    QHash<QString, NumericLimits> numerics;
};

// Reads the files line by line, so a column is found only when its name and type open a line of
// their own inside a CREATE TABLE block. A file that cannot be opened is skipped, and its columns
// then look undeclared.
Limits readLimits() {
    Limits limits;
    static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?([\\w.]+)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^\\s*(\\w+)\\s+(?:n?varchar|n?char|character varying)\\s*\\(\\s*(\\d+)\\s*\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numeric(
        QStringLiteral("^\\s*(\\w+)\\s+(?:numeric|decimal)\\s*\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"),
        QRegularExpression::CaseInsensitiveOption);
    // Both parts fill the same hashes and insert replaces: where the two declare the same table
    // and column, the one from "system" stands.
    for (const QString& part : {QStringLiteral("account"), QStringLiteral("system")}) {
        for (const QString& path : SchemaApplier::schemaFiles(part)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QString table;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                if (const auto m = create.match(line); m.hasMatch()) {
                    table = m.captured(1).toLower();
                    // The prefix (9 characters) is dropped here and in limitKey alike; if only one
                    // of them did so, lookups of these tables would miss.
                    if (table.startsWith(QLatin1String("qvsystem.")))
                        table = table.mid(9);
                    continue;
                }
                if (table.isEmpty())
                    continue;
                // The closing parenthesis ends the table. Without this, matching lines of later
                // statements would be booked under it.
                if (line.trimmed().startsWith(QLatin1Char(')'))) {
                    table.clear();
                    continue;
                }
                // numeric(10) has no third capture, which toInt turns into 0, giving {10, 0}. A
                // varchar or numeric without parentheses matches neither pattern and leaves no
                // entry.
                if (const auto m = column.match(line); m.hasMatch())
                    limits.lengths.insert(table + QLatin1Char('.') + m.captured(1).toLower(), m.captured(2).toInt());
                else if (const auto n = numeric.match(line); n.hasMatch())
                    limits.numerics.insert(table + QLatin1Char('.') + n.captured(1).toLower(),
                                           NumericLimits{n.captured(2).toInt(), n.captured(3).toInt()});
            }
        }
    }
    return limits;
}

const Limits& limits() {
    // Initialised once, even with several threads calling; schema files changed later are not seen
    // until the program restarts.
    static const Limits l = readLimits();
    return l;
}

// Builds the key in the form readLimits stores. Blanks are not trimmed, so callers with padded
// names must trim first.
QString limitKey(const QString& table, const QString& column) {
    QString t = table.toLower();
    if (t.startsWith(QLatin1String("qvsystem.")))
        t = t.mid(9);
    return t + QLatin1Char('.') + column.toLower();
}

} // namespace

int columnLength(const QString& table, const QString& column) {
    return limits().lengths.value(limitKey(table, column), 0);
}

std::optional<NumericLimits> declaredNumeric(const QString& table, const QString& column) {
    const auto it = limits().numerics.constFind(limitKey(table, column));
    if (it == limits().numerics.constEnd())
        return std::nullopt;
    return *it;
}

bool fitsNumeric(double value, const NumericLimits& limits) {
    if (!std::isfinite(value))
        return false;
    // The database rounds to the scale first, then refuses what has too many digits before the point.
    const double scale = std::pow(10.0, limits.scale);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    return rounded < std::pow(10.0, limits.precision - limits.scale);
}

double largestNumeric(const NumericLimits& limits) {
    return std::pow(10.0, limits.precision - limits.scale) - std::pow(10.0, -limits.scale);
}

std::optional<NumericLimits> numericLimits(Connection& conn, const QString& table, const QString& column) {
    static const QRegularExpression declared(
        QStringLiteral("^\\s*(?:numeric|decimal)\\s*\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // The type comes from the database, so the names are only lowered; a schema prefix is passed
    // on as it stands, unlike in limitKey.
    const QVariant type = conn.scalar(conn.dialect().columnTypeSql(), {table.toLower(), column.toLower()});
    const QRegularExpressionMatch m = declared.match(type.toString());
    if (!m.hasMatch())
        return std::nullopt;
    return NumericLimits{m.captured(1).toInt(), m.captured(2).isEmpty() ? 0 : m.captured(2).toInt()};
}

// Unlike the overload for doubles this one does not round: with scale 2 the text "1.005" is
// refused. Leading zeros and trailing zeros of the fraction stay outside the captures, so "007.50"
// counts as one digit before the point and one after.
bool fitsNumeric(const QString& text, const NumericLimits& limits) {
    static const QRegularExpression number(QStringLiteral("^[+-]?0*([0-9]*)(?:\\.([0-9]*?)0*)?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    return m.captured(1).size() <= limits.precision - limits.scale && m.captured(2).size() <= limits.scale;
}

std::optional<QString> roundedDecimalText(const QString& text, int places) {
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = plain.match(text.trimmed());
    // The pattern also matches an empty text, a lone sign and a lone point; at least one digit is
    // required.
    if (!m.hasMatch() || m.captured(2).size() + m.captured(3).size() == 0)
        return std::nullopt;
    places = std::max(0, places);
    QString fraction = m.captured(3);
    // Must be read before the fraction is cut. The first dropped digit alone decides, since digits
    // after it cannot change a half-away-from-zero result.
    const bool up = fraction.size() > places && fraction.at(places) >= QLatin1Char('5');
    fraction = fraction.left(places).leftJustified(places, QLatin1Char('0'));
    // The digits as one whole number of hundredths (or whatever the places make), rounded up in
    // magnitude where the first digit cut is 5 or more: half away from zero.
    QString digits = m.captured(2) + fraction;
    if (up) {
        // Carries through trailing nines: "9.995" to 2 places has digits "999", which become "000"
        // and then "1000", so the result is "10.00".
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits.at(i) == QLatin1Char('9'); --i)
            digits[i] = QLatin1Char('0');
        if (i >= 0)
            digits[i] = QChar(digits.at(i).unicode() + 1);
        else
            digits.prepend(QLatin1Char('1'));
    }
    // digits holds at least places characters thanks to the padding. ".5" leaves no whole part and
    // gets "0"; "007" shrinks to "7".
    QString whole = digits.left(digits.size() - places);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString out = whole;
    if (places > 0)
        out += QLatin1Char('.') + digits.right(places);
    // A loop, not a pattern: a pattern made on each call cost a month page's save most of its time.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    // A negative text that rounds to zero loses its sign: "-0.004" to 2 places gives "0.00".
    if (m.captured(1) == QLatin1String("-") && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

qint64 roundedTenThousandths(qint64 tenThousandths, int places) {
    if (places >= 4)
        return tenThousandths;
    qint64 f = 1;
    for (int i = std::max(0, places); i < 4; ++i)
        f *= 10;
    // Works on the magnitude, because integer division truncates toward zero and adding half to a
    // negative number would round it wrongly. 12345 to 1 place: f is 1000, 12845 / 1000 is 12,
    // result 12000.
    const qint64 m = (std::llabs(tenThousandths) + f / 2) / f * f;
    return tenThousandths < 0 ? -m : m;
}

double storedAmount(double value, int places) {
    if (!std::isfinite(value))
        return value;
    // 1.005 * 100 is slightly below 100.5 in binary and would round to 1.00; going through 10050
    // ten-thousandths first gives 1.01. The value times 10000 must fit a qint64.
    return double(roundedTenThousandths(std::llround(value * 10000.0), places)) / 10000.0;
}

namespace {
constexpr double kWholeMin = -2147483648.0, kWholeMax = 2147483647.0;
}

// A whole number ignores length and decimals. For a decimal the scale is clamped into 0..length,
// so the digits before the point never become negative: length 5 with 7 decimals is treated as {5,
// 5}.
std::optional<ItemLimits> itemLimits(int itemType, int length, int decimals) {
    ItemLimits l;
    if (itemType == 3) {
        l.whole = true;
        l.numeric = {10, 0};
        l.min = kWholeMin;
        l.max = kWholeMax;
        return l;
    }
    if (itemType != 4 || length <= 0)
        return std::nullopt;
    l.numeric = {length, std::clamp(decimals, 0, length)};
    l.max = largestNumeric(l.numeric);
    l.min = -l.max;
    return l;
}

std::optional<ItemLimits> itemLimits(const QString& table, const QString& column, int itemType, int length,
                                     int decimals) {
    // The declared precision and scale go back through the other overload, so both sources get
    // their bounds the same way.
    if (itemType == 4)
        if (const std::optional<NumericLimits> declared = declaredNumeric(table, column.trimmed()))
            return itemLimits(4, declared->precision, declared->scale);
    return itemLimits(itemType, length, decimals);
}

bool ItemLimits::fits(double value) const {
    if (!std::isfinite(value))
        return false;
    if (!whole)
        return fitsNumeric(value, numeric);
    const double rounded = std::round(value); // half away from zero, as the integer column takes it
    // The bounds apply after rounding: 2147483647.4 fits, 2147483647.5 does not.
    return rounded >= min && rounded <= max;
}

std::optional<QVariant> ItemLimits::stored(const QString& text) const {
    const std::optional<QString> rounded = roundedDecimalText(text, whole ? 0 : numeric.scale);
    if (!rounded)
        return std::nullopt;
    if (whole) {
        bool ok = false;
        const qlonglong v = rounded->toLongLong(&ok);
        // ok is false when the digits overflow even 64 bits; the bounds then narrow the value to
        // 32 bits.
        if (!ok || v < qlonglong(min) || v > qlonglong(max))
            return std::nullopt;
        return QVariant(v);
    }
    const QString digitsBefore = rounded->section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('-'));
    // A lone "0" counts as no digit, so a column with precision equal to scale still takes 0.25.
    // The count is made on the rounded text: "99.96" at {3, 1} becomes "100.0" and is refused.
    const qsizetype before = digitsBefore == QLatin1String("0") ? 0 : digitsBefore.size();
    if (before > numeric.precision - numeric.scale)
        return std::nullopt;
    return QVariant(rounded->toDouble());
}

QString ItemLimits::outOfRangeSql(const QString& expr) const {
    if (whole)
        return QStringLiteral("(%1 > 2147483647 OR %1 < -2147483648)").arg(expr);
    // Precision 5 and scale 2 give ABS(x) >= 1000. Both arguments go into one arg call, so a
    // percent marker inside expr is not replaced.
    return QStringLiteral("ABS(%1) >= 1%2").arg(expr, QString(std::max(0, numeric.precision - numeric.scale), u'0'));
}

bool isStorableText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half of a valid pair, so the branch below meets only low
            // surrogates without a high one before them.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

qsizetype firstUnstorableText(const QVariant* values, qsizetype count) {
    // Only values whose type is QString are checked; others pass whatever their text form would
    // be.
    for (qsizetype i = 0; i < count; ++i)
        if (values[i].metaType().id() == QMetaType::QString && !isStorableText(values[i].toString()))
            return i;
    return -1;
}

int textLength(const QString& text) {
    int n = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        // A valid pair counts once; an unpaired surrogate still counts as one character.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++n;
    }
    return n;
}

} // namespace korva::platform
