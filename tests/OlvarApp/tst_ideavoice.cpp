// The voice note of the new-idea sheet over the local backend, with a capture of the test's own:
// a take saved with its idea (server row and stored file checked), a take kept with the sheet
// open when it cannot be attached (and the next Save attaches it to the same idea), and a take
// kept while the idea waits offline; the inspector's block attaching takes at once.

#include "VoiceFakes.h"

#include "OlvarApp/Ideas/AddIdeaSheet.h"
#include "OlvarApp/Ideas/IdeaVoiceNote.h"
#include "OlvarApp/Ideas/IdeaVoiceTake.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/HttpTransport.h"

#include "OlvarUI/Theme/Tokens.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/RecordedAudio.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr int patience = 30000;

struct Sheet
{
    FakeClock clock;
    FakeCapture *capture = new FakeCapture(&clock);
    std::unique_ptr<AddIdeaSheet> view;

    explicit Sheet(IdeasStore *store)
    {
        view = std::make_unique<AddIdeaSheet>(store, [] { return false; }, nullptr,
                                              new SavedVoiceRecorder(capture, clock.clock()));
        view->show();
    }
    SavedVoiceRecorder *recorder() const { return view->voice()->recorder(); }
    void record(double seconds)
    {
        recorder()->start();
        QVERIFY(recorder()->isRecording());
        clock.advance(seconds);
    }
    QString problem() const
    {
        QLabel *line = view->findChild<QLabel *>(QStringLiteral("ideaVoiceProblem"));
        return line && line->isVisibleTo(view.get()) ? line->text() : QString();
    }
};

QStringList takesLeft()
{
    return QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files);
}

} // namespace

class TestIdeaVoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_environment.prepare(); }
    void init() { VoiceTakeFolder::removeStaleTakes(); }
    void cleanup() { PendingOps::shared().reset(); }

    // Save while recording: the take ends, the idea is made, the take attached, the sheet closes.
    void aTakeIsSavedWithItsIdea()
    {
        SignedInBackend b("idea-voice-sheet");
        IdeasStore store(b.online, b.user.id, std::nullopt);
        Sheet sheet(&store);
        sheet.view->titleField()->setText(QStringLiteral("Spoken hook"));
        sheet.record(4.4);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*sheet.view, appearance, QStringLiteral("idea-sheet-recording"));
        sheet.view->save();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.view->isVisible(), patience);
        QCOMPARE(sheet.view->result(), int(QDialog::Accepted));
        const QJsonObject row = b.rows("planner_ideas", "created_at").first();
        QCOMPARE(row.value("title").toString(), QStringLiteral("Spoken hook"));
        QCOMPARE(row.value("voice_duration_seconds").toInteger(), 4);
        const QString url = row.value("voice_url").toString();
        QVERIFY(url.startsWith(BackendFixture::info().mediaUrl + "/planner/"));
        const HttpAnswer stored = await(sendHttp(b.online->client()->network(), QNetworkRequest(QUrl(url)), "GET", {},
                                                 url, std::chrono::seconds(10)));
        QCOMPARE(stored.body, sheet.capture->wroteBytes);
        QCOMPARE(takesLeft(), QStringList());
    }

    // The attach fails: the sheet stays with the take and a line; the next Save attaches the same
    // take to the idea already made, without a second idea.
    void aTakeThatCannotBeAttachedIsKept()
    {
        SignedInBackend b("idea-voice-retry");
        IdeasStore store(b.online, b.user.id, std::nullopt);
        Sheet sheet(&store);
        sheet.view->titleField()->setText(QStringLiteral("Kept take"));
        sheet.record(2);
        sheet.recorder()->stop();
        QTRY_VERIFY(sheet.recorder()->hasRecording());
        const QString take = sheet.recorder()->recordedPath();
        // The take cannot be read for the first Save.
        QFile::rename(take, take + ".away");
        sheet.view->save();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.view->isSaving(), patience);
        QVERIFY(sheet.view->isVisible());
        QCOMPARE(sheet.problem(), QStringLiteral("Couldn't attach the voice note."));
        QVERIFY(sheet.view->createdIdea());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*sheet.view, appearance, QStringLiteral("idea-sheet-attach-failed"));

        QFile::rename(take + ".away", take);
        sheet.view->save();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.view->isVisible(), patience);
        const QList<QJsonObject> rows = b.rows("planner_ideas", "created_at");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("voice_duration_seconds").toInteger(), 2);
        QCOMPARE(takesLeft(), QStringList());
    }

    // Offline, the idea waits in the queue under a temporary id: the take stays, and the sheet says
    // when it can be attached.
    void aTakeWaitsForAnOfflineIdea()
    {
        SignedInBackend b("idea-voice-offline");
        PendingOps::shared().bind(b.offline(), b.user.id);
        IdeasStore store(b.offline(), b.user.id, std::nullopt);
        Sheet sheet(&store);
        sheet.view->titleField()->setText(QStringLiteral("On the train"));
        sheet.record(3);
        sheet.view->save();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.view->isSaving(), patience);
        QVERIFY(sheet.view->isVisible());
        QVERIFY(PendingOps::isTempID(sheet.view->createdIdea()->id));
        QCOMPARE(sheet.problem(), QStringLiteral("The voice note can be attached once you're back online."));
        QVERIFY(sheet.recorder()->hasRecording());
        QVERIFY(QFileInfo::exists(sheet.recorder()->recordedPath()));
        // Cancel throws the take away.
        sheet.view->reject();
        QCOMPARE(takesLeft(), QStringList());
    }

    // The inspector's block: Stop attaches at once and the player takes the new address; a take
    // ended by the limit attaches the same way; a failed attach keeps the take for Retry.
    void theInspectorAttachesATakeAtOnce()
    {
        SignedInBackend b("idea-voice-inspector");
        b.insert("planner_ideas", {{"title", "Inspected"}});
        IdeasStore store(b.online, b.user.id, std::nullopt);
        await(store.load());
        FakePlayback fakes;
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        IdeaVoiceNote block(&store, store.ideas().first(), fakes.playback(),
                            new SavedVoiceRecorder(capture, clock.clock()));
        block.resize(360, 200);
        block.show();
        QVERIFY(!block.player());
        block.recorder()->start();
        clock.advance(2);
        block.recorder()->stop();
        // The attach starts at once; against a quick backend it may already be over when looked at.
        QTRY_VERIFY(block.isAttaching() || block.attachedURL().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!block.isAttaching(), patience);
        QVERIFY(!block.attachFailed());
        const QString first = b.rows("planner_ideas").first().value("voice_url").toString();
        QCOMPARE(block.attachedURL(), first);
        QVERIFY(block.player() && block.player()->model());
        QCOMPARE(takesLeft(), QStringList());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(block, appearance, QStringLiteral("idea-inspector-voice"));

        // The limit ends the next take, and it replaces the note like a stopped one.
        block.recorder()->setLimit(std::chrono::milliseconds(20));
        block.recorder()->start();
        clock.advance(300);
        QTRY_VERIFY_WITH_TIMEOUT(block.attachedURL() != first && !block.isAttaching(), patience);
        QCOMPARE(b.rows("planner_ideas").first().value("voice_duration_seconds").toInteger(), 300);

        // A take the web API refuses (the idea went meanwhile) stays for Retry.
        block.recorder()->setLimit(std::chrono::seconds(300));
        BackendFixture::sql("DELETE FROM public.planner_ideas WHERE user_id = $1", {b.user.id.toUtf8()});
        block.recorder()->start();
        clock.advance(1);
        block.recorder()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(block.attachFailed(), patience);
        QVERIFY(block.findChild<QWidget *>("ideaVoiceAttachFailed")->isVisibleTo(&block));
        QVERIFY(block.findChild<QWidget *>("ideaRetryVoice")->isVisibleTo(&block));
        QCOMPARE(takesLeft().size(), 1); // kept for Retry, until the block goes
    }

    // Both idea blocks say "Getting ready…" with no dot until the microphone's first sound; then
    // the red dot stands before the running time, the same dot a card's recording card draws.
    void theRecordingRowShowsTheDotOnceSoundFlows_data()
    {
        QTest::addColumn<bool>("inspector");
        QTest::newRow("new-idea sheet") << false;
        QTest::newRow("idea inspector") << true;
    }
    void theRecordingRowShowsTheDotOnceSoundFlows()
    {
        QFETCH(bool, inspector);
        FakePlayback fakes;
        FakeClock clock;
        auto *capture = new FakeCapture(&clock);
        capture->soundAtOnce = false;
        auto *recorder = new SavedVoiceRecorder(capture, clock.clock());
        std::unique_ptr<QWidget> block;
        if (inspector)
            block = std::make_unique<IdeaVoiceNote>(nullptr, PlannerIdea{}, fakes.playback(), recorder);
        else
            block = std::make_unique<IdeaVoiceTake>(recorder);
        block->resize(360, 120);
        block->show();
        recorder->start();
        QVERIFY(recorder->isRecording());
        QWidget *row = block->findChild<QWidget *>(QStringLiteral("ideaRecordingRow"));
        QVERIFY(row && row->isVisibleTo(block.get()));
        QLabel *timer = block->findChild<QLabel *>(QStringLiteral("ideaRecordingTimer"));
        QCOMPARE(timer->text(), QStringLiteral("Getting ready…"));
        QWidget *dot = block->findChild<QWidget *>(QStringLiteral("ideaRecordingDot"));
        QVERIFY(dot);
        QVERIFY(!dot->isVisibleTo(block.get()));

        clock.advance(2);
        capture->hearSound();
        QTRY_COMPARE(timer->text(), QStringLiteral("0:00"));
        QVERIFY(dot->isVisibleTo(block.get()));
        QCOMPARE(dot->size(), QSize(10, 10));
        QVERIFY(dot->geometry().right() < timer->geometry().left());
        // Painted, in both appearances: its middle is the high-priority red.
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Pictures::setAppearance(appearance);
            const QImage picture = row->grab().toImage();
            const QPoint middle = dot->geometry().center() * picture.devicePixelRatio();
            QCOMPARE(picture.pixelColor(middle).rgb(), oColor(OColors::priorityHigh).rgb());
        }
        Pictures::setAppearance(Appearance::Light);
        recorder->discard();
    }

    // The inspector goes mid-take: the take is thrown away and the capture let go.
    void aTakeGoesWithTheInspector()
    {
        SignedInBackend b("idea-voice-leave");
        b.insert("planner_ideas", {{"title", "Left"}});
        IdeasStore store(b.online, b.user.id, std::nullopt);
        await(store.load());
        FakePlayback fakes;
        auto *capture = new FakeCapture;
        QPointer<FakeCapture> watched(capture);
        {
            IdeaVoiceNote block(&store, store.ideas().first(), fakes.playback(),
                                new SavedVoiceRecorder(capture, FakeClock().clock()));
            block.recorder()->start();
            QVERIFY(capture->recording);
        }
        QVERIFY(!watched);
        QCOMPARE(takesLeft(), QStringList());
        QVERIFY(b.rows("planner_ideas").first().value("voice_url").isNull());
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestIdeaVoice)
#include "tst_ideavoice.moc"
