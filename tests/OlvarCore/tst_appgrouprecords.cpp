/*
 * Pins down the JSON form of the sign-in, tag and capture records, and the behaviour of the
 * capture queue. The decoding tests feed raw bytes to the strict decoder and compare the path it
 * reports on failure. The encoding tests write a record, look at the resulting object and read it
 * back, so both directions have to agree. The sign-in tests start from one complete JSON text, and
 * the failing rows are cut from it.
 */
#include "OlvarCore/AppGroup/PendingCapture.h"
#include "OlvarCore/AppGroup/PendingCaptureQueue.h"
#include "OlvarCore/AppGroup/SharedAuth.h"
#include "OlvarCore/AppGroup/SharedTag.h"
#include "OlvarCore/Json/OlvarJSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {
// The rows of strictDecoding_data() replace exact pieces of this text. If a piece no longer
// matches after an edit here, the replacement does nothing and the row fails because the text
// still decodes.
const QByteArray validAuth
    = R"({"supabaseURL":"http://127.0.0.1:54321","anonKey":"anon","accessToken":"at",)"
      R"("refreshToken":"rt","expiresAt":1767225600.5,"userID":"0b6c1c8e-0000-4000-8000-000000000001"})";
} // namespace

class TestAppGroupRecords : public QObject
{
    Q_OBJECT

private slots:
    void sharedAuthWritesExactlySixKeys()
    {
        const SharedAuth auth = Json::decode<SharedAuth>(validAuth);
        // QCOMPARE allows doubles a relative difference of about 1e-12, here some 0.002 seconds,
        // so losing the half second would still fail.
        QCOMPARE(auth.expiresAt, 1767225600.5);
        const QJsonObject written = Json::encodeValue(auth).toObject();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical, and one key
        // too many fails as surely as one too few.
        QCOMPARE(written.keys(),
                 (QStringList{"accessToken", "anonKey", "expiresAt", "refreshToken", "supabaseURL", "userID"}));
        QVERIFY(written.value("expiresAt").isDouble());
        QCOMPARE(Json::decodeValue<SharedAuth>(written), auth);
    }

    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("errorPath"); // empty: decodes
        QByteArray noRefresh = validAuth;
        // The trailing comma goes too, so the text stays valid JSON and the failure comes from the
        // absent key, not from the syntax.
        noRefresh.replace(R"("refreshToken":"rt",)", "");
        QByteArray expiryAsText = validAuth;
        expiryAsText.replace("1767225600.5", R"("1767225600.5")");
        QByteArray nullUser = validAuth;
        nullUser.replace(R"("0b6c1c8e-0000-4000-8000-000000000001")", "null");
        QTest::newRow("auth without refreshToken") << noRefresh << "auth"
                                                   << "refreshToken";
        QTest::newRow("auth expiry as text") << expiryAsText << "auth"
                                             << "expiresAt";
        QTest::newRow("auth null user") << nullUser << "auth"
                                        << "userID";
        // An unknown key is ignored, while a missing required one, as in the next row, is an
        // error.
        QTest::newRow("tag") << QByteArray(R"({"id":"t","name":"N","color":"blue","extra":1})") << "tag"
                             << "";
        QTest::newRow("tag without color") << QByteArray(R"({"id":"t","name":"N"})") << "tag"
                                           << "color";

        // Left without its closing brace so that each row can append more fields before closing
        // it.
        const QByteArray capture = R"({"id":"c","userID":"u","title":"T","note":"","tagIDs":["a"],"createdAt":0)";
        QTest::newRow("capture minimal") << capture + "}"
                                         << "capture"
                                         << "";
        // For an optional field null reads like an absent key. For a required one, such as userID
        // above, null is an error.
        QTest::newRow("capture optionals null") << capture + R"(,"sourceURL":null,"platform":null,"attempts":null})"
                                                << "capture"
                                                << "";
        // Attempts must be a whole number: 2.5 is refused, not rounded.
        QTest::newRow("capture fractional attempts") << capture + R"(,"attempts":2.5})"
                                                     << "capture"
                                                     << "attempts";
        // The path points at the failing element, counted from zero: the number 1 is the second
        // tag id, hence tagIDs[1].
        QTest::newRow("capture bad tag id") << QByteArray(R"({"id":"c","userID":"u","title":"T","note":"",)"
                                                          R"("tagIDs":["a",1],"createdAt":0})")
                                            << "capture"
                                            << "tagIDs[1]";
        // Dates travel as a number of seconds, so even a well-formed ISO date is refused.
        QTest::newRow("capture date as text")
            << QByteArray(R"({"id":"c","userID":"u","title":"T","note":"","tagIDs":[],"createdAt":"2026-01-01"})")
            << "capture"
            << "createdAt";
        QTest::newRow("capture without note")
            << QByteArray(R"({"id":"c","userID":"u","title":"T","tagIDs":[],"createdAt":0})") << "capture"
            << "note";
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, type);
        QFETCH(QString, errorPath);
        try {
            if (type == u"auth")
                Json::decode<SharedAuth>(json);
            else if (type == u"tag")
                Json::decode<SharedTag>(json);
            else
                Json::decode<PendingCapture>(json);
            // Reached only when nothing was thrown, which is right just for the rows with an empty
            // path.
            QVERIFY2(errorPath.isEmpty(), "decoded although it should fail");
        } catch (const Json::DecodeError &e) {
            QCOMPARE(e.path(), errorPath);
        }
    }

    void newCaptureLeavesAbsentFieldsOut()
    {
        // One day and one second after the start of 2001: 86400 + 1 gives the 86401 expected
        // below.
        const QDateTime createdAt(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC);
        PendingCapture capture("c1", "u1", "Title", std::nullopt, "note", std::nullopt, {"t1", "t2"}, createdAt);
        QCOMPARE(capture.attempts, std::nullopt);
        QJsonObject written = Json::encodeValue(capture).toObject();
        // Unset optionals are left out altogether, not written as null: sourceURL, platform and
        // attempts do not appear.
        QCOMPARE(written.keys(), (QStringList{"createdAt", "id", "note", "tagIDs", "title", "userID"}));
        QCOMPARE(written.value("createdAt").toDouble(), 86401.0); // seconds since 2001-01-01
        QCOMPARE(written.value("tagIDs").toArray().size(), 2);
        QCOMPARE(Json::decodeValue<PendingCapture>(written), capture);

        // With the optionals filled in, the same record has to survive the round trip as well.
        capture.sourceURL = "https://example.com/a/b";
        capture.platform = "youtube";
        capture.attempts = 3;
        written = Json::encodeValue(capture).toObject();
        QCOMPARE(written.value("attempts").toInteger(), 3);
        QCOMPARE(Json::decodeValue<PendingCapture>(written), capture);
    }

    // The queue refuses the capture by returning false and stays empty, and removing an id it does
    // not hold changes nothing.
    void captureQueueKeepsNothing()
    {
        const PendingCapture capture("c1", "u1", "T", std::nullopt, "", std::nullopt, {},
                                     QDateTime::currentDateTimeUtc());
        QVERIFY(!PendingCaptureQueue::enqueue(capture));
        QVERIFY(PendingCaptureQueue::all().isEmpty());
        PendingCaptureQueue::remove("c1");
        QVERIFY(PendingCaptureQueue::all().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppGroupRecords)
#include "tst_appgrouprecords.moc"
