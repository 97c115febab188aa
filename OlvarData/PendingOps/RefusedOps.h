#pragma once

#include "OlvarData/PendingOps/PendingOp.h"

#include <QList>
#include <QString>

// A queued create the backend refused for good (the user's rights were lowered while offline, its
// board is gone): kept aside with the backend's reason until the user sends it again or lets it
// go, so that nothing made offline disappears without the user knowing.
struct RefusedOp
{
    PendingOp op;
    QString reason;

    static RefusedOp fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;
};

// The refused creates of each user, oldest first, in the offline journal under
// "pending_refused_" + user id, beside the queue of creates.
namespace RefusedOps {

QString cacheKey(const QString &userID);
// An entry that cannot be read costs only itself.
QList<RefusedOp> load(const QString &userID);
void save(const QList<RefusedOp> &refused, const QString &userID);

} // namespace RefusedOps
