#include "OlvarCore/Script/DOMParser.h"

#include "OlvarCore/Text/IcuRegex.h"

#include <QXmlStreamReader>

namespace {
const QString rootTag = QStringLiteral("root");

// "<br>" and "<img src=x>" are complete in HTML but open in XML; a tag already ending in "/" is
// left alone.
QString selfClosingVoidTags(QString html)
{
    static const IcuRegex hr(QStringLiteral("(?i)<hr(\\s[^>]*)?(?<!/)>"));
    static const IcuRegex br(QStringLiteral("(?i)<br(\\s[^>]*)?(?<!/)>"));
    static const IcuRegex img(QStringLiteral("(?i)<img(\\s[^>]*)?(?<!/)>"));
    if (!html.contains(QLatin1Char('<')))
        return html;
    html = hr.replaceAll(html, QStringLiteral("<hr$1/>"));
    html = br.replaceAll(html, QStringLiteral("<br$1/>"));
    return img.replaceAll(html, QStringLiteral("<img$1/>"));
}

// XML knows only five named references; every other "&" is taken as a literal, so that HTML's
// named references arrive as text for the reader to decode.
QString escapedBareAmpersands(const QString &html)
{
    static const IcuRegex bare(QStringLiteral("&(?!(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);)"));
    if (!html.contains(QLatin1Char('&')))
        return html;
    return bare.replaceAll(html, QStringLiteral("&amp;"));
}
} // namespace

DOMParser::DOMParser()
    : root(std::make_shared<DOMElement>(rootTag, QList<DOMElement::Attribute> {}))
{ }

std::shared_ptr<DOMElement> DOMParser::parse(const QString &html)
{
    m_stack = { root };

    const QString wellFormed
        = QStringLiteral("<root>") + escapedBareAmpersands(selfClosingVoidTags(html)) + QStringLiteral("</root>");
    if (!QStringView(wellFormed).isValidUtf16())
        return nullptr;

    // Namespace processing stays off: pasted office markup uses prefixes ("o:p") it never
    // declares, and names must arrive exactly as written.
    QXmlStreamReader reader(wellFormed.toUtf8());
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd() && !m_failed) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            didStartElement(reader.qualifiedName().toString(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            didEndElement(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections, like comments and processing instructions, add nothing.
            if (!reader.isCDATA())
                foundCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Invalid:
            parseErrorOccurred();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        parseErrorOccurred();
    return m_failed ? nullptr : root;
}

void DOMParser::didStartElement(const QString &name, const QXmlStreamAttributes &attributes)
{
    if (name == rootTag)
        return;
    if (m_stack.size() > maximumDepth) {
        m_failed = true;
        return;
    }
    QList<DOMElement::Attribute> attributeList;
    attributeList.reserve(attributes.size());
    for (const QXmlStreamAttribute &attribute : attributes)
        attributeList.append({ attribute.qualifiedName().toString(), attribute.value().toString() });
    auto element = std::make_shared<DOMElement>(name, std::move(attributeList));
    if (!m_stack.isEmpty())
        m_stack.last()->children.append(DOMNode::element(element));
    m_stack.append(std::move(element));
}

void DOMParser::didEndElement(const QString &name)
{
    if (name == rootTag || m_stack.size() < 2)
        return;
    m_stack.removeLast();
}

void DOMParser::foundCharacters(const QString &characters)
{
    if (m_stack.isEmpty())
        return;
    m_stack.last()->children.append(DOMNode::text(characters));
}
