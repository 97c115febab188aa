/*
 * Copies what the session's stores hold into a plain source, builds the widgets' snapshot from it,
 * and saves it when its digest differs from the last one saved. A save is followed by an
 * asynchronous copy of the sign-in record for the widgets. Clearing removes both and raises a
 * generation number, by which a copy still under way learns that it is out of date.
 */
#include "OlvarApp/Shell/WidgetSnapshotWriter.h"

#include "OlvarApp/Shell/ShellLog.h"

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "OlvarCore/Rules/DateKey.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QHash>

WidgetSnapshotSource WidgetSnapshotSource::of(const AuthSession &session)
{
    WidgetSnapshotSource source;
    source.userID = session.userID();
    // A store that is not there yet leaves its flag false, which sets "not loaded" apart from
    // "loaded and empty".
    if (const TodosStore *todos = session.todosStore()) {
        source.hasTodosStore = true;
        source.openToday = todos->openToday();
        source.completedToday = todos->completedToday();
        source.overdueCount = int(todos->overdue().size());
    }
    if (const BoardsStore *boards = session.boardsStore()) {
        source.hasBoardsStore = true;
        if (const std::optional<PlannerBoard> board = boards->activeBoard())
            source.boardTitle = board->title;
        // Going through the statuses rather than the cards keeps stages without cards in the list,
        // with a count of 0.
        for (const CardStatus &status : boards->activeStatuses()) {
            int count = 0;
            for (const PlannerCard &card : boards->cards())
                count += card.status == status ? 1 : 0;
            source.stageCounts.append({status.rawValue, count});
        }
    }
    return source;
}

WidgetSnapshotWriter &WidgetSnapshotWriter::shared()
{
    static WidgetSnapshotWriter writer;
    return writer;
}

// Open tasks fill the list first and completed ones take the places left. With 10 open and 5
// completed, the 12 rows are 10 open and 2 completed, while the counts still say 10 and 5.
WidgetSnapshot WidgetSnapshotWriter::build(const WidgetSnapshotSource &source, const QDateTime &now)
{
    WidgetSnapshot s;
    for (const PlannerTodo &todo : source.openToday) {
        if (s.todayTodos.size() >= maxTodos)
            break;
        s.todayTodos.append({todo.id, todo.title, false, int(todo.priority)});
    }
    for (const PlannerTodo &todo : source.completedToday) {
        if (s.todayTodos.size() >= maxTodos)
            break;
        s.todayTodos.append({todo.id, todo.title, true, int(todo.priority)});
    }
    s.openCount = int(source.openToday.size());
    s.doneCount = int(source.completedToday.size());
    s.overdueCount = source.overdueCount;
    if (source.hasBoardsStore) {
        s.boardTitle = source.boardTitle;
        for (const auto &[status, count] : source.stageCounts)
            s.boardCounts.append({status, widgetStatusLabel(status), count});
    }
    // Seconds since the epoch, with the milliseconds as the fraction.
    s.updatedAt = double(now.toMSecsSinceEpoch()) / 1000.0;
    s.userID = source.userID.value_or(QString());
    s.todayKey = DateKey::format(now, DateKey::gregorianLocal());
    return s;
}

// The seed runs through each step, so a changed order of tasks or stages also gives a new digest.
// The day key is part of it: after midnight the same lists are written again under the new day.
size_t WidgetSnapshotWriter::digest(const WidgetSnapshot &s)
{
    // The time of writing and the stage labels are left out: they alone never justify a rewrite.
    size_t seed = 0;
    for (const WidgetSnapshot::Todo &t : s.todayTodos)
        seed = qHashMulti(seed, t.id, t.isCompleted, t.title, t.priority);
    // Hashing has_value() beside the text keeps a missing board title distinct from an empty one.
    seed = qHashMulti(seed, s.openCount, s.doneCount, s.overdueCount, s.boardTitle.has_value(),
                      s.boardTitle.value_or(QString()));
    for (const WidgetSnapshot::StatusCount &c : s.boardCounts)
        seed = qHashMulti(seed, c.status, c.count);
    return qHashMulti(seed, s.userID, s.todayKey);
}

void WidgetSnapshotWriter::refresh(const WidgetSnapshotSource &source, const QDateTime &now)
{
    // No user means signed out, so the stored picture must go rather than stay readable.
    if (!source.userID) {
        clear();
        return;
    }
    // Returning here keeps the last picture; building now would replace it with an empty day.
    if (!source.hasTodosStore) {
        qCInfo(lcWidget) << "widget snapshot skipped (todosStore not ready)";
        return;
    }
    const WidgetSnapshot snapshot = build(source, now);
    const size_t d = digest(snapshot);
    if (m_lastDigest == d) {
        qCDebug(lcWidget) << "widget snapshot unchanged \u2014 skipped";
        return;
    }
    m_lastResult = WidgetSnapshotStore::save(snapshot);
    // Only a snapshot that reached the disk counts as written; a failed write is tried again.
    if (m_lastResult.startsWith(QLatin1String("ok(")))
        m_lastDigest = d;
    // The group's record answers asynchronously; a clear() meanwhile (a sign-out) wins over it.
    [](WidgetSnapshotWriter *writer, quint64 generation) -> QCoro::Task<void> {
        // Writer and generation are parameters because those live in the coroutine's frame;
        // captures would belong to the temporary lambda, which is gone by the time this wait ends.
        const std::optional<SharedAuth> auth = co_await SharedStore::loadAuth();
        // If the refresh began at generation 0 and clear() raised it to 1 during the wait, the
        // record is dropped.
        if (auth && writer->m_authGeneration == generation) {
            co_await WidgetAuthStore::save(*auth);
            // The widgets compare the snapshot's user with this copy: tell them it has landed.
            if (writer->m_authGeneration == generation && writer->reloadTimelines)
                writer->reloadTimelines();
        }
    }(this, m_authGeneration);
    if (reloadTimelines)
        reloadTimelines();
    qCInfo(lcWidget).noquote() << QStringLiteral("widget snapshot save=%1 \u2014 %2 open, %3 done")
                                      .arg(m_lastResult)
                                      .arg(snapshot.openCount)
                                      .arg(snapshot.doneCount);
}

void WidgetSnapshotWriter::clear()
{
    // Without the reset, signing in again with the same lists would match the old digest and skip
    // the write, although the snapshot has been cleared.
    m_lastDigest.reset();
    ++m_authGeneration;
    WidgetSnapshotStore::clear();
    WidgetAuthStore::clear();
    if (reloadTimelines)
        reloadTimelines();
    qCInfo(lcWidget) << "widget snapshot + auth cleared";
}

void refreshWidgetSnapshot(const AuthSession &session)
{
    WidgetSnapshotWriter::shared().refresh(WidgetSnapshotSource::of(session));
}

void clearWidgetSnapshot()
{
    WidgetSnapshotWriter::shared().clear();
}
