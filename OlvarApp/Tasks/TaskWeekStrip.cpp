/*
 * Draws one week as seven day cells and turns clicks and shortcuts into requests. Nothing here
 * moves the week or the selection: shiftWeek(), goToToday() and the cells only emit, and the strip
 * changes when the host answers with setState(). That stores the four values and calls refresh(),
 * which gives the cells their texts, names and painters. The constructor leaves the cells blank,
 * so the host must call setState() once before the strip shows anything.
 */
#include "OlvarApp/Tasks/TaskWeekStrip.h"

#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskDayRules.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QShortcut>

namespace {

// Read at each call, so that refresh() can notice that the default locale has changed.
QString localeId()
{
    return QLocale().name();
}

// The shared texts of the cells: built once with the locale current at first use.
const QString &weekdayPattern()
{
    static const QString pattern = QStringLiteral("EEE");
    return pattern;
}

const QString &fullDatePattern()
{
    // The template names only the wanted fields; ICU puts them in the order of the locale. For
    // en_US this gives a date such as Tuesday, March 4, 2025.
    static const QString pattern = IcuDateFormat::patternFromTemplate(QStringLiteral("EEEEMMMMdy"), localeId());
    return pattern;
}

TaskButton *chevron(const QString &symbol, const QString &name, QWidget *parent)
{
    // The painter keeps its own copy of the symbol name, because it runs long after this function
    // has returned.
    return new TaskButton(name, QSize(26, 26),
                          [symbol](QPainter &painter, const QRectF &rect, const TaskButton &) {
                              const qreal side = Symbols::boxSize(12);
                              const QRectF box(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
                              Symbols::paint(painter, box, symbol, oColor(OColors::inkSecondary));
                          },
                          parent);
}

} // namespace

TaskWeekStrip::TaskWeekStrip(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_previous = chevron(QStringLiteral("chevron.left"), QStringLiteral("Previous week"), this);
    m_previous->setToolTip(QStringLiteral("Previous week (Ctrl+\u2190)"));
    connect(m_previous, &QAbstractButton::clicked, this, [this] { shiftWeek(-7); });
    row->addWidget(m_previous);

    auto *days = new QHBoxLayout;
    days->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        auto *cell = new TaskButton(QString(), QSize(40, 55), {}, this);
        // Cells widen in equal shares with the row, while their height stays at 55, which the
        // painter in refresh() counts on.
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        cell->setFocusRadius(10);
        connect(cell, &QAbstractButton::clicked, this, [this, i] {
            // The week is asked for at the click, so a cell gives its day in the week now shown
            // and not in the one it was made for. The "this->" is needed: the layout above is also
            // called days and hides the method.
            const QStringList keys = this->days();
            emit selectionRequested(keys.value(i));
        });
        m_cells.append(cell);
        days->addWidget(cell, 1);
    }
    row->addLayout(days, 1);

    m_next = chevron(QStringLiteral("chevron.right"), QStringLiteral("Next week"), this);
    m_next->setToolTip(QStringLiteral("Next week (Ctrl+\u2192)"));
    connect(m_next, &QAbstractButton::clicked, this, [this] { shiftWeek(7); });
    row->addWidget(m_next);

    const QString todayText = QStringLiteral("Today");
    const QSizeF todaySize = Painting::textSize(OFont::caption(), todayText);
    // Rounded up before the padding is added: a text of 30.2 by 14 gives a button of 49 by 24.
    m_today = new TaskButton(todayText, QSize(int(std::ceil(todaySize.width())) + 18, int(std::ceil(todaySize.height())) + 10),
                             [todayText](QPainter &painter, const QRectF &rect, const TaskButton &) {
                                 Painting::capsule(painter, rect, oColor(OColors::surface), oColor(OColors::hairline), 1);
                                 Painting::text(painter, rect, todayText, OFont::caption(),
                                                oColor(OColors::inkSecondary), Qt::AlignCenter);
                             },
                             this);
    connect(m_today, &QAbstractButton::clicked, this, &TaskWeekStrip::goToToday);
    row->addWidget(m_today);

    // A focused text field keeps Ctrl+Left and Ctrl+Right for moving by word: it claims them
    // before a shortcut of the window can fire.
    auto *back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
    // The shortcut works wherever the focus is in the window, not just inside the strip.
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] { shiftWeek(-7); });
    auto *forward = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), this);
    forward->setContext(Qt::WindowShortcut);
    connect(forward, &QShortcut::activated, this, [this] { shiftWeek(7); });

    // The painters look up their colours as they paint, so a repaint is enough and refresh() is
    // not needed.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void TaskWeekStrip::setState(const QString &weekAnchor, const QString &selectedKey, const QHash<QString, int> &counts,
                             const QString &todayKey)
{
    m_anchor = weekAnchor;
    m_selected = selectedKey;
    m_counts = counts;
    m_todayKey = todayKey;
    refresh();
}

// Worked out from the anchor at each call, so the days cannot drift from the week the host has
// set.
QStringList TaskWeekStrip::days() const
{
    return TaskDayRules::weekDays(m_anchor, DateKey::gregorianLocal());
}

// Both conditions count. With today, Tuesday the 4th, still selected but the week of Sunday the
// 9th on view, the answer is false and the Today button stays in reach.
bool TaskWeekStrip::isShowingToday() const
{
    return m_selected == m_todayKey && days().contains(m_todayKey);
}

