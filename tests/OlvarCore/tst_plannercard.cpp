/*
 * Tests planner cards and their activity entries as they pass between JSON and values. Most fields
 * are strict, so a wrong type fails the whole record, but the checklist counts are repaired
 * instead. Beyond decoding, the tests cover the written keys, the byte form used by the disk
 * cache, cards made locally with temp(), and the decoding of HTML entities for display. Sample
 * rows are shared and changed through copies.
 */
#include "OlvarCore/Model/PlannerCard.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// A complete card whose oddities serve particular tests: entities in title, script and caption, a
// negative position, a key that the card does not know, and no shoot_notes_voice_url.
const QJsonObject &cardRow()
{
    static const QJsonObject row
        = object("{'id': 'c1', 'board_id': 'b1', 'user_id': 'u1', 'organization_id': 'o1',"
                 "'title': 'Tom &amp; Jerry', 'script': '<p>Tom &amp; Jerry</p>', 'shoot_notes': '',"
                 "'caption': 'Cap &lt;3', 'hashtags': '#a', 'script_voice_url': 'https://x/v.m4a',"
                 "'reference_links': [{'url': 'https://e.com', 'title': 'E', 'added_at': '2026-01-01T00:00:00Z'}],"
                 "'status': 'scripting', 'position': -3, 'priority': 'high', 'tags': ['t1', 't2'],"
                 "'saved_tag_ids': ['s1'], 'color': 'teal', 'platform': 'youtube', 'content_type': 'short',"
                 "'due_date': '2026-02-03', 'created_at': '2026-01-01T10:00:00.123Z',"
                 "'updated_at': '2026-01-02T10:00:00Z', 'checklist_total': 4, 'checklist_done': 1,"
                 "'extra_column': 7}");
    return row;
}

// The target status is a custom stage, and metadata is absent, so the tests that need it put it
// in.
const QJsonObject &activityRow()
{
    static const QJsonObject row
        = object("{'id': 'a1', 'card_id': 'c1', 'user_id': 'u1', 'action': 'moved',"
                 "'from_status': 'idea', 'to_status': 'my_stage', 'created_at': '2026-01-01T00:00:00Z'}");
    return row;
}
} // namespace

class TestPlannerCard : public QObject
{
    Q_OBJECT

private slots:
    // Sorts the fields into those that must be present and those that may be missing or null, and
    // checks that a wrong type fails in both groups.
    void decodingIsStrict_data()
    {
        addEditColumns();
        QTest::newRow("complete row") << "id" << QJsonValue("c1") << true;
        QTest::newRow("missing reference_links") << "reference_links" << missing << false;
        QTest::newRow("null script") << "script" << QJsonValue() << false;
        QTest::newRow("missing created_at") << "created_at" << missing << false;
        // The link lacks added_at. One incomplete link fails the card and is not dropped from the
        // list.
        QTest::newRow("incomplete reference link")
            << "reference_links" << QJsonValue(QJsonArray{QJsonObject{{"url", "u"}, {"title", "t"}}}) << false;
        QTest::newRow("position as text") << "position" << QJsonValue("3") << false;
        // A fraction is refused, not rounded or cut to 1.
        QTest::newRow("fractional position") << "position" << QJsonValue(1.5) << false;
        QTest::newRow("tag of wrong type") << "tags" << QJsonValue(QJsonArray{"a", 1}) << false;
        // Platform, priority and content type are closed sets, so an unknown name fails. Status is
        // open, as boards have stages of their own: 'review' and even an empty text are accepted.
        QTest::newRow("unknown platform") << "platform" << QJsonValue("myspace") << false;
        QTest::newRow("unknown priority") << "priority" << QJsonValue("critical") << false;
        QTest::newRow("unknown content type") << "content_type" << QJsonValue("blog") << false;
        QTest::newRow("custom status") << "status" << QJsonValue("review") << true;
        QTest::newRow("empty status") << "status" << QJsonValue("") << true;
        QTest::newRow("null caption") << "caption" << QJsonValue() << true;
        QTest::newRow("missing organization") << "organization_id" << missing << true;
        QTest::newRow("caption of wrong type") << "caption" << QJsonValue(5) << false;
        // Missing and null both mean an empty list here, while a single text in place of a list is
        // still an error. Compare reference_links, which must be present.
        QTest::newRow("missing saved_tag_ids") << "saved_tag_ids" << missing << true;
        QTest::newRow("null saved_tag_ids") << "saved_tag_ids" << QJsonValue() << true;
        QTest::newRow("saved_tag_ids not a list") << "saved_tag_ids" << QJsonValue("s1") << false;
    }
    void decodingIsStrict() { verifyEdit<PlannerCard>(cardRow()); }

