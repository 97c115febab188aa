#pragma once

// The realtime messages the realtime benchmarks' subscribers send and read, as the application
// sends and reads them.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Joins the cards channel for every new card the token's user may read, or only those of one
// board when `board` is given, as a board's screen listens.
inline QString realtimeCardsJoin(const QByteArray &token, const QByteArray &board = {})
{
    QJsonObject inserts{{"event", "INSERT"}, {"schema", "public"}, {"table", "planner_cards"}};
    if (!board.isEmpty())
        inserts.insert("filter", "board_id=eq." + QString::fromUtf8(board));
    const QJsonObject join{
        {"topic", "realtime:cards"},
        {"event", "phx_join"},
        {"ref", "1"},
        {"join_ref", "1"},
        {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{inserts}}}},
                                {"access_token", QString::fromUtf8(token)}}}};
    return QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact));
}

// The title of the card a change message carries.
inline QString realtimeCardTitle(const QJsonObject &message)
{
    return message.value("payload").toObject().value("data").toObject().value("record").toObject().value("title").toString();
}
