#pragma once
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace korva::platform {

// A small element tree that keeps attributes in the order they were set (print documents and
// templates are compared and read by people; a DOM would shuffle them).
class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(QString name, QString text = {}) : m_name(std::move(name)), m_text(std::move(text)) {}

    const QString& name() const { return m_name; }
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

    // Sets an attribute, keeping its place when it exists; returns *this for chaining.
    XmlElement& set(const QString& attr, const QString& value);
    bool has(const QString& attr) const;
    QString attr(const QString& attr, const QString& def = {}) const;
    const std::vector<std::pair<QString, QString>>& attributes() const { return m_attrs; }

    XmlElement& append(XmlElement child);
    std::vector<XmlElement>& children() { return m_children; }
    const std::vector<XmlElement>& children() const { return m_children; }
    // First direct child of that name, or null.
    const XmlElement* child(const QString& name) const;
    XmlElement* child(const QString& name);
    std::vector<const XmlElement*> childrenNamed(const QString& name) const;
    // First element of that name in document order, this one included (".//name").
    XmlElement* findFirst(const QString& name);

    // The element as XML text, without declaration; empty elements are written "<a/>".
    // Indented: one element a line, for files people read.
    QString toString(bool indented = false) const;

    // Parses a whole document; the root element, or nothing with *error set.
    static std::optional<XmlElement> parse(const QString& text, QString* error = nullptr);
    static std::optional<XmlElement> parse(const QByteArray& bytes, QString* error = nullptr);

private:
    QString m_name;
    QString m_text;
    std::vector<std::pair<QString, QString>> m_attrs;
    std::vector<XmlElement> m_children;
};

} // namespace korva::platform
