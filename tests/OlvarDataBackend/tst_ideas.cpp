/*
 * Runs the ideas store and its repository against a test backend: paging, filters, promotion,
 * voice notes, tags, refused writes and ideas made offline. A typical test signs in users of its
 * own, seeds rows behind the store's back, acts through the store and then compares the store's
 * list with the stored rows. Writes that wait for a connection sit in the PendingOps queue, which
 * the whole process shares, so tests bind it to their user and cleanup empties it. The disk cache
 * is shared as well: a store can show ideas saved there before it has loaded anything.
 */
#include "FlakyLink.h"
#include "SignedInBackend.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Ideas/IdeasRepository.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/HttpTransport.h"
#include "tests/Support/RecordedAudio.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the order of the list, so a comparison of titles checks the sorting too.
QStringList titles(const QList<PlannerIdea> &ideas)
{
    QStringList result;
    for (const PlannerIdea &idea : ideas)
        result << idea.title;
    return result;
}

// Names the owner on the organization row and returns the generated id; further members are added
// with join.
QString newWorkspace(const SignedInBackend &owner)
{
    return BackendFixture::sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) RETURNING id",
                               {owner.user.id.toUtf8()})
        .first()
        .first();
}

// App access is the same for whoever joins, so the role is what a test varies.
void join(const QString &org, const SignedInBackend &member, const char *role)
{
    BackendFixture::sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
                        "VALUES ($1, $2, $3, '{\"planner\": \"edit\"}')",
                        {org.toUtf8(), member.user.id.toUtf8(), QByteArray(role)});
}

