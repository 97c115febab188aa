#pragma once

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>

class OSwitch;
class QCalendarWidget;
class QLabel;
class QTimeEdit;
class TaskButton;

// A switchable date-and-time row of the task editor (Deadline, Reminder): a tinted icon tile, the
// label over the date button or "Off", and the switch. Switching on opens the time popover under
// the date button, switching off closes it; the popover's presets, month and time write the date
// at once and leave it open. The row owns neither value: it reports each change.
class TaskScheduleRow : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    TaskScheduleRow(const QString &label, const QString &symbol, Clock clock, QWidget *parent = nullptr);

    void setState(bool isOn, const QDateTime &date, bool isOverdue);
    bool isOn() const { return m_on; }
    const QDateTime &date() const { return m_date; }
    QString dateText() const;

    bool isPickerShown() const;
    void setPickerShown(bool shown);
    QFrame *popover() const { return m_popover; }
    OSwitch *toggle() const { return m_switch; }
    TaskButton *dateButton() const { return m_dateButton; }
    QCalendarWidget *monthPicker() const { return m_month; }
    QTimeEdit *timeField() const { return m_time; }
    // The popover's Today / Tomorrow / Next week.
    void choosePreset(int days);

signals:
    void toggled(bool on);
    void dateEdited(const QDateTime &date);

private:
    void buildPopover();
    void restylePopover();
    void refresh();
    void editDate(const QDateTime &date);

    QString m_label;
    QString m_symbol;
    Clock m_clock;
    bool m_on = false;
    bool m_overdue = false;
    QDateTime m_date;
    QWidget *m_tile;
    QLabel *m_off;
    TaskButton *m_dateButton;
    OSwitch *m_switch;
    QPointer<QFrame> m_popover;
    QCalendarWidget *m_month = nullptr;
    QTimeEdit *m_time = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_clockIcon = nullptr;
    QFrame *m_divider = nullptr;
};
