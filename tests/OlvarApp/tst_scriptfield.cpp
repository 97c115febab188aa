// The script field and focus mode offscreen: keys and shortcuts go through the edit gate, paste
// takes only plain text, the toolbar acts on the selection without taking the keyboard, the
// header's buttons follow their state, focus mode edits the same document, a long script is laid
// out as it is shown and a key typed before the rest is laid out leaves no paragraph blank, and the
// field and focus mode are painted in both appearances.

#include "ScreenSuiteEnvironment.h"

#include "bench/RealisticScript.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptFormatToolbar.h"
#include "OlvarApp/Script/ScriptFocusHost.h"
#include "OlvarApp/Script/ScriptFocusMode.h"
#include "OlvarApp/Script/ScriptHighlighter.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarApp/Script/TeleprompterButton.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/SidewaysStrip.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include "tests/OlvarUI/Pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString seeded = QStringLiteral(
    "<h2>Cold open</h2><p>Start on the <strong>hook</strong>, then <em>cut</em> to "
    "<span style=\"color:#dc2626\">the reveal</span> with "
    "<span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span>.</p>"
    "<ul data-type=\"taskList\"><li data-checked=\"true\"><p>Charge batteries</p></li>"
    "<li data-checked=\"false\"><p>Book the <a href=\"https://example.com\">studio</a></p></li></ul>"
    "<figure data-type=\"image\" data-image-id=\"i1\"><img src=\"https://media.example.com/planner/u/a.png\" alt=\"\" "
    "width=\"40\" height=\"30\"></figure>"
    "<blockquote><p>Keep it under a minute.</p></blockquote>"
    "<iframe src=\"https://example.com/embed\"></iframe>");

// A window with a focus host over its content and one script field bound to a string.
struct Harness
{
    QWidget window;
    QString html;
    ScriptEditorController controller;
    ScriptField *field = nullptr;

    explicit Harness(const QString &start, bool withButtons = true, bool withTitleAbove = false)
        : html(start)
    {
        auto *layout = new QVBoxLayout(&window);
        if (withTitleAbove)
            layout->addWidget(new QLineEdit(&window));
        ScriptField::Options options;
        options.title = QStringLiteral("Script");
        options.placeholder = QStringLiteral("Write your script\u2026");
        options.minHeight = 220;
        options.showWordCount = true;
        if (withButtons) {
            options.onHistory = std::function<void()>();
            options.onTeleprompter = std::function<void()>();
        }
        field = new ScriptField(options, &controller, [this] { return html; },
                                [this](const QString &value) { html = value; }, &window);
        layout->addWidget(field);
        layout->addStretch();
        ScriptFocusHost::install(&window);
        window.resize(560, 560);
        window.show();
        field->editor()->setFocus();
        QApplication::setActiveWindow(&window);
    }
};

// A script field alone in a scrolling panel, as the card inspector shows it, bound to a string.
struct ScrollingPanel
{
    QString html;
    ScriptEditorController controller;
    QScrollArea panel;
    ScriptField *field = nullptr;

    ScrollingPanel()
    {
        ScriptField::Options options;
        options.title = QStringLiteral("Script");
        options.minHeight = 220;
        panel.setWidgetResizable(true);
        field = new ScriptField(options, &controller, [this] { return html; },
                                [this](const QString &value) { html = value; });
        panel.setWidget(field);
        panel.resize(480, 600);
        panel.show();
    }
};

} // namespace

