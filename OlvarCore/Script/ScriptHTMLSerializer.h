#pragma once

#include "OlvarCore/Script/ScriptBlock.h"

#include <QList>
#include <QString>

// Writes blocks as the stored script HTML: compact, one fixed form per kind and mark, raw HTML
// copied verbatim. Block ids are never written.
namespace ScriptHTMLSerializer {

QString html(const QList<ScriptBlock> &blocks);

} // namespace ScriptHTMLSerializer
