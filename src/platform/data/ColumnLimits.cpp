#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/SchemaApplier.h"
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace korva::platform {

namespace {

// By "table.column" in lower case.
struct Limits {
    QHash<QString, int> lengths;
    QHash<QString, NumericLimits> numerics;
};

Limits readLimits() {
    Limits limits;
    static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?([\\w.]+)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^\\s*(\\w+)\\s+(?:n?varchar|n?char|character varying)\\s*\\(\\s*(\\d+)\\s*\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numeric(
        QStringLiteral("^\\s*(\\w+)\\s+(?:numeric|decimal)\\s*\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : {QStringLiteral("account"), QStringLiteral("system")}) {
        for (const QString& path : SchemaApplier::schemaFiles(part)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QString table;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                if (const auto m = create.match(line); m.hasMatch()) {
                    table = m.captured(1).toLower();
                    if (table.startsWith(QLatin1String("qvsystem.")))
                        table = table.mid(9);
                    continue;
                }
                if (table.isEmpty())
                    continue;
                if (line.trimmed().startsWith(QLatin1Char(')'))) {
                    table.clear();
                    continue;
                }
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
    static const Limits l = readLimits();
    return l;
}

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
    const QVariant type = conn.scalar(conn.dialect().columnTypeSql(), {table.toLower(), column.toLower()});
    const QRegularExpressionMatch m = declared.match(type.toString());
    if (!m.hasMatch())
        return std::nullopt;
    return NumericLimits{m.captured(1).toInt(), m.captured(2).isEmpty() ? 0 : m.captured(2).toInt()};
}

bool fitsNumeric(const QString& text, const NumericLimits& limits) {
    static const QRegularExpression number(QStringLiteral("^[+-]?0*([0-9]*)(?:\\.([0-9]*?)0*)?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    return m.captured(1).size() <= limits.precision - limits.scale && m.captured(2).size() <= limits.scale;
}

bool isStorableText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

qsizetype firstUnstorableText(const QVariant* values, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        if (values[i].metaType().id() == QMetaType::QString && !isStorableText(values[i].toString()))
            return i;
    return -1;
}

int textLength(const QString& text) {
    int n = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++n;
    }
    return n;
}

} // namespace korva::platform
