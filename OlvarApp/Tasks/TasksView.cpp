/*
 * Runs the Tasks screen: it holds the selected day, the week on view, the search text and the task
 * being edited, and shows the store's lists through them. Child widgets send requests to the
 * setters; a setter changes its field, loads the calendar range again if that depends on it, and
 * calls refresh(), which pushes the whole state back into the widgets. Changes to tasks run as
 * coroutines that call the store and then reload the range, and the store's change signals lead
 * back to refresh(). Showing the screen starts a longer run of loading, which a later show or hide
 * cuts short.
 */
#include "OlvarApp/Tasks/TasksView.h"

#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskCalendarPane.h"
#include "OlvarApp/Tasks/TaskDayList.h"
#include "OlvarApp/Tasks/TaskEditor.h"
#include "OlvarApp/Tasks/TaskWeekStrip.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/OSearchField.h"
#include "OlvarUI/Components/ProgressRing.h"
#include "OlvarUI/Components/QuickAddField.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The hairline between the calendar and the list.
class VerticalHairline : public QWidget
{
public:
    explicit VerticalHairline(QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(1);
    }

protected:
    // The colour is looked up at each paint, so the line follows the appearance.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), oColor(OColors::hairline)); }
};

// The jobs: each holds the store and the screen weakly, so it runs to its end after either goes.

QCoro::Task<void> reloadJob(QPointer<TasksView> view)
{
    if (view)
        co_await view->loadRange();
}

// The task is taken by value, as a reference from the row could be dead once the coroutine has
// been suspended. The range is loaded again whatever toggleDone() came to, so the screen ends up
// with what the store has.
QCoro::Task<void> toggleJob(QPointer<TasksView> view, QPointer<TodosStore> store, PlannerTodo todo)
{
    if (store)
        co_await store->toggleDone(todo);
    co_await reloadJob(view);
}

QCoro::Task<void> moveJob(QPointer<TasksView> view, QPointer<TodosStore> store, PlannerTodo todo)
{
    if (store)
        co_await store->moveToToday(todo);
    // As in the other jobs, the screen is tested anew after the wait, because it can be closed in
    // the meantime.
    co_await reloadJob(view);
}

QCoro::Task<void> deleteJob(QPointer<TasksView> view, QPointer<TodosStore> store, PlannerTodo todo)
{
    if (store)
        co_await store->remove(todo);
    co_await reloadJob(view);
}

// Adds, reloads, opens the new task in the editor and then answers the quick-add field. "done" is
// called on each path, with false if there is no store or the store returned no task, so the field
// is not left waiting.
QCoro::Task<void> addJob(QPointer<TasksView> view, QPointer<TodosStore> store, QString title,
                         std::optional<QString> plannedFor, std::function<void(bool)> done)
{
    std::optional<PlannerTodo> created;
    if (store)
        created = co_await store->add(title, TodoPriority::None, plannedFor);
    co_await reloadJob(view);
    // Both are tested here: the screen may have gone during the two waits, and without a created
    // task an open editor must not be replaced.
    if (view && created)
        view->setEditing(created);
    done(created.has_value());
}

QCoro::Task<void> syncReminders(QPointer<TodosStore> store)
{
    if (!store)
        co_return;
    const std::optional<QList<PlannerTodo>> reminders = co_await store->fetchReminders();
    NotificationService *notifications = NotificationService::shared();
    // Without a list the reminders already registered stay as they are.
    if (reminders && notifications)
        co_await notifications->syncTodoReminders(*reminders);
}

} // namespace

