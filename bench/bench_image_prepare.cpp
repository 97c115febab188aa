// Preparing a picked photo for a script, measured against one plain decode and encode of the
// same photo with Qt (no size limit, no ladder): the preparation must cost at most twice that.
#include "OlvarData/ScriptImages/PlannerImageUpload.h"

#include "RatioToLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

namespace {

// A photo-like picture: soft gradients with fine grain, so the encoder has real work to do.
QByteArray photoJpeg(int megapixels)
{
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 4.0 / 3.0)));
    const int height = width * 3 / 4;
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 2026;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            const int r = std::clamp(x * 255 / width + grain, 0, 255);
            const int g = std::clamp(y * 255 / height + grain, 0, 255);
            const int b = std::clamp(((x + y) / 7) % 256 + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

QByteArray plainDecodeAndEncode(const QByteArray &source)
{
    const QImage image = QImage::fromData(source, "jpeg");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", PlannerImageUpload::quality);
    return bytes;
}

void BM_PrepareJpeg(benchmark::State &state)
{
    const QByteArray source = photoJpeg(int(state.range(0)));
    state.counters["sourceMB"] = double(source.size()) / 1e6;
    RatioToLimit::measure(
        state, [&] { benchmark::DoNotOptimize(PlannerImageUpload::prepare(source)); },
        [&] { benchmark::DoNotOptimize(plainDecodeAndEncode(source)); }, 2.0);
}

} // namespace

BENCHMARK(BM_PrepareJpeg)->Arg(6)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    QCoreApplication app(argc, argv); // the image plugins are found through the application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
