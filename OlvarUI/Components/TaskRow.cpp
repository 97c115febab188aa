/*
 * Builds a task's row once and then refills it. The constructor makes the checkbox, title, flag
 * and whatever its options ask for; present() then writes the task into them, both for the first
 * task and for later ones given to setTodo(). The description and meta line are made when a task
 * first needs them, and hidden rather than deleted when a later one doesn't. Clicks leave as
 * signals. heightGuess() repeats the layout's arithmetic without building a row, so the two must
 * change together.
 */
#include "OlvarUI/Components/TaskRow.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Components/ClampedLabel.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PressFeedback.h"
#include "OlvarUI/Components/PriorityFlag.h"
#include "OlvarUI/Components/RepeatBadge.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/TodoCheckbox.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QHBoxLayout>
#include <QLocale>
#include <QtMath>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

// The stretch takes the spare height, so the widget stays level with the title's first line when
// the row grows taller; `top` moves it down by that many pixels.
QVBoxLayout *topAligned(QWidget *widget, int top)
{
    auto *box = new QVBoxLayout;
    box->setContentsMargins(0, top, 0, 0);
    box->setSpacing(0);
    box->addWidget(widget);
    box->addStretch();
    return box;
}

// The machine's zone, looked up again at most once a second: a list shows many rows in a frame,
// and each lookup reads the zone database's files.
const QTimeZone &systemZone()
{
    static QTimeZone zone;
    static QElapsedTimer checked;
    // The timer starts out invalid, so the first call always looks the zone up. Callers get a
    // reference to the shared value, which a later call may replace, and no lock guards it: keep
    // to one thread.
    if (!checked.isValid() || checked.hasExpired(1000)) {
        zone = QTimeZone::systemTimeZone();
        checked.start();
    }
    return zone;
}

} // namespace

TaskRow::TaskRow(const PlannerTodo &todo, Options options, QWidget *parent, const QDateTime &now)
    : QAbstractButton(parent)
    , m_todo(todo)
    , m_options(options)
    , m_pressed(new OAnimatedValue(0, this))
{
    const bool done = todo.completedAt.has_value();
    setFocusPolicy(options.opens ? Qt::StrongFocus : Qt::NoFocus);
    if (options.opens)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(12);

    m_checkbox = new TodoCheckbox(done, todo.priority, this);
    connect(m_checkbox, &QAbstractButton::clicked, this, &TaskRow::toggleRequested);
    row->addLayout(topAligned(m_checkbox, 1));

    m_column = new QVBoxLayout;
    m_column->setSpacing(4);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_title = new ClampedLabel(todo.title, OFont::body(), done ? OColors::inkTertiary : OColors::ink, 2, this);
    m_column->addWidget(m_title);
    row->addLayout(m_column, 1);

    if (options.offersMoveToToday) {
        OCapsuleButton::Look look;
        look.font = OFont::caption();
        look.paddingX = 8;
        look.paddingY = 5;
        look.feedback.reset();
        auto *move = new OCapsuleButton(QStringLiteral("Move to today"), look, this);
        connect(move, &QAbstractButton::clicked, this, &TaskRow::moveToTodayRequested);
        row->addLayout(topAligned(move, 2));
    }
    // Out of the row's layout while the task has no priority: it hides itself then. Rows that
    // offer the move keep the flag's room all the same, so that the buttons of a section's rows
    // stand in one column whichever of them are flagged.
    m_flag = new PriorityFlag(todo.priority, 12, this);
    if (options.offersMoveToToday) {
        auto *slot = new QWidget(this);
        // The width is fixed on the slot and not on the flag, so it holds while the flag inside is
        // hidden.
        slot->setFixedWidth(PriorityFlag::side(12));
        auto *slotBox = topAligned(m_flag, 2);
        slot->setLayout(slotBox);
        row->addWidget(slot);
    } else {
        row->addLayout(topAligned(m_flag, 2));
    }

    if (options.opens) {
        connect(this, &QAbstractButton::clicked, this, &TaskRow::openRequested);
        // The animated value runs from 0 to 1 on press and back on release; paintEvent() reads it
        // as the strength of the veil.
        connect(this, &QAbstractButton::pressed, this, [this] { m_pressed->animateTo(1, OCurve::easeOut(0.12)); });
        connect(this, &QAbstractButton::released, this, [this] { m_pressed->animateTo(0, OCurve::easeOut(0.12)); });
    }
    // Comes last, because it fills in the title and may add lines to the column made above.
    present(now);
}

