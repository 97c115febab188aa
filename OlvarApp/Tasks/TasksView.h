#pragma once

#include "OlvarApp/Tasks/TaskDayIndex.h"
#include "OlvarApp/Tasks/TaskDayRules.h"
#include "OlvarApp/Tasks/TaskListSections.h"

#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarCore/Model/PlannerTodo.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProgressRing;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSplitter;
class QTimer;
class QVBoxLayout;
class QuickAddField;
class TaskButton;
class TaskCalendarPane;
class TaskDayList;
class TaskEditor;
class TaskWeekStrip;

// The Tasks screen: one day at a time, picked in the week strip or the month calendar, with quick
// add for that day, a search, the OVERDUE, OPEN and COMPLETED sections, and the task editor in a
// column beside the list. It keeps the store's calendar range loaded for what is on screen and
// registers the task reminders again, two seconds after the last change of today's or the overdue
// tasks. Its state starts afresh each time it is made; the jobs it starts run on after it is gone.
class TasksView : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    TasksView(TodosStore *store, AuthSession *session, DeepLinkRouter *router, QWidget *parent = nullptr,
              Clock clock = {});
    ~TasksView() override;

    TodosStore *store() const { return m_store; }
    QString todayKey() const;
    const QString &selectedKey() const { return m_selectedKey; }
    const QString &weekAnchor() const { return m_weekAnchor; }
    bool isShowingCalendar() const { return m_showingCalendar; }
    const std::optional<QString> &calendarFrom() const { return m_calendarFrom; }
    const std::optional<QString> &calendarTo() const { return m_calendarTo; }
    const QString &searchText() const { return m_searchText; }
    bool isSearching() const { return TaskDayRules::isSearching(m_searchText); }
    bool isCompletedExpanded() const { return m_completedExpanded; }
    bool isMovingAllOverdue() const { return m_movingAllOverdue; }
    const std::optional<PlannerTodo> &editing() const { return m_editing; }
    std::pair<QString, QString> visibleRange() const;
    TaskDayRules::DaySections sections() const;
    TaskDayRules::EmptyState emptyState() const;
    QString dayTitle() const;
    QString dayDateLine() const;
    QString windowSubtitle() const;
    bool showsProgress() const;
    std::pair<QString, QString> progressLines() const;

    void setSelectedKey(const QString &key);
    void setWeekAnchor(const QString &anchor);
    void setSearchText(const QString &text);
    void toggleCalendar();
    void setCalendarRange(const QString &from, const QString &to);
    void setEditing(std::optional<PlannerTodo> todo);
    void handlePendingDestination();

    // The row and section actions; each job awaits the store, then reloads the range.
    void openTask(const PlannerTodo &todo);
    void toggleTask(const PlannerTodo &todo);
    void moveTaskToToday(const PlannerTodo &todo);
    void deleteTask(const PlannerTodo &todo);
    void moveAllOverdue();
    void toggleCompleted();
    QMenu *rowMenu(const PlannerTodo &todo, bool isOverdue, QWidget *parent);

    QCoro::Task<void> loadRange();
    // Quick add: the selected day (none for today), then the range, then the editor on the task.
    void addTask(const QString &title, std::function<void(bool)> done);

    TaskWeekStrip *weekStrip() const { return m_weekStrip; }
    TaskCalendarPane *calendarPane() const { return m_calendarPane; }
    TaskEditor *editor() const { return m_editor; }
    QuickAddField *quickAdd() const { return m_quickAdd; }
    QLineEdit *searchField() const { return m_search; }
    TaskButton *calendarToggle() const { return m_calendarToggle; }
    QWidget *sectionsWidget() const;

    static constexpr double maxAgeSeconds = 60;
    static constexpr int reminderDelayMs = 2000;

signals:
    // Each debounced reminder registration, as it starts its fetch.
    void reminderFetchStarted();
    void rangeLoadStarted(const QString &from, const QString &to);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void rebuildSections();
    void storeListsChanged();
    void scheduleReminderReconcile();
    void reloadRange();
    TaskListSections::RowActions rowActions();
    // The store's calendar tasks by day, made again only when the store's list changed.
    const TaskDayIndex &calendarDays() const;

    QPointer<TodosStore> m_store;
    QPointer<AuthSession> m_session;
    QPointer<DeepLinkRouter> m_router;
    Clock m_clock;

    std::optional<PlannerTodo> m_editing;
    bool m_showingCalendar = false;
    QString m_selectedKey;
    QString m_weekAnchor;
    std::optional<QString> m_calendarFrom;
    std::optional<QString> m_calendarTo;
    QString m_searchText;
    bool m_completedExpanded = false;
    bool m_movingAllOverdue = false;
    quint64 m_appearance = 0; // each showing's own number; leaving ends its task
    quint64 m_reminderGeneration = 0;
    QTimer *m_reminderTimer;
    QList<PlannerTodo> m_seenToday;
    QList<PlannerTodo> m_seenOverdue;
    mutable TaskDayIndex m_calendarDays;

    QSplitter *m_split;
    QWidget *m_calendarSlot;
    TaskCalendarPane *m_calendarPane = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_editorPane;
    QVBoxLayout *m_editorLayout;
    TaskEditor *m_editor = nullptr;
    TaskButton *m_calendarToggle;
    QLineEdit *m_search;
    QLabel *m_title;
    QLabel *m_dateLine;
    QWidget *m_progress;
    ProgressRing *m_ring;
    QLabel *m_progressFirst;
    QLabel *m_progressSecond;
    TaskWeekStrip *m_weekStrip;
    QuickAddField *m_quickAdd;
    QVBoxLayout *m_column;
    TaskDayList *m_sections = nullptr;
};
