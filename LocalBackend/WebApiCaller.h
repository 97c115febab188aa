#pragma once

#include "LocalBackend/Caller.h"
#include "LocalBackend/HttpExchange.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace LocalBackend {

class PgConnection;

// The pieces every planner route of the web API shares: its answers, its caller and its workspace.
namespace WebApiCaller {

HttpReply error(int status, const QString &message);
HttpReply data(const QJsonValue &data);
std::optional<QJsonObject> jsonObject(const QByteArray &body);

// The signed-in user the bearer token names; none for no token, the publishable key or a bad one.
std::optional<Caller> signedIn(const Jwt &jwt, const HttpExchange &exchange, PgConnection &conn);

// "X-Organization-Id", when sent, must name a workspace the caller is an active member of: the
// answer to send when it does not, or none.
std::optional<HttpReply> refuseForeignWorkspace(const Caller &caller, const HttpExchange &exchange, PgConnection &conn);

// The canonical text of a UUID, or none.
std::optional<QString> uuid(const QString &text);

// The path's parts after "/api/planner/", split on "/".
QStringList plannerPath(const QString &path);

} // namespace WebApiCaller

} // namespace LocalBackend
