/*
 * Runs NotesStore against a real local backend and checks that its list, its disk cache and the
 * server's rows agree after edits, failures and overlapping requests. A store shows the cached
 * notes as soon as it is made, load() brings the server's, and edits change the list and then the
 * row. Tests of timing put a FlakyLink relay between store and server, hold one request or answer
 * there, and start a second operation meanwhile. Rows are then read back past the relay. Cache
 * writes finish in the background, so a test waits for them before it reads the disk.
 */
#include "FlakyLink.h"
#include "SignedInBackend.h"
#include "tests/LocalBackend/HeldReading.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Notes/NotesRepository.h"
#include "OlvarData/Notes/NotesStore.h"

#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

namespace {

// Keeps the order of the list, so comparing the result checks sorting as well as content. An
// untitled note gives an empty string, not the text displayTitle() would show.
QStringList titles(const QList<PlannerNote> &notes)
{
    QStringList result;
    for (const PlannerNote &note : notes)
        result << note.title;
    return result;
}

// A table whose reading waits while a test holds a lock, and one nobody listens to.
const QByteArray heldTables = R"SQL(
CREATE OR REPLACE FUNCTION public.notes_held_may_read(row_owner uuid) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
  PERFORM pg_advisory_xact_lock_shared(7345016);
  RETURN row_owner = auth.uid();
END
$$;
CREATE TABLE IF NOT EXISTS public.notes_held (id uuid PRIMARY KEY DEFAULT gen_random_uuid(), owner uuid);
ALTER TABLE public.notes_held ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public.notes_held TO authenticated;
DROP POLICY IF EXISTS notes_held_own ON public.notes_held;
CREATE POLICY notes_held_own ON public.notes_held USING (public.notes_held_may_read(owner));
DROP TRIGGER IF EXISTS notes_held_changes ON public.notes_held;
CREATE TRIGGER notes_held_changes AFTER INSERT ON public.notes_held
  FOR EACH ROW EXECUTE FUNCTION realtime.notify_change();
CREATE TABLE IF NOT EXISTS public.notes_filler (id uuid PRIMARY KEY DEFAULT gen_random_uuid(), title text);
DROP TRIGGER IF EXISTS notes_filler_changes ON public.notes_filler;
CREATE TRIGGER notes_filler_changes AFTER INSERT ON public.notes_filler
  FOR EACH ROW EXECUTE FUNCTION realtime.notify_change();
)SQL";

// The lock that reading "notes_held" waits for.
constexpr qint64 notesHeldLock = 7345016;

} // namespace

