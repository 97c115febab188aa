/*
 * Parses JSON text with simdjson and hands out its values as small handles. TextDocument owns a
 * parser and parse() returns the root; member() and appendElements() lead from there to inner
 * values, and each read copies the handle's bytes back into a simdjson element. The handles refer
 * to data inside the parser, so they must not be used once the document is gone or has parsed
 * another text. A getter asked for the wrong JSON type returns nothing rather than throwing.
 */
#include "OlvarCore/Json/TextElement.h"

#include "OlvarCore/Json/JsonError.h"

#include <QJsonArray>
#include <QJsonObject>

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace Json {
namespace {

// Handles carry elements by memcpy, which needs a trivially copyable type. A library whose element
// breaks these limits stops the build here.
static_assert(sizeof(simdjson::dom::element) <= 16 && alignof(simdjson::dom::element) <= 8
              && std::is_trivially_copyable_v<simdjson::dom::element>);

QString textOf(std::string_view utf8)
{
    // The length is passed on, so a text containing U+0000 is not cut short.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

struct TextDocument::Parser
{
    simdjson::dom::parser parser;
};

// The handle is the parser's own element, kept as bytes so that the parser's header stays here.
static simdjson::dom::element elementOf(const unsigned char *handle)
{
    simdjson::dom::element element;
    std::memcpy(static_cast<void *>(&element), handle, sizeof element);
    return element;
}

static void storeElement(unsigned char *handle, const simdjson::dom::element &element)
{
    std::memcpy(handle, static_cast<const void *>(&element), sizeof element);
}

TextElement::Kind TextElement::kind() const
{
    using simdjson::dom::element_type;
    switch (elementOf(m_handle).type()) {
    case element_type::ARRAY:
        return Kind::Array;
    case element_type::OBJECT:
        return Kind::Object;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return Kind::Number;
    case element_type::STRING:
        return Kind::String;
    case element_type::BOOL:
        return Kind::Bool;
    case element_type::NULL_VALUE:
        break;
    }
    return Kind::Null;
}

std::optional<QString> TextElement::string() const
{
    std::string_view text;
    // get() returns an error code, so a true result means the element is not a string.
    if (elementOf(m_handle).get_string().get(text))
        return std::nullopt;
    return textOf(text);
}

std::optional<bool> TextElement::boolean() const
{
    bool value = false;
    if (elementOf(m_handle).get_bool().get(value))
        return std::nullopt;
    return value;
}

// Integers beyond 2^53 are rounded to the nearest double: 9007199254740993 becomes
// 9007199254740992.
std::optional<double> TextElement::number() const
{
    const simdjson::dom::element element = elementOf(m_handle);
    switch (element.type()) {
    case simdjson::dom::element_type::INT64:
        return double(int64_t(element));
    case simdjson::dom::element_type::UINT64:
        return double(uint64_t(element));
    case simdjson::dom::element_type::DOUBLE:
        return double(element);
    default:
        return std::nullopt;
    }
}

std::optional<qint64> TextElement::integer() const
{
    const simdjson::dom::element element = elementOf(m_handle);
    switch (element.type()) {
    case simdjson::dom::element_type::INT64:
        return qint64(int64_t(element));
    case simdjson::dom::element_type::DOUBLE: {
        // Written with a fraction or an exponent, a whole number in range is still an integer.
        const double value = double(element);
        // The upper bound is strict because 2^63 does not fit while -2^63 does, and the range is
        // tested before the cast, which is undefined outside it. 1e3 gives 1000 and 3.5 gives
        // nothing.
        if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63)
            return qint64(value);
        return std::nullopt;
    }
    default: // past 2^63 - 1 no integer of 64 bits holds it
        return std::nullopt;
    }
}

// Gives nothing both for a missing key and for an element that is not an object; kind() tells the
// two apart.
std::optional<TextElement> TextElement::member(QLatin1StringView key) const
{
    simdjson::dom::object object;
    if (elementOf(m_handle).get_object().get(object))
        return std::nullopt;
    simdjson::dom::element found;
    if (object.at_key(std::string_view(key.data(), size_t(key.size()))).get(found))
        return std::nullopt;
    TextElement element;
    storeElement(element.m_handle, found);
    return element;
}

// Adds to what the list already holds, and leaves it unchanged when the element is not an array.
void TextElement::appendElements(QVarLengthArray<TextElement, 16> &out) const
{
    simdjson::dom::array array;
    if (elementOf(m_handle).get_array().get(array))
        return;
    out.reserve(out.size() + qsizetype(array.size()));
    for (const simdjson::dom::element item : array) {
        TextElement element;
        storeElement(element.m_handle, item);
        out.append(element);
    }
}

QJsonValue TextElement::toJsonValue() const
{
    const simdjson::dom::element element = elementOf(m_handle);
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        QJsonArray array;
        for (const simdjson::dom::element item : simdjson::dom::array(element)) {
            TextElement child;
            storeElement(child.m_handle, item);
            // The recursion goes as deep as the nesting, which the parser has already limited
            // while reading the text.
            array.append(child.toJsonValue());
        }
        return array;
    }
    case simdjson::dom::element_type::OBJECT: {
        QJsonObject object;
        for (const simdjson::dom::key_value_pair member : simdjson::dom::object(element)) {
            TextElement child;
            storeElement(child.m_handle, member.value);
            // insert() replaces an existing entry, so the last value of a repeated key remains.
            object.insert(textOf(member.key), child.toJsonValue());
        }
        return object;
    }
    case simdjson::dom::element_type::INT64:
        return qint64(int64_t(element));
    // simdjson uses this type only above 2^63 - 1, where QJsonValue has no integer form, so the
    // value becomes a double and may lose its low digits.
    case simdjson::dom::element_type::UINT64:
        return double(uint64_t(element));
    case simdjson::dom::element_type::DOUBLE:
        return double(element);
    case simdjson::dom::element_type::STRING:
        return textOf(std::string_view(element));
    case simdjson::dom::element_type::BOOL:
        return bool(element);
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// The parser of the thread's last document, kept with its buffers for the next one: a fresh
// parser's buffers are new memory, and touching it page by page costs more than the parse itself.
// A document made while another is open on the same thread gets a parser of its own.
std::unique_ptr<TextDocument::Parser> &TextDocument::spareParser()
{
    thread_local std::unique_ptr<Parser> spare;
    return spare;
}

// Moving the spare out leaves the slot null, which is how a second document on the thread comes to
// make its own parser.
TextDocument::TextDocument()
    : m_parser(spareParser() ? std::move(spareParser()) : std::make_unique<Parser>())
{ }

TextDocument::~TextDocument()
{
    // Buffers grown for an outsized text are let go rather than held for the rest of the run.
    constexpr size_t keptTextBytes = size_t(64) << 20;
    // The limit is 64 MiB. When documents overlap, the first to end can fill the slot, and a later
    // one that finds it taken frees its parser.
    if (!spareParser() && m_parser->parser.capacity() <= keptTextBytes)
        spareParser() = std::move(m_parser);
}

qsizetype TextDocument::padding()
{
    return qsizetype(simdjson::SIMDJSON_PADDING);
}

TextElement TextDocument::parse(const QByteArray &text)
{
    // simdjson reads a little past the end of the text. Spare capacity is enough for that, since
    // it belongs to the same allocation; otherwise the parser is told to copy the text into a
    // padded buffer first. Bytes wrapped without a copy report no capacity and take the second
    // way.
    const bool padded = text.capacity() - text.size() >= padding();
    simdjson::dom::element root;
    if (const simdjson::error_code error
        = m_parser->parser.parse(text.constData(), size_t(text.size()), !padded).get(root)) {
        // The path is empty because the text failed as a whole, before any value had a place in
        // it.
        throw DecodeError(DecodeError::Kind::DataCorrupted, QString(),
                          QStringLiteral("The given data was not valid JSON (%1).")
                              .arg(QString::fromUtf8(simdjson::error_message(error))));
    }
    TextElement element;
    storeElement(element.m_handle, root);
    return element;
}

} // namespace Json
