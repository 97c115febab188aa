// Preparing a picked photo for a script, measured against the same scaled work done plainly with
// Qt: read the photo decoded straight at its stored size scaled so the longer side is at most
// 2,560 px (the size the preparation's first rung asks for), then encode it as JPEG at the same
// quality. That is what the preparation does for a photo whose first rung fits; what the ratio
// shows is what it adds (the content check, the size and pixel limits, turning it upright, the
// bare pixel view). Each repetition runs both, one after the other; the preparation must cost at
// most twice the limit. Absolute times ("ms", "limit_ms") are given beside the ratio.
#include "OlvarData/ScriptImages/PlannerImageUpload.h"

#include "RatioToLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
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

QByteArray plainScaledDecodeAndEncode(const QByteArray &source)
{
    QByteArray bytes = source;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "jpeg");
    const QSize stored = reader.size();
    const int longest = PlannerImageUpload::ladder[0];
    if (std::max(stored.width(), stored.height()) > longest)
        reader.setScaledSize(stored.scaled(longest, longest, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "jpeg", PlannerImageUpload::quality);
    return encoded;
}

void BM_PrepareJpeg(benchmark::State &state)
{
    const QByteArray source = photoJpeg(int(state.range(0)));
    state.counters["sourceMB"] = double(source.size()) / 1e6;
    RatioToLimit::measureInterleaved(
        state, [&] { benchmark::DoNotOptimize(PlannerImageUpload::prepare(source)); },
        [&] { benchmark::DoNotOptimize(plainScaledDecodeAndEncode(source)); }, 2.0);
}

} // namespace

BENCHMARK(BM_PrepareJpeg)->Arg(6)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    QCoreApplication app(argc, argv); // the image plugins are found through the application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
