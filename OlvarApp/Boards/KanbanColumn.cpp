/*
 * Paints the header of one board column and leaves the cards to a CardFlowView below it.
 * setCards() puts a short list in at once; for a long one it may put in a first batch and keep the
 * list in m_pending, from which each fillMore() call adds more. m_count is the full number of
 * cards even while some are waiting. headerRect() and addRect() are the shared geometry for
 * painting, pointer, tooltip and accessibility, because the header has no widgets. A column marked
 * other cannot be added to, dragged from or dropped on.
 */
#include "OlvarApp/Boards/KanbanColumn.h"

#include "OlvarApp/Boards/BoardColumns.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr qreal headerRowHeight = 24;
// Columns up to this long go in whole; a longer one first takes enough cards to fill a tall
// screen several times over, then slices of this many until the deadline.
constexpr qsizetype fillAbove = 1000;
constexpr qsizetype firstFill = 100;
constexpr qsizetype fillSlice = 64;

CardFlowView::Style columnStyle(bool other)
{
    CardFlowView::Style style;
    style.itemSpacing = 12;
    style.bottomInset = 32;
    style.topInset = 6; // room for the tiles' shadows and the hover scale
    style.sideInset = 0;
    style.insertionGaps = true;
    style.draggable = !other;
    style.acceptsDrops = !other;
    return style;
}
} // namespace

KanbanColumn::KanbanColumn(const PipelineStage &stage, bool other, QWidget *parent)
    : QWidget(parent)
    , m_stage(stage)
    , m_other(other)
    , m_body(new CardFlowView(columnStyle(other), this))
{
    const int inset = int(BoardColumns::columnInset);
    setFixedWidth(int(BoardColumns::columnWidth) + 2 * inset);
    // Without tracking, move events would arrive only with a button held, and the add button could
    // not light up under the pointer.
    setMouseTracking(true);
    auto *layout = new QVBoxLayout(this);
    // The tiles sit 4 points inside the dashed highlight on each side.
    layout->setContentsMargins(inset + 4, inset + 10, inset + 4, 0);
    layout->setSpacing(12 - 6);
    // Reserves the strip where paintEvent() draws the header. This height and the margins above
    // must match headerRect(), or the header and the tiles would overlap or drift apart.
    layout->addSpacing(int(headerRowHeight));
    layout->addWidget(m_body, 1);
    nameBody();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { update(); });
}

void KanbanColumn::setStage(const PipelineStage &stage)
{
    m_stage = stage;
    nameBody();
    update();
}

QString KanbanColumn::label() const
{
    return m_other ? QStringLiteral("Other") : m_stage.label;
}

// Stops when the name is unchanged, so replacing a stage by one with the same label sends no
// notification.
void KanbanColumn::nameBody()
{
    if (m_body->accessibleName() == label())
        return;
    m_body->setAccessibleName(label());
    Accessibility::notifyPartsChanged(this);
}

AccessibleElement KanbanColumn::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::Grouping;
    self.name = label();
    return self;
}

// The add button is the last part, so the other column can leave it out without shifting the
// indexes of the heading and the count.
int KanbanColumn::accessiblePartCount() const
{
    return m_other ? 2 : 3;
}

AccessibleElement KanbanColumn::accessiblePart(int index) const
{
    AccessibleElement e;
    const QRect header = headerRect().toAlignedRect();
    switch (index) {
    case 0:
        e.key = QStringLiteral("heading");
        e.role = QAccessible::Heading;
        e.name = label();
        e.rect = header;
        break;
    case 1:
        e.key = QStringLiteral("count");
        e.role = QAccessible::StaticText;
        e.name = BoardColumns::countText(m_count);
        e.rect = header;
        break;
    case 2:
        e.key = QStringLiteral("add");
        e.role = QAccessible::Button;
        e.name = BoardColumns::addCardHelp(m_stage.label);
        e.rect = addRect().toAlignedRect();
        e.actions = {QAccessibleActionInterface::pressAction()};
        break;
    default:
        break;
    }
    return e;
}

void KanbanColumn::doAccessiblePartAction(int index, const QString &)
{
    if (index == 2 && !m_other)
        emit addRequested(m_stage.key);
}

// Covers the range from up to, but not including, to, so consecutive slices neither overlap nor
// skip a card.
void KanbanColumn::appendTiles(QList<CardFlowView::Item> &items, const QList<PlannerCard> &cards, qsizetype from,
                               qsizetype to) const
{
    for (qsizetype i = from; i < to; ++i) {
        CardFlowView::Item &item = items.emplace_back();
        item.kind = CardFlowView::Item::Kind::Tile;
        item.card = cards.at(i);
        item.stage = m_stage;
        item.other = m_other;
    }
}

// Must run after the batch's tiles are appended: once nothing is waiting, it releases the kept
// list and puts the add button behind the last card. While filling it does nothing, so the button
// cannot end up between two batches.
void KanbanColumn::endIfFilled(QList<CardFlowView::Item> &items)
{
    if (isFilling())
        return;
    m_pending.clear();
    m_filled = 0;
    if (m_other)
        return;
    CardFlowView::Item add;
    add.kind = CardFlowView::Item::Kind::AddButton;
    add.stage = m_stage;
    items.append(std::move(add));
}

