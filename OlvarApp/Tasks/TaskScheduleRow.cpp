/*
 * Shows one date that can be switched on and lets the user edit it in a popover. The on flag, the
 * date and the overdue mark live in fields that setState() fills and the user's actions change;
 * refresh() then rebuilds the button's text, size and colours from them. The popover is built at
 * its first opening and kept. Its handlers write the date, call refresh() and then emit
 * dateEdited, while editDate() carries the date the other way, into the popover's fields, with
 * their signals blocked so that the two directions do not feed each other.
 */
#include "OlvarApp/Tasks/TaskScheduleRow.h"

#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskEditRules.h"
#include "OlvarApp/Tasks/TaskEditorChips.h"

#include "OlvarCore/Rules/WeekStart.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/CalendarLook.h"
#include "OlvarUI/Components/OSwitch.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/PopoverPlacement.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHeaderView>
#include <QTableView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

// The tinted square behind the row's symbol.
class IconTile : public QWidget
{
public:
    // The tint is a function and not a colour: it is asked at each paint, so a new overdue state
    // or appearance needs no more than an update() of the tile.
    IconTile(QString symbol, std::function<QColor()> tint, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_tint(std::move(tint))
    {
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_tint();
        // The faint fill is made on a copy, because the symbol on top is painted with the full
        // tint.
        QColor fill = tint;
        fill.setAlphaF(0.07f);
        Painting::roundedRect(painter, rect(), 9, fill);
        const qreal side = Symbols::boxSize(13);
        Symbols::paint(painter, QRectF(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                       m_symbol, tint);
    }

private:
    QString m_symbol;
    std::function<QColor()> m_tint;
};

} // namespace

TaskScheduleRow::TaskScheduleRow(const QString &label, const QString &symbol, Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_symbol(symbol)
    , m_clock(std::move(clock))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_tile = new IconTile(symbol, [this] { return oColor(m_overdue ? OColors::priorityHigh : OColors::ink); }, this);
    row->addWidget(m_tile);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = plainLabel(label, OFont::subheadline(), this);
    // refresh() finds the title by this name, as no member points to it; rename both together.
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    m_off = plainLabel(QStringLiteral("Off"), OFont::caption(), this);
    column->addWidget(m_off);
    // A label "Deadline" gives "Change deadline" here and in the tooltip.
    m_dateButton = new TaskButton(QStringLiteral("Change ") + label.toLower(), QSize(), {}, this);
    m_dateButton->setToolTip(QStringLiteral("Change ") + label.toLower());
    m_dateButton->setPressable(false);
    connect(m_dateButton, &QAbstractButton::clicked, this, [this] { setPickerShown(!isPickerShown()); });
    column->addWidget(m_dateButton, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    row->addSpacing(8);

    m_switch = new OSwitch(label, false, this);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        // The order matters. setPickerShown() refuses to open while m_on is false, and refresh()
        // makes the date button visible before the popover is placed against it. The signal goes
        // last, so a listener that asks isOn() gets the new value.
        m_on = on;
        refresh();
        setPickerShown(on);
        emit toggled(on);
    });
    row->addWidget(m_switch);

    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TaskScheduleRow::refresh);
    // Comes after all widgets exist, since refresh() uses the tile, both lines under the title and
    // the date button without testing them.
    refresh();
}

void TaskScheduleRow::setState(bool isOn, const QDateTime &date, bool isOverdue)
{
    m_on = isOn;
    m_date = date;
    m_overdue = isOverdue;
    m_switch->setOn(isOn);
    // A row that is off has no date to edit, so an open popover goes as well.
    if (!isOn)
        setPickerShown(false);
    refresh();
}

// The clock is asked at each call, so the same date can read differently as time passes; the text
// on the button is as old as the last refresh().
QString TaskScheduleRow::dateText() const
{
    return TaskEditRules::dateText(m_date, m_clock(), DateKey::gregorianLocal(), QLocale().name());
}

bool TaskScheduleRow::isPickerShown() const
{
    return m_popover && m_popover->isVisible();
}

// Hiding works in any state and does nothing before the first opening. Showing needs the row
// switched on and visible, because the popover is placed against its date button; otherwise the
// request is dropped and not kept for later.
void TaskScheduleRow::setPickerShown(bool shown)
{
    if (!shown) {
        if (m_popover)
            m_popover->hide();
        return;
    }
    if (!m_on || !isVisible())
        return;
    if (!m_popover)
        buildPopover();
    editDate(m_date); // the popover's fields show the row's date
    PopoverPlacement::show(m_popover, m_dateButton);
}

