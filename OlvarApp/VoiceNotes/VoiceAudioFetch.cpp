#include "OlvarApp/VoiceNotes/VoiceAudioFetch.h"

#include "OlvarData/Media/MediaFetch.h"

#include <QNetworkAccessManager>

namespace VoiceAudioFetch {

QCoro::Task<QByteArray> fetch(QPointer<QNetworkAccessManager> network, QUrl url, qint64 limit,
                              std::chrono::milliseconds timeout)
{
    return MediaFetch::fetch(std::move(network), std::move(url), {limit, timeout, false});
}

Fetcher over(QNetworkAccessManager *network)
{
    QPointer<QNetworkAccessManager> guarded(network);
    // Not a coroutine itself: the task must not read captures of a lambda that may be gone.
    return [guarded](QUrl url) { return fetch(guarded, std::move(url)); };
}

} // namespace VoiceAudioFetch