TasksView::TasksView(TodosStore *store, AuthSession *session, DeepLinkRouter *router, QWidget *parent, Clock clock)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
    , m_router(router)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_reminderTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Tasks"));
    setAutoFillBackground(true);
    // The clock must be set by now, since todayKey() asks it. The week is then taken from the
    // selected day.
    m_selectedKey = todayKey();
    m_weekAnchor = TaskDayRules::weekStartKey(m_selectedKey, DateKey::gregorianLocal());

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Holds the hairline for good, while toggleCalendar() puts a pane in front of it and takes it
    // out again.
    m_calendarSlot = new QWidget(this);
    auto *slot = new QHBoxLayout(m_calendarSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    slot->addWidget(new VerticalHairline(m_calendarSlot));
    m_calendarSlot->hide();
    root->addWidget(m_calendarSlot);

    m_split = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle can narrow the list or the editor, but not fold either away.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    root->addWidget(m_split, 1);

    auto *main = new QWidget(m_split);
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);

    // The screen's own header: the main window has no toolbar per screen.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 10);
    bar->setSpacing(8);
    m_calendarToggle = new TaskButton(QStringLiteral("Toggle calendar"), QSize(30, 28),
                                      [this](QPainter &painter, const QRectF &rect, const TaskButton &button) {
                                          QColor fill = oColor(OColors::ink);
                                          // An open calendar gives 0.08 and full hover adds 0.05,
                                          // so both together make 0.13. m_showingCalendar is read
                                          // while painting, which is why toggleCalendar() ends
                                          // with an update() of this button.
                                          fill.setAlphaF(float((m_showingCalendar ? 0.08 : 0.0) + 0.05 * button.hover()));
                                          Painting::roundedRect(painter, rect, 8, fill);
                                          const qreal side = Symbols::boxSize(15);
                                          Symbols::paint(painter,
                                                         QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                                         QStringLiteral("calendar"), oColor(OColors::ink));
                                      },
                                      main);
    m_calendarToggle->setToolTip(QStringLiteral("Toggle calendar"));
    m_calendarToggle->setFocusRadius(8);
    connect(m_calendarToggle, &QAbstractButton::clicked, this, &TasksView::toggleCalendar);
    bar->addWidget(m_calendarToggle);
    bar->addStretch();
    // The same search capsule as the other screens'.
    auto *search = new OSearchField(QStringLiteral("Search tasks"), main);
    search->setFixedWidth(240);
    m_search = search->field();
    connect(m_search, &QLineEdit::textChanged, this, &TasksView::setSearchText);
    bar->addWidget(search);
    mainColumn->addLayout(bar);

    m_scroll = new QScrollArea(main);
    // The page takes the width of the view. The stack fills it up to 860 pixels, and beyond that
    // the stretches on both sides share the rest and keep it centred.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    QuietScrollBar::install(m_scroll);
    m_scroll->setAccessibleName(QStringLiteral("Tasks of the day"));
    auto *page = new QWidget(m_scroll);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *stack = new QWidget(page);
    stack->setMaximumWidth(860);
    centre->addStretch(0);
    centre->addWidget(stack, 1);
    centre->addStretch(0);
    m_column = new QVBoxLayout(stack);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(24);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = plainLabel(QString(), OFont::largeTitle(), stack);
    m_dateLine = plainLabel(QString(), OFont::callout(), stack);
    titles->addWidget(m_title);
    titles->addWidget(m_dateLine);
    header->addLayout(titles);
    header->addStretch();
    m_progress = new QWidget(stack);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(12);
    m_ring = new ProgressRing(0, 5, std::nullopt, m_progress);
    m_ring->setFixedSize(36, 36);
    m_ring->setAccessibleName(QStringLiteral("Today's progress"));
    progress->addWidget(m_ring);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_progressFirst = plainLabel(QString(), OFont::system(12, QFont::DemiBold), m_progress);
    m_progressSecond = plainLabel(QString(), OFont::caption(), m_progress);
    lines->addWidget(m_progressFirst);
    lines->addWidget(m_progressSecond);
    progress->addLayout(lines);
    header->addWidget(m_progress);
    m_column->addLayout(header);

    m_weekStrip = new TaskWeekStrip(stack);
    connect(m_weekStrip, &TaskWeekStrip::selectionRequested, this, &TasksView::setSelectedKey);
    connect(m_weekStrip, &TaskWeekStrip::weekAnchorRequested, this, &TasksView::setWeekAnchor);
    m_column->addWidget(m_weekStrip);

    // Handed to the callback in place of "this", so a title sent after the screen is gone gets the
    // answer false.
    QPointer<TasksView> self(this);
    m_quickAdd = new QuickAddField(QString(),
                                   [self](const QString &title, std::function<void(bool)> done) {
                                       if (self)
                                           self->addTask(title, std::move(done));
                                       else
                                           done(false);
                                   },
                                   stack);
    m_column->addWidget(m_quickAdd);
    m_sections = new TaskDayList(rowActions(), stack);
    connect(m_sections, &TaskDayList::moveAllRequested, this, &TasksView::moveAllOverdue);
    connect(m_sections, &TaskDayList::completedToggled, this, &TasksView::toggleCompleted);
    m_column->addWidget(m_sections);
    m_column->addStretch(1);

    // Comes after the page has its layout and contents, as QScrollArea expects of the widget it is
    // given.
    m_scroll->setWidget(page);
    mainColumn->addWidget(m_scroll, 1);
    m_split->addWidget(main);

    m_editorPane = new QWidget(m_split);
    m_editorPane->setMinimumWidth(300);
    m_editorPane->setMaximumWidth(420);
    m_editorLayout = new QVBoxLayout(m_editorPane);
    m_editorLayout->setContentsMargins(0, 0, 0, 0);
    m_split->addWidget(m_editorPane);
    // Extra width goes to the list, so the editor keeps the width it has when the window grows.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    m_editorPane->hide();

    // Single shot, and started again by each change: a burst of changes ends in one fetch after
    // the last of them.
    m_reminderTimer->setSingleShot(true);
    m_reminderTimer->setInterval(reminderDelayMs);
    connect(m_reminderTimer, &QTimer::timeout, this, [this] {
        // Each run gets a number of its own. Say this one is 7: a change during the fetch makes
        // the counter 8, and when the list arrives 7 no longer matches, so it is dropped and the
        // timer's next run takes over.
        const quint64 generation = ++m_reminderGeneration;
        emit reminderFetchStarted();
        // The lambda captures nothing and takes all it needs as parameters. Those are copied into
        // the coroutine, while captures would die with the lambda object at the end of this
        // statement. The other coroutine lambdas here follow the same rule.
        [](QPointer<TasksView> view, QPointer<TodosStore> store, quint64 generation) -> QCoro::Task<void> {
            if (!store)
                co_return;
            const std::optional<QList<PlannerTodo>> reminders = co_await store->fetchReminders();
            // A newer change started its own registration meanwhile: this older list must not land
            // after it.
            if (view && view->m_reminderGeneration != generation)
                co_return;
            NotificationService *notifications = NotificationService::shared();
            if (reminders && notifications)
                co_await notifications->syncTodoReminders(*reminders);
        }(QPointer<TasksView>(this), m_store, generation);
    });

    if (m_store) {
        // The lists at hand count as seen, so a first signal that brings the same tasks does not
        // start a reminder run.
        m_seenToday = m_store->today();
        m_seenOverdue = m_store->overdue();
        connect(m_store, &TodosStore::todayChanged, this, &TasksView::storeListsChanged);
        connect(m_store, &TodosStore::overdueChanged, this, &TasksView::storeListsChanged);
        // Goes straight to refresh(), because reminder runs depend only on the today and overdue
        // lists.
        connect(m_store, &TodosStore::calendarTodosChanged, this, &TasksView::refresh);
    }
    if (m_router)
        connect(m_router, &DeepLinkRouter::pendingChanged, this, &TasksView::handlePendingDestination);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TasksView::refresh);
    // Past midnight the same day is titled anew.
    auto *minute = new QTimer(this);
    // The new day shows up to a minute late. The selected day is not moved along: what was Today
    // becomes an earlier day.
    minute->setInterval(60'000);
    connect(minute, &QTimer::timeout, this, &TasksView::refresh);
    minute->start();
    // Last, since refresh() writes to nearly every widget made above.
    refresh();
}

