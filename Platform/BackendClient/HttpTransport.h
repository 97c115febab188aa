#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <chrono>

// The base URL followed by an encoded path and query, taken byte for byte: QUrl must not
// re-decode "%2B" or "%26" into characters that change the query.
QUrl endpointUrl(const QUrl &base, const QString &encodedPath, const QByteArray &encodedQuery = {});

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

// Sends one request and waits for its answer. Any HTTP answer, error statuses included, is
// returned; a failure without an HTTP answer throws a transport BackendError. `pathForErrors`
// is what an error text may name of the request (never its query, which can carry secrets).
QCoro::Task<HttpAnswer> sendHttp(QPointer<QNetworkAccessManager> network, QNetworkRequest request, QByteArray method,
                                 QByteArray body, QString pathForErrors, std::chrono::milliseconds timeout);
