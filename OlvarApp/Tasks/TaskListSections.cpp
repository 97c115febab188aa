/*
 * Builds the pieces of a sectioned task list: cards, their rows, headers, the empty state and the
 * row menu. A caller gets a surface and its LazyRowColumn from card, and from cardRows the
 * closures with which such a column makes, measures, compares and reuses rows. Each row wraps a
 * TaskRow and turns its signals, keys and context menu into calls on a RowActions, handing over
 * its current task; nothing here changes a task itself. Headers and buttons take their count and
 * state as arguments when built, so they show a snapshot rather than follow the data.
 */
#include "OlvarApp/Tasks/TaskListSections.h"

#include "OlvarApp/Tasks/TaskButton.h"

#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OSurface.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/RoundedShadowEffect.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace TaskListSections {

namespace {

// Laid over a finished row, the card's own colour at a little strength shows the row as if drawn
// at 85 % over the card, without an opacity effect that would paint the row into a picture of its
// own at every frame. Clicks, the pointer and the keyboard go to the row beneath.
class FadeVeil : public QWidget
{
public:
    explicit FadeVeil(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The veil is in no layout, so it watches its parent for resizes and copies the size;
        // otherwise it would keep the size the row had when it was built.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent *event) override
    {
        QColor card = oColor(OColors::surface);
        // This is 1 - 0.85. Over a white card a black pixel becomes 0.15 * 255, about 38, the same
        // as black drawn at 85 % on white.
        card.setAlphaF(0.15f);
        QPainter(this).fillRect(event->rect(), card);
    }
};

// A row of a section: the shared task row, padded, with a soft fill under the pointer. Return
// opens the task, Space ticks it, the menu key opens its menu.
class HoverHighlightRow : public QWidget
{
public:
    HoverHighlightRow(const PlannerTodo &todo, bool isOverdue, bool dimmed, RowActions actions, QWidget *parent)
        : QWidget(parent)
        , m_todo(todo)
        , m_overdue(isOverdue)
        , m_actions(std::move(actions))
        , m_hover(new OAnimatedValue(0, this))
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(12, 0, 12, 0);
        TaskRow::Options options;
        options.opens = true;
        // These options have to stay the same as those in cardRows, which asks TaskRow for a
        // height guess with them.
        options.showsPlannedDate = isOverdue;
        options.offersMoveToToday = isOverdue;
        m_row = new TaskRow(todo, options, this);
        m_row->setObjectName(QStringLiteral("taskRow"));
        box->addWidget(m_row);
        // The task as this row was drawn with is what each action hands on.
        connect(m_row, &TaskRow::openRequested, this, [this] { m_actions.open(m_todo); });
        connect(m_row, &TaskRow::toggleRequested, this, [this] { m_actions.toggle(m_todo); });
        connect(m_row, &TaskRow::moveToTodayRequested, this, [this] { m_actions.moveToToday(m_todo); });
        // Key presses and context menu events reach the TaskRow rather than this wrapper, so they
        // are caught there before the row handles them.
        m_row->installEventFilter(this);
        if (dimmed)
            new FadeVeil(this);
    }

