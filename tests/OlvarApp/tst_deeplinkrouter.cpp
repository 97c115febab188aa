/*
 * Checks which destination a link leaves in the router, and when the router announces a change.
 * The table pairs each link with the destination it should produce, or with an empty optional for
 * a link that must be ignored. The grammar test feeds a row to a fresh router that already holds a
 * destination, so that ignoring a link differs from clearing it. A second test counts the change
 * signal over repeated links and repeated clearing.
 */
#include "OlvarApp/Services/DeepLinkRouter.h"

#include <QSignalSpy>
#include <QTest>

using Destination = DeepLinkRouter::Destination;
using Kind = Destination::Kind;
// Test tables carry their values in a QVariant, so the optional must be a declared metatype before
// it can be a column.
Q_DECLARE_METATYPE(std::optional<Destination>)

class TestDeepLinkRouter : public QObject
{
    Q_OBJECT

private slots:
    void grammar_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<Destination>>("expected");
        // Wraps the destination in an optional, because a streamed value must have exactly the
        // type of its column.
        const auto of = [](Kind k) { return std::optional<Destination>(Destination::of(k)); };
        QTest::newRow("tasks") << "olvarplanner://tasks" << of(Kind::Tasks);
        QTest::newRow("tasks new, any case") << "olvarplanner://TASKS/NEW" << of(Kind::TasksNew);
        QTest::newRow("tasks other") << "olvarplanner://tasks/whatever" << of(Kind::Tasks);
        QTest::newRow("boards") << "olvarplanner://boards" << of(Kind::Boards);
        QTest::newRow("boards new") << "olvarplanner://boards/new" << of(Kind::BoardsNew);
        // The word card matches in any case, but the id is kept as written: AbC-12 must not come
        // back as abc-12.
        QTest::newRow("card keeps id case")
            << "olvarplanner://boards/card/AbC-12" << std::optional(Destination::card(QStringLiteral("AbC-12")));
        QTest::newRow("card action any case")
            << "olvarplanner://boards/CARD/x" << std::optional(Destination::card(QStringLiteral("x")));
        QTest::newRow("card without id") << "olvarplanner://boards/card" << of(Kind::Boards);
        QTest::newRow("card trailing slash") << "olvarplanner://boards/card/" << of(Kind::Boards);
        QTest::newRow("card first") << "olvarplanner://boards/card-first" << of(Kind::BoardsOpenFirstCard);
        QTest::newRow("boards other") << "olvarplanner://boards/whatever" << of(Kind::Boards);
        QTest::newRow("saved") << "olvarplanner://saved" << of(Kind::Saved);
        QTest::newRow("saved new with query") << "olvarplanner://saved/new?x=1" << of(Kind::SavedNew);
        QTest::newRow("idea, extra segments")
            << "olvarplanner://saved/idea/42/extra" << std::optional(Destination::idea(QStringLiteral("42")));
        QTest::newRow("idea without id") << "olvarplanner://saved/idea" << of(Kind::Saved);
        QTest::newRow("idea id fragment dropped")
            << "olvarplanner://saved/idea/7#top" << std::optional(Destination::idea(QStringLiteral("7")));
        QTest::newRow("percent-escaped id")
            << "olvarplanner://boards/card/a%20b" << std::optional(Destination::card(QStringLiteral("a b")));
        // With the right scheme, an unknown or absent host still replaces the pending destination,
        // with Home.
        QTest::newRow("unknown host") << "olvarplanner://notes" << of(Kind::Home);
        QTest::newRow("no host") << "olvarplanner:" << of(Kind::Home);
        QTest::newRow("sign-in host reaching the router") << "olvarplanner://oauth-callback?code=1" << of(Kind::Home);
        // Unlike host and path, the scheme is matched with its case. The empty optional means the
        // link is refused and the pending destination stays.
        QTest::newRow("scheme in another case") << "OlvarPlanner://tasks" << std::optional<Destination>();
        QTest::newRow("other scheme") << "https://tasks/new" << std::optional<Destination>();
        QTest::newRow("no scheme") << "tasks/new" << std::optional<Destination>();
    }
    void grammar()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<Destination>, expected);
        DeepLinkRouter router;
        // A refused link must leave this Saved in place, while a link to tasks must replace it
        // with Tasks.
        router.setPending(Destination::of(Kind::Saved));
        router.handle(link);
        QCOMPARE(router.pending(), expected ? expected : std::optional(Destination::of(Kind::Saved)));
    }

    void sameDestinationTwiceNotifiesOnce()
    {
        DeepLinkRouter router;
        QSignalSpy spy(&router, &DeepLinkRouter::pendingChanged);
        router.handle(QStringLiteral("olvarplanner://boards"));
        router.handle(QStringLiteral("olvarplanner://boards"));
        QCOMPARE(spy.count(), 1);
        router.setPending(std::nullopt);
        router.setPending(std::nullopt);
        // One signal came from the first link and one from the first clearing. The repeats change
        // nothing, so the total is 2 and not 4.
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDeepLinkRouter)
#include "tst_deeplinkrouter.moc"
