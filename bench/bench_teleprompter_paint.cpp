// One frame of the teleprompter while it plays, as the screen paints it: the black screen, the
// column's strips in view copied onto it (the text is drawn into them once, ahead of the scroll),
// the fade veiling the column's top and bottom, and the reading line. Full HD and 4K panels, at
// device pixel ratios 1 and 2, text sizes 52 and 140, scripts of 2,000, 20,000 and 60,000 words.
//
// Opening: the column is laid out as far as the screen reaches when it is shown ("layout_ms"), and
// the first frame, at the start of the text, draws the text in view straight and leaves its strips
// to the worker ("first_ms"); together they are what the user waits for ("opening_ms", and
// "opening_cpu_ms" with every thread counted). The
// rest of the column is laid out after ("rest_ms"; the screen does it in steps between frames);
// "whole_layout_ms" is laying the whole column out at once, for comparison.
//
// Playing: the frames are timed a third of the way in, at the screen's pace, 60 a second. The
// strips ahead are made on the screen's worker thread meanwhile, so its drawing competes with the
// frames as on screen; between frames the strips it made are taken in. "ahead_ms" is the longest
// such turn, the most a frame can be held up by it, and "strips_mb" the memory the strips hold at
// the end. "cpu_ms" is the processor time of a frame's whole turn with every thread counted (the
// worker's drawing, the taking in, the frame), the whole run's time over the frames; "ms" and
// "worst_ms" the frame's own wall time, median and worst; "over_8ms" counts the frames that took
// longer than 8 ms.
//
// The limit is the plain way of the same pixels, taken right after every frame: while the text
// only moves the screen repaints only the column's span, top to bottom (the paint event's region),
// and the frames here are clipped to it the same way; the limit clears an image of the span (made
// once, as the screen keeps its strips) and blits it onto the black span. That is the frame's work
// with its text taken away, on one thread, as the frame's drawing is: "limit_ms" and
// "limit_cpu_ms" (its thread's time), "ratio" the median of the frames' ratios to it.
//
// The first opening, as a user meets it: the teleprompter's window made over the script, shown
// at the panel's size and its first frame painted, in a process that has done nothing but paint a
// line of the application's text (as its main window has). Every opening runs in a process of its
// own, so that none profits from the fonts, glyphs and threads an earlier one set up; each is
// followed by the plain way in a fresh process too: a black window of the same size painting the
// same script's first screen, white, from one pass over its markup into paragraphs, each laid out
// with QTextLayout until the screen is full. "opening_cpu_ms" (every thread) and "opening_ms"
// until the first frame; "settled_cpu_ms" once the rest of the column is laid out and the strips
// around the first screen are made; "plain_cpu_ms", "plain_ms"; "cpu_ratio" and "ratio" the
// medians of the openings' ratios.
//
// Every case runs in a process of its own (see FreshProcessCases.h).
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterStage.h"

#include "OlvarApp/Script/Teleprompter/TeleprompterView.h"
#include "OlvarCore/Teleprompter/TeleprompterRules.h"
#include "OlvarUI/Theme/Fonts.h"
#include "Platform/ScreenSaver/ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "FreshProcessCases.h"
#include "RatioToLimit.h"
#include "WidgetBenchMain.h"