    TaskRow *row() const { return m_row; }
    const PlannerTodo &todo() const { return m_todo; }
    // Another task of the same card, shown in this row's widgets.
    void rebind(const PlannerTodo &todo)
    {
        // The connected lambdas and the key handler read m_todo when they run, so replacing it
        // redirects them to the new task. The overdue flag, the options and the veil stay as
        // constructed, which is why a row may only be rebound within its own kind of card.
        m_todo = todo;
        m_row->setTodo(todo);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_row)
            return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool press = event->type() == QEvent::KeyPress;
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A held key acts once, since repeats are ignored. Repeats and the release are
                // still swallowed, so the TaskRow cannot act on the same key a second time.
                if (press && !key->isAutoRepeat())
                    m_actions.open(m_todo);
                return true;
            case Qt::Key_Space:
                if (press && !key->isAutoRepeat())
                    m_actions.toggle(m_todo);
                return true;
            case Qt::Key_Menu:
                // The keyboard gives no pointer position, so the menu opens 24 in from the row's
                // left edge, at half its height.
                if (press)
                    showMenu(m_row->mapToGlobal(QPoint(24, m_row->height() / 2)));
                return true;
            default:
                break;
            }
        }
        if (event->type() == QEvent::ContextMenu) {
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        return false;
    }
    void enterEvent(QEnterEvent *) override { m_hover->animateTo(1, OCurve::easeOut(0.12)); }
    void leaveEvent(QEvent *) override { m_hover->animateTo(0, OCurve::easeOut(0.12)); }
    void paintEvent(QPaintEvent *) override
    {
        // Zero is the resting value, so a row without the pointer skips the painter altogether. In
        // between, the strength follows the animation: a value of 0.5 gives a fill of 0.02.
        if (m_hover->value() <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(painter, rect(), 10, TaskButton::faded(OColors::ink, 0.04 * m_hover->value()));
    }

private:
    void showMenu(const QPoint &at)
    {
        // popup returns at once, and the row may be rebound while the menu is still open. The menu
        // then still acts on the task it was opened for, because rowMenu copies the task into its
        // actions. The menu deletes itself on closing, or goes with the row if that is destroyed
        // first.
        QMenu *menu = rowMenu(m_todo, m_overdue, m_actions, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }

    PlannerTodo m_todo;
    bool m_overdue;
    RowActions m_actions;
    TaskRow *m_row;
    OAnimatedValue *m_hover;
};

// The tinted surface of the OVERDUE rows; its shadow is the card's drop shadow.
class OverdueCard : public QWidget
{
public:
    explicit OverdueCard(QWidget *parent)
        : QWidget(parent)
    {
        m_shadow = new RoundedShadowEffect(18, this);
        m_shadow->setBlurRadius(28);
        m_shadow->setOffset(0, 6);
        // The widget takes ownership of the effect; m_shadow is kept only so that paintEvent can
        // recolour it.
        setGraphicsEffect(m_shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Set at paint time so that the shadow follows a change of the theme's appearance.
        m_shadow->setColor(OColors::shadow(Theme::instance().appearance()));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Two layers: the plain surface first, then a faint red tint with a stronger red edge. The
        // tint alone, at 0.045, would let what lies behind the card show through.
        Painting::roundedRect(painter, rect(), 18, oColor(OColors::surface));
        Painting::roundedRect(painter, rect(), 18, TaskButton::faded(OColors::priorityHigh, 0.045),
                              TaskButton::faded(OColors::priorityHigh, 0.22), 1);
    }

private:
    RoundedShadowEffect *m_shadow;
};

// A card with an icon, a title and an optional subtitle stacked in the middle. The constructor
// fixes the height from the same metrics that paintEvent steps through, so a change of spacing or
// font has to be made in both places.
class EmptyCard : public QWidget
{
public:
    EmptyCard(TaskDayRules::EmptyState state, QWidget *parent)
        : QWidget(parent)
        , m_state(std::move(state))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_state.title);
        const qreal icon = Symbols::boxSize(26);
        const qreal title = QFontMetricsF(OFont::callout()).height();
        // The 8 is the gap above the subtitle. With an icon box of 30, a title height of 17 and a
        // subtitle height of 14, the card is 32 + 30 + 8 + 17 + 22 + 32 = 141 high, or 119 without
        // a subtitle.
        const qreal subtitle = m_state.subtitle ? QFontMetricsF(OFont::caption()).height() + 8 : 0;
        setFixedHeight(int(std::ceil(32 + icon + 8 + title + subtitle + 32)));
    }

    const TaskDayRules::EmptyState &state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(painter, rect(), 18, QColor(), oColor(OColors::hairline), 1, true);
        const qreal icon = Symbols::boxSize(26);
        // With the same numbers the icon starts at 32, the title at 70 and the subtitle at 95,
        // which ends at 109 and leaves 32 below.
        qreal y = 32;
        Symbols::paint(painter, QRectF(width() / 2.0 - icon / 2, y, icon, icon), m_state.icon,
                       oColor(OColors::inkTertiary));
        y += icon + 8;
        const qreal title = QFontMetricsF(OFont::callout()).height();
        Painting::text(painter, QRectF(8, y, width() - 16, title), m_state.title, OFont::callout(),
                       oColor(OColors::inkSecondary), Qt::AlignCenter);
        y += title + 8;
        if (m_state.subtitle)
            Painting::text(painter, QRectF(8, y, width() - 16, QFontMetricsF(OFont::caption()).height()),
                           *m_state.subtitle, OFont::caption(), oColor(OColors::inkTertiary), Qt::AlignCenter);
    }

