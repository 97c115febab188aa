#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QPalette>
#include <QString>

// What stock widgets (fields, menus, combo boxes, scroll bars, dialogs) are drawn with, so that
// they sit beside the painted components in both appearances.
namespace ThemePalette {

QPalette palette(Appearance appearance);
// The rules the palette cannot carry: tooltip frames, and stock buttons, tabs and the date
// picker drawn like the product's own components.
QString styleSheet(Appearance appearance);

} // namespace ThemePalette
