// The teleprompter offscreen, on a clock the test steps: the phases by keys and clicks, keys
// with modifiers, the scroll loop's arithmetic and bounds, the clamps of every step, the stored
// settings, the panel's two layouts, full screen, keeping the screen awake through a fake
// screen-saver service, the lines' colours, and pictures in both appearances (always dark).

#include "ScreenSuiteEnvironment.h"

#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterControls.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterStage.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterView.h"
#include "Platform/ScreenSaver/ScreenSaverInhibitor.h"

#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/FakeScreenSaver.h"
#include "tests/Support/PrivateSessionBus.h"

#include "OlvarApp/Script/Teleprompter/PrompterFade.h"
#include "OlvarApp/Script/Teleprompter/PrompterStrips.h"
#include "OlvarCore/Teleprompter/TeleprompterRules.h"
#include "OlvarUI/Theme/Fonts.h"

#include <QEventLoop>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using Phase = TeleprompterPlayback::Phase;

namespace {

QString longScript(int paragraphs = 40)
{
    QString html = QStringLiteral("<h2>Cold open</h2>");
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p>Paragraph %1: we start on the <strong>hook</strong> [pause] and then walk through "
                               "every step of the edit slowly so the viewer can follow along.</p>")
                    .arg(i);
    html += QStringLiteral("<ul><li>Charge batteries</li></ul><blockquote>Keep it under a minute.</blockquote>");
    return html;
}

// One teleprompter on a stepped clock, its own settings file and (optionally) a private bus.
struct Screen
{
    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    std::chrono::nanoseconds now{1s};
    int closed = 0;
    std::unique_ptr<ScreenSaverInhibitor> inhibitor;
    std::unique_ptr<TeleprompterView> view;

