// The board chat store end to end against the local backend: a workspace board shared by its
// owner with an editor and a viewer, and a stranger outside the workspace.

#include "CardStoresBackend.h"
#include "FlakyLink.h"
#include "SignedInBackend.h"

#include "OlvarData/BoardChat/ChatRepository.h"
#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Team/WorkspaceRepository.h"

#include <QSignalSpy>
#include <QTest>

using BackendFixture::sql;

namespace {

// Upper bound in milliseconds for the polled waits on stored rows and on subscriptions. The QTRY
// macros return as soon as their condition holds, so the size of this value only costs time when a
// test is failing.
constexpr int patience = 30000;
const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");

// Keeps the order of the list, so one comparison against a QStringList checks the content, the
// order and the number of messages together.
QStringList texts(const QList<PlannerBoardChatMessage> &messages)
{
    QStringList result;
    for (const PlannerBoardChatMessage &message : messages)
        result.append(message.bodyText);
    return result;
}

// Reads one value straight from the table, past every store, so a test can tell what was really
// stored from what a store shows. The expression is pasted into the SQL and must be a literal from
// this file; only the id is bound. SQL NULL comes back as the text "null", which is what the
// checks for an unset pinned_at or deleted_at compare with. A row with that id has to exist, since
// the first row is taken unconditionally.
QString column(const QString &expression, const QString &messageID)
{
    return sql(("SELECT coalesce((" + expression
                + ")::text, 'null') FROM public.planner_board_chat WHERE id = $1::uuid")
                   .toUtf8(),
               {messageID.toUtf8()})
        .first()
        .first();
}

// A workspace of the owner's with an editor and a viewer, and one board in it.
struct SharedBoard
{
    SignedInBackend owner{"chat-owner"};
    SignedInBackend editor{"chat-editor"};
    SignedInBackend viewer{"chat-viewer"};
    // Never added to the workspace, so what this user tries on the board has to be refused.
    SignedInBackend stranger{"chat-stranger"};
    QString workspace;
    QString board;

    // The users have to be signed in first because their ids go into the membership and profile
    // rows. Only the owner and the editor are given names here; the viewer's profile is left
    // alone, which is why a member called "Member" turns up in the member list.
    SharedBoard()
    {
        workspace = CardStoresBackend::newWorkspace(owner, editor, QStringLiteral("editor"));
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, 'viewer')",
            {workspace.toUtf8(), viewer.user.id.toUtf8()});
        sql("UPDATE public.profiles SET full_name = 'Olive' WHERE id = $1", {owner.user.id.toUtf8()});
        sql("UPDATE public.profiles SET full_name = 'Eddie' WHERE id = $1", {editor.user.id.toUtf8()});
        board = CardStoresBackend::newBoard(owner, workspace);
    }

    // Every call builds a separate store acting as the given user. It has loaded nothing yet, so a
    // test must call load() or start realtime before it can see what somebody else wrote.
    std::unique_ptr<ChatStore> store(const SignedInBackend &who) const
    {
        return std::make_unique<ChatStore>(who.online, board, workspace, who.user.id);
    }
};

} // namespace

