/*
 * Builds a chip's look from its text and names it "Type ..." for accessibility tools.
 */
#include "OlvarUI/Components/TypeChip.h"

TypeChip::TypeChip(const QString &text, QWidget *parent)
    : OChip(lookFor(text), parent)
{
    setAccessibleName(QStringLiteral("Type ") + text);
}

OChip::Look TypeChip::lookFor(const QString &text)
{
    Look look;
    look.text = text;
    look.fill = OColors::surface;
    return look;
}
