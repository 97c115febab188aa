/*
 * Measures, paints and describes the tile of one card, holding no state per card. height() and
 * paint() walk the same stack of rows with the same constants and measuring helpers, so a row
 * changed in one must be changed in the other, or the text will not fit the tile. The chip
 * builders and taxonomy() are shared with accessibleDescription(), so a chip missing from the tile
 * goes unspoken too. height() works out for itself whether Publish shows, while paint() takes the
 * answer from State; both must agree for the same card.
 */
#include "OlvarApp/Boards/CardTile.h"

#include "OlvarUI/Components/ChecklistProgressChip.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlatformChip.h"
#include "OlvarUI/Components/SponsorChip.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Components/TextBlock.h"
#include "OlvarUI/Components/TypeChip.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include "OlvarCore/Html/HTMLText.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace CardTile {

namespace {

constexpr qreal chipSpacing = 8;
constexpr qreal taxonomySpacing = 5;

OChip::Look publishLook()
{
    OChip::Look look;
    look.symbol = QStringLiteral("checkmark.circle.fill");
    look.symbolSize = 10;
    look.text = QStringLiteral("Publish");
    look.font = OFont::system(12, QFont::DemiBold);
    look.spacing = 4;
    look.foreground = OColors::onInk;
    look.fill = OColors::ink;
    look.borderWidth = 0;
    look.paddingX = 10;
    look.paddingY = 5;
    return look;
}

// A border opacity below 1 needs a concrete colour to put the alpha on, so the border is resolved
// against the current appearance at that moment. Such a look does not follow a later theme change
// and has to be built again, which paint() does on each call. At the default of 1 the border stays
// the reference it was given.
OChip::Look smallChip(const QString &symbol, const QString &text, OColorRef foreground, OColorRef border,
                      qreal borderOpacity = 1)
{
    OChip::Look look;
    look.symbol = symbol;
    look.symbolSize = 9;
    look.text = text;
    look.font = OFont::caption();
    look.spacing = 4;
    look.foreground = foreground;
    look.fill = OColors::paper;
    if (borderOpacity < 1) {
        QColor c = border.resolve(Theme::instance().appearance());
        c.setAlphaF(float(borderOpacity));
        look.border = OColorRef(c);
    } else {
        look.border = border;
    }
    return look;
}

// One sample chip stands for the row in every tile, so height() and paint() agree without
// measuring the card's own chips. The value is measured on the first call and kept from then on.
qreal chipRowHeight()
{
    static const qreal h = OChip::measure(PlatformChip::lookFor(ContentPlatform::Youtube)).height();
    return h;
}

// Measured once from a sample chip, like the chip row. Both the types line and the tags line use
// it, so they are equally tall whatever they show.
qreal taxonomyLineHeight()
{
    static const qreal h = OChip::measure(TypeChip::lookFor(QStringLiteral("Type"))).height();
    return h;
}

struct Taxonomy
{
    QList<QString> types;
    QList<PlannerTag> tags;
    // Between 0 and 2: a list adds one line however many entries it has, because only its first
    // entry gets a chip.
    int lines() const { return (types.isEmpty() ? 0 : 1) + (tags.isEmpty() ? 0 : 1); }
};

// The types are the card's own strings, taken as they are. The tags are looked up by saved id, and
// only among those the scope filter keeps, so an id from another scope finds no match in that
// catalogue.
Taxonomy taxonomy(const PlannerCard &card, const CardTileContext &context)
{
    return {card.tags, PlannerTaxonomy::resolveSavedTags(card.savedTagIds, tagCatalog(card, context.tagCatalog))};
}

// Leaves the title 8 points clear of the button. On a tile 300 wide the content is 276; with a
// button 70 wide the title gets 276 - 70 - 8 = 198 and ends at 210, while publishRect() starts the
// button at 218. Narrowing the title can wrap it to a second line, so measuring and drawing must
// both use this width.
qreal titleWidth(qreal contentWidth, bool publish)
{
    static const qreal publishWidth = OChip::measure(publishLook()).width();
    return publish ? contentWidth - publishWidth - 8 : contentWidth;
}

// Draws the caption, one chip and, for two or more entries, how many are not shown: a count of 3
// reads "+2". x moves along as each piece is placed, and right is the inner edge the line aims to
// stay within.
void paintTaxonomyLine(QPainter &p, qreal x, qreal y, const QString &caption, const OChip::Look &chip, qsizetype count,
                       qreal right)
{
    QFont captionFont = OFont::system(9, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const qreal h = taxonomyLineHeight();
    const QString upper = caption.toUpper();
    const qreal captionWidth = Painting::textSize(captionFont, upper).width();
    Painting::text(p, QRectF(x, y, captionWidth + 1, h), upper, captionFont, oColor(OColors::inkTertiary));
    x += captionWidth + 5;
    OChip::Look look = chip;
    // Holds back 30 points for the counter, even when there is none. With right at 288 and x at 50
    // the chip may be 208 wide; with only 60 points left the floor of 40 applies and the counter
    // gets less room.
    look.maxWidth = std::max<qreal>(40, right - x - 30);
    const QSize size = OChip::measure(look);
    OChip::paint(p, QRectF(x, y, size.width(), h), look);
    x += size.width() + 5;
    if (count >= 2)
        Painting::text(p, QRectF(x, y, std::max<qreal>(0, right - x), h), QStringLiteral("+%1").arg(count - 1),
                       OFont::caption(), oColor(OColors::inkTertiary));
}

} // namespace

QList<PlannerTag> tagCatalog(const PlannerCard &card, const QList<PlannerTag> &allTags)
{
    QList<PlannerTag> kept;
    for (const PlannerTag &tag : allTags) {
        // A tag with an organization passes only for a card of that same organization, so a card
        // without one drops it. A tag without an organization is matched by user alone.
        const bool inScope = tag.organizationId ? (card.organizationId && *card.organizationId == *tag.organizationId)
                                                : tag.userId == card.userId;
        if (inScope)
            kept.append(tag);
    }
    return kept;
}

bool showsPublish(const PlannerCard &card, bool layoutOffersPublish)
{
    return layoutOffersPublish && card.status == CardStatus::inEditing();
}

// Other priorities get no chip, and so no mention in the accessible description either.
std::optional<OChip::Look> priorityChip(CardPriority priority)
{
    if (priority != CardPriority::High && priority != CardPriority::Urgent)
        return std::nullopt;
    return smallChip(QStringLiteral("flag.fill"), priority == CardPriority::High ? QStringLiteral("High")
                                                                                   : QStringLiteral("Urgent"),
                     CardMeta::color(priority), OColors::hairline);
}

std::optional<OChip::Look> dueDateChip(const PlannerCard &card, const QString &todayKey)
{
    if (!card.dueDate)
        return std::nullopt;
    const Calendar calendar = DateKey::gregorianLocal();
    const std::optional<QDateTime> day = DateKey::date(*card.dueDate, calendar);
    if (!day)
        return std::nullopt;
    // The date is taken in the calendar's own time zone; read in another zone, the same instant
    // could fall on the neighbouring day. The month name follows the default locale, but the
    // month-then-day order is fixed.
    const QString text = QLocale().toString(day->toTimeZone(calendar.timeZone).date(), QStringLiteral("MMM d"));
    // The keys are compared as they stand, not as dates, so this relies on keys that sort in
    // calendar order. The comparison is strict: a card due today is not overdue yet. An archived
    // card is never marked overdue.
    const bool overdue = *card.dueDate < todayKey && card.status != CardStatus::archived();
    if (overdue)
        return smallChip(QStringLiteral("calendar"), text, OColors::priorityHigh, OColors::priorityHigh, 0.35);
    return smallChip(QStringLiteral("calendar"), text, OColors::inkSecondary, OColors::hairline);
}

// Callers test the returned text rather than the script, so the row and its spacing are dropped
// whenever no text is left.
QString excerpt(const PlannerCard &card)
{
    if (card.script.isEmpty())
        return QString();
    // Two lines of a tile hold far less than this; laying out a whole long script would not show.
    return HTMLText::plainText(card.script).left(320);
}

// width is the outer width of the tile, padding included. The rect later given to paint() should
// have this width and the returned height, because paint() lays its rows out from the top and does
// not stretch them to fit.
qreal height(const PlannerCard &card, qreal width, const CardTileContext &context, bool layoutOffersPublish)
{
    const qreal content = width - 2 * padding;
    const bool publish = showsPublish(card, layoutOffersPublish);
    static const qreal publishHeight = OChip::measure(publishLook()).height();
    qreal h = padding;
    h += std::max(TextBlock::height(card.title, OFont::headline(), titleWidth(content, publish), 2),
                  publish ? publishHeight : 0.0);
    const QString text = excerpt(card);
    if (!text.isEmpty())
        h += rowSpacing + TextBlock::height(text, OFont::footnote(), content, 2);
    h += rowSpacing + chipRowHeight();
    const int lines = taxonomy(card, context).lines();
    // Gaps lie only between lines: one line adds 8 + h, two add 8 + 2h + 5, where h is the height
    // of a line. The test for zero matters, since lines - 1 would otherwise take a gap away.
    if (lines > 0)
        h += rowSpacing + lines * taxonomyLineHeight() + (lines - 1) * taxonomySpacing;
    return h + padding;
}

// Works from the plain tile rect and leaves out the slight enlargement paint() applies under the
// pointer.
QRectF publishRect(const QRectF &rect)
{
    const QSize size = OChip::measure(publishLook());
    return QRectF(rect.right() - padding - size.width(), rect.top() + padding, size.width(), size.height());
}

void paint(QPainter &p, const QRectF &rect, const PlannerCard &card, const State &state, const CardTileContext &context)
{
    p.save();
    // Scales about the centre: the origin moves there, the scale is applied and the origin moves
    // back. A tile 300 wide grows by 1.2 points on each side, so it paints beyond rect and needs
    // some room around it.
    if (state.hovered) {
        const QPointF c = rect.center();
        p.translate(c);
        p.scale(1.008, 1.008);
        p.translate(-c);
    }
    Painting::shadow(p, rect, radius, Theme::instance().shadow(), state.hovered ? 16 : 14,
                     QPointF(0, state.hovered ? 7 : 6));
    QColor border = oColor(OColors::hairline);
    qreal borderWidth = 1;
    // Selection wins over hovering for the border, while the shadow and the scale still follow the
    // pointer on a selected tile.
    if (state.selected) {
        border = oColor(OColors::ink);
        border.setAlphaF(0.65f);
        borderWidth = 1.5;
    } else if (state.hovered) {
        border = oColor(OColors::inkTertiary);
        border.setAlphaF(0.6f);
    }
    Painting::roundedRect(p, rect, radius, oColor(OColors::surface), border, borderWidth);

    const qreal left = rect.left() + padding;
    const qreal content = rect.width() - 2 * padding;
    qreal y = rect.top() + padding;

    const qreal tw = titleWidth(content, state.showsPublish);
    const qreal titleHeight = TextBlock::height(card.title, OFont::headline(), tw, 2);
    TextBlock::draw(p, QRectF(left, y, tw, titleHeight), card.title, OFont::headline(), oColor(OColors::ink), 2);
    qreal rowHeight = titleHeight;
    if (state.showsPublish) {
        const QRectF button = publishRect(rect);
        OChip::Look look = publishLook();
        if (state.pressedPublish)
            look.fill = OColorRef(oColor(OColors::inkSecondary));
        OChip::paint(p, button, look);
        // A one-line title can be shorter than the button, so the next row starts below the taller
        // of the two, as height() assumes.
        rowHeight = std::max(rowHeight, button.height());
    }
    y += rowHeight;

    const QString text = excerpt(card);
    if (!text.isEmpty()) {
        y += rowSpacing;
        const qreal h = TextBlock::height(text, OFont::footnote(), content, 2);
        TextBlock::draw(p, QRectF(left, y, content, h), text, OFont::footnote(), oColor(OColors::inkSecondary), 2);
        y += h;
    }

    // The chip row: whatever does not fit is cut at the tile's inner edge.
    y += rowSpacing;
    const qreal chipHeight = chipRowHeight();
    // A save of its own confines the clip to the chip row; the matching restore lifts it before
    // the types and tags are drawn. The clip reaches one point above and below the row.
    p.save();
    p.setClipRect(QRectF(left, y - 1, content, chipHeight + 2));
    qreal x = left;
    // Centres a chip in the row and moves x past it. Spacing is added only after a chip is drawn,
    // so an absent one leaves no hole, and the order of the calls is the order on screen.
    const auto place = [&](const OChip::Look &look) {
        const QSize size = OChip::measure(look);
        OChip::paint(p, QRectF(x, y + (chipHeight - size.height()) / 2, size.width(), size.height()), look);
        x += size.width() + chipSpacing;
    };
    place(PlatformChip::lookFor(card.platform));
    if (const auto look = priorityChip(card.priority))
        place(*look);
    if (const auto look = dueDateChip(card, context.todayKey))
        place(*look);
    // This chip is measured and painted by its own functions rather than from a look, so the steps
    // of place() are repeated here. A checklist without items draws nothing.
    if (card.checklistTotal >= 1) {
        const QSize size = ChecklistProgressChip::measure(card.checklistDone, card.checklistTotal);
        ChecklistProgressChip::paint(p, QRectF(x, y + (chipHeight - size.height()) / 2, size.width(), size.height()),
                                     card.checklistDone, card.checklistTotal);
        x += size.width() + chipSpacing;
    }
    if (context.chip) {
        // The brand is the one chip of words: it takes the room left and ends in "…" rather than
        // being cut mid-word at the edge, while there is room for the ellipsis at all.
        if (const std::optional<DealChipInfo> chip = context.chip(card)) {
            OChip::Look look = SponsorChip::lookFor(*chip, context.todayKey);
            OChip::Look least = look;
            least.text = QStringLiteral("\u2026");
            // What remains up to the inner edge: with left 12, content 276 and x at 200 it is 88.
            // If not even the ellipsis version fits, the look keeps its own width limit and the
            // clip cuts the chip.
            const qreal room = left + content - x;
            if (room >= OChip::measure(least).width())
                look.maxWidth = std::min(look.maxWidth, room);
            place(look);
        }
    }
    p.restore();
    y += chipHeight;

    const Taxonomy tax = taxonomy(card, context);
    if (tax.lines() > 0) {
        y += rowSpacing;
        if (!tax.types.isEmpty()) {
            paintTaxonomyLine(p, left, y, QStringLiteral("Types"), TypeChip::lookFor(tax.types.first()),
                              tax.types.size(), left + content);
            y += taxonomyLineHeight() + taxonomySpacing;
        }
        if (!tax.tags.isEmpty())
            paintTaxonomyLine(p, left, y, QStringLiteral("Tags"),
                              TagChip::lookFor(tax.tags.first().name, tax.tags.first().color, false), tax.tags.size(),
                              left + content);
    }
    p.restore();
}

// Goes through the same steps as paint(), but names all types and tags where the tile shows the
// first and a number. Title, excerpt and Publish are left out.
QString accessibleDescription(const PlannerCard &card, const CardTileContext &context)
{
    QStringList parts{PlatformChip::lookFor(card.platform).text};
    if (const auto look = priorityChip(card.priority))
        parts.append(look->text + QStringLiteral(" priority"));
    if (const auto look = dueDateChip(card, context.todayKey))
        parts.append(QStringLiteral("Due ") + look->text);
    if (card.checklistTotal >= 1)
        parts.append(
            ChecklistProgressChip::accessibleText(ChecklistRules::progress(card.checklistDone, card.checklistTotal)));
    if (context.chip) {
        if (const std::optional<DealChipInfo> chip = context.chip(card))
            parts.append(SponsorChip::summary(*chip, context.todayKey));
    }
    const Taxonomy tax = taxonomy(card, context);
    if (!tax.types.isEmpty())
        parts.append(QStringLiteral("Types: ") + tax.types.join(QStringLiteral(", ")));
    if (!tax.tags.isEmpty()) {
        QStringList names;
        for (const PlannerTag &tag : tax.tags)
            names.append(tag.name);
        parts.append(QStringLiteral("Tags: ") + names.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace CardTile