// Each slot builds its own SharedBoard, so row counts by board start at zero and the slots do not
// depend on each other's order. Awaiting a task finishes it before the next line; tasks kept in a
// variable are left running on purpose, to make two operations overlap.
class BoardChatStoreTest : public QObject
{
    Q_OBJECT

private slots:
    // Follows one message through its whole life, with the editor as its author and the owner
    // acting on it from a second store. The two stores do not see each other's changes until they
    // load again, so the order of the load() calls matters.
    void sendEditPinReactAndDelete()
    {
        SharedBoard shared;
        const auto owner = shared.store(shared.owner);
        const auto editor = shared.store(shared.editor);

        // The spaces around the text are trimmed before storing. The mention splits the body into
        // parts: "Hi " is child 0 and the mention of Olive is child 1, which is the one whose
        // target is read from the stored row below.
        await(editor->send(QStringLiteral("  Hi @Olive, ready?  "), std::nullopt, std::nullopt, false,
                           {ChatMention::user(shared.owner.user.id, QStringLiteral("Olive"))}));
        QCOMPARE(editor->lastError(), std::nullopt);
        QCOMPARE(texts(editor->messages()), QStringList{"Hi @Olive, ready?"});
        // A copy taken now, which later edits and pins do not change. Its id is already the stored
        // one, because the temporary id is replaced by the time the send has finished.
        const PlannerBoardChatMessage sent = editor->messages().first();
        QVERIFY(!ChatStore::isTemporaryID(sent.id));
        QCOMPARE(sent.organizationId, shared.workspace);
        QCOMPARE(column("body->0->'children'->1->'target'->>'userId'", sent.id), shared.owner.user.id);

        const QString cardID = shared.owner.insert("planner_cards", {{"board_id", shared.board}, {"title", "Haul"}})
                                   .value("id")
                                   .toString();
        // Blank text is accepted here because a card is attached; the message is stored with an
        // empty text as a reply to the editor's. Without a card the same blank text sends nothing.
        // The owner has not loaded yet, so its list holds just this one message.
        await(owner->send(QStringLiteral("   "), sent.id, cardID, false, {}));
        await(owner->send(QStringLiteral("   "), std::nullopt, std::nullopt, false, {})); // nothing to send
        QCOMPARE(owner->messages().size(), 1);
        await(owner->load());
        QCOMPARE(texts(owner->messages()), (QStringList{"Hi @Olive, ready?", ""}));
        QCOMPARE(owner->authorName(owner->messages().first()), QStringLiteral("Eddie"));
        QCOMPARE(owner->authorName(owner->messages().last()), QStringLiteral("You"));
        QCOMPARE(owner->cardTitle(cardID), QStringLiteral("Haul"));
        // Two messages but one root, since the card message is a reply and is counted under its
        // parent instead.
        QCOMPARE(owner->rootMessages().size(), 1);
        QCOMPARE(owner->replyCount(sent.id), 1);
        QCOMPARE(owner->replies(sent.id).first().relatedCardId, cardID);
        QCOMPARE(owner->members().size(), 3); // owner, editor and viewer, by name
        QCOMPARE(owner->members().at(1).name, QStringLiteral("Member"));
        // The query is trimmed and matched without regard to case, so " EDD " finds Eddie. An
        // empty query offers two people, one fewer than members() holds.
        QCOMPARE(owner->mentionSuggestions(QStringLiteral(" EDD ")).size(), 1);
        QCOMPARE(owner->mentionSuggestions(QString()).size(), 2);

        // No mentions are passed this time, so "@Olive" becomes ordinary text and the body shrinks
        // to a single text child; the earlier mention is not carried over.
        await(editor->edit(sent, QStringLiteral("Hi all @Olive")));
        QVERIFY(editor->messages().first().isEdited());
        QCOMPARE(column("body->0->'children'", sent.id), QStringLiteral("[{\"text\": \"Hi all @Olive\"}]"));

        // The owner pins a message written by the editor, so pinning is not limited to the author.
        // The second call passes the pinned copy, and the same method then clears the pin.
        await(owner->togglePin(owner->messages().first()));
        QCOMPARE(owner->lastError(), std::nullopt);
        QCOMPARE(owner->pinnedMessages().size(), 1);
        QCOMPARE(column("pinned_by_user_id", sent.id), shared.owner.user.id);
        await(owner->togglePin(owner->pinnedMessages().first()));
        QCOMPARE(column("pinned_at", sent.id), QStringLiteral("null"));

        await(owner->toggleReaction(owner->messages().first(), thumbs));
        await(editor->toggleReaction(editor->messages().first(), thumbs));
        // Goes around the store, whose toggle would have taken the reaction back, and adds the
        // editor's reaction a second time. The table must still hold two rows, one for each user.
        await(ChatRepository(shared.editor.online->client()).addReaction(sent.id, shared.editor.user.id, thumbs));
        QCOMPARE(
            sql("SELECT count(*) FROM public.planner_board_chat_reactions WHERE message_id = $1", {sent.id.toUtf8()})
                .first()
                .first(),
            QStringLiteral("2")); // adding again merges
        await(owner->load());
        // The editor's reaction is known to the owner's store only after the reload. When the
        // editor withdraws it the count falls from 2 to 1, while the owner's own reaction stays.
        QCOMPARE(owner->reactions(sent.id), (QList<ChatReactionGroup>{{thumbs, 2, true}}));
        await(editor->toggleReaction(editor->messages().first(), thumbs)); // takes it back
        await(owner->load());
        QCOMPARE(owner->reactions(sent.id), (QList<ChatReactionGroup>{{thumbs, 1, true}}));
        // The owner's list is empty at once, without a reload. The editor's load afterwards
        // confirms that the last reaction is gone from the backend too.
        await(owner->toggleReaction(owner->messages().first(), thumbs));
        QVERIFY(owner->reactions(sent.id).isEmpty());
        await(editor->load());
        QVERIFY(editor->reactionsByMessage().isEmpty());

        await(editor->remove(editor->messages().first()));
        QCOMPARE(editor->lastError(), std::nullopt);
        await(owner->load());
        QCOMPARE(texts(owner->messages()), QStringList{""}); // the reply stays, under no root
        QVERIFY(owner->rootMessages().isEmpty());
    }

