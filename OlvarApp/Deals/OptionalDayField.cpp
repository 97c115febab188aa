/*
 * Shows an optional day as a picker with a clear button, an add button, plain text, a dash or
 * nothing, depending on the day, the editable flag and the compact setting. rebuild replaces the
 * whole value widget whenever the day or the flag changes. What the user does only emits changed,
 * with a key or with none; m_day moves when the caller answers with setDay. Keys are written and
 * read through DateKey with the same local Gregorian calendar, so a picked day comes back as the
 * same day.
 */
#include "OlvarApp/Deals/OptionalDayField.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarCore/Rules/WeekStart.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include "OlvarUI/Components/CalendarLook.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString keyOf(QDate date)
{
    const Calendar calendar = DateKey::gregorianLocal();
    // Noon: the same day in any zone shift of a daylight-saving change.
    return DateKey::format(QDateTime(date, QTime(12, 0), calendar.timeZone).toUTC(), calendar);
}

} // namespace

OptionalDayField::OptionalDayField(Config config, std::optional<QString> day, bool editable, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_day(std::move(day))
    , m_editable(editable)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The label sits in the column outside m_value, so rebuild leaves it alone.
    if (m_config.label)
        column->addWidget(InspectorStyle::label(*m_config.label, OFont::caption(), OColors::inkSecondary, this));
    rebuild();
}

QString OptionalDayField::todayKey()
{
    return DateKey::today(DateKey::gregorianLocal(), QDateTime::currentDateTimeUtc());
}

// Gives no date both for a missing key and for one that DateKey cannot read, so rebuild treats the
// two alike. The moment is moved to the calendar's zone before its date is taken: midnight at
// UTC+05:30 is 18:30 of the day before in UTC, which would name the wrong day.
std::optional<QDate> OptionalDayField::readDay() const
{
    if (!m_day)
        return std::nullopt;
    const Calendar calendar = DateKey::gregorianLocal();
    const std::optional<QDateTime> start = DateKey::date(*m_day, calendar);
    if (!start)
        return std::nullopt;
    return start->toTimeZone(calendar.timeZone).date();
}

// Keys are compared as text. An equal key keeps the present widgets; any other, even an unreadable
// one, rebuilds them.
void OptionalDayField::setDay(const std::optional<QString> &day)
{
    if (day == m_day)
        return;
    m_day = day;
    rebuild();
}

void OptionalDayField::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    rebuild();
}

// Discards the value widget and builds the one for the current state. Pointers got earlier from
// pickerButton, clearButton, addButton or readOnlyText must not be kept across this call.
void OptionalDayField::rebuild()
{
    // The old value may hold the button that led here.
    if (m_value) {
        // Hidden at once because deleteLater waits for the event loop; until then the old value
        // would show in the column together with the new one.
        m_value->hide();
        m_value->deleteLater();
    }
    m_value = new QWidget(this);
    m_value->setObjectName(QStringLiteral("dayValue"));
    auto *row = new QHBoxLayout(m_value);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString label = m_config.label.value_or(QString());
    if (const std::optional<QDate> date = readDay()) {
        if (m_editable) {
            auto *picker = new ChecklistCapsuleButton(
                {QStringLiteral("calendar"), 10,
                 QLocale(QStringLiteral("en_GB")).toString(*date, QStringLiteral("d MMM yyyy")), OFont::callout(),
                 OColors::ink, OColors::paper, {9, 4}},
                m_value);
            picker->setObjectName(QStringLiteral("dayPicker"));
            picker->setAccessibleName(m_config.label ? label : QStringLiteral("Due date"));
            connect(picker, &QAbstractButton::clicked, this, &OptionalDayField::openPicker);
            row->addWidget(picker);
            auto *clear = new OSymbolButton(symbolLook(QStringLiteral("xmark.circle.fill"), 13, OColors::inkTertiary,
                                                       QSizeF(18, 18)),
                                            m_value);
            clear->setObjectName(QStringLiteral("dayClear"));
            const QString clearName = QStringLiteral("Clear ") + (m_config.label ? label : QStringLiteral("date"));
            clear->setAccessibleName(clearName);
            clear->setToolTip(clearName);
            connect(clear, &QAbstractButton::clicked, this, &OptionalDayField::clear);
            row->addWidget(clear);
        } else {
            // m_day holds a key here, since readDay has just read a date from it.
            auto *text = InspectorStyle::label(DealRules::relativeDate(*m_day, todayKey()), OFont::callout(),
                                               OColors::ink, m_value);
            text->setObjectName(QStringLiteral("dayText"));
            row->addWidget(text);
        }
    } else if (m_editable) {
        // The compact form is the icon alone with tighter padding, so the accessible name and
        // tooltip below carry the words: "Add a due date" without a label, "Add Start" with the
        // label "Start".
        auto *add = new ChecklistCapsuleButton({QStringLiteral("calendar"), 10,
                                                m_config.compact ? QString() : QStringLiteral("Add date"),
                                                OFont::caption(), OColors::inkSecondary, OColors::paper,
                                                m_config.compact ? QSizeF(6, 5) : QSizeF(9, 5)},
                                               m_value);
        add->setObjectName(QStringLiteral("dayAdd"));
        const QString addName = QStringLiteral("Add ") + (m_config.label ? label : QStringLiteral("a due date"));
        add->setAccessibleName(addName);
        add->setToolTip(addName);
        connect(add, &QAbstractButton::clicked, this, &OptionalDayField::addToday);
        row->addWidget(add);
    } else if (!m_config.compact) {
        auto *dash = InspectorStyle::label(QStringLiteral("\u2014"), OFont::callout(), OColors::inkTertiary, m_value);
        dash->setObjectName(QStringLiteral("dayText"));
        row->addWidget(dash);
    }
    row->addStretch(1);
    layout()->addWidget(m_value);
}

