#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QColor>

// The colours that set a sheet apart from the window it covers.
namespace OColors {

// The edge of a sheet over its dimmed window: in the dark, a hairline would vanish into the dimming.
inline constexpr ODynamicColor sheetEdge = oDynamic(0xE3E0D9, 0x3A3A3D);

// What dims a window while one of its sheets shows: black at 18 % in the light appearance and
// 50 % in the dark one.
inline QColor scrim(Appearance appearance)
{
    return QColor::fromRgbF(0, 0, 0, appearance == Appearance::Dark ? 0.5f : 0.18f);
}

} // namespace OColors
