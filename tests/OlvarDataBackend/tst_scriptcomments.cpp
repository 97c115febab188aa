/*
 * Exercises the script comments store, its repository and the card features model against a test
 * backend. Most tests create a card, drive a store as one signed-in account, and compare the
 * store's state with what a reload, a second account or direct SQL shows. Direct SQL also fills
 * tables up to their limits, which would take thousands of calls through the store. Stores report
 * refusals through lastError() and keep their lists usable, while the repository throws
 * BackendError. Several tests start a task, change something else, and only then await it, so the
 * order of those lines is part of what is tested.
 */
#include "AuthSessionHarness.h"
#include "CardStoresBackend.h"
#include "FlakyLink.h"

#include "OlvarData/CardDraft/CardFeaturesModel.h"

#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"
#include "OlvarData/ScriptComments/ScriptCommentsRepository.h"

#include "Platform/BackendClient/BackendError.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// Posts straight to the comments endpoint, without the store's own checks, and returns the "error"
// text of the reply, which is empty when the reply has none. The workspace header is left out when
// no workspace is given, and the HTTP status is written only if the caller passes a pointer.
QString rawPost(const SignedInBackend &backend, const QString &card, const QJsonObject &body,
                const QByteArray &workspace = {}, int *status = nullptr)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + backend.user.accessToken}};
    if (!workspace.isEmpty())
        headers.append({"X-Organization-Id", workspace});
    const BackendFixture::Reply reply
        = BackendFixture::request("POST", BackendFixture::info().url + "/api/planner/cards/" + card + "/comments",
                                  QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
    if (status)
        *status = reply.status;
    return reply.object().value("error").toString();
}

} // namespace

