/*
 * Paints a home tile as a ring or badge on the left and a text column beside it, and blends the
 * old value into the new one when it changes. setContent() stores what to show and, for a changed
 * value, moves the old text to m_fading and runs m_fade from 0 to 1. paintLabel() reads both to
 * weigh the two texts. An empty m_fading means that no blend is under way.
 */
#include "OlvarApp/Home/StatTile.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/ProgressRing.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal visualSide = 60;
constexpr qreal statBadgeSide = 44;

} // namespace

// The fade starts at 1, its finished state, so the first value is painted at full strength. The
// fixed height adds the outset above and below to the 104 of the tile itself.
StatTile::StatTile(const HomeTexts::TileText &text, const Visual &visual, QWidget *parent)
    : HomeTileButton(HomeHoverCard::Look{18, 16, true}, parent)
    , m_text(text)
    , m_visual(visual)
    , m_fade(new OAnimatedValue(1, this))
{
    setFixedHeight(int(height + 2 * outset()));
    setAccessibleName(text.title);
    setAccessibleDescription(text.value + (text.detail ? QStringLiteral(", ") + *text.detail : QString()));
    connect(m_fade, &OAnimatedValue::changed, this, [this] {
        if (m_fade->value() >= 1)
            m_fading.clear();
    });
}

void StatTile::setContent(const HomeTexts::TileText &text, const Visual &visual)
{
    if (text == m_text && visual.progress == m_visual.progress && visual.ringLabel == m_visual.ringLabel
        && visual.symbol == m_visual.symbol)
        return;
    // Only a changed value fades; a new title, detail or visual is swapped at once. If B is
    // replaced by C while A still fades into B, A is dropped and B starts fading out from full
    // strength.
    if (text.value != m_text.value) {
        m_fading = m_text.value;
        m_fade->jumpTo(0);
        m_fade->animateTo(1, OCurve::easeOut(0.2));
        // If the fade is already at its end after the call, nothing is left to blend, so the old
        // text goes here.
        if (m_fade->value() >= 1)
            m_fading.clear();
    }
    m_text = text;
    m_visual = visual;
    setAccessibleName(text.title);
    setAccessibleDescription(text.value + (text.detail ? QStringLiteral(", ") + *text.detail : QString()));
    update();
}

void StatTile::paintLabel(QPainter &painter, const QRectF &rect)
{
    const qreal side = m_visual.symbol.isEmpty() ? visualSide : statBadgeSide;
    const QRectF visual(rect.left(), rect.center().y() - side / 2, side, side);
    if (m_visual.symbol.isEmpty()) {
        ProgressRing::paint(painter, visual, ProgressRing::clamped(m_visual.progress), 9, m_visual.ringLabel);
    } else {
        QColor plate = m_visual.tint.resolve();
        plate.setAlphaF(0.07f);
        Painting::roundedRect(painter, visual, 12, plate);
        const qreal box = Symbols::boxSize(17);
        Symbols::paint(painter, QRectF(visual.center() - QPointF(box / 2, box / 2), QSizeF(box, box)), m_visual.symbol,
                       m_visual.tint.resolve());
    }

    const qreal left = visual.right() + 16;
    // A tile narrower than its visual would give a negative width, so the column stops at 0.
    const QRectF column(left, rect.top(), std::max<qreal>(0, rect.right() - left), rect.height());
    const QFontMetricsF caption(OFont::caption());
    const QFont value = fitted(OFont::title3(), m_text.value, column.width(), 0.8);
    const QFontMetricsF valueMetrics(value);
    // The height of the whole text block, so that it can be centred: with a caption of 16 and a
    // value of 24 it is 43, or 62 with a detail line.
    qreal h = caption.height() + 3 + valueMetrics.height();
    if (m_text.detail)
        h += 3 + caption.height();
    qreal y = column.center().y() - h / 2;
    Painting::text(painter, QRectF(column.left(), y, column.width(), caption.height()), m_text.title, OFont::caption(),
                   oColor(OColors::inkSecondary));
    y += caption.height() + 3;
    const QRectF valueRect(column.left(), y, column.width(), valueMetrics.height());
    const double fade = m_fade->value();
    // At a fade of 0.25 the old value is painted at 0.75 and the new one at 0.25 in the same
    // rectangle. Both factors multiply the painter's own opacity, so a tile painted half
    // transparent stays so.
    if (!m_fading.isEmpty() && fade < 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - fade));
        Painting::text(painter, valueRect, m_fading, fitted(OFont::title3(), m_fading, column.width(), 0.8),
                       oColor(OColors::ink));
        painter.restore();
    }
    painter.save();
    painter.setOpacity(painter.opacity() * (m_fading.isEmpty() ? 1.0 : fade));
    Painting::text(painter, valueRect, m_text.value, value, oColor(OColors::ink));
    painter.restore();
    y += valueMetrics.height() + 3;
    if (m_text.detail)
        Painting::text(painter, QRectF(column.left(), y, column.width(), caption.height()), *m_text.detail,
                       OFont::caption(), oColor(OColors::inkTertiary));
}
