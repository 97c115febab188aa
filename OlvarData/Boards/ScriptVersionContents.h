#pragma once

#include "OlvarCore/Model/ScriptVersion.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <memory>

class OlvarSupabase;

// The listing of a card's script versions leaves their contents out: the version history fetches
// the few it opens, whole, by id. Throws on failure; versions no longer readable are left out.
QCoro::Task<QList<ScriptVersion>> fetchScriptVersionContents(std::shared_ptr<OlvarSupabase> supabase,
                                                             QStringList ids);
