#pragma once

#include "Platform/BackendClient/BackendSession.h"
#include "Platform/BackendClient/BackendSettings.h"
#include "Platform/BackendClient/RefreshFlight.h"
#include "Platform/BackendClient/SessionStorage.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <memory>
#include <optional>

enum class AuthChangeEvent { InitialSession, SignedIn, TokenRefreshed, UserUpdated, SignedOut };

// The answer to a sign-up: a session when the account may be used at once, else the new user.
struct SignUpResult
{
    std::optional<BackendSession> session;
    BackendUser user;
};

// The auth interface: password, sign-up, refresh, sign-out, recovery, PKCE code exchange,
// identity tokens and browser sign-in. Keeps the session in the given storage, refreshes it ahead
// of expiry and reports every change through `authStateChanged`.
//
// Main thread only. Every operation may outlive its caller: after each suspension it checks that
// the client still exists.
class AuthClient : public QObject
{
    Q_OBJECT

public:
    AuthClient(BackendClientSettings settings, std::shared_ptr<SessionStorage> storage, QNetworkAccessManager *network,
               QObject *parent = nullptr);
    ~AuthClient() override;

    // The stored session, as it is: no request, no refresh.
    std::optional<BackendSession> currentSession() const { return m_session; }
    std::optional<BackendUser> currentUser() const;

    // The session, refreshed first when it has expired. Callers that ask while a refresh runs
    // share it. Throws a NoSession error when no session is stored.
    QCoro::Task<BackendSession> session();
    // A new session from the stored refresh token (rotating it). A refusal that proves the
    // session dead removes it and reports a sign-out.
    QCoro::Task<BackendSession> refreshSession();

    QCoro::Task<BackendSession> signInWithPassword(QString email, QString password,
                                                   std::optional<QString> captchaToken = std::nullopt);
    QCoro::Task<SignUpResult> signUp(QString email, QString password,
                                     std::optional<QString> captchaToken = std::nullopt, QJsonObject data = {},
                                     std::optional<QString> redirectTo = std::nullopt);
    QCoro::Task<BackendSession> signInWithIdToken(QString provider, QString idToken,
                                                  std::optional<QString> nonce = std::nullopt);
    // Adds the identity a provider's identity token names to the signed-in user. The answer's
    // session is returned as it came; the current session stays as it is.
    QCoro::Task<BackendSession> linkIdentityWithIdToken(QString provider, QString idToken,
                                                        std::optional<QString> nonce = std::nullopt);
    // The URL that lets the signed-in user add a provider's identity in the browser; it comes back
    // through the redirect target with a code, exchanged like a browser sign-in.
    QCoro::Task<QUrl> linkIdentityUrl(QString provider, std::optional<QString> redirectTo, QString scopes = {},
                                      QUrlQuery extraQuery = {});
    // Adopts tokens obtained elsewhere: the user is read with the access token, or the session
    // is refreshed when that token has expired.
    QCoro::Task<BackendSession> setSession(QString accessToken, QString refreshToken);
    // Ends the session on this device (the server's local scope). The local copy is removed
    // even when the server cannot be reached; only a transport failure is thrown then.
    QCoro::Task<void> signOut();
    // The user of the current session as the server sees it now.
    QCoro::Task<BackendUser> user();
    QCoro::Task<BackendUser> updatePassword(QString password);
    QCoro::Task<void> resetPasswordForEmail(QString email, std::optional<QString> redirectTo = std::nullopt,
                                            std::optional<QString> captchaToken = std::nullopt);
    // The flows that come back with a code to exchange. Each keeps its own verifier, so that
    // starting one (asking for a reset mail, say) does not spoil another that still waits for
    // its code (a browser sign-in).
    enum class CodeFlow { SignIn, SignUp, Recovery };

    // The verifier of the flow is used up only when the server has answered: a success, or a
    // refusal of the code. A failure on the way (no network, a server fault) keeps it, so the
    // same link can be tried again.
    QCoro::Task<BackendSession> exchangeCodeForSession(QString authCode, CodeFlow flow = CodeFlow::SignIn);
    // The session of a callback URL carrying "code" (or the error it names).
    QCoro::Task<BackendSession> sessionFromUrl(QUrl url, CodeFlow flow = CodeFlow::SignIn);

    // The authorize URL that starts a browser sign-in; the PKCE verifier is kept in the storage
    // until the code comes back.
    QUrl signInWithOAuthUrl(const QString &provider, const std::optional<QString> &redirectTo,
                            const QString &scopes = {}, const QUrlQuery &extraQuery = {});

    void startAutoRefresh();
    void stopAutoRefresh();

    // Resolves once the storage has been read for a stored session (at once for a storage that
    // answers from memory). Until then currentSession() knows only sessions made since start.
    QCoro::Task<void> waitUntilRestored();

    // The storage keys; the texts under them are this client's own.
    static QString sessionKey();
    static QString codeVerifierKey(CodeFlow flow = CodeFlow::SignIn);

signals:
    void authStateChanged(AuthChangeEvent event, const std::optional<BackendSession> &session);
    void restored();

private:
    static QCoro::Task<QJsonValue> call(QPointer<AuthClient> self, QByteArray method, QString path, QUrlQuery query,
                                        std::optional<QJsonObject> body, std::optional<QString> bearer);
    static QCoro::Task<void> runRefresh(QPointer<AuthClient> self, std::shared_ptr<RefreshFlight> flight,
                                        QString refreshToken);
    static QCoro::Task<void> autoRefresh(QPointer<AuthClient> self);
    static QCoro::Task<void> reportInitialSession(QPointer<AuthClient> self);
    static QCoro::Task<void> restoreStoredSession(QPointer<AuthClient> self);
    void adoptStoredSession();
    QCoro::Task<BackendSession> sharedRefresh(QString refreshToken);

    BackendSession adoptSession(const QJsonValue &answer, AuthChangeEvent event);
    void saveSession(const BackendSession &session, AuthChangeEvent event);
    void dropSession();
    void scheduleAutoRefresh();
    QString newCodeChallenge(CodeFlow flow);

    BackendClientSettings m_settings;
    std::shared_ptr<SessionStorage> m_storage;
    QPointer<QNetworkAccessManager> m_network;
    std::optional<BackendSession> m_session;
    std::shared_ptr<RefreshFlight> m_refresh;
    quint64 m_sessionGeneration = 0; // raised by every save and drop of the session
    QTimer m_refreshTimer;
    bool m_autoRefresh = false;
    bool m_restored = false;
};
