#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// One scheduled notification: shown once, at its moment, unless removed before.
struct NotificationRequest
{
    QString identifier;
    QString title;
    QString body;
    QVariantMap userInfo; // texts only
    QDateTime fireAt;

    friend bool operator==(const NotificationRequest &, const NotificationRequest &) = default;
};

enum class NotificationAuthorization { NotDetermined = 0, Denied = 1, Authorized = 2, Provisional = 3, Ephemeral = 4 };
