/*
 * Draws a card's chip and supplies what goes with it: spoken text, drag and menu. It keeps no
 * state of its own besides constants; callers pass in the entry and the rectangle. parts() does
 * the geometry and paint() follows it, so other code that asks for a piece's place gets the one
 * that was painted. The menu's actions go back to BoardCalendarState, and a drag carries just the
 * card's id.
 */
#include "OlvarApp/Calendar/CalendarChip.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarText.h"

#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace CalendarChip {

namespace {

struct PlatformRow
{
    ContentPlatform platform;
    const char *symbol;
    const char *spoken;
};

// The Other row has to stay last, because rowOf() falls back on the last row for a platform that
// is not listed.
constexpr PlatformRow platformTable[] = {
    {ContentPlatform::Youtube, "play.rectangle.fill", "YouTube"},
    {ContentPlatform::Instagram, "camera.fill", "Instagram"},
    {ContentPlatform::Tiktok, "music.note", "TikTok"},
    {ContentPlatform::Podcast, "mic.fill", "Podcast"},
    {ContentPlatform::Twitter, "at", "X"},
    {ContentPlatform::Linkedin, "briefcase.fill", "LinkedIn"},
    {ContentPlatform::Other, "square.grid.2x2.fill", "Other"},
};

const PlatformRow &rowOf(ContentPlatform platform)
{
    for (const PlatformRow &row : platformTable)
        if (row.platform == platform)
            return row;
    return platformTable[std::size(platformTable) - 1];
}

// The icon is coloured when the item is made, with `tint` resolved to a plain colour at that
// moment.
QAction *addItem(QMenu *menu, const QString &symbol, const QString &text, const ODynamicColor &tint = OColors::ink)
{
    return menu->addAction(Symbols::icon(symbol, oColor(tint)), text);
}

} // namespace

QString platformSymbol(ContentPlatform platform)
{
    return QString::fromLatin1(rowOf(platform).symbol);
}

QString spokenName(ContentPlatform platform)
{
    return QString::fromLatin1(rowOf(platform).spoken);
}

// Title and platform come first, then "published" and "overdue" where they apply, joined by
// commas.
QString accessibilityText(const CardCalendarEntry &entry)
{
    QStringList parts{entry.card.title, spokenName(entry.card.platform)};
    if (entry.kind == CardCalendarEntry::Kind::Published)
        parts.append(QStringLiteral("published"));
    if (entry.overdue)
        parts.append(QStringLiteral("overdue"));
    return parts.join(QStringLiteral(", "));
}

bool isMovable(const CardCalendarEntry &entry, bool canEdit)
{
    return canEdit && entry.kind == CardCalendarEntry::Kind::Due;
}

namespace {

// parts() measures with this font and paint() draws with it; a different font in either place
// would make the mark overrun its box.
QFont chipOverdueFont()
{
    return OFont::system(9, QFont::DemiBold);
}

const QString &chipOverdueText()
{
    static const QString text = QStringLiteral("Overdue");
    return text;
}

} // namespace

// Works from left to right, with x at the left edge of the next piece. A rectangle of 180 by 24
// has its inside from 5 to 175: the bar at 5 to 8, the symbol at 13 to 23, the title from 28,
// which leaves a room of 147.
Parts parts(const QRectF &rect, const CardCalendarEntry &entry)
{
    Parts parts;
    const QRectF inner = rect.adjusted(5, 4, -5, -4);
    qreal x = inner.left();
    parts.bar = QRectF(x, inner.top(), 3, inner.height());
    x += 3 + 5;
    parts.symbol = QRectF(x, inner.center().y() - 5, 10, 10);
    x += 10 + 5;
    // Below a width of 33 nothing is left for the title, and the room is held at 0 instead of
    // going negative.
    const qreal room = std::max<qreal>(0, inner.right() - x);
    qreal titleWidth = room;
    if (entry.overdue) {
        const qreal mark = CalendarText::width(chipOverdueFont(), chipOverdueText());
        const qreal title = CalendarText::width(OFont::caption(), entry.card.title);
        // The mark needs the full title, a gap of 5 and its own width to fit. With a room of 147
        // and a mark 40 wide, a title of up to 102 keeps it; at 103 the mark is dropped and the
        // title gets all 147.
        if (title + 5 + mark <= room) {
            parts.overdue = QRectF(inner.right() - mark, inner.top(), mark, inner.height());
            titleWidth = room - mark - 5;
        }
    }
    parts.title = QRectF(x, inner.top(), titleWidth, inner.height());
    return parts;
}

