/*
 * Looks up request headers and turns answer bodies into JSON values, with a decoding BackendError
 * for text that does not parse.
 */
#include "Platform/BackendClient/RestRequest.h"

#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QByteArray RestRequest::header(const QByteArray &name) const
{
    // The first match wins, whatever its letter case; an absent header gives the same empty array
    // as a header with an empty value.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QJsonValue RestResponse::json() const
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QJsonValue::Null;
    QJsonParseError error;
    if (trimmed.startsWith('[') || trimmed.startsWith('{')) {
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        if (error.error == QJsonParseError::NoError)
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    } else {
        // A bare scalar (an rpc answering a number or a text) parses as the one element of an
        // array.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &error);
        // 42 is parsed as [42] and comes back as a number, while 1,2 would pass as [1,2], so the
        // size check rejects it.
        if (error.error == QJsonParseError::NoError && doc.array().size() == 1)
            return doc.array().at(0);
    }
    throw BackendError::decoding(QStringLiteral("The answer is not valid JSON."));
}
