/*
 * Exercises a store holding the live post links of one card, against a running backend whose
 * tables can also be reached with raw SQL. A typical test signs in, creates a card, drives the
 * store's coroutines with await, then compares its list, last error and snapshots with literal
 * values. Direct SQL and raw inserts set up or inspect rows the store doesn't know about, which
 * separates its own checks from the server's. Races are staged by routing the store through a link
 * that holds back one answer while other calls run, so the order of the statements in those tests
 * matters.
 */
#include "CardStoresBackend.h"
#include "FlakyLink.h"

#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarData/CardLivePosts/LivePostsRepository.h"

#include "Platform/BackendClient/BackendError.h"

#include <QTest>

namespace {

// Compared word for word with lastError(), so rewording either message in the application fails
// these tests. The limit sentence is expected both when the store itself counts ten links and when
// the server turns the insert down.
const QString pasteSentence = QStringLiteral("Paste the full link of the published post (starting with https://).");
const QString limitSentence = QStringLiteral("A card can hold up to 10 live post links.");

// Keeps the order and any duplicates, so comparing the result with a literal list checks order,
// count and exact text at once.
QStringList urls(const QList<LivePost> &posts)
{
    QStringList out;
    for (const LivePost &post : posts)
        out << post.url;
    return out;
}

// Writes a day's number straight into the table, past the store, so a store sees it only after its
// next load().
void addStats(const QString &post, const QString &day, int views)
{
    BackendFixture::sql("INSERT INTO public.planner_card_live_post_stats (live_post_id, captured_on, views) "
                        "VALUES ($1, $2, $3)",
                        {post.toUtf8(), day.toUtf8(), QByteArray::number(views)});
}

// What a raw insert of the link is answered with.
QString rawInsert(const SignedInBackend &backend, const QString &card, const QString &url)
{
    // Goes through the signed-in user's client but not through CardLivePostsStore::add(), whose
    // own checks would refuse a bad link before the server could answer.
    PostgrestQuery query("planner_card_live_posts", backend.online->client());
    query.insert(QJsonObject{{"card_id", card}, {"url", url}});
    try {
        await(query.execute());
        return QStringLiteral("stored");
    } catch (const BackendError &error) {
        // The hint identifies the rule that refused the row, and it shares one return value with
        // "stored", so a single expected string covers both outcomes. An exception of another type
        // leaves the function and fails the test.
        return error.hint();
    }
}

} // namespace

// Each test creates a card of its own, so links left by one test never count towards another's
// limit of ten.
class TestLivePosts : public QObject
{
    Q_OBJECT

private slots:
    // A load that read the links before one was removed or added here, answering after: the
    // removed link does not come back, and the added one does not go.
    void aLoadThatReadBeforeAWriteDoesNotUndoIt()
    {
        SignedInBackend backend("live-stale-load");
        // Only requests sent through link.url() are delayed; the fixture's SQL doesn't pass here.
        // Declared before the store, the link is also destroyed after it.
        FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
        const QString card = CardStoresBackend::newCard(backend);
        CardLivePostsStore store(backend.through(link.url()), card);
        QVERIFY(await(store.add("https://example.org/one")));
        QVERIFY(await(store.add("https://example.org/two")));

        // Must come directly before load(), because it applies to the next answer only. The hold
        // has to outlast the wait, the remove and the add below, or the load would no longer
        // answer last.
        link.holdNextAnswer(1500);
        // A QCoro task starts running when it is called, so the request is already under way
        // without an await.
        QCoro::Task<void> loading = store.load();
        QTest::qWait(100); // the load has read the links; its answer is held
        await(store.remove(store.posts().first()));
        QVERIFY(await(store.add("https://example.org/three")));
        // The held answer still lists one and two. Comparing before it arrives would prove
        // nothing; a store that simply took over that answer would end with one, two instead of
        // two, three.
        await(std::move(loading));
        QCOMPARE(urls(store.posts()), QStringList({"https://example.org/two", "https://example.org/three"}));
    }