// A step of 7 or -7 keeps the anchor on its weekday; other steps would start the week elsewhere.
// m_anchor itself waits for the host's setState().
void TaskWeekStrip::shiftWeek(int days)
{
    emit weekAnchorRequested(DateKey::shift(m_anchor, days, DateKey::gregorianLocal()));
}

void TaskWeekStrip::goToToday()
{
    // Copied first: a host that answers the first signal with setState() writes m_todayKey while
    // this method is still running.
    const QString today = m_todayKey;
    emit selectionRequested(today);
    // Needed besides the selection: if today is selected already and only the week was moved, a
    // host may see no change in the first request.
    emit weekAnchorRequested(TaskDayRules::weekStartKey(today, DateKey::gregorianLocal()));
}

// A key that is no date gives an empty label; otherwise the short weekday in capitals, such as
// TUE.
QString TaskWeekStrip::weekdayLabel(const QString &key)
{
    const auto day = DateKey::date(key, DateKey::gregorianLocal());
    if (!day)
        return {};
    return IcuDateFormat::format(*day, weekdayPattern(), localeId(), DateKey::gregorianLocal().timeZone).toUpper();
}

QString TaskWeekStrip::dayNumberLabel(const QString &key)
{
    const Calendar calendar = DateKey::gregorianLocal();
    const auto day = DateKey::date(key, calendar);
    if (!day)
        return {};
    // Read in the zone the key was parsed in, since the same moment can fall on the day before or
    // after in another zone.
    return QString::number(day->toTimeZone(calendar.timeZone).date().day());
}

QString TaskWeekStrip::fullDateLabel(const QString &key)
{
    const auto day = DateKey::date(key, DateKey::gregorianLocal());
    // Falls back to the key itself, because this text also names the cell for screen readers and
    // should not be empty.
    if (!day)
        return key;
    return IcuDateFormat::format(*day, fullDatePattern(), localeId(), DateKey::gregorianLocal().timeZone);
}

void TaskWeekStrip::refresh()
{
    const QStringList keys = days();
    // Texts are made again only for another week or locale. At the first call m_textLocale is
    // empty, which no locale name is, so m_texts is filled before the loop below reads it by
    // index.
    if (keys != m_textKeys || localeId() != m_textLocale) {
        m_texts.clear();
        for (int i = 0; i < m_cells.size(); ++i) {
            const QString key = keys.value(i);
            m_texts.append({weekdayLabel(key), dayNumberLabel(key), fullDateLabel(key)});
            m_cells[i]->setToolTip(Painting::plainToolTip(m_texts.last().fullDate));
        }
        m_textKeys = keys;
        m_textLocale = localeId();
    }
    for (int i = 0; i < m_cells.size(); ++i) {
        TaskButton *cell = m_cells[i];
        const QString key = keys.value(i);
        const bool selected = key == m_selected;
        const bool today = key == m_todayKey;
        // A day missing from the counts reads as 0 and gets no dot.
        const bool hasTasks = m_counts.value(key) > 0;
        const QString weekday = m_texts.at(i).weekday;
        const QString number = m_texts.at(i).number;
        const QString name = m_texts.at(i).fullDate + (hasTasks ? QStringLiteral(", has tasks") : QString());
        // Setting a name notifies assistive tools, so an unchanged one is left alone.
        if (cell->accessibleName() != name)
            cell->setAccessibleName(name);
        cell->setCheckable(true);
        cell->setChecked(selected);
        // The painter holds copies of this day's state and texts, so each refresh() has to hand
        // over a new one. Only the hover amount and the colours are read while painting.
        cell->setPaint([=](QPainter &painter, const QRectF &rect, const TaskButton &button) {
            QColor fill = Qt::transparent;
            if (selected)
                fill = oColor(OColors::ink);
            else if (button.hover() > 0)
                fill = TaskButton::faded(OColors::ink, 0.05 * button.hover());
            // The selected day's solid fill stands in for the ring, so today is ringed only while
            // another day is selected. An invalid colour means no ring and a width of 0.
            const QColor ring = today && !selected ? TaskButton::faded(OColors::ink, 0.35) : QColor();
            Painting::roundedRect(painter, rect, 10, fill, ring, ring.isValid() ? 1 : 0);

            QFont small = OFont::system(9, QFont::DemiBold);
            small.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            const QFont big = OFont::system(15, QFont::DemiBold);
            // In a cell 55 high the weekday takes 7 to 19, the number 22 to 41 and the dot 44 to
            // 48, which leaves 7 below as above.
            const qreal top = rect.top() + 7;
            const QRectF weekdayBox(rect.left(), top, rect.width(), 12);
            const QRectF numberBox(rect.left(), weekdayBox.bottom() + 3, rect.width(), 19);
            Painting::text(painter, weekdayBox, weekday, small,
                           selected ? TaskButton::faded(OColors::onInk, 0.75) : oColor(OColors::inkTertiary), Qt::AlignCenter);
            Painting::text(painter, numberBox, number, big, oColor(selected ? OColors::onInk : OColors::ink),
                           Qt::AlignCenter);
            if (hasTasks) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(selected ? TaskButton::faded(OColors::onInk, 0.8) : oColor(OColors::inkSecondary));
                painter.drawEllipse(QRectF(rect.center().x() - 2, numberBox.bottom() + 3, 4, 4));
            }
        });
    }
    m_today->setConcealed(isShowingToday());
}
