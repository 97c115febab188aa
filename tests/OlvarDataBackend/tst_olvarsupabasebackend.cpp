/*
 * Checks when a signed-in client counts as having a fresh session, first on whole clients with no
 * session, a live one and an expired one read from storage, then on the bare time comparison.
 */
#include "SignedInBackend.h"

#include <QTest>

class TestOlvarSupabaseBackend : public QObject
{
    Q_OBJECT

private slots:
    void freshOnlyWithASessionThatOutlivesTheMargin()
    {
        OlvarSupabase anonymous(SignedInBackend::fixtureConfig(), std::make_shared<InMemoryAuthStorage>());
        QVERIFY(!anonymous.hasFreshSession());

        SignedInBackend backend("fresh");
        QVERIFY(backend.online->hasFreshSession());

        // The client keeps what it was given; an expired copy is not fresh.
        auto storage = std::make_shared<InMemoryAuthStorage>();
        BackendSession expired = await(backend.online->client()->auth()->session());
        // Only the expiry differs from the session that just passed as fresh.
        expired.expiresAt = QDateTime::currentSecsSinceEpoch() - 60;
        storage->setItem(AuthClient::sessionKey(), QString::fromUtf8(Json::encode(expired)));
        OlvarSupabase stale(SignedInBackend::fixtureConfig(), storage);
        // Stopped so that a background refresh cannot replace the expired session before the
        // check.
        stale.client()->auth()->stopAutoRefresh();
        QVERIFY(!stale.hasFreshSession());
    }

    void theMarginIsThirtySeconds_data()
    {
        QTest::addColumn<double>("secondsLeft");
        QTest::addColumn<bool>("fresh");
        // The bound is inclusive: with now at 1800000000, an expiry of 1800000030 is fresh and
        // 1800000029 is not.
        QTest::newRow("30 s") << 30.0 << true;
        QTest::newRow("29 s") << 29.0 << false;
        QTest::newRow("an hour") << 3600.0 << true;
        QTest::newRow("expired a minute ago") << -60.0 << false;
    }
    void theMarginIsThirtySeconds()
    {
        QFETCH(double, secondsLeft);
        QFETCH(bool, fresh);
        // A fixed clock, so time passing during the run cannot tip the 30 s row under the margin.
        const double now = 1'800'000'000;
        QCOMPARE(OlvarSupabase::isFresh(now + secondsLeft, now), fresh);
    }
};

QTEST_GUILESS_MAIN(TestOlvarSupabaseBackend)
#include "tst_olvarsupabasebackend.moc"
