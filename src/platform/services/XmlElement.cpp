/*
 * Builds, searches, reads and writes the element tree. Both parse overloads feed readDocument,
 * which keeps the open elements on a stack and moves each into its parent at its end tag; toString
 * walks the finished tree recursively. Children lie by value in a vector, so a pointer or
 * reference to one lasts only until the vector holding it reallocates.
 */
#include "platform/services/XmlElement.h"
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace korva::platform {

// Attribute names stay unique and keep their first place: setting a=1, b=2, a=3 leaves a=3, b=2.
XmlElement& XmlElement::set(const QString& name, const QString& value) {
    for (auto& a : m_attrs) {
        if (a.first == name) {
            a.second = value;
            return *this;
        }
    }
    m_attrs.emplace_back(name, value);
    return *this;
}

bool XmlElement::has(const QString& name) const {
    for (const auto& a : m_attrs)
        if (a.first == name)
            return true;
    return false;
}

// The default stands in for a missing attribute only; one present with an empty value returns that
// empty value.
QString XmlElement::attr(const QString& name, const QString& def) const {
    for (const auto& a : m_attrs)
        if (a.first == name)
            return a.second;
    return def;
}

// The reference points into m_children, so finish filling this child before appending a sibling.
XmlElement& XmlElement::append(XmlElement child) {
    m_children.push_back(std::move(child));
    return m_children.back();
}

const XmlElement* XmlElement::child(const QString& name) const {
    for (const auto& c : m_children)
        if (c.m_name == name)
            return &c;
    return nullptr;
}

XmlElement* XmlElement::child(const QString& name) {
    for (auto& c : m_children)
        if (c.m_name == name)
            return &c;
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(const QString& name) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : m_children)
        if (c.m_name == name)
            out.push_back(&c);
    return out;
}

// Depth first: in <r><a><x/></a><x/></r> this finds the x inside a, while child("x") on r finds
// the other.
XmlElement* XmlElement::findFirst(const QString& name) {
    if (m_name == name)
        return this;
    for (auto& c : m_children)
        if (XmlElement* hit = c.findFirst(name))
            return hit;
    return nullptr;
}

static void writeElement(QXmlStreamWriter& w, const XmlElement& e) {
    w.writeStartElement(e.name());
    for (const auto& a : e.attributes())
        w.writeAttribute(a.first, a.second);
    // Text goes out ahead of the children, so mixed content loses its places: <a>1<b/>2</a> is
    // read as text "12" and written as <a>12<b/></a>.
    if (!e.text().isEmpty())
        w.writeCharacters(e.text());
    for (const auto& c : e.children())
        writeElement(w, c);
    w.writeEndElement();
}

QString XmlElement::toString(bool indented) const {
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(indented);
    writeElement(w, *this);
    return out;
}

static std::optional<XmlElement> readDocument(QXmlStreamReader& r, QString* error) {
    std::vector<XmlElement> stack;
    std::optional<XmlElement> root;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Elements keep the local name, attributes the qualified one: p:a with q:b becomes "a"
            // with "q:b".
            XmlElement e(r.name().toString());
            for (const auto& a : r.attributes())
                e.set(a.qualifiedName().toString(), a.value().toString());
            stack.push_back(std::move(e));
            break;
        }
        // One element's text can arrive in several pieces, around a child for instance, so each is
        // added to what is there.
        case QXmlStreamReader::Characters:
            if (!stack.empty())
                stack.back().setText(stack.back().text() + r.text().toString());
            break;
        case QXmlStreamReader::EndElement: {
            XmlElement done = std::move(stack.back());
            stack.pop_back();
            // Layout whitespace between child elements is not content.
            if (!done.children().empty() && done.text().trimmed().isEmpty())
                done.setText({});
            if (stack.empty())
                root = std::move(done);
            else
                stack.back().append(std::move(done));
            break;
        }
        default:
            break;
        }
    }
    // An error can follow a closed root, such as a second root element, so a filled root alone is
    // not success.
    if (r.hasError() || !root) {
        if (error)
            *error = r.hasError() ? QStringLiteral("%1（第 %2 行，第 %3 列）")
                                        .arg(r.errorString())
                                        .arg(r.lineNumber())
                                        .arg(r.columnNumber())
                                  : QStringLiteral("XML文档没有根元素");
        return std::nullopt;
    }
    return root;
}

std::optional<XmlElement> XmlElement::parse(const QString& text, QString* error) {
    QXmlStreamReader r(text);
    return readDocument(r, error);
}

std::optional<XmlElement> XmlElement::parse(const QByteArray& bytes, QString* error) {
    QXmlStreamReader r(bytes);
    return readDocument(r, error);
}

} // namespace korva::platform
