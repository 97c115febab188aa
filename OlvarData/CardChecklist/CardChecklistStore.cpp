#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/CardChecklist/ChecklistRepository.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/StoreRowList.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <algorithm>

using namespace PlannerTables;

Q_LOGGING_CATEGORY(lcChecklist, "com.olvar.planner.checklist")

namespace {

QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString limitSentence()
{
    return QStringLiteral("A checklist can hold up to %1 items.").arg(ChecklistRules::maxItems);
}

} // namespace

CardChecklistStore::CardChecklistStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QString cardID,
                                       std::optional<QString> organizationID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_cardID(std::move(cardID))
    , m_organizationID(std::move(organizationID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{ }

CardChecklistStore::~CardChecklistStore() = default;

ChecklistRepository CardChecklistStore::repository() const
{
    return ChecklistRepository(m_supabase->client());
}

QString CardChecklistStore::channelName() const
{
    return QStringLiteral("planner_checklist_") + m_cardID + QLatin1Char('_') + m_channelToken;
}

void CardChecklistStore::setItems(QList<ChecklistItem> items)
{
    if (!assignIfChanged(m_items, std::move(items)))
        return;
    keepWithCard();
    emit itemsChanged();
}

QString CardChecklistStore::cacheKey() const
{
    return QStringLiteral("checklist_") + m_userID + QLatin1Char('_') + m_cardID;
}

void CardChecklistStore::keepWithCard() const
{
    // Only a list read from the backend (or kept from such a read) is the card's checklist: lines
    // added to a list never read would make a card that could not load look empty offline.
    if (m_isLoaded)
        JSONDiskCache::save(m_items, cacheKey());
}

void CardChecklistStore::setLoaded(bool loaded)
{
    if (assignIfChanged(m_isLoaded, loaded))
        emit isLoadedChanged();
}

void CardChecklistStore::setUnavailable(bool unavailable)
{
    if (assignIfChanged(m_isUnavailable, unavailable))
        emit isUnavailableChanged();
}

void CardChecklistStore::setTemplates(QList<ChecklistTemplate> templates)
{
    if (assignIfChanged(m_templates, std::move(templates)))
        emit templatesChanged();
}

void CardChecklistStore::setTemplatesLoaded(bool loaded)
{
    if (assignIfChanged(m_templatesLoaded, loaded))
        emit templatesLoadedChanged();
}

void CardChecklistStore::setWorking(bool working)
{
    if (assignIfChanged(m_isWorking, working))
        emit isWorkingChanged();
}

void CardChecklistStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void CardChecklistStore::setNotice(std::optional<QString> notice)
{
    if (assignIfChanged(m_notice, std::move(notice)))
        emit noticeChanged();
}

ChecklistProgress CardChecklistStore::progress() const
{
    const qint64 done = std::count_if(m_items.cbegin(), m_items.cend(), [](const auto &item) { return item.isDone; });
    return ChecklistRules::progress(done, m_items.size());
}

bool CardChecklistStore::isFull() const
{
    return m_items.size() >= ChecklistRules::maxItems;
}

std::optional<qsizetype> CardChecklistStore::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id)
            return i;
    }
    return std::nullopt;
}

void CardChecklistStore::mergeRows(const QList<ChecklistItem> &rows)
{
    if (rows.isEmpty())
        return;
    // A row can predate an edit still on its way: the answer to an earlier tick of the same line,
    // or the realtime echo of it. The edit stays on screen until its own answer comes back.
    QList<ChecklistItem> arriving = rows;
    m_pendingEdits.reload().overlay(arriving);
    QHash<QString, ChecklistItem> byID;
    for (const ChecklistItem &item : std::as_const(m_items))
        byID.insert(item.id, item);
    for (const ChecklistItem &row : std::as_const(arriving)) {
        if (row.cardId == m_cardID)
            byID.insert(row.id, row);
    }
    setItems(ChecklistRules::sorted(byID.values()));
}

void CardChecklistStore::changeItem(const QString &id, const std::function<void(ChecklistItem &)> &change)
{
    const auto index = indexOf(id);
    if (!index)
        return;
    QList<ChecklistItem> items = m_items;
    change(items[*index]);
    // A change of position moves the line.
    setItems(ChecklistRules::sorted(std::move(items)));
}

