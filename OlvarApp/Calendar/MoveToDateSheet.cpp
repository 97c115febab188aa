/*
 * Asks for a new due day for one card and answers with a day key. The constructor turns the given
 * instant into a day of the calendar's zone and selects it. Pressing "Move" reads the selection
 * back, closes the sheet and then emits `moveChosen`; the sheet itself changes no card.
 */
#include "OlvarApp/Calendar/MoveToDateSheet.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"

#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarCore/Rules/WeekStart.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Components/CalendarLook.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MoveToDateSheet::MoveToDateSheet(const PlannerCard &card, const QDateTime &date, QWidget *parent)
    : QDialog(parent)
    , m_picker(new QCalendarWidget(this))
    , m_move(new OButton(OButton::Style::Primary, QStringLiteral("Move"), this))
    , m_cancel(new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Move to date"));
    setMinimumSize(360, 440);
    SheetPresenter::attach(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(SheetLook::label(QStringLiteral("Move to date"), OFont::title3(), OColors::ink, this));
    QLabel *title = SheetLook::label(card.title, OFont::headline(), OColors::ink, this);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(SheetLook::label(QStringLiteral("Due date"), OFont::footnote(), OColors::inkSecondary, this));
    m_picker->setAccessibleName(QStringLiteral("Due date"));
    // The month table inside the picker is what takes the keyboard.
    for (QWidget *child : m_picker->findChildren<QWidget *>(QStringLiteral("qt_calendar_calendarview")))
        child->setAccessibleName(QStringLiteral("Due date"));
    m_picker->setFirstDayOfWeek(plannerWeekStart);
    m_picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_picker->setGridVisible(false);
    m_picker->setSelectedDate(date.toTimeZone(BoardCalendarState::zone().timeZone).date());
    restyle();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &MoveToDateSheet::restyle);
    column->addWidget(m_picker, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setMinimumWidth(96);
    m_move->setMinimumWidth(96);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_move);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_move, &QAbstractButton::clicked, this, [this] {
        // The key is taken before closing and sent after, so whoever handles it finds the sheet
        // already dismissed. It is sent even if the day was left as it was.
        const QString key = chosenKey();
        accept();
        emit moveChosen(key);
    });
}

QString MoveToDateSheet::chosenKey() const
{
    // The picker holds a plain day, already in the calendar's zone, so no second zone conversion
    // is needed on the way out.
    return DateKey::keyOf(m_picker->selectedDate());
}

void MoveToDateSheet::restyle()
{
    CalendarLook::dress(m_picker);
}
