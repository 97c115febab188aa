/*
 * Checks and answer wrappers shared by the routes. A bearer token becomes a Caller, which can then
 * be tested against the workspace header. An empty optional means failure from signedIn, uuid and
 * jsonObject, but a pass from refuseForeignWorkspace.
 */
#include "LocalBackend/WebApiCaller.h"

#include "LocalBackend/PgConnection.h"

#include <QJsonDocument>
#include <QUuid>

namespace LocalBackend::WebApiCaller {

HttpReply error(int status, const QString &message)
{
    return HttpReply::json(status, {{QStringLiteral("error"), message}});
}

HttpReply data(const QJsonValue &data)
{
    return HttpReply::json(200, {{QStringLiteral("data"), data}});
}

std::optional<QJsonObject> jsonObject(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<Caller> signedIn(const Jwt &jwt, const HttpExchange &exchange, PgConnection &conn)
{
    const QByteArray token = exchange.bearerToken();
    if (token.isEmpty())
        return std::nullopt;
    const CallerResult resolved = resolveCaller(jwt, {}, token, conn);
    if (!resolved.caller || !resolved.caller->authenticated)
        return std::nullopt;
    return resolved.caller;
}

// A request without the header passes. A malformed id gets the same 403 as a foreign workspace,
// and parsing it first keeps bad text from failing the query's uuid cast. A membership with a null
// status counts as active.
std::optional<HttpReply> refuseForeignWorkspace(const Caller &caller, const HttpExchange &exchange, PgConnection &conn)
{
    const QByteArray header = exchange.header("X-Organization-Id");
    if (header.isEmpty())
        return std::nullopt;
    const std::optional<QString> workspace = uuid(QString::fromUtf8(header));
    const QString refusal = QStringLiteral("You are not a member of this workspace.");
    if (!workspace)
        return error(403, refusal);
    const PgResult membership
        = conn.exec("SELECT 1 FROM public.organization_members WHERE organization_id = $1::uuid AND user_id = $2::uuid "
                    "AND (status = 'active' OR status IS NULL)",
                    {workspace->toUtf8(), caller.userId.toUtf8()});
    if (membership.rows() == 0)
        return error(403, refusal);
    return std::nullopt;
}

// QUuid also reads the braced form, which the length of 36 shuts out. The nil UUID is refused like
// unparsable text, as both come back null.
std::optional<QString> uuid(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id.toString(QUuid::WithoutBraces);
}

// "/api/planner/cards/7" gives "cards" and "7"; the bare prefix gives one empty part, a path
// outside it an empty list.
QStringList plannerPath(const QString &path)
{
    static const QString prefix = QStringLiteral("/api/planner/");
    if (!path.startsWith(prefix))
        return {};
    return path.mid(prefix.size()).split(u'/');
}

} // namespace LocalBackend::WebApiCaller
