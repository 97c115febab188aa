/*
 * Lays out and paints one day of the calendar grid from the Day value handed to setDay. That
 * method splits the entries between the chip list and the overflow menu, then sets the minimum
 * height and positions both children, as there is no layout object. Compact days empty the chip
 * list, and paintEvent draws dots instead. Selection, drop target and stage colours are read from
 * the shared BoardCalendarState while painting, so a change there needs a repaint but no new Day.
 * Clicks and drops go back to that state under the day's key.
 */
#include "OlvarApp/Calendar/CalendarDayCell.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChip.h"
#include "OlvarApp/Calendar/CalendarChipList.h"
#include "OlvarApp/Calendar/CalendarDrop.h"

#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
// These three sizes are shared by contentHeight, place and paintEvent, which must agree: the
// content under the number starts at 4 + 20 + 3 = 27 in all of them.
constexpr qreal padding = 4;
constexpr qreal numberSide = 20;
constexpr qreal gap = 3;
} // namespace

CalendarDayCell::CalendarDayCell(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chips(new CalendarChipList(state, CalendarChipList::Flow::Vertical, this))
    , m_more(new QToolButton(this))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    // The grid takes the keyboard for its days; the chips of a cell are reached through it.
    m_chips->setFocusPolicy(Qt::NoFocus);
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setFocusPolicy(Qt::NoFocus);
    m_more->setFont(OFont::caption());
    // The button owns this menu for its whole life; setDay clears and refills it rather than
    // making a new one.
    m_more->setMenu(new QMenu(m_more));
    m_more->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->hide();
}

QString CalendarDayCell::accessibleLabel(const QString &dayKey, const QString &todayKey, qsizetype count)
{
    return DealRules::relativeDate(dayKey, todayKey) + QStringLiteral(", ") + QString::number(count)
        + QStringLiteral(" cards");
}

void CalendarDayCell::setDay(Day day)
{
    // A move changes two days of the month: the other cells keep their layout.
    if (day == m_day) {
        // An equal Day still needs a repaint, because the selection and the drop target live in
        // the state and are not part of the comparison.
        update();
        return;
    }
    m_day = std::move(day);
    const bool wide = m_day.wide;
    m_chips->setVisible(wide);
    // With 7 entries and a limit of 3, three become chips and 4 are hidden, giving "+4 more". With
    // 2 entries the difference is -1, which the max turns into 0, so the button stays away.
    const qsizetype hidden = wide ? std::max<qsizetype>(0, m_day.entries.size() - m_day.limit) : 0;
    // A compact cell gets an empty list, so no chips linger from an earlier wide layout.
    m_chips->setEntries(wide ? m_day.entries.mid(0, m_day.limit) : QList<CardCalendarEntry>());
    m_chips->setAccessibleName(m_day.key);
    m_more->setVisible(hidden > 0);
    if (hidden > 0) {
        m_more->setText(QStringLiteral("+") + QString::number(hidden) + QStringLiteral(" more"));
        m_more->setAccessibleName(m_more->text());
        QPalette palette = m_more->palette();
        palette.setColor(QPalette::ButtonText, oColor(OColors::inkSecondary));
        m_more->setPalette(palette);
        QMenu *menu = m_more->menu();
        // Clearing deletes the actions of the previous day together with their connections.
        menu->clear();
        // The actions hold a guarded pointer and their own copy of the card, so a choice made
        // after the state is gone does nothing, and later changes to m_day don't touch it.
        const QPointer<BoardCalendarState> state(m_state);
        for (const CardCalendarEntry &entry : m_day.entries.mid(m_day.limit)) {
            const PlannerCard card = entry.card;
            connect(menu->addAction(CalendarChip::menuText(card.title)), &QAction::triggered, this, [state, card] {
                if (state)
                    state->open(card);
            });
        }
    }
    if (m_state)
        setAccessibleName(accessibleLabel(m_day.key, m_state->todayKey(), m_day.entries.size()));
    // This has to come after the chips and the button are filled, since contentHeight reads their
    // size hints and visibility. The height asked for by the Day is a floor: fuller days grow
    // beyond it.
    setMinimumHeight(std::max(m_day.minHeight, contentHeight()));
    place();
    update();
}

// A compact day with 6 entries draws 4 dots, and showsPlus then adds the "+"; with exactly 4 there
// is no "+". A wide day has neither.
int CalendarDayCell::dotCount() const
{
    return m_day.wide ? 0 : int(std::min<qsizetype>(dotLimit, m_day.entries.size()));
}

bool CalendarDayCell::showsPlus() const
{
    return !m_day.wide && m_day.entries.size() > dotLimit;
}

// A compact cell comes to 4 + 20 + 3 + 8 + 4 = 39, whatever the number of entries, and a wide one
// without entries to 28. Otherwise the chips and the button add their hint and a gap.
int CalendarDayCell::contentHeight() const
{
    qreal h = padding + numberSide;
    if (m_day.wide) {
        if (!m_chips->entries().isEmpty())
            h += gap + m_chips->sizeHint().height();
        // isVisibleTo tells whether the button would show once the cell does; isVisible would be
        // false while the cell itself is hidden, and the height would come out too small.
        if (m_more->isVisibleTo(this))
            h += gap + m_more->sizeHint().height();
    } else {
        h += gap + 8;
    }
    return int(std::ceil(h + padding));
}

