#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QVarLengthArray>

#include <memory>
#include <optional>

namespace Json {

class TextDocument;

// One value inside JSON text parsed by a TextDocument, read in place: no JSON value tree is built,
// and a string becomes a QString only when it is read. Valid while its document lives.
class TextElement
{
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    // A placeholder for containers, to be assigned before it is read.
    TextElement() = default;

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }

    // Each answers nothing for a value of another kind.
    std::optional<QString> string() const;
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    // A number with no fractional part that fits 64 bits, as QJsonValue::toInteger() judges it.
    std::optional<qint64> integer() const;

    // An object's member; nothing when the key is absent or this is no object.
    std::optional<TextElement> member(QLatin1StringView key) const;
    // An array's elements in order; nothing is appended for anything else.
    void appendElements(QVarLengthArray<TextElement, 16> &out) const;

    // The same value in Qt's form, for readers that take one.
    QJsonValue toJsonValue() const;

private:
    friend class TextDocument;

    // The parser's own handle to the value (a document pointer and a position in it).
    alignas(8) unsigned char m_handle[16] = {};
};

// JSON text parsed for reading in place, with a parser made for speed; the reader of the disk
// caches, whose lists are read whole at start-up.
class TextDocument
{
public:
    TextDocument();
    ~TextDocument();
    TextDocument(const TextDocument &) = delete;
    TextDocument &operator=(const TextDocument &) = delete;

    // The document's top value. Invalid JSON (or text that is not UTF-8) is a DecodeError of kind
    // DataCorrupted. The text is copied only when it lacks the parser's padding past its end.
    TextElement parse(const QByteArray &text);

    // Bytes the parser may read past the end of the text; a buffer reserved with this much spare
    // room is parsed where it is.
    static qsizetype padding();

private:
    struct Parser;
    static std::unique_ptr<Parser> &spareParser();
    std::unique_ptr<Parser> m_parser;
};

} // namespace Json
