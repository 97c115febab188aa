#include "OlvarApp/Script/Teleprompter/PrompterFade.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <utility>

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
    for (int row = 0; row < rows; ++row) {
        const int veil = 255 - qAlpha(reinterpret_cast<const QRgb *>(probe.constScanLine(row))[0]);
        if (veil == 0)
            continue;
        if (!m_runs.isEmpty() && m_runs.last().end == row && m_runs.last().veil == veil)
            m_runs.last().end = row + 1;
        else
            m_runs.append({row, row + 1, veil});
    }
}

void PrompterFade::paint(QPainter &painter, qreal left, qreal width, qreal screenHeight, qreal ratio)
{
    if (width != m_width || screenHeight != m_height || ratio != m_ratio)
        measure(width, screenHeight, ratio);
    painter.save();
    // Whole device rows: an edge blended twice would show as a seam.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Run &run : std::as_const(m_runs))
        painter.fillRect(QRectF(left, run.first / ratio, width, (run.end - run.first) / ratio), QColor(0, 0, 0, run.veil));
    painter.restore();
}
