#pragma once

#include "OlvarCore/Script/ScriptBlock.h"

#include <QList>
#include <QString>

// Reads a card's stored script HTML into blocks. Lenient: it never fails and always gives at
// least one block; markup without a block kind travels as raw HTML, image figures byte for byte.
// Safe to call from any thread.
namespace ScriptHTMLDeserializer {

// Below about twice this many characters (64 KiB of text) a script is read on the calling thread
// alone: shorter parts cost more in handing over than they save.
inline constexpr qsizetype defaultMinimumPartLength = 16 * 1024;

QList<ScriptBlock> blocks(const QString &html);

// The same blocks, the script read in parts of at least `minimumPartLength` characters side by
// side on the global thread pool (the calling thread taking part), as many as twice the ideal
// thread count. A length beyond the script's own reads it whole on the calling thread.
QList<ScriptBlock> blocks(const QString &html, qsizetype minimumPartLength);

} // namespace ScriptHTMLDeserializer
