/*
 * Holds waiting changes in per-writer queues and hands them out in rotation. Three structures must
 * agree: the queues, a turn list naming each non-empty queue once, and a row index that points at
 * a row's last waiting change. add() picks the queue and may merge or shed; take() removes a front
 * change and sends its writer to the back of the turns.
 */
#include "LocalBackend/ChangeBacklog.h"

#include <algorithm>

namespace LocalBackend {

// With a limit of 0, add() would try to shed from an empty queue, so at least one change may wait.
ChangeBacklog::ChangeBacklog(std::size_t mergeFrom, std::size_t perWriter)
    : m_mergeFrom(mergeFrom)
    , m_perWriter(std::max<std::size_t>(1, perWriter))
{ }

void ChangeBacklog::add(Change change)
{
    QByteArray writer = change.writer;
    if (!change.row.isEmpty()) {
        const auto place = m_rows.constFind(change.row);
        if (place != m_rows.cend()) {
            // Behind the row's earlier changes, whoever wrote them, so its changes never pass each other.
            writer = place->writer;
            // Serials within a queue have no gaps, since changes join at the back and leave at the
            // front. With a front serial of 5 and a last serial of 7, the row's last change is at
            // index 2.
            Queue &queue = m_queues[writer];
            Waiting &last = queue.changes[std::size_t(place->lastSerial - queue.changes.front().serial)];
            // Only the notice is replaced, so the merged change keeps its serial and place, and
            // the row's count stays right.
            if (change.update && last.change.update && queue.changes.size() >= m_mergeFrom) {
                last.change.notice = std::move(change.notice);
                return;
            }
        }
    }
    Queue &queue = m_queues[writer];
    if (queue.changes.empty())
        m_turns.push_back(writer);
    if (queue.changes.size() >= m_perWriter) {
        m_shedTables.insert(queue.changes.front().change.notice.value(QLatin1String("table")).toString());
        // The row index must drop the shed change before it is popped, or its count would never
        // reach zero.
        forget(queue.changes.front().change);
        queue.changes.pop_front();
        ++m_shed;
    }
    const qint64 serial = queue.nextSerial++;
    if (!change.row.isEmpty()) {
        RowPlace &place = m_rows[change.row];
        place.writer = writer;
        place.lastSerial = serial;
        ++place.waiting;
    }
    queue.changes.push_back({serial, std::move(change)});
}

std::optional<QJsonObject> ChangeBacklog::take()
{
    std::optional<Taken> taken = take([](const QByteArray &, const QByteArray &) { return true; });
    if (!taken)
        return std::nullopt;
    return std::move(taken->notice);
}

std::optional<ChangeBacklog::Taken> ChangeBacklog::take(const Admissible &admissible)
{
    for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn) {
        const auto queue = m_queues.find(*turn);
        if (!admissible(*turn, queue->changes.front().change.row))
            continue;
        QByteArray writer = std::move(*turn);
        m_turns.erase(turn);
        Change change = std::move(queue->changes.front().change);
        queue->changes.pop_front();
        forget(change);
        // An emptied queue is erased and its writer gets no new turn, because the loops here read
        // front() without checking.
        if (queue->changes.empty())
            m_queues.erase(queue);
        else
            m_turns.push_back(writer);
        // forget() has already uncounted this change, so an entry still present means a later one
        // waits.
        const bool again = !change.row.isEmpty() && m_rows.contains(change.row);
        return Taken{std::move(writer), std::move(change.row), std::move(change.notice), again};
    }
    return std::nullopt;
}

std::optional<QByteArray> ChangeBacklog::nextInTurn(const Admissible &admissible) const
{
    for (const QByteArray &writer : m_turns) {
        if (admissible(writer, m_queues.constFind(writer)->changes.front().change.row))
            return writer;
    }
    return std::nullopt;
}

std::size_t ChangeBacklog::waiting(const QByteArray &queue) const
{
    const auto found = m_queues.constFind(queue);
    return found == m_queues.cend() ? 0 : found->changes.size();
}

void ChangeBacklog::forget(const Change &change)
{
    if (change.row.isEmpty())
        return;
    const auto place = m_rows.find(change.row);
    if (place != m_rows.end() && --place->waiting <= 0)
        m_rows.erase(place);
}

} // namespace LocalBackend
