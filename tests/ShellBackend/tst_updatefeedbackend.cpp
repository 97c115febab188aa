/*
 * Checks update offers against a feed served by the local backend, and refusals against
 * hand-written JSON. The networked cases run UpdateFeed::check through await, which rethrows the
 * task's error, so a failed fetch reaches the test as an exception. The malformed bodies go
 * straight to UpdateFeed::parse and need no server.
 */
#include "Platform/SoftwareUpdate/UpdateFeed.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/AwaitTask.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <stdexcept>

class TestUpdateFeedBackend : public QObject
{
    Q_OBJECT

    QUrl feed() const { return QUrl(BackendFixture::info().url + QStringLiteral("/updates/feed.json")); }

private slots:
    void localFeed_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("offered");
        // The served feed carries 0.1.0, so 0.0.9 is offered it, while 0.1.0 itself and the newer
        // 1.0 are offered nothing.
        QTest::newRow("older version") << "0.0.9" << true;
        QTest::newRow("same version") << "0.1.0" << false;
        QTest::newRow("newer version") << "1.0" << false;
    }
    void localFeed()
    {
        QFETCH(QString, running);
        QFETCH(bool, offered);
        QNetworkAccessManager network;
        const std::optional<AvailableUpdate> update = await(UpdateFeed::check(network, feed(), running));
        QCOMPARE(update.has_value(), offered);
        if (update) {
            QCOMPARE(update->version, QStringLiteral("0.1.0"));
            QVERIFY(update->downloadPage.scheme().startsWith(QStringLiteral("http")));
        }
    }

    void unreadableFeedsAreErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("no version") << QByteArray("{\"download_url\":\"https://x.test/\"}");
        // Well-formed and newer than the running 0.1.0, so the file scheme is what has to make it
        // throw.
        QTest::newRow("page that is not a web address")
            << QByteArray("{\"version\":\"9.0\",\"download_url\":\"file:///usr/bin/installer\"}");
    }
    void unreadableFeedsAreErrors()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, UpdateFeed::parse(json, QStringLiteral("0.1.0")));
    }

    void missingFeedIsAnError()
    {
        QNetworkAccessManager network;
        const QUrl missing(BackendFixture::info().url + QStringLiteral("/updates/none.json"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(UpdateFeed::check(network, missing, QStringLiteral("0.1"))));
    }
};

// No widgets are used; a core application is enough for the event loop the network replies need.
QTEST_GUILESS_MAIN(TestUpdateFeedBackend)
#include "tst_updatefeedbackend.moc"
