/*
 * Checks colour parsing, the colour and font tokens, the switch between light and dark, the icon
 * table, the animation curves and the widget style. Expected colours mostly come from resolving a
 * token for an appearance, and are then looked for in the palette, the style sheet or drawn
 * pixels. The Theme instance is shared by the whole process and keeps the mode a test leaves it
 * in, so a test that depends on the mode sets it first. One test reads the source tree itself, and
 * needs OLVAR_SOURCE_DIR to name its root.
 */
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/AppearancePortal.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/HexColor.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/ThemePalette.h"
#include "OlvarUI/Theme/ThemeStyle.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <memory>

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void hexInteger()
    {
        QCOMPARE(HexColor::fromHex(0x123456), QColor(0x12, 0x34, 0x56));
        // Bits above the lower 24 are dropped: 0x1FF0000 keeps FF0000 and gives plain red, with no
        // alpha taken from the extra digit.
        QCOMPARE(HexColor::fromHex(0x1FF0000), QColor(255, 0, 0));
        QCOMPARE(HexColor::fromHex(0x123456).alphaF(), 1.0f);
    }

    void hexString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rgb"); // -1: no colour
        QTest::newRow("short with hash") << "#FFF" << 0xFFFFFF;
        QTest::newRow("short without hash") << "fff" << 0xFFFFFF;
        // In the short form each digit is doubled, so F0a becomes FF 00 AA.
        QTest::newRow("mixed case") << "F0a" << 0xFF00AA;
        QTest::newRow("white space around") << "  #0a0B0c\n" << 0x0A0B0C;
        // The sign counts as one of the six characters and the other five are read as the number:
        // 0xFFFFF, which is 0FFFFF when padded. A minus passes only when the number is zero.
        QTest::newRow("plus sign") << "+FFFFF" << 0x0FFFFF;
        QTest::newRow("minus zero") << "-00000" << 0x000000;
        QTest::newRow("minus non-zero") << "-00001" << -1;
        QTest::newRow("alpha channel") << "#80FF0080" << -1;
        QTest::newRow("four digits") << "#FFFF" << -1;
        QTest::newRow("two hashes") << "##FFF" << -1;
        QTest::newRow("lone hash") << "#" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("inner space") << "12 456" << -1;
        QTest::newRow("non-hex letters doubled") << u"\u00E90\u00E9"_qs << -1;
        // These are five code units but three characters as a reader counts them. Three is the
        // length of the short form, yet an accented e is no hex digit.
        QTest::newRow("combining marks count as one character") << u"e\u03010e\u0301"_qs << -1;
        QTest::newRow("plus plus") << "++FFFF" << -1;
    }

    void hexString()
    {
        QFETCH(QString, text);
        QFETCH(int, rgb);
        const auto color = HexColor::fromHexString(text);
        if (rgb < 0) {
            QVERIFY2(!color, qPrintable(text));
        } else {
            QVERIFY2(color, qPrintable(text));
            // QColor::rgb() carries the alpha in its top byte, so it is masked off here and
            // checked separately on the next line.
            QCOMPARE(color->rgb() & 0xFFFFFF, QRgb(rgb));
            QCOMPARE(color->alphaF(), 1.0f);
        }
    }

    void tokensResolvePerAppearance()
    {
        QCOMPARE(OColors::ink.resolve(Appearance::Light), QColor(0x17, 0x15, 0x0F));
        QCOMPARE(OColors::ink.resolve(Appearance::Dark), QColor(0xF5, 0xF4, 0xF1));
        // The muted tokens go darker in the dark appearance, the tints lighter.
        QVERIFY(OColors::inkTertiary.resolve(Appearance::Dark).lightness()
                < OColors::inkTertiary.resolve(Appearance::Light).lightness());
        QVERIFY(OColors::priorityNone.resolve(Appearance::Dark).lightness()
                < OColors::priorityNone.resolve(Appearance::Light).lightness());
        QCOMPARE(OColors::checklistDone.resolve(Appearance::Dark), QColor(0x34, 0xD3, 0x99));
        // QColor keeps its channels as integers, so an alpha of 0.05 comes back slightly off and
        // cannot be compared exactly.
        QVERIFY(qAbs(OColors::shadow(Appearance::Light).alphaF() - 0.05f) < 0.001f);
        QVERIFY(qAbs(OColors::shadow(Appearance::Dark).alphaF() - 0.55f) < 0.001f);
        QCOMPARE(OSpace::xxxl, 44.0);
        QCOMPARE(ORadius::pill, 999.0);
    }

    void fontsHaveFixedPixelSizes()
    {
        // QFont answers -1 for the pixel size of a font that was sized in points, so these checks
        // also show that the sizes do not depend on the screen's resolution.
        QCOMPARE(OFont::body().pixelSize(), 16);
        QCOMPARE(OFont::headline().pixelSize(), 16);
        QCOMPARE(OFont::body().weight(), QFont::Normal);
        QCOMPARE(OFont::headline().weight(), QFont::DemiBold);
        QCOMPARE(OFont::caption().pixelSize(), 12);
        QCOMPARE(OFont::largeTitle().pixelSize(), 32);
    }

    void forcedModeRecoloursPaletteAndRepaints()
    {
        Theme &theme = Theme::instance();
        // Light is forced before the spy is attached. The step to Dark is then a real change, and
        // the only one counted, whatever mode an earlier test or the desktop had left.
        theme.setMode(Theme::Mode::Light);
        QSignalSpy changed(&theme, &Theme::appearanceChanged);
        theme.setMode(Theme::Mode::Dark);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(theme.appearance(), Appearance::Dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), OColors::paper.resolve(Appearance::Dark));
        QCOMPARE(QApplication::palette().color(QPalette::Text), OColors::ink.resolve(Appearance::Dark));
        QCOMPARE(oColor(OColors::ink), OColors::ink.resolve(Appearance::Dark));
        // Setting the mode already in force must stay silent: the count remains one, and listeners
        // are not made to repaint for nothing.
        theme.setMode(Theme::Mode::Dark);
        QCOMPARE(changed.size(), 1);
        theme.setMode(Theme::Mode::Light);
        QCOMPARE(QApplication::palette().color(QPalette::Base), OColors::surface.resolve(Appearance::Light));
    }

    void settingValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<Theme::Mode>("mode");
        QTest::newRow("light") << "light" << Theme::Mode::Light;
        QTest::newRow("dark, any case") << " Dark " << Theme::Mode::Dark;
        QTest::newRow("system") << "system" << Theme::Mode::System;
        QTest::newRow("absent") << "" << Theme::Mode::System;
        QTest::newRow("unknown") << "sepia" << Theme::Mode::System;
    }

    void settingValues()
    {
        QFETCH(QString, value);
        QFETCH(Theme::Mode, mode);
        QCOMPARE(Theme::modeFromSetting(value), mode);
        // Writing the mode out and reading it back must give the same mode. The row " Dark " reads
        // as Dark, is written in the form the settings use, and reads as Dark again.
        QCOMPARE(Theme::modeFromSetting(Theme::settingFromMode(mode)), mode);
    }

    void portalValues()
    {
        QCOMPARE(AppearancePortal::appearanceFromValue(QVariant(1u)), Appearance::Dark);
        QCOMPARE(AppearancePortal::appearanceFromValue(QVariant(2u)), Appearance::Light);
        // Zero is the portal's way of saying that the user has no preference. It gives no
        // appearance, as do a number outside the known ones and an empty variant, which leaves the
        // choice to the caller.
        QCOMPARE(AppearancePortal::appearanceFromValue(QVariant(0u)), std::nullopt);
        QCOMPARE(AppearancePortal::appearanceFromValue(QVariant(7u)), std::nullopt);
        QCOMPARE(AppearancePortal::appearanceFromValue(QVariant()), std::nullopt);
        // Read answers the value wrapped twice.
        const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))));
        QCOMPARE(AppearancePortal::appearanceFromValue(wrapped), Appearance::Dark);
        QCOMPARE(Theme::appearanceForWindowColor(QColor(0x20, 0x20, 0x20)), Appearance::Dark);
        QCOMPARE(Theme::appearanceForWindowColor(QColor(0xEF, 0xEF, 0xEF)), Appearance::Light);
    }

    void everySymbolHasItsIcon()
    {
        const QStringList names = Symbols::names();
        // A floor on the count, because the loop below would pass without checking anything if the
        // list came back empty.
        QVERIFY(names.size() > 90);
        for (const QString &name : names)
            QVERIFY2(QFile::exists(Symbols::resourcePath(name)), qPrintable(name));
        QVERIFY(QFile::exists(QStringLiteral(":/olvar/icons/LICENSE")));
        QVERIFY(Symbols::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
        QVERIFY(Symbols::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::black).isNull());
    }

    // Symbol names are plain strings at their call sites, so a name the table lacks draws nothing and
    // says nothing. Every literal that looks like a symbol name must resolve: dotted names anywhere,
    // single words in a statement that hands a symbol on.
    void everySymbolTheCodeNamesHasAnIcon()
    {
        const QString root = qEnvironmentVariable("OLVAR_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "OLVAR_SOURCE_DIR is not set");
        // The quotes are part of the pattern, so the whole literal must have the shape:
        // "circle.fill" matches, while a literal with a capital or a space in it does not.
        const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\""));
        const QRegularExpression sink(QStringLiteral(
            "Symbols::|[sS]ymbol\\w*\\s*[(=:{]|\\.symbol\\b|systemImage|iconChoices|[Bb]utton\\(|smallChip\\(|"
            "icon\\w*\\s*[(=]"));
        // Identifiers and file names share the dotted shape.
        const QRegularExpression notASymbol(
            QStringLiteral("^(com|org|olvar|planner)\\.|\\.(json|svg|png|ini|desktop|txt|sql)$"));
        // Misses are gathered rather than failed on one by one, so a single run lists them all
        // with the file each stands in.
        QStringList unknown;
        int checked = 0;
        for (const char *folder : {"OlvarApp", "OlvarUI", "OlvarWidgets"}) {
            QDirIterator files(root + u'/' + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                               QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                if (path.endsWith(QLatin1String("Theme/Symbols.cpp")))
                    continue;
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                // Splitting at semicolons instead of line ends keeps a call together when it runs
                // over several lines, so a name on one line is still judged with the symbol call
                // on the line before it.
                for (const QString &statement : QString::fromUtf8(file.readAll()).split(u';')) {
                    const bool handsOnASymbol = sink.match(statement).hasMatch();
                    for (const QRegularExpressionMatch &m : literal.globalMatch(statement)) {
                        const QString name = m.captured(1);
                        // Pipeline stage keys are single lower-case words too, and those that have
                        // a colour are taken for keys and passed over.
                        if (notASymbol.match(name).hasMatch() || PipelineStage::colorForKey(name))
                            continue;
                        // A dotted name is checked wherever it stands. A single word is too common
                        // for that, so it counts only when its statement matches the sink pattern,
                        // for example by calling something that ends in button(.
                        if (!name.contains(u'.') && !handsOnASymbol)
                            continue;
                        ++checked;
                        if (Symbols::resourcePath(name).isEmpty())
                            unknown << QDir(root).relativeFilePath(path) + QStringLiteral(": ") + name;
                    }
                }
            }
        }
        // With the folders empty or the pattern broken, unknown would be empty as well and the
        // test would pass. The count shows that names were really looked up.
        QVERIFY(checked > 100);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    }

    void symbolsTakeTheTint()
    {
        const QColor tint(0xE1, 0x1D, 0x48);
        const QImage image = Symbols::pixmap(QStringLiteral("circle.fill"), 24, tint).toImage();
        QCOMPARE(image.size(), QSize(24, 24));
        const QColor centre = image.pixelColor(12, 12);
        // Both values include the alpha, so the middle of the disc must be opaque as well as the
        // right colour. The corner lies outside the disc and must stay clear.
        QCOMPARE(centre.rgb(), tint.rgb());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // The same symbol at the same size in another tint: a picture kept under its name and size
        // alone would come back in the first colour.
        const QImage other = Symbols::pixmap(QStringLiteral("circle.fill"), 24, Qt::white).toImage();
        QCOMPARE(other.pixelColor(12, 12).rgb(), QColor(Qt::white).rgb());
    }

    void curves()
    {
        const OCurve spring = OCurve::spring(0.55, 0.85);
        QCOMPARE(spring.at(0), 0.0);
        // A spring nears its resting value without landing on it exactly, so its end is given a
        // tolerance. The ease-out curve below must end at exactly one.
        QVERIFY(qAbs(spring.at(spring.duration()) - 1.0) < 0.002);
        const OCurve bouncy = OCurve::spring(0.32, 0.62);
        double peak = 0;
        // The overshoot is brief and falls somewhere before the end, so the curve is sampled in
        // steps of 0.005 and the highest value kept.
        for (double t = 0; t < bouncy.duration(); t += 0.005)
            peak = std::max(peak, bouncy.at(t));
        QVERIFY(peak > 1.0); // under-damped: the disc pops past its size
        const OCurve ease = OCurve::easeOut(0.15);
        QCOMPARE(ease.at(0.15), 1.0);
        // A linear curve would have covered a third of the way at this point, since 0.05 / 0.15 is
        // about 0.33.
        QVERIFY(ease.at(0.05) > 0.05 / 0.15); // ease-out runs ahead of linear
    }

    void paletteCoversStockWidgets()
    {
        for (Appearance a : {Appearance::Light, Appearance::Dark}) {
            const QPalette p = ThemePalette::palette(a);
            QCOMPARE(p.color(QPalette::Window), OColors::paper.resolve(a));
            QCOMPARE(p.color(QPalette::PlaceholderText), OColors::inkTertiary.resolve(a));
            QCOMPARE(p.color(QPalette::Highlight), OColors::ink.resolve(a));
            QCOMPARE(p.color(QPalette::HighlightedText), OColors::onInk.resolve(a));
            QVERIFY(ThemePalette::styleSheet(a).contains(OColors::hairline.resolve(a).name()));
        }
    }

    // Fusion frames a popup a shade darker than the window colour: in the dark, near black on near
    // black. Popovers take the sheets' edge instead; other frames keep Fusion's.
    void popoversTakeTheSheetEdge_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }
    void popoversTakeTheSheetEdge()
    {
        QFETCH(Appearance, appearance);
        Theme::instance().setMode(appearance == Appearance::Dark ? Theme::Mode::Dark : Theme::Mode::Light);
        ThemeStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
        const QColor edge = OColors::sheetEdge.resolve(appearance);
        const auto framed = [&](QFrame &frame) {
            // QWidget::setStyle does not take ownership. The style is declared before both frames,
            // so it is destroyed after them.
            frame.setStyle(&style);
            // A styled panel leaves the drawing of its frame to the style, which is the part under
            // test. A plain box would be drawn by QFrame itself.
            frame.setFrameShape(QFrame::StyledPanel);
            frame.setAutoFillBackground(true);
            frame.resize(120, 80);
            const QImage picture = frame.grab().toImage();
            // The middle of each side of the 120 by 80 frame, on its outermost pixel: left, right,
            // top and bottom. Corners are avoided because a style may round them.
            return std::array{picture.pixelColor(0, 40), picture.pixelColor(119, 40), picture.pixelColor(60, 0),
                              picture.pixelColor(60, 79)};
        };
        // The popup window flag is the only thing that sets this frame apart from the panel below.
        // Neither is ever shown, because grab() draws a hidden widget too.
        QFrame popover(nullptr, Qt::Popup);
        for (const QColor &side : framed(popover))
            QCOMPARE(side, edge);
        QFrame panel;
        for (const QColor &side : framed(panel))
            QVERIFY(side != edge);
    }

    // The overflow icons are read when first drawn, not as a menu bar is built: the same pictures.
    void overflowIconsAreFusionsOwn()
    {
        ThemeStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const QStyle::StandardPixmap pixmap :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon deferred = style.standardIcon(pixmap);
            const QIcon own = fusion->standardIcon(pixmap);
            // Checked first, because two null icons would give equal sizes and equal empty
            // pictures below.
            QVERIFY(!deferred.isNull());
            QCOMPARE(deferred.actualSize(QSize(16, 16)), own.actualSize(QSize(16, 16)));
            QCOMPARE(deferred.pixmap(16).toImage(), own.pixmap(16).toImage());
            // Asks a copy of the icon, at a second size and in the disabled mode, so the deferred
            // icon must also answer for states that were not drawn before.
            QCOMPARE(QIcon(deferred).pixmap(32, QIcon::Disabled).toImage(), own.pixmap(32, QIcon::Disabled).toImage());
        }
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
