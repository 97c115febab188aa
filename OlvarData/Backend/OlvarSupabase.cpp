/*
 * Builds the backend client from the configuration and sets up trust for the media host. Without a
 * storage from the caller, sessions go to the keychain. Freshness is judged from the session the
 * client currently holds, with no request made here.
 */
#include "OlvarData/Backend/OlvarSupabase.h"

#include "OlvarData/AuthStorage/KeychainAuthStorage.h"
#include "Platform/BackendClient/BackendClient.h"

#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QDateTime>
#include <QSslCertificate>
#include <QSslConfiguration>

OlvarSupabase::OlvarSupabase(SupabaseConfig config, std::shared_ptr<SessionStorage> authStorage)
    : m_config(std::move(config))
{
    if (!authStorage)
        authStorage = std::make_shared<KeychainAuthStorage>(keychainService());
    BackendClientSettings settings;
    settings.url = m_config.url;
    settings.publishableKey = m_config.anonKey;
    settings.httpTimeout = m_config.requestTimeout;
    m_client = std::make_unique<BackendClient>(std::move(settings), std::move(authStorage));
    trustMedia(m_config);
}

void OlvarSupabase::trustMedia(const SupabaseConfig &config)
{
    if (!config.mediaHost.isEmpty())
        ScriptImageBlock::setMediaHost(config.mediaHost);
    if (config.mediaCaFile.isEmpty())
        return;
    // The local media host's own authority is added to the system's; verification stays on.
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(config.mediaCaFile, QSsl::Pem);
    // A file that yields no certificates leaves the default TLS configuration as it was.
    if (authorities.isEmpty())
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> trusted = tls.caCertificates();
    for (const QSslCertificate &authority : authorities) {
        // The default outlives this object, so a second construction would otherwise add the same
        // authority again.
        if (!trusted.contains(authority))
            trusted.append(authority);
    }
    tls.setCaCertificates(trusted);
    // This applies to the whole process, not only to this client's connections.
    QSslConfiguration::setDefaultConfiguration(tls);
}

OlvarSupabase::~OlvarSupabase() = default;

QString OlvarSupabase::keychainService()
{
    return QStringLiteral("com.olvar.planner.auth");
}

bool OlvarSupabase::hasFreshSession() const
{
    const std::optional<BackendSession> session = m_client->auth()->currentSession();
    if (!session)
        return false;
    // The clock gives milliseconds while the expiry is in seconds, hence the division.
    return isFresh(double(session->expiresAt), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

bool OlvarSupabase::isFresh(double expiresAtSeconds, double nowSeconds)
{
    // With expiry at 1000 and the time at 940, the remaining 60 seconds must reach the margin; an
    // exact match is fresh, and an expired session gives a negative remainder.
    return expiresAtSeconds - nowSeconds >= freshnessMarginSeconds;
}
