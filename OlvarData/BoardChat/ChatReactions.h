#pragma once

#include "OlvarCore/Model/PlannerBoardChatMessage.h"
#include "OlvarData/BoardChat/ChatRecords.h"

#include <QHash>
#include <QList>
#include <QString>

using ChatReactionMap = QHash<QString, QList<ChatReactionGroup>>;

// Reactions as the chat shows them: per message, one group per emoji, counted and marked when the
// signed-in user is among those who reacted.
namespace ChatReactions {

// Groups stored rows by message; each message's groups are ordered by emoji, and messages without
// reactions have no entry.
ChatReactionMap grouped(const QList<ReactionRow> &rows, const QString &userID);

// The user's tap on an emoji: takes the user's reaction back when it is theirs, else adds it.
struct Toggle
{
    QList<ChatReactionGroup> groups; // the message's groups after the tap (possibly empty)
    bool removal = false;
};
Toggle toggled(QList<ChatReactionGroup> groups, const QString &emoji);

} // namespace ChatReactions
