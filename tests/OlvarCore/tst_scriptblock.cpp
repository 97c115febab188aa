/*
 * Checks script blocks and their inline runs: mark bits, plain text, emptiness, equality, hashing
 * and the JSON form. Small builders make the blocks, and the same values serve as expected results
 * for decoding, so equality has to hold for the JSON tests to mean anything. Decoding is tested
 * from literal text and again after encoding. The failing cases then fix how strict it is, down to
 * blocks nested in blocks.
 */
#include "OlvarCore/Json/OlvarJSON.h"
#include "OlvarCore/Script/ScriptBlock.h"

#include <QSet>
#include <QTest>

namespace {
using Blocks = QList<ScriptBlock>;

// The arguments are text, marks, link, mention id, mention value and style. Both mention parts are
// optional so that tests can leave out either one.
InlineRun mention(std::optional<QString> id, std::optional<QString> value, QString text = {})
{
    return InlineRun(std::move(text), {}, std::nullopt, std::move(id), std::move(value), std::nullopt);
}

// The default id matches the "B1" in the JSON rows of jsonForm_data, so a block built here can
// equal a decoded one. Siblings that must differ need an id of their own.
ScriptBlock block(ScriptBlockKind kind, QList<InlineRun> runs = {}, Blocks children = {}, QString id = "B1")
{
    return ScriptBlock(std::move(id), std::move(kind), std::move(runs), std::move(children), false);
}

ScriptBlock paragraph(const QString &text)
{
    return block(ScriptBlockKind::paragraph(), {InlineRun::withText(text)});
}
} // namespace

class TestScriptBlock : public QObject
{
    Q_OBJECT

private slots:
    void marksAreABitSetThatKeepsUnknownBits()
    {
        InlineMarks marks = InlineMarks::bold | InlineMarks::italic;
        QCOMPARE(marks.rawValue, 3);
        QVERIFY(marks.contains(InlineMarks::bold));
        // contains() asks for all the given bits, so bold and code together fail although bold is
        // set. isDisjoint() is the opposite test: no bit in common.
        QVERIFY(!marks.contains(InlineMarks::bold | InlineMarks::code));
        QVERIFY(marks.isDisjoint(InlineMarks::code));
        // remove() changes the marks in place, whereas subtracting() below returns the result.
        marks.remove(InlineMarks::bold);
        QCOMPARE(marks, InlineMarks::italic);
        // 64 with bold is 65. Taking bold away must give 64 back, so the operators may not mask
        // off bits that have no name.
        QCOMPARE((InlineMarks(64) | InlineMarks::bold).subtracting(InlineMarks::bold).rawValue, 64);
        // Exclusive or cancels the shared bold bit and leaves highlight.
        QCOMPARE((InlineMarks::bold ^ (InlineMarks::bold | InlineMarks::highlight)), InlineMarks::highlight);

        // An unnamed bit survives the JSON form untouched.
        const InlineRun run = InlineRun::withText("x", InlineMarks(64));
        const InlineRun back = OlvarJSON::decode<InlineRun>(OlvarJSON::encode(run));
        QCOMPARE(back.marks.rawValue, 64);
        // 63 covers the six bits below 64, so this proves that the round trip added none of them.
        QVERIFY(back.marks.isDisjoint(InlineMarks(63)));
    }

    void blockPlainText_data()
    {
        QTest::addColumn<QList<InlineRun>>("runs");
        QTest::addColumn<QString>("expected");
        // Either mention part is enough to make a run a mention. With just an id there is no name
        // to show, and the bare "@" remains.
        QTest::newRow("mention without value") << QList<InlineRun>{mention("u1", std::nullopt)} << "@";
        QTest::newRow("mention text is not shown")
            << QList<InlineRun>{mention(std::nullopt, "reviewer", "ignored")} << "@reviewer";
        QTest::newRow("runs join without separator, marks ignored")
            << QList<InlineRun>{InlineRun::withText("Hello", InlineMarks::bold), InlineRun::withText(" world")}
            << "Hello world";
        // A single block keeps its outer spaces. Trimming happens when a whole document is turned
        // into text.
        QTest::newRow("nothing trimmed") << QList<InlineRun>{InlineRun::withText("  a ")} << "  a ";
    }
    void blockPlainText()
    {
        QFETCH(QList<InlineRun>, runs);
        QFETCH(QString, expected);
        QCOMPARE(block(ScriptBlockKind::paragraph(), runs).plainText(), expected);
    }

