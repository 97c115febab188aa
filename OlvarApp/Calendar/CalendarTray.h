#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class BoardCalendarState;
class CalendarChipList;
class QLabel;
class QScrollArea;

// The header of the undated tray: "No date" and the count, with a chevron that folds the tray in
// the narrow layout.
class CalendarTrayHeader : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CalendarTrayHeader(QWidget *parent = nullptr);
    void display(bool wide, bool open, qsizetype count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_wide = true;
    bool m_open = true;
    qsizetype m_count = 0;
};

// The open cards without a due day: a column beside the grid when wide, a foldable row of chips
// above it when narrow. Dropping a card here clears its due date.
class CalendarTray : public QWidget
{
    Q_OBJECT

public:
    CalendarTray(BoardCalendarState *state, QWidget *parent = nullptr);

    void refresh(bool wide);
    CalendarTrayHeader *header() const { return m_header; }
    CalendarChipList *chips() const { return m_chips; }
    bool showsList() const;
    bool showsEmptyText() const;
    bool showsHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<BoardCalendarState> m_state;
    bool m_wide = true;
    CalendarTrayHeader *m_header;
    QScrollArea *m_column;
    QScrollArea *m_row;
    CalendarChipList *m_vertical;
    CalendarChipList *m_horizontal;
    CalendarChipList *m_chips;
    QLabel *m_empty;
    QLabel *m_hint;
};
