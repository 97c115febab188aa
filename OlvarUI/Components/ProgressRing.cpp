/*
 * Shows a fraction as a ring, keeping the target value apart from the animated value that is
 * painted. Setting the progress changes the target at once, which is what accessibility reports,
 * while the ring catches up. The static paint function does all the drawing from its arguments
 * alone.
 */
#include "OlvarUI/Components/ProgressRing.h"

#include "OlvarUI/Components/RingPainting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

#include <cmath>

// The animated value starts at the clamped progress, so a new ring appears in place without a
// spring. It reads m_progress, which must therefore stay declared before m_shown.
ProgressRing::ProgressRing(double progress, double lineWidth, std::optional<QString> label, QWidget *parent)
    : QWidget(parent)
    , m_progress(clamped(progress))
    , m_lineWidth(lineWidth)
    , m_label(std::move(label))
    , m_shown(new OAnimatedValue(m_progress, this))
{ }

double ProgressRing::clamped(double progress)
{
    // Not-a-number needs its own test, as it would pass through both min and max. So 1.7 gives 1,
    // -0.2 gives 0 and not-a-number gives 1.
    const double upper = std::isnan(progress) ? 1.0 : std::min(progress, 1.0);
    return std::max(upper, 0.0);
}

void ProgressRing::setProgress(double progress)
{
    m_progress = progress;
    m_shown->animateTo(progress, OCurve::spring(0.55, 0.85));
}

void ProgressRing::setLineWidth(double lineWidth)
{
    m_lineWidth = lineWidth;
    update();
}

void ProgressRing::setLabel(std::optional<QString> label)
{
    m_label = std::move(label);
    update();
}

AccessibleElement ProgressRing::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::ProgressBar;
    // Clamped here because setProgress stores its value as given: 1.3 is reported as 100%.
    self.description = QStringLiteral("%1%").arg(qRound(clamped(m_progress) * 100));
    return self;
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_shown->value(), m_lineWidth, m_label);
}

void ProgressRing::paint(QPainter &painter, const QRectF &bounds, double shown, double lineWidth,
                         const std::optional<QString> &label)
{
    const QRectF circle = RingPainting::circleIn(bounds, lineWidth);
    RingPainting::track(painter, circle, lineWidth, oColor(OColors::hairline));
    // Exactly 0 is replaced by a tiny fraction, so the arc is never asked for with no length.
    RingPainting::arc(painter, circle, lineWidth, shown == 0 ? 0.0001 : shown, oColor(OColors::ink));
    if (label) {
        // The font and pen set here stay on the caller's painter afterwards.
        painter.setFont(OFont::system(15, QFont::DemiBold));
        painter.setPen(oColor(OColors::ink));
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, *label);
    }
}