    void documentTextAndEmptiness_data()
    {
        QTest::addColumn<Blocks>("blocks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("empty");
        // The list has no runs of its own; its text sits in a child paragraph. That is what
        // separates the text result from the emptiness result below.
        const ScriptBlock list = block(ScriptBlockKind::bulletedList(), {}, {paragraph("item")});
        QTest::newRow("none") << Blocks{} << "" << true;
        // A divider contributes an empty string to the join: "a", "" and "b" give "a\n\nb".
        QTest::newRow("divider is an empty line")
            << Blocks{paragraph("a"), block(ScriptBlockKind::divider()), paragraph("b")} << "a\n\nb" << false;
        // Empty text does not mean an empty document. Lists, raw HTML and dividers yield no text
        // but count as content, so plainText() must not stand in for isEffectivelyEmpty().
        QTest::newRow("list items give no text but count") << Blocks{list} << "" << false;
        QTest::newRow("toggle gives its summary only")
            << Blocks{block(ScriptBlockKind::toggle(), {InlineRun::withText("More")}, {paragraph("body")})} << "More"
            << false;
        QTest::newRow("spaces and no-break spaces only")
            << Blocks{paragraph(QString::fromUtf8(" \u00A0\t "))} << "" << true;
        QTest::newRow("heading without runs") << Blocks{block(ScriptBlockKind::heading(1))} << "" << true;
        QTest::newRow("raw HTML only") << Blocks{block(ScriptBlockKind::rawHTML("<table></table>"))} << "" << false;
        QTest::newRow("divider only") << Blocks{block(ScriptBlockKind::divider())} << "" << false;
        // Trimming applies to the joined text, which removes the separator before "a" and the one
        // after "b" but keeps the line break between the blocks.
        QTest::newRow("trimmed at both ends, line separators included")
            << Blocks{paragraph(QString::fromUtf8("\u2028 a")), paragraph(QString::fromUtf8("b \u0085"))} << "a\nb"
            << false;
    }
    void documentTextAndEmptiness()
    {
        QFETCH(Blocks, blocks);
        QFETCH(QString, text);
        QFETCH(bool, empty);
        QCOMPARE(ScriptDocument::plainText(blocks), text);
        QCOMPARE(ScriptDocument::isEffectivelyEmpty(blocks), empty);
    }

    void equalityAndHashCoverEveryField()
    {
        const ScriptBlock a = paragraph("x");
        ScriptBlock b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.id = "B2";
        QVERIFY(a != b);

        const InlineRun plain = InlineRun::withText("t");
        InlineRun emptyLink = plain;
        // A link that is present but empty differs from no link at all. Equality and hash must
        // both see that, so comparing the strings alone would not do.
        emptyLink.linkURL = QString();
        QVERIFY(plain != emptyLink);
        QVERIFY(qHash(plain) != qHash(emptyLink));

        // The level and the markup are part of the kind, not just its case.
        QVERIFY(ScriptBlockKind::heading(2) != ScriptBlockKind::heading(3));
        QVERIFY(ScriptBlockKind::rawHTML("<a>") != ScriptBlockKind::rawHTML("<b>"));
        // The two equal headings collapse into one entry, which requires that qHash and equality
        // agree.
        QCOMPARE(QSet<ScriptBlockKind>(
                     {ScriptBlockKind::heading(2), ScriptBlockKind::heading(2), ScriptBlockKind::paragraph()})
                     .size(),
                 2);
    }

    void jsonForm_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ScriptBlock>("expected");
        QTest::newRow("paragraph") << QByteArray(
            R"({"id":"B1","kind":{"paragraph":{}},"runs":[{"text":"Hi","marks":0}],"children":[],"checked":false})")
                                   << paragraph("Hi");
        // Levels are stored as given; nothing clamps 7 to a usual heading range.
        QTest::newRow("heading level not limited")
            << QByteArray(R"({"id":"B1","kind":{"heading":{"level":7}},"runs":[],"children":[],"checked":false})")
            << block(ScriptBlockKind::heading(7));
        // Unknown keys do not count as cases, so one known case beside "extra" is valid. Two known
        // cases fail in strictDecodingFails.
        QTest::newRow("unknown keys beside the case are ignored")
            << QByteArray(R"({"id":"B1","kind":{"paragraph":{},"extra":1},"runs":[],"children":[],"checked":false})")
            << block(ScriptBlockKind::paragraph());
        // The markup sits under the key "_0". Another name for it is refused, as the "raw without
        // markup" row shows.
        QTest::newRow("raw HTML and a run with every field") << QByteArray(
            R"({"id":"B1","kind":{"rawHTML":{"_0":"<x>"}},"checked":true,"children":[],)"
            R"("runs":[{"text":"","marks":1,"linkURL":"l","mentionID":"u","mentionValue":"Ann","style":"c","extra":0}]})")
                                                             << ScriptBlock("B1", ScriptBlockKind::rawHTML("<x>"),
                                                                            {InlineRun("", InlineMarks::bold, "l", "u",
                                                                                       "Ann", "c")},
                                                                            {}, true);
        QTest::newRow("null optional is absent") << QByteArray(
            R"({"id":"B1","kind":{"quote":{}},"runs":[{"text":"q","marks":0,"linkURL":null}],"children":[],"checked":false})")
                                                 << block(ScriptBlockKind::quote(), {InlineRun::withText("q")});
    }
    void jsonForm()
    {
        QFETCH(QByteArray, json);
        QFETCH(ScriptBlock, expected);
        const ScriptBlock decoded = OlvarJSON::decode<ScriptBlock>(json);
        QCOMPARE(decoded, expected);
        // Compares decoded values, not text, because ignored keys and explicit nulls do not come
        // back when encoding.
        QCOMPARE(OlvarJSON::decode<ScriptBlock>(OlvarJSON::encode(decoded)), decoded);
    }