void paint(QPainter &painter, const QRectF &rect, const CardCalendarEntry &entry, const QColor &stageColor)
{
    const bool published = entry.kind == CardCalendarEntry::Kind::Published;
    // A published entry gets a faint tint of the done colour, and its bar below takes that colour
    // in place of the stage's.
    QColor fill = oColor(published ? OColors::checklistDone : OColors::paper);
    if (published)
        fill.setAlphaF(0.1f);
    QColor border = oColor(entry.overdue ? OColors::priorityHigh : OColors::hairline);
    if (entry.overdue)
        border.setAlphaF(0.7f);
    Painting::roundedRect(painter, rect, 6, fill, border, 1);

    const Parts shape = parts(rect, entry);
    // The pen and brush set for the bar are undone by restore(), so they do not carry over into
    // the symbol, the texts or the caller's next chip.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(published ? oColor(OColors::checklistDone) : stageColor);
    painter.drawRoundedRect(shape.bar, 1.5, 1.5);
    painter.restore();
    Symbols::paint(painter, shape.symbol, platformSymbol(entry.card.platform), oColor(OColors::inkTertiary));
    // parts() leaves this rectangle empty both for an entry that is not overdue and for one whose
    // mark does not fit.
    if (!shape.overdue.isEmpty())
        CalendarText::paint(painter, shape.overdue, chipOverdueText(), chipOverdueFont(),
                            oColor(OColors::priorityHigh));
    CalendarText::paint(painter, shape.title, entry.card.title, OFont::caption(), oColor(OColors::ink));
}

QPixmap dragPreview(const QString &title, qreal devicePixelRatio)
{
    const QFont font = OFont::caption();
    const QSizeF text = Painting::textSize(font, title);
    // Six units of padding on each side; a title wider than 320 is held to that, so the patch is
    // at most 332 wide.
    const QSizeF size(std::min<qreal>(text.width(), 320) + 12, text.height() + 12);
    // The pixmap is sized in device pixels and then told its ratio, so the painter works in
    // logical units. A patch of 112 by 26 at ratio 2 gets 224 by 52 pixels. The ratio must be set
    // before the painter starts.
    QPixmap pixmap((size * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(oColor(OColors::surface));
    QPainter painter(&pixmap);
    Painting::text(painter, QRectF(QPointF(6, 6), size - QSizeF(12, 12)), title, font, oColor(OColors::ink));
    return pixmap;
}

void startDrag(QWidget *source, const PlannerCard &card)
{
    auto *drag = new QDrag(source);
    auto *mime = new QMimeData;
    mime->setText(card.id);
    drag->setMimeData(mime);
    drag->setPixmap(dragPreview(card.title, source->devicePixelRatioF()));
    // exec() returns when the drag ends, and events are handled in the meantime. `card` may be a
    // reference into the caller's list, which can change during that time, so it is not read after
    // this call.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// The actions fire after this function has returned, so each lambda holds a copy of the card and a
// guarded pointer to the state. The state is also the connection's context, which ends the
// connection when it is destroyed.
void fillMenu(QMenu *menu, BoardCalendarState *state, const PlannerCard &card)
{
    const QPointer<BoardCalendarState> owner(state);
    QObject::connect(addItem(menu, QStringLiteral("calendar"), QStringLiteral("Move to date\u2026")),
                     &QAction::triggered, state, [owner, card] {
                         if (owner)
                             owner->beginMove(card);
                     });
    const std::optional<QString> due = CardCalendarRules::dueKey(card);
    const std::optional<QString> &selected = state->selectedDay();
    // An undated card has an empty `due`, which differs from any selected day, so it is offered
    // the move as well. A card already due on that day is not.
    if (selected && due != selected) {
        const QString label = QStringLiteral("Move to ") + DealRules::relativeDate(*selected, state->todayKey());
        // Copied so that the item moves the card to the day its label names, even if the selection
        // changes while the menu is open.
        const QString day = *selected;
        QObject::connect(addItem(menu, QStringLiteral("arrow.right"), MenuText::asTyped(label)), &QAction::triggered, state,
                         [owner, card, day] {
                             if (owner)
                                 owner->move(card, day);
                         });
    }
    if (due) {
        QObject::connect(addItem(menu, QStringLiteral("calendar.badge.minus"), QStringLiteral("Remove date"),
                                 OColors::priorityHigh),
                         &QAction::triggered, state, [owner, card] {
                             // An empty day is how move() is told to take the date away.
                             if (owner)
                                 owner->move(card, std::nullopt);
                         });
    }
    QObject::connect(addItem(menu, QStringLiteral("doc.text"), QStringLiteral("Open card")), &QAction::triggered,
                     state, [owner, card] {
                         if (owner)
                             owner->open(card);
                     });
}

} // namespace CalendarChip
