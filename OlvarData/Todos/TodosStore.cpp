/*
 * Holds the task lists of one user and scope and keeps them in step with the disk, the offline
 * queue and the backend. The constructor shows cached and queued tasks; load then asks the
 * backend, lays local edits over the answers, replaces the lists and persists them. Refreshes,
 * whether requested or caused by the realtime feed, run load through m_load. The setters signal
 * only a real change. load and loadCalendar test a QPointer to the store after each wait, since it
 * may be destroyed meanwhile.
 */
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Todos/TodosDidChange.h"
#include "OlvarData/Todos/TodosLog.h"
#include "OlvarData/Todos/TodosRepository.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/TodoSorting.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>
#include <QSet>

Q_LOGGING_CATEGORY(lcTodos, "com.olvar.planner.todos")

namespace {

// Drops tasks with a temporary id from a cached list. The offline queue supplies those, and
// keeping both copies would show a task twice.
QList<PlannerTodo> withoutTemporaryRows(const QList<PlannerTodo> &todos)
{
    QList<PlannerTodo> kept;
    for (const PlannerTodo &todo : todos) {
        if (!PendingOps::isTempID(todo.id))
            kept.append(todo);
    }
    return kept;
}

QString scopeKey(const QString &userID, const std::optional<QString> &organizationID)
{
    // User u1 gets the key "u1" alone and "u1_w7" in workspace w7, so each scope has its own cache
    // file.
    return organizationID ? userID + QLatin1Char('_') + *organizationID : userID;
}

} // namespace

// The cache key is built from the members, not from the parameters, which have been moved from by
// then. m_userID and m_organizationID must therefore stay declared before m_cache.
TodosStore::TodosStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                       QString todayKey, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
    , m_cache(scopeKey(m_userID, m_organizationID))
    , m_todayKey(std::move(todayKey))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{
    auto [today, overdue] = m_cache.load(m_todayKey);
    if (m_organizationID) {
        // A snapshot kept before the user worked in workspaces moves over to the workspace once.
        const TodosCache personal(m_userID);
        // The personal snapshot is used only when the workspace has none for today, so it cannot
        // overwrite newer workspace lists.
        if (today.isEmpty() && overdue.isEmpty()) {
            auto [personalToday, personalOverdue] = personal.load(m_todayKey);
            if (!personalToday.isEmpty() || !personalOverdue.isEmpty()) {
                m_cache.save(m_todayKey, personalToday, personalOverdue);
                today = std::move(personalToday);
                overdue = std::move(personalOverdue);
            }
        }
        // Cleared even when nothing was taken over; otherwise the personal tasks could turn up
        // again in the next workspace that is opened.
        personal.clear();
    }
    // Assigned directly rather than through setToday, as nothing can be connected to the signals
    // during construction.
    m_today = TodoSorting::sorted(withoutTemporaryRows(today) + pendingTodayTodos());
    m_overdue = withoutTemporaryRows(overdue);
    connect(&OfflineIdentity::shared(), &OfflineIdentity::created, this, &TodosStore::adoptCreated);
}

TodosStore::~TodosStore() = default;

QString TodosStore::currentDayKey()
{
    // The moment is given in UTC but formatted with the local calendar, so the day changes at
    // local midnight.
    return DateKey::format(QDateTime::currentDateTimeUtc(), DateKey::gregorianLocal());
}

QString TodosStore::channelName() const
{
    // The token is made in the constructor, so stopping and starting the feed again uses the same
    // name.
    return QStringLiteral("planner_todos_") + m_userID + QLatin1Char('_') + m_channelToken;
}

TodosRepository TodosStore::repository() const
{
    return TodosRepository(m_supabase->client());
}

QList<PlannerTodo> TodosStore::openToday() const
{
    QList<PlannerTodo> open;
    for (const PlannerTodo &todo : m_today) {
        if (!todo.isCompleted())
            open.append(todo);
    }
    return open;
}

QList<PlannerTodo> TodosStore::completedToday() const
{
    QList<PlannerTodo> done;
    for (const PlannerTodo &todo : m_today) {
        if (todo.isCompleted())
            done.append(todo);
    }
    return done;
}

