#pragma once

#include "OlvarUI/Theme/Tokens.h"

#include <QString>

class OSymbolButton;
class QAbstractButton;
class QDialog;
class QFont;
class QHBoxLayout;
class QLabel;
class QMargins;
class QWidget;

// Small pieces the boards screens and sheets share.
namespace SheetLook {

// Plain text (never markup) in a font and a colour token that follows the appearance.
QLabel *label(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent);
// A symbol of `size` in a colour token, drawn again when the appearance changes.
QLabel *symbol(const QString &symbol, qreal size, const ODynamicColor &color, QWidget *parent);
// A sheet's title row: its title on the left, "Done" on the right, which closes the sheet.
QHBoxLayout *titleRow(QDialog *sheet, const QString &title, const QMargins &margins);
// A button that is one symbol of `symbolSize` in a square of `side`; `help` is its tooltip and its
// name for assistive technology.
OSymbolButton *symbolButton(const QString &symbol, qreal symbolSize, const ODynamicColor &tint, qreal side,
                            const QString &help, QWidget *parent);
// Disabled buttons are drawn faded, so a form shows that it is not ready.
void setEnabled(QAbstractButton *button, bool enabled);

} // namespace SheetLook
