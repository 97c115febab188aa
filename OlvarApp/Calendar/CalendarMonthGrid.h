#pragma once

#include <QPointer>
#include <QWidget>

class BoardCalendarState;
class CalendarDayCell;
class QGridLayout;

// The weekday header ("Sun".."Sat", or their first letters when narrow) over rows of seven day
// cells: six rows for a month, one for a week. It holds the keyboard for the days: the arrows move
// the selected day (turning the page at its edge), Return opens the day's card (or offers its
// cards when there are several), the Menu key or Shift+F10 opens the chip menu the same way.
class CalendarMonthGrid : public QWidget
{
    Q_OBJECT

public:
    static const QStringList &weekdayNames();

    CalendarMonthGrid(BoardCalendarState *state, QWidget *parent = nullptr);

    // Rebuilds the cells from the state's current days and calendar.
    void refresh(bool wide);
    bool isWide() const { return m_wide; }
    QList<CalendarDayCell *> cells() const { return m_cells; }
    CalendarDayCell *cell(const QString &dayKey) const;
    QStringList headerLabels() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void moveSelection(int days);
    void actOnSelectedDay(bool menu);

    QPointer<BoardCalendarState> m_state;
    QGridLayout *m_rows;
    QList<CalendarDayCell *> m_cells;
    bool m_wide = true;
};
