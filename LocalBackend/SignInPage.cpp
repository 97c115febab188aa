/*
 * Builds the HTML for the local provider sign-in form, its human-verification field and a plain
 * message page. The functions keep no state and only return text; values from the request are
 * escaped or passed through hidden() before they enter the markup. The form posts back to the
 * authorize route, carrying the flow's parameters along as hidden fields.
 */
#include "LocalBackend/SignInPage.h"

#include "LocalBackend/CaptchaStandIn.h"
#include "LocalBackend/PageMarkup.h"

namespace LocalBackend {

namespace {

using PageMarkup::hidden;

// Anything but "apple" becomes "Google", so the label is one of two fixed words and needs no
// escaping.
QString providerLabel(const QString &provider)
{
    return provider == QLatin1String("apple") ? QStringLiteral("Apple") : QStringLiteral("Google");
}

} // namespace

// The suffix keeps element ids apart when a page holds several forms, while the field name stays
// the same. With "_b" the input's id is captcha_token_b and the widget's container is
// captcha_token_b_check. It enters markup and script unchanged, so pass plain identifier
// characters.
QString humanCheckField(const QString &suffix)
{
    // The stand-in's widget, with the key that always passes: the pages exist to be used locally.
    const QString field = QStringLiteral("captcha_token") + suffix;
    return QStringLiteral("<input type=\"hidden\" name=\"captcha_token\" id=\"%1\"><div id=\"%1_check\"></div>"
                          "<script src=\"/turnstile/v0/api.js\"></script><script>turnstile.render(\"#%1_check\", "
                          "{sitekey: \"%2\", callback: function (t) { "
                          "document.getElementById(\"%1\").value = t; }});</script>")
        .arg(field, CaptchaStandIn::passKey);
}

QString signInPage(const QString &provider, const QString &redirectTo, const QString &codeChallenge,
                   const QString &codeChallengeMethod, const QString &error, const QString &linkFlow,
                   bool humanCheck)
{
    const QString check = humanCheck ? humanCheckField() : QString();
    const QString label = providerLabel(provider);
    // One arg() call with all seven values fills the markers in a single pass. Chained calls would
    // scan inserted text again, and a redirect containing "%2F" would have its "%2" taken for a
    // marker. The optional link_flow field shares marker 6 with the challenge method, and the
    // check sits inside the form so that its token is posted too.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in with %1</title></head>"
               "<body><h1>Sign in with %1</h1><p>Local sign-in stands in for %1: enter an e-mail address and "
               "its sign-in password. A new address gets an account with that password; an address "
               "that already has an account needs the password it signs in with.</p>"
               "%2<form method=\"post\" action=\"/auth/v1/authorize\">%3%4%5%6"
               "<label>E-mail <input type=\"email\" name=\"email\" required autofocus></label> "
               "<label>Password <input type=\"password\" name=\"secret\" required minlength=\"6\"></label> "
               "%7<button type=\"submit\">Continue</button></form></body></html>")
        .arg(label, error.isEmpty() ? QString() : QStringLiteral("<p role=\"alert\">%1</p>").arg(error.toHtmlEscaped()),
             hidden(QStringLiteral("provider"), provider), hidden(QStringLiteral("redirect_to"), redirectTo),
             hidden(QStringLiteral("code_challenge"), codeChallenge),
             hidden(QStringLiteral("code_challenge_method"), codeChallengeMethod)
                 + (linkFlow.isEmpty() ? QString() : hidden(QStringLiteral("link_flow"), linkFlow)),
             check);
}

QString messagePage(const QString &title, const QString &text)
{
    // Both values are escaped, so callers pass plain text; markup in them would be shown
    // literally.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace LocalBackend
