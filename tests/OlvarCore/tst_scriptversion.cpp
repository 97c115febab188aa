/*
 * Checks how a saved script version and a card participant are decoded, encoded and compared. The
 * decoding rows start from one complete record and change a single key, so a failing row points at
 * its cause. The remaining tests encode what they decoded and look at the keys written, or read
 * the result back and expect an equal value.
 */
#include "OlvarCore/Model/ScriptVersion.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
const QJsonObject &versionRow()
{
    // Built once and handed out by const reference; the tests work on edited copies, so no row
    // sees the change of another.
    static const QJsonObject row
        = object("{'id': 'v1', 'field': 'shoot_notes', 'name': 'Draft 2', 'card_id': 'c1', 'user_id': 'u1',"
                 "'organization_id': 'o1', 'content_html': '<p>Hi</p>', 'content_text': 'Hi', 'word_count': 1,"
                 "'char_count': 2, 'created_by': 'u2', 'author_name': 'Ann', 'author_avatar_url': 'https://a',"
                 "'created_at': 't0'}");
    return row;
}
} // namespace

class TestScriptVersion : public QObject
{
    Q_OBJECT

private slots:
    void versionDecoding_data()
    {
        // Sets up the columns for the key, its new value and whether the record still decodes;
        // verifyEdit below relies on them.
        addEditColumns();
        QTest::newRow("complete") << "id" << QJsonValue("v1") << true;
        // A listing leaves the contents out; they read as empty.
        QTest::newRow("listed without content_text") << "content_text" << missing << true;
        QTest::newRow("listed without content_html") << "content_html" << missing << true;
        QTest::newRow("content_html of wrong type") << "content_html" << QJsonValue(1) << false;
        // A default QJsonValue is null, which differs from missing: here the key is present
        // without a usable value.
        QTest::newRow("null word_count") << "word_count" << QJsonValue() << false;
        QTest::newRow("char_count as text") << "char_count" << QJsonValue("2") << false;
        // The field must be one of the known names; an unknown one fails the record and is not
        // kept as text.
        QTest::newRow("unknown field") << "field" << QJsonValue("caption") << false;
        QTest::newRow("name of wrong type") << "name" << QJsonValue(1) << false;
        QTest::newRow("null author") << "author_name" << QJsonValue() << true;
    }
    void versionDecoding() { verifyEdit<ScriptVersion>(versionRow()); }

    void namedVersionsAndEncoding_data()
    {
        QTest::addColumn<QJsonValue>("name"); // undefined: key removed
        QTest::addColumn<bool>("named");
        QTest::newRow("named") << QJsonValue("Draft") << true;
        // Being named depends on the name being present, not on its having any characters.
        QTest::newRow("empty name still named") << QJsonValue("") << true;
        QTest::newRow("null name") << QJsonValue() << false;
        QTest::newRow("no name") << missing << false;
    }
    void namedVersionsAndEncoding()
    {
        QFETCH(QJsonValue, name);
        QFETCH(bool, named);
        const ScriptVersion version = Json::decodeValue<ScriptVersion>(edited(versionRow(), "name", name));
        QCOMPARE(version.isNamedVersion(), named);
        // A null name is not written back as null: the key disappears, and the record still reads
        // back equal.
        QCOMPARE(encoded(version).contains("name"), named);
        QCOMPARE(Json::decodeValue<ScriptVersion>(encoded(version)), version);
    }

    void bareVersionWritesOnlyRequiredKeys()
    {
        // Empty texts and zero counts are values here, so their keys are written; the optional
        // keys have none and stay out.
        const ScriptVersion version = Json::decodeValue<ScriptVersion>(
            object("{'id': 'v1', 'field': 'script', 'card_id': 'c1', 'user_id': 'u1', 'content_html': '',"
                   "'content_text': '', 'word_count': 0, 'char_count': 0, 'created_at': 't0'}"));
        QCOMPARE(version.field, ScriptVersionField::Script);
        QCOMPARE(keys(encoded(version)),
                 keySet({"id", "field", "card_id", "user_id", "content_html", "content_text", "word_count",
                         "char_count", "created_at"}));
    }

    void participants()
    {
        const auto ann = Json::decodeValue<CardParticipant>(object("{'user_id': 'u1', 'display_name': 'Ann'}"));
        QCOMPARE(ann.avatarUrl, std::nullopt);
        QCOMPARE(ann.id(), "u1");
        QCOMPARE(keys(encoded(ann)), keySet({"user_id", "display_name"}));

        const auto renamed = Json::decodeValue<CardParticipant>(
            object("{'user_id': 'u1', 'display_name': 'Annie', 'avatar_url': 'https://a'}"));
        // The id is the user_id alone. A changed name or picture makes the participant unequal but
        // leaves it the same person.
        QCOMPARE(renamed.id(), ann.id());
        QVERIFY(renamed != ann);
        QCOMPARE(Json::decodeValue<CardParticipant>(encoded(renamed)), renamed);

        QVERIFY(!decodes<CardParticipant>(object("{'user_id': 'u1'}")));
        QVERIFY(!decodes<CardParticipant>(object("{'user_id': 5, 'display_name': 'x'}")));
    }
};

QTEST_GUILESS_MAIN(TestScriptVersion)
#include "tst_scriptversion.moc"
