#pragma once
#include <QHash>
#include <QString>
#include <QVariantList>

namespace korva::platform {

// Texts of the resource keys "ZN.HR.TM.KORVA.<object>.<n>", read from resources/lang/<language>.txt.
class clsStringTable {
public:
    explicit clsStringTable(const QString& language = QStringLiteral("zh-CN"));
    // The text of a key; a key without text comes back as itself, so a gap shows rather than hides.
    QString GetString(const QString& key) const;
    bool contains(const QString& key) const { return m_texts.contains(key); }
    int count() const { return static_cast<int>(m_texts.size()); }

private:
    QHash<QString, QString> m_texts;
};

// The resource object handed to the formatter: a key and its arguments (index 1..n).
struct TResource {
    QString resID;
    QVariantList Args;
};

class clsResFormatter {
public:
    explicit clsResFormatter(const clsStringTable* table) : m_table(table) {}
    // The key's text with %1..%n replaced by the arguments.
    QString Format(const TResource& res) const;

private:
    const clsStringTable* m_table;
};

} // namespace korva::platform