    void linksAreAddedWithWhatTheServerFillsIn()
    {
        SignedInBackend backend("live-add");
        const QString card = CardStoresBackend::newCard(backend);
        CardLivePostsStore store(backend.online, card);
        await(store.load());
        QVERIFY(store.isLoaded());
        QVERIFY(store.posts().isEmpty());

        // The spaces and the line break around the link are dropped, but the capitals in the host
        // and the "&t=3" stay in the stored url. The external id is just the value of v.
        QVERIFY(await(store.add("  https://www.YouTube.com/watch?v=dQw4w9WgXcQ&t=3 \n")));
        QVERIFY(await(store.add("HTTP://instagram.com/p/Cabc123/")));
        QVERIFY(await(store.add("https://example.org/post")));
        const QList<LivePost> posts = store.posts();
        QCOMPARE(urls(posts),
                 QStringList({"https://www.YouTube.com/watch?v=dQw4w9WgXcQ&t=3", "HTTP://instagram.com/p/Cabc123/",
                              "https://example.org/post"}));
        QCOMPARE(posts[0].platform, ContentPlatform::Youtube);
        QCOMPARE(posts[0].externalId, QStringLiteral("dQw4w9WgXcQ"));
        QCOMPARE(posts[1].platform, ContentPlatform::Instagram);
        QCOMPARE(posts[1].externalId, QStringLiteral("Cabc123"));
        QCOMPARE(posts[2].platform, ContentPlatform::Other);
        QCOMPARE(posts[2].externalId, std::nullopt);
        // Positions count from zero, so the third link gets 2.
        QCOMPARE(posts[2].position, 2);
        QVERIFY(!store.isAdding());

        // A duplicate is reported through a false outcome and lastError(), and the list stays at
        // three.
        QVERIFY(!await(store.add("https://example.org/post")));
        QCOMPARE(store.lastError(), QStringLiteral("This post is already on the card."));
        QCOMPARE(store.posts().size(), 3);
    }

