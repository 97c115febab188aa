/*
 * Answers the "/turnstile/" routes on this machine, from the widget script to the server-side
 * check. A pass runs through two one-time codes: the challenge route issues a challenge tied to a
 * site key, the answer route takes it back and issues a token, and verify() takes the token. Both
 * stores share m_mutex, which verify() and the two widget routes lock themselves, so none of them
 * may be called with it held. The widget and siteverify routes reply with status 200 even for a
 * refusal; the outcome is in the JSON body.
 */
#include "LocalBackend/CaptchaStandIn.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/Secrets.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace LocalBackend {

namespace {

constexpr qint64 tokenLifetimeSeconds = 300;
constexpr qint64 challengeLifetimeSeconds = 60;
// However many widgets ask, the stand-in holds no more than this many of each; past it the oldest
// end early.
constexpr qsizetype heldAtMost = 100'000;
// Longer answers are not tokens of ours; they are refused before any lookup.
constexpr qsizetype longestToken = 2048;

// The widget's script: the service's `turnstile.render(container, options)` surface. It asks this
// server for a challenge for the site key, answers it, and calls `callback` with the token or
// "error-callback" with an error code; a site key that never answers calls neither. Both steps
// are form posts, which a page of any origin may send without a preflight.
const char widgetScriptText[] = R"JS((function () {
  "use strict";
  var script = document.currentScript;
  var origin = script && script.src ? new URL(script.src).origin : window.location.origin;
  function post(path, fields, done) {
    var body = Object.keys(fields).map(function (name) {
      return encodeURIComponent(name) + "=" + encodeURIComponent(fields[name]);
    }).join("&");
    var request = new XMLHttpRequest();
    request.open("POST", origin + path);
    request.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    request.onload = function () {
      var answer;
      try { answer = JSON.parse(request.responseText); } catch (e) { answer = { error: "bad-answer" }; }
      done(answer || {});
    };
    request.onerror = function () { done({ error: "network-error" }); };
    request.send(body);
  }
  function solve(sitekey, done) {
    post("/turnstile/v0/local/challenge", { sitekey: sitekey }, function (step) {
      if (typeof step.challenge !== "string") { done(step); return; }
      post("/turnstile/v0/local/answer", { sitekey: sitekey, challenge: step.challenge }, done);
    });
  }
  window.turnstile = {
    render: function (container, options) {
      var element = typeof container === "string" ? document.querySelector(container) : container;
      if (!element) { throw new Error("turnstile: no element to render into"); }
      options = options || {};
      solve(String(options.sitekey || ""), function (answer) {
        if (typeof answer.token === "string") {
          if (typeof options.callback === "function") { options.callback(answer.token); }
        } else if (typeof answer.error === "string") {
          if (typeof options["error-callback"] === "function") { options["error-callback"](answer.error); }
        }
      });
      return "olvar-local-widget";
    }
  };
})();
)JS";

// The wildcard origin lets a page served from another origin read the reply, which the script
// needs because it posts to the origin it was loaded from. The no-store header keeps a challenge
// or token from being replayed out of a browser cache. Replies from siteverify() do not pass
// through here.
HttpReply withCors(HttpReply reply)
{
    reply.headers.append({QByteArray("Access-Control-Allow-Origin"), QByteArray("*")});
    reply.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    return reply;
}

} // namespace

CaptchaStandIn::CaptchaStandIn(QString secret)
    : m_secret(std::move(secret))
    , m_challenges(challengeLifetimeSeconds, heldAtMost)
    , m_tokens(tokenLifetimeSeconds, heldAtMost)
{ }

// Only an exact match counts. Both widget routes turn an empty result into "invalid-sitekey", so
// an unknown key gets neither a challenge nor a token.
std::optional<CaptchaStandIn::Behaviour> CaptchaStandIn::behaviourOf(const QString &siteKey)
{
    if (siteKey == passKey)
        return Behaviour::AlwaysPass;
    if (siteKey == failKey)
        return Behaviour::AlwaysFail;
    if (siteKey == silentKey)
        return Behaviour::NeverAnswer;
    return std::nullopt;
}

// The checks run from the secret to the token, and the first that fails supplies the only error
// code. A call refused for its secret, or for an empty or overlong token, returns before the
// lookup and leaves the token store untouched.
CaptchaStandIn::Verdict CaptchaStandIn::verify(const QString &secret, const QString &token)
{
    if (secret.isEmpty())
        return {false, {QStringLiteral("missing-input-secret")}};
    if (secret != m_secret)
        return {false, {QStringLiteral("invalid-input-secret")}};
    if (token.isEmpty())
        return {false, {QStringLiteral("missing-input-response")}};
    if (token.size() > longestToken)
        return {false, {QStringLiteral("invalid-input-response")}};
    const std::lock_guard lock(m_mutex);
    // An unknown, expired or already used token all end here with the same code, so a client
    // cannot tell from the answer which of them it was.
    if (!m_tokens.take(token, nowSeconds()))
        return {false, {QStringLiteral("timeout-or-duplicate")}};
    return {true, {}};
}

