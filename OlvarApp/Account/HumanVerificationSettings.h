#pragma once

#include "Platform/HumanVerification/HumanVerifier.h"
#include "Platform/HumanVerification/TurnstilePage.h"

#include <QSettings>

#include <functional>
#include <optional>

// Where the verification page comes from: the web site it claims as its origin, the host of the
// widget script and the widget's site key. Each comes from the environment
// ("OLVAR_VERIFICATION_PAGE_URL", "OLVAR_VERIFICATION_SCRIPT_HOST", "OLVAR_VERIFICATION_SITE_KEY"),
// else the settings ("olvar.verification.pageURL", "olvar.verification.scriptHost",
// "olvar.verification.siteKey"), else the local defaults: the product web site, the backend
// (whose local stand-in serves the widget) and the site key that always passes.
namespace HumanVerificationSettings {

inline const QString localSiteKey = QStringLiteral("1x00000000000000000000AA");

struct Sources
{
    std::function<std::optional<QString>(const char *name)> environment;
    QSettings *settings = nullptr;
    QUrl webSite;
    QUrl backend;
};
TurnstilePage resolve(const Sources &sources);

// The page of this process, resolved once.
const TurnstilePage &production();
// A real solver in the application's window for each attempt.
HumanVerifierFactory factory();

} // namespace HumanVerificationSettings
