/*
 * Shows calendar entries as a column or row of chips in a single widget, with mouse, keyboard and
 * screen reader all working on indexes into m_entries. chipRect() gives the place of an index and
 * chipAt() turns a point back into one, so painting, hit testing and accessibility agree. Opening
 * a card goes to the state, while drags and menus go through CalendarChip and need a movable
 * entry. setEntries() is where the list changes, and it brings the focus and press indexes into
 * line with it.
 */
#include "OlvarApp/Calendar/CalendarChipList.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChip.h"

#include "OlvarUI/Components/Painting.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

CalendarChipList::CalendarChipList(BoardCalendarState *state, Flow flow, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_flow(flow)
{
    setFocusPolicy(Qt::StrongFocus);
    // The height is fixed by the number of chips in either flow. A column may be given more or
    // less width than its hint; a row keeps the hinted width.
    setSizePolicy(flow == Flow::Vertical ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CalendarChipList::setEntries(QList<CardCalendarEntry> entries)
{
    // An equal list changes nothing, so a press under way survives and screen readers are not told
    // of a change.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    // Keeps the focus on an existing chip: with the focus on 4, a list cut to three entries puts
    // it on 2. An empty list puts it on 0, which is then no valid index.
    m_focus = std::clamp(m_focus, 0, std::max(0, int(m_entries.size()) - 1));
    // The pressed index could now stand for another card, so the press is dropped and its release
    // opens nothing.
    m_pressed.reset();
    updateGeometry();
    update();
    Accessibility::notifyPartsChanged(this);
}

qreal CalendarChipList::spacing() const
{
    return m_flow == Flow::Vertical ? 3 : 6;
}

// One step is the chip plus the gap: 180 + 6 in a row, 24 + 3 in a column. Index 2 thus starts at
// x 372 or y 54.
QRectF CalendarChipList::chipRect(int index) const
{
    const qreal step = spacing();
    if (m_flow == Flow::Horizontal)
        return QRectF(index * (CalendarChip::narrowTrayWidth + step), 0, CalendarChip::narrowTrayWidth,
                      CalendarChip::height);
    return QRectF(0, index * (CalendarChip::height + step), width(), CalendarChip::height);
}

int CalendarChipList::chipAt(const QPointF &point) const
{
    const qreal step = spacing();
    const qreal along = m_flow == Flow::Horizontal ? point.x() : point.y();
    const qreal size = m_flow == Flow::Horizontal ? CalendarChip::narrowTrayWidth : CalendarChip::height;
    if (along < 0)
        return -1;
    // The division finds the step and chipRect() then rules out the gap after the chip. In a
    // column y 50 gives 1 and lies in 27 to 51; y 52 also gives 1 but falls in the gap, so the
    // answer is -1.
    const int index = int(along / (size + step));
    if (index >= m_entries.size() || !chipRect(index).contains(point))
        return -1;
    return index;
}

QSize CalendarChipList::sizeHint() const
{
    const auto n = qreal(m_entries.size());
    // Gaps lie between chips: three in a column need 72 + 6 = 78. An empty list has none, and
    // without the check it would get a negative size.
    const qreal gaps = n > 0 ? (n - 1) * spacing() : 0;
    if (m_flow == Flow::Horizontal)
        return QSizeF(n * CalendarChip::narrowTrayWidth + gaps, CalendarChip::height).toSize();
    return QSizeF(120, n * CalendarChip::height + gaps).toSize();
}

QSize CalendarChipList::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // The 120 in the hint is a wish, so a column may shrink below it; the height still has to hold
    // every chip.
    return m_flow == Flow::Vertical ? QSize(0, hint.height()) : hint;
}

void CalendarChipList::paintEvent(QPaintEvent *event)
{
    if (!m_state)
        return;
    QPainter painter(this);
    const QRectF exposed = event->rect();
    for (int i = 0; i < m_entries.size(); ++i) {
        const QRectF rect = chipRect(i);
        // Chips outside the exposed area are skipped, which spares a long list in a scroll area
        // from being painted whole.
        if (!rect.intersects(exposed))
            continue;
        const CardCalendarEntry &entry = m_entries.at(i);
        CalendarChip::paint(painter, rect, entry, m_state->stageColor(entry.card));
        // The ring lies one unit outside the chip, and its radius of 7 is the chip's 6 plus that
        // unit.
        if (i == m_focus && Painting::showsFocusRing(*this))
            Painting::focusRing(painter, rect.adjusted(-1, -1, 1, 1), 7);
    }
}

void CalendarChipList::mousePressEvent(QMouseEvent *event)
{
    const int index = chipAt(event->position());
    if (index < 0 || event->button() != Qt::LeftButton) {
        // A press in a gap or with another button is passed on to the parent widget.
        event->ignore();
        return;
    }
    m_pressed = index;
    m_pressPos = event->position().toPoint();
    m_focus = index;
    update();
}

void CalendarChipList::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_state)
        return;
    // Until the pointer has gone this far the press still counts as a click.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int index = *m_pressed;
    // Cleared before the drag, which does not return until it ends. For an entry that cannot be
    // moved the press is spent as well, so letting go after this distance opens no card.
    m_pressed.reset();
    if (CalendarChip::isMovable(m_entries.at(index), m_state->canEdit()))
        CalendarChip::startDrag(this, m_entries.at(index).card);
}

