/*
 * Lays out and paints the pipeline card from one Content value: a header line, then the proportion
 * bar, then the stage columns. barRect(), segments() and columnRects() work out the geometry
 * afresh on each call, and the painting and the tooltip lookup share them, so a tip matches the
 * segment under the pointer. sizeHint() adds up the same heights and gaps, so a spacing changed in
 * one place has to change in the other too. The bar is left out when no stage holds a card, and
 * the columns when there are no stages, so new content can also mean a new height.
 */
#include "OlvarApp/Home/PipelineCard.h"

#include "OlvarApp/Home/HomeSectionHeader.h"
#include "OlvarApp/Home/HomeTexts.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace {

constexpr qreal padding = 16;
constexpr qreal rowGap = 12;
constexpr qreal barHeight = 5;
// Also the least height of the column row, so that a divider fits even beside small text.
constexpr qreal dividerHeight = 34;

// Built on the first call and kept from then on, so measuring in columnsHeight() and painting use
// the very same font.
const QFont &countFont()
{
    static const QFont font = OFont::system(23, QFont::DemiBold);
    return font;
}

} // namespace

PipelineCard::PipelineCard(const Content &content, QWidget *parent)
    : HomeTileButton(HomeHoverCard::Look{18, padding, true}, parent)
    , m_content(content)
{
    setAccessibleName(QStringLiteral("Pipeline"));
    setAccessibleDescription(countText());
    // m_content is already set by the initialiser list, so this height counts the bar and the
    // columns the card starts with.
    setFixedHeight(sizeHint().height());
}

// Equal content returns early and costs no repaint. Otherwise the height is set again, because the
// bar goes when the last card leaves and the columns go when the stages do.
void PipelineCard::setContent(const Content &content)
{
    if (content == m_content)
        return;
    m_content = content;
    setAccessibleDescription(countText());
    setFixedHeight(sizeHint().height());
    update();
}

QString PipelineCard::countText() const
{
    return HomeTexts::counted(m_content.cardCount, QStringLiteral("card"));
}

qreal PipelineCard::headerHeight() const
{
    return QFontMetricsF(OFont::caption()).height();
}

// A caption line, 5 of space and a count line, but at least the height of a divider. Zero without
// stages, when sizeHint() leaves out the gap above the row as well.
qreal PipelineCard::columnsHeight() const
{
    if (m_content.stages.isEmpty())
        return 0;
    return std::max(dividerHeight, QFontMetricsF(OFont::caption()).height() + 5 + QFontMetricsF(countFont()).height());
}

QSize PipelineCard::sizeHint() const
{
    qreal h = headerHeight();
    // Whether there are segments depends on the counts alone, not on the width, so this holds even
    // before the widget has its final size.
    const bool bar = !segments().isEmpty();
    if (bar)
        h += rowGap + barHeight;
    if (!m_content.stages.isEmpty())
        h += rowGap + columnsHeight();
    // A card with bar and columns is the header, 12 + 5 for the bar, 12 plus the column row, then
    // 16 of padding and the outset on both sides, rounded up to whole pixels so nothing is cut
    // off.
    return {600, qCeil(h + 2 * padding + 2 * outset())};
}

QRectF PipelineCard::barRect() const
{
    const QRectF label = labelRect();
    return {label.left(), label.top() + headerHeight() + rowGap, label.width(), barHeight};
}

// The x of each segment counts from the left end of the bar; callers add barRect().left() to get
// widget coordinates.
QList<PipelineSegments::Segment> PipelineCard::segments() const
{
    return PipelineSegments::layout(m_content.stages, labelRect().width());
}

// One rectangle per stage, in stage order, which lets paintLabel() use the same index for both
// lists. With 4 stages in a width of 403 the share is (403 - 3) / 4 = 100, and the columns start
// at 0, 101, 202 and 303. They move up by the bar and its gap when there is no bar.
QList<QRectF> PipelineCard::columnRects() const
{
    QList<QRectF> rects;
    const qsizetype n = m_content.stages.size();
    if (n == 0)
        return rects;
    const QRectF label = labelRect();
    qreal top = label.top() + headerHeight() + rowGap;
    if (!segments().isEmpty())
        top += barHeight + rowGap;
    // Equal shares of the row, the dividers between them taking 1 each.
    const qreal share = std::max<qreal>(0, (label.width() - qreal(n - 1)) / qreal(n));
    for (qsizetype i = 0; i < n; ++i)
        rects.append(QRectF(label.left() + qreal(i) * (share + 1), top, share, columnsHeight()));
    return rects;
}

