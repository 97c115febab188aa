// GStreamer's headers come first: GLib's use words Qt makes macros of.
#include <gst/gst.h>

#include "Platform/VoiceMedia/GstVoiceCapture.h"

#include "Platform/VoiceAudio/Mpeg4File.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>

namespace {

// The elements of a take, by plugin.
constexpr const char *takePluginNames[] = {"coreelements", "autodetect", "pulseaudio", "audioconvert",
                                           "audioresample", "voaacenc", "audioparsers", "isomp4"};
constexpr const char *takeElementNames[] = {"autoaudiosrc", "queue", "audioconvert", "audioresample",
                                            "voaacenc", "aacparse", "mp4mux", "filesink"};

// Ten seconds of sound may wait between the microphone and an encoder held up by a busy machine;
// the microphone is never held up by it.
constexpr const char *takePipeline
    = "autoaudiosrc name=microphone"
      " ! queue max-size-time=10000000000 max-size-buffers=0 max-size-bytes=0"
      " ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1"
      " ! voaacenc name=encoder ! aacparse ! mp4mux ! filesink name=file";

// What the microphone's element may hold while the rest of the process is kept from running, as on
// a busy machine: its own default of 0.2 s overflows there, and the sound lost leaves a gap in the
// take that its stored length still counts.
constexpr gint64 microphoneBufferMicroseconds = 3'000'000;

// The microphone's element is made only once the pipeline gets ready (the automatic source picks
// it then): it is given its buffer as it joins.
void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    if (!GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE))
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-time"))
        g_object_set(element, "buffer-time", microphoneBufferMicroseconds, nullptr);
}

bool gstreamerReady()
{
    static const bool ready = [] {
        GError *error = nullptr;
        const bool initialised = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        return initialised;
    }();
    return ready;
}

// Loading the plugins' libraries is most of a first take's set-up: done once a process, at once.
void loadTakePlugins()
{
    static const bool loaded = [] {
        for (const char *name : takePluginNames) {
            if (GstPlugin *plugin = gst_plugin_load_by_name(name))
                gst_object_unref(plugin);
        }
        return true;
    }();
    Q_UNUSED(loaded);
}

QString messageText(GstMessage *message)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error && error->message ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return text.isEmpty() ? QStringLiteral("the microphone stopped") : text;
}

// What the encoder's first buffer is told to: the capture, for as long as it lives.
struct Listener
{
    QPointer<GstVoiceCapture> capture;
    std::atomic_bool *heard;
    quint64 pipeline;
};

} // namespace

GstVoiceCapture::GstVoiceCapture(QObject *parent)
    : VoiceCapture(parent)
{
    m_bus.setInterval(busCheckMs);
    connect(&m_bus, &QTimer::timeout, this, &GstVoiceCapture::readBus);
    // The sound system, the codec list and the pipeline's pieces come up on first use, which
    // takes a good part of a second on a busy machine: let that be when the block that records
    // opens, not when Record is pressed.
    QTimer::singleShot(0, this, [this] {
        hasMicrophone();
        prepare();
    });
}

GstVoiceCapture::~GstVoiceCapture()
{
    release();
}