void CalendarChipList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    const int index = *m_pressed;
    m_pressed.reset();
    // The card opens when the button is released over the chip it was pressed on; sliding off it
    // first cancels the click.
    if (m_state && chipAt(event->position()) == index)
        m_state->open(m_entries.at(index).card);
}

void CalendarChipList::openMenu(int index, const QPoint &globalPos)
{
    // The keyboard and accessibility paths call this without asking whether the entry can be
    // moved, so the check is made here.
    if (!m_state || index < 0 || index >= m_entries.size()
        || !CalendarChip::isMovable(m_entries.at(index), m_state->canEdit()))
        return;
    // popup() returns at once, so the menu outlives this call and deletes itself when it closes.
    // fillMenu() copied the card, so a later setEntries() does not disturb it.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CalendarChip::fillMenu(menu, m_state, m_entries.at(index).card);
    menu->popup(globalPos);
}

void CalendarChipList::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = event->reason() == QContextMenuEvent::Mouse ? chipAt(event->pos()) : m_focus;
    if (index < 0 || !m_state || !CalendarChip::isMovable(m_entries.at(index), m_state->canEdit())) {
        event->ignore();
        return;
    }
    m_focus = index;
    // A request that did not come from the mouse has no pointer position to go by, so the menu
    // opens at the chip's lower left corner.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(chipRect(index).bottomLeft().toPoint());
    openMenu(index, at);
}

void CalendarChipList::keyPressEvent(QKeyEvent *event)
{
    if (m_entries.isEmpty() || !m_state) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool vertical = m_flow == Flow::Vertical;
    int next = m_focus;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        // True for the arrow that runs across the flow: Left in a column, Up in a row. Those keys
        // are passed on, so a parent can use them.
        if ((event->key() == Qt::Key_Up) != vertical) {
            QWidget::keyPressEvent(event);
            return;
        }
        // The focus stops at the first and last chip and does not wrap round.
        next = std::max(0, m_focus - 1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if ((event->key() == Qt::Key_Down) != vertical) {
            QWidget::keyPressEvent(event);
            return;
        }
        next = std::min(int(m_entries.size()) - 1, m_focus + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        m_state->open(m_entries.at(m_focus).card);
        return;
    case Qt::Key_F10:
        // Shift+F10 does the same as the Menu key; F10 without Shift is passed on.
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        [[fallthrough]];
    case Qt::Key_Menu:
        openMenu(m_focus, mapToGlobal(chipRect(m_focus).bottomLeft().toPoint()));
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end nothing moves, and then there is neither a repaint nor an announcement.
    if (next != m_focus) {
        m_focus = next;
        update();
        Accessibility::notifyPartFocused(this, m_focus);
    }
}

void CalendarChipList::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The repaint brings up the focus ring; the focused chip is also announced, since the list
    // itself holds the keyboard focus.
    update();
    if (!m_entries.isEmpty())
        Accessibility::notifyPartFocused(this, m_focus);
}

void CalendarChipList::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

AccessibleElement CalendarChipList::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::List;
    self.name = accessibleName();
    return self;
}

// An index outside the list yields a default element. The rectangle is in the widget's own
// coordinates, rounded outwards to whole pixels.
AccessibleElement CalendarChipList::accessiblePart(int index) const
{
    AccessibleElement part;
    if (index < 0 || index >= m_entries.size())
        return part;
    const CardCalendarEntry &entry = m_entries.at(index);
    part.key = entry.id();
    part.role = QAccessible::Button;
    part.name = CalendarChip::accessibilityText(entry);
    part.rect = chipRect(index).toAlignedRect();
    part.actions = {QAccessibleActionInterface::pressAction()};
    // The menu action is offered under the same condition that openMenu() checks, so it is not
    // announced where no menu would open.
    if (m_state && CalendarChip::isMovable(entry, m_state->canEdit()))
        part.actions.append(QAccessibleActionInterface::showMenuAction());
    // Uses the same test as accessibleFocusPart(), so a chip is reported as focused only while the
    // list has the keyboard focus.
    if (hasFocus() && index == m_focus)
        part.state.focused = true;
    part.state.focusable = true;
    return part;
}

// Pressing does what Enter does and the menu action what Shift+F10 does, but on the given index
// and without moving m_focus.
void CalendarChipList::doAccessiblePartAction(int index, const QString &action)
{
    if (!m_state || index < 0 || index >= m_entries.size())
        return;
    if (action == QAccessibleActionInterface::pressAction())
        m_state->open(m_entries.at(index).card);
    else if (action == QAccessibleActionInterface::showMenuAction())
        openMenu(index, mapToGlobal(chipRect(index).bottomLeft().toPoint()));
}

// -1 means that no chip has the focus, which also covers an empty list whose m_focus rests at 0.
int CalendarChipList::accessibleFocusPart() const
{
    return hasFocus() && !m_entries.isEmpty() ? m_focus : -1;
}
