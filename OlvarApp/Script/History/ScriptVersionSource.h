#pragma once

#include "OlvarCore/Model/ScriptVersion.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class BoardsStore;
class OlvarSupabase;

// What the version history needs of the boards store: the listing (without contents), the
// contents of the versions it opens, naming and deleting. The application hands in the store;
// a test hands in its own answers.
struct ScriptVersionSource
{
    // Newest first; throws on failure.
    std::function<QCoro::Task<QList<ScriptVersion>>(QString cardID)> list;
    // The versions with these ids, whole; throws on failure.
    std::function<QCoro::Task<QList<ScriptVersion>>(QStringList ids)> contents;
    // Report nothing: the reload that follows shows what the backend holds.
    std::function<QCoro::Task<void>(ScriptVersion version, QString name)> rename;
    std::function<QCoro::Task<void>(ScriptVersion version)> remove;

    // Calls that find the store gone answer an empty list (listing) or do nothing.
    static ScriptVersionSource fromStore(BoardsStore *store, std::shared_ptr<OlvarSupabase> supabase);
};
