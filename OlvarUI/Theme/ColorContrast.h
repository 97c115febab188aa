#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QColor>

// How far apart two opaque colours stand for the eye, as the web's accessibility guidelines
// measure it, and a token moved just far enough to be read on a given background.
namespace ColorContrast {

// The guidelines' least ratio for text of ordinary size.
inline constexpr double textMinimum = 4.5;

// From 1 (the same lightness) to 21 (black on white); the order of the two does not matter.
double ratio(const QColor &first, const QColor &second);

// The ink as it is where it reaches the minimum on the background, else mixed toward `towards`
// in small steps until it does (or is `towards` itself); in each appearance on its own.
ODynamicColor readableOn(const ODynamicColor &ink, const ODynamicColor &background, const ODynamicColor &towards,
                         double minimum = textMinimum);

} // namespace ColorContrast
