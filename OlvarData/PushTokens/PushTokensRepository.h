#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class BackendClient;

// Tells the backend which device token belongs to the signed-in user, which task reminders the
// device schedules itself, and removes the token again. Every call is best effort: errors are
// dropped and never reach the caller.
class PushTokensRepository
{
public:
    static constexpr qsizetype maxAcknowledgedReminders = 500;

    struct LocalReminder
    {
        QString todoID;
        QDateTime reminderAt;
        friend bool operator==(const LocalReminder &, const LocalReminder &) = default;
    };

    explicit PushTokensRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    QCoro::Task<void> registerToken(QString userID, QString token, std::optional<QString> deviceName, QString app,
                                    QString platform) const;
    // Whether the backend recorded the reminders (the first 500 of the list).
    QCoro::Task<bool> ackLocalReminders(QString token, QList<LocalReminder> reminders) const;
    QCoro::Task<void> deleteToken(QString token, QString app) const;

private:
    QPointer<BackendClient> m_client;
};

size_t qHash(const PushTokensRepository::LocalReminder &reminder, size_t seed = 0);
