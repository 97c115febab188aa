#pragma once

#include "OlvarCore/Rules/TodoRecurrence.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QSpinBox;

// The repeat section of the task editor: a preset menu, and for a repeating task a card with the
// interval and unit, weekdays, day of the month, how the series ends and what ticking it off
// does. A done task, or a rule this version cannot read, gets a read-only note instead. Every
// edit replaces the whole rule and is reported; saving is the caller's business.
class TodoRepeatEditor : public QWidget
{
    Q_OBJECT

public:
    TodoRepeatEditor(std::optional<TodoRecurrence> rule, const QString &plannedKey, qint64 occurrence, bool completed,
                     QWidget *parent = nullptr);

    const std::optional<TodoRecurrence> &rule() const { return m_rule; }
    void setRule(const std::optional<TodoRecurrence> &rule);
    bool isCustomOpen() const { return m_customOpen; }
    void choosePreset(TodoRecurrence::Preset preset);
    // The preset menu as it is built when opened.
    QMenu *buildPresetMenu();
    // For tests and screenshots: the moment "today" is taken from.
    void setNow(const QDateTime &now);

    bool showsReadOnlyNote() const;
    bool showsRuleCard() const;
    bool showsIntervalRow() const;
    bool showsWeekdayRow() const;
    bool showsMonthDayRow() const;
    QString noteText() const;
    QString nextLineText() const;
    QAbstractButton *weekdayChip(int isoDay) const;

signals:
    void ruleEdited(const std::optional<TodoRecurrence> &rule);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void edit(const std::optional<TodoRecurrence> &next);
    void refresh();

    std::optional<TodoRecurrence> m_rule;
    QString m_plannedKey;
    qint64 m_occurrence;
    bool m_completed;
    bool m_customOpen;
    std::optional<QDateTime> m_now;

    QLabel *m_header;
    QAbstractButton *m_menuButton;
    QLabel *m_note;
    QWidget *m_card;
    QWidget *m_intervalRow;
    QSpinBox *m_interval;
    QComboBox *m_unit;
    QWidget *m_weekdayRow;
    QList<QAbstractButton *> m_days;
    QWidget *m_monthRow;
    QComboBox *m_monthDay;
    QLabel *m_shortMonths;
    QLabel *m_endsCaption;
    QButtonGroup *m_endModes;
    QDateEdit *m_until;
    QSpinBox *m_count;
    QLabel *m_summary;
    QLabel *m_nextLine;
};