QCoro::Task<WriteOutcome> CardChecklistStore::editItem(QString id, RowEdit<ChecklistItem> edit,
                                                      std::optional<QString> title, std::optional<bool> done,
                                                      QString refusal)
{
    QPointer<CardChecklistStore> self(this);
    const OptimisticEdit::RowAccess<ChecklistItem> access{
        [this](const QString &itemID, const std::function<void(ChecklistItem &)> &fn) { changeItem(itemID, fn); },
        [](const QString &, const std::function<void(ChecklistItem &)> &) { return false; },
    };
    const ChecklistRepository repo = repository();
    const OfflineIdentity::Write write = [self, repo, title, done](QString realID) -> QCoro::Task<void> {
        const std::optional<ChecklistItem> row = co_await repo.updateItem(realID, title, done, std::nullopt);
        if (!self)
            co_return;
        if (row) {
            // A line removed here meanwhile stays removed; its delete follows this write.
            if (self->indexOf(row->id))
                self->mergeRows({*row});
            co_return;
        }
        // The row rules hid the line, or it is gone: show it as the backend has it, and say so.
        co_await self->load();
        throw RestRows::noRowReached();
    };
    const OptimisticEdit::Sentence sentence
        = [refusal](std::exception_ptr error) { return ChecklistRepository::errorMessage(error, refusal); };
    const std::optional<RowWrite> lasting
        = ChecklistRepository::itemUpdateWrite(title, done).about(OptimisticEdit::titleIn(m_items, id));
    const WriteOutcome outcome
        = co_await OptimisticEdit::editRow<ChecklistItem>(this, id, edit, access, write, sentence, m_pendingEdits, lasting);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

bool CardChecklistStore::isMissingSchema(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &backend) {
        const QString &code = backend.code();
        return code == QLatin1StringView("42P01") || code == QLatin1StringView("PGRST205")
            || code == QLatin1StringView("PGRST202");
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> CardChecklistStore::load()
{
    QPointer<CardChecklistStore> self(this);
    const PendingEdits<ChecklistItem>::Reload reload = m_pendingEdits.reload();
    if (!m_isLoaded && m_items.isEmpty()) {
        // The list as last read on this device shows at once and stays while the backend cannot
        // be reached; changes still waiting for the network lie over it. A card never read here
        // has nothing kept, which is not the same as an empty checklist.
        if (std::optional<QList<ChecklistItem>> kept = JSONDiskCache::load<ChecklistItem>(cacheKey())) {
            reload.overlay(*kept);
            setLoaded(true);
            setItems(ChecklistRules::sorted(std::move(*kept)));
        }
    }
    std::exception_ptr failure;
    QList<ChecklistItem> answer;
    // A change heard while the read was on its way shows already and may be newer than the answer,
    // which would put the older line back: the lines are then read again. A card changed without
    // pause is read a few times at most; the changes still to come put the rest right.
    for (int read = 1;; ++read) {
        const quint64 heard = m_changesHeard;
        try {
            answer = co_await repository().listItems(m_cardID);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure || m_changesHeard == heard || read == maxReadsWhileChanging)
            break;
    }
    if (failure) {
        qCCritical(lcChecklist).noquote() << QStringLiteral("load failed card=%1: %2").arg(m_cardID, OfflineErrors::describe(failure));
        if (isMissingSchema(failure))
            setUnavailable(true);
        else if (!m_isLoaded)
            setLastError(QStringLiteral("Couldn't load the checklist."));
        co_return;
    }
    // An empty answer while items show and the session is about to lapse is more likely a lost
    // sign-in than a checklist emptied elsewhere.
    if (!answer.isEmpty() || m_items.isEmpty() || m_supabase->hasFreshSession()) {
        // Lines whose insert is still on its way are not in the answer yet.
        for (const ChecklistItem &item : std::as_const(m_items)) {
            const bool listed = std::any_of(answer.cbegin(), answer.cend(),
                                            [&item](const ChecklistItem &row) { return row.id == item.id; });
            if (!listed && OfflineIdentity::shared().isCreating(item.id))
                answer.append(item);
        }
        reload.overlay(answer);
        setLoaded(true);
        setItems(ChecklistRules::sorted(answer));
        // An empty checklist read from the backend is kept too: offline it shows as empty, not
        // as one that could not load.
        keepWithCard();
    }
    setLoaded(true);
}

QCoro::Task<bool> CardChecklistStore::add(QString text)
{
    const QList<ParsedChecklistLine> lines = ChecklistRules::parseLines(text);
    if (lines.isEmpty())
        co_return false;
    if (m_items.size() >= ChecklistRules::maxItems) {
        setLastError(limitSentence());
        co_return false;
    }
    const qsizetype room = ChecklistRules::maxItems - m_items.size();
    const QList<ParsedChecklistLine> kept = lines.mid(0, std::min<qsizetype>(room, lines.size()));
    const qsizetype dropped = lines.size() - kept.size();

    const QString now = timestamp();
    const qint64 start = ChecklistRules::nextPosition(m_items);
    QList<ChecklistRepository::NewItem> rows;
    QList<ChecklistItem> local;
    QSet<QString> newIDs;
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const ParsedChecklistLine &line = kept[k];
        const QString id = newID();
        newIDs.insert(id);
        rows.append({id, line.title, line.done, start + k});
        local.append(ChecklistItem(id, m_cardID, line.title, line.done, start + k,
                                   line.done ? std::optional(now) : std::nullopt,
                                   line.done ? std::optional(m_userID) : std::nullopt, m_userID, now, now));
    }
    setItems(m_items + local);
    OfflineIdentity &identity = OfflineIdentity::shared();
    for (const QString &id : std::as_const(newIDs))
        identity.beginCreate(id);

    QPointer<CardChecklistStore> self(this);
    try {
        const QList<ChecklistItem> stored = co_await repository().insertItems(m_cardID, rows);
        if (!self) {
            for (const QString &id : std::as_const(newIDs))
                identity.finishCreate(id, id);
            co_return false;
        }
        // A line removed or changed while its insert was on its way stays as the user left it;
        // the follow-ups bring that to the stored row.
        QList<ChecklistItem> untouched;
        for (const ChecklistItem &row : stored) {
            const auto index = indexOf(row.id);
            const bool asSent = index && std::find(local.cbegin(), local.cend(), m_items[*index]) != local.cend();
            if (asSent)
                untouched.append(row);
        }
        mergeRows(untouched);
        for (const QString &id : std::as_const(newIDs))
            identity.finishCreate(id, id);
        if (dropped >= 1)
            setNotice(QStringLiteral(u"%1 didn’t fit (%2 items at most).").arg(dropped).arg(ChecklistRules::maxItems));
        co_return true;
    } catch (const std::exception &error) {
        for (const QString &id : std::as_const(newIDs))
            identity.abandonCreate(id);
        if (!self)
            co_return false;
        qCCritical(lcChecklist).noquote() << QStringLiteral("add failed: %1").arg(QString::fromUtf8(error.what()));
        QList<ChecklistItem> items = m_items;
        items.removeIf([&newIDs](const ChecklistItem &item) { return newIDs.contains(item.id); });
        setItems(std::move(items));
        setLastError(ChecklistRepository::errorMessage(error, QStringLiteral("Couldn't add to the checklist.")));
        co_return false;
    }
}

QCoro::Task<WriteOutcome> CardChecklistStore::setDone(ChecklistItem item, bool done)
{
    const auto index = indexOf(item.id);
    if (!index || m_items[*index].isDone == done)
        co_return WriteOutcome::done();
    RowEdit<ChecklistItem> edit;
    edit.set(&ChecklistItem::isDone, done)
        .set(&ChecklistItem::doneAt, done ? std::optional(timestamp()) : std::nullopt)
        .set(&ChecklistItem::doneBy, done ? std::optional(m_userID) : std::nullopt);
    co_return co_await editItem(item.id, edit, std::nullopt, done, QStringLiteral("Couldn't update the item."));
}

QCoro::Task<WriteOutcome> CardChecklistStore::toggle(ChecklistItem item)
{
    co_return co_await setDone(item, !item.isDone);
}

QCoro::Task<WriteOutcome> CardChecklistStore::rename(ChecklistItem item, QString title)
{
    const QString tidied = ChecklistRules::normalizeTitle(title);
    if (tidied.isEmpty())
        co_return co_await remove(item);
    const auto index = indexOf(item.id);
    if (!index || m_items[*index].title == tidied)
        co_return WriteOutcome::done();
    RowEdit<ChecklistItem> edit;
    edit.set(&ChecklistItem::title, tidied);
    co_return co_await editItem(item.id, edit, tidied, std::nullopt, QStringLiteral("Couldn't rename the item."));
}

QCoro::Task<WriteOutcome> CardChecklistStore::remove(ChecklistItem item)
{
    const QList<QString> ids{item.id};
    const Removal removal = co_await removeItems(ids, QStringLiteral("Couldn't remove the item."));
    co_return removal.outcome;
}

QCoro::Task<CardChecklistStore::Removal> CardChecklistStore::removeItems(QList<QString> ids, QString refusal)
{
    QPointer<CardChecklistStore> self(this);
    const ChecklistRepository repo = repository();
    const QString cardID = m_cardID;
    QList<QString> stored;
    for (const QString &id : std::as_const(ids)) {
        if (!OfflineIdentity::shared().isCreating(id))
            stored.append(id);
    }
    // Each line named as the user knew it, should its removal wait for the network.
    QList<RowWrite> removals;
    for (const QString &id : std::as_const(stored))
        removals.append(ChecklistRepository::itemRemovalWrite().about(OptimisticEdit::titleIn(m_items, id)));
    const auto count = std::make_shared<qint64>(0);
    // The stored lines the backend has not let go of: only these come back on a refusal.
    const auto kept = std::make_shared<QSet<QString>>(stored.cbegin(), stored.cend());
    const std::function<QCoro::Task<void>()> send = [repo, cardID, ids, stored, removals, count,
                                                     kept]() -> QCoro::Task<void> {
        // A line whose insert is still on its way is removed as soon as it is stored.
        for (const QString &id : ids) {
            if (stored.contains(id))
                continue;
            const std::function<bool()> requeue = [] { return false; };
            const OfflineIdentity::Write write = [repo, cardID](QString realID) -> QCoro::Task<void> {
                const QList<QString> one{realID};
                co_await repo.deleteItems(cardID, one);
            };
            co_await OfflineIdentity::shared().send(id, requeue, write, ChecklistRepository::itemRemovalWrite());
            ++*count;
        }
        if (stored.isEmpty())
            co_return;
        const StoredRemoval removal = co_await deleteStored(repo, cardID, stored, removals);
        if (removal.waits) {
            // Gone from the card here; each line's removal reaches the server once it is back.
            *count += stored.size();
            kept->clear();
            co_return;
        }
        *count += removal.deleted.size();
        for (const QString &id : removal.deleted)
            kept->remove(id);
        if (kept->isEmpty())
            co_return;
        // A line gone elsewhere meanwhile is removed all the same; one the backend kept is not.
        const QList<ChecklistItem> items = co_await repo.listItems(cardID);
        QSet<QString> left;
        for (const ChecklistItem &item : items)
            left.insert(item.id);
        kept->intersect(left);
        if (!kept->isEmpty())
            throw RestRows::noRowReached();
    };
    const std::function<bool(const ChecklistItem &)> picked = [ids](const ChecklistItem &item) { return ids.contains(item.id); };
    const std::function<bool(const ChecklistItem &)> reached
        = [kept](const ChecklistItem &item) { return !kept->contains(item.id); };
    const OptimisticEdit::Sentence sentence
        = [refusal](std::exception_ptr error) { return ChecklistRepository::errorMessage(error, refusal); };
    const OptimisticEdit::RowList<ChecklistItem> list = OptimisticEdit::listOf<ChecklistItem, CardChecklistStore>(
        this, &CardChecklistStore::m_items,
        [](CardChecklistStore &store, QList<ChecklistItem> items) { store.setItems(ChecklistRules::sorted(std::move(items))); });
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<ChecklistItem>(this, list, picked, send, sentence,
                                                                                  m_pendingEdits, reached);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return Removal{*count, outcome};
}

QCoro::Task<CardChecklistStore::StoredRemoval> CardChecklistStore::deleteStored(ChecklistRepository repo,
                                                                                QString cardID, QList<QString> ids,
                                                                                QList<RowWrite> removals)
{
    // The delete waits its turn of each line behind the edits of it still on their way, so that it
    // cannot overtake them: they would fail against a row that is gone, or land after it.
    const auto deleted = std::make_shared<QList<QString>>();
    const OfflineIdentity::WriteOfRows write = [repo, cardID, deleted](QList<QString> realIDs) -> QCoro::Task<void> {
        *deleted = co_await repo.deleteItems(cardID, realIDs);
    };
    const bool waits = co_await OfflineIdentity::shared().sendTogether(ids, write, removals);
    co_return StoredRemoval{*deleted, waits};
}

QCoro::Task<WriteOutcome> CardChecklistStore::setAllDone(bool done)
{
    const QString now = timestamp();
    OptimisticEdit::RowEdits<ChecklistItem> edits;
    for (const ChecklistItem &item : std::as_const(m_items)) {
        if (item.isDone == done)
            continue;
        RowEdit<ChecklistItem> edit;
        edit.set(&ChecklistItem::isDone, done)
            .set(&ChecklistItem::doneAt, done ? std::optional(now) : std::nullopt)
            .set(&ChecklistItem::doneBy, done ? std::optional(m_userID) : std::nullopt);
        edits.append({item.id, edit});
    }
    if (edits.isEmpty())
        co_return WriteOutcome::done();
    QPointer<CardChecklistStore> self(this);
    const ChecklistRepository repo = repository();
    const QString cardID = m_cardID;
    const OfflineIdentity::WriteOfRows write = [self, repo, cardID, done](QList<QString>) -> QCoro::Task<void> {
        const QList<ChecklistItem> rows = co_await repo.setAllDone(cardID, done);
        if (self)
            self->mergeRows(rows);
    };
    co_return co_await editLines(edits, write, QStringLiteral("Couldn't update the checklist."));
}

QCoro::Task<WriteOutcome> CardChecklistStore::editLines(OptimisticEdit::RowEdits<ChecklistItem> edits,
                                                       OfflineIdentity::WriteOfRows write, QString refusal)
{
    QPointer<CardChecklistStore> self(this);
    const auto change = [self](const QString &id, const std::function<void(ChecklistItem &)> &fn) {
        if (self)
            self->changeItem(id, fn);
    };
    const OptimisticEdit::Sentence sentence
        = [refusal](std::exception_ptr error) { return ChecklistRepository::errorMessage(error, refusal); };
    const WriteOutcome outcome
        = co_await OptimisticEdit::editRows<ChecklistItem>(this, edits, change, write, sentence, m_pendingEdits);
    if (!outcome && self)
        setLastError(outcome.refusal());
    co_return outcome;
}

QCoro::Task<qint64> CardChecklistStore::clearTicked()
{
    QList<QString> ids;
    for (const ChecklistItem &item : std::as_const(m_items)) {
        if (item.isDone)
            ids.append(item.id);
    }
    if (ids.isEmpty())
        co_return 0;
    const Removal removal = co_await removeItems(ids, QStringLiteral("Couldn't remove the ticked items."));
    co_return removal.count;
}

QCoro::Task<WriteOutcome> CardChecklistStore::saveOrder(QList<ChecklistItem> ordered)
{
    QList<QString> ids;
    for (const ChecklistItem &item : ordered)
        ids.append(item.id);
    QList<QString> current;
    for (const ChecklistItem &item : std::as_const(m_items))
        current.append(item.id);
    if (ids == current)
        co_return WriteOutcome::done();
    OptimisticEdit::RowEdits<ChecklistItem> edits;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        RowEdit<ChecklistItem> edit;
        edit.set(&ChecklistItem::position, qint64(i));
        edits.append({ordered[i].id, edit});
    }
    // An order waits for the one sent before it: the backend keeps the order that lands last.
    QPointer<CardChecklistStore> self(this);
    const ChecklistRepository repo = repository();
    const QString cardID = m_cardID;
    const OfflineIdentity::WriteOfRows write = [self, repo, cardID](QList<QString> realIDs) -> QCoro::Task<void> {
        const QList<ChecklistItem> stored = co_await repo.reorderItems(cardID, realIDs);
        if (self)
            self->mergeRows(stored);
    };
    co_return co_await editLines(edits, write, QStringLiteral("Couldn't save the new order."));
}