    void decodesEveryField()
    {
        const PlannerCard card = Json::decodeValue<PlannerCard>(cardRow());
        QCOMPARE(card.id, "c1");
        QCOMPARE(card.organizationId, std::optional<QString>("o1"));
        QCOMPARE(card.referenceLinks,
                 QList<ReferenceLink>{ReferenceLink("https://e.com", "E", "2026-01-01T00:00:00Z")});
        QCOMPARE(card.status, CardStatus::scripting());
        // A negative position is valid and must not be raised to 0.
        QCOMPARE(card.position, -3);
        QCOMPARE(card.priority, CardPriority::High);
        QCOMPARE(card.platform, ContentPlatform::Youtube);
        QCOMPARE(card.contentType, ContentType::Short);
        QCOMPARE(card.createdAt, "2026-01-01T10:00:00.123Z"); // timestamps stay as sent
        // The sample row does not have this key, and the result is unset, not an empty text.
        QCOMPARE(card.shootNotesVoiceUrl, std::nullopt);
        QCOMPARE(card.savedTagIds, QList<QString>{"s1"});

        const PlannerCard withoutSaved
            = Json::decodeValue<PlannerCard>(edited(cardRow(), "saved_tag_ids", QJsonValue()));
        QVERIFY(withoutSaved.savedTagIds.isEmpty());
    }

    // The counts are the exception to strict decoding. A count that is not a whole number becomes
    // 0, a negative total becomes 0, and done is then held between 0 and the total.
    void checklistCountsNeverFailTheCard_data()
    {
        QTest::addColumn<QJsonValue>("total"); // undefined: key removed
        QTest::addColumn<QJsonValue>("done");
        QTest::addColumn<qint64>("expectedTotal");
        QTest::addColumn<qint64>("expectedDone");
        QTest::newRow("missing") << missing << missing << qint64(0) << qint64(0);
        QTest::newRow("null") << QJsonValue() << QJsonValue() << qint64(0) << qint64(0);
        QTest::newRow("plain") << QJsonValue(4) << QJsonValue(1) << qint64(4) << qint64(1);
        // Done is cut to the total: 5 of 3 becomes 3 of 3.
        QTest::newRow("done above total") << QJsonValue(3) << QJsonValue(5) << qint64(3) << qint64(3);
        QTest::newRow("negative total") << QJsonValue(-2) << QJsonValue(1) << qint64(0) << qint64(0);
        QTest::newRow("negative done") << QJsonValue(2) << QJsonValue(-1) << qint64(2) << qint64(0);
        // The text "4" is not converted, so the total is 0, and the valid done count of 2 is then
        // cut to that 0.
        QTest::newRow("total as text") << QJsonValue("4") << QJsonValue(2) << qint64(0) << qint64(0);
        QTest::newRow("fraction and bool") << QJsonValue(2.5) << QJsonValue(true) << qint64(0) << qint64(0);
        // A whole number stored as a double counts as whole, so 6.0 gives 6 where 2.5 in the row
        // above gives 0.
        QTest::newRow("whole double") << QJsonValue(6.0) << QJsonValue(2.0) << qint64(6) << qint64(2);
    }
    void checklistCountsNeverFailTheCard()
    {
        QFETCH(QJsonValue, total);
        QFETCH(QJsonValue, done);
        QFETCH(qint64, expectedTotal);
        QFETCH(qint64, expectedDone);
        // The inner edit returns a row with the new total, and the outer one changes done in that
        // row. An undefined value removes the key in either step.
        const QJsonObject row = edited(edited(cardRow(), "checklist_total", total), "checklist_done", done);
        const PlannerCard card = Json::decodeValue<PlannerCard>(row);
        QCOMPARE(card.checklistTotal, expectedTotal);
        QCOMPARE(card.checklistDone, expectedDone);
    }

