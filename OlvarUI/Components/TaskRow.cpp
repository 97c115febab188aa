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

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QtMath>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

QVBoxLayout *topAligned(QWidget *widget, int top)
{
    auto *box = new QVBoxLayout;
    box->setContentsMargins(0, top, 0, 0);
    box->setSpacing(0);
    box->addWidget(widget);
    box->addStretch();
    return box;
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
    // The row paints its title itself: a screen reader reads the row by it.
    setAccessibleName(todo.title);
    if (options.opens)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(12);

    m_checkbox = new TodoCheckbox(done, todo.priority, this);
    connect(m_checkbox, &QAbstractButton::clicked, this, &TaskRow::toggleRequested);
    row->addLayout(topAligned(m_checkbox, 1));

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new ClampedLabel(todo.title, OFont::body(), done ? OColors::inkTertiary : OColors::ink, 2, this);
    title->setStruckThrough(done);
    column->addWidget(title);
    if (!UnicodeText::isBlank(todo.description))
        column->addWidget(new ClampedLabel(todo.description, OFont::caption(), OColors::inkTertiary, 1, this));

    const auto deadline = todo.dueDate ? DateKey::timestamp(*todo.dueDate) : std::nullopt;
    const auto reminder = todo.reminderAt ? DateKey::timestamp(*todo.reminderAt) : std::nullopt;
    const bool repeating = todo.recurrence.has_value() && !done;
    if (options.showsPlannedDate || deadline || reminder || repeating) {
        auto *meta = new QHBoxLayout;
        meta->setSpacing(8);
        if (repeating)
            meta->addWidget(new RepeatBadge(*todo.recurrence, this));
        if (options.showsPlannedDate)
            meta->addWidget(new SymbolLabel(QStringLiteral("calendar"), plannedDayText(todo.plannedForDate),
                                            OFont::caption(), OColors::priorityHigh, this));
        if (deadline)
            meta->addWidget(new SymbolLabel(QStringLiteral("clock"), dateTimeText(*deadline), OFont::caption(),
                                            isOverdue(todo, now) ? OColors::priorityHigh : OColors::inkSecondary,
                                            this));
        if (reminder)
            meta->addWidget(new SymbolLabel(QStringLiteral("bell"), dateTimeText(*reminder), OFont::caption(),
                                            OColors::inkSecondary, this));
        meta->addStretch();
        column->addLayout(meta);
    }
    row->addLayout(column, 1);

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
    auto *flag = new PriorityFlag(todo.priority, 12, this);
    if (todo.priority != TodoPriority::None)
        row->addLayout(topAligned(flag, 2));

    if (options.opens) {
        connect(this, &QAbstractButton::clicked, this, &TaskRow::openRequested);
        connect(this, &QAbstractButton::pressed, this, [this] { m_pressed->animateTo(1, OCurve::easeOut(0.12)); });
        connect(this, &QAbstractButton::released, this, [this] { m_pressed->animateTo(0, OCurve::easeOut(0.12)); });
    }
}

std::function<int(const PlannerTodo &)> TaskRow::heightGuess(Options options)
{
    // The row's margins and spacings, as its constructor lays them out.
    const int title = qCeil(QFontMetricsF(OFont::body()).lineSpacing());
    const int caption = qCeil(QFontMetricsF(OFont::caption()).lineSpacing()) + 4;
    const int box = TodoCheckbox::side + 1;
    return [=](const PlannerTodo &todo) {
        int column = title;
        if (!UnicodeText::isBlank(todo.description))
            column += caption;
        const bool repeating = todo.recurrence.has_value() && !todo.completedAt.has_value();
        if (options.showsPlannedDate || todo.dueDate || todo.reminderAt || repeating)
            column += caption;
        return 14 + std::max(box, column);
    };
}

bool TaskRow::isOverdue(const PlannerTodo &todo, const QDateTime &now)
{
    if (todo.completedAt || !todo.dueDate)
        return false;
    const auto deadline = DateKey::timestamp(*todo.dueDate);
    return deadline && *deadline < now;
}

QString TaskRow::plannedDayText(const QString &key)
{
    const auto date = DateKey::date(key, DateKey::gregorianLocal());
    if (!date)
        return key;
    const QString locale = QLocale().name();
    return IcuDateFormat::format(*date, IcuDateFormat::patternFromTemplate(QStringLiteral("MMMd"), locale), locale,
                                 QTimeZone::systemTimeZone());
}

QString TaskRow::dateTimeText(const QDateTime &instant)
{
    const QString locale = QLocale().name();
    return IcuDateFormat::format(instant, IcuDateFormat::patternFromTemplate(QStringLiteral("MMMdjmm"), locale), locale,
                                 QTimeZone::systemTimeZone());
}

bool TaskRow::hitButton(const QPoint &pos) const
{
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
        veil.setAlphaF(float(0.1 * pressed));
        painter.fillRect(rect(), veil);
    }
    if (Painting::showsFocusRing(*this)) {
        QPainter painter(this);
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }
}
