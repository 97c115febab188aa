// The edits of the ideas store: most change one idea first and put back only what they changed
// when the backend refuses; creating an idea or a tag and promoting an idea wait for the backend
// instead.
#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Rows/OptimisticRows.h"
#include "OlvarData/Rows/PermissionRefusal.h"
#include "OlvarData/Rows/RemovedRows.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarCore/Text/UnicodeText.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QCollator>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcIdeas, "com.olvar.planner.ideas")

} // namespace

// Answers nothing when the id is not in the list, for instance because a reload dropped the idea
// meanwhile; callers that ignore the answer then simply change nothing.
std::optional<PlannerIdea> IdeasStore::patchIdea(const QString &id, const std::function<void(PlannerIdea &)> &change)
{
    for (qsizetype i = 0; i < m_ideas.size(); ++i) {
        if (m_ideas.at(i).id == id) {
            // The change is made on a copy because setIdeas() compares the new list with the old
            // one. Changed in place, the two would be equal and ideasChanged would not be emitted.
            QList<PlannerIdea> ideas = m_ideas;
            change(ideas[i]);
            const PlannerIdea changed = ideas.at(i);
            setIdeas(std::move(ideas));
            return changed;
        }
    }
    return std::nullopt;
}

bool IdeasStore::requeue(const QString &id, const std::function<void(PlannerIdea &)> &edit)
{
    // A listed idea goes into the queue whole, as the store holds it now, and `edit` is not
    // applied to it. The list must therefore have been patched before this is called.
    for (const PlannerIdea &idea : m_ideas) {
        if (idea.id == id)
            return PendingOps::shared().replaceQueued(PendingOp::idea(idea, m_organizationID));
    }
    // Not in the list this store shows: the queued record takes the edit.
    return PendingOps::shared().editQueued(id, edit);
}

void IdeasStore::adoptCreated(const QString &tempID, const QString &realID)
{
    // Only the id changes, so edits made while the idea was waiting stay. The constructor connects
    // this to the signal that announces the real id.
    patchIdea(tempID, [&realID](PlannerIdea &idea) { idea.id = realID; });
}

// The shared path of the single-idea edits. `edit` describes the change to the list and `patch`
// the same change for the backend, so both must name the same fields with the same values. The
// outcome goes back to the caller even if the store is destroyed during the wait; only the last
// error is then left unset.
QCoro::Task<WriteOutcome> IdeasStore::editIdea(QString id, RowEdit<PlannerIdea> edit, QJsonObject patch,
                                               QString refusal, bool setsLastError)
{
    QPointer<IdeasStore> self(this);
    // The first function changes the idea in the list, the second brings the change to a create
    // still waiting in the offline queue.
    const OptimisticEdit::RowAccess<PlannerIdea> access{
        [this](const QString &rowID, const std::function<void(PlannerIdea &)> &fn) { patchIdea(rowID, fn); },
        [this](const QString &rowID, const std::function<void(PlannerIdea &)> &fn) { return requeue(rowID, fn); },
    };
    const IdeasRepository repo(m_supabase->client());
    // The real id comes in as an argument because the id known here may still be a temporary one.
    // The repository and the patch are copied into the closure, so the write does not depend on
    // the store being alive.
    const OfflineIdentity::Write write = [repo, patch](QString realID) -> QCoro::Task<void> {
        co_await repo.update(realID, patch);
    };
    // Made offline, the edit waits on disk and reaches the idea once the link is back.
    const std::optional<RowWrite> lasting = IdeasRepository::updateWrite(patch).about(OptimisticEdit::titleIn(m_ideas, id));
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(refusal);
    const WriteOutcome outcome = co_await OptimisticEdit::editRow<PlannerIdea>(this, id, edit, access, write, sentence,
                                                                              m_pendingEdits, lasting);
    if (self && !outcome && setsLastError)
        setLastError(outcome.refusal());
    co_return outcome;
}

void IdeasStore::sortTags()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<PlannerTag> tags = m_tags;
    // Names that compare equal apart from case keep their present order, so sorting again does not
    // swap them. An order that is already right emits nothing.
    std::stable_sort(tags.begin(), tags.end(),
                     [&](const PlannerTag &a, const PlannerTag &b) { return collator.compare(a.name, b.name) < 0; });
    setTags(std::move(tags));
}

