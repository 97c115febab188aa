#include "OlvarData/PendingOps/PendingOps.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Boards/CardInsert.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/Todos/TodosRepository.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QUuid>

namespace {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Coroutine arguments by value: each replay owns what it reads after a suspension.
QCoro::Task<> replayTodo(PendingOp op, BackendClient *client, QString userID)
{
    const PlannerTodo &todo = *op.todoRecord();
    const TodosRepository todos(client);
    TodoInsert row;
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
    const PlannerTodo stored = co_await todos.insert(row);
    // A task ticked or given a repeat rule while it waited keeps that: the insert cannot carry it.
    QJsonObject later;
    if (todo.completedAt)
        later.insert(QStringLiteral("completed_at"), *todo.completedAt);
    if (todo.recurrence)
        later.insert(QStringLiteral("recurrence"), Json::encodeValue(*todo.recurrence));
    if (later.isEmpty())
        co_return;
    try {
        co_await todos.update(stored.id, later);
    } catch (const std::exception &error) {
        // The row is stored: replaying the create again would make a second one.
        qCWarning(lcPendingOps).noquote() << QStringLiteral("stored %1 without its later changes: %2")
                                                 .arg(stored.id, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> replayIdea(PendingOp op, BackendClient *client, QString userID)
{
    const PlannerIdea &idea = *op.ideaRecord();
    const IdeasRepository ideas(client);
    const PlannerIdea stored
        = co_await ideas.create(userID, idea.title, idea.note, idea.platform, idea.tagIds, op.organizationId());
    // Flags set while the idea waited are not part of a create.
    QJsonObject later;
    if (idea.isRead)
        later.insert(QStringLiteral("is_read"), true);
    if (idea.isFavorited)
        later.insert(QStringLiteral("is_favorited"), true);
    if (idea.isArchived)
        later.insert(QStringLiteral("is_archived"), true);
    if (later.isEmpty())
        co_return;
    try {
        co_await ideas.update(stored.id, later);
    } catch (const std::exception &error) {
        // The row is stored: replaying the create again would make a second one.
        qCWarning(lcPendingOps).noquote() << QStringLiteral("stored %1 without its later changes: %2")
                                                 .arg(stored.id, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> replayCard(PlannerCard card, BackendClient *client, QString userID)
{
    qint64 position = card.position;
    try {
        position = co_await BoardsRepository(client).lowestCardPosition(card.boardId) - 1;
    } catch (const std::exception &) {
        // The position the card had on this device still puts it near the top.
    }
    CardInsert row;
    row.boardId = card.boardId;
    row.userId = userID;
    row.title = card.title;
    row.status = card.status.rawValue;
    row.position = position;
    row.platform = toRaw(card.platform);
    row.priority = toRaw(card.priority);
    // The stored row must decode as a card; it is not used further.
    co_await RestRows::insertOne<PlannerCard>(client, QStringLiteral("planner_cards"), RestRows::object(row));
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
    if (m_userID == userID)
        return;
    m_userID = userID;
    m_ops = load(userID);
    qCInfo(lcPendingOps).noquote() << QStringLiteral("bound user=%1, %2 pending").arg(userID).arg(m_ops.size());
}

void PendingOps::reset()
{
    m_supabase.reset();
    m_userID.reset();
    m_ops.clear();
}

void PendingOps::enqueue(const PendingOp &op)
{
    const QString id = op.id();
    m_ops.removeIf([&id](const PendingOp &queued) { return queued.id() == id; });
    m_ops.append(op);
    save();
    qCInfo(lcPendingOps).noquote() << QStringLiteral("queued %1 (%2 pending)").arg(id).arg(m_ops.size());
}

bool PendingOps::replaceQueued(const PendingOp &op)
{
    const QString id = op.id();
    for (PendingOp &queued : m_ops) {
        if (queued.id() == id) {
            queued = op;
            save();
            return true;
        }
    }
    return false;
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
    const std::shared_ptr<OlvarSupabase> supabase = m_supabase;
    const QString userID = *m_userID;

    while (m_userID == userID && !m_ops.isEmpty()) {
        const PendingOp op = m_ops.first();
        std::exception_ptr error;
        try {
            co_await replay(op, supabase, userID);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            forgetReplayed(op, userID);
            qCInfo(lcPendingOps).noquote() << QStringLiteral("synced %1 (%2 left)").arg(op.id()).arg(m_ops.size());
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
                << QStringLiteral("server rejected %1 — dropping: %2").arg(op.id(), describe(error));
            forgetReplayed(op, userID);
            continue;
        }
        if (failure == Failure::Offline)
            qCInfo(lcPendingOps).noquote()
                << QStringLiteral("still offline — %1 item(s) wait for the next drain").arg(m_ops.size());
        else
            qCInfo(lcPendingOps).noquote()
                << QStringLiteral("could not sync %1 now — %2 item(s) wait for the next drain: %3")
                       .arg(op.id())
                       .arg(m_ops.size())
                       .arg(describe(error));
        break;
    }
    m_draining = false;
}

QCoro::Task<> PendingOps::replay(PendingOp op, std::shared_ptr<OlvarSupabase> supabase, QString userID)
{
    BackendClient *client = supabase->client();
    switch (op.kind()) {
    case PendingOp::Kind::Todo:
        co_await replayTodo(op, client, userID);
        break;
    case PendingOp::Kind::Idea:
        co_await replayIdea(op, client, userID);
        break;
    case PendingOp::Kind::Card:
        co_await replayCard(*op.cardRecord(), client, userID);
        break;
    }
}

void PendingOps::forgetReplayed(const PendingOp &op, const QString &userID)
{
    if (m_userID == userID) {
        const qsizetype index = m_ops.indexOf(op);
        if (index >= 0) {
            m_ops.removeAt(index);
            save();
        }
        return;
    }
    QList<PendingOp> ops = load(userID);
    const qsizetype index = ops.indexOf(op);
    if (index < 0)
        return;
    ops.removeAt(index);
    JSONDiskCache::save(ops, cacheKey(userID));
}

QList<PendingOp> PendingOps::load(const QString &userID)
{
    const std::optional<QByteArray> bytes = JSONDiskCache::loadBytes(cacheKey(userID));
    if (!bytes)
        return {};
    QList<QJsonValue> entries;
    try {
        entries = Json::decode<QList<QJsonValue>>(*bytes);
    } catch (const Json::DecodeError &) {
        qCWarning(lcPendingOps) << "the queue file of" << userID << "cannot be read; starting empty";
        return {};
    }
    // One entry that cannot be read (written by another version, damaged) costs only itself.
    QList<PendingOp> ops;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        try {
            ops.append(Json::decodeValue<PendingOp>(entries.at(i)));
        } catch (const Json::DecodeError &error) {
            qCWarning(lcPendingOps) << "skipping unreadable queued create" << i << "of" << userID << ":"
                                    << error.what();
        }
    }
    return ops;
}

void PendingOps::save() const
{
    if (!m_userID)
        return;
    JSONDiskCache::save(m_ops, cacheKey(*m_userID));
}