// The editor is deleted here while the members are still alive. Left to the base class, which
// deletes child widgets, it would go after them.
TasksView::~TasksView()
{
    // The open editor saves as it goes; its follow-up finds the screen gone.
    delete m_editor;
    m_editor = nullptr;
}

// Asked of the clock each time and not stored, so each caller sees the new day after midnight.
QString TasksView::todayKey() const
{
    return DateKey::format(m_clock(), DateKey::gregorianLocal());
}

// The range to load depends on the week, the selected day and the calendar pane; the pane's two
// ends are empty until it has reported its grid.
std::pair<QString, QString> TasksView::visibleRange() const
{
    return TaskDayRules::visibleRange({m_weekAnchor, m_selectedKey, m_showingCalendar, m_calendarFrom, m_calendarTo},
                                      DateKey::gregorianLocal());
}

// Picks the rows of the selected day out of the store's lists and the calendar index, with the
// search text and the expanded state applied. Without a store the lists stay empty, and so does
// the calendar index.
TaskDayRules::DaySections TasksView::sections() const
{
    TaskDayRules::StoreLists lists;
    if (m_store) {
        lists.overdue = m_store->overdue();
        lists.openToday = m_store->openToday();
        lists.completedToday = m_store->completedToday();
    }
    lists.calendarDays = calendarDays();
    return TaskDayRules::daySections(lists, m_selectedKey, todayKey(), m_searchText, m_completedExpanded);
}