QCoro::Task<WriteOutcome> IdeasStore::markRead(PlannerIdea idea)
{
    // This trusts the copy passed in, not the list: an idea the caller already sees as read sends
    // nothing.
    if (idea.isRead)
        co_return WriteOutcome::done();
    RowEdit<PlannerIdea> edit;
    edit.set(&PlannerIdea::isRead, true);
    const QJsonObject patch{{QStringLiteral("is_read"), true}};
    // Being read is not worth the store's error; the screen still hears of a refusal.
    co_return co_await editIdea(idea.id, edit, patch, QStringLiteral("Couldn't mark the idea as read."), false);
}

QCoro::Task<WriteOutcome> IdeasStore::toggleFavorite(PlannerIdea idea)
{
    // The list's copy decides the direction, as the caller's may be outdated. If the caller's idea
    // is not a favorite but the list's already is, the toggle removes it; the caller's copy counts
    // only for an idea not in the list.
    bool favorited = !idea.isFavorited;
    for (const PlannerIdea &i : m_ideas) {
        if (i.id == idea.id)
            favorited = !i.isFavorited;
    }
    RowEdit<PlannerIdea> edit;
    edit.set(&PlannerIdea::isFavorited, favorited);
    const QJsonObject patch{{QStringLiteral("is_favorited"), favorited}};
    const QString refusal = favorited ? QStringLiteral("Couldn't add the idea to your favorites.")
                                      : QStringLiteral("Couldn't remove the idea from your favorites.");
    // Like markRead(), a refusal is answered to the caller but not set as the store's last error.
    co_return co_await editIdea(idea.id, edit, patch, refusal, false);
}

QCoro::Task<WriteOutcome> IdeasStore::setArchived(PlannerIdea idea, bool archived)
{
    RowEdit<PlannerIdea> edit;
    edit.set(&PlannerIdea::isArchived, archived);
    const QJsonObject patch{{QStringLiteral("is_archived"), archived}};
    const QString refusal = QStringLiteral("Couldn't update the idea.");
    co_return co_await editIdea(idea.id, edit, patch, refusal);
}

QCoro::Task<WriteOutcome> IdeasStore::update(PlannerIdea idea, QString title, QString note,
                                             std::optional<ContentPlatform> platform,
                                             std::optional<QList<QString>> tagIDs)
{
    // Title and note are both set, so both are sent even when unchanged. Without tagIDs the field
    // stays unset, and the idea's tags are left alone.
    IdeaChange change;
    change.title = title;
    change.note = note;
    change.platform = platform;
    change.tagIDs = tagIDs;
    co_return co_await updateFields(idea, change);
}

QCoro::Task<WriteOutcome> IdeasStore::updateFields(PlannerIdea idea, IdeaChange change)
{
    // The two are filled side by side, field by field. A field put in only one of them would
    // either show without being stored or be stored without showing.
    RowEdit<PlannerIdea> edit;
    QJsonObject patch;
    if (change.title) {
        edit.set(&PlannerIdea::title, *change.title);
        patch.insert(QStringLiteral("title"), *change.title);
    }
    if (change.note) {
        edit.set(&PlannerIdea::note, *change.note);
        patch.insert(QStringLiteral("note"), *change.note);
    }
    if (change.platform) {
        // A platform that is set but empty clears the field: the patch then carries an explicit
        // null, whereas a platform that is not set leaves the key out.
        const std::optional<ContentPlatform> platform = *change.platform;
        edit.set(&PlannerIdea::platform, platform);
        patch.insert(QStringLiteral("platform"), platform ? QJsonValue(toRaw(*platform)) : QJsonValue());
    }
    if (change.tagIDs) {
        // Normalized once and used for both, so the list shows the same tags that are sent.
        const QList<QString> tagIDs = PlannerTaxonomy::normalizedSavedTagIDs(*change.tagIDs);
        edit.set(&PlannerIdea::tagIds, tagIDs);
        patch.insert(QStringLiteral("tag_ids"), QJsonArray::fromStringList(tagIDs));
    }
    if (patch.isEmpty())
        co_return WriteOutcome::done();
    const QString refusal = QStringLiteral("Couldn't save the idea.");
    co_return co_await editIdea(idea.id, edit, patch, refusal);
}

