/*
 * Shows one task as a form and writes its changes in the background. Setters change the draft and
 * call edited(), which registers the present difference with PendingSaveRegistry and then updates
 * the widgets through refresh(). The task as opened stays the base for that difference, while
 * liveTodo() finds the store's current copy for the planned day and completion. The write itself
 * starts in save(), reached by finishing, by toggling completion or from the destructor;
 * m_finished keeps the destructor from saving again. The store jobs are coroutines that own
 * copies, so they can outlive the editor.
 */
#include "OlvarApp/Tasks/TaskEditor.h"

#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Tasks/TaskButton.h"
#include "OlvarApp/Tasks/TaskEditorChips.h"
#include "OlvarApp/Tasks/TaskScheduleRow.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/TodoRepeatEditor.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

using TaskEditRules::Changes;

namespace {

// The frame around the title and notes fields: surface, hairline edge, ink edge while focused.
class FieldFrame : public QWidget
{
public:
    FieldFrame(QPlainTextEdit *field, QWidget *parent)
        : QWidget(parent)
        , m_field(field)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(16 - 4, 13 - 4, 16 - 4, 13 - 4); // the document's own margin is 4
        box->addWidget(field);
        // As tall as the field inside: the form's spare height goes below its last row.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Focus belongs to the field, so the frame gets no focus event of its own and has to watch
        // the field's to redraw its edge. The event still goes on to the field.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor edge = oColor(OColors::hairline);
        if (m_field->hasFocus()) {
            edge = oColor(OColors::ink);
            edge.setAlphaF(0.45f);
        }
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), edge, 1);
    }

private:
    QPlainTextEdit *m_field;
};

// A plain-text field that grows with its lines between a least and a most, as wide as it is given.
class GrowingField : public QPlainTextEdit
{
public:
    GrowingField(int minLines, int maxLines, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_minLines(minLines)
        , m_maxLines(maxLines)
    {
        // Text set from code grows the field too, since this follows the document and not the
        // keyboard.
        connect(document(), &QTextDocument::contentsChanged, this, &GrowingField::fit);
    }

    // Sets the height from the wrapped lines, held between the least and the most. For the notes
    // field, 3 to 8: one line still gives the height of 3, five give 5, and twelve give 8 with a
    // scroll bar allowed.
    void fit()
    {
        const QFontMetricsF metrics(font());
        const qreal margin = document()->documentMargin();
        // The lines as they wrap at the field's width, counted here: the document lays out lazily.
        const qreal width = std::max<qreal>(1, viewport()->width() - 2 * margin);
        QTextOption option;
        // This is the mode QPlainTextEdit wraps with by default; another one here would count
        // different lines from those shown.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            QTextLayout layout(block.text(), font());
            layout.setTextOption(option);
            layout.beginLayout();
            int blockLines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                ++blockLines;
            }
            layout.endLayout();
            // An empty paragraph still takes up one line.
            lines += std::max(1, blockLines);
        }
        const int shown = std::clamp(lines, m_minLines, m_maxLines);
        // With a line spacing of 20, 3 lines and a margin of 4, this is 60 + 8 + 2 = 70.
        setFixedHeight(int(std::ceil(shown * metrics.lineSpacing() + 2 * margin)) + 2);
        setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

protected:
    // The refit waits for the next turn of the event loop, because fit() sets a fixed height and
    // would otherwise resize the field inside its own resize event. The cycle ends once the height
    // stays the same.
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // The lines wrap anew at the new width.
        QTimer::singleShot(0, this, [this] { fit(); });
    }

private:
    int m_minLines;
    int m_maxLines;
};

QPlainTextEdit *growingField(const QString &placeholder, const QFont &font, int minLines, int maxLines, QWidget *parent)
{
    auto *field = new GrowingField(minLines, maxLines, parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(font);
    field->setFrameShape(QFrame::NoFrame);
    field->setTabChangesFocus(true);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and style sheet both stay see-through, so the surface painted by FieldFrame shows
    // behind the text.
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // The field is still empty here, so this gives it the height of its least lines in the font
    // just set.
    field->fit();
    return field;
}

QLabel *caption(const QString &word, QWidget *parent)
{
    auto *label = new QLabel(word.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget *hairline(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, false);
    line->setAutoFillBackground(true);
    // The colour comes from the palette role that TaskEditor::refresh() sets, so a change of
    // appearance recolours the line without touching it.
    line->setBackgroundRole(QPalette::Mid);
    return line;
}

// The schedule card: surface, hairline edge, radius 18.
class ScheduleCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(painter, rect(), 18, oColor(OColors::surface), oColor(OColors::hairline), 1);
    }
};

