#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class TaskButton;
class MonthGrid;

// The month beside the task list: six weeks from Sunday with a dot on every day that holds tasks
// of the loaded range, months paged, a day picked, Today. It loads nothing: each time the shown
// grid changes (and when it first comes on screen) it reports its first and last day.
class TaskCalendarPane : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit TaskCalendarPane(Clock clock, QWidget *parent = nullptr);

    // The number of tasks of each slot day (`TaskDayIndex::counts`), the selected day and today.
    void setState(const QHash<QString, int> &dayCounts, const QString &selectedKey, const QString &todayKey);

    const QDateTime &monthAnchor() const { return m_anchor; }
    QList<QDateTime> visibleDays() const;
    QStringList visibleKeys() const;
    // The tasks on each shown day.
    int count(const QString &key) const { return m_counts.value(key); }
    QString monthTitle() const;

    void shiftMonth(int months);
    void goToToday();
    void pick(const QString &key);
    void reportRange();

    static constexpr int width = 280;

signals:
    void rangeChanged(const QString &from, const QString &to);
    void selectionRequested(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    Clock m_clock;
    QDateTime m_anchor;
    QHash<QString, int> m_counts;
    QString m_selected;
    QString m_todayKey;
    bool m_reported = false;
    QLabel *m_title;
    MonthGrid *m_grid;
};
