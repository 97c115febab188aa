#pragma once

#include "Platform/VoiceAudio/VoiceCapture.h"

#include <QTimer>

#include <atomic>

typedef struct _GstElement GstElement;

// The default microphone into MPEG-4 with AAC, 48 kHz mono, on a GStreamer pipeline of its own:
// microphone, conversion, encoder, muxer and file, built whole and started whole. Qt Multimedia's
// recorder links its encoder into a capture pipeline that is already running, and on a busy
// machine about every second first take left the encoder unstarted, so that the take heard
// nothing for as long as it ran. Qt Multimedia still says whether there is a microphone and an AAC
// encoder.
//
// The next take's pipeline is built, its plugins loaded and its source joined to the sound server,
// when the capture is made (its block opening) and after each take, and left ready: the microphone
// gives a stream only from begin(), which then has only that stream to ask for. Every buffer the
// microphone gives from then on is kept.
class GstVoiceCapture : public VoiceCapture
{
    Q_OBJECT

public:
    explicit GstVoiceCapture(QObject *parent = nullptr);
    ~GstVoiceCapture() override;
    // How often a running pipeline's messages are read.
    static constexpr int busCheckMs = 20;

    bool hasMicrophone() const override;
    std::optional<QString> unavailableReason() const override;
    std::optional<QString> begin(const QString &filePath) override;
    void end() override;
    void abort() override;

    // Whether this system encodes AAC into MPEG-4.
    static bool encodesAAC();

private:
    // Builds the next take's pipeline, when there is none.
    void prepare();
    void prepareLater();
    // Stops the pipeline and lets it go, with the microphone.
    void release();
    void readBus();
    void finishFile();
    void breakOff(const QString &reason);

    GstElement *m_pipeline = nullptr;
    QString m_written;
    bool m_taking = false;
    bool m_ending = false;
    // Set on the pipeline's streaming thread when the first buffer reaches the encoder.
    std::atomic_bool m_heard = false;
    // Which pipeline is the capture's: what an earlier one heard is no news of this one.
    quint64 m_pipelineNumber = 0;
    QTimer m_bus;
};
