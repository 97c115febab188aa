#include "OlvarApp/Script/Teleprompter/PrompterStrips.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The strip holding device row `row`, rounding down for the rows above the column's top.
int stripOf(int row)
{
    return row >= 0 ? row / PrompterStrips::rows : -((-row + PrompterStrips::rows - 1) / PrompterStrips::rows);
}

// The rows worth keeping: the view, half a screen ahead of it (the text moves up, so what comes
// is below; at the fastest speed a frame moves a few rows, an idle turn makes a whole strip), and
// one strip behind for a nudge back.
PrompterStrips::Rows wanted(PrompterStrips::Rows view)
{
    const int height = std::max(0, view.end - view.first);
    return {view.first - PrompterStrips::rows, view.end + height / 2};
}

} // namespace

void PrompterStrips::setLook(const Look &look, Paint paint)
{
    m_paint = std::move(paint);
    if (look == m_look)
        return;
    m_look = look;
    m_strips.clear();
    m_made = 0;
}

int PrompterStrips::capacity(Rows view) const
{
    const Rows keep = wanted(view);
    return stripOf(keep.end - 1) - stripOf(keep.first) + 1;
}

qsizetype PrompterStrips::bytes() const
{
    qsizetype total = 0;
    for (const auto &[index, image] : m_strips)
        total += image.sizeInBytes();
    return total;
}

const QImage &PrompterStrips::strip(int index, Rows view)
{
    if (!m_strips.contains(index))
        make(index, index, view);
    return m_strips.at(index);
}

void PrompterStrips::make(int first, int last, Rows view)
{
    const qreal ratio = m_look.ratio;
    const int count = last - first + 1;
    // The text goes on a clear image first: Qt blends glyph edges differently (gamma-corrected)
    // onto opaque pixels, and the screen has always shown text drawn on clear pixels.
    QImage tall;
    QImage &clear = count == 1 ? m_clear : tall;
    if (clear.size() != QSize(m_look.widthPx, count * rows) || clear.devicePixelRatio() != ratio) {
        clear = QImage(m_look.widthPx, count * rows, QImage::Format_ARGB32_Premultiplied);
        clear.setDevicePixelRatio(ratio);
    }
    clear.fill(Qt::transparent);
    bool painted = false;
    if (m_paint) {
        QPainter painter(&clear);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal top = qreal(first) * rows / ratio;
        if (m_look.mirror) {
            painter.translate(m_look.columnX + m_look.columnWidth / 2, 0);
            painter.scale(-1, 1);
            painter.translate(-m_look.columnWidth / 2, -top);
        } else {
            painter.translate(m_look.columnX, -top);
        }
        painted = m_paint(painter, top, top + count * rows / ratio);
    }
    for (int i = 0; i < count; ++i) {
        QImage image;
        if (painted) {
            // Then onto black, as the screen is: a frame copies the strip as it is.
            image = QImage(m_look.widthPx, rows, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.drawImage(QPointF(0, 0), clear, QRectF(0, i * rows, m_look.widthPx, rows));
        }
        ++m_made;
        m_strips[first + i] = std::move(image);
    }
    evictFarFrom(view);
}

void PrompterStrips::evictFarFrom(Rows view)
{
    if (int(m_strips.size()) <= capacity(view))
        return;
    const Rows keep = wanted(view);
    const int first = stripOf(keep.first);
    const int last = stripOf(keep.end - 1);
    std::erase_if(m_strips, [&](const auto &entry) { return entry.first < first || entry.first > last; });
}

void PrompterStrips::draw(QPainter &painter, QPointF origin, Rows view)
{
    if (view.end <= view.first || m_look.widthPx <= 0)
        return;
    const qreal ratio = m_look.ratio;
    // The strips in view that are missing (at the first frame, after a jump or a change of look)
    // are made a run at a time: a line across two strips is then filled once.
    for (int index = stripOf(view.first); index <= stripOf(view.end - 1); ++index) {
        if (m_strips.contains(index))
            continue;
        int last = index;
        while (last < stripOf(view.end - 1) && !m_strips.contains(last + 1))
            ++last;
        make(index, last, view);
        index = last;
    }
    painter.save();
    // Opaque strips are copied as they are, over whatever the screen held; whole device rows, so
    // nothing is resampled. Strips without text are black.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int index = stripOf(view.first); index <= stripOf(view.end - 1); ++index) {
        const QImage &image = strip(index, view);
        const int from = std::max(view.first, index * rows);
        const int to = std::min(view.end, (index + 1) * rows);
        const QRectF target(origin.x(), origin.y() + from / ratio, m_look.widthPx / ratio, (to - from) / ratio);
        if (image.isNull())
            painter.fillRect(target, Qt::black);
        else
            painter.drawImage(target, image, QRectF(0, from - index * rows, m_look.widthPx, to - from));
    }
    painter.restore();
}

bool PrompterStrips::prepareAhead(Rows view)
{
    if (view.end <= view.first || m_look.widthPx <= 0 || !m_paint)
        return false;
    const Rows keep = wanted(view);
    // Below the view first, nearest first; then the strip behind.
    for (int index = stripOf(view.first); index <= stripOf(keep.end - 1); ++index) {
        if (!m_strips.contains(index)) {
            strip(index, view);
            return true;
        }
    }
    for (int index = stripOf(keep.first); index < stripOf(view.first); ++index) {
        if (!m_strips.contains(index)) {
            strip(index, view);
            return true;
        }
    }
    return false;
}
