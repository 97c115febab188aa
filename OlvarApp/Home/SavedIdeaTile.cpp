/*
 * Paints a saved idea as a cover picture with its title below, or as a text panel when it has no
 * cover address, with a line for age or state underneath. coverUrl() makes that choice for both
 * the height and the painting. The picture is requested during painting, and its arrival triggers
 * another paint. Hover events move one animated value between 0 and 1, and the shadow, the edge
 * and the zoom all read it, so they change together.
 */
#include "OlvarApp/Home/SavedIdeaTile.h"

#include "OlvarCore/Rules/DisplayTitle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/TextBlock.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/IdeaPresentation.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr qreal badgeSide = 20;

const QFont &savedIdeaTitleFont()
{
    static const QFont font = OFont::system(12, QFont::Medium);
    return font;
}
const QFont &metaFont()
{
    static const QFont font = OFont::system(11, QFont::Normal);
    return font;
}
const QFont &previewFont(bool italic)
{
    static const QFont upright = OFont::system(13, QFont::Medium);
    static const QFont slanted = [] {
        QFont font = OFont::system(13, QFont::Medium);
        font.setItalic(true);
        return font;
    }();
    return italic ? slanted : upright;
}
const QFont &voiceFont()
{
    static const QFont font = OFont::system(10, QFont::DemiBold);
    return font;
}

// A dark, partly see-through plate keeps the symbol readable on top of any picture.
void badge(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &tint)
{
    Painting::roundedRect(painter, box, 6, QColor::fromRgbF(0, 0, 0, 0.55f));
    const qreal side = Symbols::boxSize(10);
    Symbols::paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbol, tint);
}

} // namespace

// No Look is handed to the base class; the tile draws its own shadow, edge and zoom around the
// cover.
SavedIdeaTile::SavedIdeaTile(const PlannerIdea &idea, qreal coverHeight, const QDateTime &now, QWidget *parent)
    : HomeTileButton(std::nullopt, parent)
    , m_coverHeight(coverHeight)
    , m_hover(new OAnimatedValue(0, this))
{
    // Makes Qt send the HoverEnter and HoverLeave events that event() waits for.
    setAttribute(Qt::WA_Hover);
    setIdea(idea, now);
    setFixedHeight(sizeHint().height());
}

// Compares the picture addresses before m_idea is replaced. The cover is dropped only if one of
// them differs, so marking an idea read or starring it does not make the picture flash.
void SavedIdeaTile::setIdea(const PlannerIdea &idea, const QDateTime &now)
{
    if (idea.thumbnailUrl != m_idea.thumbnailUrl || idea.imageUrl != m_idea.imageUrl)
        m_cover.forget();
    m_idea = idea;
    // An idea that has been promoted says so in place of its age.
    m_meta = idea.promotedAt ? QStringLiteral("On board")
                             : RelativeDate::sinceTimestamp(idea.createdAt, now, QLocale().name());
    const QString title = DisplayTitle::clean(idea.title);
    setAccessibleName(QStringLiteral("Open saved idea ") + (title.isEmpty() ? QStringLiteral("Untitled") : title));
    // An idea that gains or loses its cover also gains or loses the two title lines.
    setFixedHeight(sizeHint().height());
    update();
}

std::optional<QUrl> SavedIdeaTile::coverUrl() const
{
    return IdeaPresentation::coverUrl(m_idea);
}

QString SavedIdeaTile::previewText() const
{
    return IdeaPresentation::previewText(m_idea);
}

bool SavedIdeaTile::showsUnreadDot() const
{
    return !m_idea.isRead && !m_idea.isArchived;
}

double SavedIdeaTile::hoverAmount() const
{
    return m_hover->value();
}

// Badges sit from 6 to 26 below the top of the cover. With a platform or a star the panel text
// therefore starts at 36, otherwise at 12.
qreal SavedIdeaTile::panelTopInset() const
{
    return 12 + (m_idea.platform || m_idea.isFavorited ? 24 : 0);
}

QRectF SavedIdeaTile::coverRect() const
{
    return {0, 0, qreal(width()), m_coverHeight};
}

// Size, corner radius and pixel ratio of the wanted picture. The request and the readiness check
// must use the same shape, and moving to a screen with another ratio changes it.
OImageLoader::CoverShape SavedIdeaTile::coverShape() const
{
    return {coverRect().size(), 12, devicePixelRatioF()};
}

QSize SavedIdeaTile::sizeHint() const
{
    // A cover of 168 gives 176 down to the text. Only ideas with a picture add two title lines and
    // a gap of 3, since the panel already shows its text inside.
    qreal h = m_coverHeight + 8;
    if (coverUrl())
        h += QFontMetricsF(savedIdeaTitleFont()).lineSpacing() * 2 + 3;
    h += QFontMetricsF(metaFont()).height();
    return {160, qCeil(h)};
}

// Starts the fade in either direction, then passes the event on, so the base class still sees
// hover events too.
bool SavedIdeaTile::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        m_hovering = event->type() == QEvent::HoverEnter;
        m_hover->animateTo(m_hovering ? 1 : 0, OCurve::easeOut(0.18));
    }
    return HomeTileButton::event(event);
}

