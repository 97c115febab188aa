#include "OlvarApp/Calendar/CalendarMonthGrid.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChip.h"
#include "OlvarApp/Calendar/CalendarDayCell.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace {
constexpr int headerHeight = 16;
constexpr int headerGap = 4;
} // namespace

const QStringList &CalendarMonthGrid::weekdayNames()
{
    static const QStringList names{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                   QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                   QStringLiteral("Sat")};
    return names;
}

CalendarMonthGrid::CalendarMonthGrid(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_rows(new QGridLayout(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Calendar days"));
    m_rows->setContentsMargins(0, headerHeight + headerGap, 0, 0);
    m_rows->setSpacing(0);
    for (int column = 0; column < 7; ++column)
        m_rows->setColumnStretch(column, 1);
}

QStringList CalendarMonthGrid::headerLabels() const
{
    QStringList labels;
    for (const QString &name : weekdayNames())
        labels.append(m_wide ? name : name.left(1));
    return labels;
}

CalendarDayCell *CalendarMonthGrid::cell(const QString &dayKey) const
{
    for (CalendarDayCell *cell : m_cells)
        if (cell->day().key == dayKey)
            return cell;
    return nullptr;
}

void CalendarMonthGrid::refresh(bool wide)
{
    if (!m_state)
        return;
    m_wide = wide;
    const QList<QDateTime> days = m_state->days();
    while (m_cells.size() > days.size())
        delete m_cells.takeLast();
    while (m_cells.size() < days.size()) {
        auto *cell = new CalendarDayCell(m_state, this);
        const int index = int(m_cells.size());
        m_rows->addWidget(cell, index / 7, index % 7);
        m_cells.append(cell);
    }
    const bool week = m_state->mode() == CardCalendarView::Week;
    const Calendar zone = BoardCalendarState::zone();
    const QString today = m_state->todayKey();
    const CardCalendar &calendar = m_state->calendar();
    for (int i = 0; i < days.size(); ++i) {
        CalendarDayCell::Day day;
        day.date = days.at(i);
        day.key = DateKey::format(day.date, zone);
        day.entries = calendar.entries(day.key);
        day.wide = wide;
        day.limit = week ? 50 : 3;
        day.minHeight = !wide ? 48 : week ? 320 : 96;
        day.isToday = day.key == today;
        day.inAnchorMonth = m_state->isInAnchorMonth(day.date);
        m_cells.at(i)->setDay(std::move(day));
    }
    update();
}

void CalendarMonthGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStringList labels = headerLabels();
    const qreal column = width() / 7.0;
    for (int i = 0; i < labels.size(); ++i)
        Painting::text(painter, QRectF(i * column, 0, column, headerHeight), labels.at(i), OFont::caption(),
                       oColor(OColors::inkTertiary), Qt::AlignCenter);
}

void CalendarMonthGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_state && !m_state->selectedDay()) {
        const QStringList keys = m_state->dayKeys();
        const QString today = m_state->todayKey();
        m_state->selectDay(keys.contains(today) ? today : keys.value(m_state->mode() == CardCalendarView::Week ? 0 : 7));
    }
    for (CalendarDayCell *cell : m_cells)
        cell->update();
}

void CalendarMonthGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    for (CalendarDayCell *cell : m_cells)
        cell->update();
}

void CalendarMonthGrid::moveSelection(int days)
{
    if (!m_state)
        return;
    const QString from = m_state->selectedDay().value_or(m_state->todayKey());
    const QString to = DateKey::shift(from, days, BoardCalendarState::zone());
    if (!m_state->dayKeys().contains(to))
        m_state->shift(days > 0 ? 1 : -1);
    m_state->selectDay(to);
}

void CalendarMonthGrid::actOnSelectedDay(bool menu)
{
    if (!m_state || !m_state->selectedDay())
        return;
    const QList<CardCalendarEntry> entries = m_state->calendar().entries(*m_state->selectedDay());
    CalendarDayCell *shown = cell(*m_state->selectedDay());
    const QPoint at = shown ? shown->mapToGlobal(QPoint(0, shown->height() / 2)) : mapToGlobal(QPoint());
    const bool canEdit = m_state->canEdit();
    if (entries.size() == 1 && !menu) {
        m_state->open(entries.first().card);
        return;
    }
    auto *popup = new QMenu(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<BoardCalendarState> state(m_state);
    for (const CardCalendarEntry &entry : entries) {
        const QString title = CalendarChip::menuText(entry.card.title);
        if (menu) {
            if (!CalendarChip::isMovable(entry, canEdit))
                continue;
            if (entries.size() == 1) {
                CalendarChip::fillMenu(popup, m_state, entry.card);
                break;
            }
            CalendarChip::fillMenu(popup->addMenu(title), m_state, entry.card);
        } else {
            const PlannerCard card = entry.card;
            connect(popup->addAction(title), &QAction::triggered, this, [state, card] {
                if (state)
                    state->open(card);
            });
        }
    }
    if (popup->isEmpty()) {
        delete popup;
        return;
    }
    popup->popup(at);
}

void CalendarMonthGrid::keyPressEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Left:
        if (plain)
            return moveSelection(-1);
        break;
    case Qt::Key_Right:
        if (plain)
            return moveSelection(1);
        break;
    case Qt::Key_Up:
        if (plain)
            return moveSelection(-7);
        break;
    case Qt::Key_Down:
        if (plain)
            return moveSelection(7);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return actOnSelectedDay(false);
    case Qt::Key_Menu:
        return actOnSelectedDay(true);
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier)
            return actOnSelectedDay(true);
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
