/*
 * Checks the JSON codec from strict record reading up to the free-form JSONValue type. A small
 * record, Sample, is decoded from good and bad text, and failures are judged by the kind and path
 * of the thrown DecodeError. Much of this runs twice, through a JSON value and through the reader
 * that works on the text in place, because both must accept and reject the same input. The
 * remaining tests cover open documents sharing buffers, encoding, equality and hashing, and
 * conversion of dates to seconds.
 */
#include "OlvarCore/Json/JSONValue.h"
#include "OlvarCore/Json/OlvarJSON.h"

#include <QTest>

#include <functional>

namespace {
// A small record exercising every reading mode of the strict reader.
struct Sample
{
    QString id;
    qint64 count = 0;
    std::optional<QString> note;
    bool flag = true;
    std::optional<qint64> loose;

    // The four modes differ in what they forgive. required fails on a missing key and on null;
    // optional accepts both but fails on a wrong type; valueOr fills in a missing key but also
    // fails on a wrong type; lenient lets even a wrong type pass without failing the record.
    static Sample fromJson(const Json::ObjectReader &r)
    {
        Sample s;
        s.id = r.required<QString>("id");
        s.count = r.required<qint64>("count");
        s.note = r.optional<QString>("note");
        // A missing flag takes the default given here, not the member's initial value, so the two
        // have to be kept equal by hand.
        s.flag = r.valueOr<bool>("flag", true);
        s.loose = r.lenient<qint64>("loose");
        return s;
    }
    // An empty optional leaves its key out altogether instead of writing null.
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("id", id);
        w.write("count", count);
        w.writeIfPresent("note", note);
        w.write("flag", flag);
        w.writeIfPresent("loose", loose);
    }
};
} // namespace

