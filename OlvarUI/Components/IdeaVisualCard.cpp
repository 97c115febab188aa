/*
 * Draws one idea as a card: a cover or a text tile on top, then title, tags and a line of meta
 * text. The constructor, setIdea and setNow run recompute, which derives all shown values into
 * m_shown and drops the cached layout. Measuring, button placement and painting then read the same
 * Geometry, rebuilt on demand for the width asked, so the height reported to a layout agrees with
 * what is drawn. The star and promote buttons are child widgets laid over the cover; their clicks
 * are passed on as requests, and the card changes its look once setIdea brings the changed idea.
 */
#include "OlvarUI/Components/IdeaVisualCard.h"

#include "OlvarCore/Rules/DisplayTitle.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Components/TextBlock.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/IdeaPresentation.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTimer>
#include <QtMath>

#include <cmath>

namespace {

// Side of the square plates on the cover. With the inset of 8, a plate covers the strip from 8 to
// 30 inside an edge; paintTextTile relies on this to keep text clear of them.
constexpr qreal badge = 22;
constexpr qreal inset = 8;

// False for an idea without a platform, since the optional is tested before it is read.
bool isPlayable(const std::optional<ContentPlatform> &platform)
{
    return platform
        && (*platform == ContentPlatform::Youtube || *platform == ContentPlatform::Instagram
            || *platform == ContentPlatform::Tiktok || *platform == ContentPlatform::Podcast);
}

const QFont &headlineFont()
{
    // Built on the first call and shared from then on, so measuring and painting use the very same
    // font. The four functions below work alike.
    static const QFont font = OFont::system(15, QFont::Medium);
    return font;
}
const QFont &titleFont()
{
    static const QFont font = OFont::system(13, QFont::Medium);
    return font;
}
const QFont &metaFont()
{
    static const QFont font = OFont::system(11, QFont::Normal);
    return font;
}
const QFont &voiceFont()
{
    static const QFont font = OFont::system(11, QFont::DemiBold);
    return font;
}
const QFont &overflowFont()
{
    static const QFont font = OFont::system(10, QFont::Medium);
    return font;
}

QColor black(qreal alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

// A white symbol on the small dark plate that floats over covers.
OSymbolButton::Look badgeLook(const QString &symbol, qreal pointSize)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = Symbols::boxSize(pointSize);
    look.tint = QColor(Qt::white);
    look.frame = QSizeF(badge, badge);
    look.plate = OColorRef(black(0.55));
    look.plateRadius = 6;
    look.round = false;
    return look;
}

// chipSize measures this look and paintInfo paints it. A change of font made in one place alone
// would leave chips too narrow or too wide for their text.
OChip::Look chipLook(const PlannerTag &tag)
{
    OChip::Look look = TagChip::lookFor(tag.name, tag.color, false);
    look.font = OFont::caption();
    return look;
}

// Measuring a chip shapes its text; a grid measures the same few tags on card after card.
QSize chipSize(const PlannerTag &tag)
{
    // One table per thread, so no lock is needed.
    thread_local QHash<QString, QSize> sizes;
    // The separator keeps pairs apart that would join to the same text: name "ab" with colour "c",
    // and name "a" with colour "bc".
    const QString key = tag.name + QChar(0x1f) + tag.color;
    if (const auto known = sizes.constFind(key); known != sizes.cend())
        return *known;
    // Bounds the memory: a full table is emptied as a whole and fills again from the chips
    // measured next.
    if (sizes.size() >= 1000)
        sizes.clear();
    const QSize size = OChip::measure(chipLook(tag));
    sizes.insert(key, size);
    return size;
}

// The play badge's soft shadow: six layered round shapes, painted once per sub-pixel position and
// pixel ratio, then copied, rather than on every card at every paint.
void paintBadgeShadow(QPainter &painter, const QRectF &circle)
{
    constexpr qreal margin = 4; // the blur's reach and the drop
    // The pixmap is placed at a whole coordinate and the circle's fraction moves into the offset,
    // rounded to quarters. A left edge of 101.37 gives origin 97 and offset 4.37, which becomes
    // 4.25. Few distinct offsets means few cached pixmaps.
    const QPointF origin(std::floor(circle.left()) - margin, std::floor(circle.top()) - margin);
    const QPointF offset(qRound((circle.left() - origin.x()) * 4) / 4.0, qRound((circle.top() - origin.y()) * 4) / 4.0);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("olvar-play-shadow|%1|%2|%3|%4")
                            .arg(circle.width())
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(ratio);
    QPixmap shadow;
    if (!QPixmapCache::find(key, &shadow)) {
        // The extra 1 makes room for the largest offset: 5 plus a circle of 38 plus the margin of
        // 4 is 47, which is 38 + 8 + 1.
        const QSizeF size(circle.width() + 2 * margin + 1, circle.height() + 2 * margin + 1);
        shadow = QPixmap((size * ratio).toSize());
        // Set before the painter is opened, so the drawing below can stay in logical units while
        // the pixmap holds device pixels.
        shadow.setDevicePixelRatio(ratio);
        shadow.fill(Qt::transparent);
        QPainter p(&shadow);
        Painting::shadow(p, QRectF(offset, circle.size()), circle.width() / 2, black(0.25), 4, QPointF(0, 2));
        p.end();
        QPixmapCache::insert(key, shadow);
    }
    painter.drawPixmap(origin, shadow);
}

// Width over height of the cover. The stored size counts when there is a cover, a thumbnail
// address and both sides are at least 1, which also keeps the later division by this ratio away
// from zero. 1200 by 800 gives 1.5; anything else gets 0.8.
double computeRatio(const PlannerIdea &idea, bool hasCover)
{
    if (hasCover && idea.thumbnailUrl && idea.thumbnailWidth && idea.thumbnailHeight && *idea.thumbnailWidth >= 1
        && *idea.thumbnailHeight >= 1)
        return double(*idea.thumbnailWidth) / double(*idea.thumbnailHeight);
    return 0.8;
}

// The first match wins: an archived idea that was also promoted reads "Archived". Without a given
// moment the clock is read here, so the age stays as it was until the next recompute.
QString computeMeta(const PlannerIdea &idea, const std::optional<QDateTime> &now)
{
    if (idea.isArchived)
        return QStringLiteral("Archived");
    if (idea.promotedAt)
        return QStringLiteral("On board");
    // The shared reading of an age: a moment not yet a second old, or ahead of a clock a little
    // behind the server's, reads as "now".
    return RelativeDate::sinceTimestamp(idea.createdAt, now.value_or(QDateTime::currentDateTime()), QLocale().name());
}

// Follows the order of the idea's tag ids, not the catalog's. An id the catalog lacks is dropped,
// so the result can be shorter than tagIds, and the "+N" in paintInfo counts matched tags.
QList<PlannerTag> computeTags(const PlannerIdea &idea, const QList<PlannerTag> &catalog)
{
    QList<PlannerTag> matched;
    for (const QString &id : idea.tagIds) {
        for (const PlannerTag &tag : catalog) {
            if (tag.id == id) {
                matched.append(tag);
                break;
            }
        }
    }
    return matched;
}

} // namespace