private:
    TaskDayRules::EmptyState m_state;
};

// Used for measuring as well as painting the headers. The letter spacing widens the text, so
// measuring with the plain caption font would give a width that is too small.
QFont headerFont()
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

// The COMPLETED header folds its rows away: a screen reader hears it as expanded or collapsed,
// not as a check box, and both Press and Toggle fold or unfold it as a click does.
class TaskCompletedFoldButton : public TaskButton, public PaintedAccessibility
{
public:
    TaskCompletedFoldButton(const QString &accessibleName, QSize hint, Paint paint, QWidget *parent)
        : TaskButton(accessibleName, hint, std::move(paint), parent)
    {
        // Naming the button while it was still only a TaskButton made and kept a plain button's
        // interface for it: drop that, so the next question gets this one.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(this)));
    }

    AccessibleElement accessibleSelf() const override
    {
        AccessibleElement self;
        self.role = QAccessible::Button;
        self.state.expandable = true;
        // The fold state is the button's checked state, so completedHeader has to make the button
        // checkable and set it.
        self.state.expanded = isChecked();
        self.state.collapsed = !isChecked();
        self.actions = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
        return self;
    }
    // The action's name is ignored because both offered actions mean the same. click() flips the
    // checked state and emits clicked, and does nothing while the button is disabled.
    void doAccessibleAction(const QString &) override { click(); }
};

} // namespace

// Each action captures copies of the task and of the callbacks, so the menu does not depend on the
// caller's objects staying alive. The menu belongs to parent, and showing it and deleting it after
// use are up to the caller.
QMenu *rowMenu(const PlannerTodo &todo, bool isOverdue, const RowActions &actions, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QColor ink = oColor(OColors::ink);
    menu->addAction(Symbols::icon(QStringLiteral("square.and.pencil"), ink), QStringLiteral("Edit task"), menu,
                    [actions, todo] { actions.open(todo); });
    menu->addAction(Symbols::icon(QStringLiteral("checkmark.circle"), ink),
                    todo.completedAt ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"), menu,
                    [actions, todo] { actions.toggle(todo); });
    if (isOverdue)
        menu->addAction(Symbols::icon(QStringLiteral("arrow.uturn.forward"), ink), QStringLiteral("Move to today"), menu,
                        [actions, todo] { actions.moveToToday(todo); });
    menu->addSeparator();
    // Destructive, and at once: no confirmation.
    menu->addAction(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)), QStringLiteral("Delete"), menu,
                    [actions, todo] { actions.remove(todo); });
    return menu;
}

