/*
 * Joins request URLs and runs one network request as a coroutine. sendHttp starts the reply, waits
 * until it settles, and then decides by the presence of an HTTP status whether to return an answer
 * or throw a transport error.
 */
#include "Platform/BackendClient/HttpTransport.h"

#include "Platform/BackendClient/BackendError.h"

#include "Platform/BackendClient/ReplyWatcher.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QScopeGuard>

QUrl endpointUrl(const QUrl &base, const QString &encodedPath, const QByteArray &encodedQuery)
{
    // A query or fragment left in the base would swallow the path appended next.
    QByteArray text = base.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    text += encodedPath.toLatin1();
    if (!encodedQuery.isEmpty())
        text += '?' + encodedQuery;
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QCoro::Task<HttpAnswer> sendHttp(QPointer<QNetworkAccessManager> network, QNetworkRequest request, QByteArray method,
                                 QByteArray body, QString pathForErrors, std::chrono::milliseconds timeout)
{
    if (!network)
        throw BackendError::transport(QNetworkReply::OperationCanceledError, pathForErrors);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *raw = body.isEmpty() && (method == "GET" || method == "DELETE" || method == "HEAD")
        ? network->sendCustomRequest(request, method)
        : network->sendCustomRequest(request, method, body);
    QPointer<QNetworkReply> guard(raw);
    // Runs on every way out, throws included; the QPointer skips a reply that is already
    // destroyed.
    const auto cleanup = qScopeGuard([guard] {
        if (guard)
            guard->deleteLater();
    });
    ReplyWatcher watcher(raw);
    if (!raw->isFinished())
        co_await qCoro(&watcher, &ReplyWatcher::settled);

    // The reply can be destroyed during the wait, for instance along with its manager, and raw
    // would then dangle.
    if (!guard)
        throw BackendError::transport(QNetworkReply::OperationCanceledError, pathForErrors);
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // NoError is swapped for UnknownNetworkError so that a thrown failure does not claim success.
    if (!status.isValid())
        throw BackendError::transport(
            raw->error() == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : raw->error(), pathForErrors);
    co_return HttpAnswer{status.toInt(), raw->readAll()};
}
