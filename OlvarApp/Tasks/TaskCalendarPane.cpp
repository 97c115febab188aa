/*
 * Shows one month as a grid of days with a header to step through months and a button back to
 * today. The anchor, a moment inside the shown month, decides which days are visible; keys made
 * from those days link them to the counts, the selection and today. The owner passes that state in
 * through setState, and the pane answers with signals: one asks for a day to be selected, the
 * other reports the first and last visible day. The pane never changes the selection itself.
 */
#include "OlvarApp/Tasks/TaskCalendarPane.h"

#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskDayRules.h"

#include "OlvarCore/Rules/CardCalendarGrid.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Grid, keys and title go through this one calendar, so they agree on the time zone and on where a
// week begins.
Calendar paneCalendar()
{
    return TaskDayRules::sundayFirst(DateKey::gregorianLocal());
}

const QString &monthTitlePattern()
{
    static const QString pattern = QStringLiteral("MMMM yyyy");
    return pattern;
}

TaskButton *monthChevron(const QString &symbol, const QString &name, QWidget *parent)
{
    // The symbol is captured by value because the callback outlives this call. The colour is
    // looked up at each paint and so follows the theme.
    return new TaskButton(name, QSize(26, 26),
                          [symbol](QPainter &painter, const QRectF &rect, const TaskButton &) {
                              const qreal side = Symbols::boxSize(13);
                              const QRectF box(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
                              Symbols::paint(painter, box, symbol, oColor(OColors::ink));
                          },
                          parent);
}

} // namespace

// The 42 day cells painted in one piece: six rows of seven, 2 apart.
class MonthGrid : public QWidget
{
public:
    explicit MonthGrid(TaskCalendarPane *pane)
        : QWidget(pane)
        , m_pane(pane)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Six rows of 36 and five gaps of 2 make 226, a fixed height, so the pane below does not
        // jump between months.
        setFixedHeight(6 * cellHeight + 5 * 2);
        setCursor(Qt::PointingHandCursor);
    }

    static constexpr int cellHeight = 26 + 2 + 4 + 4; // number, gap, dot, padding

    QRectF cellRect(int index) const
    {
        // Six gaps of 2 are taken off before the width is shared. At a width of 236 a cell is 32
        // wide, and index 8, second column of the second row, starts at x 34 and y 38.
        const qreal w = (width() - 6 * 2) / 7.0;
        return QRectF((index % 7) * (w + 2), (index / 7) * (cellHeight + 2), w, cellHeight);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Keys and cells share the same index, so the position found in the grid is the position
        // in the list. A release in a gap between cells picks nothing.
        const QStringList keys = m_pane->visibleKeys();
        for (int i = 0; i < keys.size(); ++i) {
            if (cellRect(i).contains(event->position())) {
                m_pane->pick(keys[i]);
                return;
            }
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Calendar calendar = paneCalendar();
        // The anchor is a moment in time; it has to be moved into the calendar's zone before its
        // date is taken, or near midnight it could name the neighbouring month.
        const QDate month = m_pane->monthAnchor().toTimeZone(calendar.timeZone).date();
        const QList<QDateTime> days = m_pane->visibleDays();
        const QString selected = m_selected;
        for (int i = 0; i < days.size(); ++i) {
            const QDate date = days[i].toTimeZone(calendar.timeZone).date();
            const QString key = DateKey::format(days[i], calendar);
            const bool isSelected = key == selected;
            const bool isToday = key == m_today;
            // The year is compared as well as the month, so a day counts as inside only when both
            // match.
            const bool inMonth = date.month() == month.month() && date.year() == month.year();
            const QRectF cell = cellRect(i);
            // The circle takes 2 to 28 of the cell's 36 and the dot 30 to 34, which leaves 2 free
            // below it.
            const QRectF circle(cell.center().x() - 13, cell.top() + 2, 26, 26);
            // Selection wins over today: a selected today gets the filled circle and no ring.
            if (isSelected)
                Painting::roundedRect(painter, circle, 13, oColor(OColors::ink));
            else if (isToday) {
                QColor ring = oColor(OColors::ink);
                ring.setAlphaF(0.4f);
                Painting::roundedRect(painter, circle, 13, oColor(OColors::surface), ring, 1);
            }
            const QColor ink = isSelected ? oColor(OColors::onInk)
                                          : oColor(inMonth ? OColors::ink : OColors::inkTertiary);
            Painting::text(painter, circle, QString::number(date.day()), OFont::caption(), ink, Qt::AlignCenter);
            if (m_pane->count(key) > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(oColor(isSelected ? OColors::ink : OColors::inkSecondary));
                painter.drawEllipse(QRectF(cell.center().x() - 2, circle.bottom() + 2, 4, 4));
            }
        }
    }

public:
    // Copies set by TaskCalendarPane::refresh(), which also asks for the repaint; setting them
    // alone changes nothing on screen.
    QString m_selected;
    QString m_today;

private:
    TaskCalendarPane *m_pane;
};