qsizetype TodosStore::completedTodayCount() const
{
    return std::count_if(m_today.cbegin(), m_today.cend(), [](const PlannerTodo &t) { return t.isCompleted(); });
}

double TodosStore::todayProgress() const
{
    // An empty day counts as 0, which avoids dividing zero by zero; 3 completed tasks of 4 give
    // 0.75.
    return m_today.isEmpty() ? 0.0 : double(completedTodayCount()) / double(m_today.size());
}

// Saves the lists as they stand, so it has to follow setToday and setOverdue. The calendar list is
// not stored.
void TodosStore::persist() const
{
    m_cache.save(m_todayKey, m_today, m_overdue);
    TodosDidChange::post();
}

QList<PlannerTodo> TodosStore::pendingTodayTodos() const
{
    QList<PlannerTodo> pending;
    for (const PlannerTodo &todo : PendingOps::shared().pendingTodos()) {
        if (todo.plannedForDate == m_todayKey)
            pending.append(todo);
    }
    return pending;
}

// Turns a backend answer into the list to show. The setters replace a whole list, so anything the
// answer cannot know yet must be added here or it would vanish from view. withToday selects
// whether the rows are for today's list or for the overdue one.
QList<PlannerTodo> TodosStore::overlaid(QList<PlannerTodo> rows, bool withToday,
                                        const PendingEdits<PlannerTodo>::Reload &reload) const
{
    // The reload handle was taken before the requests went out, so edits that the answer predates
    // can be put over its rows. Ids are collected only afterwards, from the rows as edited.
    reload.overlay(rows);
    QSet<QString> listed;
    for (const PlannerTodo &todo : rows)
        listed.insert(todo.id);
    // Tasks made here and not stored yet: queued, or with their create on its way.
    for (const PlannerTodo &todo : PendingOps::shared().pendingTodos()) {
        // Day keys have the form yyyy-MM-dd, so comparing them as text also compares the dates:
        // 09-30 comes before 10-01.
        const bool belongs = withToday ? todo.plannedForDate == m_todayKey
                                       : todo.plannedForDate < m_todayKey && !todo.isCompleted();
        if (belongs && !listed.contains(todo.id))
            rows.append(todo);
    }
    for (const QList<PlannerTodo> *list : {&m_today, &m_overdue}) {
        for (const PlannerTodo &todo : *list) {
            // Both shown lists are searched, and a task is chosen by its planned day, not by the
            // list it is in.
            const bool belongs = (todo.plannedForDate == m_todayKey) == withToday;
            if (belongs && OfflineIdentity::shared().isCreating(todo.id) && !listed.contains(todo.id))
                rows.append(todo);
        }
    }
    return rows;
}

void TodosStore::setToday(QList<PlannerTodo> todos)
{
    if (assignIfChanged(m_today, std::move(todos)))
        emit todayChanged();
}

void TodosStore::setOverdue(QList<PlannerTodo> todos)
{
    if (assignIfChanged(m_overdue, std::move(todos)))
        emit overdueChanged();
}

void TodosStore::setCalendarTodos(QList<PlannerTodo> todos)
{
    if (assignIfChanged(m_calendarTodos, std::move(todos)))
        emit calendarTodosChanged();
}

void TodosStore::setRefreshing(bool refreshing)
{
    if (assignIfChanged(m_isRefreshing, refreshing))
        emit isRefreshingChanged();
}

void TodosStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void TodosStore::setLastLoadedAt(QDateTime when)
{
    if (assignIfChanged(m_lastLoadedAt, std::move(when)))
        emit lastLoadedAtChanged();
}

// Moves the store to a new local day without waiting for the backend. Open tasks of the old day
// become overdue, completed ones leave the lists, and today's list starts from the cache. Does
// nothing while the day is unchanged.
void TodosStore::rollDayIfNeeded()
{
    const QString newKey = currentDayKey();
    if (newKey == m_todayKey)
        return;
    qCInfo(lcTodos, "day rollover %s -> %s", qPrintable(m_todayKey), qPrintable(newKey));
    QList<PlannerTodo> carried = m_overdue;
    for (const PlannerTodo &todo : m_today) {
        if (!todo.isCompleted())
            carried.append(todo);
    }
    m_todayKey = newKey;
    emit todayKeyChanged();
    // Gives two empty lists unless a snapshot for the new day is already stored; today's list then
    // stays empty until load fills it.
    auto [today, overdue] = m_cache.load(newKey);
    QList<PlannerTodo> rolled;
    QSet<QString> seen;
    // Cached tasks come first, so on a repeated id the cached copy wins. Cached B with carried A,
    // B gives B, A.
    for (const PlannerTodo &todo : overdue + carried) {
        if (!seen.contains(todo.id)) {
            seen.insert(todo.id);
            rolled.append(todo);
        }
    }
    setToday(TodoSorting::sorted(today));
    setOverdue(rolled);
}