void TaskRow::setTodo(const PlannerTodo &todo, const QDateTime &now)
{
    // Both comparisons need the old task, so they must come before m_todo is replaced.
    const bool sameTask = todo.id == m_todo.id;
    const bool priorityChanged = todo.priority != m_todo.priority;
    m_todo = todo;
    m_checkbox->setOn(todo.completedAt.has_value(), sameTask);
    // A row shown anew in a list is a frame's work: what stays as it was is left alone.
    if (priorityChanged) {
        m_checkbox->setPriority(todo.priority);
        m_flag->setPriority(todo.priority);
    }
    present(now);
    // The list around asks for the new height at once, before the layouts settle.
    updateGeometry();
}

void TaskRow::present(const QDateTime &now)
{
    const PlannerTodo &todo = m_todo;
    const bool done = todo.completedAt.has_value();
    // The row paints its title itself: a screen reader reads the row by it.
    if (accessibleName() != todo.title)
        setAccessibleName(todo.title);
    m_title->setText(todo.title);
    m_title->setColor(done ? OColors::inkTertiary : OColors::ink);
    m_title->setStruckThrough(done);

    // A blank description counts as none: no label is made for it, and one left from an earlier
    // task is hidden.
    const bool described = !UnicodeText::isBlank(todo.description);
    if (described && !m_description) {
        m_description = new ClampedLabel(todo.description, OFont::caption(), OColors::inkTertiary, 1, this);
        // Index 1 is right below the title, so the description lands above the meta line even when
        // that was made first.
        m_column->insertWidget(1, m_description);
    }
    if (m_description) {
        if (described)
            m_description->setText(todo.description);
        m_description->setVisible(described);
    }

    // A date that yields no timestamp is treated like a missing one, and its label stays hidden.
    const auto deadline = todo.dueDate ? DateKey::timestamp(*todo.dueDate) : std::nullopt;
    const auto reminder = todo.reminderAt ? DateKey::timestamp(*todo.reminderAt) : std::nullopt;
    const bool repeating = todo.recurrence.has_value() && !done;
    const bool meta = m_options.showsPlannedDate || deadline || reminder || repeating;
    if (meta && !m_meta)
        makeMetaLine();
    // A row that has never needed a meta line ends here. Past this point the four pieces can be
    // used without a check, since makeMetaLine() creates them together.
    if (!m_meta)
        return;
    m_meta->setVisible(meta);
    if (repeating)
        m_repeat->setRule(*todo.recurrence);
    m_repeat->setVisible(repeating);
    if (m_options.showsPlannedDate)
        m_planned->setText(plannedDayText(todo.plannedForDate));
    m_planned->setVisible(m_options.showsPlannedDate);
    if (deadline) {
        m_deadline->setText(dateTimeText(*deadline));
        // Judged against the `now` passed in, so the colour changes only when the task is
        // presented again.
        m_deadline->setColor(isOverdue(todo, now) ? OColors::priorityHigh : OColors::inkSecondary);
    }
    m_deadline->setVisible(deadline.has_value());
    if (reminder)
        m_reminder->setText(dateTimeText(*reminder));
    m_reminder->setVisible(reminder.has_value());
}

void TaskRow::makeMetaLine()
{
    m_meta = new QWidget(this);
    auto *line = new QHBoxLayout(m_meta);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The empty rule is a placeholder: present() sets the task's own before it shows the badge.
    m_repeat = new RepeatBadge(TodoRecurrence{}, m_meta);
    line->addWidget(m_repeat);
    // The planned day keeps this colour; present() recolours only the deadline.
    m_planned = new SymbolLabel(QStringLiteral("calendar"), QString(), OFont::caption(), OColors::priorityHigh, m_meta);
    line->addWidget(m_planned);
    m_deadline = new SymbolLabel(QStringLiteral("clock"), QString(), OFont::caption(), OColors::inkSecondary, m_meta);
    line->addWidget(m_deadline);
    m_reminder = new SymbolLabel(QStringLiteral("bell"), QString(), OFont::caption(), OColors::inkSecondary, m_meta);
    line->addWidget(m_reminder);
    line->addStretch();
    m_column->addWidget(m_meta);
}

