#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class TaskButton;

// The week of the Tasks screen: seven days from the anchor (a Sunday), a dot on the days that hold
// tasks, a week back and forward (also Ctrl+Left and Ctrl+Right while no text field has the keys),
// and Today. It holds no state of its own: the host passes the week, the selection, the counts
// and today, and applies what the strip asks for.
class TaskWeekStrip : public QWidget
{
    Q_OBJECT

public:
    explicit TaskWeekStrip(QWidget *parent = nullptr);

    void setState(const QString &weekAnchor, const QString &selectedKey, const QHash<QString, int> &counts,
                  const QString &todayKey);

    const QString &weekAnchor() const { return m_anchor; }
    QStringList days() const;
    bool isShowingToday() const;
    TaskButton *cell(int index) const { return m_cells.value(index); }
    TaskButton *todayButton() const { return m_today; }
    TaskButton *previousButton() const { return m_previous; }
    TaskButton *nextButton() const { return m_next; }

    void shiftWeek(int days);
    void goToToday();

    static QString weekdayLabel(const QString &key);
    static QString dayNumberLabel(const QString &key);
    static QString fullDateLabel(const QString &key);

signals:
    void weekAnchorRequested(const QString &anchor);
    void selectionRequested(const QString &key);

private:
    void refresh();

    // The texts of one day's cell.
    struct CellTexts
    {
        QString weekday;
        QString number;
        QString fullDate;
    };

    QString m_anchor;
    QString m_selected;
    QHash<QString, int> m_counts;
    QString m_todayKey;
    TaskButton *m_previous;
    TaskButton *m_next;
    TaskButton *m_today;
    QList<TaskButton *> m_cells;
    // The texts of the week last shown, in the locale it was shown in: picking another day of it
    // formats nothing again.
    QStringList m_textKeys;
    QString m_textLocale;
    QList<CellTexts> m_texts;
};