QSize CalendarDayCell::sizeHint() const
{
    return {100, std::max(m_day.minHeight, contentHeight())};
}

QSize CalendarDayCell::minimumSizeHint() const
{
    return {20, std::max(m_day.minHeight, contentHeight())};
}

void CalendarDayCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Runs after a new day and after a resize. The chips take the full inner width, 92 in a cell of
// 100, while the button is no wider than its text needs. The max keeps the width from going
// negative in a very narrow cell.
void CalendarDayCell::place()
{
    const int x = int(padding);
    int y = int(padding + numberSide + gap);
    const int w = std::max(0, width() - 2 * x);
    if (m_day.wide && !m_chips->entries().isEmpty()) {
        const int h = m_chips->sizeHint().height();
        m_chips->setGeometry(x, y, w, h);
        y += h + int(gap);
    }
    if (m_more->isVisibleTo(this)) {
        const QSize hint = m_more->sizeHint();
        m_more->setGeometry(x, y, std::min(w, hint.width()), hint.height());
    }
}

void CalendarDayCell::paintEvent(QPaintEvent *)
{
    if (!m_state)
        return;
    QPainter painter(this);
    const QRectF bounds = rect();
    const bool selected = m_state->selectedDay() == m_day.key;
    // The selection fill belongs to compact cells and wins over the drop highlight there; a
    // selected wide cell can still show the drop highlight.
    if (!m_day.wide && selected) {
        QColor fill = oColor(OColors::hairline);
        fill.setAlphaF(0.6f);
        painter.fillRect(bounds, fill);
    } else if (m_state->dropTarget() == m_day.key) {
        painter.fillRect(bounds, oColor(OColors::hairline));
    }
    QColor line = oColor(OColors::hairline);
    line.setAlphaF(0.7f);
    painter.setPen(QPen(line, 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset of 0.25 is half the pen's width, which keeps the whole stroke inside the cell.
    painter.drawRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25));

    // The day of the month; today's in a filled circle.
    const QRectF number(padding, padding, numberSide, numberSide);
    // The stored instant is converted to the calendar's zone before the day is taken, as the same
    // instant can fall on a neighbouring date in another zone.
    const QString digits = QString::number(m_day.date.toTimeZone(BoardCalendarState::zone().timeZone).date().day());
    QFont font = OFont::system(12, m_day.isToday ? QFont::Bold : QFont::Medium);
    if (m_day.isToday) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(oColor(OColors::ink));
        painter.drawEllipse(number);
    }
    const ODynamicColor &ink = m_day.isToday ? OColors::onInk
        : m_day.inAnchorMonth                ? OColors::ink
                                             : OColors::inkTertiary;
    Painting::text(painter, number, digits, font, oColor(ink), Qt::AlignCenter);

    if (!m_day.wide) {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal top = padding + numberSide + gap;
        qreal x = padding;
        for (int i = 0; i < dotCount(); ++i) {
            const CardCalendarEntry &entry = m_day.entries.at(i);
            const QRectF dot(x + 1.5, top + 1, 6, 6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.kind == CardCalendarEntry::Kind::Published ? oColor(OColors::checklistDone)
                                                                               : m_state->stageColor(entry.card));
            painter.drawEllipse(dot);
            // The overdue ring goes around the dot, 8 across against 6, so the colour of the dot
            // stays readable.
            if (entry.overdue) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(oColor(OColors::priorityHigh), 1));
                painter.drawEllipse(dot.adjusted(-1, -1, 1, 1));
            }
            // Dots advance by 11: they start from x = 4, 15, 26 and 37, and a "+" after four of
            // them lands at 48.
            x += 9 + 2;
        }
        if (showsPlus())
            Painting::text(painter, QRectF(x, top, 10, 8), QStringLiteral("+"), OFont::system(8, QFont::Bold),
                           oColor(OColors::inkTertiary));
    }

    // The keyboard focus sits on the parent, so the selected cell draws the ring on its behalf.
    if (selected && parentWidget() && parentWidget()->hasFocus() && Painting::showsFocusRing(*parentWidget()))
        Painting::focusRing(painter, bounds.adjusted(1, 1, -1, -1), 2);
}

void CalendarDayCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_state)
        m_state->selectDay(m_day.key);
}

void CalendarDayCell::dragEnterEvent(QDragEnterEvent *event)
{
    CalendarDrop::enter(m_state, m_day.key, event);
}

void CalendarDayCell::dragLeaveEvent(QDragLeaveEvent *)
{
    CalendarDrop::leave(m_state, m_day.key);
}

void CalendarDayCell::dropEvent(QDropEvent *event)
{
    CalendarDrop::drop(m_state, m_day.key, event);
}
