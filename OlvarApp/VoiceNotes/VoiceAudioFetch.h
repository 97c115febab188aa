#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// Fetches a stored note's audio with the application's own network client, so that the media
// host's certificate is trusted the way every other request trusts it. Only media-host addresses
// are fetched; the body is capped whatever the server announces.
namespace VoiceAudioFetch {

inline constexpr qint64 byteLimit = 25 * 1024 * 1024;
inline constexpr std::chrono::seconds timeLimit{30};

// The audio bytes; throws std::runtime_error with the reason on any failure.
using Fetcher = std::function<QCoro::Task<QByteArray>(QUrl)>;

QCoro::Task<QByteArray> fetch(QPointer<QNetworkAccessManager> network, QUrl url, qint64 limit = byteLimit,
                              std::chrono::milliseconds timeout = timeLimit);
Fetcher over(QNetworkAccessManager *network);

} // namespace VoiceAudioFetch