// Tests sign in under labels of their own, and checks such as rows("planner_notes").size() == 1
// count on that user having no notes but those the test made.
class TestNotes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before the folder is looked up: in test mode QStandardPaths answers with a
        // test location, so the removal below does not touch the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        // Stores fill themselves from disk when made, so notes cached by an earlier run would show
        // up in these lists.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void createSavePinAndDelete()
    {
        SignedInBackend b("notes-edit");
        b.insert("planner_notes", {{"title", "Older"}});
        NotesStore store(b.online, b.user.id);
        await(store.load());
        QCOMPARE(titles(store.notes()), QStringList{"Older"});

        const PlannerNote created = *await(store.create());
        // The new note goes first without a reload. Its stored title is empty; "New note" comes
        // from displayTitle() alone.
        QCOMPARE(titles(store.notes()), QStringList({"", "Older"}));
        QCOMPARE(created.displayTitle(), QStringLiteral("New note"));

        QCOMPARE(await(store.save(created, "Script ideas", "Open with the &amp; joke")), WriteOutcome::done());
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(store.notes().first().title, QStringLiteral("Script ideas"));
        // Sorted by creation time, the last row is the note made above, not "Older".
        const QJsonObject row = b.rows("planner_notes", "created_at").last();
        QCOMPARE(row.value("title").toString(), QStringLiteral("Script ideas"));
        // Compared as text, which follows time as long as both timestamps have the same format and
        // zone.
        QVERIFY(row.value("updated_at").toString() > created.updatedAt);

        // The last note is "Older"; pinning moves it ahead of the more recently edited one.
        await(store.togglePin(store.notes().last()));
        QCOMPARE(titles(store.notes()), QStringList({"Older", "Script ideas"}));
        // The same order after a reload shows that the pin reached the server and was not just a
        // change of the list.
        await(store.load());
        QCOMPARE(titles(store.notes()), QStringList({"Older", "Script ideas"}));
        // The body was saved with "&amp;" and reads back with a plain "&" after the reload.
        QCOMPARE(store.notes().last().body, QStringLiteral("Open with the & joke"));

        await(store.remove(store.notes().first()));
        QCOMPARE(titles(store.notes()), QStringList{"Script ideas"});
        QCOMPARE(b.rows("planner_notes").size(), 1);
        JSONDiskCache::waitForPendingWrites();
        QCOMPARE(titles(*JSONDiskCache::load<PlannerNote>(store.cacheKey())), QStringList{"Script ideas"});
    }

    void notesAreReadAndChangedByTheirOwnerOnly()
    {
        SignedInBackend owner("notes-owner");
        SignedInBackend other("notes-other");
        const PlannerNote note
            = Json::decodeValue<PlannerNote>(owner.insert("planner_notes", {{"title", "Private"}, {"body", "b"}}));
        // Asks the repository directly, with no store or cache between, so the empty list is the
        // server's own answer.
        QVERIFY(await(NotesRepository(other.online->client()).list()).isEmpty());

        // A stale copy of the owner's note on the other user's disk.
        JSONDiskCache::save(QList<PlannerNote>{note}, QStringLiteral("notes_") + other.user.id);
        JSONDiskCache::waitForPendingWrites();
        NotesStore store(other.online, other.user.id);
        // Nothing was loaded yet: this one note comes from the cache file written above.
        QCOMPARE(store.notes().size(), 1);

        // The other user's update reaches no row. That has to come back as a refusal, unlike a
        // save made offline, which is kept and answers done.
        QCOMPARE(await(store.save(note, "Taken", "over")), WriteOutcome::refused("Couldn't save the note."));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't save the note."));
        QCOMPARE(store.notes().first().title, QStringLiteral("Taken")); // the typing is kept

        await(store.togglePin(note));
        // Unlike typed text, a refused pin is taken back: the flag goes from false to true and
        // must be false again.
        QCOMPARE(store.notes().first().isPinned, false);

        QCOMPARE(owner.rows("planner_notes").first().value("title").toString(), QStringLiteral("Private"));
        QCOMPARE(owner.rows("planner_notes").first().value("is_pinned").toBool(), false);
    }

    void textSavedOfflineSurvivesLoadsAndIsSentAgain()
    {
        SignedInBackend b("notes-unsaved");
        b.insert("planner_notes", {{"title", "Draft"}, {"body", "old"}});
        // Fills the disk cache, which is all the offline store below has to show.
        NotesStore online(b.online, b.user.id);
        await(online.load());
        JSONDiskCache::waitForPendingWrites();
        {
            NotesStore store(b.offline(), b.user.id);
            // Kept and waiting, which is not a failure.
            const WriteOutcome outcome = await(store.save(store.notes().first(), "Draft", "typed offline"));
            QVERIFY(outcome.isDone());
            QCOMPARE(store.lastError(), std::nullopt);
            QVERIFY(store.isUnsaved(store.notes().first().id));
        }
        // The store above is gone by now; its text and unsaved mark must be on disk before the
        // next store reads them.
        JSONDiskCache::waitForPendingWrites();

        // The next run, online: the load keeps the text and sends it.
        NotesStore store(b.online, b.user.id);
        // Checked before load(), so the mark can only have come from the disk.
        QVERIFY(store.isUnsaved(store.notes().first().id));
        await(store.load());
        QCOMPARE(store.notes().first().body, QStringLiteral("typed offline"));
        QVERIFY(!store.isUnsaved(store.notes().first().id));
        QCOMPARE(b.rows("planner_notes").first().value("body").toString(), QStringLiteral("typed offline"));
    }

    void aFailedDeletePutsTheNoteBack()
    {
        SignedInBackend b("notes-offline");
        b.insert("planner_notes", {{"title", "One"}});
        b.insert("planner_notes", {{"title", "Two"}});
        NotesStore online(b.online, b.user.id);
        await(online.load());
        NotesStore store(b.offline(), b.user.id);
        // Copied before the removal, so the comparison below covers the order and fields of the
        // notes, not just their number.
        const QList<PlannerNote> before = store.notes();
        await(store.remove(before.first()));
        QCOMPARE(store.notes(), before);
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't delete the note."));
        // With no server to create the row, there is no note to return: create() gives nullopt and
        // its own error replaces the delete's.
        QCOMPARE(await(store.create()), std::nullopt);
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't create the note."));
    }

    // A delete that breaks off puts the note back where it stood among the notes shown now, not
    // at the place it had when the delete began: a note made meanwhile stays first.
    void aBrokenOffDeletePutsTheNoteBackInItsPlace()
    {
        SignedInBackend b("notes-broken-delete");
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        // Fixed times make the starting order certain: the later updated_at comes first.
        b.insert("planner_notes", {{"title", "Older"}, {"updated_at", "2026-01-01T00:00:00Z"}});
        b.insert("planner_notes", {{"title", "Newer"}, {"updated_at", "2026-02-01T00:00:00Z"}});
        NotesStore store(b.through(link.url()), b.user.id);
        await(store.load());
        QCOMPARE(titles(store.notes()), QStringList({"Newer", "Older"}));

        // Five seconds is far longer than the steps before the link is cut, so the delete is still
        // held when it breaks.
        link.holdNextRequest(5000);
        // A QCoro task starts running when it is called, so the delete is under way before
        // anything awaits it.
        QCoro::Task<void> removing = store.remove(store.notes().first());
        // Lets the delete reach the relay first. Otherwise the hold, which takes just the next
        // request, could catch the create instead.
        QTest::qWait(100);
        QVERIFY(await(store.create()));
        QCOMPARE(titles(store.notes()), QStringList({"", "Older"}));
        link.setUp(false);
        await(std::move(removing));
        // "Newer" stood at index 0 when its delete began. Put back there it would come before the
        // new note; by its time it belongs at index 1.
        QCOMPARE(titles(store.notes()), QStringList({"", "Newer", "Older"}));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't delete the note."));
    }

    // Two saves of one note, the first held up on the way: the second waits for it, and the
    // server keeps the last text typed.
    void twoSavesOfANoteLandInTheOrderTyped()
    {
        SignedInBackend b("notes-two-saves");
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        b.insert("planner_notes", {{"title", "Draft"}, {"body", "one"}});
        NotesStore store(b.through(link.url()), b.user.id);
        await(store.load());
        // A copy whose body stays "one": both saves start from the same old note, as two quick
        // edits in an editor would.
        const PlannerNote note = store.notes().first();

        link.holdNextRequest(1500);
        QCoro::Task<WriteOutcome> first = store.save(note, "Draft", "two");
        QTest::qWait(100); // the first save is at the relay, held
        QCoro::Task<WriteOutcome> second = store.save(note, "Draft", "three");
        // Sent without waiting, "three" would arrive at once and the held "two" would overwrite it
        // about 1.5 seconds later.
        QVERIFY(await(std::move(second)).isDone());
        QVERIFY(await(std::move(first)).isDone());
        QCOMPARE(b.rows("planner_notes").first().value("body").toString(), QStringLiteral("three"));
        QCOMPARE(store.notes().first().body, QStringLiteral("three"));
    }

    // A reload that read the note before a save and answers after it: the list and the cache keep
    // the saved text.
    void aReloadThatReadBeforeASaveKeepsTheSavedText()
    {
        SignedInBackend b("notes-stale-reload");
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        b.insert("planner_notes", {{"title", "Draft"}, {"body", "old"}});
        {
            NotesStore store(b.through(link.url()), b.user.id);
            await(store.load());

            // Holds the answer, not the request, so the server reads the old body before the save
            // below changes it.
            link.holdNextAnswer(1500);
            QCoro::Task<void> loading = store.load();
            QTest::qWait(100); // the reload has read the note; its answer is held
            QVERIFY(await(store.save(store.notes().first(), "Draft", "new")).isDone());
            // The late answer still carries "old" and must not replace the "new" already saved.
            await(std::move(loading));
            QCOMPARE(store.notes().first().body, QStringLiteral("new"));
        }
        JSONDiskCache::waitForPendingWrites();
        // Never loaded and without a link, this store shows just what the cache holds, so a stale
        // body written by the late reload would be seen here.
        const NotesStore fromCache(b.offline(), b.user.id);
        QCOMPARE(fromCache.notes().first().body, QStringLiteral("new"));
    }

    // Notes whose changes the server had to drop (one writer far ahead of delivery) are read again
    // when the server says so: the list shows them though no change of them arrived.
    void notesWhoseChangesWereDroppedAreReadAgain()
    {
        SignedInBackend b("notes-dropped");
        NotesStore store(b.online, b.user.id);
        await(store.load());
        store.startRealtime();
        // The insert below must come after the channel has joined, or its change could be missed.
        QTRY_VERIFY_WITH_TIMEOUT(b.online->client()->realtime()->channels().size() == 1
                                     && b.online->client()->realtime()->channels().first()->state()
                                            == RealtimeChannel::State::Joined,
                                 kRealtimeWaitMs);
        BackendFixture::sql("INSERT INTO public.planner_notes (user_id, title) VALUES ($1, 'Seen')", {b.user.id.toUtf8()});
        // Shows that changes do arrive on this channel before the test makes the server drop some.
        QTRY_COMPARE_WITH_TIMEOUT(titles(store.notes()), QStringList{"Seen"}, kRealtimeWaitMs);

        // A change of the writer is held at its check, so that its next ones wait behind it,
        // more than the server keeps for one writer.
        BackendFixture::sql(heldTables);
        // Someone has to listen to notes_held, or the server would have no reader to check its row
        // for. The changes themselves do not matter, so the handler is empty.
        RealtimeChannel *held = b.online->client()->realtime()->channel(QStringLiteral("held-notes"));
        PostgresChangeFilter insertsOfHeld;
        insertsOfHeld.event = PostgresChangeEvent::Insert;
        insertsOfHeld.table = QStringLiteral("notes_held");
        held->onPostgresChanges(insertsOfHeld, [](const PostgresChange &) {});
        await(held->subscribe());
        // While this lock is held, the shared lock taken by the policy of notes_held is not
        // granted, and the server's check of that row waits.
        const BackendFixture::HeldReading reading(notesHeldLock);
        // Not the signed-in user's id: the backlog belongs to another writer, while the notes
        // still belong to the user.
        const QByteArray writer = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        // Statements of one transaction, as the writer: the ids are the test's own.
        const QByteArray asWriter = "BEGIN; SELECT set_config('request.jwt.claim.sub', '" + writer + "', true); ";
        // Quoted for splicing into the text, since PostgreSQL takes no parameters in a query of
        // several statements.
        const QByteArray owner = "'" + b.user.id.toUtf8() + "'";
        // The claim is set for this transaction alone, so the insert has to stand between the same
        // BEGIN and COMMIT.
        BackendFixture::sql(asWriter + "INSERT INTO public.notes_held (owner) VALUES (" + owner + "); COMMIT;");
        // The backlog may start only once the check is stuck; before that, the changes could be
        // delivered as they come.
        QVERIFY(QTest::qWaitFor([] { return BackendFixture::HeldReading::waiting(notesHeldLock) > 0; }, kRealtimeWaitMs));
        // One transaction makes 10053 changes: three notes and 10050 filler rows that no one
        // listens to. They queue behind the held change of the same writer.
        BackendFixture::sql(asWriter + "INSERT INTO public.planner_notes (user_id, title) SELECT " + owner
                            + ", 'Dropped ' || i FROM generate_series(1, 3) AS i; "
                              "INSERT INTO public.notes_filler (title) SELECT 'filler' FROM generate_series(1, 10050); "
                              "COMMIT;");
        // "Seen" and the three dropped notes make four. The test never calls load() again, so the
        // store has to read them by itself.
        QTRY_COMPARE_WITH_TIMEOUT(titles(store.notes()).size(), 4, kRealtimeWaitMs);
        QVERIFY(titles(store.notes()).contains(QStringLiteral("Dropped 3")));
    }

    // A reload answered while a delete is still on its way does not show the note again.
    void aReloadDuringADeleteDoesNotBringTheNoteBack()
    {
        SignedInBackend b("notes-reload-during-delete");
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        b.insert("planner_notes", {{"title", "Keep"}, {"updated_at", "2026-01-01T00:00:00Z"}});
        b.insert("planner_notes", {{"title", "Gone"}, {"updated_at", "2026-02-01T00:00:00Z"}});
        NotesStore store(b.through(link.url()), b.user.id);
        await(store.load());
        QCOMPARE(titles(store.notes()), QStringList({"Gone", "Keep"}));

        link.holdNextRequest(1500);
        QCoro::Task<void> removing = store.remove(store.notes().first());
        QTest::qWait(100);
        // Just the delete is held, so this load is answered while the row of "Gone" still exists
        // on the server.
        await(store.load());
        QCOMPARE(titles(store.notes()), QStringList({"Keep"}));
        await(std::move(removing));
        // Checked again after the delete has finished, when the store no longer has a removal
        // under way to hide the note by.
        QCOMPARE(titles(store.notes()), QStringList({"Keep"}));
        QCOMPARE(b.rows("planner_notes").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotes)
#include "tst_notes.moc"