QCoro::Task<WriteOutcome> IdeasStore::remove(PlannerIdea idea)
{
    QPointer<IdeasStore> self(this);
    // The caller may still hold the temporary id of an idea that has been stored since. Resolved
    // first, the one id then serves the list, the queue and m_removing alike.
    const QString id = OfflineIdentity::shared().resolve(idea.id);
    const OptimisticEdit::RowList<PlannerIdea> list{
        [self] { return self ? self->m_ideas : QList<PlannerIdea>(); },
        [self](QList<PlannerIdea> ideas) {
            if (self)
                self->setIdeas(std::move(ideas));
        },
    };
    const IdeasRepository repo(m_supabase->client());
    // An idea whose create is still queued is deleted by taking it out of the queue; otherwise the
    // delete is sent under the real id.
    const std::function<QCoro::Task<void>()> send = [repo, id]() -> QCoro::Task<void> {
        const std::function<bool()> requeue = [id] { return PendingOps::shared().remove(id); };
        const OfflineIdentity::Write write
            = [repo](QString realID) -> QCoro::Task<void> { co_await repo.remove(realID); };
        co_await OfflineIdentity::shared().send(id, requeue, write);
    };
    // Marked before anything is sent, so that loadIdeas() drops the idea from an answer read
    // before the delete took effect. The mark goes away on success and on refusal alike, and after
    // a refusal reloads may list the idea again.
    m_removing.insert(id);
    const QString refusal = QStringLiteral("Couldn't delete the idea.");
    const std::function<bool(const PlannerIdea &)> picked = [id](const PlannerIdea &each) { return each.id == id; };
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(refusal);
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<PlannerIdea>(this, list, picked, send, sentence);
    if (!self)
        co_return outcome;
    m_removing.remove(id);
    if (!outcome)
        setLastError(refusal);
    co_return outcome;
}

