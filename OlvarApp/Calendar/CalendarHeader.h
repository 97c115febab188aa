#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class BoardCalendarState;
class CalendarModePicker;
class OSymbolButton;
class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

// Above the calendar: the month/week picker, previous, "Today", next and the filter menu; then
// the range on show, "View only" for those who may not edit, and the summary of the days shown.
class CalendarHeader : public QWidget
{
    Q_OBJECT

public:
    CalendarHeader(BoardCalendarState *state, QWidget *parent = nullptr);

    void refresh();

    CalendarModePicker *modePicker() const { return m_mode; }
    OSymbolButton *previousButton() const { return m_previous; }
    QAbstractButton *todayButton() const { return m_today; }
    OSymbolButton *nextButton() const { return m_next; }
    QToolButton *filterButton() const { return m_filter; }
    QMenu *filterMenu() const { return m_menu; }
    QString rangeTitle() const;
    QString summaryText() const;
    bool showsViewOnly() const;

private:
    void fillFilterMenu();

    QPointer<BoardCalendarState> m_state;
    CalendarModePicker *m_mode;
    OSymbolButton *m_previous;
    QAbstractButton *m_today;
    OSymbolButton *m_next;
    QToolButton *m_filter;
    QMenu *m_menu;
    QLabel *m_range;
    QWidget *m_viewOnly;
    QString m_filterSymbol;
    QColor m_filterInk;
    QLabel *m_summary;
};
