#pragma once

#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/Rows/RowEdit.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

// The edits of a store's rows that the backend has not answered yet. A reload's answer can
// predate them: it still holds the value the user just changed. The store lays these edits over
// the rows a reload brings, so that the screen never shows the old value again, neither while an
// edit is on its way (or waiting behind another write of its row) nor when its answer came after
// the reload was asked for. A refused edit is dropped at once: the reload then shows the truth.
// A delete is such an edit too: the reload leaves its row out.
// A copy shares the edits of the store it came from, so a write can finish after the store went.
template<typename Row>
class PendingEdits
{
    struct Entry
    {
        quint64 serial = 0;
        QString id;
        RowEdit<Row> edit;
        std::optional<quint64> storedAt;
        bool removal = false; // the row is being deleted: reloads leave it out
    };
    struct State
    {
        quint64 clock = 0;
        QList<Entry> entries;
        QList<quint64> reloads; // when each reload on its way was asked for
    };

public:
    // One reload on its way, from the moment it is asked for until its answer is shown.
    class Reload
    {
    public:
        explicit Reload(std::shared_ptr<State> state)
            : m_state(std::move(state))
            , m_since(++m_state->clock)
        {
            m_state->reloads.append(m_since);
        }
        Reload(const Reload &) = delete;
        Reload &operator=(const Reload &) = delete;
        ~Reload()
        {
            m_state->reloads.removeOne(m_since);
            const std::optional<quint64> oldest = m_state->reloads.isEmpty()
                ? std::nullopt
                : std::optional(*std::min_element(m_state->reloads.cbegin(), m_state->reloads.cend()));
            // An edit stored before every reload still on its way was asked for is in their answers.
            m_state->entries.removeIf(
                [&oldest](const Entry &entry) { return entry.storedAt && (!oldest || *entry.storedAt < *oldest); });
        }

        // Lays every edit this reload's answer may predate over the rows, in the order they were made.
        void overlay(QList<Row> &rows) const
        {
            for (const Entry &entry : std::as_const(m_state->entries)) {
                if (entry.storedAt && *entry.storedAt < m_since)
                    continue;
                const QString real = OfflineIdentity::shared().resolve(entry.id);
                if (entry.removal) {
                    rows.removeIf([&](const Row &row) { return row.id == entry.id || row.id == real; });
                    continue;
                }
                for (Row &row : rows) {
                    if (row.id == entry.id || row.id == real)
                        entry.edit.apply(row);
                }
            }
            OfflineIdentity::shared().layWaitingOver(rows);
        }

    private:
        std::shared_ptr<State> m_state;
        quint64 m_since;
    };

    Reload reload() const { return Reload(m_state); }

    // An edit of the row `id` is about to be sent: the number to finish it with.
    quint64 begin(const QString &id, const RowEdit<Row> &edit)
    {
        const quint64 serial = ++m_state->clock;
        m_state->entries.append(Entry{serial, id, edit, std::nullopt});
        return serial;
    }

    // A delete of the row `id` is about to be sent; it is finished like an edit.
    quint64 beginRemoval(const QString &id)
    {
        const quint64 serial = ++m_state->clock;
        m_state->entries.append(Entry{serial, id, RowEdit<Row>(), std::nullopt, true});
        return serial;
    }

    // The backend has answered the edit: stored, it still covers reloads asked for before now;
    // refused, it covers nothing.
    void finish(quint64 serial, bool stored)
    {
        const auto entry = std::find_if(m_state->entries.begin(), m_state->entries.end(),
                                        [serial](const Entry &e) { return e.serial == serial; });
        if (entry == m_state->entries.end())
            return;
        if (stored && !m_state->reloads.isEmpty())
            entry->storedAt = ++m_state->clock;
        else
            m_state->entries.erase(entry);
    }

    bool isEmpty() const { return m_state->entries.isEmpty(); }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
