#pragma once

#include <QString>

namespace LocalBackend {

// The local stand-in for a provider's sign-in: it asks for an e-mail address and the identity's own
// password and posts them back to /auth/v1/authorize with the flow's fields. Every value is
// HTML-escaped.
// A page for adding an identity to a signed-in user carries the flow that names the user. When the
// server requires human verification, the page runs the verification widget and posts its token.
QString signInPage(const QString &provider, const QString &redirectTo, const QString &codeChallenge,
                   const QString &codeChallengeMethod, const QString &error = {}, const QString &linkFlow = {},
                   bool humanCheck = false);

// The human check's widget and the hidden field its token goes into ("captcha_token"), for a form;
// `suffix` keeps the element names of two forms on one page apart.
QString humanCheckField(const QString &suffix = {});

QString messagePage(const QString &title, const QString &text);

} // namespace LocalBackend
