/*
 * Appends JSON text to one buffer while a stack of frames remembers, for each open bracket, where
 * its content starts and whether a comma is due. Objects written through key() also record the
 * byte range of each member, so endObject() can rearrange finished text instead of holding values
 * back. The caller keeps the order: key() before a member's value, element() before an array item,
 * and a matching end call for each begin. Positions are kept as offsets, not pointers, because the
 * buffer moves as it grows.
 */
#include "OlvarCore/Json/JsonTextWriter.h"

#include "OlvarCore/Json/JsonError.h"
#include "OlvarCore/Process/AllocatorSettings.h"
#include "OlvarCore/Process/FreshMemory.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Room for `more` bytes past the end. QByteArray::resize() allocates exactly what it is asked for,
// so a buffer that grows string by string would be copied whole every time: it doubles instead.
// A buffer large enough to be mapped on its own is mapped whole before it is written.
void makeRoom(QByteArray &out, qsizetype more)
{
    const qsizetype needed = out.size() + more;
    if (needed <= out.capacity())
        return;
    // With 100 bytes used out of 100, asking for 30 more reserves 200, and asking for 500 more
    // reserves 600.
    const qsizetype capacity = std::max(needed, out.capacity() * 2);
    constexpr auto ownMapping = qsizetype(AllocatorSettings::ownMappingBytes);
    if (capacity < ownMapping) {
        out.reserve(capacity);
    } else if (out.capacity() >= ownMapping) {
        // Already a mapping of its own: it grows in place, and only its new pages need mapping.
        const qsizetype used = out.size();
        out.reserve(capacity);
        FreshMemory::mapForWriting(out.data() + used, std::size_t(out.capacity() - used));
    } else {
        // Moving out of the heap: map the new block first, then copy, rather than let the copy
        // fault its pages in one by one.
        QByteArray larger;
        larger.reserve(capacity);
        FreshMemory::mapForWriting(larger.data(), std::size_t(larger.capacity()));
        // This fits in the capacity reserved above, so the block just mapped is the one that gets
        // filled.
        larger.append(out.constData(), out.size());
        out.swap(larger);
    }
}

void appendEscaped(QByteArray &out, QStringView text)
{
    // At most six bytes per UTF-16 unit ("\uxxxx"); three for any other unit as UTF-8.
    const qsizetype start = out.size();
    makeRoom(out, text.size() * 6 + 2);
    // Opening the worst case up front lets the loop write through a bare pointer without checks,
    // and the last resize cuts off the rest. For "ab" 14 bytes are opened and 4 are kept.
    out.resize(start + text.size() * 6 + 2);
    char *cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *cursor++ = char(u);
                continue;
            }
            *cursor++ = '\\';
            switch (u) {
            case u'"':
                *cursor++ = '"';
                break;
            case u'\\':
                *cursor++ = '\\';
                break;
            case 0x8:
                *cursor++ = 'b';
                break;
            case 0xC:
                *cursor++ = 'f';
                break;
            case 0xA:
                *cursor++ = 'n';
                break;
            case 0xD:
                *cursor++ = 'r';
                break;
            case 0x9:
                *cursor++ = 't';
                break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = hexDigit(u >> 4);
                *cursor++ = hexDigit(u & 0xF);
            }
        } else if (u < 0x800) {
            *cursor++ = char(0xC0 | (u >> 6));
            *cursor++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *cursor++ = char(0xE0 | (u >> 12));
            *cursor++ = char(0x80 | ((u >> 6) & 0x3F));
            *cursor++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // The low half is consumed here too, so the pair gives one four-byte sequence: D83D
            // DE00 is U+1F600, written as F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            *cursor++ = char(0xF0 | (c >> 18));
            *cursor++ = char(0x80 | ((c >> 12) & 0x3F));
            *cursor++ = char(0x80 | ((c >> 6) & 0x3F));
            *cursor++ = char(0x80 | (c & 0x3F));
        } else {
            // A surrogate without its partner has no UTF-8 form.
            *cursor++ = '\\';
            *cursor++ = 'u';
            *cursor++ = hexDigit((u >> 12) & 0xF);
            *cursor++ = hexDigit((u >> 8) & 0xF);
            *cursor++ = hexDigit((u >> 4) & 0xF);
            *cursor++ = hexDigit(u & 0xF);
        }
    }
    *cursor++ = '"';
    out.resize(cursor - out.constData());
}
} // namespace

