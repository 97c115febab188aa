#include "CardStoresBackend.h"
#include "FlakyLink.h"
#include "LogCapture.h"
#include "SignedInBackend.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/KeptFollowUps.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosRepository.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

namespace {
PlannerTodo task(const QString &title, const QString &day)
{
    PlannerTodo todo;
    todo.id = PendingOps::makeTempID();
    todo.title = title;
    todo.plannedForDate = day;
    todo.description = QStringLiteral("Bring the mic");
    todo.priority = TodoPriority::High;
    todo.dueDate = QStringLiteral("2031-03-04T17:00:00+00:00");
    todo.reminderAt = QStringLiteral("2031-03-04T16:30:00+00:00");
    return todo;
}

PlannerCard card(const QString &board, const QString &title, qint64 position = 7)
{
    return PlannerCard::temp(PendingOps::makeTempID(), board, "someone-else", std::nullopt, title,
                             CardStatus::scripting(), position, ContentPlatform::Youtube, CardPriority::Urgent, "", "");
}

PlannerIdea idea(const QString &title)
{
    return PlannerIdea::temp(PendingOps::makeTempID(), "someone-else", title, "a note", ContentPlatform::Tiktok,
                             {"t1", "t2"}, "", "");
}

PendingOp made(PendingOp::Kind kind, const QString &board, const QString &title)
{
    switch (kind) {
    case PendingOp::Kind::Todo:
        return PendingOp::todo(task(title, "2031-03-04"));
    case PendingOp::Kind::Idea:
        return PendingOp::idea(idea(title));
    case PendingOp::Kind::Card:
        break;
    }
    return PendingOp::card(card(board, title));
}

// The same create holding a record with another title, as a store requeues an edit.
PendingOp retitled(const PendingOp &op, const QString &title)
{
    if (const PlannerTodo *todo = op.todoRecord()) {
        PlannerTodo changed = *todo;
        changed.title = title;
        return PendingOp::todo(changed, op.organizationId());
    }
    if (const PlannerIdea *queued = op.ideaRecord()) {
        PlannerIdea changed = *queued;
        changed.title = title;
        return PendingOp::idea(changed, op.organizationId());
    }
    PlannerCard changed = *op.cardRecord();
    changed.title = title;
    return PendingOp::card(changed);
}

QStringList titles(const QList<QJsonObject> &rows)
{
    QStringList result;
    for (const QJsonObject &row : rows)
        result << row.value("title").toString();
    return result;
}

// The words before the op's id.
QStringList prefixes(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        result << line.left(line.indexOf(QStringLiteral("temp-")));
    return result;
}

// An idea queued offline and replayed through a relay whose every answer takes a second: the
// test can change the op while its create, or a write after it, is on its way.
struct SlowReplay
{
    SignedInBackend backend;
    FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
    PendingOps queue;
    PendingOp op = PendingOp::idea(idea("Version one"));

    explicit SlowReplay(const QString &tag)
        : backend(tag)
    {
        link.setDelay([] { return 1000; });
        queue.bind(backend.through(link.url()), backend.user.id);
        queue.enqueue(op);
    }
    ~SlowReplay() { queue.reset(); }

    QStringList storedTitles() const { return titles(backend.rows("planner_ideas")); }
};
} // namespace

class TestPendingOpsBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void createsMadeOfflineSurviveARestartAndReplayInOrder()
    {
        SignedInBackend backend("queue");
        const QString board = backend.insert("planner_boards", {{"title", "Main"}, {"user_id", backend.user.id}})
                                  .value("id")
                                  .toString();
        backend.insert("planner_cards", {{"board_id", board}, {"title", "Existing"}, {"position", 5}});
        backend.insert("planner_todos", {{"title", "Earlier"}, {"planned_for_date", "2031-03-04"}, {"sort_order", 3}});

        LogCapture log("com.olvar.planner.pending-ops");
        const QList<PendingOp> made{PendingOp::todo(task("Film intro", "2031-03-04")), PendingOp::idea(idea("Hook")),
                                    PendingOp::card(card(board, "Offline card"))};
        {
            PendingOps queue;
            queue.bind(backend.offline(), backend.user.id);
            for (const PendingOp &op : made)
                queue.enqueue(op);
            log.clear();
            QCoro::waitFor(queue.drain());
            QCOMPARE(queue.ops().size(), 3);
            QVERIFY(!queue.draining());
            QCOMPARE(log.lines(), QStringList{"still offline — 3 item(s) wait for the next drain"});
        }

        PendingOps restarted; // a new run of the application
        restarted.bind(backend.online, backend.user.id);
        QCOMPARE(restarted.ops().size(), 3);
        log.clear();
        QCoro::waitFor(restarted.drain());
        QVERIFY(restarted.ops().isEmpty());
        QStringList expected;
        for (qsizetype i = 0; i < made.size(); ++i)
            expected << QStringLiteral("synced %1 (%2 left)").arg(made.at(i).id()).arg(made.size() - 1 - i);
        QCOMPARE(log.lines(), expected);

        const QList<QJsonObject> todos = backend.rows("planner_todos", "sort_order");
        QCOMPARE(titles(todos), (QStringList{"Earlier", "Film intro"}));
        const QJsonObject replayed = todos.last();
        QCOMPARE(replayed.value("sort_order").toInteger(), 4);
        QCOMPARE(replayed.value("priority").toInteger(), 3);
        QCOMPARE(replayed.value("description").toString(), QStringLiteral("Bring the mic"));
        QVERIFY(replayed.value("due_date").toString().startsWith("2031-03-04T17:00:00"));
        QVERIFY(replayed.value("reminder_at").toString().startsWith("2031-03-04T16:30:00"));

        const QList<QJsonObject> ideas = backend.rows("planner_ideas");
        QCOMPARE(titles(ideas), QStringList{"Hook"});
        QCOMPARE(ideas.first().value("platform").toString(), QStringLiteral("tiktok"));
        QCOMPARE(ideas.first().value("source").toString(), QStringLiteral("web"));

        const QList<QJsonObject> cards = backend.rows("planner_cards", "position");
        QCOMPARE(titles(cards), (QStringList{"Offline card", "Existing"}));
        QCOMPARE(cards.first().value("position").toInteger(), 4);
        QCOMPARE(cards.first().value("status").toString(), QStringLiteral("scripting"));
        QCOMPARE(cards.first().value("priority").toString(), QStringLiteral("urgent"));
        QCOMPARE(cards.first().value("user_id").toString(), backend.user.id);
    }

    void aRefusedCreateIsDroppedAndTheRestGoOn()
    {
        SignedInBackend backend("refused");
        LogCapture log("com.olvar.planner.pending-ops");
        PendingOps queue;
        queue.bind(backend.online, backend.user.id);
        queue.enqueue(PendingOp::idea(idea("First")));
        // No such board: the backend refuses the card for good.
        queue.enqueue(PendingOp::card(card("00000000-0000-4000-8000-000000000000", "Orphan", -3)));
        queue.enqueue(PendingOp::idea(idea("Third")));
        log.clear();
        QCoro::waitFor(queue.drain());

        QVERIFY(queue.ops().isEmpty());
        QCOMPARE(prefixes(log.lines()), (QStringList{"synced ", "server rejected ", "synced "}));
        QCOMPARE(titles(backend.rows("planner_ideas")), (QStringList{"First", "Third"}));
        QVERIFY(backend.rows("planner_cards").isEmpty());
    }

    // A card made offline in a workspace where the user's rights were lowered meanwhile: the
    // refusal keeps it aside with the reason, through a restart, and the sync line says so until
    // the user sends it again or lets it go.
    void aRefusedCreateIsKeptAsideUntilTheUserDecides()
    {
        SignedInBackend owner("aside-owner");
        SignedInBackend member("aside-member");
        const QString workspace = CardStoresBackend::newWorkspace(owner, member, "editor");
        const QString board = CardStoresBackend::newBoard(owner, workspace);
        const auto setRole = [&](const QByteArray &role) {
            BackendFixture::sql("UPDATE public.organization_members SET role = $3 "
                                "WHERE organization_id = $1 AND user_id = $2",
                                {workspace.toUtf8(), member.user.id.toUtf8(), role});
        };
        const auto cardsOnBoard = [&board] {
            return BackendFixture::sql("SELECT title FROM public.planner_cards WHERE board_id = $1", {board.toUtf8()});
        };
        {
            PendingOps queue;
            queue.bind(member.online, member.user.id);
            queue.enqueue(PendingOp::card(card(board, "Pitch")));
            queue.enqueue(PendingOp::idea(idea("Hook")));
            setRole("viewer");
            await(queue.drain());
            QVERIFY(queue.ops().isEmpty());
            QCOMPARE(titles(member.rows("planner_ideas")), QStringList{"Hook"});
            QCOMPARE(queue.refused().size(), 1);
            QCOMPARE(queue.refused().first().op.cardRecord()->title, QStringLiteral("Pitch"));
            QCOMPARE(queue.refused().first().reason, QStringLiteral(u"You don’t have permission to change this."));
            QCOMPARE(queue.status()->sentence(), QStringLiteral("1 change couldn't sync"));
            QVERIFY(cardsOnBoard().isEmpty());
        }
        JSONDiskCache::waitForPendingWrites();

        PendingOps restarted;
        restarted.bind(member.online, member.user.id);
        QCOMPARE(restarted.refused().size(), 1);
        QCOMPARE(restarted.status()->sentence(), QStringLiteral("1 change couldn't sync"));
        setRole("editor");
        QVERIFY(restarted.retryRefused(restarted.refused().first().op.id()));
        await(restarted.drain());
        QVERIFY(restarted.refused().isEmpty());
        QCOMPARE(cardsOnBoard(), QList<QStringList>{QStringList{"Pitch"}});
        QCOMPARE(restarted.status()->sentence(), QStringLiteral("Synced with Olvar"));

        // Let go: it leaves, and nothing is sent.
        setRole("viewer");
        restarted.enqueue(PendingOp::card(card(board, "Teaser")));
        await(restarted.drain());
        QCOMPARE(restarted.refused().size(), 1);
        QVERIFY(restarted.discardRefused(restarted.refused().first().op.id()));
        QVERIFY(!restarted.discardRefused(QStringLiteral("temp-unknown")));
        QVERIFY(restarted.refused().isEmpty());
        QCOMPARE(cardsOnBoard(), QList<QStringList>{QStringList{"Pitch"}});
    }

    void aTaskMadeInAWorkspaceIsCreatedThere()
    {
        SignedInBackend backend("workspace");
        const QString org
            = BackendFixture::sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) "
                                  "RETURNING id",
                                  {backend.user.id.toUtf8()})
                  .first()
                  .first();
        // Its owner becomes a member on creation.
        PendingOps queue;
        queue.bind(backend.online, backend.user.id);
        queue.enqueue(PendingOp::todo(task("Team task", "2031-05-06"), org));
        QCoro::waitFor(queue.drain());

        QVERIFY(queue.ops().isEmpty());
        const QList<QJsonObject> todos = backend.rows("planner_todos");
        QCOMPARE(titles(todos), QStringList{"Team task"});
        QCOMPARE(todos.first().value("organization_id").toString(), org);
    }

    void aCreateTheBackendCannotTakeNowStaysQueued()
    {
        SignedInBackend backend("passing");
        // A session whose token the server does not accept: answered 401, which a refresh can mend.
        auto storage = std::make_shared<InMemoryAuthStorage>();
        BackendSession forged = await(backend.online->client()->auth()->session());
        forged.accessToken = QStringLiteral("not-a-token");
        forged.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(Json::encode(forged)));
        auto refused = std::make_shared<OlvarSupabase>(SignedInBackend::fixtureConfig(), storage);
        refused->client()->auth()->stopAutoRefresh();

        LogCapture log("com.olvar.planner.pending-ops");
        PendingOps queue;
        queue.bind(refused, backend.user.id);
        queue.enqueue(PendingOp::idea(idea("Kept")));
        log.clear();
        QCoro::waitFor(queue.drain());
        QCOMPARE(queue.ops().size(), 1);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith("could not sync temp-"), qPrintable(log.lines().first()));

        // Once a fresh session exists the same queue drains.
        queue.bind(backend.online, backend.user.id);
        QCoro::waitFor(queue.drain());
        QVERIFY(queue.ops().isEmpty());
        QCOMPARE(titles(backend.rows("planner_ideas")), QStringList{"Kept"});
    }

    // One op of each kind, and the table its row lands in.
    void whileTheCreateIsOnItsWay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("task") << int(PendingOp::Kind::Todo);
        QTest::newRow("idea") << int(PendingOp::Kind::Idea);
        QTest::newRow("card") << int(PendingOp::Kind::Card);
    }
    void whileTheCreateIsOnItsWay()
    {
        QFETCH(int, kind);
        SignedInBackend backend(QStringLiteral("inflight%1").arg(kind));
        const QString board = backend.insert("planner_boards", {{"title", "Main"}, {"user_id", backend.user.id}})
                                  .value("id")
                                  .toString();
        PendingOps queue;
        queue.bind(backend.online, backend.user.id);

        // Edited while its create is on its way: one row, holding the edit.
        const PendingOp edited = made(PendingOp::Kind(kind), board, "Version one");
        queue.enqueue(edited);
        QCoro::Task<> drain = queue.drain(); // suspended in the replay
        QVERIFY(queue.draining());
        QVERIFY(queue.isReplaying(edited.id()));
        QVERIFY(queue.drain().isReady()); // a drain while one runs returns at once
        queue.enqueue(retitled(edited, "Version two"));
        await(std::move(drain));
        QVERIFY(queue.ops().isEmpty());
        const QList<QJsonObject> rows = backend.rows(edited.table());
        QCOMPARE(titles(rows), QStringList{"Version two"});
        QCOMPARE(rows.first().value("id").toString(), edited.rowId());

        // Deleted while its create is on its way: the row made goes again.
        const PendingOp deleted = made(PendingOp::Kind(kind), board, "Deleted");
        queue.enqueue(deleted);
        QCoro::Task<> second = queue.drain();
        QVERIFY(queue.remove(deleted.id()));
        await(std::move(second));
        QCOMPARE(titles(backend.rows(deleted.table())), QStringList{"Version two"});
    }

    // A change of the op made while the edit made during its create is being written to the stored
    // row: it stays in the queue and reaches the row too.
    void aChangeWhileTheReplayedEditIsWrittenIsKept_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("a second edit") << false;
        QTest::newRow("a delete") << true;
    }
    void aChangeWhileTheReplayedEditIsWrittenIsKept()
    {
        QFETCH(bool, deleting);
        SlowReplay replay(QStringLiteral("replaywrite%1").arg(int(deleting)));
        QCoro::Task<> drain = replay.queue.drain();
        QVERIFY(replay.queue.replaceQueued(retitled(replay.op, "Version two")));
        // The write that brings the edit to the row answers late enough that a loaded machine
        // still looks at the row before the answer is back.
        QTRY_COMPARE_WITH_TIMEOUT(replay.link.passed("POST /rest/v1/planner_ideas", ""), 1, 10'000);
        replay.link.holdNextAnswer(4'000);
        // The edit made during the create is on the row; its answer is on the way back.
        QTRY_COMPARE_WITH_TIMEOUT(replay.storedTitles(), QStringList{"Version two"}, 10'000);
        if (deleting)
            QVERIFY(replay.queue.remove(replay.op.id()));
        else
            QVERIFY(replay.queue.replaceQueued(retitled(replay.op, "Version three")));
        await(std::move(drain));
        QVERIFY(replay.queue.ops().isEmpty());
        QCOMPARE(replay.storedTitles(), deleting ? QStringList() : QStringList{"Version three"});
    }

    // The write that brings an edit or a delete made during the create to the stored row finds no
    // network: it is kept and sent with the next drain.
    void aCleanUpWriteThatFindsNoNetworkIsSentAgain_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("an edit made meanwhile") << false;
        QTest::newRow("a delete made meanwhile") << true;
    }
    void aCleanUpWriteThatFindsNoNetworkIsSentAgain()
    {
        QFETCH(bool, deleting);
        SlowReplay replay(QStringLiteral("cleanup%1").arg(int(deleting)));
        QCoro::Task<> drain = replay.queue.drain();
        if (deleting)
            QVERIFY(replay.queue.remove(replay.op.id()));
        else
            QVERIFY(replay.queue.replaceQueued(retitled(replay.op, "Version two")));
        QTRY_COMPARE_WITH_TIMEOUT(replay.storedTitles(), QStringList{"Version one"}, 10'000);
        replay.link.holdNextRequest(10'000);
        QTRY_VERIFY_WITH_TIMEOUT(replay.link.isHolding(), 10'000); // the clean-up write, at the relay
        replay.link.setUp(false);
        await(std::move(drain));
        QCOMPARE(replay.storedTitles(), QStringList{"Version one"});

        replay.link.setUp(true);
        await(replay.queue.drain());
        QCOMPARE(replay.storedTitles(), deleting ? QStringList() : QStringList{"Version two"});
    }

    // An idea deleted while its replayed create is on its way, whose answer is then lost: the
    // create landed all the same, and the next drain removes it.
    void anOpDeletedWhileItsCreatesAnswerIsLostGoesFromTheServer()
    {
        SlowReplay replay("lostdelete");
        QCoro::Task<> drain = replay.queue.drain();
        QTRY_COMPARE_WITH_TIMEOUT(replay.storedTitles(), QStringList{"Version one"}, 10'000);
        QVERIFY(replay.queue.remove(replay.op.id()));
        replay.link.setUp(false);
        await(std::move(drain));
        QCOMPARE(replay.storedTitles(), QStringList{"Version one"});

        replay.link.setUp(true);
        await(replay.queue.drain());
        QVERIFY(replay.storedTitles().isEmpty());
    }

    void aCreateWhoseAnswerWasLostIsNotMadeTwice()
    {
        SignedInBackend backend("lostanswer");
        PendingOps queue;
        queue.bind(backend.online, backend.user.id);
        PlannerIdea first = idea("Once");
        first.isFavorited = true;
        const PendingOp op = PendingOp::idea(first);
        queue.enqueue(op);
        // The first replay was stored, but its answer never came back.
        backend.insert("planner_ideas", {{"id", op.rowId()}, {"title", "Once"}, {"user_id", backend.user.id}});

        LogCapture log("com.olvar.planner.pending-ops");
        await(queue.drain());
        QVERIFY(queue.ops().isEmpty());
        QCOMPARE(prefixes(log.lines()), (QStringList{"", "synced "}));
        const QList<QJsonObject> ideas = backend.rows("planner_ideas");
        QCOMPARE(titles(ideas), QStringList{"Once"});
        // What the create does not carry is still brought to the row.
        QVERIFY(ideas.first().value("is_favorited").toBool());
    }

    void aQueueWrittenBeforeRowIdsGetsOneAndKeepsIt()
    {
        const PendingOp op = PendingOp::idea(idea("Old file"));
        QJsonObject wire = Json::encodeValue(op).toObject();
        QJsonObject payload = wire.value("idea").toObject();
        payload.remove("row_id");
        wire.insert("idea", payload);
        const PendingOp read = Json::decodeValue<PendingOp>(wire);
        QVERIFY(!QUuid::fromString(read.rowId()).isNull());
        // A newer record of a queued create keeps the row id it was queued with.
        PendingOps queue;
        queue.enqueue(read);
        queue.enqueue(retitled(read, "Renamed"));
        QCOMPARE(queue.ops().size(), 1);
        QCOMPARE(queue.ops().first().rowId(), read.rowId());
    }

    void aReplayFinishingAfterTheUserLeftIsTakenFromTheirFile()
    {
        SignedInBackend backend("signout");
        PendingOps queue;
        queue.bind(backend.online, backend.user.id);
        queue.enqueue(PendingOp::idea(idea("Sent once")));
        queue.enqueue(PendingOp::idea(idea("Waits")));

        QCoro::Task<> drain = queue.drain();
        queue.reset(); // signed out while the first create is on its way
        QCoro::waitFor(drain);
        QVERIFY(!queue.draining());

        queue.bind(backend.online, backend.user.id);
        QCOMPARE(queue.ops().size(), 1);
        QCOMPARE(queue.ops().first().ideaRecord()->title, QStringLiteral("Waits"));
        QCOMPARE(titles(backend.rows("planner_ideas")), QStringList{"Sent once"});
    }

    void aRefusalArrivingAfterTheUserLeftDropsNothing()
    {
        SignedInBackend backend("leftrefused");
        PendingOps queue;
        queue.bind(backend.online, backend.user.id);
        queue.enqueue(PendingOp::card(card("00000000-0000-4000-8000-000000000000", "Orphan")));

        QCoro::Task<> drain = queue.drain();
        queue.reset(); // signed out before the refusal comes back
        QCoro::waitFor(drain);

        queue.bind(backend.online, backend.user.id);
        QCOMPARE(queue.ops().size(), 1);
        QCOMPARE(queue.ops().first().cardRecord()->title, QStringLiteral("Orphan"));
    }

    // A change of a task made while its create was on its way, that found no network once the
    // create had answered, is kept on disk: the application may quit before the network returns,
    // and the next run brings the change to the row, once.
    void aChangeWaitingForTheNetworkOutlivesARestart_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("an edit") << false;
        QTest::newRow("a delete") << true;
    }

    void aChangeWaitingForTheNetworkOutlivesARestart()
    {
        QFETCH(bool, deleting);
        SignedInBackend backend("kept-change");
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        const std::shared_ptr<OlvarSupabase> handle = backend.through(link.url());
        const QString user = backend.user.id;
        const auto kept = [&user] {
            JSONDiskCache::waitForPendingWrites();
            return KeptFollowUps::load(user).size();
        };
        PendingOps &queue = PendingOps::shared();
        queue.bind(handle, user);
        {
            TodosStore store(handle, user, std::nullopt, TodosStore::currentDayKey());
            // The network goes the moment the create has answered, before the change leaves.
            const QMetaObject::Connection cut
                = connect(&OfflineIdentity::shared(), &OfflineIdentity::created, &link, [&link] { link.setUp(false); });
            QCoro::Task<std::optional<PlannerTodo>> adding = store.add("Draft", TodoPriority::Medium);
            const PlannerTodo shown = store.today().last();
            if (deleting)
                QVERIFY(await(store.remove(shown)));
            else
                QVERIFY(await(store.update(shown, QStringLiteral("Final"), std::nullopt, std::nullopt,
                                           FieldUpdate<QString>::unchanged(), FieldUpdate<QString>::unchanged(),
                                           FieldUpdate<TodoRecurrence>::unchanged())));
            QVERIFY(await(std::move(adding)));
            disconnect(cut);
            QTRY_COMPARE_WITH_TIMEOUT(kept(), 1, 10'000);
            QCOMPARE(titles(backend.rows("planner_todos")), QStringList{"Draft"});
        }
        queue.reset(); // the application quits

        link.setUp(true);
        queue.bind(handle, user); // the next run
        await(queue.drain());
        QCOMPARE(titles(backend.rows("planner_todos")), deleting ? QStringList() : QStringList{"Final"});
        QCOMPARE(kept(), 0);

        // Sent once: a later run does not send it again over a change made elsewhere.
        if (!deleting) {
            BackendFixture::sql("UPDATE public.planner_todos SET title = 'Elsewhere' WHERE user_id = $1",
                                {user.toUtf8()});
            queue.reset();
            queue.bind(handle, user);
            await(queue.drain());
            QCOMPARE(titles(backend.rows("planner_todos")), QStringList{"Elsewhere"});
        }
        queue.reset();
    }
};

QTEST_GUILESS_MAIN(TestPendingOpsBackend)
#include "tst_pendingopsbackend.moc"