class TestScriptComments : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the process is isolated and the standard
    // paths point at test locations before any session or store exists.
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
    }

    // Threads, replies, resolving and deleting, as the store shows them and the backend keeps them.
    void threadsAreResolvedAndDeleted()
    {
        SignedInBackend backend("comments-threads");
        const QString card = CardStoresBackend::newCard(backend);
        CardScriptCommentsStore store(backend.online, card, std::nullopt, backend.user.id);
        await(store.load());
        QVERIFY(store.isLoaded());
        QVERIFY(!store.isUnavailable());

        // Text that is only whitespace counts as empty, and 2001 characters is one past the limit.
        // Both are refused with a sentence, and the list stays empty.
        QVERIFY(!await(store.post(" \n\t ")));
        QCOMPARE(store.lastError(), QStringLiteral("Write something first."));
        QVERIFY(!await(store.post(QString(2001, u'a'))));
        QCOMPARE(store.lastError(), QStringLiteral("A comment can be up to 2000 characters."));
        QVERIFY(store.comments().isEmpty());

        // This is 2004 characters as typed but 2000 once trimmed. It is accepted, so trimming has
        // to come before the length check.
        QVERIFY(await(store.post("  " + QString(2000, u'b') + " \n")));
        QVERIFY(await(store.post("Tighten the intro")));
        const ScriptComment root = store.comments().last();
        QCOMPARE(root.authorUserId, backend.user.id);
        QCOMPARE(root.authorKind, QStringLiteral("member"));
        QVERIFY(await(store.post("Agreed", root.id)));
        // Three comments make two threads, because the reply sits under its root. The open count
        // is also of threads, not of comments.
        QCOMPARE(store.threads().size(), 2);
        QCOMPARE(store.openCount(), 2);
        QCOMPARE(store.threads().last().replies.size(), 1);

        await(store.setResolved(root, true));
        QCOMPARE(store.resolvedThreads().size(), 1);
        QCOMPARE(store.resolvedThreads().first().root.resolvedBy, backend.user.id);
        QVERIFY(store.resolvedThreads().first().root.resolvedAt);
        QCOMPARE(store.openCount(), 1);

        // Deletes the root as the store now holds it. Its reply goes too, so three comments become
        // one; the reload below checks that the backend agrees.
        await(store.remove(store.resolvedThreads().first().root));
        QCOMPARE(store.comments().size(), 1);
        await(store.load());
        QCOMPARE(store.comments().size(), 1); // the reply went with its thread

        // A reload that started before a delete does not bring the comment back.
        QCoro::Task<void> loading = store.load();
        // The load above has already started, since a QCoro task runs up to its first suspension
        // when called. Awaiting it after the delete lets its possibly older answer be handled
        // last, and that answer must not restore the deleted comment.
        await(store.remove(store.comments().first()));
        await(std::move(loading));
        QVERIFY(store.comments().isEmpty());
    }

    // Every refusal of the server reaches the user as its sentence, and nothing is kept.
    void refusalsGiveTheirSentences()
    {
        SignedInBackend backend("comments-refusals");
        const QString card = CardStoresBackend::newCard(backend);
        const QString otherCard = CardStoresBackend::newCard(backend);
        CardScriptCommentsStore store(backend.online, card, std::nullopt, backend.user.id);
        QVERIFY(await(store.post("Root")));
        const QString root = store.comments().first().id;
        QVERIFY(await(store.post("Reply", root)));
        const QString reply = store.comments().last().id;

        // Threads are one level deep: a reply may name a root as its parent, never another reply.
        QVERIFY(!await(store.post("Deeper", reply)));
        QCOMPARE(store.lastError(), QStringLiteral("You can only reply to a comment, not to a reply."));
        // The root exists but belongs to another card, and the refusal is the same as for a
        // comment that is gone.
        CardScriptCommentsStore other(backend.online, otherCard, std::nullopt, backend.user.id);
        QVERIFY(!await(other.post("Elsewhere", root)));
        QCOMPARE(other.lastError(), QStringLiteral("That comment no longer exists."));

        // The same limits hold for rows written directly, in the database's own words.
        const ScriptCommentsRepository repository(backend.online);
        // A direct insert of the same nested reply fails in the database. Its raw message mentions
        // the depth, but commentErrorMessage() turns it into the "no longer exists" sentence,
        // unlike the store's answer to the same mistake above.
        try {
            await(repository.insertComment(card, "Deeper", reply));
            QFAIL("a reply to a reply was stored");
        } catch (const BackendError &error) {
            QCOMPARE(ScriptCommentsRepository::commentErrorMessage(error),
                     QStringLiteral("That comment no longer exists."));
            QVERIFY(error.message().contains("one level deep"));
        }

        // The root already has one reply, so 99 more bring the thread to 100, and the next reply
        // must be refused.
        BackendFixture::sql("INSERT INTO public.planner_script_comments (card_id, body, parent_id, author_user_id) "
                            "SELECT $1, 'r', $2, $3 FROM generate_series(1, 99)",
                            {card.toUtf8(), root.toUtf8(), backend.user.id.toUtf8()});
        QVERIFY(!await(store.post("One too many", root)));
        QCOMPARE(store.lastError(), QStringLiteral("This thread has reached its reply limit."));
        try {
            await(repository.insertComment(card, "x", root));
            QFAIL("a reply past the limit was stored");
        } catch (const BackendError &error) {
            QCOMPARE(ScriptCommentsRepository::commentErrorMessage(error),
                     QStringLiteral("This thread has reached its reply limit."));
        }

        // The card holds 101 comments by now, the root and its 100 replies. Adding 2000 - 101 =
        // 1899 roots fills it to exactly 2000, so the next post is one too many.
        BackendFixture::sql("INSERT INTO public.planner_script_comments (card_id, body, author_user_id) "
                            "SELECT $1, 'c', $2 FROM generate_series(1, 2000 - 101)",
                            {card.toUtf8(), backend.user.id.toUtf8()});
        QVERIFY(!await(store.post("Full")));
        QCOMPARE(store.lastError(), QStringLiteral("This script has reached its comment limit."));
        // Reads everything back in one load, which shows that a full card arrives whole and not
        // cut to a shorter page.
        await(store.load());
        QCOMPARE(store.comments().size(), 2000);

        // The caller owns the card but names a workspace they do not belong to, and that alone is
        // enough for a 403.
        int status = 0;
        QCOMPARE(rawPost(backend, card, {{"body", "x"}}, "00000000-0000-0000-0000-000000000001", &status),
                 QStringLiteral("You are not a member of this workspace."));
        QCOMPARE(status, 403);
    }

    // A teammate who may only read comments may neither resolve them nor share the script.
    void rightsFollowTheCard()
    {
        SignedInBackend owner("comments-owner");
        SignedInBackend viewer("comments-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        CardScriptCommentsStore mine(owner.online, card, workspace, owner.user.id);
        QVERIFY(await(mine.post("Owner's note")));

        CardScriptCommentsStore theirs(viewer.online, card, workspace, viewer.user.id);
        await(theirs.load());
        QCOMPARE(theirs.comments().size(), 1);
        QVERIFY(await(theirs.post("Viewer's note")));
        const ScriptComment ownerNote = theirs.comments().first();

        // The refused change leaves the comment unresolved in the viewer's store, so what is on
        // screen still matches the backend.
        await(theirs.setResolved(ownerNote, true));
        QCOMPARE(theirs.lastError(), QStringLiteral("Only teammates who can edit this card can resolve comments."));
        QVERIFY(!theirs.comments().first().resolved);

        // Link sharing takes the right to edit the card.
        await(theirs.updateShare("comment"));
        QCOMPARE(theirs.lastError(), QStringLiteral("Only teammates who can edit this card can share its script."));
        // The share counts as loaded even though the update was refused, so the empty value means
        // that no share exists, not that it is unknown.
        QVERIFY(theirs.shareLoaded());
        QCOMPARE(theirs.share(), std::nullopt);
        QVERIFY(!theirs.isSavingShare());
    }

    // A delete shows at once. A viewer's delete of another's thread is refused and puts back that
    // thread only, where it was; the delete of their own comment, sent after that answer or beside
    // it, stays done.
    void aRefusedDeletePutsBackOnlyItsOwnThread_data()
    {
        // The first row waits for the refusal before the second delete is sent; the second row has
        // both deletes pending together.
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("one after the other") << false;
        QTest::newRow("at once") << true;
    }

    void aRefusedDeletePutsBackOnlyItsOwnThread()
    {
        QFETCH(bool, atOnce);
        const QString refusal
            = QStringLiteral("You can delete your own comments, or any comment if you can edit this card.");
        SignedInBackend owner("comments-optimistic-owner");
        SignedInBackend viewer("comments-optimistic-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        CardScriptCommentsStore mine(owner.online, card, workspace, owner.user.id);
        QVERIFY(await(mine.post("Owner's note")));
        QVERIFY(await(mine.post("Owner's reply", mine.comments().first().id)));

        CardScriptCommentsStore theirs(viewer.online, card, workspace, viewer.user.id);
        QVERIFY(await(theirs.post("Viewer's note")));
        // Loads so that the viewer's store holds the owner's thread as well. The order is owner's
        // root, owner's reply, viewer's note, which the first() and last() calls below depend on.
        await(theirs.load());
        const QList<ScriptComment> all = theirs.comments();
        QCOMPARE(all.size(), 3);
        // The task is kept, not awaited, so the next line sees the list before any answer is
        // handled. Root and reply are both hidden already, leaving only the viewer's note.
        QCoro::Task<WriteOutcome> refused = theirs.remove(all.first());
        QCOMPARE(theirs.comments(), QList<ScriptComment>{all.last()});
        if (!atOnce) {
            QCOMPARE(await(std::move(refused)).refusal(), refusal);
            QCOMPARE(theirs.lastError(), refusal);
            QCOMPARE(theirs.comments(), all);
        }
        QCoro::Task<WriteOutcome> allowed = theirs.remove(all.last());
        // With both deletes pending nothing is left to show, hence 0. One after the other, the
        // refused thread is already back, hence its 2 comments.
        QCOMPARE(theirs.comments(), all.first(atOnce ? 0 : 2));
        // The refusal is handled while the viewer's own delete may still be pending. Restoring the
        // whole list saved before the first delete would bring the viewer's note back as well.
        if (atOnce)
            QCOMPARE(await(std::move(refused)).refusal(), refusal);
        QVERIFY(await(std::move(allowed)));
        QCOMPARE(theirs.comments(), all.first(2));
        // The reload shows that the backend also kept the owner's thread and dropped the viewer's
        // note.
        await(theirs.load());
        QCOMPARE(theirs.comments(), all.first(2));
    }

    // The link turned on, changed, ended and turned on again; editors removed and restored.
    void sharingComesAndGoes()
    {
        SignedInBackend owner("share-owner");
        SignedInBackend editor("share-editor");
        const QString workspace = CardStoresBackend::newWorkspace(owner, editor, "editor");
        const QString card = CardStoresBackend::newCard(owner, workspace);

        CardScriptCommentsStore personal(owner.online, card, std::nullopt, owner.user.id);
        await(personal.updateShare("view"));
        QCOMPARE(personal.share(), std::nullopt); // no workspace: nothing is sent, no error
        QVERIFY(!personal.lastError());

        CardScriptCommentsStore store(owner.online, card, workspace, owner.user.id);
        await(store.loadShare());
        QVERIFY(store.shareLoaded());
        QCOMPARE(store.share(), std::nullopt);
        QCOMPARE(store.shareURL(), std::nullopt);

        await(store.updateShare("comment"));
        QVERIFY(store.share());
        QCOMPARE(store.share()->access, QStringLiteral("comment"));
        QVERIFY(store.share()->isActive);
        const QString token = store.share()->token;
        // The address is the backend's base URL, "/s/" and the token. It is offered only while the
        // share is active.
        QCOMPARE(store.shareURL()->toString(), BackendFixture::info().url + "/s/" + token);

        await(store.stopSharing());
        // Ending the link keeps the share record and marks it inactive, so share() still has a
        // value here while shareURL() has none.
        QVERIFY(!store.share()->isActive);
        QCOMPARE(store.shareURL(), std::nullopt);
        // Sharing again is a new link: whoever kept the old one is not let back in.
        await(store.updateShare("edit"));
        QVERIFY(store.share()->isActive);
        QVERIFY(store.share()->token != token);
        const QString renewed = store.share()->token;

        BackendFixture::sql("INSERT INTO public.planner_script_share_editors (share_id, card_id, name, email) "
                            "VALUES ($1, $2, 'Guest', 'guest@olvar.test')",
                            {store.share()->id.toUtf8(), card.toUtf8()});
        // The editor row was inserted behind the store's back, so it has to be read again before
        // editors() can list it.
        await(store.loadShare());
        QCOMPARE(store.share()->token, renewed); // read back through the link only sharers may read
        QCOMPARE(store.editors().size(), 1);
        // Removal sets a time on the editor and keeps the entry in the list, which is why the same
        // entry can be restored by clearing that time.
        await(store.setEditorRemoved(store.editors().first(), true));
        QVERIFY(store.editors().first().removedAt);
        await(store.setEditorRemoved(store.editors().first(), false));
        QCOMPARE(store.editors().first().removedAt, std::nullopt);

        // A workspace the caller is not in is refused before anything changes.
        SignedInBackend stranger("share-stranger");
        CardScriptCommentsStore foreign(stranger.online, card, workspace, stranger.user.id);
        await(foreign.stopSharing());
        QCOMPARE(foreign.lastError(), QStringLiteral("You are not a member of this workspace."));
        // Read again through the owner's store, because the stranger's store cannot show whether
        // the link survived.
        await(store.loadShare());
        QVERIFY(store.share()->isActive);

        // An editor of the workspace may end the link; a viewer of the link may not change editors.
        CardScriptCommentsStore editorStore(editor.online, card, workspace, editor.user.id);
        // This store never loaded the share. Stopping it is enough for share() to hold the record,
        // now inactive.
        await(editorStore.stopSharing());
        QVERIFY(!editorStore.lastError());
        QVERIFY(!editorStore.share()->isActive);
    }

    // A failed read of the share is not a share known to be off: the store says it failed, and only
    // a read that succeeds makes the share loaded. Once loaded, a later failure keeps what it had.
    void aFailedShareReadIsNotALoadedShare()
    {
        SignedInBackend owner("share-read-owner");
        SignedInBackend editor("share-read-editor");
        const QString workspace = CardStoresBackend::newWorkspace(owner, editor, "editor");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        CardScriptCommentsStore sharer(owner.online, card, workspace, owner.user.id);
        await(sharer.updateShare("comment"));
        QVERIFY(sharer.share()->isActive);

        // Only the store under test goes through this link. The sharer talks to the backend
        // directly, so an active share exists throughout and an empty share() can only come from
        // the failed read.
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        link.setUp(false);
        CardScriptCommentsStore store(owner.through(link.url()), card, workspace, owner.user.id);
        await(store.loadShare());
        QVERIFY(store.shareLoadFailed());
        QVERIFY(!store.shareLoaded());
        QCOMPARE(store.share(), std::nullopt);

        link.setUp(true);
        await(store.loadShare());
        QVERIFY(!store.shareLoadFailed());
        QVERIFY(store.shareLoaded());
        QVERIFY(store.share()->isActive);

        link.setUp(false);
        await(store.loadShare());
        // The two flags are independent: after a good read and then a failed one, both are true.
        // Code that shows the share has to check them separately.
        QVERIFY(store.shareLoadFailed());
        QVERIFY(store.shareLoaded());
        QVERIFY(store.share()->isActive);
    }

    // The inspector's features hold one comments store for the card on show: loaded, following
    // realtime, kept while the card stays, replaced (and the old one stopped) when it changes.
    void featuresHoldTheCardsCommentsStore()
    {
        SignedInBackend backend("features-comments");
        // The features model takes a session, not the fixture's backend, so the same account signs
        // in a second time through the harness.
        AuthSessionHarness::Session session;
        await(session->signIn(backend.user.email, AuthSessionHarness::password, std::nullopt));
        QVERIFY(session->userID());
        const PlannerCard first = CardStoresBackend::cardRow(backend, CardStoresBackend::newCard(backend));
        const PlannerCard second = CardStoresBackend::cardRow(backend, CardStoresBackend::newCard(backend));

        CardFeaturesModel features;
        QSignalSpy changed(&features, &CardFeaturesModel::storesChanged);
        QCOMPARE(features.comments(), nullptr);
        await(features.load(first, session.session.get()));
        // A QPointer becomes null when the store is destroyed, so the test can watch for that
        // later without holding a dangling pointer.
        QPointer<CardScriptCommentsStore> comments = features.comments();
        QVERIFY(comments);
        QCOMPARE(comments->cardID(), first.id);
        QCOMPARE(comments->userID(), backend.user.id);
        QVERIFY(comments->isLoaded());
        QVERIFY(comments->isRealtimeRunning());
        QVERIFY(!comments->shareLoaded()); // the sheet reads the share, not the inspector
        QCOMPARE(changed.size(), 1);

        // Loading the same card again keeps the same store object and emits nothing. The signal
        // count stays at 1 and reaches 2 only when the second card replaces the store.
        await(features.load(first, session.session.get()));
        QCOMPARE(features.comments(), comments.data());
        QCOMPARE(changed.size(), 1);

        // Stopping ends realtime but leaves the store alive and readable; the next load of a
        // different card is what replaces it.
        features.stop();
        QVERIFY(!comments->isRealtimeRunning());
        await(features.load(second, session.session.get()));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(features.comments()->cardID(), second.id);
        QVERIFY(features.comments()->isRealtimeRunning());
        QTRY_VERIFY(!comments); // the first card's store goes once the event loop is back

        // Leaving the card while its comments load subscribes to nothing.
        QCoro::Task<void> loading = features.load(first, session.session.get());
        // The stop arrives while the load is pending. The load still finishes and leaves the first
        // card's store in place, but it must not start realtime afterwards, or a card no longer on
        // show would stay subscribed.
        features.stop();
        await(std::move(loading));
        QCOMPARE(features.comments()->cardID(), first.id);
        QVERIFY(!features.comments()->isRealtimeRunning());
    }

    void realtimeReloadsAfterChanges()
    {
        SignedInBackend backend("comments-realtime");
        const QString card = CardStoresBackend::newCard(backend);
        CardScriptCommentsStore store(backend.online, card, std::nullopt, backend.user.id);
        await(store.load());
        store.startRealtime();
        QVERIFY(store.isRealtimeRunning());
        // The channel name joins the card id with the store's own channel token.
        QCOMPARE(store.channelName(), "planner_script_comments_" + card + "_" + store.channelToken());
        // Running is true as soon as realtime is started, but subscribed comes later. The insert
        // has to wait for it, since a change made before the subscription could go unnoticed.
        QTRY_VERIFY_WITH_TIMEOUT(store.isRealtimeSubscribed(), kRealtimeWaitMs);
        const ScriptCommentsRepository repository(backend.online);
        // Written through the repository, so the store is not told. The comment can reach its list
        // only by the reload that realtime triggers.
        await(repository.insertComment(card, "From elsewhere", std::nullopt));
        QTRY_COMPARE_WITH_TIMEOUT(store.comments().size(), 1, kRealtimeWaitMs);
        store.stopRealtime();
        QVERIFY(!store.isRealtimeRunning());
    }
};

// The guiless main supplies a QCoreApplication, whose event loop the network and realtime work
// needs, without a display. The moc include after it is required because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestScriptComments)
#include "tst_scriptcomments.moc"
