/*
 * Registers, acknowledges and deletes device tokens through the backend client, as coroutines that
 * swallow the exceptions their requests throw. Registration has two paths, a function call for the
 * planner and a direct upsert into push_tokens for ios; the other two make a single request each.
 * Without a client they finish without sending anything.
 */
#include "OlvarData/PushTokens/PushTokensRepository.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

QString timestamp(const QDateTime &moment)
{
    // Sent in UTC so that the text does not depend on the device's time zone: 10:00 at +02:00 goes
    // out as 08:00:00.000Z.
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

size_t qHash(const PushTokensRepository::LocalReminder &reminder, size_t seed)
{
    // Hashes the same two fields that operator== compares, as equal reminders must have equal
    // hashes.
    return qHashMulti(seed, reminder.todoID, reminder.reminderAt);
}

QCoro::Task<void> PushTokensRepository::registerToken(QString userID, QString token, std::optional<QString> deviceName,
                                                      QString app, QString platform) const
{
    // A local copy, so that nothing after a co_await reads a member of this object.
    const QPointer<BackendClient> client = m_client;
    if (!client)
        co_return;
    if (app == QLatin1String("planner")) {
        const QJsonObject params{{QStringLiteral("p_platform"), platform},
                                 {QStringLiteral("p_token"), token},
                                 {QStringLiteral("p_device_name"), deviceName ? QJsonValue(*deviceName) : QJsonValue()},
                                 {QStringLiteral("p_todo_reminders"), QStringLiteral("local")}};
        try {
            co_await client->rpc(QStringLiteral("planner_register_push_token"), params).execute();
            co_return;
        } catch (const std::exception &) {
            // Only a phone falls back to writing its row directly.
        }
    }
    // Reached by other apps and by a planner whose call failed. The client is checked again
    // because it may have been destroyed during that call.
    if (platform != QLatin1String("ios") || !client)
        co_return;
    QJsonObject row{{QStringLiteral("user_id"), userID},
                    {QStringLiteral("platform"), platform},
                    {QStringLiteral("app"), app},
                    {QStringLiteral("token"), token},
                    {QStringLiteral("last_seen_at"), timestamp(QDateTime::currentDateTimeUtc())}};
    if (deviceName)
        row.insert(QStringLiteral("device_name"), *deviceName);
    // A row with the same app and token is updated, so registering again does not add a second
    // one.
    const QStringList conflict{QStringLiteral("app"), QStringLiteral("token")};
    PostgrestQuery upsert = client->from(QStringLiteral("push_tokens"));
    upsert.upsert(row, conflict).returning(Returning::Representation);
    try {
        co_await upsert.execute();
    } catch (const std::exception &) { }
}

QCoro::Task<bool> PushTokensRepository::ackLocalReminders(QString token, QList<LocalReminder> reminders) const
{
    if (!m_client)
        co_return false;
    QJsonArray items;
    // With 620 reminders only the first 500 are sent, so a true answer says nothing about the
    // other 120.
    for (qsizetype i = 0; i < reminders.size() && i < maxAcknowledgedReminders; ++i) {
        items.append(QJsonObject{{QStringLiteral("todo_id"), reminders.at(i).todoID},
                                 {QStringLiteral("reminder_at"), timestamp(reminders.at(i).reminderAt)}});
    }
    QByteArray body;
    const QJsonObject params{{QStringLiteral("p_token"), token}, {QStringLiteral("p_items"), items}};
    const PostgrestQuery call = m_client->rpc(QStringLiteral("planner_ack_local_reminders"), params);
    try {
        const RestResponse response = co_await call.execute();
        body = response.body;
    } catch (const std::exception &) {
        co_return false;
    }
    // Stateless makes a character cut off at the end of the body count as an error instead of
    // being held back for a next piece.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        co_return false;
    // A body of null means that nothing was recorded, even though the request itself succeeded.
    co_return text.trimmed() != QLatin1String("null");
}

QCoro::Task<void> PushTokensRepository::deleteToken(QString token, QString app) const
{
    if (!m_client)
        co_return;
    // Filtered by both columns, so the same token registered under another app keeps its row.
    try {
        co_await m_client->from(QStringLiteral("push_tokens"))
            .remove()
            .eq(QStringLiteral("app"), app)
            .eq(QStringLiteral("token"), token)
            .execute();
    } catch (const std::exception &) { }
}
