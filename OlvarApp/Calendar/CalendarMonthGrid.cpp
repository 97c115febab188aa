/*
 * Shows a board state's calendar as one painted grid of days, and passes mouse, keyboard, drag and
 * accessibility input back to that state. refresh() copies the state into m_days, layOut() turns
 * those days into row tops and heights, and dayRect(), chipRect() and moreRect() derive the
 * rectangles that painting, hit testing and accessible parts share. Selection and drop target
 * belong to the state and are read from it while painting. The days are a snapshot, so refresh()
 * has to run after the state's days or entries change. An index into m_days or parts() holds only
 * until the next refresh().
 */
#include "OlvarApp/Calendar/CalendarMonthGrid.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChip.h"
#include "OlvarApp/Calendar/CalendarDrop.h"
#include "OlvarApp/Calendar/CalendarText.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal headerHeight = 16;
constexpr qreal headerGap = 4;
// Rows start 16 + 4 = 20 below the widget's top; dayAt() treats everything above that as the
// weekday header.
constexpr qreal top = headerHeight + headerGap;
// Inside a day.
constexpr qreal padding = 4;
constexpr qreal numberSide = 20;
constexpr qreal gap = 3;
// From the top of one chip to the top of the next. contentHeight(), chipRect() and moreRect() all
// count with it and must stay in step.
constexpr qreal chipStep = CalendarChip::height + gap;
constexpr qreal dotsHeight = 8;
// Negative, so that neither marker can be mistaken for a chip's index in Part::chip.
constexpr int dayPart = -1;
constexpr int morePart = -2;

// One line of the caption font, rounded up, plus 4. contentHeight() reserves this height and
// moreRect() uses it.
qreal moreHeight()
{
    return std::ceil(Painting::textSize(OFont::caption(), QStringLiteral("+")).height()) + 4;
}
} // namespace

// Five entries with a limit of 3 give "+2 more"; three entries give 0 and two give -1, both an
// empty text. moreRect() and parts() take the empty text to mean that the day has no menu.
QString CalendarMonthGrid::Day::moreText() const
{
    const qsizetype beyond = wide ? entries.size() - limit : 0;
    return beyond > 0 ? QStringLiteral("+") + QString::number(beyond) + QStringLiteral(" more") : QString();
}

// Six entries on a narrow day give 4 dots, and showsPlus() then adds the "+"; exactly four entries
// give 4 dots and no "+".
int CalendarMonthGrid::Day::dotCount() const
{
    return wide ? 0 : int(std::min<qsizetype>(dotLimit, entries.size()));
}

bool CalendarMonthGrid::Day::showsPlus() const
{
    return !wide && entries.size() > dotLimit;
}

// Drawn by column from the left, so the names match only while the state's days start on a Sunday.
const QStringList &CalendarMonthGrid::weekdayNames()
{
    static const QStringList names{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                   QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                   QStringLiteral("Sat")};
    return names;
}

QString CalendarMonthGrid::accessibleLabel(const QString &dayKey, const QString &todayKey, qsizetype count)
{
    return DealRules::relativeDate(dayKey, todayKey) + QStringLiteral(", ") + QString::number(count)
        + QStringLiteral(" cards");
}

