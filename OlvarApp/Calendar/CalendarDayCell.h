#pragma once

#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class BoardCalendarState;
class CalendarChipList;
class QToolButton;

// One day of the month-style grid. Wide, it lists the first chips of the day and a "+N more" menu
// for the rest; compact (the narrow layout's month), coloured dots. A click outside the chips
// selects the day, and the whole cell takes dropped cards.
class CalendarDayCell : public QWidget
{
    Q_OBJECT

public:
    struct Day
    {
        QDateTime date;
        QString key;
        QList<CardCalendarEntry> entries;
        bool wide = true;
        int limit = 3; // chips before the overflow menu
        int minHeight = 96;
        bool isToday = false;
        bool inAnchorMonth = true;

        friend bool operator==(const Day &, const Day &) = default;
    };

    static constexpr int dotLimit = 4;

    CalendarDayCell(BoardCalendarState *state, QWidget *parent = nullptr);

    void setDay(Day day);
    const Day &day() const { return m_day; }
    CalendarChipList *chips() const { return m_chips; }
    QToolButton *moreButton() const { return m_more; }
    // "Today, 2 cards": every entry of the day counts, also those behind the menu.
    static QString accessibleLabel(const QString &dayKey, const QString &todayKey, qsizetype count);
    // The dots a compact cell draws, and whether it adds "+".
    int dotCount() const;
    bool showsPlus() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void place();
    int contentHeight() const;

    QPointer<BoardCalendarState> m_state;
    Day m_day;
    CalendarChipList *m_chips;
    QToolButton *m_more;
};
