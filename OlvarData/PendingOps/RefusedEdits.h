#pragma once

#include "OlvarData/PendingOps/KeptFollowUps.h"

#include <QList>
#include <QString>

// A kept change of a stored row that the backend refused when it was sent again (the user's
// rights were lowered while offline, the row was taken away): kept aside with the backend's
// reason until the user sends it again or lets it go, like a refused create.
struct RefusedEdit
{
    KeptFollowUp change;
    QString reason;

    static RefusedEdit fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;
};

// The refused changes of each user, oldest first, in the offline journal under
// "pending_refused_edits_" + user id, beside the kept changes. Those of the bound user wait here
// until the user decides, and count on the sync line with the refused creates. Main thread only.
namespace RefusedEdits {

QString cacheKey(const QString &userID);
// An entry that cannot be read costs only itself.
QList<RefusedEdit> load(const QString &userID);
void save(const QList<RefusedEdit> &refused, const QString &userID);

// Reads the refused changes of the user now bound (none for an empty id).
void bind(const QString &userID);
// The bound user's refused changes.
const QList<RefusedEdit> &waiting();
// Keeps a change of `userID`'s that the backend refused: among `waiting` for the bound user, else
// in that user's file.
void setAside(const RefusedEdit &refused, const QString &userID);
// Sent again (waiting once more, on disk, for the next drain) or let go. Each answers whether the
// change was there.
bool retry(const QString &key);
bool discard(const QString &key);

} // namespace RefusedEdits
