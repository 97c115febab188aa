/*
 * Shows one day as a heading over its chips, or a dash when the day is empty, and accepts cards
 * dropped anywhere on it. `setDay` supplies everything that varies, so one section can be given
 * another day later. The day key it stores links the section to the shared state: drags report it,
 * and painting compares it with the current drop target.
 */
#include "OlvarApp/Calendar/CalendarWeekSection.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChipList.h"
#include "OlvarApp/Calendar/CalendarDrop.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

CalendarWeekSection::CalendarWeekSection(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_heading(plainLabel(QString(), OFont::caption(), this))
    , m_dash(plainLabel(QStringLiteral("\u2014"), OFont::caption(), this))
    , m_chips(new CalendarChipList(state, CalendarChipList::Flow::Vertical, this))
{
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    column->addWidget(m_heading);
    column->addWidget(m_dash);
    column->addWidget(m_chips);
}

void CalendarWeekSection::setDay(const QDateTime &date, const QString &key, const QList<CardCalendarEntry> &entries,
                                 bool isToday)
{
    m_key = key;
    m_isToday = isToday;
    // The instant is turned into a day in the calendar's own zone before formatting. 23:30 UTC on
    // 3 March 2025 in a zone one hour ahead is already 00:30 on the 4th, so an English heading
    // reads "Tue 4 Mar".
    const QDate day = date.toTimeZone(BoardCalendarState::zone().timeZone).date();
    m_heading->setText(QLocale().toString(day, QStringLiteral("ddd d MMM")));
    m_heading->setFont(OFont::system(12, isToday ? QFont::Bold : QFont::Medium));
    tint(m_heading, isToday ? OColors::ink : OColors::inkSecondary);
    tint(m_dash, OColors::inkTertiary);
    // Dash and chips swap on the same test, so exactly one of them is shown.
    m_dash->setVisible(entries.isEmpty());
    m_chips->setVisible(!entries.isEmpty());
    m_chips->setEntries(entries);
    m_chips->setAccessibleName(m_heading->text());
    update();
}

QString CalendarWeekSection::heading() const
{
    return m_heading->text();
}

bool CalendarWeekSection::showsDash() const
{
    return !m_dash->isHidden();
}

void CalendarWeekSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The state may be gone before the section is, so it is checked first; without it the section
    // paints as no target.
    const bool target = m_state && m_state->dropTarget() == m_key;
    Painting::roundedRect(painter, rect(), 10, oColor(target ? OColors::hairline : OColors::surface),
                          oColor(OColors::hairline), 1);
}

void CalendarWeekSection::dragEnterEvent(QDragEnterEvent *event)
{
    CalendarDrop::enter(m_state, m_key, event);
}

void CalendarWeekSection::dragLeaveEvent(QDragLeaveEvent *)
{
    CalendarDrop::leave(m_state, m_key);
}

void CalendarWeekSection::dropEvent(QDropEvent *event)
{
    CalendarDrop::drop(m_state, m_key, event);
}
