/*
 * Runs the reading as a state machine: start() leads through an optional countdown to play(), and
 * timer turns then push the position on until it reaches scrollEnd() and the phase becomes Ended.
 * Font size, viewport width and content height determine both the scroll speed and the end, so
 * these are worked out on demand and not cached. Phase moves go through setPhase(), which keeps
 * the hiding of the controls and the two signals in step with them. Views read the state back
 * after changed().
 */
#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"

#include <QSettings>

#include <algorithm>

TeleprompterPlayback::TeleprompterPlayback(Timing timing, QSettings *settings, QObject *parent)
    : QObject(parent)
    , m_timing(std::move(timing))
    , m_store(settings)
{
    if (!m_timing.clock) {
        m_timing.clock = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    }
    // The fallback store has no QObject parent, so m_ownsStore tells the destructor to delete it;
    // a store passed in stays the caller's.
    if (!m_store) {
        m_store = new QSettings;
        m_ownsStore = true;
    }
    const QVariant stored = m_store->value(QString::fromLatin1(TeleprompterRules::settingsKey));
    // A key that was never stored is passed on as nullopt, which keeps it distinct from a stored
    // empty string.
    m_settings = TeleprompterRules::parseSettings(stored.isValid() ? std::optional<QString>(stored.toString())
                                                                   : std::nullopt);

    m_countdown.setTimerType(Qt::PreciseTimer);
    m_countdown.setInterval(m_timing.countdownStep);
    connect(&m_countdown, &QTimer::timeout, this, &TeleprompterPlayback::countdownStep);
    m_loop.setTimerType(Qt::PreciseTimer);
    m_loop.setInterval(m_timing.loopStep);
    connect(&m_loop, &QTimer::timeout, this, &TeleprompterPlayback::loopTurn);
    m_hide.setSingleShot(true);
    m_hide.setInterval(m_timing.hideAfter);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        if (!isRunning())
            return;
        m_controlsVisible = false;
        emit changed();
    });
}

TeleprompterPlayback::~TeleprompterPlayback()
{
    if (m_ownsStore)
        delete m_store;
}

std::chrono::nanoseconds TeleprompterPlayback::now() const
{
    return m_timing.clock();
}

int TeleprompterPlayback::fontSize() const
{
    // Until a size has been chosen, it follows the viewport's width, so a resize can also change
    // the scroll speed and the end.
    return m_settings.fontPx ? *m_settings.fontPx : TeleprompterRules::defaultFontSize(m_viewport.width());
}

double TeleprompterPlayback::scrollEnd() const
{
    // The end leaves one and a half font sizes of the column unscrolled: a height of 1000 at size
    // 40 ends at 940. A shorter column gives 0, not a negative end.
    return std::max(0.0, m_contentHeight - 1.5 * fontSize());
}

double TeleprompterPlayback::pointsPerSecond() const
{
    return TeleprompterRules::pointsPerSecond(m_settings.speed, fontSize());
}

double TeleprompterPlayback::progress() const
{
    // In this case scrollEnd() is 0 and the division below would have no meaning.
    if (m_contentHeight <= 1.5 * fontSize())
        return 0;
    return std::min(1.0, m_position / scrollEnd());
}

QString TeleprompterPlayback::timeText(qint64 wordCount) const
{
    if (m_phase == Phase::Ready && m_position == 0) {
        const double seconds = double(wordCount) / TeleprompterRules::wordsPerMinute * 60;
        return QStringLiteral("about ") + TeleprompterRules::formatTime(seconds);
    }
    const double pps = pointsPerSecond();
    const double left = pps > 0 ? (scrollEnd() - m_position) / pps : 0;
    return TeleprompterRules::formatTime(left) + QStringLiteral(" left");
}

QList<CountdownFade::Layer> TeleprompterPlayback::countdownLayers() const
{
    return m_phase == Phase::Countdown ? m_countFade.layers(now()) : QList<CountdownFade::Layer>{};
}

