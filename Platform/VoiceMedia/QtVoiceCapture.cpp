#include "Platform/VoiceMedia/QtVoiceCapture.h"

#include "Platform/VoiceAudio/Mpeg4File.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QThreadPool>
#include <QUrl>

#include <atomic>

#include <dlfcn.h>

namespace {

// What Qt Multimedia's GStreamer backend builds a take's pipeline from, by plugin name.
constexpr const char *voiceCapturePluginNames[] = {"coreelements", "autodetect", "volume", "encoding",
                                                   "isomp4", "voaacenc", "audioparsers", "audiorate",
                                                   "audioconvert", "audioresample"};

// Loading the libraries of those plugins is most of the first take's set-up. This loads them on a
// pool thread, once a process, so that the first press on Record does not wait for them; it
// opens no device and makes no element. The application does not link GStreamer itself: it
// borrows the library Qt's media backend has loaded, and leaves it alone when there is none.
void loadCapturePluginsAhead()
{
    static std::atomic_bool asked = false;
    if (asked.exchange(true))
        return;
    void *gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gstreamer) {
        asked = false;
        return;
    }
    using LoadByName = void *(*)(const char *);
    using Unref = void (*)(void *);
    const auto loadByName = reinterpret_cast<LoadByName>(dlsym(gstreamer, "gst_plugin_load_by_name"));
    const auto unref = reinterpret_cast<Unref>(dlsym(gstreamer, "gst_object_unref"));
    if (!loadByName || !unref) {
        dlclose(gstreamer);
        return;
    }
    // GStreamer's registry loads plugins safely from any thread.
    QThreadPool::globalInstance()->start([gstreamer, loadByName, unref] {
        for (const char *name : voiceCapturePluginNames) {
            if (void *plugin = loadByName(name))
                unref(plugin);
        }
        dlclose(gstreamer);
    });
}

} // namespace

QtVoiceCapture::QtVoiceCapture(QObject *parent)
    : VoiceCapture(parent)
{
    // The recorder's own time limit for a stopped take ends the wait for a file that never becomes
    // whole.
    m_whole.setInterval(wholeCheckMs);
    connect(&m_whole, &QTimer::timeout, this, &QtVoiceCapture::reportOnceWhole);
    // The sound system, the codec list and the recording pipeline's pieces come up on first use,
    // which takes a good part of a second on a busy machine: let that be when the block that
    // records opens, not when Record is pressed.
    QTimer::singleShot(0, this, [this] {
        bringUpSoundSystem();
        loadCapturePluginsAhead();
        prepare();
    });
}

void QtVoiceCapture::prepare()
{
    if (m_session)
        return;
    m_used = false;
    m_session = new QMediaCaptureSession(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setRecorder(m_recorder);
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setAudioSampleRate(48000);
    m_recorder->setAudioChannelCount(1);
    m_recorder->setQuality(QMediaRecorder::HighQuality);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantQualityEncoding);
    m_input = new QAudioInput(QMediaDevices::defaultAudioInput(), this);
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        if (state != QMediaRecorder::StoppedState || !m_ending)
            return;
        m_ending = false;
        m_written = m_recorder->actualLocation().toLocalFile();
        reportOnceWhole();
    });
    // The recorder's duration is that of the sound its encoder has been given: it moves once the
    // first buffer has come through.
    connect(m_recorder, &QMediaRecorder::durationChanged, this, [this](qint64 duration) {
        if (duration <= 0 || m_heard)
            return;
        m_heard = true;
        emit soundStarted();
    });
    connect(m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &reason) {
        m_ending = false;
        m_taking = false;
        renewLater();
        emit failed(reason.isEmpty() ? QStringLiteral("the microphone stopped") : reason);
    });
}

void QtVoiceCapture::renewLater()
{
    QTimer::singleShot(0, this, [this] {
        if (m_taking)
            return;
        if (m_used)
            reset();
        prepare();
    });
}

bool QtVoiceCapture::encodesAAC()
{
    QMediaFormat format(QMediaFormat::MPEG4);
    return format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC);
}

void QtVoiceCapture::bringUpSoundSystem()
{
    QMediaDevices::audioInputs();
    encodesAAC();
}

bool QtVoiceCapture::hasMicrophone() const
{
    return !QMediaDevices::audioInputs().isEmpty();
}

std::optional<QString> QtVoiceCapture::unavailableReason() const
{
    if (!encodesAAC())
        return QStringLiteral("this system can't encode AAC audio (install the GStreamer \"bad\" plugins)");
    return std::nullopt;
}

void QtVoiceCapture::reportOnceWhole()
{
    if (!Mpeg4File::isComplete(m_written)) {
        if (!m_whole.isActive())
            m_whole.start();
        return;
    }
    m_whole.stop();
    m_taking = false;
    renewLater();
    // Stopped before any sound reached the muxer (a microphone slow to start), the file is whole
    // but empty, and no player would open it: that is a failed take, not a finished one.
    if (!Mpeg4File::holdsSamples(m_written)) {
        QFile::remove(m_written);
        emit failed(QStringLiteral("no sound reached the recorder"));
        return;
    }
    emit finished(m_written);
}

void QtVoiceCapture::reset()
{
    m_whole.stop();
    if (m_recorder)
        m_recorder->disconnect(this);
    delete m_recorder;
    delete m_input;
    delete m_session;
    m_recorder = nullptr;
    m_input = nullptr;
    m_session = nullptr;
    m_ending = false;
    m_heard = false;
    m_used = false;
    m_taking = false;
}

std::optional<QString> QtVoiceCapture::begin(const QString &filePath)
{
    if (!hasMicrophone())
        return QStringLiteral("no microphone is connected");
    if (const std::optional<QString> reason = unavailableReason())
        return reason;
    if (m_used)
        reset();
    prepare();
    m_used = true;
    m_taking = true;
    m_ending = false;
    m_heard = false;
    const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
    if (m_input->device() != microphone)
        m_input->setDevice(microphone);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(filePath));
    m_session->setAudioInput(m_input);
    m_recorder->record();
    if (m_recorder->error() != QMediaRecorder::NoError) {
        const QString reason = m_recorder->errorString();
        reset();
        renewLater();
        return reason.isEmpty() ? QStringLiteral("couldn't start the mic") : reason;
    }
    return std::nullopt;
}

void QtVoiceCapture::end()
{
    if (!m_recorder)
        return;
    m_ending = true;
    m_recorder->stop();
}

void QtVoiceCapture::abort()
{
    if (m_recorder)
        m_recorder->disconnect(this);
    m_whole.stop();
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
        m_recorder->stop();
    reset();
    renewLater();
}
