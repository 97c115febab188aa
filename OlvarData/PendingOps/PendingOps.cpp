#include "OlvarData/PendingOps/PendingOps.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Boards/CardInsert.h"
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/RefusedEdits.h"
#include "OlvarData/PendingOps/RowWrite.h"
#include "OlvarData/PendingOps/OfflineJournal.h"
#include "OlvarData/PendingOps/UserRecords.h"
#include "OlvarData/Rows/PlannerTables.h"
#include "OlvarData/Todos/TodosRepository.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QUuid>

#include <algorithm>

namespace {

// Coroutine arguments by value: each replay owns what it reads after a suspension. Each insert
// answers whether an earlier send had stored the row already (its answer lost).
QCoro::Task<bool> insertTodo(PendingOp op, BackendClient *client, QString userID)
{
    const PlannerTodo &todo = *op.todoRecord();
    const TodosRepository todos(client);
    TodoInsert row;
    row.id = op.rowId();
    row.userId = userID;
    row.title = todo.title;
    row.plannedForDate = todo.plannedForDate;
    row.sortOrder = co_await todos.nextSortOrder(todo.plannedForDate);
    // What the user gave offline is sent as the online create would have sent it.
    row.description = todo.description;
    row.dueDate = todo.dueDate;
    row.reminderAt = todo.reminderAt;
    row.priority = toRaw(todo.priority);
    row.organizationId = op.organizationId();
    const RestRows::OwnRow<PlannerTodo> stored = co_await todos.insertOwn(row);
    co_return stored.storedBefore;
}

QCoro::Task<bool> insertIdea(PendingOp op, BackendClient *client, QString userID)
{
    const PlannerIdea &idea = *op.ideaRecord();
    const RestRows::OwnRow<PlannerIdea> stored = co_await IdeasRepository(client).createOwn(
        userID, idea.title, idea.note, idea.platform, idea.tagIds, op.organizationId(), op.rowId());
    co_return stored.storedBefore;
}

QCoro::Task<bool> insertCard(PendingOp op, BackendClient *client, QString userID)
{
    const PlannerCard &card = *op.cardRecord();
    qint64 position = card.position;
    try {
        position = co_await BoardsRepository(client).lowestCardPosition(card.boardId) - 1;
    } catch (const std::exception &) {
        // The position the card had on this device still puts it near the top.
    }
    CardInsert row;
    row.id = op.rowId();
    row.boardId = card.boardId;
    row.userId = userID;
    row.title = card.title;
    row.status = card.status.rawValue;
    row.position = position;
    row.platform = toRaw(card.platform);
    row.priority = toRaw(card.priority);
    // The stored row must decode as a card; it is not used further.
    const RestRows::OwnRow<PlannerCard> stored
        = co_await RestRows::insertOwnRow<PlannerCard>(client, PlannerTables::cardsTable, RestRows::object(row));
    co_return stored.storedBefore;
}

QCoro::Task<bool> insert(PendingOp op, BackendClient *client, QString userID)
{
    switch (op.kind()) {
    case PendingOp::Kind::Todo:
        co_return co_await insertTodo(op, client, userID);
    case PendingOp::Kind::Idea:
        co_return co_await insertIdea(op, client, userID);
    case PendingOp::Kind::Card:
        co_return co_await insertCard(op, client, userID);
    }
    co_return false;
}

// Sends a write of the stored row of an op. One that finds no network is kept and sent again
// with the next drain; one the backend refuses is logged, since the row itself is stored and
// sending the create again would not help.
QCoro::Task<> writeStoredRow(PendingOp op, BackendClient *client, RowWrite write, QString why)
{
    std::exception_ptr failure;
    try {
        co_await RowWrite::send(write, client, op.rowId());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (PendingOps::classify(failure) != PendingOps::Failure::Refused) {
        OfflineIdentity::shared().strand(op.id(), op.rowId(), write);
        co_return;
    }
    qCWarning(lcPendingOps).noquote()
        << QStringLiteral("stored %1 without %2: %3").arg(op.id(), why, OfflineErrors::describe(failure));
}

QCoro::Task<> writeColumns(PendingOp op, BackendClient *client, QJsonObject columns, QString why)
{
    if (columns.isEmpty())
        co_return;
    co_await writeStoredRow(op, client, RowWrite::update(op.table(), columns), why);
}

} // namespace

PendingOps &PendingOps::shared()
{
    static PendingOps queue;
    return queue;
}

QString PendingOps::makeTempID()
{
    return QStringLiteral("temp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool PendingOps::isTempID(const QString &id)
{
    return id.startsWith(QStringLiteral("temp-"));
}

QString PendingOps::cacheKey(const QString &userID)
{
    return QStringLiteral("pending_ops_") + userID;
}

void PendingOps::bind(std::shared_ptr<OlvarSupabase> supabase, const QString &userID)
{
    m_supabase = std::move(supabase);
    QObject::disconnect(m_unanswered);
    if (m_supabase)
        m_unanswered = QObject::connect(m_supabase->client(), &BackendClient::restUnanswered, &m_status,
                                        [this](QNetworkReply::NetworkError error) {
                                            if (OfflineErrors::isOffline(error))
                                                m_status.setOffline(true);
                                        });
    OfflineIdentity::shared().bind(m_supabase, userID);
    if (m_userID == userID)
        return;
    m_userID = userID;
    m_ops = load(userID);
    m_refused = RefusedOps::load(userID);
    m_status.setWaiting(int(m_ops.size()));
    m_status.setRefused(int(m_refused.size() + RefusedEdits::waiting().size()));
    qCInfo(lcPendingOps).noquote() << QStringLiteral("bound user=%1, %2 pending").arg(userID).arg(m_ops.size());
}

void PendingOps::reset()
{
    OfflineIdentity::shared().reset();
    QObject::disconnect(m_unanswered);
    m_supabase.reset();
    m_userID.reset();
    m_ops.clear();
    m_refused.clear();
    m_status.setWaiting(0);
    m_status.setRefused(0);
    m_status.setOffline(false);
}

void PendingOps::enqueue(const PendingOp &op)
{
    const QString id = op.id();
    PendingOp latest = op;
    if (const PendingOp *queued = find(id))
        latest = op.keepingRowIdOf(*queued);
    m_ops.removeIf([&id](const PendingOp &queued) { return queued.id() == id; });
    m_ops.append(latest);
    save();
    // Stores queue a create only when the backend could not be reached.
    m_status.setOffline(true);
    qCInfo(lcPendingOps).noquote() << QStringLiteral("queued %1 (%2 pending)").arg(id).arg(m_ops.size());
}

bool PendingOps::replaceQueued(const PendingOp &op)
{
    const QString id = op.id();
    for (PendingOp &queued : m_ops) {
        if (queued.id() == id) {
            queued = op.keepingRowIdOf(queued);
            save();
            return true;
        }
    }
    return false;
}

namespace {

const PlannerTodo *queuedRecordOf(const PendingOp &op, const PlannerTodo *)
{
    return op.todoRecord();
}

const PlannerIdea *queuedRecordOf(const PendingOp &op, const PlannerIdea *)
{
    return op.ideaRecord();
}

const PlannerCard *queuedRecordOf(const PendingOp &op, const PlannerCard *)
{
    return op.cardRecord();
}

PendingOp queuedAgain(const PlannerTodo &todo, const PendingOp &queued)
{
    return PendingOp::todo(todo, queued.organizationId());
}

PendingOp queuedAgain(const PlannerIdea &idea, const PendingOp &queued)
{
    return PendingOp::idea(idea, queued.organizationId());
}

PendingOp queuedAgain(const PlannerCard &card, const PendingOp &)
{
    return PendingOp::card(card);
}

} // namespace

template<typename Row>
bool PendingOps::editQueuedRecord(const QString &id, const std::function<void(Row &)> &edit)
{
    const PendingOp *queued = find(id);
    const Row *record = queued ? queuedRecordOf(*queued, static_cast<const Row *>(nullptr)) : nullptr;
    if (!record)
        return false;
    Row changed = *record;
    if (edit)
        edit(changed);
    return replaceQueued(queuedAgain(changed, *queued));
}

bool PendingOps::editQueued(const QString &id, const std::function<void(PlannerTodo &)> &edit)
{
    return editQueuedRecord(id, edit);
}

bool PendingOps::editQueued(const QString &id, const std::function<void(PlannerIdea &)> &edit)
{
    return editQueuedRecord(id, edit);
}

bool PendingOps::editQueued(const QString &id, const std::function<void(PlannerCard &)> &edit)
{
    return editQueuedRecord(id, edit);
}

const PendingOp *PendingOps::find(const QString &id) const
{
    for (const PendingOp &op : m_ops) {
        if (op.id() == id)
            return &op;
    }
    return nullptr;
}

bool PendingOps::remove(const QString &id)
{
    if (m_ops.removeIf([&id](const PendingOp &queued) { return queued.id() == id; }) == 0)
        return false;
    save();
    return true;
}

QList<PlannerTodo> PendingOps::pendingTodos() const
{
    QList<PlannerTodo> todos;
    for (const PendingOp &op : m_ops) {
        if (const PlannerTodo *todo = op.todoRecord())
            todos.append(*todo);
    }
    return todos;
}

QList<PlannerIdea> PendingOps::pendingIdeas() const
{
    QList<PlannerIdea> ideas;
    for (const PendingOp &op : m_ops) {
        if (const PlannerIdea *idea = op.ideaRecord())
            ideas.append(*idea);
    }
    return ideas;
}

QList<PlannerCard> PendingOps::pendingCards(const QString &boardID) const
{
    QList<PlannerCard> cards;
    for (const PendingOp &op : m_ops) {
        if (const PlannerCard *card = op.cardRecord(); card && card->boardId == boardID)
            cards.append(*card);
    }
    return cards;
}

PendingOps::Failure PendingOps::classify(std::exception_ptr error)
{
    if (OfflineErrors::isOffline(error) || !NetworkMonitor::shared().isOnline())
        return Failure::Offline;
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        switch (e.kind()) {
        case BackendError::Kind::Transport:
        case BackendError::Kind::NoSession:
        case BackendError::Kind::Client:
            return Failure::Passing;
        case BackendError::Kind::Http: {
            const int status = e.httpStatus();
            const bool passing = status >= 500 || status == 401 || status == 408 || status == 429;
            return passing ? Failure::Passing : Failure::Refused;
        }
        case BackendError::Kind::Decoding:
            return Failure::Refused;
        }
        return Failure::Refused;
    } catch (...) {
        // An answer that does not decode: the row was stored, so the op must not be sent again.
        return Failure::Refused;
    }
}

QCoro::Task<> PendingOps::drain()
{
    if (!m_supabase || !m_userID)
        co_return;
    if (!m_supabase->hasFreshSession())
        co_return;
    if (m_draining)
        co_return;
    m_draining = true;
    m_status.setSyncing(true);
    const std::shared_ptr<OlvarSupabase> supabase = m_supabase;
    const QString userID = *m_userID;
    // Changes of rows made here whose create answered while the network was going.
    co_await OfflineIdentity::shared().sendStranded();

    while (m_userID == userID && !m_ops.isEmpty()) {
        const PendingOp op = m_ops.first();
        m_inFlight = op.id();
        std::exception_ptr error;
        try {
            co_await replay(op, supabase, userID);
        } catch (...) {
            error = std::current_exception();
        }
        m_inFlight.reset();
        if (!error) {
            m_status.setOffline(false);
            co_await settleReplayed(op, supabase, userID);
            qCInfo(lcPendingOps).noquote() << QStringLiteral("synced %1 (%2 left)").arg(op.id()).arg(m_ops.size());
            OfflineIdentity::shared().finishCreate(op.id(), op.rowId());
            continue;
        }
        if (m_userID != userID) {
            // The user changed while this replay waited, so a refusal may have come with the next
            // user's session: the op stays in its owner's file for their next drain.
            break;
        }
        const Failure failure = classify(error);
        if (failure == Failure::Refused) {
            qCCritical(lcPendingOps).noquote()
                << QStringLiteral("server rejected %1 — kept aside: %2").arg(op.id(), OfflineErrors::describe(error));
            // One the user deleted meanwhile has nothing left to decide.
            if (find(op.id()))
                setAside(op, OfflineErrors::reason(error), userID);
            continue;
        }
        if (!find(op.id())) {
            // Deleted while its create was on its way, whose answer never came: the create may
            // have landed. Its removal waits for the network, kept on disk.
            OfflineIdentity::shared().strand(op.id(), op.rowId(), RowWrite::removal(op.table()));
        }
        m_status.setOffline(failure == Failure::Offline);
        if (failure == Failure::Offline)
            qCInfo(lcPendingOps).noquote()
                << QStringLiteral("still offline — %1 item(s) wait for the next drain").arg(m_ops.size());
        else
            qCInfo(lcPendingOps).noquote()
                << QStringLiteral("could not sync %1 now — %2 item(s) wait for the next drain: %3")
                       .arg(op.id())
                       .arg(m_ops.size())
                       .arg(OfflineErrors::describe(error));
        break;
    }
    m_draining = false;
    m_status.setSyncing(false);
}

QCoro::Task<> PendingOps::replay(PendingOp op, std::shared_ptr<OlvarSupabase> supabase, QString userID)
{
    BackendClient *client = supabase->client();
    const bool stored = co_await insert(op, client, userID);
    if (stored)
        qCInfo(lcPendingOps).noquote() << QStringLiteral("%1 was already stored").arg(op.id());
    if (!stored) {
        // What the user set while the create waited and the create itself does not carry.
        co_await writeColumns(op, client, op.laterColumns(), QStringLiteral("its later changes"));
        co_return;
    }
    // An earlier send landed with the record of that time: the row takes the record as it is now.
    // Where a card sits was the server's choice then and stays.
    QJsonObject columns = op.editableColumns();
    columns.remove(QStringLiteral("position"));
    co_await writeColumns(op, client, columns, QStringLiteral("the changes made since it was first sent"));
}

QCoro::Task<> PendingOps::settleReplayed(PendingOp op, std::shared_ptr<OlvarSupabase> supabase, QString userID)
{
    // The op stays queued until the stored row has every change made to it: an edit or a delete
    // made while one of these writes is on its way lands in the queue, and is brought next.
    PendingOp sent = op;
    while (m_userID == userID) {
        const PendingOp *now = find(op.id());
        if (!now) {
            // Deleted while its create was on its way: the row just made goes too.
            co_await writeStoredRow(op, supabase->client(), RowWrite::removal(op.table()),
                                    QStringLiteral("its removal, deleted while it was sent"));
            co_return;
        }
        const PendingOp newer = *now;
        // Edited while its create was on its way: the stored row takes what the edit changed.
        const QJsonObject before = sent.editableColumns();
        QJsonObject changed = newer.editableColumns();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (changed.value(it.key()) == it.value())
                changed.remove(it.key());
        }
        if (changed.isEmpty())
            break;
        co_await writeColumns(newer, supabase->client(), changed, QStringLiteral("the edit made while it was sent"));
        sent = newer;
    }
    forgetReplayed(op.id(), userID);
}

void PendingOps::forgetReplayed(const QString &id, const QString &userID)
{
    if (m_userID == userID) {
        remove(id);
        return;
    }
    QList<PendingOp> ops = load(userID);
    if (ops.removeIf([&id](const PendingOp &queued) { return queued.id() == id; }) > 0)
        OfflineJournal::save(ops, cacheKey(userID));
}

void PendingOps::setAside(const PendingOp &op, const QString &reason, const QString &userID)
{
    forgetReplayed(op.id(), userID);
    if (m_userID != userID) {
        QList<RefusedOp> theirs = RefusedOps::load(userID);
        theirs.append(RefusedOp{op, reason});
        RefusedOps::save(theirs, userID);
        return;
    }
    m_refused.append(RefusedOp{op, reason});
    saveRefused();
}

bool PendingOps::retryRefused(const QString &id)
{
    const auto found = std::find_if(m_refused.cbegin(), m_refused.cend(),
                                    [&id](const RefusedOp &refused) { return refused.op.id() == id; });
    if (found == m_refused.cend())
        return false;
    const PendingOp op = found->op;
    m_refused.erase(found);
    saveRefused();
    m_ops.removeIf([&id](const PendingOp &queued) { return queued.id() == id; });
    m_ops.append(op);
    save();
    return true;
}

bool PendingOps::discardRefused(const QString &id)
{
    if (m_refused.removeIf([&id](const RefusedOp &refused) { return refused.op.id() == id; }) == 0)
        return false;
    saveRefused();
    return true;
}

void PendingOps::saveRefused()
{
    m_status.setRefused(int(m_refused.size() + RefusedEdits::waiting().size()));
    if (m_userID)
        RefusedOps::save(m_refused, *m_userID);
}

QList<PendingOp> PendingOps::load(const QString &userID)
{
    // One entry that cannot be read (written by another version, damaged) costs only itself.
    return UserRecords::load<PendingOp>(cacheKey(userID), userID, "queue",
                                        [&userID](qsizetype index, const Json::DecodeError &error) {
                                            qCWarning(lcPendingOps) << "skipping unreadable queued create" << index
                                                                    << "of" << userID << ":" << error.what();
                                        });
}

void PendingOps::save()
{
    m_status.setWaiting(int(m_ops.size()));
    if (!m_userID)
        return;
    OfflineJournal::save(m_ops, cacheKey(*m_userID));
}
