/*
 * Converts kept changes to and from JSON and stores them as one list per user. OfflineIdentity
 * loads that list when it binds a user, edits its copy in memory and saves the whole list again
 * after a change.
 */
#include "OlvarData/PendingOps/KeptFollowUps.h"

#include "OlvarData/PendingOps/OfflineJournal.h"
#include "OlvarData/PendingOps/UserRecords.h"

namespace {

// These names are the format on disk: after a rename, changes already waiting there could no
// longer be read.
constexpr const char *keyKey = "key";
constexpr const char *tempIDKey = "temp_id";
constexpr const char *realIDKey = "row_id";
constexpr const char *writeKey = "write";

} // namespace

KeptFollowUp KeptFollowUp::fromJson(const Json::ObjectReader &object)
{
    // Filled by position: three neighbouring fields are strings, so a swapped pair would still
    // compile.
    return KeptFollowUp{object.required<QString>(keyKey), object.required<QString>(tempIDKey),
                        object.required<QString>(realIDKey), object.required<RowWrite>(writeKey)};
}

void KeptFollowUp::toJson(Json::ObjectWriter &object) const
{
    object.write(keyKey, key);
    object.write(tempIDKey, tempID);
    object.write(realIDKey, realID);
    object.write(writeKey, write);
}

QString KeptFollowUps::cacheKey(const QString &userID)
{
    return QStringLiteral("pending_followups_") + userID;
}

QList<KeptFollowUp> KeptFollowUps::load(const QString &userID)
{
    return UserRecords::load<KeptFollowUp>(cacheKey(userID), userID, "kept change");
}

void KeptFollowUps::save(const QList<KeptFollowUp> &kept, const QString &userID)
{
    OfflineJournal::save(kept, cacheKey(userID));
}