// The file lives as long as the directory object, which deletes its contents when destroyed. The
// name is fixed, so a second take in the same directory replaces the first.
QString writtenTake(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("take.m4a");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(TestAudio::m4a(bytes));
    // The file object closes as it goes out of scope, which flushes the bytes before the caller
    // opens the path.
    return path;
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase and cleanup, which it calls
// itself. The idea helper stands above the slots section so that it is not taken for a test.
class TestIdeas : public QObject
{
    Q_OBJECT

    QString idea(SignedInBackend &b, const QString &title, QJsonObject more = {})
    {
        // Set after the other fields, so the title argument wins over a "title" in them.
        more.insert("title", title);
        return b.insert("planner_ideas", more).value("id").toString();
    }

private slots:
    void initTestCase()
    {
        // Must come before the path is asked for: without test mode the next line would delete the
        // real application data of whoever runs the tests.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Qt Test calls this after each test, failed ones included. Operations or a user left in the
    // shared queue would otherwise carry over into the next test.
    void cleanup() { PendingOps::shared().reset(); }

    // The seeded ideas are n minutes old, so "idea 1" is the newest of them and "idea 1001" the
    // oldest; the workspace idea is inserted last and leads the list.
    void theListIsReadInPagesNewestFirst()
    {
        SignedInBackend b("ideas-pages");
        BackendFixture::sql("INSERT INTO public.planner_ideas (user_id, title, created_at) "
                            "SELECT $1, 'idea ' || n, now() - n * interval '1 minute' "
                            "FROM generate_series(1, 1001) n",
                            {b.user.id.toUtf8()});
        const QString org = newWorkspace(b);
        idea(b, "Team &amp; me", {{"organization_id", org}});
        const IdeasRepository repo(b.online->client());

        const QList<PlannerIdea> all = await(repo.list(org));
        // 1001 personal ideas and one of the workspace: listing a workspace also brings the user's
        // ideas that have no organization.
        QCOMPARE(all.size(), 1002);
        // The row holds "&amp;", which reading turns into "&".
        QCOMPARE(all.first().title, QStringLiteral("Team & me"));
        QCOMPARE(all.at(1).title, QStringLiteral("idea 1"));
        QCOMPARE(all.last().title, QStringLiteral("idea 1001"));
        // The count alone would pass if one row were read twice and another missed; a set of ids
        // drops such repeats.
        QSet<QString> ids;
        for (const PlannerIdea &i : all)
            ids.insert(i.id);
        QCOMPARE(ids.size(), 1002);
    }

    void aNewIdeaCarriesItsWorkspaceAndCleanTags()
    {
        SignedInBackend b("ideas-create");
        const QString org = newWorkspace(b);
        const IdeasRepository repo(b.online->client());
        // Fifteen padded tags go in and twelve are stored, trimmed: " tag-0 " becomes "tag-0", and
        // the three over the limit are dropped without failing the create.
        QList<QString> many;
        for (int i = 0; i < 15; ++i)
            many << QStringLiteral(" tag-%1 ").arg(i);
        const PlannerIdea stored = await(repo.create(b.user.id, "A &amp; B", "", std::nullopt, many, org));
        // Since reading decodes entities, a title typed with "&amp;" has to survive the round trip
        // as typed and must not come back as "A & B".
        QCOMPARE(stored.title, QStringLiteral("A &amp; B"));
        QCOMPARE(stored.platform, std::nullopt);
        QCOMPARE(stored.tagIds.size(), 12);
        QCOMPARE(stored.tagIds.first(), QStringLiteral("tag-0"));
        QCOMPARE(b.rows("planner_ideas").first().value("organization_id").toString(), org);
        QCOMPARE(b.rows("planner_ideas").first().value("source").toString(), QStringLiteral("web"));
    }

    // Each filter is left with one match, although the archived idea is also a favourite, promoted
    // and unread. It counts under Archived alone, so All gives 3 of the 4 ideas and Favorites 1,
    // not 2.
    void filtersCountsAndTheDerivedList()
    {
        SignedInBackend b("ideas-filter");
        idea(b, "Archived star",
             {{"is_archived", true},
              {"is_favorited", true},
              {"promoted_at", "2031-01-01T00:00:00Z"},
              {"platform", "linkedin"}});
        idea(b, "Unread idea", {{"platform", "youtube"}, {"tag_ids", QJsonArray{"t1"}}});
        idea(b, "Read favourite", {{"is_read", true}, {"is_favorited", true}, {"note", "An IDEA for later"}});
        idea(b, "Promoted", {{"is_read", true}, {"promoted_at", "2031-01-01T00:00:00Z"}, {"platform", "tiktok"}});
        PendingOps::shared().bind(b.online, b.user.id);
        IdeasStore store(b.online, b.user.id, std::nullopt);
        await(store.load());
        QCOMPARE(store.ideas().size(), 4);

        using F = IdeasStore::Filter;
        QCOMPARE(store.count(F::All), 3);
        QCOMPARE(store.count(F::Unread), 1);
        QCOMPARE(store.count(F::Favorites), 1);
        QCOMPARE(store.count(F::Promoted), 1);
        QCOMPARE(store.count(F::Archived), 1);
        // The choices include Linkedin, which only the archived idea has, and their order is not
        // that of the list, where the Tiktok idea comes before the Youtube one.
        QCOMPARE(
            store.availablePlatforms(),
            QList<ContentPlatform>({ContentPlatform::Youtube, ContentPlatform::Tiktok, ContentPlatform::Linkedin}));

        // The same key reuses the derived list; a change of any part makes it again.
        const DerivedIdeas *first = &store.derived();
        const qint64 revision = store.ideasRevision();
        QCOMPARE(&store.derived(), first);
        QCOMPARE(store.ideasRevision(), revision);

        // A search of nothing but spaces and tabs is no search: no filter is active and the count
        // stays 3.
        store.setSearch(" \t ");
        QVERIFY(!store.hasActiveFilters());
        QCOMPARE(store.count(F::All), 3);
        // A line break is not trimmed off. The search stays "idea" plus the break, which none of
        // the titles or notes contains, so the count falls to 0.
        store.setSearch("idea\n");
        QVERIFY(store.hasActiveFilters());
        QCOMPARE(store.count(F::All), 0);
        store.setSearch("  idea ");
        // "Read favourite" by its note, "Unread idea" by its title; list order kept.
        QCOMPARE(titles(store.filteredIdeas()), QStringList({"Read favourite", "Unread idea"}));
        QCOMPARE(store.unreadCount(), 1);

        store.setSearch("nothing like this");
        // With no match the counts are left empty, not filled with zeros, so read them through
        // count, which answers 0 for a missing one.
        QVERIFY(store.derived().counts.isEmpty());
        // The unread count looks past the search: it stays 1 while the filtered list is empty.
        QCOMPARE(store.unreadCount(), 1);

        // Drops the search as well, which would otherwise keep the platform filter below from
        // matching anything.
        store.clearFilters();
        store.setPlatform(ContentPlatform::Youtube);
        QCOMPARE(titles(store.filteredIdeas()), QStringList{"Unread idea"});
        // Choosing a platform narrows the list but not the choices, so the user can switch
        // straight to another one.
        QCOMPARE(store.availablePlatforms().size(), 3);
        store.clearFilters();
        store.setTagID(QStringLiteral("t1"));
        QCOMPARE(titles(store.filteredIdeas()), QStringList{"Unread idea"});
        store.clearFilters();
        store.setFilter(F::Archived);
        QCOMPARE(titles(store.filteredIdeas()), QStringList{"Archived star"});
        // An unknown raw value gives nothing; it does not fall back to some default filter.
        QCOMPARE(fromRaw<IdeasFilter>(QStringLiteral("Unread")), std::nullopt);
    }

    // Promotion makes a card on the board from the idea's title and tags, and marks the idea
    // promoted and read. Asking again must lead back to that same card, both from the backend and
    // from the store.
    void promotionMakesOneCard()
    {
        SignedInBackend b("ideas-promote");
        PendingOps::shared().bind(b.online, b.user.id);
        const QString board = b.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        b.insert("planner_cards", {{"board_id", board}, {"title", "Existing"}, {"position", 4}});
        const QString id = idea(b, "Hook", {{"platform", "tiktok"}, {"tag_ids", QJsonArray{"t1"}}});
        IdeasStore store(b.online, b.user.id, std::nullopt);
        await(store.load());

        const std::optional<QString> card = await(store.promote(store.ideas().first(), board));
        QVERIFY(card);
        const PlannerIdea promoted = store.ideas().first();
        // The store's own copy carries the card id straight after the call, with no load in
        // between.
        QCOMPARE(promoted.promotedCardId, card);
        QVERIFY(promoted.promotedAt && promoted.isRead);
        QCOMPARE(store.count(IdeasStore::Filter::Promoted), 1);
        const QJsonObject cardRow = b.rows("planner_cards", "position").first();
        QCOMPARE(cardRow.value("id").toString(), *card);
        QCOMPARE(cardRow.value("title").toString(), QStringLiteral("Hook"));
        // The new card goes above the topmost one: the existing card is at 4, so this one gets 4 -
        // 1 = 3.
        QCOMPARE(cardRow.value("position").toInt(), 3);
        QCOMPARE(cardRow.value("saved_tag_ids").toArray(), QJsonArray{"t1"});

        // Asked again, the backend answers the same card as a duplicate.
        const IdeaPromotionResult again = await(IdeasRepository(b.online->client()).promote(id, board));
        QCOMPARE(again, (IdeaPromotionResult{*card, board, true}));
        // A promoted idea in the list answers its card without asking.
        JSONDiskCache::save(store.ideas(), store.ideasCacheKey());
        // The cache is written in the background; without the wait, the store built next could
        // read the file before it is there.
        JSONDiskCache::waitForPendingWrites();
        IdeasStore offline(b.offline(), b.user.id, std::nullopt);
        // The store has no connection here, so a card id in the answer can only come from the idea
        // itself.
        QCOMPARE(await(offline.promote(promoted, board)), card);
        QCOMPARE(offline.lastError(), std::nullopt);
    }

    // An editor that opened the idea earlier saves only the fields its user changed: a title
    // changed elsewhere meanwhile stays, on screen and on the server.
    void anEditSavesOnlyTheFieldsItChanges()
    {
        SignedInBackend b("ideas-fields");
        PendingOps::shared().bind(b.online, b.user.id);
        idea(b, "Hook", {{"note", "first note"}, {"platform", "tiktok"}});
        IdeasStore store(b.online, b.user.id, std::nullopt);
        await(store.load());
        const PlannerIdea opened = store.ideas().first();

        // The copy in "opened" does not follow the store: it still says "Hook" after this rename,
        // just like an editor left open.
        QVERIFY(await(store.update(opened, "Renamed elsewhere", opened.note, opened.platform, std::nullopt)).isDone());
        IdeaChange change;
        change.note = QStringLiteral("second note");
        // Passing the stale copy is the point: if its whole content were sent, "Hook" would
        // overwrite the newer title. Only the note set in the change may be written.
        QVERIFY(await(store.updateFields(opened, change)).isDone());

        QCOMPARE(store.ideas().first().title, QStringLiteral("Renamed elsewhere"));
        QCOMPARE(store.ideas().first().note, QStringLiteral("second note"));
        const QJsonObject row = b.rows("planner_ideas").first();
        QCOMPARE(row.value("title").toString(), QStringLiteral("Renamed elsewhere"));
        QCOMPARE(row.value("note").toString(), QStringLiteral("second note"));
        QCOMPARE(row.value("platform").toString(), QStringLiteral("tiktok"));
        // Nothing changed: nothing is sent, and the edit is done.
        QVERIFY(await(store.updateFields(opened, IdeaChange())).isDone());
    }

    // One upload, then the row: the idea points at a file on the media host, with its length.
    void aVoiceNoteIsAttached()
    {
        SignedInBackend b("ideas-voice");
        idea(b, "Spoken");
        IdeasStore store(b.online, b.user.id, std::nullopt);
        await(store.load());
        QTemporaryDir dir;
        const QString take = writtenTake(dir, "idea take");

        QVERIFY(await(store.attachVoiceNote(store.ideas().first(), take, 0)));
        QVERIFY(QFile::exists(take)); // the caller's file stays
        const QJsonObject row = b.rows("planner_ideas", "created_at").first();
        const QString url = row.value("voice_url").toString();
        QVERIFY(url.startsWith(BackendFixture::info().mediaUrl + "/planner/"));
        QCOMPARE(row.value("voice_duration_seconds").toInteger(), 1); // never below one second
        QCOMPARE(store.ideas().first().voiceUrl, url);
        // Fetches the file from the address kept in the row, which shows that the address works
        // and that the bytes arrived whole.
        const HttpAnswer stored = await(sendHttp(b.online->client()->network(), QNetworkRequest(QUrl(url)), "GET", {},
                                                 url, std::chrono::seconds(10)));
        QCOMPARE(stored.status, 200);
        QCOMPARE(stored.body, TestAudio::m4a("idea take"));
        QCOMPARE(store.lastError(), std::nullopt);
    }

    // A refused upload leaves the list alone; any other failure says so and reloads.
    void aVoiceNoteThatCannotBeAttachedSaysWhy()
    {
        SignedInBackend owner("ideas-voice-owner");
        SignedInBackend other("ideas-voice-other");
        idea(owner, "Not yours");
        IdeasStore store(other.online, other.user.id, std::nullopt);
        QTemporaryDir dir;
        const QString take = writtenTake(dir, "take");
        // An idea with nothing but the id of another user's row, which this store has never
        // listed.
        PlannerIdea foreign;
        foreign.id = owner.rows("planner_ideas", "created_at").first().value("id").toString();
        // Loading turns the flag on and then off, two signals for one load. None after the refused
        // upload means no reload; two or more after the missing file means there was one.
        QSignalSpy loads(&store, &IdeasStore::isLoadingChanged);
        QCOMPARE(await(store.attachVoiceNote(foreign, take, 4)),
                 WriteOutcome::refused(QStringLiteral("Couldn't upload the voice note.")));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't upload the voice note."));
        QCOMPARE(loads.size(), 0);

        store.setLastError(std::nullopt);
        // A missing file is a failure on this side, not a refusal by the backend, so it takes the
        // other message and the reload.
        QCOMPARE(await(store.attachVoiceNote(foreign, dir.filePath("missing.m4a"), 4)),
                 WriteOutcome::refused(QStringLiteral("Couldn't attach the voice note.")));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't attach the voice note."));
        QVERIFY(loads.size() >= 2); // reloaded
        // Read as the owner, whose row must be untouched by both attempts.
        QVERIFY(owner.rows("planner_ideas", "created_at").first().value("voice_url").isNull());
    }

    // Follows one tag from creation to deletion. Names are trimmed and compared without regard to
    // case, and a delete takes the tag off ideas and cards alike.
    void tagsAreCreatedRenamedAndRemovedEverywhere()
    {
        SignedInBackend b("ideas-tags");
        PendingOps::shared().bind(b.online, b.user.id);
        IdeasStore store(b.online, b.user.id, std::nullopt);
        const PlannerTag video = *await(store.createTag(" Video ", "red"));
        // "VIDEO" finds the existing "Video" and returns it as it is, still red; the colour asked
        // for is ignored and no second tag is made.
        const PlannerTag again = *await(store.createTag("VIDEO", "blue"));
        QCOMPARE(again, video);
        await(store.createTag("audio", "blue"));
        QCOMPARE(store.tags().size(), 2);
        // Sorted by name: "audio" was made last and comes first.
        QCOMPARE(store.tags().first().name, QStringLiteral("audio"));

        // A blank name means the name stays, so this changes the colour alone. The next call does
        // the reverse, with no colour given, and starts from the store's current tag because
        // "video" is still the old red copy.
        QVERIFY(await(store.updateTag(video, QStringLiteral("  "), QStringLiteral("green"))).isDone());
        QVERIFY(await(store.updateTag(store.tag(video.id).value(), QStringLiteral("Clips"), std::nullopt)).isDone());
        // Nothing to change is nothing sent, and done.
        QVERIFY(await(store.updateTag(*store.tag(video.id), QStringLiteral(" Clips "), QStringLiteral("green"))));
        QCOMPARE(store.tag(video.id)->name, QStringLiteral("Clips"));
        QCOMPARE(store.tag(video.id)->color, QStringLiteral("green"));
        QCOMPARE(store.lastError(), std::nullopt);

        const QString board = b.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        // The tag sits beside "keep" on a card and on an idea, so the delete has to take out one
        // entry and leave the other.
        b.insert("planner_cards", {{"board_id", board}, {"saved_tag_ids", QJsonArray{video.id, "keep"}}});
        idea(b, "Tagged", {{"tag_ids", QJsonArray{video.id, "keep"}}});
        // The idea was inserted directly into the table, so the store learns of it only by
        // loading.
        await(store.load());
        QVERIFY(await(store.deleteTag(*store.tag(video.id))).isDone());
        QCOMPARE(store.tag(video.id), std::nullopt);
        QCOMPARE(store.ideas().first().tagIds, QList<QString>{"keep"});
        QCOMPARE(b.rows("planner_ideas").first().value("tag_ids").toArray(), QJsonArray{"keep"});
        QCOMPARE(b.rows("planner_cards").first().value("saved_tag_ids").toArray(), QJsonArray{"keep"});
        QCOMPARE(b.rows("planner_tags").size(), 1);
    }

    // A rename that breaks off puts back its own tag's name only: another tag renamed meanwhile
    // keeps the name it was stored with.
    void aRefusedRenameLeavesAnotherTagsRename()
    {
        SignedInBackend b("ideas-tagrenames");
        // The store talks to the backend through this relay, while the queue is bound to the
        // direct connection.
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        PendingOps::shared().bind(b.online, b.user.id);
        IdeasStore store(b.through(link.url()), b.user.id, std::nullopt);
        const PlannerTag audio = *await(store.createTag("Audio", "blue"));
        const PlannerTag video = *await(store.createTag("Video", "red"));

        // Holds one request, the next one. The rename of "Audio" waits at the relay while the
        // later one of "Video" goes through and is stored.
        link.holdNextRequest(5000);
        QCoro::Task<WriteOutcome> renaming = store.updateTag(audio, QStringLiteral("Podcast"), std::nullopt);
        QTest::qWait(100); // the rename is at the relay, held
        QVERIFY(await(store.updateTag(video, QStringLiteral("Clips"), QStringLiteral("green"))).isDone());
        // Cuts the held request off, so the first rename fails after the second has succeeded.
        // Putting back the whole tag list as it was before the first rename would undo "Clips"
        // here.
        link.setUp(false);
        QCOMPARE(await(std::move(renaming)).refusal(), QStringLiteral("Couldn't update the tag."));
        QCOMPARE(store.tag(audio.id)->name, QStringLiteral("Audio"));
        QCOMPARE(store.tag(video.id)->name, QStringLiteral("Clips"));
        QCOMPARE(store.tag(video.id)->color, QStringLiteral("green"));
        // Rows come sorted by name, "Audio" before "Clips", so the last one is the renamed tag.
        QCOMPARE(b.rows("planner_tags", "name").last().value("name").toString(), QStringLiteral("Clips"));
    }

    // An editor of the workspace sees the owner's tag but may neither rename nor delete it. Both
    // changes show at once and must be taken back when the refusal arrives.
    void aTagTheUserMayNotDeleteComesBack()
    {
        SignedInBackend owner("ideas-tagowner");
        SignedInBackend editor("ideas-tageditor");
        const QString org = newWorkspace(owner);
        join(org, editor, "editor");
        const QString tag
            = owner.insert("planner_tags", {{"name", "Team"}, {"organization_id", org}}).value("id").toString();
        owner.insert("planner_ideas", {{"title", "Shared"}, {"organization_id", org}, {"tag_ids", QJsonArray{tag}}});

        PendingOps::shared().bind(editor.online, editor.user.id);
        IdeasStore store(editor.online, editor.user.id, org);
        await(store.load());
        QCOMPARE(store.tags().size(), 1);
        const QList<PlannerIdea> before = store.ideas();
        // Each tag write answers its own refusal, whatever the shared error line says meanwhile.
        store.setLastError(QStringLiteral("Couldn't load your saved ideas."));
        const WriteOutcome renamed = await(store.updateTag(store.tags().first(), QStringLiteral("Mine"), std::nullopt));
        QCOMPARE(renamed.refusal(), QStringLiteral("Couldn't update the tag."));
        QCOMPARE(store.tags().first().name, QStringLiteral("Team"));
        // Not awaited yet: the tag is already gone from the idea while the request is under way,
        // which leaves room for the star below.
        QCoro::Task<WriteOutcome> deleting = store.deleteTag(store.tags().first());
        QCOMPARE(store.ideas().first().tagIds, QList<QString>());
        // Starred while the delete is on its way: the refusal gives the tag back and keeps the star.
        QVERIFY(await(store.toggleFavorite(store.ideas().first())));
        const WriteOutcome deleted = await(std::move(deleting));
        QCOMPARE(deleted.refusal(), QStringLiteral("Couldn't delete the tag."));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't delete the tag."));
        QCOMPARE(store.tags().size(), 1);
        // Only the tags go back to their earlier value. Restoring the whole idea from before the
        // delete would lose the star.
        QCOMPARE(store.ideas().first().tagIds, before.first().tagIds);
        QVERIFY(store.ideas().first().isFavorited);
        QCOMPARE(owner.rows("planner_tags").size(), 1);
        // The repository throws on a refusal; it is the store that turns this into an outcome and
        // an error line.
        QVERIFY_THROWS_EXCEPTION(BackendError, await(IdeasRepository(editor.online->client()).removeTag(tag)));
    }

    // Postgres row rules make a delete skip the rows it may not touch, without an error. No row
    // deleted must therefore count as a refusal, and the idea must be back in the list.
    void aDeleteTheRowRulesHideIsARefusal()
    {
        SignedInBackend owner("ideas-delowner");
        SignedInBackend editor("ideas-deleditor");
        const QString org = newWorkspace(owner);
        join(org, editor, "editor");
        owner.insert("planner_ideas", {{"title", "Theirs"}, {"organization_id", org}});

        PendingOps::shared().bind(editor.online, editor.user.id);
        IdeasStore store(editor.online, editor.user.id, org);
        await(store.load());
        QCOMPARE(titles(store.ideas()), QStringList{"Theirs"});
        const WriteOutcome outcome = await(store.remove(store.ideas().first()));
        QCOMPARE(outcome.refusal(), QStringLiteral("Couldn't delete the idea."));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't delete the idea."));
        QCOMPARE(titles(store.ideas()), QStringList{"Theirs"});
        QCOMPARE(owner.rows("planner_ideas").size(), 1);
    }

    // A refused write puts back the value the idea had before, which need not be the opposite of
    // the value asked for.
    void anArchiveRollbackRestoresThePreviousValue()
    {
        SignedInBackend owner("ideas-archowner");
        SignedInBackend other("ideas-archother");
        const QString open = idea(owner, "open");
        const QString archived = idea(owner, "archived", {{"is_archived", true}});
        IdeasStore source(owner.online, owner.user.id, std::nullopt);
        await(source.load());
        // Stale copies of another user's ideas: the backend hides them from this user.
        JSONDiskCache::save(source.ideas(), QStringLiteral("ideas_") + other.user.id);
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().bind(other.online, other.user.id);
        IdeasStore store(other.online, other.user.id, std::nullopt);
        // Looks the idea up afresh on each call, since a copy taken earlier would not show the
        // rollback.
        const auto find = [&](const QString &id) {
            for (const PlannerIdea &i : store.ideas()) {
                if (i.id == id)
                    return i;
            }
            return PlannerIdea();
        };

        await(store.setArchived(find(open), true));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't update the idea."));
        QCOMPARE(find(open).isArchived, false);
        // The idea is archived already, so the old and new values are both true. A rollback that
        // just flipped the flag would leave it false.
        await(store.setArchived(find(archived), true));
        QCOMPARE(find(archived).isArchived, true);

        await(store.toggleFavorite(find(open)));
        QCOMPARE(find(open).isFavorited, false);
        QVERIFY(!await(store.update(find(open), "renamed", "", std::nullopt, std::nullopt)));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't save the idea."));
    }

    // The store has no connection but the queue is bound to one that works, so changes pile up
    // until drain sends them.
    void anOfflineIdeaIsReplayedInItsWorkspace()
    {
        SignedInBackend b("ideas-offline");
        const QString org = newWorkspace(b);
        PendingOps::shared().bind(b.online, b.user.id);
        IdeasStore store(b.offline(), b.user.id, org);
        // A title of blanks makes no idea, and nothing is queued for it.
        QCOMPARE(await(store.create(" \n", "", std::nullopt, {})), std::nullopt);
        const PlannerIdea dropped = *await(store.create("Dropped", "", std::nullopt, {}));
        // Cleaned before it is queued: the title is trimmed, and of the tags "a", "a" and " " a
        // single "a" is left.
        const PlannerIdea kept = *await(store.create(" Kept ", "note", ContentPlatform::Podcast, {"a", "a", " "}));
        // The temporary prefix marks an idea the server has not stored yet.
        QVERIFY(kept.id.startsWith("temp-"));
        QCOMPARE(titles(store.ideas()), QStringList({"Kept", "Dropped"}));
        QCOMPARE(store.lastError(), std::nullopt);

        // The create of this idea has not been sent, so removing it takes the create out of the
        // queue and the server never hears of it.
        await(store.remove(dropped));
        // With "Dropped" gone, the first idea is "Kept". The star goes into its queued create and
        // not into an operation of its own.
        await(store.toggleFavorite(store.ideas().first()));
        // Promotion needs the server and is not queued: it answers with no card, and the idea
        // stays in the queue as it was.
        QCOMPARE(await(store.promote(store.ideas().first(), "no-board")), std::nullopt);
        QCOMPARE(PendingOps::shared().pendingIdeas().size(), 1);
        QVERIFY(PendingOps::shared().pendingIdeas().first().isFavorited);

        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = b.rows("planner_ideas");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Kept"));
        QCOMPARE(rows.first().value("organization_id").toString(), org);
        QCOMPARE(rows.first().value("tag_ids").toArray(), QJsonArray{"a"});
        QVERIFY(rows.first().value("is_favorited").toBool());
    }

    // An idea made offline and edited through a list that does not show it (one read before the
    // idea was made) keeps the edit in its queued create, which reaches the server with it.
    void anOfflineIdeaEditedWhereItIsNotListedKeepsTheEdit()
    {
        SignedInBackend b("ideas-offline-unlisted");
        PendingOps::shared().bind(b.online, b.user.id);
        IdeasStore elsewhere(b.offline(), b.user.id, std::nullopt);
        IdeasStore store(b.offline(), b.user.id, std::nullopt);
        const PlannerIdea idea = *await(store.create("Kept", "", std::nullopt, {}));
        // Makes sure of the premise: the store that gets the edit really does not list the idea.
        QVERIFY(elsewhere.ideas().isEmpty());

        QVERIFY(await(elsewhere.toggleFavorite(idea)).isDone());
        // Still one idea in the queue, so the edit changed the waiting create and did not add a
        // second one.
        QCOMPARE(PendingOps::shared().pendingIdeas().size(), 1);
        QVERIFY(PendingOps::shared().pendingIdeas().first().isFavorited);
        await(PendingOps::shared().drain());
        const QList<QJsonObject> rows = b.rows("planner_ideas");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().value("is_favorited").toBool());
    }

    // Changes reported close together share one scheduled reload, and stopping drops a reload that
    // has not started.
    void aBurstOfChangesEndsInOneLoad()
    {
        SignedInBackend b("ideas-burst");
        PendingOps::shared().bind(b.online, b.user.id);
        IdeasStore store(b.online, b.user.id, std::nullopt);
        QSignalSpy loads(&store, &IdeasStore::lastLoadedAtChanged);
        store.scheduleRealtimeReload();
        store.scheduleRealtimeReload();
        store.scheduleRealtimeReload();
        // Keeps the event loop running until the load is done, which the scheduled reload needs in
        // order to start. Three requests end in one signal.
        QTRY_COMPARE(loads.size(), 1);
        QVERIFY(!store.isRealtimeReloadPending());
        store.scheduleRealtimeReload();
        store.stopRealtime();
        QVERIFY(!store.isRealtimeReloadPending());
    }
};

// Starts a core application without a GUI, which gives the tests their event loop and needs no
// display.
QTEST_GUILESS_MAIN(TestIdeas)
#include "tst_ideas.moc"
