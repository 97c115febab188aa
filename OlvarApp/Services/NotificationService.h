#pragma once

#include "Platform/DesktopNotifications/NotificationCenter.h"

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerTodo.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

// A task reminder scheduled on this computer, as reported to the backend.
struct LocalReminder
{
    QString todoID;
    QDateTime reminderAt;
    friend bool operator==(const LocalReminder &, const LocalReminder &) = default;
};

// The application's one owner of local notifications: keeps the scheduled task reminders and
// card-due reminders in step with the lists it is given, and hands the link of a clicked
// notification to whoever routes links. Main thread only.
class NotificationService : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    // The link as the notification carried it: the router judges its scheme as written.
    using DeepLinkHandler = std::function<void(const QString &)>;
    using ReminderReport = std::function<QCoro::Task<void>(QList<LocalReminder>)>;

    explicit NotificationService(NotificationCenter *center, QObject *parent = nullptr);

    // The application's instance; set once at start.
    static NotificationService *shared();
    static void setShared(NotificationService *service);

    NotificationCenter *center() const { return m_center; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    QCoro::Task<void> syncTodoReminders(QList<PlannerTodo> todos);
    QCoro::Task<void> syncCardDueReminders(QList<PlannerCard> cards, std::optional<QString> boardID);
    QCoro::Task<NotificationAuthorization> authorizationStatus();
    void sendTestNotification();
    QCoro::Task<void> reportLocalReminders();
    QCoro::Task<int> scheduledReminderCount();
    static std::optional<LocalReminder> localReminder(const NotificationRequest &request);

    // Setting a handler hands it a link that a click left waiting.
    void setOnDeepLink(DeepLinkHandler handler);
    const std::optional<QString> &pendingDeepLink() const { return m_pendingDeepLink; }
    void setOnReportLocalReminders(ReminderReport report) { m_onReportLocalReminders = std::move(report); }
    // A clicked notification: its link goes to the handler, or waits for one.
    void deliverClicked(const QVariantMap &userInfo);

private:
    QCoro::Task<bool> permissionGate(qsizetype wanted);
    QDateTime now() const { return m_clock(); }

    QPointer<NotificationCenter> m_center;
    Clock m_clock;
    DeepLinkHandler m_onDeepLink;
    std::optional<QString> m_pendingDeepLink;
    ReminderReport m_onReportLocalReminders;
};
