// The voice-note row, the player over a fake engine (local takes and stored notes), and the
// recorder over a fake capture and clock: the cases where a note or a take is lost, plays twice,
// spins forever or passes as something it is not.

#include "VoiceFakes.h"

#include "Platform/VoiceAudio/Mpeg4File.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayerModel.h"
#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"
#include "OlvarApp/VoiceNotes/VoiceTake.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarCore/Script/ScriptImageBlock.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/RecordedAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QVBoxLayout>
#include <QtEndian>

#include <memory>

namespace {

QString takeFile(const QByteArray &bytes = "take bytes")
{
    const QString path = VoiceTakeFolder::newTakePath();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The uploads a voice take sends: what each was given, answered as the test says, when it says.
struct TakeUploads
{
    QList<QPair<QString, qint64>> sent;
    std::optional<QString> refusal;
    bool held = false;
};

QCoro::Task<WriteOutcome> sendTakeUpload(std::shared_ptr<TakeUploads> uploads, QString path, qint64 duration)
{
    uploads->sent.append({path, duration});
    while (uploads->held)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return uploads->refusal ? WriteOutcome::refused(*uploads->refusal) : WriteOutcome::done();
}

const QUrl storedNote(QStringLiteral("https://media.olvar.test/planner/voice/a.m4a"));

// A top-level MPEG-4 box: its size (or the size given), its type, its body.
QByteArray box(const QByteArray &type, const QByteArray &body, std::optional<quint32> size = std::nullopt)
{
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(size.value_or(quint32(8 + body.size())), header.data());
    return header + type + body;
}

} // namespace

class TestVoiceNotes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        ScriptImageBlock::setMediaHost(QStringLiteral("media.olvar.test"));
    }

    // Each test starts with an empty take folder, so that what it leaves is its own.
    void init() { VoiceTakeFolder::removeStaleTakes(); }

    // The label and the track, from the row's six inputs.
    void rowDerivesItsLook_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("current");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("mark");
        using M = VoiceNoteRow::Mark;
        QTest::newRow("not started") << false << false << false << 12.0 << 0.0 << "0:12" << 0.0 << int(M::Play);
        QTest::newRow("playing at 4.2") << true << false << false << 12.0 << 4.2 << "0:04" << 0.35 << int(M::Pause);
        QTest::newRow("paused at 4.6") << false << false << false << 12.0 << 4.6 << "0:05" << 4.6 / 12 << int(M::Play);
        QTest::newRow("spinner wins") << true << true << true << 12.0 << 1.0 << "0:01" << 1.0 / 12 << int(M::Spinner);
        QTest::newRow("warning over pause") << true << false << true << 12.0 << 1.0 << "0:01" << 1.0 / 12 << int(M::Warning);
        QTest::newRow("no length") << true << false << false << 0.0 << 7.0 << "0:00" << 0.0 << int(M::Pause);
        QTest::newRow("past the end") << true << false << false << 12.0 << 20.0 << "0:12" << 1.0 << int(M::Pause);
        QTest::newRow("long note") << false << false << false << 4503.0 << 0.0 << "75:03" << 0.0 << int(M::Play);
    }
    void rowDerivesItsLook()
    {
        QFETCH(bool, playing);
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(double, duration);
        QFETCH(double, current);
        const VoiceNoteRow::State state{playing, loading, failed, duration, current};
        QTEST(VoiceNoteRow::timeText(VoiceNoteRow::shownSeconds(state)), "label");
        QFETCH(double, progress);
        QVERIFY(qAbs(VoiceNoteRow::progress(state) - progress) < 1e-9);
        QTEST(int(VoiceNoteRow::mark(state)), "mark");
    }

    void timeTextRoundsHalvesAway_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("65.4") << 65.4 << "1:05";
        QTest::newRow("59.5") << 59.5 << "1:00";
        QTest::newRow("59.4") << 59.4 << "0:59";
        QTest::newRow("600") << 600.0 << "10:00";
        QTest::newRow("4503") << 4503.0 << "75:03";
        QTest::newRow("infinity") << qInf() << "0:00";
        QTest::newRow("nan") << qQNaN() << "0:00";
    }
    void timeTextRoundsHalvesAway()
    {
        QFETCH(double, seconds);
        QTEST(VoiceNoteRow::timeText(seconds), "text");
    }

    // The fill never drops below the track's 3 px and the knob never leaves the track.
    void fillAndKnobStayOnTheTrack()
    {
        QCOMPARE(VoiceNoteRow::fillWidth(200, 0), 3.0);
        QCOMPARE(VoiceNoteRow::fillWidth(200, 1), 200.0);
        QCOMPARE(VoiceNoteRow::fillWidth(200, 0.35), 70.0);
        QCOMPARE(VoiceNoteRow::knobLeft(200, 0), 0.0);
        QCOMPARE(VoiceNoteRow::knobLeft(200, 1), 190.0);
        QCOMPARE(VoiceNoteRow::knobLeft(200, 0.5), 95.0);
        QCOMPARE(VoiceNoteRow::knobLeft(200, qQNaN()), 0.0);
    }

    // Never disabled: a press while it spins or warns still reaches the player; Space toggles.
    void theButtonAlwaysAnswers()
    {
        VoiceNoteRow row;
        row.resize(320, row.sizeHint().height());
        QSignalSpy presses(&row, &QAbstractButton::clicked);
        row.setState({false, true, true, 12, 0});
        QVERIFY(row.isEnabled());
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.buttonRect().center().toPoint());
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.trackRect().center().toPoint()); // not the button
        QCOMPARE(presses.size(), 1);
        row.setFocus();
        QTest::keyClick(&row, Qt::Key_Space);
        QCOMPARE(presses.size(), 2);
        QCOMPARE(row.accessibleName(), QStringLiteral("Play voice note"));
    }

    void rowPictures()
    {
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        const QList<VoiceNoteRow::State> states{
            {false, false, false, 12, 0}, {true, false, false, 12, 4.2}, {false, true, false, 12, 0},
            {false, false, true, 12, 0}, {false, false, false, 4503, 0}};
        for (const VoiceNoteRow::State &state : states) {
            auto *row = new VoiceNoteRow(&sheet);
            row->setState(state);
            column->addWidget(row);
        }
        sheet.resize(360, sheet.sizeHint().height());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(sheet, appearance, QStringLiteral("voice-note-rows"));
            QCOMPARE(Pictures::legibilityFault(image, appearance), QString());
        }
    }

    // Only a take of our own folder and a note on the media host play; anything else is unavailable.
    void onlyTrustedAddressesPlay()
    {
        using S = VoiceNotePlayerModel::Source;
        QCOMPARE(VoiceNotePlayerModel::sourceOf(QUrl::fromLocalFile(takeFile())), S::TakeFile);
        QTemporaryFile elsewhere;
        QVERIFY(elsewhere.open());
        QCOMPARE(VoiceNotePlayerModel::sourceOf(QUrl::fromLocalFile(elsewhere.fileName())), S::Unavailable);
        const QString sneaky = VoiceTakeFolder::path() + QStringLiteral("/../outside.m4a");
        QCOMPARE(VoiceNotePlayerModel::sourceOf(QUrl::fromLocalFile(sneaky)), S::Unavailable);
        QCOMPARE(VoiceNotePlayerModel::sourceOf(storedNote), S::Stored);
        QCOMPARE(VoiceNotePlayerModel::sourceOf(QUrl("http://media.olvar.test/planner/a.m4a")), S::Unavailable);
        QCOMPARE(VoiceNotePlayerModel::sourceOf(QUrl("https://elsewhere.test/a.m4a")), S::Unavailable);

        FakePlayback fakes;
        VoiceNotePlayer foreign(QUrl("https://elsewhere.test/a.m4a"), 3, fakes.playback());
        QVERIFY(!foreign.model());
        QVERIFY(foreign.findChild<QLabel *>(QStringLiteral("voiceUnavailable")));
    }

    // A local take: spinner while opening, then playing; pause keeps the place; the end rewinds.
    void aLocalTakePlaysPausesAndEnds()
    {
        FakePlayback fakes;
        VoiceNotePlayer player(QUrl::fromLocalFile(takeFile()), 12, fakes.playback());
        VoiceNotePlayerModel *model = player.model();
        QCOMPARE(player.row()->state(), (VoiceNoteRow::State{false, false, false, 12, 0}));
        model->toggle();
        QVERIFY(model->loading());
        QTRY_VERIFY(model->isPlaying());
        QCOMPARE(fakes.fetches, 0);
        QCOMPARE(fakes.engine()->plays, 1);
        fakes.engine()->at = 4.6;
        model->toggle();
        QVERIFY(!model->isPlaying());
        QCOMPARE(VoiceNoteRow::timeText(VoiceNoteRow::shownSeconds(model->rowState())), QStringLiteral("0:05"));
        model->toggle();
        QCOMPARE(fakes.engines.size(), 1); // the same audio resumes
        fakes.engine()->finish();
        QVERIFY(!model->isPlaying());
        QCOMPARE(model->rowState().currentTime, 0.0);
        QCOMPARE(VoiceNoteRow::timeText(VoiceNoteRow::shownSeconds(model->rowState())), QStringLiteral("0:12"));
    }

    void hidingThePlayerPauses()
    {
        FakePlayback fakes;
        QWidget window;
        auto *player = new VoiceNotePlayer(QUrl::fromLocalFile(takeFile()), 12, fakes.playback(), &window);
        window.show();
        player->model()->play();
        QTRY_VERIFY(player->model()->isPlaying());
        player->hide();
        QVERIFY(!player->model()->isPlaying());
        QCOMPARE(fakes.engine()->pauses, 1);
    }

    // Not audio: the warning, and the next press tries the file again.
    void aBrokenTakeWarnsAndTriesAgain()
    {
        FakePlayback fakes;
        VoiceNotePlayer player(QUrl::fromLocalFile(takeFile("junk")), 12, fakes.playback());
        player.model()->play();
        QTRY_VERIFY(player.model()->failed());
        QCOMPARE(VoiceNoteRow::mark(player.model()->rowState()), VoiceNoteRow::Mark::Warning);
        player.model()->play();
        QVERIFY(!player.model()->failed());
        QTRY_VERIFY(player.model()->failed());
        QCOMPARE(fakes.engines.size(), 2);
    }

    // Two presses before the audio is there fetch once and play once.
    void twoEarlyPressesFetchOnceAndPlayOnce()
    {
        FakePlayback fakes;
        *fakes.held = true;
        VoiceNotePlayer player(storedNote, 7, fakes.playback());
        player.model()->toggle();
        player.model()->toggle();
        QVERIFY(player.model()->loading());
        *fakes.held = false;
        QTRY_VERIFY(player.model()->isPlaying());
        QCOMPARE(fakes.fetches, 1);
        QCOMPARE(fakes.engines.size(), 1);
        QCOMPARE(fakes.engine()->plays, 1);
        // The fetched audio lies in the owner-only folder and goes with the player.
        const QString fetched = fakes.engine()->opened.first();
        QCOMPARE(QFileInfo(fetched).absolutePath(), VoiceTakeFolder::path());
        QFile check(fetched);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("audio bytes"));
    }

    // A refused fetch warns; a retry fetches again and plays.
    void aRetryAfterARemoteErrorFetchesAgain()
    {
        FakePlayback fakes;
        fakes.failFetch = true;
        VoiceNotePlayer player(storedNote, 7, fakes.playback());
        player.model()->play();
        QTRY_VERIFY(player.model()->failed());
        QVERIFY(!player.model()->loading());
        fakes.failFetch = false;
        player.model()->play();
        QTRY_VERIFY(player.model()->isPlaying());
        QCOMPARE(fakes.fetches, 2);
    }

    // A note that never loads stops spinning at the limit; a press tries again.
    void aNoteThatNeverLoadsWarnsAtTheLimit()
    {
        FakePlayback fakes;
        *fakes.held = true;
        VoiceNotePlayer player(storedNote, 7, fakes.playback(std::chrono::milliseconds(100)));
        player.model()->play();
        QVERIFY(player.model()->loading());
        QTRY_VERIFY(player.model()->failed());
        QVERIFY(!player.model()->loading());
        *fakes.held = false; // the late answer changes nothing
        QTest::qWait(20);
        QVERIFY(player.model()->failed());
        QCOMPARE(fakes.engines.size(), 0);
        player.model()->play();
        QTRY_VERIFY(player.model()->isPlaying());
        QCOMPARE(fakes.fetches, 2);
    }

    void playerPictures()
    {
        FakePlayback fakes;
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        column->addWidget(new VoiceNotePlayer(storedNote, 65, fakes.playback(), &sheet));
        column->addWidget(new VoiceNotePlayer(QUrl("https://elsewhere.test/a.m4a"), 3, fakes.playback(), &sheet));
        sheet.resize(360, sheet.sizeHint().height());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(sheet, appearance, QStringLiteral("voice-note-players"));
    }

    // Rounded half up, never below one second.
    // A take's file counts as whole only once the muxer has written its last box, the movie box.
    void aTakeFileIsWholeOnlyOnceFinished_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        const QByteArray type = box("ftyp", "M4A isomiso2");
        const QByteArray media = box("mdat", QByteArray(300, 'a'));
        const QByteArray movie = box("moov", QByteArray(40, 'm'));
        QByteArray wide(16, '\0');
        qToBigEndian<quint32>(1, wide.data());
        wide.replace(4, 4, "mdat");
        qToBigEndian<quint64>(16 + 300, wide.data() + 8);
        QTest::newRow("finished") << type + media + movie << true;
        QTest::newRow("64-bit media box") << type + wide + QByteArray(300, 'a') + movie << true;
        QTest::newRow("movie box not written yet") << type + media << false;
        QTest::newRow("media box size not fixed up") << type + box("mdat", QByteArray(300, 'a'), 0) + movie << false;
        QTest::newRow("movie box cut short") << type + media + movie.chopped(5) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void aTakeFileIsWholeOnlyOnceFinished()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(bytes);
        file.flush();
        QCOMPARE(Mpeg4File::isComplete(file.fileName()), whole);
    }

    // A take stopped before any sound reached the muxer is whole, but its track has no sample
    // description and no samples: no player opens it, so it is no take.
    void aTakeFileHoldsSoundOnlyWithSamples_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sound");
        const auto table = [](const char *type, quint32 count, int before) {
            QByteArray body(before + 4, '\0');
            qToBigEndian<quint32>(count, body.data() + before);
            return box(type, body);
        };
        const auto movie = [&](quint32 descriptions, quint32 samples) {
            const QByteArray tables = box("stbl", table("stsd", descriptions, 4) + box("stts", QByteArray(8, '\0'))
                                                      + table("stsz", samples, 8));
            return box("moov", box("mvhd", QByteArray(100, '\0'))
                                   + box("trak", box("mdia", box("minf", tables))));
        };
        const QByteArray head = box("ftyp", "M4A isomiso2") + box("mdat", QByteArray(300, 'a'));
        QTest::newRow("sound") << head + movie(1, 140) << true;
        QTest::newRow("stopped before any sound") << head + movie(0, 0) << false;
        QTest::newRow("a description but no samples") << head + movie(1, 0) << false;
        QTest::newRow("no movie box") << head << false;
        QTest::newRow("a track running past its movie box") << head + box("moov", box("trak", QByteArray(3, 't'), 200))
                                                              << false;
    }
    void aTakeFileHoldsSoundOnlyWithSamples()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sound);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(bytes);
        file.flush();
        QCOMPARE(Mpeg4File::holdsSamples(file.fileName()), sound);
    }

    // The length of the sound a take holds is read from its track: the samples' durations in the
    // track's time scale, whatever the file's other boxes claim.
    void aTakeFileMeasuresItsSound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::newRow("3.4 s") << fakeVoiceTakeFile(3.4) << 3.4;
        QTest::newRow("0.2 s") << fakeVoiceTakeFile(0.2) << 0.2;
        QTest::newRow("exactly whole frames") << fakeVoiceTakeFile(1024.0 * 3 / 48000) << 1024.0 * 3 / 48000;
        QTest::newRow("no sound") << fakeVoiceTakeFile(0) << -1.0;
        QTest::newRow("a partial file") << QByteArray("partial") << -1.0;
    }
    void aTakeFileMeasuresItsSound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(bytes);
        file.flush();
        const std::optional<double> measured = Mpeg4File::soundSeconds(file.fileName());
        QCOMPARE(measured.has_value(), seconds >= 0);
        if (measured)
            QVERIFY2(std::abs(*measured - seconds) < 1e-9, qPrintable(QString::number(*measured)));
    }

    // A take keeps the sound from the microphone's first buffer: until it comes the take is
    // starting and its clock stands; the length published is the file's, not the clock's. A
    // sound that came late, and a file holding less than the time the take ran, are both
    // measured by the sound.
    void aTakeIsAsLongAsItsSound_data()
    {
        QTest::addColumn<double>("silentStart");
        QTest::addColumn<double>("heard");
        QTest::addColumn<double>("fileHolds"); // negative: all that was heard
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("sound at once") << 0.0 << 3.4 << -1.0 << 3.4 << qint64(3);
        QTest::newRow("sound 4.8 s late") << 4.8 << 26.2 << -1.0 << 26.2 << qint64(26);
        QTest::newRow("the file holds less than the clock ran") << 0.0 << 7.0 << 0.2 << 0.2
                                                                << qint64(1);
    }
    void aTakeIsAsLongAsItsSound()
    {
        QFETCH(double, silentStart);
        QFETCH(double, heard);
        QFETCH(double, fileHolds);
        QFETCH(double, seconds);
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        capture->soundAtOnce = silentStart == 0;
        if (fileHolds >= 0)
            capture->soundLength = fileHolds;
        SavedVoiceRecorder recorder(capture, clock.clock());
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        QVERIFY(recorder.isRecording());
        if (silentStart > 0) {
            QVERIFY(recorder.isStarting());
            clock.advance(silentStart);
            QCOMPARE(recorder.elapsed(), 0.0);
            capture->hearSound();
        }
        QVERIFY(!recorder.isStarting());
        clock.advance(heard);
        QCOMPARE(recorder.elapsed(), heard);
        recorder.stop();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(std::abs(recorder.recordedSeconds() - seconds) < 0.001);
        QTEST(recorder.recordedDuration(), "whole");
        recorder.discard();
        QCOMPARE(recorder.recordedSeconds(), 0.0);
    }

    // Stopped before the microphone gave any sound, a take is simply gone: no file, no message.
    void aTakeStoppedWhileStartingLeavesNothing()
    {
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        capture->soundAtOnce = false;
        SavedVoiceRecorder recorder(capture, clock.clock());
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        QVERIFY(recorder.isStarting());
        clock.advance(2);
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        QVERIFY(!recorder.isStarting());
        QVERIFY(!recorder.isFinishing());
        QVERIFY(!recorder.failed());
        QCOMPARE(capture->aborts, 1);
        QTest::qWait(20);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files),
                 QStringList());
    }

    // A capture slow to give its first sound is waited for, never begun again: what it delivers
    // late is the take's start, and a new begin would throw it away. The take is starting
    // throughout, and its clock runs from that sound. A capture that gives no sound at all fails
    // the take with the reason, once the patience is over.
    void aSlowStartIsWaitedFor()
    {
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        capture->soundAtOnce = false;
        SavedVoiceRecorder recorder(capture, clock.clock());
        recorder.setSoundPatience(std::chrono::milliseconds(300));
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        QTest::qWait(150);
        QCOMPARE(capture->begins, 1);
        QCOMPARE(capture->aborts, 0);
        QVERIFY(recorder.isStarting());
        QVERIFY(recorder.isRecording());
        clock.advance(4);
        capture->hearSound();
        QVERIFY(!recorder.isStarting());
        QTest::qWait(400);
        QCOMPARE(capture->begins, 1);
        QVERIFY(recorder.isRecording());
        clock.advance(2.5);
        recorder.stop();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(recorder.recordedDuration(), 3);
        recorder.discard();

        recorder.start();
        QTRY_VERIFY(!recorder.isRecording());
        QCOMPARE(capture->begins, 2);
        QCOMPARE(capture->aborts, 1);
        QVERIFY(recorder.failed());
        QCOMPARE(recorder.failureReason(), QStringLiteral("the microphone gave no sound"));
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files),
                 QStringList());
    }

    // The one take of every voice-note block: "Getting ready…" until the first sound, then its time; a
    // finished take is sent at once with the length of its sound; a refused one is kept with the
    // reason for Retry, which sends the same file; a new Record drops it; a take whose upload is
    // under way outlives the block, and its file goes once the upload has answered.
    void oneTakeFromRecordToStored()
    {
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        capture->soundAtOnce = false;
        auto uploads = std::make_shared<TakeUploads>();
        auto take = std::make_unique<VoiceTake>(new SavedVoiceRecorder(capture, clock.clock()));
        take->setUpload([uploads](QString path, qint64 duration) { return sendTakeUpload(uploads, path, duration); });
        QSignalSpy stored(take.get(), &VoiceTake::uploaded);
        take->record();
        QCOMPARE(take->clockText(), QStringLiteral("Getting ready…"));
        clock.advance(2);
        capture->hearSound();
        clock.advance(65.4);
        QCOMPARE(take->clockText(), QStringLiteral("1:05"));
        QCOMPARE(take->clockText(60), QStringLiteral("1:00"));
        uploads->refusal = QStringLiteral("The media host said no.");
        take->stop();
        QTRY_VERIFY(!take->isUploading() && take->kept());
        QCOMPARE(uploads->sent.size(), 1);
        QCOMPARE(uploads->sent.first().second, qint64(65));
        QCOMPARE(take->uploadError(), QStringLiteral("The media host said no."));
        const QString kept = take->kept()->path;
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(!take->recorder()->hasRecording());

        uploads->refusal.reset();
        take->retry();
        QTRY_COMPARE(stored.size(), 1);
        QCOMPARE(uploads->sent.last(), qMakePair(kept, qint64(65)));
        QVERIFY(!take->kept() && !take->uploadError());
        QVERIFY(!QFileInfo::exists(kept));

        // Refused again, then dropped by a new Record.
        uploads->refusal = QStringLiteral("No.");
        take->record();
        capture->hearSound();
        clock.advance(1);
        take->stop();
        QTRY_VERIFY(take->kept());
        const QString second = take->kept()->path;
        take->record();
        QVERIFY(!take->kept() && !take->uploadError());
        QVERIFY(!QFileInfo::exists(second));
        take->discard();

        // The block goes while its upload runs: the upload still answers, then the file goes.
        uploads->refusal.reset();
        uploads->held = true;
        take->record();
        capture->hearSound();
        clock.advance(3);
        take->stop();
        QTRY_VERIFY(take->isUploading());
        const QString sending = uploads->sent.last().first;
        take.reset();
        QVERIFY(QFileInfo::exists(sending));
        uploads->held = false;
        QTRY_VERIFY(!QFileInfo::exists(sending));
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files),
                 QStringList());
    }

    void aTakeIsMeasuredInWholeSeconds_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("0.2") << 0.2 << qint64(1);
        QTest::newRow("2.4") << 2.4 << qint64(2);
        QTest::newRow("2.5") << 2.5 << qint64(3);
        QTest::newRow("300") << 300.0 << qint64(300);
    }
    void aTakeIsMeasuredInWholeSeconds()
    {
        QFETCH(double, seconds);
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        SavedVoiceRecorder recorder(capture, clock.clock());
        recorder.start();
        QVERIFY(recorder.isRecording());
        clock.advance(seconds);
        QCOMPARE(recorder.elapsed(), std::round(seconds * 1000) / 1000);
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.isFinishing());
        QVERIFY(!recorder.hasRecording()); // not before the file is complete
        QTRY_COMPARE(finished.size(), 1);
        QTEST(recorder.recordedDuration(), "whole");
        const QFileInfo take(recorder.recordedPath());
        QVERIFY(take.fileName().startsWith(QStringLiteral("olvar-voice-")));
        QVERIFY(take.fileName().endsWith(QStringLiteral(".m4a")));
        QCOMPARE(take.fileName().size(), 12 + 36 + 4);
        QCOMPARE(take.fileName().mid(12, 36), take.fileName().mid(12, 36).toUpper());
        QFile file(take.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), capture->wroteBytes);
        QVERIFY(!QFileInfo::exists(capture->written)); // taken under our own name
        recorder.discard();
        QVERIFY(!take.exists());
    }

    // A take that reaches the limit ends by itself and is published like a stopped one.
    void aTakeAtTheLimitIsKept()
    {
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        SavedVoiceRecorder recorder(capture, clock.clock());
        recorder.setLimit(std::chrono::milliseconds(30));
        QSignalSpy finished(&recorder, &SavedVoiceRecorder::takeFinished);
        recorder.start();
        clock.advance(300);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(recorder.recordedDuration(), 300);
        QVERIFY(QFileInfo::exists(recorder.recordedPath()));
        QCOMPARE(capture->ends, 1);
        recorder.discard();
    }

    // Discard in every state leaves nothing: no file, no flag, no capture running.
    void discardLeavesNothing_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("idle") << "idle";
        QTest::newRow("recording") << "recording";
        QTest::newRow("finishing") << "finishing";
        QTest::newRow("finished") << "finished";
        QTest::newRow("failed") << "failed";
        QTest::newRow("refused once begun") << "refused";
    }
    void discardLeavesNothing()
    {
        QFETCH(QString, state);
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        SavedVoiceRecorder recorder(capture, clock.clock());
        if (state == "failed")
            capture->refuseStart = QStringLiteral("device busy");
        if (state == "refused")
            capture->refuseLater = QStringLiteral("device busy");
        if (state == "finishing")
            capture->neverFinish = true;
        if (state != "idle")
            recorder.start();
        // Sound for a moment, so that the finished take holds some.
        clock.advance(2);
        if (state == "finishing" || state == "finished")
            recorder.stop();
        if (state == "finished")
            QTRY_VERIFY(recorder.hasRecording());
        if (state == "refused")
            QTRY_VERIFY(!recorder.isRecording());
        if (state == "failed" || state == "refused") {
            QVERIFY(recorder.failed());
            QCOMPARE(recorder.failureReason(), QStringLiteral("start recording — device busy"));
        }
        recorder.discard();
        QVERIFY(!recorder.isRecording());
        QVERIFY(!recorder.isFinishing());
        QVERIFY(!recorder.hasRecording());
        QVERIFY(!recorder.failed());
        QCOMPARE(recorder.recordedDuration(), 0);
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files), QStringList());
        // A take refused once begun is let go of as it fails.
        QCOMPARE(capture->aborts, state == "recording" || state == "finishing" || state == "refused" ? 1 : 0);
    }

    // A file that never completes is a failure, not a take.
    void aTakeThatNeverCompletesFails()
    {
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        capture->neverFinish = true;
        SavedVoiceRecorder recorder(capture, clock.clock());
        recorder.start();
        recorder.stop();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.failed(), 15000);
        QVERIFY(!recorder.hasRecording());
        QVERIFY(!recorder.isFinishing());
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files), QStringList());
    }

    // Without a microphone or an AAC encoder no take starts, and the reason is told once.
    void noTakeStartsWithoutWhatItNeeds()
    {
        auto *capture = new FakeCapture;
        capture->microphone = false;
        SavedVoiceRecorder recorder(capture, FakeClock().clock());
        recorder.start();
        // One message: the notice on how to connect or allow a microphone, no failure beside it.
        QVERIFY(recorder.permissionDenied());
        QVERIFY(!recorder.failed());
        QCOMPARE(recorder.failureReason(), std::nullopt);
        capture->microphone = true;
        capture->unavailable = QStringLiteral("this system can't encode AAC audio");
        recorder.start();
        QVERIFY(!recorder.permissionDenied());
        QCOMPARE(recorder.failureReason(), QStringLiteral("this system can't encode AAC audio"));
        QVERIFY(!recorder.isRecording());
        QCOMPARE(capture->begins, 0);
    }

    // A capture that learns only once asked that there is no microphone, or no encoder, refuses the
    // take afterwards: the user is told as by a press refused at once, and nothing is left.
    void aTakeRefusedForWhatItNeedsSaysSoAsAtOnce_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("unavailable");
        QTest::newRow("no microphone") << false << QString();
        QTest::newRow("no encoder") << true << QStringLiteral("this system can't encode AAC audio");
    }
    void aTakeRefusedForWhatItNeedsSaysSoAsAtOnce()
    {
        QFETCH(bool, microphone);
        QFETCH(QString, unavailable);
        auto *capture = new FakeCapture;
        capture->refuseLater = QStringLiteral("no microphone is connected");
        SavedVoiceRecorder recorder(capture, FakeClock().clock());
        recorder.start();
        QVERIFY(recorder.isRecording());
        capture->microphone = microphone;
        if (!unavailable.isNull())
            capture->unavailable = unavailable;
        QTRY_VERIFY(!recorder.isRecording());
        QCOMPARE(recorder.permissionDenied(), !microphone);
        QCOMPARE(recorder.failed(), microphone);
        QCOMPARE(recorder.failureReason(), microphone ? std::optional(unavailable) : std::nullopt);
        QVERIFY(!recorder.isStarting());
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files), QStringList());
    }

    // Released mid-take, the recorder lets go of the capture and leaves no file; a new start
    // clears a take left by an earlier run.
    void aReleasedRecorderLeavesNothing()
    {
        auto *capture = new FakeCapture;
        QPointer<FakeCapture> watched(capture);
        {
            SavedVoiceRecorder recorder(capture, FakeClock().clock());
            recorder.start();
            QVERIFY(capture->recording);
            QVERIFY(QFileInfo::exists(capture->written));
            const QString written = capture->written;
            QObject::connect(capture, &QObject::destroyed, [] {});
            Q_UNUSED(written)
        }
        QVERIFY(!watched); // the capture went with the recorder, stopped first
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files), QStringList());

        takeFile();
        VoiceTakeFolder::removeStaleTakes();
        QCOMPARE(QDir(VoiceTakeFolder::path()).entryList(QDir::Files), QStringList());
        QCOMPARE(QFileInfo(VoiceTakeFolder::path()).permissions() & 0x0077, QFileDevice::Permissions());
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestVoiceNotes)
#include "tst_voicenotes.moc"
