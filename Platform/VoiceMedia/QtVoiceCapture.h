#pragma once

#include "Platform/VoiceAudio/VoiceCapture.h"

#include <QTimer>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

// The default microphone into MPEG-4 with AAC, 48 kHz mono, high quality. Qt adds its own file
// extension to the requested name and completes the file only around the time it reports the
// stopped state: on a busy machine the muxer may still be writing the movie box then, so the take
// is reported finished only once the file is whole. Everything a take needs but the microphone is
// made ready when the capture is made (its block opening), so that Record has only to join the
// microphone and start; the microphone is let go as soon as the take is over.
class QtVoiceCapture : public VoiceCapture
{
    Q_OBJECT

public:
    explicit QtVoiceCapture(QObject *parent = nullptr);
    // How often a stopped take's file is looked at until it is whole.
    static constexpr int wholeCheckMs = 50;

    bool hasMicrophone() const override;
    std::optional<QString> unavailableReason() const override;
    std::optional<QString> begin(const QString &filePath) override;
    void end() override;
    void abort() override;

    // Whether MPEG-4 can carry AAC that this system encodes; without it Qt quietly writes MP3.
    static bool encodesAAC();

private:
    // Brings up the sound system and the codec list, which take a good part of a second on a busy
    // machine the first time they are asked for.
    static void bringUpSoundSystem();
    // The session, the recorder and the input, made and set up but not joined: an input outside
    // a session opens no device, so the microphone is opened only by begin().
    void prepare();
    // Lets go of the last take's session (and the microphone with it) and prepares the next, once
    // no take is using it.
    void renewLater();
    void reset();
    void reportOnceWhole();

    QMediaCaptureSession *m_session = nullptr;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    bool m_ending = false;
    // The prepared set has recorded a take: it is not used for another.
    bool m_used = false;
    // A take is under way or finishing on the set.
    bool m_taking = false;
    // The first buffer of sound has come through.
    bool m_heard = false;
    QString m_written;
    QTimer m_whole;
};
