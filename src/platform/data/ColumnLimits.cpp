#include "platform/data/ColumnLimits.h"
#include "platform/data/SchemaApplier.h"
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace korva::platform {

namespace {

using Limits = QHash<QString, int>; // "table.column" in lower case

Limits readLimits() {
    Limits limits;
    static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?([\\w.]+)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^\\s*(\\w+)\\s+(?:n?varchar|n?char|character varying)\\s*\\(\\s*(\\d+)\\s*\\)"),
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
                    limits.insert(table + QLatin1Char('.') + m.captured(1).toLower(), m.captured(2).toInt());
            }
        }
    }
    return limits;
}

const Limits& limits() {
    static const Limits l = readLimits();
    return l;
}

} // namespace

int columnLength(const QString& table, const QString& column) {
    QString t = table.toLower();
    if (t.startsWith(QLatin1String("qvsystem.")))
        t = t.mid(9);
    return limits().value(t + QLatin1Char('.') + column.toLower(), 0);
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
