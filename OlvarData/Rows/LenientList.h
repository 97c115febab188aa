#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>

// Rows of a list answer that decode; one malformed row costs that row, not the whole list. An
// answer that is no array gives an empty list.
namespace LenientList {

template<typename T>
QList<T> decode(const QJsonValue &answer)
{
    try {
        return Json::decodeValue<QList<T>>(answer);
    } catch (const Json::DecodeError &) { }
    QList<T> rows;
    for (const QJsonValue &element : answer.toArray()) {
        try {
            rows.append(Json::decodeValue<T>(element));
        } catch (const Json::DecodeError &) { }
    }
    return rows;
}

} // namespace LenientList
