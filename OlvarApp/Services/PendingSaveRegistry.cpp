/*
 * Keeps a table of save actions by key and runs them on request. Registering under a key replaces
 * the entry there and returns a fresh token, by which later code can tell whether the entry is
 * still the same registration. flushAll() relies on this, since entries may be added, replaced or
 * removed while it waits for a save.
 */
#include "OlvarApp/Services/PendingSaveRegistry.h"

#include <QList>
#include <QMap>

namespace PendingSaveRegistry {
namespace {
struct Entry
{
    QUuid token;
    Flush flush;
};

QMap<QString, Entry> &entries()
{
    static QMap<QString, Entry> table;
    return table;
}
} // namespace

QUuid registerFlush(const QString &key, Flush flush)
{
    const QUuid token = QUuid::createUuid();
    entries().insert(key, Entry{token, std::move(flush)});
    return token;
}

QUuid registerSave(const QString &key, Save save)
{
    return registerFlush(key, [save = std::move(save)]() -> QCoro::Task<bool> {
        co_await save();
        co_return true;
    });
}

void unregister(const QString &key)
{
    entries().remove(key);
}

void unregister(const QString &key, const QUuid &token)
{
    const auto it = entries().constFind(key);
    // An editor with an outdated token leaves the entry of a newer registration under the same key
    // alone.
    if (it != entries().cend() && it->token == token)
        entries().remove(key);
}

void unregisterPrefix(const QString &prefix)
{
    for (auto it = entries().begin(); it != entries().end();) {
        if (it.key().startsWith(prefix))
            it = entries().erase(it);
        else
            ++it;
    }
}

bool isEmpty()
{
    return entries().isEmpty();
}

int count()
{
    return int(entries().size());
}

bool contains(const QString &key)
{
    return entries().contains(key);
}

QCoro::Task<bool> flushAll()
{
    // The saves run from a copy, because a change to the table during a wait could invalidate an
    // iterator into it.
    const QList<std::pair<QString, Entry>> snapshot = [] {
        QList<std::pair<QString, Entry>> list;
        for (auto it = entries().cbegin(); it != entries().cend(); ++it)
            list.append({it.key(), it.value()});
        return list;
    }();
    for (const auto &[key, entry] : snapshot) {
        bool saved = false;
        try {
            saved = co_await entry.flush();
        } catch (...) {
            // An editor whose save throws has not saved; its entry stays for the next try.
            saved = false;
        }
        if (!saved)
            continue;
        const auto now = entries().constFind(key);
        // A different token means newer edits were registered during the save, so that entry
        // stays.
        if (now != entries().cend() && now->token == entry.token)
            entries().remove(key);
    }
    // Entries registered during the run count too, so the result can be false although all the
    // saves succeeded.
    co_return isEmpty();
}

void reset()
{
    entries().clear();
}

} // namespace PendingSaveRegistry