void KanbanColumn::setCards(const QList<PlannerCard> &cards)
{
    // While filling, the cards already in stay in, so nothing the user reached moves away.
    const qsizetype shownAlready = isFilling() ? m_filled : 0;
    // Reads the old m_count, so it has to come before the next line. Only a column that was empty
    // or is still filling is filled in steps; one already showing all its cards gets the new list
    // whole, whatever its length.
    const bool fill = (m_count == 0 || isFilling()) && cards.size() > fillAbove;
    m_count = int(cards.size());
    m_pending = fill ? cards : QList<PlannerCard>();
    // For 5000 cards in an empty column this is 100. If 356 are already in when a new list of 5000
    // arrives, it stays 356. Should the list shrink to 900 while filling, all 900 go in at once.
    m_filled = fill ? std::min(std::max(firstFill, shownAlready), cards.size()) : 0;
    const qsizetype now = fill ? m_filled : cards.size();
    QList<CardFlowView::Item> items;
    items.reserve(now + 1);
    appendTiles(items, cards, 0, now);
    endIfFilled(items);
    m_body->setItems(std::move(items));
    update(headerRect().toAlignedRect());
}

// Adds at least one slice even if the deadline has already passed, so repeated calls always
// finish. Starting from 100 the mark moves to 164, 228 and so on, with the last slice cut to what
// is left. The tiles are gathered first and handed over in one append; the result is true while
// cards are still waiting.
bool KanbanColumn::fillMore(const QDeadlineTimer &deadline)
{
    if (!isFilling())
        return false;
    QList<CardFlowView::Item> more;
    do {
        const qsizetype end = std::min(m_filled + fillSlice, m_pending.size());
        appendTiles(more, m_pending, m_filled, end);
        m_filled = end;
    } while (isFilling() && !deadline.hasExpired());
    endIfFilled(more);
    m_body->appendItems(std::move(more));
    return isFilling();
}

void KanbanColumn::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

QRectF KanbanColumn::headerRect() const
{
    const qreal inset = BoardColumns::columnInset;
    return QRectF(inset + 4, inset + 10, width() - 2 * inset - 8, headerRowHeight);
}

QRectF KanbanColumn::addRect() const
{
    const QRectF h = headerRect();
    return QRectF(h.right() - 22, h.center().y() - 11, 22, 22);
}

void KanbanColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = BoardColumns::columnInset;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The other column takes no drops, so it shows no highlight even when marked as a target.
    if (m_targeted && !m_other) {
        QColor fill = m_stage.color;
        fill.setAlphaF(0.1f);
        QColor border = m_stage.color;
        border.setAlphaF(0.6f);
        Painting::roundedRect(p, frame, 24, fill);
        QPen pen(border, 1.5);
        // Dash lengths count in pen widths, so dividing by 1.5 gives dashes of 6 points and gaps
        // of 4. The outline is then inset by half the pen width to stay within the frame.
        pen.setDashPattern({6 / 1.5, 4 / 1.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 24, 24);
    }

    const QRectF h = headerRect();
    const qreal cy = h.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(m_other ? oColor(OColors::inkTertiary) : m_stage.color);
    p.drawEllipse(QRectF(h.left() + 4, cy - 4, 8, 8));
    qreal x = h.left() + 20;
    const QString label = m_other ? QStringLiteral("Other") : m_stage.label;
    const QString count = QString::number(m_count);
    const QSizeF countSize = Painting::textSize(OFont::caption(), count);
    const qreal badgeWidth = countSize.width() + 14;
    // Keeps room at the right for the 8-point gap, the badge and what follows it: 18 for the lock
    // (8 gap, 10 icon) or 30 for the add button (8 gap, 22 wide). A long label is held to this
    // width, so the badge cannot slide under the button.
    const qreal labelRoom = h.right() - x - badgeWidth - 8 - (m_other ? 18 : 30);
    const qreal labelWidth = std::min(Painting::textSize(OFont::headline(), label).width() + 1, labelRoom);
    Painting::text(p, QRectF(x, h.top(), labelWidth, h.height()), label, OFont::headline(), oColor(OColors::ink));
    x += labelWidth + 8;
    const QRectF badge(x, cy - (countSize.height() + 2) / 2, badgeWidth, countSize.height() + 2);
    Painting::capsule(p, badge, oColor(OColors::surface), oColor(OColors::hairline), 1);
    Painting::text(p, badge, count, OFont::caption(), oColor(OColors::inkSecondary), Qt::AlignCenter);
    if (m_other) {
        Symbols::paint(p, QRectF(badge.right() + 8, cy - 5, 10, 10), QStringLiteral("lock.fill"),
                       oColor(OColors::inkTertiary));
        return;
    }
    const QRectF add = addRect();
    if (m_addHovered) {
        QColor c = oColor(OColors::ink);
        c.setAlphaF(0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(add);
    }
    Symbols::paint(p, add.adjusted(5, 5, -5, -5), QStringLiteral("plus"),
                   oColor(m_addHovered ? OColors::ink : OColors::inkSecondary));
}

void KanbanColumn::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = !m_other && addRect().contains(event->position());
    // Repaints only when the pointer crosses the button's edge, and then only the area around it.
    if (over != m_addHovered) {
        m_addHovered = over;
        update(addRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

// No move event reports the pointer once it is outside the widget, so the highlight has to be
// cleared here.
void KanbanColumn::leaveEvent(QEvent *event)
{
    if (m_addHovered) {
        m_addHovered = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void KanbanColumn::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_other && event->button() == Qt::LeftButton && addRect().contains(event->position()))
        emit addRequested(m_stage.key);
}

// The add button is only painted, so no child widget can carry its tooltip. Elsewhere in the
// column an open tooltip is hidden, and the event counts as handled either way.
bool KanbanColumn::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (!m_other && addRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), Painting::plainToolTip(BoardColumns::addCardHelp(m_stage.label)),
                               this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
