#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// A newer version the feed announces, and the page where the user gets it.
struct AvailableUpdate
{
    QString version;
    QUrl downloadPage;
    friend bool operator==(const AvailableUpdate &, const AvailableUpdate &) = default;
};

// Reads the version feed: a JSON object with "version" and "download_url". The download page must
// be an http(s) address; it is only ever opened in the browser.
namespace UpdateFeed {
// Throws std::runtime_error when the feed cannot be read; nothing when no newer version is out.
QCoro::Task<std::optional<AvailableUpdate>> check(QNetworkAccessManager &network, QUrl feedURL, QString currentVersion);
// The same decision on the feed's bytes.
std::optional<AvailableUpdate> parse(const QByteArray &json, const QString &currentVersion);
} // namespace UpdateFeed
