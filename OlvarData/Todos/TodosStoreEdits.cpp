// The edits of the tasks store: each changes one task on screen first, then the backend (or the
// offline queue, or the create still on its way), and puts back only what it changed when the
// backend refuses.
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Rows/OptimisticEdit.h"
#include "OlvarData/Rows/StoreRowList.h"
#include "OlvarData/Todos/TodosDidChange.h"
#include "OlvarData/Todos/TodosRepository.h"

#include "OlvarCore/Rules/TodoSorting.h"
#include "OlvarCore/Text/UnicodeText.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>

#include <algorithm>
#include <QUuid>

namespace {

// The repository's own timestamp format is used for locally made stamps, so a completion time
// shown on screen is the same string that is sent to the backend.
QString nowStamp()
{
    return TodosRepository::timestamp(QDateTime::currentDateTimeUtc());
}

// Carries a three-way update into the on-screen edit: a set value is stored, a clear stores an
// empty optional, and an unchanged field is left out of the edit altogether. Clearing and leaving
// alone must stay distinct, or saving a new title would wipe the due date.
template<typename T>
void applyField(RowEdit<PlannerTodo> &edit, std::optional<T> PlannerTodo::*field, const FieldUpdate<T> &update)
{
    if (update.isSet())
        edit.set(field, std::optional<T>(update.value()));
    else if (update.isClear())
        edit.set(field, std::optional<T>());
}

} // namespace

// Looks in today's list first, then in the overdue one; a task present only in the calendar range
// is not found. The pointer leads into the list itself, so it is good only until that list
// changes. Read what is needed, or copy the task, before any co_await or list edit.
const PlannerTodo *TodosStore::findTodo(const QString &id) const
{
    for (const QList<PlannerTodo> *list : {&m_today, &m_overdue}) {
        const qsizetype at = indexOfTodo(*list, id);
        if (at >= 0)
            return &list->at(at);
    }
    return nullptr;
}

// Runs `change` once for each calendar copy and once for the copy in today's or the overdue list,
// so it has to give the same result every time: assign values, don't toggle them. Each run works
// on a copy that is compared with the original, and a change that alters nothing emits no signal
// and writes no snapshot.
void TodosStore::changeTodo(const QString &id, const std::function<void(PlannerTodo &)> &change)
{
    // Only the copies of the task are touched, in place: a tick on a day of a thousand tasks
    // costs about what it costs on a day of ten.
    bool calendarChanged = false;
    // The search resumes at the next position because a calendar list may hold the same id more
    // than once. Resuming also still works when `change` replaces the id.
    for (qsizetype at = indexOfTodo(m_calendarTodos, id); at >= 0; at = indexOfTodo(m_calendarTodos, id, at + 1)) {
        PlannerTodo changed = m_calendarTodos.at(at);
        change(changed);
        if (changed != m_calendarTodos.at(at)) {
            m_calendarTodos[at] = std::move(changed);
            calendarChanged = true;
        }
    }
    if (calendarChanged)
        emit calendarTodosChanged();

    const bool wasToday = indexOfTodo(m_today, id) >= 0;
    QList<PlannerTodo> &list = wasToday ? m_today : m_overdue;
    const qsizetype at = indexOfTodo(list, id);
    // A task known only to the calendar ends here, with its calendar copies changed but without a
    // snapshot or the notice that persist() posts.
    if (at < 0)
        return;
    PlannerTodo changed = list.at(at);
    change(changed);
    if (changed == list.at(at))
        return;
    // The day is compared after the change, so an edit of plannedForDate moves the task between
    // the lists. An overdue task given today's key has wasToday false and isToday true: it leaves
    // m_overdue, enters m_today, and both signals go out.
    const bool isToday = changed.plannedForDate == m_todayKey;
    // The old copy goes before the new one is placed; otherwise the task would be listed twice,
    // and its outdated copy would take part in the order check and search of placeInToday().
    list.removeAt(at);
    if (wasToday && isToday) {
        placeInToday(std::move(changed), at);
        emit todayChanged();
    } else if (!wasToday && !isToday) {
        m_overdue.insert(at, std::move(changed));
        emit overdueChanged();
    } else if (isToday) {
        // From an earlier day to today: after today's tasks that sort the same.
        placeInToday(std::move(changed), m_today.size());
        emit todayChanged();
        emit overdueChanged();
    } else {
        // From today to an earlier day: first among the earlier days' tasks.
        m_overdue.prepend(std::move(changed));
        emit todayChanged();
        emit overdueChanged();
    }
    persist();
}

