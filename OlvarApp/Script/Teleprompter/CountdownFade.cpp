/*
 * Cross-fades one number into the next. Showing a number stores it with the one it replaces and
 * the moment of change; drawing then works out both opacities from the time passed in, so no timer
 * runs here.
 */
#include "OlvarApp/Script/Teleprompter/CountdownFade.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace {

// The usual "ease out" timing: quick at first, settling gently.
const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

} // namespace

void CountdownFade::show(int count, std::chrono::nanoseconds at, bool animated)
{
    // Showing the same number again keeps the first start time, so repeated calls cannot restart a
    // running fade.
    if (count == m_count)
        return;
    m_outgoing = animated ? m_count : 0;
    m_count = count;
    m_changedAt = at;
}

bool CountdownFade::isFading(std::chrono::nanoseconds now) const
{
    const std::chrono::nanoseconds since = now - m_changedAt;
    // A clock that stepped back counts as the start of the fade, not its end.
    return m_outgoing > 0 && since < duration;
}

QList<CountdownFade::Layer> CountdownFade::layers(std::chrono::nanoseconds now) const
{
    QList<Layer> out;
    if (!isFading(now)) {
        if (m_count > 0)
            out.append({m_count, 1});
        return out;
    }
    // A time before the change gives a negative quotient, held at 0: the old number is still
    // whole.
    const double progress
        = std::clamp(std::chrono::duration<double>(now - m_changedAt) / std::chrono::duration<double>(duration), 0.0, 1.0);
    const double in = easeOut().valueForProgress(progress);
    out.append({m_outgoing, 1 - in});
    if (m_count > 0)
        out.append({m_count, in});
    return out;
}