// The header is placed inside the given rectangle, while the bar and the columns come from
// labelRect(); the two must agree for the parts to line up.
void PipelineCard::paintLabel(QPainter &painter, const QRectF &rect)
{
    const QFontMetricsF caption(OFont::caption());
    const qreal headerH = headerHeight();
    // Header: PIPELINE · board … count ›
    const QFont tracked = HomeSectionHeader::titleFont();
    const qreal pipelineW = QFontMetricsF(tracked).horizontalAdvance(QStringLiteral("PIPELINE"));
    Painting::text(painter, QRectF(rect.left(), rect.top(), pipelineW + 1, headerH), QStringLiteral("PIPELINE"),
                   tracked, oColor(OColors::inkTertiary));
    // The trailing end is laid out from right to left, chevron first and then the count, because
    // the board title gets only what remains between them and PIPELINE.
    const qreal chevron = Symbols::boxSize(11);
    const QString count = countText();
    const qreal countW = caption.horizontalAdvance(count);
    const QRectF chevronBox(rect.right() - chevron, rect.top() + (headerH - chevron) / 2, chevron, chevron);
    Symbols::paint(painter, chevronBox, QStringLiteral("chevron.right"), oColor(OColors::inkTertiary));
    const QRectF countRect(chevronBox.left() - 6 - countW, rect.top(), countW + 1, headerH);
    Painting::text(painter, countRect, count, OFont::caption(), oColor(OColors::inkSecondary));
    if (m_content.boardTitle && !m_content.boardTitle->isEmpty()) {
        const qreal left = rect.left() + pipelineW + 6;
        // Ends 8 before the count. A narrow card could make this negative, so it stops at zero.
        const qreal width = std::max<qreal>(0, countRect.left() - 8 - left);
        Painting::text(painter, QRectF(left, rect.top(), width, headerH),
                       QStringLiteral("\u00B7 ") + *m_content.boardTitle, OFont::caption(),
                       oColor(OColors::inkTertiary));
    }

    const QList<PipelineSegments::Segment> bar = segments();
    if (!bar.isEmpty()) {
        const QRectF barArea = barRect();
        painter.save();
        QPainterPath capsule;
        capsule.addRoundedRect(barArea, barHeight / 2, barHeight / 2);
        // The capsule rounds the outer ends of the bar and cuts off whatever runs past them, which
        // can happen when small segments are raised to their minimum width. Intersecting keeps a
        // clip that is already set, and restore() lifts this one before the columns are drawn.
        painter.setClipPath(capsule, Qt::IntersectClip);
        for (const PipelineSegments::Segment &segment : bar) {
            QColor fill = segment.stage.color;
            fill.setAlphaF(0.9f);
            Painting::roundedRect(painter, QRectF(barArea.left() + segment.x, barArea.top(), segment.width, barHeight),
                                  2, fill);
        }
        painter.restore();
    }

    const QList<QRectF> columns = columnRects();
    const QFontMetricsF countMetrics(countFont());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const auto &[stage, stageCount] = m_content.stages[i];
        // Text keeps 12 away from both column edges; the divider below uses the full column
        // instead.
        const QRectF column = columns[i].adjusted(12, 0, -12, 0);
        const qreal contentH = caption.height() + 5 + countMetrics.height();
        // Centres the dot and label line together with the count line in the column, which
        // columnsHeight() makes at least this tall.
        const qreal top = columns[i].center().y() - contentH / 2;
        const QRectF dot(column.left(), top + (caption.height() - 7) / 2, 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(stage.color);
        painter.drawEllipse(dot);
        const qreal labelLeft = dot.right() + 5;
        const qreal labelW = std::max<qreal>(0, column.right() - labelLeft);
        Painting::text(painter, QRectF(labelLeft, top, labelW, caption.height()), stage.label,
                       fitted(OFont::caption(), stage.label, labelW, 0.85), oColor(OColors::inkSecondary));
        Painting::text(
            painter, QRectF(column.left(), top + caption.height() + 5, column.width(), countMetrics.height()),
            QString::number(stageCount), countFont(), oColor(stageCount > 0 ? OColors::ink : OColors::inkTertiary));
        // The divider fills the 1 wide gap that columnRects() leaves after a column, so the last
        // column has none.
        if (i + 1 < columns.size())
            painter.fillRect(QRectF(columns[i].right(), columns[i].center().y() - dividerHeight / 2, 1, dividerHeight),
                             oColor(OColors::hairline));
    }
}

// Answers tooltips per segment. The bar is only 5 high, so the area that reacts reaches 4 above
// and below it, 13 in all. Passing that area to QToolTip hides the tip once the pointer leaves it.
bool PipelineCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QRectF barArea = barRect();
        for (const PipelineSegments::Segment &segment : segments()) {
            const QRectF area(barArea.left() + segment.x, barArea.top() - 4, segment.width, barHeight + 8);
            if (area.contains(help->pos())) {
                QToolTip::showText(
                    help->globalPos(),
                    Painting::plainToolTip(segment.stage.label + QStringLiteral(": ") + QString::number(segment.count)),
                    this, area.toAlignedRect());
                return true;
            }
        }
        // Between segments or off the bar an earlier tip is taken down. The ignored event may go
        // on to the parent widget, while returning true keeps the base class out of it.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return HomeTileButton::event(event);
}
