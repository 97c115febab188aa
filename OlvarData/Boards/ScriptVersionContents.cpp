/*
 * Fetches script versions with their content by id, through a repository made for the call;
 * without a backend object or ids it returns an empty list and asks nothing.
 */
#include "OlvarData/Boards/ScriptVersionContents.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "Platform/BackendClient/BackendClient.h"

QCoro::Task<QList<ScriptVersion>> fetchScriptVersionContents(std::shared_ptr<OlvarSupabase> supabase,
                                                             QStringList ids)
{
    if (!supabase || ids.isEmpty())
        co_return QList<ScriptVersion>();
    const BoardsRepository repository(supabase->client());
    co_return co_await repository.scriptVersionsWithContent(ids);
}