const TaskDayIndex &TasksView::calendarDays() const
{
    const QList<PlannerTodo> calendar = m_store ? m_store->calendarTodos() : QList<PlannerTodo>();
    // The index is rebuilt only if it was made for another list. The returned reference points at
    // this cache and changes with it, so it is for use at once and not for keeping.
    if (!m_calendarDays.isFor(calendar))
        m_calendarDays = TaskDayIndex(calendar, DateKey::gregorianLocal());
    return m_calendarDays;
}

QWidget *TasksView::sectionsWidget() const
{
    return m_sections;
}

TaskDayRules::EmptyState TasksView::emptyState() const
{
    return TaskDayRules::emptyState(isSearching(), m_selectedKey, todayKey(), sections().hasCompletedToday);
}

QString TasksView::dayTitle() const
{
    return TaskDayRules::dayTitle(m_selectedKey, todayKey(), DateKey::gregorianLocal(), QLocale().name());
}

QString TasksView::dayDateLine() const
{
    return TaskDayRules::dayDateLine(m_selectedKey, todayKey(), DateKey::gregorianLocal(), QLocale().name());
}

QString TasksView::windowSubtitle() const
{
    return TaskDayRules::windowSubtitle(m_selectedKey, todayKey(), DateKey::gregorianLocal(), QLocale().name());
}

// Progress belongs to today and needs at least one task. A true result also means that there is a
// store, which refresh() relies on when it asks for the progress.
bool TasksView::showsProgress() const
{
    return m_store && m_selectedKey == todayKey() && m_store->todayCount() >= 1;
}

std::pair<QString, QString> TasksView::progressLines() const
{
    if (!m_store)
        return {};
    return TaskDayRules::progressLines(m_store->completedTodayCount(), m_store->todayCount());
}

void TasksView::setSelectedKey(const QString &key)
{
    if (key == m_selectedKey)
        return;
    // Set before the week, because setWeekAnchor() loads and refreshes with the selected day as it
    // then stands.
    m_selectedKey = key;
    // The week follows the day, wherever it was picked.
    setWeekAnchor(TaskDayRules::weekStartKey(key, DateKey::gregorianLocal()));
    // Still needed: for a day in the week already shown, setWeekAnchor() returns early. From
    // Tuesday the 4th to Thursday the 6th nothing is loaded; to Monday the 10th the anchor moves
    // from Sunday the 2nd to the 9th and the range is loaded.
    refresh();
}

// Moves the week on view and leaves the selected day where it is. The refresh shows what the store
// has now, and calendarTodosChanged brings another once new tasks are in.
void TasksView::setWeekAnchor(const QString &anchor)
{
    if (anchor == m_weekAnchor)
        return;
    m_weekAnchor = anchor;
    reloadRange();
    refresh();
}

