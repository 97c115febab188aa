/*
 * Keeps one JSON array per user in the disk cache, each entry holding a board id, a message
 * signature and the row id of the first send. Lookups and changes read the whole array afresh, and
 * changes write it back whole, so nothing stays in memory between calls. Board and signature
 * together find an entry, except when shown row ids are let go, which goes by board and row id.
 * The order of the array is its age, newest last.
 */
#include "OlvarData/BoardChat/UnsentChatMessages.h"

#include "OlvarData/Cache/JSONDiskCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString boardKey = QStringLiteral("board_id");
const QString messageKey = QStringLiteral("message");
const QString rowKey = QStringLiteral("row_id");
// Sends left unanswered and never sent again would otherwise pile up: the oldest go first.
constexpr qsizetype keptAtMost = 200;

QJsonArray load(const QString &userID)
{
    // No cache, broken JSON and JSON that is not an array all come out as an empty array, so the
    // callers need no error path.
    const QByteArray bytes = JSONDiskCache::loadBytes(UnsentChatMessages::cacheKey(userID)).value_or(QByteArray());
    return QJsonDocument::fromJson(bytes).array();
}

void save(const QString &userID, const QJsonArray &entries)
{
    JSONDiskCache::saveBytes(UnsentChatMessages::cacheKey(userID), QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

bool isMessage(const QJsonValue &entry, const QString &boardID, const QString &signature)
{
    const QJsonObject object = entry.toObject();
    return object.value(boardKey).toString() == boardID && object.value(messageKey).toString() == signature;
}

// Whether the message had an entry.
bool removeMessage(QJsonArray &entries, const QString &boardID, const QString &signature)
{
    const qsizetype before = entries.size();
    // Goes from the back, so a removal does not shift the entries still to be checked.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (isMessage(entries.at(i), boardID, signature))
            entries.removeAt(i);
    }
    return entries.size() != before;
}

} // namespace

namespace UnsentChatMessages {

QString cacheKey(const QString &userID)
{
    return QStringLiteral("chat_unsent_") + userID;
}

QString keptID(const QString &userID, const QString &boardID, const QString &signature)
{
    for (const QJsonValue &entry : load(userID)) {
        if (isMessage(entry, boardID, signature))
            return entry.toObject().value(rowKey).toString();
    }
    return QString();
}

void keep(const QString &userID, const QString &boardID, const QString &signature, const QString &rowID)
{
    QJsonArray entries = load(userID);
    // Taking the old entry out first leaves one per message and moves it to the end. With 200
    // other entries kept, the append makes 201 and the first one goes.
    removeMessage(entries, boardID, signature);
    entries.append(QJsonObject{{boardKey, boardID}, {messageKey, signature}, {rowKey, rowID}});
    while (entries.size() > keptAtMost)
        entries.removeFirst();
    save(userID, entries);
}

void forget(const QString &userID, const QString &boardID, const QString &signature)
{
    QJsonArray entries = load(userID);
    // The file is written only when an entry was really taken out.
    if (removeMessage(entries, boardID, signature))
        save(userID, entries);
}

void forgetShown(const QString &userID, const QString &boardID, const QList<QString> &shownIDs)
{
    const QSet<QString> shown(shownIDs.cbegin(), shownIDs.cend());
    QJsonArray entries = load(userID);
    const qsizetype before = entries.size();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const QJsonObject object = entries.at(i).toObject();
        if (object.value(boardKey).toString() == boardID && shown.contains(object.value(rowKey).toString()))
            entries.removeAt(i);
    }
    if (entries.size() != before)
        save(userID, entries);
}

} // namespace UnsentChatMessages
