// The one-pass writer must produce exactly the text of the JSON value path, which stored files
// and request bodies were written with.
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarCore/Script/ScriptBlock.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// Members written out of key order, one of them twice, with a nested record.
struct Unordered
{
    QString text;
    std::optional<qint64> count;
    QList<Unordered> children;

    // Reads back only three of the keys written below; the others exist to test the writer.
    static Unordered fromJson(const Json::ObjectReader &r)
    {
        return Unordered{r.required<QString>("text"), r.optional<qint64>("count"),
                         r.valueOr<QList<Unordered>>("children", {})};
    }
    // A JSON object holds its keys sorted and once each, so the one-pass writer must reorder what
    // it is given and drop the first zeta. The expected order is a, a_b, ab, alpha, children,
    // count, text, zeta: the underscore (0x5F) sorts before the letter b (0x62).
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("zeta", text);
        w.writeIfPresent("count", count);
        w.write("text", text);
        w.write("children", children);
        // A ready-made JSON value inside the record, with its own keys out of order as well.
        w.writeRaw("alpha", QJsonObject{{"b", 1.5}, {"a", QJsonArray{1, "x", QJsonValue::Null, true}}});
        w.write("zeta", QStringLiteral("last wins"));
        w.write("a", false);
        w.write("ab", 0.1);
        w.write("a_b", 1e21);
    }
};

QString allEscapes()
{
    QString text = QStringLiteral("quote \" backslash \\ slash / tab \t cr \r lf \n ff \f bs \b ");
    // Covers every control character, including NUL and those without a short escape such as \n.
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    text += QChar(0x7F);
    text += QStringLiteral(" é ü ✓ \U0001F600 ");
    text += QChar(0xD83D); // a lone high surrogate
    // Keeps the two halves apart; side by side they would form a valid pair.
    text += u'x';
    text += QChar(0xDE00); // a lone low surrogate
    text += QChar(0xFFFF);
    // A high half at the very end, where there is no next unit to look at.
    text += QChar(0xD800);
    return text;
}
} // namespace

class TestJsonTextWriter : public QObject
{
    Q_OBJECT

private slots:
    void sameTextAsTheJsonValuePath()
    {
        // Encodes the value both ways and compares the bytes. Both texts are printed on a
        // difference, since QVERIFY would report only that the result was false.
        const auto same = [](const auto &value) {
            const QByteArray oneTurn = Json::encode(value);
            const QByteArray viaValue = Json::serialize(Json::encodeValue(value));
            if (oneTurn != viaValue)
                qWarning().noquote() << "one pass:" << oneTurn << "\nvalue:   " << viaValue;
            return oneTurn == viaValue;
        };
        QVERIFY(same(allEscapes()));
        QVERIFY(same(QString()));
        // The two limits do not survive as digits if a writer goes through double for the largest
        // one.
        QVERIFY(same(QList<qint64>{0, -1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}));
        QVERIFY(same(QList<double>{0.0, -0.0, 3.0, 0.1, 1e21, 1e-7, 123456789012345678.0, -2.5e-300}));
        QVERIFY(same(QList<bool>{true, false}));
        // Keys need the same care as values: one is not ASCII, one contains a quote and one is
        // empty.
        QVERIFY(same(QJsonValue(QJsonObject{{"é", 1}, {"a\"b", QJsonValue::Null}, {"", allEscapes()}})));

        Unordered leaf{allEscapes(), 7, {}};
        // The root has no count while its children have one, so both outcomes of the optional
        // member are written.
        QVERIFY(same(Unordered{QStringLiteral("root"), std::nullopt, {leaf, leaf}}));
        QVERIFY(same(QList<Unordered>{}));

        const PlannerCard card = PlannerCard::fromJson(Json::ObjectReader(cardRowWithText(), Json::Path()));
        QVERIFY(same(QList<PlannerCard>{card, card}));
        QVERIFY(same(Json::decodeValue<PlannerTodo>(
            object("{'id': 't1', 'title': 'Film intro', 'description': 'b-roll', 'priority': 2,"
                   "'recurrence': {'freq': 'weekly', 'interval': 1, 'weekdays': [1, 4], 'tz': 'Europe/Berlin'},"
                   "'user_id': 'u1', 'planned_for_date': '2024-03-07', 'sort_order': 3,"
                   "'gcal_sync_enabled': true, 'gcal_sync_state': 'synced', 'recurrence_index': 4,"
                   "'created_at': '2024-03-01T09:00:00Z', 'updated_at': '2024-03-07T10:00:00Z'}"))));
        QVERIFY(same(Json::decodeValue<ScriptBlock>(
            object("{'id': 'B1', 'kind': {'rawHTML': {'_0': '<x>'}}, 'checked': true, 'children': [],"
                   "'runs': [{'text': 'a b', 'marks': 5, 'linkURL': 'l', 'mentionID': 'u', 'mentionValue': 'Ann',"
                   "'style': 'c'}]}"))));
    }

