#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>

// Rows of a list answer that decode; one malformed row costs that row, not the whole list. An
// answer that is no array gives an empty list.
namespace LenientList {

// With a category, every skipped row leaves one error line naming the label (the kind of record)
// and why it did not decode.
template<typename T>
QList<T> decode(const QJsonValue &answer, const QLoggingCategory *category = nullptr, const char *label = nullptr)
{
    try {
        return Json::decodeValue<QList<T>>(answer);
    } catch (const Json::DecodeError &) { }
    QList<T> rows;
    for (const QJsonValue &element : answer.toArray()) {
        try {
            rows.append(Json::decodeValue<T>(element));
        } catch (const Json::DecodeError &error) {
            if (category && category->isCriticalEnabled())
                QMessageLogger(nullptr, 0, nullptr, category->categoryName())
                    .critical("skipped malformed %s: %s", label ? label : "row", error.what());
        }
    }
    return rows;
}

// The same from the answer's text. When every row decodes, the text is read in place by the fast
// reader, by the same rules: a long list takes several times as long through a JSON document.
// Otherwise `json` gives the answer as a JSON value, read row by row as above.
template<typename T, typename AsJson>
QList<T> decodeText(const QByteArray &text, AsJson json, const QLoggingCategory *category = nullptr,
                    const char *label = nullptr)
{
    try {
        return Json::decodeText<QList<T>>(text);
    } catch (const Json::DecodeError &) { }
    return decode<T>(json(), category, label);
}

} // namespace LenientList
