#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QDateTime>

// The system's standard JSON settings: strict reading with exact keys and no conversions between
// numbers, booleans and text; compact writing with "/" unescaped. Dates travel as seconds since
// 2001-01-01T00:00:00Z.
namespace OlvarJSON {

struct Decoder
{
    template<typename T>
    T decode(const QByteArray &bytes) const
    {
        return Json::decode<T>(bytes);
    }
};

struct Encoder
{
    template<typename T>
    QByteArray encode(const T &value) const
    {
        return Json::encode(value);
    }
};

inline Decoder decoder()
{
    return {};
}
inline Encoder encoder()
{
    return {};
}

template<typename T>
T decode(const QByteArray &bytes)
{
    return decoder().decode<T>(bytes);
}

template<typename T>
QByteArray encode(const T &value)
{
    return encoder().encode(value);
}

// Dates in the platform's default coding: seconds since the 2001 reference date.
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromSecondsSinceReferenceDate(double seconds);

} // namespace OlvarJSON
