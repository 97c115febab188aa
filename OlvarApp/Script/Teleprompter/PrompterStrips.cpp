#include "OlvarApp/Script/Teleprompter/PrompterStrips.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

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

// Paints the column's device rows from `firstRow` onto `image` (clear pixels, at the look's ratio),
// its left edge `leftPx` device pixels right of a strip's; false when no text reaches them. Touches
// nothing else, so a worker may call it with a Paint of its own.
bool paintRows(QImage &image, const PrompterStrips::Look &look, const PrompterStrips::Paint &paint, int firstRow,
               int leftPx)
{
    if (!paint)
        return false;
    const qreal ratio = look.ratio;
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = qreal(firstRow) / ratio;
    const qreal left = look.columnX - qreal(leftPx) / ratio;
    if (look.mirror) {
        painter.translate(left + look.columnWidth / 2, 0);
        painter.scale(-1, 1);
        painter.translate(-look.columnWidth / 2, -top);
    } else {
        painter.translate(left, -top);
    }
    return paint(painter, top, top + image.height() / ratio);
}

// Draws strip `index` of the column onto black; a null image when it holds no text.
QImage render(const PrompterStrips::Look &look, const PrompterStrips::Paint &paint, int index)
{
    constexpr int rows = PrompterStrips::rows;
    if (!paint)
        return {};
    // The text goes on clear pixels first: Qt blends glyph edges differently (gamma-corrected)
    // onto opaque pixels, and the screen has always shown text drawn on clear pixels.
    constexpr int lead = PrompterStrips::lead;
    QImage image(look.widthPx, lead + rows, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!paintRows(image, look, paint, index * rows - lead, 0))
        return {};
    // Then onto black, as the screen is. A premultiplied pixel put over opaque black keeps its
    // colour and becomes opaque, exactly, so making every pixel opaque does it in one pass, with
    // no second image to fill and blend.
    for (int y = lead; y < image.height(); ++y)
        PrompterStrips::makeOpaque(reinterpret_cast<QRgb *>(image.scanLine(y)), image.width());
    return image;
}

} // namespace

void PrompterStrips::makeOpaque(QRgb *pixels, int count)
{
    for (int x = 0; x < count; ++x)
        pixels[x] |= 0xFF000000u;
}

bool PrompterStrips::drawStraight(QImage &image, int firstRow, int leftPx) const
{
    if (!paintRows(image, m_look, m_paint, firstRow, leftPx))
        return false;
    // The image's first rows are shaded again from an image that starts higher, as a strip's are:
    // the frame must not change when strips take its place.
    const int redone = std::min(lead, image.height());
    QImage head(image.width(), lead + redone, QImage::Format_ARGB32_Premultiplied);
    head.fill(Qt::transparent);
    paintRows(head, m_look, m_paint, firstRow - lead, leftPx);
    for (int y = 0; y < redone; ++y)
        std::copy_n(head.constScanLine(lead + y), head.bytesPerLine(), image.scanLine(y));
    return true;
}

bool PrompterStrips::hasInView(Rows view) const
{
    if (view.end <= view.first || m_look.widthPx <= 0)
        return true;
    for (int index = stripOf(view.first); index <= stripOf(view.end - 1); ++index) {
        if (!m_strips.contains(index))
            return false;
    }
    return true;
}

void PrompterStrips::setLook(const Look &look, Paint paint, PaintMaker maker)
{
    m_paint = std::move(paint);
    m_maker = std::move(maker);
    if (look == m_look)
        return;
    m_look = look;
    ++m_lookSerial;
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
        make(index, view);
    return m_strips.at(index);
}

// What the worker keeps between strips: its own Paint, for the layout it was made for (a change of
// mirroring or place alone needs no new one). Only the worker's thread uses it, one strip at a
// time; the lock makes that plain.
struct PrompterStrips::Worker
{
    std::mutex mutex;
    quint64 layout = 0;
    // Fonts hold faces of the thread that loaded them, closed when that thread ends.
    QThread *thread = nullptr;
    Paint paint;
};