void TasksView::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // Stored before the field is written: setText() fires textChanged, which calls this method
    // again with the same text, and the early return ends the loop.
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

void TasksView::toggleCalendar()
{
    m_showingCalendar = !m_showingCalendar;
    if (m_showingCalendar) {
        // A pane made anew each time: it starts on today's month and reports its grid.
        m_calendarPane = new TaskCalendarPane(m_clock, m_calendarSlot);
        // Connected before the pane is shown or asked to report, so that its first range is not
        // missed.
        connect(m_calendarPane, &TaskCalendarPane::rangeChanged, this, &TasksView::setCalendarRange);
        connect(m_calendarPane, &TaskCalendarPane::selectionRequested, this, &TasksView::setSelectedKey);
        // Index 0 puts the pane to the left of the hairline. The cast holds because the
        // constructor gave the slot a QHBoxLayout.
        static_cast<QHBoxLayout *>(m_calendarSlot->layout())->insertWidget(0, m_calendarPane);
        // The new pane has no counts or selection yet; it gets them here before it is shown.
        refresh();
        m_calendarSlot->show();
        if (!m_calendarPane->isVisible())
            m_calendarPane->reportRange(); // not on screen yet (a hidden window): report all the same
    } else {
        // The grid of a closed pane must not widen later ranges. Closing loads nothing itself.
        m_calendarFrom.reset();
        m_calendarTo.reset();
        m_calendarSlot->hide();
        delete m_calendarPane;
        m_calendarPane = nullptr;
    }
    m_calendarToggle->update();
}

void TasksView::setCalendarRange(const QString &from, const QString &to)
{
    m_calendarFrom = from;
    m_calendarTo = to;
    // Loads without a refresh: the screen is redrawn when the store reports its calendar tasks.
    reloadRange();
}

// Opens the editor on a task, swaps it to another, or closes it when given none. Rows, quick add
// and the editor's own close callback all end up here.
void TasksView::setEditing(std::optional<PlannerTodo> todo)
{
    const bool wasEditing = m_editing.has_value();
    // The same task again only renews the stored copy. The open editor stays, so what is being
    // typed in it is not lost.
    if (todo && m_editing && todo->id == m_editing->id) {
        m_editing = todo;
        return;
    }
    m_editing = todo;
    if (m_editor) {
        // Its going away saves what it holds.
        m_editorLayout->removeWidget(m_editor);
        m_editor->hide();
        // Deleted later and not at once, because the call may come from the editor's own callback,
        // which still has to return into it. m_editor is cleared now, so nothing else uses the old
        // one.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (todo) {
        QPointer<TasksView> self(this);
        // The first callback closes the editor, the second loads the range again. Both go through
        // the weak pointer, as the editor may call them when the screen is no longer there.
        m_editor = new TaskEditor(
            m_store, *todo,
            [self] {
                if (self)
                    self->setEditing(std::nullopt);
            },
            [self] {
                if (self)
                    self->reloadRange();
            },
            m_clock, m_editorPane);
        m_editorLayout->addWidget(m_editor);
        // Sizes are set only when the pane appears, so a width the user dragged survives a change
        // of task. A splitter of 1000 is divided into 660 and 340; one narrower than 340 gives the
        // list 0 and not a negative size.
        if (!m_editorPane->isVisible()) {
            m_editorPane->show();
            const int total = m_split->width();
            m_split->setSizes({std::max(0, total - 340), 340});
        }
    } else {
        m_editorPane->hide();
        // Calling this with no task while none was open costs no load.
        if (wasEditing)
            reloadRange();
    }
}

void TasksView::handlePendingDestination()
{
    if (!m_router || !m_router->pending())
        return;
    // Destinations of another kind stay pending for whoever handles them.
    if (m_router->pending()->kind != DeepLinkRouter::Destination::Kind::TasksNew)
        return;
    // Taken off the router before it is acted on, so a further call finds nothing to do.
    // showEvent() also calls this method, which picks up a destination set before the screen was
    // shown.
    m_router->setPending(std::nullopt);
    setSelectedKey(todayKey());
    m_quickAdd->setFieldFocused(true);
}