CalendarMonthGrid::CalendarMonthGrid(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // Key events arrive only with the focus, which this policy lets the grid take by Tab as well
    // as by click.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Calendar days"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The days compare equal across a change of appearance, so nothing else would repaint them.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

QStringList CalendarMonthGrid::headerLabels() const
{
    QStringList labels;
    for (const QString &name : weekdayNames())
        labels.append(m_wide ? name : name.left(1));
    return labels;
}

int CalendarMonthGrid::dayIndex(const QString &dayKey) const
{
    for (int i = 0; i < m_days.size(); ++i)
        if (m_days.at(i).key == dayKey)
            return i;
    return -1;
}

// The pointer leads into m_days, so it must not be kept across a refresh(), which replaces the
// list.
const CalendarMonthGrid::Day *CalendarMonthGrid::day(const QString &dayKey) const
{
    const int index = dayIndex(dayKey);
    return index < 0 ? nullptr : &m_days.at(index);
}

// Builds the new days beside the old ones, compares the two lists, and only then swaps them in and
// lays them out. Without a state it leaves the grid as it was.
void CalendarMonthGrid::refresh(bool wide)
{
    if (!m_state)
        return;
    const QList<QDateTime> dates = m_state->days();
    const bool week = m_state->mode() == CardCalendarView::Week;
    const Calendar zone = BoardCalendarState::zone();
    const QString today = m_state->todayKey();
    const CardCalendar &calendar = m_state->calendar();
    // Read in the calendar's time zone: near midnight the same moment can fall in another month
    // elsewhere, and the wrong days would be dimmed.
    const QDate anchor = m_state->anchor().toTimeZone(zone.timeZone).date();
    QList<Day> days;
    days.reserve(dates.size());
    for (const QDateTime &date : dates) {
        Day day;
        day.date = date;
        day.key = DateKey::format(date, zone);
        day.entries = calendar.entries(day.key);
        day.wide = wide;
        day.limit = week ? 50 : 3;
        // A narrow row is at least 48 high in both modes; a wide one 320 for a week and 96 for a
        // month.
        day.minHeight = !wide ? 48 : week ? 320 : 96;
        day.isToday = day.key == today;
        const QDate local = date.toTimeZone(zone.timeZone).date();
        // A week may span two months, so none of its days is dimmed.
        day.inAnchorMonth = week || (local.year() == anchor.year() && local.month() == anchor.month());
        days.append(std::move(day));
    }

    // A move changes two days of the month; a selection, the day it leaves and the one it takes
    // (a fill when narrow, a focus ring): only those repaint, unless the rows' heights change.
    const bool whole = days.size() != m_days.size() || wide != m_wide;
    // Comparing by index needs lists of equal length, hence no comparison when the whole grid
    // repaints anyway.
    QList<int> changed;
    for (int i = 0; !whole && i < days.size(); ++i)
        if (days.at(i) != m_days.at(i))
            changed.append(i);
    const std::optional<QString> &selected = m_state->selectedDay();
    // dayIndex() still searches the old days here. That is enough: where the new list has another
    // key at some index, the loop above has already added that index. An index added twice only
    // repeats an update().
    if (!whole && selected != m_shownSelection) {
        for (const std::optional<QString> &key : {m_shownSelection, selected})
            if (key && dayIndex(*key) >= 0)
                changed.append(dayIndex(*key));
    }
    m_shownSelection = selected;
    // Kept before layOut() overwrites them; a row that grew or shrank moves the rows below it, so
    // single days would not be enough to repaint.
    const QList<qreal> heights = m_rowHeights;
    m_wide = wide;
    m_days = std::move(days);
    // Reads m_days, so it must follow the swap.
    layOut();
    if (whole || heights != m_rowHeights) {
        // Both size hints are computed from m_days, so the surrounding layout has to ask for them
        // again.
        updateGeometry();
        update();
    } else {
        for (int i : changed)
            update(dayRect(i).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    if (whole || !changed.isEmpty())
        Accessibility::notifyPartsChanged(this);
}

// The height a day needs for its content, in the same steps as chipRect() and moreRect() place it.
// A narrow day needs 4 + 20 + 3 + 8 + 4 = 39, under its minimum of 48, so entries never stretch a
// narrow row.
int CalendarMonthGrid::contentHeight(const Day &day) const
{
    qreal h = padding + numberSide;
    if (day.wide) {
        const qsizetype chips = std::min<qsizetype>(day.limit, day.entries.size());
        // The last chip has no gap below it: n chips take n heights and n - 1 gaps, after the gap
        // under the number.
        if (chips > 0)
            h += gap + chips * chipStep - gap;
        if (day.entries.size() > day.limit)
            h += gap + moreHeight();
    } else {
        h += gap + dotsHeight;
    }
    return int(std::ceil(h + padding));
}

void CalendarMonthGrid::layOut()
{
    // Rounds up to full weeks: 42 days give 48 / 7 = 6 rows, 7 days give 1, no days give 0.
    const int rows = int(m_days.size() + 6) / 7;
    m_rowHeights.fill(0, rows);
    for (int i = 0; i < m_days.size(); ++i) {
        const Day &day = m_days.at(i);
        qreal &row = m_rowHeights[i / 7];
        // A row is as tall as its neediest day.
        row = std::max(row, qreal(std::max(day.minHeight, contentHeight(day))));
    }
    // Rows share what the frame gives beyond their needs, as the cells of a grid layout would.
    qreal needed = 0;
    for (qreal h : std::as_const(m_rowHeights))
        needed += h;
    // With a height of 620 and six rows of 96, 620 - 20 - 576 = 24 is left, 4 for each row. When
    // the grid is too short the extra is 0, so rows keep their needs; no rows means no division.
    const qreal extra = rows > 0 ? std::max<qreal>(0, height() - top - needed) / rows : 0;
    m_rowTops.resize(rows);
    qreal y = top;
    for (int r = 0; r < rows; ++r) {
        // Whole heights keep the row tops on whole pixels. What rounding drops, less than a pixel
        // for each row, stays empty at the bottom.
        m_rowHeights[r] = std::floor(m_rowHeights[r] + extra);
        m_rowTops[r] = y;
        y += m_rowHeights[r];
    }
}

QSize CalendarMonthGrid::sizeHint() const
{
    return minimumSizeHint().expandedTo(QSize(700, 0));
}

// Adds up the needs of the days again instead of using m_rowHeights, which include the shared
// extra height; with those, a grid once stretched could not shrink back. Six wide month rows at
// their minimum give 20 + 6 * 96 = 596.
QSize CalendarMonthGrid::minimumSizeHint() const
{
    qreal h = top;
    const int rows = int(m_days.size() + 6) / 7;
    for (int r = 0; r < rows; ++r) {
        qreal row = 0;
        for (int i = r * 7; i < std::min<int>(int(m_days.size()), r * 7 + 7); ++i)
            row = std::max(row, qreal(std::max(m_days.at(i).minHeight, contentHeight(m_days.at(i)))));
        h += row;
    }
    return {7 * 20, int(std::ceil(h))};
}

void CalendarMonthGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Row heights depend on height(). Columns need nothing here, as dayRect() takes them from
    // width() at each call.
    layOut();
}

// Both edges are rounded from the same formula, so neighbours share an edge without a gap: at a
// width of 100 the first column runs from 0 to 14 and the second from 14 to 29. An index without a
// day or a laid out row gives an empty rectangle, which callers test for.
QRectF CalendarMonthGrid::dayRect(int index) const
{
    if (index < 0 || index >= m_days.size() || index / 7 >= m_rowTops.size())
        return {};
    const int column = index % 7;
    const qreal left = std::round(column * width() / 7.0);
    const qreal right = std::round((column + 1) * width() / 7.0);
    return {left, m_rowTops.at(index / 7), right - left, m_rowHeights.at(index / 7)};
}

QRectF CalendarMonthGrid::chipRect(int index, int chip) const
{
    const QRectF day = dayRect(index);
    // A non-empty day rectangle proves that the index is valid, so at() can follow. Narrow days
    // have no chips and end here too.
    if (day.isEmpty() || chip < 0 || chip >= m_days.at(index).chips().size())
        return {};
    return {day.left() + padding, day.top() + padding + numberSide + gap + chip * chipStep,
            std::max<qreal>(0, day.width() - 2 * padding), CalendarChip::height};
}

QRectF CalendarMonthGrid::moreRect(int index) const
{
    const QRectF day = dayRect(index);
    if (day.isEmpty())
        return {};
    const Day &shown = m_days.at(index);
    const QString text = shown.moreText();
    if (text.isEmpty())
        return {};
    const qreal width = CalendarText::width(OFont::caption(), text) + 8;
    // Below the last chip, at the offset contentHeight() counted.
    const qreal y = day.top() + padding + numberSide + gap + shown.chips().size() * chipStep;
    return {day.left() + padding, y, std::min(width, day.width() - 2 * padding), moreHeight()};
}

// Finds the row first, then tests the seven columns of that row.
int CalendarMonthGrid::dayAt(const QPointF &point) const
{
    if (point.x() < 0 || point.x() >= width() || point.y() < top)
        return -1;
    int row = -1;
    for (int r = 0; r < m_rowTops.size(); ++r)
        if (point.y() >= m_rowTops.at(r) && point.y() < m_rowTops.at(r) + m_rowHeights.at(r))
            row = r;
    if (row < 0)
        return -1;
    for (int column = 0; column < 7; ++column) {
        const int index = row * 7 + column;
        // The last row may hold fewer than seven days. QRectF::contains() includes the edges, so a
        // point on a shared edge goes to the left day, the first one tested.
        if (index < m_days.size() && dayRect(index).contains(point))
            return index;
    }
    return -1;
}

// A miss returns the default ChipRef, whose day is -1; callers test that field.
CalendarMonthGrid::ChipRef CalendarMonthGrid::chipAt(const QPointF &point) const
{
    const int index = dayAt(point);
    if (index < 0)
        return {};
    const qsizetype chips = m_days.at(index).chips().size();
    for (int chip = 0; chip < chips; ++chip)
        if (chipRect(index, chip).contains(point))
            return {index, chip};
    return {};
}

bool CalendarMonthGrid::moreAt(int index, const QPointF &point) const
{
    return index >= 0 && moreRect(index).contains(point);
}

void CalendarMonthGrid::paintEvent(QPaintEvent *event)
{
    if (!m_state)
        return;
    QPainter painter(this);
    // The bounding box of the exposed area: when two distant days changed, those between them are
    // painted as well, but Qt clips the output to the exposed region.
    const QRectF exposed = event->rect();
    if (exposed.top() < top) {
        const QStringList labels = headerLabels();
        const qreal column = width() / 7.0;
        for (int i = 0; i < labels.size(); ++i)
            CalendarText::paint(painter, QRectF(i * column, 0, column, headerHeight), labels.at(i), OFont::caption(),
                                oColor(OColors::inkTertiary), Qt::AlignCenter);
    }
    for (int i = 0; i < m_days.size(); ++i)
        if (dayRect(i).intersects(exposed))
            paintDay(painter, i);
}

// Expects a valid index and a non-null state, which paintEvent() ensures.
void CalendarMonthGrid::paintDay(QPainter &painter, int index) const
{
    const Day &day = m_days.at(index);
    const QRectF bounds = dayRect(index);
    painter.save();
    // Keeps chips and dots that do not fit from running into the neighbouring days.
    painter.setClipRect(bounds);
    const bool selected = m_state->selectedDay() == day.key;
    // On a narrow day the selection fill wins over the drop fill. A selected wide day gets no
    // fill, so it can still show that it is the drop target.
    if (!day.wide && selected) {
        QColor fill = oColor(OColors::hairline);
        fill.setAlphaF(0.6f);
        painter.fillRect(bounds, fill);
    } else if (m_state->dropTarget() == day.key) {
        painter.fillRect(bounds, oColor(OColors::hairline));
    }
    QColor line = oColor(OColors::hairline);
    line.setAlphaF(0.7f);
    painter.setPen(QPen(line, 0.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half of the 0.5 pen, so that the whole line lies within the clip.
    painter.drawRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25));

    // The day of the month; today's in a filled circle.
    const QRectF number(bounds.left() + padding, bounds.top() + padding, numberSide, numberSide);
    const QString digits = QString::number(day.date.toTimeZone(BoardCalendarState::zone().timeZone).date().day());
    const QFont font = OFont::system(12, day.isToday ? QFont::Bold : QFont::Medium);
    if (day.isToday) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(oColor(OColors::ink));
        painter.drawEllipse(number);
    }
    // Today comes first, since its digits sit on the filled circle and need the contrasting ink
    // even when the day is outside the anchor month.
    const ODynamicColor &ink = day.isToday ? OColors::onInk
        : day.inAnchorMonth                ? OColors::ink
                                           : OColors::inkTertiary;
    CalendarText::paint(painter, number, digits, font, oColor(ink), Qt::AlignCenter);

    if (day.wide) {
        const QList<CardCalendarEntry> chips = day.chips();
        for (int chip = 0; chip < chips.size(); ++chip)
            CalendarChip::paint(painter, chipRect(index, chip), chips.at(chip), m_state->stageColor(chips.at(chip).card));
        const QRectF more = moreRect(index);
        if (!more.isEmpty())
            CalendarText::paint(painter, more.adjusted(2, 0, 0, 0), day.moreText(), OFont::caption(),
                           oColor(OColors::inkSecondary));
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal dotsTop = bounds.top() + padding + numberSide + gap;
        qreal x = bounds.left() + padding;
        for (int i = 0; i < day.dotCount(); ++i) {
            const CardCalendarEntry &entry = day.entries.at(i);
            const QRectF dot(x + 1.5, dotsTop + 1, 6, 6);
            // Set again for each dot, because the ring of an overdue entry leaves its own pen and
            // brush behind.
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.kind == CardCalendarEntry::Kind::Published ? oColor(OColors::checklistDone)
                                                                               : m_state->stageColor(entry.card));
            painter.drawEllipse(dot);
            if (entry.overdue) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(oColor(OColors::priorityHigh), 1));
                // One pixel out on each side makes the ring 8 high, just what dotsHeight reserves.
                painter.drawEllipse(dot.adjusted(-1, -1, 1, 1));
            }
            // A cell of 9 and a space of 2: four dots advance x by 44, so the "+" starts 48 from
            // the day's left edge.
            x += 9 + 2;
        }
        if (day.showsPlus())
            Painting::text(painter, QRectF(x, dotsTop, 10, dotsHeight), QStringLiteral("+"),
                           OFont::system(8, QFont::Bold), oColor(OColors::inkTertiary));
    }
    painter.restore();

    // Drawn after restore(), so the day's clip does not cut it.
    if (selected && hasFocus() && Painting::showsFocusRing(*this))
        Painting::focusRing(painter, bounds.adjusted(1, 1, -1, -1), 2);
}

void CalendarMonthGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The arrows need a selected day to start from. Today is taken if it is shown, otherwise the
    // first day of a week or, in a month, the first day of the second row (index 7).
    if (m_state && !m_state->selectedDay()) {
        const QStringList keys = m_state->dayKeys();
        const QString today = m_state->todayKey();
        m_state->selectDay(keys.contains(today) ? today : keys.value(m_state->mode() == CardCalendarView::Week ? 0 : 7));
    }
    update();
    // Comes after the selection, since accessibleFocusPart() looks for the selected day.
    if (m_state && m_state->selectedDay())
        Accessibility::notifyPartFocused(this, accessibleFocusPart());
}

void CalendarMonthGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Steps by calendar days from the selected day, or from today when none is selected. A target
// outside the shown days turns the page by one first: Down in the last row lands in the next
// month's page.
void CalendarMonthGrid::moveSelection(int days)
{
    if (!m_state)
        return;
    const QString from = m_state->selectedDay().value_or(m_state->todayKey());
    const QString to = DateKey::shift(from, days, BoardCalendarState::zone());
    if (!m_state->dayKeys().contains(to))
        m_state->shift(days > 0 ? 1 : -1);
    m_state->selectDay(to);
    // The index comes from m_days, so after a page turn it is -1 until refresh() has brought in
    // the new page.
    Accessibility::notifyPartFocused(this, accessibleFocusPart());
}

