#pragma once

#include "OlvarUI/Theme/Tokens.h"

#include <QString>

class QFont;
class QLabel;
class QWidget;

// Labels that follow the appearance by themselves.
namespace ThemedLabel {

// Plain text (never markup) in a font and a colour token.
QLabel *text(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent);
// A symbol of `size` in a colour token.
QLabel *symbol(const QString &symbol, qreal size, const ODynamicColor &color, QWidget *parent);

} // namespace ThemedLabel