bool TeleprompterPlayback::isCountdownFading() const
{
    return m_phase == Phase::Countdown && m_countFade.isFading(now());
}

double TeleprompterPlayback::clamped(double position)
{
    // Past the end of the part laid out so far is not past the column's end.
    if (position >= scrollEnd())
        finishContent();
    // scrollEnd() is asked again here because finishing the layout may have raised the content
    // height.
    return std::clamp(position, 0.0, scrollEnd());
}

void TeleprompterPlayback::setViewport(QSizeF viewport)
{
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    emit changed();
}

void TeleprompterPlayback::setContentHeight(double height, bool final)
{
    if (height == m_contentHeight && final == m_contentFinal)
        return;
    m_contentHeight = height;
    m_contentFinal = final;
    emit changed();
}

void TeleprompterPlayback::finishContent()
{
    if (!m_contentFinal && m_finishContent)
        m_finishContent();
}

void TeleprompterPlayback::setPhase(Phase phase)
{
    const bool wasRunning = isRunning();
    m_phase = phase;
    // Countdown to Playing keeps isRunning() true, so it neither emits runningChanged nor restarts
    // the hide timer: the delay counts from the countdown's start.
    if (wasRunning != isRunning()) {
        if (isRunning()) {
            scheduleControlsHide();
        } else {
            m_hide.stop();
            m_controlsVisible = true;
        }
        emit runningChanged(isRunning());
    }
    emit changed();
}

void TeleprompterPlayback::stopTimers()
{
    m_countdown.stop();
    m_loop.stop();
}

void TeleprompterPlayback::start()
{
    // Must come before the comparison with scrollEnd(), or a place at the end of a partial layout
    // would be taken for the end of the text and sent back to 0.
    finishContent();
    if (m_phase == Phase::Ended || m_position >= scrollEnd())
        m_position = 0;
    stopTimers();
    // Resuming from a pause skips the countdown even when it is switched on.
    if (!m_settings.countdown || m_phase == Phase::Paused) {
        play();
        return;
    }
    m_count = 3;
    m_countFade.show(m_count, now(), false);
    m_countdown.start();
    setPhase(Phase::Countdown);
}

void TeleprompterPlayback::countdownStep()
{
    if (m_phase != Phase::Countdown) {
        m_countdown.stop();
        return;
    }
    // With the default step of one second, 3 shows at once, 2 after one second, 1 after two, and
    // play() runs after three.
    if (m_count > 1) {
        --m_count;
        m_countFade.show(m_count, now(), true);
        emit changed();
        return;
    }
    m_countdown.stop();
    m_count = 0;
    m_countFade.show(m_count, now(), false);
    play();
}

void TeleprompterPlayback::play()
{
    stopTimers();
    // Taken afresh so that the first turn does not count the time spent paused or counting down.
    m_last = now();
    m_loop.start();
    setPhase(Phase::Playing);
}

void TeleprompterPlayback::loopTurn()
{
    if (m_phase != Phase::Playing) {
        m_loop.stop();
        return;
    }
    const std::chrono::nanoseconds current = now();
    // A clock that steps back moves nothing; the next turn measures from there.
    const double seconds = std::max(0.0, std::chrono::duration<double>(current - m_last).count());
    // Updated even during a drag, so the text does not leap on release by the time it was held.
    m_last = current;
    if (m_dragStart)
        return;
    // At 100 pixels per second, a turn that comes after 50 ms moves the text by 5.
    m_position = clamped(m_position + seconds * pointsPerSecond());
    if (m_position >= scrollEnd()) {
        m_loop.stop();
        setPhase(Phase::Ended);
        return;
    }
    emit changed();
}

void TeleprompterPlayback::pause()
{
    stopTimers();
    // A countdown that is broken off returns to Ready, so the next start() counts from 3 again.
    setPhase(m_phase == Phase::Countdown ? Phase::Ready : Phase::Paused);
}