    void encodingRoundTripsAndNeverWritesNull()
    {
        const PlannerCard card = Json::decodeValue<PlannerCard>(cardRow());
        const QJsonObject json = encoded(card);
        QCOMPARE(Json::decodeValue<PlannerCard>(json), card);
        // Keys the card does not know are dropped on decoding and so cannot be written back.
        QVERIFY(!json.contains("extra_column"));

        // A card with no optional value set, to see what is written at the least.
        PlannerCard bare = PlannerCard::temp("c2", "b1", "u1", std::nullopt, "T", CardStatus::idea(), 0,
                                             ContentPlatform::Other, CardPriority::Normal, "t0", "t1");
        const QJsonObject bareJson = encoded(bare);
        // Unset values such as caption, color, due_date and organization_id have no key. Empty
        // texts and lists are written, which matters because decoding refuses a card without
        // script or reference_links.
        QCOMPARE(keys(bareJson),
                 keySet({"id", "title", "script", "status", "position", "priority", "tags", "platform",
                         "checklist_total", "checklist_done", "board_id", "user_id", "saved_tag_ids", "shoot_notes",
                         "reference_links", "content_type", "created_at", "updated_at"}));
        QCOMPARE(bareJson.value("saved_tag_ids"), QJsonValue(QJsonArray()));
        QCOMPARE(Json::decodeValue<PlannerCard>(bareJson), bare);
    }

    // The disk cache's text: written in one pass byte for byte as through a JSON value (so files
    // written before still read alike), and read back in place to the same cards.
    void cacheTextRoundTrips()
    {
        PlannerCard full = Json::decodeValue<PlannerCard>(cardRow());
        // Line feed, quotes and backslash need escaping in JSON. The accented letter takes two
        // bytes in UTF-8 and the last character four, so both writers must agree on these as well.
        full.shootNotes = QStringLiteral("line\nbreak \"quoted\" \\ caf\u00e9 \U0001F3AC");
        // Adds a card with unset values and a status containing a blank, so the list covers both
        // the full and the sparse form.
        const PlannerCard bare = PlannerCard::temp("c2", "b1", "u1", std::nullopt, "T", CardStatus("my stage"), 0,
                                                   ContentPlatform::Other, CardPriority::Normal, "t0", "t1");
        const QList<PlannerCard> cards{full, bare};
        const QByteArray text = Json::encode(cards);
        // The right side builds a JSON value first and then writes it out. Comparing bytes, not
        // decoded cards, also catches a different key order or spacing.
        QCOMPARE(text, Json::serialize(Json::encodeValue(cards)));
        // Both ways of reading must accept the same bytes and give equal cards.
        QCOMPARE(Json::decodeText<QList<PlannerCard>>(text), cards);
        QCOMPARE(Json::decode<QList<PlannerCard>>(text), cards);
    }