// Like the other accessors, searches only the current m_value by object name, so pieces of an old
// value still awaiting deletion are not found. The names set in rebuild must match the ones here.
QAbstractButton *OptionalDayField::pickerButton() const
{
    return m_value->findChild<QAbstractButton *>(QStringLiteral("dayPicker"));
}

OSymbolButton *OptionalDayField::clearButton() const
{
    return m_value->findChild<OSymbolButton *>(QStringLiteral("dayClear"));
}

ChecklistCapsuleButton *OptionalDayField::addButton() const
{
    return m_value->findChild<ChecklistCapsuleButton *>(QStringLiteral("dayAdd"));
}

QLabel *OptionalDayField::readOnlyText() const
{
    return m_value->findChild<QLabel *>(QStringLiteral("dayText"));
}

// The add button is not asked, so an editable field without a day gives an empty string.
QString OptionalDayField::shownText() const
{
    if (QAbstractButton *picker = pickerButton())
        return picker->text();
    if (QLabel *text = readOnlyText())
        return text->text();
    return {};
}

// Needs an editable field with a readable day to start from; without a day, addToday is the way
// in.
void OptionalDayField::openPicker()
{
    const std::optional<QDate> date = readDay();
    if (!m_editable || !date)
        return;
    // The calendar sits in a framed popup so that it stands apart from the card, as every
    // popover does, in both appearances.
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setFrameShape(QFrame::StyledPanel);
    // Closing frees the popup and its calendar; as a child of this field it also goes when the
    // field does.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("dayCalendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(plannerWeekStart);
    calendar->setSelectedDate(*date);
    calendar->setAccessibleName(m_config.label.value_or(QStringLiteral("Due date")));
    CalendarLook::dress(calendar);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(calendar);
    popup->setFocusProxy(calendar);
    // A click and a Return both choose; a double click is one choice.
    const auto choose = [this, popup](QDate picked) {
        // A double click can send both clicked and activated. The first closes the popup, so the
        // second finds it hidden and stops, and changed is emitted once.
        if (!popup->isVisible())
            return;
        // Closed before the signal, since a slot may call setDay and rebuild the value under the
        // popup, and because the test above relies on it.
        popup->close();
        emit changed(keyOf(picked));
    };
    connect(calendar, &QCalendarWidget::clicked, this, choose);
    connect(calendar, &QCalendarWidget::activated, this, choose);
    // The popup opens 4 pixels below the anchor's lower left corner.
    QWidget *anchor = pickerButton() ? static_cast<QWidget *>(pickerButton()) : this;
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popup->show();
}

// Only asks for today: the add button stays until the caller stores the key and calls setDay. The
// flag is tested because this can also be called from outside, not just by the button.
void OptionalDayField::addToday()
{
    if (m_editable)
        emit changed(todayKey());
}

void OptionalDayField::clear()
{
    if (m_editable)
        emit changed(std::nullopt);
}
