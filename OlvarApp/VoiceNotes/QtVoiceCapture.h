#pragma once

#include "OlvarApp/VoiceNotes/VoiceCapture.h"

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

// The default microphone into MPEG-4 with AAC, 48 kHz mono, high quality. Qt adds its own file
// extension to the requested name and completes the file only once it reports the stopped state,
// so the file is taken from there.
class QtVoiceCapture : public VoiceCapture
{
    Q_OBJECT

public:
    explicit QtVoiceCapture(QObject *parent = nullptr);

    bool hasMicrophone() const override;
    std::optional<QString> unavailableReason() const override;
    std::optional<QString> begin(const QString &filePath) override;
    void end() override;
    void abort() override;

    // Whether MPEG-4 can carry AAC that this system encodes; without it Qt quietly writes MP3.
    static bool encodesAAC();

private:
    void reset();

    QMediaCaptureSession *m_session = nullptr;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    bool m_ending = false;
};
