#include "OlvarApp/Script/Teleprompter/TeleprompterStage.h"

#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarApp/Script/Teleprompter/RasterTarget.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr qreal dragThreshold = 6;
// How long one step of laying out the rest of the column may hold the event loop up: well within
// a frame, so the countdown's fade and the panel stay smooth meanwhile.
constexpr qint64 layoutStepNs = 4'000'000;

// Snaps a length to the device pixel grid.
qreal snapped(qreal value, qreal ratio)
{
    return std::round(value * ratio) / ratio;
}

// Paints the column's stretch [top, bottom) from `column`, or the note of an empty script.
bool paintColumn(PrompterLayout &column, bool empty, qreal contentHeight, QPainter &painter, qreal top,
                 qreal bottom)
{
    if (!empty)
        return column.drawStretch(painter, top, bottom);
    const qreal f = column.fontSize();
    const QRectF box(0, 0, column.width(), contentHeight);
    if (bottom < box.top() - f || top > box.bottom() + f)
        return false;
    painter.setFont(OFont::system(f * 0.6));
    painter.setPen(PrompterLayout::white(0.6));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("This script has nothing to read yet."));
    return true;
}

} // namespace

TeleprompterStage::TeleprompterStage(TeleprompterPlayback *playback, QList<PrompterBlock> blocks, QWidget *parent)
    : QWidget(parent)
    , m_playback(playback)
    , m_blocks(std::move(blocks))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setAccessibleName(QStringLiteral("Script"));
    connect(playback, &TeleprompterPlayback::changed, this, &TeleprompterStage::repaintChanged);
    m_fadeFrame.setSingleShot(true);
    m_fadeFrame.setTimerType(Qt::PreciseTimer);
    m_fadeFrame.setInterval(16);
    connect(&m_fadeFrame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Each strip made ahead asks for the next, until those around the last frame are all there.
    m_strips.setOnArrival([this] { prepareAhead(); });
    m_layingOut.setSingleShot(true);
    m_layingOut.setInterval(0);
    connect(&m_layingOut, &QTimer::timeout, this, &TeleprompterStage::layOutSome);
    playback->setFinishContent([this] { finishLayout(); });
}

TeleprompterStage::~TeleprompterStage()
{
    if (m_playback)
        m_playback->setFinishContent({});
}

const PrompterLayout &TeleprompterStage::layout()
{
    const qreal f = m_playback->fontSize();
    const qreal width = std::max<qreal>(1, std::min(22 * f, qreal(this->width()) - 48));
    if (m_layout.fontSize() != f || m_layout.width() != width) {
        // Down to the screen's bottom wherever the text stands, so the first frame can show at
        // once; a step later the rest follows. While the text runs (a new size), the time left
        // and the progress must count the whole column, so it is laid out whole at once.
        const qreal through = m_playback->isRunning() ? std::numeric_limits<qreal>::infinity()
                                                      : m_playback->position() + height() + f;
        m_layout = PrompterLayout(m_blocks, f, width, through);
        ++m_layoutGeneration;
        publishHeight();
    }
    return m_layout;
}

bool TeleprompterStage::isLaidOut()
{
    return layout().isComplete();
}

void TeleprompterStage::finishLayout()
{
    layout();
    if (m_layout.isComplete())
        return;
    m_layout.layOutThrough(std::numeric_limits<qreal>::infinity());
    publishHeight();
}

void TeleprompterStage::layOutSome()
{
    layout();
    if (m_layout.isComplete())
        return;
    m_layout.layOutFor(layoutStepNs);
    // The blocks laid out now lie below every one drawn so far: only the column's height changes,
    // nothing on this screen.
    m_extendingColumn = true;
    publishHeight();
    m_extendingColumn = false;
}

void TeleprompterStage::publishHeight()
{
    const qreal f = m_layout.fontSize();
    const bool complete = m_layout.isComplete();
    if (complete)
        m_layingOut.stop();
    else
        m_layingOut.start();
    const qreal height = m_blocks.isEmpty() ? QFontMetricsF(OFont::system(f * 0.6)).height() : m_layout.height();
    m_playback->setContentHeight(height, complete);
}

QRectF TeleprompterStage::columnRect()
{
    const PrompterLayout &column = layout();
    const qreal f = m_playback->fontSize();
    const qreal top = height() * TeleprompterRules::readingLine - 0.6 * f - m_playback->position();
    const qreal left = (width() - column.width()) / 2;
    return {left, top, column.width(), m_playback->contentHeight()};
}

void TeleprompterStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_playback->setViewport(size());
    layout();
}

void TeleprompterStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(painter);
}

void TeleprompterStage::drawFrame(QPainter &painter)
{
    drawColumn(painter);
    drawReadingLine(painter);
    drawOverlays(painter);
}

