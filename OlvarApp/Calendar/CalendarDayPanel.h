#pragma once

#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QPointer>
#include <QWidget>

class BoardCalendarState;
class CalendarChipList;
class QLabel;

// Under the narrow month grid: the selected day's title ("Friday 14 March") and its cards.
class CalendarDayPanel : public QWidget
{
    Q_OBJECT

public:
    CalendarDayPanel(BoardCalendarState *state, QWidget *parent = nullptr);

    void setDay(const QString &dayKey, const QList<CardCalendarEntry> &entries);
    // The weekday, the day and the month in the locale's own order and words.
    static QString dayTitle(const QDate &date);
    QString title() const;
    // The line shown for a day without cards; empty when the day has some.
    QString emptyText() const;
    CalendarChipList *chips() const { return m_chips; }

private:
    QPointer<BoardCalendarState> m_state;
    QLabel *m_title;
    QLabel *m_empty;
    CalendarChipList *m_chips;
};
