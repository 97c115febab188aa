#pragma once

#include "Platform/BackendClient/AuthClient.h"
#include "Platform/BackendClient/BackendSettings.h"
#include "Platform/BackendClient/PostgrestQuery.h"
#include "Platform/BackendClient/RealtimeClient.h"
#include "Platform/BackendClient/SessionStorage.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <memory>

// The client of the backend: REST rows and remote procedures, auth and realtime over one base
// URL and one publishable key. REST calls carry the signed-in user's access token (refreshed
// first when it has expired), or the key alone when nobody is signed in; realtime follows every
// new token and closes when the session ends.
class BackendClient : public QObject
{
    Q_OBJECT

public:
    // Without a storage, the session lives in memory only.
    explicit BackendClient(BackendClientSettings settings, std::shared_ptr<SessionStorage> storage = nullptr,
                           QObject *parent = nullptr);
    ~BackendClient() override;

    const BackendClientSettings &settings() const { return m_settings; }
    AuthClient *auth() const { return m_auth; }
    RealtimeClient *realtime() const { return m_realtime; }
    QNetworkAccessManager *network() const { return m_network; }

    PostgrestQuery from(const QString &table);
    PostgrestQuery rpc(const QString &function, const QJsonObject &params = {});

    // Sends a built REST request; a refusal throws a BackendError with the server's code,
    // message, details and hint.
    static QCoro::Task<RestResponse> performRest(QPointer<BackendClient> client, RestRequest request);

signals:
    // A REST request got an answer from the server (whatever its status): the backend can be
    // reached.
    void restAnswered();
    // A REST request got no answer at all: `error` says why (no route, refused, timed out…).
    void restUnanswered(QNetworkReply::NetworkError error);
    // The server refused a REST request for want of rights (SQLSTATE 42501).
    void permissionRefused();

private:
    void onAuthStateChanged(AuthChangeEvent event, const std::optional<BackendSession> &session);

    BackendClientSettings m_settings;
    QNetworkAccessManager *m_network;
    AuthClient *m_auth;
    RealtimeClient *m_realtime;
};
