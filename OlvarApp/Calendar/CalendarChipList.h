#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class BoardCalendarState;

// A run of card chips, painted: one under another (day cells, the wide tray, the day panel, the
// week sections) or side by side at a fixed width (the narrow tray). A click opens the card; a
// chip the user may move drags its card id as plain text and has the chip menu. With the keyboard,
// the arrows go from chip to chip, Return opens, and the Menu key or Shift+F10 opens the menu.
class CalendarChipList : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    enum class Flow { Vertical, Horizontal };

    CalendarChipList(BoardCalendarState *state, Flow flow, QWidget *parent = nullptr);

    void setEntries(QList<CardCalendarEntry> entries);
    const QList<CardCalendarEntry> &entries() const { return m_entries; }
    QRectF chipRect(int index) const;
    int chipAt(const QPointF &point) const;
    // The chip menu of one chip, as the pointer or the keyboard opens it; for tests too.
    void openMenu(int index, const QPoint &globalPos);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override { return int(m_entries.size()); }
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    qreal spacing() const;

    QPointer<BoardCalendarState> m_state;
    Flow m_flow;
    QList<CardCalendarEntry> m_entries;
    int m_focus = 0;
    std::optional<int> m_pressed;
    QPoint m_pressPos;
};
