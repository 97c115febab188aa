#pragma once

#include "OlvarApp/Tasks/TaskEditRules.h"

#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class FlowChips;
class QLabel;
class QPlainTextEdit;
class TaskButton;
class TaskScheduleRow;
class TodoRepeatEditor;

// The editor of one task, in the column beside the list. Edits stay here while the user works;
// each one keeps a flush of exactly what a save would write registered under "todo-" and the
// task's id, so quitting still writes it. The edit is written once, against the task as it was
// when the editor opened: on Done, on ticking the task, or when the editor goes away. Deleting
// drops the edit.
class TaskEditor : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    TaskEditor(TodosStore *store, PlannerTodo todo, std::function<void()> onClose, std::function<void()> onSaved,
               Clock clock = {}, QWidget *parent = nullptr);
    // Leaving without Done, a tick or a delete saves.
    ~TaskEditor() override;

    const PlannerTodo &todo() const { return m_todo; }
    PlannerTodo liveTodo() const;
    const TaskEditRules::Draft &draft() const { return m_draft; }
    std::optional<TaskEditRules::Changes> pendingChanges() const;
    QString registryKey() const;

    // What the user can do, as the controls do it.
    void setTitle(const QString &title);
    void setPriority(TodoPriority priority);
    void setNotes(const QString &notes);
    void setDeadlineOn(bool on);
    void setDeadline(const QDateTime &deadline);
    void setReminderOn(bool on);
    void setReminder(const QDateTime &reminder);
    void setRecurrence(const std::optional<TodoRecurrence> &rule);
    void applyDeadlinePreset(const QString &label);
    void applyReminderPreset(const QString &label);
    void finish();
    void toggleCompletion();
    void deleteTask();
    void moveToToday();

    QStringList reminderPresetLabels() const;
    bool canFinish() const;
    TaskButton *doneButton() const { return m_done; }
    QPlainTextEdit *titleField() const { return m_titleField; }
    QPlainTextEdit *notesField() const { return m_notesField; }
    TaskScheduleRow *deadlineRow() const { return m_deadlineRow; }
    TaskScheduleRow *reminderRow() const { return m_reminderRow; }
    QString footerText() const;
    bool offersMoveToToday() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void registerPendingSave();
    void save();
    void edited();
    void refresh();
    QDateTime now() const;

    QPointer<TodosStore> m_store;
    PlannerTodo m_todo;
    std::function<void()> m_onClose;
    std::function<void()> m_onSaved;
    Clock m_clock;
    TaskEditRules::Draft m_draft;
    bool m_finished = false;

    TaskButton *m_done;
    QPlainTextEdit *m_titleField;
    QList<TaskButton *> m_priorityChips;
    QPlainTextEdit *m_notesField;
    TaskScheduleRow *m_deadlineRow;
    FlowChips *m_deadlinePresets;
    TaskScheduleRow *m_reminderRow;
    FlowChips *m_reminderPresets;
    TodoRepeatEditor *m_repeat;
    TaskButton *m_completion;
    QLabel *m_footer;
    TaskButton *m_move;
};
