/*
 * Creates boards and cards for realtime tests and records the changes the server reports about
 * them. The row helpers block in await until the request is answered, so a returned id names a row
 * that is already stored. listen subscribes a handler that appends changes to a Received owned by
 * the test, which then compares them as short text lines. The inserting helpers need a signed-in
 * client, because each row carries its user id.
 */
#pragma once

// Boards, cards and channel listeners for the realtime suites.

#include "LocalBackendHarness.h"

namespace Harness {

struct Received
{
    QList<PostgresChange> changes;

    // One line per change in order of arrival: the event name, a space and the title. A delete has
    // no new row, so its title comes from oldRecord; a row without a title gives a line ending in
    // the space.
    QStringList summary() const
    {
        QStringList lines;
        for (const PostgresChange &c : changes) {
            const QJsonObject row = c.type == PostgresChangeEvent::Delete ? c.oldRecord : c.record;
            lines.append(postgresChangeEventName(c.type) + QLatin1Char(' ')
                         + row.value(QStringLiteral("title")).toString());
        }
        return lines;
    }
    // Compares whole lines with case, so a title alone does not match.
    bool contains(const QString &line) const { return summary().contains(line); }
};

inline PostgresChangeFilter cardsOfBoard(const QString &boardId, PostgresChangeEvent event = PostgresChangeEvent::All)
{
    return {event, QStringLiteral("public"), QStringLiteral("planner_cards"),
            PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), boardId)};
}

// Reads the session without checking it: the client must be signed in.
inline QString userOf(BackendClient &client)
{
    return client.auth()->currentSession()->user.id;
}

inline QString createBoard(BackendClient &client, const QString &title)
{
    // The insert answers with the stored row, and single() makes that one object rather than an
    // array, as toObject() needs. An answer without an id yields an empty string.
    return await(client.from(QStringLiteral("planner_boards"))
                     .insert(QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("user_id"), userOf(client)}})
                     .returning(Returning::Representation)
                     .select(QStringLiteral("id"))
                     .single()
                     .execute())
        .json()
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

inline QString addCard(BackendClient &client, const QString &boardId, const QString &title)
{
    return await(client.from(QStringLiteral("planner_cards"))
                     .insert(QJsonObject{{QStringLiteral("board_id"), boardId},
                                         {QStringLiteral("user_id"), userOf(client)},
                                         {QStringLiteral("title"), title}})
                     .returning(Returning::Representation)
                     .select(QStringLiteral("id"))
                     .single()
                     .execute())
        .json()
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

inline void renameCard(BackendClient &client, const QString &cardId, const QString &title)
{
    await(client.from(QStringLiteral("planner_cards"))
              .update({{QStringLiteral("title"), title}})
              .eq(QStringLiteral("id"), cardId)
              .execute());
}

inline void deleteCard(BackendClient &client, const QString &cardId)
{
    await(client.from(QStringLiteral("planner_cards")).remove().eq(QStringLiteral("id"), cardId).execute());
}

RealtimeChannel *listen(BackendClient &client, const QString &name, const PostgresChangeFilter &filter, Received &into)
{
    RealtimeChannel *channel = client.realtime()->channel(name);
    // Added before subscribing, so no change can arrive without a handler. It holds a reference:
    // the Received must outlive the delivery of changes.
    channel->onPostgresChanges(filter, [&into](const PostgresChange &c) { into.changes.append(c); });
    await(channel->subscribe());
    return channel;
}

} // namespace Harness
