/*
 * Turns the ways a backend call can fail into one exception type. The named factories fix the kind
 * and leave out what does not apply, and the two answer parsers read a server's JSON body and end
 * in http(). Both tolerate a body that is not JSON, so a failed request still gets a readable
 * message.
 */
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

namespace {

// Renders whatever JSON type the server used as text: a string as it is, null or missing as empty,
// an object or array as compact JSON, and a number such as 42 as "42".
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

// Returns the first non-empty string in the order of the keys. Numbers and other types are passed
// over, unlike in textOf.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

} // namespace

BackendError::BackendError(Kind kind, int httpStatus, QString code, QString message, QString details, QString hint,
                           QNetworkReply::NetworkError networkError)
    : m_kind(kind)
    , m_httpStatus(httpStatus)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_networkError(networkError)
{
    // Assembled from the inside out: message "denied", code "42501" and status 403 become "403
    // 42501: denied". An empty code or a zero status drops its part.
    QString text = m_message;
    if (!m_code.isEmpty())
        text = m_code + QStringLiteral(": ") + text;
    if (m_httpStatus != 0)
        text = QString::number(m_httpStatus) + QLatin1Char(' ') + text;
    // Kept as a member because what() returns a pointer into these bytes, which must live as long
    // as the error.
    m_what = text.toUtf8();
}

BackendError BackendError::http(int status, QString code, QString message, QString details, QString hint)
{
    return BackendError(Kind::Http, status, std::move(code), std::move(message), std::move(details), std::move(hint));
}

BackendError BackendError::transport(QNetworkReply::NetworkError error, const QString &path)
{
    // valueToKey gives null for a value the enum does not name; the number then serves as the
    // code.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    const QString code = name ? QString::fromLatin1(name) : QString::number(int(error));
    return BackendError(Kind::Transport, 0, code, QStringLiteral("The request to %1 failed (%2).").arg(path, code), {},
                        {}, error);
}

BackendError BackendError::decoding(const QString &what)
{
    return BackendError(Kind::Decoding, 0, {}, what);
}

BackendError BackendError::noSession()
{
    return BackendError(Kind::NoSession, 0, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"));
}

BackendError BackendError::client(QString code, QString message)
{
    return BackendError(Kind::Client, 0, std::move(code), std::move(message));
}

BackendError BackendError::fromRestAnswer(int status, const QByteArray &body)
{
    // A body that is not a JSON object parses to an empty one, so an HTML page sent with status
    // 502 leads to the fallback message below and empty code, details and hint.
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    QString message = textOf(o.value(QStringLiteral("message")));
    if (message.isEmpty())
        message = QStringLiteral("The request failed with status %1.").arg(status);
    return http(status, textOf(o.value(QStringLiteral("code"))), message, textOf(o.value(QStringLiteral("details"))),
                textOf(o.value(QStringLiteral("hint"))));
}

BackendError BackendError::fromAuthAnswer(int status, const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    // "code" may be the HTTP status as a number; the text code then comes from "error_code".
    const QString code = firstText(o, {"code", "error_code", "error"});
    // "error" is the last choice for both texts, so a body holding only {"error":"invalid_grant"}
    // yields that word as code and as message.
    QString message = firstText(o, {"message", "msg", "error_description", "error"});
    if (message.isEmpty())
        message = QStringLiteral("The auth request failed with status %1.").arg(status);
    return http(status, code, message);
}
