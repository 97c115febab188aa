// The script comments button and the "Comments" sheet over the local backend: the button's states,
// two teammates commenting, replying and resolving, a refused delete that brings the thread back,
// the share link turned on, made an edit link and stopped, a link editor removed and restored, a
// failed read of the share that offers no buttons, a send that keeps what was typed meanwhile,
// the composer's counter, and pictures of the sheet in both appearances.

#include "OlvarApp/ScriptComments/CardScriptCommentsButton.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"
#include "OlvarApp/ScriptComments/CommentComposer.h"
#include "OlvarApp/ScriptComments/CommentThreadView.h"
#include "OlvarApp/ScriptComments/ScriptCommentsControls.h"
#include "OlvarApp/ScriptComments/ShareLinkPanel.h"

#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/OAlert.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/CardStoresBackend.h"
#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarUI/Pictures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace BackendFixture;

namespace {

// Milliseconds to wait at most for an answer of the backend; the waits end as soon as their
// condition holds.
constexpr int patience = 30000;

// The first column of the first row, with `id` bound to $1. A query that finds no row gives an
// empty text, so a comparison fails instead of the test crashing.
QString serverValue(const QString &query, const QString &id)
{
    return sql(query.toUtf8(), {id.toUtf8()}).value(0).value(0);
}

// A sheet over a store, shown, its opening reads finished.
struct OpenSheet
{
    std::unique_ptr<CardScriptCommentsSheet> sheet;
    // Links the sheet wanted opened, collected here so that no mail program or browser starts
    // during the test.
    QList<QUrl> opened;

    OpenSheet(CardScriptCommentsStore *store, const PlannerCard &card, CardFeatureAccess access)
    {
        // The callback holds this object's address, so an OpenSheet has to stay where it was
        // constructed and must not be moved.
        sheet = std::make_unique<CardScriptCommentsSheet>(store, card, access,
                                                          [this](const QUrl &url) { opened.append(url); });
        sheet->show();
        // Reading the share answers whether or not it succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(store->shareLoaded() || store->shareLoadFailed(), patience);
    }
    // `sheet->x` reaches the sheet itself, `sheet.x` the helpers here.
    CardScriptCommentsSheet *operator->() const { return sheet.get(); }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return sheet->findChild<T *>(name);
    }
    // Null when no thread of that id is on show, which tests use to check that one has gone or is
    // folded away.
    CommentThreadView *thread(const QString &rootID) const
    {
        return static_cast<CommentThreadView *>(sheet->threadView(rootID));
    }
    // Sends the way a person does, through the draft and the button. It returns once the click is
    // made; the caller has to wait for the store. A failed check in here ends this helper and not
    // the test that called it.
    void send(const QString &text) const
    {
        sheet->setDraft(text);
        QVERIFY(sheet->composer()->sendButton()->isEnabled());
        sheet->composer()->sendButton()->click();
    }
    void confirm(const QString &button) const
    {
        OAlert *box = sheet->confirmation();
        QVERIFY(box);
        for (QAbstractButton *b : box->buttons()) {
            // Matches the visible label, so a renamed button fails with its name in the message.
            // Returning with the click keeps the loop from running on into QFAIL.
            if (b->text() == button)
                return b->click();
        }
        QFAIL(qPrintable(QStringLiteral("no button ") + button));
    }
};

// The flags go by position. The first is what sets this apart from the viewer's access used
// further down; the last says whether the card belongs to a workspace.
CardFeatureAccess editing(bool workspace)
{
    return CardFeatureAccess{true, false, false, workspace};
}

// The child of that name on show: parts the panel replaced linger hidden until deleted.
template<typename T = QWidget>
T *shown(QWidget *within, const QString &name)
{
    for (T *child : within->findChildren<T *>(name)) {
        // Asks whether the child would show if its window did, so the search also works for a
        // window that is not on screen.
        if (child->isVisibleTo(within->window()))
            return child;
    }
    // Null rather than a failure, because some tests ask for a part in order to see that it is
    // missing.
    return nullptr;
}

// Accepts a null parent, such as a thread that is not on show, and fails with the button's name
// instead of crashing.
void click(QWidget *within, const QString &name)
{
    auto *button = within ? shown<QAbstractButton>(within, name) : nullptr;
    QVERIFY2(button, qPrintable(name));
    button->click();
}

// Triggers the action without opening the menu, which would otherwise wait for input.
void choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action->trigger();
    }
    QFAIL(qPrintable(QStringLiteral("no item ") + text));
}

