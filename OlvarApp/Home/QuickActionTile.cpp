/*
 * Paints a quick action as one row: the symbol plate at the left, the shortcut chip at the right
 * if there is a hint, and the two lines of text between them. The chip is placed before the text
 * because its left edge decides where the text must end. The texts are set once in the
 * constructor, so the height is fixed there too.
 */
#include "OlvarApp/Home/QuickActionTile.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal plateSide = 40;

const QFont &hintFont()
{
    static const QFont font = OFont::system(11, QFont::Medium);
    return font;
}

} // namespace

QuickActionTile::QuickActionTile(const QString &symbol, const QString &title, const QString &subtitle,
                                 const QString &shortcutHint, QWidget *parent)
    : HomeTileButton(HomeHoverCard::Look{18, 16, true}, parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_hint(shortcutHint)
{
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    // Title "New task" with hint "Ctrl+N" gives "New task (Ctrl+N)"; without a hint no tooltip is
    // set.
    if (!shortcutHint.isEmpty())
        setToolTip(Painting::plainToolTip(title + QStringLiteral(" (") + shortcutHint + QLatin1Char(')')));
    setFixedHeight(sizeHint().height());
}

QSize QuickActionTile::sizeHint() const
{
    const qreal text = QFontMetricsF(OFont::headline()).height() + 2 + QFontMetricsF(OFont::caption()).height();
    // The taller of plate and text decides; 2 * 16 matches the padding given to the Look in the
    // constructor.
    return {260, qCeil(std::max(plateSide, text) + 2 * 16 + 2 * outset())};
}

void QuickActionTile::paintLabel(QPainter &painter, const QRectF &rect)
{
    const QRectF plate(rect.left(), rect.center().y() - plateSide / 2, plateSide, plateSide);
    QColor plateColour = oColor(OColors::ink);
    plateColour.setAlphaF(0.06f);
    Painting::roundedRect(painter, plate, 11, plateColour);
    const qreal box = Symbols::boxSize(17);
    Symbols::paint(painter, QRectF(plate.center() - QPointF(box / 2, box / 2), QSizeF(box, box)), m_symbol,
                   oColor(OColors::ink));

    qreal right = rect.right();
    if (!m_hint.isEmpty()) {
        const QSizeF text = Painting::textSize(hintFont(), m_hint);
        // The chip adds 7 at each side and 4 above and below: a hint of 30 by 13 gets a chip of 44
        // by 21.
        const QRectF chip(rect.right() - text.width() - 14, rect.center().y() - (text.height() + 8) / 2,
                          text.width() + 14, text.height() + 8);
        Painting::roundedRect(painter, chip, 6, oColor(OColors::paper), oColor(OColors::hairline), 1);
        Painting::text(painter, chip, m_hint, hintFont(), oColor(OColors::inkTertiary), Qt::AlignCenter);
        right = chip.left() - 12;
    }
    const qreal left = plate.right() + 12;
    const QFontMetricsF title(OFont::headline());
    const QFontMetricsF subtitle(OFont::caption());
    const qreal h = title.height() + 2 + subtitle.height();
    const qreal top = rect.center().y() - h / 2;
    // Held at zero so that a very narrow tile never yields a negative text width.
    const qreal width = std::max<qreal>(0, right - left);
    Painting::text(painter, QRectF(left, top, width, title.height()), m_title, OFont::headline(), oColor(OColors::ink));
    Painting::text(painter, QRectF(left, top + title.height() + 2, width, subtitle.height()), m_subtitle,
                   OFont::caption(), oColor(OColors::inkSecondary));
}
