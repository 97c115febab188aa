/*
 * Settles which page the human check loads and supplies the solvers that run it. resolve turns a
 * set of sources into a page, and production feeds it the real environment, settings and backend
 * configuration once per process. factory returns a function that looks up the engine library when
 * called and hands it that page, or yields a solver that fails with a reason when the library
 * gives no entry point.
 */
#include "OlvarApp/Account/HumanVerificationSettings.h"

#include "OlvarData/Backend/SupabaseConfig.h"

#include "Platform/HumanVerification/TurnstileError.h"
#include "Platform/HumanVerificationEngine/VerifierEntry.h"

#include <QCoreApplication>
#include <QLibrary>

namespace HumanVerificationSettings {

TurnstilePage resolve(const Sources &sources)
{
    // Returns the first source with a non-blank value, trimmed. An environment value of "  "
    // counts as absent, so the settings are asked next; if they are blank too, the caller's
    // default applies. Either source may be left out of Sources.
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

// The static is filled at the first call, so later changes to the environment or settings have no
// effect until the program restarts. Its address stays valid for the rest of the run, which
// factory relies on.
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
        // A pointer to a local is enough, since resolve reads the settings before this lambda
        // returns and keeps no reference to them.
        sources.settings = &settings;
        sources.webSite = config.apiBaseURL;
        sources.backend = config.url;
        return resolve(sources);
    }();
    return page;
}

namespace {

// Stands in for the engine when its library cannot be opened, so the attempt fails with a reason.
class MissingEngine : public HumanVerifier
{
public:
    explicit MissingEngine(QString reason)
        : m_reason(std::move(reason))
    { }
    QCoro::Task<QString> solve(double) override
    {
        throw TurnstileError::failed(m_reason);
        // Never reached, but it makes this function a coroutine: the exception is then stored in
        // the task and surfaces where the task is awaited, not at the call to solve.
        co_return QString();
    }

private:
    QString m_reason;
};

// The web engine's library beside the program, opened at the first verification and kept open for
// the rest of the run: a program that never verifies never loads the engine.
OlvarMakeHumanVerifier engineEntry()
{
    // A failed lookup is remembered as well: the null entry is kept, the warning appears once and
    // later attempts do not try the library again.
    static const OlvarMakeHumanVerifier entry = [] {
        // Given without a suffix; QLibrary tries the platform's own file names.
        QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/olvar-human-verification"));
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // resolve loads the library if needed, so a null here covers both a library that does not
        // load and one without the symbol.
        const auto found = reinterpret_cast<OlvarMakeHumanVerifier>(library.resolve(olvarMakeHumanVerifierName));
        if (!found)
            qWarning("The verification engine could not be opened: %s", qPrintable(library.errorString()));
        return found;
    }();
    return entry;
}

} // namespace

HumanVerifierFactory factory()
{
    // Nothing is loaded when factory itself is called; the engine lookup waits until the returned
    // function runs. The unique_ptr takes ownership of the solver that the library's function
    // makes.
    return []() -> std::unique_ptr<HumanVerifier> {
        if (const OlvarMakeHumanVerifier make = engineEntry())
            return std::unique_ptr<HumanVerifier>(make(&production()));
        return std::make_unique<MissingEngine>(QStringLiteral("the verification engine is missing"));
    };
}

} // namespace HumanVerificationSettings