IdeaVisualCard::IdeaVisualCard(const PlannerIdea &idea, const QList<PlannerTag> &tags, bool isPromoting,
                               bool canPromote, QWidget *parent)
    : QWidget(parent)
    , m_idea(idea)
    , m_tags(tags)
    , m_isPromoting(isPromoting)
    , m_canPromote(canPromote)
    , m_star(new OSymbolButton(badgeLook(QStringLiteral("star"), 11), this))
    , m_promote(new OSymbolButton(badgeLook(QStringLiteral("rectangle.stack.badge.plus"), 10), this))
    , m_dim(new OAnimatedValue(idea.promotedAt ? 0.7 : 1.0, this))
    , m_check(new OAnimatedValue(0, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and the card's height depends on its
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_promote->setToolTip(QStringLiteral("Add to board"));
    m_promote->setAccessibleName(QStringLiteral("Add to board"));
    recompute();
    connect(m_star, &QAbstractButton::clicked, this, &IdeaVisualCard::favoriteRequested);
    connect(m_promote, &QAbstractButton::clicked, this, &IdeaVisualCard::promoteRequested);
    // The badges are placed when the card gets its size (a resize always comes before the first
    // show), not here at a width it never has.
    refreshLooks();
}

// Needs no updateGeometry: the moment changes the meta text alone, and that row's height comes
// from its font.
void IdeaVisualCard::setNow(const QDateTime &now)
{
    m_now = now;
    recompute();
    update();
}

void IdeaVisualCard::setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags, bool isPromoting)
{
    // These three compare the old idea with the new one, so they have to be taken before m_idea is
    // overwritten.
    const bool wasPromoted = m_idea.promotedAt.has_value();
    const bool sameIdea = idea.id == m_idea.id;
    const bool coverChanged = idea.thumbnailUrl != m_idea.thumbnailUrl || idea.imageUrl != m_idea.imageUrl;
    m_idea = idea;
    m_tags = tags;
    m_isPromoting = isPromoting;
    recompute();
    // paintCover stretches whatever picture m_cover holds until the right one arrives, so a
    // picture of another address has to go first, or it would show under the new idea.
    if (coverChanged)
        m_cover.forget();
    const bool promoted = idea.promotedAt.has_value();
    if (!sameIdea) {
        // A card the grid hands to another idea shows that idea as it is, with no confirmation
        // of a promotion that happened to the one it showed before.
        m_justPromoted = false;
        m_check->jumpTo(0);
        m_dim->jumpTo(promoted ? 0.7 : 1.0);
    } else if (promoted != wasPromoted)
        m_dim->animateTo(promoted ? 0.7 : 1.0, OCurve::easeOut(0.45));
    // The promotion happened while this idea was on the card: a checkmark springs in and takes the
    // place of the play badge. After 900 ms the flag clears and the checkmark fades out.
    if (sameIdea && promoted && !wasPromoted) {
        m_justPromoted = true;
        m_check->animateTo(1, OCurve::spring(0.3, 0.6));
        QPointer<IdeaVisualCard> self(this);
        QTimer::singleShot(900, this, [self] {
            if (!self)
                return;
            self->m_justPromoted = false;
            self->m_check->animateTo(0, OCurve::easeOut(0.35));
            self->refreshControls();
        });
    }
    // The new idea may have a cover of another height, which moves the promote button, so looks
    // and positions are both renewed. recompute must have run by now, since the positions come
    // from the fresh layout.
    refreshControls();
    updateGeometry();
    update();
}

