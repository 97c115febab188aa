/*
 * Loads a card's live posts store against a backend that lacks the stats table and checks that the
 * store ends up loaded but unavailable, with no posts and no error.
 */
#include "CardStoresBackend.h"
#include "HiddenObjectBackend.h"

#include "OlvarData/CardLivePosts/CardLivePostsStore.h"

#include <QTest>

class TestLivePostsUnavailable : public QObject
{
    Q_OBJECT

private slots:
    void aBackendWithoutLivePostsKeepsWhatWasShown()
    {
        HiddenObjectBackend backend("live-missing", "planner_card_live_post_stats");
        const QString card = CardStoresBackend::newCard(backend.full);
        BackendFixture::sql("INSERT INTO public.planner_card_live_posts (card_id, url) "
                            "VALUES ($1, 'https://youtu.be/dQw4w9WgXcQ')",
                            {card.toUtf8()});
        // The posts read, the numbers do not: nothing of the load is applied.
        CardLivePostsStore store(backend.lacking, card);
        await(store.load());
        QVERIFY(store.isLoaded());
        QVERIFY(store.isUnavailable());
        QVERIFY(store.posts().isEmpty());
        // A part the backend does not have is told through isUnavailable(), so lastError() stays
        // empty and nothing is reported as a failed load.
        QVERIFY(!store.lastError());
    }
};

QTEST_GUILESS_MAIN(TestLivePostsUnavailable)
#include "tst_livepostsunavailable.moc"
