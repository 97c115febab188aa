// A wrapped, clamped block of text shows the same lines, and the same ellipsis, however long the
// text behind them runs: compared with laying out and cutting the whole text.
#include "OlvarUI/Components/ClampedLabel.h"
#include "OlvarUI/Components/TextBlock.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>
#include <QTextLayout>
#include <QtMath>

namespace {

// The plain way: the whole text laid out, the last line shown elided from everything after it.
QStringList wholeTextLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    // QTextLayout breaks a line at a line separator, not at a line feed. The swap is one character
    // for one, so offsets into flat are offsets into text as well.
    QString flat = text;
    flat.replace(QChar::LineFeed, QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the range is read, since it decides how many characters the
        // line takes. The floor of one keeps a zero or negative width from reaching the layout.
        line.setLineWidth(std::max<qreal>(1, width));
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    QStringList out;
    const int shown = std::min<int>(maxLines, int(ranges.size()));
    for (int i = 0; i < shown; ++i) {
        QString piece = flat.mid(ranges.at(i).first, ranges.at(i).second);
        // Only the last line shown is cut, and only when more lines follow. It is given everything
        // from its own start, so the ellipsis falls where the width runs out and not at the word
        // wrap. With "First line\nSecond line\n" and a note in two lines, the piece cut is "Second
        // line Pitch the sponsor...", the breaks having become spaces.
        if (i == shown - 1 && shown < ranges.size())
            piece = QFontMetricsF(font).elidedText(flat.mid(ranges.at(i).first).replace(QChar::LineSeparator, u' '),
                                                   Qt::ElideRight, width);
        // A range can take in the separator that ended its line and the spaces that hang past the
        // edge, and neither is part of what is shown.
        out.append(piece.remove(QChar::LineSeparator).trimmed());
    }
    return out;
}

} // namespace

class TestTextBlock : public QObject
{
    Q_OBJECT

private slots:
    void linesMatchTheWholeTextsLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("maxLines");
        const QString note = QStringLiteral("Pitch the sponsor read after the intro, keep it under forty seconds and "
                                            "mention the discount code twice. ")
                                 .repeated(40);
        QTest::newRow("a long note in two lines") << note << 280.0 << 2;
        QTest::newRow("a long note in six wide lines") << note << 500.0 << 6;
        QTest::newRow("a long note in one narrow line") << note << 90.0 << 1;
        QTest::newRow("narrow letters, more to a line than guessed")
            << QStringLiteral("ill lil ").repeated(900) << 280.0 << 2;
        QTest::newRow("spaces hanging past each line's end")
            << (QStringLiteral("take") + QString(400, u' ')).repeated(40) << 280.0 << 2;
        // Each piece is 302 code units long, yet only "go" has any width, so a guess at the
        // characters per line from the width falls far short.
        QTest::newRow("letters that take no width")
            << (QStringLiteral("go") + QString(300, QChar(0x200b))).repeated(40) << 280.0 << 2;
        QTest::newRow("letters carrying many accents")
            << (QStringLiteral("e") + QString(12, QChar(0x301)) + u' ').repeated(800) << 280.0 << 2;
        QTest::newRow("wide letters") << QStringLiteral("WMW MWM ").repeated(500) << 280.0 << 2;
        // There is no word boundary to break at, so the lines must break inside the word.
        QTest::newRow("one word longer than every line") << QString(6000, u'a') << 200.0 << 2;
        QTest::newRow("a word too long for a line after a short one")
            << QStringLiteral("Intro ") + QString(6000, u'a') << 200.0 << 2;
        QTest::newRow("short lines, then a long one") << QStringLiteral("one\n").repeated(3) + note << 280.0 << 2;
        QTest::newRow("a break right after the lines shown")
            << QStringLiteral("First line\nSecond line\n") + note << 280.0 << 2;
        // Each pictograph is two code units, 6002 in all, so a cut at an arbitrary offset could
        // leave half a pair at the end.
        QTest::newRow("pictographs in pairs of code units")
            << QStringLiteral("\U0001F600").repeated(3001) << 150.0 << 2;
        QTest::newRow("accents made of two characters") << QStringLiteral("cafe\u0301 ").repeated(1200) << 200.0 << 2;
        QTest::newRow("right to left") << QStringLiteral("שלום עולם ").repeated(600) << 240.0 << 2;
        // Hardly any letter fits in this width, yet a line still has to take something or the
        // layout would never advance.
        QTest::newRow("a width of one") << note.left(400) << 1.0 << 2;
        QTest::newRow("fits in fewer lines") << QStringLiteral("Film the unboxing") << 280.0 << 2;
        // Two lines for a limit of two: nothing is left over, so no ellipsis may appear.
        QTest::newRow("exactly as many lines as shown") << QStringLiteral("Film the\nunboxing") << 280.0 << 2;
    }
    void linesMatchTheWholeTextsLayout()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(int, maxLines);
        for (const QFont &font : {OFont::footnote(), OFont::headline()})
            QCOMPARE(TextBlock::lines(text, font, width, maxLines), wholeTextLines(text, font, width, maxLines));
    }

    // A label's size hint is as wide as its whole text up to the widest hint, however little of
    // a long text is measured for it, and a layout asking its height at the hint's width is told
    // the hint's height.
    void aLabelsHintIsItsWholeTextsWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        const QString note = QStringLiteral("Pitch the sponsor read after the intro, keep it under forty seconds. ");
        QTest::newRow("a short title") << QStringLiteral("Film the unboxing") << 2;
        QTest::newRow("a long note") << note.repeated(20) << 2;
        QTest::newRow("a little wider than the widest hint") << note.repeated(2).left(90) << 2;
        QTest::newRow("narrow letters, long") << QStringLiteral("il ").repeated(400) << 2;
        // The first 150 letters are far narrower than the 240 characters after them, so a width
        // judged from the start alone would come out too small.
        QTest::newRow("narrow letters, then wide ones")
            << QStringLiteral("i").repeated(150) + QStringLiteral("WMW ").repeated(60) << 1;
        QTest::newRow("pictographs across the measured part") << QStringLiteral("\U0001F600").repeated(300) << 2;
        QTest::newRow("letters that take no width") << QString(600, QChar(0x200b)) + QStringLiteral("end") << 2;
    }
    void aLabelsHintIsItsWholeTextsWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        for (const QFont &font : {OFont::footnote(), OFont::headline()}) {
            const ClampedLabel label(text, font, OColors::ink, maxLines);
            const QSize hint = label.sizeHint();
            // The cap comes before the rounding, so a long text gives exactly 480, while a shorter
            // one is rounded up and keeps room for its last fraction of a pixel.
            QCOMPARE(hint.width(), qCeil(std::min<qreal>(QFontMetricsF(font).horizontalAdvance(text), 480)));
            // Below the cap the heights are not compared. An advance just over 479 also rounds up
            // to 480 and is compared like a longer one.
            if (hint.width() == 480)
                QCOMPARE(hint.height(), label.heightForWidth(480));
        }
    }
};

QTEST_MAIN(TestTextBlock)
#include "tst_textblock.moc"
