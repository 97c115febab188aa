#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// One HTTP request of the backend, before the key and the caller's token are added.
struct RestRequest
{
    QByteArray method;
    QString path; // below the base URL, starting with "/", percent-encoded
    QByteArray query; // percent-encoded, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// The answer of a request that succeeded (2xx).
struct RestResponse
{
    int status = 0;
    QByteArray body;

    // The body as JSON; an empty body is null. Invalid JSON throws a decoding BackendError.
    QJsonValue json() const;
};
