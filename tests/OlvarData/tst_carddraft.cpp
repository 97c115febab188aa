// The card draft without widgets: which fields go into which store call, blank titles, the save
// generation, edits made during a save, and the pending-save entries a draft keeps for the quit.
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "tests/Support/AwaitTask.h"

#include <QCoro/QCoroTimer>
#include <QMap>
#include <QTest>

namespace {

// One store call as the tests compare it; the order within the recorded list shows which call the
// editor made first.
struct Call
{
    QString kind; // "update", "due", "links"
    // A links call puts the number of links here as text, so one link reads "1".
    QStringList fields; // columns of an update, or the day of a due date ("" for none)
};

// Takes the store's place behind the editor: it logs what would be written and answers as the
// flags tell it. Tests hold it by shared pointer next to the editor, so flags can be changed and
// calls read while a save is under way, even after the editor is gone.
class RecordingWriter : public CardWriter
{
public:
    QList<Call> calls;
    bool failUpdate = false;
    bool failLinks = false;
    // The answer of cardIsGone. Together with failUpdate it plays a card whose row was deleted:
    // the write fails, and there is nothing left to save.
    bool gone = false;
    // Suspends updateCard only; due dates, links and script versions are answered at once whatever
    // it says.
    bool holdUpdates = false;
    int versions = 0;
    QStringList versionTexts;
    // Set by a failing call and kept until clearLastError; a later successful call does not reset
    // it here.
    std::optional<QString> error;

    // Logs a column only if the edit carries it, so an unwanted column in a save shows up as an
    // extra entry. The order is that of the checks below, not of the user's changes, which lets
    // tests compare whole lists. Title, status and caption are logged with their values, the
    // others by name alone.
    QCoro::Task<bool> updateCard(PlannerCard, BoardsStore::CardEdit edit) override
    {
        QStringList fields;
        if (edit.title)
            fields << QStringLiteral("title=") + *edit.title;
        if (edit.status)
            fields << QStringLiteral("status=") + edit.status->rawValue;
        if (edit.priority)
            fields << QStringLiteral("priority");
        if (edit.platform)
            fields << QStringLiteral("platform");
        if (edit.script)
            fields << QStringLiteral("script");
        if (edit.shootNotes)
            fields << QStringLiteral("shoot_notes");
        if (edit.caption)
            fields << QStringLiteral("caption=") + *edit.caption;
        if (edit.hashtags)
            fields << QStringLiteral("hashtags");
        if (edit.tags)
            fields << QStringLiteral("tags");
        if (edit.savedTagIds)
            fields << QStringLiteral("saved_tag_ids");
        if (edit.contentType)
            fields << QStringLiteral("content_type");
        // Logged before the hold and before the outcome is known, so held and failed updates count
        // in calls too.
        calls.append({QStringLiteral("update"), fields});
        // Polls every 2 ms, so a held save moves on only once the flag is lowered and the event
        // loop runs again.
        while (holdUpdates)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        // Read after the hold, so the flag's value at release decides the outcome, not the one at
        // the call.
        if (failUpdate)
            error = QStringLiteral("Couldn't save the card.");
        co_return !failUpdate;
    }
    QCoro::Task<bool> updateDueDate(PlannerCard, std::optional<QString> day) override
    {
        // A missing day means the due date is cleared; it is logged as an empty text, which the
        // table below expects as "due:".
        calls.append({QStringLiteral("due"), {day.value_or(QString())}});
        co_return true;
    }
    QCoro::Task<bool> updateLinks(PlannerCard, QList<ReferenceLink> links) override
    {
        calls.append({QStringLiteral("links"), {QString::number(links.size())}});
        if (failLinks)
            error = QStringLiteral("Couldn't update the links.");
        co_return !failLinks;
    }
    std::optional<QString> lastError() const override { return error; }
    void clearLastError() override { error.reset(); }
    bool hasPendingScript(const QString &) const override { return false; }
    QCoro::Task<void> saveScriptVersion(PlannerCard, QString html) override
    {
        ++versions;
        // The texts are kept in order of arrival, since restoring a script must store the replaced
        // text before the restored one.
        versionTexts.append(html);
        co_return;
    }
    QCoro::Task<void> seedScriptVersionIfNeeded(PlannerCard) override { co_return; }
    QCoro::Task<bool> cardIsGone(QString) override { co_return gone; }
};

// The application's registry, kept in the test.
struct Registry
{
    // Each key maps to the token of its latest registration and the function that saves the draft
    // at the quit.
    QMap<QString, std::pair<QUuid, PendingSaveHooks::Flush>> entries;

