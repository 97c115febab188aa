/*
 * Measures the contrast of two colours from their relative luminance and searches for the first
 * mix of an ink that reaches a wanted ratio. readableOn() runs that search once for each
 * appearance and packs both results into one token.
 */
#include "OlvarUI/Theme/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB transfer curve for a channel from 0 to 1, because luminance is a weighted sum of
// linear light: a short straight part near black, a power curve above it.
double colorContrastChannel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double colorContrastLuminance(const QColor &color)
{
    return 0.2126 * colorContrastChannel(color.redF()) + 0.7152 * colorContrastChannel(color.greenF())
        + 0.0722 * colorContrastChannel(color.blueF());
}

quint64 colorContrastHex(const QColor &color)
{
    return (quint64(color.red()) << 16) | (quint64(color.green()) << 8) | quint64(color.blue());
}

// Mixes the encoded channels and drops alpha: from 0 to 255 at a share of 0.05 gives 12.75,
// rounded to 13.
QColor colorContrastMix(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

quint64 colorContrastReadable(const QColor &ink, const QColor &background, const QColor &towards, double minimum)
{
    // Steps of 5 %, beginning with the unchanged ink. Step 20 is `towards` itself, so the return
    // after the loop is reached only when even that misses the minimum.
    for (int step = 0; step <= 20; ++step) {
        const QColor mixed = colorContrastMix(ink, towards, step / 20.0);
        if (ColorContrast::ratio(mixed, background) >= minimum)
            return colorContrastHex(mixed);
    }
    return colorContrastHex(towards);
}

} // namespace

namespace ColorContrast {

double ratio(const QColor &first, const QColor &second)
{
    const double a = colorContrastLuminance(first);
    const double b = colorContrastLuminance(second);
    // The lighter colour goes on top, so the result is at least 1; white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ODynamicColor readableOn(const ODynamicColor &ink, const ODynamicColor &background, const ODynamicColor &towards,
                         double minimum)
{
    return oDynamic(colorContrastReadable(ink.resolve(Appearance::Light), background.resolve(Appearance::Light),
                                          towards.resolve(Appearance::Light), minimum),
                    colorContrastReadable(ink.resolve(Appearance::Dark), background.resolve(Appearance::Dark),
                                          towards.resolve(Appearance::Dark), minimum));
}

} // namespace ColorContrast