// Takes the entries from the state rather than from the chips, so it also reaches cards behind "+N
// more" and those a narrow day shows as dots.
void CalendarMonthGrid::actOnSelectedDay(bool menu)
{
    if (!m_state || !m_state->selectedDay())
        return;
    const QList<CardCalendarEntry> entries = m_state->calendar().entries(*m_state->selectedDay());
    // A selected day that is not shown gives an empty rectangle, and the menu then opens at the
    // grid's top left corner.
    const QRectF shown = dayRect(dayIndex(*m_state->selectedDay()));
    const QPoint at = mapToGlobal(shown.isEmpty() ? QPoint() : QPoint(int(shown.left()), int(shown.center().y())));
    const bool canEdit = m_state->canEdit();
    if (entries.size() == 1 && !menu) {
        m_state->open(entries.first().card);
        return;
    }
    auto *popup = new QMenu(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once and the action may fire much later, so the lambdas hold a guarded
    // pointer and their own copy of the card.
    const QPointer<BoardCalendarState> state(m_state);
    for (const CardCalendarEntry &entry : entries) {
        const QString title = MenuText::asTyped(entry.card.title);
        if (menu) {
            if (!CalendarChip::isMovable(entry, canEdit))
                continue;
            // A single card puts its commands straight into the menu; with several, each movable
            // card gets a submenu under its title.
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
    // Nothing was movable, or the day has no entries. WA_DeleteOnClose works only when a menu
    // closes, so one that was never shown is deleted here.
    if (popup->isEmpty()) {
        delete popup;
        return;
    }
    popup->popup(at);
}

// The connections use the menu as their context, so they end with it. A narrow day has no hidden
// entries and adds nothing.
void CalendarMonthGrid::fillMoreMenu(QMenu *menu, int index) const
{
    if (index < 0 || index >= m_days.size())
        return;
    const QPointer<BoardCalendarState> state(m_state);
    for (const CardCalendarEntry &entry : m_days.at(index).hidden()) {
        const PlannerCard card = entry.card;
        connect(menu->addAction(MenuText::asTyped(card.title)), &QAction::triggered, menu, [state, card] {
            if (state)
                state->open(card);
        });
    }
}

void CalendarMonthGrid::openMore(int index)
{
    const QRectF more = moreRect(index);
    if (more.isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMoreMenu(menu, index);
    menu->popup(mapToGlobal(more.bottomLeft().toPoint()));
}

// Used by the mouse and by accessibility, so it checks both indexes itself and opens nothing for a
// card that cannot be moved.
void CalendarMonthGrid::openChipMenu(const ChipRef &chip, const QPoint &globalPos)
{
    if (!m_state || chip.day < 0 || chip.day >= m_days.size())
        return;
    const QList<CardCalendarEntry> chips = m_days.at(chip.day).chips();
    if (chip.chip < 0 || chip.chip >= chips.size() || !CalendarChip::isMovable(chips.at(chip.chip), m_state->canEdit()))
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CalendarChip::fillMenu(menu, m_state, chips.at(chip.chip).card);
    menu->popup(globalPos);
}

// Tests the chip first, then the "+N more" menu, then the day, as the first two lie inside the
// day. A press on a chip is only remembered: moving turns it into a drag, releasing opens the
// card, and its day is not selected.
void CalendarMonthGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_state) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    const ChipRef chip = chipAt(at);
    if (chip.day >= 0) {
        m_pressed = chip;
        m_pressPos = at.toPoint();
        return;
    }
    const int index = dayAt(at);
    if (index < 0)
        return;
    if (moreAt(index, at)) {
        openMore(index);
        return;
    }
    // The whole day takes the click, not only its number.
    m_state->selectDay(m_days.at(index).key);
}

void CalendarMonthGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_state)
        return;
    // Small movements of the hand still count as a click.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const ChipRef chip = *m_pressed;
    // Cleared before the drag, so that the release that follows does not also open the card. It is
    // cleared for a card that cannot be moved too.
    m_pressed.reset();
    // A refresh() may have come since the press; value() gives a day without entries if the index
    // is gone, and the test below then fails.
    const QList<CardCalendarEntry> chips = m_days.value(chip.day).chips();
    if (chip.chip < chips.size() && CalendarChip::isMovable(chips.at(chip.chip), m_state->canEdit()))
        CalendarChip::startDrag(this, chips.at(chip.chip).card);
}

void CalendarMonthGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const ChipRef pressed = *m_pressed;
    m_pressed.reset();
    const ChipRef released = chipAt(event->position());
    // Opens only when released over the chip that was pressed. chipAt() has just found that chip
    // in the current days, so at() is within range.
    if (m_state && released.day == pressed.day && released.chip == pressed.chip)
        m_state->open(m_days.at(pressed.day).chips().at(pressed.chip).card);
}

void CalendarMonthGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard the event has no useful position, so the menu belongs to the selected day.
    if (event->reason() != QContextMenuEvent::Mouse) {
        actOnSelectedDay(true);
        return;
    }
    const ChipRef chip = chipAt(event->pos());
    if (chip.day < 0) {
        // Lets the parent widget handle a click beside the chips.
        event->ignore();
        return;
    }
    openChipMenu(chip, event->globalPos());
}

// Tells the state only when the hovered day changes, and leaves the old day before naming the new
// one. The header and anything outside the days give an empty key, which means no target.
void CalendarMonthGrid::hoverDrop(const QPointF &point)
{
    const int index = dayAt(point);
    const QString key = index < 0 ? QString() : m_days.at(index).key;
    if (key == m_dragDay)
        return;
    if (!m_dragDay.isEmpty())
        CalendarDrop::leave(m_state, m_dragDay);
    m_dragDay = key;
    if (!key.isEmpty() && m_state)
        m_state->setDropTarget(key, true);
}