// Must follow any change of m_idea, m_tags or m_now, since the getters and the painting read
// m_shown rather than the idea for these values.
void IdeaVisualCard::recompute()
{
    m_shown = {};
    m_shown.coverUrl = IdeaPresentation::coverUrl(m_idea);
    // Waiting for a thumbnail counts only while there is no cover and the idea has a non-empty
    // source address. Such a card is laid out like one with a picture.
    m_shown.pending = !m_shown.coverUrl && m_idea.sourceUrl && !m_idea.sourceUrl->isEmpty()
        && m_idea.thumbnailStatus == QStringLiteral("pending");
    m_shown.ratio = computeRatio(m_idea, m_shown.coverUrl.has_value());
    m_shown.headline = IdeaPresentation::previewText(m_idea);
    m_shown.title = IdeaPresentation::titleText(m_idea);
    m_shown.meta = computeMeta(m_idea, m_now);
    m_shown.tags = computeTags(m_idea, m_tags);
    m_shown.unread = !m_idea.isRead && !m_idea.isArchived;
    m_shown.voice = IdeaPresentation::voiceText(m_idea);
    // The cache is keyed by width alone and can't tell that texts or tags changed.
    m_geometry.reset();
}

std::optional<QUrl> IdeaVisualCard::coverUrl() const
{
    return m_shown.coverUrl;
}

bool IdeaVisualCard::isThumbnailPending() const
{
    return m_shown.pending;
}

double IdeaVisualCard::coverRatio() const
{
    return m_shown.ratio;
}

QString IdeaVisualCard::headline() const
{
    return m_shown.headline;
}

QString IdeaVisualCard::titleText() const
{
    return m_shown.title;
}

QString IdeaVisualCard::metaText() const
{
    return m_shown.meta;
}

QList<PlannerTag> IdeaVisualCard::matchedTags() const
{
    return m_shown.tags;
}

bool IdeaVisualCard::isUnread() const
{
    return m_shown.unread;
}

QString IdeaVisualCard::voiceText() const
{
    return m_shown.voice;
}

// Keeps the layout of one width. The returned reference holds until another width is asked for or
// recompute runs, so don't keep it across such calls.
const IdeaVisualCard::Geometry &IdeaVisualCard::geometryAt(int width) const
{
    if (!m_geometry || m_geometry->first != width)
        m_geometry = std::make_pair(width, geometryFor(width));
    return m_geometry->second;
}

bool IdeaVisualCard::showsPlayBadge() const
{
    return m_shown.coverUrl && isPlayable(m_idea.platform) && !m_justPromoted;
}