namespace {

QString script(int words)
{
    static const QStringList vocabulary = QStringLiteral(
        "we open on the desk then cut to the reveal and talk through every step slowly so that viewers follow")
                                              .split(u' ');
    QString html;
    int written = 0;
    for (int paragraph = 0; written < words; ++paragraph) {
        html += paragraph % 10 == 0 ? QStringLiteral("<h2>") : QStringLiteral("<p>");
        const int length = paragraph % 10 == 0 ? 4 : 60;
        for (int i = 0; i < length && written < words; ++i, ++written) {
            if (i == 7)
                html += QStringLiteral("<strong>hook</strong> ");
            else if (i == 20)
                html += QStringLiteral("[pause] ");
            else
                html += vocabulary[(paragraph + i) % vocabulary.size()] + u' ';
        }
        html += paragraph % 10 == 0 ? QStringLiteral("</h2>") : QStringLiteral("</p>");
    }
    return html;
}

void BM_TeleprompterFrame(benchmark::State &state)
{
    // The panel's height in device pixels names it: 1,080 Full HD, 2,160 4K, 4,320 8K.
    const int panelRows = int(state.range(0));
    const QSize pixels(panelRows * 16 / 9, panelRows);
    const qreal ratio = qreal(state.range(1));
    const QSize viewport = pixels / int(ratio);
    if (panelRows == 4320)
        state.SetLabel("8K pixels: a 3840x2160 window at ratio 2");
    const int fontSize = int(state.range(2));
    const int words = int(state.range(3));

    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(TeleprompterRules::settingsKey),
                      QStringLiteral("{\"countdown\":false,\"fontPx\":%1,\"mirror\":false,\"speed\":5}").arg(fontSize));
    TeleprompterPlayback playback({}, &settings);
    TeleprompterStage stage(&playback, TeleprompterRules::blocks(script(words)));
    stage.resize(viewport);
    playback.setViewport(viewport);
    QImage target(viewport * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    bool clipToSpan = false; // the first frames paint the whole screen
    const auto draw = [&] {
        QPainter painter(&target);
        if (clipToSpan)
            painter.setClipRect(stage.scrollArea(ratio));
        stage.drawFrame(painter);
    };

    // Opening: the column laid out as far as the screen reaches, then the first frame, at the
    // start of the text; then the rest of the column, which the screen lays out in steps between
    // frames (the countdown runs meanwhile) and at once when playing starts before it is done.
    const double openingCpu = RatioToLimit::processCpuMs();
    QElapsedTimer opening;
    opening.start();
    stage.layout();
    const double layoutMs = double(opening.nsecsElapsed()) / 1e6;
    opening.start();
    draw();
    const double firstMs = double(opening.nsecsElapsed()) / 1e6;
    state.counters["opening_cpu_ms"] = RatioToLimit::processCpuMs() - openingCpu;
    state.counters["layout_ms"] = layoutMs;
    state.counters["first_ms"] = firstMs;
    state.counters["opening_ms"] = layoutMs + firstMs;
    opening.start();
    stage.finishLayout();
    state.counters["rest_ms"] = double(opening.nsecsElapsed()) / 1e6;
    // And the whole column laid out at once, as every opening once did.
    opening.start();
    const PrompterLayout whole(stage.blocks(), playback.fontSize(), stage.layout().width());
    state.counters["whole_layout_ms"] = double(opening.nsecsElapsed()) / 1e6;

    // Start a third of the way in and move as playing at the default speed does, frame by frame.
    double position = playback.scrollEnd() / 3;
    const double perFrame = playback.pointsPerSecond() / 60;
    QElapsedTimer sinceFrame;
    const auto frame = [&] {
        sinceFrame.start();
        playback.dragChanged(-position); // the drag began at 0: the text stands at `position`
        position += perFrame;
        draw();
    };
    frame();
    clipToSpan = true;
    // The screen has shown the first frame through the countdown, so the strips ahead are there.
    while (stage.prepareAhead())
        stage.waitForAhead();
    double aheadMs = 0;
    const auto takeIn = [&] {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::sendPostedEvents();
        aheadMs = std::max(aheadMs, double(turn.nsecsElapsed()) / 1e6);
    };

    const QRect span = stage.scrollArea(ratio);
    QImage spanImage(span.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    spanImage.setDevicePixelRatio(ratio);
    const auto plainSpan = [&] {
        spanImage.fill(Qt::transparent);
        QPainter painter(&target);
        painter.fillRect(span, Qt::black);
        painter.drawImage(span.topLeft(), spanImage);
    };

    std::vector<double> frames;
    std::vector<double> limits;
    std::vector<double> limitCpu;
    std::vector<double> ratios;
    const double runCpu = RatioToLimit::processCpuMs();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        frame();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        takeIn();
        const double limitCpuStart = threadCpuMs();
        timer.start();
        plainSpan();
        limits.push_back(double(timer.nsecsElapsed()) / 1e6);
        limitCpu.push_back(threadCpuMs() - limitCpuStart);
        ratios.push_back(frames.back() / limits.back());
        const qint64 frameNs = 1'000'000'000 / 60;
        if (const qint64 left = frameNs - sinceFrame.nsecsElapsed(); left > 0)
            QThread::usleep(static_cast<unsigned long>(left / 1000));
        takeIn();
    }
    const double limitCpuTotal = std::accumulate(limitCpu.begin(), limitCpu.end(), 0.0);
    state.counters["cpu_ms"] = (RatioToLimit::processCpuMs() - runCpu - limitCpuTotal) / double(frames.size());
    playback.dragEnded();
    state.counters["ahead_ms"] = aheadMs;
    state.counters["strips_mb"] = double(stage.strips().bytes()) / (1024 * 1024);
    state.counters["ms"] = RatioToLimit::median(frames);
    state.counters["worst_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["limit_ms"] = RatioToLimit::median(limits);
    state.counters["limit_cpu_ms"] = RatioToLimit::median(limitCpu);
    state.counters["ratio"] = RatioToLimit::median(ratios);
    state.counters["over_8ms"] = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 8; }));
    state.counters["column_px"] = playback.contentHeight();
}

