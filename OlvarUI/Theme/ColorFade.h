#pragma once

#include <QColor>

// A colour with its opacity scaled: the look's tints are a colour token at some share of its own
// opacity, so a token that is already translucent stays proportionally so.
inline QColor faded(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}