// Returns the surface and hands the column inside it back through rows, which must not be null.
// The column is a child of the surface and goes with it. It comes back empty, to be filled with
// the result of cardRows.
QWidget *card(Card kind, LazyRowColumn **rows, QWidget *parent)
{
    // The cast gives both branches a common type, as OverdueCard and OSurface pointers do not
    // convert to each other.
    QWidget *surface = kind == Card::Overdue ? static_cast<QWidget *>(new OverdueCard(parent))
                                             : new OSurface(OSurface::Kind::Card, 18, std::nullopt, parent);
    auto *outer = new QVBoxLayout(surface);
    outer->setContentsMargins(8, 8, 8, 8);
    *rows = new LazyRowColumn(surface);
    (*rows)->setDividerInset(12);
    // The divider inset of 12 equals the side margin of HoverHighlightRow, so dividers line up
    // with the row's content and not with its hover fill.
    outer->addWidget(*rows);
    return surface;
}

// Describes the rows without building any. The closures hold their own copies of the list, so they
// stay valid after the caller's list changes, but they also go on showing the old tasks: a changed
// list needs a new call. An index must lie within the list that was passed in.
LazyRowColumn::Rows cardRows(Card kind, const QList<PlannerTodo> &todos, const RowActions &actions)
{
    const bool overdue = kind == Card::Overdue;
    LazyRowColumn::Rows lazy;
    lazy.keys.reserve(todos.size());
    // The keys are task ids, so a task can be recognised after it has moved or its contents have
    // changed.
    for (const PlannerTodo &todo : todos)
        lazy.keys.append(todo.id);
    const bool dimmed = kind == Card::Completed;
    lazy.make = [todos, overdue, dimmed, actions](qsizetype index, QWidget *parent) -> QWidget * {
        return new HoverHighlightRow(todos.at(index), overdue, dimmed, actions, parent);
    };
    TaskRow::Options options;
    options.opens = true;
    options.showsPlannedDate = overdue;
    options.offersMoveToToday = overdue;
    // The guess function is made once and kept in the closure, then asked for each task. The
    // second argument is not used.
    lazy.estimate = [todos, guess = TaskRow::heightGuess(options)](qsizetype index, int) {
        return guess(todos.at(index));
    };
    // Compares the tasks themselves and not just their ids, so a widget holding an earlier state
    // of an edited task counts as not showing it. The casts here and in rebind rely on make
    // producing nothing but HoverHighlightRow.
    lazy.shows = [todos](qsizetype index, const QWidget *widget) {
        return static_cast<const HoverHighlightRow *>(widget)->todo() == todos.at(index);
    };
    // Every row of one card is made alike, so any of them can show any of the card's tasks.
    lazy.rebind = [todos](qsizetype index, QWidget *widget) {
        static_cast<HoverHighlightRow *>(widget)->rebind(todos.at(index));
        return true;
    };
    return lazy;
}

QWidget *emptyStateCard(const TaskDayRules::EmptyState &state, QWidget *parent)
{
    return new EmptyCard(state, parent);
}

// Only the open header drops a zero: three open tasks give "OPEN · 3" and none give "OPEN", while
// the other two would read "· 0".
QString headerText(Card kind, qsizetype count)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    switch (kind) {
    case Card::Overdue:
        return QStringLiteral("OVERDUE") + dot + QString::number(count);
    case Card::Open:
        return count == 0 ? QStringLiteral("OPEN") : QStringLiteral("OPEN") + dot + QString::number(count);
    case Card::Completed:
        return QStringLiteral("COMPLETED") + dot + QString::number(count);
    }
    // Reached only by a value outside the enum; every listed kind returns above.
    return {};
}

QLabel *headerLabel(const QString &text, bool overdue, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps QLabel from guessing the format, so text that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(headerFont());
    QPalette palette = label->palette();
    // The colour is resolved here once, so unlike the painted buttons this label does not pick up
    // a later theme change by itself.
    palette.setColor(QPalette::WindowText, oColor(overdue ? OColors::priorityHigh : OColors::inkTertiary));
    label->setPalette(palette);
    return label;
}