PrompterStrips::PrompterStrips()
    : m_worker(std::make_shared<Worker>())
{
    // One thread, kept while the screen lives: the worker's text layouts hold fonts of that
    // thread's own, and strips come back in the order asked for.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

PrompterStrips::~PrompterStrips()
{
    // The worker's layouts and fonts go on the thread that made them.
    m_pool.clear();
    m_pool.start([worker = m_worker] {
        const std::lock_guard lock(worker->mutex);
        worker->paint = {};
    });
    m_pool.waitForDone();
}

void PrompterStrips::make(int index, Rows view)
{
    ++m_made;
    m_strips[index] = render(m_look, m_paint, index);
    evictFarFrom(view);
}

void PrompterStrips::receive(quint64 look, int index, QImage image)
{
    m_onItsWay = false;
    // Made for a look since changed, or made in place meanwhile because the view reached it.
    if (look == m_lookSerial && !m_strips.contains(index)) {
        ++m_made;
        m_strips[index] = std::move(image);
        evictFarFrom(m_aheadView);
    }
    if (m_onArrival)
        m_onArrival();
}

void PrompterStrips::waitForAhead()
{
    // Not the pool's waitForDone: that ends its thread, and with it the faces of the worker's fonts.
    m_onItsWayDone.waitForFinished();
    QCoreApplication::sendPostedEvents(&m_receiver, QEvent::MetaCall);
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
    makeInView(view);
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
            painter.drawImage(target, image, QRectF(0, lead + from - index * rows, m_look.widthPx, to - from));
    }
    painter.restore();
}

void PrompterStrips::makeInView(Rows view)
{
    if (view.end <= view.first || m_look.widthPx <= 0)
        return;
    for (int index = stripOf(view.first); index <= stripOf(view.end - 1); ++index) {
        if (!m_strips.contains(index))
            make(index, view);
    }
}

const QRgb *PrompterStrips::row(int row) const
{
    const int index = stripOf(row);
    const auto found = m_strips.find(index);
    if (found == m_strips.end() || found->second.isNull())
        return nullptr;
    return reinterpret_cast<const QRgb *>(found->second.constScanLine(lead + row - index * rows));
}

int PrompterStrips::nextMissing(Rows view) const
{
    const Rows keep = wanted(view);
    // Below the view first, nearest first; then the strip behind.
    for (int index = stripOf(view.first); index <= stripOf(keep.end - 1); ++index) {
        if (!m_strips.contains(index))
            return index;
    }
    for (int index = stripOf(keep.first); index < stripOf(view.first); ++index) {
        if (!m_strips.contains(index))
            return index;
    }
    return std::numeric_limits<int>::min();
}

bool PrompterStrips::prepareAhead(Rows view)
{
    if (m_onItsWay)
        return true;
    if (view.end <= view.first || m_look.widthPx <= 0 || !m_paint)
        return false;
    const int index = nextMissing(view);
    if (index == std::numeric_limits<int>::min())
        return false;
    if (!m_maker) {
        strip(index, view);
        return true;
    }
    m_onItsWay = true;
    m_aheadView = view;
    m_onItsWayDone = QtConcurrent::run(&m_pool, [worker = m_worker, lookSerial = m_lookSerial, look = m_look, maker = m_maker, index,
                  receiver = &m_receiver, self = this] {
        QImage image;
        {
            const std::lock_guard lock(worker->mutex);
            if (worker->layout != look.layout || worker->thread != QThread::currentThread() || !worker->paint) {
                worker->paint = {}; // the old layout goes before the new one is made
                worker->paint = maker();
                worker->layout = look.layout;
                worker->thread = QThread::currentThread();
            }
            image = render(look, worker->paint, index);
        }
        // The receiver outlives this: the pool waits for the strip being made before it goes.
        QMetaObject::invokeMethod(
            receiver, [self, lookSerial, index, image = std::move(image)]() mutable { self->receive(lookSerial, index, std::move(image)); },
            Qt::QueuedConnection);
    });
    return true;
}