void TodosStore::placeInToday(PlannerTodo todo, qsizetype formerIndex)
{
    // Where a stable sort of the whole day would put it: among the tasks that sort the same, by
    // where it stood. A day not in order (a task added at the end) is sorted whole.
    if (!std::is_sorted(m_today.cbegin(), m_today.cend(), TodoSorting::defaultOrder)) {
        // The index is capped at the list's size because it may have been taken from a longer
        // list. The position still matters here as the starting point for the sort that follows.
        m_today.insert(std::min(formerIndex, m_today.size()), std::move(todo));
        m_today = TodoSorting::sorted(std::move(m_today));
        return;
    }
    // The two searches enclose the tasks that tie with this one, and the former index is clamped
    // into that span. With four tasks of which the second and third tie, the span runs from 1 to
    // 3: a former index of 0 gives 1, 2 stays 2, and 4 gives 3, just after the ties. Both searches
    // need a sorted list, which the check above ensures.
    const auto first = std::lower_bound(m_today.cbegin(), m_today.cend(), todo, TodoSorting::defaultOrder);
    const auto last = std::upper_bound(first, m_today.cend(), todo, TodoSorting::defaultOrder);
    const qsizetype at = std::clamp(formerIndex, first - m_today.cbegin(), last - m_today.cbegin());
    m_today.insert(at, std::move(todo));
}

qsizetype TodosStore::indexOfTodo(const QList<PlannerTodo> &list, const QString &id, qsizetype from)
{
    const auto found = std::find_if(list.cbegin() + from, list.cend(),
                                    [&id](const PlannerTodo &todo) { return todo.id == id; });
    return found == list.cend() ? -1 : found - list.cbegin();
}

// For a listed task `edit` is not used: the store's present copy replaces the queued one. The
// change must therefore already be applied through changeTodo(), or the old values would be queued
// again.
bool TodosStore::requeue(const QString &id, const std::function<void(PlannerTodo &)> &edit)
{
    if (const PlannerTodo *todo = findTodo(id))
        return PendingOps::shared().replaceQueued(PendingOp::todo(*todo, m_organizationID));
    // Not in the days this store shows: the queued record takes the edit.
    return PendingOps::shared().editQueued(id, edit);
}

// Going through changeTodo() gives the calendar copies the real id as well and rewrites the
// snapshot. A second call with the same temporary id finds nothing and does nothing.
void TodosStore::adoptCreated(const QString &tempID, const QString &realID)
{
    if (!findTodo(tempID))
        return;
    changeTodo(tempID, [&realID](PlannerTodo &todo) { todo.id = realID; });
}

