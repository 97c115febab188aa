// The real recorder and player on Qt Multimedia, the recorder in the application's capture
// program as the application runs it, against a private sound server: a pulseaudio
// daemon of the suite's own, whose null sink's monitor feeds the default microphone, fed a tone the
// suite plays into the sink. A take is a complete MPEG-4 file with AAC audio (not the MP3 Qt
// falls back to), named ".m4a", that plays to its end; a take cut by the limit is kept; the length
// a take stores is that of the sound it holds, also on a busy machine.

#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayerModel.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceMediaLibrary.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"
#include "Platform/VoiceMedia/QtVoiceAudioEngine.h"
#include "Platform/VoiceMedia/GstVoiceCapture.h"

#include "OlvarCore/Script/ScriptImageBlock.h"

#include "tests/Support/CpuLoad.h"
#include "tests/Support/HeardAudio.h"
#include "tests/Support/PrivateSoundServer.h"

#include <QAudioDevice>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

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

using HeardAudio::Beep;
using HeardAudio::decodedSeconds;
using HeardAudio::firstBeep;

// A stored note's audio as the media host would give it.
QCoro::Task<QByteArray> fetched(QByteArray audio)
{
    co_return audio;
}

} // namespace

class TestVoiceRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
        QString failure;
        QVERIFY2(m_sound.start(failure), qPrintable(failure));
        QVERIFY2(GstVoiceCapture::encodesAAC(), "no AAC encoder: run scripts/install-deps.sh");
        m_tone = m_sound.tone(8);
        m_longTone = m_sound.tone(40);
        QVERIFY(!m_tone.isEmpty() && !m_longTone.isEmpty());
        VoiceTakeFolder::removeStaleTakes();
    }

    void cleanupTestCase() { m_sound.stop(); }

    void cleanup() { m_sound.stopTone(); }

    // Run from elsewhere than the program's folder (as this suite is), the player and the capture
    // come from the media library this program has loaded, not the stand-ins for a missing one.
    void theLoadedMediaLibraryIsUsed()
    {
        QObject owner;
        QVERIFY(qobject_cast<QtVoiceAudioEngine *>(VoiceMediaLibrary::makeEngine(&owner)));
        const std::unique_ptr<VoiceCapture> capture(VoiceMediaLibrary::makeCapture());
        QVERIFY(qobject_cast<GstVoiceCapture *>(capture.get()));
    }

    // Three seconds of tone through the real recorder: an MPEG-4 file with AAC audio, which plays
    // to its end.
    void aTakeIsAacInMpeg4AndPlays()
    {
        playTone();
        SavedVoiceRecorder recorder(programCapture(), {});
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recordUntilHeard(recorder, finished, [&] {
            waitForSound(recorder);
            QTest::qWait(3000);
            recorder.stop();
        });
        if (QTest::currentTestFailed())
            return;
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

    // A take stores the length of the sound it holds, counted from the microphone's first buffer,
    // not the time since Record was pressed: on a busy machine the microphone can take seconds to
    // start, and the file can hold less than the time the take ran. Within 0.2 s of what a decoder
    // hears in the file, however long the start took, with every processor kept busy beside it as
    // well; and a take that heard sound is never refused for holding none.
    void aTakeStoresTheLengthOfItsSound_data()
    {
        QTest::addColumn<int>("keepMs");
        QTest::addColumn<bool>("busy");
        QTest::newRow("1.2 s") << 1200 << false;
        QTest::newRow("2.7 s") << 2700 << false;
        QTest::newRow("4.4 s") << 4400 << false;
        QTest::newRow("1.2 s, busy machine") << 1200 << true;
        QTest::newRow("6.5 s, busy machine") << 6500 << true;
    }
    void aTakeStoresTheLengthOfItsSound()
    {
        QFETCH(int, keepMs);
        QFETCH(bool, busy);
        QVERIFY(m_sound.playIntoMicrophone(m_longTone));
        std::optional<CpuLoad> load;
        if (busy) {
            load.emplace();
            QVERIFY(load->workers() > 0);
        }
        SavedVoiceRecorder recorder(programCapture(), {});
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
        waitForSound(recorder);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
        QTest::qWait(keepMs);
        recorder.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || recorder.failureReason(), 20000);
        QVERIFY2(!finished.isEmpty(), qPrintable(recorder.failureReason().value_or(QString())));
        load.reset();
        const double heard = decodedSeconds(recorder.recordedPath());
        QVERIFY2(heard > 0, "the take does not decode");
        const QString lengths = QStringLiteral("stored %1 s, heard %2 s").arg(recorder.recordedSeconds()).arg(heard);
        qInfo().noquote() << lengths;
        QVERIFY2(std::abs(recorder.recordedSeconds() - heard) <= 0.2, qPrintable(lengths));
        QCOMPARE(recorder.recordedDuration(), SavedVoiceRecorder::wholeSeconds(recorder.recordedSeconds()));
        recorder.discard();
    }

    // A take holds the sound from the press on: beeps that start as Record is pressed, one a
    // second at a pitch that tells the second, and the take's first beep is the press's second 0.
    // The first take of a block, pressed 1.5 s after the block opened (its capture program the
    // one started ahead by the block before), and a later take; on a calm and on a busy machine.
    void aTakeKeepsItsFirstSecond_data()
    {
        QTest::addColumn<int>("openMs");
        QTest::addColumn<bool>("later");
        QTest::addColumn<bool>("busy");
        QTest::newRow("first take") << 1500 << false << false;
        QTest::newRow("first take, busy machine") << 1500 << false << true;
        QTest::newRow("later take") << 1500 << true << false;
        QTest::newRow("later take, busy machine") << 1500 << true << true;
    }
    void aTakeKeepsItsFirstSecond()
    {
        QFETCH(int, openMs);
        QFETCH(bool, later);
        QFETCH(bool, busy);
        const QString beeps = m_sound.beeps(8);
        QVERIFY(!beeps.isEmpty());
        std::optional<CpuLoad> load;
        if (busy) {
            load.emplace();
            QVERIFY(load->workers() > 0);
        }
        SavedVoiceRecorder recorder(programCapture(), {});
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        QTest::qWait(openMs);
        const auto take = [&] {
            finished.clear();
            QVERIFY(m_sound.playIntoMicrophone(beeps));
            recorder.start();
            QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
            waitForSound(recorder);
            QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
            QTest::qWait(2500);
            recorder.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || recorder.failureReason(), 20000);
            QVERIFY2(!finished.isEmpty(), qPrintable(recorder.failureReason().value_or(QString())));
        };
        if (later) {
            take();
            if (QTest::currentTestFailed())
                return;
            m_sound.stopTone();
            QTest::qWait(500);
        }
        take();
        if (QTest::currentTestFailed())
            return;
        load.reset();
        const std::optional<Beep> first = firstBeep(recorder.recordedPath());
        QVERIFY2(first, "the take holds no beep");
        qInfo().noquote() << QStringLiteral("first beep: second %1, %2 s into the take of %3 s")
                                 .arg(first->second)
                                 .arg(first->at)
                                 .arg(recorder.recordedSeconds());
        QCOMPARE(first->second, 0);
        recorder.discard();
    }

    // A monitor of the machine's own output is no microphone when it is the only source: Record
    // then says once how to connect or allow one, and starts nothing, whether pressed before the
    // capture program has said so (it refuses the take) or after; with a microphone beside the
    // monitor, a take starts once the program has seen it.
    void aMonitorAloneIsNoMicrophone()
    {
        QVERIFY(m_sound.unplugMicrophone());
        QTRY_VERIFY_WITH_TIMEOUT(QMediaDevices::audioInputs().isEmpty(), 10000);
        VoiceCapture *capture = programCapture();
        SavedVoiceRecorder recorder(capture, {});
        recorder.start();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 10000);
        QVERIFY(recorder.permissionDenied());
        QVERIFY(!recorder.failed());
        recorder.start();
        QVERIFY(recorder.permissionDenied());
        QVERIFY(!recorder.failed());
        QVERIFY(!recorder.isRecording());

        QVERIFY(m_sound.plugMicrophone());
        QTRY_VERIFY_WITH_TIMEOUT(capture->hasMicrophone(), 10000);
        recorder.start();
        QVERIFY(!recorder.permissionDenied());
        QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
        recorder.discard();
    }

    // The microphone is open only while a take runs: not while the block that records has been
    // open a while (its recorder made ready ahead of the press), and not after the take is saved.
    void theMicrophoneIsOpenOnlyWhileATakeRuns()
    {
        playTone();
        SavedVoiceRecorder recorder(programCapture(), {});
        QTest::qWait(1500);
        QCOMPARE(m_sound.recordingPrograms(), 0);
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recordUntilHeard(recorder, finished, [&] {
            waitForSound(recorder);
            QCOMPARE(m_sound.recordingPrograms(), 1);
            QTest::qWait(1200);
            recorder.stop();
        });
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_sound.recordingPrograms(), 0, 5000);
        // Still none once the recorder has made itself ready for the next take.
        QTest::qWait(1000);
        QCOMPARE(m_sound.recordingPrograms(), 0);
        recorder.discard();
    }

    // A take cut by a short limit is published like a stopped one.
    void aTakeCutByTheLimitIsKept()
    {
        playTone();
        SavedVoiceRecorder recorder(programCapture(), {});
        // The stored sound runs a few tenths of a second past the limit, more on a busy machine
        // (the capture hears the stop late): 1.9 s is two whole seconds from 1.5 to 2.5.
        recorder.setLimit(std::chrono::milliseconds(1900));
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recordUntilHeard(recorder, finished, [] {});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(recorder.recordedDuration(), 2);
        QVERIFY(QFileInfo(recorder.recordedPath()).size() > 0);
        recorder.discard();
    }

    // A stored note plays from its first second, whatever its length: pressed, it is fetched,
    // the application's engine opens it and plays, and what the speaker gets begins with the
    // note's second 0, as the shown time does. Beeps that tell their second, heard on the sink.
    void aStoredNotePlaysFromItsFirstSecond_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("busy");
        QTest::newRow("30 s") << 30 << false;
        QTest::newRow("300 s") << 300 << false;
        QTest::newRow("300 s, busy machine") << 300 << true;
    }
    void aStoredNotePlaysFromItsFirstSecond()
    {
        QFETCH(int, seconds);
        QFETCH(bool, busy);
        const QTemporaryDir scratch;
        const QString note = scratch.filePath(QStringLiteral("stored-%1.m4a").arg(seconds));
        QVERIFY(encodeNote(m_sound.beeps(seconds), note));
        QFile file(note);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray audio = file.readAll();
        file.close();
        QFile::remove(note);
        ScriptImageBlock::setMediaHost(QStringLiteral("media.olvar.test"));
        VoicePlayback playback;
        playback.makeEngine = [](QObject *parent) -> VoiceAudioEngine * { return new QtVoiceAudioEngine(parent); };
        playback.fetch = [audio](QUrl) { return fetched(audio); };
        std::optional<CpuLoad> load;
        if (busy) {
            load.emplace();
            QVERIFY(load->workers() > 0);
        }
        VoiceNotePlayerModel player(QUrl(QStringLiteral("https://media.olvar.test/planner/voice/long.m4a")), seconds,
                                    playback);
        const QString heard = m_sound.listen();
        QVERIFY(!heard.isEmpty());
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT((player.isPlaying() && player.rowState().currentTime >= 2.5) || player.failed(), 30000);
        QVERIFY(!player.failed());
        player.pause();
        m_sound.stopListening();
        load.reset();
        const std::optional<Beep> first = firstBeep(heard);
        QVERIFY2(first, "nothing of the note was heard");
        qInfo().noquote() << QStringLiteral("first beep heard: second %1").arg(first->second);
        QCOMPARE(first->second, 0);
    }