QCoro::Task<void> TodosStore::refresh()
{
    co_await m_load.join([this] { return load(); });
}

QCoro::Task<void> TodosStore::refreshAfterChange()
{
    // A load already under way may have read the rows before the change happened, so simply
    // joining it could miss the change.
    co_await m_load.joinAfterChange([this] { return load(); });
}

QCoro::Task<void> TodosStore::load()
{
    QPointer<TodosStore> self(this);
    // Must come before the requests, which both take m_todayKey as their day.
    rollDayIfNeeded();
    setRefreshing(true);
    qCInfo(lcTodos, "refresh start key=%s user=%s", qPrintable(m_todayKey), qPrintable(m_userID));
    co_await RowChangeFeed::readyToRead(m_feed);
    if (!self)
        co_return;

    // Both lists are asked for at once; the overdue answer is dropped when today's fails.
    const PendingEdits<PlannerTodo>::Reload reload = m_pendingEdits.reload();
    const TodosRepository repo = repository();
    // A QCoro task starts when it is called, not when it is awaited, so the second request need
    // not wait for the first answer.
    QCoro::Task<QList<PlannerTodo>> todayAnswer = repo.todayTodos(m_todayKey, m_organizationID);
    QCoro::Task<QList<PlannerTodo>> overdueAnswer = repo.overdueTodos(m_todayKey, m_organizationID);
    QList<PlannerTodo> todayRows;
    try {
        todayRows = co_await std::move(todayAnswer);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The lists stay as shown. The load time is not renewed either, so refreshIfStale does not
        // count this attempt as a load.
        setLastError(QStringLiteral("Couldn't sync your tasks."));
        qCWarning(lcTodos, "refresh failed: %s", e.what());
        setRefreshing(false);
        co_return;
    }
    if (!self)
        co_return;
    // An empty answer replaces a filled list only with a fresh session. If five tasks are shown
    // and no rows come back without one, the five stay.
    if (!todayRows.isEmpty() || m_today.isEmpty() || m_supabase->hasFreshSession()) {
        setToday(TodoSorting::sorted(overlaid(todayRows, true, reload)));
        persist();
    }
    // Set before the overdue answer is in: a load counts as successful once today's tasks have
    // arrived, and a failure of the overdue list is only logged.
    setLastError(std::nullopt);
    setLastLoadedAt(QDateTime::currentDateTimeUtc());
    qCInfo(lcTodos, "refresh today=%lld", qlonglong(todayRows.size()));

    try {
        const QList<PlannerTodo> overdueRows = co_await std::move(overdueAnswer);
        if (!self)
            co_return;
        if (!overdueRows.isEmpty() || m_overdue.isEmpty() || m_supabase->hasFreshSession()) {
            // A task moved to today by an edit the answer predates goes over to today's list.
            QList<PlannerTodo> overdue = overlaid(overdueRows, false, reload);
            // Read again from the member, because the list may have changed during the wait.
            QList<PlannerTodo> today = m_today;
            for (const PlannerTodo &todo : std::as_const(overdue)) {
                const bool listed = std::any_of(today.cbegin(), today.cend(),
                                                [&todo](const PlannerTodo &shown) { return shown.id == todo.id; });
                if (todo.plannedForDate == m_todayKey && !listed)
                    today.append(todo);
            }
            // Removed only after the loop above has copied these tasks to today's list; the other
            // way round they would be lost from both.
            overdue.removeIf([this](const PlannerTodo &todo) { return todo.plannedForDate == m_todayKey; });
            setToday(TodoSorting::sorted(today));
            setOverdue(overdue);
            persist();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCWarning(lcTodos, "overdue failed: %s", e.what());
    }
    setRefreshing(false);
}

QCoro::Task<void> TodosStore::refreshIfStale(double maxAgeSeconds)
{
    // A refresh under way makes the lists fresh.
    if (m_load.isUnderWay()) {
        co_await refresh();
        co_return;
    }
    // A store that has not loaded successfully yet is stale whatever the limit.
    bool stale = !m_lastLoadedAt.isValid();
    if (!stale) {
        const double age = double(m_lastLoadedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        // Reaching the limit exactly counts as stale: 60000 ms is an age of 60.0, stale for a
        // limit of 60. A new day makes the lists stale at any age.
        stale = age >= maxAgeSeconds || m_todayKey != currentDayKey();
    }
    if (stale)
        co_await refresh();
}

QCoro::Task<void> TodosStore::loadCalendar(QString from, QString to)
{
    QPointer<TodosStore> self(this);
    const TodosRepository repo = repository();
    try {
        QList<PlannerTodo> rows = co_await repo.rangeTodos(from, to, m_organizationID);
        if (!self)
            co_return;
        // The same guard as in load: an empty answer without a fresh session leaves a filled
        // calendar alone.
        if (!rows.isEmpty() || m_calendarTodos.isEmpty() || m_supabase->hasFreshSession())
            setCalendarTodos(std::move(rows));
    } catch (const std::exception &) {
        if (self)
            setLastError(QStringLiteral("Couldn't load the calendar."));
    }
}

// Here nullopt means that the reminders are unknown, while an empty list means that there are
// none. Callers must keep the two apart.
QCoro::Task<std::optional<QList<PlannerTodo>>> TodosStore::fetchReminders()
{
    if (!m_supabase->hasFreshSession())
        co_return std::nullopt;
    const TodosRepository repo = repository();
    try {
        co_return co_await repo.pendingReminders();
    } catch (const std::exception &e) {
        qCWarning(lcTodos, "reminders fetch failed: %s", e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlannerTodo>> TodosStore::todo(QString id)
{
    // The lists in memory are searched first, so a task on show is found without a request, even
    // offline or under a temporary id.
    for (const QList<PlannerTodo> *list : {&m_today, &m_overdue, &m_calendarTodos}) {
        for (const PlannerTodo &todo : *list) {
            if (todo.id == id)
                co_return todo;
        }
    }
    // The backend does not know temporary ids, so asking for one would be pointless.
    if (!m_supabase->hasFreshSession() || PendingOps::isTempID(id))
        co_return std::nullopt;
    const TodosRepository repo = repository();
    try {
        co_return co_await repo.todo(id);
    } catch (const std::exception &) { }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<PlannerTodo>>> TodosStore::fetchUpcomingDated(qint64 pastHours, qint64 limit)
{
    const TodosRepository repo = repository();
    // The window starts in the past: 24 hours subtract 86400 seconds, so tasks that fell due
    // within the last day are included.
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-pastHours * 3600);
    try {
        co_return co_await repo.upcomingDated(since, limit, m_organizationID);
    } catch (const std::exception &e) {
        qCWarning(lcTodos, "upcoming dated fetch failed: %s", e.what());
    }
    co_return std::nullopt;
}

void TodosStore::startRealtime()
{
    // A second call keeps the running feed instead of opening another.
    if (m_feed)
        return;
    QPointer<TodosStore> self(this);
    // The filter names only the user, so a change to the user's tasks in another workspace also
    // causes a refresh. The store is the feed's parent and deletes it at the latest on its own
    // destruction.
    m_feed = new RowChangeFeed(
        m_supabase->client(), channelName(), QStringLiteral("planner_todos"),
        PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID),
        [self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            qCDebug(lcTodos, "change heard");
            co_await self->refreshAfterChange();
        },
        this);
    // Tells the feed whether the lists have already been read or are being read now.
    m_feed->start(m_lastLoadedAt.isValid() || m_load.isUnderWay());
}

void TodosStore::stopRealtime()
{
    delete m_feed;
    // Without the reset startRealtime would take the deleted feed for a running one and return
    // early.
    m_feed = nullptr;
}
