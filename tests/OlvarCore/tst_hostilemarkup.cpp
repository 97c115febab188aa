/*
 * Feeds damaged or odd markup to the block reader and writer, the image splitter, the plain-text
 * and entity code and the teleprompter rules, then feeds awkward text pairs to the word diff. Qt
 * Test calls each _data method first and then runs the method of the same name once per row. The
 * markup rows carry no expected output: coming back at all is most of the test, and the rest are
 * properties that must hold for whatever a row contains. Splitting into image segments or cue
 * pieces has to be lossless, so the joined pieces are compared with the input.
 */
#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Html/HTMLText.h"
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarCore/Script/WordDiff.h"
#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include <QRegularExpression>
#include <QTest>

// Markup a script can hold when another client, a paste or a damaged row wrote it. Every reader
// must come back with sane output instead of crashing, looping or losing text.
class TestHostileMarkup : public QObject
{
    Q_OBJECT

private slots:
    void readersSurvive_data()
    {
        QTest::addColumn<QString>("html");
        // The two UTF-16 halves of U+1F600. They are kept as separate QChars because a string
        // literal cannot name a lone surrogate.
        const QChar high(0xD83D);
        const QChar low(0xDE00);
        QTest::newRow("lone <") << u"<"_qs;
        QTest::newRow("lone &") << u"&"_qs;
        QTest::newRow("unclosed tag") << u"<p"_qs;
        QTest::newRow("unclosed void at end") << u"<br"_qs;
        QTest::newRow("void with > in quotes") << u"<img alt=\"a>b\">"_qs;
        QTest::newRow("unclosed quote") << u"<a href=\"x>y</a>"_qs;
        QTest::newRow("unclosed comment") << u"<!-- <p>a</p>"_qs;
        QTest::newRow("comment at end") << u"<p>a</p><!--"_qs;
        QTest::newRow("cdata") << u"<p><![CDATA[x<y]]></p>"_qs;
        QTest::newRow("doctype") << u"<!DOCTYPE html><p>a</p>"_qs;
        QTest::newRow("processing instruction") << u"<?xml version=\"1.0\"?><p>a</p>"_qs;
        QTest::newRow("stray root end") << u"a</root><p>b</p>"_qs;
        QTest::newRow("nested root") << u"<root><root><p>a</p></root></root>"_qs;
        QTest::newRow("crossing tags") << u"<b><i>x</b></i>"_qs;
        // The _qs literal carries its length, so the text continues past the embedded NUL instead
        // of ending there.
        QTest::newRow("nul and controls") << QString(u"<p>a\u0000b\u0001c</p>"_qs);
        // 1114112 is 0x110000, one past the last code point U+10FFFF, and 0xD800 is half a
        // surrogate pair.
        QTest::newRow("forbidden reference") << u"<p>&#0;&#1;&#xD800;&#1114112;</p>"_qs;
        // The first number does not fit in 64 bits, and the second reference has no digits at all.
        QTest::newRow("huge reference") << u"<p>&#99999999999999999999999;&#x;</p>"_qs;
        QTest::newRow("lone high surrogate") << QStringLiteral("<p>a") + high + QStringLiteral("</p>");
        QTest::newRow("lone low surrogate") << QStringLiteral("<p>") + low + QStringLiteral("b</p>");
        // Both halves are present but in the wrong order, so they never form a character.
        QTest::newRow("swapped pair") << QString(low) + high;
        QTest::newRow("surrogate in attribute") << QStringLiteral("<p title=\"") + high + QStringLiteral("\">x</p>");
        // A reader that recursed once per element would need 5000 nested calls here.
        QTest::newRow("deep nesting") << u"<div>"_qs.repeated(5000) + u"x"_qs + u"</div>"_qs.repeated(5000);
        // 600 levels here and 500 in the next row must pass the same checks, so a nesting limit
        // may change the structure but not make split or splitCues drop text.
        QTest::newRow("deep toggles") << u"<details><summary>s</summary>"_qs.repeated(600)
                + u"</details>"_qs.repeated(600);
        QTest::newRow("toggles as deep as allowed")
            << u"<details><summary>s</summary>"_qs.repeated(500) + u"</details>"_qs.repeated(500);
        QTest::newRow("deep unclosed") << u"<b>"_qs.repeated(20000);
        QTest::newRow("many figures open") << u"<figure data-type=\"image\">"_qs.repeated(300);
        QTest::newRow("figure closes twice") << u"<figure data-type=\"image\"><img src=x></figure></figure>"_qs;
        QTest::newRow("figure inside p") << u"<p><figure data-type=\"image\"><img src=x></figure>t</p>"_qs;
        QTest::newRow("self-closed figure") << u"<figure data-type='image'/><p>a</p>"_qs;
        QTest::newRow("empty list") << u"<ul></ul><ol></ol><details></details>"_qs;
        QTest::newRow("mention without ids") << u"<p><span data-type=\"mention\"></span></p>"_qs;
        QTest::newRow("uppercase everything") << u"<P><BR><HR><IMG SRC=x></P>"_qs;
        QTest::newRow("hidden never closed") << u"<div contenteditable=\"false\"><p>secret"_qs;
        // Unbalanced and empty brackets: splitCues must hand back every bracket, since its pieces
        // are joined and compared with the input.
        QTest::newRow("cue brackets") << u"<p>[a][b]]][[[</p>[]"_qs;
        QTest::newRow("only whitespace tags") << u"<p> </p>\n<p>\u00A0</p>"_qs;
    }

