// Creates whose answer never comes back land once and are reported added: the server stored the
// row and the link broke before its answer (the network layer then sends the create again), or
// the answer was held past the client's time-out (the create then waits and is sent again later).

#include "tests/Support/RelayedBackend.h"

#include "CardStoresBackend.h"

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QDate>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <functional>

using BackendFixture::sql;

namespace {

// Rows of the table whose `column` holds `value`.
QString count(const QString &table, const QString &column, const QString &value)
{
    return sql(("SELECT count(*) FROM public." + table + " WHERE " + column + " = $1::uuid").toUtf8(),
               {value.toUtf8()})
        .first()
        .first();
}

QString tomorrow()
{
    return QDate::currentDate().addDays(1).toString(Qt::ISODate);
}

// One create of some store through the relay: what it answered, and how many rows it made.
struct Create
{
    QByteArray request; // the first line of the create's request, up to the table
    std::function<bool(QueuedRelay &)> make; // whether it was reported added, with no error shown
    std::function<QString(QueuedRelay &)> rows;
};

QString ownRows(QueuedRelay &r, const QString &table)
{
    return count(table, QStringLiteral("user_id"), r.backend.user.id);
}

// Rows of a table hung on the user's cards.
QString ownCardRows(QueuedRelay &r, const QString &table)
{
    return sql(("SELECT count(*) FROM public." + table
                + " x JOIN public.planner_cards c ON c.id = x.card_id WHERE c.user_id = $1")
                   .toUtf8(),
               {r.backend.user.id.toUtf8()})
        .first()
        .first();
}

QHash<QString, Create> creates()
{
    QHash<QString, Create> all;
    all.insert("task for today", {"POST /rest/v1/planner_todos", [](QueuedRelay &r) {
                                      TodosStore store(r.handle, r.backend.user.id, std::nullopt, TodosStore::currentDayKey());
                                      const auto added = await(store.add("Film intro", TodoPriority::High));
                                      return added && !store.lastError();
                                  },
                                  [](QueuedRelay &r) { return ownRows(r, "planner_todos"); }});
    all.insert("task for another day", {"POST /rest/v1/planner_todos", [](QueuedRelay &r) {
                                            TodosStore store(r.handle, r.backend.user.id, std::nullopt, TodosStore::currentDayKey());
                                            const auto added = await(store.add("Edit", TodoPriority::None, tomorrow()));
                                            return added && !store.lastError();
                                        },
                                        [](QueuedRelay &r) { return ownRows(r, "planner_todos"); }});
    all.insert("idea", {"POST /rest/v1/planner_ideas", [](QueuedRelay &r) {
                            IdeasStore store(r.handle, r.backend.user.id, std::nullopt);
                            const auto added = await(store.create("Desk tour", QString(), std::nullopt, {}));
                            return added && !store.lastError();
                        },
                        [](QueuedRelay &r) { return ownRows(r, "planner_ideas"); }});
    all.insert("card", {"POST /rest/v1/planner_cards", [](QueuedRelay &r) {
                            CardStoresBackend::newBoard(r.backend);
                            BoardsStore store(r.handle, r.backend.user.id, std::nullopt);
                            await(store.listBoards());
                            await(store.addCard("Haul", CardStatus::idea(), std::nullopt, CardPriority::Normal));
                            return store.cards().size() == 1 && !store.lastError();
                        },
                        [](QueuedRelay &r) { return ownRows(r, "planner_cards"); }});
    all.insert("note", {"POST /rest/v1/planner_notes", [](QueuedRelay &r) {
                            NotesStore store(r.handle, r.backend.user.id);
                            const auto added = await(store.create());
                            return added && store.notes().size() == 1 && !store.lastError();
                        },
                        [](QueuedRelay &r) { return ownRows(r, "planner_notes"); }});
    all.insert("checklist line", {"POST /rest/v1/planner_card_checklist_items", [](QueuedRelay &r) {
                                      const QString card = CardStoresBackend::newCard(r.backend);
                                      CardChecklistStore store(r.handle, r.backend.user.id, card, std::nullopt);
                                      await(store.load());
                                      return await(store.add("Charge the batteries")) && !store.lastError()
                                          && store.items().size() == 1;
                                  },
                                  [](QueuedRelay &r) { return ownCardRows(r, "planner_card_checklist_items"); }});
    all.insert("sponsorship", {"POST /rest/v1/planner_card_deals", [](QueuedRelay &r) {
                                   const QString card = CardStoresBackend::newCard(r.backend);
                                   CardDealStore store(r.handle, card, true);
                                   await(store.load());
                                   return await(store.add("Acme")) && !store.lastError() && store.deal()
                                       && store.deal()->brandName == QStringLiteral("Acme");
                               },
                               [](QueuedRelay &r) { return ownCardRows(r, "planner_card_deals"); }});
    all.insert("live post", {"POST /rest/v1/planner_card_live_posts", [](QueuedRelay &r) {
                                 const QString card = CardStoresBackend::newCard(r.backend);
                                 CardLivePostsStore store(r.handle, card);
                                 return await(store.add("https://example.org/one")).isDone() && !store.lastError();
                             },
                             [](QueuedRelay &r) { return ownCardRows(r, "planner_card_live_posts"); }});
    all.insert("chat message", {"POST /rest/v1/planner_board_chat", [](QueuedRelay &r) {
                                    const SignedInBackend member("creates-member");
                                    const QString workspace
                                        = CardStoresBackend::newWorkspace(r.backend, member, QStringLiteral("editor"));
                                    const QString board = CardStoresBackend::newBoard(r.backend, workspace);
                                    ChatStore store(r.handle, board, workspace, r.backend.user.id);
                                    return await(store.send("Call at five", std::nullopt, std::nullopt, false, {}))
                                               .isDone()
                                        && store.messages().size() == 1;
                                },
                                [](QueuedRelay &r) { return ownRows(r, "planner_board_chat"); }});
    return all;
}

} // namespace