// The common path of moveToToday(), toggleDone() and update(). `edit` is the change as the screen
// shows it and `fields` the same change as backend columns; callers must keep the two in step, or
// the list would show something other than what was stored until the next reload.
QCoro::Task<WriteOutcome> TodosStore::editTodo(QString id, RowEdit<PlannerTodo> edit, QJsonObject fields,
                                               OptimisticEdit::Sentence sentence)
{
    QPointer<TodosStore> self(this);
    const OptimisticEdit::RowAccess<PlannerTodo> access{
        [this](const QString &rowID, const std::function<void(PlannerTodo &)> &fn) { changeTodo(rowID, fn); },
        [this](const QString &rowID, const std::function<void(PlannerTodo &)> &fn) { return requeue(rowID, fn); },
    };
    // The repository and the fields are captured by value, so the write itself does not reach into
    // the store.
    const TodosRepository repo = repository();
    const OfflineIdentity::Write write = [repo, fields](QString realID) -> QCoro::Task<void> {
        co_await repo.update(realID, fields);
    };
    // The title is read before the co_await, while the pointer into the list still holds. A task
    // in neither list gives an empty title.
    const PlannerTodo *shown = findTodo(id);
    const std::optional<RowWrite> lasting = TodosRepository::updateWrite(fields).about(shown ? shown->title : QString());
    const WriteOutcome outcome
        = co_await OptimisticEdit::editRow<PlannerTodo>(this, id, edit, access, write, sentence, m_pendingEdits, lasting);
    // The store may be destroyed while the write is awaited. The QPointer is then null, and only
    // the local outcome may be used.
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

QCoro::Task<std::optional<PlannerTodo>> TodosStore::add(QString title, TodoPriority priority,
                                                        std::optional<QString> plannedFor,
                                                        std::optional<QString> dueDate,
                                                        std::optional<QString> reminderAt)
{
    const QString trimmed = UnicodeText::trimmed(title);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    QPointer<TodosStore> self(this);
    // The rollover comes before the day is chosen. Just after midnight m_todayKey could still name
    // yesterday, and a task added without a day would be filed there.
    rollDayIfNeeded();
    const QString day = plannedFor.value_or(m_todayKey);
    const TodosRepository repo = repository();

    TodoInsert row;
    row.userId = m_userID;
    row.title = trimmed;
    row.plannedForDate = day;
    row.dueDate = dueDate;
    row.reminderAt = reminderAt;
    row.priority = toRaw(priority);
    row.organizationId = m_organizationID;

    // The row's id is made here, so that a create whose answer is lost (sent again by the
    // network layer, or queued and replayed) lands once.
    row.id = PendingOp::makeRowId();
    // A task for another day skips the optimistic row: it is sent first, and the caller gets
    // either the stored task, a queued one with a temporary id, or nothing.
    if (day != m_todayKey) {
        std::exception_ptr failure;
        try {
            row.sortOrder = co_await repo.nextSortOrder(day);
            const PlannerTodo stored = co_await repo.insert(row);
            if (self)
                TodosDidChange::post();
            co_return stored;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        // Either sign is enough to queue the task: an error that counts as offline, or a monitor
        // that reports no network whatever the error says. Other failures set the error text and
        // queue nothing.
        if (OfflineErrors::isOffline(failure) || !NetworkMonitor::shared().isOnline()) {
            // Not shown on today's list: it waits in the queue under its row id, and is stored
            // once whether or not this send reached the server.
            PlannerTodo queued;
            queued.id = PendingOps::makeTempID();
            queued.userId = m_userID;
            queued.title = trimmed;
            queued.plannedForDate = day;
            queued.dueDate = dueDate;
            queued.reminderAt = reminderAt;
            queued.priority = priority;
            queued.createdAt = nowStamp();
            queued.updatedAt = queued.createdAt;
            PendingOps::shared().enqueue(PendingOp::todo(queued, m_organizationID).withRowId(*row.id));
            TodosDidChange::post();
            co_return queued;
        }
        setLastError(QStringLiteral("Couldn't add the task."));
        co_return std::nullopt;
    }

    PlannerTodo optimistic;
    optimistic.id = QStringLiteral("temp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    optimistic.userId = m_userID;
    optimistic.title = trimmed;
    optimistic.plannedForDate = m_todayKey;
    // Starting from -1 gives the first task of an empty day the order 0; orders 0, 3 and 1 give 4.
    // The number is provisional and is replaced by the stored row's once the insert answers.
    qint64 highest = -1;
    for (const PlannerTodo &todo : m_today)
        highest = std::max(highest, todo.sortOrder);
    optimistic.sortOrder = highest + 1;
    optimistic.dueDate = dueDate;
    optimistic.reminderAt = reminderAt;
    optimistic.priority = priority;
    optimistic.createdAt = nowStamp();
    optimistic.updatedAt = nowStamp();
    // The new task is appended after the sorted ones, even where its priority would sort it
    // higher. It takes its sorted place when changeTodo() next changes it, at the latest when the
    // stored row's values differ from the provisional ones.
    setToday(TodoSorting::sorted(m_today) + QList<PlannerTodo>{optimistic});
    persist();

    OfflineIdentity &identity = OfflineIdentity::shared();
    // The create is announced before the first co_await, because the user can edit or delete the
    // new row as soon as control returns to the event loop. Each path below must end it with
    // finishCreate() or abandonCreate().
    identity.beginCreate(optimistic.id);
    std::exception_ptr failure;
    try {
        row.sortOrder = co_await repo.nextSortOrder(day);
        const PlannerTodo stored = co_await repo.insert(row);
        if (self) {
            // What the user changed meanwhile stays on screen; the follow-ups bring it to the row.
            changeTodo(optimistic.id, [&stored](PlannerTodo &todo) {
                // Only the id, the order and the stamps are taken from the stored row. Copying the
                // whole row would undo a title or tick changed during the insert. If the task was
                // deleted meanwhile, changeTodo() finds nothing to change.
                todo.id = stored.id;
                todo.sortOrder = stored.sortOrder;
                todo.createdAt = stored.createdAt;
                todo.updatedAt = stored.updatedAt;
            });
        }
        // This follows the id change on screen, and it runs even when the store is gone, since the
        // identity record is shared and outlives it.
        identity.finishCreate(optimistic.id, stored.id);
        co_return stored;
    } catch (...) {
        failure = std::current_exception();
    }
    identity.abandonCreate(optimistic.id);
    if (!self)
        co_return std::nullopt;
    // Looked up afresh, since the lists may have changed during the awaits. No result means that
    // the task has left today's and the overdue list.
    const PlannerTodo *current = findTodo(optimistic.id);
    if (!current && PendingOps::classify(failure) != PendingOps::Failure::Refused) {
        // Deleted while the insert was on its way: nothing is left to create, but the insert may
        // have landed with its answer lost. Its removal waits for the network, kept on disk.
        OfflineIdentity::shared().strand(optimistic.id, *row.id, TodosRepository::removalWrite().about(optimistic.title));
        co_return std::nullopt;
    }
    if (OfflineErrors::isOffline(failure) || !NetworkMonitor::shared().isOnline()) {
        if (!current)
            co_return std::nullopt;
        // The copy on screen is queued rather than `optimistic`, so edits made while the insert
        // was under way are kept. It is queued before persist(), which leaves queued creates out
        // of the snapshot.
        const PlannerTodo queued = *current;
        PendingOps::shared().enqueue(PendingOp::todo(queued, m_organizationID).withRowId(*row.id));
        persist();
        co_return queued;
    }
    QList<PlannerTodo> today = m_today;
    // Only this task is taken out of the present list. Putting back a list saved before the insert
    // would lose other changes made in the meantime.
    today.removeIf([&](const PlannerTodo &t) { return t.id == optimistic.id; });
    setToday(today);
    persist();
    setLastError(QStringLiteral("Couldn't add the task."));
    co_return std::nullopt;
}

QCoro::Task<WriteOutcome> TodosStore::moveToToday(PlannerTodo todo)
{
    // The key is read after the rollover, and the same key goes into the edit and the fields. In
    // changeTodo() it then matches today, which moves an overdue task across; clearing completedAt
    // makes a finished task open again.
    rollDayIfNeeded();
    RowEdit<PlannerTodo> edit;
    edit.set(&PlannerTodo::plannedForDate, m_todayKey).set(&PlannerTodo::completedAt, std::optional<QString>());
    const QJsonObject fields{{QStringLiteral("planned_for_date"), m_todayKey},
                             {QStringLiteral("completed_at"), QJsonValue()}};
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(QStringLiteral("Couldn't move the task."));
    co_return co_await editTodo(todo.id, edit, fields, sentence);
}

QCoro::Task<WriteOutcome> TodosStore::toggleDone(PlannerTodo todo)
{
    QPointer<TodosStore> self(this);
    // The state on screen decides, not a copy a view may have kept.
    const PlannerTodo *current = findTodo(OfflineIdentity::shared().resolve(todo.id));
    const bool done = current ? current->completedAt.has_value() : todo.completedAt.has_value();
    const std::optional<QString> completedAt = done ? std::nullopt : std::optional<QString>(nowStamp());
    RowEdit<PlannerTodo> edit;
    edit.set(&PlannerTodo::completedAt, completedAt);
    // A null value, not a missing key, reopens the task: a missing key would leave the column out
    // of the update.
    const QJsonObject fields{{QStringLiteral("completed_at"), completedAt ? QJsonValue(*completedAt) : QJsonValue()}};
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(QStringLiteral("Couldn't update the task."));
    const WriteOutcome outcome = co_await editTodo(todo.id, edit, fields, sentence);
    if (outcome && self && todo.recurrence && !PendingOps::isTempID(todo.id)) {
        // The backend makes or takes back the next occurrence; only a reload brings it here.
        co_await self->refreshAfterChange();
        // Checked a second time because the store can also be destroyed during the reload.
        if (self)
            TodosDidChange::post();
    }
    co_return outcome;
}

QCoro::Task<WriteOutcome> TodosStore::update(PlannerTodo todo, std::optional<QString> title,
                                             std::optional<TodoPriority> priority, std::optional<QString> description,
                                             FieldUpdate<QString> dueDate, FieldUpdate<QString> reminderAt,
                                             FieldUpdate<TodoRecurrence> recurrence)
{
    if (title)
        title = UnicodeText::trimmed(*title);
    RowEdit<PlannerTodo> edit;
    QJsonObject fields;
    // A title of blanks only is trimmed to nothing and dropped, while the other fields are still
    // saved. An empty description, in contrast, is written as given.
    if (title && !title->isEmpty()) {
        edit.set(&PlannerTodo::title, *title);
        fields.insert(QStringLiteral("title"), *title);
    }
    if (priority) {
        edit.set(&PlannerTodo::priority, *priority);
        fields.insert(QStringLiteral("priority"), qint64(toRaw(*priority)));
    }
    if (description) {
        edit.set(&PlannerTodo::description, *description);
        fields.insert(QStringLiteral("description"), *description);
    }
    applyField(edit, &PlannerTodo::dueDate, dueDate);
    dueDate.writeTo(fields, QStringLiteral("due_date"));
    applyField(edit, &PlannerTodo::reminderAt, reminderAt);
    // Setting or clearing the reminder also resets reminder_notified_at. The check keeps that
    // column untouched when the reminder is not edited; without it `fields` would never be empty,
    // and an edit without changes would still be sent.
    if (!reminderAt.isUnchanged()) {
        reminderAt.writeTo(fields, QStringLiteral("reminder_at"));
        fields.insert(QStringLiteral("reminder_notified_at"), QJsonValue());
    }
    applyField(edit, &PlannerTodo::recurrence, recurrence);
    recurrence.writeTo(fields, QStringLiteral("recurrence"));
    if (fields.isEmpty())
        co_return WriteOutcome::done();

    QPointer<TodosStore> self(this);
    const OptimisticEdit::Sentence sentence = [](std::exception_ptr error) {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) { }
        return TodoRecurrence::errorMessage(text).value_or(QStringLiteral("Couldn't save your changes."));
    };
    const WriteOutcome outcome = co_await editTodo(todo.id, edit, fields, sentence);
    // Posted here after the write succeeds, which also covers a task found only in the calendar,
    // for which changeTodo() posts nothing.
    if (self && outcome)
        TodosDidChange::post();
    co_return outcome;
}

QList<OptimisticEdit::RowList<PlannerTodo>> TodosStore::todoLists()
{
    // Today's rows are sorted again whenever they are shown through this list, while the overdue
    // rows keep the order they are given in.
    return {
        OptimisticEdit::listOf<PlannerTodo, TodosStore>(
            this, &TodosStore::m_today,
            [](TodosStore &store, QList<PlannerTodo> rows) { store.setToday(TodoSorting::sorted(std::move(rows))); }),
        // Shown after today's, so the day's snapshot is written once both are.
        OptimisticEdit::listOf<PlannerTodo, TodosStore>(this, &TodosStore::m_overdue,
                                                        [](TodosStore &store, QList<PlannerTodo> rows) {
                                                            store.setOverdue(std::move(rows));
                                                            store.persist();
                                                        }),
    };
}

QCoro::Task<WriteOutcome> TodosStore::remove(PlannerTodo todo)
{
    QPointer<TodosStore> self(this);
    // The lists hold the real id once a create is stored, so a view's copy with the temporary id
    // must be resolved first, or `picked` would match no row.
    const QString id = OfflineIdentity::shared().resolve(todo.id);
    // A task made offline is taken out of the queue, or deleted again once its create lands.
    const TodosRepository repo = repository();
    const RowWrite removal = TodosRepository::removalWrite().about(todo.title);
    // The send holds the repository, id and removal by value and uses no member of the store. The
    // id may still be temporary here; the repository is called only with the real id handed to
    // `write`.
    const std::function<QCoro::Task<void>()> send = [repo, id, removal]() -> QCoro::Task<void> {
        const std::function<bool()> requeue = [id] { return PendingOps::shared().remove(id); };
        const OfflineIdentity::Write write = [repo](QString realID) -> QCoro::Task<void> { co_await repo.remove(realID); };
        co_await OfflineIdentity::shared().send(id, requeue, write, removal);
    };
    const std::function<bool(const PlannerTodo &)> picked = [id](const PlannerTodo &each) { return each.id == id; };
    const OptimisticEdit::Sentence sentence = OptimisticEdit::always(QStringLiteral("Couldn't delete the task."));
    const QList<OptimisticEdit::RowList<PlannerTodo>> lists = todoLists();
    const WriteOutcome outcome
        = co_await OptimisticEdit::removeRows<PlannerTodo>(this, lists, picked, send, sentence, m_pendingEdits);
    if (!self)
        co_return outcome;
    if (outcome)
        TodosDidChange::post();
    else
        setLastError(outcome.refusal());
    co_return outcome;
}