    // The send is started but not awaited, so its message is already on screen under a temporary
    // id when it is removed. The send must then finish as done, without an error and without
    // bringing the message back.
    void aMessageDeletedWhileItIsSentIsNotPosted()
    {
        SharedBoard shared;
        const auto editor = shared.store(shared.editor);
        QCoro::Task<WriteOutcome> sending = editor->send(QStringLiteral("Oops"), std::nullopt, std::nullopt, false, {});
        QCOMPARE(texts(editor->messages()), QStringList{"Oops"});
        await(editor->remove(editor->messages().first()));
        QVERIFY(editor->messages().isEmpty());
        QVERIFY(await(std::move(sending)).isDone()); // taken back by the user, not failed
        QVERIFY(editor->messages().isEmpty());
        QVERIFY(!editor->lastError());
        // Counts only live rows, because deleting marks a row with deleted_at instead of dropping
        // it.
        const auto count = [&shared] {
            return sql("SELECT count(*) FROM public.planner_board_chat WHERE board_id = $1::uuid "
                       "AND deleted_at IS NULL",
                       {shared.board.toUtf8()})
                .first()
                .first();
        };
        // The insert may have reached the database before the removal did, so a live row can exist
        // for a moment. Polling leaves time for it to be deleted.
        QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("0"), patience);
        await(editor->load());
        QVERIFY(editor->messages().isEmpty());
    }

    void approvals()
    {
        SharedBoard shared;
        const auto editor = shared.store(shared.editor);
        const auto viewer = shared.store(shared.viewer);
        const auto stranger = shared.store(shared.stranger);

        // The fourth argument asks for approval, and the message starts out as pending.
        await(editor->send(QStringLiteral("Cut ok?"), std::nullopt, std::nullopt, true, {}));
        const PlannerBoardChatMessage request = editor->messages().first();
        QCOMPARE(request.approvalStatus, ChatApprovalStatus::Pending);

        await(editor->resolveApproval(request, ChatApprovalStatus::Approved));
        QCOMPARE(editor->lastError(), QStringLiteral("You can't approve your own request."));
        // The stranger is handed the editor's copy of the request, because loading would not give
        // it one. The refusal therefore comes from the attempt itself and not from an empty list.
        await(stranger->resolveApproval(request, ChatApprovalStatus::Approved));
        QCOMPARE(stranger->lastError(), QStringLiteral("Only workspace members can resolve this."));

        // The viewer's store is empty until it loads. The viewer role is enough to resolve someone
        // else's request, and the resolver's id is kept with the decision.
        await(viewer->load());
        await(viewer->resolveApproval(viewer->messages().first(), ChatApprovalStatus::Rejected));
        QCOMPARE(viewer->lastError(), std::nullopt);
        QCOMPARE(viewer->messages().first().approvalStatus, ChatApprovalStatus::Rejected);
        QCOMPARE(viewer->messages().first().approvalResolverId, shared.viewer.user.id);
    }

    // Refusals that reach no row are refusals; a failed delete or pin puts back only its own change.
    void refusedWrites()
    {
        SharedBoard shared;
        const auto owner = shared.store(shared.owner);
        const auto viewer = shared.store(shared.viewer);
        const auto stranger = shared.store(shared.stranger);
        // Three messages give the second one a neighbour on each side, so the checks below can
        // tell whether it returns to its old place.
        for (const char *text : {"one", "two", "three"})
            await(owner->send(QString::fromLatin1(text), std::nullopt, std::nullopt, false, {}));
        const PlannerBoardChatMessage two = owner->messages().at(1);

        // The stranger cannot see the row: the update reaches nothing.
        await(stranger->remove(two));
        QCOMPARE(stranger->lastError(), QStringLiteral("Couldn't delete the message."));
        await(stranger->togglePin(two));
        QCOMPARE(stranger->lastError(), QStringLiteral("Couldn't update the pin."));
        QCOMPARE(column("deleted_at", two.id), QStringLiteral("null"));
        QCOMPARE(column("pinned_at", two.id), QStringLiteral("null"));

        // The viewer sees it but may not delete it; a message sent meanwhile stays.
        await(viewer->load());
        // Left running so that "four" can be sent while the delete is still undecided. The message
        // leaves the list at once; on refusal it must come back between "one" and "three". Putting
        // back a saved copy of the whole list would lose "four".
        auto removing = viewer->remove(viewer->messages().at(1));
        QCOMPARE(texts(viewer->messages()), (QStringList{"one", "three"}));
        await(viewer->send(QStringLiteral("four"), std::nullopt, std::nullopt, false, {}));
        await(std::move(removing));
        QCOMPARE(viewer->lastError(), QStringLiteral("Couldn't delete the message."));
        QCOMPARE(texts(viewer->messages()), (QStringList{"one", "two", "three", "four"}));

        // Its pin is allowed; a refused unpin of a row that went away restores only that field.
        await(viewer->togglePin(viewer->messages().at(1)));
        QVERIFY(viewer->messages().at(1).isPinned());
        // Moves the row to a board of the owner's outside this workspace, behind the viewer's
        // back. The viewer's store still shows the message, but its next update no longer reaches
        // the row.
        sql("UPDATE public.planner_board_chat SET board_id = $2 WHERE id = $1",
            {two.id.toUtf8(), CardStoresBackend::newBoard(shared.owner).toUtf8()});
        await(viewer->togglePin(viewer->messages().at(1)));
        QCOMPARE(viewer->lastError(), QStringLiteral("Couldn't update the pin."));
        QVERIFY(viewer->messages().at(1).isPinned());
        QCOMPARE(viewer->messages().size(), 4);

        // The workspace's owner deletes anyone's message.
        await(owner->load());
        // Sent by the viewer, so the owner deletes it by role and not as its author.
        const PlannerBoardChatMessage four = owner->messages().last();
        await(owner->remove(four));
        QCOMPARE(owner->lastError(), std::nullopt);
        QVERIFY(column("deleted_at", four.id) != QLatin1String("null"));

        // Temporary messages are never sent for deletion or pinning.
        PlannerBoardChatMessage temporary = four;
        // Everything but the id is copied from a stored message. The id column is a uuid, so a
        // request carrying this value would fail and set the error, which is cleared first and
        // must stay empty.
        temporary.id = QStringLiteral("temp-X");
        owner->clearLastError();
        await(owner->togglePin(temporary));
        await(owner->remove(temporary));
        QCOMPARE(owner->lastError(), std::nullopt);
    }

    // A reload that read the chat before a delete landed, and answers after it, leaves the
    // deleted message out; the delete answers its own outcome.
    void aReloadThatReadBeforeADeleteLeavesTheMessageOut()
    {
        SharedBoard shared;
        // Stands between this one store and the backend, so answers can be delayed for it alone
        // while sql() still reads the database directly. It is declared before the store and so
        // outlives it.
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        ChatStore owner(shared.owner.through(link.url()), shared.board, shared.workspace, shared.owner.user.id);
        for (const char *text : {"one", "two"})
            await(owner.send(QString::fromLatin1(text), std::nullopt, std::nullopt, false, {}));
        const PlannerBoardChatMessage one = owner.messages().first();

        // Must be set right before the load, as it applies to whichever answer comes next. The 100
        // ms wait lets the backend read both messages, and the 2000 ms hold leaves room for the
        // whole delete before that old answer arrives.
        link.holdNextAnswer(2000);
        QCoro::Task<void> reloading = owner.load();
        QTest::qWait(100); // the reload has read, its answer held
        QVERIFY(await(owner.remove(one)).isDone());
        await(std::move(reloading));
        QCOMPARE(texts(owner.messages()), QStringList{"two"});
        QVERIFY(column("deleted_at", one.id) != QLatin1String("null"));
    }

    // A reload that read the chat before a message of the user's was stored, and answers after its
    // send swapped it in, keeps the message on screen.
    void aReloadThatReadBeforeASendLandedKeepsTheMessage()
    {
        SharedBoard shared;
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        ChatStore owner(shared.owner.through(link.url()), shared.board, shared.workspace, shared.owner.user.id);
        await(owner.load());
        // The hold is tied to the chat's GET, so the send's own insert is not delayed. With 3000
        // ms of hold and 200 ms of waiting, the send lands first and the reload then answers with
        // a list that lacks "landed".
        link.holdAnswerTo("GET /rest/v1/planner_board_chat", 3000);
        QCoro::Task<void> reloading = owner.load();
        QTest::qWait(200); // the reload has read, its answer held
        QVERIFY(await(owner.send(QStringLiteral("landed"), std::nullopt, std::nullopt, false, {})).isDone());
        QCOMPARE(texts(owner.messages()), QStringList{"landed"});
        await(std::move(reloading));
        QCOMPARE(texts(owner.messages()), QStringList{"landed"});
    }

    // A long chat's reactions load whole, however many ids the request names.
    void longChatLoadsAllReactions()
    {
        SharedBoard shared;
        // now() is the same for all rows of one statement, so the added n milliseconds are what
        // give them a definite order and make "m400" the last.
        sql("INSERT INTO public.planner_board_chat (board_id, organization_id, user_id, body_text, created_at) "
            "SELECT $1, $2, $3, 'm' || n, now() + n * interval '1 ms' FROM generate_series(1, 400) AS n",
            {shared.board.toUtf8(), shared.workspace.toUtf8(), shared.editor.user.id.toUtf8()});
        sql("INSERT INTO public.planner_board_chat_reactions (message_id, user_id, emoji) "
            "SELECT id, $2, 'x' FROM public.planner_board_chat WHERE board_id = $1",
            {shared.board.toUtf8(), shared.owner.user.id.toUtf8()});
        const auto owner = shared.store(shared.owner);
        await(owner->load());
        QCOMPARE(owner->messages().size(), 400);
        QCOMPARE(owner->messages().last().bodyText, QStringLiteral("m400"));
        // At 36 characters each, 400 ids come to 14,400 characters before any separators, so this
        // count shows that no part of the reactions was dropped.
        QCOMPARE(owner->reactionsByMessage().size(), 400);
        QCOMPARE(owner->reactions(owner->messages().last().id), (QList<ChatReactionGroup>{{"x", 1, true}}));
        QCOMPARE(owner->authorName(owner->messages().first()), QStringLiteral("Eddie"));
    }

    // Names come for co-members only, each id once, an empty name kept as it is.
    void memberProfiles()
    {
        SharedBoard shared;
        sql("UPDATE public.profiles SET full_name = '' WHERE id = $1", {shared.viewer.user.id.toUtf8()});
        const WorkspaceRepository repository(shared.owner.online->client());
        // Four ids go in and two authors come out: the editor is named twice but listed once, and
        // the stranger shares no workspace with the owner. The size check also matters for the
        // viewer, since value() gives an empty name for a missing key as well.
        const QHash<QString, ChatAuthor> authors = await(repository.memberProfiles(
            {shared.editor.user.id, shared.stranger.user.id, shared.editor.user.id, shared.viewer.user.id}));
        QCOMPARE(authors.size(), 2);
        QCOMPARE(authors.value(shared.editor.user.id), (ChatAuthor{QStringLiteral("Eddie"), std::nullopt}));
        QCOMPARE(authors.value(shared.viewer.user.id).name, QString(""));
        QVERIFY(await(repository.memberProfiles({})).isEmpty());
    }

    // A refused send reports the same text in its outcome and in lastError(), and takes its
    // message off the screen again.
    void failedSends()
    {
        SharedBoard shared;
        const auto stranger = shared.store(shared.stranger);
        QCOMPARE(await(stranger->send(QStringLiteral("let me in"), std::nullopt, std::nullopt, false, {})),
                 WriteOutcome::refused(QStringLiteral("Couldn't send your message.")));
        QCOMPARE(stranger->lastError(), QStringLiteral("Couldn't send your message."));
        QVERIFY(stranger->messages().isEmpty());

        // A store without a workspace refuses real text, yet blank text still counts as done, so
        // having nothing to send is decided before the workspace is looked for.
        ChatStore personal(shared.stranger.online, shared.board, std::nullopt, shared.stranger.user.id);
        QCOMPARE(await(personal.send(QStringLiteral("hello"), std::nullopt, std::nullopt, false, {})),
                 WriteOutcome::refused(QStringLiteral("No workspace found for chat.")));
        QCOMPARE(personal.lastError(), QStringLiteral("No workspace found for chat."));
        QVERIFY(personal.messages().isEmpty());
        QVERIFY(await(personal.send(QStringLiteral(" \n "), std::nullopt, std::nullopt, false, {})).isDone());
    }

    // The message reached the backend but its answer was lost: it shows as not sent, and sending
    // it again stores it once.
    void aMessageSentAgainAfterALostAnswerIsStoredOnce()
    {
        SharedBoard shared;
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        ChatStore editor(shared.editor.through(link.url()), shared.board, shared.workspace, shared.editor.user.id);
        // Deleted rows are counted too, so a duplicate that was stored and then removed would
        // still show up.
        const auto count = [&shared] {
            return sql("SELECT count(*) FROM public.planner_board_chat WHERE board_id = $1::uuid", {shared.board.toUtf8()})
                .first()
                .first();
        };

        // The order matters: wait until the row is in the table, then cut the link while the
        // answer is still held. The send then fails although its message was stored.
        link.holdNextAnswer(10'000);
        QCoro::Task<WriteOutcome> sending = editor.send(QStringLiteral("Call at five"), std::nullopt, std::nullopt, false, {});
        QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("1"), patience); // stored, the answer held
        link.setUp(false);
        QVERIFY(!await(std::move(sending)).isDone());
        link.setUp(true);

        // The same words sent again must be matched to the earlier attempt and not stored as a
        // second row, so the count stays at 1. Different words afterwards raise it to 2.
        QVERIFY(await(editor.send(QStringLiteral("Call at five"), std::nullopt, std::nullopt, false, {})).isDone());
        QCOMPARE(texts(editor.messages()), QStringList{"Call at five"});
        QCOMPARE(count(), QStringLiteral("1"));
        // Another message with other words is a message of its own.
        QVERIFY(await(editor.send(QStringLiteral("Or six"), std::nullopt, std::nullopt, false, {})).isDone());
        QCOMPARE(count(), QStringLiteral("2"));
    }

    // Each send answers for itself: a neighbour's failure or a reload in between changes nothing.
    void eachSendAnswersItsOwnOutcome()
    {
        SharedBoard shared;
        const auto editor = shared.store(shared.editor);
        // The reply target is not a valid id, so the backend turns this message down. It is not
        // awaited here, which leaves both sends and the reload under way together.
        QCoro::Task<WriteOutcome> failing =
            editor->send(QStringLiteral("to nowhere"), QStringLiteral("not-a-message"), std::nullopt, false, {});
        QCoro::Task<WriteOutcome> landing = editor->send(QStringLiteral("hello"), std::nullopt, std::nullopt, false, {});
        await(editor->load());
        // Only the last entry is checked, because the failing message may or may not have left the
        // list by now.
        QCOMPARE(texts(editor->messages()).last(), QStringLiteral("hello")); // still on screen while it goes
        QCOMPARE(await(std::move(failing)), WriteOutcome::refused(QStringLiteral("Couldn't send your message.")));
        QVERIFY(await(std::move(landing)).isDone());
        QCOMPARE(texts(editor->messages()), QStringList{"hello"});
        await(editor->load());
        QCOMPARE(texts(editor->messages()), QStringList{"hello"});
    }

    // The owner never calls load() here, so whatever it shows came through the realtime channel.
    // The stranger may join the channel as well, but must not be told of changes on a board it
    // cannot read.
    void realtimeFollowsOnlyReadableBoards()
    {
        SharedBoard shared;
        const auto owner = shared.store(shared.owner);
        const auto editor = shared.store(shared.editor);
        const auto stranger = shared.store(shared.stranger);
        owner->startRealtime();
        owner->startRealtime(); // one channel
        stranger->startRealtime();
        QCOMPARE(owner->realtimeFeed()->channelName(), QStringLiteral("board_chat_") + shared.board);
        // Both have to be subscribed before anything is sent, otherwise a change could pass before
        // the channel listens.
        QTRY_VERIFY_WITH_TIMEOUT(owner->realtimeFeed()->isSubscribed(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(stranger->realtimeFeed()->isSubscribed(), patience);
        // Each join reads the chat once; only the changes after it count.
        QTRY_VERIFY_WITH_TIMEOUT(!stranger->isLoading(), patience);
        // Created only after the load that follows joining has ended, since that load would be
        // counted too. From here on, any loading in the stranger's store means a change reached
        // it.
        QSignalSpy strangerLoads(stranger.get(), &ChatStore::isLoadingChanged);

        await(editor->send(QStringLiteral("news"), std::nullopt, std::nullopt, false, {}));
        QTRY_COMPARE_WITH_TIMEOUT(texts(owner->messages()), QStringList{"news"}, kRealtimeWaitMs);
        await(editor->send(QStringLiteral("more"), std::nullopt, std::nullopt, false, {}));
        QTRY_COMPARE_WITH_TIMEOUT(texts(owner->messages()), (QStringList{"news", "more"}), kRealtimeWaitMs);
        QCOMPARE(strangerLoads.count(), 0);

        owner->stopRealtime();
        QVERIFY(!owner->hasRealtimeTask());
        await(editor->send(QStringLiteral("unheard"), std::nullopt, std::nullopt, false, {}));
        // Allows time for a change to arrive if the channel were still open. Three messages are
        // stored by now, but the owner's list must stay at two.
        QTest::qWait(500);
        QCOMPARE(owner->messages().size(), 2);
    }
};

QTEST_GUILESS_MAIN(BoardChatStoreTest)
#include "tst_boardchatstore.moc"
