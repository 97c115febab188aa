#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class BoardCalendarState;
class QMenu;

// The weekday header ("Sun".."Sat", or their first letters when narrow) over rows of seven days:
// six rows for a month, one for a week. The days, their chips, dots and "+N more" menus are all
// painted by this one widget, so a moved card repaints two days and builds no widgets. It holds
// the keyboard for the days: the arrows move the selected day (turning the page at its edge),
// Return opens the day's card (or offers its cards when there are several), the Menu key or
// Shift+F10 opens the chip menu the same way. Each day, chip and menu is an accessible part.
class CalendarMonthGrid : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    // What one day shows, derived at each refresh from the state.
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

        static constexpr int dotLimit = 4;

        // The chips a wide day draws, and the entries behind its "+N more" menu.
        QList<CardCalendarEntry> chips() const { return wide ? entries.mid(0, limit) : QList<CardCalendarEntry>(); }
        QList<CardCalendarEntry> hidden() const { return wide ? entries.mid(limit) : QList<CardCalendarEntry>(); }
        // "+2 more", or nothing when every entry has its chip.
        QString moreText() const;
        // The dots a compact day draws, and whether it adds "+".
        int dotCount() const;
        bool showsPlus() const;

        friend bool operator==(const Day &, const Day &) = default;
    };

    static const QStringList &weekdayNames();
    // "Today, 2 cards": every entry of the day counts, also those behind the menu.
    static QString accessibleLabel(const QString &dayKey, const QString &todayKey, qsizetype count);

    CalendarMonthGrid(BoardCalendarState *state, QWidget *parent = nullptr);

    // Takes the state's current days and calendar; repaints only the days that changed.
    void refresh(bool wide);
    bool isWide() const { return m_wide; }
    const QList<Day> &days() const { return m_days; }
    const Day *day(const QString &dayKey) const;
    int dayIndex(const QString &dayKey) const;
    QStringList headerLabels() const;

    // Where a day, one of its chips and its "+N more" menu are drawn; empty when not drawn.
    QRectF dayRect(int index) const;
    QRectF chipRect(int index, int chip) const;
    QRectF moreRect(int index) const;
    // The day under a point of the grid, or -1 (the weekday header, outside).
    int dayAt(const QPointF &point) const;
    // The items of a day's "+N more" menu: each opens its card.
    void fillMoreMenu(QMenu *menu, int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override;
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A chip of a day: the day's index and the chip's place among its chips.
    struct ChipRef
    {
        int day = -1;
        int chip = -1;
    };

    // One accessible part: a day, a chip of it or its menu.
    struct Part
    {
        int day;
        int chip; // -1: the day itself, -2: its "+N more" menu
    };

    void layOut();
    int contentHeight(const Day &day) const;
    ChipRef chipAt(const QPointF &point) const;
    bool moreAt(int index, const QPointF &point) const;
    void openMore(int index);
    void openChipMenu(const ChipRef &chip, const QPoint &globalPos);
    void paintDay(QPainter &painter, int index) const;
    void moveSelection(int days);
    void actOnSelectedDay(bool menu);
    void hoverDrop(const QPointF &point);
    QList<Part> parts() const;

    QPointer<BoardCalendarState> m_state;
    QList<Day> m_days;
    // The top of each row and the height of each, below the weekday header.
    QList<qreal> m_rowTops;
    QList<qreal> m_rowHeights;
    bool m_wide = true;
    std::optional<ChipRef> m_pressed;
    QPoint m_pressPos;
    // The day a drag hovers, as this grid last told the state.
    QString m_dragDay;
    // The selected day as last painted.
    std::optional<QString> m_shownSelection;
};
