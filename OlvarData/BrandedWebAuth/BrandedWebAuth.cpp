/*
 * Chooses the URL a browser sign-in opens. resolveAuthorizeURL has brandedURL rewrite the address,
 * preflightURL derive a probe address from it, and ReachabilityCache run probe or reuse its
 * earlier answer. Whatever fails on the way, the result falls back to the authorize URL as it was
 * given.
 */
#include "OlvarData/BrandedWebAuth/BrandedWebAuth.h"

#include "OlvarData/BrandedWebAuth/ReachabilityCache.h"
#include "OlvarData/Logging.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <memory>

namespace BrandedWebAuth {

const QSet<QString> &authorizePaths()
{
    static const QSet<QString> paths{QStringLiteral("/auth/v1/authorize"),
                                     QStringLiteral("/auth/v1/user/identities/authorize")};
    return paths;
}

std::optional<QUrl> brandedURL(const QUrl &authorizeURL, const QUrl &brandedBase, const QUrl &backendBase)
{
    if (!authorizePaths().contains(authorizeURL.path()))
        return std::nullopt;
    // Hosts are compared encoded and in lower case, so spelling doesn't matter; an authorize URL
    // on a host other than the backend's is not moved.
    const QString backendHost = backendBase.host(QUrl::FullyEncoded).toLower();
    const QString authorizeHost = authorizeURL.host(QUrl::FullyEncoded).toLower();
    if (backendHost.isEmpty() || authorizeHost.isEmpty() || backendHost != authorizeHost)
        return std::nullopt;
    if (!authorizeURL.isValid() || !brandedBase.isValid() || brandedBase.host().isEmpty())
        return std::nullopt;

    // Starting from a copy keeps the path and the query with the sign-in's own parameters.
    QUrl branded = authorizeURL;
    branded.setScheme(brandedBase.scheme().isEmpty() ? QStringLiteral("https") : brandedBase.scheme());
    branded.setHost(brandedBase.host(QUrl::FullyEncoded), QUrl::StrictMode);
    // port() is -1 when the base names none, and setting -1 clears a port carried over from the
    // backend's URL.
    branded.setPort(brandedBase.port());
    branded.setUserInfo(QString());
    if (!branded.isValid())
        return std::nullopt;
    return branded;
}

std::optional<QUrl> preflightURL(const QUrl &brandedURL)
{
    if (!brandedURL.isValid())
        return std::nullopt;
    QUrl probeURL = brandedURL;
    // A fixed query keeps the sign-in's parameters out of the probe and gives the same cache key
    // for each sign-in on the same path.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), QStringLiteral("google"));
    query.addQueryItem(QStringLiteral("preflight"), QStringLiteral("1"));
    probeURL.setQuery(query);
    return probeURL;
}

QCoro::Task<bool> probe(QUrl url)
{
    static QNetworkAccessManager *network = new QNetworkAccessManager; // one per run, main thread
    QNetworkRequest request(url);
    request.setTransferTimeout(2500);
    // The answer has to come from the network: a stored one would say nothing about the entry now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    // The reply is released through deleteLater, as Qt asks, rather than deleted on the spot.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->head(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    // Without an HTTP response, as after a timeout or a failed connection, the attribute is
    // invalid and the probe counts as failed.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return status.isValid() && status.toInt() == 204;
}

QCoro::Task<QUrl> resolveAuthorizeURL(QUrl authorizeURL, QUrl brandedBase, QUrl backendBase)
{
    const std::optional<QUrl> branded = brandedURL(authorizeURL, brandedBase, backendBase);
    if (!branded)
        co_return authorizeURL;
    const std::optional<QUrl> probeURL = preflightURL(*branded);
    if (probeURL) {
        const bool reachable = co_await ReachabilityCache::shared().isReachable(*probeURL, &probe);
        if (reachable)
            co_return *branded;
    }
    qCInfo(lcBrandedWebAuth, "Branded auth entry unreachable — starting on the Supabase host instead.");
    co_return authorizeURL;
}

} // namespace BrandedWebAuth