    explicit Screen(const QString &html = longScript(), std::optional<QString> stored = std::nullopt,
                    QDBusConnection bus = QDBusConnection(QStringLiteral("none")))
        : settings(std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
        , inhibitor(std::make_unique<ScreenSaverInhibitor>(bus, QStringLiteral("test")))
    {
        if (stored)
            settings->setValue(QString::fromLatin1(TeleprompterRules::settingsKey), *stored);
        open(html);
    }
    void open(const QString &html)
    {
        TeleprompterView::Environment environment;
        environment.timing.clock = [this] { return now; };
        environment.timing.countdownStep = 30ms;
        environment.timing.loopStep = 5ms;
        environment.timing.hideAfter = 60ms;
        environment.settings = settings.get();
        environment.inhibitor = inhibitor.get();
        view = std::make_unique<TeleprompterView>(html, QStringLiteral("Launch vlog"), [this] { ++closed; },
                                                  environment);
        view->resize(1000, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The rest of the column is laid out in steps after the first frame; the tests that
        // read the column's height start from the whole of it.
        QTRY_VERIFY(view->stage()->isLaidOut());
    }
    TeleprompterPlayback &playback() { return *view->playback(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &press);
    }
    void space() { key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); }
    void step(std::chrono::nanoseconds by)
    {
        now += by;
        playback().loopTurn();
    }
};

// The column drawn straight from the layout, the blocks in view into one clear image of the
// column's span and the screen's height, masked by the fade and put on the black screen: what
// every frame once did, and what the frames made of strips must show pixel for pixel.
void drawColumnStraight(TeleprompterStage &stage, TeleprompterPlayback &playback, QImage &screen)
{
    const qreal ratio = screen.devicePixelRatio();
    const auto snapped = [ratio](qreal value) { return std::round(value * ratio) / ratio; };
    const QRectF column = stage.columnRect();
    const qreal height = stage.height();
    const qreal left = snapped(column.left());
    const qreal top = snapped(column.top());
    const qreal overhang = std::ceil(0.25 * playback.fontSize());
    const qreal from = std::max<qreal>(0, snapped(left - overhang));
    const qreal to = std::min<qreal>(stage.width(), left + column.width() + overhang);
    QImage frame(QSize(int(std::ceil((to - from) * ratio)), int(std::ceil(height * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::Antialiasing);
        if (playback.settings().mirror) {
            painter.translate(left - from + column.width() / 2, 0);
            painter.scale(-1, 1);
            painter.translate(-column.width() / 2, top);
        } else {
            painter.translate(left - from, top);
        }
        if (stage.blocks().isEmpty()) {
            painter.setFont(OFont::system(playback.fontSize() * 0.6));
            painter.setPen(PrompterLayout::white(0.6));
            painter.drawText(QRectF(0, 0, column.width(), column.height()), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("This script has nothing to read yet."));
        } else {
            const auto [first, last] = stage.layout().visible(-column.top(), height - column.top());
            stage.layout().draw(painter, first, last);
        }
        painter.resetTransform();
        const QLinearGradient mask = PrompterFade::mask(height);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(QRectF(0, 0, to - from, std::ceil(height * 0.28)), mask);
        const qreal lower = std::floor(height * 0.62);
        painter.fillRect(QRectF(0, lower, to - from, height - lower), mask);
    }
    QPainter painter(&screen);
    painter.fillRect(QRectF(0, 0, stage.width(), height), Qt::black);
    painter.drawImage(QPointF(from, 0), frame);
}

// How two frames differ outside the reading line's rows (drawn the same way on top of both): the
// pixels that differ at all and the largest difference of a channel.
struct Difference
{
    qint64 pixels = 0;
    int most = 0;
    QString first;
};
Difference differences(const QImage &made, const QImage &straight, int readingLineTop, int readingLineEnd)
{
    Difference found;
    for (int y = 0; y < made.height(); ++y) {
        if (y >= readingLineTop && y < readingLineEnd)
            continue;
        const auto *a = reinterpret_cast<const QRgb *>(made.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        for (int x = 0; x < made.width(); ++x) {
            if (a[x] == b[x])
                continue;
            const int most = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                       std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            if (found.pixels++ == 0)
                found.first = QStringLiteral("(%1, %2): %3 against %4")
                                  .arg(x)
                                  .arg(y)
                                  .arg(a[x], 8, 16, QLatin1Char('0'))
                                  .arg(b[x], 8, 16, QLatin1Char('0'));
            found.most = std::max(found.most, most);
        }
    }
    return found;
}

// Draws a frame from the strips and one straight, at a device pixel ratio, and tells how they
// differ beyond rounding; empty when they do not.
QString frameFault(TeleprompterStage &stage, TeleprompterPlayback &playback, qreal ratio)
{
    const QSize pixels(int(std::ceil(stage.width() * ratio)), int(std::ceil(stage.height() * ratio)));
    const int readingLineTop = int(std::floor((stage.height() * TeleprompterRules::readingLine - 6) * ratio)) - 1;
    const int readingLineEnd = int(std::ceil((stage.height() * TeleprompterRules::readingLine + 6) * ratio)) + 1;
    QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
    made.setDevicePixelRatio(ratio);
    {
        QPainter painter(&made);
        stage.drawFrame(painter);
    }
    QImage straight(pixels, QImage::Format_ARGB32_Premultiplied);
    straight.setDevicePixelRatio(ratio);
    drawColumnStraight(stage, playback, straight);
    QImage blank(pixels, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::black);
    if (differences(made, blank, readingLineTop, readingLineEnd).most <= 128)
        return QStringLiteral("the frame shows no text");
    // Large glyphs are filled as outlines, and an outline placed thousands of pixels from its
    // image's top (as the straight frame places it) rounds a rare edge pixel a level or two away
    // from one placed near the top of a strip. Anything more would be a strip out of place, a
    // seam or a fade gone wrong.
    const Difference difference = differences(made, straight, readingLineTop, readingLineEnd);
    if (difference.most <= 2 && difference.pixels * 1000 <= qint64(pixels.width()) * pixels.height())
        return {};
    return QStringLiteral("at %1: %2 pixels, by up to %3, first %4")
        .arg(playback.position())
        .arg(difference.pixels)
        .arg(difference.most)
        .arg(difference.first);
}

const QString noCountdown = QStringLiteral("{\"countdown\":false,\"fontPx\":null,\"mirror\":false,\"speed\":5}");

// The teleprompter's settings as stored, for a screen without a view.
QString storedSettings(int fontPx, bool mirror, bool countdown = false)
{
    return QStringLiteral("{\"countdown\":%1,\"fontPx\":%2,\"mirror\":%3,\"speed\":5}")
        .arg(countdown ? u"true" : u"false")
        .arg(fontPx)
        .arg(mirror ? u"true" : u"false");
}

// Settings in a file of their own, holding `stored`.
struct SettingsFile
{
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
    explicit SettingsFile(const QString &stored)
    {
        settings.setValue(QString::fromLatin1(TeleprompterRules::settingsKey), stored);
    }
};

} // namespace

class TestTeleprompter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_environment.prepare(); }

    void phasesByKeysAndClicks()
    {
        Screen s;
        QCOMPARE(s.playback().phase(), Phase::Ready);
        QCOMPARE(s.playback().fontSize(), 52); // 1,000 wide
        s.space();
        QCOMPARE(s.playback().phase(), Phase::Countdown);
        QCOMPARE(s.playback().count(), 3);
        s.space(); // during the countdown: back to ready, nothing moved
        QCOMPARE(s.playback().phase(), Phase::Ready);
        QCOMPARE(s.playback().position(), 0.0);
        s.key(Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
        QTRY_COMPARE(s.playback().phase(), Phase::Playing); // after 3, 2, 1
        QCOMPARE(s.playback().count(), 0);
        s.step(1s);
        s.space();
        QCOMPARE(s.playback().phase(), Phase::Paused);
        s.space(); // from paused: no countdown
        QCOMPARE(s.playback().phase(), Phase::Playing);
        s.key(Qt::Key_Home);
        QCOMPARE(s.playback().phase(), Phase::Ready);
        QCOMPARE(s.playback().position(), 0.0);
        // A click on the text toggles too.
        QTest::mouseClick(s.view->stage(), Qt::LeftButton, {}, QPoint(500, 300));
        QCOMPARE(s.playback().phase(), Phase::Countdown);
        s.key(Qt::Key_Escape);
        QCOMPARE(s.closed, 1);
        QVERIFY(!s.view->isVisible());
    }

    void countdownNumbersFadeIntoEachOther()
    {
        using Layers = QList<CountdownFade::Layer>;
        Screen s;
        s.space();
        QCOMPARE(s.playback().countdownLayers(), Layers({{3, 1}})); // the first number comes at once
        // The event loop runs until the step to 2 and no further: from there until the pause only
        // the stepped clock moves.
        QEventLoop stepped;
        connect(&s.playback(), &TeleprompterPlayback::changed, &stepped, [&] {
            if (s.playback().count() != 3)
                stepped.quit();
        });
        QTimer::singleShot(30000, &stepped, &QEventLoop::quit);
        stepped.exec();
        QCOMPARE(s.playback().count(), 2);
        QCOMPARE(s.playback().countdownLayers(), Layers({{3, 1}, {2, 0}}));
        QVERIFY(s.playback().isCountdownFading());
        s.now += 100ms;
        const Layers halfway = s.playback().countdownLayers();
        QCOMPARE(halfway.size(), 2);
        QCOMPARE(halfway[0].count, 3);
        // Easing out: the new number is more than half there at half the time.
        QVERIFY2(halfway[1].opacity > 0.6 && halfway[1].opacity < 1, qPrintable(QString::number(halfway[1].opacity)));
        QCOMPARE(halfway[0].opacity + halfway[1].opacity, 1.0);
        s.now += 100ms;
        QCOMPARE(s.playback().countdownLayers(), Layers({{2, 1}}));
        QVERIFY(!s.playback().isCountdownFading());
        s.space(); // a pause takes the overlay away at once; the number stays
        QVERIFY(s.playback().countdownLayers().isEmpty());
        QCOMPARE(s.playback().count(), 2);

        // A clock that steps back mid-fade shows the fade's start, not its end; the end of the
        // countdown takes the last number away without a fade.
        CountdownFade fade;
        fade.show(3, 10s, false);
        fade.show(2, 10s, true);
        QCOMPARE(fade.layers(9s), Layers({{3, 1}, {2, 0}}));
        fade.show(0, 11s, false);
        QVERIFY(fade.layers(11s).isEmpty());
    }

    void modifiedKeysAreNotHandled()
    {
        Screen s(longScript(), noCountdown);
        s.key(Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
        s.key(Qt::Key_Space, Qt::AltModifier, QStringLiteral(" "));
        s.key(Qt::Key_M, Qt::MetaModifier, QStringLiteral("m"));
        QCOMPARE(s.playback().phase(), Phase::Ready);
        QVERIFY(!s.playback().settings().mirror);
        // The keypad's + and − are keys like any other; Shift counts by the character typed.
        s.key(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
        QCOMPARE(s.playback().fontSize(), 56);
        s.key(Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
        s.key(Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
        QCOMPARE(s.playback().fontSize(), 48);
        s.key(Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"));
        QCOMPARE(s.playback().fontSize(), 52);
        s.key(Qt::Key_M, Qt::ShiftModifier, QStringLiteral("M"));
        QVERIFY(s.playback().settings().mirror);
    }

    void spaceAfterClickingMirrorStillToggles()
    {
        Screen s(longScript(), noCountdown);
        QTest::mouseClick(s.view->controls()->mirrorButton(), Qt::LeftButton);
        QVERIFY(s.playback().settings().mirror);
        QVERIFY(s.view->controls()->mirrorButton()->isActive());
        // No child of the screen ever takes the keyboard.
        for (QWidget *child : s.view->findChildren<QWidget *>())
            QCOMPARE(child->focusPolicy(), Qt::NoFocus);
        QVERIFY(!s.view->controls()->mirrorButton()->hasFocus());
        QTest::keyClick(s.view.get(), Qt::Key_Space);
        QCOMPARE(s.playback().phase(), Phase::Playing);
    }

    void theLoopMovesBySteppedTimeWithinItsBounds()
    {
        Screen s(longScript(), noCountdown);
        s.space();
        QCOMPARE(s.playback().phase(), Phase::Playing);
        QCOMPARE(s.playback().pointsPerSecond(), 39.0);
        s.step(2s);
        QCOMPARE(s.playback().position(), 78.0);
        s.step(500ms);
        QCOMPARE(s.playback().position(), 97.5);
        // The clock steps back: nothing moves, nothing leaves the range.
        s.step(-10s);
        QCOMPARE(s.playback().position(), 97.5);
        s.step(1s);
        QCOMPARE(s.playback().position(), 136.5);
        // A long sleep ends at the end, not past it.
        s.step(std::chrono::hours(5));
        QCOMPARE(s.playback().position(), s.playback().scrollEnd());
        QCOMPARE(s.playback().phase(), Phase::Ended);
        s.step(1s);
        QCOMPARE(s.playback().position(), s.playback().scrollEnd());
    }

    void aStoppedLoopNeverMoves()
    {
        Screen s(longScript(), noCountdown);
        s.space();
        s.step(1s);
        s.key(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        QCOMPARE(s.playback().phase(), Phase::Ready);
        s.step(3s); // a turn after the stop
        QTest::qWait(30); // and the timer, had it kept running
        QCOMPARE(s.playback().position(), 0.0);
        QCOMPARE(s.playback().phase(), Phase::Ready);

        // A short script does not end while it is stopped.
        Screen shortOne(QStringLiteral("<p>Hi</p>"), noCountdown);
        QCOMPARE(shortOne.playback().scrollEnd(), 0.0);
        shortOne.step(1s);
        QCOMPARE(shortOne.playback().phase(), Phase::Ready);
        shortOne.space();
        shortOne.step(16ms);
        QCOMPARE(shortOne.playback().phase(), Phase::Ended);
    }

    // A long script shows its first screen before the whole column is laid out; the rest follows
    // in steps, and starting to play, with the countdown or without, waits for none of them: it
    // lays the rest out first, so the loop and the countdown see the column's real end.
    void playingNeverStartsOnAnUnfinishedColumn_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<bool>("byDrag");
        QTest::newRow("space, no countdown") << false << false;
        QTest::newRow("space, countdown") << true << false;
        QTest::newRow("drag to the end") << false << true;
    }
    void playingNeverStartsOnAnUnfinishedColumn()
    {
        QFETCH(bool, countdown);
        QFETCH(bool, byDrag);
        SettingsFile stored(storedSettings(52, false, countdown));
        TeleprompterPlayback playback({}, &stored.settings);
        const QList<PrompterBlock> blocks = TeleprompterRules::blocks(longScript(300));
        TeleprompterStage stage(&playback, blocks);
        stage.resize(1000, 700);
        playback.setViewport(stage.size());
        const PrompterLayout whole(blocks, 52, stage.layout().width());

        // Opened: only the first screen is laid out, and the playback knows it.
        QVERIFY(!stage.isLaidOut());
        QVERIFY(!playback.isContentFinal());
        QVERIFY(playback.contentHeight() >= stage.height());
        QVERIFY(playback.contentHeight() < whole.height() / 10);
        // The first frame shows the text, made from the part laid out.
        QImage screen(stage.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&screen);
            stage.drawFrame(painter);
        }
        QVERIFY(!stage.isLaidOut());

        if (byDrag) {
            playback.dragChanged(-1e9);
            playback.dragEnded();
        } else {
            playback.togglePlayback();
            QCOMPARE(playback.phase(), countdown ? Phase::Countdown : Phase::Playing);
        }
        QVERIFY(stage.isLaidOut());
        QVERIFY(playback.isContentFinal());
        QCOMPARE(playback.contentHeight(), whole.height());
        QCOMPARE(playback.scrollEnd(), whole.height() - 1.5 * 52);
        if (byDrag) {
            QCOMPARE(playback.position(), playback.scrollEnd());
        } else {
            // A new size while it runs is laid out whole at once: the time left stays true.
            playback.setFontSize(64);
            QVERIFY(stage.isLaidOut());
            QVERIFY(playback.isContentFinal());
            QCOMPARE(playback.contentHeight(), PrompterLayout(blocks, 64, stage.layout().width()).height());
        }

        // Left alone, a column is laid out whole in steps, to the same height.
        SettingsFile unchanged(storedSettings(52, false));
        TeleprompterPlayback idle({}, &unchanged.settings);
        TeleprompterStage later(&idle, blocks);
        later.resize(stage.size());
        idle.setViewport(later.size());
        QVERIFY(!later.isLaidOut());
        QTRY_VERIFY(later.isLaidOut());
        QVERIFY(idle.isContentFinal());
        QCOMPARE(idle.contentHeight(), whole.height());
        QCOMPARE(idle.phase(), Phase::Ready);
    }

    void clamps()
    {
        Screen s(longScript(), noCountdown);
        TeleprompterPlayback &p = s.playback();
        for (int i = 0; i < 30; ++i)
            s.key(Qt::Key_Up);
        QCOMPARE(p.settings().speed, 20);
        QVERIFY(!s.view->controls()->speedStepper()->moreButton()->isEnabled());
        for (int i = 0; i < 30; ++i)
            s.key(Qt::Key_Down);
        QCOMPARE(p.settings().speed, 1);
        QVERIFY(!s.view->controls()->speedStepper()->lessButton()->isEnabled());

        p.setFontSize(19);
        QCOMPARE(p.fontSize(), 20);
        QVERIFY(!s.view->controls()->sizeStepper()->lessButton()->isEnabled());
        p.setFontSize(500);
        QCOMPARE(p.fontSize(), 140);
        QVERIFY(!s.view->controls()->sizeStepper()->moreButton()->isEnabled());

        // Nudges and drags stay within 0…scrollEnd.
        s.key(Qt::Key_Left);
        QCOMPARE(p.position(), 0.0);
        s.key(Qt::Key_Right);
        QCOMPARE(p.position(), 2 * 1.4 * 140);
        p.dragChanged(1e6);
        QCOMPARE(p.position(), 0.0);
        p.dragChanged(-1e9);
        QCOMPARE(p.position(), p.scrollEnd());
        p.dragEnded();

        // A size step keeps the reading place.
        p.setFontSize(52);
        s.key(Qt::Key_Left);
        const double before = p.position();
        s.key(Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="));
        QCOMPARE(p.position(), before * 56 / 52);
    }

    void settingsAreStoredAndReadBack()
    {
        Screen s;
        QVERIFY(!s.settings->contains(QString::fromLatin1(TeleprompterRules::settingsKey))); // nothing on opening
        s.key(Qt::Key_Up);
        s.key(Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
        s.key(Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
        QTest::mouseClick(s.view->controls()->countdownButton(), Qt::LeftButton);
        QCOMPARE(s.settings->value(QString::fromLatin1(TeleprompterRules::settingsKey)).toString(),
                 QStringLiteral("{\"countdown\":false,\"fontPx\":56,\"mirror\":true,\"speed\":6}"));
        s.open(longScript());
        QCOMPARE(s.playback().settings(), PrompterSettings(6, 56, true, false));
    }

    void panelLayoutsAndTimeText()
    {
        Screen s(longScript(), noCountdown);
        // The window asks for 760 at least; a narrower screen is one it is shown full on.
        s.view->setMinimumSize(0, 0);
        s.view->resize(559, 600);
        QVERIFY(s.view->controls()->isCompact());
        const int compactHeight = s.view->controls()->height();
        s.view->resize(560, 600);
        QVERIFY(!s.view->controls()->isCompact());
        QVERIFY(s.view->controls()->height() < compactHeight); // one row of controls, not two
        QVERIFY(s.view->controls()->timeText().startsWith(QStringLiteral("about ")));
        s.space();
        QVERIFY(s.view->controls()->timeText().endsWith(QStringLiteral(" left")));
        QCOMPARE(s.view->controls()->playButton()->accessibleName(), QStringLiteral("Pause (Space)"));
        // While playing the panel goes after a pause, and a key brings it back.
        QTRY_VERIFY(!s.view->controls()->isShown());
        s.key(Qt::Key_Up);
        QVERIFY(s.view->controls()->isShown());
        s.space();
        QTest::qWait(100);
        QVERIFY(s.view->controls()->isShown()); // paused: it stays
    }

    void f11TogglesFullScreen()
    {
        Screen s;
        QVERIFY(!s.view->isFullScreen());
        s.key(Qt::Key_F11);
        QTRY_VERIFY(s.view->isFullScreen());
        s.key(Qt::Key_F11);
        QTRY_VERIFY(!s.view->isFullScreen());
    }

    void keepsTheScreenAwakeWhileRunning()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.isRunning());
        FakeScreenSaver service;
        QVERIFY(service.serve(bus.connect()));
        Screen s(longScript(), std::nullopt, bus.connect());
        s.space(); // the countdown keeps it awake too
        QTRY_COMPARE(service.held.size(), 1);
        QTRY_COMPARE(s.playback().phase(), Phase::Playing);
        QCOMPARE(service.calls, QStringList{QStringLiteral("Inhibit")});
        s.space(); // pause
        QTRY_VERIFY(service.held.isEmpty());
        s.space(); // on again, then to the end
        QTRY_COMPARE(service.held.size(), 1);
        s.step(std::chrono::hours(5));
        QCOMPARE(s.playback().phase(), Phase::Ended);
        QTRY_VERIFY(service.held.isEmpty());
        s.space();
        QTRY_COMPARE(service.held.size(), 1);
        QTRY_COMPARE(s.playback().phase(), Phase::Playing);
        s.key(Qt::Key_Escape); // closing while it plays
        QTRY_VERIFY(service.held.isEmpty());
        QCOMPARE(service.calls.count(QStringLiteral("Inhibit")), 3);
    }

    void linesColourTheirRuns()
    {
        QList<PrompterBlock> blocks = TeleprompterRules::blocks(
            QStringLiteral("<h2>Intro [beat]</h2><p>Hello [pause] <strong>world</strong></p>"));
        const PrompterLayout layout(blocks, 40, 600);
        const QList<PrompterLayout::Run> heading = layout.runs(0);
        QCOMPARE(heading.size(), 2);
        QCOMPARE(heading[0].color, PrompterLayout::highlight());
        QVERIFY(heading[0].bold);
        QCOMPARE(heading[1].text, QStringLiteral("[beat]"));
        QVERIFY(heading[1].italic);
        QCOMPARE(heading[1].color.alphaF(), 0.4f);
        const QList<PrompterLayout::Run> paragraph = layout.runs(1);
        QCOMPARE(paragraph[0].color, QColor(Qt::white));
        QCOMPARE(paragraph[1].text, QStringLiteral("[pause]"));
        QCOMPARE(paragraph.last().text, QStringLiteral("world"));
        QCOMPARE(paragraph.last().color, PrompterLayout::highlight());
        // Only the blocks in view are drawn.
        QCOMPARE(layout.visible(-1000, -1), std::make_pair(size_t(0), size_t(0)));
        QCOMPARE(layout.visible(0, 1).first, size_t(0));
        QCOMPARE(layout.visible(layout.height() + 1, layout.height() + 100).first, size_t(2));
    }

    // Frames copied from strips made once show what drawing the text in view every frame showed,
    // pixel for pixel but for rounding: at device pixel ratios 1, 1.5 and 2, mirrored, small and large text, the empty
    // script, and at positions that put strip edges through lines of text, including
    // half-pixel steps and a step back.
    void framesFromStripsMatchDrawingStraight_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("fontPx");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<bool>("empty");
        QTest::newRow("dpr 1") << qreal(1) << 52 << false << false;
        QTest::newRow("dpr 2") << qreal(2) << 52 << false << false;
        QTest::newRow("dpr 2, mirrored") << qreal(2) << 52 << true << false;
        QTest::newRow("dpr 2, size 140") << qreal(2) << 140 << false << false;
        QTest::newRow("dpr 1, mirrored, size 140") << qreal(1) << 140 << true << false;
        QTest::newRow("dpr 1.5") << qreal(1.5) << 64 << false << false;
        QTest::newRow("empty, dpr 2") << qreal(2) << 52 << false << true;
    }
    void framesFromStripsMatchDrawingStraight()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, fontPx);
        QFETCH(bool, mirror);
        QFETCH(bool, empty);
        Screen s(empty ? QString() : longScript(), storedSettings(fontPx, mirror));
        TeleprompterStage &stage = *s.view->stage();
        const qreal end = s.playback().scrollEnd();
        for (const qreal position : {0.0, 333.5, 334.0, 1200.25, end / 2, end, 100.0}) {
            s.playback().dragChanged(s.playback().position() - position);
            s.playback().dragEnded();
            // At once, straight where the strips are missing; then from strips made on this thread
            // (a frame on an image of another format makes those it draws from).
            const QString straight = frameFault(stage, s.playback(), ratio);
            QVERIFY2(straight.isEmpty(), qPrintable(straight));
            QImage other(stage.size() * ratio, QImage::Format_ARGB32);
            other.setDevicePixelRatio(ratio);
            {
                QPainter painter(&other);
                stage.drawFrame(painter);
            }
            const QString fault = frameFault(stage, s.playback(), ratio);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // A frame written straight to an image's pixels, each row copied once and veiled on the way,
    // is the very frame that copying strips and painting the veil through QPainter gives (an
    // image of another format takes that way); and a stage painted inside a window, at an offset
    // and under a clip, writes its frame in its place and nowhere outside the clip.
    void framesWrittenToThePixelsMatchPaintedOnes_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("dpr 1") << qreal(1) << false;
        QTest::newRow("dpr 2, mirrored") << qreal(2) << true;
        QTest::newRow("dpr 1.5") << qreal(1.5) << false;
    }
    void framesWrittenToThePixelsMatchPaintedOnes()
    {
        QFETCH(qreal, ratio);
        QFETCH(bool, mirror);
        SettingsFile stored(storedSettings(52, mirror));
        TeleprompterPlayback playback({}, &stored.settings);
        QWidget window;
        window.resize(1100, 800);
        auto *stage = new TeleprompterStage(&playback, TeleprompterRules::blocks(longScript()), &window);
        stage->setGeometry(37, 23, 1000, 700);
        playback.setViewport(stage->size());
        const auto frameOn = [&](QImage::Format format) {
            QImage image(stage->size() * ratio, format);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            stage->drawFrame(painter);
            painter.end();
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        for (const qreal position : {0.0, 1200.25, playback.scrollEnd()}) {
            playback.dragChanged(playback.position() - position);
            playback.dragEnded();
            const QImage written = frameOn(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(written, frameOn(QImage::Format_ARGB32));

            // A widget paints at its own screen's ratio.
            if (ratio != stage->devicePixelRatioF())
                continue;
            QImage windowImage(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            windowImage.setDevicePixelRatio(ratio);
            windowImage.fill(Qt::red);
            const QRect band(0, 150, 1100, 332); // across the fade's edge and the reading line
            window.render(&windowImage, band.topLeft(), QRegion(band), QWidget::DrawChildren);
            const QRect inWindow = band.intersected(stage->geometry());
            QCOMPARE(windowImage.copy(inWindow), written.copy(inWindow.translated(-stage->pos())));
            for (const QPoint outside : {QPoint(40, 100), QPoint(500, 140), QPoint(500, 500), QPoint(1050, 700)})
                QCOMPARE(windowImage.pixel(outside), QColor(Qt::red).rgba());
        }
    }

    // Strips the worker thread makes ahead, from a column laid out on that thread, show what the
    // screen's own drawing shows. The stage is never shown, so that, as on a screen, the text is
    // first drawn at the frames' own ratio (Qt's glyph cache rounds a little differently after a
    // first use at another), at text sizes no other test draws.
    void stripsMadeByTheWorkerMatchDrawingStraight_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("fontPx");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("dpr 1") << qreal(1) << 47 << false;
        QTest::newRow("dpr 1.5") << qreal(1.5) << 61 << false;
        QTest::newRow("dpr 2, mirrored") << qreal(2) << 57 << true;
        QTest::newRow("dpr 2, size 150") << qreal(2) << 150 << false;
    }
    void stripsMadeByTheWorkerMatchDrawingStraight()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, fontPx);
        QFETCH(bool, mirror);
        SettingsFile stored(storedSettings(fontPx, mirror));
        TeleprompterPlayback playback({}, &stored.settings);
        TeleprompterStage stage(&playback, TeleprompterRules::blocks(longScript()));
        stage.resize(1000, 700);
        playback.setViewport(stage.size());
        const qreal end = playback.scrollEnd();
        for (const qreal position : {0.0, 1200.25, end / 2}) {
            playback.dragChanged(playback.position() - position);
            playback.dragEnded();
            QImage screen(stage.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            screen.setDevicePixelRatio(ratio);
            {
                QPainter painter(&screen);
                stage.drawFrame(painter);
            }
            while (stage.prepareAhead())
                stage.waitForAhead();
            // A third of a screen on, the lower third of the view is the worker's.
            const int made = stage.strips().made();
            playback.dragChanged(-stage.height() / 3.0);
            playback.dragEnded();
            const QString fault = frameFault(stage, playback, ratio);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QCOMPARE(stage.strips().made(), made);
        }
    }

    // Strips are made ahead of the scroll between frames, so a frame that follows the scroll
    // draws no text; and however far the text goes, the strips kept stay within two screens'
    // worth.
    void stripsAreMadeAheadWithinBoundedMemory()
    {
        Screen s(longScript(200), storedSettings(52, false));
        TeleprompterStage &stage = *s.view->stage();
        const qreal ratio = 2;
        const QSize pixels(stage.width() * 2, stage.height() * 2);
        QImage screen(pixels, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(ratio);
        const auto frame = [&] {
            QPainter painter(&screen);
            stage.drawFrame(painter);
        };
        const qsizetype bound = qsizetype(2 * pixels.height() + 3 * PrompterStrips::rows) * pixels.width() * 4;
        QVERIFY(s.playback().scrollEnd() > 10 * stage.height());
        for (qreal position = 0; position < s.playback().scrollEnd(); position += stage.height() / 2.0) {
            s.playback().dragChanged(s.playback().position() - position);
            s.playback().dragEnded();
            frame();
            while (stage.prepareAhead())
                stage.waitForAhead();
            const int made = stage.strips().made();
            // A third of a screen on: everything in view was made ahead.
            s.playback().dragChanged(-stage.height() / 3.0);
            s.playback().dragEnded();
            frame();
            QCOMPARE(stage.strips().made(), made);
            QVERIFY2(stage.strips().bytes() <= bound, qPrintable(QString::number(stage.strips().bytes())));
        }
    }

    // A strip the worker was making when the text size changed is dropped when it comes back:
    // it was drawn for the old layout.
    void aStripMadeForAnOldLookIsDropped()
    {
        Screen s(longScript(200), storedSettings(52, false));
        TeleprompterStage &stage = *s.view->stage();
        QImage screen(stage.size() * 2, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(2);
        const auto frame = [&] {
            QPainter painter(&screen);
            stage.drawFrame(painter);
        };
        frame();
        QVERIFY(stage.prepareAhead()); // on its way
        s.playback().setFontSize(64);
        frame(); // straight: the strips for the new size are the worker's to make
        QCOMPARE(stage.strips().made(), 0);
        stage.waitForAhead();
        QCOMPARE(stage.strips().made(), 0);
        // The worker lays the new column out and the strips follow it.
        while (stage.prepareAhead())
            stage.waitForAhead();
        QVERIFY(stage.strips().made() > 0);
    }

    // While the text stands, a frame whose strips are missing draws its text straight, makes none
    // and shows what the strips show; once the text plays, a frame makes those it lacks at once.
    void aFrameMakesItsStripsOnlyOnceTheTextPlays()
    {
        SettingsFile stored(storedSettings(52, false));
        TeleprompterPlayback playback({}, &stored.settings);
        TeleprompterStage stage(&playback, TeleprompterRules::blocks(longScript()));
        stage.resize(1000, 700);
        playback.setViewport(stage.size());
        QImage screen(stage.size(), QImage::Format_ARGB32_Premultiplied);
        const auto frame = [&] {
            QPainter painter(&screen);
            stage.drawFrame(painter);
            return screen.copy();
        };
        const QImage straight = frame();
        QCOMPARE(stage.strips().made(), 0);
        QCOMPARE(frameFault(stage, playback, 1), QString());
        playback.start();
        QCOMPARE(playback.phase(), Phase::Playing);
        QCOMPARE(frame(), straight);
        QVERIFY(stage.strips().made() > 0);
        playback.stop();
    }

    // A frame drawn straight and the same frame from strips made a moment later are the very same
    // pixels, at a ratio of 2 where every glyph is filled as an outline: where the top of a strip
    // or of the screen cuts through a line of text as well.
    void aFrameFromStripsShowsWhatTheStraightFrameShowed_data()
    {
        QTest::addColumn<int>("fontPx");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("size 52, mirrored") << 52 << true;
        QTest::newRow("size 140") << 140 << false;
    }
    void aFrameFromStripsShowsWhatTheStraightFrameShowed()
    {
        QFETCH(int, fontPx);
        QFETCH(bool, mirror);
        constexpr qreal ratio = 2;
        SettingsFile stored(storedSettings(fontPx, mirror));
        TeleprompterPlayback playback({}, &stored.settings);
        TeleprompterStage stage(&playback, TeleprompterRules::blocks(longScript()));
        stage.resize(1000, 700);
        playback.setViewport(stage.size());
        const auto frameOn = [&](QImage::Format format) {
            QImage screen(stage.size() * ratio, format);
            screen.setDevicePixelRatio(ratio);
            {
                QPainter painter(&screen);
                stage.drawFrame(painter);
            }
            return screen;
        };
        // Each step more than a strip down, so that the view always lacks one.
        for (qreal position = 0; position < 12 * 131.7; position += 131.7) {
            playback.dragChanged(playback.position() - position);
            playback.dragEnded();
            const int made = stage.strips().made();
            const QImage straight = frameOn(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(stage.strips().made(), made);
            frameOn(QImage::Format_ARGB32); // makes the strips in view on this thread
            QVERIFY(stage.strips().made() > made);
            QVERIFY2(frameOn(QImage::Format_ARGB32_Premultiplied) == straight, qPrintable(QString::number(position)));
        }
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
        Screen s(longScript(), noCountdown);
        s.view->resize(1200, 800);
        s.space();
        s.step(3s);
        s.space(); // paused mid-way, the panel showing
        const QImage paused = Pictures::render(*s.view, Appearance(appearance), QStringLiteral("teleprompter"));
        QCOMPARE(Pictures::legibilityFault(paused, Appearance::Dark), QString());
        s.key(Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
        s.view->setMinimumSize(0, 0);
        s.view->resize(540, 760);
        Pictures::render(*s.view, Appearance(appearance), QStringLiteral("teleprompter-mirrored-compact"));
        Screen counting(longScript());
        counting.space();
        Pictures::render(*counting.view, Appearance(appearance), QStringLiteral("teleprompter-countdown"));
        Screen empty{QString()};
        const QImage nothing = Pictures::render(*empty.view, Appearance(appearance), QStringLiteral("teleprompter-empty"));
        QCOMPARE(nothing.pixelColor(5, 5), QColor(Qt::black));
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestTeleprompter)
#include "tst_teleprompter.moc"
