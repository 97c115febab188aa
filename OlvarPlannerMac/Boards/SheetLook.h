#pragma once

#include "OlvarUI/Theme/Tokens.h"

#include <QString>

class QAbstractButton;
class QFont;
class QLabel;
class QWidget;

// Small pieces the boards sheets share.
namespace SheetLook {

// Plain text (never markup) in a font and a colour token that follows the appearance.
QLabel *label(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent);
// Disabled buttons are drawn faded, so a form shows that it is not ready.
void setEnabled(QAbstractButton *button, bool enabled);

} // namespace SheetLook
