#pragma once

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

// A pulseaudio daemon of the test's own, so that nothing reaches the machine's sound: a null sink
// ("olvar_test") whose monitor, remapped as a source ("olvar_mic"), is the default microphone, so a
// tone played into the sink is what a recorder hears. Clients find it through PULSE_SERVER, which
// start() sets for this process and which `environment()` adds for programs it starts. Only the
// daemon this started is ended.
class PrivateSoundServer
{
public:
    PrivateSoundServer() = default;
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;
    ~PrivateSoundServer() { stop(); }

    // Starts the daemon and makes its source the default one; false with `failure` set when the
    // server or its tools are missing.
    bool start(QString &failure)
    {
        if (!m_runtime.isValid()) {
            failure = QStringLiteral("no temporary folder");
            return false;
        }
        const QString socket = m_runtime.filePath(QStringLiteral("native"));
        m_address = QStringLiteral("unix:") + socket;
        qputenv("PULSE_SERVER", m_address.toUtf8());
        m_server.setProgram(QStringLiteral("pulseaudio"));
        m_server.setArguments(
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
             QStringLiteral("--disable-shm=yes"), QStringLiteral("--load=module-null-sink sink_name=olvar_test"),
             // A monitor is not offered as a microphone; a source remapped from it is.
             QStringLiteral("--load=module-remap-source master=olvar_test.monitor source_name=olvar_mic"),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_runtime.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_server.setProcessEnvironment(environment);
        m_server.start();
        if (!m_server.waitForStarted()) {
            failure = QStringLiteral("pulseaudio is missing: run scripts/install-deps.sh");
            return false;
        }
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000)) {
            failure = QStringLiteral("pulseaudio did not open its socket");
            return false;
        }
        if (pactl({QStringLiteral("set-default-source"), QStringLiteral("olvar_mic")}) != 0) {
            failure = QStringLiteral("pactl could not choose the test microphone");
            return false;
        }
        // A null sink left to itself mixes two seconds at a time, and its monitor hands a new
        // recording stream nothing until the next two seconds: the microphone would be slow in a
        // way no real one is. A stream of silence asking for a short latency keeps it mixing in
        // small steps, as a sound card runs.
        QProcessEnvironment silence = environment;
        silence.insert(QStringLiteral("PULSE_SERVER"), m_address);
        m_steady.setProcessEnvironment(silence);
        m_steady.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=olvar_test"),
                                                 QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"),
                                                 QStringLiteral("/dev/zero")});
        if (!m_steady.waitForStarted()) {
            failure = QStringLiteral("pacat is missing: run scripts/install-deps.sh");
            return false;
        }
        return true;
    }

    void stop()
    {
        stopTone();
        stopListening();
        if (m_steady.state() != QProcess::NotRunning) {
            m_steady.kill();
            m_steady.waitForFinished();
        }
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Takes the microphone away, leaving the sink's monitor as the only source, and puts it back
    // as the default one.
    bool unplugMicrophone() { return pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}) == 0; }
    bool plugMicrophone()
    {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                      QStringLiteral("master=olvar_test.monitor"), QStringLiteral("source_name=olvar_mic")})
                   == 0
            && pactl({QStringLiteral("set-default-source"), QStringLiteral("olvar_mic")}) == 0;
    }

    // The server's address for a program started with `environment`.
    void addTo(QProcessEnvironment &environment) const
    {
        environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    }

    // A 16-bit mono 440 Hz tone of the given length as a WAV file in the server's folder; its path.
    QString tone(double seconds)
    {
        return wav(QStringLiteral("tone-%1.wav").arg(seconds), seconds, [](qint32 i, int rate) {
            return 12000 * std::sin(2 * M_PI * 440 * i / rate);
        });
    }

    // Beeps as a WAV file: in each of its seconds, 0.4 s of a tone whose pitch tells the second
    // (`beepHz` of it, the pitches coming round again every 20 s), then silence; its path.
    QString beeps(int seconds)
    {
        return wav(QStringLiteral("beeps-%1.wav").arg(seconds), seconds, [](qint32 i, int rate) {
            const int second = i / rate % 20;
            const int within = i % rate;
            return within < rate * 4 / 10 ? 12000 * std::sin(2 * M_PI * beepHz(second) * within / rate) : 0.0;
        });
    }
    static constexpr double beepHz(int second) { return 500 + 100 * second; }

    // Plays the file into the sink, so that the microphone hears it; a tone still playing is
    // stopped first.
    bool playIntoMicrophone(const QString &wav)
    {
        stopTone();
        m_tone.start(QStringLiteral("paplay"), {QStringLiteral("--device=olvar_test"), wav});
        return m_tone.waitForStarted();
    }
    bool isPlayingTone() const { return m_tone.state() != QProcess::NotRunning; }
    void stopTone()
    {
        if (m_tone.state() == QProcess::NotRunning)
            return;
        m_tone.kill();
        m_tone.waitForFinished();
    }

    const QString &address() const { return m_address; }

    // Records what is played into the sink, as a listener hears it, into a WAV file in the
    // server's folder until stopListening(); its path, empty when the recording did not start.
    QString listen()
    {
        stopListening();
        const QString path = m_runtime.filePath(QStringLiteral("heard.wav"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
        m_listener.setProcessEnvironment(environment);
        const int recordingBefore = recordingPrograms();
        m_listener.start(QStringLiteral("parecord"),
                         {QStringLiteral("--device=olvar_test.monitor"), QStringLiteral("--file-format=wav"),
                          QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                          QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=20"), path});
        if (!m_listener.waitForStarted())
            return {};
        // Started is not yet listening: on a loaded machine parecord can take a second or more to
        // reach the server, and what plays meanwhile would be missing from what was heard.
        QDeadlineTimer deadline(20000);
        while (recordingBefore >= 0 && recordingPrograms() <= recordingBefore && !deadline.hasExpired()
               && m_listener.state() == QProcess::Running)
            QThread::msleep(50);
        return path;
    }
    void stopListening()
    {
        if (m_listener.state() == QProcess::NotRunning)
            return;
        // Asked to end, parecord completes the file's header.
        m_listener.terminate();
        if (!m_listener.waitForFinished(5000)) {
            m_listener.kill();
            m_listener.waitForFinished();
        }
    }

    // How many programs are recording from the server's sources now (the remapped microphone's
    // own feed from the monitor is the server's, not a program's); -1 when pactl cannot tell.
    int recordingPrograms() const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return -1;
        int programs = 0;
        for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            // index, source, client ("-" for the server's own modules), driver, format
            if (fields.size() > 2 && fields.at(2) != "-")
                ++programs;
        }
        return programs;
    }

private:
    // A 16-bit mono 48 kHz WAV file of the given length in the server's folder, each sample from
    // `sample(index, rate)`; its path, empty when it cannot be written.
    template<typename Sample>
    QString wav(const QString &name, double seconds, Sample sample)
    {
        const QString path = m_runtime.filePath(name);
        const int rate = 48000;
        const qint32 samples = qint32(rate * seconds);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QDataStream out(&file);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        out << qint32(36 + samples * 2);
        out.writeRawData("WAVEfmt ", 8);
        out << qint32(16) << qint16(1) << qint16(1) << qint32(rate) << qint32(rate * 2) << qint16(2) << qint16(16);
        out.writeRawData("data", 4);
        out << qint32(samples * 2);
        for (qint32 i = 0; i < samples; ++i)
            out << qint16(std::lround(sample(i, rate)));
        return path;
    }

    int pactl(const QStringList &arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("pactl"), arguments);
        if (!tool.waitForFinished(10000))
            return -1;
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QTemporaryDir m_runtime;
    QProcess m_server;
    QProcess m_tone;
    QProcess m_steady;
    QProcess m_listener;
    QString m_address;
};
