/*
 * Works out where the backend, the web API and the media host are, from the environment, the
 * settings and the local backend's state file. For each value candidates() lists the texts found,
 * most specific first, and resolve() takes the first usable one. Backend and web API addresses
 * must also pass isAcceptableEndpoint() and fall back to loopback. production() does this once, on
 * its first call, and keeps the result for the life of the process.
 */
#include "OlvarData/Backend/SupabaseConfig.h"

#include "OlvarData/Logging.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

// The names under which one value is looked up: environment variable, settings key, and key in the
// state file.
struct Setting
{
    const char *environment;
    const char *settingsKey;
    const char *infoKey;
};

constexpr Setting backendURL{"OLVAR_BACKEND_URL", "olvar.backendURL", "url"};
constexpr Setting publishableKey{"OLVAR_PUBLISHABLE_KEY", "olvar.publishableKey", "publishableKey"};
constexpr Setting webApiURL{"OLVAR_WEB_API_URL", "olvar.webApiURL", "webApiUrl"};
constexpr Setting mediaURLSetting{"OLVAR_MEDIA_URL", "olvar.mediaURL", "mediaUrl"};
constexpr Setting mediaCaFileSetting{"OLVAR_MEDIA_CA_FILE", "olvar.mediaCaFile", "mediaCaFile"};

// A missing file, an unreadable one, broken JSON and JSON that is not an object all give an empty
// object, so this source then adds no candidates.
QJsonObject readLocalBackendInfo(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The candidates of one value, most specific first; empty texts count as not given.
QStringList candidates(const Setting &setting, const SupabaseConfig::Sources &sources, const QJsonObject &info)
{
    QStringList values;
    if (sources.environment) {
        if (std::optional<QString> value = sources.environment(setting.environment))
            values << value->trimmed();
    }
    if (sources.settings)
        values << sources.settings->value(QLatin1StringView(setting.settingsKey)).toString().trimmed();
    values << info.value(QLatin1StringView(setting.infoKey)).toString().trimmed();
    // An environment variable holding only spaces is trimmed to an empty text and removed here, so
    // the settings value moves up to first place.
    values.removeAll(QString());
    return values;
}

QUrl firstAcceptableURL(const Setting &setting, const SupabaseConfig::Sources &sources, const QJsonObject &info)
{
    // A refused address does not end the search: plain http to another machine in the environment
    // is logged and skipped, and the settings are tried next.
    for (const QString &text : candidates(setting, sources, info)) {
        const QUrl url(text, QUrl::StrictMode);
        if (SupabaseConfig::isAcceptableEndpoint(url))
            return url;
        qCWarning(lcAuth).noquote() << "ignoring the address" << text << "for" << setting.settingsKey
                                    << "- tokens go only over https, or plain http on this machine";
    }
    return SupabaseConfig::loopbackURL();
}

} // namespace

SupabaseConfig SupabaseConfig::resolve(const Sources &sources)
{
    const QJsonObject info = readLocalBackendInfo(sources.localBackendInfoPath);
    SupabaseConfig config;
    // Each value is chosen on its own, so the address may come from the environment while the key
    // comes from the state file.
    config.url = firstAcceptableURL(backendURL, sources, info);
    config.apiBaseURL = firstAcceptableURL(webApiURL, sources, info);
    const QStringList keys = candidates(publishableKey, sources, info);
    config.anonKey = keys.isEmpty() ? QString() : keys.first();
    // Media is only ever trusted over https, so only an https address names the media host.
    for (const QString &text : candidates(mediaURLSetting, sources, info)) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty()) {
            // Only the host name is kept; a port or path in the address is dropped.
            config.mediaHost = url.host();
            break;
        }
    }
    const QStringList caFiles = candidates(mediaCaFileSetting, sources, info);
    config.mediaCaFile = caFiles.isEmpty() ? QString() : caFiles.first();
    return config;
}

const SupabaseConfig &SupabaseConfig::production()
{
    static const SupabaseConfig config = [] {
        // The default QSettings finds its store by the application and organization names, so
        // these must be set before the first call. The object only has to live until resolve()
        // returns, as the result holds no pointer to it.
        QSettings settings;
        Sources sources;
        sources.environment = [](const char *name) -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet(name))
                return std::nullopt;
            return qEnvironmentVariable(name);
        };
        sources.settings = &settings;
        sources.localBackendInfoPath = defaultLocalBackendInfoPath();
        return resolve(sources);
    }();
    return config;
}

QString SupabaseConfig::webSiteHost() const
{
    // port() is -1 when the address names none, which leaves the bare host. For loopbackURL() it
    // is 54321, so the authority is used, giving host and port; a user name or password is removed
    // first.
    return apiBaseURL.port() < 0 ? apiBaseURL.host() : apiBaseURL.adjusted(QUrl::RemoveUserInfo).authority();
}

QString SupabaseConfig::defaultLocalBackendInfoPath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/olvar-planner/local-backend/info.json");
}

QUrl SupabaseConfig::loopbackURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:54321"));
}

bool SupabaseConfig::isAcceptableEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    if (url.host() == u"localhost")
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}
