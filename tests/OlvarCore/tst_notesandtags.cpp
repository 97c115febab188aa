/*
 * Checks that notes and tags survive the trip from JSON and back, and which damaged rows are
 * refused. Each decoding test starts from one complete row and changes a single key, so a failure
 * points at that key. The table slots supply the key, its new value and whether decoding should
 * succeed, and verifyEdit() runs the case.
 */
#include "OlvarCore/Model/PlannerNote.h"
#include "OlvarCore/Model/PlannerTag.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// The row is built on first use and shared by all note tests. It is handed out as const, so one
// case cannot change what the next one starts from.
const QJsonObject &noteRow()
{
    static const QJsonObject row
        = object("{'id': 'n1', 'title': 'Q &amp; A', 'body': 'a &lt; b', 'user_id': 'u1',"
                 "'is_pinned': true, 'sort_order': 2, 'created_at': 't0', 'updated_at': 't1'}");
    return row;
}

const QJsonObject &tagRow()
{
    static const QJsonObject row = object("{'id': 'g1', 'name': 'Travel', 'color': '#ff8800', 'user_id': 'u1',"
                                          "'organization_id': 'o1', 'created_at': 't0', 'updated_at': 't1'}");
    return row;
}
} // namespace

class TestNotesAndTags : public QObject
{
    Q_OBJECT

private slots:
    void noteDecoding_data()
    {
        addEditColumns();
        // The id is replaced by the value it already has, which makes this the unchanged row and
        // proves that the starting point itself decodes.
        QTest::newRow("complete") << "id" << QJsonValue("n1") << true;
        QTest::newRow("empty title") << "title" << QJsonValue("") << true;
        QTest::newRow("missing is_pinned") << "is_pinned" << missing << false;
        // A default QJsonValue is JSON null, which is a different case from the key being absent
        // in the row above. Both are refused.
        QTest::newRow("null is_pinned") << "is_pinned" << QJsonValue() << false;
        QTest::newRow("is_pinned as number") << "is_pinned" << QJsonValue(1) << false;
        QTest::newRow("sort_order as text") << "sort_order" << QJsonValue("2") << false;
        QTest::newRow("fractional sort_order") << "sort_order" << QJsonValue(2.5) << false;
        QTest::newRow("null body") << "body" << QJsonValue() << false;
    }
    void noteDecoding() { verifyEdit<PlannerNote>(noteRow()); }

    void noteEncodingAndEntities()
    {
        // A key the model does not know must not stop decoding, and it must be gone from the
        // encoded keys below.
        const PlannerNote note = Json::decodeValue<PlannerNote>(edited(noteRow(), "extra", 1));
        const QJsonObject json = encoded(note);
        QCOMPARE(keys(json),
                 keySet({"id", "title", "body", "user_id", "is_pinned", "sort_order", "created_at", "updated_at"}));
        QCOMPARE(Json::decodeValue<PlannerNote>(json), note);

        // Entities are decoded into a new note. The original is const and keeps its text.
        const PlannerNote plain = note.decodingHTMLEntities();
        QCOMPARE(plain.title, "Q & A");
        QCOMPARE(plain.body, "a < b");
        QCOMPARE(plain.sortOrder, note.sortOrder);
    }

    void tagDecoding_data()
    {
        addEditColumns();
        QTest::newRow("complete") << "id" << QJsonValue("g1") << true;
        // Absent and null both mean a personal tag. The next case shows that optional does not
        // mean any type: a number is refused.
        QTest::newRow("personal tag") << "organization_id" << missing << true;
        QTest::newRow("null organization") << "organization_id" << QJsonValue() << true;
        QTest::newRow("organization as number") << "organization_id" << QJsonValue(4) << false;
        QTest::newRow("missing color") << "color" << missing << false;
        QTest::newRow("null name") << "name" << QJsonValue() << false;
    }
    void tagDecoding() { verifyEdit<PlannerTag>(tagRow()); }

    void personalTagEncodesWithoutOrganization()
    {
        const PlannerTag tag = Json::decodeValue<PlannerTag>(edited(tagRow(), "organization_id", QJsonValue()));
        QCOMPARE(tag.organizationId, std::nullopt);
        // The organization key is left out rather than written as null, which leaves six of the
        // seven keys.
        QCOMPARE(keys(encoded(tag)), keySet({"id", "name", "color", "user_id", "created_at", "updated_at"}));
        const PlannerTag shared = Json::decodeValue<PlannerTag>(tagRow());
        QCOMPARE(Json::decodeValue<PlannerTag>(encoded(shared)), shared);
        // The two tags differ in their organization alone, so the comparison has to include that
        // field.
        QVERIFY(tag != shared);
    }
};

QTEST_GUILESS_MAIN(TestNotesAndTags)
#include "tst_notesandtags.moc"
