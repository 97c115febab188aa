#pragma once

#include "OlvarCore/Script/ScriptBlock.h"

#include <QList>
#include <QString>

// Reads a card's stored script HTML into blocks. Lenient: it never fails and always gives at
// least one block; markup without a block kind travels as raw HTML, image figures byte for byte.
namespace ScriptHTMLDeserializer {

QList<ScriptBlock> blocks(const QString &html);

} // namespace ScriptHTMLDeserializer
