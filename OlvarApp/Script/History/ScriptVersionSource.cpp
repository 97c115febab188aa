/*
 * Wires the four operations of a ScriptVersionSource to a BoardsStore and a Supabase client.
 * Listing, renaming and deleting go to the store, while whole contents are fetched through the
 * client. Each closure only starts a coroutine and hands it its own copies of what it needs.
 */
#include "OlvarApp/Script/History/ScriptVersionSource.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Boards/ScriptVersionContents.h"

#include <QPointer>

namespace {

// Parameters, not captures: the coroutine's state must not live in a closure that may go first.
QCoro::Task<QList<ScriptVersion>> listOf(QPointer<BoardsStore> store, QString cardID)
{
    if (!store)
        co_return QList<ScriptVersion>();
    co_return co_await store->listScriptVersions(cardID);
}

QCoro::Task<QList<ScriptVersion>> contentsOf(std::shared_ptr<OlvarSupabase> supabase, QStringList ids)
{
    co_return co_await fetchScriptVersionContents(std::move(supabase), std::move(ids));
}

QCoro::Task<void> renameIn(QPointer<BoardsStore> store, ScriptVersion version, QString name)
{
    if (store)
        co_await store->renameScriptVersion(version, name);
}

QCoro::Task<void> removeFrom(QPointer<BoardsStore> store, ScriptVersion version)
{
    if (store)
        co_await store->deleteScriptVersion(version);
}

} // namespace

// The store is watched, not owned: once it is gone, listing gives an empty list and renaming or
// deleting finishes without doing anything. The client is shared, so the source keeps it alive.
ScriptVersionSource ScriptVersionSource::fromStore(BoardsStore *store, std::shared_ptr<OlvarSupabase> supabase)
{
    const QPointer<BoardsStore> guarded(store);
    ScriptVersionSource source;
    source.list = [guarded](QString cardID) { return listOf(guarded, std::move(cardID)); };
    source.contents = [supabase](QStringList ids) { return contentsOf(supabase, std::move(ids)); };
    source.rename = [guarded](ScriptVersion version, QString name) {
        return renameIn(guarded, std::move(version), std::move(name));
    };
    source.remove = [guarded](ScriptVersion version) { return removeFrom(guarded, std::move(version)); };
    return source;
}
