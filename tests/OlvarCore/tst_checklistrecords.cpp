/*
 * Checks how checklist items and checklist templates survive decoding and encoding. Items are
 * strict: a missing required member or a wrongly typed optional one fails the record. Templates
 * are strict about their name and workspace but lenient elsewhere, falling back to empty or zero
 * values, and their lines carry unknown members through unchanged.
 */
#include "OlvarCore/Model/ChecklistItem.h"
#include "OlvarCore/Model/ChecklistTemplate.h"

#include <QTest>

namespace {
// A record that did not encode to an object would give an empty object here and fail the key
// checks that follow.
QJsonObject encodedObject(const auto &record)
{
    return Json::encodeValue(record).toObject();
}
} // namespace

class TestChecklistRecords : public QObject
{
    Q_OBJECT

private slots:
    void itemRoundTripLeavesAbsentOptionalsOut()
    {
        // A null done_by reads as no value, and writing then omits the key. QJsonObject returns
        // its keys sorted, hence the alphabetical list expected below.
        const auto item = Json::decode<ChecklistItem>(
            R"({"id":"i1","card_id":"c1","title":"Film","is_done":false,"position":3,"done_by":null,"created_at":"2024-01-01T00:00:00Z"})");
        QVERIFY(!item.doneBy);
        QCOMPARE(item.position, 3);
        const QJsonObject written = encodedObject(item);
        QCOMPARE(written.keys(), (QStringList{"card_id", "created_at", "id", "is_done", "position", "title"}));
        QCOMPARE(Json::decodeValue<ChecklistItem>(written), item);
    }

    void itemWithoutCreatedAtFails()
    {
        QVERIFY_THROWS_EXCEPTION(
            Json::DecodeError,
            Json::decode<ChecklistItem>(R"({"id":"i1","card_id":"c1","title":"x","is_done":true,"position":0})"));
        // Optional does not mean lenient: done_at may be missing, but a number in its place is an
        // error.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError,
                                 Json::decode<ChecklistItem>(R"({"id":"i1","card_id":"c1","title":"x","is_done":true,)"
                                                             R"("position":0,"created_at":"t","done_at":5})"));
    }

    void templateLineKeepsForeignMembers()
    {
        const auto t = Json::decode<ChecklistTemplate>(
            R"({"id":"t","user_id":"u","name":"N","items":[{"title":"Hook","note":"n","weight":2}]})");
        QCOMPARE(t.items.size(), 1);
        QCOMPARE(t.items[0].title, QStringLiteral("Hook"));
        // Members the line type has no field for are kept in extra and written back beside the
        // title, so saving a template does not lose them.
        QCOMPARE(t.items[0].extra.keys(), (QStringList{"note", "weight"}));
        const QJsonObject line = encodedObject(t).value("items").toArray().at(0).toObject();
        QCOMPARE(line, QJsonObject({{"title", "Hook"}, {"note", "n"}, {"weight", 2}}));
    }

    void templateLineWithNonTextTitle()
    {
        const auto t
            = Json::decode<ChecklistTemplate>(R"({"id":"t","user_id":"u","name":"N","items":[{"title":7,"x":true}]})");
        // A title that is not text becomes an empty string, and the 7 is not moved into extra
        // either; writing then yields "".
        QCOMPARE(t.items[0].title, QString());
        QCOMPARE(t.items[0].extra.keys(), QStringList{"x"});
        QCOMPARE(encodedObject(t).value("items").toArray().at(0).toObject().value("title"), QJsonValue(""));
    }

    void jsonObjectTitleReplacesExtraTitle()
    {
        // If extra carries a title of its own, the title field wins, so stale data cannot
        // overwrite an edit.
        const ChecklistTemplateItem line(QStringLiteral("new"),
                                         {{QStringLiteral("title"), JSONValue::fromString("old")}});
        QCOMPARE(line.jsonObject().value(QStringLiteral("title")), JSONValue::fromString("new"));
    }

    void templateDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("itemCount");
        QTest::addColumn<qint64>("useCount");
        // One malformed element empties the whole list; the valid line "a" is not rescued.
        QTest::newRow("bare string among items drops the list")
            << QByteArray(R"({"id":"t","user_id":"u","name":"N","items":[{"title":"a"},"b"]})") << true << 0
            << qint64(0);
        QTest::newRow("items not an array")
            << QByteArray(R"({"id":"t","user_id":"u","name":"N","items":{"title":"a"}})") << true << 0 << qint64(0);
        // Text is not converted to a number: "4" counts as 0.
        QTest::newRow("use count as text")
            << QByteArray(R"({"id":"t","user_id":"u","name":"N","use_count":"4"})") << true << 0 << qint64(0);
        // An empty object is still a valid line, so the item count is 1.
        QTest::newRow("use count") << QByteArray(R"({"id":"t","user_id":"u","name":"N","use_count":4,"items":[{}]})")
                                   << true << 1 << qint64(4);
        QTest::newRow("personal") << QByteArray(R"({"id":"t","user_id":"u","name":"N","organization_id":null})") << true
                                  << 0 << qint64(0);
        // Null means a personal template, but any other non-text workspace must fail: reading it
        // as null would turn a workspace template into a personal one.
        QTest::newRow("numeric workspace fails")
            << QByteArray(R"({"id":"t","user_id":"u","name":"N","organization_id":42})") << false << 0 << qint64(0);
        QTest::newRow("no name fails") << QByteArray(R"({"id":"t","user_id":"u"})") << false << 0 << qint64(0);
    }
    void templateDefaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(int, itemCount);
        QFETCH(qint64, useCount);
        // For rows that must fail, the count columns are only placeholders and are not looked at.
        if (!reads) {
            QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<ChecklistTemplate>(json));
            return;
        }
        const auto t = Json::decode<ChecklistTemplate>(json);
        QCOMPARE(t.items.size(), itemCount);
        QCOMPARE(t.useCount, useCount);
        // Holds for every readable row, since none of them names a workspace.
        QVERIFY(!t.organizationId);
        QCOMPARE(t.createdAt, QString());
        QCOMPARE(t.updatedAt, QString());
        const QJsonObject written = encodedObject(t);
        QVERIFY(!written.contains("organization_id"));
        // A missing date is written as an empty string, whereas a missing workspace is omitted
        // altogether.
        QCOMPARE(written.value("updated_at"), QJsonValue(""));
    }
};

QTEST_GUILESS_MAIN(TestChecklistRecords)
#include "tst_checklistrecords.moc"
