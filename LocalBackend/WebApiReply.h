#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace LocalBackend::WebApiReply {

// The web API answers {"error": "…"} with a sentence for people, or {"data": …}.
inline HttpReply error(int status, const QString &message)
{
    return HttpReply::json(status, {{QStringLiteral("error"), message}});
}

inline HttpReply data(const QJsonObject &data)
{
    return HttpReply::json(200, {{QStringLiteral("data"), data}});
}

// The request body when it is a JSON object.
inline std::optional<QJsonObject> jsonObject(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace LocalBackend::WebApiReply