TeleprompterStage::Placement TeleprompterStage::span(qreal ratio)
{
    const QRectF column = columnRect();
    // Whole device pixels: text that moves by fractions would shimmer.
    const qreal left = snapped(column.left(), ratio);
    const qreal top = snapped(column.top(), ratio);
    // Outside the column the screen stays black, so only the column's span (with room for
    // glyphs that reach past its edges) is copied and veiled: on a wide screen most of it is not.
    const qreal overhang = std::ceil(0.25 * m_playback->fontSize());
    Placement at;
    at.ratio = ratio;
    at.left = left;
    at.from = std::max<qreal>(0, snapped(left - overhang, ratio));
    at.width = std::min<qreal>(width(), left + column.width() + overhang) - at.from;
    at.topPx = int(std::lround(top * ratio));
    return at;
}

QRect TeleprompterStage::scrollArea(qreal ratio)
{
    const Placement at = span(ratio);
    return QRectF(at.from, 0, at.width, height()).toAlignedRect();
}

bool TeleprompterStage::showsOverlays() const
{
    return !m_playback->countdownLayers().isEmpty() || m_playback->phase() == TeleprompterPlayback::Phase::Ended;
}

void TeleprompterStage::repaintChanged()
{
    if (m_extendingColumn)
        return;
    // While only the text moves, only the column's span changes on screen: the black beside it
    // and the reading line's ends stay as the last frame left them. Filling and sending them
    // again would cost most of a frame on a large screen.
    if (m_lastArea && !m_overlaysShown && !showsOverlays() && *m_lastArea == scrollArea(devicePixelRatioF()))
        update(*m_lastArea);
    else
        update();
}

TeleprompterStage::Placement TeleprompterStage::place(qreal ratio)
{
    Placement at = span(ratio);
    const int screenRows = std::max(1, int(std::ceil(height() * ratio)));
    at.view = {-at.topPx, screenRows - at.topPx};
    PrompterStrips::Look look;
    look.layout = m_layoutGeneration;
    look.ratio = ratio;
    look.mirror = m_playback->settings().mirror;
    look.columnX = at.left - at.from;
    look.columnWidth = m_layout.width();
    look.widthPx = std::max(1, int(std::ceil(at.width * ratio)));
    const bool empty = m_blocks.isEmpty();
    const qreal contentHeight = m_playback->contentHeight();
    m_strips.setLook(
        look,
        [this, empty, contentHeight](QPainter &painter, qreal from, qreal to) {
            return paintColumn(m_layout, empty, contentHeight, painter, from, to);
        },
        // The worker's own column, laid out from copies on its thread, as far as its strips reach.
        [blocks = m_blocks, f = m_layout.fontSize(), width = m_layout.width(), empty, contentHeight] {
            auto column = std::make_shared<PrompterLayout>(blocks, f, width, 0);
            return PrompterStrips::Paint([column, empty, contentHeight](QPainter &painter, qreal from, qreal to) {
                return paintColumn(*column, empty, contentHeight, painter, from, to);
            });
        });
    return at;
}

void TeleprompterStage::drawColumn(QPainter &painter)
{
    // The device's own ratio: the screen's in a paint event, the target image's elsewhere.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const Placement at = place(ratio);
    // Black beside the column's span (a pixel into it, which the strips cover again, so no seam
    // is left at a fractional ratio); the strips cover the span itself.
    painter.fillRect(QRectF(0, 0, at.from + 1, height()), Qt::black);
    painter.fillRect(QRectF(at.from + at.width - 1, 0, width() - at.from - at.width + 1, height()), Qt::black);
    if (const std::optional<RasterTarget> target = RasterTarget::of(painter); target && target->ratio == ratio) {
        copyFaded(*target, at);
    } else {
        m_strips.draw(painter, QPointF(at.from, at.topPx / ratio), at.view);
        m_fade.paint(painter, at.from, at.width, height(), ratio);
    }
    m_lastView = at.view;
    m_lastArea = QRectF(at.from, 0, at.width, height()).toAlignedRect();
    prepareAhead();
}

