// One frame of the teleprompter while it plays, as the screen paints it: the black screen, the
// column's strips in view copied onto it (the text is drawn into them once, ahead of the scroll),
// the fade veiling the column's top and bottom, and the reading line. Full HD and 4K panels, at
// device pixel ratios 1 and 2, text sizes 52 and 140, scripts of 2,000, 20,000 and 60,000 words.
//
// Opening: the column is laid out as far as the screen reaches when it is shown ("layout_ms"), and
// the first frame, at the start of the text, makes the strips in view ("first_ms"); together they
// are what the user waits for ("opening_ms", and "opening_cpu_ms" with every thread counted). The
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
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterStage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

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

} // namespace

BENCHMARK(BM_TeleprompterFrame)
    ->ArgNames({"panel", "dpr", "size", "words"})
    ->ArgsProduct({{1080, 2160}, {1, 2}, {52, 140}, {2000, 20000, 60000}})
    ->ArgsProduct({{4320}, {2}, {52, 140}, {2000, 20000, 60000}})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN();