JsonTextWriter::JsonTextWriter(qsizetype reserve)
{
    m_out.reserve(reserve);
}

void JsonTextWriter::beginObject()
{
    makeRoom(m_out, 1);
    m_out += '{';
    Frame frame;
    frame.start = m_out.size();
    frame.object = true;
    m_frames.append(std::move(frame));
}

// Ends the previous member, writes the comma and the name, and opens a new member record. The
// previous end has to be taken before the comma goes in, or the comma would travel with that
// member when putInOrder() moves it.
void JsonTextWriter::key(QLatin1StringView name)
{
    Frame &frame = m_frames.last();
    closeMember();
    // A comma, two quotes and a colon; a name that needs escapes asks for its larger room further
    // down.
    makeRoom(m_out, name.size() + 4);
    if (!frame.empty)
        m_out += ',';
    frame.empty = false;
    const qsizetype start = m_out.size();
    latin1(name);
    const qsizetype keyEnd = m_out.size();
    m_out += ':';
    // The comparison leaves out the quotes and is strict, so a repeated key clears the flag as
    // well and reaches putInOrder(). Once cleared, the flag stays so and later keys are not
    // compared.
    if (!frame.members.isEmpty() && frame.ordered) {
        const Member &previous = frame.members.last();
        frame.ordered = keyOf(previous) < QByteArrayView(m_out.constData() + start + 1, keyEnd - start - 2);
    }
    // The end stays at -1 until closeMember() learns where the value stops.
    frame.members.append(Member{start, keyEnd, -1});
}

// Takes the current length of the text as the end of the last member, which holds only while
// nothing has been written after its value. An object without members, or a member already closed,
// is left alone.
void JsonTextWriter::closeMember()
{
    Frame &frame = m_frames.last();
    if (!frame.members.isEmpty() && frame.members.last().end < 0)
        frame.members.last().end = m_out.size();
}

// The key's text between its quotes.
QByteArrayView JsonTextWriter::keyOf(const Member &member) const
{
    // The view points into m_out and must not be kept across a write to it.
    return QByteArrayView(m_out.constData() + member.start + 1, member.keyEnd - member.start - 2);
}

// The last member is closed before the bracket is written, so its range does not include it. An
// inner object is already in its final form when the member holding it is closed, so its
// rearranging upsets no recorded offset.
void JsonTextWriter::endObject()
{
    closeMember();
    Frame &frame = m_frames.last();
    if (!frame.ordered)
        putInOrder(frame);
    makeRoom(m_out, 1);
    m_out += '}';
    m_frames.removeLast();
}

// Sorts the member records, drops the earlier ones of a repeated key and rewrites the object's
// content. Keys b, a, b with values 1, 2, 3 come out as a with 2, then b with 3.
void JsonTextWriter::putInOrder(Frame &frame)
{
    // The sort must be stable: equal keys stay in the order they were written, so the last of a
    // run is the latest.
    std::stable_sort(frame.members.begin(), frame.members.end(),
                     [this](const Member &a, const Member &b) { return keyOf(a) < keyOf(b); });
    // A later member of the same key wins, as an insert into a QJsonObject does.
    QVarLengthArray<Member, 32> kept;
    for (qsizetype i = 0; i < frame.members.size(); ++i) {
        if (i + 1 < frame.members.size() && keyOf(frame.members[i + 1]) == keyOf(frame.members[i]))
            continue;
        kept.append(frame.members[i]);
    }
    // The members are written back over the bytes they came from, so they are read from a copy.
    m_scratch.resize(0);
    m_scratch.append(m_out.constData() + frame.start, m_out.size() - frame.start);
    // Moved back by frame.start so that offsets counted from the start of m_out index the copy:
    // with a start of 10, a member at 12 is read from byte 2.
    const char *source = m_scratch.constData() - frame.start;
    // keyOf() reads m_out, so sorting and dropping must be finished before the text is cut here.
    m_out.resize(frame.start);
    // The result is never longer than the text just cut, so no call to makeRoom() is needed.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i)
            m_out += ',';
        m_out.append(source + kept[i].start, kept[i].end - kept[i].start);
    }
}