    // Builds the register, unregister and drop-by-prefix functions, in that order. All three
    // capture this registry by pointer, so it must outlive the editors and any save still running;
    // the tests therefore declare it before the editor.
    PendingSaveHooks hooks()
    {
        return {[this](const QString &key, PendingSaveHooks::Flush flush) {
                    // A fresh token for each registration: inserting under a key already in use
                    // replaces its entry, and the earlier token stops matching.
                    const QUuid token = QUuid::createUuid();
                    entries.insert(key, {token, std::move(flush)});
                    return token;
                },
                [this](const QString &key, const QUuid &token) {
                    // Only the current token may remove the entry. A holder of an older token
                    // would otherwise drop the flush that a newer registration put under the same
                    // key.
                    if (entries.contains(key) && entries.value(key).first == token)
                        entries.remove(key);
                },
                [this](const QString &prefix) {
                    // keys() returns a list of its own, so removing from the map inside the loop
                    // does not disturb the iteration.
                    for (const QString &key : entries.keys()) {
                        if (key.startsWith(prefix))
                            entries.remove(key);
                    }
                }};
    }
    // Does what a quit does: runs the flush of each entry and reports whether all succeeded. An
    // empty registry counts as success, and failed entries stay for another try.
    bool flushAll()
    {
        bool all = true;
        for (const QString &key : entries.keys()) {
            // value() returns a copy that lives until the end of this statement, so the flush
            // function survives even if the save unregisters its own entry while it runs.
            const bool ok = await(entries.value(key).second());
            if (ok)
                entries.remove(key);
            // The flush has already run by now, so one failure does not keep the remaining entries
            // from being tried.
            all = all && ok;
        }
        return all;
    }
};

// Returns an equal card with the same id at each call, so two editors built from it are two
// inspectors of one card, and a fresh copy can serve as the expected value.
PlannerCard sampleCard()
{
    PlannerCard card;
    card.id = QStringLiteral("6f1c2c7e-0000-4000-8000-000000000001");
    card.boardId = QStringLiteral("board");
    card.title = QStringLiteral("Launch vlog");
    card.status = CardStatus::idea();
    // Deliberately untidy: trimming, dropping the repeat and dropping the blank leave just "t1".
    card.savedTagIds = {QStringLiteral(" t1 "), QStringLiteral("t1"), QString()};
    card.dueDate = QStringLiteral("2026-12-20");
    return card;
}


} // namespace