bool GstVoiceCapture::encodesAAC()
{
    if (!gstreamerReady())
        return false;
    for (const char *name : takeElementNames) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

bool GstVoiceCapture::hasMicrophone() const
{
    return !QMediaDevices::audioInputs().isEmpty();
}

std::optional<QString> GstVoiceCapture::unavailableReason() const
{
    if (!encodesAAC())
        return QStringLiteral("this system can't encode AAC audio (install the GStreamer \"bad\" plugins)");
    return std::nullopt;
}

void GstVoiceCapture::prepare()
{
    if (m_pipeline || m_taking || !encodesAAC())
        return;
    loadTakePlugins();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(takePipeline, &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    GstElement *encoder = gst_bin_get_by_name(GST_BIN(pipeline), "encoder");
    GstPad *encoderInput = gst_element_get_static_pad(encoder, "sink");
    m_heard = false;
    // Told on the streaming thread; the capture hears of it on its own.
    gst_pad_add_probe(
        encoderInput, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            auto *listener = static_cast<Listener *>(data);
            if (!listener->heard->exchange(true)) {
                QPointer<GstVoiceCapture> capture = listener->capture;
                QMetaObject::invokeMethod(
                    capture.data(),
                    [capture, pipeline = listener->pipeline] {
                        if (capture && capture->m_taking && capture->m_pipelineNumber == pipeline)
                            emit capture->soundStarted();
                    },
                    Qt::QueuedConnection);
            }
            return GST_PAD_PROBE_REMOVE;
        },
        new Listener{this, &m_heard, ++m_pipelineNumber}, [](gpointer data) { delete static_cast<Listener *>(data); });
    gst_object_unref(encoderInput);
    gst_object_unref(encoder);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    // The source alone is made ready: it is chosen and joined to the sound server, which on a busy
    // machine takes most of half a second, but no stream comes from the microphone. The rest
    // waits for the press, the file among them, which is named only then. Should this fail,
    // starting the take says why.
    GstElement *microphone = gst_bin_get_by_name(GST_BIN(pipeline), "microphone");
    gst_element_set_state(microphone, GST_STATE_READY);
    gst_object_unref(microphone);
    m_pipeline = pipeline;
}

void GstVoiceCapture::prepareLater()
{
    QTimer::singleShot(0, this, &GstVoiceCapture::prepare);
}

void GstVoiceCapture::release()
{
    m_bus.stop();
    if (!m_pipeline)
        return;
    // Returns once the streaming threads have stopped: nothing of this pipeline runs afterwards.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    // A pipeline never started has only its source made ready, which the pipeline's own state
    // does not tell: it leaves the sound server by itself.
    GstElement *microphone = gst_bin_get_by_name(GST_BIN(m_pipeline), "microphone");
    gst_element_set_state(microphone, GST_STATE_NULL);
    gst_object_unref(microphone);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_heard = false;
}

std::optional<QString> GstVoiceCapture::begin(const QString &filePath)
{
    if (!hasMicrophone())
        return QStringLiteral("no microphone is connected");
    if (const std::optional<QString> reason = unavailableReason())
        return reason;
    if (m_taking) {
        release();
        m_taking = false;
    }
    prepare();
    if (!m_pipeline)
        return QStringLiteral("couldn't start the mic");
    GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file");
    g_object_set(file, "location", QFile::encodeName(filePath).constData(), nullptr);
    gst_object_unref(file);
    m_written = filePath;
    m_ending = false;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        const QString reason = message ? messageText(message) : QStringLiteral("couldn't start the mic");
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        release();
        QFile::remove(filePath);
        prepareLater();
        return reason;
    }
    m_taking = true;
    m_bus.start();
    return std::nullopt;
}

void GstVoiceCapture::readBus()
{
    if (!m_pipeline)
        return;
    GstBus *bus = gst_element_get_bus(m_pipeline);
    while (m_pipeline) {
        GstMessage *message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message)
            break;
        const bool failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        const QString reason = failed ? messageText(message) : QString();
        gst_message_unref(message);
        if (failed)
            breakOff(reason);
        else if (m_ending)
            finishFile();
    }
    gst_object_unref(bus);
}

void GstVoiceCapture::end()
{
    if (!m_taking || m_ending)
        return;
    m_ending = true;
    // The microphone ends its stream; the muxer completes the file and the end reaches the bus.
    gst_element_send_event(m_pipeline, gst_event_new_eos());
}

void GstVoiceCapture::finishFile()
{
    // Closes the file.
    release();
    m_taking = false;
    m_ending = false;
    prepareLater();
    if (!Mpeg4File::isComplete(m_written)) {
        QFile::remove(m_written);
        emit failed(QStringLiteral("the recording didn't finish writing"));
        return;
    }
    // Stopped before any sound reached the muxer, the file is whole but empty, and no player
    // can open it: that is a failed take, not a finished one.
    if (!Mpeg4File::holdsSamples(m_written)) {
        QFile::remove(m_written);
        emit failed(QStringLiteral("no sound reached the recorder"));
        return;
    }
    emit finished(m_written);
}

void GstVoiceCapture::breakOff(const QString &reason)
{
    release();
    m_taking = false;
    m_ending = false;
    prepareLater();
    emit failed(reason);
}

void GstVoiceCapture::abort()
{
    release();
    m_taking = false;
    m_ending = false;
    prepareLater();
}
