#include "OlvarCore/Script/DOMParser.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Script/PlainXMLReader.h"
#include "OlvarCore/Script/ScriptVoidTags.h"

#include <QXmlStreamReader>

namespace {
const QString rootTag = QStringLiteral("root");

bool isRegexSpace(QChar c)
{
    // ICU's \s: tab, line feed, form feed, carriage return and the Unicode separators.
    switch (c.unicode()) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
        return true;
    default:
        return c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    }
}

// The void element whose start tag begins at `lt`, when its name is followed by ">" or by white
// space; nothing for longer names such as "href".
QStringView voidTagName(QStringView html, qsizetype lt)
{
    for (QStringView name : ScriptVoidTags::names) {
        const qsizetype after = lt + 1 + name.size();
        if (after < html.size() && html.sliced(lt + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (html[after] == u'>' || isRegexSpace(html[after])))
            return name;
    }
    return {};
}

// "<br>" and "<img src=x>" are complete in HTML but open in XML. Every start tag of hr, br and img
// whose last character before ">" is not "/" gets one, its name lower-cased (the pattern
// "(?i)<name(\s[^>]*)?>" → "<name$1/>"). Done in one scan: the three names cannot overlap in a
// text that is well-formed afterwards.
QString selfClosingVoidTags(const QString &html)
{
    const QStringView text(html);
    QString out;
    qsizetype copied = 0;
    for (qsizetype lt = text.indexOf(u'<'); lt >= 0; lt = text.indexOf(u'<', lt + 1)) {
        const QStringView name = voidTagName(text, lt);
        if (name.isEmpty())
            continue;
        const qsizetype gt = text.indexOf(u'>', lt + 1 + name.size());
        if (gt < 0)
            continue;
        if (text[gt - 1] == u'/') {
            lt = gt;
            continue;
        }
        if (out.isEmpty())
            out.reserve(html.size() + 64);
        out += text.sliced(copied, lt - copied);
        out += u'<';
        out += name;
        out += text.sliced(lt + 1 + name.size(), gt - lt - 1 - name.size());
        out += u"/>";
        copied = gt + 1;
        lt = gt;
    }
    if (copied == 0)
        return html;
    out += text.sliced(copied);
    return out;
}

bool isXmlReference(QStringView rest)
{
    for (QStringView name : {QStringView(u"amp;"), QStringView(u"lt;"), QStringView(u"gt;"), QStringView(u"quot;"),
                             QStringView(u"apos;")}) {
        if (rest.startsWith(name))
            return true;
    }
    if (!rest.startsWith(u'#'))
        return false;
    const bool hex = rest.size() > 1 && rest[1] == u'x';
    const auto isDigit = [hex](QChar c) {
        return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    };
    qsizetype i = hex ? 2 : 1;
    const qsizetype digitsStart = i;
    while (i < rest.size() && isDigit(rest[i]))
        ++i;
    return i > digitsStart && i < rest.size() && rest[i] == u';';
}

// The body of an HTML character reference that starts `rest` (the text after "&"), up to but not
// including its ";": a name of two or more letters and digits, or "#X" and hexadecimal digits.
// Decimal and lower-case hexadecimal references are XML's own and never reach here.
QStringView referenceBody(QStringView rest)
{
    const auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto isAsciiDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto isHexDigit
        = [&](QChar c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    qsizetype end = 0;
    if (rest.startsWith(u"#X")) {
        end = 2;
        while (end < rest.size() && isHexDigit(rest[end]))
            ++end;
        if (end == 2)
            return {};
    } else if (!rest.isEmpty() && isAsciiLetter(rest[0])) {
        end = 1;
        while (end < rest.size() && (isAsciiLetter(rest[end]) || isAsciiDigit(rest[end])))
            ++end;
        if (end < 2)
            return {};
    } else {
        return {};
    }
    if (end >= rest.size() || rest[end] != u';')
        return {};
    return rest.first(end);
}

// XML knows only five named references and "&#…;"/"&#x…;". HTML's other references ("&nbsp;",
// "&copy;", "&#X41;") are handed to the XML reader as the decimal reference of the character they
// stand for, so that every reference in the tree is resolved exactly once and by one party: a text
// that resolves to "&lt;" must stay "&lt;", not turn into "<" at a second look. Every other "&" is
// taken as a literal and escaped.
QString escapedBareAmpersands(const QString &html)
{
    const QStringView text(html);
    QString out;
    qsizetype copied = 0;
    for (qsizetype amp = text.indexOf(u'&'); amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        const QStringView rest = text.sliced(amp + 1);
        if (isXmlReference(rest))
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + 64);
        out += text.sliced(copied, amp - copied);
        const QStringView body = referenceBody(rest);
        const std::optional<char32_t> character = body.isEmpty() ? std::nullopt : HTMLEntities::resolve(body);
        if (character && PlainXMLReader::isXmlCharacter(*character)) {
            out += u"&#";
            out += QString::number(quint32(*character));
            out += u';';
            copied = amp + 1 + body.size() + 1;
        } else {
            out += u"&amp;";
            copied = amp + 1;
        }
    }
    if (copied == 0)
        return html;
    out += text.sliced(copied);
    return out;
}
} // namespace

DOMParser::DOMParser()
    : root(std::make_shared<DOMElement>(rootTag, QList<DOMElement::Attribute>{}))
{ }

std::shared_ptr<DOMElement> DOMParser::parse(const QString &html)
{
    m_stack = {root};

    // Stored scripts are plain markup, which the quick reader takes as it stands, void tags
    // included; whatever it is not sure of is repaired and goes through the full XML reader.
    if (parsePlain(html))
        return root;
    // The repairs below change only ASCII, so the text is valid UTF-16 before them exactly when
    // it is after.
    if (!QStringView(html).isValidUtf16())
        return nullptr;

    const QString repaired = escapedBareAmpersands(selfClosingVoidTags(html));
    const QString wellFormed = QStringLiteral("<root>") + repaired + QStringLiteral("</root>");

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
        case QXmlStreamReader::DTD:
            // Only the prolog may hold a document type, and the text sits inside <root>: XML
            // forbids it there, even though the stream reader lets it through.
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

std::shared_ptr<DOMElement> DOMParser::parsePlain(QStringView html)
{
    if (!html.isValidUtf16() || !PlainXMLReader::read(html, *root, maximumDepth))
        return nullptr;
    return root;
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
        attributeList.append({attribute.qualifiedName().toString(), attribute.value().toString()});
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
