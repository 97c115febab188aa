// The real program under Xvfb with a sound server of the suite's own, whose microphone hears a
// tone the suite plays: a card opens in the boards screen's panel, its voice notes section records
// a take through the real recorder, the take is uploaded to the local backend's https media host
// and stored as the card's note, and the note plays from there to its end. The clicks and what is
// on screen go through voice_note_on_screen.py; the suite checks the server. Light and dark.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"
#include "tests/Support/PrivateSoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

// The card's notes as the server holds them: address and length.
QList<QStringList> storedNotes(const QString &card)
{
    return sql("SELECT url, coalesce(duration_seconds, 0) FROM public.planner_card_voice_notes "
               "WHERE card_id = $1::uuid",
               {card.toUtf8()});
}

} // namespace

class TestRealBinaryVoiceNotes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing
            = ScriptOnScreen::missing({QStringLiteral("xdotool"), QStringLiteral("xwd"), QStringLiteral("xwdtopnm"),
                                       QStringLiteral("pnmtopng"), QStringLiteral("pulseaudio"),
                                       QStringLiteral("paplay"), QStringLiteral("pactl")}))
            QSKIP(qPrintable(*missing));
        QString failure;
        QVERIFY2(m_sound.start(failure), qPrintable(failure));
        m_tone = m_sound.tone(20);
        QVERIFY(!m_tone.isEmpty());
    }

    void cleanupTestCase() { m_sound.stop(); }

    void recordUploadAndPlay_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void recordUploadAndPlay()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("voice-real"));
        const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') "
                                  "RETURNING id",
                                  {user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        const QString card = sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status) "
                                 "VALUES ($1::uuid, $2::uuid, 'Studio tour', 0, 'idea') RETURNING id",
                                 {board.toUtf8(), user.id.toUtf8()})
                                 .value(0)
                                 .value(0);
        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);

        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        const Info backend = info();
        env.insert(QStringLiteral("OLVAR_MEDIA_URL"), backend.mediaUrl);
        env.insert(QStringLiteral("OLVAR_MEDIA_CA_FILE"), backend.mediaCaFile);
        m_sound.addTo(env);
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CARD"), card);
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);
        env.insert(QStringLiteral("FLAGS"), flags);

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 1500), QStringLiteral("voice_note_on_screen.py")));
        QDeadlineTimer deadline(480000);
        QList<QStringList> notes;
        QByteArray audio;
        while (run.isRunning() && !deadline.hasExpired()) {
            // The microphone hears the tone for as long as the walk may record.
            if (!m_sound.isPlayingTone())
                m_sound.playIntoMicrophone(m_tone);
            run.waitForFinished(500);
            if (audio.isEmpty() && QFile::exists(flags + QStringLiteral("/recorded"))) {
                notes = storedNotes(card);
                if (notes.size() == 1)
                    audio = fetchMedia(notes.first().value(0)).second;
                if (!audio.isEmpty())
                    QFile(flags + QStringLiteral("/stored")).open(QIODevice::WriteOnly);
            }
        }
        m_sound.stopTone();
        const QByteArray output = run.finish();
        // The stored take, kept beside the pictures: what to listen to when playing it failed.
        if (!audio.isEmpty()) {
            QFile kept(pictures + QStringLiteral("/voice-real-%1.m4a").arg(appearance));
            if (kept.open(QIODevice::WriteOnly))
                kept.write(audio);
        }
        // The walk's own account, whole: what it clicked and saw.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        // One note of about the three seconds recorded, its audio an MPEG-4 file on the media host.
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().value(0).startsWith(backend.mediaUrl + QStringLiteral("/planner/")),
                 qPrintable(notes.first().value(0)));
        const int seconds = notes.first().value(1).toInt();
        QVERIFY2(seconds >= 3 && seconds <= 60, qPrintable(notes.first().value(1)));
        QCOMPARE(audio.mid(4, 4), QByteArray("ftyp"));
        // The take left nothing behind in the program's take folder.
        QDirIterator left(home.filePath(QStringLiteral("cache")), {QStringLiteral("olvar-voice-*")}, QDir::Files,
                          QDirIterator::Subdirectories);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
    }

private:
    PrivateSoundServer m_sound;
    QString m_tone;
};

QTEST_GUILESS_MAIN(TestRealBinaryVoiceNotes)
#include "tst_realbinaryvoicenotes.moc"