class TestJsonCodec : public QObject
{
    Q_OBJECT

private slots:
    void strictReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind"); // -1: decodes
        QTest::addColumn<QString>("errorPath");
        using K = Json::DecodeError::Kind;
        QTest::newRow("complete") << QByteArray(R"({"id":"a","count":3,"note":"n","flag":false,"loose":1})") << -1
                                  << "";
        QTest::newRow("optional null") << QByteArray(R"({"id":"a","count":3,"note":null})") << -1 << "";
        // What counts is the value, not its spelling: 3.0 has no fraction and is accepted, while
        // 3.5 further down is a type mismatch.
        QTest::newRow("whole double is an integer") << QByteArray(R"({"id":"a","count":3.0})") << -1 << "";
        QTest::newRow("loose of wrong type is ignored")
            << QByteArray(R"({"id":"a","count":1,"loose":"7"})") << -1 << "";
        // A missing key and a null value are different failures, though both report the same path.
        QTest::newRow("missing key") << QByteArray(R"({"count":3})") << int(K::KeyNotFound) << "id";
        QTest::newRow("null required") << QByteArray(R"({"id":null,"count":3})") << int(K::ValueNotFound) << "id";
        QTest::newRow("number as text") << QByteArray(R"({"id":"a","count":"3"})") << int(K::TypeMismatch) << "count";
        QTest::newRow("fraction") << QByteArray(R"({"id":"a","count":3.5})") << int(K::TypeMismatch) << "count";
        QTest::newRow("bool as number") << QByteArray(R"({"id":"a","count":true})") << int(K::TypeMismatch) << "count";
        QTest::newRow("optional wrong type")
            << QByteArray(R"({"id":"a","count":1,"note":5})") << int(K::TypeMismatch) << "note";
        QTest::newRow("defaulted wrong type")
            << QByteArray(R"({"id":"a","count":1,"flag":"yes"})") << int(K::TypeMismatch) << "flag";
        // The failure concerns the document itself, so no key is named and the path is empty. The
        // same goes for text that cannot be parsed.
        QTest::newRow("not an object") << QByteArray(R"([1])") << int(K::TypeMismatch) << "";
        QTest::newRow("invalid JSON") << QByteArray(R"({"id":)") << int(K::DataCorrupted) << "";
    }
    void strictReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);
        // Through a JSON value, and read in place as the disk caches are: by the same rules.
        const std::function<Sample(const QByteArray &)> decoders[] = {
            [](const QByteArray &bytes) { return OlvarJSON::decode<Sample>(bytes); },
            [](const QByteArray &bytes) { return Json::decodeText<Sample>(bytes); },
        };
        // Both decoders face the same expectations, so a difference between them fails the row.
        for (const auto &decode : decoders) {
            try {
                const Sample s = decode(json);
                // Reached only when nothing was thrown; a row that expects a failure therefore
                // fails here.
                QCOMPARE(errorKind, -1);
                QCOMPARE(s.id, QStringLiteral("a"));
            } catch (const Json::DecodeError &e) {
                QCOMPARE(int(e.kind()), errorKind);
                QCOMPARE(e.path(), errorPath);
            }
        }
    }

    // A double cannot tell the top of the 64-bit range from 2^63; the exact integer can.
    void integerRangeIsJudgedExactly_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("value");
        // This is 2^63 - 1. Converted to a double it becomes 2^63, which is out of range, so a
        // check made on the double would wrongly reject it.
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        // This is 2^63 - 512, halfway between the neighbouring doubles 2^63 - 1024 and 2^63. It
        // rounds up to 2^63, so it too survives only if the integer is read exactly.
        QTest::newRow("just below the largest")
            << QByteArray("9223372036854775296") << true << qint64(9223372036854775296);
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        // 2^63 itself must fail, both as an integer and, in the next row, written with an
        // exponent.
        QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("2^63 as a double") << QByteArray("9.223372036854775808e18") << false << qint64(0);
        QTest::newRow("whole double") << QByteArray("1e3") << true << qint64(1000);
    }
    void integerRangeIsJudgedExactly()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, decodes);
        QFETCH(qint64, value);
        const QByteArray json = R"({"id":"a","count":)" + number + "}";
        // For a rejected number the value column is only a placeholder, so the test ends before
        // comparing it.
        if (!decodes) {
            QVERIFY_THROWS_EXCEPTION(Json::DecodeError, OlvarJSON::decode<Sample>(json));
            QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decodeText<Sample>(json));
            return;
        }
        QCOMPARE(OlvarJSON::decode<Sample>(json).count, value);
        QCOMPARE(Json::decodeText<Sample>(json).count, value);
    }

    void listElementFailurePathNamesTheIndex()
    {
        // The first element is good and the second has text for its count. Indices start at zero,
        // hence the path [1].count.
        const QByteArray json = R"([{"id":"a","count":1},{"id":"b","count":"x"}])";
        for (const bool inPlace : {false, true}) {
            try {
                inPlace ? Json::decodeText<QList<Sample>>(json) : Json::decode<QList<Sample>>(json);
                // QFAIL returns from the test instead of throwing, so the handler below does not
                // catch it.
                QFAIL("expected a failure");
            } catch (const Json::DecodeError &e) {
                QCOMPARE(e.path(), QStringLiteral("[1].count"));
                QCOMPARE(e.description(), QStringLiteral("Expected to decode Int but found a string instead."));
            }
        }
    }

    // Text read in place reaches the free-form values of a record, and JSON text that is not UTF-8
    // fails as a whole, as through a JSON value.
    void textReadInPlaceKeepsFreeFormValuesAndRejectsBadText()
    {
        // In a raw string the backslashes reach the parser, which has to decode the escapes
        // itself. The last two are a surrogate pair that makes the single character U+1F3AC.
        const QByteArray json = R"({"nested":{"a":[1,2.5,"x",null,true]},"name":"caf\u00e9 \ud83c\udfac"})";
        const QJsonObject viaValue = Json::decode<QJsonObject>(json);
        QCOMPARE(Json::decodeText<QJsonObject>(json), viaValue);
        QCOMPARE(Json::decodeText<QJsonObject>(json).value("name").toString(), QStringLiteral("café 🎬"));
        // The byte 0xFF never occurs in UTF-8.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decodeText<QJsonObject>(QByteArray("{\"a\":\"\xff\"}")));
        // Empty input is an error, not an empty object.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decodeText<QJsonObject>(QByteArray()));
    }

    // A thread's documents share a parser's buffers one after another, never while both are open:
    // each open document keeps reading its own text, and a smaller text read after a larger one
    // sees nothing of it.
    void documentsOpenAtOnceKeepTheirOwnText()
    {
        const QByteArray large = R"({"name":"a longer name than the next","list":[1,2,3,4,5,6,7,8]})";
        const QByteArray small = R"({"name":"short"})";
        // Stays open to the end of the test, so its text must outlive the two documents parsed
        // after it.
        Json::TextDocument outer;
        const Json::TextElement outerRoot = outer.parse(large);
        {
            // The inner scope closes this document before the next one opens, which leaves its
            // buffers free for reuse while the outer ones are still taken.
            Json::TextDocument inner;
            QCOMPARE(inner.parse(small).member(QLatin1StringView("name"))->string(), QStringLiteral("short"));
        }
        Json::TextDocument next;
        const Json::TextElement nextRoot = next.parse(small);
        // Read only now, after two more parses: had either of them written over the outer buffers,
        // the long name would be damaged.
        QCOMPARE(outerRoot.member(QLatin1StringView("name"))->string(), QStringLiteral("a longer name than the next"));
        QCOMPARE(nextRoot.member(QLatin1StringView("name"))->string(), QStringLiteral("short"));
        // Only the large text has a list, so finding one here would mean leftovers of an earlier
        // parse are visible.
        QVERIFY(!nextRoot.member(QLatin1StringView("list")));
        QCOMPARE(Json::decodeText<QJsonObject>(small), Json::decode<QJsonObject>(small));
    }

    void encodingOmitsAbsentOptionalsAndKeepsSlashes()
    {
        Sample s;
        s.id = QStringLiteral("a/b/c");
        s.count = 2;
        // The record has no note and no loose value, so neither null nor the key may appear.
        // Slashes stay unescaped, and since no value holds a space, the last check proves the
        // output is compact.
        const QByteArray bytes = OlvarJSON::encode(s);
        QVERIFY(!bytes.contains("null"));
        QVERIFY(!bytes.contains("note"));
        QVERIFY(bytes.contains(R"("a/b/c")"));
        QVERIFY(!bytes.contains(' '));
    }

    void nonFiniteNumbersCannotBeEncoded()
    {
        // JSON has no notation for NaN, so encoding throws instead of writing something no reader
        // accepts.
        QVERIFY_THROWS_EXCEPTION(Json::EncodeError, Json::encode(std::numeric_limits<double>::quiet_NaN()));
    }

    // A document may be a bare string or number, and blanks around it are skipped.
    void scalarDocumentsParse()
    {
        QCOMPARE(Json::decode<QString>("\"x\""), QStringLiteral("x"));
        QCOMPARE(Json::decode<qint64>(" 42 "), 42);
        QCOMPARE(Json::encode(QStringLiteral("x")), QByteArray("\"x\""));
    }

    void jsonValueDecodesNestedValues()
    {
        const JSONValue v = Json::decode<JSONValue>(R"({"a":1,"b":[true,null,"x"],"c":{}})");
        QCOMPARE(v.kind(), JSONValue::Kind::Object);
        QCOMPARE(v.objectValue().value("a"), JSONValue::fromNumber(1.0));
        QCOMPARE(v.objectValue().value("b"),
                 JSONValue::fromArray({JSONValue::fromBool(true), JSONValue::null(), JSONValue::fromString("x")}));
        QCOMPARE(v.objectValue().value("c"), JSONValue::fromObject({}));
        // Encoding and decoding again must give an equal value.
        QCOMPARE(Json::decode<JSONValue>(Json::encode(v)), v);
        // true is never read as a number, and the text "1" stays text.
        QCOMPARE(Json::decode<JSONValue>("true").kind(), JSONValue::Kind::Bool);
        QCOMPARE(Json::decode<JSONValue>("\"1\"").kind(), JSONValue::Kind::String);
    }

    void jsonValueStringLookup()
    {
        // Only an object whose key holds a string gives a result. Another type, a missing key, an
        // array and a plain string all give nullopt rather than an error.
        const JSONValue object = JSONValue::fromObject({{"a", JSONValue::fromString("x")}});
        QCOMPARE(object.string("a"), std::optional<QString>("x"));
        QCOMPARE(JSONValue::fromObject({{"a", JSONValue::fromNumber(5)}}).string("a"), std::nullopt);
        QCOMPARE(JSONValue::fromObject({}).string("a"), std::nullopt);
        QCOMPARE(JSONValue::fromArray({}).string("a"), std::nullopt);
        QCOMPARE(JSONValue::fromString("a").string("a"), std::nullopt);
    }

    void jsonValueEqualityAndHashing()
    {
        const JSONValue a = Json::decode<JSONValue>(R"({"x":1,"y":[1,2]})");
        // The same members in another order must compare equal and, because equal values need
        // equal hashes, hash alike.
        const JSONValue b = Json::decode<JSONValue>(R"({"y":[1,2],"x":1})");
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        const JSONValue nan = JSONValue::fromNumber(std::numeric_limits<double>::quiet_NaN());
        // NaN differs even from itself, as IEEE 754 has it, so a value holding it is not equal to
        // its own copy.
        QVERIFY(!(nan == nan));
        QCOMPARE(JSONValue::fromNumber(0.0), JSONValue::fromNumber(-0.0));
        // The two zeros are equal but differ in their bits, so a hash taken over the raw bits
        // would break the rule.
        QCOMPARE(qHash(JSONValue::fromNumber(0.0)), qHash(JSONValue::fromNumber(-0.0)));
        // Unlike object members, array elements are compared in order.
        QVERIFY(!(JSONValue::fromArray({JSONValue::fromNumber(1), JSONValue::fromNumber(2)})
                  == JSONValue::fromArray({JSONValue::fromNumber(2), JSONValue::fromNumber(1)})));
    }

    void referenceDateSeconds()
    {
        // One day after the start of 2001 gives 86400 seconds, so zero is midnight UTC on 1
        // January 2001.
        const QDateTime date(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC);
        QCOMPARE(OlvarJSON::secondsSinceReferenceDate(date), 86400.0);
        QCOMPARE(OlvarJSON::dateFromSecondsSinceReferenceDate(86400.0), date);
    }
};

QTEST_GUILESS_MAIN(TestJsonCodec)
#include "tst_jsoncodec.moc"
