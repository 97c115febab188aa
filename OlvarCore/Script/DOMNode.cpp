/*
 * Gives checked access to a node's two alternatives and writes an element tree back as markup. The
 * accessors return references, so asking for the wrong kind yields a shared empty value instead of
 * an exception. For output, one string is passed down the whole tree: appendOuterHTML() calls
 * itself for child elements and leaves text and attribute values to HTMLEscaping.
 */
#include "OlvarCore/Script/DOMNode.h"

#include "OlvarCore/Script/HTMLEscaping.h"
#include "OlvarCore/Script/ScriptVoidTags.h"

const QString &DOMNode::textValue() const
{
    // Static because a reference to it is returned and must outlive the call.
    static const QString none;
    const QString *text = std::get_if<QString>(&m_value);
    return text ? *text : none;
}

const std::shared_ptr<DOMElement> &DOMNode::elementValue() const
{
    static const std::shared_ptr<DOMElement> none;
    const auto *element = std::get_if<std::shared_ptr<DOMElement>>(&m_value);
    return element ? *element : none;
}

std::optional<QString> DOMElement::attribute(QStringView name) const
{
    for (const Attribute &attribute : attributes) {
        // The comparison is case-sensitive, and an attribute with an empty value is still
        // returned, distinct from an absent one.
        if (attribute.first == name)
            return attribute.second;
    }
    return std::nullopt;
}

QList<std::shared_ptr<DOMElement>> DOMElement::childElements() const
{
    QList<std::shared_ptr<DOMElement>> elements;
    for (const DOMNode &child : children) {
        if (child.isElement())
            elements.append(child.elementValue());
    }
    return elements;
}

QString DOMElement::outerHTML() const
{
    QString out;
    appendOuterHTML(out);
    return out;
}

void DOMElement::appendOuterHTML(QString &out) const
{
    out += QLatin1Char('<');
    out += tag;
    for (const Attribute &attribute : attributes) {
        out += QLatin1Char(' ');
        out += attribute.first;
        out += u"=\"";
        HTMLEscaping::append(out, attribute.second, HTMLEscaping::Quotes::Escaped);
        out += QLatin1Char('"');
    }
    // Only childless elements get the short form; a void tag that does hold children is written
    // below with an end tag.
    if (children.isEmpty()) {
        // A later parse closes the void tags again, so they are written the way HTML has them.
        if (ScriptVoidTags::contains(tag))
            out += QLatin1Char('>');
        else {
            out += u"></";
            out += tag;
            out += QLatin1Char('>');
        }
        return;
    }
    out += QLatin1Char('>');
    for (const DOMNode &child : children) {
        // The recursion goes as deep as the tree is nested.
        if (child.isElement())
            child.elementValue()->appendOuterHTML(out);
        else
            HTMLEscaping::append(out, child.textValue(), HTMLEscaping::Quotes::Kept);
    }
    out += u"</";
    out += tag;
    out += QLatin1Char('>');
}