std::function<int(const PlannerTodo &)> TaskRow::heightGuess(Options options)
{
    // The row's margins and spacings, as its constructor lays them out.
    const int title = qCeil(QFontMetricsF(OFont::body()).lineSpacing());
    // The 4 is the column's spacing, which each further line adds.
    const int caption = qCeil(QFontMetricsF(OFont::caption()).lineSpacing()) + 4;
    // The 1 is the top margin the checkbox gets from topAligned().
    const int box = TodoCheckbox::side + 1;
    return [=](const PlannerTodo &todo) {
        int column = title;
        if (!UnicodeText::isBlank(todo.description))
            column += caption;
        const bool repeating = todo.recurrence.has_value() && !todo.completedAt.has_value();
        // Tests only whether the dates are there, without parsing them as present() does, which
        // keeps the guess cheap over long lists.
        if (options.showsPlannedDate || todo.dueDate || todo.reminderAt || repeating)
            column += caption;
        // The 14 is the top and bottom margin of 7 each. With a title line of 20 and a caption of
        // 15 + 4, a task with a description and a deadline has a column of 58 and a guess of 72,
        // as long as the checkbox is no taller than the column.
        return 14 + std::max(box, column);
    };
}

bool TaskRow::isOverdue(const PlannerTodo &todo, const QDateTime &now)
{
    if (todo.completedAt || !todo.dueDate)
        return false;
    const auto deadline = DateKey::timestamp(*todo.dueDate);
    // A deadline equal to `now` is not overdue yet, and neither is one that can't be read.
    return deadline && *deadline < now;
}

QString TaskRow::plannedDayText(const QString &key)
{
    // The overdue rows of a day share a few planned days: each text is worked out once per locale
    // and zone.
    const QString locale = QLocale().name();
    const QTimeZone &zone = systemZone();
    static QHash<QString, QString> known;
    // Locale and zone are part of the key, so a change of either leads to fresh texts instead of
    // old ones; the separators keep the three parts from running together.
    const QString cacheKey = key + QChar(0x1f) + locale + QChar(0x1f) + QString::fromLatin1(zone.id());
    if (const auto found = known.constFind(cacheKey); found != known.cend())
        return *found;
    // The whole cache is dropped once it holds more than 1000 texts, which bounds it without
    // tracking use. Texts are returned by value, so callers' copies outlive this.
    if (known.size() > 1000)
        known.clear();
    // A key that is not a date is shown as it stands, and cached like any other.
    const auto date = DateKey::date(key, DateKey::gregorianLocal());
    const QString text = date ? IcuDateFormat::format(*date, IcuDateFormat::patternFromTemplate(QStringLiteral("MMMd"), locale),
                                                      locale, zone)
                              : key;
    known.insert(cacheKey, text);
    return text;
}

QString TaskRow::dateTimeText(const QDateTime &instant)
{
    const QString locale = QLocale().name();
    // The `j` in the template lets ICU pick the locale's own 12 or 24 hour clock, and the pattern
    // follows the locale's order of day and month.
    return IcuDateFormat::format(instant, IcuDateFormat::patternFromTemplate(QStringLiteral("MMMdjmm"), locale), locale,
                                 systemZone());
}

bool TaskRow::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this before it takes a mouse press, so a row that doesn't open never
    // emits clicked from the mouse; the checkbox and the move button are widgets of their own and
    // still do.
    return m_options.opens && rect().contains(pos);
}

void TaskRow::paintEvent(QPaintEvent *)
{
    if (!m_options.opens)
        return;
    // The row's own content is its children; pressing dims it a little.
    const double pressed = m_pressed->value();
    if (pressed > 0) {
        QPainter painter(this);
        QColor veil = oColor(OColors::paper);
        // A full press gives an alpha of 0.1, and half-way through the animation it is 0.05.
        veil.setAlphaF(float(0.1 * pressed));
        painter.fillRect(rect(), veil);
    }
    if (Painting::showsFocusRing(*this)) {
        QPainter painter(this);
        // Drawn one pixel inside the row, as painting is clipped at the widget's edge.
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }
}
