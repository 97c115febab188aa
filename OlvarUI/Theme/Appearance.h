#pragma once

#include "OlvarUI/Theme/HexColor.h"

#include <QColor>
#include <QtGlobal>

enum class Appearance { Light, Dark };

// One colour for each appearance; the value drawn is chosen at paint time, so a token made once
// follows every switch between light and dark without being rebuilt.
struct ODynamicColor
{
    quint64 light = 0;
    quint64 dark = 0;

    QColor resolve(Appearance appearance) const
    {
        return HexColor::fromHex(appearance == Appearance::Dark ? dark : light);
    }
    friend bool operator==(const ODynamicColor &, const ODynamicColor &) = default;
};

constexpr ODynamicColor oDynamic(quint64 light, quint64 dark)
{
    return ODynamicColor{light, dark};
}
