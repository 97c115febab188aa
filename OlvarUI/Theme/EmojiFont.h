#pragma once

#include <QFont>

namespace OFont {

// Emoji in colour: the colour emoji face first where one is installed, then the UI face. Qt's own
// fallback takes the first face that has the character, often a monochrome one.
QFont emoji(qreal pixelSize);

} // namespace OFont
