#include "OlvarApp/Account/HumanVerificationSettings.h"

#include "OlvarData/Backend/SupabaseConfig.h"

#include "Platform/HumanVerification/TurnstileSolver.h"

namespace HumanVerificationSettings {

TurnstilePage resolve(const Sources &sources)
{
    const auto pick = [&](const char *env, const char *key) -> std::optional<QString> {
        if (sources.environment) {
            if (std::optional<QString> value = sources.environment(env); value && !value->trimmed().isEmpty())
                return value->trimmed();
        }
        if (sources.settings) {
            const QString value = sources.settings->value(QLatin1StringView(key)).toString().trimmed();
            if (!value.isEmpty())
                return value;
        }
        return std::nullopt;
    };
    TurnstilePage page;
    const std::optional<QString> site = pick("OLVAR_VERIFICATION_PAGE_URL", "olvar.verification.pageURL");
    const std::optional<QString> host = pick("OLVAR_VERIFICATION_SCRIPT_HOST", "olvar.verification.scriptHost");
    page.baseURL = site ? QUrl(*site) : sources.webSite;
    page.scriptHost = host ? QUrl(*host) : sources.backend;
    page.siteKey = pick("OLVAR_VERIFICATION_SITE_KEY", "olvar.verification.siteKey").value_or(localSiteKey);
    return page;
}

const TurnstilePage &production()
{
    static const TurnstilePage page = [] {
        QSettings settings;
        const SupabaseConfig &config = SupabaseConfig::production();
        Sources sources;
        sources.environment = [](const char *name) -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet(name))
                return std::nullopt;
            return qEnvironmentVariable(name);
        };
        sources.settings = &settings;
        sources.webSite = config.apiBaseURL;
        sources.backend = config.url;
        return resolve(sources);
    }();
    return page;
}

HumanVerifierFactory factory()
{
    return [] { return std::make_unique<TurnstileSolver>(production()); };
}

} // namespace HumanVerificationSettings