QString insertComment(const QString &card, const QString &kind, const QString &name, const QString &body,
                      const QString &extra = {}, const QString &values = {})
{
    // %1 and %2 are filled in by arg() as text, while $1 to $4 are bound by the database; arg()
    // leaves the dollar signs alone.
    return sql(QStringLiteral("INSERT INTO public.planner_script_comments (card_id, author_kind, author_name, body%1) "
                              "VALUES ($1, $2, $3, $4%2) RETURNING id")
                   .arg(extra, values)
                   .toUtf8(),
               {card.toUtf8(), kind.toUtf8(), name.toUtf8(), body.toUtf8()})
        .value(0)
        .value(0);
}

// Renders in both appearances and fails on the first image in which something can't be read; an
// empty fault means none was found.
void picture(QWidget &widget, const QString &name)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QImage image = Pictures::render(widget, appearance, name);
        const QString fault = Pictures::legibilityFault(image, appearance);
        QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
    }
    // The appearance is global to the process, so it goes back to light for the tests that follow.
    Pictures::setAppearance(Appearance::Light);
}

// Whether a widget, painted over its own background, leaves it one plain colour.
} // namespace

// Each test signs in its own users and makes its own cards on the local backend, so tests don't
// depend on each other's rows. Results are checked twice where it matters: in the store or the
// view, and by SQL on the server.
class TestScriptCommentsSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The process is isolated first, before the environment is prepared or any session exists.
        AuthSessionHarness::isolateProcess();
        m_environment.prepare();
    }

    // Hidden until this card's comments have loaded; then the count of open threads, live.
    void buttonFollowsTheStore()
    {
        SignedInBackend backend("comments-button");
        AuthSessionHarness::Session session;
        await(session->signIn(backend.user.email, AuthSessionHarness::password, std::nullopt));
        // Not const: the button asks for the current card through a lambda that refers to this
        // variable, and the test later puts another card in it.
        PlannerCard card = CardStoresBackend::cardRow(backend, CardStoresBackend::newCard(backend));
        const PlannerCard other = CardStoresBackend::cardRow(backend, CardStoresBackend::newCard(backend));
        CardFeaturesModel features;
        QWidget frame;
        CardScriptCommentsButton::Inputs inputs;
        inputs.features = &features;
        inputs.card = [&card] { return card; };
        inputs.session = session.session.get();
        // Owned by `frame`, which is declared after everything the inputs point to and so is
        // destroyed, with the button, before them.
        auto *button = new CardScriptCommentsButton(inputs, &frame);
        frame.show();
        QVERIFY(!button->isVisible()); // no store yet

        // Started but not awaited, to catch the moment at which the store exists and has not been
        // loaded.
        QCoro::Task<void> loading = features.load(card, session.session.get());
        QVERIFY(features.comments());
        QVERIFY(!button->isVisible()); // not loaded yet
        await(std::move(loading));
        QVERIFY(button->isVisible());
        QCOMPARE(button->title(), QStringLiteral("Comments"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Comments and sharing"));

        QVERIFY(await(features.comments()->post("First")));
        QVERIFY(await(features.comments()->post("Second")));
        // Counts open threads: two posts make 2, and resolving one of them leaves 1. With none
        // open the title has no number at all.
        QCOMPARE(button->title(), QStringLiteral("Comments · 2 open"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Comments, 2 open"));
        await(features.comments()->setResolved(features.comments()->comments().first(), true));
        QCOMPARE(button->title(), QStringLiteral("Comments · 1 open"));
        button->resize(button->sizeHint());
        // Rendered for the pictures alone; nothing is checked about the result here.
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*button, appearance, QStringLiteral("comments-button-open"));
        Pictures::setAppearance(Appearance::Light);

        // The store left over from this card is not another card's.
        card = other;
        // The store still belongs to the previous card, and the signal makes the button compare
        // again. Until the new card's comments are loaded it has to hide, or it would show the
        // wrong count.
        emit features.storesChanged();
        QVERIFY(!button->isVisible());
        await(features.load(card, session.session.get()));
        QVERIFY(button->isVisible());
        QCOMPARE(button->title(), QStringLiteral("Comments"));

        button->click();
        QTRY_VERIFY(button->sheet());
        // Either outcome ends the wait, so a failed read is reported by the next line at once and
        // not after the whole timeout.
        QTRY_VERIFY_WITH_TIMEOUT(features.comments()->shareLoaded() || features.comments()->shareLoadFailed(), patience);
        QVERIFY(features.comments()->shareLoaded());
        QVERIFY(!button->sheet()->showsShareBox()); // a personal card has no link to share
        QVERIFY(button->sheet()->showsEmptyState());
        button->sheet()->accept();
        // Waited for, since the button's pointer to the sheet may be cleared only after the event
        // loop has run.
        QTRY_VERIFY(!button->sheet());
    }

    // Two teammates comment, reply and resolve; each sees the other's through realtime, and the
    // server holds what they did.
    void twoUsersCommentReplyAndResolve()
    {
        SignedInBackend owner("sheet-owner");
        SignedInBackend mate("sheet-mate");
        const QString workspace = CardStoresBackend::newWorkspace(owner, mate, "editor");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        // Each store talks through its own user's connection; nothing is shared between them but
        // the server.
        CardScriptCommentsStore ownerStore(owner.online, card.id, workspace, owner.user.id);
        CardScriptCommentsStore mateStore(mate.online, card.id, workspace, mate.user.id);
        await(ownerStore.load());
        await(mateStore.load());
        mateStore.startRealtime();
        ownerStore.startRealtime();
        // Both must be subscribed before the first comment is written. One posted earlier could
        // reach the server without being announced to the other side, and the waits below would
        // then run out.
        QTRY_VERIFY_WITH_TIMEOUT(mateStore.isRealtimeSubscribed() && ownerStore.isRealtimeSubscribed(),
                                 kRealtimeWaitMs);
        OpenSheet mine(&ownerStore, card, editing(true));
        OpenSheet theirs(&mateStore, card, editing(true));
        QVERIFY(mine->showsEmptyState());

        // The blanks and the line break around the text are there to be trimmed; the server must
        // hold "Tighten the intro" alone.
        mine.send(QStringLiteral("  Tighten the intro\n"));
        QTRY_COMPARE_WITH_TIMEOUT(ownerStore.comments().size(), 1, patience);
        QCOMPARE(mine->draft(), QString());
        const QString root = ownerStore.comments().first().id;
        QCOMPARE(serverValue("SELECT body FROM public.planner_script_comments WHERE id = $1", root),
                 QStringLiteral("Tighten the intro"));
        // The teammate's store never loads again, so the comment can only have arrived through
        // realtime.
        QTRY_COMPARE_WITH_TIMEOUT(mateStore.comments().size(), 1, kRealtimeWaitMs);
        QVERIFY(!theirs->showsEmptyState());
        // The store changes first and the sheet follows, so the thread's view is waited for
        // separately.
        QTRY_VERIFY(theirs.thread(root));

        click(theirs.thread(root), QStringLiteral("reply"));
        QVERIFY(theirs->replyingTo());
        QVERIFY(theirs->composer()->replyBanner()->isVisible());
        QCOMPARE(theirs->composer()->field()->placeholderText(), QStringLiteral("Write a reply"));
        theirs.send(QStringLiteral("Agreed, cut the first line"));
        QTRY_COMPARE_WITH_TIMEOUT(mateStore.comments().size(), 2, patience);
        // A reply that was sent clears its target: the next text is a new comment again, as the
        // placeholder says.
        QVERIFY(!theirs->replyingTo());
        QCOMPARE(theirs->composer()->field()->placeholderText(), QStringLiteral("Add a comment for the team"));
        // Found by its parent, which shows that the reply was attached to the thread and not
        // posted beside it.
        QCOMPARE(serverValue("SELECT body FROM public.planner_script_comments WHERE parent_id = $1", root),
                 QStringLiteral("Agreed, cut the first line"));
        QTRY_COMPARE_WITH_TIMEOUT(ownerStore.comments().size(), 2, kRealtimeWaitMs);

        click(mine.thread(root), QStringLiteral("resolve"));
        QTRY_VERIFY_WITH_TIMEOUT(ownerStore.comments().first().resolved, patience);
        // The server is polled as well, because the flag in the store doesn't prove that the write
        // has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(serverValue("SELECT resolved::text FROM public.planner_script_comments WHERE id = $1",
                                              root),
                                  QStringLiteral("true"), patience);
        QVERIFY(!mine.thread(root)); // folded away among the resolved
        QVERIFY(mine->resolvedDisclosure()->isVisible());
        QCOMPARE(mine->resolvedDisclosure()->look().text, QStringLiteral("Resolved (1)"));
        // Opens the list of resolved threads. A thread in it can be reopened but not answered,
        // hence no "reply" and a "reopen".
        mine->resolvedDisclosure()->click();
        QVERIFY(mine.thread(root));
        QVERIFY(!mine.thread(root)->findChild<QAbstractButton *>(QStringLiteral("reply")));
        QVERIFY(mine.thread(root)->findChild<QAbstractButton *>(QStringLiteral("reopen")));
        // The teammate's store still holds both comments, but none of its threads is open any
        // more.
        QTRY_VERIFY_WITH_TIMEOUT(!mateStore.openThreads().size(), kRealtimeWaitMs);
    }

    // A teammate whose rights the client could not yet tell deletes a comment the server keeps:
    // the thread comes back and the alert gives the server's sentence; "OK" clears it.
    void aRefusedDeleteBringsTheThreadBack()
    {
        SignedInBackend owner("refused-owner");
        SignedInBackend viewer("refused-viewer");
        // The second user has a viewer's role on the server, whatever access the sheet is told
        // about later.
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        CardScriptCommentsStore ownerStore(owner.online, card.id, workspace, owner.user.id);
        QVERIFY(await(ownerStore.post("Owner's note")));
        const QString root = ownerStore.comments().first().id;

        CardScriptCommentsStore store(viewer.online, card.id, workspace, viewer.user.id);
        await(store.load());
        // As a viewer: the trash only on one's own comments.
        {
            // The block ends this sheet before another is opened over the same store.
            OpenSheet sheet(&store, card, CardFeatureAccess{false, false, false, true});
            QVERIFY(!sheet->showsShareBox());
            QVERIFY(!sheet.thread(root)->findChild<QAbstractButton *>(QStringLiteral("deleteComment")));
            QVERIFY(!sheet.thread(root)->findChild<QAbstractButton *>(QStringLiteral("resolve")));
        }
        // Opened with editing rights that the server doesn't grant this user: the trash appears,
        // and the refusal has to come from the server.
        OpenSheet sheet(&store, card, editing(true));
        click(sheet.thread(root), QStringLiteral("deleteComment"));
        QCOMPARE(sheet->confirmation()->title(), QStringLiteral("Delete this thread?"));
        QCOMPARE(sheet->confirmation()->message(),
                 QStringLiteral("The comment and its replies are deleted for everyone."));
        sheet.confirm(QStringLiteral("Delete"));
        // The thread disappears before the server has answered; the steps below follow how that is
        // taken back.
        QVERIFY(!sheet.thread(root)); // gone at once
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorAlert(), patience);
        QCOMPARE(sheet->errorAlert()->windowTitle(), QStringLiteral("Comments"));
        QCOMPARE(sheet->errorAlert()->message(),
                 QStringLiteral("You can delete your own comments, or any comment if you can edit this card."));
        // The alert and the restored thread belong together: the user sees why the comment is
        // there again.
        QVERIFY(sheet.thread(root));
        sheet->errorAlert()->buttons().first()->click();
        // Closing the alert also clears the error in the store, so the same message doesn't come
        // up again.
        QTRY_VERIFY(!store.lastError());
        // The row was there all along; only the view had dropped it.
        QCOMPARE(serverValue("SELECT count(*) FROM public.planner_script_comments WHERE id = $1", root),
                 QStringLiteral("1"));

        // Cancelling a dialog changes nothing.
        click(sheet.thread(root), QStringLiteral("deleteComment"));
        sheet.confirm(QStringLiteral("Cancel"));
        QVERIFY(sheet.thread(root));
    }

    // Turned on for comments, made an edit link, a seeded editor removed and restored, copied,
    // mailed, stopped: every step seen on the server.
    void shareSetEditorAndStop()
    {
        SignedInBackend owner("share-sheet-owner");
        SignedInBackend mate("share-sheet-mate");
        const QString workspace = CardStoresBackend::newWorkspace(owner, mate, "editor");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        CardScriptCommentsStore store(owner.online, card.id, workspace, owner.user.id);
        await(store.load());
        OpenSheet sheet(&store, card, editing(true));
        QVERIFY(sheet->showsShareBox());
        // The panel itself stays the same for the whole test while its contents are replaced, so
        // its parts are looked up anew for each step.
        ShareLinkPanel *panel = sheet->sharePanel();
        QVERIFY(panel->shownTexts().contains(QStringLiteral("Only people in this workspace can see the script.")));
        click(panel, QStringLiteral("shareForComments"));
        QTRY_VERIFY_WITH_TIMEOUT(store.shareURL(), patience);
        // Joins the access and the active flag into one text, "comment true", so a single
        // comparison covers both.
        QCOMPARE(serverValue("SELECT access || ' ' || is_active FROM public.planner_script_shares WHERE card_id = $1",
                             card.id),
                 QStringLiteral("comment true"));
        QTRY_VERIFY(panel->shownTexts().contains(QStringLiteral("Commenter")));
        // The fully encoded form is what the panel displays, what "Copy link" puts on the
        // clipboard and what the mail carries.
        QVERIFY(panel->shownTexts().contains(store.shareURL()->toString(QUrl::FullyEncoded)));

        choose(panel->accessMenu(), QStringLiteral("Editor"));
        QTRY_COMPARE_WITH_TIMEOUT(store.share()->access, QStringLiteral("edit"), patience);
        QCOMPARE(serverValue("SELECT access FROM public.planner_script_shares WHERE card_id = $1", card.id),
                 QStringLiteral("edit"));

        // Seeded by SQL, as an editor would otherwise appear only when someone writes through the
        // link.
        const QString editor = sql("INSERT INTO public.planner_script_share_editors (share_id, card_id, name, email, "
                                   "edit_count) VALUES ($1, $2, 'Guest Writer', 'guest@olvar.test', 3) RETURNING id",
                                   {store.share()->id.toUtf8(), card.id.toUtf8()})
                                   .value(0)
                                   .value(0);
        // The row was added behind the store's back, so the share has to be read again before the
        // panel can list the editor.
        await(store.loadShare());
        QTRY_VERIFY(shown(panel, QStringLiteral("editor-") + editor));
        QVERIFY(panel->shownTexts().contains(QStringLiteral("guest@olvar.test · 3 edits")));
        sheet->resize(560, 900);
        picture(*sheet.sheet, QStringLiteral("comments-sheet-share-editor"));

        // Searched within the editor's own row, so the button belongs to this person even if the
        // panel listed several.
        click(shown(panel, QStringLiteral("editor-") + editor), QStringLiteral("removeEditor"));
        QCOMPARE(sheet->confirmation()->title(), QStringLiteral("Remove their edit access?"));
        QVERIFY(sheet->confirmation()->message().startsWith(QStringLiteral("Guest Writer can still read")));
        sheet.confirm(QStringLiteral("Remove Guest Writer"));
        QTRY_VERIFY_WITH_TIMEOUT(store.editors().first().removedAt, patience);
        QVERIFY(!serverValue("SELECT removed_at FROM public.planner_script_share_editors WHERE id = $1", editor)
                     .isEmpty());
        QTRY_VERIFY(panel->shownTexts().contains(QStringLiteral("Can’t edit any more")));
        // The row is still listed after the removal, now with a button to restore it.
        QTRY_VERIFY(shown(panel, QStringLiteral("editor-") + editor));
        click(shown(panel, QStringLiteral("editor-") + editor), QStringLiteral("restoreEditor"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.editors().first().removedAt, patience);
        // coalesce turns NULL into an empty text, and QCOMPARE treats an empty QString and a null
        // one as equal; a time left in the column would show up here.
        QCOMPARE(serverValue("SELECT coalesce(removed_at::text, '') FROM public.planner_script_share_editors "
                             "WHERE id = $1",
                             editor),
                 QString());

        // Copy puts the link, and nothing else, on the clipboard; "Copied" lasts its two seconds.
        const QString link = store.shareURL()->toString(QUrl::FullyEncoded);
        choose(panel->shareMenu(), QStringLiteral("Copy link"));
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QVERIFY(sheet->copied());
        QVERIFY(panel->shownTexts().contains(QStringLiteral("Copied")));
        // The limit of five seconds leaves room above the two for a slow machine; the wait ends as
        // soon as the mark is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->copied(), 5000);
        choose(panel->shareMenu(), QStringLiteral("Email link…"));
        QCOMPARE(sheet.opened.size(), 1);
        QCOMPARE(sheet.opened.first().scheme(), QStringLiteral("mailto"));
        // The link has its own special characters encoded in the mail's query; decoded once, it
        // must be the very text that was copied.
        QCOMPARE(QUrlQuery(sheet.opened.first()).queryItemValue("body", QUrl::FullyDecoded), link);

        click(panel, QStringLiteral("stopSharing"));
        QCOMPARE(sheet->confirmation()->title(), QStringLiteral("Stop sharing this script?"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*sheet->confirmation(), appearance, QStringLiteral("comments-stop-sharing-confirmation"));
        sheet.confirm(QStringLiteral("Stop sharing"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.shareURL(), patience);
        // Stopping keeps the share's row and clears its flag: a deleted row would give an empty
        // text here and not "false".
        QCOMPARE(serverValue("SELECT is_active::text FROM public.planner_script_shares WHERE card_id = $1", card.id),
                 QStringLiteral("false"));
        QTRY_VERIFY(shown(panel, QStringLiteral("sharePrompt")));
    }

    // What the panel shows for each state of the share row.
    void sharePanelStates_data()
    {
        QTest::addColumn<QString>("update"); // SQL SET clause; empty: never shared
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        // Times are left as SQL expressions, so they are worked out by the server's own clock at
        // the moment the row is updated, not when the table of rows is built.
        const QString future = QStringLiteral("now() + interval '5 minutes'");
        const QString past = QStringLiteral("now() - interval '5 minutes'");
        QTest::newRow("never shared") << QString()
                                      << QStringList{"SHARE LINK", "Share for comments", "Share view-only"}
                                      << QStringList{"Stop sharing"};
        // An inactive share looks like one that was never made: the offers to share return, and
        // neither its access nor "Stop sharing" is shown.
        QTest::newRow("inactive") << "is_active = false" << QStringList{"Share for comments"}
                                  << QStringList{"Stop sharing", "Commenter"};
        // One visitor is written in the singular. Without a time of the last visit the text ends
        // there, while the next row adds "last 2h ago".
        QTest::newRow("viewer") << "access = 'view', view_count = 1"
                                << QStringList{"Viewer", "Opened by 1 visitor",
                                               "Visitors can read but not comment. Switch to Commenter to collect "
                                               "feedback."}
                                << QStringList{"Password"};
        QTest::newRow("commenter, password")
            << "access = 'comment', is_password_protected = true, view_count = 12, last_viewed_at = now() - "
               "interval '2 hours'"
            << QStringList{"Commenter", "Password", "Opened by 12 visitors · last 2h ago"}
            << QStringList{"Visitors can read but not comment. Switch to Commenter to collect feedback."};
        // The lock ends five minutes from now, so the notice is shown; with a view count still at
        // its start the panel says "Not opened yet".
        QTest::newRow("editor, lock ahead")
            << "access = 'edit', edit_lock_name = 'Ana', edit_lock_until = " + future
                   + ", link_edited_at = now() - interval '5 minutes', link_edited_by_name = 'Ana'"
            << QStringList{"Editor", "Not opened yet",
                           "Ana is editing through the link now. Script changes here wait until they stop.",
                           "Last edited through the link by Ana · 5m ago"}
            << QStringList{};
        QTest::newRow("editor, lock without a name")
            << "access = 'edit', edit_lock_until = " + future
            << QStringList{"Someone is editing through the link now. Script changes here wait until they stop."}
            << QStringList{};
        // The name is still stored but the time has passed, so there is no notice: the end of the
        // lock decides, not the name.
        QTest::newRow("editor, lock past") << "access = 'edit', edit_lock_name = 'Ana', edit_lock_until = " + past
                                           << QStringList{"Editor"}
                                           << QStringList{"Ana is editing through the link now. Script changes here "
                                                          "wait until they stop."};
    }
    void sharePanelStates()
    {
        QFETCH(QString, update);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        SignedInBackend owner("panel-states");
        SignedInBackend mate("panel-states-mate");
        const QString workspace = CardStoresBackend::newWorkspace(owner, mate, "editor");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        CardScriptCommentsStore store(owner.online, card.id, workspace, owner.user.id);
        // An empty clause leaves the card without a share row. Otherwise the store makes one
        // first, because the SQL below can only change a row that exists.
        if (!update.isEmpty()) {
            await(store.updateShare("comment"));
            sql(QStringLiteral("UPDATE public.planner_script_shares SET %1 WHERE card_id = $1").arg(update).toUtf8(),
                {card.id.toUtf8()});
        }
        OpenSheet sheet(&store, card, editing(true));
        const QStringList texts = sheet->sharePanel()->shownTexts();
        // A missing text fails with the whole list of what was shown, which makes it easier to see
        // which state the panel was in.
        for (const QString &text : shown)
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" in ") + texts.join(" | ")));
        for (const QString &text : absent)
            QVERIFY2(!texts.contains(text), qPrintable(text));
        // One state is enough for the picture, and this one shows both the password mark and the
        // line of visitors.
        if (QString(QTest::currentDataTag()) == QLatin1String("commenter, password")) {
            sheet->resize(560, 600);
            picture(*sheet.sheet, QStringLiteral("comments-sheet-share-commenter"));
        }
    }

    // A read of the share that fails shows no state it cannot vouch for, and no buttons; reopening
    // when the server answers again offers them.
    void aFailedShareReadOffersNoButtons()
    {
        SignedInBackend owner("share-fail-owner");
        SignedInBackend mate("share-fail-mate");
        const QString workspace = CardStoresBackend::newWorkspace(owner, mate, "editor");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        // Connected directly and not through the link below, so there really is an active share
        // when the other store fails to read it.
        CardScriptCommentsStore sharer(owner.online, card.id, workspace, owner.user.id);
        await(sharer.updateShare("comment"));
        // A relay in front of the backend's port; setUp(false) cuts it for stores that go through
        // it and leaves the others alone.
        FlakyLink link(quint16(QUrl(info().url).port()));
        link.setUp(false);
        CardScriptCommentsStore store(owner.through(link.url()), card.id, workspace, owner.user.id);
        {
            OpenSheet sheet(&store, card, editing(true));
            QTRY_VERIFY(sheet->showsShareBox());
            QVERIFY(sheet->sharePanel()->shownTexts().contains(QStringLiteral("Couldn't load the sharing settings.")));
            // Neither set of buttons may appear: offering to share would be wrong if a link
            // exists, and offering to stop it would be wrong if none does.
            for (const char *name : {"shareForComments", "shareViewOnly", "stopSharing", "accessMenu"})
                QVERIFY2(!shown(sheet->sharePanel(), QLatin1String(name)), name);
        }
        link.setUp(true);
        OpenSheet again(&store, card, editing(true));
        // The constructor's wait also accepts an earlier failure, so it may have ended at once;
        // success has to be waited for here.
        QTRY_VERIFY_WITH_TIMEOUT(store.shareLoaded(), patience);
        QTRY_VERIFY(shown(again->sharePanel(), QStringLiteral("stopSharing")));
        QVERIFY(!again->sharePanel()->shownTexts().contains(QStringLiteral("Couldn't load the sharing settings.")));
    }

    // Text typed while a comment travels stays in the field, and a reply target chosen meanwhile
    // stays too; a failed send keeps the draft and the target. A double tap posts once.
    void typingDuringASendIsKept()
    {
        SignedInBackend owner("send-keeps");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner));
        FlakyLink link(quint16(QUrl(info().url).port()));
        CardScriptCommentsStore store(owner.through(link.url()), card.id, std::nullopt, owner.user.id);
        // Posted while the link is up: there must be a thread to reply to before the delays begin.
        QVERIFY(await(store.post("Root")));
        OpenSheet sheet(&store, card, editing(false));
        const QString root = store.comments().first().id;

        sheet->setDraft(QStringLiteral("First thought"));
        // Keeps the answer back for 1500 ms, during which the test clicks again, types on and
        // picks a thread to reply to.
        link.holdNextAnswer(1500);
        sheet->composer()->sendButton()->click();
        sheet->composer()->sendButton()->click(); // the second tap of a double click
        // Disabled while the comment travels, yet at full opacity: the button is dimmed for a
        // draft that can't be sent, not for one on its way.
        QVERIFY(!sheet->composer()->sendButton()->isEnabled());
        QCOMPARE(sheet->composer()->sendOpacity(), 1.0);
        sheet->setDraft(QStringLiteral("First thought, and a second"));
        click(sheet.thread(root), QStringLiteral("reply"));
        // The root and one new comment. A second post from the double click would make it three
        // here or in the server's count below.
        QTRY_COMPARE_WITH_TIMEOUT(store.comments().size(), 2, patience);
        QTRY_VERIFY(!store.isPosting());
        // The field holds something other than what was sent, so it is left whole, the part
        // already posted included.
        QCOMPARE(sheet->draft(), QStringLiteral("First thought, and a second"));
        QVERIFY(sheet->replyingTo());
        QCOMPARE(serverValue("SELECT count(*) FROM public.planner_script_comments WHERE card_id = $1", card.id),
                 QStringLiteral("2"));

        // A failed reply keeps both; the alert says why.
        link.setUp(false);
        sheet->composer()->sendButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorAlert(), patience);
        QCOMPARE(sheet->draft(), QStringLiteral("First thought, and a second"));
        QVERIFY(sheet->replyingTo());
        // The alert is closed before the link comes back, and the draft and its target are still
        // there for another try.
        sheet->errorAlert()->buttons().first()->click();
        link.setUp(true);
        // Cancelling the reply keeps the text.
        click(sheet->composer(), QStringLiteral("cancelReply"));
        QVERIFY(!sheet->replyingTo());
        QCOMPARE(sheet->draft(), QStringLiteral("First thought, and a second"));
    }

    // The send button and the counter as the draft grows.
    void composerCounter_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("counter");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << 0 << false << false;
        // The counter starts above 1800 characters, so 1800 and 1801 lie on either side of it.
        // Sending is refused at 2001, one above the 2000 that the counter names.
        QTest::newRow("1800") << 1800 << false << true;
        QTest::newRow("1801") << 1801 << true << true;
        QTest::newRow("2001") << 2001 << true << false;
    }
    void composerCounter()
    {
        QFETCH(int, length);
        QFETCH(bool, counter);
        QFETCH(bool, enabled);
        CommentComposer composer;
        // A length of 0 gives an empty draft, which needs no counter and can't be sent.
        composer.setDraft(QString(length, u'x'));
        // The composer is never shown, so plain isVisible() would be false in each row; this asks
        // whether the counter itself is hidden.
        QCOMPARE(composer.counter()->isVisibleTo(&composer), counter);
        if (counter)
            QCOMPARE(composer.counter()->text(), QStringLiteral("%1/2000").arg(length));
        QCOMPARE(composer.sendButton()->isEnabled(), enabled);
        QCOMPARE(composer.sendOpacity(), enabled ? 1.0 : 0.4);
        // Past the limit the counter changes from the quiet ink to the colour for high priority,
        // together with the button being disabled.
        if (length == 2001)
            QCOMPARE(composer.counter()->palette().color(QPalette::WindowText), oColor(OColors::priorityHigh));
        else if (counter)
            QCOMPARE(composer.counter()->palette().color(QPalette::WindowText), oColor(OColors::inkTertiary));
    }

    // Threads as people see them: a quote, a visitor with a mail link, a reply, a resolved thread.
    void threadsAsDrawn()
    {
        SignedInBackend owner("threads-drawn");
        const PlannerCard card = CardStoresBackend::cardRow(owner, CardStoresBackend::newCard(owner));
        // The lower-case accented name tests the initials and the markup in the body tests that it
        // is shown as typed.
        const QString visitor = insertComment(card.id, "visitor", "élan vital", "Could the hook land sooner? <b>not bold</b>",
                                              ", author_email, quoted_text",
                                              ", 'elan@olvar.test', 'The first thirty seconds set up the whole story.'");
        // The "?" would start a mail's header fields if this address were put into a mailto link,
        // so no link may be offered for it.
        const QString hostile = insertComment(card.id, "visitor", "Mallory", "Mail me",
                                              ", author_email", ", 'a@b.test?body=x'");
        CardScriptCommentsStore store(owner.online, card.id, std::nullopt, owner.user.id);
        // The second argument is the comment being answered, which makes this a reply in the
        // visitor's thread.
        QVERIFY(await(store.post("Agreed, I'll trim it", visitor)));
        QVERIFY(await(store.post("Resolved already")));
        // The last comment is the one just posted, so this resolves "Resolved already" and leaves
        // the visitors' threads open.
        await(store.setResolved(store.comments().last(), true));
        OpenSheet sheet(&store, card, editing(false));
        CommentThreadView *thread = sheet.thread(visitor);
        QVERIFY(thread);
        QVERIFY(thread->findChild<QWidget *>(QStringLiteral("quotedText")));
        QVERIFY(thread->findChild<QWidget *>(QStringLiteral("viaLink")));
        // The first letters of both words in capitals, where "é" must become "É".
        QCOMPARE(thread->findChild<InitialsAvatar *>(QStringLiteral("avatar"))->initials(), QStringLiteral("ÉV"));
        // As plain text the "<b>" stays visible in the comment and is not taken for formatting.
        QCOMPARE(thread->findChild<QLabel *>(QStringLiteral("commentBody"))->textFormat(), Qt::PlainText);
        click(thread, QStringLiteral("visitorEmail"));
        QCOMPARE(sheet.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:elan@olvar.test"))});
        QVERIFY(!sheet.thread(hostile)->findChild<QWidget *>(QStringLiteral("visitorEmail")));
        QCOMPARE(sheet->resolvedDisclosure()->look().text, QStringLiteral("Resolved (1)"));
        // Unfolds the resolved thread, so that the picture shows open and resolved threads with a
        // reply being written.
        sheet->resolvedDisclosure()->click();
        sheet->replyTo(store.openThreads().first());
        sheet->setDraft(QStringLiteral("Drafting a reply"));
        sheet->resize(560, 820);
        picture(*sheet.sheet, QStringLiteral("comments-sheet-threads"));

        // Nothing to scroll: no bar to see, and its room kept, so the list's width never follows it.
        auto *scroll = sheet.child<QScrollArea>(QStringLiteral("commentsScroll"));
        // Tall enough for the whole list, which leaves the scroll bar without a range.
        sheet->resize(560, 1600);
        // The new size reaches the layout through events, so they have to run before anything is
        // measured.
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY2(Pictures::drawsNothing(*scroll->verticalScrollBar()), "a bar with nothing to scroll should not show");
        // Measured while the bar has nothing to show, to be compared with the width once it does.
        const int listWidth = scroll->viewport()->width();

        // Scrolled down, the list is cut below the header: nothing above the list's view changes.
        QVERIFY(await(store.post("One more thought")));
        // Two more comments and a low window make the list longer than its view, so the bar gets a
        // range and is drawn.
        QVERIFY(await(store.post("And another")));
        sheet->resize(560, 560);
        QCoreApplication::processEvents();
        QCOMPARE(scroll->viewport()->width(), listWidth);
        QVERIFY(!Pictures::drawsNothing(*scroll->verticalScrollBar()));
        picture(*sheet.sheet, QStringLiteral("comments-sheet-scrolled"));
        // The top edge of the list's view in the sheet's own coordinates; the strip above it is
        // the header that must stay still.
        const int listTop = scroll->viewport()->mapTo(sheet.sheet.get(), QPoint()).y();
        const QRect header(0, 0, sheet->width(), listTop);
        // Taken before scrolling. A row of the list painted outside its view would change this
        // strip.
        const QImage still = sheet->grab(header).toImage();
        // setValue() stops at the maximum, so without this range the list might hardly move and
        // the comparison would prove little.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 60);
        scroll->verticalScrollBar()->setValue(60);
        QCOMPARE(sheet->grab(header).toImage(), still);
    }

private:
    // Prepared once in initTestCase() and kept as a member, so it lasts until all the tests have
    // run.
    ScreenSuiteEnvironment m_environment;
};

// Widgets, the clipboard and menus need a full application, so QTEST_MAIN is used and not the
// variant without a GUI.
QTEST_MAIN(TestScriptCommentsSheet)
#include "tst_scriptcommentssheet.moc"