QCoro::Task<WriteOutcome> CardChecklistStore::move(QSet<int> fromOffsets, int toOffset)
{
    QList<int> offsets(fromOffsets.cbegin(), fromOffsets.cend());
    std::sort(offsets.begin(), offsets.end());
    offsets.removeIf([this](int offset) { return offset < 0 || offset >= m_items.size(); });
    if (offsets.isEmpty())
        co_return WriteOutcome::done();
    const int destination = std::clamp(toOffset, 0, int(m_items.size()));
    QList<ChecklistItem> moving;
    QList<ChecklistItem> staying;
    int insertAt = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (offsets.contains(i)) {
            moving.append(m_items[i]);
        } else {
            if (i < destination)
                ++insertAt;
            staying.append(m_items[i]);
        }
    }
    QList<ChecklistItem> ordered = staying.mid(0, insertAt) + moving + staying.mid(insertAt);
    co_return co_await saveOrder(std::move(ordered));
}

QCoro::Task<WriteOutcome> CardChecklistStore::move(QString movedID, std::optional<QString> targetID)
{
    if (targetID == movedID)
        co_return WriteOutcome::done();
    const auto index = indexOf(movedID);
    if (!index)
        co_return WriteOutcome::done();
    QList<ChecklistItem> ordered = m_items;
    const ChecklistItem moved = ordered.takeAt(*index);
    qsizetype insertAt = ordered.size();
    if (targetID) {
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (ordered[i].id == *targetID) {
                insertAt = i;
                break;
            }
        }
    }
    ordered.insert(insertAt, moved);
    co_return co_await saveOrder(std::move(ordered));
}