class TestCreatesOnce : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void cleanup() { PendingOps::shared().reset(); }

    void aCreateWhoseAnswerIsDroppedIsStoredOnceAndReportedAdded_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : creates().keys())
            QTest::newRow(kind.toUtf8()) << kind;
    }

    // The server stores the row and the link breaks before its answer: the network layer sends the
    // create again by itself, which meets the row made under its own id.
    void aCreateWhoseAnswerIsDroppedIsStoredOnceAndReportedAdded()
    {
        QFETCH(QString, kind);
        const Create create = creates().value(kind);
        QueuedRelay r("creates-drop");
        r.link.dropAnswerTo(create.request);
        QVERIFY(create.make(r));
        QCOMPARE(r.link.droppedAnswers(), 1);
        QCOMPARE(r.link.passed(create.request, ""), 2); // the first send, and the one sent again
        await(PendingOps::shared().drain());
        QCOMPARE(create.rows(r), QStringLiteral("1"));
        QCOMPARE(PendingOps::shared().ops().size(), 0);
        QCOMPARE(PendingOps::shared().refused().size(), 0);
    }

    void aCreateWhoseAnswerComesAfterTheTimeOutIsStoredOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("task for today") << QStringLiteral("task for today");
        QTest::newRow("task for another day") << QStringLiteral("task for another day");
    }

    // The answer is held past the client's time-out: the task waits in the queue under the id it
    // was sent with, and the next drain finds it stored.
    void aCreateWhoseAnswerComesAfterTheTimeOutIsStoredOnce()
    {
        QFETCH(QString, kind);
        const Create create = creates().value(kind);
        QueuedRelay r("creates-late", std::chrono::seconds(8));
        r.link.holdAnswerTo(create.request, 20'000);
        QVERIFY(create.make(r));
        QCOMPARE(PendingOps::shared().ops().size(), 1);
        QVERIFY(PendingOps::shared().status()->waiting() > 0);
        QCOMPARE(create.rows(r), QStringLiteral("1")); // stored, its answer still on the way
        await(PendingOps::shared().drain());
        QCOMPARE(create.rows(r), QStringLiteral("1"));
        QCOMPARE(PendingOps::shared().ops().size(), 0);
        QCOMPARE(PendingOps::shared().refused().size(), 0);
    }

    // A chat message whose answer came after the time-out shows as not sent; sent again from the
    // chat opened anew, it is the message already stored.
    void aChatMessageSentAgainFromAReopenedChatAfterATimeOutIsStoredOnce()
    {
        QueuedRelay r("creates-chat", std::chrono::seconds(8));
        const SignedInBackend member("creates-chat-member");
        const QString workspace = CardStoresBackend::newWorkspace(r.backend, member, QStringLiteral("editor"));
        const QString board = CardStoresBackend::newBoard(r.backend, workspace);
        const QString text = QStringLiteral("Call at five");
        {
            ChatStore chat(r.handle, board, workspace, r.backend.user.id);
            r.link.holdAnswerTo("POST /rest/v1/planner_board_chat", 20'000);
            QVERIFY(!await(chat.send(text, std::nullopt, std::nullopt, false, {})).isDone());
        }
        QCOMPARE(ownRows(r, "planner_board_chat"), QStringLiteral("1"));

        ChatStore reopened(r.handle, board, workspace, r.backend.user.id);
        QVERIFY(await(reopened.send(text, std::nullopt, std::nullopt, false, {})).isDone());
        QCOMPARE(reopened.messages().size(), 1);
        QCOMPARE(ownRows(r, "planner_board_chat"), QStringLiteral("1"));

        // Once the message shows, the same words again are a message of their own.
        await(reopened.load());
        QVERIFY(await(reopened.send(text, std::nullopt, std::nullopt, false, {})).isDone());
        QCOMPARE(ownRows(r, "planner_board_chat"), QStringLiteral("2"));
    }
};

QTEST_GUILESS_MAIN(TestCreatesOnce)
#include "tst_createsonce.moc"
