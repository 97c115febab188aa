#pragma once

#include "Platform/BackendClient/HttpTransport.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

class BackendClient;

// The session's own calls to the product's web API (workspace switch, account deletion).
namespace AccountCall {

// Posts the body with the bearer token and answers any HTTP status. A reply that came back but is
// not HTTP (or a connection the server closed without answering) throws AccountError "No response
// from the server."; a failure to reach the server at
// all throws the transport error unchanged, so that callers can tell the two apart.
QCoro::Task<HttpAnswer> post(BackendClient *client, QUrl url, QJsonObject body, QString accessToken);

} // namespace AccountCall
