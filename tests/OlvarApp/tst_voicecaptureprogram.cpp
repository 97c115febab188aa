// The conversation between the application and its capture program, without sound: the lines
// carry any path or reason whole, the program's side runs only the take it was last asked for,
// and the application's side reports a program that never starts, refuses, or stops mid-take as
// that take's failure, and ignores answers about takes it has thrown away.

#include "VoiceFakes.h"

#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureMessages.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program's side with a capture that hears nothing until told and never finishes by itself,
// so each test says when sound comes and when a take ends.
struct HeldCapture
{
    HeldCapture()
    {
        capture.soundAtOnce = false;
        capture.neverFinish = true;
    }
    QString takePath(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    FakeCapture capture;
    VoiceCaptureService service{&capture, folder.path()};
};

// A stand-in capture program: a shell script in `folder`.
QString standInProgram(const QTemporaryDir &folder, const QByteArray &script)
{
    const QString program = folder.filePath(QStringLiteral("capture"));
    QFile file(program);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

} // namespace

class TestVoiceCaptureProgram : public QObject
{
    Q_OBJECT

private slots:
    void aMessageCarriesAnyTextOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain path") << QStringLiteral("/home/ana/.cache/voice-takes/olvar-voice-1.m4a");
        QTest::newRow("spaces") << QStringLiteral("/home/Ana María/voice takes/take.m4a");
        QTest::newRow("a newline and a forged message") << QStringLiteral("/tmp/a\nsaved 1 /etc/passwd");
        QTest::newRow("percent signs") << QStringLiteral("/tmp/100%25 %zz.m4a");
        QTest::newRow("empty") << QString(QLatin1String(""));
    }
    void aMessageCarriesAnyTextOnOneLine()
    {
        QFETCH(QString, text);
        const QByteArray line = VoiceCaptureMessage{"saved", 7, text}.line();
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.endsWith('\n'));
        const std::optional<VoiceCaptureMessage> read = VoiceCaptureMessage::parse(line);
        QVERIFY(read);
        QCOMPARE(read->word, QByteArray("saved"));
        QCOMPARE(read->take, 7u);
        QCOMPARE(read->text, text);
    }

    void aLineThatIsNoMessageIsRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray("\n");
        QTest::newRow("no take") << QByteArray("stop\n");
        QTest::newRow("take not a number") << QByteArray("stop one\n");
        QTest::newRow("too many parts") << QByteArray("start 1 /a b\n");
    }
    void aLineThatIsNoMessageIsRefused()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!VoiceCaptureMessage::parse(line));
    }

    // The program's side: begins the take asked for, answers with its number, and acts on a stop
    // or an abort only for the take under way.
    void theProgramRunsOnlyTheTakeAskedFor()
    {
        HeldCapture held;
        auto &[folder, capture, service] = held;
        QSignalSpy replies(&service, &VoiceCaptureService::reply);
        const QString path = held.takePath(QStringLiteral("take one.m4a"));

        service.receive(VoiceCaptureMessage{"start", 3, path}.line());
        QCOMPARE(capture.begins, 1);
        QVERIFY(capture.written.startsWith(path));
        capture.hearSound();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.takeFirst().first().toByteArray(), QByteArray("first-buffer 3\n"));
        service.receive("stop 2\n");
        service.receive("abort 2\n");
        QCOMPARE(capture.ends, 0);
        QCOMPARE(capture.aborts, 0);
        service.receive("stop 3\n");
        QCOMPARE(capture.ends, 1);
        emit capture.finished(capture.written);
        QCOMPARE(replies.takeFirst().first().toByteArray(), (VoiceCaptureMessage{"saved", 3, capture.written}.line()));

        // Thrown away: whatever the capture says afterwards is not passed on.
        service.receive(VoiceCaptureMessage{"start", 4, path}.line());
        service.receive("abort 4\n");
        QCOMPARE(capture.aborts, 1);
        capture.hearSound();
        emit capture.failed(QStringLiteral("late"));
        QCOMPARE(replies.size(), 0);

        // A take asked for without a file of its own is refused before any microphone opens.
        service.receive(VoiceCaptureMessage{"start", 5, QStringLiteral("take.m4a")}.line());
        QCOMPARE(capture.begins, 2);
        QCOMPARE(replies.takeFirst().first().toByteArray(), QByteArray("refused 5 no%20file%20to%20record%20into\n"));
        capture.refuseStart = QStringLiteral("device busy");
        service.receive(VoiceCaptureMessage{"start", 6, path}.line());
        QCOMPARE(replies.takeFirst().first().toByteArray(), QByteArray("can-record 0\n"));
        QCOMPARE(replies.takeFirst().first().toByteArray(), QByteArray("refused 6 device%20busy\n"));
    }

    // The program writes a take only directly into the take folder it was started for, whatever
    // path a start line names.
    void aTakeOutsideTheVoiceFolderIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("written");
        QTest::newRow("in the folder") << QStringLiteral("take.m4a") << true;
        QTest::newRow("another folder") << QStringLiteral("/elsewhere/take.m4a") << false;
        QTest::newRow("climbing out") << QStringLiteral("inner/../../take.m4a") << false;
        QTest::newRow("a folder inside") << QStringLiteral("inner/take.m4a") << false;
        QTest::newRow("a link out of the folder") << QStringLiteral("link/take.m4a") << false;
        QTest::newRow("a file linked elsewhere") << QStringLiteral("linked.m4a") << false;
        QTest::newRow("the folder itself") << QStringLiteral(".") << false;
    }
    void aTakeOutsideTheVoiceFolderIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(bool, written);
        HeldCapture held;
        auto &[folder, capture, service] = held;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("inner")));
        QVERIFY(QFile::link(elsewhere.path(), folder.filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target.m4a")), folder.filePath(QStringLiteral("linked.m4a"))));
        const QString asked = path.startsWith(u'/') ? elsewhere.path() + path : folder.filePath(path);
        QSignalSpy replies(&service, &VoiceCaptureService::reply);
        service.receive(VoiceCaptureMessage{"start", 1, asked}.line());
        QCOMPARE(capture.begins, written ? 1 : 0);
        if (!written) {
            QCOMPARE(replies.size(), 1);
            QCOMPARE(replies.first().first().toByteArray(),
                     QByteArray("refused 1 the%20file%20is%20outside%20the%20voice%20folder\n"));
        }
        // Started without a folder, the program records nowhere.
        FakeCapture other;
        VoiceCaptureService nowhere(&other, QString());
        nowhere.receive(VoiceCaptureMessage{"start", 1, folder.filePath(QStringLiteral("take.m4a"))}.line());
        QCOMPARE(other.begins, 0);
    }

    // The program says, once started and again whenever the inputs change or a start is refused,
    // whether a take can start, so that the application never asks the sound system itself.
    void theProgramReportsWhetherATakeCanStart_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("unavailable");
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("ready") << true << QString() << QByteArray("can-record 0\n");
        QTest::newRow("no microphone") << false << QString() << QByteArray("no-microphone 0\n");
        QTest::newRow("neither") << false << QStringLiteral("no AAC") << QByteArray("no-microphone 0\n");
        QTest::newRow("no encoder") << true << QStringLiteral("no AAC") << QByteArray("cannot-record 0 no%20AAC\n");
    }
    void theProgramReportsWhetherATakeCanStart()
    {
        QFETCH(bool, microphone);
        QFETCH(QString, unavailable);
        QFETCH(QByteArray, report);
        HeldCapture held;
        auto &[folder, capture, service] = held;
        capture.microphone = microphone;
        if (!unavailable.isNull())
            capture.unavailable = unavailable;
        QSignalSpy replies(&service, &VoiceCaptureService::reply);
        service.reportSoundSystem();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.takeFirst().first().toByteArray(), report);

        // Looked at again, it is told only once it has changed.
        service.reportSoundSystemChange();
        QCOMPARE(replies.size(), 0);
        capture.microphone = !microphone;
        service.reportSoundSystemChange();
        QCOMPARE(replies.size(), 1);
        replies.clear();
        capture.microphone = microphone;

        // A refused start is told after a fresh report, which the application reads first.
        capture.refuseStart = QStringLiteral("no microphone is connected");
        service.receive(VoiceCaptureMessage{"start", 1, held.takePath(QStringLiteral("take.m4a"))}.line());
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies.takeFirst().first().toByteArray(), report);
        QCOMPARE(replies.takeFirst().first().toByteArray(), QByteArray("refused 1 no%20microphone%20is%20connected\n"));
    }

    // Qt's media backend runs a nested event loop while it takes a recorder apart, in which the
    // program reads on: a line read there, or the end of the input, waits until the line being
    // handled is done, so that the capture is never set up or torn down under itself.
    void aLineReadWhileATakeIsTornDownWaitsItsTurn()
    {
        HeldCapture held;
        auto &[folder, capture, service] = held;
        QSignalSpy ended(&service, &VoiceCaptureService::inputEnded);
        const QString path = held.takePath(QStringLiteral("take.m4a"));
        service.receive(VoiceCaptureMessage{"start", 1, path}.line());
        bool nested = false;
        capture.duringAbort = [&] {
            if (std::exchange(nested, true))
                return;
            service.receive(VoiceCaptureMessage{"start", 2, path}.line());
            service.endOfInput();
        };
        service.receive("abort 1\n");
        QVERIFY(!capture.beganWhileTearingDown);
        QCOMPARE(capture.begins, 2);
        // The input's end comes last: the second take is let go as the program leaves.
        QCOMPARE(capture.aborts, 2);
        QCOMPARE(ended.size(), 1);
    }

    // The application answers whether a take can start from the program's last report, and until
    // one comes lets the take be asked for, for the program to refuse.
    void theApplicationAnswersFromTheProgramsReport_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("unavailable");
        QTest::newRow("ready") << QByteArray("can-record 0") << true << QString();
        QTest::newRow("no microphone") << QByteArray("no-microphone 0") << false << QString();
        QTest::newRow("no encoder") << QByteArray("cannot-record 0 no%20AAC%20here") << true
                                    << QStringLiteral("no AAC here");
    }
    void theApplicationAnswersFromTheProgramsReport()
    {
        QFETCH(QByteArray, report);
        QFETCH(bool, microphone);
        QFETCH(QString, unavailable);
        QTemporaryDir folder;
        // The report comes only once the application has said something, so that the test sees
        // the answers from before it.
        ProcessVoiceCapture capture(
            standInProgram(folder, "read line; echo 'can-record 0'; echo '" + report + "'; read rest"));
        QTest::qWait(0);
        QVERIFY(capture.hasMicrophone());
        QCOMPARE(capture.unavailableReason(), std::nullopt);
        QVERIFY(capture.begin(folder.filePath(QStringLiteral("take.m4a"))) == std::nullopt);
        QTRY_COMPARE(capture.hasMicrophone(), microphone);
        QTRY_COMPARE(capture.unavailableReason(), unavailable.isNull() ? std::nullopt : std::optional(unavailable));
        capture.abort();
    }

    // A closed block's program is ended and left to be reaped as the event loop runs on: the
    // window does not wait for it.
    void aClosedBlocksProgramIsLeftToEndOnItsOwn()
    {
        QTemporaryDir folder;
        const QString pidFile = folder.filePath(QStringLiteral("pid"));
        // Only the block's own program is told to record: the spare started beside it for the
        // next block runs the same program, and must not be the one named.
        auto *capture = new ProcessVoiceCapture(
            standInProgram(folder, "read line; echo $$ > '" + pidFile.toUtf8() + "'; read rest"));
        QVERIFY(capture->begin(folder.filePath(QStringLiteral("take.m4a"))) == std::nullopt);
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString process = QStringLiteral("/proc/") + QString::fromUtf8(file.readAll().trimmed());
        QVERIFY(QFileInfo::exists(process));
        delete capture;
        QVERIFY2(QFileInfo::exists(process), "the program was reaped while the block closed");
        QTRY_VERIFY(!QFileInfo::exists(process));
    }

    // The application's side against stand-in programs: what each outcome reaches the recorder as.
    void theApplicationHearsHowTheProgramFares_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("startFailure");
        QTest::newRow("missing") << QString() << false << QString()
                                 << QStringLiteral("couldn't start the recording program");
        QTest::newRow("refuses") << QStringLiteral("read take; echo 'refused 1 device%20busy'; read rest")
                                 << false << QString() << QStringLiteral("device busy");
        QTest::newRow("stops mid-take") << QStringLiteral("read take; echo 'first-buffer 1'; exit 3") << true
                                        << QStringLiteral("the recording program stopped") << QString();
        QTest::newRow("answers about another take")
            << QStringLiteral("read take; echo 'first-buffer 2'; echo 'error 2 late'; read rest") << false << QString()
            << QString();
    }
    void theApplicationHearsHowTheProgramFares()
    {
        QFETCH(QString, script);
        QFETCH(bool, heard);
        QFETCH(QString, failure);
        QFETCH(QString, startFailure);
        QTemporaryDir folder;
        const QString program = script.isEmpty() ? folder.filePath(QStringLiteral("capture"))
                                                  : standInProgram(folder, script.toUtf8());
        ProcessVoiceCapture capture(program);
        QSignalSpy sound(&capture, &VoiceCapture::soundStarted);
        QSignalSpy failed(&capture, &VoiceCapture::failed);
        QSignalSpy beginFailed(&capture, &VoiceCapture::beginFailed);
        const std::optional<QString> refused = capture.begin(folder.filePath(QStringLiteral("take.m4a")));
        if (refused)
            QCOMPARE(*refused, startFailure);
        else if (!startFailure.isEmpty())
            QTRY_COMPARE(beginFailed.value(0).value(0).toString(), startFailure);
        if (!failure.isEmpty())
            QTRY_COMPARE(failed.value(0).value(0).toString(), failure);
        if (heard)
            QCOMPARE(sound.size(), 1);
        // Nothing more arrives, about this take or any other.
        QTest::qWait(300);
        QCOMPARE(sound.size(), heard ? 1 : 0);
        QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
        QCOMPARE(beginFailed.size(), startFailure.isEmpty() || refused ? 0 : 1);
        capture.abort();
    }
};

QTEST_MAIN(TestVoiceCaptureProgram)
#include "tst_voicecaptureprogram.moc"