// Each test builds its own writer, registry and editor. A save delay of one hour keeps the timer
// out of the way, so only explicit saves, closes and flushes write; the short delays are for tests
// of the timer itself.
class TestCardDraft : public QObject
{
    Q_OBJECT

private slots:
    void openingSavesNothing()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.appear();
        // The ids are tidied on opening, in draft and baseline alike. Were only the draft tidied,
        // the two would differ and merely opening a card would write to the store.
        QCOMPARE(editor.draft().savedTagIDs, QList<QString>{QStringLiteral("t1")});
        QCOMPARE(editor.draft(), editor.baseline());
        QCOMPARE(editor.saveState(), CardSaveState::Saved);
        // With nothing to send, a save succeeds without touching the store.
        QVERIFY(await(editor.saveNow()));
        QVERIFY(writer->calls.isEmpty());
        QVERIFY(registry.entries.isEmpty());
    }

    void fieldsGoToTheirCalls_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected"); // "kind:fields"
        QTest::newRow("title only") << "title" << QStringList{"update:title=New title"};
        // The trimmed title equals the stored one, so no call is expected although the text in the
        // field differs.
        QTest::newRow("stored title with spaces") << "padded-title" << QStringList{};
        QTest::newRow("caption") << "caption" << QStringList{"update:caption=Hello"};
        // Three changes need three calls: the update carries the status, while the due date and
        // the links have calls of their own after it.
        QTest::newRow("status, due date and links in order")
            << "status-due-links" << QStringList{"update:status=in_editing", "due:2026-12-24", "links:1"};
        QTest::newRow("due date cleared") << "clear-due" << QStringList{"due:"};
        QTest::newRow("types and saved tags in one update")
            << "taxonomy" << QStringList{"update:tags,saved_tag_ids"};
    }
    // Makes one edit, lets the save timer fire, and turns the recorded calls into "kind:fields"
    // texts. A due date change to 24 December, for example, becomes "due:2026-12-24".
    void fieldsGoToTheirCalls()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::milliseconds(5));
        editor.edit([&](CardDraft &d) {
            if (change == "title")
                d.title = QStringLiteral("  New title \n");
            else if (change == "padded-title")
                d.title = QStringLiteral(" Launch vlog ");
            else if (change == "caption")
                d.caption = QStringLiteral("Hello");
            else if (change == "status-due-links") {
                d.status = CardStatus::inEditing();
                d.dueDate = CardDueDay::parse(QStringLiteral("2026-12-24"));
                d.links.append(ReferenceLink(QStringLiteral("https://x.test"), QString(), QString()));
            } else if (change == "clear-due")
                d.dueDate.reset();
            else if (change == "taxonomy") {
                // The types are stored in the column tags and the saved tag ids in saved_tag_ids,
                // hence the two names expected in one update.
                d.types = {QStringLiteral("vlog")};
                d.savedTagIDs = {QStringLiteral("t2")};
            }
        });
        // An edit counts as unsaved at once, even the padded title that will turn out to need no
        // call.
        QCOMPARE(editor.saveState(), CardSaveState::Unsaved);
        // Keeps the event loop running until the 5 ms timer has fired and the save is through; a
        // plain compare would fail here.
        QTRY_COMPARE(editor.saveState(), CardSaveState::Saved);
        QStringList got;
        for (const Call &call : writer->calls)
            got << call.kind + QLatin1Char(':') + call.fields.join(QLatin1Char(','));
        QCOMPARE(got, expected);
        // The baseline takes the draft as it was sent, untrimmed title included.
        QCOMPARE(editor.baseline(), editor.draft());
        // Each edit registers for the quit; the entry must be gone once nothing is left to save,
        // or the quit would flush for no reason.
        QVERIFY(registry.entries.isEmpty());
    }

    void aClearedTitleNeverReadsAsSaved()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        editor.edit([&](CardDraft &d) {
            // Two spaces count as no title, since the title is judged after trimming.
            d.title = QStringLiteral("  ");
            d.caption = QStringLiteral("Hello");
        });
        // What can be saved is; the cleared title is not, and the editor says so.
        QVERIFY(!await(editor.saveNow()));
        QCOMPARE(editor.saveState(), CardSaveState::Unsaved);
        QCOMPARE(editor.saveError(), std::optional<QString>(QStringLiteral("Give the card a title to save it.")));
        QCOMPARE(writer->calls.size(), 1);
        QCOMPARE(writer->calls.first().fields, QStringList{QStringLiteral("caption=Hello")});
        // The baseline keeps the stored title, so the title still differs and stays due for a
        // later save.
        QCOMPARE(editor.baseline().title, sampleCard().title);
        // The caption is stored by now, so nothing goes out, yet the answer is still no: a blank
        // title must not let a close pass as saved.
        QVERIFY(!await(editor.saveNow()));
        QCOMPARE(writer->calls.size(), 1);

        editor.edit([&](CardDraft &d) { d.title = QStringLiteral("Renamed"); });
        QVERIFY(await(editor.saveNow()));
        QCOMPARE(editor.saveState(), CardSaveState::Saved);
        // Only the title is sent, as the caption entered the baseline with the first save.
        QCOMPARE(writer->calls.last().fields, QStringList{QStringLiteral("title=Renamed")});
    }

    // A change the store took while the backend could not be reached is not called saved: the
    // chip says it waits, and "Saved" once nothing of the card waits any more.
    void aChangeWaitingForTheNetworkIsNotCalledSaved()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.appear();
        editor.edit([](CardDraft &d) { d.title = QStringLiteral("Offline title"); });
        // What the store does with an edit that finds no network: it keeps it for the next drain.
        OfflineIdentity::shared().strand(sampleCard().id, sampleCard().id,
                                         RowWrite::update(QStringLiteral("planner_cards"),
                                                          QJsonObject{{QStringLiteral("title"), QStringLiteral("Offline title")}}));
        // The writer accepts the edit, so the save itself succeeds; the waiting state comes from
        // the write stranded above under this card's id.
        QVERIFY(await(editor.saveNow()));
        QCOMPARE(editor.saveState(), CardSaveState::Waiting);

        // Clears the process-wide state, which would otherwise carry over into later tests that
        // use the same card id. The editor reads it afresh, so its state changes without another
        // save.
        OfflineIdentity::shared().reset();
        QCOMPARE(editor.saveState(), CardSaveState::Saved);
    }

    // Checks the merge in setCard field by field: a field untouched here takes the stored value in
    // both draft and baseline, and a field edited here keeps what was typed.
    void aChangeStoredElsewhereIsFollowedNotOverwritten()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        editor.edit([&](CardDraft &d) { d.caption = QStringLiteral("Typed here"); });

        // The card window saved a new title and caption; the store's copy reaches this inspector.
        PlannerCard stored = sampleCard();
        stored.title = QStringLiteral("Renamed in the window");
        stored.caption = QStringLiteral("Saved in the window");
        editor.setCard(stored);
        QCOMPARE(editor.draft().title, QStringLiteral("Renamed in the window"));
        QCOMPARE(editor.baseline().title, QStringLiteral("Renamed in the window"));
        QCOMPARE(editor.draft().caption, QStringLiteral("Typed here"));

        QVERIFY(await(editor.saveNow()));
        QCOMPARE(writer->calls.size(), 1);
        // The title is absent from the update. Had the baseline not followed the store, this save
        // would have put the old title back.
        QCOMPARE(writer->calls.first().fields, QStringList{QStringLiteral("caption=Typed here")});
    }

    void onlyTheLastEditOfAPauseSaves()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        // Long enough for the three edits below to fall into one pause, and short enough for the
        // test to wait it out.
        editor.setSaveDelay(std::chrono::milliseconds(60));
        for (const QString &title : {QStringLiteral("A"), QStringLiteral("Ab"), QStringLiteral("Abc")})
            editor.edit([&](CardDraft &d) { d.title = title; });
        // Taken after the last edit. The check below shows that the save itself leaves the
        // generation alone, so it does not pass for a newer edit.
        const qint64 generation = editor.saveGeneration();
        QTRY_COMPARE(writer->calls.size(), 1);
        QCOMPARE(writer->calls.first().fields, QStringList{QStringLiteral("title=Abc")});
        QCOMPARE(editor.saveGeneration(), generation);

        // Undone within the pause: no call, and the entry goes at the undo.
        editor.edit([&](CardDraft &d) { d.title = QStringLiteral("Abcd"); });
        QCOMPARE(registry.entries.size(), 1);
        editor.edit([&](CardDraft &d) { d.title = QStringLiteral("Abc"); });
        QVERIFY(registry.entries.isEmpty());
        // The undo removes the registry entry immediately, but the state turns only when the timer
        // fires and finds nothing to send.
        QCOMPARE(editor.saveState(), CardSaveState::Unsaved);
        QTRY_COMPARE(editor.saveState(), CardSaveState::Saved);
        // Still the one call from the first pause.
        QCOMPARE(writer->calls.size(), 1);
    }

    void anEditDuringASaveGoesOutRightAfter()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1)); // only explicit saves
        writer->holdUpdates = true;
        editor.edit([&](CardDraft &d) { d.title = QStringLiteral("First"); });
        // The save starts running at the call and stops in the held update, so the state can be
        // checked before anything is awaited.
        auto running = editor.saveNow();
        QCOMPARE(editor.saveState(), CardSaveState::Saving);
        editor.edit([&](CardDraft &d) { d.caption = QStringLiteral("Second"); });
        // The later edit outranks the running save in the state, since that save was sent without
        // it.
        QCOMPARE(editor.saveState(), CardSaveState::Unsaved);
        // A second save (Done, a close) while one runs sends nothing of its own: it waits for the
        // running save, which takes the later edit along, and answers with its outcome.
        auto second = editor.saveNow();
        // Released only after both saves exist, so the second one is sure to meet the first still
        // running.
        writer->holdUpdates = false;
        QVERIFY(await(std::move(running)));
        QVERIFY(await(std::move(second)));
        QCOMPARE(writer->calls.size(), 2);
        // The title went out with the first update, so the follow-up carries the caption alone.
        QCOMPARE(writer->calls.at(1).fields, QStringList{QStringLiteral("caption=Second")});
        QCOMPARE(editor.saveState(), CardSaveState::Saved);
        QVERIFY(registry.entries.isEmpty());
    }

    void aFailedSaveKeepsTheDraftAndSaysSo()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        writer->failUpdate = true;
        editor.edit([&](CardDraft &d) {
            d.status = CardStatus::scripting();
            d.links.append(ReferenceLink(QStringLiteral("https://x.test"), QString(), QString()));
        });
        QVERIFY(!await(editor.saveNow()));
        QCOMPARE(editor.saveState(), CardSaveState::Unsaved);
        QCOMPARE(editor.saveError(), std::optional<QString>(QStringLiteral("Couldn't save the card.")));
        QCOMPARE(editor.draft().status, CardStatus::scripting());
        // The failed draft stays registered, so the quit can try it again.
        QCOMPARE(registry.entries.size(), 1);
        // The next save sends every differing field again, the stored links too.
        writer->failUpdate = false;
        // Forgets the failed attempt, so the two calls counted below are the new update for the
        // status and the new links call.
        writer->calls.clear();
        QVERIFY(await(editor.saveNow()));
        QCOMPARE(writer->calls.size(), 2);
        QVERIFY(!editor.saveError());
        QVERIFY(registry.entries.isEmpty());
    }

    // The editors share a card but not a draft. With one key for both, the second registration
    // would replace the first, and the quit would lose the panel's caption.
    void twoInspectorsOfOneCardKeepBothDrafts()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor panel(sampleCard(), writer, registry.hooks());
        CardDraftEditor window(sampleCard(), writer, registry.hooks());
        panel.setSaveDelay(std::chrono::hours(1));
        window.setSaveDelay(std::chrono::hours(1));
        panel.edit([&](CardDraft &d) { d.caption = QStringLiteral("from the panel"); });
        window.edit([&](CardDraft &d) { d.hashtags = QStringLiteral("#window"); });
        QCOMPARE(registry.entries.size(), 2);
        // The shared beginning lets a drop by prefix reach every inspector of the card, while the
        // full keys stay apart.
        QVERIFY(panel.registryKey().startsWith(QStringLiteral("card-") + sampleCard().id));
        QVERIFY(panel.registryKey() != window.registryKey());
        QVERIFY(registry.flushAll());
        QCOMPARE(writer->calls.size(), 2);
        QVERIFY(registry.entries.isEmpty());
    }

    void disappearingSavesAndUnregisters()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        auto editor = std::make_unique<CardDraftEditor>(sampleCard(), writer, registry.hooks());
        editor->setSaveDelay(std::chrono::hours(1));
        editor->edit([&](CardDraft &d) { d.script = QStringLiteral("<p>new</p>"); });
        writer->holdUpdates = true;
        // Starts the final save without waiting for it. The writer holds it, so the entry must
        // still be there for a quit that comes in the meantime.
        editor->disappear();
        QCOMPARE(registry.entries.size(), 1);
        // Destroys the editor while its save is suspended; the rest of the save must therefore not
        // depend on the editor.
        editor.reset(); // the final save outlives the inspector
        writer->holdUpdates = false;
        QTRY_VERIFY(registry.entries.isEmpty());
        // The changed script was also recorded as a version, although the editor no longer existed
        // when the save finished.
        QCOMPARE(writer->versions, 1);
    }

    void aFailedFinalSaveWaitsForTheQuit()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        writer->failUpdate = true;
        editor.edit([&](CardDraft &d) { d.title = QStringLiteral("Later"); });
        editor.disappear();
        QTRY_COMPARE(writer->calls.size(), 1);
        QCOMPARE(registry.entries.size(), 1);
        // A later edit while off screen registers nothing new.
        writer->failUpdate = false;
        // The entry still works after the editor left the screen: the flush sends the title again,
        // as the failed save never reached the baseline.
        QVERIFY(registry.flushAll());
        QCOMPARE(writer->calls.last().fields, QStringList{QStringLiteral("title=Later")});
    }

    void aDeletedCardHoldsNoQuit()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        CardDraftEditor other(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        other.setSaveDelay(std::chrono::hours(1));
        editor.edit([&](CardDraft &d) { d.title = QStringLiteral("Unsaved"); });
        other.edit([&](CardDraft &d) { d.title = QStringLiteral("Also unsaved"); });
        QCOMPARE(registry.entries.size(), 2);
        // A successful delete drops the drafts of every inspector of the card.
        editor.discard();
        // The second editor's entry is gone too, though only the first was told to discard.
        QVERIFY(registry.entries.isEmpty());
        // Leaving the screen after a discard must not bring the draft back as a new save or entry.
        editor.disappear();
        QVERIFY(registry.entries.isEmpty());

        // The other inspector's final save reaches no row: nothing to save, the quit goes ahead.
        writer->failUpdate = true;
        writer->gone = true;
        other.disappear();
        QTRY_VERIFY(registry.entries.isEmpty());

        // A flush of an entry registered before the delete counts as done as well.
        CardDraftEditor third(sampleCard(), writer, registry.hooks());
        third.setSaveDelay(std::chrono::hours(1));
        third.edit([&](CardDraft &d) { d.title = QStringLiteral("Third"); });
        // The writer still fails and the card is still gone, so the flush reaches no row but
        // reports success and its entry is removed.
        QVERIFY(registry.flushAll());
        // A card that still exists keeps its entry when the flush fails.
        writer->gone = false;
        // The flush above removed the entry, so a new edit is needed to register the draft again.
        third.edit([&](CardDraft &d) { d.title = QStringLiteral("Fourth"); });
        QVERIFY(!registry.flushAll());
        QCOMPARE(registry.entries.size(), 1);
    }

    void prepareToCloseRecordsAVersionOnlyForAChangedScript()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        CardDraftEditor editor(sampleCard(), writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        // An empty function: there is no upload to ask about, and closing must cope with that.
        const std::function<bool()> idle;
        const std::function<bool()> uploading = [] { return true; };
        QVERIFY(await(editor.prepareToClose(idle)));
        QCOMPARE(writer->versions, 0);
        editor.edit([&](CardDraft &d) { d.script = QStringLiteral("<p>draft</p>"); });
        // A running upload refuses the close. The single version counted at the end shows that
        // this attempt recorded none.
        QVERIFY(!await(editor.prepareToClose(uploading)));
        QCOMPARE(editor.saveError(), std::optional<QString>(CardDraftEditor::uploadingText()));
        QVERIFY(await(editor.prepareToClose(idle)));
        QCOMPARE(writer->versions, 1);
    }

    void restoringStoresTheReplacedTextThenTheRestoredOne()
    {
        auto writer = std::make_shared<RecordingWriter>();
        Registry registry;
        PlannerCard card = sampleCard();
        card.script = QStringLiteral("<p>typed</p>");
        CardDraftEditor editor(card, writer, registry.hooks());
        editor.setSaveDelay(std::chrono::hours(1));
        editor.restoreScript(QStringLiteral("<p>typed</p>")); // the same text: nothing happens
        QCOMPARE(writer->versions, 0);
        editor.restoreScript(QStringLiteral("<p>older</p>"));
        // restoreScript returns before the versions are stored, so the test waits for both. The
        // order matters: the typed text is kept first, or it could be lost.
        QTRY_COMPARE(writer->versionTexts, QStringList({QStringLiteral("<p>typed</p>"), QStringLiteral("<p>older</p>")}));
        QCOMPARE(editor.draft().script, QStringLiteral("<p>older</p>"));
        // The restored text becomes the one that closing compares with, which is why no further
        // version follows.
        QCOMPARE(editor.originalScript(), QStringLiteral("<p>older</p>"));
        // Closing saves the restored script but records no third version of it.
        const std::function<bool()> idle;
        QVERIFY(await(editor.prepareToClose(idle)));
        QCOMPARE(writer->versions, 2);
    }

    void dueDaysReadAndWrite_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::newRow("day key") << "2026-02-28" << "2026-02-28";
        QTest::newRow("unreadable") << "soon" << "";
        QTest::newRow("empty") << "" << "";
    }
    // The row covers only the first compare; the checks after it use fixed or current dates and
    // repeat for each row.
    void dueDaysReadAndWrite()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        const std::optional<QDateTime> due = CardDueDay::parse(stored);
        QCOMPARE(due ? CardDueDay::format(*due) : QString(), written);
        // A full timestamp reads as that instant.
        const std::optional<QDateTime> instant = CardDueDay::parse(QStringLiteral("2026-12-13T10:00:00Z"));
        QVERIFY(instant);
        // Converted to UTC first, so the result does not depend on the time zone of the machine.
        QCOMPARE(instant->toUTC().time().hour(), 10);
        // Tomorrow from the last day of a month is the first of the next.
        const QDateTime endOfMonth(QDate(2026, 1, 31), QTime(23, 30));
        QCOMPARE(CardDueDay::format(CardDueDay::fromToday(1, endOfMonth)), QStringLiteral("2026-02-01"));
        // Overdue means a day before today on a card that is not archived; a card due today is
        // still in time.
        QVERIFY(CardDueDay::isOverdue(CardDueDay::fromToday(-1), CardStatus::idea()));
        QVERIFY(!CardDueDay::isOverdue(CardDueDay::fromToday(-1), CardStatus::archived()));
        QVERIFY(!CardDueDay::isOverdue(CardDueDay::fromToday(0), CardStatus::idea()));
    }
};

// Runs under a core application without a GUI, which still provides the event loop that the timers
// and tasks need.
QTEST_GUILESS_MAIN(TestCardDraft)
#include "tst_carddraft.moc"