void TasksView::openTask(const PlannerTodo &todo)
{
    setEditing(todo);
}

void TasksView::toggleTask(const PlannerTodo &todo)
{
    // The returned task can be dropped: QCoro starts a coroutine at once and lets it run on
    // without its handle. The move and delete jobs are started the same way.
    toggleJob(this, m_store, todo);
}

void TasksView::moveTaskToToday(const PlannerTodo &todo)
{
    moveJob(this, m_store, todo);
}

void TasksView::deleteTask(const PlannerTodo &todo)
{
    deleteJob(this, m_store, todo);
}

void TasksView::moveAllOverdue()
{
    // One run at a time: a second request during a run is ignored.
    if (m_movingAllOverdue || !m_store)
        return;
    // A copy, because each move can change the store's overdue list while the loop below goes
    // through it.
    const QList<PlannerTodo> snapshot = m_store->overdue();
    m_movingAllOverdue = true;
    rebuildSections();
    [](QPointer<TasksView> view, QPointer<TodosStore> store, QList<PlannerTodo> snapshot) -> QCoro::Task<void> {
        // One request at a time, in the order of the list; a refused move does not stop the rest.
        for (const PlannerTodo &todo : snapshot) {
            // Tested in each round, as the store may go during any of the waits. The flag below is
            // cleared in that case too.
            if (!store)
                break;
            co_await store->moveToToday(todo);
        }
        if (view) {
            // Cleared before the reload, so the Move-all button comes back without waiting for the
            // load.
            view->m_movingAllOverdue = false;
            view->rebuildSections();
        }
        co_await reloadJob(view);
    }(this, m_store, snapshot);
}

void TasksView::toggleCompleted()
{
    m_completedExpanded = !m_completedExpanded;
    // Only the list depends on this flag, so the rest of the screen is not refreshed.
    rebuildSections();
}

QMenu *TasksView::rowMenu(const PlannerTodo &todo, bool isOverdue, QWidget *parent)
{
    return TaskListSections::rowMenu(todo, isOverdue, rowActions(), parent);
}

// The range is worked out before the first wait and kept in the coroutine, so a later change of
// week does not alter a load under way. The result is not returned: it reaches the screen through
// the store's calendarTodosChanged.
QCoro::Task<void> TasksView::loadRange()
{
    const auto [from, to] = visibleRange();
    QPointer<TodosStore> store = m_store;
    emit rangeLoadStarted(from, to);
    // Nothing of the screen is touched after the load: it may be gone by then.
    if (store)
        co_await store->loadCalendar(from, to);
}

void TasksView::addTask(const QString &title, std::function<void(bool)> done)
{
    // A task added on today's view gets no planned day; on another day it gets that day's key.
    const std::optional<QString> plannedFor =
        m_selectedKey == todayKey() ? std::nullopt : std::optional<QString>(m_selectedKey);
    addJob(this, m_store, title, plannedFor, std::move(done));
}

void TasksView::reloadRange()
{
    reloadJob(this);
}

TaskListSections::RowActions TasksView::rowActions()
{
    QPointer<TasksView> self(this);
    // Turns a method of the screen into a callback for a row. A row or menu that outlives the
    // screen then calls into nothing, not into a dead object.
    const auto forward = [self](void (TasksView::*action)(const PlannerTodo &)) {
        return [self, action](const PlannerTodo &todo) {
            if (self)
                (self.data()->*action)(todo);
        };
    };
    // The order must match the fields of RowActions: open, toggle, moveToToday, remove. All four
    // have the same type, so the compiler would not notice a swap.
    return {forward(&TasksView::openTask), forward(&TasksView::toggleTask), forward(&TasksView::moveTaskToToday),
            forward(&TasksView::deleteTask)};
}