void JsonTextWriter::beginArray()
{
    makeRoom(m_out, 1);
    m_out += '[';
    Frame frame;
    frame.start = m_out.size();
    m_frames.append(std::move(frame));
}

void JsonTextWriter::element()
{
    Frame &frame = m_frames.last();
    makeRoom(m_out, 1);
    if (!frame.empty)
        m_out += ',';
    frame.empty = false;
}

void JsonTextWriter::endArray()
{
    makeRoom(m_out, 1);
    m_out += ']';
    m_frames.removeLast();
}

void JsonTextWriter::string(QStringView text)
{
    appendEscaped(m_out, text);
}

// Copies the text as it is when no byte needs an escape or a two-byte UTF-8 form. A single byte
// such as 0xE9 sends the whole text through string() instead.
void JsonTextWriter::latin1(QLatin1StringView text)
{
    bool plain = true;
    for (const char c : text) {
        const uchar u = uchar(c);
        if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (!plain) {
        string(QString(text));
        return;
    }
    makeRoom(m_out, text.size() + 2);
    m_out += '"';
    m_out.append(text.data(), text.size());
    m_out += '"';
}

void JsonTextWriter::integer(qint64 value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    makeRoom(m_out, result.ptr - digits);
    m_out.append(digits, result.ptr - digits);
}

void JsonTextWriter::number(double value)
{
    if (!std::isfinite(value))
        throw Json::EncodeError(QStringLiteral("Unable to encode %1 directly in JSON.").arg(value));
    makeRoom(m_out, 32);
    // The fewest digits that read back as the same double: 3.0 gives 3 and 0.1 gives 0.1.
    m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void JsonTextWriter::boolean(bool value)
{
    makeRoom(m_out, 5);
    m_out += value ? QByteArrayView("true") : QByteArrayView("false");
}

void JsonTextWriter::null()
{
    makeRoom(m_out, 4);
    m_out += QByteArrayView("null");
}

// Writes a ready-made value, calling itself for what arrays and objects hold.
void JsonTextWriter::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        null();
        return;
    case QJsonValue::Bool:
        boolean(value.toBool());
        return;
    case QJsonValue::Double: {
        // A JSON value holds either an integer or a double, and each is written in its own form;
        // a double that is not finite is written as null, as QJsonDocument does.
        const QCborValue held = QCborValue::fromJsonValue(value);
        if (held.isInteger())
            integer(held.toInteger());
        else if (std::isfinite(held.toDouble()))
            number(held.toDouble());
        else
            null();
        return;
    }
    case QJsonValue::String:
        string(value.toString());
        return;
    case QJsonValue::Array:
        beginArray();
        for (const QJsonValue &item : value.toArray()) {
            element();
            this->value(item);
        }
        endArray();
        return;
    case QJsonValue::Object: {
        // QJsonObject keeps its keys in order already.
        const QJsonObject object = value.toObject();
        // With sorted and unique keys there is nothing to rearrange, so no frame is pushed and a
        // local flag decides the commas.
        makeRoom(m_out, 1);
        m_out += '{';
        bool first = true;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            makeRoom(m_out, 1);
            if (!first)
                m_out += ',';
            first = false;
            string(it.key());
            makeRoom(m_out, 1);
            m_out += ':';
            this->value(it.value());
        }
        makeRoom(m_out, 1);
        m_out += '}';
        return;
    }
    // JSON has no form for this; null keeps the text valid after a key or a comma.
    case QJsonValue::Undefined:
        null();
        return;
    }
}