QCoro::Task<bool> flushJob(QPointer<TodosStore> store, PlannerTodo todo, Changes changes)
{
    // The QPointer is null once the store is destroyed. Returning false then leaves the registered
    // entry in place, as nothing was written.
    if (!store)
        co_return false;
    // The real outcome: a refused or unreachable save keeps the entry, and quitting asks.
    const WriteOutcome outcome = co_await store->update(todo, changes.title, changes.priority, changes.description,
                                                        changes.dueDate, changes.reminderAt, changes.recurrence);
    co_return outcome.isDone();
}

PendingSaveRegistry::Flush flushFor(QPointer<TodosStore> store, PlannerTodo todo, Changes changes)
{
    // The flush only forwards: the coroutine owns copies, so replacing the entry mid-flush is safe.
    return [store, todo, changes] { return flushJob(store, todo, changes); };
}

// The parameters are taken by value on purpose: they live in the coroutine's frame, so the editor
// may be destroyed while the write is awaited. `onSaved` runs once the attempt is over, whatever
// its outcome.
QCoro::Task<void> saveJob(QPointer<TodosStore> store, PlannerTodo todo, Changes changes, QString key, QUuid token,
                          std::function<void()> onSaved)
{
    const bool saved = co_await flushJob(store, todo, changes);
    // Only this save's own registration goes, and only once written: newer edits registered
    // meanwhile, or edits the server refused, stay for the quit to flush.
    if (saved)
        PendingSaveRegistry::unregister(key, token);
    if (onSaved)
        onSaved();
}

QCoro::Task<void> toggleJob(QPointer<TodosStore> store, PlannerTodo todo)
{
    if (store)
        co_await store->toggleDone(todo);
}

// `then` waits until the store's removal has returned. It is also called when the store is already
// gone, so the editor can still close.
QCoro::Task<void> deleteJob(QPointer<TodosStore> store, PlannerTodo todo, std::function<void()> then)
{
    if (store)
        co_await store->remove(todo);
    if (then)
        then();
}

QCoro::Task<void> moveJob(QPointer<TodosStore> store, PlannerTodo todo, std::function<void()> then)
{
    if (store)
        co_await store->moveToToday(todo);
    if (then)
        then();
}

} // namespace

