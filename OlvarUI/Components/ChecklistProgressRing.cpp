/*
 * Draws checklist progress as an arc over a full track, as a widget or through the static paint.
 * The widget keeps two things apart: the progress itself, which changes at once, and the fraction
 * on show, which may still be easing towards it.
 */
#include "OlvarUI/Components/ChecklistProgressRing.h"

#include "OlvarUI/Components/RingPainting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QtMath>

ChecklistProgressRing::ChecklistProgressRing(const ChecklistProgress &progress, qreal size, qreal lineWidth,
                                             QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_size(size)
    , m_lineWidth(lineWidth)
    , m_fraction(new OAnimatedValue(progress.fraction(), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChecklistProgressRing::setProgress(const ChecklistProgress &progress)
{
    // Compared before m_progress is overwritten. Going from 2 of 4 to 3 of 4 eases the arc from
    // 0.5 to 0.75, while 2 of 4 to 2 of 5 jumps.
    const bool ticked = progress.done != m_progress.done;
    m_progress = progress;
    if (ticked)
        m_fraction->animateTo(progress.fraction(), OCurve::easeOut(0.3));
    else
        m_fraction->jumpTo(progress.fraction());
}

AccessibleElement ChecklistProgressRing::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::ProgressBar;
    self.description = QStringLiteral("%1 of %2").arg(m_progress.done).arg(m_progress.total);
    return self;
}

QSize ChecklistProgressRing::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void ChecklistProgressRing::paint(QPainter &painter, const QRectF &box, const ChecklistProgress &progress,
                                  double fraction, qreal lineWidth)
{
    const QRectF circle = RingPainting::circleIn(box, lineWidth);
    RingPainting::track(painter, circle, lineWidth, oColor(OColors::hairline));
    // The arc's length comes from the fraction passed in, its colour from the progress, so the
    // last tick turns the arc's colour before the arc has closed.
    RingPainting::arc(painter, circle, lineWidth, fraction,
                      oColor(progress.complete ? OColors::checklistDone : OColors::inkSecondary));
}

void ChecklistProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The size may be fractional while the hint rounds up: 14.5 in a widget 15 wide starts at
    // 0.25.
    const QRectF box(QPointF(width() / 2.0 - m_size / 2, height() / 2.0 - m_size / 2), QSizeF(m_size, m_size));
    paint(painter, box, m_progress, m_fraction->value(), m_lineWidth);
}