    void encodingWritesTheDocumentedKeys()
    {
        // The children get ids of their own, and they cover both a kind with a payload and one
        // without.
        const ScriptBlock nested(
            "T", ScriptBlockKind::toggle(), {InlineRun::withText("Hook", InlineMarks::bold)},
            {block(ScriptBlockKind::heading(2), {}, {}, "H"), block(ScriptBlockKind::divider(), {}, {}, "D")}, false);
        const QJsonObject json = Json::encodeValue(nested).toObject();
        QCOMPARE(json.keys(), QStringList({"checked", "children", "id", "kind", "runs"}));
        // The link, mention and style keys are missing because those optionals are unset; they are
        // not written as null.
        QCOMPARE(Json::serialize(json["runs"].toArray().at(0)), R"({"marks":1,"text":"Hook"})");
        QCOMPARE(Json::serialize(json["children"].toArray().at(0).toObject()["kind"]), R"({"heading":{"level":2}})");
        // A kind without payload is still written as an object, which the decoder demands: "case
        // value not an object" fails.
        QCOMPARE(Json::serialize(json["children"].toArray().at(1).toObject()["kind"]), R"({"divider":{}})");
        QCOMPARE(OlvarJSON::decode<ScriptBlock>(OlvarJSON::encode(nested)), nested);
    }

    void strictDecodingFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("description"); // empty: any failure
        const QString keys = "Invalid number of keys found, expected one.";
        // Builds a block that is valid apart from the given kind, so the kind is what causes the
        // failure.
        auto withKind = [](const char *kind) {
            return QByteArray(R"({"id":"B","runs":[],"children":[],"checked":false,"kind":)") + kind + "}";
        };
        QTest::newRow("no case") << withKind("{}") << keys;
        QTest::newRow("two cases") << withKind(R"({"paragraph":{},"quote":{}})") << keys;
        QTest::newRow("case value not an object") << withKind(R"({"paragraph":1})") << "";
        QTest::newRow("heading without level") << withKind(R"({"heading":{}})") << "";
        QTest::newRow("fractional level") << withKind(R"({"heading":{"level":2.5}})") << "";
        QTest::newRow("raw without markup") << withKind(R"({"rawHTML":{"markup":"x"}})") << "";
        QTest::newRow("missing checked") << QByteArray(R"({"id":"B","kind":{"divider":{}},"runs":[],"children":[]})")
                                         << "";
        QTest::newRow("run without marks")
            << QByteArray(R"({"id":"B","kind":{"divider":{}},"runs":[{"text":"a"}],"children":[],"checked":false})")
            << "";
        QTest::newRow("marks as text") << QByteArray(
            R"({"id":"B","kind":{"divider":{}},"runs":[{"text":"a","marks":"1"}],"children":[],"checked":false})")
                                       << "";
        QTest::newRow("optional of wrong type") << QByteArray(
            R"({"id":"B","kind":{"divider":{}},"runs":[{"text":"a","marks":0,"style":3}],"children":[],"checked":false})")
                                                << "";
        // The broken block lies two levels down. Its error must reach the caller instead of the
        // child being dropped, since a silent loss would damage the script on the next save.
        QTest::newRow("bad grandchild fails the whole block") << QByteArray(
            R"({"id":"B","kind":{"toggle":{}},"runs":[],"checked":false,"children":[{"id":"C","kind":{"toggle":{}},"runs":[],"checked":false,"children":[{"id":1}]}]})")
                                                              << "";
    }
    void strictDecodingFails()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, description);
        try {
            OlvarJSON::decode<ScriptBlock>(json);
            // Reached when decoding succeeds. Without it a row that wrongly decodes would pass
            // unnoticed.
            QFAIL("decoded");
        } catch (const Json::DecodeError &error) {
            // Just the two rows about the number of cases fix the wording and the error kind. The
            // rest accept any DecodeError; another exception type is not caught here and fails the
            // test.
            if (!description.isEmpty()) {
                QCOMPARE(error.description(), description);
                QCOMPARE(error.kind(), Json::DecodeError::Kind::TypeMismatch);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestScriptBlock)
#include "tst_scriptblock.moc"
