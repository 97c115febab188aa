// The wrapping chip layout as the tag and type editors run it: chip widgets in an OFlowLayout,
// measured for a width and placed. Each run reports its time as a share of one 16 ms frame, and
// the pure measure-and-place arithmetic for the same chips beside it.
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Layout/FlowArithmetic.h"
#include "OlvarUI/Layout/OFlowLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr double frameMs = 16.0;

QString chipName(int i)
{
    static const QStringList words{"travel", "recipes", "gear", "behind the scenes", "q&a", "tutorial", "shorts"};
    return words.at(i % words.size()) + QString::number(i);
}

void BM_FlowLayoutChips(benchmark::State &state)
{
    const int count = int(state.range(0));
    QWidget host;
    auto *flow = new OFlowLayout(6, &host);
    for (int i = 0; i < count; ++i)
        flow->addWidget(new TagChip(chipName(i), i % 3 ? std::optional<QString>(QStringLiteral("teal")) : std::nullopt,
                                    i % 5 == 0, &host));
    int width = 600;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        width = width == 600 ? 601 : 600; // a new width each time, as while a window is resized
        const int height = flow->heightForWidth(width);
        flow->setGeometry(QRect(0, 0, width, height));
        totalMs += timer.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(height);
    }
    state.counters["frame_ratio"] = totalMs / double(state.iterations()) / frameMs;
}

void BM_FlowArithmetic(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<QSizeF> sizes;
    for (int i = 0; i < count; ++i)
        sizes << QSizeF(TagChip::lookFor(chipName(i), QStringLiteral("teal"), false).text.size() * 7 + 30, 25);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QSizeF size = FlowArithmetic::measure(sizes, 600.0, 6);
        benchmark::DoNotOptimize(FlowArithmetic::place(sizes, QRectF(QPointF(0, 0), size), 6));
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    state.counters["frame_ratio"] = totalMs / double(state.iterations()) / frameMs;
}

} // namespace

BENCHMARK(BM_FlowLayoutChips)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlowArithmetic)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
