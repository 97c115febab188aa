/*
 * Builds the auth and realtime parts around one network manager and sends the REST requests that
 * PostgrestQuery describes. Auth state flows one way: a new session's token goes to the realtime
 * client, and a sign-out takes it away and closes the socket. A REST call asks auth for a token,
 * sends through sendHttp, reports by signal whether the server could be reached, and then returns
 * the answer or throws.
 */
#include "Platform/BackendClient/BackendClient.h"

#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/HttpTransport.h"
#include "Platform/BackendClient/InMemorySessionStorage.h"

#include <QJsonDocument>

BackendClient::BackendClient(BackendClientSettings settings, std::shared_ptr<SessionStorage> storage, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new QNetworkAccessManager(this))
{
    if (!storage)
        storage = std::make_shared<InMemorySessionStorage>();
    // Runs after the storage fallback, so the auth client is handed a real storage object.
    m_auth = new AuthClient(m_settings, std::move(storage), m_network, this);
    m_realtime = new RealtimeClient(RealtimeClient::endpointFor(m_settings.url, m_settings.publishableKey),
                                    m_settings.publishableKey, m_settings.realtime, this);
    // A session that is already current was not announced through the connection made below, so
    // its token is passed on here.
    if (const auto session = m_auth->currentSession())
        m_realtime->setAuth(session->accessToken);
    connect(m_auth, &AuthClient::authStateChanged, this, &BackendClient::onAuthStateChanged);
}

BackendClient::~BackendClient() = default;

void BackendClient::onAuthStateChanged(AuthChangeEvent event, const std::optional<BackendSession> &session)
{
    if (event == AuthChangeEvent::SignedOut) {
        m_realtime->setAuth(std::nullopt);
        m_realtime->removeAllChannels();
        m_realtime->disconnectSocket();
        return;
    }
    // An event other than SignedOut that brings no session leaves the realtime token as it was.
    if (session)
        m_realtime->setAuth(session->accessToken);
}

PostgrestQuery BackendClient::from(const QString &table)
{
    return PostgrestQuery(table, this);
}

PostgrestQuery BackendClient::rpc(const QString &function, const QJsonObject &params)
{
    return PostgrestQuery::rpc(function, params, this);
}

// Static, with its arguments taken by value: the coroutine frame holds them, and the QPointer
// turns null if the client is destroyed during a wait.
QCoro::Task<RestResponse> BackendClient::performRest(QPointer<BackendClient> client, RestRequest request)
{
    if (!client)
        throw BackendError::client(QStringLiteral("client_gone"),
                                   QStringLiteral("The backend client no longer exists."));

    QString bearer = client->m_settings.publishableKey;
    // This only tests whether somebody is signed in; the token is taken from the awaited session()
    // because that call may refresh it first.
    if (client->m_auth->currentSession()) {
        const BackendSession session = co_await client->m_auth->session();
        bearer = session.accessToken;
    }
    // The wait above may have outlived the client, so it is tested again before its settings are
    // read.
    if (!client)
        throw BackendError::client(QStringLiteral("client_gone"),
                                   QStringLiteral("The backend client no longer exists."));

    QNetworkRequest http(endpointUrl(client->m_settings.url, request.path, request.query));
    http.setRawHeader("apikey", client->m_settings.publishableKey.toUtf8());
    http.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // Set last, so a request header with the same name as one above replaces it.
    for (const auto &[name, value] : std::as_const(request.headers))
        http.setRawHeader(name, value);

    HttpAnswer answer;
    try {
        answer = co_await sendHttp(client->m_network, http, request.method, request.body, request.path,
                                   client->m_settings.httpTimeout);
    } catch (const BackendError &error) {
        if (client && error.kind() == BackendError::Kind::Transport)
            emit client->restUnanswered(error.networkError());
        throw;
    }
    // Emitted before the status is looked at, so a 404 also counts as answered.
    if (client)
        emit client->restAnswered();
    if (answer.status >= 400) {
        BackendError refusal = BackendError::fromRestAnswer(answer.status, answer.body);
        // Tested again because a slot connected to restAnswered may have deleted the client.
        if (client && refusal.code() == QLatin1String("42501"))
            emit client->permissionRefused();
        throw refusal;
    }
    co_return RestResponse{answer.status, answer.body};
}
