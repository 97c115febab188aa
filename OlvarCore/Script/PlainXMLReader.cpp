#include "OlvarCore/Script/PlainXMLReader.h"

#include <array>
#include <optional>

namespace PlainXMLReader {

namespace {

// The names that scripts repeat on every line share one string each instead of one per element.
const QString &sharedName(QStringView name, QString &spare)
{
    static const std::array<QString, 36> names{
        u"p"_qs,      u"br"_qs,         u"strong"_qs,     u"em"_qs,      u"a"_qs,         u"li"_qs,
        u"ul"_qs,     u"ol"_qs,         u"h1"_qs,         u"h2"_qs,      u"h3"_qs,        u"b"_qs,
        u"i"_qs,      u"u"_qs,          u"s"_qs,          u"mark"_qs,    u"code"_qs,      u"span"_qs,
        u"div"_qs,    u"hr"_qs,         u"img"_qs,        u"pre"_qs,     u"blockquote"_qs, u"details"_qs,
        u"summary"_qs, u"figure"_qs,    u"href"_qs,       u"style"_qs,   u"class"_qs,     u"data-type"_qs,
        u"data-id"_qs, u"data-value"_qs, u"data-checked"_qs, u"src"_qs,  u"alt"_qs,       u"del"_qs,
    };
    for (const QString &known : names) {
        if (known.size() == name.size() && known == name)
            return known;
    }
    spare = name.toString();
    return spare;
}

bool isNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNameCharacter(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// A character that XML allows as it stands; a carriage return is allowed but changed by the line
// end rules, which this reader leaves to the full one.
bool isPlainCharacter(char16_t c)
{
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n';
}

// The void element of HTML that a tag name names in any letter case, in lower case.
QStringView voidTagName(QStringView name)
{
    for (QStringView known : {QStringView(u"br"), QStringView(u"hr"), QStringView(u"img")}) {
        if (name.size() == known.size() && name.compare(known, Qt::CaseInsensitive) == 0)
            return known;
    }
    return {};
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

class Reader
{
public:
    Reader(QStringView text, qsizetype maximumDepth)
        : m_text(text)
        , m_maximumDepth(maximumDepth)
    { }

    bool read(DOMElement &root)
    {
        m_stack.reserve(16);
        m_stack.append(nullptr);
        m_children.resize(1);
        while (m_at < m_text.size()) {
            if (m_text[m_at] != u'<') {
                if (!text())
                    return false;
            } else if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'/') {
                if (!endTag())
                    return false;
            } else if (!startTag()) {
                return false;
            }
        }
        if (m_stack.size() != 1)
            return false;
        takeChildren(m_children.first(), root.children);
        return true;
    }

private:
    // Character data up to the next tag, its references resolved.
    bool text()
    {
        const qsizetype start = m_at;
        QString decoded;
        qsizetype copied = start;
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c == u'<')
                break;
            if (c == u'&') {
                // References only shorten the text: what is left up to the next tag is enough.
                if (decoded.isEmpty())
                    decoded.reserve(endOfText(start) - start);
                decoded += m_text.sliced(copied, m_at - copied);
                if (!reference(decoded))
                    return false;
                copied = m_at;
                continue;
            }
            if (c == u'>' && m_at >= 2 && m_text[m_at - 1] == u']' && m_text[m_at - 2] == u']' && m_at - 2 >= start)
                return false;
            if (!isPlainCharacter(c) && !QChar::isSurrogate(c))
                return false;
            ++m_at;
        }
        if (copied == start)
            decoded = m_text.sliced(start, m_at - start).toString();
        else
            decoded += m_text.sliced(copied, m_at - copied);
        current().append(DOMNode::text(std::move(decoded)));
        return true;
    }

    qsizetype endOfText(qsizetype from) const
    {
        const qsizetype lt = m_text.indexOf(u'<', from);
        return lt < 0 ? m_text.size() : lt;
    }

    // A reference at "&", appended to `out`; false for one the full reader must judge.
    bool reference(QString &out)
    {
        const QStringView rest = m_text.sliced(m_at + 1);
        static constexpr std::array<std::pair<QStringView, char16_t>, 5> named{{
            {u"amp;", u'&'},
            {u"lt;", u'<'},
            {u"gt;", u'>'},
            {u"quot;", u'"'},
            {u"apos;", u'\''},
        }};
        for (const auto &[name, character] : named) {
            if (rest.startsWith(name)) {
                out += QChar(character);
                m_at += 1 + name.size();
                return true;
            }
        }
        if (!rest.startsWith(u'#'))
            return false;
        const bool hex = rest.size() > 1 && rest[1] == u'x';
        qsizetype i = hex ? 2 : 1;
        char32_t value = 0;
        while (i < rest.size() && i < 10) {
            const char16_t c = rest[i].unicode();
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + char32_t(digit);
            ++i;
        }
        if (i == (hex ? 2 : 1) || i >= rest.size() || rest[i] != u';' || !isXmlCharacter(value))
            return false;
        out += QStringView(QChar::fromUcs4(value));
        m_at += 1 + i + 1;
        return true;
    }

