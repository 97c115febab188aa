#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

// Reads a file of the media host with the application's own network client, so that the host's
// certificate is trusted the way every other request trusts it. Only media-host addresses are
// fetched, redirects are not followed, and the body is cut at its limit while it streams, whatever
// the server announces.
namespace MediaFetch {

struct Limits
{
    qint64 bytes = 0;
    std::chrono::milliseconds timeout{30000};
    // Only 200 counts as an answer (else any 2xx).
    bool onlyOk = false;
};

// The body; throws std::runtime_error with the reason on any failure.
QCoro::Task<QByteArray> fetch(QPointer<QNetworkAccessManager> network, QUrl url, Limits limits);

} // namespace MediaFetch
