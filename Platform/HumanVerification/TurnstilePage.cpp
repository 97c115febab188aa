/*
 * Builds the widget page as one string. Each setting is escaped for the place it lands in: the
 * script address as an HTML attribute, the site key as a JavaScript literal.
 */
#include "Platform/HumanVerification/TurnstilePage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A JavaScript string literal: JSON text of a one-element array without the brackets, with "<"
// escaped as well so that no "</script>" can end the script early.
QString scriptString(const QString &text)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // Strips the array's brackets: the text a"b becomes ["a\"b"] and then "a\"b", with its quotes
    // kept.
    json = json.mid(1, json.size() - 2);
    // The replacement cannot damage the JSON, because here "<" occurs only inside the string,
    // where the escape reads back as the same character.
    json.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    return json;
}

QString scriptURL(const QUrl &host)
{
    // Scheme, host and port are kept from the setting; any path, query or fragment it carried is
    // replaced or dropped.
    QUrl url = host;
    url.setPath(QStringLiteral("/turnstile/v0/api.js"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString TurnstilePage::html() const
{
    // The widget script loads asynchronously, so render() may run before it and then tries again
    // every 80 ms. There is no limit on the tries here: if the script never arrives, the page
    // posts nothing, and only the caller's timeout ends the wait. An exception from the widget is
    // posted as an error.
    return QStringLiteral("<!doctype html><html><head>"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<script src=\"")
        + scriptURL(scriptHost).toHtmlEscaped()
        + QStringLiteral("\" async defer></script>"
                         "</head><body style=\"margin:0;background:transparent\"><div id=\"cf\"></div><script>\n"
                         "function post(o) { try { window.postMessage({ olvarTurnstile: o }, \"*\"); } catch (e) {} }\n"
                         "function render() {\n"
                         "  if (typeof window.turnstile === \"undefined\") { setTimeout(render, 80); return; }\n"
                         "  try {\n"
                         "    window.turnstile.render(\"\\u0023cf\", {\n"
                         "      sitekey: ")
        + scriptString(siteKey)
        + QStringLiteral(",\n"
                         "      callback: function (token) { post({ token: token }); },\n"
                         "      \"error-callback\": function (err) { post({ error: String(err || \"error\") }); }\n"
                         "    });\n"
                         "  } catch (e) { post({ error: String(e) }); }\n"
                         "}\n"
                         "render();\n"
                         "</script></body></html>");
}
