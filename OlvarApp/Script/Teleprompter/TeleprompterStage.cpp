#include "OlvarApp/Script/Teleprompter/TeleprompterStage.h"

#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal dragThreshold = 6;

// Snaps a length to the device pixel grid.
qreal snapped(qreal value, qreal ratio)
{
    return std::round(value * ratio) / ratio;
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
    connect(playback, &TeleprompterPlayback::changed, this, qOverload<>(&QWidget::update));
    m_fadeFrame.setSingleShot(true);
    m_fadeFrame.setTimerType(Qt::PreciseTimer);
    m_fadeFrame.setInterval(16);
    connect(&m_fadeFrame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

const PrompterLayout &TeleprompterStage::layout()
{
    const qreal f = m_playback->fontSize();
    const qreal width = std::max<qreal>(1, std::min(22 * f, qreal(this->width()) - 48));
    if (m_layout.fontSize() != f || m_layout.width() != width) {
        m_layout = PrompterLayout(m_blocks, f, width);
        const qreal height = m_blocks.isEmpty() ? QFontMetricsF(OFont::system(f * 0.6)).height() : m_layout.height();
        m_playback->setContentHeight(height);
    }
    return m_layout;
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
    painter.fillRect(rect(), Qt::black);
    drawColumn(painter);
    drawReadingLine(painter);
    drawOverlays(painter);
}

void TeleprompterStage::drawColumn(QPainter &painter)
{
    // The device's own ratio: the screen's in a paint event, the target image's elsewhere.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const QRectF column = columnRect();
    // Whole device pixels: text that moves by fractions would shimmer.
    const qreal left = snapped(column.left(), ratio);
    const qreal top = snapped(column.top(), ratio);
    // Outside the column the screen stays black, so the image spans the column (with room for
    // glyphs that reach past its edges) and the screen's height: clearing, masking and blitting
    // touch nothing else, which on a wide screen is most of it.
    const qreal overhang = std::ceil(0.25 * m_playback->fontSize());
    const qreal from = std::max<qreal>(0, snapped(left - overhang, ratio));
    const qreal to = std::min<qreal>(width(), left + column.width() + overhang);
    const QSize pixels(std::max(1, int(std::ceil((to - from) * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    if (m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
    }
    m_frame.fill(Qt::transparent);
    {
        QPainter frame(&m_frame);
        frame.setRenderHint(QPainter::TextAntialiasing);
        frame.setRenderHint(QPainter::Antialiasing);
        if (m_playback->settings().mirror) {
            frame.translate(left - from + column.width() / 2, 0);
            frame.scale(-1, 1);
            frame.translate(-column.width() / 2, top);
        } else {
            frame.translate(left - from, top);
        }
        if (m_blocks.isEmpty()) {
            frame.setFont(OFont::system(m_playback->fontSize() * 0.6));
            frame.setPen(PrompterLayout::white(0.6));
            frame.drawText(QRectF(0, 0, column.width(), column.height()), Qt::AlignLeft | Qt::AlignTop,
                           QStringLiteral("This script has nothing to read yet."));
        } else {
            const auto [first, last] = m_layout.visible(-column.top(), height() - column.top());
            m_layout.draw(frame, first, last);
        }
        // The fade at the top and the bottom of the screen; between 0.28 and 0.62 of its height
        // the mask is whole and changes nothing.
        frame.resetTransform();
        QLinearGradient mask(0, 0, 0, height());
        mask.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.25f));
        mask.setColorAt(0.28, Qt::black);
        mask.setColorAt(0.62, Qt::black);
        mask.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.2f));
        frame.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const qreal span = to - from;
        frame.fillRect(QRectF(0, 0, span, std::ceil(height() * 0.28)), mask);
        const qreal lower = std::floor(height() * 0.62);
        frame.fillRect(QRectF(0, lower, span, height() - lower), mask);
    }
    painter.drawImage(QPointF(from, 0), m_frame);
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