// Moves the date by a preset of 0, 1 or 7 days, worked out from the present date and the clock.
// m_date is written before the popover's fields are set, and those are set quietly, so one preset
// gives one dateEdited. It also works before the popover was ever built, as editDate() then
// returns at once.
void TaskScheduleRow::choosePreset(int days)
{
    const QDateTime date = TaskEditRules::presetDate(days, m_date, m_clock(), DateKey::gregorianLocal());
    m_date = date;
    refresh();
    editDate(date);
    emit dateEdited(date);
}

void TaskScheduleRow::buildPopover()
{
    // A popup closes on Escape and on a click outside it.
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("schedulePopover"));
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setAccessibleName(m_label);
    // Without the automatic fill the Window colour that restylePopover() sets would not be
    // painted; the same holds for the divider, which is nothing but its one pixel of fill.
    m_popover->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *presets = new QHBoxLayout;
    presets->setSpacing(4);
    const QList<std::pair<QString, int>> days{{QStringLiteral("Today"), 0}, {QStringLiteral("Tomorrow"), 1},
                                              {QStringLiteral("Next week"), 7}};
    for (const auto &[text, count] : days) {
        TaskButton *preset = TaskEditorChips::outlinedCapsule(text, QString(), 8, 5, m_popover);
        preset->setPressable(false);
        // The number of days is copied into the handler, since the loop's variable is gone by the
        // time of a click.
        connect(preset, &QAbstractButton::clicked, this, [this, count] { choosePreset(count); });
        presets->addWidget(preset);
    }
    presets->addStretch();
    column->addLayout(presets);

    m_month = new QCalendarWidget(m_popover);
    m_month->setAccessibleName(QStringLiteral("Date"));
    m_month->setFixedWidth(286);
    m_month->setFont(OFont::footnote());
    m_month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_month->setFirstDayOfWeek(plannerWeekStart);
    m_month->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // QCalendarWidget offers no access to its grid, so it is looked up by type; if none is found,
    // only the name and the section sizes are left out.
    if (auto *days = m_month->findChild<QTableView *>()) {
        days->setAccessibleName(QStringLiteral("Days of the month"));
        // Seven columns share the 286: no column may ask for more than its seventh.
        days->horizontalHeader()->setMinimumSectionSize(20);
        days->verticalHeader()->setMinimumSectionSize(20);
    }
    // A picked day keeps the time of day: with 14:30 on the 3rd, a click on the 9th gives 14:30 on
    // the 9th. Time and day are both read in the planner calendar's zone, and seconds are dropped.
    connect(m_month, &QCalendarWidget::clicked, this, [this](QDate day) {
        const QTimeZone zone = DateKey::gregorianLocal().timeZone;
        const QTime time = m_date.toTimeZone(zone).time();
        const std::optional<QDateTime> date =
            DateKey::wallTime(day, QTime(time.hour(), time.minute()), DateKey::gregorianLocal());
        // wallTime() can come back empty for a day and time; the row then keeps its date and
        // reports nothing.
        if (!date)
            return;
        m_date = *date;
        refresh();
        emit dateEdited(*date);
    });
    column->addWidget(m_month);

    m_divider = new QFrame(m_popover);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);

    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    m_clockIcon = new QLabel(m_popover);
    timeRow->addWidget(m_clockIcon);
    m_timeLabel = plainLabel(QStringLiteral("Time"), OFont::callout(), m_popover);
    timeRow->addWidget(m_timeLabel);
    timeRow->addStretch();
    m_time = new QTimeEdit(m_popover);
    m_time->setAccessibleName(QStringLiteral("Time"));
    // Hours and minutes as the locale writes them.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    m_time->setDisplayFormat(format);
    // The mirror of the month's handler: the day stays and the time changes. With 14:30 on the
    // 3rd, entering 09:15 gives 09:15 on the 3rd.
    connect(m_time, &QTimeEdit::timeChanged, this, [this](QTime time) {
        const QTimeZone zone = DateKey::gregorianLocal().timeZone;
        const QDate day = m_date.toTimeZone(zone).date();
        const std::optional<QDateTime> date =
            DateKey::wallTime(day, QTime(time.hour(), time.minute()), DateKey::gregorianLocal());
        // An edit that ends on the date already held is not reported again.
        if (!date || *date == m_date)
            return;
        m_date = *date;
        refresh();
        emit dateEdited(*date);
    });
    timeRow->addWidget(m_time);
    column->addLayout(timeRow);
    // Last, because it colours the divider, the month, the time label and the clock icon, which
    // must exist by now.
    restylePopover();
}

