#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

class DOMElement;

// One node of the small element tree that script HTML is read through: character data or an
// element. Elements are shared: a parent's node and the parser's open-element stack hold the
// same element.
class DOMNode
{
public:
    static DOMNode text(QString characters) { return DOMNode(std::move(characters)); }
    static DOMNode element(std::shared_ptr<DOMElement> element) { return DOMNode(std::move(element)); }

    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isElement() const { return !isText(); }
    // Empty for an element node.
    const QString &textValue() const;
    // Null for a text node.
    const std::shared_ptr<DOMElement> &elementValue() const;

private:
    explicit DOMNode(std::variant<QString, std::shared_ptr<DOMElement>> value)
        : m_value(std::move(value))
    { }

    std::variant<QString, std::shared_ptr<DOMElement>> m_value;
};

// An element with its attributes in source order (names are unique, as the XML reader enforces).
class DOMElement
{
public:
    using Attribute = std::pair<QString, QString>;

    DOMElement(QString tag, QList<Attribute> attributes)
        : tag(std::move(tag))
        , attributes(std::move(attributes))
    { }

    const QString tag;
    const QList<Attribute> attributes;
    QList<DOMNode> children;

    // The value of the attribute with exactly this name.
    std::optional<QString> attribute(QStringView name) const;
    QList<std::shared_ptr<DOMElement>> childElements() const;
    // The element written back as markup: attributes and text escaped, void elements without an
    // end tag, no white space added.
    QString outerHTML() const;

private:
    void appendOuterHTML(QString &out) const;
};
