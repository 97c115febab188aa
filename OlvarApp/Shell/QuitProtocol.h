#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

// Decides whether the application may quit while editors hold unsaved edits: it flushes them and
// answers once, within a grace period. Quitting is never refused silently: when a flush fails or
// runs past the grace period, the user is asked whether to quit anyway or stay.
class QuitProtocol : public QObject
{
    Q_OBJECT

public:
    enum class Answer { TerminateNow, Later };

    // The grace period; the application sleeps 3 seconds, tests hand in a clock they drive.
    using GracePeriod = std::function<QCoro::Task<void>()>;
    // Asked after the edits could not all be saved: true quits anyway, false stays open.
    using AskQuitAnyway = std::function<bool()>;

    static constexpr int gracePeriodMs = 3000;
    // The application's grace period: three seconds of the real clock.
    static GracePeriod threeSeconds();

    QuitProtocol(GracePeriod gracePeriod, AskQuitAnyway askQuitAnyway, QObject *parent = nullptr);

    // TerminateNow when nothing is pending; otherwise Later, and `answered` follows exactly once
    // for this request.
    Answer request();

signals:
    void answered(bool terminate);

private:
    void answer(bool flushed);

    GracePeriod m_gracePeriod;
    AskQuitAnyway m_askQuitAnyway;
};
