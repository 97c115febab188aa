/*
 * Checks how a card's deal store behaves when the server stalls and when its deal table is
 * missing. The first test freezes the server to prove that a load sends its two requests together,
 * by counting open connections in the operating system's table. The second follows the missing
 * table from the store's load into the shared chip cache, which has to give up its entries until
 * another user comes.
 */
#include "CardStoresBackend.h"
#include "HiddenObjectBackend.h"

#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDeals/DealChipCache.h"

#include "Platform/BackendClient/RealtimeClient.h"

#include <QFile>
#include <QTest>

namespace {

// Established connections of this machine to the port: a client's requests in flight at once each
// hold one.
int connectionsTo(quint16 port)
{
    // Linux lists its IPv4 sockets here. Without the table no count is possible, so the run aborts
    // instead of reporting zero.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        qFatal("no socket table");
    int count = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    // The first line holds the column titles.
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 2 is the remote address and field 3 the state, 01 being established. Matching the
        // remote side counts a local connection once, though both its ends are listed. The port is
        // four upper-case hex digits: 8080 is 1F90, 80 is 0050. The size check drops the blank
        // last line.
        if (fields.size() > 3 && fields[3] == "01"
            && fields[2].endsWith(':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0')))
            ++count;
    }
    return count;
}

} // namespace

class TestCardDealServer : public QObject
{
    Q_OBJECT

private slots:
    void dealAndPaymentAreFetchedSideBySide()
    {
        HiddenObjectBackend backend("deal-parallel", QString());
        const QString card = CardStoresBackend::newCard(backend.full);
        CardDealStore writer(backend.full.online, card, true);
        QVERIFY(await(writer.add("Acme")));
        CardDealsRepository::PaymentPatch fee;
        fee.feeAmount = FieldUpdate<double>::set(300);
        await(writer.updatePayment(fee));

        // The server stops answering; the operating system still takes the connections.
        CardDealStore store(backend.lacking, card, true);
        const int before = connectionsTo(backend.server.url.port());
        // A live server could answer before the polling below ever saw both connections.
        backend.server.freeze();
        bool done = false;
        // The coroutine reads its captures through the lambda object after it resumes, so the
        // lambda needs a name that outlives the load; a temporary would leave them dangling.
        auto run = [&]() -> QCoro::Task<void> {
            co_await store.load();
            done = true;
        };
        QCoro::Task<void> loading = run();
        // Loading one after the other would hold a single connection here. The result is only kept
        // for now, because a failed check returns at once and would leave the server frozen.
        const bool bothInFlight = QTest::qWaitFor([&] { return connectionsTo(backend.server.url.port()) >= 2; });
        backend.server.thaw();
        QVERIFY2(bothInFlight, qPrintable(QStringLiteral("connections before: %1").arg(before)));
        QVERIFY(QTest::qWaitFor([&] { return done; }));
        QCOMPARE(store.payment()->feeAmount, 300.0);
    }

    void aBackendWithoutDealsHidesThemQuietly()
    {
        HiddenObjectBackend backend("deal-missing", "planner_card_deals");
        const QString card = CardStoresBackend::newCard(backend.full);
        // The empty request settles the cache on this user first. The entry set next then belongs
        // to that user, and only the load can be what clears it.
        DealChipCache::shared().request({}, backend.lacking, backend.full.user.id);
        DealChipCache::shared().set(std::nullopt, card);
        CardDealStore store(backend.lacking, card, true);
        await(store.load());
        QVERIFY(store.isLoaded());
        QVERIFY(store.isUnavailable());
        // A missing table counts as a feature that is switched off, so the load ends normally and
        // reports no error.
        QVERIFY(!store.lastError());
        QVERIFY(DealChipCache::shared().isUnavailable());
        QVERIFY(DealChipCache::shared().entries().isEmpty());
        store.startRealtime();
        QVERIFY(!store.isRealtimeRunning());
        QVERIFY(backend.lacking->client()->realtime()->channels().isEmpty());

        // While unavailable the cache asks for nothing; another user makes it try again.
        DealChipCache::shared().request({card}, backend.lacking, backend.full.user.id);
        QVERIFY(DealChipCache::shared().entries().isEmpty());
        DealChipCache::shared().request({}, backend.full.online, QStringLiteral("another user"));
        // Checked without running the event loop: the change of user lifts the flag by itself,
        // before anything is fetched.
        QVERIFY(!DealChipCache::shared().isUnavailable());
    }
};

QTEST_GUILESS_MAIN(TestCardDealServer)
#include "tst_carddealserver.moc"