    std::optional<QStringView> name()
    {
        const qsizetype start = m_at;
        if (m_at >= m_text.size() || !isNameStart(m_text[m_at].unicode()))
            return std::nullopt;
        while (m_at < m_text.size() && isNameCharacter(m_text[m_at].unicode()))
            ++m_at;
        return m_text.sliced(start, m_at - start);
    }

    bool skipBlanks()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && isBlank(m_text[m_at].unicode()))
            ++m_at;
        return m_at > start;
    }

    // A quoted attribute value at its opening quote, its references resolved and its blanks made
    // spaces, as XML normalises attribute values.
    std::optional<QString> attributeValue()
    {
        if (m_at >= m_text.size() || (m_text[m_at] != u'"' && m_text[m_at] != u'\''))
            return std::nullopt;
        const QChar quote = m_text[m_at++];
        QString value;
        qsizetype copied = m_at;
        while (m_at < m_text.size() && m_text[m_at] != quote) {
            const char16_t c = m_text[m_at].unicode();
            if (c == u'<' || (!isPlainCharacter(c) && !QChar::isSurrogate(c)))
                return std::nullopt;
            if (c == u'&') {
                value += m_text.sliced(copied, m_at - copied);
                if (!reference(value))
                    return std::nullopt;
                copied = m_at;
                continue;
            }
            if (c == u'\t' || c == u'\n') {
                value += m_text.sliced(copied, m_at - copied);
                value += u' ';
                copied = ++m_at;
                continue;
            }
            ++m_at;
        }
        if (m_at >= m_text.size())
            return std::nullopt;
        value += m_text.sliced(copied, m_at - copied);
        ++m_at;
        return value;
    }

    bool startTag()
    {
        ++m_at;
        const std::optional<QStringView> tag = name();
        if (!tag || *tag == u"root" || m_stack.size() > m_maximumDepth)
            return false;
        const QStringView voidName = voidTagName(*tag);
        QList<DOMElement::Attribute> attributes;
        bool empty = false;
        bool selfClosed = false;
        for (;;) {
            const bool blank = skipBlanks();
            if (m_at >= m_text.size())
                return false;
            if (m_text[m_at] == u'>') {
                ++m_at;
                break;
            }
            if (m_text[m_at] == u'/') {
                if (m_at + 1 >= m_text.size() || m_text[m_at + 1] != u'>')
                    return false;
                m_at += 2;
                empty = true;
                selfClosed = true;
                break;
            }
            if (!blank)
                return false;
            const std::optional<QStringView> attributeName = name();
            if (!attributeName)
                return false;
            skipBlanks();
            if (m_at >= m_text.size() || m_text[m_at] != u'=')
                return false;
            ++m_at;
            skipBlanks();
            const qsizetype valueStart = m_at;
            std::optional<QString> value = attributeValue();
            // HTML closes a void tag at its first ">", even one inside a value.
            if (!value || (!voidName.isEmpty() && m_text.sliced(valueStart, m_at - valueStart).contains(u'>')))
                return false;
            for (const DOMElement::Attribute &attribute : std::as_const(attributes)) {
                if (attribute.first == *attributeName)
                    return false;
            }
            QString spare;
            attributes.append({sharedName(*attributeName, spare), std::move(*value)});
        }
        // HTML's void tags are complete without a closing slash; written that way, their name is
        // taken in lower case, as the repair for the full reader does.
        if (!voidName.isEmpty() && !selfClosed)
            empty = true;
        QString spare;
        const QString &elementTag = voidName.isEmpty() || selfClosed ? sharedName(*tag, spare) : sharedName(voidName, spare);
        auto element = std::make_shared<DOMElement>(elementTag, std::move(attributes));
        if (empty) {
            current().append(DOMNode::element(std::move(element)));
            return true;
        }
        m_stack.append(std::move(element));
        if (m_children.size() < m_stack.size())
            m_children.resize(m_stack.size());
        return true;
    }

    bool endTag()
    {
        m_at += 2;
        const std::optional<QStringView> tag = name();
        skipBlanks();
        if (!tag || m_at >= m_text.size() || m_text[m_at] != u'>' || m_stack.size() < 2 || m_stack.last()->tag != *tag)
            return false;
        ++m_at;
        const std::shared_ptr<DOMElement> element = m_stack.takeLast();
        takeChildren(m_children[m_stack.size()], element->children);
        m_children[m_stack.size() - 1].append(DOMNode::element(element));
        return true;
    }

    QList<DOMNode> &current() { return m_children[m_stack.size() - 1]; }

    // An element's children are gathered in a list kept for its depth and handed over once
    // complete, in a list of exactly their number.
    static void takeChildren(QList<DOMNode> &gathered, QList<DOMNode> &children)
    {
        children.reserve(gathered.size());
        for (DOMNode &node : gathered)
            children.append(std::move(node));
        gathered.remove(0, gathered.size());
    }

    QStringView m_text;
    qsizetype m_maximumDepth;
    qsizetype m_at = 0;
    // The open elements below the root, and the children gathered so far at each depth (the
    // root's first).
    QList<std::shared_ptr<DOMElement>> m_stack;
    QList<QList<DOMNode>> m_children;
};

} // namespace

bool read(QStringView text, DOMElement &root, qsizetype maximumDepth)
{
    Reader reader(text, maximumDepth);
    return reader.read(root);
}

} // namespace PlainXMLReader
