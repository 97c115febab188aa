/*
 * Paints the repeat symbol at a fixed size, while the rule itself reaches the user only as
 * accessible name and tooltip, so a new rule needs no repaint.
 */
#include "OlvarUI/Components/RepeatBadge.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QtMath>

RepeatBadge::RepeatBadge(const TodoRecurrence &rule, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRule(rule);
}

void RepeatBadge::setRule(const TodoRecurrence &rule)
{
    setAccessibleName(rule.repeatSummary());
    setToolTip(Painting::plainToolTip(rule.repeatSummary()));
}

QSize RepeatBadge::sizeHint() const
{
    // Rounded up to whole pixels, so a fractional box is not cut off at the edge.
    const int side = qCeil(Symbols::boxSize(10));
    return {side, side};
}

void RepeatBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Symbols::paint(painter, rect(), QStringLiteral("repeat"), oColor(OColors::inkSecondary));
}
