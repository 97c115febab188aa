#pragma once

#include "Platform/DesktopNotifications/NotificationRequest.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

// The owner of the scheduled and shown notifications of this user, as the application sees it.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<NotificationAuthorization> authorizationStatus() = 0;
    // True when notifications may be shown from now on.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    virtual QCoro::Task<QList<NotificationRequest>> pendingRequests() = 0;
    // Adds or replaces (same identifier) a request; throws when it cannot be kept.
    virtual QCoro::Task<void> add(NotificationRequest request) = 0;
    // Adds or replaces many at once, the later of two with one identifier winning: a board's due
    // cards come in the thousands. This way keeps them one by one; a centre that writes its
    // requests down does better by writing once.
    virtual QCoro::Task<void> addAll(QList<NotificationRequest> requests)
    {
        for (NotificationRequest &request : requests)
            co_await add(std::move(request));
    }
    virtual void removePending(const QStringList &identifiers) = 0;
    virtual void removeAllPending() = 0;
    virtual void removeAllDelivered() = 0;

signals:
    // The user clicked a shown notification; its user information comes along.
    void activated(const QVariantMap &userInfo);
};
