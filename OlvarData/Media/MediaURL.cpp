/*
 * Accepts an address only if it parses strictly as https on exactly the media host, without user
 * info.
 */
#include "OlvarData/Media/MediaURL.h"

#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QUrl>

namespace MediaURL {

bool isTrusted(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty()
        && url.host() == ScriptImageBlock::mediaHost() && url.userInfo().isEmpty();
}

} // namespace MediaURL
