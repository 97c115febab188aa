#pragma once

#include "OlvarApp/Script/Teleprompter/CountdownFade.h"
#include "OlvarCore/Teleprompter/PrompterSettings.h"
#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QSettings;

// The teleprompter's state and timing, without widgets: the reading settings (read once, stored on
// every change), the phase, the 3-2-1 countdown, the scroll loop, the hiding of the controls, and
// the steps that move the text by hand. Main thread only.
//
// The scroll loop wakes every 16 ms and moves the text by the time that really passed on a
// monotonic clock, so a late wake-up does not slow the reading and a change of the wall clock
// does nothing. The clock is injected: tests step it. The text never leaves 0…scrollEnd, and a
// stopped loop never moves it again.
class TeleprompterPlayback : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Ready, Countdown, Playing, Paused, Ended };
    Q_ENUM(Phase)

    using Clock = std::function<std::chrono::nanoseconds()>;

    struct Timing
    {
        Clock clock; // empty: the steady clock
        std::chrono::milliseconds countdownStep{1000};
        std::chrono::milliseconds loopStep{16};
        std::chrono::milliseconds hideAfter{2500};
    };

    // The settings are read from `settings` (the application's when null, which it then owns).
    TeleprompterPlayback(Timing timing, QSettings *settings, QObject *parent = nullptr);
    ~TeleprompterPlayback() override;

    const PrompterSettings &settings() const { return m_settings; }
    Phase phase() const { return m_phase; }
    int count() const { return m_count; }
    double position() const { return m_position; }
    double contentHeight() const { return m_contentHeight; }
    // Whether `contentHeight` is the whole column's, not that of the part laid out so far.
    bool isContentFinal() const { return m_contentFinal; }
    QSizeF viewport() const { return m_viewport; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool isRunning() const { return m_phase == Phase::Playing || m_phase == Phase::Countdown; }
    // The countdown's numbers as drawn now, the old one fading out under the new; none outside
    // the countdown.
    QList<CountdownFade::Layer> countdownLayers() const;
    bool isCountdownFading() const;

    int fontSize() const;
    double scrollEnd() const;
    double pointsPerSecond() const;
    // 0…1 of the way to the end; 0 while the text is no taller than 1.5 lines.
    double progress() const;
    // "about 2:05" before anything moved, else "1:48 left".
    QString timeText(qint64 wordCount) const;

    void setViewport(QSizeF viewport);
    void setContentHeight(double height, bool final = true);
    // Lays out the rest of the column at once: starting to play, and moving the text to the end
    // of what is laid out so far, need the column's end.
    void setFinishContent(std::function<void()> finish) { m_finishContent = std::move(finish); }

    void start();
    void pause();
    void togglePlayback();
    void restart();
    // Stops every timer for good: the screen is closing.
    void stop();
    void stepSpeed(int step);
    void setFontSize(int size);
    void toggleMirror();
    void toggleCountdown();
    void nudge(int lines);
    // The drag's vertical translation since it began (down is positive).
    void dragChanged(double translation);
    void dragEnded();
    bool isDragging() const { return m_dragStart.has_value(); }
    void revealControls();
    void perform(TeleprompterRules::Action action);

    // One turn of the scroll loop, as its timer runs it.
    void loopTurn();

signals:
    void changed();
    void runningChanged(bool running);

private:
    void play();
    void stopTimers();
    void setPhase(Phase phase);
    void scheduleControlsHide();
    void countdownStep();
    void saveSettings();
    double clamped(double position);
    void finishContent();
    std::chrono::nanoseconds now() const;

    Timing m_timing;
    QSettings *m_store;
    bool m_ownsStore = false;
    PrompterSettings m_settings;
    Phase m_phase = Phase::Ready;
    int m_count = 3;
    double m_position = 0;
    double m_contentHeight = 0;
    bool m_contentFinal = true;
    std::function<void()> m_finishContent;
    QSizeF m_viewport;
    bool m_controlsVisible = true;
    std::optional<double> m_dragStart;
    std::chrono::nanoseconds m_last{0};
    CountdownFade m_countFade;
    QTimer m_countdown;
    QTimer m_loop;
    QTimer m_hide;
};