private:
    // The beeps as a note the recorder would have written: AAC in MPEG-4.
    static bool encodeNote(const QString &wav, const QString &note)
    {
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + wav,
                   QStringLiteral("!"), QStringLiteral("wavparse"), QStringLiteral("!"), QStringLiteral("audioconvert"),
                   QStringLiteral("!"), QStringLiteral("voaacenc"), QStringLiteral("!"), QStringLiteral("mp4mux"),
                   QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + note});
        return gst.waitForFinished(120000) && gst.exitCode() == 0 && QFileInfo(note).size() > 0;
    }

    static VoiceCapture *programCapture() { return new ProcessVoiceCapture(QStringLiteral(OLVAR_VOICE_CAPTURE_PROGRAM)); }

    void playTone() { QVERIFY(m_sound.playIntoMicrophone(m_tone)); }

    // Until the microphone's first sound, or the take's end.
    static void waitForSound(const SavedVoiceRecorder &recorder)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isStarting() || !recorder.isRecording(), 20000);
    }

    // Starts a take, lets `take` end it (or the limit), and waits for its outcome. A sound server
    // slow to start on a loaded machine can leave a take with no sound in it, which the recorder
    // refuses rather than pass on; such a take is made again, up to three times.
    template<typename Take>
    void recordUntilHeard(SavedVoiceRecorder &recorder, const QSignalSpy &finished, Take take)
    {
        for (int attempt = 0; attempt < 3 && finished.isEmpty(); ++attempt) {
            recorder.start();
            QVERIFY2(recorder.isRecording(), qPrintable(recorder.failureReason().value_or(QString())));
            take();
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || recorder.failureReason(), 15000);
            if (finished.isEmpty())
                QCOMPARE(*recorder.failureReason(), QStringLiteral("no sound reached the recorder"));
        }
        QCOMPARE(finished.size(), 1);
    }

    PrivateSoundServer m_sound;
    QString m_tone;
    QString m_longTone;
};

QTEST_MAIN(TestVoiceRecording)
#include "tst_voicerecording.moc"