QCoro::Task<std::optional<PlannerIdea>>
IdeasStore::create(QString title, QString note, std::optional<ContentPlatform> platform, QList<QString> tagIDs)
{
    // A blank title ends here without an error being set, so an empty answer does not always come
    // with a new last error.
    const QString trimmed = UnicodeText::trimmed(title);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    QPointer<IdeasStore> self(this);
    const QList<QString> tags = PlannerTaxonomy::normalizedSavedTagIDs(tagIDs);
    const IdeasRepository repo(m_supabase->client());
    // The row's id is made here, so that a create whose answer is lost and is queued and sent
    // again lands once.
    const QString rowId = PendingOp::makeRowId();
    bool refusedForRights = false;
    try {
        const PlannerIdea stored
            = co_await repo.create(m_userID, trimmed, note, platform, tags, m_organizationID, rowId);
        // A reload may have brought the new row in during the wait, so the idea is added only if
        // its id is not yet listed.
        if (self
            && std::none_of(m_ideas.cbegin(), m_ideas.cend(), [&](const PlannerIdea &i) { return i.id == stored.id; }))
            setIdeas(QList<PlannerIdea>{stored} + m_ideas);
        co_return stored;
    } catch (const std::exception &error) {
        if (!self)
            co_return std::nullopt;
        // Either sign of a missing link counts: the error itself or the monitor's state. Other
        // errors, such as a refusal for lack of rights, do not queue the idea and fall through to
        // the message below.
        if (OfflineErrors::isOffline(error) || !NetworkMonitor::shared().isOnline()) {
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            const PlannerIdea temp
                = PlannerIdea::temp(PendingOps::makeTempID(), m_userID, trimmed, note, platform, tags, now, now);
            // Two ids are in play: the list shows the temporary one, while the queued create keeps
            // the row id of the attempt that just failed. adoptCreated() swaps the temporary id
            // for the real one later.
            PendingOps::shared().enqueue(PendingOp::idea(temp, m_organizationID).withRowId(rowId));
            setIdeas(QList<PlannerIdea>{temp} + m_ideas);
            co_return temp;
        }
        refusedForRights = PermissionRefusal::is(error);
    }
    setLastError(refusedForRights ? PermissionRefusal::ideaRefused() : QStringLiteral("Couldn't save the idea."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> IdeasStore::promote(PlannerIdea idea, QString boardID)
{
    QPointer<IdeasStore> self(this);
    // The list's copy is preferred, since it may already carry a promotion that the caller's copy
    // does not show.
    PlannerIdea current = idea;
    for (const PlannerIdea &i : m_ideas) {
        if (i.id == idea.id) {
            current = i;
            break;
        }
    }
    // Both fields must be set for the idea to count as promoted. The known card is then answered
    // without asking the backend, so promoting twice does not make a second card.
    if (current.promotedCardId && current.promotedAt)
        co_return current.promotedCardId;
    QString failure;
    if (PendingOps::isTempID(current.id)) {
        // The idea does not exist on the backend yet, so there is nothing to promote.
        failure = QStringLiteral("the idea is still waiting to be created");
    } else {
        const IdeasRepository repo(m_supabase->client());
        try {
            const IdeaPromotionResult result = co_await repo.promote(current.id, boardID);
            if (self) {
                const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
                // Mirrors the promotion in the list without a further write or a reload. The time
                // is this device's clock until a reload brings the stored row.
                patchIdea(current.id, [&](PlannerIdea &i) {
                    i.promotedCardId = result.cardID;
                    i.promotedAt = at;
                    i.isRead = true;
                });
            }
            co_return result.cardID;
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    // The log gets the actual reason, while the user sees one fixed sentence whether the idea was
    // still waiting or the backend failed.
    qCCritical(lcIdeas, "promote failed for idea %s: %s", qPrintable(current.id), qPrintable(failure));
    if (self)
        setLastError(QStringLiteral("Couldn't promote the idea."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlannerTag>> IdeasStore::createTag(QString name, QString color)
{
    const QString trimmed = UnicodeText::trimmed(name);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // A name that differs only in case is the same tag: asking for "Travel" when "travel" exists
    // answers the existing tag, and the color asked for is ignored.
    for (const PlannerTag &tag : m_tags) {
        if (tag.name.toLower() == trimmed.toLower())
            co_return tag;
    }
    QPointer<IdeasStore> self(this);
    const IdeasRepository repo(m_supabase->client());
    try {
        const PlannerTag stored = co_await repo.createTag(m_userID, m_organizationID, trimmed, color);
        if (self) {
            // The tag is added and sorted before the list is saved and published, so the cache and
            // the shared store get the final order.
            setTags(m_tags + QList<PlannerTag>{stored});
            sortTags();
            JSONDiskCache::save(m_tags, tagsCacheKey());
            publishSharedTags();
        }
        co_return stored;
    } catch (const std::exception &) { }
    if (self)
        setLastError(QStringLiteral("Couldn't create the tag."));
    co_return std::nullopt;
}

QCoro::Task<WriteOutcome> IdeasStore::updateTag(PlannerTag tag, std::optional<QString> name, std::optional<QString> color)
{
    QPointer<IdeasStore> self(this);
    const std::optional<QString> trimmed = name ? std::optional<QString>(UnicodeText::trimmed(*name)) : std::nullopt;
    QJsonObject patch;
    RowEdit<PlannerTag> edit;
    // A blank name is ignored, not refused. Renaming "Travel" to " Travel " with a new color
    // therefore sends the color alone, as the trimmed name equals the old one.
    if (trimmed && !trimmed->isEmpty() && *trimmed != tag.name) {
        patch.insert(QStringLiteral("name"), *trimmed);
        edit.set(&PlannerTag::name, *trimmed);
    }
    if (color && *color != tag.color) {
        patch.insert(QStringLiteral("color"), *color);
        edit.set(&PlannerTag::color, *color);
    }
    if (patch.isEmpty())
        co_return WriteOutcome::done();
    // Only this tag's changed fields go back on refusal: another tag renamed meanwhile keeps its name.
    const OptimisticEdit::RowAccess<PlannerTag> access{
        [this](const QString &id, const std::function<void(PlannerTag &)> &fn) {
            QList<PlannerTag> tags = m_tags;
            for (PlannerTag &each : tags) {
                if (each.id == id)
                    fn(each);
            }
            setTags(std::move(tags));
            sortTags();
        },
        [](const QString &, const std::function<void(PlannerTag &)> &) { return false; },
    };
    const IdeasRepository repo(m_supabase->client());
    const OfflineIdentity::Write write = [repo, patch](QString realID) -> QCoro::Task<void> {
        co_await repo.updateTag(realID, patch);
    };
    const QString refusal = QStringLiteral("Couldn't update the tag.");
    const WriteOutcome outcome = co_await OptimisticEdit::editRow<PlannerTag>(this, tag.id, edit, access, write,
                                                                              OptimisticEdit::always(refusal));
    if (!self)
        co_return outcome;
    if (!outcome) {
        setLastError(refusal);
        co_return outcome;
    }
    // The cache and the shared tags are written after the backend has accepted, so this edit does
    // not leave a refused name on disk.
    JSONDiskCache::save(m_tags, tagsCacheKey());
    publishSharedTags();
    co_return outcome;
}

QCoro::Task<WriteOutcome> IdeasStore::deleteTag(PlannerTag tag)
{
    QPointer<IdeasStore> self(this);
    QList<PlannerTag> tags = m_tags;
    // Takes the tag out of the local copy and remembers it for putBack(), which later works on the
    // list as it is then, so tags added during the wait survive a refusal.
    const RemovedRows<PlannerTag> removedTag = RemovedRows<PlannerTag>::takeID(tags, tag.id);
    setTags(std::move(tags));
    // Each idea loses the tag as an edit of its own: a refusal gives it back only to the ideas that
    // still hold what this delete left them, and keeps every other change made meanwhile. A reload
    // answered meanwhile may still hold the tag: the ideas' edits lie over it until stored.
    OptimisticEdit::RowEdits<PlannerIdea> untagged;
    // This loop only collects the edits; editRows() applies them through `change`. Deleting "t1"
    // turns the tags "t1, t2" of an idea into "t2", and ideas without the tag get no edit.
    for (const PlannerIdea &idea : std::as_const(m_ideas)) {
        if (!idea.tagIds.contains(tag.id))
            continue;
        QList<QString> without = idea.tagIds;
        without.removeAll(tag.id);
        RowEdit<PlannerIdea> edit;
        edit.set(&PlannerIdea::tagIds, std::move(without));
        untagged.append({idea.id, edit});
    }
    const IdeasRepository repo(m_supabase->client());
    const QString tagID = tag.id;
    // The ids of the changed ideas are not needed: one call strips the tag everywhere on the
    // backend and then deletes it.
    const OfflineIdentity::WriteOfRows write = [repo, tagID](QList<QString>) -> QCoro::Task<void> {
        co_await repo.removeTag(tagID);
    };
    const auto change = [this](const QString &id, const std::function<void(PlannerIdea &)> &fn) { patchIdea(id, fn); };
    const QString refusal = QStringLiteral("Couldn't delete the tag.");
    const WriteOutcome outcome = co_await OptimisticEdit::editRows<PlannerIdea>(
        this, untagged, change, write, OptimisticEdit::always(refusal), m_pendingEdits);
    if (!self)
        co_return outcome;
    if (!outcome) {
        // The ideas get their tag back from editRows(); the tag itself is not part of those edits
        // and has to be put back here.
        setTags(removedTag.putBack(m_tags));
        setLastError(refusal);
        co_return outcome;
    }
    JSONDiskCache::save(m_tags, tagsCacheKey());
    QList<PlannerIdea> stored;
    for (const PlannerIdea &idea : m_ideas) {
        // Ideas still waiting to be created lose the tag in the queue, not in the cache.
        if (PendingOps::isTempID(idea.id))
            requeue(idea.id, {});
        else
            stored.append(idea);
    }
    // Without this save, the next start would show the deleted tag's id on the cached ideas until
    // a load succeeds. Ideas under a temporary id are left out, as the constructor takes those
    // from the queue.
    JSONDiskCache::save(stored, ideasCacheKey());
    publishSharedTags();
    co_return outcome;
}
