#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QColor>
#include <QRectF>
#include <QString>

class BoardCalendarState;
class QMenu;
class QPainter;
class QPixmap;
class QWidget;

// The small tile that stands for a card everywhere in the board calendar: a stage bar, the
// platform's symbol, the title and, when the card is late, "Overdue".
namespace CalendarChip {

inline constexpr qreal height = 24;
inline constexpr qreal narrowTrayWidth = 180;

QString platformSymbol(ContentPlatform platform);
// Read aloud as written, never translated.
QString spokenName(ContentPlatform platform);

// "Launch, YouTube, overdue".
QString accessibilityText(const CardCalendarEntry &entry);
// Only a due entry of a user who may edit can be dragged and has a menu.
bool isMovable(const CardCalendarEntry &entry, bool canEdit);

// Where a chip's pieces go inside its rectangle, worked out once for painting and for what a
// pointer or a screen reader finds there. The title takes the room first and ends in "…" when
// short of it; "Overdue" shows only in what room is left (the red edge still tells the lateness).
struct Parts
{
    QRectF bar;
    QRectF symbol;
    QRectF title;
    QRectF overdue; // empty when it does not show
};
Parts parts(const QRectF &rect, const CardCalendarEntry &entry);

void paint(QPainter &painter, const QRectF &rect, const CardCalendarEntry &entry, const QColor &stageColor);
// What follows the pointer while a chip is dragged: the title on a surface patch.
QPixmap dragPreview(const QString &title, qreal devicePixelRatio);
// Drags the card from `source`: its bare id as plain text, so the kanban's drop (which reads its
// own JSON payload) never takes it, and the calendar's never takes the kanban's.
void startDrag(QWidget *source, const PlannerCard &card);

// The chip's menu: move to a date, move to the selected day, remove the date, open the card.
void fillMenu(QMenu *menu, BoardCalendarState *state, const PlannerCard &card);

} // namespace CalendarChip
