/*
 * Shows a voice note as a round button, a progress track with a knob, and a time label. The row
 * decides nothing about playback: a click goes out through QAbstractButton, and the result comes
 * back through setState(), which refreshes the accessible texts and schedules a repaint. Static
 * helpers derive the mark, time and fill from the state, and painting and accessibility share the
 * time helpers so that both give the same figure.
 */
#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SpinnerPainting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace {
constexpr qreal marginX = 12;
constexpr qreal marginY = 8;
constexpr qreal gap = 12;
constexpr qreal trackHeight = 3;
constexpr qreal labelMinWidth = 34;

QFont labelFont()
{
    QFont font = OFont::caption();
    // Digits of one width, so the label does not shimmer while it counts.
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

qreal labelWidth()
{
    return std::max(labelMinWidth, QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("00:00")));
}
} // namespace

VoiceNoteRow::VoiceNoteRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives assistive technology a name and description before the first setState().
    describe();
}

void VoiceNoteRow::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    // Started only when idle: restarting a running timer begins its 80 ms again, so frequent state
    // changes could hold the spinner still.
    if (m_state.loading && !m_spin.isActive())
        m_spin.start(80, this);
    else if (!m_state.loading)
        m_spin.stop();
    describe();
    update();
}

void VoiceNoteRow::describe()
{
    const QString action = m_state.isPlaying ? QStringLiteral("Pause voice note") : QStringLiteral("Play voice note");
    setAccessibleName(action);
    QString detail = timeText(shownSeconds(m_state));
    // Loading outranks failure here, as it does in mark(), so the spoken text agrees with the
    // symbol.
    if (m_state.loading)
        detail = QStringLiteral("Loading");
    else if (m_state.failed)
        detail = QStringLiteral("Couldn't play, ") + detail;
    setAccessibleDescription(detail);
}

