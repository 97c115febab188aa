#include "OlvarData/Backend/OlvarSupabase.h"

#include "OlvarData/AuthStorage/KeychainAuthStorage.h"
#include "Platform/BackendClient/BackendClient.h"

#include <QDateTime>

OlvarSupabase::OlvarSupabase(SupabaseConfig config, std::shared_ptr<SessionStorage> authStorage)
    : m_config(std::move(config))
{
    if (!authStorage)
        authStorage = std::make_shared<KeychainAuthStorage>(keychainService());
    BackendClientSettings settings;
    settings.url = m_config.url;
    settings.publishableKey = m_config.anonKey;
    m_client = std::make_unique<BackendClient>(std::move(settings), std::move(authStorage));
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
    return isFresh(double(session->expiresAt), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

bool OlvarSupabase::isFresh(double expiresAtSeconds, double nowSeconds)
{
    return expiresAtSeconds - nowSeconds >= freshnessMarginSeconds;
}
