// The boards store against the local backend: boards and cards end to end, optimistic edits and
// their rollback, the caches, realtime reloads and the echo rule.

#include "FlakyLink.h"
#include "LogCapture.h"
#include "SignedInBackend.h"

#include "OlvarCore/Rules/BoardColumnRules.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Boards/ScriptVersionContents.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

// Realtime and retries go through the server; a loaded machine can take a while.
constexpr int patience = 30000;

// Rows made here go in through SQL, past the store, so a store learns of them only by a load or a
// realtime notice. That lets the tests use it for changes made elsewhere. With no organization
// given, nullif turns the parameter into NULL before the uuid cast, and the board is a personal
// one.
QString newBoard(const QString &owner, const QString &title, const QString &organization = {})
{
    // The first value(0) takes the returned row, the second its id column. QList::value gives a
    // default value when the index is out of range, so an insert that returned no row yields an
    // empty id here instead of an assertion.
    return sql("INSERT INTO public.planner_boards (user_id, title, organization_id) "
               "VALUES ($1::uuid, $2, nullif($3, '')::uuid) RETURNING id",
               {owner.toUtf8(), title.toUtf8(), organization.toUtf8()})
        .value(0)
        .value(0);
}

// The position is stored exactly as given, with no renumbering, so a test can set up gaps and
// negative positions. The status is the raw stage key, so it also takes the key of a stage the
// board added itself.
QString newCard(const QString &board, const QString &owner, const QString &title, qint64 position,
                const QString &status = QStringLiteral("idea"))
{
    return sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status) "
               "VALUES ($1::uuid, $2::uuid, $3, $4::int, $5) RETURNING id",
               {board.toUtf8(), owner.toUtf8(), title.toUtf8(), QByteArray::number(position), status.toUtf8()})
        .value(0)
        .value(0);
}

// "title:position" of the store's cards, in list order.
QStringList shown(const QList<PlannerCard> &cards)
{
    // The order of the list is left as it is, so one comparison checks both how the store sorts
    // the cards and which positions it gave them.
    QStringList result;
    for (const PlannerCard &card : cards)
        result << QStringLiteral("%1:%2").arg(card.title).arg(card.position);
    return result;
}

// "title:position:status" of the board's rows, by position.
QStringList stored(const QString &board)
{
    // This reads the database and not the store. Comparing it beside shown() tells a change that
    // is only on screen from one the server took. The title breaks ties, so cards sharing a
    // position still come out in a fixed order.
    QStringList result;
    for (const QStringList &row : sql("SELECT title, position, status FROM public.planner_cards "
                                      "WHERE board_id = $1::uuid ORDER BY position, title",
                                      {board.toUtf8()}))
        result << row.join(u':');
    return result;
}

// Returns a copy of the card as it is at this moment. Tests look the card up again before each
// edit, because an earlier edit may have changed its title, status or position. If two cards share
// a title, the first in list order is returned.
PlannerCard cardTitled(const BoardsStore &store, const QString &title)
{
    for (const PlannerCard &card : store.cards()) {
        if (card.title == title)
            return card;
    }
    // qFatal ends the whole test program. A default card returned here would let the caller go on
    // and send edits for a card that does not exist.
    qFatal("no card titled %s", qPrintable(title));
}

// Keeps only the keys, so two pipelines can be compared for their stages and order while labels,
// colors and icons are left out.
QStringList stageKeys(const QList<PipelineStageOverride> &stages)
{
    QStringList keys;
    for (const PipelineStageOverride &stage : stages)
        keys << stage.key.rawValue;
    return keys;
}

// The board's stored pipeline as "key:label:colorKey:icon:visible".
QStringList storedStages(const QString &board)
{
    QStringList result;
    // WITH ORDINALITY numbers the elements of the JSON array, and sorting by that number keeps the
    // order in which the stages were saved. A board whose settings hold no pipeline gives no rows,
    // so an empty result means that no stage edit has been stored.
    for (const QStringList &row :
         sql("SELECT s->>'key', s->>'label', s->>'colorKey', coalesce(s->>'icon', ''), s->>'visible' "
             "FROM public.planner_boards b, jsonb_array_elements(b.settings->'pipeline') WITH ORDINALITY AS p(s, i) "
             "WHERE b.id = $1::uuid ORDER BY i",
             {board.toUtf8()}))
        result << row.join(u':');
    return result;
}

} // namespace

