#pragma once

#include "LocalBackend/HttpExchange.h"
#include "LocalBackend/OneTimeCodes.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace LocalBackend {

// Stands in for the hosted human-verification service: its widget script, the widget's exchange
// with the service and the server-side check ("siteverify"). As with the service, a token comes
// only out of a challenge: the widget first asks for a challenge for its site key, then answers that
// challenge (with the same key) for a token. The site key decides how the challenge ends, the way
// the service's published test keys do, so every path of a client runs on this machine.
// Challenges are answered once within a minute; tokens pass once and live five minutes. Both are
// found by their key, and at most a bounded number of each is held. Safe to use from several
// request threads.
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
    HttpReply widgetChallenge(const HttpExchange &exchange);
    HttpReply widgetAnswer(const HttpExchange &exchange);
    HttpReply siteverify(const HttpExchange &exchange);

    const QString m_secret;
    std::mutex m_mutex;
    OneTimeCodes m_challenges; // challenge → the site key it was given for
    OneTimeCodes m_tokens; // token → the site key that passed
};

} // namespace LocalBackend