void IdeaVisualCard::refreshControls()
{
    refreshLooks();
    placeControls();
}

void IdeaVisualCard::refreshLooks()
{
    // Starts from the button's present look, so size and plate stay and just symbol and tint
    // change.
    OSymbolButton::Look star = m_star->look();
    star.symbol = m_idea.isFavorited ? QStringLiteral("star.fill") : QStringLiteral("star");
    star.tint = m_idea.isFavorited ? OColorRef(OColors::priorityMedium) : OColorRef(QColor(Qt::white));
    m_star->setLook(star);
    // Each change of a name is announced to assistive technology: only real changes are made.
    const QString starName = m_idea.isFavorited ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite");
    if (m_star->accessibleName() != starName)
        m_star->setAccessibleName(starName);
    m_promote->setVisible(m_canPromote && !m_idea.promotedAt);
    // A disabled button takes no clicks, so a running promotion can't be requested a second time.
    // Its symbol is cleared below because paintCover draws an arc for it.
    m_promote->setEnabled(!m_isPromoting);
    OSymbolButton::Look promote = m_promote->look();
    promote.symbol = m_isPromoting ? QString() : QStringLiteral("rectangle.stack.badge.plus");
    m_promote->setLook(promote);
}

// Has to run after the width or the cover's height changes. On a cover of 240 by 160 the star goes
// to (210, 8) and the promote button to (210, 130).
void IdeaVisualCard::placeControls()
{
    const Geometry &g = geometry();
    m_star->move(qRound(g.cover.right() - inset - badge), qRound(g.cover.top() + inset));
    m_promote->move(qRound(g.cover.right() - inset - badge), qRound(g.cover.bottom() - inset - badge));
}

// Stacks the rows from top to bottom, with y as the top of the next row. Rows the card doesn't
// have keep an empty rectangle and take no space. The paint functions repeat the margins and line
// limits used here, so change both together.
IdeaVisualCard::Geometry IdeaVisualCard::geometryFor(qreal width) const
{
    Geometry g;
    const bool pictureCover = coverUrl().has_value() || isThumbnailPending();
    qreal coverHeight;
    if (pictureCover) {
        // At width 240 a ratio of 1.5 gives a cover 160 high; a pending thumbnail gets 300 from
        // the ratio 0.8.
        coverHeight = width / (coverUrl() ? coverRatio() : 0.8);
    } else {
        // The text tile grows with its headline, up to six lines, at the width left by 12 on
        // either side.
        qreal content = TextBlock::height(headline().isEmpty() ? QStringLiteral("Untitled idea") : headline(),
                                          headlineFont(), width - 24, 6);
        if (!voiceText().isEmpty())
            content += 8 + QFontMetricsF(voiceFont()).height();
        // 24 is the padding of 12 above and below, 44 the two strips of 22 for the badges. With
        // the minimum of 96 a tile is at least 164 high.
        coverHeight = std::max<qreal>(96, content) + 24 + 44;
    }
    g.cover = QRectF(0, 0, width, coverHeight);
    qreal y = coverHeight + 8;
    if (pictureCover) {
        // A title row exists under picture covers alone, as the text tile already carries the
        // headline. The unread dot takes 12 of the width, which can push the title onto a second
        // line.
        const qreal h = TextBlock::height(titleText(), titleFont(), width - (isUnread() ? 12 : 0), 2);
        g.title = QRectF(0, y, width, h);
        y += h + 4;
    }
    if (!matchedTags().isEmpty()) {
        // The tags form a single row, so the first chip's height stands for all of them.
        const qreal h = chipSize(matchedTags().first()).height();
        g.tags = QRectF(0, y, width, h);
        y += h + 4;
    }
    const qreal metaHeight = QFontMetricsF(metaFont()).height();
    g.meta = QRectF(0, y, width, metaHeight);
    g.height = y + metaHeight;
    return g;
}

int IdeaVisualCard::heightForWidth(int width) const
{
    // Rounded up so that the meta row isn't cut: 219.2 becomes 220.
    return qCeil(geometryAt(width).height);
}

QSize IdeaVisualCard::sizeHint() const
{
    return {240, heightForWidth(240)};
}

// A new width changes the cover's height too, so both buttons are placed again from the new
// layout.
void IdeaVisualCard::resizeEvent(QResizeEvent *)
{
    placeControls();
}

