#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QSettings;

// Where the backend and the product's web API live, and the key the backend expects from this
// application.
struct SupabaseConfig
{
    QUrl url; // the backend base URL
    QString anonKey; // the backend's publishable key
    QUrl apiBaseURL; // the product's web API (also the web site and the branded sign-in entry)
    QString mediaHost = {}; // the host that serves uploaded media; empty: the product's own
    QString mediaCaFile = {}; // PEM certificates trusted besides the system's, for a local media host
    // How long a request may take before it is given up (and treated as a lost connection).
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);

    friend bool operator==(const SupabaseConfig &, const SupabaseConfig &) = default;

    // The configuration the application runs with, built once. Each value comes from the first
    // of: the environment ("OLVAR_BACKEND_URL", "OLVAR_PUBLISHABLE_KEY", "OLVAR_WEB_API_URL"), the
    // application's settings file, the state file of the local backend kept in the user's data
    // folder, and finally the local backend's address on loopback. No key is built in: without
    // one the backend refuses every request until a key is configured.
    static const SupabaseConfig &production();

    // The sources of `production`, given explicitly.
    struct Sources
    {
        std::function<std::optional<QString>(const char *name)> environment;
        QSettings *settings = nullptr;
        QString localBackendInfoPath; // may name a file that does not exist
    };
    static SupabaseConfig resolve(const Sources &sources);

    // The product web site's host as a person types it into a browser: with the port when the
    // address names one, as the local backend's does.
    QString webSiteHost() const;

    // `${XDG_DATA_HOME:-$HOME/.local/share}/olvar-planner/local-backend/info.json`.
    static QString defaultLocalBackendInfoPath();
    // The local backend's address when nothing else names one.
    static QUrl loopbackURL();

    // Tokens travel to these addresses: only TLS, or plain HTTP to this machine itself.
    static bool isAcceptableEndpoint(const QUrl &url);
};
