#include "OlvarApp/Script/Teleprompter/PrompterFade.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QLinearGradient PrompterFade::mask(qreal screenHeight)
{
    QLinearGradient mask(0, 0, 0, screenHeight);
    mask.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.25f));
    mask.setColorAt(0.28, Qt::black);
    mask.setColorAt(0.62, Qt::black);
    mask.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.2f));
    return mask;
}

void PrompterFade::measure(qreal width, qreal screenHeight, qreal ratio)
{
    m_width = width;
    m_height = screenHeight;
    m_ratio = ratio;
    m_runs.clear();
    m_veils.clear();
    // The mask, laid over opaque white as it would be over the column: the alpha left in each row
    // is that row's opacity, with Qt's own rounding. Between 0.28 and 0.62 of the height the mask
    // is whole, so only the bands above and below are masked. A narrow image will do: the
    // gradient runs down the screen, so every pixel of a row takes the same value.
    const int rows = std::max(1, int(std::ceil(screenHeight * ratio)));
    QImage probe(4, rows, QImage::Format_ARGB32_Premultiplied);
    probe.setDevicePixelRatio(ratio);
    probe.fill(Qt::white);
    {
        QPainter painter(&probe);
        painter.setRenderHint(QPainter::Antialiasing);
        const QLinearGradient mask = PrompterFade::mask(screenHeight);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(QRectF(0, 0, width, std::ceil(screenHeight * 0.28)), mask);
        const qreal lower = std::floor(screenHeight * 0.62);
        painter.fillRect(QRectF(0, lower, width, screenHeight - lower), mask);
    }
    m_veils.resize(rows);
    for (int row = 0; row < rows; ++row) {
        const int veil = 255 - qAlpha(reinterpret_cast<const QRgb *>(probe.constScanLine(row))[0]);
        m_veils[row] = quint8(veil);
        if (veil == 0)
            continue;
        if (!m_runs.isEmpty() && m_runs.last().end == row && m_runs.last().veil == veil)
            m_runs.last().end = row + 1;
        else
            m_runs.append({row, row + 1, veil});
    }
}

const QList<quint8> &PrompterFade::veils(qreal width, qreal screenHeight, qreal ratio)
{
    if (width != m_width || screenHeight != m_height || ratio != m_ratio)
        measure(width, screenHeight, ratio);
    return m_veils;
}

namespace {

// A channel times what the veil lets through (0…255), rounded as Qt's blending rounds it.
inline uint through(uint channel, uint let)
{
    const uint t = channel * let;
    return (t + (t >> 8) + 0x80) >> 8;
}

} // namespace

void PrompterFade::copyVeiled(const QRgb *from, QRgb *to, int count, int veil)
{
    // Black at `veil` over an opaque pixel: each colour channel times (255 − veil), and the
    // pixel stays opaque.
    const uint let = 255 - uint(qBound(0, veil, 255));
    int i = 0;
#if defined(__SSE2__)
    const __m128i factor = _mm_set1_epi16(short(let));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const auto scale = [&](__m128i channels) {
        const __m128i t = _mm_mullo_epi16(channels, factor);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i low = scale(_mm_unpacklo_epi8(pixels, zero));
        const __m128i high = scale(_mm_unpackhi_epi8(pixels, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    for (; i < count; ++i) {
        const QRgb pixel = from[i];
        to[i] = qRgba(int(through(uint(qRed(pixel)), let)), int(through(uint(qGreen(pixel)), let)),
                      int(through(uint(qBlue(pixel)), let)), 255);
    }
}

void PrompterFade::paint(QPainter &painter, qreal left, qreal width, qreal screenHeight, qreal ratio)
{
    veils(width, screenHeight, ratio);
    painter.save();
    // Whole device rows: an edge blended twice would show as a seam.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Run &run : std::as_const(m_runs))
        painter.fillRect(QRectF(left, run.first / ratio, width, (run.end - run.first) / ratio), QColor(0, 0, 0, run.veil));
    painter.restore();
}
