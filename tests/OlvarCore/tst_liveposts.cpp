/*
 * Checks how live posts and their daily snapshots are read from JSON and written back. Reading a
 * post is lenient about several fields so that an odd value does not cost the whole row, while
 * snapshots and a status decoded alone are strict.
 */
#include "OlvarCore/Model/LivePost.h"

#include <QTest>

class TestLivePosts : public QObject
{
    Q_OBJECT

private slots:
    void tolerantReading()
    {
        const auto post = Json::decode<LivePost>(
            R"({"id":"p","card_id":"c","platform":"YouTube","fetch_status":"queued","position":"2","views":"10","likes":5})");
        // The row has no url and an unknown platform, status and position type. Each falls back to
        // a default, and views sent as text is left unset instead of being converted to 10.
        QCOMPARE(post.url, QString());
        QCOMPARE(post.platform, ContentPlatform::Other);
        QCOMPARE(post.fetchStatus, LivePostFetchStatus::Pending);
        QCOMPARE(post.position, 0);
        QVERIFY(!post.views);
        QCOMPARE(post.likes, 5);
        QVERIFY(!post.hasNumbers());

        const QJsonObject row = Json::encodeValue(post).toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical list. Unset optionals are
        // left out, while url is written although the input lacked it.
        QCOMPARE(row.keys(), (QStringList{"card_id", "fetch_status", "id", "likes", "platform", "position", "url"}));
        QCOMPARE(Json::decodeValue<LivePost>(row), post);
    }

    void strictReading()
    {
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<LivePost>(R"({"id":"p"})"));
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<LivePost>(R"({"id":"p","card_id":"c","url":3})"));
        // "queued" was read as Pending inside a post. Decoded alone it throws, so the fallback
        // belongs to LivePost, not to the enum.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<LivePostFetchStatus>(R"("queued")"));
        QCOMPARE(Json::decode<LivePostFetchStatus>(R"("not_found")"), LivePostFetchStatus::NotFound);
    }

    void hasNumbersNeedsAFetchAndACount()
    {
        LivePost post;
        post.views = 3;
        QVERIFY(!post.hasNumbers());
        post.statsFetchedAt = QStringLiteral("2024-01-01T00:00:00Z");
        QVERIFY(post.hasNumbers());
        post.views.reset();
        QVERIFY(!post.hasNumbers());
    }

    void snapshot()
    {
        const auto snapshot = Json::decode<LivePostSnapshot>(
            R"({"live_post_id":"p","captured_on":"2024-03-07","views":12,"likes":null})");
        // A null count is read as unset and then omitted on writing, not written as null.
        QCOMPARE(snapshot.views, 12);
        QVERIFY(!snapshot.likes);
        QCOMPARE(Json::encodeValue(snapshot).toObject(),
                 QJsonObject({{"live_post_id", "p"}, {"captured_on", "2024-03-07"}, {"views", 12}}));
        // Views given as text is refused here, whereas a post reads it as unset.
        QVERIFY_THROWS_EXCEPTION(
            Json::DecodeError, Json::decode<LivePostSnapshot>(R"({"live_post_id":"p","captured_on":"d","views":"1"})"));
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<LivePostSnapshot>(R"({"live_post_id":"p"})"));
    }
};

QTEST_GUILESS_MAIN(TestLivePosts)
#include "tst_liveposts.moc"
