#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QColor>

// Spacing steps in device-independent pixels.
namespace OSpace {
inline constexpr qreal xs = 4;
inline constexpr qreal sm = 8;
inline constexpr qreal md = 12;
inline constexpr qreal lg = 16;
inline constexpr qreal xl = 24;
inline constexpr qreal xxl = 32;
inline constexpr qreal xxxl = 44;
} // namespace OSpace

// Corner radii. The pill radius is a finite 999, so only shapes up to 1998 high become capsules.
namespace ORadius {
inline constexpr qreal sm = 12;
inline constexpr qreal md = 18;
inline constexpr qreal lg = 24;
inline constexpr qreal pill = 999;
} // namespace ORadius

// Colour tokens: light and dark pairs, resolved through the theme at paint time.
namespace OColors {
inline constexpr ODynamicColor paper = oDynamic(0xFAF9F7, 0x0F0F10);
inline constexpr ODynamicColor surface = oDynamic(0xFFFFFF, 0x1B1B1D);
inline constexpr ODynamicColor surfaceRaised = oDynamic(0xFFFFFF, 0x242427);
inline constexpr ODynamicColor ink = oDynamic(0x17150F, 0xF5F4F1);
inline constexpr ODynamicColor inkSecondary = oDynamic(0x6B6862, 0x9A968E);
inline constexpr ODynamicColor inkTertiary = oDynamic(0x9C988F, 0x6E6A62);
inline constexpr ODynamicColor hairline = oDynamic(0xEDEBE6, 0x2A2A2C);
inline constexpr ODynamicColor onInk = oDynamic(0xFAF9F7, 0x121211);
inline constexpr ODynamicColor priorityNone = oDynamic(0xB6B1A8, 0x57534E);
inline constexpr ODynamicColor priorityLow = oDynamic(0x2563EB, 0x60A5FA);
inline constexpr ODynamicColor priorityMedium = oDynamic(0xD97706, 0xF59E0B);
inline constexpr ODynamicColor priorityHigh = oDynamic(0xE11D48, 0xFB7185);
inline constexpr ODynamicColor sponsorFill = oDynamic(0xF5F3FF, 0x2E1F4D);
inline constexpr ODynamicColor sponsorInk = oDynamic(0x6D28D9, 0xDDD6FE);
inline constexpr ODynamicColor checklistDone = oDynamic(0x059669, 0x34D399);
inline constexpr ODynamicColor paymentNotInvoiced = oDynamic(0x94A3B8, 0x64748B);

// The edge of a sheet over its dimmed window, and of a popover over whatever lies under it: in the
// dark, a hairline would vanish into the dimming.
inline constexpr ODynamicColor sheetEdge = oDynamic(0xE3E0D9, 0x3A3A3D);

// Black at 5 % in the light appearance and 55 % in the dark one.
inline QColor shadow(Appearance appearance)
{
    return QColor::fromRgbF(0, 0, 0, appearance == Appearance::Dark ? 0.55f : 0.05f);
}

// What dims a window while one of its sheets shows: black at 18 % in the light appearance and
// 50 % in the dark one.
inline QColor scrim(Appearance appearance)
{
    return QColor::fromRgbF(0, 0, 0, appearance == Appearance::Dark ? 0.5f : 0.18f);
}
} // namespace OColors