QCoro::Task<WriteOutcome> CardChecklistStore::move(ChecklistItem item, int offset)
{
    const auto index = indexOf(item.id);
    if (!index)
        co_return WriteOutcome::done();
    const qsizetype target = std::clamp<qsizetype>(*index + offset, 0, m_items.size() - 1);
    if (target == *index)
        co_return WriteOutcome::done();
    QList<ChecklistItem> ordered = m_items;
    ordered.swapItemsAt(*index, target);
    co_return co_await saveOrder(std::move(ordered));
}

void CardChecklistStore::startRealtime()
{
    if (m_realtimeRunning)
        return;
    m_realtimeRunning = true;
    RealtimeChannel *channel = m_supabase->client()->realtime()->channel(channelName());
    m_channel = channel;
    PostgresChangeFilter filter;
    filter.table = itemsTable;
    filter.filter = PostgresChangeFilter::eqFilter(QStringLiteral("card_id"), m_cardID);
    QPointer<CardChecklistStore> self(this);
    channel->onPostgresChanges(
        filter,
        [self](const PostgresChange &change) {
            if (self)
                self->handleChange(change);
        },
        this);
    // Lines changed before the channel joined, or while the connection was away, reached no
    // channel, and the server may have had to drop some it owed: the list is read once more each
    // time every later change will, and each time the server says so.
    const auto readAgain = [this] {
        if (m_realtimeRunning && m_isLoaded)
            load();
    };
    connect(channel, &RealtimeChannel::joined, this, readAgain);
    connect(channel, &RealtimeChannel::changesMissed, this, readAgain);
    RowChangeFeed::join(channel);
}

void CardChecklistStore::stopRealtime()
{
    m_realtimeRunning = false;
    if (!m_channel)
        return;
    QPointer<RealtimeChannel> channel = m_channel;
    m_channel = nullptr;
    RowChangeFeed::remove(m_supabase->client(), channel);
}

void CardChecklistStore::handleChange(const PostgresChange &change)
{
    ++m_changesHeard;
    if (change.type == PostgresChangeEvent::Delete) {
        const QJsonValue id = change.oldRecord.value(QLatin1StringView("id"));
        if (!id.isString())
            return;
        QList<ChecklistItem> items = m_items;
        items.removeIf([&id](const ChecklistItem &item) { return item.id == id.toString(); });
        setItems(std::move(items));
        return;
    }
    try {
        mergeRows({Json::decodeValue<ChecklistItem>(change.record)});
    } catch (const Json::DecodeError &) {
        // A row this build cannot read changes nothing.
    }
}
