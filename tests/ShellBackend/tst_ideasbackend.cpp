// The Saved section in the main window against the local backend: a new idea reaches the server
// with its note, platform and tags; the counts are the server's; the menu's favourite, archive
// and delete, promotion, the inspector's save, the tag manager, a link to an idea, another
// client's change and an idea dropped on the sidebar's Boards row all land where they should.

#include "OlvarApp/Ideas/AddIdeaSheet.h"
#include "OlvarApp/Ideas/IdeaDetailInspector.h"
#include "OlvarApp/Ideas/InboxFilterColumn.h"
#include "OlvarApp/Ideas/InboxRowButton.h"
#include "OlvarApp/Ideas/InboxView.h"
#include "OlvarApp/Ideas/TagManagerView.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Shell/SidebarIdeaDrop.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include "tests/OlvarDataBackend/AuthSessionHarness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

// Milliseconds, as an upper limit for the polling macros: a wait ends as soon as its condition
// holds, so a large value only costs time when a check fails.
constexpr int patience = 30000;
constexpr int realtimeWait = 60000;

// First column of the first row. Both value(0) calls fall back to a default, so a query that
// returns no row gives an empty string instead of an out-of-range access.
QString one(const char *statement, const QList<QByteArray> &params)
{
    return sql(statement, params).value(0).value(0);
}

// Looks in the client's store, not on the server, and returns a copy of the first idea with
// exactly this title. Most callers dereference the result unchecked, so the idea must already have
// reached the store when they call.
std::optional<PlannerIdea> find(IdeasStore &store, const QString &title)
{
    for (const PlannerIdea &idea : store.ideas())
        if (idea.title == title)
            return idea;
    return std::nullopt;
}

} // namespace

class TestIdeasBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    // One long scenario on a single store and window, so the order of the stages matters. "Lens
    // notes" is archived and then deleted, "Desk tour" is favourited and then promoted, "Keep me"
    // is renamed, opened by link and deleted, and "Studio light test" keeps its two tags until the
    // tag stage edits them.
    void theSavedSectionEndToEnd()
    {
        const User user = signedInUser(QStringLiteral("ideas-e2e"));
        const QByteArray me = user.id.toUtf8();
        // The user's board from the seed. Its id is kept because the promotion and the drop near
        // the end both count cards on exactly this board.
        const QString board
            = one("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Main') RETURNING id", {me});
        // now() is the same for all rows of one statement, so the explicit offsets are what give
        // the three ideas distinct creation times.
        sql("INSERT INTO public.planner_ideas (user_id, title, is_read, created_at) VALUES "
            "($1::uuid, 'Desk tour', false, now() - interval '3 minutes'), "
            "($1::uuid, 'Lens notes', true, now() - interval '2 minutes'), "
            "($1::uuid, 'Keep me', false, now() - interval '1 minute')",
            {me});
        sql("INSERT INTO public.planner_tags (user_id, name, color) VALUES ($1::uuid, 'Gear', 'blue'), "
            "($1::uuid, 'Lighting', 'amber')",
            {me});
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->boardsStore() && s->ideasStore(), patience);
        // This reference is used to the end of the test, so the session has to keep the same store
        // object throughout.
        IdeasStore &store = *s->ideasStore();

        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(s.session.get(), &router, &updater);
        window.resize(1280, 860);
        window.show();
        window.setSelection(SidebarItem::Saved);
        QTRY_VERIFY(window.findChild<InboxView *>());
        InboxView *inbox = window.findChild<InboxView *>();
        // Ideas, tags and the active board are waited for separately. Later steps index into the
        // tags, dereference ideas found by title and promote onto the active board, and each needs
        // its own data to be loaded.
        QTRY_COMPARE_WITH_TIMEOUT(store.ideas().size(), 3, patience);
        QTRY_COMPARE_WITH_TIMEOUT(store.tags().size(), 2, patience);
        QTRY_COMPARE_WITH_TIMEOUT(s->boardsStore()->activeBoardID(), std::optional(board), patience);

        // A new idea with a note, a platform and two tags, from the sheet.
        router.setPending(DeepLinkRouter::Destination::of(DeepLinkRouter::Destination::Kind::SavedNew));
        QTRY_VERIFY(inbox->addSheet());
        AddIdeaSheet *sheet = inbox->addSheet();
        // The spaces around the title are deliberate: the row read back below must hold "Studio
        // light test" without them.
        QTest::keyClicks(sheet->titleField(), QStringLiteral("  Studio light test  "));
        sheet->noteField()->setPlainText(QStringLiteral("Two softboxes & a reflector"));
        sheet->setPlatform(ContentPlatform::Youtube);
        // Relies on the store listing Gear before Lighting. The chips are then clicked the other
        // way round, so the expected array {lighting,gear} shows that the order of picking is
        // saved, not the order of the list.
        const QString lighting = store.tags().at(1).id;
        const QString gear = store.tags().at(0).id;
        sheet->tagChip(lighting)->click();
        sheet->tagChip(gear)->click();
        sheet->saveButton()->click();
        // The sheet going away is the signal that the save is finished. The row is read only once
        // after it, without polling, so it must be on the server by then.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->addSheet(), patience);
        const QList<QStringList> row = sql("SELECT title, note, platform, tag_ids::text FROM public.planner_ideas "
                                           "WHERE user_id = $1::uuid AND title LIKE 'Studio%'",
                                           {me});
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.first(), (QStringList{"Studio light test", "Two softboxes & a reflector", "youtube",
                                           QStringLiteral("{%1,%2}").arg(lighting, gear)}));

        // The counts are the server's.
        const QString unread = one("SELECT count(*) FROM public.planner_ideas WHERE user_id = $1::uuid AND NOT is_read "
                                   "AND NOT is_archived",
                                   {me});
        // Realtime reloads may still be on their way: the rows settle on the server's numbers.
        QTRY_COMPARE_WITH_TIMEOUT(inbox->filterColumn()->filterRow("Unread")->trailing(), unread, realtimeWait);
        // Three seeded ideas plus the one just added.
        QTRY_COMPARE_WITH_TIMEOUT(inbox->filterColumn()->filterRow("All")->trailing(), QStringLiteral("4"), realtimeWait);

        // Favourite, archive and delete from the menu.
        inbox->runMenuAction(InboxRules::IdeaAction::Favorite, *find(store, "Desk tour"));
        inbox->runMenuAction(InboxRules::IdeaAction::Archive, *find(store, "Lens notes"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT is_favorited::text FROM public.planner_ideas WHERE title = 'Desk tour' "
                                      "AND user_id = $1::uuid",
                                      {me}),
                                  QStringLiteral("true"), patience);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT is_archived::text FROM public.planner_ideas WHERE title = 'Lens notes' "
                                      "AND user_id = $1::uuid",
                                      {me}),
                                  QStringLiteral("true"), patience);
        QTRY_COMPARE_WITH_TIMEOUT(inbox->filterColumn()->filterRow("Archived")->trailing(), QStringLiteral("1"),
                                  realtimeWait);
        // The idea is found again although it is archived by now, so the store's list has to
        // include archived ideas. Deleting it takes the server's count from 4 to 3.
        inbox->runMenuAction(InboxRules::IdeaAction::Delete, *find(store, "Lens notes"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM public.planner_ideas WHERE user_id = $1::uuid", {me}),
                                  QStringLiteral("3"), patience);

        // Promotion makes a card on the active board and marks the idea.
        const PlannerIdea desk = *find(store, "Desk tour");
        inbox->promoteIdea(desk);
        // Works as a wait only if promoteIdea() has entered the id before it returns; with a set
        // still empty the check would pass at once and the single reads below could come too
        // early.
        QTRY_VERIFY_WITH_TIMEOUT(inbox->promotingIDs().isEmpty(), patience);
        QCOMPARE(one("SELECT count(*) FROM public.planner_cards WHERE board_id = $1::uuid AND title = 'Desk tour'",
                     {board.toUtf8()}),
                 QStringLiteral("1"));
        QVERIFY(!one("SELECT promoted_at FROM public.planner_ideas WHERE id = $1::uuid", {desk.id.toUtf8()}).isEmpty());
        QVERIFY(!inbox->promoteAlert());

        // The inspector's save decides by its own answer: a failure elsewhere meanwhile is not its.
        inbox->selectIdea(*find(store, "Keep me"));
        QTRY_VERIFY(inbox->inspector());
        inbox->inspector()->setTitle(QStringLiteral("Keep me, renamed"));
        // Planted before save() so that a save which judged itself by the store's last error would
        // take this one for its own and leave the idea selected.
        store.setLastError(QStringLiteral("Couldn't load your saved ideas."));
        inbox->inspector()->save();
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->selected(), patience);
        QCOMPARE(one("SELECT count(*) FROM public.planner_ideas WHERE title = 'Keep me, renamed' AND user_id = $1::uuid", {me}), QStringLiteral("1"));

        // A link to an idea opens the inspector on it.
        const PlannerIdea renamed = *find(store, "Keep me, renamed");
        router.handle(QStringLiteral("olvarplanner://saved/idea/") + renamed.id);
        // The save above ended with nothing selected, so a selection here can only come from the
        // link.
        QTRY_VERIFY(inbox->selected());
        QCOMPARE(inbox->selected()->id, renamed.id);

        // The open idea, deleted elsewhere, closes once a load no longer has it.
        sql("DELETE FROM public.planner_ideas WHERE id = $1::uuid", {renamed.id.toUtf8()});
        // An explicit load, so this step need not wait for a realtime notice. The copy in renamed
        // still supplies the id after the row is gone.
        await(store.load());
        QTRY_VERIFY(!inbox->selected());

        // Tags: create, rename, recolour and delete; the ideas lose a deleted tag.
        inbox->showTagManager();
        QTRY_VERIFY(inbox->tagManager());
        TagManagerView *tags = inbox->tagManager();
        // Colour and name are both set on the manager first, because add() takes no arguments and
        // works from what the manager holds.
        tags->pickNewColor(QStringLiteral("teal"));
        QTest::keyClicks(tags->nameField(), QStringLiteral("Vlog"));
        tags->add();
        QTRY_COMPARE_WITH_TIMEOUT(store.tags().size(), 3, patience);
        QCOMPARE(one("SELECT color FROM public.planner_tags WHERE name = 'Vlog' AND user_id = $1::uuid", {me}),
                 QStringLiteral("teal"));
        const PlannerTag gearTag = *store.tag(gear);
        tags->rename(gearTag, QStringLiteral("Kit"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT name FROM public.planner_tags WHERE id = $1::uuid", {gear.toUtf8()}),
                                  QStringLiteral("Kit"), patience);
        // Looked up again by id: gearTag is a copy taken before the rename and still carries the
        // name "Gear".
        tags->recolor(*store.tag(gear), QStringLiteral("pink"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT color FROM public.planner_tags WHERE id = $1::uuid", {gear.toUtf8()}),
                                  QStringLiteral("pink"), patience);
        QCOMPARE(tags->tagError(), std::nullopt);
        tags->remove(*store.tag(lighting));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM public.planner_tags WHERE id = $1::uuid", {lighting.toUtf8()}),
                                  QStringLiteral("0"), patience);
        // Removing the tag must also rewrite the ideas that use it: the array saved as
        // {lighting,gear} becomes {gear}. The server is polled first, then the store's copy is
        // compared once.
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT tag_ids::text FROM public.planner_ideas WHERE title LIKE 'Studio%' AND user_id = $1::uuid", {me}),
                                  QStringLiteral("{%1}").arg(gear), patience);
        QCOMPARE(find(store, "Studio light test")->tagIds, QList<QString>{gear});
        tags->accept();

        // Another client's new idea shows up.
        sql("INSERT INTO public.planner_ideas (user_id, title) VALUES ($1::uuid, 'From the phone')", {me});
        // The row was inserted directly in the database and no load() is called here, so the store
        // has to learn of it through realtime, hence the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(find(store, "From the phone").has_value(), realtimeWait);

        // Dropped on the sidebar's Boards row, an idea becomes a card and Boards opens.
        auto *drop = window.findChild<SidebarIdeaDrop *>();
        QVERIFY(drop);
        const PlannerIdea phone = *find(store, "From the phone");
        // The two refusals come first: a real idea on a row other than Boards, then an unknown id
        // on Boards. The final count of exactly one card therefore also shows that neither of them
        // created one.
        QVERIFY(!drop->handle({IdeaTransfer{phone.id}}, SidebarItem::Saved));
        QVERIFY(!drop->handle({IdeaTransfer{QStringLiteral("not-an-id")}}, SidebarItem::Boards));
        QVERIFY(drop->handle({IdeaTransfer{phone.id}}, SidebarItem::Boards));
        // Compared without waiting, so the switch to Boards must happen inside handle(). The card
        // is written to the server later and is polled for.
        QCOMPARE(window.selection(), std::optional(SidebarItem::Boards));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT count(*) FROM public.planner_cards WHERE board_id = $1::uuid AND "
                                      "title = 'From the phone'",
                                      {board.toUtf8()}),
                                  QStringLiteral("1"), patience);
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestIdeasBackend)
#include "tst_ideasbackend.moc"
