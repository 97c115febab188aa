// The conversation between the application and its capture program, without sound: the lines
// carry any path or reason whole, the program's side runs only the take it was last asked for,
// and the application's side reports a program that never starts, refuses, or stops mid-take as
// that take's failure, and ignores answers about takes it has thrown away.

#include "VoiceFakes.h"

#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureMessages.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureService.h"

#include <QFile>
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

    FakeCapture capture;
    VoiceCaptureService service{&capture};
    QTemporaryDir folder;
};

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
        auto &[capture, service, folder] = held;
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
        QCOMPARE(replies.takeFirst().first().toByteArray(), QByteArray("refused 6 device%20busy\n"));
    }

    // Qt's media backend runs a nested event loop while it takes a recorder apart, in which the
    // program reads on: a line read there, or the end of the input, waits until the line being
    // handled is done, so that the capture is never set up or torn down under itself.
    void aLineReadWhileATakeIsTornDownWaitsItsTurn()
    {
        HeldCapture held;
        auto &[capture, service, folder] = held;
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
        QString program = folder.filePath(QStringLiteral("capture"));
        if (!script.isEmpty()) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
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