    void readersSurvive()
    {
        QFETCH(QString, html);

        // At least one block is required even where the markup has no content, as in the empty
        // list row.
        const QList<ScriptBlock> blocks = ScriptHTMLDeserializer::blocks(html);
        QVERIFY(!blocks.isEmpty());
        const QString written = ScriptHTMLSerializer::html(blocks);
        // What the serializer writes must be readable again. Equality with the first blocks is not
        // asked for.
        QVERIFY(!ScriptHTMLDeserializer::blocks(written).isEmpty());

        QString rejoined;
        for (const ScriptImageBlock::Segment &segment : ScriptImageBlock::split(html))
            rejoined += segment.text;
        QCOMPARE(rejoined, html);
        // The results of these calls are dropped; they only have to return.
        ScriptImageBlock::isImageFigure(html);
        ScriptImageBlock::imageURL(html, u"media.example.com"_qs);
        ScriptImageBlock::imageID(html);

        HTMLText::plainText(html);
        HTMLText::wordCount(html);
        HTMLEntities::decode(html);

        // No blocks at all is accepted here, but a block without text is not.
        for (const PrompterBlock &block : TeleprompterRules::blocks(html))
            QVERIFY(!block.text().isEmpty());
        TeleprompterRules::wordCount(TeleprompterRules::blocks(html));
        TeleprompterRules::decodeEntities(html);
        QString cues;
        for (const TeleprompterRules::CuePiece &piece : TeleprompterRules::splitCues(html))
            cues += piece.text;
        QCOMPARE(cues, html);
    }

    // Whatever the texts, the old words are the equal and removed ones, and the new words the
    // equal and added ones, each in order.
    void diffKeepsEveryWord_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        const QChar high(0xD83D);
        // The old text has a lone high half at each end, the new one ends in a lone low half.
        QTest::newRow("lone surrogates") << QString(high) + u" a "_qs + high << u"a "_qs + QChar(0xDE00);
        QTest::newRow("combining start") << u"\u0301a b"_qs << u"\u0301a c"_qs;
        // Neither side holds a word, so both word lists must come out empty.
        QTest::newRow("only separators") << u" \t\n\u2028"_qs << u"\u00A0 "_qs;
        QTest::newRow("emoji clusters") << u"👍🏽 x 👨‍👩‍👧"_qs << u"👨‍👩‍👧 x"_qs;
        // The same word, once with a precomposed é and once as e plus U+0301.
        QTest::newRow("canonical twins") << u"caf\u00E9 x"_qs << u"cafe\u0301 y"_qs;
    }

    void diffKeepsEveryWord()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QStringList fromOld;
        QStringList fromNew;
        for (const DiffSegment &segment : WordDiff::diff(oldText, newText)) {
            QVERIFY(!segment.text.isEmpty());
            // An equal segment passes both conditions and so lands in both lists.
            if (segment.kind != DiffSegment::Kind::Insert)
                fromOld << segment.text;
            if (segment.kind != DiffSegment::Kind::Delete)
                fromNew << segment.text;
        }
        // An equal segment has one text for two sides, so it can match only one spelling of a word
        // such as café. Normalizing to NFC makes both spellings compare alike.
        const auto words = [](const QString &text) {
            QStringList list;
            for (const QString &word : text.split(QRegularExpression(u"[\\s\u00A0\u2028]+"_qs), Qt::SkipEmptyParts))
                list << word.normalized(QString::NormalizationForm_C);
            return list.join(u' ');
        };
        // Segments are joined with a space, so a diff that cut inside a word would be caught: "ab"
        // returned as "a" and "b" reads "a b".
        QCOMPARE(words(fromOld.join(u' ')), words(oldText));
        QCOMPARE(words(fromNew.join(u' ')), words(newText));
    }
};

QTEST_GUILESS_MAIN(TestHostileMarkup)
#include "tst_hostilemarkup.moc"