// Qt Test runs each private slot as one test. A test keys its rows by its own signed-in user, but
// PendingOps::shared() is one queue for the whole process. A test that binds it therefore has to
// reset it at the end, or its queued cards would still be there for the next test.
class TestBoardsStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test. Test mode moves the QStandardPaths
    // locations into a separate test directory, so it has to be on before any test asks for a
    // path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Follows the active board through its life: the first board is chosen on load, a new board
    // takes over, and deleting the active one falls back to the first that is left. The database
    // count in the middle confirms that the deletion reached the server.
    void boardsAreListedCreatedAndDeleted()
    {
        SignedInBackend backend("boards");
        const QString first = newBoard(backend.user.id, "First");
        const QString second = newBoard(backend.user.id, "Second");
        newCard(second, backend.user.id, "On second", 0);

        // The third argument is the workspace. With nullopt the store shows the user's personal
        // boards.
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        QCOMPARE(store.boards().size(), 2);
        QCOMPARE(store.boards().at(0).id, first); // oldest first
        QCOMPARE(store.activeBoardID(), std::optional<QString>(first));
        QVERIFY(store.lastLoadedAt().isValid());

        // A title of blanks counts as no title, so the default title is used. The new board is
        // also made active and its id written to QSettings, which the checks below follow one by
        // one.
        await(store.createBoard("   "));
        QCOMPARE(store.boards().size(), 3);
        const PlannerBoard created = store.boards().last();
        QCOMPARE(created.title, QStringLiteral("My Content Board"));
        QCOMPARE(store.activeBoardID(), std::optional<QString>(created.id));
        QCOMPARE(QSettings().value(store.activeBoardDefaultsKey()).toString(), created.id);
        QVERIFY(store.cards().isEmpty());

        // Deleting the active board moves to the first one left and loads its cards.
        store.selectBoard(second);
        // selectBoard returns nothing to await, so the test polls until the cards of the chosen
        // board have arrived.
        QTRY_COMPARE(shown(store.cards()), QStringList{"On second:0"});
        QVERIFY(await(store.deleteBoard(second)));
        QCOMPARE(store.activeBoardID(), std::optional<QString>(first));
        // Deleting a board also removes its cached cards. Otherwise a later store could still find
        // cards for a board that is gone.
        QVERIFY(!JSONDiskCache::load<PlannerCard>(BoardsStore::cardsCacheKey(second)));
        QCOMPARE(sql("SELECT count(*) FROM public.planner_boards WHERE user_id = $1::uuid", {backend.user.id.toUtf8()})
                     .value(0)
                     .value(0),
                 QStringLiteral("2"));

        // The last board stays, and an unknown id sends nothing.
        QVERIFY(!await(store.deleteBoard("00000000-0000-0000-0000-000000000000")));
        // Three boards existed, Second went above and this removes the created one, so First is
        // the last. The next delete must therefore return false. Neither that refusal nor the one
        // for the unknown id sets lastError.
        QVERIFY(await(store.deleteBoard(created.id)));
        QVERIFY(!await(store.deleteBoard(first)));
        QCOMPARE(store.boards().size(), 1);
        QVERIFY(!store.lastError());
    }

    // A renamed board (here by someone else, straight in the database) shows on the next load.
    void boardRenamedElsewhereShowsOnReload()
    {
        SignedInBackend backend("rename");
        const QString board = newBoard(backend.user.id, "Old name");
        // Realtime is not started in this test, so only the second listBoards can bring the new
        // title. The active board is the same row before and after.
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        sql("UPDATE public.planner_boards SET title = 'New name' WHERE id = $1::uuid", {board.toUtf8()});
        await(store.listBoards());
        QCOMPARE(store.activeBoard()->title, QStringLiteral("New name"));
    }

    // Works in two halves. An online store fills the caches and is destroyed, then an offline
    // store is built and checked before anything is awaited. What it shows can come only from the
    // board cache, the card cache and the queue of pending operations.
    void aNewStoreShowsTheCachesBeforeAnyRequest()
    {
        SignedInBackend backend("cache");
        const QString board = newBoard(backend.user.id, "Cached");
        // The title is stored with an HTML entity and is expected as a plain ampersand in the list
        // further down, so the entity has to be decoded somewhere between the row and the shown
        // card.
        newCard(board, backend.user.id, "Kept &amp; shown", 3);
        {
            BoardsStore store(backend.online, backend.user.id, std::nullopt);
            await(store.listBoards());
            QCOMPARE(store.cards().size(), 1);
        }
        // Cache writes may still be under way when the first store is gone. Waiting here makes
        // sure the next store finds finished files.
        JSONDiskCache::waitForPendingWrites();

        // Offline: no request can answer, so whatever shows came from the caches.
        PendingOps::shared().bind(backend.offline(), backend.user.id);
        // A create is queued by hand with a temporary id, as if the card had been added without a
        // connection. It has to be in the queue before the store is built, because the store is
        // checked straight after its construction.
        PendingOps::shared().enqueue(PendingOp::card(
            PlannerCard::temp(PendingOps::makeTempID(), board, backend.user.id, std::nullopt, "Queued",
                              CardStatus::idea(), -5, ContentPlatform::Youtube, CardPriority::Normal, "", "")));
        BoardsStore cached(backend.offline(), backend.user.id, std::nullopt);
        QCOMPARE(cached.boards().size(), 1);
        QCOMPARE(cached.activeBoardID(), std::optional<QString>(board));
        // The queued card stands last although its position -5 is lower than 3. Cards from the
        // queue are added after the cached ones here and not sorted in among them.
        QCOMPARE(shown(cached.cards()), (QStringList{"Kept & shown:3", "Queued:-5"}));

        // A failed load keeps them and says so.
        await(cached.listBoards());
        QCOMPARE(cached.boards().size(), 1);
        QCOMPARE(cached.lastError(), std::optional<QString>("Couldn't load boards."));
        // Empties the shared queue, so the card queued here is not replayed or shown by a later
        // test.
        PendingOps::shared().reset();
    }

    // A workspace seen for the first time starts from the personal cache: the workspace's boards and
    // the user's boards outside any workspace, in the stored order.
    void aNewWorkspaceStartsFromThePersonalCache()
    {
        SignedInBackend backend("personal");
        // Builds a board in memory only; nothing is stored on the server. The id doubles as the
        // title to keep the expected list readable.
        const auto board = [&](const QString &id, const QString &owner, const std::optional<QString> &org) {
            PlannerBoard b;
            b.id = id;
            b.userId = owner;
            b.organizationId = org;
            b.title = id;
            return b;
        };
        const QString me = backend.user.id;
        // The workspace id contains the user's id, so no other test here has cached boards under
        // it and the store has to fall back to the personal cache.
        const QString workspace = QStringLiteral("w-%1").arg(me);
        // Five boards cover the cases of the filter. "theirs-in-w" and "mine-in-w" belong to the
        // workspace and stay, whoever owns them. "mine" stays because it is the user's own and in
        // no workspace. "other-w" drops out because it is in another workspace, and
        // "someone-elses" because it is in none and not the user's.
        JSONDiskCache::save(QList<PlannerBoard>{board("theirs-in-w", "someone", workspace), board("mine", me, {}),
                                                board("other-w", me, QStringLiteral("elsewhere")),
                                                board("someone-elses", "someone", {}),
                                                board("mine-in-w", me, workspace)},
                            QStringLiteral("boards_") + me);
        BoardsStore store(backend.offline(), me, workspace);
        QStringList ids;
        for (const PlannerBoard &b : store.boards())
            ids << b.id;
        QCOMPARE(ids, (QStringList{"theirs-in-w", "mine", "mine-in-w"}));
        QCOMPARE(store.activeBoardID(), std::optional<QString>("theirs-in-w"));
        store.selectBoard("theirs-in-w"); // already active: nothing happens
        QCOMPARE(store.cardsRevision(), 0);
    }

    // Takes cards through their whole life online and checks after each step that the store and
    // the table agree. The positions carry over from step to step, so a step put in between
    // changes the numbers expected further down.
    void cardsAreAddedMovedReorderedPublishedAndDeleted()
    {
        SignedInBackend backend("cards");
        const QString board = newBoard(backend.user.id, "Work");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());

        // The title is trimmed before it is saved. No platform is given, and the row checked below
        // then holds "other".
        await(store.addCard(" First ", CardStatus::idea(), std::nullopt, CardPriority::High));
        await(store.addCard("Second", CardStatus::scripting(), ContentPlatform::Tiktok, CardPriority::Normal));
        // A new card goes on top, one below the lowest position so far. On the empty board First
        // gets -1, then Second gets -2 and stands before it. No other row has to be rewritten for
        // an add.
        QCOMPARE(shown(store.cards()), (QStringList{"Second:-2", "First:-1"}));
        QCOMPARE(stored(board), (QStringList{"Second:-2:scripting", "First:-1:idea"}));
        QCOMPARE(
            sql("SELECT platform, priority FROM public.planner_cards WHERE title = 'First' AND board_id = $1::uuid",
                {board.toUtf8()})
                .value(0),
            (QStringList{"other", "high"}));

        // Move to the top of another column.
        await(store.moveCard(cardTitled(store, "First"), CardStatus::scripting()));
        // First leaves idea and lands above Second, whose position is -2, so it gets -3. Second
        // keeps its own position.
        QCOMPARE(stored(board), (QStringList{"First:-3:scripting", "Second:-2:scripting"}));

        // The reorder example: A −1, B 0, C 1, D 2; drop D on B.
        const QString other = newBoard(backend.user.id, "Reorder");
        for (const auto &[title, position] : {std::pair{"A", -1}, {"B", 0}, {"C", 1}, {"D", 2}})
            newCard(other, backend.user.id, title, position);
        // The board was made through SQL after listBoards ran, so the store does not have it in
        // its list. Selecting it by id is enough to load its cards.
        store.selectBoard(other);
        QTRY_COMPARE(store.cards().size(), 4);
        await(store.reorderCard(cardTitled(store, "D"), cardTitled(store, "B")));
        // D takes the place of B, and B and C move down. The column is then numbered from 0, so A
        // goes from -1 to 0, D from 2 to 1, B from 0 to 2 and C from 1 to 3.
        QCOMPARE(shown(store.cardsWithStatus(CardStatus::idea())), (QStringList{"A:0", "D:1", "B:2", "C:3"}));
        QCOMPARE(stored(other), (QStringList{"A:0:idea", "D:1:idea", "B:2:idea", "C:3:idea"}));

        // Publishing archives the card and sets published_at and archived_at to the same instant.
        // The query compares the two inside the database, so the test need not know the time
        // itself.
        await(store.publishCard(cardTitled(store, "C")));
        const QStringList published = sql("SELECT status, published_at = archived_at, published_at IS NOT NULL "
                                          "FROM public.planner_cards WHERE board_id = $1::uuid AND title = 'C'",
                                          {other.toUtf8()})
                                          .value(0);
        QCOMPARE(published, (QStringList{"archived", "t", "t"}));
        // Four cards less the archived C leaves three.
        QCOMPARE(store.unarchivedCardCount(), 3);
        // Restoring clears both timestamps and puts C back into idea. It keeps position 3, as the
        // last listing of this board shows.
        await(store.restoreCard(cardTitled(store, "C")));
        QCOMPARE(sql("SELECT status, published_at IS NULL AND archived_at IS NULL FROM public.planner_cards "
                     "WHERE board_id = $1::uuid AND title = 'C'",
                     {other.toUtf8()})
                     .value(0),
                 (QStringList{"idea", "t"}));

        // The due date is set, the links are saved, then the date is cleared with nullopt. The
        // query below finds the link still there and the date empty, so each call changes its own
        // field and leaves the other alone.
        QVERIFY(await(store.updateDueDate(cardTitled(store, "A"), "2031-05-06")));
        QVERIFY(await(store.updateLinks(cardTitled(store, "A"), {ReferenceLink("https://a.example", "A", "now")})));
        QVERIFY(await(store.updateDueDate(cardTitled(store, "A"), std::nullopt)));
        BoardsStore::CardEdit edit;
        edit.title = "A2";
        edit.caption = "";
        // Tags are trimmed and then freed of duplicates: " t1 " becomes "t1", which is already in
        // the list, so {t1,t2} is stored. The caption set above is sent although it is empty,
        // since a field that was set differs from one left untouched.
        edit.savedTagIds = QList<QString>{" t1 ", "t1", "t2"};
        QVERIFY(await(store.updateCard(cardTitled(store, "A"), edit)));
        QCOMPARE(sql("SELECT title, caption, saved_tag_ids::text, due_date IS NULL, reference_links->0->>'url' "
                     "FROM public.planner_cards WHERE board_id = $1::uuid AND position = 0",
                     {other.toUtf8()})
                     .value(0),
                 (QStringList{"A2", "", "{t1,t2}", "t", "https://a.example"}));
        // An edit with no field set succeeds and changes nothing, so a caller can save without
        // first checking whether anything was edited.
        QVERIFY(await(store.updateCard(cardTitled(store, "A2"), {}))); // nothing to send

        QVERIFY(await(store.deleteCard(cardTitled(store, "B"))));
        // Deleting B leaves a gap: the positions stay 0, 1 and 3. Only the order matters, so the
        // remaining cards are not renumbered.
        QCOMPARE(stored(other), (QStringList{"A2:0:idea", "D:1:idea", "C:3:idea"}));
        JSONDiskCache::waitForPendingWrites();
        // The delete has to reach the cache as well as the server. Otherwise the next store would
        // show B again until its first load.
        QCOMPARE(JSONDiskCache::load<PlannerCard>(BoardsStore::cardsCacheKey(other))->size(), 3);
        const std::optional<PlannerCard> fetched = await(store.fetchCard(cardTitled(store, "D").id));
        QCOMPARE(fetched->title, QStringLiteral("D"));
        // A card that does not exist gives an empty result and not an error, as the check of
        // lastError after it confirms.
        QVERIFY(!await(store.fetchCard("00000000-0000-0000-0000-000000000000")));
        QVERIFY(!store.lastError());
    }

    // Offline adds become temporary cards in the queue; deleting one takes its create back out
    // without asking the backend.
    void anOfflineCardIsQueuedAndItsDeleteStaysLocal()
    {
        SignedInBackend backend("offline");
        const QString board = newBoard(backend.user.id, "Travel");
        newCard(board, backend.user.id, "Online", 4);
        // This online store is there to fill the caches. The offline store below starts from them
        // and so knows the board and its one card without a request.
        BoardsStore online(backend.online, backend.user.id, std::nullopt);
        await(online.listBoards());

        // The queue gets the offline backend too, so the queued create cannot be sent during the
        // test and stays there to be taken out.
        PendingOps::shared().bind(backend.offline(), backend.user.id);
        BoardsStore store(backend.offline(), backend.user.id, std::nullopt);
        QCOMPARE(shown(store.cards()), QStringList{"Online:4"});
        await(store.addCard("On the train", CardStatus::idea(), std::nullopt, CardPriority::Normal));
        // The position is worked out locally by the same rule as online: Online is at 4, so the
        // new card gets 3 and stands first.
        QCOMPARE(shown(store.cards()), (QStringList{"On the train:3", "Online:4"}));
        const PlannerCard temp = store.cards().first();
        // The temporary id marks a card the server does not know yet. A delete can tell by it that
        // there is no stored row to remove.
        QVERIFY(PendingOps::isTempID(temp.id));
        // With no platform chosen, the temporary card carries Youtube.
        QCOMPARE(temp.platform, ContentPlatform::Youtube);
        QCOMPARE(PendingOps::shared().pendingCards(board).size(), 1);
        QVERIFY(!store.lastError());

        QVERIFY(await(store.deleteCard(temp)));
        QVERIFY(PendingOps::shared().pendingCards(board).isEmpty());
        QCOMPARE(shown(store.cards()), QStringList{"Online:4"});
        QVERIFY(!store.lastError());

        // A real card cannot be deleted offline: it comes back with the connection text.
        QVERIFY(!await(store.deleteCard(store.cards().first())));
        QCOMPARE(shown(store.cards()), QStringList{"Online:4"});
        QCOMPARE(store.lastError(),
                 std::optional<QString>("Couldn't delete the card. Check your connection and try again."));
        PendingOps::shared().reset();
    }

    // The store works offline while the queue is bound to the online backend. Edits therefore
    // cannot go out through the store, yet drain() can later replay the queue against the real
    // server within the same test.
    void anOfflineCardsEditsTravelWithItsCreate()
    {
        SignedInBackend backend("offline-edits");
        const QString board = newBoard(backend.user.id, "Travel");
        newCard(board, backend.user.id, "Online", 4);
        BoardsStore online(backend.online, backend.user.id, std::nullopt);
        await(online.listBoards());

        PendingOps::shared().bind(backend.online, backend.user.id);
        BoardsStore store(backend.offline(), backend.user.id, std::nullopt);
        await(store.addCard("Draft", CardStatus::idea(), std::nullopt, CardPriority::Normal));
        BoardsStore::CardEdit edit;
        edit.title = "On the train";
        // The card has only a temporary id, so the edit is written into its queued create and
        // counts as saved. The next lines look the card up under the new title, because the change
        // shows at once.
        QVERIFY(await(store.updateCard(cardTitled(store, "Draft"), edit)));
        QVERIFY(await(store.updateDueDate(cardTitled(store, "On the train"), QStringLiteral("2031-05-06"))));
        await(store.moveCard(cardTitled(store, "On the train"), CardStatus::scripting()));
        QVERIFY(!store.lastError());
        const QList<PlannerCard> queued = PendingOps::shared().pendingCards(board);
        // One create and three later changes still make one queued operation. Queued separately,
        // the changes would refer to a temporary id that the server has never seen.
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().title, QStringLiteral("On the train"));
        QCOMPARE(queued.first().status, CardStatus::scripting());

        await(PendingOps::shared().drain());
        QCOMPARE(stored(board), (QStringList{"On the train:3:scripting", "Online:4:idea"}));
        // The cast to date drops the time of day from the stored value, so only the calendar day
        // is compared.
        QCOMPARE(sql("SELECT due_date::date::text FROM public.planner_cards WHERE title = 'On the train'").value(0),
                 QStringList{"2031-05-06"});
        // The store now knows the card under its stored id, and an edit reaches that row.
        const PlannerCard replayed = cardTitled(store, "On the train");
        // This store is offline and cannot have reloaded. The stored id must have reached it from
        // the replay of the queue.
        QVERIFY(!PendingOps::isTempID(replayed.id));
        // The first store can still send nothing, so a new one on the online backend shows that
        // the replayed row takes edits like any other card.
        BoardsStore reconnected(backend.online, backend.user.id, std::nullopt);
        await(reconnected.listBoards());
        await(reconnected.publishCard(cardTitled(reconnected, "On the train")));
        QVERIFY(!reconnected.lastError());
        PendingOps::shared().reset();
    }

    // A card made offline and edited from its window while the store shows another board: the
    // queued create takes the edit (title, script, due date) and the server gets it with the card.
    void anOfflineCardEditedWhileAnotherBoardShowsKeepsItsEdit()
    {
        SignedInBackend backend("offline-elsewhere");
        const QString travel = newBoard(backend.user.id, "Travel");
        const QString home = newBoard(backend.user.id, "Home");
        PendingOps::shared().bind(backend.online, backend.user.id);
        BoardsStore store(backend.offline(), backend.user.id, std::nullopt);
        // No board list has been loaded or cached for this user. Selecting works on the id alone,
        // and the card added next is queued under that board.
        store.selectBoard(travel);
        await(store.addCard("Draft", CardStatus::idea(), std::nullopt, CardPriority::Normal));
        // This copy stands for what an open card window holds. After the switch to the other board
        // the card is no longer in store.cards(), so the edits below have to find the queued
        // create by the card's temporary id.
        const PlannerCard draft = cardTitled(store, "Draft");
        store.selectBoard(home);
        QVERIFY(store.cards().isEmpty());

        BoardsStore::CardEdit edit;
        edit.title = "On the train";
        edit.script = "<p>Open on the platform</p>";
        QVERIFY(await(store.updateCard(draft, edit)));
        // The same old copy is passed again, still titled "Draft". Only the due date may be taken
        // from this call; writing the whole copy into the queue would undo the title and script
        // just saved.
        QVERIFY(await(store.updateDueDate(draft, QStringLiteral("2031-05-06"))));
        const QList<PlannerCard> queued = PendingOps::shared().pendingCards(travel);
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().title, QStringLiteral("On the train"));
        QCOMPARE(queued.first().script, QStringLiteral("<p>Open on the platform</p>"));

        await(PendingOps::shared().drain());
        QCOMPARE(sql("SELECT title, script, due_date::date::text FROM public.planner_cards WHERE board_id = $1::uuid",
                     {travel.toUtf8()}),
                 (QList<QStringList>{QStringList{"On the train", "<p>Open on the platform</p>", "2031-05-06"}}));
        PendingOps::shared().reset();
    }

    void aRefusedEditPutsBackOnlyItsOwnChange()
    {
        SignedInBackend backend("own-change");
        const QString board = newBoard(backend.user.id, "Edits");
        newCard(board, backend.user.id, "Kept", 0);
        const QString gone = newCard(board, backend.user.id, "Gone", 1);
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        // The row goes behind the store's back. Without realtime the card stays in its list, so
        // the next edit of it meets a row that is no longer there and is refused.
        sql("DELETE FROM public.planner_cards WHERE id = $1::uuid", {gone.toUtf8()});

        // The refusal of the first edit answers after the second edit changed another card.
        QCoro::Task<bool> refused = store.updateDueDate(cardTitled(store, "Gone"), QStringLiteral("2031-01-01"));
        // A QCoro task starts running when it is called, not when it is awaited. Both changes are
        // therefore already under way before the first await, and the refusal has to be undone
        // while the other edit is in the list too.
        QCoro::Task<bool> saved = store.updateDueDate(cardTitled(store, "Kept"), QStringLiteral("2031-02-02"));
        QVERIFY(!await(std::move(refused)));
        QVERIFY(await(std::move(saved)));
        QCOMPARE(cardTitled(store, "Kept").dueDate.value_or(QString()), QStringLiteral("2031-02-02"));
        // Undoing the refused edit restores the earlier empty date. The card itself stays in the
        // list, although its row is gone.
        QCOMPARE(cardTitled(store, "Gone").dueDate, std::nullopt);
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't update the due date."));

        // A refused title save puts back the title alone, not the list.
        BoardsStore::CardEdit edit;
        edit.title = "Renamed";
        QCoro::Task<WriteOutcome> renaming = store.updateCard(cardTitled(store, "Gone"), edit);
        QVERIFY(await(store.updateDueDate(cardTitled(store, "Kept"), QStringLiteral("2031-03-03"))));
        QVERIFY(!await(std::move(renaming)));
        // Both the titles and the order are as before the rename. Restoring a copy of the whole
        // list taken at its start would also have removed the due date that Kept was given
        // meanwhile.
        QCOMPARE(shown(store.cards()), (QStringList{"Kept:0", "Gone:1"}));
        QCOMPARE(cardTitled(store, "Kept").dueDate.value_or(QString()), QStringLiteral("2031-03-03"));
    }

    // Two quick changes of one card where the first is refused: the second stays, on screen and on
    // the server, whichever of the calendar's and the kanban's moves it is.
    void aRefusedMoveLeavesTheNextMoveOfTheSameCard()
    {
        SignedInBackend backend("same-card");
        const QString board = newBoard(backend.user.id, "Moves");
        const QString id = newCard(board, backend.user.id, "Launch", 0);
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());

        // No such day: the server refuses it.
        QCoro::Task<bool> refused = store.updateDueDate(cardTitled(store, "Launch"), QStringLiteral("2031-02-30"));
        // By now the card on screen carries the invalid date. When the first edit is refused, its
        // undo must see that the field has since been changed again; putting back the empty date
        // would wipe out 2031-03-03.
        QCoro::Task<bool> saved = store.updateDueDate(cardTitled(store, "Launch"), QStringLiteral("2031-03-03"));
        QVERIFY(!await(std::move(refused)));
        QVERIFY(await(std::move(saved)));
        QCOMPARE(cardTitled(store, "Launch").dueDate.value_or(QString()), QStringLiteral("2031-03-03"));

        QCoro::Task<bool> refusedAgain = store.updateDueDate(cardTitled(store, "Launch"), QStringLiteral("2031-13-01"));
        // This time the second change touches another field. The undo takes the date back to
        // 2031-03-03, the value before the refused edit, while the new status has to stay.
        QCoro::Task<void> moved = store.moveCard(cardTitled(store, "Launch"), CardStatus::scripting());
        QVERIFY(!await(std::move(refusedAgain)));
        await(std::move(moved));
        const PlannerCard shownCard = cardTitled(store, "Launch");
        QCOMPARE(shownCard.status, CardStatus::scripting());
        QCOMPARE(shownCard.dueDate.value_or(QString()), QStringLiteral("2031-03-03"));
        QCOMPARE(sql("SELECT status, due_date::date::text FROM public.planner_cards WHERE id = $1::uuid",
                     {id.toUtf8()})
                     .value(0),
                 (QStringList{"scripting", "2031-03-03"}));
    }

    // Runs the edits a viewer may not make, one after another. Each is shown first, refused by the
    // server and taken back, and each leaves its own message in lastError. Because every step
    // starts from the same unchanged cards, a rollback that missed something would show up in the
    // comparison after it.
    void aViewersEditsAreRolledBack()
    {
        SignedInBackend owner("owner");
        SignedInBackend viewer("viewer");
        const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('crew', $1::uuid) "
                                "RETURNING id",
                                {owner.user.id.toUtf8()})
                                .value(0)
                                .value(0);
        // The membership row is what lets the viewer read the board at all, and its role is what
        // makes the writes below fail.
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1::uuid, $2::uuid, "
            "'viewer')",
            {org.toUtf8(), viewer.user.id.toUtf8()});
        const QString board = newBoard(owner.user.id, "Shared", org);
        newCard(board, owner.user.id, "X", 0);
        newCard(board, owner.user.id, "Y", 1);

        BoardsStore store(viewer.online, viewer.user.id, org);
        await(store.listBoards());
        QCOMPARE(shown(store.cards()), (QStringList{"X:0", "Y:1"}));
        // Whole cards are kept for comparison and not just titles and positions, so a rollback
        // that left some other field changed would fail as well.
        const QList<PlannerCard> before = store.cards();

        await(store.moveCard(cardTitled(store, "X"), CardStatus::scripting()));
        QCOMPARE(store.cards(), before);
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't move the card."));

        await(store.reorderCard(cardTitled(store, "Y"), cardTitled(store, "X")));
        QCOMPARE(store.cards(), before);
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't reorder the card."));

        await(store.publishCard(cardTitled(store, "X")));
        QCOMPARE(store.cards(), before);
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't publish the card."));

        // A refused delete names the roles that may do it. The offline delete in an earlier test
        // gets the connection text instead, so the store tells a refusal from a lost connection.
        QVERIFY(!await(store.deleteCard(cardTitled(store, "Y"))));
        QCOMPARE(store.cards(), before);
        QCOMPARE(store.lastError(),
                 std::optional<QString>("Only the workspace owner, admins and managers can delete a card. Ask the "
                                        "owner or an admin to delete it, or ask the owner to make you a manager."));

        BoardsStore::CardEdit edit;
        edit.title = "Renamed";
        QVERIFY(!await(store.updateCard(cardTitled(store, "X"), edit)));
        QCOMPARE(store.cards(), before); // only the title went back
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't save the card."));

        await(store.createBoard("Mine"));
        QCOMPARE(store.lastError(),
                 std::optional<QString>("You have view-only access in this workspace, so you can't create boards."));
        await(store.renameStage(CardStatus::idea(), "Ideas"));
        // The board has no pipeline of its own, so activePipeline() gives the default stages.
        // After the refused rename it has to be back at those defaults, and the last check of the
        // test confirms that none were written to the board.
        QCOMPARE(stageKeys(store.activePipeline()), stageKeys(BoardColumnRules::defaultStageOverrides()));
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't rename the stage."));
        QCOMPARE(stored(board), (QStringList{"X:0:idea", "Y:1:idea"}));
        QVERIFY(storedStages(board).isEmpty());
    }

    // The steps build on each other: the stage added first is renamed, recolored, given an icon,
    // moved to the front and finally receives the cards of a deleted stage.
    void stagesAreEditedOnTheBoard()
    {
        SignedInBackend backend("stages");
        const QString board = newBoard(backend.user.id, "Pipeline");
        newCard(board, backend.user.id, "In editing", 0, "in_editing");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        QCOMPARE(stageKeys(store.activePipeline()),
                 (QStringList{"idea", "scripting", "script_done", "in_production", "in_editing"}));

        // The board starts with the five default stages and none stored. The first edit writes the
        // full list, so six entries are expected afterwards and not just the new one. The label is
        // trimmed.
        await(store.addStage("  Review ", "violet", std::nullopt));
        QVERIFY(!store.lastError());
        const QStringList afterAdd = storedStages(board);
        QCOMPARE(afterAdd.size(), 6);
        QCOMPARE(afterAdd.first(), QStringLiteral("idea:Idea:stone:Lightbulb:true"));
        QVERIFY(afterAdd.last().endsWith(QStringLiteral(":Review:violet::true")));
        const QString review = afterAdd.last().section(u':', 0, 0);
        // The stored key must not be a stage_pending_ one. Such a key is only a placeholder, and
        // cards or later edits tied to it would point at a stage the server does not have.
        QVERIFY(review.startsWith(QStringLiteral("stage_")) && !review.startsWith(QStringLiteral("stage_pending_")));
        QCOMPARE(stageKeys(store.activePipeline()).last(), review); // reloaded with the server's key
        // Written camelCase in the settings, as every client reads it.
        QCOMPARE(sql("SELECT settings->'pipeline'->5 ? 'colorKey' FROM public.planner_boards WHERE id = $1::uuid",
                     {board.toUtf8()})
                     .value(0)
                     .value(0),
                 QStringLiteral("t"));

        await(store.renameStage(CardStatus(review), "Approval"));
        await(store.recolorStage(CardStatus(review), "teal"));
        await(store.setStageIcon(CardStatus(review), "Check"));
        await(store.setStageVisible(CardStatus::scriptDone(), false));
        QCOMPARE(storedStages(board).last(), review + QStringLiteral(":Approval:teal:Check:true"));
        QCOMPARE(storedStages(board).at(2), QStringLiteral("script_done:Script Done:amber:FileCheck:false"));
        // A hidden stage keeps its place in the pipeline, as the stored entry above shows, but is
        // left out of activeStatuses().
        QVERIFY(!store.activeStatuses().contains(CardStatus::scriptDone()));

        // Only two of the six stages are named. They go to the front in the given order, and the
        // other four follow in the order they already had.
        await(store.reorderStages({CardStatus(review), CardStatus::idea()}));
        QCOMPARE(stageKeys(store.activePipeline()),
                 (QStringList{review, "idea", "scripting", "script_done", "in_production", "in_editing"}));
        QCOMPARE(storedStages(board).first().section(u':', 0, 0), review);

        // The second argument is the stage that takes over the cards. The card moves from
        // in_editing to the new stage and keeps position 0, and the pipeline goes from six stages
        // to five.
        await(store.deleteStage(CardStatus::inEditing(), CardStatus(review)));
        QVERIFY(!stageKeys(store.activePipeline()).contains("in_editing"));
        QCOMPARE(stored(board), QStringList{"In editing:0:" + review});
        QCOMPARE(shown(store.cardsWithStatus(CardStatus(review))), QStringList{"In editing:0"});
        QCOMPARE(storedStages(board).size(), 5);
        QVERIFY(!store.lastError());

        // A stage the board does not have: refused by the server, nothing changed.
        const QList<PlannerBoard> boards = store.boards();
        await(store.renameStage(CardStatus("nope"), "Nope"));
        // The whole board list is compared, so the failed rename may leave neither a changed label
        // nor an added stage behind.
        QCOMPARE(store.boards(), boards);
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't rename the stage."));
    }

    // Another user's change reloads the boards; the store's own stage edits do not.
    // A stage edit that breaks off takes out its own change alone: a stage renamed meanwhile keeps
    // its label, and a card saved while a stage delete was on its way keeps its title.
    void aRefusedStageEditPutsBackOnlyItsOwnChange()
    {
        SignedInBackend backend("stage-own-change");
        // A relay in front of the backend's port. It can hold back one request or cut the
        // connection, which lets the test decide when an edit fails and what happens before it
        // does.
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        const QString board = newBoard(backend.user.id, "Pipeline");
        newCard(board, backend.user.id, "Cut", 0, "in_editing");
        newCard(board, backend.user.id, "Draft", 1);
        BoardsStore store(backend.through(link.url()), backend.user.id, std::nullopt);
        await(store.listBoards());
        // Looks the label up in the pipeline at the moment of the call, so the same helper serves
        // before and after a rollback. A missing stage gives an empty label, which matches none of
        // the expected ones.
        const auto label = [&store](const CardStatus &key) {
            for (const PipelineStageOverride &stage : store.activePipeline()) {
                if (stage.key == key)
                    return stage.label;
            }
            return QString();
        };

        // Only the next request is held, for up to 5 seconds. The short wait below lets the rename
        // of idea become that request, so the rename of scripting passes it and is saved first.
        link.holdNextRequest(5000);
        QCoro::Task<void> renaming = store.renameStage(CardStatus::idea(), "Ideas");
        QTest::qWait(100); // the rename is at the relay, held
        await(store.renameStage(CardStatus::scripting(), "Writing"));
        QVERIFY(!store.lastError());
        // Cutting the link while the first rename is still held makes it fail after the second has
        // succeeded. This has to happen before the 5 seconds are over, or the held rename could go
        // through.
        link.setUp(false);
        await(std::move(renaming));
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't rename the stage."));
        // Idea returns to its old label while Writing stays, on screen and in the stored pipeline.
        // Restoring the pipeline as it was when the first rename began would have lost the second.
        QCOMPARE(label(CardStatus::idea()), QStringLiteral("Idea"));
        QCOMPARE(label(CardStatus::scripting()), QStringLiteral("Writing"));
        QCOMPARE(storedStages(board).at(1), QStringLiteral("scripting:Writing:teal:PenLine:true"));

        link.setUp(true);
        link.holdNextRequest(5000);
        QCoro::Task<void> deleting = store.deleteStage(CardStatus::inEditing(), CardStatus::idea());
        QTest::qWait(100); // the delete is at the relay, held
        // The card moves to idea before the server has answered. This is the change the failed
        // delete has to take back below.
        QCOMPARE(cardTitled(store, "Cut").status, CardStatus::idea());
        BoardsStore::CardEdit edit;
        edit.title = "Draft two";
        QVERIFY(await(store.updateCard(cardTitled(store, "Draft"), edit)));
        link.setUp(false);
        await(std::move(deleting));
        QCOMPARE(store.lastError(), std::optional<QString>("Couldn't delete the stage."));
        QCOMPARE(cardTitled(store, "Cut").status, CardStatus::inEditing());
        // Draft was in idea before the delete began. The undo may move back only the cards the
        // delete itself moved, so Cut returns to in_editing and this card stays where it is, with
        // its new title.
        QCOMPARE(cardTitled(store, "Draft two").status, CardStatus::idea());
        QVERIFY(stageKeys(store.activePipeline()).contains("in_editing"));
        QCOMPARE(label(CardStatus::scripting()), QStringLiteral("Writing"));
    }

    // The server announces the store's own writes as well as those of others. The store counts the
    // notices it expects for a write and lets that many pass without reloading. The first half
    // checks that an own edit causes no reload, the second that outside changes do.
    void realtimeReloadsOnOthersChangesNotOnOwnEchoes()
    {
        SignedInBackend backend("echo");
        const QString board = newBoard(backend.user.id, "Live");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        // As at sign-in: listening first, the list is read once, after the channels joined.
        store.startRealtime();
        store.startRealtime(); // a second start makes no second set of channels
        await(store.listBoards());
        QTRY_VERIFY_WITH_TIMEOUT(store.channelsSubscribed(), patience);
        // On a loaded machine a join can be answered only after the read stopped waiting for it;
        // that join reads the list again, as it must. Joining the load under way waits for it.
        await(store.listBoards());

        // The capture starts only after the loads above are finished. Any "listBoards ok" line
        // found later must then come from a reload set off by a notice.
        LogCapture log("com.olvar.planner.boards");
        QCoro::Task<void> recolor = store.recolorStage(CardStatus::idea(), "rose");
        // The count is raised as soon as the edit starts, before the server has answered, because
        // a notice may arrive ahead of the answer.
        QCOMPARE(store.pendingSelfEchoes(), 2); // the user's boards and the active board's row
        await(std::move(recolor));
        // Waiting for zero means that both notices have arrived and been used up. Looking at the
        // log any earlier would prove nothing, since a reload could still follow.
        QTRY_COMPARE_WITH_TIMEOUT(store.pendingSelfEchoes(), 0, patience);
        QVERIFY2(!log.lines().join('\n').contains("listBoards ok"), qPrintable(log.lines().join('\n')));

        // SQL run outside the store adds nothing to the count, so this notice is taken as someone
        // else's change and the boards are read again.
        sql("UPDATE public.planner_boards SET title = 'Renamed elsewhere' WHERE id = $1::uuid", {board.toUtf8()});
        QTRY_COMPARE_WITH_TIMEOUT(store.activeBoard()->title, QStringLiteral("Renamed elsewhere"), patience);
        QVERIFY(log.lines().join('\n').contains("listBoards ok"));

        // A card written elsewhere reloads the cards.
        newCard(board, backend.user.id, "Arrived", 9);
        QTRY_COMPARE_WITH_TIMEOUT(shown(store.cards()), QStringList{"Arrived:9"}, patience);
        store.stopRealtime();
        QVERIFY(!store.realtimeStarted());
    }

    // The lists were read before their channels existed: a board and a card stored before the
    // joins reach no notice, and show all the same once the channels are up.
    void rowsStoredBeforeTheChannelsJoinedAreShown()
    {
        SignedInBackend backend("boards-before-join");
        const QString board = newBoard(backend.user.id, "First");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        store.startRealtime();
        // Stored while this thread holds the event loop: the joins have not even been sent.
        newBoard(backend.user.id, "Early");
        // First is the only board the store has loaded, and so the active one. The card goes there
        // because the store shows the cards of the active board.
        newCard(board, backend.user.id, "Early card", 0);
        QTRY_COMPARE_WITH_TIMEOUT(store.boards().size(), 2, kRealtimeWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shown(store.cards()), QStringList{"Early card:0"}, kRealtimeWaitMs);
        store.stopRealtime();
    }

    // Channels still joining will not announce the write, so they are not counted: otherwise the
    // next change someone else makes would be taken for an echo and missed.
    void onlyConfirmedChannelsCountAsEchoes()
    {
        SignedInBackend backend("joining");
        const QString board = newBoard(backend.user.id, "Joining");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        store.startRealtime();
        // Nothing has run the event loop since startRealtime(), so the joins cannot have been
        // answered yet. The edit has to start right here, while the channels are still
        // unconfirmed.
        QVERIFY(!store.channelsSubscribed());
        QCoro::Task<void> edit = store.setStageVisible(CardStatus::idea(), false);
        QCOMPARE(store.pendingSelfEchoes(), 0);
        await(std::move(edit));
        QTRY_VERIFY_WITH_TIMEOUT(store.channelsSubscribed(), patience);

        // If the edit above had been counted, this notice would be used up as its echo and the new
        // title would not appear.
        sql("UPDATE public.planner_boards SET title = 'Seen' WHERE id = $1::uuid", {board.toUtf8()});
        QTRY_COMPARE_WITH_TIMEOUT(store.activeBoard()->title, QStringLiteral("Seen"), patience);
        store.stopRealtime();
    }

    void scriptVersionsAreSavedListedAndSeeded()
    {
        SignedInBackend backend("versions");
        const QString board = newBoard(backend.user.id, "Scripts");
        newCard(board, backend.user.id, "Talk", 0);
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        PlannerCard card = cardTitled(store, "Talk");

        // Only this copy of the card gets the script; the card is not saved. The version is made
        // from the card passed in, which is why its text can be checked without an update of the
        // board.
        card.script = "<p>one two three</p><p>four five six</p>";
        await(store.seedScriptVersionIfNeeded(card));
        await(store.seedScriptVersionIfNeeded(card)); // already has one
        // An empty script makes a valid version, with zero words and empty text. On a personal
        // board it has no workspace, and it stays unnamed until renameScriptVersion() is called.
        const std::optional<ScriptVersion> empty = await(store.saveScriptVersion(card, "", std::nullopt));
        QVERIFY(empty);
        QCOMPARE(empty->wordCount, 0);
        QCOMPARE(empty->contentText, QString());
        QVERIFY(!empty->organizationId && !empty->authorName && !empty->name);
        QCOMPARE(empty->createdBy, std::optional<QString>(backend.user.id));

        const QList<ScriptVersion> versions = await(store.listScriptVersions(card.id));
        // One version from the first seed call and one saved by hand. The second seed call added
        // none.
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions.first().id, empty->id); // newest first
        // Two paragraphs of three words give 6. The end of a paragraph has to separate words;
        // joined as "threefour" they would count as 5.
        QCOMPARE(versions.last().wordCount, 6);
        // The listing leaves the contents out; the version fetched whole has them.
        QVERIFY(versions.last().contentHtml.isEmpty() && versions.last().contentText.isEmpty());
        const QList<ScriptVersion> whole = await(fetchScriptVersionContents(backend.online, {versions.last().id}));
        QCOMPARE(whole.size(), 1);
        QCOMPARE(whole.first().contentHtml, card.script);
        QCOMPARE(versions.last().charCount, whole.first().contentText.size()); // counted by the server

        await(store.renameScriptVersion(versions.last(), "Draft"));
        // The first entry is the newest, so this removes the empty version. The seeded one
        // remains, now named "Draft".
        await(store.deleteScriptVersion(versions.first()));
        const QList<ScriptVersion> after = await(store.listScriptVersions(card.id));
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().name, std::optional<QString>("Draft"));
    }

    // A lock held through the share link blocks only the script. The store saves the rest of the
    // edit, keeps the script on this device and tries again at an interval until the lock has
    // ended.
    void aLockedScriptIsHeldAndSavedOnceTheLockEnds()
    {
        SignedInBackend backend("lock");
        const QString board = newBoard(backend.user.id, "Locked");
        const QString cardID = newCard(board, backend.user.id, "Script", 0);
        sql("INSERT INTO public.planner_script_shares (card_id, access, is_active, edit_lock_name, edit_lock_until) "
            "VALUES ($1::uuid, 'edit', true, 'Ana', now() + interval '1 hour')",
            {cardID.toUtf8()});
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        // Shortens the wait between tries to 100 ms, so several of them fit into the test.
        store.setHeldScriptRetryInterval(std::chrono::milliseconds(100));
        await(store.listBoards());
        LogCapture log("com.olvar.planner.script-lock");

        BoardsStore::CardEdit edit;
        edit.title = "Script v2";
        edit.script = "<p>mine</p>";
        // The edit counts as successful although its script is held back. The query after it shows
        // the new title stored and the script still empty.
        QVERIFY(await(store.updateCard(cardTitled(store, "Script"), edit)));
        QCOMPARE(sql("SELECT title, script FROM public.planner_cards WHERE id = $1::uuid", {cardID.toUtf8()}).value(0),
                 (QStringList{"Script v2", ""}));
        QVERIFY(store.hasPendingScript(cardID));
        QCOMPARE(store.scriptLockNotice(cardID),
                 std::optional<QString>("Ana is editing this script through its share link. Your script is kept on "
                                        "this device and saves by itself once they stop (Olvar tries again every "
                                        "minute)."));
        QCOMPARE(cardTitled(store, "Script v2").script, QStringLiteral("<p>mine</p>"));
        // Two lines are asked for because one could come from a single try. The second shows that
        // the retries go on while the lock holds.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().filter("kept script still waiting").size() >= 2, patience);

        sql("UPDATE public.planner_script_shares SET edit_lock_until = now() - interval '1 second' "
            "WHERE card_id = $1::uuid",
            {cardID.toUtf8()});
        QTRY_VERIFY_WITH_TIMEOUT(!store.hasPendingScript(cardID), patience);
        // With nothing left to save, the retries have to stop by themselves.
        QTRY_VERIFY_WITH_TIMEOUT(!store.heldScriptRetryRunning(), patience);
        QCOMPARE(
            sql("SELECT script FROM public.planner_cards WHERE id = $1::uuid", {cardID.toUtf8()}).value(0).value(0),
            QStringLiteral("<p>mine</p>"));
        QVERIFY(!store.scriptLockNotice(cardID));
        // The settings entry is removed and not left behind empty, so the next start finds no held
        // script.
        QVERIFY(!QSettings().contains(store.pendingScriptsDefaultsKey()));
        // The version is checked by polling because it may be stored after the script itself. The
        // macro evaluates the expression again on each try, so each one asks the server anew.
        QTRY_COMPARE_WITH_TIMEOUT(await(store.listScriptVersions(cardID)).size(), 1, patience);
    }

    // When the link editor changed the script while ours was held, ours does not overwrite theirs:
    // it goes into the version history and the card keeps the server's text.
    void aHeldScriptNeverOverwritesNewerServerText()
    {
        SignedInBackend backend("conflict");
        const QString board = newBoard(backend.user.id, "Conflict");
        const QString cardID = newCard(board, backend.user.id, "Shared script", 0);
        // No lock name is given, so the notice further down says "Someone" where the other test
        // has the name.
        sql("INSERT INTO public.planner_script_shares (card_id, access, is_active, edit_lock_until) "
            "VALUES ($1::uuid, 'edit', true, now() + interval '1 hour')",
            {cardID.toUtf8()});
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        store.setHeldScriptRetryInterval(std::chrono::milliseconds(100));
        await(store.listBoards());

        BoardsStore::CardEdit edit;
        edit.script = "<p>mine</p>";
        QVERIFY(await(store.updateCard(cardTitled(store, "Shared script"), edit)));
        QCOMPARE(store.scriptLockNotice(cardID),
                 std::optional<QString>("Someone is editing this script through its share link. Your script is kept "
                                        "on this device and saves by itself once they stop (Olvar tries again every "
                                        "minute)."));

        // The link editor's work lands (outside the app's role), then the lock ends.
        sql("UPDATE public.planner_cards SET script = '<p>theirs</p>' WHERE id = $1::uuid", {cardID.toUtf8()});
        // The lock is ended only after the other text is stored. With a retry every 100 ms, ending
        // it first could let the held script be saved before the newer text exists, and there
        // would be no conflict to test.
        sql("UPDATE public.planner_script_shares SET edit_lock_until = null WHERE card_id = $1::uuid",
            {cardID.toUtf8()});
        // The held script stops being pending although it did not become the card's script. It now
        // lives in the version history, so there is nothing left to retry.
        QTRY_VERIFY_WITH_TIMEOUT(!store.hasPendingScript(cardID), patience);
        QCOMPARE(
            sql("SELECT script FROM public.planner_cards WHERE id = $1::uuid", {cardID.toUtf8()}).value(0).value(0),
            QStringLiteral("<p>theirs</p>"));
        const QList<ScriptVersion> versions = await(store.listScriptVersions(cardID));
        QCOMPARE(versions.size(), 1);
        const QList<ScriptVersion> whole = await(fetchScriptVersionContents(backend.online, {versions.first().id}));
        QCOMPARE(whole.value(0).contentHtml, QStringLiteral("<p>mine</p>"));
        QCOMPARE(cardTitled(store, "Shared script").script, QStringLiteral("<p>theirs</p>"));
        // Unlike after a normal save, the notice stays. It tells the user where the text went,
        // since the card now shows someone else's.
        QVERIFY(store.scriptLockNotice(cardID)->contains(QStringLiteral("version history")));
    }
};

// Sets up a QCoreApplication without any GUI. The tests need its event loop for network answers,
// coroutines and timers, but no display. The moc file is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBoardsStore)
#include "tst_boardsstore.moc"
