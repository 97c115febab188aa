// The edits of the tasks store: each changes the lists first, then the backend, and puts the
// lists back (or reloads them) when the backend refuses.
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosDidChange.h"
#include "OlvarData/Todos/TodosRepository.h"

#include "OlvarCore/Rules/TodoSorting.h"
#include "OlvarCore/Text/UnicodeText.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>
#include <QUuid>

namespace {

QString nowStamp()
{
    return TodosRepository::timestamp(QDateTime::currentDateTimeUtc());
}

PlannerTodo *firstWithID(QList<PlannerTodo> &todos, const QString &id)
{
    for (PlannerTodo &todo : todos) {
        if (todo.id == id)
            return &todo;
    }
    return nullptr;
}

template<typename T>
void applyField(std::optional<T> &field, const FieldUpdate<T> &update)
{
    if (update.isSet())
        field = update.value();
    else if (update.isClear())
        field.reset();
}

} // namespace

void TodosStore::applyCompletion(const QString &id, const std::optional<QString> &completedAt)
{
    QList<PlannerTodo> today = m_today;
    QList<PlannerTodo> overdue = m_overdue;
    if (PlannerTodo *todo = firstWithID(today, id))
        todo->completedAt = completedAt;
    if (PlannerTodo *todo = firstWithID(overdue, id))
        todo->completedAt = completedAt;
    setToday(TodoSorting::sorted(today));
    setOverdue(overdue);
    persist();
}

void TodosStore::restoreCompletion(const QString &id, const PlannerTodo &from)
{
    applyCompletion(id, from.completedAt);
}

void TodosStore::applyPatch(const QString &id, const std::optional<QString> &title,
                            const std::optional<TodoPriority> &priority, const std::optional<QString> &description,
                            const FieldUpdate<QString> &dueDate, const FieldUpdate<QString> &reminderAt,
                            const FieldUpdate<TodoRecurrence> &recurrence)
{
    const auto patch = [&](PlannerTodo *todo) {
        if (!todo)
            return;
        if (title && !title->isEmpty())
            todo->title = *title;
        if (priority)
            todo->priority = *priority;
        if (description)
            todo->description = *description;
        applyField(todo->dueDate, dueDate);
        applyField(todo->reminderAt, reminderAt);
        applyField(todo->recurrence, recurrence);
    };
    QList<PlannerTodo> today = m_today;
    QList<PlannerTodo> overdue = m_overdue;
    patch(firstWithID(today, id));
    patch(firstWithID(overdue, id));
    setToday(TodoSorting::sorted(today));
    setOverdue(overdue);
    persist();
}