void TeleprompterStage::copyFaded(const RasterTarget &target, const Placement &at)
{
    // Copying the strips and then veiling the faded rows goes over most pixels twice, and a frame
    // is bound by moving its pixels; here each row is copied once, veiled on the way. Bands of
    // rows go to the threads of the pool, as Qt's own large fills do.
    const QList<quint8> &veils = m_fade.veils(at.width, height(), at.ratio);
    const int widthPx = m_strips.look().widthPx;
    const QRect span(target.origin.x() + int(std::lround(at.from * at.ratio)), target.origin.y(), widthPx,
                     int(veils.size()));
    const QRegion region = target.clip & span;
    uchar *const bits = target.image->bits(); // once, here: another thread must not detach it
    const qsizetype stride = target.image->bytesPerLine();
    // While the text stands, a frame whose strips are missing (the first one, or after a resize
    // or a jump) draws its text straight onto the screen and leaves the strips to the worker:
    // making them first would put tens of megabytes of new memory between the user and the
    // frame. Text that moves needs the strips at once. Where a device row is not a whole number
    // of 64ths of a logical pixel (a ratio of 1.5 or 3), text placed from the screen's top rounds
    // differently from text placed from a strip's top, so those frames make their strips first.
    const bool rowsAlign = std::fmod(64 / at.ratio, 1.0) == 0;
    const bool straight = rowsAlign && m_playback->phase() != TeleprompterPlayback::Phase::Playing
        && !m_playback->isDragging() && !m_strips.hasInView(at.view);
    if (straight) {
        for (const QRect &rect : region) {
            QImage pixels(bits + rect.top() * stride + qsizetype(rect.left()) * 4, rect.width(), rect.height(),
                          stride, QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::transparent);
            m_strips.drawStraight(pixels, at.view.first + rect.top() - target.origin.y(), rect.left() - span.left());
        }
    } else {
        m_strips.makeInView(at.view);
    }
    constexpr int bandRows = 128;
    std::vector<QRect> bands;
    for (const QRect &rect : region) {
        for (int top = rect.top(); top <= rect.bottom(); top += bandRows)
            bands.emplace_back(rect.left(), top, rect.width(), std::min(bandRows, rect.bottom() + 1 - top));
    }
    const auto copyBand = [&](const QRect &band) {
        const int skip = band.left() - span.left();
        const int count = band.width();
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const int screenRow = y - target.origin.y();
            const int veil = veils[screenRow];
            auto *to = reinterpret_cast<QRgb *>(bits + y * stride) + band.left();
            if (straight) { // the text is there already, on clear pixels
                if (veil == 0)
                    PrompterStrips::makeOpaque(to, count);
                else
                    PrompterFade::copyVeiled(to, to, count, veil);
                continue;
            }
            const QRgb *from = m_strips.row(at.view.first + screenRow);
            if (!from)
                std::fill_n(to, count, QRgb(0xFF000000));
            else if (veil == 0)
                std::copy_n(from + skip, count, to);
            else
                PrompterFade::copyVeiled(from + skip, to, count, veil);
        }
    };
    if (bands.size() > 1)
        QtConcurrent::blockingMap(bands, copyBand);
    else if (!bands.empty())
        copyBand(bands.front());
}

bool TeleprompterStage::prepareAhead()
{
    if (!m_lastView)
        return false;
    // A layout made since the last frame would be drawn under the old look; the next frame
    // makes the strips it needs itself.
    layout();
    if (m_strips.look().layout != m_layoutGeneration)
        return false;
    return m_strips.prepareAhead(*m_lastView);
}

void TeleprompterStage::waitForAhead()
{
    m_strips.waitForAhead();
}

void TeleprompterStage::drawReadingLine(QPainter &painter)
{
    const qreal top = height() * TeleprompterRules::readingLine - 6;
    const QRectF left(6, top, 12, 12);
    const QRectF right(width() - 18, top, 12, 12);
    const QColor &yellow = PrompterLayout::highlight();
    Symbols::paint(painter, left, QStringLiteral("arrowtriangle.right.fill"), yellow);
    Symbols::paint(painter, right, QStringLiteral("arrowtriangle.left.fill"), yellow);
    QColor faint = yellow;
    faint.setAlphaF(0.35f);
    painter.fillRect(QRectF(left.right(), top + 5.5, right.left() - left.right(), 1), faint);
}

void TeleprompterStage::drawOverlays(QPainter &painter)
{
    const TeleprompterPlayback::Phase phase = m_playback->phase();
    // Each number on a dimmed screen of its own; while one fades into the next, both are drawn.
    const QList<CountdownFade::Layer> numbers = m_playback->countdownLayers();
    m_overlaysShown = showsOverlays();
    if (!numbers.isEmpty()) {
        painter.setFont(OFont::system(0.32 * std::min(width(), height()), QFont::Bold));
        for (const CountdownFade::Layer &number : numbers) {
            painter.setOpacity(number.opacity);
            painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.55f));
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, QString::number(number.count));
        }
        painter.setOpacity(1);
        if (m_playback->isCountdownFading())
            m_fadeFrame.start();
    }
    if (phase == TeleprompterPlayback::Phase::Ended) {
        painter.setFont(OFont::headline());
        painter.setPen(PrompterLayout::white(0.8));
        painter.drawText(QRectF(0, height() * 0.62, width(), 40), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("The end. Press play to start again."));
    }
}

void TeleprompterStage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
}

void TeleprompterStage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    const QPointF moved = event->position() - *m_pressAt;
    if (!m_dragging && std::hypot(moved.x(), moved.y()) < dragThreshold)
        return;
    m_dragging = true;
    m_playback->dragChanged(moved.y());
}

void TeleprompterStage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    m_pressAt.reset();
    if (m_dragging) {
        m_dragging = false;
        m_playback->dragEnded();
        return;
    }
    emit tapped();
}
