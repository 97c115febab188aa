#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QVarLengthArray>

// Compact JSON text written in one pass into one growing buffer, byte for byte what
// QJsonDocument::toJson(Compact) writes for the same value: object members in key order, "/"
// not escaped, other characters below U+0020 as short or "\u00xx" escapes, text as UTF-8 (a lone
// surrogate as a "\uxxxx" escape), whole doubles without a fraction.
//
// Records write their members in their own order; an object whose members did not arrive in key
// order is put in order when it ends (a later member of the same key replaces an earlier one, as
// in QJsonObject). Keys are compared as written, which is the key order for the ASCII keys of
// records.
class JsonTextWriter
{
public:
    explicit JsonTextWriter(qsizetype reserve = 0);

    void beginObject();
    void key(QLatin1StringView name);
    void endObject();

    void beginArray();
    // Before each element of the array that is open.
    void element();
    void endArray();

    void string(QStringView text);
    void latin1(QLatin1StringView text);
    void integer(qint64 value);
    // Throws Json::EncodeError for infinities and NaN.
    void number(double value);
    void boolean(bool value);
    void null();
    void value(const QJsonValue &value);

    QByteArray take() { return std::move(m_out); }

private:
    struct Member
    {
        qsizetype start; // the key's opening quote
        qsizetype keyEnd; // after the key's closing quote
        qsizetype end; // after the value
    };
    struct Frame
    {
        qsizetype start = 0; // after the opening bracket
        bool object = false;
        bool empty = true;
        bool ordered = true;
        QVarLengthArray<Member, 32> members;
    };

    void closeMember();
    void putInOrder(Frame &frame);
    QByteArrayView keyOf(const Member &member) const;

    QByteArray m_out;
    QVarLengthArray<Frame, 8> m_frames;
    QByteArray m_scratch;
};
