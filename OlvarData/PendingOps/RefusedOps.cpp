/*
 * Turns refused creates into JSON and back, and reads or writes one user's whole list of them in
 * the journal. It holds no list of its own, so a caller that changes one has to save it whole
 * again.
 */
#include "OlvarData/PendingOps/RefusedOps.h"

#include "OlvarData/PendingOps/OfflineJournal.h"
#include "OlvarData/PendingOps/UserRecords.h"

namespace {

constexpr const char *refusedOpKey = "op";
constexpr const char *refusedReasonKey = "reason";

} // namespace

RefusedOp RefusedOp::fromJson(const Json::ObjectReader &object)
{
    // The create itself must be there for the entry to decode; a missing reason becomes an empty
    // text.
    return RefusedOp{object.required<PendingOp>(refusedOpKey), object.valueOr<QString>(refusedReasonKey, QString())};
}

void RefusedOp::toJson(Json::ObjectWriter &object) const
{
    object.write(refusedOpKey, op);
    object.write(refusedReasonKey, reason);
}

QString RefusedOps::cacheKey(const QString &userID)
{
    return QStringLiteral("pending_refused_") + userID;
}

QList<RefusedOp> RefusedOps::load(const QString &userID)
{
    return UserRecords::load<RefusedOp>(cacheKey(userID), userID, "refused create");
}

void RefusedOps::save(const QList<RefusedOp> &refused, const QString &userID)
{
    OfflineJournal::save(refused, cacheKey(userID));
}
