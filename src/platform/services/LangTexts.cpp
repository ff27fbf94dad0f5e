/*
 * Loads key=text lines from a Qt resource once, at construction, and fills numbered placeholders
 * in the texts looked up. The formatter only borrows the table, which must outlive it.
 */
#include "platform/services/LangTexts.h"
#include <QFile>
#include <QTextStream>

namespace korva::platform {

clsStringTable::clsStringTable(const QString& language) {
    QFile f(QStringLiteral(":/lang/%1.txt").arg(language));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A language without a file falls back to zh-CN; failing that, the table stays empty and
        // lookups return their keys.
        f.setFileName(QStringLiteral(":/lang/zh-CN.txt"));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The first '=' splits: "a=b=c" gives key "a", text "b=c".
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        QString text = line.mid(eq + 1);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        // A repeated key keeps its last text.
        m_texts.insert(line.left(eq).trimmed(), text);
    }
}

QString clsStringTable::GetString(const QString& key) const { return m_texts.value(key, key); }

QString clsResFormatter::Format(const TResource& res) const {
    QString text = m_table ? m_table->GetString(res.resID) : res.resID;
    // Replace from the highest index down so %1 does not eat the start of %10.
    for (int i = static_cast<int>(res.Args.size()); i >= 1; --i)
        text.replace(QStringLiteral("%") + QString::number(i), res.Args[i - 1].toString());
    return text;
}

} // namespace korva::platform
