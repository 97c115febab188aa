#pragma once

#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class BoardCalendarState;
class CalendarChipList;
class QLabel;

// One day of the narrow week: its heading ("Tue 4 Mar") and every card of the day, or "—". The
// whole section takes dropped cards.
class CalendarWeekSection : public QWidget
{
    Q_OBJECT

public:
    CalendarWeekSection(BoardCalendarState *state, QWidget *parent = nullptr);

    void setDay(const QDateTime &date, const QString &key, const QList<CardCalendarEntry> &entries, bool isToday);
    const QString &key() const { return m_key; }
    QString heading() const;
    bool showsDash() const;
    CalendarChipList *chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<BoardCalendarState> m_state;
    QString m_key;
    bool m_isToday = false;
    QLabel *m_heading;
    QLabel *m_dash;
    CalendarChipList *m_chips;
};