// One opening in a process of its own: OLVAR_BENCH_OPENING="app|plain:<panel rows>:<size>:<words>".
constexpr const char *openingVariable = "OLVAR_BENCH_OPENING";

// The plain way of the first screen: the script's paragraphs, white on black, laid out with
// QTextLayout in a column of the teleprompter's width from its reading line down, until the
// screen is full.
class PlainPrompter : public QWidget
{
public:
    PlainPrompter(QStringList paragraphs, qreal fontSize, QWidget *parent)
        : QWidget(parent)
        , m_paragraphs(std::move(paragraphs))
        , m_fontSize(fontSize)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(Qt::white);
        const QFont font = OFont::system(m_fontSize);
        const qreal width = std::max<qreal>(1, std::min(22 * m_fontSize, qreal(this->width()) - 48));
        const qreal left = (this->width() - width) / 2;
        qreal y = height() * TeleprompterRules::readingLine;
        for (const QString &paragraph : m_paragraphs) {
            if (y > height())
                break;
            QTextLayout layout(paragraph, font);
            layout.beginLayout();
            qreal h = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, h));
                h += line.height();
                if (y + h > height())
                    break;
            }
            layout.endLayout();
            layout.draw(&painter, QPointF(left, y));
            y += h + m_fontSize * 0.5;
        }
    }

private:
    QStringList m_paragraphs;
    qreal m_fontSize;
};

// One pass over the markup: the text between tags, a paragraph at every closing tag of a block.
QStringList plainParagraphs(const QString &html)
{
    QStringList paragraphs;
    QString text;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] != u'<') {
            text += html[i];
            continue;
        }
        const qsizetype end = html.indexOf(u'>', i);
        if (end < 0)
            break;
        const QStringView tag = QStringView(html).sliced(i, end - i + 1);
        if (tag == u"</p>" || tag == u"</h2>") {
            paragraphs.append(text.trimmed());
            text.clear();
        }
        i = end;
    }
    return paragraphs;
}