// A route needs both its path and its method to match. A GET on "/turnstile/v0/siteverify"
// therefore falls through to the prefix test and gets the 404, while a path outside "/turnstile/"
// yields nothing and is left to the caller.
std::optional<HttpReply> CaptchaStandIn::handle(const HttpExchange &exchange)
{
    const QString &path = exchange.path;
    if (path == QLatin1String("/turnstile/v0/api.js") && exchange.method == "GET")
        return widgetScript(exchange);
    if (path == QLatin1String("/turnstile/v0/local/challenge") && exchange.method == "POST")
        return widgetChallenge(exchange);
    if (path == QLatin1String("/turnstile/v0/local/answer") && exchange.method == "POST")
        return widgetAnswer(exchange);
    if (path == QLatin1String("/turnstile/v0/siteverify") && exchange.method == "POST")
        return siteverify(exchange);
    // Has to stay below the exact routes, since this prefix matches them as well.
    if (path.startsWith(QLatin1String("/turnstile/")))
        return HttpReply::json(404, {{QStringLiteral("message"), QStringLiteral("Not found")}});
    return std::nullopt;
}

HttpReply CaptchaStandIn::widgetScript(const HttpExchange &) const
{
    HttpReply reply;
    reply.status = 200;
    reply.headers.append({QByteArray("Content-Type"), QByteArray("text/javascript; charset=utf-8")});
    reply.body = QByteArray(widgetScriptText);
    return withCors(std::move(reply));
}

// The failing and the silent key are given a challenge like the passing one; their difference
// shows only in widgetAnswer(). The site key is stored with the challenge so that the answer can
// be held to the same key.
HttpReply CaptchaStandIn::widgetChallenge(const HttpExchange &exchange)
{
    const QString siteKey = formFields(exchange.body).value(QStringLiteral("sitekey"));
    if (!behaviourOf(siteKey))
        return withCors(HttpReply::json(200, {{QStringLiteral("error"), QStringLiteral("invalid-sitekey")}}));
    const std::lock_guard lock(m_mutex);
    return withCors(HttpReply::json(200, {{QStringLiteral("challenge"), m_challenges.issue(siteKey, nowSeconds())}}));
}

HttpReply CaptchaStandIn::widgetAnswer(const HttpExchange &exchange)
{
    const QHash<QString, QString> fields = formFields(exchange.body);
    const QString siteKey = fields.value(QStringLiteral("sitekey"));
    const QString challenge = fields.value(QStringLiteral("challenge"));
    const std::optional<Behaviour> behaviour = behaviourOf(siteKey);
    if (!behaviour)
        return withCors(HttpReply::json(200, {{QStringLiteral("error"), QStringLiteral("invalid-sitekey")}}));
    // One reading of the clock serves both the challenge's expiry and the new token's start.
    const qint64 now = nowSeconds();
    // Held across taking the challenge and issuing the token. In the test below, a challenge that
    // is not found yields an empty optional, which is unequal to any string, so a missing
    // challenge and one given for another key are refused by the same comparison.
    const std::lock_guard lock(m_mutex);
    // The challenge must be one this server gave, for this key, not answered before and not stale.
    if (challenge.isEmpty() || challenge.size() > longestToken || m_challenges.take(challenge, now) != siteKey)
        return withCors(HttpReply::json(200, {{QStringLiteral("error"), QStringLiteral("invalid-challenge")}}));
    switch (*behaviour) {
    case Behaviour::AlwaysPass:
        return withCors(HttpReply::json(200, {{QStringLiteral("token"), m_tokens.issue(siteKey, now)}}));
    case Behaviour::AlwaysFail:
        return withCors(HttpReply::json(200, {{QStringLiteral("error"), QStringLiteral("challenge-failed")}}));
    // Leaves the switch for the empty object below. Having neither "token" nor "error", it makes
    // the widget script call neither callback, which is how a page sees a widget that never
    // answers.
    case Behaviour::NeverAnswer:
        break;
    }
    return withCors(HttpReply::json(200, {}));
}

HttpReply CaptchaStandIn::siteverify(const HttpExchange &exchange)
{
    // The service takes a form or a JSON object.
    QString secret;
    QString token;
    // A prefix test, so "application/json; charset=utf-8" counts as JSON too; any other content
    // type is read as a form. A body that is not valid JSON parses to an empty object, leaves both
    // values empty and ends as "missing-input-secret".
    if (exchange.header("Content-Type").startsWith("application/json")) {
        const QJsonObject body = QJsonDocument::fromJson(exchange.body).object();
        secret = body.value(QLatin1String("secret")).toString();
        token = body.value(QLatin1String("response")).toString();
    } else {
        const QHash<QString, QString> fields = formFields(exchange.body);
        secret = fields.value(QStringLiteral("secret"));
        token = fields.value(QStringLiteral("response"));
    }
    const Verdict verdict = verify(secret, token);
    // Callers must read "success" and not the status. "error-codes" is present on success too, as
    // an empty array.
    return HttpReply::json(200,
                           {{QStringLiteral("success"), verdict.success},
                            {QStringLiteral("error-codes"), QJsonArray::fromStringList(verdict.errorCodes)}});
}

} // namespace LocalBackend
