// The card's voice-notes section over the local backend, with a capture and an engine of the
// test's own: its states and pictures, a take recorded, uploaded, played and deleted for everyone,
// a refused delete, an upload that fails and is retried, another card's upload, and leaving the
// card while an upload runs.

#include "VoiceFakes.h"

#include "OlvarApp/VoiceNotes/CardVoiceNotesSection.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayerModel.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/CardVoiceNotes/VoiceUpload.h"

#include "Platform/BackendClient/BackendClient.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarDataBackend/CardStoresBackend.h"
#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/RecordedAudio.h"
#include "OlvarUI/Components/OAlert.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using CardStoresBackend::cardRow;

constexpr int patience = 30000;

int serverNotes(const QString &card)
{
    return BackendFixture::sql("SELECT count(*) FROM public.planner_card_voice_notes WHERE card_id = $1",
                               {card.toUtf8()})
        .first()
        .first()
        .toInt();
}

QStringList takesLeft()
{
    return QDir(VoiceTakeFolder::path()).entryList({QStringLiteral("olvar-voice-*")}, QDir::Files);
}

// A section over the store with a recorder on the fake capture and clock.
struct Section
{
    FakePlayback fakes;
    FakeClock clock;
    FakeCapture *capture = new FakeCapture(&clock);
    std::unique_ptr<CardVoiceNotesSection> view;

    Section(CardVoiceNotesStore *store, const PlannerCard &card, VoicePlayback playback = {}, int maxDuration = 300)
    {
        CardVoiceNotesSection::Inputs inputs;
        inputs.store = store;
        inputs.card = card;
        inputs.maxDuration = maxDuration;
        inputs.playback = playback.makeEngine ? playback : fakes.playback();
        inputs.recorder = new SavedVoiceRecorder(capture, clock.clock());
        view = std::make_unique<CardVoiceNotesSection>(inputs);
        view->resize(380, 300);
        view->show();
    }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return view->findChild<T *>(name);
    }
    bool shows(const QString &name) const
    {
        QWidget *widget = child(name);
        return widget && widget->isVisibleTo(view.get());
    }
    void click(const QString &name) const
    {
        QAbstractButton *button = child<QAbstractButton>(name);
        QVERIFY2(button && button->isVisibleTo(view.get()), qPrintable(name));
        button->click();
    }
    // Record for a few seconds, then stop.
    void recordFor(double seconds)
    {
        click(QStringLiteral("recordVoiceNote"));
        QVERIFY(view->recorder()->isRecording());
        clock.advance(seconds);
        click(QStringLiteral("stopVoiceNote"));
    }
    QList<QWidget *> rows() const
    {
        QList<QWidget *> found;
        for (QWidget *widget : view->findChildren<QWidget *>()) {
            if (widget->objectName().startsWith(QStringLiteral("voiceNote-")) && !widget->property("gone").toBool())
                found << widget;
        }
        return found;
    }
};

void press(OAlert *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button->click();
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

} // namespace

