#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>

// The unsaved edits of open editors that can still be saved, keyed "card-", "todo-" or "note-"
// and the record's id. An editor registers a flush while it holds edits the server has not seen
// and removes it once they are saved or given up; quitting flushes them first. Main thread only.
namespace PendingSaveRegistry {

using Flush = std::function<QCoro::Task<bool>()>;
using Save = std::function<QCoro::Task<void>()>;

// Replaces any entry under the key; the token names this one registration.
QUuid registerFlush(const QString &key, Flush flush);
// The same, for a save that reports no outcome: having run counts as saved.
QUuid registerSave(const QString &key, Save save);
void unregister(const QString &key);
// Removes the entry only while it is still the registration that the token names.
void unregister(const QString &key, const QUuid &token);
// Removes every entry whose key starts with the prefix: the drafts of a deleted card, or every
// card draft when the user signs out.
void unregisterPrefix(const QString &prefix);
bool isEmpty();
int count();
bool contains(const QString &key);

// Runs every flush one after the other; a successful flush removes its entry unless the editor
// registered again meanwhile. True when nothing is left afterwards.
QCoro::Task<bool> flushAll();

// Empties the table; for tests.
void reset();

} // namespace PendingSaveRegistry
