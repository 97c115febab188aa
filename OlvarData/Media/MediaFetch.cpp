/*
 * Downloads one media file into memory as a coroutine. The address is checked before any request
 * is made, then signal handlers collect the body while the coroutine waits for the reply to
 * settle. The handlers and the timer share one stop function, which records a reason and aborts,
 * and that reason is examined before the reply's own error.
 */
#include "OlvarData/Media/MediaFetch.h"

#include "OlvarData/Media/MediaURL.h"

#include "Platform/BackendClient/ReplyWatcher.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace MediaFetch {

QCoro::Task<QByteArray> fetch(QPointer<QNetworkAccessManager> network, QUrl url, Limits limits)
{
    if (!MediaURL::isTrusted(url.toString(QUrl::FullyEncoded)))
        throw std::runtime_error("not an address on the media host");
    if (!network)
        throw std::runtime_error("no network");
    const qint64 limit = limits.bytes;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    QPointer<QNetworkReply> guard(reply);
    // Disconnecting first matters because the handlers refer to locals of this coroutine, which
    // end before the reply is deleted.
    const auto cleanup = qScopeGuard([guard] {
        if (guard) {
            guard->disconnect();
            guard->deleteLater();
        }
    });
    QByteArray body;
    QString failure;
    // The first reason wins. It is set before the abort, which gives the reply a generic
    // cancellation error of its own.
    const auto stop = [&failure, guard](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        if (guard)
            guard->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&stop, reply, limit] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limit)
            stop(QStringLiteral("the file is larger than %1 bytes").arg(limit));
    });
    // One byte beyond the limit is enough to prove excess: with a limit of 10 and 8 bytes held, at
    // most 3 are read, and 11 triggers the stop.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&stop, &body, reply, limit] {
        // Only what has arrived: asking read() for the whole limit would allocate it every time.
        body += reply->read(std::min(limit + 1 - body.size(), reply->bytesAvailable()));
        if (body.size() > limit)
            stop(QStringLiteral("the file is larger than %1 bytes").arg(limit));
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&stop] { stop(QStringLiteral("timed out")); });
    // Started once and not restarted by arriving data, so it bounds the whole transfer.
    deadline.start(limits.timeout);
    ReplyWatcher watcher(reply);
    if (!reply->isFinished())
        co_await qCoro(&watcher, &ReplyWatcher::settled);
    deadline.stop();
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    // The reply can be deleted during the wait, for instance along with its network manager.
    if (!guard)
        throw std::runtime_error("the request was cancelled");
    if (body.size() <= limit)
        body += reply->read(std::min(limit + 1 - body.size(), reply->bytesAvailable()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    // A 206 passes unless onlyOk is set; an unfollowed 302 fails either way.
    if (limits.onlyOk ? status != 200 : (status < 200 || status > 299))
        throw std::runtime_error(QStringLiteral("HTTP %1").arg(status).toStdString());
    if (body.size() > limit)
        throw std::runtime_error("the file is too large");
    co_return body;
}

} // namespace MediaFetch