void SavedIdeaTile::paintLabel(QPainter &painter, const QRectF &rect)
{
    const QRectF cover(rect.left(), rect.top(), rect.width(), m_coverHeight);
    // Only tiles drawn ask for their picture.
    m_cover.request(coverUrl(), coverShape(), this, [this] { update(); });
    const double h = hoverAmount();
    if (h > 0) {
        QColor shadow = Theme::instance().shadow();
        // Scales the theme's own opacity: halfway through the fade the shadow is half as strong,
        // and at rest it is not drawn at all.
        shadow.setAlphaF(float(shadow.alphaF() * h));
        Painting::shadow(painter, cover, 12, shadow, 10, QPointF(0, 4));
    }
    const bool hasCover = coverUrl().has_value();
    if (hasCover)
        paintCover(painter, cover);
    else
        paintPanel(painter, cover);
    const QColor edge = HomeHoverCard::mix(
        oColor(OColors::hairline), HomeHoverCard::mix(oColor(OColors::surface), oColor(OColors::inkTertiary), 0.6), h);
    // Drawn after the cover or panel, so the line stays visible on top of it.
    Painting::roundedRect(painter, cover, 12, QColor(), edge, 1);
    if (m_idea.platform)
        badge(painter, QRectF(cover.left() + 6, cover.top() + 6, badgeSide, badgeSide),
              CardMeta::symbol(*m_idea.platform), Qt::white);
    if (m_idea.isFavorited)
        badge(painter, QRectF(cover.right() - 6 - badgeSide, cover.top() + 6, badgeSide, badgeSide),
              QStringLiteral("star.fill"), oColor(OColors::priorityMedium));

    // Runs down the tile as the top of the next text row; the title moves it on, the panel variant
    // does not.
    qreal y = cover.bottom() + 8;
    const bool dot = showsUnreadDot();
    painter.setPen(Qt::NoPen);
    painter.setBrush(oColor(OColors::ink));
    if (hasCover) {
        const qreal lines = QFontMetricsF(savedIdeaTitleFont()).lineSpacing() * 2;
        qreal left = rect.left();
        // The unread dot leads the title when there is one and the line below when there is not.
        // It is 5 wide with 5 after it, so the text moves in by 10.
        if (dot) {
            painter.drawEllipse(QRectF(left, y + 4, 5, 5));
            left += 10;
        }
        TextBlock::draw(painter, QRectF(left, y, rect.right() - left, lines), IdeaPresentation::titleText(m_idea),
                        savedIdeaTitleFont(), oColor(OColors::ink), 2);
        y += lines + 3;
    }
    const qreal metaH = QFontMetricsF(metaFont()).height();
    qreal left = rect.left();
    if (dot && !hasCover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(oColor(OColors::ink));
        painter.drawEllipse(QRectF(left, y + (metaH - 5) / 2, 5, 5));
        left += 10;
    }
    Painting::text(painter, QRectF(left, y, rect.right() - left, metaH), m_meta, metaFont(),
                   oColor(OColors::inkTertiary));
}

void SavedIdeaTile::paintCover(QPainter &painter, const QRectF &cover)
{
    // No picture has arrived yet, so a plain plate of the same shape holds its place.
    if (m_cover.isNull()) {
        Painting::roundedRect(painter, cover, 12, oColor(OColors::hairline));
        return;
    }
    // The loader made the cover for this size, scaled to fill and rounded, so at rest a paint is a
    // plain copy. Under the pointer it zooms inside its own edge; while a resized tile waits for
    // its new size, the earlier one is stretched over it.
    const QPixmap &picture = m_cover.pixmap();
    // Exactly 1 at rest, growing to zoom when the hover value reaches 1; the exact comparison
    // below relies on that.
    const qreal scale = 1 + (zoom - 1) * hoverAmount();
    if (scale == 1 && m_cover.isReadyFor(coverShape())) {
        painter.drawPixmap(cover.topLeft(), picture);
        return;
    }
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(cover, 12, 12);
    // The enlarged picture would otherwise spill over the rounded outline of the cover.
    painter.setClipPath(clip, Qt::IntersectClip);
    // Moves the centre to the origin, scales and moves back, so the picture grows evenly from its
    // middle and not from its top left corner.
    painter.translate(cover.center());
    painter.scale(scale, scale);
    painter.translate(-cover.center());
    painter.drawPixmap(cover, picture, QRectF(picture.rect()));
    painter.restore();
}

void SavedIdeaTile::paintPanel(QPainter &painter, const QRectF &cover)
{
    Painting::roundedRect(painter, cover, 12, oColor(OColors::surfaceRaised));
    // For a cover 168 high this leaves 120 with badges and 144 without.
    const QRectF inside = cover.adjusted(12, panelTopInset(), -12, -12);
    const QString preview = previewText();
    const bool untitled = preview.isEmpty();
    const QString shown = untitled ? QStringLiteral("Untitled idea") : preview;
    const QFont &font = previewFont(untitled);
    const qreal voiceH = QFontMetricsF(voiceFont()).height();
    const QString voice = IdeaPresentation::voiceText(m_idea);
    const qreal room = std::max<qreal>(0, inside.height() - (voice.isEmpty() ? 0 : voiceH + 8));
    const qreal textH = std::min(room, TextBlock::height(shown, font, inside.width(), 5));
    // Whole lines only: the panel's height may allow fewer than five.
    const qreal line = QFontMetricsF(font).lineSpacing();
    const int lines = std::clamp(int(room / line), 1, 5);
    TextBlock::draw(painter, QRectF(inside.left(), inside.top(), inside.width(), textH), shown, font,
                    oColor(OColors::ink), lines);
    if (!voice.isEmpty()) {
        // Follows the measured text and is not pinned to the bottom, so a short preview has its
        // voice line right beneath it.
        const qreal y = inside.top() + textH + 8;
        const qreal box = Symbols::boxSize(10);
        Symbols::paint(painter, QRectF(inside.left(), y + (voiceH - box) / 2, box, box), QStringLiteral("waveform"),
                       oColor(OColors::inkSecondary));
        Painting::text(painter, QRectF(inside.left() + box + 4, y, inside.width() - box - 4, voiceH), voice,
                       voiceFont(), oColor(OColors::inkSecondary));
    }
}
