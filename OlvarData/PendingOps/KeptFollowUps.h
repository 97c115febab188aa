#pragma once

#include "OlvarData/PendingOps/RowWrite.h"

#include <QList>
#include <QString>

// A change of a row made on this device that was made while the row's create was on its way and
// found no network once the create had answered. It waits on disk, beside the user's queued
// creates, until a drain brings it to the row: quitting the application must not lose it.
struct KeptFollowUp
{
    // Tells this change from every other one kept, so that its answer removes only itself.
    QString key;
    // The id the row was first shown under, and its id on the backend.
    QString tempID;
    QString realID;
    RowWrite write;

    static KeptFollowUp fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;
};

// The kept changes of each user, oldest first, in the offline journal under
// "pending_followups_" + user id. Like the queue of creates, a file is never deleted.
namespace KeptFollowUps {

QString cacheKey(const QString &userID);
// An entry that cannot be read costs only itself.
QList<KeptFollowUp> load(const QString &userID);
void save(const QList<KeptFollowUp> &kept, const QString &userID);

} // namespace KeptFollowUps