// The size, corner radius and pixel ratio the picture is prepared for. 12 is also the radius of
// the placeholder, the tile and the border, so the corners line up.
OImageLoader::CoverShape IdeaVisualCard::coverShape(const QRectF &cover) const
{
    return {cover.size(), 12, devicePixelRatioF()};
}

// False while an earlier picture is being stretched over a resized card.
bool IdeaVisualCard::hasCoverPicture() const
{
    return m_cover.isReadyFor(coverShape(geometry().cover));
}

void IdeaVisualCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims all that the card itself paints. The two buttons are separate widgets with their own
    // painting and keep their full strength.
    painter.setOpacity(m_dim->value());
    const Geometry &g = geometry();
    paintCover(painter, g.cover);
    paintInfo(painter, g);
}

void IdeaVisualCard::paintCover(QPainter &painter, const QRectF &cover)
{
    // The soft shadow is drawn once per size and colour and then copied.
    const QColor shadowColor = Theme::instance().shadow();
    // The colour is part of the key, so a theme with another shadow colour gets its own pixmap.
    const QString shadowKey = QStringLiteral("olvar-card-shadow|%1x%2|%3")
                                  .arg(int(cover.width()))
                                  .arg(int(cover.height()))
                                  .arg(shadowColor.rgba(), 8, 16);
    QPixmap shadowPixmap;
    if (!QPixmapCache::find(shadowKey, &shadowPixmap)) {
        // 12 of room on each side for the blur to spread into; the same 12 is taken off again when
        // the pixmap is drawn.
        shadowPixmap = QPixmap((cover.size() + QSizeF(24, 24)).toSize());
        shadowPixmap.fill(Qt::transparent);
        QPainter p(&shadowPixmap);
        Painting::shadow(p, QRectF(QPointF(12, 12), cover.size()), 12, shadowColor, 8, QPointF(0, 2));
        p.end();
        QPixmapCache::insert(shadowKey, shadowPixmap);
    }
    painter.drawPixmap(cover.topLeft() - QPointF(12, 12), shadowPixmap);
    const OImageLoader::CoverShape shape = coverShape(cover);
    // Only cards that are drawn ask for their picture.
    m_cover.request(m_shown.coverUrl, shape, this, [this] { update(); });
    if (m_shown.coverUrl && !m_cover.isNull()) {
        // The loader made it for this size, so a paint is a plain copy; while a resized card
        // waits for its new size, the earlier one is stretched over it.
        if (m_cover.isReadyFor(shape))
            painter.drawPixmap(cover.topLeft(), m_cover.pixmap());
        else
            painter.drawPixmap(cover, m_cover.pixmap(), QRectF(m_cover.pixmap().rect()));
    } else if (m_shown.coverUrl || m_shown.pending) {
        // A flat tile holds the place until the picture or the thumbnail arrives.
        Painting::roundedRect(painter, cover, 12, oColor(OColors::hairline));
    } else {
        paintTextTile(painter, cover);
    }

    if (m_idea.platform) {
        const QRectF plate(cover.left() + inset, cover.top() + inset, badge, badge);
        Painting::roundedRect(painter, plate, 6, black(0.55));
        const qreal s = Symbols::boxSize(11);
        Symbols::paint(painter, QRectF(plate.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                       CardMeta::symbol(*m_idea.platform), Qt::white);
    }
    if (m_isPromoting && m_promote->isVisible()) {
        // A small turning arc stands for the running promotion.
        const QRectF plate(m_promote->geometry());
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree. The arc starts at twelve o'clock and runs 270
        // degrees clockwise, as the negative span says, leaving the upper left quarter open.
        painter.drawArc(plate.adjusted(6, 6, -6, -6), 90 * 16, -270 * 16);
    }
    const double check = m_check->value();
    if (showsPlayBadge() || check > 0.01) {
        const bool confirming = check > 0.01;
        // The checkmark's disc grows from 0.4 to full size: at 0.5 the scale is 0.7 and the side
        // 26.6. The spring may carry the value past 1, which lets the disc swell briefly.
        const qreal scale = confirming ? 0.4 + 0.6 * check : 1.0;
        const qreal side = 38 * scale;
        const QRectF circle(cover.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.save();
        if (confirming) {
            // Opacity, unlike the scale, must stay within 0 and 1, hence the clamp. It multiplies
            // the card's own dimming, and the save and restore around it keep it off the border
            // drawn last.
            painter.setOpacity(painter.opacity() * std::clamp(check, 0.0, 1.0));
            // Painted directly because the size differs from frame to frame; cached, each step
            // would leave a pixmap of its own.
            Painting::shadow(painter, circle, side / 2, black(0.25), 4, QPointF(0, 2));
        } else {
            paintBadgeShadow(painter, circle);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
        painter.drawEllipse(circle);
        const qreal s = Symbols::boxSize(confirming ? 17 : 15) * scale;
        Symbols::paint(painter, QRectF(circle.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                       confirming ? QStringLiteral("checkmark") : QStringLiteral("play.fill"), black(0.85));
        painter.restore();
    }
    // Drawn last so the line lies over the picture's edge.
    Painting::roundedRect(painter, cover, 12, QColor(), oColor(OColors::hairline), 1);
}

void IdeaVisualCard::paintTextTile(QPainter &painter, const QRectF &cover)
{
    Painting::roundedRect(painter, cover, 12, oColor(OColors::surfaceRaised));
    // Text begins 34 below the top and ends 34 above the bottom, while the badges reach 30 inward.
    // These insets match the 24 + 44 added in geometryFor.
    const QRectF content = cover.adjusted(12, 12 + 22, -12, -12 - 22);
    const QString text = headline();
    QFont font = headlineFont();
    font.setItalic(text.isEmpty());
    const QString shown = text.isEmpty() ? QStringLiteral("Untitled idea") : text;
    const qreal h = TextBlock::height(shown, font, content.width(), 6);
    TextBlock::draw(painter, QRectF(content.topLeft(), QSizeF(content.width(), h)), shown, font, oColor(OColors::ink),
                    6);
    const QString voice = voiceText();
    if (!voice.isEmpty()) {
        const qreal lh = QFontMetricsF(voiceFont()).height();
        // The gap of 8 and the line height are the ones geometryFor added for the voice line.
        const QRectF line(content.left(), content.top() + h + 8, content.width(), lh);
        const QColor color = oColor(OColors::inkSecondary);
        const qreal box = Symbols::boxSize(11);
        Symbols::paint(painter, QRectF(line.left(), line.center().y() - box / 2, box, box), QStringLiteral("waveform"),
                       color);
        Painting::text(painter, line.adjusted(box + 4, 0, 0, 0), voice, voiceFont(), color);
    }
}

void IdeaVisualCard::paintInfo(QPainter &painter, const Geometry &g)
{
    const QColor ink = oColor(OColors::ink);
    const bool pictureCover = coverUrl().has_value() || isThumbnailPending();
    if (!g.title.isEmpty()) {
        qreal x = g.title.left();
        if (isUnread()) {
            // The dot is 6 wide with a gap of 6, which makes up the 12 that geometryFor took off
            // the title's width.
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(QRectF(x, g.title.top() + 5, 6, 6));
            x += 12;
        }
        TextBlock::draw(painter, QRectF(x, g.title.top(), g.title.right() - x, g.title.height()), titleText(),
                        titleFont(), ink, 2);
    }
    const QList<PlannerTag> tags = matchedTags();
    if (!tags.isEmpty()) {
        qreal x = g.tags.left();
        for (qsizetype i = 0; i < std::min<qsizetype>(2, tags.size()); ++i) {
            const QSize size = chipSize(tags.at(i));
            // The second chip is squeezed into what is left: in a row of 240, a first chip of 150
            // puts it at 154 with at most 86.
            const qreal w = std::min<qreal>(size.width(), g.tags.right() - x);
            if (w <= 0)
                break;
            OChip::paint(painter, QRectF(x, g.tags.top(), w, size.height()), chipLook(tags.at(i)));
            x += w + 4;
        }
        // Five matched tags show "+3", but only if room remains after the chips.
        if (tags.size() >= 3 && x < g.tags.right())
            Painting::text(painter, QRectF(x, g.tags.top(), g.tags.right() - x, g.tags.height()),
                           QStringLiteral("+%1").arg(tags.size() - 2), overflowFont(), oColor(OColors::inkTertiary));
    }
    qreal x = g.meta.left();
    // A text tile has no title row, so its unread dot moves down to the meta line.
    if (isUnread() && !pictureCover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(x, g.meta.center().y() - 3, 6, 6));
        x += 12;
    }
    Painting::text(painter, QRectF(x, g.meta.top(), g.meta.right() - x, g.meta.height()), metaText(), metaFont(),
                   oColor(OColors::inkTertiary));
}