// Opens once, prints "opening <ms> <cpu ms> <settled cpu ms>" and ends.
int openOnce(int argc, char **argv, const QByteArray &what)
{
    AllocatorSettings::apply();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QList<QByteArray> parts = what.split(':');
    if (parts.size() != 4)
        return 2;
    const bool plain = parts[0] == "plain";
    const int panelRows = parts[1].toInt();
    const QSize panel(panelRows * 16 / 9, panelRows);
    const int fontSize = parts[2].toInt();
    const QString html = script(parts[3].toInt());
    // As the application has it when a user opens the teleprompter: its text has been painted.
    {
        QImage line(400, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&line);
        painter.setFont(OFont::system(13));
        painter.drawText(line.rect(), Qt::AlignLeft, QStringLiteral("Olvar Planner — Main channel"));
    }
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(TeleprompterRules::settingsKey),
                      QStringLiteral("{\"countdown\":true,\"fontPx\":%1,\"mirror\":false,\"speed\":5}").arg(fontSize));
    ScreenSaverInhibitor inhibitor(QDBusConnection(QStringLiteral("none")), QStringLiteral("bench"));

    const double cpuStart = RatioToLimit::processCpuMs();
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QDialog> window;
    TeleprompterView *view = nullptr;
    if (plain) {
        window = std::make_unique<QDialog>();
        auto *column = new PlainPrompter(plainParagraphs(html), fontSize, window.get());
        column->resize(panel);
    } else {
        TeleprompterView::Environment environment;
        environment.settings = &settings;
        environment.inhibitor = &inhibitor;
        auto *opened = new TeleprompterView(html, QStringLiteral("Main channel"), [] { }, environment);
        view = opened;
        window.reset(opened);
    }
    window->resize(panel);
    window->show();
    // The first frame once the window is shown, as the display asks for it.
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = RatioToLimit::processCpuMs() - cpuStart;
    // What the opening set going goes on: the rest of the column, the strips around the screen.
    if (view) {
        while (!view->stage()->isLaidOut())
            QCoreApplication::processEvents();
        while (view->stage()->prepareAhead())
            view->stage()->waitForAhead();
    }
    const double settledCpu = RatioToLimit::processCpuMs() - cpuStart;
    std::printf("opening %f %f %f\n", ms, cpu, settledCpu);
    std::fflush(stdout);
    return 0;
}

struct Opening
{
    double ms = -1;
    double cpuMs = 0;
    double settledCpuMs = 0;
};

Opening openInFreshProcess(const QByteArray &what)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(openingVariable), QString::fromLatin1(what));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    Opening opening;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return opening;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() == 4 && figures[0] == "opening") {
        opening.ms = figures[1].toDouble();
        opening.cpuMs = figures[2].toDouble();
        opening.settledCpuMs = figures[3].toDouble();
    }
    return opening;
}

void BM_TeleprompterOpening(benchmark::State &state)
{
    const QByteArray args = QByteArray::number(state.range(0)) + ':' + QByteArray::number(state.range(1)) + ':'
        + QByteArray::number(state.range(2));
    std::vector<double> ms, cpu, settled, plainMs, plainCpu, ratios, cpuRatios;
    for (auto _ : state) {
        const Opening opened = openInFreshProcess("app:" + args);
        const Opening limit = openInFreshProcess("plain:" + args);
        if (opened.ms < 0 || limit.ms < 0) {
            state.SkipWithError("an opening did not paint its first frame");
            return;
        }
        ms.push_back(opened.ms);
        cpu.push_back(opened.cpuMs);
        settled.push_back(opened.settledCpuMs);
        plainMs.push_back(limit.ms);
        plainCpu.push_back(limit.cpuMs);
        ratios.push_back(opened.ms / limit.ms);
        cpuRatios.push_back(opened.cpuMs / limit.cpuMs);
        state.SetIterationTime(opened.ms / 1000);
    }
    state.counters["opening_ms"] = RatioToLimit::median(ms);
    state.counters["opening_cpu_ms"] = RatioToLimit::median(cpu);
    state.counters["worst_opening_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["settled_cpu_ms"] = RatioToLimit::median(settled);
    state.counters["plain_ms"] = RatioToLimit::median(plainMs);
    state.counters["plain_cpu_ms"] = RatioToLimit::median(plainCpu);
    state.counters["ratio"] = RatioToLimit::median(ratios);
    state.counters["cpu_ratio"] = RatioToLimit::median(cpuRatios);
    state.counters["target_cpu_ms"] = 300;
}

} // namespace

BENCHMARK(BM_TeleprompterOpening)
    ->ArgNames({"panel", "size", "words"})
    ->ArgsProduct({{1080, 2160}, {52, 140}, {2000, 20000, 60000}})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TeleprompterFrame)
    ->ArgNames({"panel", "dpr", "size", "words"})
    ->ArgsProduct({{1080, 2160}, {1, 2}, {52, 140}, {2000, 20000, 60000}})
    ->ArgsProduct({{4320}, {2}, {52, 140}, {2000, 20000, 60000}})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (const QByteArray opening = qgetenv(openingVariable); !opening.isEmpty())
        return openOnce(argc, argv, opening);
    if (!FreshProcessCases::isChild())
        return FreshProcessCases::runEach(argc, argv);
    return runWidgetBenchmarks(argc, argv);
}
