#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class VoiceCapture;

// Records one voice note at a time into the application's take folder and publishes the finished
// take (its file and its length in whole seconds). A take keeps sound from the first buffer the
// microphone delivers: until then it is starting, and its time, its limit and its running clock
// count from that buffer. The length published is the sound's, read from the finished file, never
// a clock's. A take ends by Stop or by itself at the limit; either way it is published only once
// its file is complete. Releasing the recorder throws the take away, as discard() does. Main
// thread only.
class SavedVoiceRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY isFinishingChanged)
    Q_PROPERTY(QString recordedPath READ recordedPath NOTIFY recordedPathChanged)
    Q_PROPERTY(qint64 recordedDuration READ recordedDuration NOTIFY recordedDurationChanged)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY permissionDeniedChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString failureReason READ failureReasonText NOTIFY failureReasonChanged)

public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    static constexpr std::chrono::seconds defaultLimit{300};
    // How long a stopped take may take to complete its file.
    static constexpr std::chrono::seconds finishLimit{10};
    // How long a take may wait for the microphone's first sound before it fails: the capture is
    // never begun again meanwhile, since what a slow microphone delivers late is the take's start.
    static constexpr std::chrono::seconds defaultSoundPatience{20};

    // Without a capture, the microphone through Qt Multimedia in the application's capture program;
    // without a clock, the steady clock.
    explicit SavedVoiceRecorder(QObject *parent = nullptr);
    SavedVoiceRecorder(VoiceCapture *capture, Clock clock, QObject *parent = nullptr);
    ~SavedVoiceRecorder() override;

    void setLimit(std::chrono::milliseconds limit) { m_limit = limit; }
    void setSoundPatience(std::chrono::milliseconds patience) { m_soundPatience = patience; }

    bool isRecording() const { return m_isRecording; }
    // Recording, no sound from the microphone yet.
    bool isStarting() const { return m_isStarting; }
    // Stopped, its file not complete yet.
    bool isFinishing() const { return m_isFinishing; }
    // The finished take's file; empty while none.
    const QString &recordedPath() const { return m_recordedPath; }
    bool hasRecording() const { return !m_recordedPath.isEmpty(); }
    qint64 recordedDuration() const { return m_recordedDuration; }
    // The finished take's sound in seconds, as its file measures it; 0 while none.
    double recordedSeconds() const { return m_recordedSeconds; }
    // No microphone to record from (the desktop's form of refused access); a monitor of the
    // machine's own output is no microphone.
    bool permissionDenied() const { return m_permissionDenied; }
    bool failed() const { return m_failed; }
    const std::optional<QString> &failureReason() const { return m_failureReason; }
    // Seconds since the take's first sound while recording; 0 otherwise.
    double elapsed() const;

    void start();
    void stop();
    void discard();

    // Whole seconds of a take: nearest, a half going up, never below 1.
    static qint64 wholeSeconds(double seconds);

signals:
    void isRecordingChanged();
    void isStartingChanged();
    void isFinishingChanged();
    void recordedPathChanged();
    void recordedDurationChanged();
    void permissionDeniedChanged();
    void failedChanged();
    void failureReasonChanged();
    // A take's file is complete, whether Stop or the limit ended it.
    void takeFinished();

public:
    // Hands the finished take's file to the caller, who deletes it from then on; the recorder
    // forgets it. Empty when there is none.
    QString takeRecording();

private:
    QString failureReasonText() const { return m_failureReason.value_or(QString()); }
    void setRecording(bool recording);
    void setStarting(bool starting);
    void soundStarted();
    void setFinishing(bool finishing);
    void setRecorded(const QString &path, double seconds);
    void setFailure(std::optional<QString> reason);
    void setPermissionDenied(bool denied);
    void fail(const QString &reason);
    void removeRecordingFile();
    static void removeTakeFiles(const QString &path);
    static QString startFailure(const QString &reason);
    void captureFinished(const QString &writtenPath);
    void captureFailed(const QString &reason);
    void captureRefused(const QString &reason);
    void refuseForNoMicrophone();
    // Lets go of the take under way or finishing and of its file.
    void dropTake();
    void heardNothing();

    VoiceCapture *m_capture;
    Clock m_clock;
    std::chrono::milliseconds m_limit = defaultLimit;
    std::chrono::milliseconds m_soundPatience = defaultSoundPatience;
    bool m_isRecording = false;
    bool m_isStarting = false;
    bool m_isFinishing = false;
    QString m_recordedPath;
    qint64 m_recordedDuration = 0;
    double m_recordedSeconds = 0;
    bool m_permissionDenied = false;
    bool m_failed = false;
    std::optional<QString> m_failureReason;
    std::optional<qint64> m_startedAt;
    QString m_filePath;
    QTimer m_cap;
    QTimer m_finishing;
    QTimer m_soundWait;
};