void TeleprompterPlayback::togglePlayback()
{
    if (isRunning())
        pause();
    else
        start();
}

void TeleprompterPlayback::restart()
{
    stopTimers();
    m_position = 0;
    // Only rewinds: reading waits for start(), which counts down again if that is switched on.
    setPhase(Phase::Ready);
}

void TeleprompterPlayback::stop()
{
    stopTimers();
    m_hide.stop();
    if (isRunning())
        setPhase(Phase::Paused);
}

void TeleprompterPlayback::saveSettings()
{
    m_store->setValue(QString::fromLatin1(TeleprompterRules::settingsKey), TeleprompterRules::serialize(m_settings));
    emit changed();
}

void TeleprompterPlayback::stepSpeed(int step)
{
    const int speed = std::clamp(m_settings.speed + step, TeleprompterRules::speedMin, TeleprompterRules::speedMax);
    // At either limit nothing changes, so nothing is stored or announced.
    if (speed == m_settings.speed)
        return;
    m_settings.speed = speed;
    saveSettings();
}

void TeleprompterPlayback::setFontSize(int size)
{
    const int target = std::clamp(size, TeleprompterRules::fontMin, TeleprompterRules::fontMax);
    // The size in effect, chosen or default; asking for the one already in effect stores no
    // choice.
    const int current = fontSize();
    if (target == current)
        return;
    // The column grows or shrinks with the text: the reading place moves with it.
    m_position = m_position * target / current;
    m_settings.fontPx = target;
    saveSettings();
}

void TeleprompterPlayback::toggleMirror()
{
    m_settings.mirror = !m_settings.mirror;
    saveSettings();
}

void TeleprompterPlayback::toggleCountdown()
{
    // Only start() reads this, so a countdown already under way goes on.
    m_settings.countdown = !m_settings.countdown;
    saveSettings();
}

void TeleprompterPlayback::nudge(int lines)
{
    // A line counts as 1.4 font sizes: two lines at size 40 move the text by 112.
    m_position = clamped(m_position + lines * 1.4 * fontSize());
    // Leaving Ended lets start() resume from the new place; were the phase kept, it would go back
    // to 0.
    if (m_phase == Phase::Ended)
        setPhase(Phase::Paused);
    else
        emit changed();
}

void TeleprompterPlayback::dragChanged(double translation)
{
    if (!m_dragStart)
        m_dragStart = m_position;
    // The translation is the total since the drag began, so it is taken from the starting place
    // and not added up: from 500, a translation of -30 gives 530.
    m_position = clamped(*m_dragStart - translation);
    if (m_phase == Phase::Ended)
        setPhase(Phase::Paused);
    else
        emit changed();
}

void TeleprompterPlayback::dragEnded()
{
    m_dragStart.reset();
}

void TeleprompterPlayback::revealControls()
{
    m_controlsVisible = true;
    if (isRunning())
        scheduleControlsHide();
    emit changed();
}

void TeleprompterPlayback::scheduleControlsHide()
{
    // Starting a timer that is already running begins its delay anew, so repeated reveals keep the
    // controls up.
    m_hide.start();
}

void TeleprompterPlayback::perform(TeleprompterRules::Action action)
{
    using Action = TeleprompterRules::Action;
    switch (action) {
    case Action::Toggle:
        togglePlayback();
        break;
    case Action::Faster:
        stepSpeed(1);
        break;
    case Action::Slower:
        stepSpeed(-1);
        break;
    case Action::Bigger:
        setFontSize(fontSize() + TeleprompterRules::fontStep);
        break;
    case Action::Smaller:
        setFontSize(fontSize() - TeleprompterRules::fontStep);
        break;
    case Action::Back:
        nudge(-2);
        break;
    case Action::Forward:
        nudge(2);
        break;
    case Action::Restart:
        restart();
        break;
    case Action::Mirror:
        toggleMirror();
        break;
    case Action::Close:
        break; // the screen closes itself
    }
}
