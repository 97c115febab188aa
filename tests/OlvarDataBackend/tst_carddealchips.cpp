/*
 * Runs the shared chip cache against a test backend and watches it from outside, through its log
 * lines, its entries and its change signal. Requests are queued and fetched later from the event
 * loop, so the tests ask first and then wait until the expected log line has appeared. The first
 * test follows one set of cards through batching, expiry, an overwrite and a change of user. The
 * second shows that a failed fetch leaves the cards free to be asked for again.
 */
#include "CardStoresBackend.h"
#include "LogCapture.h"

#include "OlvarData/CardDeals/CardDealsRepository.h"
#include "OlvarData/CardDeals/DealChipCache.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

// Random ids that belong to no card, so the backend has no chip to return for them.
QList<QString> unknownCards(int count)
{
    QList<QString> ids;
    for (int i = 0; i < count; ++i)
        ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return ids;
}

// The batch sizes the cache fetched, smallest first.
QList<int> batches(const QStringList &lines)
{
    // Captures the second number, the cards asked for, not the first: "chips loaded 0 of 150"
    // yields 150.
    static const QRegularExpression loaded(QStringLiteral("^chips loaded \\d+ of (\\d+)$"));
    QList<int> sizes;
    for (const QString &line : lines) {
        const auto match = loaded.match(line);
        if (match.hasMatch())
            sizes.append(match.captured(1).toInt());
    }
    // Batches may finish in either order, so sorting keeps the comparison stable.
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

} // namespace

class TestCardDealChips : public QObject
{
    Q_OBJECT

private slots:
    // The clock sits in the shared cache and would outlast the test that set it. Qt Test runs this
    // after each test function, also when a check made it return early.
    void cleanup() { DealChipCache::shared().setClock(nullptr); }

    void manyCardsAreFetchedInBatchesAndRemembered()
    {
        SignedInBackend backend("chips-batches");
        const QString sponsored = CardStoresBackend::newCard(backend);
        await(CardDealsRepository(backend.online->client()).insertDeal(sponsored, "Acme"));
        QList<QString> ids = unknownCards(150);
        ids.append(sponsored);

        DealChipCache &cache = DealChipCache::shared();
        LogCapture log("com.olvar.planner.deals");
        cache.request(ids.mid(0, 100), backend.online, backend.user.id);
        cache.request(ids.mid(100), backend.online, backend.user.id); // joins the same flush
        // Created before the event loop runs, so it sees the signals of the flush but none sent
        // inside the two requests.
        QSignalSpy changes(&cache, &DealChipCache::entriesChanged);
        QVERIFY(QTest::qWaitFor([&] { return batches(log.lines()).size() == 2; }));
        // 151 ids split into 150 and 1. The sponsored card was appended last, so it travels alone
        // in the second batch.
        QCOMPARE(batches(log.lines()), QList<int>({1, 150}));
        QCOMPARE(cache.chip(sponsored)->brandName, QStringLiteral("Acme"));
        QVERIFY(cache.entries().contains(ids.first()));
        // The id is among the entries yet has no chip: "no deal" is a remembered answer, which
        // chip() alone cannot tell from "not asked yet".
        QCOMPARE(cache.chip(ids.first()), std::nullopt);
        // Only the batch that brought a chip changed what a tile shows.
        QCOMPARE(changes.size(), 1);

        // Fresh for 180 seconds, cards without a deal included.
        const QDateTime start = QDateTime::currentDateTimeUtc();
        log.clear();
        // The start is read just after the fetch, so at 179 seconds the entries are still under
        // the limit, while at 180 they have reached it.
        cache.setClock([start] { return start.addSecs(179); });
        cache.request(ids, backend.online, backend.user.id);
        QCOMPARE(log.lines(), QStringList({"chips request 151 queued=0"}));
        cache.setClock([start] { return start.addSecs(180); });
        cache.request(ids, backend.online, backend.user.id);
        QCOMPARE(log.lines().last(), QStringLiteral("chips request 151 queued=151"));
        QVERIFY(QTest::qWaitFor([&] { return batches(log.lines()).size() == 2; }));
        // The second fetch brought the same chips, and an unchanged result sends no signal.
        QCOMPARE(changes.size(), 1);

        // The open card's store writes its chip over the fetched one.
        cache.set(std::nullopt, sponsored);
        QCOMPARE(cache.chip(sponsored), std::nullopt);
        QCOMPARE(changes.size(), 2);

        // Another user starts from nothing.
        cache.request({}, backend.online, QStringLiteral("someone-else"));
        // An empty request is enough, since the user id alone decides whether the old entries are
        // dropped.
        QVERIFY(cache.entries().isEmpty());
    }

    void aFailedBatchLeavesNoTrace()
    {
        SignedInBackend backend("chips-failed");
        const QList<QString> ids = unknownCards(3);
        DealChipCache &cache = DealChipCache::shared();
        LogCapture log("com.olvar.planner.deals");
        cache.request(ids, backend.offline(), backend.user.id);
        QVERIFY(QTest::qWaitFor([&] { return !log.lines().filter(QRegularExpression("^chips failed: ")).isEmpty(); }));
        // Had the failure been stored as "no deal", the cards would count as fresh and the next
        // request would skip them.
        QVERIFY(cache.entries().isEmpty());
        QVERIFY(!cache.isUnavailable());

        cache.request(ids, backend.online, backend.user.id);
        // The log was not cleared, so this also requires that the failed attempt logged no loaded
        // batch.
        QVERIFY(QTest::qWaitFor([&] { return batches(log.lines()) == QList<int>({3}); }));
        QCOMPARE(cache.entries().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestCardDealChips)
#include "tst_carddealchips.moc"
