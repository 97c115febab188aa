#pragma once

#include "OlvarApp/Calendar/BoardCalendarState.h"

#include <QPointer>
#include <QWidget>

class CalendarDayPanel;
class CalendarHeader;
class CalendarMonthGrid;
class CalendarTray;
class CalendarWeekSection;
class MoveToDateSheet;
class OAlert;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

// The calendar mode of the boards screen: the active board's cards on a month or week grid by due
// day, an undated tray, drag onto a day or the tray, a move-to-date sheet. Wide it puts the tray
// beside the grid; narrow, above it, with the selected day's cards below. Ctrl+Left and Ctrl+Right
// turn the page, T goes to today.
class BoardCalendarView : public QWidget
{
    Q_OBJECT

public:
    // A day of the wide grid must hold a chip whose title still reads (about ten characters);
    // narrower, the days take the compact form of dots and "+", and the day panel lists the cards.
    static constexpr int readableDayWidth = 104;
    // The view's margins, the grid frame's, the gap and the tray beside the grid, and seven days.
    static constexpr int wideFrom = 2 * 16 + 2 * 4 + 12 + 240 + 7 * readableDayWidth;

    BoardCalendarView(BoardsStore *store, BoardCalendarState::CanEdit canEdit, BoardCalendarState::OpenCard onOpen,
                      QWidget *parent = nullptr);

    BoardCalendarState *state() const { return m_state; }
    bool isWide() const { return m_wide; }
    CalendarHeader *header() const { return m_header; }
    CalendarMonthGrid *grid() const { return m_grid; }
    CalendarTray *tray() const { return m_tray; }
    CalendarDayPanel *dayPanel() const { return m_dayPanel; }
    QList<CalendarWeekSection *> weekSections() const { return m_sections; }
    // The narrow week shows its days as sections in place of the grid.
    bool showsWeekSections() const;
    MoveToDateSheet *moveSheet() const;
    OAlert *errorBox() const;

    // Draws everything again from the state; the state's changes call it.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange(bool wide);
    void showError();
    void showMoveSheet();

    BoardCalendarState *m_state;
    CalendarHeader *m_header;
    QStackedWidget *m_body;
    QWidget *m_widePage;
    QHBoxLayout *m_wideRow;
    QScrollArea *m_wideScroll;
    QScrollArea *m_narrowScroll;
    QWidget *m_narrowColumn;
    QVBoxLayout *m_narrowLayout;
    QWidget *m_gridFrame;
    CalendarMonthGrid *m_grid;
    QWidget *m_weekColumn;
    QList<CalendarWeekSection *> m_sections;
    CalendarTray *m_tray;
    CalendarDayPanel *m_dayPanel;
    QPointer<MoveToDateSheet> m_sheet;
    QPointer<OAlert> m_errorBox;
    bool m_wide = true;
    bool m_arranged = false;
};
