/*
 * Turns elapsed time into progress along a curve and drives a number with it. OAnimatedValue runs
 * a plain 0 to 1 animation for as long as OCurve::duration() says, maps each tick through
 * OCurve::at() and places the value between m_from and m_to. Every change repaints the owner and
 * emits changed().
 */
#include "OlvarUI/Theme/Motion.h"

#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>

double OCurve::at(double seconds) const
{
    if (seconds <= 0)
        return 0;
    if (kind == Kind::EaseOut) {
        const double t = std::min(1.0, seconds / std::max(response, 1e-6));
        return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    }
    // A unit mass on a spring whose undamped period is the response.
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    // Damping is held between 0.01 and 1: zero would never come to rest, and above 1 the square
    // root below would have a negative argument.
    const double zeta = std::clamp(damping, 0.01, 1.0);
    // Critical damping needs its own formula, because the general one divides by `damped`, which
    // is zero here.
    if (zeta >= 1.0)
        return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * seconds);
    return 1 - envelope * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double OCurve::duration() const
{
    if (kind == Kind::EaseOut)
        return response;
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double zeta = std::clamp(damping, 0.01, 1.0);
    // Solves exp(-zeta * omega * t) = 1/1000 for t. A response of 0.3 with damping 1 gives 6.908 /
    // 20.94, about 0.33 s.
    return std::log(1000.0) / (zeta * omega); // the swing has shrunk below a thousandth
}

OAnimatedValue::OAnimatedValue(double initial, QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_value(initial)
    , m_from(initial)
    , m_to(initial)
{ }

void OAnimatedValue::jumpTo(double target)
{
    // Stopped first, or a later tick would overwrite the value set here.
    if (m_animation)
        m_animation->stop();
    m_from = m_to = m_value = target;
    if (m_owner)
        m_owner->update();
    emit changed();
}

void OAnimatedValue::animateTo(double target, const OCurve &curve)
{
    if (!m_owner || !m_owner->isVisible() || curve.duration() <= 0) {
        jumpTo(target);
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const double seconds = v.toDouble() * m_curve.duration();
            // The last tick lands exactly on the target; a critically damped spring would still be
            // about 0.8 % short at its duration.
            const double progress = v.toDouble() >= 1.0 ? 1.0 : m_curve.at(seconds);
            m_value = m_from + (m_to - m_from) * progress;
            if (m_owner)
                m_owner->update();
            emit changed();
        });
    }
    m_animation->stop();
    m_curve = curve;
    // A new target in mid-flight starts from the value now shown, so nothing jumps; the speed it
    // had is not carried over.
    m_from = m_value;
    m_to = target;
    m_animation->setDuration(std::max(1, int(std::lround(curve.duration() * 1000))));
    m_animation->start();
}