    void tempFillsTheStartValues()
    {
        // The position of -1 is passed through as given. Content type, lists, texts and counts are
        // not parameters and get start values.
        const PlannerCard card = PlannerCard::temp("temp-1", "b1", "u1", QString("o1"), "New", CardStatus("custom"), -1,
                                                   ContentPlatform::Youtube, CardPriority::High, "t0", "t1");
        QCOMPARE(card.id, "temp-1");
        QCOMPARE(card.organizationId, std::optional<QString>("o1"));
        QCOMPARE(card.status, CardStatus("custom"));
        QCOMPARE(card.position, -1);
        QCOMPARE(card.platform, ContentPlatform::Youtube);
        QCOMPARE(card.priority, CardPriority::High);
        QCOMPARE(card.contentType, ContentType::Other);
        QCOMPARE(card.dueDate, std::nullopt);
        QVERIFY(card.tags.isEmpty() && card.savedTagIds.isEmpty() && card.referenceLinks.isEmpty());
        QVERIFY(card.script.isEmpty() && card.shootNotes.isEmpty());
        QCOMPARE(card.checklistTotal, 0);
        QCOMPARE(card.checklistDone, 0);
    }

    void decodingHTMLEntitiesTouchesOnlyTitleCaptionAndHashtags()
    {
        // The sample title is stored with an entity, so 'Tom &amp; Jerry' must come out as 'Tom &
        // Jerry'.
        const PlannerCard card = Json::decodeValue<PlannerCard>(cardRow());
        const PlannerCard plain = card.decodingHTMLEntities();
        QCOMPARE(plain.title, "Tom & Jerry");
        QCOMPARE(plain.caption, std::optional<QString>("Cap <3"));
        // The script is markup, where entities carry meaning: decoding &lt; there would turn plain
        // text into the start of a tag.
        QCOMPARE(plain.script, card.script);

        PlannerCard noCaption = card;
        // An unset caption must stay unset and not turn into an empty text.
        noCaption.caption.reset();
        QCOMPARE(noCaption.decodingHTMLEntities().caption, std::nullopt);
    }

    // Equality must imply an equal hash. The reverse is not demanded: after the change the test
    // asks just for unequal cards, since different cards may share a hash.
    void equalCardsHashAlike()
    {
        const PlannerCard a = Json::decodeValue<PlannerCard>(cardRow());
        PlannerCard b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.color.reset();
        QVERIFY(a != b);
    }

    void activityDecoding_data()
    {
        // The same three columns as for cards: field, new value, expected success.
        addEditColumns();
        QTest::newRow("complete") << "id" << QJsonValue("a1") << true;
        QTest::newRow("missing action") << "action" << missing << false;
        QTest::newRow("null card_id") << "card_id" << QJsonValue() << false;
        // A status may be any text, but it has to be text. The earlier status may also be null.
        QTest::newRow("status of wrong type") << "to_status" << QJsonValue(2) << false;
        QTest::newRow("null from_status") << "from_status" << QJsonValue() << true;
        // Metadata has no fixed form, so an array is as good as an object.
        QTest::newRow("metadata array") << "metadata" << QJsonValue(QJsonArray{1, "x"}) << true;
    }
    void activityDecoding() { verifyEdit<PlannerActivity>(activityRow()); }

    // Null could be mistaken for a JSON value worth keeping, as metadata holds free JSON. It must
    // count as absent instead and not reappear when the entry is written.
    void activityMetadataNullIsAbsent()
    {
        const PlannerActivity none
            = Json::decodeValue<PlannerActivity>(edited(activityRow(), "metadata", QJsonValue()));
        QCOMPARE(none.metadata, std::nullopt);
        QCOMPARE(none.toStatus, CardStatus("my_stage"));
        QVERIFY(!encoded(none).contains("metadata"));

        const PlannerActivity some
            = Json::decodeValue<PlannerActivity>(edited(activityRow(), "metadata", QJsonObject{{"from", "idea"}}));
        QVERIFY(some.metadata.has_value());
        // string() looks up a text by key in the free-form value and returns an optional.
        QCOMPARE(some.metadata->string("from"), std::optional<QString>("idea"));
        QCOMPARE(Json::decodeValue<PlannerActivity>(encoded(some)), some);
    }
};

QTEST_GUILESS_MAIN(TestPlannerCard)
#include "tst_plannercard.moc"
