#pragma once

#include <QAbstractButton>
#include <QBasicTimer>

// How one voice note looks wherever it plays: a round play/pause button, a thin track with a
// knob, and the time. It plays nothing itself; an engine gives it its state and listens for
// presses. Only the round button takes clicks; Space toggles it too, and it is never disabled.
class VoiceNoteRow : public QAbstractButton
{
    Q_OBJECT

public:
    struct State
    {
        bool isPlaying = false;
        bool loading = false;
        bool failed = false;
        double duration = 0; // seconds; 0 when none is known
        double currentTime = 0;
        friend bool operator==(const State &, const State &) = default;
    };
    enum class Mark { Play, Pause, Warning, Spinner };

    explicit VoiceNoteRow(QWidget *parent = nullptr);

    void setState(State state);
    const State &state() const { return m_state; }

    // "m:ss" of the seconds rounded half away from zero; non-finite and negative read 0, and
    // minutes are never capped.
    static QString timeText(double seconds);
    static double clampedTime(const State &state);
    static double progress(const State &state);
    // The seconds the label shows: the position while playing or paused part-way, else the length.
    static double shownSeconds(const State &state);
    static Mark mark(const State &state);
    // The filled part of a track of the given width: never thinner than the track's 3 px.
    static qreal fillWidth(qreal trackWidth, double progress);
    // The knob's left edge, kept inside the track.
    static qreal knobLeft(qreal trackWidth, double progress);
    static constexpr qreal buttonSize = 36;
    static constexpr qreal knobSize = 10;

    // Where the track lies in the row's own coordinates.
    QRectF trackRect() const;
    QRectF buttonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void timerEvent(QTimerEvent *event) override;

private:
    void describe();

    State m_state;
    QBasicTimer m_spin;
    int m_spinStep = 0;
};