// Whether the move is running is fixed when the button is built: it decides the enabled state, the
// timer and what is painted. The button gets no click handler here; the caller connects one.
TaskButton *moveAllButton(bool moving, QWidget *parent)
{
    const QString text = QStringLiteral("Move all to today");
    const QSizeF size = Painting::textSize(OFont::caption(), text);
    const qreal icon = Symbols::boxSize(10);
    // The 18 is the side padding of 9 on both sides, and the 4 is the gap between icon and text;
    // the closure below places both with the same 9 and 4.
    auto *button = new TaskButton(text, QSize(int(std::ceil(size.width() + icon + 4 + 18)), int(std::ceil(size.height())) + 10),
                                  {}, parent);
    button->setToolTip(QStringLiteral("Move every overdue task to today"));
    button->setEnabled(!moving);
    auto *turn = new OAnimatedValue(0, button);
    if (moving) {
        auto *spin = new QTimer(button);
        spin->setInterval(80);
        // Each tick turns by 30 degrees, so twelve ticks of 80 ms make one turn in 960 ms. The
        // remainder keeps the angle below 360: 330 + 30 goes back to 0. The timer belongs to the
        // button and stops with it.
        QObject::connect(spin, &QTimer::timeout, button, [turn] { turn->jumpTo(std::fmod(turn->value() + 30, 360)); });
        spin->start();
    }
    button->setPaint([=](QPainter &painter, const QRectF &rect, const TaskButton &) {
        Painting::capsule(painter, rect, oColor(OColors::surface), oColor(OColors::hairline), 1);
        const QColor ink = oColor(OColors::inkSecondary);
        const QRectF iconBox(rect.left() + 9, rect.center().y() - icon / 2, icon, icon);
        if (moving) {
            painter.save();
            painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree, and counterclockwise when positive, so the
            // minus sign makes the spinner turn clockwise: an angle of 30 starts the arc at -480.
            // The span of 270 degrees leaves a quarter open, without which no turning would be
            // seen.
            painter.drawArc(iconBox.adjusted(1, 1, -1, -1), int(-turn->value() * 16), 270 * 16);
            painter.restore();
        } else {
            Symbols::paint(painter, iconBox, QStringLiteral("arrow.uturn.forward"), ink);
        }
        Painting::text(painter, QRectF(iconBox.right() + 4, rect.top(), size.width() + 1, rect.height()), text,
                       OFont::caption(), ink);
    });
    return button;
}

// The closure captures expanded, so a click changes the checked state at once but the chevron
// keeps its direction until a header is built with the new value.
TaskButton *completedHeader(qsizetype count, bool expanded, QWidget *parent)
{
    const QString text = headerText(Card::Completed, count);
    const QSizeF size = Painting::textSize(headerFont(), text);
    const qreal chevron = Symbols::boxSize(9);
    auto *button = new TaskCompletedFoldButton(text, QSize(int(std::ceil(size.width() + 5 + chevron)) + 2, int(std::ceil(size.height()))),
                                  [=](QPainter &painter, const QRectF &rect, const TaskButton &) {
                                      const QColor ink = oColor(OColors::inkTertiary);
                                      Painting::text(painter, QRectF(rect.left(), rect.top(), size.width() + 1, rect.height()),
                                                     text, headerFont(), ink);
                                      const QRectF box(rect.left() + size.width() + 5, rect.center().y() - chevron / 2,
                                                       chevron, chevron);
                                      painter.save();
                                      // Moving the origin to the middle of the box makes the
                                      // chevron turn in place. Rotated about the painter's own
                                      // origin, it would swing out of the button.
                                      painter.translate(box.center());
                                      painter.rotate(expanded ? 90 : 0);
                                      Symbols::paint(painter, QRectF(-chevron / 2, -chevron / 2, chevron, chevron),
                                                     QStringLiteral("chevron.right"), ink);
                                      painter.restore();
                                  },
                                  parent);
    button->setPressable(false);
    button->setCheckable(true);
    button->setChecked(expanded);
    return button;
}

} // namespace TaskListSections
