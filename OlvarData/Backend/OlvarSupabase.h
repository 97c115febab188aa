#pragma once

#include "OlvarData/Backend/SupabaseConfig.h"

#include <QObject>

#include <memory>

class BackendClient;
class SessionStorage;

// The application's one handle on the backend: the client (REST rows and procedures, auth,
// realtime) built from one configuration, and that configuration for the requests made by hand.
// Built once on the main thread; never replaced while the application runs.
class OlvarSupabase
{
public:
    // The keychain storage under "com.olvar.planner.auth" unless a storage is given.
    explicit OlvarSupabase(SupabaseConfig config, std::shared_ptr<SessionStorage> authStorage = nullptr);
    ~OlvarSupabase();

    OlvarSupabase(const OlvarSupabase &) = delete;
    OlvarSupabase &operator=(const OlvarSupabase &) = delete;

    BackendClient *client() const { return m_client.get(); }
    const SupabaseConfig &config() const { return m_config; }

    // A stored session that stays good for at least 30 more seconds. No request is made.
    bool hasFreshSession() const;
    static bool isFresh(double expiresAtSeconds, double nowSeconds);

    static constexpr double freshnessMarginSeconds = 30;
    static QString keychainService();
    // Names the media host and trusts the configured certificate file, for the whole process.
    static void trustMedia(const SupabaseConfig &config);

private:
    SupabaseConfig m_config;
    std::unique_ptr<BackendClient> m_client;
};