class TestScriptField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        ScriptImageBlock::setMediaHost(QStringLiteral("media.example.com"));
    }

    void typingAndShortcutsReachTheHTML()
    {
        Harness h{QString()};
        QTest::keyClicks(h.field->editor(), QStringLiteral("Hook"));
        QTest::keyClick(h.field->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(h.field->editor(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(h.html, QStringLiteral("<p><strong>Hook</strong></p>"));
        QTest::keyClick(h.field->editor(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(h.html.contains(QStringLiteral("<s>")) || h.html.contains(QStringLiteral("<del>")));
        QTest::keyClick(h.field->editor(), Qt::Key_U, Qt::ControlModifier);
        QTest::keyClick(h.field->editor(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(h.html.contains(QStringLiteral("<u>")));
        QVERIFY(h.html.contains(QStringLiteral("<em>")));
        QCOMPARE(h.field->wordCountText(), QStringLiteral("1 words \u00B7 ~0s"));
    }

    // The caret put after a mention by the keyboard: what is typed next is plain text of its own.
    void textTypedAfterAMentionStaysText()
    {
        Harness h(QStringLiteral(
            "<p>Ask <span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span></p>"));
        QTest::keyClick(h.field->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(h.field->editor(), QStringLiteral(" today"));
        h.controller.commitHTML();
        QVERIFY2(h.html.endsWith(QStringLiteral("data-value=\"Ana\" class=\"mention\">@Ana</span> today</p>")),
                 qPrintable(h.html));
    }

    void keysBesideAPlaceholderAreGated()
    {
        Harness h(QStringLiteral("<p>ab</p>")
                  + QStringLiteral("<figure data-type=\"image\" data-image-id=\"i1\"><img "
                                   "src=\"https://media.example.com/planner/u/a.png\" alt=\"\" width=\"4\" height=\"3\"></figure>")
                  + QStringLiteral("<p>cd</p>"));
        ScriptTextView *editor = h.field->editor();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(4); // right after the placeholder
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(h.controller.beepCount(), 1);
        QTest::keyClick(editor, Qt::Key_X);
        QCOMPARE(editor->toPlainText(), QStringLiteral("ab\n\uFFFC\nx\ncd"));
        QCOMPARE(editor->textCursor().position(), 6);
        // Ctrl+A then Delete over the placeholder beeps and keeps everything.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(h.controller.beepCount(), 2);
        QVERIFY(editor->toPlainText().contains(QChar(0xFFFC)));
    }

    void pasteTakesOnlyPlainText()
    {
        Harness h{QString()};
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<b>bold</b><img src=\"https://tracker.example.com/p.png\">"));
        data->setText(QStringLiteral("bold"));
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(h.field->editor(), Qt::Key_V, Qt::ControlModifier);
        h.controller.commitHTML();
        QCOMPARE(h.html, QStringLiteral("<p>bold</p>"));
        // Pasted image data goes to the image input, not into the text.
        int offered = 0;
        h.controller.imageInputHandler = [&](const QString &, const QByteArray &bytes) {
            offered += bytes.isEmpty() ? 0 : 1;
            return true;
        };
        auto *image = new QMimeData;
        image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
        QApplication::clipboard()->setMimeData(image);
        QTest::keyClick(h.field->editor(), Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(offered, 1);
        QString refused;
        h.controller.imageInputErrorHandler = [&](const QString &message) { refused = message; };
        h.controller.setUploadingImage(true);
        h.field->editor()->paste();
        QCOMPARE(refused, QStringLiteral("Wait for the current image upload to finish, or cancel it before adding another image."));
        QVERIFY(!h.field->focusButton()->isEnabled());
    }

    void ctrlReturnTicksTheCaretLine()
    {
        Harness h(QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"false\"><p>shot</p></li></ul>"));
        QTextCursor cursor = h.field->editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        h.field->editor()->setTextCursor(cursor);
        QTest::keyClick(h.field->editor(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(h.html.contains(QStringLiteral("data-checked=\"true\"")));
        QCOMPARE(h.field->editor()->textCursor().position(), cursor.position());
        QTest::keyClick(h.field->editor(), Qt::Key_Return);
        QCOMPARE(h.field->editor()->toPlainText(), QStringLiteral("\u2611\tshot\n\u2610\t"));
    }

    void headerButtonsFollowTheirState()
    {
        Harness h{QString()};
        // Nothing to read: no teleprompter pill. History has no sheet yet: shown, disabled.
        QVERIFY(!h.field->teleprompterButton()->isVisible());
        QVERIFY(!h.field->historyButton()->isEnabled());
        QTest::keyClicks(h.field->editor(), QStringLiteral("Hello"));
        h.controller.commitHTML();
        QVERIFY(h.field->teleprompterButton()->isVisible());
        Harness bare{QString(), false};
        QVERIFY(!bare.field->teleprompterButton());
        QVERIFY(!bare.field->historyButton());
    }

    // A card panel narrower than the formatting toolbar: the field stays within the panel, and
    // the toolbar scrolls sideways under a wheel turn instead of cutting off the panel's right side.
    void aNarrowPanelScrollsTheToolbarSideways()
    {
        Harness h{QString()};
        h.window.resize(260, 560);
        QCoreApplication::processEvents();
        QCOMPARE(h.window.width(), 260);
        QVERIFY(h.field->width() <= 260);
        auto *strip = h.field->findChild<SidewaysStrip *>();
        QVERIFY(strip);
        QScrollBar *bar = strip->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QWheelEvent turn(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(strip->viewport(), &turn);
        QVERIFY(bar->value() > 0);
    }

    void focusModeEditsTheSameDocument()
    {
        QSettings().setValue(QLatin1String(ScriptFocusMode::readingScaleKey), QStringLiteral("infinity"));
        // A field above the script comes first in the window, as the card's title does.
        Harness h(QStringLiteral("<p>draft</p>"), true, true);
        QTest::keyClick(h.field->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(h.field->editor(), QStringLiteral(" two"));
        // The button commits first: focus mode starts from what was just typed.
        h.field->focusButton()->click();
        ScriptFocusHost *host = ScriptFocusHost::of(h.field);
        QVERIFY(host->isPresented());
        ScriptFocusMode *mode = host->mode();
        QCOMPARE(mode->readingScale(), 1.0);
        QCOMPARE(mode->editor()->toPlainText(), QStringLiteral("draft two"));
        QCOMPARE(QApplication::focusWidget(), mode->editor());
        mode->setReadingScale(1.6);
        QTest::keyClick(mode->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(mode->editor(), QStringLiteral(" three"));
        QTest::keyClick(mode->editor(), Qt::Key_Escape);
        QVERIFY(!host->isPresented());
        QCOMPARE(h.html, QStringLiteral("<p>draft two three</p>"));
        QCOMPARE(h.field->editor()->toPlainText(), QStringLiteral("draft two three"));
        // The keyboard is back in the field that opened focus mode: the next keys land there.
        QCOMPARE(QApplication::focusWidget(), h.field->editor());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" four"));
        h.controller.commitHTML();
        QCOMPARE(h.html, QStringLiteral("<p>draft two three four</p>"));
        // The field's own text was not rebuilt at the reading size.
        QTextCursor at(h.controller.document());
        at.setPosition(1);
        QCOMPARE(at.charFormat().font().pixelSize(), 17);
    }

    // A scale that is not one of the steps is drawn and shown as it is; the buttons then step from 100%.
    void focusModeKeepsAStoredScaleBetweenSteps_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("larger");
        QTest::newRow("below the steps") << 0.13 << QStringLiteral("13%") << 1.15;
        QTest::newRow("between steps") << 1.2 << QStringLiteral("120%") << 1.15;
        QTest::newRow("above the steps") << 4.0 << QStringLiteral("400%") << 1.15;
        QTest::newRow("a step") << 1.35 << QStringLiteral("135%") << 1.6;
    }
    void focusModeKeepsAStoredScaleBetweenSteps()
    {
        QFETCH(double, stored);
        QFETCH(QString, percent);
        QFETCH(double, larger);
        QSettings().setValue(QLatin1String(ScriptFocusMode::readingScaleKey), stored);
        Harness h(QStringLiteral("<p>draft</p>"));
        h.field->openFocusMode();
        ScriptFocusMode *mode = ScriptFocusHost::of(h.field)->mode();
        QCOMPARE(mode->readingScale(), stored);
        QCOMPARE(mode->controller()->scale(), stored);
        const QList<QLabel *> labels = mode->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *l) { return l->text() == percent; }));
        QAbstractButton *largerButton = nullptr;
        for (QAbstractButton *button : mode->findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == QStringLiteral("Larger text"))
                largerButton = button;
        }
        QVERIFY(largerButton && largerButton->isEnabled());
        largerButton->click();
        QCOMPARE(mode->readingScale(), larger);
        mode->done();
        QSettings().remove(QLatin1String(ScriptFocusMode::readingScaleKey));
    }

    // A long script is laid out as it is shown, the rest in Qt's own steps: the field is as tall as
    // an estimate meanwhile and ends exactly as tall as its text, with the look's colours on text
    // laid out late and recoloured when the appearance changes, and the caret at the start.
    void aLongScriptIsLaidOutAsItIsShown()
    {
        QString script;
        for (int i = 0; i < 400; ++i)
            script += QStringLiteral("<p>Paragraph %1 of the script, long enough to wrap over a second line in "
                                     "a panel of this width, as the writer goes on.</p>").arg(i);
        script += QStringLiteral("<blockquote><p>Quoted near the end.</p></blockquote>"
                                 "<p>Last with a <a href=\"https://example.com\">link</a>.</p>");
        Theme::instance().setMode(Theme::Mode::Light);
        ScrollingPanel p;
        ScriptEditorController &controller = p.controller;
        ScriptField *field = p.field;
        QScrollArea &panel = p.panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        p.html = script;
        controller.reload(p.html);
        QTextDocument *document = controller.document();
        const auto laidOut = [](const QTextBlock &block) { return block.layout()->lineCount() > 0; };
        QVERIFY(!laidOut(document->lastBlock()));
        QVERIFY(field->editor()->sizeHint().height() > panel.height());

        QTRY_VERIFY_WITH_TIMEOUT(laidOut(document->lastBlock()), 30000);
        // The text beyond the first screen takes its colours in steps, which may end after Qt's.
        QTRY_VERIFY_WITH_TIMEOUT(!ScriptHighlighter::of(document)->isPending(), 30000);
        const int exact = int(std::ceil(document->size().height())) + 20;
        QTRY_COMPARE(field->editor()->height(), exact);

        const auto colourAt = [&](const QString &word) {
            const QTextBlock block = document->find(word).block();
            for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
                if (range.start <= block.text().indexOf(word) && block.text().indexOf(word) < range.start + range.length)
                    return range.format.foreground().color();
            }
            return QColor();
        };
        QCOMPARE(colourAt(QStringLiteral("link")), QGuiApplication::palette().color(QPalette::Link));
        QCOMPARE(colourAt(QStringLiteral("Quoted")), oColor(OColors::inkSecondary));
        Theme::instance().setMode(Theme::Mode::Dark);
        QCOMPARE(colourAt(QStringLiteral("Quoted")), oColor(OColors::inkSecondary));
        QVERIFY(laidOut(document->find(QStringLiteral("Quoted")).block()));
        Theme::instance().setMode(Theme::Mode::Light);

        // The caret let go during the load is back at the start, and typing lands there.
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("X"));
        QVERIFY(document->begin().text().startsWith(QStringLiteral("XParagraph 0")));
    }

    // Qt goes on laying out a long script in steps after it shows. A key typed before those end,
    // anywhere in the text, must leave every paragraph with its lines: none may stay blank.
    void anEarlyKeyLeavesNoParagraphBlank_data()
    {
        QTest::addColumn<double>("where");
        QTest::newRow("at the start") << 0.0;
        QTest::newRow("on the first screen's last lines") << 0.01;
        QTest::newRow("beyond what is laid out") << 0.6;
    }

    void anEarlyKeyLeavesNoParagraphBlank()
    {
        QFETCH(double, where);
        ScrollingPanel p;
        ScriptEditorController &controller = p.controller;
        ScriptField *field = p.field;
        QVERIFY(QTest::qWaitForWindowExposed(&p.panel));

        p.html = realisticScript(60000);
        controller.reload(p.html);
        QCoreApplication::processEvents();
        QTextDocument *document = controller.document();
        const auto laidOut = [](const QTextBlock &block) { return block.layout()->lineCount() > 0; };
        QVERIFY(!laidOut(document->lastBlock()));
        QTextCursor caret(document);
        caret.setPosition(int(document->characterCount() * where));
        field->editor()->setTextCursor(caret);
        field->editor()->setFocus();
        for (const QChar letter : QStringLiteral("abc")) {
            QTest::keyClick(field->editor(), letter.toLatin1());
            QCoreApplication::processEvents();
        }

        QTRY_VERIFY_WITH_TIMEOUT(laidOut(document->lastBlock()), 30000);
        QStringList blank;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (!laidOut(block))
                blank.append(block.text().left(30));
        }
        QCOMPARE(blank, QStringList());
        QTRY_COMPARE(field->editor()->height(), int(std::ceil(document->size().height())) + 20);
    }

    void pictures_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(Appearance::Light);
        QTest::newRow("dark") << int(Appearance::Dark);
    }

    void pictures()
    {
        QFETCH(int, appearance);
        Harness h(seeded);
        h.window.resize(620, 760);
        QTest::qWait(50);
        const QImage field = Pictures::render(*h.field, Appearance(appearance), QStringLiteral("script-field"));
        QCOMPARE(Pictures::legibilityFault(field, Appearance(appearance)), QString());
        // The text-colour menu: "Default" has its own mark, and the colours' dots are not tinted.
        auto *toolbar = h.field->findChild<ScriptFormatToolbar *>();
        QVERIFY(toolbar);
        const QList<QMenu *> menus = toolbar->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(menus.size(), 3); // blocks, sizes, colours
        QMenu *colours = menus.at(2);
        emit colours->aboutToShow();
        QCOMPARE(colours->actions().first()->text(), QStringLiteral("Default"));
        QVERIFY(!colours->actions().first()->icon().isNull());
        for (QAction *colour : colours->actions()) {
            const QImage dot = colour->icon().pixmap(16).toImage();
            for (int y = 0; y < dot.height(); ++y)
                for (int x = 0; x < dot.width(); ++x)
                {
                    const QColor c = dot.pixelColor(x, y);
                    const int chroma = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
                    QVERIFY2(c.alpha() < 40 || chroma < 40, qPrintable(colour->text()));
                }
        }
        colours->adjustSize();
        Pictures::render(*colours, Appearance(appearance), QStringLiteral("script-text-colour-menu"));
        Harness empty{QString()};
        Pictures::render(*empty.field, Appearance(appearance), QStringLiteral("script-field-empty"));
        h.field->openFocusMode();
        ScriptFocusMode *mode = ScriptFocusHost::of(h.field)->mode();
        QTest::qWait(50);
        const QImage focus = Pictures::render(*mode, Appearance(appearance), QStringLiteral("script-focus-mode"));
        QCOMPARE(Pictures::legibilityFault(focus, Appearance(appearance)), QString());
        mode->done();
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestScriptField)
#include "tst_scriptfield.moc"
