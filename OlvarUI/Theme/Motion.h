#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

// The two kinds of motion the interface uses: a damped spring (response in seconds, damping
// fraction) and an ease-out of a fixed duration.
struct OCurve
{
    enum class Kind { Spring, EaseOut };
    Kind kind = Kind::EaseOut;
    double response = 0.15; // spring response, or the ease-out duration
    double damping = 1.0;

    static OCurve spring(double response, double damping) { return {Kind::Spring, response, damping}; }
    static OCurve easeOut(double seconds) { return {Kind::EaseOut, seconds, 1.0}; }

    // Progress from 0 to 1 (a spring may overshoot) after `seconds`.
    double at(double seconds) const;
    // How long until the motion is at rest.
    double duration() const;
};

// A number that moves to its targets with a curve and repaints its widget on every step. Off
// screen it jumps, so a widget built and painted at once shows its final state.
class OAnimatedValue : public QObject
{
    Q_OBJECT

public:
    OAnimatedValue(double initial, QWidget *owner);

    double value() const { return m_value; }
    double target() const { return m_to; }
    void animateTo(double target, const OCurve &curve);
    void jumpTo(double target);

signals:
    void changed();

private:
    QPointer<QWidget> m_owner;
    QVariantAnimation *m_animation = nullptr;
    OCurve m_curve;
    double m_value = 0;
    double m_from = 0;
    double m_to = 0;
};