// Builds the form once; later updates only change the state of the widgets made here. The draft is
// initialised through now(), which reads m_clock, so m_todo and m_clock have to be declared before
// m_draft: members are initialised in declaration order. An empty `clock` means the current UTC
// time.
TaskEditor::TaskEditor(TodosStore *store, PlannerTodo todo, std::function<void()> onClose,
                       std::function<void()> onSaved, Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_todo(std::move(todo))
    , m_onClose(std::move(onClose))
    , m_onSaved(std::move(onSaved))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_draft(TaskEditRules::draftFor(m_todo, now(), DateKey::gregorianLocal()))
{
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Edit task"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(OFont::headline());
    header->addWidget(heading);
    header->addStretch();
    const QString doneText = QStringLiteral("Done");
    const QFont doneFont = OFont::system(12, QFont::DemiBold);
    const QSizeF doneSize = Painting::textSize(doneFont, doneText);
    m_done = new TaskButton(doneText, QSize(int(std::ceil(doneSize.width())) + 24, int(std::ceil(doneSize.height())) + 12),
                            [doneText, doneFont](QPainter &painter, const QRectF &rect, const TaskButton &button) {
                                // Multiplies the painter's opacity instead of replacing it, so an
                                // outer fade is kept: 0.5 outside and a disabled button give 0.2.
                                painter.setOpacity(painter.opacity() * (button.isEnabled() ? 1.0 : 0.4));
                                Painting::capsule(painter, rect, oColor(OColors::ink));
                                Painting::text(painter, rect, doneText, doneFont, oColor(OColors::onInk),
                                               Qt::AlignCenter);
                            },
                            this);
    connect(m_done, &QAbstractButton::clicked, this, &TaskEditor::finish);
    header->addWidget(m_done);
    outer->addLayout(header);
    outer->addWidget(hairline(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(scroll);
    scroll->setAccessibleName(QStringLiteral("Task details"));
    auto *form = new QWidget(scroll);
    form->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(24);

    m_titleField = growingField(QStringLiteral("Task title"), OFont::system(16, QFont::DemiBold), 1, 4, form);
    // The text goes in before the signal is connected, so filling the form does not count as an
    // edit. The notes field below keeps the same order.
    m_titleField->setPlainText(m_draft.title);
    connect(m_titleField, &QPlainTextEdit::textChanged, this, [this] { setTitle(m_titleField->toPlainText()); });
    column->addWidget(new FieldFrame(m_titleField, form));

    auto *prioritySection = new QVBoxLayout;
    prioritySection->setSpacing(8);
    prioritySection->addWidget(caption(QStringLiteral("Priority"), form));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const TodoPriority option : {TodoPriority::None, TodoPriority::Low, TodoPriority::Medium, TodoPriority::High}) {
        TaskButton *chip = TaskEditorChips::priorityChip(option, option == m_draft.priority, form);
        connect(chip, &QAbstractButton::clicked, this, [this, option] { setPriority(option); });
        // An assistive technology's Toggle only flips the check: choosing comes from that too,
        // and a chosen priority cannot be unchosen, only replaced.
        connect(chip, &QAbstractButton::toggled, this, [this, chip, option](bool checked) {
            // Unchecking the chosen chip arrives while the draft still holds its option, so the
            // check is put back. When another chip is chosen, setPriority has already changed the
            // draft, and this chip's uncheck is let through. Repeated calls are harmless, as
            // setPriority returns on an equal value.
            if (checked)
                setPriority(option);
            else if (m_draft.priority == option)
                chip->setChecked(true);
        });
        m_priorityChips.append(chip);
        chips->addWidget(chip, 1);
    }
    prioritySection->addLayout(chips);
    column->addLayout(prioritySection);

    auto *notesSection = new QVBoxLayout;
    notesSection->setSpacing(8);
    notesSection->addWidget(caption(QStringLiteral("Notes"), form));
    m_notesField = growingField(QStringLiteral("Add notes, context, links, or anything about this task\u2026"),
                                OFont::body(), 3, 8, form);
    m_notesField->setPlainText(m_draft.descriptionText);
    connect(m_notesField, &QPlainTextEdit::textChanged, this, [this] { setNotes(m_notesField->toPlainText()); });
    notesSection->addWidget(new FieldFrame(m_notesField, form));
    column->addLayout(notesSection);

    auto *scheduleSection = new QVBoxLayout;
    scheduleSection->setSpacing(8);
    scheduleSection->addWidget(caption(QStringLiteral("Schedule"), form));
    auto *card = new ScheduleCard(form);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(12);
    // The schedule rows read the time through the editor's clock, so a clock passed to the
    // constructor governs them too.
    const auto clockNow = [this] { return now(); };
    m_deadlineRow = new TaskScheduleRow(QStringLiteral("Deadline"), QStringLiteral("calendar"), clockNow, card);
    connect(m_deadlineRow, &TaskScheduleRow::toggled, this, &TaskEditor::setDeadlineOn);
    connect(m_deadlineRow, &TaskScheduleRow::dateEdited, this, &TaskEditor::setDeadline);
    cardColumn->addWidget(m_deadlineRow);
    m_deadlinePresets = new FlowChips(card);
    connect(m_deadlinePresets, &FlowChips::tapped, this, &TaskEditor::applyDeadlinePreset);
    cardColumn->addWidget(m_deadlinePresets);
    cardColumn->addWidget(hairline(card));
    m_reminderRow = new TaskScheduleRow(QStringLiteral("Reminder"), QStringLiteral("bell"), clockNow, card);
    connect(m_reminderRow, &TaskScheduleRow::toggled, this, &TaskEditor::setReminderOn);
    connect(m_reminderRow, &TaskScheduleRow::dateEdited, this, &TaskEditor::setReminder);
    cardColumn->addWidget(m_reminderRow);
    m_reminderPresets = new FlowChips(card);
    connect(m_reminderPresets, &FlowChips::tapped, this, &TaskEditor::applyReminderPreset);
    cardColumn->addWidget(m_reminderPresets);
    scheduleSection->addWidget(card);
    column->addLayout(scheduleSection);

    // The planned day and completion come from the store's copy, but the rule comes from the draft
    // and the index from the task as opened, with 1 where it has none.
    const PlannerTodo live = liveTodo();
    m_repeat = new TodoRepeatEditor(m_draft.recurrence, live.plannedForDate, m_todo.recurrenceIndex.value_or(1),
                                    live.completedAt.has_value(), form);
    connect(m_repeat, &TodoRepeatEditor::ruleEdited, this, &TaskEditor::setRecurrence);
    column->addWidget(m_repeat);

    auto *completion = new QVBoxLayout;
    completion->setSpacing(8);
    // Made without text or painting: both depend on completion, and refresh() supplies them.
    m_completion = new TaskButton(QString(), QSize(100, int(std::ceil(QFontMetricsF(OFont::headline()).height())) + 22), {},
                                  form);
    m_completion->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_completion, &QAbstractButton::clicked, this, &TaskEditor::toggleCompletion);
    completion->addWidget(m_completion);
    TaskButton *remove = TaskEditorChips::quietDeleteButton(form);
    connect(remove, &QAbstractButton::clicked, this, &TaskEditor::deleteTask);
    completion->addWidget(remove, 0, Qt::AlignHCenter);
    column->addLayout(completion);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    m_footer = new QLabel(form);
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setFont(OFont::caption());
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    footer->addWidget(m_footer);
    m_move = TaskEditorChips::outlinedCapsule(QStringLiteral("Move to today"), QStringLiteral("arrow.uturn.forward"), 8,
                                              4, form);
    connect(m_move, &QAbstractButton::clicked, this, &TaskEditor::moveToToday);
    footer->addWidget(m_move);
    footer->addStretch();
    column->addLayout(footer);
    column->addStretch();

    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // The store may be null: liveTodo() then returns the task as opened, and the jobs skip their
    // store calls.
    if (m_store) {
        connect(m_store, &TodosStore::todayChanged, this, &TaskEditor::refresh);
        connect(m_store, &TodosStore::overdueChanged, this, &TaskEditor::refresh);
    }
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TaskEditor::refresh);
    // The presets that count from now drop out as their time passes.
    auto *tick = new QTimer(this);
    // A preset can stay visible for up to about 30 seconds after its time has passed;
    // applyReminderPreset covers that gap with its own check.
    tick->setInterval(30'000);
    connect(tick, &QTimer::timeout, this, &TaskEditor::refresh);
    tick->start();
    // Has to come last, since it touches the widgets created above without null checks.
    refresh();
}

// Closing the editor without finish(), toggleCompletion() or deleteTask() still saves. The job
// copies what it needs while the members are alive and goes on after the widget is gone.
TaskEditor::~TaskEditor()
{
    if (!m_finished)
        save();
}

QDateTime TaskEditor::now() const
{
    return m_clock();
}

// Searches today's list, then the overdue one, and falls back to the task as opened when neither
// has its id. The result is a copy, so it stays valid when the lists change.
PlannerTodo TaskEditor::liveTodo() const
{
    if (m_store) {
        for (const QList<PlannerTodo> *list : {&m_store->today(), &m_store->overdue()}) {
            for (const PlannerTodo &todo : *list) {
                if (todo.id == m_todo.id)
                    return todo;
            }
        }
    }
    return m_todo;
}

std::optional<Changes> TaskEditor::pendingChanges() const
{
    // Compared with the task as opened, not with liveTodo(): a field changed elsewhere in the
    // meantime but left alone here does not appear as an edit.
    return TaskEditRules::pendingChanges(m_draft, m_todo);
}

QString TaskEditor::registryKey() const
{
    // Registering and removing both use this key, so a task has one pending entry that each edit
    // replaces.
    return QStringLiteral("todo-") + m_todo.id;
}

bool TaskEditor::canFinish() const
{
    return TaskEditRules::canFinish(m_draft.title);
}

// Serves both directions. Typed text arrives with the field already equal, so the field is not
// filled again, which would reset the cursor. A title set from code fills the field, and the
// textChanged this causes finds the draft already equal and stops at the first comparison.
void TaskEditor::setTitle(const QString &title)
{
    if (title == m_draft.title)
        return;
    m_draft.title = title;
    if (m_titleField->toPlainText() != title)
        m_titleField->setPlainText(title);
    edited();
}

void TaskEditor::setPriority(TodoPriority priority)
{
    if (priority == m_draft.priority)
        return;
    m_draft.priority = priority;
    edited();
}

void TaskEditor::setNotes(const QString &notes)
{
    if (notes == m_draft.descriptionText)
        return;
    m_draft.descriptionText = notes;
    if (m_notesField->toPlainText() != notes)
        m_notesField->setPlainText(notes);
    edited();
}

void TaskEditor::setDeadlineOn(bool on)
{
    if (on == m_draft.hasDeadline)
        return;
    m_draft.hasDeadline = on;
    edited();
    // The picker follows only a real switch, after edited() has given the row its new state. A
    // preset tapped while the deadline is already on returns above and leaves the picker as it
    // was.
    m_deadlineRow->setPickerShown(on);
}

void TaskEditor::setDeadline(const QDateTime &deadline)
{
    if (deadline == m_draft.deadline)
        return;
    m_draft.deadline = deadline;
    edited();
}

void TaskEditor::setReminderOn(bool on)
{
    if (on == m_draft.hasReminder)
        return;
    m_draft.hasReminder = on;
    edited();
    m_reminderRow->setPickerShown(on);
}

void TaskEditor::setReminder(const QDateTime &reminder)
{
    if (reminder == m_draft.reminder)
        return;
    m_draft.reminder = reminder;
    edited();
}

void TaskEditor::setRecurrence(const std::optional<TodoRecurrence> &rule)
{
    if (rule == m_draft.recurrence)
        return;
    m_draft.recurrence = rule;
    edited();
}

void TaskEditor::applyDeadlinePreset(const QString &label)
{
    const std::optional<QDateTime> time =
        TaskEditRules::presetTime(TaskEditRules::deadlinePresets(now(), DateKey::gregorianLocal()), label);
    if (!time)
        return;
    // Written straight into the draft, so that switching the deadline on already shows the new
    // time. The edited() at the end is still needed: setDeadlineOn returns early when the deadline
    // was on before.
    m_draft.deadline = *time;
    setDeadlineOn(true);
    edited();
}

void TaskEditor::applyReminderPreset(const QString &label)
{
    // Read once, so the list and the check below use the same instant.
    const QDateTime moment = now();
    // The draft keeps its deadline time while the switch is off, so the switch decides whether the
    // relative presets exist.
    const auto deadline = m_draft.hasDeadline ? std::optional<QDateTime>(m_draft.deadline) : std::nullopt;
    const std::optional<QDateTime> time = TaskEditRules::presetTime(
        TaskEditRules::reminderPresets(moment, deadline, DateKey::gregorianLocal()), label);
    // Evaluated again on the tap: a time that has passed meanwhile does nothing.
    if (!time || *time <= moment)
        return;
    m_draft.reminder = *time;
    setReminderOn(true);
    edited();
}

QStringList TaskEditor::reminderPresetLabels() const
{
    const auto deadline = m_draft.hasDeadline ? std::optional<QDateTime>(m_draft.deadline) : std::nullopt;
    QStringList labels;
    for (const TaskEditRules::Preset &preset :
         TaskEditRules::reminderPresets(now(), deadline, DateKey::gregorianLocal()))
        labels.append(preset.label);
    return labels;
}

// Runs after each change of the draft, so the registry holds the latest difference if the
// application quits before the editor closes.
void TaskEditor::edited()
{
    registerPendingSave();
    refresh();
}

void TaskEditor::registerPendingSave()
{
    const std::optional<Changes> changes = pendingChanges();
    // An edit that was undone leaves no difference. The entry from before has to go, or its
    // outdated values would be written on quitting.
    if (!changes) {
        PendingSaveRegistry::unregister(registryKey());
        return;
    }
    PendingSaveRegistry::registerFlush(registryKey(), flushFor(m_store, m_todo, *changes));
}

// Starts the write without waiting for it. The entry is registered first, so a quit during the
// write still finds it. Without changes there is no job, and m_onSaved is not called.
void TaskEditor::save()
{
    const std::optional<Changes> changes = pendingChanges();
    if (!changes) {
        PendingSaveRegistry::unregister(registryKey());
        return;
    }
    // This save's own registration: the token lets it take away only what it wrote.
    const QUuid token = PendingSaveRegistry::registerFlush(registryKey(), flushFor(m_store, m_todo, *changes));
    saveJob(m_store, m_todo, *changes, registryKey(), token, m_onSaved);
}

void TaskEditor::finish()
{
    if (!canFinish())
        return;
    // Set before the callback, which may destroy the editor and so run the destructor. For the
    // same reason m_onClose comes last, with no member used after it.
    m_finished = true;
    save();
    if (m_onClose)
        m_onClose();
}

// There is no title check here: with a blank title the other edits are saved and the stored title
// stays. The toggle gets the store's copy, so it starts from the present completion state and not
// from the one at opening.
void TaskEditor::toggleCompletion()
{
    const PlannerTodo live = liveTodo();
    m_finished = true;
    save();
    toggleJob(m_store, live);
    if (m_onClose)
        m_onClose();
}

// Drops unsaved edits: with the entry removed and m_finished set, neither quitting nor the
// destructor writes to the task being deleted. The close callback is left to the job.
void TaskEditor::deleteTask()
{
    m_finished = true;
    PendingSaveRegistry::unregister(registryKey());
    deleteJob(m_store, m_todo, m_onClose);
}

// The editor stays open and m_finished is untouched, so unsaved edits remain pending. Footer and
// button follow when the store reports changed lists.
void TaskEditor::moveToToday()
{
    moveJob(m_store, liveTodo(), m_onSaved);
}

QString TaskEditor::footerText() const
{
    const Calendar calendar = DateKey::gregorianLocal();
    const QString locale = QLocale().name();
    return QStringLiteral("Planned for ") + TaskEditRules::plannedDayLabel(liveTodo().plannedForDate, now(), calendar, locale)
        + TaskEditRules::createdSuffix(m_todo.createdAt, calendar, locale);
}

bool TaskEditor::offersMoveToToday() const
{
    const PlannerTodo live = liveTodo();
    // Day keys are compared as text, which matches calendar order only while they run from year to
    // day with leading zeros: 03-09 sorts before 03-10, but 3-9 would sort after 3-10.
    return !live.completedAt && live.plannedForDate < DateKey::format(now(), DateKey::gregorianLocal());
}

void TaskEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape acts like "Done", so a blank title keeps the editor open. The key is not passed on in
    // that case either.
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Brings the widgets in line with draft, store and theme. It runs on edits, store signals,
// appearance changes and the timer, so it has to be repeatable and must leave the draft as it is.
void TaskEditor::refresh()
{
    // Child widgets inherit these roles: captions and footer draw with PlaceholderText, the
    // hairlines fill with Mid.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, oColor(OColors::paper));
    palette.setColor(QPalette::WindowText, oColor(OColors::ink));
    palette.setColor(QPalette::Text, oColor(OColors::ink));
    palette.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
    palette.setColor(QPalette::Mid, oColor(OColors::hairline));
    setPalette(palette);

    m_done->setEnabled(canFinish());
    for (int i = 0; i < m_priorityChips.size(); ++i) {
        const auto option = TodoPriority(i);
        TaskEditorChips::setPriorityChipSelected(m_priorityChips[i], option, option == m_draft.priority);
    }
    const PlannerTodo live = liveTodo();
    const bool done = live.completedAt.has_value();
    // Judged by the draft's deadline, so moving it updates the mark before anything is saved; a
    // finished task is not overdue.
    const bool overdue = m_draft.hasDeadline && !done && m_draft.deadline < now();
    m_deadlineRow->setState(m_draft.hasDeadline, m_draft.deadline, overdue);
    m_reminderRow->setState(m_draft.hasReminder, m_draft.reminder, false);

    QStringList deadlineLabels;
    for (const TaskEditRules::Preset &preset : TaskEditRules::deadlinePresets(now(), DateKey::gregorianLocal()))
        deadlineLabels.append(preset.label);
    m_deadlinePresets->setItems(deadlineLabels);
    m_reminderPresets->setItems(reminderPresetLabels());

    const QString text = done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done");
    const QString symbol = done ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("checkmark");
    m_completion->setAccessibleName(text);
    // Text and symbol are captured by value because painting happens after this call returns;
    // colours are looked up at each paint.
    m_completion->setPaint([text, symbol](QPainter &painter, const QRectF &rect, const TaskButton &) {
        Painting::capsule(painter, rect, oColor(OColors::ink));
        const QFont font = OFont::headline();
        const qreal side = Symbols::boxSize(15);
        // Symbol, gap and text are centred as one group. With a symbol box of 20 and text 94 wide
        // the group is 120; around a centre of 150 it starts at 90 and the text at 116. The extra
        // 1 in the text's width leaves room for rounding.
        const qreal width = side + 6 + Painting::textSize(font, text).width();
        const qreal left = rect.center().x() - width / 2;
        Symbols::paint(painter, QRectF(left, rect.center().y() - side / 2, side, side), symbol, oColor(OColors::onInk));
        Painting::text(painter, QRectF(left + side + 6, rect.top(), width - side - 6 + 1, rect.height()), text, font,
                       oColor(OColors::onInk));
    });
    m_footer->setText(footerText());
    m_move->setVisible(offersMoveToToday());
}
