#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Realtime connection settings. The defaults are the ones the application runs with; tests
// shorten them.
struct RealtimeSettings
{
    std::chrono::milliseconds heartbeatInterval{25'000};
    std::chrono::milliseconds reconnectDelay{7'000};
    // How long a join (including the connection it may need) waits for its reply.
    std::chrono::milliseconds requestTimeout{10'000};
    int maxReconnectAttempts = 5;
    // The socket closes this long after the last channel was removed.
    std::chrono::milliseconds disconnectDelay{50'000};
};

struct AuthSettings
{
    bool autoRefreshToken = true;
    // The automatic refresh runs this long before the access token expires.
    std::chrono::seconds refreshAhead{60};
    // A session this close to expiry counts as expired when it is asked for.
    std::chrono::seconds expiryMargin{10};
    // After an automatic refresh failed for want of a network, the next try waits this long.
    std::chrono::milliseconds refreshRetryDelay{10'000};
};

struct BackendClientSettings
{
    QUrl url; // the backend base URL, without a path
    QString publishableKey;
    std::chrono::milliseconds httpTimeout{60'000};
    AuthSettings auth;
    RealtimeSettings realtime;
};
