#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

// The rows a delete took off one list on screen, each with its neighbours and its place.
// A refused delete puts back just these rows, where they were, and only those that nothing has
// brought back since: whatever else changed in the list meanwhile stays as it is.
template<typename Row>
class RemovedRows
{
public:
    // Takes every row that `picked` chooses out of `rows`.
    template<typename Picked>
    static RemovedRows take(QList<Row> &rows, Picked picked)
    {
        QList<bool> picks;
        picks.reserve(rows.size());
        for (const Row &row : std::as_const(rows))
            picks.append(bool(picked(row)));
        // The row each taken one stood before, among those that stay.
        QList<std::optional<QString>> followers(rows.size());
        std::optional<QString> next;
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            followers[i] = next;
            if (!picks.at(i))
                next = rows.at(i).id;
        }
        RemovedRows removed;
        QList<Row> kept;
        kept.reserve(rows.size());
        std::optional<QString> previous;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row &row = rows.at(i);
            if (picks.at(i))
                removed.m_taken.append(Taken{row, previous, followers.at(i), i});
            else
                kept.append(row);
            previous = row.id;
        }
        rows = std::move(kept);
        return removed;
    }

    // Takes the rows with the id.
    static RemovedRows takeID(QList<Row> &rows, const QString &id)
    {
        return take(rows, [&id](const Row &row) { return row.id == id; });
    }

    bool isEmpty() const { return m_taken.isEmpty(); }
    QList<QString> ids() const
    {
        QList<QString> ids;
        for (const Taken &taken : m_taken)
            ids.append(taken.row.id);
        return ids;
    }

    // Forgets the rows `settled` chooses: a delete that did reach them has nothing to put back.
    template<typename Settled>
    void forget(Settled settled)
    {
        m_taken.removeIf([&settled](const Taken &taken) { return settled(taken.row); });
    }

    // `rows` with every taken row back after the row it followed, or else before the row it
    // stood before, or else at its old place; unless a row of its id is there again.
    QList<Row> putBack(QList<Row> rows) const
    {
        const auto find = [&rows](const std::optional<QString> &id) {
            if (!id)
                return rows.cend();
            return std::find_if(rows.cbegin(), rows.cend(), [&id](const Row &row) { return row.id == *id; });
        };
        for (const Taken &taken : m_taken) {
            if (find(taken.row.id) != rows.cend())
                continue;
            qsizetype at = std::min(taken.index, rows.size());
            if (const auto before = find(taken.after); before != rows.cend())
                at = (before - rows.cbegin()) + 1;
            else if (const auto following = find(taken.before); following != rows.cend())
                at = following - rows.cbegin();
            rows.insert(at, taken.row);
        }
        return rows;
    }

private:
    struct Taken
    {
        Row row;
        std::optional<QString> after; // the row it followed
        std::optional<QString> before; // the first row after it that the delete left
        qsizetype index = 0;
    };
    QList<Taken> m_taken;
};