void TaskScheduleRow::restylePopover()
{
    // Built once and kept: every colour follows the appearance the popover opens in.
    if (!m_popover)
        return;
    // Changes the Window role alone and keeps the rest of the widget's palette.
    const auto fill = [](QWidget *widget, const ODynamicColor &color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, oColor(color));
        widget->setPalette(palette);
    };
    fill(m_popover, OColors::surfaceRaised);
    fill(m_divider, OColors::hairline);
    CalendarLook::dress(m_month);
    tint(m_timeLabel, OColors::ink);
    // The colour and the screen's pixel ratio are baked into the pixmap, so it has to be drawn
    // anew when the appearance changes.
    m_clockIcon->setPixmap(Symbols::pixmap(QStringLiteral("clock"), Symbols::boxSize(13),
                                           oColor(OColors::inkSecondary), devicePixelRatioF()));
}

void TaskScheduleRow::editDate(const QDateTime &date)
{
    if (!m_popover)
        return;
    const QDateTime local = date.toTimeZone(DateKey::gregorianLocal().timeZone);
    // Setting a field from code also fires its change signal. Unblocked, setTime() would run the
    // timeChanged handler and could report an edit the user never made. Both blockers lift when
    // the method returns.
    const QSignalBlocker quietMonth(m_month);
    const QSignalBlocker quietTime(m_time);
    m_month->setSelectedDate(local.date());
    m_time->setTime(local.time());
}

void TaskScheduleRow::refresh()
{
    // Exactly one of "Off" and the date button is visible at a time.
    m_off->setVisible(!m_on);
    m_dateButton->setVisible(m_on);
    tint(m_off, OColors::inkTertiary);
    if (auto *title = findChild<QLabel *>(QStringLiteral("title")))
        tint(title, OColors::ink);
    const QString text = dateText();
    const bool overdue = m_overdue;
    const QFont dateFont = OFont::system(12, QFont::Medium);
    const QFont markFont = OFont::system(12, QFont::DemiBold);
    const QString mark = QStringLiteral("\u00B7 Overdue");
    // Widths shared by the size hint and the painter. With a text of 80, a mark of 50 and a symbol
    // of 12, markWidth is 54 and the hint 80 + 54 + 4 + 12 + 2 = 152; the mark starts at 84 and
    // the symbol spans 138 to 150. A date that is not overdue has a markWidth of 0, and the symbol
    // moves up to 84.
    const qreal textWidth = Painting::textSize(dateFont, text).width();
    const qreal markWidth = overdue ? Painting::textSize(markFont, mark).width() + 4 : 0;
    const qreal chooser = Symbols::boxSize(9);
    m_dateButton->setHint(QSize(int(std::ceil(textWidth + markWidth + 4 + chooser)) + 2,
                                int(std::ceil(Painting::textSize(dateFont, text).height())) + 2));
    // The painter holds copies of the text, the widths and the overdue flag, so a change of m_date
    // or m_overdue shows only after refresh(). The colours are looked up at each paint.
    m_dateButton->setPaint([=](QPainter &painter, const QRectF &rect, const TaskButton &) {
        const QColor ink = oColor(overdue ? OColors::priorityHigh : OColors::inkSecondary);
        Painting::text(painter, QRectF(rect.left(), rect.top(), textWidth + 1, rect.height()), text, dateFont, ink);
        qreal x = rect.left() + textWidth + 4;
        if (overdue) {
            Painting::text(painter, QRectF(x, rect.top(), markWidth, rect.height()), mark, markFont,
                           oColor(OColors::priorityHigh));
            x += markWidth;
        }
        Symbols::paint(painter, QRectF(x, rect.center().y() - chooser / 2, chooser, chooser),
                       QStringLiteral("chevron.up.chevron.down"), oColor(OColors::inkTertiary));
    });
    // The tile reads m_overdue by itself, but has to be told to repaint.
    m_tile->update();
    restylePopover();
}
