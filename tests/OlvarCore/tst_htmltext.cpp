/*
 * Pins down how entities are decoded, how markup becomes plain text, how words are counted and how
 * plain text becomes paragraphs. Each is a table of inputs with the exact output, run row by row.
 * The last test calls the decoder and the plain-text conversion from many threads at once and
 * expects the same answers as a single caller would get.
 */
#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Html/HTMLText.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentMap>

class TestHtmlText : public QObject
{
    Q_OBJECT

private slots:
    void decodeEntities_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Decoding must not look at its own output again: a second pass would turn the result into
        // a bare "<".
        QTest::newRow("single pass") << "&amp;lt;"
                                     << "&lt;";
        QTest::newRow("upper name") << "&AMP;"
                                    << "&";
        QTest::newRow("mixed name") << "&Amp;"
                                    << "&";
        QTest::newRow("nbsp is a plain space") << "a&nbsp;b"
                                               << "a b";
        QTest::newRow("decimal") << "&#65;"
                                 << "A";
        QTest::newRow("decimal zeros") << "&#0065;"
                                       << "A";
        QTest::newRow("hex") << "&#x41;"
                             << "A";
        QTest::newRow("hex upper X") << "&#X41;"
                                     << "A";
        QTest::newRow("astral") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
        // References that name no character stay as written. 0xD800 is a surrogate, and 1114112 in
        // the next row is 0x110000, one more than Unicode allows.
        QTest::newRow("surrogate") << "&#xD800;"
                                   << "&#xD800;";
        QTest::newRow("beyond unicode") << "&#1114112;"
                                        << "&#1114112;";
        // The value exceeds 64 bits, so it must be rejected rather than wrap round to some valid
        // character.
        QTest::newRow("overflow") << "&#99999999999999999999;"
                                  << "&#99999999999999999999;";
        // Zero is decoded, unlike the rejected numbers above. The expected string is built from a
        // QChar because it has length one, which a plain "" would not.
        QTest::newRow("zero") << "&#0;" << QString(QChar(0));
        QTest::newRow("one letter name") << "&a;"
                                         << "&a;";
        QTest::newRow("no semicolon") << "&copy"
                                      << "&copy";
        QTest::newRow("space inside") << "& amp;"
                                      << "& amp;";
        QTest::newRow("unknown") << "&unknown;"
                                 << "&unknown;";
        QTest::newRow("lone ampersand") << "&"
                                        << "&";
        QTest::newRow("several") << "Tom &amp; Jerry &mdash; &ldquo;hi&rdquo;"
                                 << QString::fromUtf8("Tom & Jerry \u2014 \u201Chi\u201D");
        // A valid HTML name that the decoder does not know is left alone, just like a made-up one.
        QTest::newRow("not in table") << "&frac12;"
                                      << "&frac12;";
    }
    void decodeEntities()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(HTMLEntities::decode(input), expected);
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("paragraphs") << "<p>a</p><p>b</p>"
                                    << "a\nb";
        // Each item starts with a bullet and a space, which wordCount below depends on.
        QTest::newRow("list") << "<ul><li>x</li><li>y</li></ul>" << QString::fromUtf8("\u2022 x\n\u2022 y");
        QTest::newRow("br") << "a<br>b"
                            << "a\nb";
        QTest::newRow("BR self-closing") << "a<BR/>b"
                                         << "a\nb";
        QTest::newRow("br spaced") << "a<br />b"
                                   << "a\nb";
        // Only the bare forms above give a line feed; with an attribute the tag is simply removed.
        QTest::newRow("br with attribute") << "a<br class=x>b"
                                           << "ab";
        QTest::newRow("link tag") << "<link rel=x>t" << QString::fromUtf8("\u2022 t");
        // Entities have to be decoded after the tags are stripped. The other way round, the
        // escaped <b> would become a tag and vanish from the text.
        QTest::newRow("escaped markup") << "&lt;b&gt;bold&lt;/b&gt;"
                                        << "<b>bold</b>";
        // Five line feeds shrink to two, so one blank line survives.
        QTest::newRow("line feeds collapse") << "a\n\n\n\n\nb"
                                             << "a\n\nb";
        QTest::newRow("trimmed") << "\n\n  <p>x</p>  \n"
                                 << "x";
    }
    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(HTMLText::plainText(html), expected);
    }

    void wordCount_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<qint64>("words");
        // Words are counted in the text with its bullets: "• Hi there" gives three.
        QTest::newRow("bullet is a word") << "<ul><li>Hi there</li></ul>" << qint64(3);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no-break space separates") << QString::fromUtf8("one\u00A0two") << qint64(2);
        QTest::newRow("paragraphs") << "<p>one</p><p>two</p>" << qint64(2);
    }
    void wordCount()
    {
        QFETCH(QString, html);
        QFETCH(qint64, words);
        QCOMPARE(HTMLText::wordCount(html), words);
    }

    void paragraphs_data()
    {
        // Every line becomes a paragraph of its own, so a blank line gives an empty one, and empty
        // text still gives one paragraph.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("empty") << ""
                               << "<p></p>";
        QTest::newRow("lines") << "a\n\nb"
                               << "<p>a</p><p></p><p>b</p>";
        QTest::newRow("escaped") << "1 < 2 & 3"
                                 << "<p>1 &lt; 2 &amp; 3</p>";
    }
    void paragraphs()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(HTMLText::html(text), html);
    }

    void concurrentUse()
    {
        // 4000 inputs but only 900 different texts, so threads meet both new and repeated ones.
        // For i = 27 the text is "n&27" and the reference is 66, the letter B.
        QList<int> inputs(4000);
        std::iota(inputs.begin(), inputs.end(), 0);
        // The workers return a bool and the check is made afterwards, because QVERIFY leaves the
        // enclosing function without a value and so cannot stand in this lambda.
        const QList<bool> ok = QtConcurrent::blockingMapped(inputs, [](int i) {
            const QString html = QStringLiteral("<p>n&amp;%1</p>").arg(i % 900);
            return HTMLText::plainText(html) == QStringLiteral("n&%1").arg(i % 900)
                && HTMLEntities::decode(QStringLiteral("&#%1;").arg(65 + i % 26)) == QChar(65 + i % 26);
        });
        QVERIFY(!ok.contains(false));
    }
};

QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