QString VoiceNoteRow::timeText(double seconds)
{
    // Rounds before splitting, so 59.6 becomes 60 and reads "1:00", not "0:60". Negative and
    // non-finite values read "0:00". Minutes are not carried into hours: 3725 seconds reads
    // "62:05".
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0;
    const qint64 whole = rounded > 0 ? qint64(rounded) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

double VoiceNoteRow::clampedTime(const State &state)
{
    // The position may run slightly past the reported length: 61.2 of 61 counts as 61, so neither
    // label nor progress overshoots.
    return state.currentTime <= state.duration ? state.currentTime : state.duration;
}

double VoiceNoteRow::progress(const State &state)
{
    // An unknown length is 0, and testing for it avoids dividing by zero.
    return state.duration > 0 ? clampedTime(state) / state.duration : 0;
}

double VoiceNoteRow::shownSeconds(const State &state)
{
    // A note at rest at its start shows its full length; one that is playing, or paused partway,
    // shows its position. With a length of 65, that is "1:05" at rest, "0:00" as playing begins
    // and "0:12" when paused at 12.
    const double clamped = clampedTime(state);
    if (state.isPlaying || clamped > 0)
        return clamped;
    return state.duration;
}

VoiceNoteRow::Mark VoiceNoteRow::mark(const State &state)
{
    if (state.loading)
        return Mark::Spinner;
    if (state.failed)
        return Mark::Warning;
    return state.isPlaying ? Mark::Pause : Mark::Play;
}

qreal VoiceNoteRow::fillWidth(qreal trackWidth, double progress)
{
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
    // Never narrower than the track is high, so the capsule keeps its round ends: at 0.005 of a
    // 200 wide track the fill would be 1 and becomes 3.
    return std::max(trackWidth * p, trackHeight);
}

qreal VoiceNoteRow::knobLeft(qreal trackWidth, double progress)
{
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
    // Centres the knob on the progress point but keeps it within the track at both ends. On a
    // track narrower than the knob the upper bound would turn negative, and std::clamp requires it
    // not to be below the lower one.
    return std::clamp(trackWidth * p - knobSize / 2, 0.0, std::max(0.0, trackWidth - knobSize));
}

QRectF VoiceNoteRow::buttonRect() const
{
    return {marginX, (height() - buttonSize) / 2, buttonSize, buttonSize};
}

QRectF VoiceNoteRow::trackRect() const
{
    const qreal left = marginX + buttonSize + gap;
    const qreal right = width() - marginX - labelWidth() - gap;
    // The track takes what the button, label, margins and gaps leave, down to zero in a narrow
    // row. Its rectangle is as tall as the button; paintEvent() draws the thin line through its
    // middle.
    return {left, (height() - buttonSize) / 2, std::max(0.0, right - left), buttonSize};
}

QSize VoiceNoteRow::sizeHint() const
{
    // The 120 is the track's preferred width; minimumSizeHint() is the same sum with 40.
    return {int(std::ceil(marginX * 2 + buttonSize + gap * 2 + 120 + labelWidth())), int(buttonSize + marginY * 2)};
}

QSize VoiceNoteRow::minimumSizeHint() const
{
    return {int(std::ceil(marginX * 2 + buttonSize + gap * 2 + 40 + labelWidth())), int(buttonSize + marginY * 2)};
}

bool VoiceNoteRow::hitButton(const QPoint &pos) const
{
    const QRectF button = buttonRect();
    const QPointF d = QPointF(pos) - button.center();
    // Only the disc takes the mouse, not the corners of its square or the track. The keyboard does
    // not go through this test.
    return std::hypot(d.x(), d.y()) <= buttonSize / 2;
}

void VoiceNoteRow::timerEvent(QTimerEvent *event)
{
    // QAbstractButton runs timers of its own, so other ids must reach it.
    if (event->timerId() != m_spin.timerId())
        return QAbstractButton::timerEvent(event);
    // Twelve steps of 80 ms bring the spinner round in 960 ms; only the button's area is repainted
    // for each.
    m_spinStep = (m_spinStep + 1) % 12;
    update(buttonRect().toAlignedRect());
}

void VoiceNoteRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    Painting::roundedRect(painter, bounds, 12, oColor(OColors::surface), oColor(OColors::hairline), 1);

    const QRectF button = buttonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(oColor(OColors::ink));
    painter.drawEllipse(button);
    const QColor onInk = oColor(OColors::onInk);
    const Mark shown = mark(m_state);
    if (shown == Mark::Spinner) {
        SpinnerPainting::paint(painter, QRectF(button.center() - QPointF(8, 8), QSizeF(16, 16)), onInk, m_spinStep);
    } else {
        const QString symbol = shown == Mark::Warning ? QStringLiteral("exclamationmark.triangle.fill")
            : shown == Mark::Pause                    ? QStringLiteral("pause.fill")
                                                      : QStringLiteral("play.fill");
        const qreal box = Symbols::boxSize(13);
        // The play triangle looks centred only when nudged right.
        const qreal nudge = shown == Mark::Play ? 1 : 0;
        Symbols::paint(painter, QRectF(button.center().x() - box / 2 + nudge, button.center().y() - box / 2, box, box),
                       symbol, onInk);
    }
    if (hasFocus() && Painting::showsFocusRing(*this))
        Painting::focusRing(painter, button, buttonSize / 2);

    const QRectF track = trackRect();
    const double p = progress(m_state);
    const qreal lineTop = track.center().y() - trackHeight / 2;
    Painting::capsule(painter, QRectF(track.left(), lineTop, track.width(), trackHeight), oColor(OColors::hairline));
    // The minimum from fillWidth() can exceed a track that has shrunk to almost nothing, hence the
    // second limit.
    Painting::capsule(painter, QRectF(track.left(), lineTop, std::min(fillWidth(track.width(), p), track.width()), trackHeight),
                      oColor(OColors::ink));
    painter.setPen(Qt::NoPen);
    painter.setBrush(oColor(OColors::ink));
    painter.drawEllipse(QRectF(track.left() + knobLeft(track.width(), p), track.center().y() - knobSize / 2, knobSize,
                               knobSize));

    // Reserves the same width that trackRect() leaves free, so the label cannot run into the track
    // as its digits change.
    const QRectF label(width() - marginX - labelWidth(), 0, labelWidth(), height());
    Painting::text(painter, label, timeText(shownSeconds(m_state)), labelFont(), oColor(OColors::inkSecondary),
                   Qt::AlignRight | Qt::AlignVCenter);
}