void TasksView::storeListsChanged()
{
    if (!m_store)
        return;
    // Lists compared by value: a reload that brings the same tasks registers nothing again.
    if (m_store->today() != m_seenToday || m_store->overdue() != m_seenOverdue) {
        m_seenToday = m_store->today();
        m_seenOverdue = m_store->overdue();
        scheduleReminderReconcile();
    }
    // Done even if the lists are equal, since the screen also shows values the comparison does not
    // cover, such as the progress.
    refresh();
}

void TasksView::scheduleReminderReconcile()
{
    // A newer change restarts the wait, and outdates a fetch already on its way.
    ++m_reminderGeneration;
    m_reminderTimer->start();
}

void TasksView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The number of this showing. Hiding or showing the screen again raises the counter, and the
    // run below stops at its next check.
    const quint64 appearance = ++m_appearance;
    [](QPointer<TasksView> view, QPointer<TodosStore> store, QPointer<AuthSession> session,
       quint64 appearance) -> QCoro::Task<void> {
        // True only while the screen exists, is visible and has not been hidden or shown again
        // since this run began. It must be asked anew after each wait, before the view is touched.
        const auto current = [&] { return view && view->m_appearance == appearance && view->isVisible(); };
        // At sign-in the session is loading every list already: the screen waits for that load.
        if (session && session->isRefreshingAll())
            co_await session->refreshAll();
        if (store)
            co_await store->refreshIfStale(maxAgeSeconds);
        // The store's refresh above completes even if the screen was hidden meanwhile; the steps
        // from here on are for a screen still on view.
        if (!current())
            co_return;
        if (session)
            session->startRealtime();
        view->handlePendingDestination();
        co_await syncReminders(store);
        // The reminders took another wait, so the range is loaded only if this showing still
        // counts.
        if (!current())
            co_return;
        co_await view->loadRange();
    }(this, m_store, m_session, appearance);
}

void TasksView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Outdates the run that showEvent() started, which may still be waiting.
    ++m_appearance;
}

// Writes the whole state into the widgets and starts no load, so signals, the minute timer and the
// setters can all call it freely. Colours are set here as well, because a change of appearance
// also arrives by this way.
void TasksView::refresh()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, oColor(OColors::paper));
    setPalette(palette);
    // Taken once, so the strip, the calendar pane and the quick-add placeholder agree on the day
    // even if midnight passes during the call.
    const QString today = todayKey();
    m_title->setText(dayTitle());
    tint(m_title, OColors::ink);
    m_dateLine->setText(dayDateLine());
    tint(m_dateLine, OColors::inkSecondary);
    m_progress->setVisible(showsProgress());
    if (showsProgress()) {
        m_ring->setProgress(ProgressRing::clamped(m_store->todayProgress()));
        const auto [first, second] = progressLines();
        m_progressFirst->setText(first);
        m_progressSecond->setText(second);
        tint(m_progressFirst, OColors::ink);
        tint(m_progressSecond, OColors::inkTertiary);
    }
    const QHash<QString, int> &counts = calendarDays().counts();
    m_weekStrip->setState(m_weekAnchor, m_selectedKey, counts, today);
    if (m_calendarPane)
        m_calendarPane->setState(counts, m_selectedKey, today);
    m_quickAdd->setPlaceholder(
        TaskDayRules::quickAddPlaceholder(m_selectedKey, today, DateKey::gregorianLocal(), QLocale().name()));
    setWindowTitle(QStringLiteral("Tasks \u2014 ") + windowSubtitle());
    rebuildSections();
}

// Collects what the list needs and hands it over in one piece. Callers that change only the list's
// own state, such as the expanded or moving flag, use this in place of refresh().
void TasksView::rebuildSections()
{
    TaskDayList::Day day;
    day.sections = sections();
    // Uses the sections just built; calling emptyState() here would sort out the day a second
    // time.
    day.empty = TaskDayRules::emptyState(isSearching(), m_selectedKey, todayKey(), day.sections.hasCompletedToday);
    day.searching = isSearching();
    day.movingAllOverdue = m_movingAllOverdue;
    // The keyboard was on a task that is no longer listed: it goes back to quick add.
    if (!m_sections->setDay(day))
        m_quickAdd->setFieldFocused(true);
}