    // A load answering between the insert being stored and its answer already shows the post:
    // the answer takes its place instead of adding it a second time.
    void aPostALoadAlreadyShowsIsNotAddedTwice()
    {
        SignedInBackend backend("live-twice");
        const QString card = CardStoresBackend::newCard(backend);
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        CardLivePostsStore store(backend.through(link.url()), card);
        await(store.load());

        // Held long enough that the reload below answers first, however busy the machine.
        link.holdNextAnswer(5000);
        QCoro::Task<WriteOutcome> adding = store.add("https://example.org/post");
        // Asks the database directly, since the add's own answer is still held. Once the count is
        // 1 the row is stored and the reload below is sure to find it.
        QTRY_COMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_card_live_posts WHERE card_id = $1",
                                         {card.toUtf8()})
                         .first()
                         .first(),
                     "1");
        await(store.load());
        // Guards the setup: had the add already answered, the next comparison would not cover a
        // reload that overtakes it.
        QVERIFY(!adding.isReady());
        QCOMPARE(urls(store.posts()), QStringList{"https://example.org/post"});
        QVERIFY(await(std::move(adding)));
        QCOMPARE(urls(store.posts()), QStringList{"https://example.org/post"});
    }

    void onlyPostsWithFetchedNumbersGetTheirDays()
    {
        SignedInBackend backend("live-stats");
        const QString card = CardStoresBackend::newCard(backend);
        CardLivePostsStore store(backend.online, card);
        QVERIFY(await(store.add("https://youtu.be/dQw4w9WgXcQ")));
        QVERIFY(await(store.add("https://www.tiktok.com/@me/video/1234567890")));
        const QString youtube = store.posts()[0].id;
        const QString tiktok = store.posts()[1].id;
        // The later day is inserted first, so finding 2031-01-01 at index 0 below shows that the
        // days are sorted by date and not by insertion.
        addStats(youtube, "2031-01-02", 20);
        addStats(youtube, "2031-01-01", 10);
        // This post has a row in the table too, so its absence from snapshots() comes from the
        // choice of posts and not from a lack of data.
        addStats(tiktok, "2031-01-01", 99);

        await(store.load());
        QCOMPARE(store.snapshots().keys(), QList<QString>({youtube}));
        const QList<LivePostSnapshot> days = store.snapshots().value(youtube);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].capturedOn, QStringLiteral("2031-01-01"));
        QCOMPARE(days[1].views, 20);

        // Removing the post also drops its days from the store, with no reload in between.
        await(store.remove(store.posts()[0]));
        QCOMPARE(store.posts().size(), 1);
        QVERIFY(store.snapshots().isEmpty());
        QCOMPARE(store.removingID(), std::nullopt);
        // An empty list of ids means no posts, not every post: the other post's row was not
        // removed, yet nothing comes back.
        QVERIFY(await(LivePostsRepository(backend.online->client()).listStats({})).isEmpty());
    }

    void unusableLinksAndFullCardsAreRefusedBeforeSending()
    {
        SignedInBackend backend("live-refuse");
        const QString card = CardStoresBackend::newCard(backend);
        // Nine rows bring the card to just below the limit: the store's tenth link is accepted and
        // fills it, the eleventh is refused.
        BackendFixture::sql("INSERT INTO public.planner_card_live_posts (card_id, url) "
                            "SELECT $1, 'https://example.org/' || n FROM generate_series(1, 9) n",
                            {card.toUtf8()});
        CardLivePostsStore store(backend.online, card);
        await(store.load());
        QCOMPARE(store.posts().size(), 9);
        QVERIFY(await(store.add("https://example.org/tenth")));
        QVERIFY(store.isFull());

        QVERIFY(!await(store.add("https://example.org/eleventh")));
        QCOMPARE(store.lastError(), limitSentence);
        for (const QString &text :
             {QStringLiteral("   "), QStringLiteral("ftp://example.org/x"), QStringLiteral("https://localhost/x")}) {
            // Cleared on each pass, so the sentence left by the previous text can't satisfy the
            // comparison.
            store.setLastError(std::nullopt);
            QVERIFY(!await(store.add(text)));
            // The card is already full here, yet the answer is about the link: the text is checked
            // before the limit.
            QCOMPARE(store.lastError(), pasteSentence);
        }
        QCOMPARE(store.posts().size(), 10);
    }

    void theServerKeepsItsOwnRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("hint");
        // The "//x.y" looks like a host with a dot, so this row is refused for its scheme and not
        // for a missing dot.
        QTest::newRow("script") << "javascript:alert(1)//x.y"
                                << "planner_live_post_url";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "planner_live_post_url";
        QTest::newRow("no dot") << "https://intranet/post"
                                << "planner_live_post_url";
        QTest::newRow("spaces") << "https://example.org/a b"
                                << "planner_live_post_url";
        // The accepted case, which shows that the refusals above come from the links and not from
        // the way the row is inserted.
        QTest::newRow("web link") << "https://example.org/fine"
                                  << "stored";
    }

    void theServerKeepsItsOwnRules()
    {
        QFETCH(QString, url);
        QFETCH(QString, hint);
        SignedInBackend backend("live-server");
        QCOMPARE(rawInsert(backend, CardStoresBackend::newCard(backend), url), hint);
    }

    void theServerRefusesTheEleventhLink()
    {
        SignedInBackend backend("live-server-limit");
        const QString card = CardStoresBackend::newCard(backend);
        // Created before the ten rows exist and never loaded, so its own count is still zero and
        // the add gets as far as the server. The server's refusal must then produce the same
        // sentence as the local check.
        CardLivePostsStore stale(backend.online, card);
        BackendFixture::sql("INSERT INTO public.planner_card_live_posts (card_id, url) "
                            "SELECT $1, 'https://example.org/' || n FROM generate_series(1, 10) n",
                            {card.toUtf8()});
        QVERIFY(!await(stale.add("https://example.org/eleventh")));
        QCOMPARE(stale.lastError(), limitSentence);
    }

    // A viewer's writes show at once and are refused; each refusal takes back only its own change,
    // and leaves the other write of the same moment on screen until that one answers.
    void aViewersWritesAreRefusedAndPutBack_data()
    {
        const QString one = QStringLiteral("https://example.org/one");
        const QString two = QStringLiteral("https://example.org/two");
        const QString added = QStringLiteral("https://youtu.be/dQw4w9WgXcQ");
        QTest::addColumn<bool>("removing");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QStringList>("shown"); // while the writes are on their way
        // Starting from one, two: the remove takes out the first link and leaves two; an add
        // appends its link; both together give two, added.
        QTest::newRow("a remove") << true << false << QStringList({two});
        QTest::newRow("an add") << false << true << QStringList({one, two, added});
        QTest::newRow("both at once") << true << true << QStringList({two, added});
    }

    void aViewersWritesAreRefusedAndPutBack()
    {
        QFETCH(bool, removing);
        QFETCH(bool, adding);
        QFETCH(QStringList, shown);
        const QString viewOnly = QStringLiteral("You can view this card but not change it.");
        SignedInBackend owner("live-optimistic-owner");
        SignedInBackend viewer("live-optimistic-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        // The owner's store creates the links, as the viewer's writes are refused.
        CardLivePostsStore mine(owner.online, card);
        QVERIFY(await(mine.add("https://example.org/one")));
        QVERIFY(await(mine.add("https://example.org/two")));

        CardLivePostsStore store(viewer.online, card);
        await(store.load());
        // Optional because a row may start just one of the writes. Both are started before either
        // is awaited, which makes them overlap in the last row.
        std::optional<QCoro::Task<WriteOutcome>> removal;
        std::optional<QCoro::Task<WriteOutcome>> addition;
        if (removing)
            removal.emplace(store.remove(store.posts().first()));
        if (adding)
            addition.emplace(store.add("https://youtu.be/dQw4w9WgXcQ"));
        // Nothing has returned to the event loop since the writes began, so no answer can have
        // been handled and the list shows the store's local changes alone.
        QCOMPARE(urls(store.posts()), shown);
        if (adding)
            QCOMPARE(store.posts().last().platform, ContentPlatform::Youtube);
        if (removal) {
            QCOMPARE(await(std::move(*removal)).refusal(), viewOnly);
            // Back in its place; the add beside it may have answered first.
            QCOMPARE(urls(store.posts()).first(2),
                     QStringList({"https://example.org/one", "https://example.org/two"}));
            QCOMPARE(store.removingID(), std::nullopt);
        }
        if (addition)
            QCOMPARE(await(std::move(*addition)).refusal(), viewOnly);
        // The refusal is available twice, in the outcome of the write and in lastError().
        QCOMPARE(store.lastError(), viewOnly);
        QCOMPARE(urls(store.posts()), QStringList({"https://example.org/one", "https://example.org/two"}));
    }

    // An owner's add shows at once and is then the row as stored, once.
    void anOwnersAddShowsAtOnceAndIsThenTheStoredRow()
    {
        SignedInBackend owner("live-optimistic-owner");
        const QString card = CardStoresBackend::newCard(owner);
        CardLivePostsStore mine(owner.online, card);
        QVERIFY(await(mine.add("https://example.org/one")));
        QVERIFY(await(mine.add("https://example.org/two")));

        QCoro::Task<WriteOutcome> stored = mine.add("https://example.org/three");
        // Checked before the await, while the entry is still the local one.
        QCOMPARE(urls(mine.posts()).last(), QStringLiteral("https://example.org/three"));
        QVERIFY(await(std::move(stored)));
        // The reload brings the row from the server; a local entry left beside it would make four
        // links instead of three.
        await(mine.load());
        QCOMPARE(urls(mine.posts()),
                 QStringList({"https://example.org/one", "https://example.org/two", "https://example.org/three"}));
        QCOMPARE(mine.posts().last().position, 2);
    }

    void offlineSentencesDifferForAddingAndRemoving()
    {
        SignedInBackend backend("live-offline");
        const QString card = CardStoresBackend::newCard(backend);
        // Supplies a post that really exists for the remove below, since the offline store has
        // none of its own.
        CardLivePostsStore online(backend.online, card);
        QVERIFY(await(online.add("https://example.org/post")));

        CardLivePostsStore store(backend.offline(), card);
        QVERIFY(!await(store.add("https://example.org/other")));
        QCOMPARE(store.lastError(), QStringLiteral(u"Couldn’t reach Olvar. Check your connection and try again."));
        await(store.remove(online.posts().first()));
        // The failed remove replaces the add's message with its own, although both fail for the
        // same reason.
        QCOMPARE(store.lastError(), QStringLiteral(u"Couldn’t save the link. Try again."));
        await(store.load());
        // A load that can't reach the server still counts as finished, so isLoaded() doesn't mean
        // that rows arrived, and being offline is not reported as unavailable.
        QVERIFY(store.isLoaded());
        QVERIFY(!store.isUnavailable());
    }
};

// Provides an application object without a GUI, whose event loop the awaits and waits rely on. The
// include after it is needed because a Q_OBJECT class defined in a .cpp file has its moc output
// compiled in the same file, after the class.
QTEST_GUILESS_MAIN(TestLivePosts)
#include "tst_livepostsstore.moc"
