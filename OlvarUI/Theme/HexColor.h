#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Every colour of the design system is an opaque sRGB value written 0xRRGGBB.
namespace HexColor {

// Bits above 23 are ignored; opacity is always 1.
QColor fromHex(quint64 rgb);

// Parses "#1E88E5", "f0a" and the like (surrounding white space ignored, three digits doubled);
// nothing for every other form, an alpha channel included. Callers choose their own fallback.
std::optional<QColor> fromHexString(const QString &text);

} // namespace HexColor