// The anchor is read from the member, since the parameter has been moved from by then. This needs
// m_clock to be declared before m_anchor.
TaskCalendarPane::TaskCalendarPane(Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_anchor(m_clock())
{
    setFixedWidth(width);
    setAutoFillBackground(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *previous = monthChevron(QStringLiteral("chevron.left"), QStringLiteral("Previous month"), this);
    connect(previous, &QAbstractButton::clicked, this, [this] { shiftMonth(-1); });
    auto *next = monthChevron(QStringLiteral("chevron.right"), QStringLiteral("Next month"), this);
    connect(next, &QAbstractButton::clicked, this, [this] { shiftMonth(1); });
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(OFont::system(14, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(previous);
    header->addStretch();
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(next);
    column->addLayout(header);

    auto *letters = new QHBoxLayout;
    letters->setSpacing(0);
    // Fixed letters, Sunday first, whatever the locale.
    for (const char *letter : {"S", "M", "T", "W", "T", "F", "S"}) {
        auto *label = new QLabel(QString::fromLatin1(letter), this);
        label->setFont(OFont::caption());
        label->setAlignment(Qt::AlignCenter);
        // The letters take their colour from this palette role, which recolour below sets on the
        // pane and the labels inherit.
        label->setForegroundRole(QPalette::PlaceholderText);
        letters->addWidget(label, 1);
    }
    column->addLayout(letters);

    m_grid = new MonthGrid(this);
    column->addWidget(m_grid);

    const QString todayText = QStringLiteral("Today");
    const QFont todayFont = OFont::system(13, QFont::DemiBold);
    const QSizeF todaySize = Painting::textSize(todayFont, todayText);
    // Rounded up so that a fractional text width is not cut off, with a little room around it.
    auto *today = new TaskButton(todayText, QSize(int(std::ceil(todaySize.width())) + 8, int(std::ceil(todaySize.height())) + 6),
                                 [todayText, todayFont](QPainter &painter, const QRectF &rect, const TaskButton &) {
                                     Painting::text(painter, rect, todayText, todayFont, oColor(OColors::ink),
                                                    Qt::AlignCenter);
                                 },
                                 this);
    connect(today, &QAbstractButton::clicked, this, &TaskCalendarPane::goToToday);
    column->addWidget(today, 0, Qt::AlignHCenter);
    column->addStretch();

    const auto recolour = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, oColor(OColors::ink));
        palette.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
        setPalette(palette);
    };
    recolour();
    // The labels draw from the palette and need it set again, while the painted parts look up
    // their colours on each paint.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    // Needs the title and the grid, so it comes after both are made. No range is reported from
    // here, because nobody can be connected to the signal yet.
    refresh();
}

// Takes the owner's state as a whole. The shown month stays where it is, even when the selected
// day lies outside it.
void TaskCalendarPane::setState(const QHash<QString, int> &dayCounts, const QString &selectedKey,
                                const QString &todayKey)
{
    m_counts = dayCounts;
    m_selected = selectedKey;
    m_todayKey = todayKey;
    refresh();
}

QList<QDateTime> TaskCalendarPane::visibleDays() const
{
    return CardCalendarRules::monthGridDays(m_anchor, paneCalendar());
}

// Uses the same order as visibleDays(), which the grid relies on to match a cell with its key.
QStringList TaskCalendarPane::visibleKeys() const
{
    const Calendar calendar = paneCalendar();
    QStringList keys;
    for (const QDateTime &day : visibleDays())
        keys.append(DateKey::format(day, calendar));
    return keys;
}

QString TaskCalendarPane::monthTitle() const
{
    return IcuDateFormat::format(m_anchor, monthTitlePattern(), QLocale().name(), paneCalendar().timeZone);
}

void TaskCalendarPane::shiftMonth(int months)
{
    // Month arithmetic keeps the day inside the month: 31 January steps to the end of February.
    const QDateTime moved = m_anchor.toTimeZone(paneCalendar().timeZone).addMonths(months);
    // A step out of the range QDateTime can hold leaves the month as it was, with no report.
    if (!moved.isValid())
        return;
    m_anchor = moved.toUTC();
    // Refreshed before reporting, so whoever handles the signal finds the title already on the new
    // month.
    refresh();
    reportRange();
}

void TaskCalendarPane::goToToday()
{
    // The month comes from the clock, but the key sent below is the one the owner last gave to
    // setState.
    m_anchor = m_clock();
    refresh();
    emit selectionRequested(m_todayKey);
    // A new anchor always reports, even when the month stays.
    reportRange();
}

// Only asks: the highlight moves once the owner answers with setState, so a refused choice leaves
// the old day marked.
void TaskCalendarPane::pick(const QString &key)
{
    emit selectionRequested(key);
}

void TaskCalendarPane::reportRange()
{
    const QStringList keys = visibleKeys();
    if (keys.isEmpty())
        return;
    // Both ends are included and may lie in the neighbouring months, since the grid shows whole
    // weeks.
    emit rangeChanged(keys.first(), keys.last());
}

void TaskCalendarPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first report waits until the pane is shown, when the owner has had time to connect.
    // Later shows stay silent, as month changes report themselves.
    if (!m_reported) {
        m_reported = true;
        reportRange();
    }
}

// Must run after any change to the anchor, the selection or today's key: the title and the grid
// hold copies. The counts are read from the pane while painting, so for them the repaint is
// enough.
void TaskCalendarPane::refresh()
{
    m_title->setText(monthTitle());
    m_grid->m_selected = m_selected;
    m_grid->m_today = m_todayKey;
    m_grid->update();
}
