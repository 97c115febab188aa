/*
 * Tests planner ideas as they pass between JSON and values, on one sample row that is decoded
 * whole or with a single field edited. It also checks ideas made locally with temp(), which leave
 * most keys unwritten, and the decoding of HTML entities, which must change title and note but not
 * the source address or the capture metadata.
 */
#include "OlvarCore/Model/PlannerIdea.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// Sets every optional field, because the round trip compares the written keys with the keys of
// this row. The entities in title, note and source_url serve the entity test, and the null inside
// the metadata must survive the round trip.
const QJsonObject &ideaRow()
{
    static const QJsonObject row = object(
        "{'id': 'i1', 'title': 'Q &amp; A', 'note': 'n &gt; m', 'platform': 'instagram', 'source': 'extension',"
        "'user_id': 'u1', 'source_url': 'https://e.com/?a=1&amp;b=2', 'source_favicon': 'https://e.com/f.ico',"
        "'voice_url': 'https://v', 'voice_duration_seconds': 12, 'image_url': 'https://i',"
        "'thumbnail_url': 'https://t', 'thumbnail_width': 640, 'thumbnail_height': 360, 'thumbnail_status': 'ready',"
        "'is_read': false, 'is_favorited': true, 'is_archived': false, 'promoted_card_id': 'c1',"
        "'promoted_at': 't2', 'idempotency_key': 'k1', 'capture_metadata': {'site': 'e', 'n': [1, null]},"
        "'tag_ids': ['g1', 'g2'], 'created_at': 't0', 'updated_at': 't1'}");
    return row;
}
} // namespace

class TestPlannerIdeas : public QObject
{
    Q_OBJECT

private slots:
    // Tag ids are required, though the list may be empty. This is stricter than saved_tag_ids on a
    // card, where missing or null also gives an empty list.
    void decoding_data()
    {
        addEditColumns();
        QTest::newRow("complete") << "id" << QJsonValue("i1") << true;
        QTest::newRow("empty tag_ids") << "tag_ids" << QJsonValue(QJsonArray()) << true;
        QTest::newRow("null tag_ids") << "tag_ids" << QJsonValue() << false;
        QTest::newRow("missing tag_ids") << "tag_ids" << missing << false;
        QTest::newRow("tag id of wrong type") << "tag_ids" << QJsonValue(QJsonArray{"g1", 2}) << false;
        QTest::newRow("width as text") << "thumbnail_width" << QJsonValue("640") << false;
        QTest::newRow("fractional duration") << "voice_duration_seconds" << QJsonValue(1.5) << false;
        // Source is a closed set and must be present, while the platform may be null but not
        // unknown.
        QTest::newRow("unknown source") << "source" << QJsonValue("email") << false;
        QTest::newRow("missing source") << "source" << missing << false;
        QTest::newRow("unknown platform") << "platform" << QJsonValue("myspace") << false;
        QTest::newRow("is_read as number") << "is_read" << QJsonValue(0) << false;
        // Metadata is free JSON, so even a bare text is accepted.
        QTest::newRow("metadata scalar") << "capture_metadata" << QJsonValue("text") << true;
    }
    void decoding() { verifyEdit<PlannerIdea>(ideaRow()); }

    void fullRowRoundTrips()
    {
        const PlannerIdea idea = Json::decodeValue<PlannerIdea>(ideaRow());
        // The name in JSON differs from the name in code: 'extension' stands for ExtensionApp.
        QCOMPARE(idea.source, IdeaSource::ExtensionApp);
        QCOMPARE(idea.thumbnailWidth, 640);
        QCOMPARE(idea.captureMetadata->string("site"), std::optional<QString>("e"));
        // A field that was read but not written, or written under another name, would show up
        // here.
        QCOMPARE(keys(encoded(idea)), keys(ideaRow()));
        QCOMPARE(Json::decodeValue<PlannerIdea>(encoded(idea)), idea);
        QCOMPARE(qHash(Json::decodeValue<PlannerIdea>(encoded(idea))), qHash(idea));
    }

    void nullPlatformAndMetadataAreAbsent()
    {
        // Both fields are set to null in turn. They must end up unset, and their keys must be gone
        // from the output instead of holding null.
        QJsonObject row = edited(ideaRow(), "platform", QJsonValue());
        row = edited(row, "capture_metadata", QJsonValue());
        const PlannerIdea idea = Json::decodeValue<PlannerIdea>(row);
        QCOMPARE(idea.platform, std::nullopt);
        QCOMPARE(idea.captureMetadata, std::nullopt);
        QVERIFY(!encoded(idea).contains("platform"));
        QVERIFY(!encoded(idea).contains("capture_metadata"));
    }

    void tempEncodesOnlyItsFields()
    {
        // The title keeps its outer blanks, and the empty note is still written. Values such as
        // the platform and thumbnail fields are unset and leave no key.
        const PlannerIdea bare = PlannerIdea::temp("tmp-1", "u1", "  Title ", "", std::nullopt, {"g1"}, "t0", "t1");
        QCOMPARE(bare.title, "  Title "); // not trimmed
        QCOMPARE(bare.source, IdeaSource::Web);
        QCOMPARE(keys(encoded(bare)),
                 keySet({"id", "title", "note", "source", "user_id", "is_read", "is_favorited", "is_archived",
                         "tag_ids", "created_at", "updated_at"}));
        QCOMPARE(encoded(bare).value("source"), QJsonValue("web"));

        const PlannerIdea withPlatform
            = PlannerIdea::temp("tmp-2", "u1", "T", "", ContentPlatform::Youtube, {}, "t0", "t1");
        QCOMPARE(encoded(withPlatform).value("platform"), QJsonValue("youtube"));
        QCOMPARE(Json::decodeValue<PlannerIdea>(encoded(withPlatform)), withPlatform);
    }

    void decodingHTMLEntitiesLeavesLinksAlone()
    {
        // The address holds &amp; between its parameters and must keep it, so links stay exactly
        // as stored while 'Q &amp; A' becomes 'Q & A'.
        const PlannerIdea idea = Json::decodeValue<PlannerIdea>(ideaRow());
        const PlannerIdea plain = idea.decodingHTMLEntities();
        QCOMPARE(plain.title, "Q & A");
        QCOMPARE(plain.note, "n > m");
        QCOMPARE(plain.sourceUrl, idea.sourceUrl);
        QCOMPARE(plain.captureMetadata, idea.captureMetadata);
    }
};

QTEST_GUILESS_MAIN(TestPlannerIdeas)
#include "tst_plannerideas.moc"
