/*
 * Fills in one fixed look, a size 18 symbol in ink within a 30 by 30 frame, so callers choose just
 * the symbol, name and parent.
 */
#include "OlvarUI/Components/BarSymbolButton.h"

#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/Tokens.h"

OSymbolButton *barSymbolButton(const QString &symbol, const QString &name, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 18;
    look.tint = OColors::ink;
    look.frame = QSizeF(30, 30);
    auto *button = new OSymbolButton(look, parent);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}
