#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace LocalBackend {

// Stands in for the hosted human-verification service: its widget script, the widget's answers and
// the server-side check ("siteverify"). The site key decides how the widget behaves, the way the
// service's published test keys do, so every path of a client runs on this machine. Tokens pass
// once and live five minutes. Safe to use from several request threads.
class CaptchaStandIn
{
public:
    enum class Behaviour { AlwaysPass, AlwaysFail, NeverAnswer };

    static inline const QString passKey = QStringLiteral("1x00000000000000000000AA");
    static inline const QString failKey = QStringLiteral("2x00000000000000000000AB");
    static inline const QString silentKey = QStringLiteral("3x00000000000000000000FF");

    // The secret that siteverify expects; it never leaves the server's configuration.
    explicit CaptchaStandIn(QString secret);

    static std::optional<Behaviour> behaviourOf(const QString &siteKey);

    QString issue();

    struct Verdict
    {
        bool success = false;
        QStringList errorCodes;
    };
    // The service's check of a token: the secret must be ours, the token one we issued, unused and
    // unexpired. A checked token is spent, whatever the verdict.
    Verdict verify(const QString &secret, const QString &token);
    // The check the auth routes make: what siteverify would answer with the server's own secret.
    Verdict verifyOwn(const QString &token) { return verify(m_secret, token); }

    // "/turnstile/v0/…" routes, or nothing when the path is not one of them.
    std::optional<HttpReply> handle(const HttpExchange &exchange);

private:
    HttpReply widgetScript(const HttpExchange &exchange) const;
    HttpReply widgetAnswer(const HttpExchange &exchange);
    HttpReply siteverify(const HttpExchange &exchange);
    void dropExpired(qint64 now);

    const QString m_secret;
    std::mutex m_mutex;
    QHash<QString, qint64> m_tokens; // token → expiry, seconds since 1970
};

} // namespace LocalBackend
