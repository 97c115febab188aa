#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace LocalBackend {

// Changes heard but not yet delivered, in a queue per writer (the user whose request made them).
// Writers take turns, so a burst from one delays another writer's change by about one change, not
// by the whole burst. Changes of one row stay in one queue, in order, whoever wrote them. Every
// change is delivered as it was made until a queue holds `mergeFrom` changes: then an update of a
// row whose last waiting change is an update replaces that one in its place, so listeners of a
// burst hear the row as it is now, once. A queue with `perWriter` changes waiting loses its
// oldest, so that a runaway writer cannot fill the server's memory; the tables of the changes lost
// are kept until asked for, so that their listeners can be told.
class ChangeBacklog
{
public:
    struct Change
    {
        QByteArray writer;
        // Table and key of the row; empty for a change that is never merged with another.
        QByteArray row;
        bool update = false;
        QJsonObject notice;
    };

    // A change taken for delivery, with the queue it waited in: the writer's, or that of the
    // writer whose change of the same row was still waiting when it came.
    struct Taken
    {
        QByteArray queue;
        QByteArray row;
        QJsonObject notice;
        // A later change of the same row is still waiting: the row as this change left it is not the
        // row as it now stands.
        bool rowChangesAgain = false;
    };
    // Whether a queue's oldest change may go now: not while the queue or the row has a change
    // on its way, which it would overtake.
    using Admissible = std::function<bool(const QByteArray &queue, const QByteArray &row)>;

    ChangeBacklog(std::size_t mergeFrom, std::size_t perWriter);

    void add(Change change);
    // The next change to deliver: the oldest of the writer whose turn it is.
    std::optional<QJsonObject> take();
    // The oldest change of the first writer in turn whose oldest change is admissible; the
    // writers passed over keep their places.
    std::optional<Taken> take(const Admissible &admissible);
    // The first writer in turn whose oldest change is admissible, left in its place.
    std::optional<QByteArray> nextInTurn(const Admissible &admissible) const;
    // How many changes wait in a queue.
    std::size_t waiting(const QByteArray &queue) const;
    bool isEmpty() const { return m_turns.empty(); }
    // Changes dropped so far because their writer had too many waiting.
    qint64 shed() const { return m_shed; }
    // The tables ("table" of the notice) of the changes dropped since last asked.
    QSet<QString> takeShedTables() { return std::exchange(m_shedTables, {}); }

private:
    struct Waiting
    {
        qint64 serial = 0;
        Change change;
    };
    struct Queue
    {
        qint64 nextSerial = 0;
        std::deque<Waiting> changes;
    };
    // Where a row's waiting changes are, and the serial of its last one there.
    struct RowPlace
    {
        QByteArray writer;
        qint64 lastSerial = 0;
        int waiting = 0;
    };

    void forget(const Change &change);

    const std::size_t m_mergeFrom;
    const std::size_t m_perWriter;
    QHash<QByteArray, Queue> m_queues;
    QHash<QByteArray, RowPlace> m_rows;
    std::deque<QByteArray> m_turns; // writers with changes waiting, next first
    qint64 m_shed = 0;
    QSet<QString> m_shedTables;
};

} // namespace LocalBackend
