#pragma once

#include <QList>

#include <chrono>

// The countdown's numbers as they are drawn. A new number that comes in its step fades in over
// 0.2 s, easing out, while the one it replaces fades out; a number that appears or goes at once
// (the start, a pause, the end of the countdown) does so without a fade. Times come from the
// teleprompter's clock, so a test steps them.
class CountdownFade
{
public:
    static constexpr std::chrono::milliseconds duration{200};

    struct Layer
    {
        int count = 0;
        double opacity = 1;
        friend bool operator==(const Layer &, const Layer &) = default;
    };

    // `count` is shown from `at` on (0: nothing). Animated, the number shown until then fades out.
    void show(int count, std::chrono::nanoseconds at, bool animated);
    // What is drawn at `now`, back to front: the old number while it fades, then the new one.
    QList<Layer> layers(std::chrono::nanoseconds now) const;
    bool isFading(std::chrono::nanoseconds now) const;

private:
    int m_count = 0;
    int m_outgoing = 0;
    std::chrono::nanoseconds m_changedAt{0};
};
