#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QPalette>
#include <QString>

// What stock widgets (fields, menus, combo boxes, scroll bars, dialogs) are drawn with, so that
// they sit beside the painted components in both appearances.
namespace ThemePalette {

QPalette palette(Appearance appearance);
// The few rules the palette cannot carry: tooltip and menu frames.
QString styleSheet(Appearance appearance);

} // namespace ThemePalette
