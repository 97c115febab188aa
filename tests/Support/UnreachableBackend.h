#pragma once

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"

#include <QUrl>

#include <memory>

// A backend stand-in pointing at a closed port: every request fails at once, as with no network,
// so a store shows what its cache holds and nothing else.
inline std::shared_ptr<OlvarSupabase> unreachable()
{
    const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                QUrl(QStringLiteral("http://127.0.0.1:9"))};
    return std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>());
}
