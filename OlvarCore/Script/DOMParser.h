#pragma once

#include "OlvarCore/Script/DOMNode.h"

#include <QList>
#include <QString>

#include <memory>

class QXmlStreamAttributes;

// Parses a stretch of script HTML into a DOMElement tree under a synthetic "root" element.
// HTML is not XML, so the text is first made well-formed where script HTML commonly is not
// (unclosed void tags, bare ampersands); whatever is still not well-formed is refused as a whole.
// Every character reference, HTML's named ones included, is resolved in the tree: its texts and
// attribute values are final and must not be decoded again.
// One parser serves one parse.
class DOMParser
{
public:
    DOMParser();

    // The root whose children are the stretch's top-level nodes, or null when the text does not
    // parse. Never throws.
    std::shared_ptr<DOMElement> parse(const QString &html);
    // The root as parse() gives it when the quick reader takes the text as it stands, without
    // repairs; null when it declines, though the text may still parse.
    std::shared_ptr<DOMElement> parsePlain(QStringView html);

    // Deeper nesting than this is refused like malformed markup: the tree and everything that
    // walks it recurse, and pasted markup must not be able to exhaust the stack.
    static constexpr qsizetype maximumDepth = 512;

    const std::shared_ptr<DOMElement> root;

private:
    void didStartElement(const QString &name, const QXmlStreamAttributes &attributes);
    void didEndElement(const QString &name);
    void foundCharacters(const QString &characters);
    void parseErrorOccurred() { m_failed = true; }

    QList<std::shared_ptr<DOMElement>> m_stack;
    bool m_failed = false;
};
