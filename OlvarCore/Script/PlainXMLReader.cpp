#include "OlvarCore/Script/PlainXMLReader.h"

#include "OlvarCore/Script/ScriptVoidTags.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QScopeGuard>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace PlainXMLReader {

namespace {

// The names that scripts repeat on every line share one string each instead of one per element.
const QString &sharedName(QLatin1StringView name, QString &spare)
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
    spare = QString(name);
    return spare;
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameCharacter(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// ASCII names without a prefix: pugixml also takes colons and any non-ASCII byte.
bool isPlainName(QLatin1StringView name)
{
    const std::string_view bytes(name.data(), size_t(name.size()));
    return !bytes.empty() && isNameStart(bytes.front()) && std::all_of(bytes.begin(), bytes.end(), isNameCharacter);
}

// The length of the reference at "&" that pugixml resolves exactly as the XML reader does; zero for
// any other, which pugixml would leave standing as text where the XML reader fails.
qsizetype referenceLength(const char *at, const char *end)
{
    const std::string_view rest(at + 1, end - at - 1);
    for (std::string_view name : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
        if (rest.starts_with(name))
            return qsizetype(1 + name.size());
    }
    if (!rest.starts_with('#'))
        return 0;
    const bool hex = rest.size() > 1 && rest[1] == 'x';
    const size_t first = hex ? 2 : 1;
    size_t i = first;
    char32_t value = 0;
    for (; i < rest.size() && i < 10; ++i) {
        const char c = rest[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    if (i == first || i >= rest.size() || rest[i] != ';' || !isXmlCharacter(value))
        return 0;
    return qsizetype(1 + i + 1);
}

// The name of an HTML void tag at `name` in any letter case, when a blank or ">" follows it.
qsizetype voidTagNameLength(const char *name, const char *end)
{
    for (QStringView known : ScriptVoidTags::names) {
        const qsizetype length = known.size();
        if (end - name <= length || !(isBlank(name[length]) || name[length] == '>'))
            continue;
        if (QLatin1StringView(name, length).compare(known, Qt::CaseInsensitive) == 0)
            return length;
    }
    return 0;
}

// Checks the UTF-8 text for what pugixml reads differently from the XML reader or skips over, and
// closes HTML void tags written without a slash, their names in lower case, as the repair for the
// full reader does. False when the text must go to the full reader.
bool prepare(QByteArray &utf8)
{
    // A byte order mark at the start would be skipped, where the XML reader keeps it as text.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return false;
    // Where each void tag's name starts and where its slash goes.
    QList<std::pair<qsizetype, qsizetype>> slashes;
    const char *const begin = utf8.constData();
    const char *const end = begin + utf8.size();
    for (const char *at = begin; at < end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20) {
            // A carriage return is allowed but changed by the line end rules, left to the full
            // reader like every character XML forbids.
            if (c != '\t' && c != '\n')
                return false;
        } else if (c == 0xEF) {
            // U+FFFE and U+FFFF.
            if (end - at >= 3 && at[1] == '\xBF' && (at[2] == '\xBE' || at[2] == '\xBF'))
                return false;
        } else if (c == '&') {
            const qsizetype length = referenceLength(at, end);
            if (length == 0)
                return false;
            at += length - 1;
        } else if (c == ']') {
            if (end - at >= 3 && at[1] == ']' && at[2] == '>')
                return false;
        } else if (c == '<') {
            // Comments, CDATA, processing instructions and document types start "<!" or "<?".
            if (at + 1 == end || !(at[1] == '/' || isNameStart(at[1])))
                return false;
            if (at[1] == '/')
                continue;
            // pugixml takes a "<" inside a quoted value, which XML forbids; HTML closes a void tag
            // at its first ">", even one inside a value. The tag's bytes are still checked by the
            // loop.
            const qsizetype voidNameLength = voidTagNameLength(at + 1, end);
            const char *close = at + 1;
            char quote = 0;
            for (; close < end && (quote || *close != '>'); ++close) {
                if (*close == quote)
                    quote = 0;
                else if (!quote && (*close == '"' || *close == '\''))
                    quote = *close;
                else if (quote && (*close == '<' || (voidNameLength > 0 && *close == '>')))
                    return false;
            }
            if (close == end)
                return false;
            if (voidNameLength > 0 && close[-1] != '/')
                slashes.append({at + 1 - begin, close - begin});
        }
    }
    if (slashes.isEmpty())
        return true;
    // The names are put in lower case and the slashes let in from the back, moving each stretch
    // once and in place.
    const qsizetype size = utf8.size();
    utf8.resize(size + slashes.size());
    char *const data = utf8.data();
    qsizetype tail = size;
    for (qsizetype i = slashes.size() - 1; i >= 0; --i) {
        const auto [name, slash] = slashes.at(i);
        for (qsizetype at = name; isNameCharacter(data[at]); ++at)
            data[at] = char(std::tolower(static_cast<unsigned char>(data[at])));
        std::memmove(data + slash + i + 1, data + slash, size_t(tail - slash));
        data[slash + i] = '/';
        tail = slash;
    }
    return true;
}

class TreeBuilder
{
public:
    explicit TreeBuilder(qsizetype maximumDepth)
        : m_maximumDepth(maximumDepth)
    { }

    // The children of `from` appended to `children`, `depth` being the number of open elements.
    bool build(pugi::xml_node from, QList<DOMNode> &children, qsizetype depth)
    {
        qsizetype count = 0;
        for (pugi::xml_node node = from.first_child(); node; node = node.next_sibling())
            ++count;
        children.reserve(count);
        for (pugi::xml_node node = from.first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_pcdata) {
                children.append(DOMNode::text(QString::fromUtf8(node.value())));
                continue;
            }
            if (node.type() != pugi::node_element || depth >= m_maximumDepth)
                return false;
            const QLatin1StringView tag(node.name());
            if (!isPlainName(tag) || tag == QLatin1StringView("root"))
                return false;
            QList<DOMElement::Attribute> attributes;
            for (pugi::xml_attribute attribute : node.attributes()) {
                if (!takeAttribute(attribute, attributes))
                    return false;
            }
            QString spare;
            auto element = std::make_shared<DOMElement>(sharedName(tag, spare), std::move(attributes));
            if (!build(node, element->children, depth + 1))
                return false;
            children.append(DOMNode::element(std::move(element)));
        }
        return true;
    }

private:
    static bool takeAttribute(pugi::xml_attribute attribute, QList<DOMElement::Attribute> &attributes)
    {
        const QLatin1StringView name(attribute.name());
        if (!isPlainName(name))
            return false;
        // pugixml does not look for a repeated name; XML forbids one.
        for (const DOMElement::Attribute &taken : std::as_const(attributes)) {
            if (taken.first == name)
                return false;
        }
        QString spare;
        attributes.append({sharedName(name, spare), QString::fromUtf8(attribute.value())});
        return true;
    }

    qsizetype m_maximumDepth;
};

} // namespace

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool read(QStringView text, DOMElement &root, qsizetype maximumDepth)
{
    // An empty array's data is shared and read-only; there is nothing to parse anyway.
    if (text.isEmpty())
        return true;
    // The buffer stays with the thread: allocating one as large as a long script for every read
    // costs more in fresh pages than pugixml takes to parse it.
    thread_local QByteArray utf8;
    // One grown for an unusually long text is not kept.
    const auto release = qScopeGuard([] {
        if (utf8.capacity() > 8 * 1024 * 1024)
            utf8 = QByteArray();
    });
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    utf8.resize(encoder.requiredSpace(text.size()));
    utf8.resize(encoder.appendToBuffer(utf8.data(), text) - utf8.constData());
    if (!prepare(utf8))
        return false;
    char *const parsed = utf8.data();
    pugi::xml_document document;
    // Without parse_eol a line end stays as written, and without the comment, CDATA, instruction
    // and document type options pugixml would drop them, which the checks above already declined.
    const unsigned options = pugi::parse_fragment | pugi::parse_ws_pcdata | pugi::parse_escapes
        | pugi::parse_wconv_attribute;
    // pugixml makes the last byte of a buffer parsed in place its terminator, which would cut
    // trailing text short: the buffer handed over ends with the array's own terminating zero.
    if (!document.load_buffer_inplace(parsed, size_t(utf8.size()) + 1, options, pugi::encoding_utf8))
        return false;
    QList<DOMNode> children;
    if (!TreeBuilder(maximumDepth).build(document, children, 0))
        return false;
    root.children = std::move(children);
    return true;
}

} // namespace PlainXMLReader