void CalendarMonthGrid::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_state || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Taken over the whole grid, so that moving between days (or over the header) keeps the drag.
    event->acceptProposedAction();
    hoverDrop(event->position());
}

void CalendarMonthGrid::dragMoveEvent(QDragMoveEvent *event)
{
    hoverDrop(event->position());
    // Over the header a drop is refused, but the drag stays with the grid and is accepted again
    // over the next day.
    if (m_dragDay.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void CalendarMonthGrid::dragLeaveEvent(QDragLeaveEvent *)
{
    if (!m_dragDay.isEmpty())
        CalendarDrop::leave(m_state, m_dragDay);
    m_dragDay.clear();
}

void CalendarMonthGrid::dropEvent(QDropEvent *event)
{
    const int index = dayAt(event->position());
    // Forgets the hovered day whatever happens next; the target is the day under the drop point.
    const QString hovered = std::exchange(m_dragDay, QString());
    if (index < 0) {
        if (!hovered.isEmpty())
            CalendarDrop::leave(m_state, hovered);
        event->ignore();
        return;
    }
    CalendarDrop::drop(m_state, m_days.at(index).key, event);
}

void CalendarMonthGrid::keyPressEvent(QKeyEvent *event)
{
    // Shift is not in the list, so Shift with an arrow still moves the selection; with Ctrl, Alt
    // or Meta the key goes on to QWidget.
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

// Lists each day followed by its chips and its menu, and the position in this list is the
// accessible index. A wide first day with 5 entries and a limit of 3 takes 0 for itself, 1 to 3
// for chips and 4 for the menu, so the next day is 5.
QList<CalendarMonthGrid::Part> CalendarMonthGrid::parts() const
{
    QList<Part> parts;
    for (int i = 0; i < m_days.size(); ++i) {
        parts.append({i, dayPart});
        const qsizetype chips = m_days.at(i).chips().size();
        for (int chip = 0; chip < chips; ++chip)
            parts.append({i, chip});
        if (!m_days.at(i).moreText().isEmpty())
            parts.append({i, morePart});
    }
    return parts;
}

AccessibleElement CalendarMonthGrid::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::Table;
    self.name = accessibleName();
    return self;
}

int CalendarMonthGrid::accessiblePartCount() const
{
    return int(parts().size());
}

AccessibleElement CalendarMonthGrid::accessiblePart(int index) const
{
    AccessibleElement element;
    const QList<Part> all = parts();
    if (index < 0 || index >= all.size() || !m_state)
        return element;
    const Part part = all.at(index);
    const Day &day = m_days.at(part.day);
    element.state.focusable = true;
    if (part.chip == dayPart) {
        // Keys are built from the day and the entry, not from the index, which shifts when an
        // earlier day gains or loses a chip.
        element.key = day.key;
        element.role = QAccessible::Cell;
        element.name = accessibleLabel(day.key, m_state->todayKey(), day.entries.size());
        element.rect = dayRect(part.day).toAlignedRect();
        element.actions = {QAccessibleActionInterface::pressAction()};
        element.state.selected = m_state->selectedDay() == day.key;
        element.state.focused = hasFocus() && element.state.selected;
    } else if (part.chip == morePart) {
        element.key = day.key + QStringLiteral("/more");
        element.role = QAccessible::ButtonMenu;
        element.name = day.moreText();
        element.rect = moreRect(part.day).toAlignedRect();
        element.actions = {QAccessibleActionInterface::showMenuAction()};
    } else {
        const CardCalendarEntry entry = day.chips().at(part.chip);
        element.key = day.key + QLatin1Char('/') + entry.id();
        element.role = QAccessible::Button;
        element.name = CalendarChip::accessibilityText(entry);
        element.rect = chipRect(part.day, part.chip).toAlignedRect();
        element.actions = {QAccessibleActionInterface::pressAction()};
        if (CalendarChip::isMovable(entry, m_state->canEdit()))
            element.actions.append(QAccessibleActionInterface::showMenuAction());
    }
    return element;
}

// Only a chip looks at the action's name: showing its menu is one case, and any other action opens
// the card. A day is selected and "+N more" opens its menu whatever the action.
void CalendarMonthGrid::doAccessiblePartAction(int index, const QString &action)
{
    const QList<Part> all = parts();
    if (index < 0 || index >= all.size() || !m_state)
        return;
    const Part part = all.at(index);
    if (part.chip == dayPart) {
        m_state->selectDay(m_days.at(part.day).key);
    } else if (part.chip == morePart) {
        openMore(part.day);
    } else if (action == QAccessibleActionInterface::showMenuAction()) {
        openChipMenu({part.day, part.chip}, mapToGlobal(chipRect(part.day, part.chip).bottomLeft().toPoint()));
    } else {
        m_state->open(m_days.at(part.day).chips().at(part.chip).card);
    }
}

// Returns a position in parts(), not in m_days: if the first day has two chips, the second day is
// part 3. Without focus or a shown selected day it is -1.
int CalendarMonthGrid::accessibleFocusPart() const
{
    if (!hasFocus() || !m_state || !m_state->selectedDay())
        return -1;
    const QList<Part> all = parts();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).chip == dayPart && m_days.at(all.at(i).day).key == *m_state->selectedDay())
            return i;
    return -1;
}
