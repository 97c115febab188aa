#include "Platform/BackendClient/RestRequest.h"

#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QByteArray RestRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QJsonValue RestResponse::json() const
{
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    // Wrapped so that a bare scalar answer (an rpc returning a number) parses too.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw BackendError::decoding(QStringLiteral("The answer is not valid JSON."));
    return doc.array().at(0);
}
