/*
 * Holds the bound user's refused changes in one list in memory and mirrors it to that user's
 * journal file. bind fills the list; for the bound user setAside, retry and discard then change it
 * and end in refusedEditsChanged, which saves it and refreshes the refused count. A change that is
 * retried leaves the list and goes to OfflineIdentity as a write to be sent again.
 */
#include "OlvarData/PendingOps/RefusedEdits.h"

#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/OfflineJournal.h"
#include "OlvarData/PendingOps/UserRecords.h"

#include <algorithm>

namespace {

constexpr const char *refusedEditChangeKey = "change";
constexpr const char *refusedEditReasonKey = "reason";

struct RefusedEditsOfUser
{
    QString userID;
    QList<RefusedEdit> waiting;
};

RefusedEditsOfUser &refusedEditsBound()
{
    // One instance, made on first use; callers change it in place through the reference.
    static RefusedEditsOfUser bound;
    return bound;
}

// Writes the bound user's file and tells the sync line, which counts refused creates and edits alike.
void refusedEditsChanged()
{
    const RefusedEditsOfUser &bound = refusedEditsBound();
    // With no user bound there is no file to write to, but the count is still refreshed.
    if (!bound.userID.isEmpty())
        RefusedEdits::save(bound.waiting, bound.userID);
    PendingOps::shared().status()->setRefused(int(PendingOps::shared().refused().size() + bound.waiting.size()));
}

} // namespace

RefusedEdit RefusedEdit::fromJson(const Json::ObjectReader &object)
{
    // An entry without its change fails to decode, while a missing reason only leaves that text
    // empty.
    return RefusedEdit{object.required<KeptFollowUp>(refusedEditChangeKey),
                       object.valueOr<QString>(refusedEditReasonKey, QString())};
}

void RefusedEdit::toJson(Json::ObjectWriter &object) const
{
    object.write(refusedEditChangeKey, change);
    object.write(refusedEditReasonKey, reason);
}

QString RefusedEdits::cacheKey(const QString &userID)
{
    return QStringLiteral("pending_refused_edits_") + userID;
}

QList<RefusedEdit> RefusedEdits::load(const QString &userID)
{
    return UserRecords::load<RefusedEdit>(cacheKey(userID), userID, "refused change");
}

void RefusedEdits::save(const QList<RefusedEdit> &refused, const QString &userID)
{
    OfflineJournal::save(refused, cacheKey(userID));
}

void RefusedEdits::bind(const QString &userID)
{
    RefusedEditsOfUser &bound = refusedEditsBound();
    bound.userID = userID;
    bound.waiting = userID.isEmpty() ? QList<RefusedEdit>() : load(userID);
    // Set directly, since refusedEditsChanged would write the list just read back to disk. The
    // creates counted are those PendingOps holds at this moment: 2 of them and 3 edits give 5.
    PendingOps::shared().status()->setRefused(int(PendingOps::shared().refused().size() + bound.waiting.size()));
}

const QList<RefusedEdit> &RefusedEdits::waiting()
{
    return refusedEditsBound().waiting;
}

void RefusedEdits::setAside(const RefusedEdit &refused, const QString &userID)
{
    RefusedEditsOfUser &bound = refusedEditsBound();
    // Another user's refusal goes through that user's file only, because the list in memory and
    // the count belong to the bound user.
    if (userID != bound.userID) {
        QList<RefusedEdit> theirs = load(userID);
        theirs.append(refused);
        save(theirs, userID);
        return;
    }
    bound.waiting.append(refused);
    refusedEditsChanged();
}

bool RefusedEdits::retry(const QString &key)
{
    QList<RefusedEdit> &waiting = refusedEditsBound().waiting;
    // Takes the oldest entry with this key, whereas discard removes each one that has it.
    const auto found = std::find_if(waiting.cbegin(), waiting.cend(),
                                    [&key](const RefusedEdit &each) { return each.change.key == key; });
    if (found == waiting.cend())
        return false;
    // Copied before the erase, which destroys the entry and invalidates the iterator to it.
    const KeptFollowUp change = found->change;
    waiting.erase(found);
    refusedEditsChanged();
    OfflineIdentity::shared().strand(change.tempID, change.realID, change.write);
    return true;
}

bool RefusedEdits::discard(const QString &key)
{
    // When nothing matched, neither the file nor the count is touched.
    if (refusedEditsBound().waiting.removeIf([&key](const RefusedEdit &each) { return each.change.key == key; }) == 0)
        return false;
    refusedEditsChanged();
    return true;
}
