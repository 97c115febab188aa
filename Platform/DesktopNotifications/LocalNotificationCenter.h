#pragma once

#include "Platform/DesktopNotifications/NotificationCenter.h"

#include <QTimer>

#include <functional>

class DesktopNotifier;

// The notification centre of this user on a freedesktop desktop. The desktop keeps no scheduled
// notifications, so the requests live in a file of ours and survive restarts; one timer waits for
// the earliest. A request whose moment passed while the application was closed is shown at start.
//
// The desktop has no permission per application: the user's answer to "Turn on notifications"
// is kept in the same file, and there is a way to show a notification whenever one is asked.
class LocalNotificationCenter : public NotificationCenter
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    LocalNotificationCenter(QString storePath, DesktopNotifier *notifier, QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<QList<NotificationRequest>> pendingRequests() override;
    QCoro::Task<void> add(NotificationRequest request) override;
    // One write of the file for all of them.
    QCoro::Task<void> addAll(QList<NotificationRequest> requests) override;
    void removePending(const QStringList &identifiers) override;
    void removeAllPending() override;
    void removeAllDelivered() override;

    // Shows every request whose moment has come and waits for the next one.
    void deliverDue();

private:
    void load();
    bool save() const;
    void schedule();

    QString m_storePath;
    DesktopNotifier *m_notifier;
    Clock m_clock;
    NotificationAuthorization m_authorization = NotificationAuthorization::NotDetermined;
    QList<NotificationRequest> m_pending;
    QTimer m_timer;
};