class TestCardVoiceNotesSection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_environment.prepare(); }
    void init() { VoiceTakeFolder::removeStaleTakes(); }

    // No notes: the title alone and Record. Three: a badge of 3 and a row each, in order; an
    // address that is not a take of ours or on the media host shows "Unavailable".
    void notesAndTheirStates()
    {
        SignedInBackend backend("voice-section-states");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        CardVoiceNotesStore store(backend.online, backend.user.id);
        Section empty(&store, card);
        QVERIFY(!empty.shows("voiceNotesBadge"));
        QVERIFY(empty.shows("recordVoiceNote"));
        QVERIFY(empty.rows().isEmpty());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*empty.view, appearance, QStringLiteral("voice-notes-empty"));

        const QString stored = BackendFixture::info().mediaUrl + "/planner/voice/one.m4a";
        const QList<QByteArray> urls{stored.toUtf8(), "file:///etc/passwd", "https://elsewhere.test/a.m4a"};
        for (int i = 0; i < urls.size(); ++i)
            BackendFixture::sql("INSERT INTO public.planner_card_voice_notes (card_id, board_id, user_id, url, "
                                "duration_seconds, position) VALUES ($1, $2, $3, $4, 65, $5)",
                                {card.id.toUtf8(), card.boardId.toUtf8(), backend.user.id.toUtf8(), urls[i],
                                 QByteArray::number(i)});
        await(store.load(card.id));
        QTRY_COMPARE(empty.rows().size(), 3);
        QVERIFY(empty.shows("voiceNotesBadge"));
        QCOMPARE(empty.child<QLabel>("voiceNotesBadge")->text(), QStringLiteral("3"));
        const QList<QWidget *> rows = empty.rows();
        QVERIFY(rows[0]->findChild<VoiceNotePlayer *>()->model());
        QVERIFY(!rows[1]->findChild<VoiceNotePlayer *>()->model());
        QVERIFY(!rows[2]->findChild<VoiceNotePlayer *>()->model());
        QVERIFY(rows[1]->findChild<QLabel *>("voiceUnavailable"));
        empty.view->adjustSize();
        empty.view->resize(380, empty.view->sizeHint().height());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*empty.view, appearance, QStringLiteral("voice-notes-three"));

        // Recording: "Getting ready…", with no dot and no limit, until the microphone's first
        // sound; then the dot, the time since that sound and the limit, never past the limit.
        empty.capture->soundAtOnce = false;
        empty.click("recordVoiceNote");
        QVERIFY(empty.shows("voiceRecordingCard"));
        QCOMPARE(empty.child<QLabel>("voiceRecordingTimer")->text(), QStringLiteral("Getting ready…"));
        QVERIFY(!empty.shows("voiceRecordingDot"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*empty.view, appearance, QStringLiteral("voice-notes-starting"));
        empty.clock.advance(3);
        empty.capture->hearSound();
        QTRY_COMPARE(empty.child<QLabel>("voiceRecordingTimer")->text(), QStringLiteral("0:00"));
        QVERIFY(empty.shows("voiceRecordingDot"));
        empty.clock.advance(65.4);
        QTRY_COMPARE(empty.child<QLabel>("voiceRecordingTimer")->text(), QStringLiteral("1:05"));
        QVERIFY(!empty.shows("recordVoiceNote"));
        // The limit stays put while the time counts, whatever digits it shows.
        const int limitAt = empty.child("voiceRecordingLimit")->x();
        empty.clock.advance(6);
        QTRY_COMPARE(empty.child<QLabel>("voiceRecordingTimer")->text(), QStringLiteral("1:11"));
        QCOMPARE(empty.child("voiceRecordingLimit")->x(), limitAt);
        empty.clock.advance(-6);
        QTRY_COMPARE(empty.child<QLabel>("voiceRecordingTimer")->text(), QStringLiteral("1:05"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*empty.view, appearance, QStringLiteral("voice-notes-recording"));
        empty.clock.advance(400);
        QTRY_COMPARE(empty.child<QLabel>("voiceRecordingTimer")->text(), QStringLiteral("5:00"));
        empty.click("discardVoiceTake");
        QVERIFY(empty.shows("recordVoiceNote"));
        QCOMPARE(takesLeft(), QStringList());
        QCOMPARE(serverNotes(card.id), 3);
    }

    // Record, see it saved, play the stored note, delete it for everyone.
    void aNoteIsRecordedPlayedAndDeleted()
    {
        SignedInBackend backend("voice-section-flow");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        CardVoiceNotesStore store(backend.online, backend.user.id);
        await(store.load(card.id));
        // Playing fetches the stored bytes for real; only the sound is the test's.
        FakePlayback sound;
        VoicePlayback playback = sound.playback();
        playback.fetch = VoiceAudioFetch::over(backend.online->client()->network());
        Section section(&store, card, playback);

        section.recordFor(3.2);
        QTRY_VERIFY(section.shows("voiceSaving"));
        QTRY_COMPARE_WITH_TIMEOUT(section.rows().size(), 1, patience);
        QTRY_VERIFY(!store.isUploading());
        QVERIFY(section.shows("recordVoiceNote"));
        QCOMPARE(serverNotes(card.id), 1);
        QCOMPARE(store.notes(card.id).first().durationSeconds, 3);
        QCOMPARE(takesLeft(), QStringList());
        QVERIFY(!section.view->saveError());

        VoiceNotePlayerModel *model = section.rows().first()->findChild<VoiceNotePlayer *>()->model();
        QVERIFY(model);
        model->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(model->isPlaying(), patience);
        QFile fetched(sound.engine()->opened.first());
        QVERIFY(fetched.open(QIODevice::ReadOnly));
        QCOMPARE(fetched.readAll(), section.capture->wroteBytes);

        section.click("deleteVoiceNote");
        OAlert *question = section.view->deleteConfirmation();
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), QStringLiteral("Delete voice note?"));
        QCOMPARE(question->message(), QStringLiteral("This voice note will be permanently removed for everyone."));
        press(question, "Cancel");
        QCOMPARE(store.notes(card.id).size(), 1);
        section.click("deleteVoiceNote");
        press(section.view->deleteConfirmation(), "Delete");
        QVERIFY(store.notes(card.id).isEmpty()); // at once
        QTRY_COMPARE_WITH_TIMEOUT(serverNotes(card.id), 0, patience);
        QTRY_VERIFY(section.rows().isEmpty());
        QVERIFY(!section.view->deleteError());
    }

    // A delete the backend refuses brings the note back and says so.
    void aRefusedDeleteIsShown()
    {
        SignedInBackend owner("voice-section-owner");
        SignedInBackend viewer("voice-section-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const PlannerCard card = cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        CardVoiceNotesStore ownerStore(owner.online, owner.user.id);
        QTemporaryDir dir;
        QFile take(dir.filePath("take.m4a"));
        QVERIFY(take.open(QIODevice::WriteOnly));
        take.write(TestAudio::m4a("owner's take"));
        take.close();
        QVERIFY(await(ownerStore.attach(card, take.fileName(), 3)));

        CardVoiceNotesStore store(viewer.online, viewer.user.id);
        await(store.load(card.id));
        Section section(&store, card);
        QCOMPARE(section.rows().size(), 1);
        section.click("deleteVoiceNote");
        press(section.view->deleteConfirmation(), "Delete");
        QTRY_COMPARE_WITH_TIMEOUT(section.view->deleteError(), QStringLiteral("Couldn't delete the voice note."),
                                  patience);
        QVERIFY(section.shows("voiceFailureText"));
        QCOMPARE(section.child<QLabel>("voiceFailureText")->text(), QStringLiteral("Couldn't delete the voice note."));
        QTRY_COMPARE(section.rows().size(), 1);
        QCOMPARE(serverNotes(card.id), 1);
    }

    // No connection: the take is kept with Retry; once the connection is back, Retry stores it.
    // A take that reaches the limit is saved and uploaded like one ended by Stop.
    void aTakeCutByTheLimitIsUploaded()
    {
        SignedInBackend backend("voice-section-limit");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        CardVoiceNotesStore store(backend.online, backend.user.id);
        await(store.load(card.id));
        Section section(&store, card, {}, 1);
        section.capture->soundLength = 1.0; // what a take cut at the limit holds
        section.click(QStringLiteral("recordVoiceNote"));
        QVERIFY(section.view->recorder()->isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(serverNotes(card.id), 1, patience);
        QTRY_COMPARE(section.rows().size(), 1);
        QVERIFY(!section.view->saveError());
        QTRY_COMPARE(takesLeft(), QStringList());
    }

    void aFailedUploadIsKeptAndRetried()
    {
        SignedInBackend backend("voice-section-retry");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        CardVoiceNotesStore store(backend.through(link.url()), backend.user.id);
        await(store.load(card.id));
        Section section(&store, card);
        link.setUp(false);
        section.recordFor(2);
        QTRY_VERIFY_WITH_TIMEOUT(section.view->pendingRetry().has_value(), patience);
        QTRY_VERIFY(!store.isUploading());
        QVERIFY(section.shows("voiceFailureBlock"));
        QVERIFY(section.view->saveError());
        const QString kept = section.view->pendingRetry()->path;
        QVERIFY(QFileInfo::exists(kept));
        QCOMPARE(section.view->pendingRetry()->duration, 2);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*section.view, appearance, QStringLiteral("voice-notes-failed-upload"));

        link.setUp(true);
        section.click("retryVoiceNote");
        QVERIFY(section.shows("voiceSaving"));
        QVERIFY(!section.child<QWidget>("retryVoiceNote")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(serverNotes(card.id), 1, patience);
        QTRY_VERIFY(!section.view->pendingRetry());
        QVERIFY(!section.shows("voiceFailureBlock"));
        QVERIFY(!QFileInfo::exists(kept));

        // A kept take is dropped by "Discard recording" and by a new Record.
        link.setUp(false);
        section.recordFor(1);
        QTRY_VERIFY_WITH_TIMEOUT(section.view->pendingRetry().has_value(), patience);
        QTRY_VERIFY(!store.isUploading());
        const QString second = section.view->pendingRetry()->path;
        section.click("recordVoiceNote");
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(!section.view->saveError());
        section.click("discardVoiceTake");
        QCOMPARE(takesLeft(), QStringList());
    }

    // Notes that cannot be read say so inside their card's section, with no alert over the card;
    // another card's section, open or opened later, says nothing of it, whatever the store's last
    // sentence, and a later read of the card that succeeds takes the sentence away.
    void aLoadFailureIsShownInTheSection()
    {
        SignedInBackend backend("voice-section-offline");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        const PlannerCard other = cardRow(backend, CardStoresBackend::newCard(backend));
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        CardVoiceNotesStore store(backend.through(link.url()), backend.user.id);
        Section otherSection(&store, other);
        Section section(&store, card);
        link.setUp(false);
        await(store.load(card.id));
        await(store.load(card.id));
        QVERIFY(section.shows("voiceLoadFailure"));
        QCOMPARE(section.child<QLabel>("voiceLoadFailure")->text(), QStringLiteral("Couldn't load voice notes."));
        QCOMPARE(store.loadFailure(card.id), QStringLiteral("Couldn't load voice notes."));
        QVERIFY(!otherSection.shows("voiceLoadFailure"));
        QVERIFY(!store.loadFailure(other.id));
        Section openedLater(&store, other);
        QVERIFY(!openedLater.shows("voiceLoadFailure"));
        // A section opened after its card's failed read still says so.
        Section reopened(&store, card);
        QVERIFY(reopened.shows("voiceLoadFailure"));
        QVERIFY(section.view->findChildren<OAlert *>().isEmpty());
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<OAlert *>(window) || !window->isVisible(), "an alert over the card");
        QVERIFY(section.shows("recordVoiceNote"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*section.view, appearance, QStringLiteral("voice-notes-load-failure"));

        link.setUp(true);
        await(store.load(other.id));
        QVERIFY(section.shows("voiceLoadFailure"));
        await(store.load(card.id));
        QVERIFY(!store.loadFailure(card.id));
        QVERIFY(!section.shows("voiceLoadFailure"));
        QVERIFY(!reopened.shows("voiceLoadFailure"));
    }

    // One store serves every card: another card's upload shows "Saving…" here too. Leaving a card
    // while its upload runs still stores the note, and the take goes once it is answered.
    void uploadsOutliveTheirSection()
    {
        SignedInBackend backend("voice-section-leave");
        const PlannerCard first = cardRow(backend, CardStoresBackend::newCard(backend));
        const PlannerCard second = cardRow(backend, CardStoresBackend::newCard(backend));
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        CardVoiceNotesStore store(backend.through(link.url()), backend.user.id);
        await(store.load(first.id));
        await(store.load(second.id));
        auto leaving = std::make_unique<Section>(&store, first);
        Section other(&store, second);

        link.holdNextRequest(1500);
        leaving->recordFor(2);
        QTRY_VERIFY(store.isUploading());
        QVERIFY(other.shows("voiceSaving"));
        QVERIFY(!other.shows("recordVoiceNote"));
        leaving.reset(); // the user opens another card
        QTRY_VERIFY_WITH_TIMEOUT(!store.isUploading(), patience);
        QCOMPARE(serverNotes(first.id), 1);
        QTRY_COMPARE(takesLeft(), QStringList());
        QVERIFY(other.shows("recordVoiceNote"));
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestCardVoiceNotesSection)
#include "tst_cardvoicenotessection.moc"
