#pragma once

#include <QList>
#include <QString>

// The row id of each chat message whose send got no answer, kept on the user's disk by board and
// message: sent again from a chat opened anew, or after a restart, the message goes under the id
// of its first send, so a send the server stored with its answer lost is not stored twice.
//
// A message is told by its text, thread, card and kind (`signature`). Once the message shows in
// a load of its chat, it is let go: the same words sent after that are a message of their own.
namespace UnsentChatMessages {

// The id kept for the message; nothing when none is.
QString keptID(const QString &userID, const QString &boardID, const QString &signature);
void keep(const QString &userID, const QString &boardID, const QString &signature, const QString &rowID);
void forget(const QString &userID, const QString &boardID, const QString &signature);
// Lets go of every message of the board stored under one of `shownIDs`.
void forgetShown(const QString &userID, const QString &boardID, const QList<QString> &shownIDs);

QString cacheKey(const QString &userID);

} // namespace UnsentChatMessages