void TodosStore::requeue(const QString &id)
{
    QList<PlannerTodo> today = m_today;
    if (const PlannerTodo *todo = firstWithID(today, id))
        PendingOps::shared().replaceQueued(PendingOp::todo(*todo, m_organizationID));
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

    if (day != m_todayKey) {
        try {
            row.sortOrder = co_await repo.nextSortOrder(day);
            const PlannerTodo stored = co_await repo.insert(row);
            if (self)
                TodosDidChange::post();
            co_return stored;
        } catch (const std::exception &) {
            if (self)
                setLastError(QStringLiteral("Couldn't add the task."));
        }
        co_return std::nullopt;
    }

    PlannerTodo optimistic;
    optimistic.id = QStringLiteral("temp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    optimistic.userId = m_userID;
    optimistic.title = trimmed;
    optimistic.plannedForDate = m_todayKey;
    qint64 highest = -1;
    for (const PlannerTodo &todo : m_today)
        highest = std::max(highest, todo.sortOrder);
    optimistic.sortOrder = highest + 1;
    optimistic.dueDate = dueDate;
    optimistic.reminderAt = reminderAt;
    optimistic.priority = priority;
    optimistic.createdAt = nowStamp();
    optimistic.updatedAt = nowStamp();
    setToday(TodoSorting::sorted(m_today) + QList<PlannerTodo>{optimistic});
    persist();

    try {
        row.sortOrder = co_await repo.nextSortOrder(day);
        const PlannerTodo stored = co_await repo.insert(row);
        if (!self)
            co_return stored;
        QList<PlannerTodo> today = m_today;
        today.removeIf([&](const PlannerTodo &t) { return t.id == optimistic.id || t.id == stored.id; });
        setToday(TodoSorting::sorted(today) + QList<PlannerTodo>{stored});
        persist();
        co_return stored;
    } catch (const std::exception &error) {
        if (!self)
            co_return std::nullopt;
        if (OfflineErrors::isOffline(error) || !NetworkMonitor::shared().isOnline()) {
            PendingOps::shared().enqueue(PendingOp::todo(optimistic, m_organizationID));
            persist();
            co_return optimistic;
        }
    }
    QList<PlannerTodo> today = m_today;
    today.removeIf([&](const PlannerTodo &t) { return t.id == optimistic.id; });
    setToday(today);
    persist();
    setLastError(QStringLiteral("Couldn't add the task."));
    co_return std::nullopt;
}

QCoro::Task<void> TodosStore::moveToToday(PlannerTodo todo)
{
    QPointer<TodosStore> self(this);
    rollDayIfNeeded();
    const QList<PlannerTodo> keptToday = m_today;
    const QList<PlannerTodo> keptOverdue = m_overdue;
    PlannerTodo moved = todo;
    moved.plannedForDate = m_todayKey;
    moved.completedAt.reset();
    QList<PlannerTodo> today = m_today;
    QList<PlannerTodo> overdue = m_overdue;
    today.removeIf([&](const PlannerTodo &t) { return t.id == todo.id; });
    overdue.removeIf([&](const PlannerTodo &t) { return t.id == todo.id; });
    setOverdue(overdue);
    setToday(TodoSorting::sorted(today) + QList<PlannerTodo>{moved});
    persist();
    if (PendingOps::isTempID(todo.id)) {
        requeue(todo.id);
        co_return;
    }
    const TodosRepository repo = repository();
    try {
        const QJsonObject fields{{QStringLiteral("planned_for_date"), m_todayKey},
                                 {QStringLiteral("completed_at"), QJsonValue()}};
        co_await repo.update(todo.id, fields);
        co_return;
    } catch (const std::exception &) { }
    if (!self)
        co_return;
    setToday(keptToday);
    setOverdue(keptOverdue);
    persist();
    setLastError(QStringLiteral("Couldn't move the task."));
}

QCoro::Task<void> TodosStore::toggleDone(PlannerTodo todo)
{
    QPointer<TodosStore> self(this);
    const std::optional<QString> completedAt = todo.completedAt ? std::nullopt : std::optional<QString>(nowStamp());
    applyCompletion(todo.id, completedAt);
    if (PendingOps::isTempID(todo.id)) {
        requeue(todo.id);
        co_return;
    }
    const TodosRepository repo = repository();
    try {
        co_await repo.setCompleted(todo.id, completedAt);
        if (self && todo.recurrence) {
            // The backend makes or takes back the next occurrence; only a reload brings it here.
            co_await self->refresh();
            if (self)
                TodosDidChange::post();
        }
        co_return;
    } catch (const std::exception &) { }
    if (!self)
        co_return;
    restoreCompletion(todo.id, todo);
    setLastError(QStringLiteral("Couldn't update the task."));
}

QCoro::Task<void> TodosStore::update(PlannerTodo todo, std::optional<QString> title,
                                     std::optional<TodoPriority> priority, std::optional<QString> description,
                                     FieldUpdate<QString> dueDate, FieldUpdate<QString> reminderAt,
                                     FieldUpdate<TodoRecurrence> recurrence)
{
    QPointer<TodosStore> self(this);
    if (title)
        title = UnicodeText::trimmed(*title);
    QJsonObject fields;
    recurrence.writeTo(fields, QStringLiteral("recurrence"));
    applyPatch(todo.id, title, priority, description, dueDate, reminderAt, recurrence);
    if (title && !title->isEmpty())
        fields.insert(QStringLiteral("title"), *title);
    if (priority)
        fields.insert(QStringLiteral("priority"), qint64(toRaw(*priority)));
    if (description)
        fields.insert(QStringLiteral("description"), *description);
    dueDate.writeTo(fields, QStringLiteral("due_date"));
    if (!reminderAt.isUnchanged()) {
        reminderAt.writeTo(fields, QStringLiteral("reminder_at"));
        fields.insert(QStringLiteral("reminder_notified_at"), QJsonValue());
    }
    if (fields.isEmpty())
        co_return;
    if (PendingOps::isTempID(todo.id)) {
        requeue(todo.id);
        co_return;
    }
    const TodosRepository repo = repository();
    QString failure;
    try {
        co_await repo.update(todo.id, fields);
        if (self)
            TodosDidChange::post();
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    co_await refresh();
    if (!self)
        co_return;
    setLastError(TodoRecurrence::errorMessage(failure).value_or(QStringLiteral("Couldn't save your changes.")));
}

QCoro::Task<void> TodosStore::remove(PlannerTodo todo)
{
    QPointer<TodosStore> self(this);
    const QList<PlannerTodo> keptToday = m_today;
    const QList<PlannerTodo> keptOverdue = m_overdue;
    QList<PlannerTodo> today = m_today;
    QList<PlannerTodo> overdue = m_overdue;
    today.removeIf([&](const PlannerTodo &t) { return t.id == todo.id; });
    overdue.removeIf([&](const PlannerTodo &t) { return t.id == todo.id; });
    if (PendingOps::isTempID(todo.id)) {
        // Never created on the backend: taking it out of the queue is the whole delete.
        PendingOps::shared().remove(todo.id);
        setToday(today);
        setOverdue(overdue);
        persist();
        co_return;
    }
    setToday(today);
    setOverdue(overdue);
    persist();
    const TodosRepository repo = repository();
    try {
        co_await repo.remove(todo.id);
        if (self)
            TodosDidChange::post();
        co_return;
    } catch (const std::exception &) { }
    if (!self)
        co_return;
    setToday(keptToday);
    setOverdue(keptOverdue);
    persist();
    setLastError(QStringLiteral("Couldn't delete the task."));
}