    // Past a few tens of megabytes the text leaves the heap for a block of its own, which then
    // grows in place: nothing written before either move may be lost or changed.
    void textLargerThanABlockOfItsOwn()
    {
        // One character that needs an escape stands at each end, and in the middle é takes one
        // UTF-16 unit but two bytes of UTF-8.
        QString chunk(2'000'000, u'a');
        chunk[0] = u'"';
        chunk[999'999] = u'\u00e9';
        chunk[1'999'999] = u'\n';
        // Written out by hand: 999,998 letters before the é and 999,999 after it, which with
        // quotes and escapes makes 2,000,005 bytes.
        const QByteArray written = "\"\\\"" + QByteArray(999'998, 'a') + "\xc3\xa9" + QByteArray(999'999, 'a') + "\\n\"";
        QByteArrayList expected(40, written);

        const QByteArray oneTurn = Json::encode(QList<QString>(40, chunk));
        // Forty chunks come to about 80 million bytes, above the 67,108,864 that 64 << 20 stands
        // for. This guards the test itself: a smaller text might never leave the heap.
        QVERIFY(oneTurn.size() > 64 << 20);
        QVERIFY(oneTurn == '[' + expected.join(',') + ']');
    }

    void nonFiniteNumbersCannotBeWritten()
    {
        // The finite number comes first, so the failure strikes when part of the list has already
        // been handled; it must still throw and not return half a text.
        QVERIFY_THROWS_EXCEPTION(Json::EncodeError, Json::encode(QList<double>{1.0, qInf()}));
    }

private:
    // The doubled backslashes leave JSON escapes in the text given to object(), so the card starts
    // from escaped letters, line feeds and quotes. The empty notes, the negative position and the
    // nested link list add further shapes for the writer.
    static QJsonObject cardRowWithText()
    {
        return object("{'id': 'c1', 'board_id': 'b1', 'user_id': 'u1', 'organization_id': 'o1',"
                      "'title': 'Tom &amp; Jerry \\u00e9', 'script': '<p>a\\nb \\\"q\\\" \\u2713</p>',"
                      "'shoot_notes': '', 'caption': 'Cap &lt;3', 'hashtags': '#a',"
                      "'reference_links': [{'url': 'https://e.com/a?b=1', 'title': 'E', 'added_at': 'x'}],"
                      "'status': 'scripting', 'position': -3, 'priority': 'high', 'tags': ['t1', 't2'],"
                      "'saved_tag_ids': ['s1'], 'color': 'teal', 'platform': 'youtube', 'content_type': 'short',"
                      "'due_date': '2026-02-03', 'created_at': '2026-01-01T10:00:00.123Z',"
                      "'updated_at': '2026-01-02T10:00:00Z', 'checklist_total': 4, 'checklist_done': 1}");
    }
};

QTEST_GUILESS_MAIN(TestJsonTextWriter)
#include "tst_jsontextwriter.moc"
