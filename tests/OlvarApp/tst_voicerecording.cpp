// The real recorder and player on Qt Multimedia, against a private sound server: a pulseaudio
// daemon of the suite's own, whose null sink's monitor feeds the default microphone, fed a tone the
// suite plays into the sink. A take is a complete MPEG-4 file with AAC audio (not the MP3 Qt
// falls back to), named ".m4a", that plays to its end; a take cut by the limit is kept.

#include "OlvarApp/VoiceNotes/QtVoiceAudioEngine.h"
#include "OlvarApp/VoiceNotes/QtVoiceCapture.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include <QDataStream>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// A 16-bit mono sine tone as a WAV file.
void writeTone(const QString &path, double seconds)
{
    const int rate = 48000;
    const qint32 samples = qint32(rate * seconds);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << qint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << qint32(16) << qint16(1) << qint16(1) << qint32(rate) << qint32(rate * 2) << qint16(2) << qint16(16);
    out.writeRawData("data", 4);
    out << qint32(samples * 2);
    for (qint32 i = 0; i < samples; ++i)
        out << qint16(std::lround(12000 * std::sin(2 * M_PI * 440 * i / rate)));
}

// The four-letter boxes of an MPEG-4 file, in order, descending into the ones that hold others.
QByteArrayList boxes(const QByteArray &data, qsizetype from, qsizetype to)
{
    static const QByteArrayList containers{"moov", "trak", "mdia", "minf", "stbl"};
    QByteArrayList found;
    qsizetype at = from;
    while (at + 8 <= to) {
        const quint32 size = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        if (size < 8 || at + size > to)
            break;
        found << type;
        if (containers.contains(type))
            found << boxes(data, at + 8, at + size);
        if (type == "stsd" && size > 24)
            found << data.mid(at + 20, 4); // the first sample entry: "mp4a" for AAC
        at += size;
    }
    return found;
}

} // namespace

class TestVoiceRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_runtime.isValid());
        const QString socket = m_runtime.filePath(QStringLiteral("native"));
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
        m_server.setProgram(QStringLiteral("pulseaudio"));
        m_server.setArguments({QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("-n"), QStringLiteral("--disable-shm=yes"),
                               QStringLiteral("--load=module-null-sink sink_name=olvar_test"),
                               // A monitor is not offered as a microphone; a source remapped from it is.
                               QStringLiteral("--load=module-remap-source master=olvar_test.monitor source_name=olvar_mic"),
                               QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_runtime.path());
        m_server.setProcessEnvironment(environment);
        m_server.start();
        QVERIFY2(m_server.waitForStarted(), "pulseaudio is missing: run scripts/install-deps.sh");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
        QCOMPARE(QProcess::execute(QStringLiteral("pactl"),
                                   {QStringLiteral("set-default-source"), QStringLiteral("olvar_mic")}),
                 0);
        QVERIFY2(QtVoiceCapture::encodesAAC(), "no AAC encoder: run scripts/install-deps.sh");
        writeTone(m_runtime.filePath(QStringLiteral("tone.wav")), 8);
        VoiceTakeFolder::removeStaleTakes();
    }

    void cleanupTestCase()
    {
        // Only the daemon this suite started.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }

    void cleanup()
    {
        if (m_tone.state() != QProcess::NotRunning) {
            m_tone.kill();
            m_tone.waitForFinished();
        }
    }

    // Three seconds of tone through the real recorder: an MPEG-4 file with AAC audio, which plays
    // to its end.
    void aTakeIsAacInMpeg4AndPlays()
    {
        playTone();
        SavedVoiceRecorder recorder;
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
        QTest::qWait(3000);
        recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(recorder.recordedDuration(), 3);
        const QString path = recorder.recordedPath();
        QVERIFY(path.endsWith(QStringLiteral(".m4a")));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("olvar-voice-")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const QByteArrayList found = boxes(data, 0, data.size());
        QCOMPARE(found.value(0), QByteArray("ftyp"));
        QVERIFY2(found.contains("moov") && found.contains("mp4a"), found.join(' ').constData());
        // Nothing else of the take is left in the folder.
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files).size(), 1);

        QtVoiceAudioEngine engine;
        QSignalSpy ready(&engine, &VoiceAudioEngine::ready);
        QSignalSpy ended(&engine, &VoiceAudioEngine::ended);
        QSignalSpy failed(&engine, &VoiceAudioEngine::failed);
        engine.open(path);
        QTRY_VERIFY_WITH_TIMEOUT(ready.size() == 1 || !failed.isEmpty(), 10000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        // The pipeline takes a moment to open the device, more so under the sanitizers and load, so
        // the sound may be shorter than the wall-clock length; it is never longer.
        QTRY_VERIFY2_WITH_TIMEOUT(engine.duration() > 0.5 && engine.duration() < 3.6,
                                  qPrintable(QString::number(engine.duration())), 5000);
        engine.play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
        recorder.discard();
        QVERIFY(!QFileInfo::exists(path));
    }

    // A take cut by a short limit is published like a stopped one.
    void aTakeCutByTheLimitIsKept()
    {
        playTone();
        SavedVoiceRecorder recorder;
        recorder.setLimit(std::chrono::milliseconds(2200));
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(recorder.recordedDuration(), 2);
        QVERIFY(QFileInfo(recorder.recordedPath()).size() > 0);
        recorder.discard();
    }

private:
    void playTone()
    {
        m_tone.start(QStringLiteral("paplay"), {QStringLiteral("--device=olvar_test"), m_runtime.filePath("tone.wav")});
        QVERIFY(m_tone.waitForStarted());
    }

    QTemporaryDir m_runtime;
    QProcess m_server;
    QProcess m_tone;
};

QTEST_MAIN(TestVoiceRecording)
#include "tst_voicerecording.moc"
